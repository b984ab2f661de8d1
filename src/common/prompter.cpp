#include "common/prompter.h"

namespace chiplore {

Prompter::~Prompter() = default;

QString Prompter::AskTextAbout(const QString& title, const QString& subject, const QString& prompt,
                               const QString& defaultText)
{
    return AskText(title, subject + QLatin1Char('\n') + prompt, defaultText);
}

}  // namespace chiplore
