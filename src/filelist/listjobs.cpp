/*
 * Each job hands its call on to the FileList it was made with and passes itself along, so the
 * list's code does the work and has the job's signals at hand.
 */
#include "filelist/listjobs.h"

#include "filelist/filelist.h"

namespace chiplore {

// Holds a reference, so the list must outlive the job; no QObject parent is set.
ListJob::ListJob(FileList& list) : m_list(list) {}

ListJob::~ListJob() = default;

void AddJob::AddFiles(const QStringList& picked, JobProgress& progress)
{
    m_list.AddFiles(picked, *this, progress);
}

void AddJob::AddDroppedFiles(const QMimeData* data, JobProgress& progress)
{
    m_list.AddDroppedFiles(data, *this, progress);
}

void AddJob::AddPaths(const QList<QByteArray>& paths, JobProgress& progress)
{
    m_list.AddPaths(paths, *this, progress);
}

void AddJob::AddTree(const QList<QByteArray>& paths, JobProgress& progress)
{
    m_list.AddTree(paths, *this, progress);
}

void RefreshJob::RefreshPreviews(JobProgress& progress)
{
    m_list.RefreshPreviews(*this, progress);
}

void RemoveJob::RemoveSelected(const QList<int>& selected)
{
    // Without a JobProgress, a removal shows no steps and cannot be stopped.
    m_list.RemoveSelected(selected, *this);
}

}  // namespace chiplore
