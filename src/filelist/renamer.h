#pragma once

#include "common/fserror.h"
#include "rename/planner.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace chiplore {

struct AppSettings;
class FileList;
class FileSystem;
class ListHost;
class Prompter;
class RenameJournal;

// What the batch did with one entry.
struct RenameOutcome {
    QByteArray path;     // the path before the batch
    QByteArray newName;  // the name it was to get (bytes)
    enum class Result : quint8 {
        Renamed,
        Unchanged,
        Taken,
        Duplicate,
        TooLong,
        Invalid,
        Unreadable,
        Skipped,
        Failed,
        Stopped,
        ReadOnly
    } result = Result::Failed;
    QString reason;  // for an entry that stays: why, in plain words
    // For an Unreadable entry: the file system's error, or None when the
    // file was read and is no NSF file.
    FsError readError = FsError::None;
};

// The result a batch gives a row whose step the plan gave this state:
// Rename is Renamed, every other state its namesake.
RenameOutcome::Result ResultOfPlan(PlanState state);

// "renamed", "unchanged", "taken", "duplicate", "too-long", "invalid",
// "unreadable", "skipped", "failed", "stopped", "read-only"
const char* RenameResultName(RenameOutcome::Result result);

// What a caller may ask of a batch beyond the renames themselves.
struct RenameOptions {
    // Each handled entry's outcome is appended here, in list order.
    std::vector<RenameOutcome>* outcomes = nullptr;
    // Each rename is recorded here before it happens, for an undo.
    RenameJournal* journal = nullptr;
    // Called with each handled entry's outcome, in list order, as soon as
    // the entry was dealt with (before it is appended to outcomes).
    std::function<void(const RenameOutcome&)> onOutcome;
};

// Renames every listed file after the naming format, each within its own
// folder, optionally asking the user to confirm or edit each name. Each
// step is judged by the rule that made the plan (BatchFolders), against the
// disk as the batch finds it at the step's turn, so with confirmation off
// and an unchanged disk every row comes out as its plan said; the list is
// planned anew at the end. Entries
// whose file was dealt with leave the list; entries whose file could not be
// renamed stay, in their order. No file is ever replaced: a name in use, a
// refused name or any error leaves both files as they were.
void RenameFiles(FileList& list, const AppSettings& settings, Prompter& prompter, ListHost& host,
                 FileSystem& fs, const RenameOptions& options = {});

// The messages of a batch, for the user and for tests.
namespace RenameMessages {
inline constexpr const char* Title = "Error!";
inline constexpr const char* ConfirmTitle = "Confirm new filename";
inline constexpr const char* ConfirmPrompt = "Ok to rename, Cancel to skip.";
// The buttons of the question when a journal entry cannot be written.
inline constexpr const char* GoOnWithoutUndo = "Go on without undo";
inline constexpr const char* StopBatch = "Stop";
// At the end of a batch whose failures were no longer shown one by one.
QString NotRenamedSummary(int count);
// When the journal cannot be written: the batch goes on, without undo.
QString JournalFailed(const QString& error);
// Why an entry stays, for its tooltip: Taken, Duplicate, TooLong, Invalid,
// ReadOnly.
QString Reason(RenameOutcome::Result result, const QString& name);
}  // namespace RenameMessages

}  // namespace chiplore
