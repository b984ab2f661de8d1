#pragma once

#include "common/compacttext.h"
#include "common/gapvector.h"
#include "nsf/rowtags.h"
#include "rename/planner.h"
#include "rename/rowindex.h"

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace chiplore {

class FileSystem;
class RenameRows;

// A plan of the rows a change touched, made from a copy of their inputs so
// that it can be made on another thread while the rows go on changing
// (Run); RenameRows takes its results only while no row changed since it
// was begun, so a plan never lands on rows it was not made for.
class RowsPlan {
public:
    RowsPlan();
    ~RowsPlan();
    RowsPlan(const RowsPlan&) = delete;
    RowsPlan& operator=(const RowsPlan&) = delete;
    // Plans the copied rows; touches nothing of the rows it came from.
    void Run(FileSystem& fs);
    std::size_t size() const { return m_inputs.size(); }

private:
    friend class RenameRows;
    struct Input {
        QByteArray path;
        CompactText texts;  // the row's block of texts, which holds its preview
    };
    quint64 m_generation = 0;
    bool m_all = false;              // every row (m_rows empty), else the rows in m_rows
    std::vector<quint32> m_rows;     // the rows planned, in row order
    std::vector<quint32> m_folders;  // the folders it was to plan again
    std::vector<Input> m_inputs;
    bool m_numberDuplicates = false;
    std::unique_ptr<FolderPrefetch> m_prefetch;
    // The results, one per input.
    std::vector<Outcome> m_states;
    std::vector<quint16> m_numbers;
    std::vector<PlannedFolder> m_planned;
    std::size_t m_applied = 0;  // inputs taken into the rows so far
};

// The rows of a rename in list order: each file, the preview of its new
// name, and what the next batch will do with it. The window's list is a
// model over these rows; it never plans anything itself.
//
// The plan is kept per folder. Every change to the rows marks the folders
// it touches (a row added or gone, a preview changed); Replan() plans
// again the rows of those folders alone, reading each folder once, since
// the rows of one folder depend on each other and never on another's. Two
// spellings of one folder are one folder.
class RenameRows {
public:
    // The path is its bytes; the preview is held with the tag texts, one
    // byte per character where it can be. A list of many files is mostly
    // the texts of its paths.
    struct Row {
        QByteArray path;  // the file's full path as bytes
        Outcome plan = Outcome::Renamed;
        quint8 readings = 0;  // how the header's texts were read, packed by the list
        quint16 number = 0;   // when the plan numbered the name: its number (2 or more)
        quint32 folder = 0;   // index into the folders
        RowTags tags;         // the preview, and what the tag columns and the filter show
    };

    explicit RenameRows(FileSystem& fs);
    ~RenameRows();
    RenameRows(const RenameRows&) = delete;
    RenameRows& operator=(const RenameRows&) = delete;

    std::size_t size() const { return m_rows.size(); }
    const Row& operator[](std::size_t i) const { return m_rows[i]; }

    // Room for count more rows, made once before a batch of appends.
    void ReserveFor(std::size_t count)
    {
        m_rows.reserveFor(count);
        m_index.Reserve(m_rows.size() + count);
    }
    // Whether a row has this path (byte for byte).
    bool Contains(const QByteArray& path) const;
    // A row whose tags hold its preview.
    void Append(QByteArray path, quint8 readings, RowTags tags);
    void Append(QByteArray path, const CompactText& preview, quint8 readings, RowTags tags = {})
    {
        Append(std::move(path), readings, tags.WithPreview(preview.toString()));
    }
    // A new preview; the row's folder is planned again when it differs.
    void SetPreview(std::size_t i, const CompactText& preview);
    void SetReadings(std::size_t i, quint8 readings) { m_rows[i].readings = readings; }
    // New tags, the preview kept.
    void SetTags(std::size_t i, const RowTags& tags);
    // New tags with their preview; the row's folder is planned again when
    // the preview differs.
    void SetTagsAndPreview(std::size_t i, RowTags tags);
    // Removes count rows from first; their folders are planned again.
    void Erase(std::size_t first, std::size_t count);
    // Moves row from into the place of row to (to < from), whose row is
    // gone; the rows between are erased later. A refresh closes up the
    // rows that no longer read this way.
    void MoveDown(std::size_t from, std::size_t to);
    // Puts the rows into a new order, row k being the one that was at
    // order[k]; every row is planned again (the order within a folder
    // counts).
    void Permute(const std::vector<int>& order);
    // Every row is planned again at the next Replan.
    void PlanAll()
    {
        m_planAll = true;
        ++m_generation;
    }
    // Whether a name in use is numbered ("Name (2).nsf") rather than
    // skipped; a change plans every row again.
    void SetNumberDuplicates(bool on);
    // The name the row's file is to get: its preview, numbered when the
    // plan numbered it.
    QString ShownPreview(std::size_t i) const;
    // The next Replan also plans again the rows of each folder that may
    // have changed on the disk since its last listing (a refresh: files
    // may have come or gone beside the listed ones). A folder is listed
    // again unless StillAsListed tells that it is as it was.
    void CheckFolders()
    {
        m_checkFolders = true;
        ++m_generation;
    }
    // Rows appended from now on are not planned (a batch that runs at once
    // reads every header itself).
    void StopPlanning() { m_plans = false; }
    bool Plans() const { return m_plans; }
    // The listings the plans kept of the rows' folders (FolderListings).
    void AddListings(FolderListings& listings) const;

    // Starts listing ahead, on threads of their own, the folders the next
    // Replan will need: each new one an add meets, as NoteFolder is told.
    void StartPrefetch();
    void NoteFolder(const QByteArray& path);

    // Plans again what the changes since the last plan touched. Returns
    // the runs of rows (first, last) whose state changed, in row order.
    std::vector<std::pair<std::size_t, std::size_t>> Replan();

    // The same in three steps, for a plan made on another thread: Begin
    // copies what the changes since the last plan touched (null when
    // nothing needs planning) and takes the marks of what is to be planned
    // again; RowsPlan::Run plans it; Apply takes up to count of its results
    // into the rows, appending to runs the runs of rows whose state changed.
    // Apply answers false, and takes nothing, once any row changed since
    // Begin: the plan is dropped (Drop) and its marks go back, so that the
    // next Begin plans those rows again.
    std::unique_ptr<RowsPlan> BeginPlan();
    bool Apply(RowsPlan& plan, std::size_t count,
               std::vector<std::pair<std::size_t, std::size_t>>& runs);
    static bool Applied(const RowsPlan& plan) { return plan.m_applied == plan.m_inputs.size(); }
    void Drop(RowsPlan& plan);
    // Bumped by every change that a plan of the rows depends on.
    quint64 Generation() const { return m_generation; }
    int NotRenamedCount() const { return m_notRenamed; }

private:
    struct Folder {
        PlannedFolder planned;    // as the last plan found it
        bool identified = false;  // planned at all (listed or not)
    };
    quint32 FolderIdOf(const QByteArray& path);
    void Touch(quint32 folder);
    // A row that goes: its folder is planned again.
    void Forget(const Row& row);
    // Clears the marks of what is to be planned again.
    void ClearMarks();

    // The index follows each row that moves from one slot of m_rows to
    // another.
    void Moved(const Row& row, std::size_t from, std::size_t to)
    {
        m_index.Move(RowIndex::HashOf(row.path), from, to);
    }
    auto Mover()
    {
        return [this](const Row& row, std::size_t from, std::size_t to) { Moved(row, from, to); };
    }
    void IndexAll();

    FileSystem& m_fs;
    GapVector<Row> m_rows;
    RowIndex m_index;  // every row, by its path
    int m_notRenamed = 0;
    bool m_plans = true;
    std::vector<Folder> m_folders;
    QHash<QByteArray, quint32> m_folderIds;
    quint32 m_lastFolder = 0;     // the folder met last, looked at first
    std::vector<bool> m_touched;  // per folder: to be planned again
    bool m_anyTouched = false;
    bool m_planAll = true;  // every row to be planned again
    bool m_checkFolders = false;
    bool m_numberDuplicates = false;
    quint64 m_generation = 0;
    std::unique_ptr<FolderPrefetch> m_prefetch;
    std::vector<QByteArray> m_recentFolders;
};

}  // namespace chiplore
