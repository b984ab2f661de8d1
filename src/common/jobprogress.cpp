/*
 * Ignores each progress report and answers false to stopping, so a derived class overrides only
 * what it needs.
 */
#include "common/jobprogress.h"

namespace chiplore {

JobProgress::~JobProgress() = default;
void JobProgress::BeginProgress(qsizetype) {}
void JobProgress::StepProgress(qsizetype) {}
void JobProgress::EndProgress() {}
bool JobProgress::StopRequested() const
{
    return false;
}

}  // namespace chiplore
