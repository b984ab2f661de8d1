#include "common/prompter.h"

namespace chiplore {

Prompter::~Prompter() = default;

bool Prompter::ShowBatchError(const QString& title, const QString& text)
{
    ShowError(title, text);
    return false;
}

void Prompter::ShowInformation(const QString& title, const QString& text)
{
    ShowError(title, text);
}

}  // namespace chiplore
