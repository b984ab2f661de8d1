#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace chiplore {

struct AppSettings;
class FileSystem;

// What the batch will do with one row, as far as can be known before it
// runs with confirmation off.
enum class PlanState : quint8 { Rename, Unchanged, Taken, Duplicate, TooLong, Invalid, Unreadable };

// "rename", "unchanged", "taken", "duplicate", "too-long", "invalid", "unreadable"
const char* PlanStateName(PlanState state);

struct PlanInput {          // one row, in list order
    QByteArray path;        // the file's full path as bytes
    QByteArray newName;     // bytes of the built new name, empty if unreadable
    bool readable = false;  // whether the header read
};

struct PlannedRename {
    PlanState state = PlanState::Unreadable;
    QByteArray target;  // folder bytes + newName (empty when unreadable)
};

// Simulates the batch with confirmation off, in list order, touching no
// file: a name freed by an earlier row is free for a later one; a name an
// earlier row takes is "duplicate" for a later one; a name held by a file
// that is still there when the row's turn comes is "taken". Each folder is
// listed once; no row costs a stat.
std::vector<PlannedRename> PlanRenames(const std::vector<PlanInput>& rows, FileSystem& fs);

namespace detail {
class FolderState;
}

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

// The same walk for callers that keep their rows elsewhere: fill(i, input)
// fills row i's input (the buffers are reused from row to row), and
// result(i, state) receives its state. The folders are shared out among
// several threads, so fill and result are called from several threads at
// once (each row on one of them; fill is called twice per row).
// With prefetch, listings made ahead are used; folders, when given, gets
// the folders of the rows (to list ahead for the next plan).
void PlanEach(std::size_t count, const std::function<void(std::size_t, PlanInput&)>& fill,
              const std::function<void(std::size_t, PlanState, const QByteArray& target)>& result,
              FileSystem& fs, FolderPrefetch* prefetch = nullptr,
              std::vector<QByteArray>* folders = nullptr);

// Reads each header and builds each name, for callers without a list.
std::vector<PlanInput> ReadPlanInputs(const QList<QByteArray>& paths, const AppSettings& settings,
                                      FileSystem& fs);

// The checks of a new name that do not depend on the folder's other files:
// Invalid for a name that would hide the file or move it (empty, beginning
// with ".", holding "/" or a NUL byte), TooLong for one longer than nameMax
// bytes or a target path longer than the system takes, else Rename.
PlanState CheckNewName(const QByteArray& newName, qsizetype targetSize, qint64 nameMax);

}  // namespace chiplore
