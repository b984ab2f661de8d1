#pragma once

#include "common/fserror.h"
#include "filelist/listjobs.h"
#include "rename/planner.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace chiplore {

struct AppSettings;
class FileList;
class FileSystem;
class JobProgress;
class Prompter;
class RenameJournal;

// What the batch did with one entry.
struct RenameOutcome {
    QByteArray path;     // the path before the batch
    QByteArray newName;  // the name it was to get (bytes)
    // The new name of the M3U list that went along with it; empty for none.
    QByteArray companion;
    Outcome result = Outcome::Failed;
    QString reason;  // for an entry that stays: why, in plain words
    // For an Unreadable entry: the file system's error, or None when the
    // file was read and is no NSF file.
    FsError readError = FsError::None;
};

// The batch's word for an outcome: "renamed", "unchanged", "taken",
// "duplicate", "too-long", "invalid", "unreadable", "skipped", "failed",
// "stopped", "read-only".
const char* RenameResultName(Outcome result);

// What a caller may ask of a batch beyond the renames themselves.
struct RenameOptions {
    // Each handled entry's outcome is appended here, in list order.
    std::vector<RenameOutcome>* outcomes = nullptr;
    // Each rename is recorded here before it happens, for an undo.
    RenameJournal* journal = nullptr;
    // Called with each handled entry's outcome, in list order, as soon as
    // the entry was dealt with (before it is appended to outcomes).
    std::function<void(const RenameOutcome&)> onOutcome;
    // Listings of the batch's folders made just before it (by the walk that
    // found its files): a folder still as listed is not listed again.
    FolderListings* listings = nullptr;
};

// A row the batch has dealt with, as the list takes it: it leaves the list,
// or it stays with a note on why its file was left alone.
struct HandledRow {
    QByteArray path;
    QString note;
    bool stays = false;
};

// How a batch ended, for what the caller says at its end.
struct RenameBatchEnd {
    int failures = 0;    // files that could not be renamed
    bool quiet = false;  // "Don't show again in this batch" was checked
};

// The rename batch as a job: renames each of the paths (the list's rows, in
// their order) after the naming format, each within its own folder,
// optionally asking the user to confirm or edit each name. Each step is
// judged by the rule that made the plan (BatchFolders), against the disk as
// the batch finds it at the step's turn, so with confirmation off and an
// unchanged disk every row comes out as its plan said. No file is ever
// replaced: a name in use, a refused name or any error leaves both files as
// they were.
//
// Run works on the thread it is called on and touches no list: the rows it
// has dealt with are handed over, in order, before each step of progress and
// before each question, and the caller applies them to its list (ApplyHandled).
// Its questions and messages go to the prompter from that same thread, so a
// job off the window's thread is given a prompter that asks the window.
class RenameJob {
public:
    using HandOver = std::function<void(std::vector<HandledRow>&& rows)>;

    RenameJob(std::vector<QByteArray> paths, const AppSettings& settings, Prompter& prompter,
              FileSystem& fs, const RenameOptions& options = {});
    ~RenameJob();
    RenameJob(const RenameJob&) = delete;
    RenameJob& operator=(const RenameJob&) = delete;

    // The batch, from its journal's beginning. A stop falls between two
    // files: the files after it are not handed over.
    RenameBatchEnd Run(JobProgress& progress, const HandOver& handOver);
    // Ends the batch in the journal, after the batch's last words, and says
    // when the journal could not be written in full.
    void EndJournal();

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

// Applies the rows a batch handed over to the list they came from, on the
// list's thread: rows dealt with leave it, rows that stay keep their order
// and get their notes.
class HandledRows {
public:
    // A plan under way when the batch begins is not made again as the
    // batch's rows leave: the list is planned once the batch is over.
    explicit HandledRows(FileList& list);
    // For a batch over some of the rows only: the rows its paths were
    // taken from, in ascending order.
    HandledRows(FileList& list, std::vector<int> rows);
    void Apply(const std::vector<HandledRow>& rows);

private:
    // The row the batch's path at this place was taken from, before the
    // batch removed any.
    int RowOf(int place) const { return m_rows.empty() ? place : m_rows[std::size_t(place)]; }

    FileList& m_list;
    std::vector<int> m_rows;
    int m_handed = 0;   // the paths handed over so far
    int m_removed = 0;  // the rows of those that left the list
};

// The batch's last word, once the list shows its end: when the failures
// were no longer shown one by one, their number.
void TellNotRenamed(const RenameBatchEnd& end, Prompter& prompter);

// The whole batch over the listed files as a job of the list, on the
// calling thread: the list is updated as it goes and planned anew at the
// end, against the disk as the batch left it. Entries whose file was dealt
// with leave the list; entries whose file could not be renamed stay, in
// their order. For a list with rows the toolbar and the list are off
// meanwhile, and the status line says "Working..." and then "Ready".
class ListRenameJob final : public ListJob {
    Q_OBJECT

public:
    using ListJob::ListJob;

    void RenameFiles(const AppSettings& settings, Prompter& prompter, JobProgress& progress,
                     FileSystem& fs, const RenameOptions& options = {});
};

// The messages of a batch, for the user and for tests.
// Translated with QCoreApplication::translate("chiplore::RenameMessages", ...).
namespace RenameMessages {
inline constexpr const char* Title = QT_TRANSLATE_NOOP("chiplore::RenameMessages", "Error!");
inline constexpr const char* ConfirmTitle =
    QT_TRANSLATE_NOOP("chiplore::RenameMessages", "Confirm new filename");
inline constexpr const char* ConfirmPrompt =
    QT_TRANSLATE_NOOP("chiplore::RenameMessages", "Ok to rename, Cancel to skip.");
// The buttons of the question when a journal entry cannot be written.
inline constexpr const char* GoOnWithoutUndo =
    QT_TRANSLATE_NOOP("chiplore::RenameMessages", "Go on without undo");
inline constexpr const char* StopBatch = QT_TRANSLATE_NOOP("chiplore::RenameMessages", "Stop");
// At the end of a batch whose failures were no longer shown one by one.
QString NotRenamedSummary(int count);
// When the journal cannot be written: the batch goes on, without undo.
QString JournalFailed(const QString& error);
// Why an entry stays, for its tooltip: Taken, Duplicate, TooLong, Invalid,
// ReadOnly.
QString Reason(Outcome result, const QString& name);
}  // namespace RenameMessages

}  // namespace chiplore
