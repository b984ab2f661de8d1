#pragma once

#include "common/jobprogress.h"
#include "common/prompter.h"
#include "filelist/listjobs.h"
#include "filelist/renamer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <deque>
#include <functional>

namespace chiplore {
struct AppSettings;
class FileList;
}  // namespace chiplore

namespace chiplore::test {

// The fields of a header to build; everything else is filler that tests can
// compare byte for byte.
struct NsfFields {
    QByteArray title;
    QByteArray artist;
    QByteArray copyright;
    unsigned char songs = 1;
    unsigned char chips = 0;
    unsigned char version = 1;
    int size = 128 + 16;  // header plus some "music" bytes
};

// The fields of a file with this title, everything else as above.
NsfFields Titled(const QByteArray& title);

// A complete NSF file image. Bytes outside the text fields and the two
// count bytes hold a position-dependent pattern, so a stray write shows.
QByteArray MakeNsf(const NsfFields& fields);

// A 32-byte field from raw bytes, padded with zero bytes.
QByteArray Field(const QByteArray& bytes);

bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Writes an NSF file and returns its path.
QString MakeNsfFile(const QString& folder, const QString& name, const NsfFields& fields);

// Points the per-user settings store, and the rename journal (in "state"
// under it), at a fresh temporary folder for the lifetime of the object.
class ConfigSandbox {
public:
    ConfigSandbox();
    ~ConfigSandbox();
    QString path() const { return m_dir.path(); }
    QString iniFile() const;
    // Writes the store file as a person editing it would: plain text lines
    // in the [Quavermill] section. Values and key names must need no escaping
    // other than a space in a key.
    bool writeStore(const QList<QPair<QString, QString>>& keys) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldValue;
    bool m_hadValue = false;
    QByteArray m_oldState;
    bool m_hadState = false;
};

// Points the per-user store at a folder of the test's choosing for the
// lifetime of the object.
class StoreFolder {
public:
    explicit StoreFolder(const QString& folder);
    ~StoreFolder();

private:
    QByteArray m_old;
};

// Compares two settings field by field, so a failure names the field.
void CompareSettings(const AppSettings& actual, const AppSettings& expected);

// Answers the program's questions from a script and records what was asked.
class ScriptedPrompter final : public Prompter {
public:
    struct Message {
        QString title;
        QString text;
        bool withCheckBox = false;  // offered "Don't show again in this batch"
        bool information = false;   // the information box, not the error box
        bool question = false;      // a question with Yes and No
        QString details;            // behind the box's details button
    };
    struct Question {
        QString title;
        QString prompt;
        QString defaultText;
        QString subject;  // the line above the prompt, when there is one
    };

    void ShowError(const QString& title, const QString& text) override;
    bool ShowBatchError(const QString& title, const QString& text) override;
    void ShowErrorWithDetails(const QString& title, const QString& text,
                              const QString& details) override;
    void ShowInformation(const QString& title, const QString& text) override;
    bool AskYesNo(const QString& title, const QString& text, const QString& details) override;
    bool AskGoOnOrStop(const QString& title, const QString& text, const QString& goOn,
                       const QString& stop) override;
    QString AskText(const QString& title, const QString& prompt,
                    const QString& defaultText) override;
    QString AskTextAbout(const QString& title, const QString& subject, const QString& prompt,
                         const QString& defaultText) override;
    QString AskTextOrStop(const QString& title, const QString& subject, const QString& prompt,
                          const QString& defaultText, bool& stop) override;
    QString AskFolder(const QString& title, const QString& startFolder) override;
    QStringList AskOpenFiles(const QString& title, const QString& filter,
                             const QString& startFolder) override;

    // The 0-based number of the question, among all, at which the person
    // presses Stop in a box that has it; -1: never.
    int stopAtQuestion = -1;
    // Answers for AskFolder; when none is queued the dialog is cancelled.
    std::deque<QString> folderAnswers;
    QStringList folderTitles;
    QStringList folderStarts;  // the folder each folder dialog opened in
    // Answers for AskGoOnOrStop (true: go on); when none is queued, Stop.
    // Each such question is among messages too; its two buttons are here.
    std::deque<bool> goOnAnswers;
    QList<QStringList> goOnOrStopButtons;
    // Answers for AskYesNo; when none is queued the answer is Yes.
    std::deque<bool> yesNoAnswers;
    // Answers for AskText; when none is queued the default text is taken.
    std::deque<QString> textAnswers;
    // Answers computed from the question; used before textAnswers when set.
    std::function<QString(const Question&)> textAnswerer;
    // Answers for AskOpenFiles; when none is queued the dialog is cancelled.
    std::deque<QStringList> openAnswers;
    // Whether the person checks "Don't show again in this batch" in the
    // box with that check box, by the box's 0-based number among such
    // boxes; unset: never checked.
    std::function<bool(int)> checkDontShowAgain;
    int checkBoxes = 0;
    // Run at each message, for tests that look at the program mid-message.
    std::function<void(const Message&)> onMessage;

    QList<Message> messages;
    QList<Question> questions;
    QStringList openTitles;
    QStringList openFilters;
    QStringList openStarts;  // the folder each open dialog opened in
};

// Runs the list's jobs as the window does, for core tests: records what
// they tell the window by their signals (the status line, the enabling)
// and stands in for the window's progress and Stop.
class TestListJobs final : public JobProgress {
public:
    // Records what a job tells from now on.
    void Follow(ListJob& job);
    // Each runs one job of the list with this as its progress.
    void AddFiles(FileList& list, const QStringList& picked);
    void AddDroppedFiles(FileList& list, const QMimeData* data);
    void AddPaths(FileList& list, const QList<QByteArray>& paths);
    void AddTree(FileList& list, const QList<QByteArray>& paths);
    void RemoveSelected(FileList& list, const QList<int>& selected);
    void RefreshPreviews(FileList& list);
    void RenameFiles(FileList& list, const AppSettings& settings, Prompter& prompter,
                     FileSystem& fs, const RenameOptions& options = {});

    void BeginProgress(qsizetype total) override
    {
        progress.append({total, 0});
        events.append(QStringLiteral("begin %1").arg(total));
    }
    // A step of a job: where a window would repaint and take a click on Stop.
    void StepProgress(qsizetype done) override
    {
        progress.last().second = done;
        ++turns;
        if (onTurn)
            onTurn();
    }
    void EndProgress() override
    {
        ++progressEnds;
        events.append(QStringLiteral("end"));
    }
    bool StopRequested() const override { return stop; }

    QString status() const { return statusTexts.isEmpty() ? QString() : statusTexts.last(); }

    QStringList statusTexts;
    // Everything a job told and every operation's begin and end, in order:
    // "status <text>", "window on|off", "toolbar and list on|off",
    // "begin <total>", "end".
    QStringList events;
    QList<bool> mainWindowEnabled;
    QList<bool> toolbarAndListEnabled;
    int turns = 0;
    std::function<void()> onTurn;
    // Each operation's items in all and the last count of items done it
    // reported; the number of operations that ended; set stop to stop.
    QList<QPair<qsizetype, qsizetype>> progress;
    int progressEnds = 0;
    bool stop = false;
};

// Names of the files in a folder, sorted.
QStringList FileNames(const QString& folder);

// The command line and its player helper copied into folder as they are
// installed (bin/chiplore-cli, libexec/chiplore/chiplore-play), every folder
// and program open to every user: a second user made by a test may not
// reach the build tree, as in a clone inside a folder only its owner may
// enter. Returns the copied command line's path, empty when a copy failed.
QString ProgramsForEveryone(const QString& folder, const QString& cli, const QString& helper);

// The same for names that are bytes in no particular encoding: these go
// straight to the kernel, never through a QString.
bool WriteFileAt(const QByteArray& path, const QByteArray& bytes);
QByteArray ReadFileAt(const QByteArray& path);           // a null array when it cannot be read
QList<QByteArray> EntryNames(const QByteArray& folder);  // sorted, without . and ..
QList<QByteArray> EntryNamesAt(int folderFd);            // the same for an open folder
// The path of the entry in the path's folder whose name differs from the
// path's name in letter case alone (itself first), or the path unchanged:
// what a file system that ignores letter case would find.
QByteArray StoredSpelling(const QByteArray& path);
// The file: URL of a path, each byte outside the unreserved set
// percent-encoded, as a file manager puts it into a drop.
QUrl FileUrl(const QByteArray& path);

// Hands paths to the list as a drop from a file manager would: one file:
// URL each, in order, the drop's job run by jobs.
void DropFiles(TestListJobs& jobs, FileList& list, const QStringList& paths);
// The same for a path that is bytes in no particular encoding (FileUrl).
void DropFileAt(TestListJobs& jobs, FileList& list, const QByteArray& path);
// Turns the event loop until a plan the list makes on its own thread is in
// (at once for a list that plans in place); false when it never came.
bool WaitForPlan(FileList& list);

}  // namespace chiplore::test
