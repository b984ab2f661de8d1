#pragma once

#include "common/fserror.h"
#include "rename/outcome.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace chiplore {

struct AppSettings;
struct FolderInfo;
class FileSystem;
class FolderListings;
struct PlannedFolder;

// A plan tells, for each row, which Outcome the batch will give it, as far
// as can be known before it runs with confirmation off (one of the first
// PlannedOutcomeCount).

// The plan's word for an outcome: "rename", "unchanged", "taken",
// "duplicate", "too-long", "invalid", "unreadable", "read-only".
const char* PlannedOutcomeName(Outcome state);

struct PlanInput {          // one row, in list order
    QByteArray path;        // the file's full path as bytes
    QByteArray newName;     // bytes of the built new name, empty if unreadable
    bool readable = false;  // whether the header read
    // Why it did not: the file system's error, or None for bytes that are
    // not NSF.
    FsError readError = FsError::None;
    // A name in use becomes "Name (2).nsf", the first free number, instead
    // of Taken or Duplicate; the target tells the name.
    bool numberDuplicates = false;
    // An NSF file (not NSFe, not NSF2): the program reads the M3U list
    // beside it, which goes along with it (PlanCompanion).
    bool readsM3u = false;
};

struct PlannedRename {
    Outcome state = Outcome::Unreadable;
    QByteArray target;  // folder bytes + newName (empty when unreadable)
    // For ReadOnly: why the folder refuses writes.
    FsError refusal = FsError::None;
    // For a row that reads an M3U list and is renamed: whether its list may
    // be there (false when the folder's listing holds no such name).
    bool listMayBeThere = true;
};

// Simulates the batch with confirmation off, in list order, touching no
// file: a name freed by an earlier row is free for a later one; a name an
// earlier row takes is "duplicate" for a later one; a name held by a file
// that is still there when the row's turn comes is "taken" (or, for a row
// that numbers duplicates, numbered: see PlanInput). Each folder is
// listed once; no row costs a stat.
// With listings, the folders still as they list take those listings.
std::vector<PlannedRename> PlanRenames(const std::vector<PlanInput>& rows, FileSystem& fs,
                                       FolderListings* listings = nullptr);

namespace detail {
class FolderState;
class Planner;
}  // namespace detail

// The folders of a running batch as it finds them at each row's turn, for
// carrying out a plan: each folder is listed when its first row comes, and
// every rename done is taken into its state, so the rule that made the plan
// (the one in PlanRenames and PlanEach) judges each step again against the
// disk as it is now. The kernel's no-replace rename stays the guard: a name
// it finds in use (EEXIST) is reported back with MarkHeld.
//
// An undo, or any other caller that renames files within their folders,
// judges each step the same way: Judge(), then the rename, then Commit()
// when it was done or MarkHeld() when the name was found in use.
class BatchFolders {
public:
    // With listings, a folder's first row takes its listing from them
    // where it still holds.
    explicit BatchFolders(FileSystem& fs, FolderListings* listings = nullptr);
    ~BatchFolders();
    BatchFolders(const BatchFolders&) = delete;
    BatchFolders& operator=(const BatchFolders&) = delete;

    // What the step does now: row.path is the file (just read, so it is
    // there), row.newName its new name; target gets the folder's bytes and
    // the new name. Changes nothing.
    Outcome Judge(const PlanInput& row, QByteArray& target);
    // The step judged Rename was carried out (its name: row.newName, or
    // the target's when Judge numbered it).
    void Commit(const PlanInput& row);
    void Commit(const PlanInput& row, const QByteArray& target);
    // The name at this path was found in use (by a file of no step).
    void MarkHeld(const QByteArray& target);
    // Why renames in the folder of this path are refused, or None.
    FsError WriteRefusal(const QByteArray& path);
    // Whether an entry of this name may be in its folder, as the batch knows
    // the folder: false only for a folder it listed whose entries, with the
    // renames done since and the names marked held, hold no such name. A
    // file put there by another program after the listing is not known; a
    // caller that acts on the entry still looks at it on the disk.
    bool MayHold(const QByteArray& path);

private:
    std::unique_ptr<detail::Planner> m_planner;
};

// Folder listings made ahead on threads of their own, while an operation is
// still reading headers; the next PlanEach given it takes them instead of
// listing those folders itself.
class FolderPrefetch {
public:
    explicit FolderPrefetch(FileSystem& fs);
    ~FolderPrefetch();  // waits for listings under way
    FolderPrefetch(const FolderPrefetch&) = delete;
    FolderPrefetch& operator=(const FolderPrefetch&) = delete;
    // Starts listing a folder (its path with the trailing separator, as
    // bytes) unless it was asked for already.
    void Add(const QByteArray& folder);
    // The listing of a folder asked for (waiting for it), or none.
    std::unique_ptr<detail::FolderState> Take(const QByteArray& folder);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Listings of folders made just before a batch or a plan by a walk that
// read those folders anyway (the command line's gather), handed to it so
// that it need not list them again: each is taken in place of a listing of
// its own only while the folder is still as listed (StillAsListed), else
// the folder is listed anew. Take may be called from several threads.
class FolderListings {
public:
    FolderListings();
    ~FolderListings();
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;
    // A folder's listing: its path with the trailing separator, what its
    // reading told of it (FolderReading), every name in it but "." and
    // "..". A folder given twice keeps its first listing.
    void Add(const QByteArray& folder, const FolderInfo& info,
             const std::vector<QByteArrayView>& names);
    // A listing a plan kept (a folder listed, with its names).
    void Add(const PlannedFolder& planned);
    // The listing of the folder, when one was given and the folder is
    // still as listed; none otherwise. Each listing is taken once.
    std::unique_ptr<detail::FolderState> Take(const QByteArray& folder, FileSystem& fs);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One folder of a plan, as its listing found it.
struct PlannedFolder {
    QByteArray text;      // the folder's path with its trailing separator
    bool listed = false;  // false: it could not be listed (no device and inode)
    quint64 device = 0;   // two spellings of one folder give the same pair
    quint64 inode = 0;
    // What StillAsListed compares (see FolderInfo), and the rest of what
    // the listing told.
    FsError writeRefusal = FsError::None;
    qint64 nameMax = 255;
    bool ignoresCase = false;
    qint64 changed = 0;
    qint64 lookedAt = 0;
    bool keepsChangeTimes = false;
    // The names the listing found (their keys as the plan holds them), kept
    // for a batch that follows while the folder stays as listed; null when
    // the plan kept none.
    std::shared_ptr<const std::vector<quint64>> names;

    static PlannedFolder Of(const QByteArray& text, bool listed, const FolderInfo& info);
};

// Whether a folder is still as a plan's listing found it, told without
// listing it again: the same folder, as open to writes as it was, and no
// entry added, removed or renamed in it since. Only a file system that
// keeps change times on this machine's clock can tell; elsewhere, and for
// a folder that changed within a moment of its listing (a change in the
// same tick of the clock would leave the time as it was), the answer is no.
bool StillAsListed(const PlannedFolder& planned, FileSystem& fs);

// The same walk for callers that keep their rows elsewhere: fill(i, input)
// fills row i's input (the buffers are reused from row to row), and
// result(i, state) receives its state. The folders are shared out among
// several threads, so fill and result are called from several threads at
// once (each row on one of them; fill is called twice per row).
// With prefetch, listings made ahead are used; folders, when given, gets
// the folders of the rows (to list ahead for the next plan), each with the
// names its listing found.
void PlanEach(std::size_t count, const std::function<void(std::size_t, PlanInput&)>& fill,
              const std::function<void(std::size_t, Outcome, const QByteArray& target)>& result,
              FileSystem& fs, FolderPrefetch* prefetch = nullptr,
              std::vector<PlannedFolder>* folders = nullptr);

// The M3U list the program reads for an NSF file (STEM.m3u beside it)
// goes along when the file is renamed: it takes the new stem, and its lines
// that name the file name it by its new name. A list that cannot go along
// keeps the tune at its name too.
struct CompanionPlan {
    QByteArray from;  // the list's path; empty: the file has none
    QByteArray to;    // its path after the move
    // Renamed; Taken when its new name is in use; ReadOnly when it cannot
    // be rewritten (a symbolic link, larger than 4 MiB, not writable).
    Outcome state = Outcome::Renamed;
    QString reason;  // for a state other than Renamed, in plain words
};
// The plan for the list of the NSF file at tunePath when it is to take the
// path tuneTarget (in the same folder). Looks at the two names only.
CompanionPlan PlanCompanion(const QByteArray& tunePath, const QByteArray& tuneTarget);

// Reads each header and builds each name, for callers without a list.
std::vector<PlanInput> ReadPlanInputs(const QList<QByteArray>& paths, const AppSettings& settings,
                                      FileSystem& fs);

// The checks of a new name that do not depend on the folder's other files:
// Invalid for a name that would hide the file or move it (empty, beginning
// with ".", holding "/" or a NUL byte), TooLong for one longer than nameMax
// bytes, else Rename. The target's full length does not matter: renames go
// relative to the folder.
Outcome CheckNewName(const QByteArray& newName, qsizetype targetSize, qint64 nameMax);

}  // namespace chiplore
