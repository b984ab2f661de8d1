#pragma once

#include "rename/journal.h"
#include "rename/journalformat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace chiplore {

class FileSystem;
class JobProgress;

// Bytes of a journal, read at an offset; a file or, for tests, memory.
class JournalSource {
public:
    virtual ~JournalSource();
    virtual qint64 Size() const = 0;
    // Reads size bytes at offset into buffer; false on an error.
    virtual bool ReadAt(qint64 offset, char* buffer, qint64 size) = 0;
    // True when nothing but zero bytes lies in [offset, offset + size) as
    // far as can be told without reading (a hole of a sparse file).
    virtual bool IsHole(qint64 offset, qint64 size);
};

// Calls onLine with each complete line of the source (without its
// newline) and the offset where it starts, from the last to the first,
// reading backwards in blocks: memory stays the same for any size. A line
// is a run of bytes other than NUL and newline that a newline ends; longer
// lines than MaxJournalLine are passed over. Stops when onLine returns
// false; false when the source could not be read.
inline constexpr qsizetype MaxJournalLine = 1 << 20;
inline constexpr qint64 JournalBlockSize = 1 << 20;
bool ForEachLineBackwards(JournalSource& source,
                          const std::function<bool(QByteArrayView line, qint64 offset)>& onLine,
                          qint64 blockSize = JournalBlockSize, qsizetype maxLine = MaxJournalLine);

// What undo can do with one entry.
enum class UndoState : quint8 {
    Restore,   // the file gets its old name back
    Back,      // it has its old name already (its rename never happened)
    Gone,      // nothing is at its new name
    Replaced,  // another file is at its new name
    Taken,     // another file has its old name
    ReadOnly,  // its folder or file system refuses writes
    Failed,    // the system refused the rename
    Refused,   // no batch of this program made this rename
};
// "restore", "back", "gone", "replaced", "taken", "read-only", "failed", "refused"
const char* UndoStateName(UndoState state);

struct UndoStep {
    JournalEntry entry;
    quint32 number = 0;
    UndoState state = UndoState::Restore;
    QString reason;  // plain words, for a state other than Restore and Back
    // A rename, an entry of a save (its file in saved), or a tune's M3U
    // list that moved with it (entry.from and entry.to are its paths, move
    // the rest; undone only together with its tune).
    journal::Kind kind = journal::Kind::Rename;
    journal::SavedFile saved;
    journal::CompanionMove move;

    bool IsSave() const
    {
        return kind != journal::Kind::Rename && kind != journal::Kind::OldRename
               && kind != journal::Kind::Companion;
    }
    bool IsCompanion() const { return kind == journal::Kind::Companion; }
    // The file the step is about, as it is named now.
    const QByteArray& Path() const { return IsSave() ? saved.path : entry.to; }
};

// What undo does with an entry of a save, against the disk as it is now:
// Restore while the file holds what the save wrote (and its old bytes are
// kept); Back when it holds its old bytes again (or, for a made file, is
// gone); else why not. copies is the folder of the kept copies.
UndoState CheckSaveUndo(const UndoStep& step, FileSystem& fs, const QByteArray& copies,
                        QString* reason = nullptr);
// Puts a save's entry back through the one write path (the file's old
// bytes and modification time; a made file removed): None, or the error
// with the reason.
bool UndoSave(const UndoStep& step, FileSystem& fs, const QByteArray& copies, QString& reason);

// Decides what undo does with one entry, against the disk as it is now.
// The plan and the execution both use this one rule.
// A plan checks each step as if the steps before it had run: names their
// files gave up, and names they took.
struct UndoNames {
    QSet<QByteArray> vacated;
    QSet<QByteArray> taken;
    // Per folder, whether it refuses changes (why, or empty), asked once.
    mutable QHash<QByteArray, QString> refusals;
};
UndoState CheckUndoStep(const JournalEntry& entry, FileSystem& fs, QString* reason = nullptr,
                        const UndoNames* before = nullptr);
// The same for any step: a rename, or an M3U list that went along (it is
// put back only while its bytes are those the move left).
UndoState CheckStep(const UndoStep& step, FileSystem& fs, QString* reason = nullptr,
                    const UndoNames* before = nullptr);

class UndoJournalFile;

// The undo of one batch, planned before anything is renamed: the newest
// batch of the journal (or of the old journal after it) that still has an
// entry that can be put back or that failed for a reason that may pass.
struct UndoPlan {
    QByteArray batch;             // empty: nothing to undo
    qint64 startedMs = 0;         // when the batch began, in ms since the epoch; 0 unknown
    bool recording = false;       // another program's batch, still renaming
    int entries = 0;              // entries of the batch not yet undone
    std::vector<UndoStep> steps;  // newest first; empty for a summary
    QString error;                // why the journal could not be read
    std::shared_ptr<UndoJournalFile> file;
    // Nothing to undo, yet there is a change set that cannot be undone
    // (none older can be either): stuck, and for a full plan the newest
    // such set's entries that cannot, newest first, each with its reason.
    bool stuck = false;
    std::vector<UndoStep> cannot;
    bool saves = false;  // the change set is a save (tag changes), not a rename batch
    QByteArray copies;   // the folder of the kept copies of saved files

    bool IsEmpty() const { return batch.isEmpty(); }
    int Count(UndoState state) const;
    int RestoreCount() const { return Count(UndoState::Restore); }
    int CannotCount() const;  // every state but Restore and Back
};

// A full plan, or (summary) only which batch it would be and how many of
// its entries are not yet undone, found at the first entry that can be put
// back.
UndoPlan PlanUndo(const QByteArray& journalPath, FileSystem& fs, bool summary = false);
UndoPlan PlanUndoFrom(JournalSource& source, FileSystem& fs, bool summary = false);

struct UndoOutcome {
    QList<QByteArray> restored;                   // old paths the files have again
    QList<QByteArray> removed;                    // files a batch made, removed again
    QList<QPair<QByteArray, QString>> leftAlone;  // path and reason, for steps that failed now
    bool stopped = false;                         // the person pressed Stop
    QString error;                                // the journal could not be marked
};

// Carries out the plan, newest entry first: each step is checked against
// the disk again with CheckUndoStep, renamed back with the batch's
// no-replace rename, and marked undone in the journal only after the file
// has its old name again. A step that fails stays undoable. progress, when
// given, hears how far the undo is and may stop it between two files, as a
// batch does. Runs on any thread.
UndoOutcome ExecuteUndo(UndoPlan& plan, FileSystem& fs, JobProgress* progress = nullptr);

// The texts of an undo.
namespace UndoMessages {
inline constexpr const char* Title = "Undo rename";
inline constexpr const char* NothingToUndo = "There is no rename to undo.";
// "Undo rename: 1,234 files get their old names back; 3 cannot"
QString Question(const UndoPlan& plan);
// The reasons, one line per entry that cannot be put back (of an empty
// plan, its entries that cannot be undone).
QString Details(const UndoPlan& plan);
QString StillRecording();
// For an empty plan with entries that cannot be undone: "The last rename
// cannot be undone: 1 file cannot" (or "The last tag changes ...").
QString CannotUndo(const UndoPlan& plan);
// The toolbar button's tooltip for the batch the plan names.
QString ButtonTip(const UndoPlan& plan);
// 1234 as "1,234".
QString Count(qint64 count);
}  // namespace UndoMessages

}  // namespace chiplore
