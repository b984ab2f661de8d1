/*
 * Gives a prompter that implements only the three pure methods an answer to everything else:
 * messages end in ShowError, text questions in AskText, and the remaining questions come back
 * false or empty.
 */
#include "common/prompter.h"

namespace chiplore {

Prompter::~Prompter() = default;

// Subject "a.bin" and prompt "New name?" reach AskText as two lines of one prompt.
QString Prompter::AskTextAbout(const QString& title, const QString& subject, const QString& prompt,
                               const QString& defaultText)
{
    return AskText(title, subject + QLatin1Char('\n') + prompt, defaultText);
}

// Clearing stop first keeps a caller's earlier value from counting as an answer; an overridden
// AskTextAbout is used here too.
QString Prompter::AskTextOrStop(const QString& title, const QString& subject, const QString& prompt,
                                const QString& defaultText, bool& stop)
{
    stop = false;
    return AskTextAbout(title, subject, prompt, defaultText);
}

QString Prompter::AskFolder(const QString&, const QString&)
{
    return QString();
}

bool Prompter::ShowBatchError(const QString& title, const QString& text)
{
    ShowError(title, text);
    return false;
}

void Prompter::ShowErrorWithDetails(const QString& title, const QString& text, const QString&)
{
    ShowError(title, text);
}

void Prompter::ShowInformation(const QString& title, const QString& text)
{
    ShowError(title, text);
}

}  // namespace chiplore

namespace chiplore {

bool Prompter::AskYesNo(const QString&, const QString&, const QString&)
{
    return false;
}

bool Prompter::AskGoOnOrStop(const QString&, const QString&, const QString&, const QString&)
{
    return false;
}

}  // namespace chiplore
