#pragma once

#include <QString>
#include <QStringList>

namespace chiplore {

// The questions the program puts to the person at the desk. The windows pass
// an implementation on the toolkit's modal boxes; tests pass a scripted one.
class Prompter {
public:
    virtual ~Prompter();

    // A modal message box with the stop icon and one OK button.
    virtual void ShowError(const QString& title, const QString& text) = 0;

    // The same box with the check box "Don't show again in this batch";
    // true when the user checked it. Without a box of its own, ShowError.
    virtual bool ShowBatchError(const QString& title, const QString& text);

    // The error box with details behind its details button (why, in the
    // system's words). Without a box of its own, ShowError with the text
    // alone.
    virtual void ShowErrorWithDetails(const QString& title, const QString& text,
                                      const QString& details);

    // A modal message box with the information icon and one OK button.
    // Without a box of its own, ShowError.
    virtual void ShowInformation(const QString& title, const QString& text);

    // A modal question with Yes and No, and, when details are given, a
    // button that shows them; true for Yes. Without a box of its own: false,
    // so that nothing is done unasked.
    virtual bool AskYesNo(const QString& title, const QString& text, const QString& details);

    // A modal warning with two buttons, goOn and stop, stop the default
    // (Enter and Escape press it); true when goOn was pressed. Without a box
    // of its own: false, so that nothing goes on unasked.
    virtual bool AskGoOnOrStop(const QString& title, const QString& text, const QString& goOn,
                               const QString& stop);

    // A modal input box; returns the text entered, or an empty text on Cancel.
    virtual QString AskText(const QString& title, const QString& prompt,
                            const QString& defaultText) = 0;

    // The same input box for a question about one thing, such as a file:
    // its subject stands on a line of its own above the prompt, and the box
    // is wide enough to show it. A prompter that does not tell them apart
    // puts the subject and a line feed before the prompt.
    virtual QString AskTextAbout(const QString& title, const QString& subject,
                                 const QString& prompt, const QString& defaultText);

    // The batch's confirmation: the same box as AskTextAbout with a third
    // button, "Stop", beside OK and Cancel; stop tells that it was pressed
    // (the text is then empty). A prompter without the button never stops.
    virtual QString AskTextOrStop(const QString& title, const QString& subject,
                                  const QString& prompt, const QString& defaultText, bool& stop);

    // The folder dialog, opening in startFolder; returns the folder picked,
    // or an empty text on Cancel. Without one, nothing is picked.
    virtual QString AskFolder(const QString& title, const QString& startFolder);

    // The file-open dialog with several-file selection, opening in
    // startFolder; returns the full paths picked, or none on Cancel.
    virtual QStringList AskOpenFiles(const QString& title, const QString& filter,
                                     const QString& startFolder) = 0;
};

}  // namespace chiplore
