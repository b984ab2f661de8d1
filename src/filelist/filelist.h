#pragma once

#include "common/jobprogress.h"
#include "filelist/headerreads.h"
#include "filelist/tagcolumns.h"
#include "filelist/tagstaging.h"
#include "rename/planner.h"
#include "rename/renamerows.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class QMimeData;
class QThreadPool;

namespace chiplore {

struct AppSettings;
struct NsfHeader;
class FileSystem;
class ListJob;

// The files gathered in this run. One row per file holds its full path (the
// bytes the kernel gave, in no particular encoding) and the preview of its
// new name; the current name is derived from the path,
// so the visible columns and the hidden path can never drift apart. Rows
// keep the order in which they were added; only Reorder() changes it, when
// the user sorts the list.
//
// As a model it has the columns "Current Filename", "Preview" and the
// hidden "Path". The visible texts of a path are decoded for display, each
// byte that does not decode shown as U+FFFD; PathRole gives the path's bytes.
// Rows are 0-based here.
class FileList final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        CurrentFilenameColumn = 0,
        PreviewColumn = 1,
        PathColumn = 2,
        FolderColumn = 3,  // where the file lives, for telling same-named files apart
        // The tag columns (filelist/tagcolumns.h), in TagColumn's order.
        FirstTagColumn = 4,
        ColumnCount = FirstTagColumn + TagColumnCount
    };
    // The row's path as a QByteArray, in every column.
    static constexpr int PathRole = Qt::UserRole;

    FileList(const AppSettings& settings, FileSystem& fs, QObject* parent = nullptr);
    ~FileList() override;

    // Adding, removing and refreshing rows are the list's jobs
    // (filelist/listjobs.h): AddJob, RemoveJob, RefreshJob.
    // How many pool threads read headers ahead during an add and a
    // refresh; 0 reads each one in turn on this thread.
    void SetReadThreads(int threads) { m_readThreads = threads; }

    // True when some row holds exactly this path, byte for byte.
    bool IsListed(const QByteArray& path) const;

    int Count() const { return int(m_rows.size()); }
    // Every row's path, in row order (for a job that works through them).
    std::vector<QByteArray> Paths() const;
    QByteArray PathAt(int row) const { return m_rows[std::size_t(row)].path; }
    QString PreviewAt(int row) const { return m_rows[std::size_t(row)].tags.preview(); }
    // What the row's tag columns show, as read with its header.
    const RowTags& TagsAt(int row) const { return m_rows[std::size_t(row)].tags; }
    // The tag column of a model column, or false for the others.
    static bool IsTagColumn(int column, TagColumn& tag);
    // The Preview column's text: the built name, numbered when the plan
    // numbered it.
    QString ShownPreviewAt(int row) const { return m_rows.ShownPreview(std::size_t(row)); }
    // A file's name as the list shows it: its bytes read as UTF-8, or, when
    // they are not UTF-8, as the "Header text" choice reads a header; used
    // tells how (Utf8 or Ascii for a UTF-8 name).
    QString ShownName(const QByteArray& path, FieldEncoding* used = nullptr) const;
    // The name part of the row's path, as bytes.
    QByteArray CurrentNameAt(int row) const;
    void SetPreview(int row, const QString& preview);
    // The preview built from a header read anew, and how its texts were read.
    void SetPreview(int row, const NsfHeader& header);
    // Removes count rows from first, with one signal to the views.
    void RemoveRows(int first, int count);

    // Puts the rows into a new order, in which row k is the row that was at
    // order[k] (a permutation of all rows); nothing else of them changes.
    // Selections and the current row go with their rows, and the plan is
    // made anew, since it follows the list's order.
    void Reorder(const std::vector<int>& order);
    // The order (for Reorder) that sorts the rows by a column's text, as a
    // person reads it (letter case aside, numbers by their value), rows
    // of equal text by their paths' bytes; descending is its reverse. The
    // numeric tag columns sort by their values.
    std::vector<int> SortedOrder(int column, bool descending) const;

    // Why the last batch left a row's file alone, for its tooltip; notes
    // go with their rows and all at once before the next batch.
    void SetNote(const QByteArray& path, const QString& note);
    QString NoteFor(const QByteArray& path) const;
    void ClearNotes() { m_notes.clear(); }

    // What the next batch will do with each row, made anew at the end of
    // every add, removal, refresh and batch for the rows of the folders the
    // change touched (a row added or gone, a preview changed; after a
    // refresh or a reorder every row), reading each of those folders once.
    // The views hear only of the marks that changed.
    void Replan();
    // Plans every row again, reading every folder (what the first plan of
    // a list does).
    void ReplanAll()
    {
        m_rows.PlanAll();
        Replan();
    }
    // Whether plans are made on a thread of their own (the window's list):
    // Replan then returns at once; the plan's results are taken into the
    // rows on this thread in steps short enough for the window to stay
    // responsive, and planChanged tells when it is in. A plan begun before
    // a row changed is never taken: it is made again for the rows as they
    // are then.
    void SetPlansOnThread(bool on) { m_plansOnThread = on; }
    // Whether a plan is being made or taken in.
    bool PlanPending() const { return m_planJob != nullptr; }
    // Rows that change under a plan under way do not start another one
    // until the next Replan: a batch that removes rows as it goes asks so.
    void HoldPlans() { m_plansHeld = true; }
    // The folders' listings the plans kept, for a batch over the rows: it
    // takes each one while its folder is still as listed.
    void AddPlanListings(FolderListings& listings) const { m_rows.AddListings(listings); }
    Outcome PlanAt(int row) const { return m_rows[std::size_t(row)].plan; }
    // Rows the next batch will not rename.
    int NotRenamedCount() const { return m_rows.NotRenamedCount(); }
    // The model's role giving what the next batch will do with a row (an
    // Outcome, as an int), in every column; the view decides how each
    // state looks.
    static constexpr int PlanRole = Qt::UserRole + 3;
    // What the Preview cell's tooltip says will happen, and why.
    static QString PlanText(Outcome state, const QString& preview);
    // The tooltip's line on how the header's texts were read, for a row
    // whose texts were not all read as Windows-1252.
    static QString ReadingText(quint8 readings);

    // Staged changes (filelist/staging.cpp): texts and tracks given for
    // rows and not yet written. A staged row shows its staged texts (the
    // StagedRole of its cells says which are staged), and its preview is the
    // name they give; nothing on disk changes until SaveStaged writes them.
    // Rows are model rows. A text equal to the file's own unstages it.
    void StageText(const std::vector<int>& rows, TagField field, const QString& text);
    // A track's changes for a row (a found length, say), merged with those
    // staged before for that track.
    void StageTrack(int row, const TrackEdit& track);
    // Found lengths for rows' tracks (TagStaging::SetLengths), one entry a
    // row; the Length column shows the sum they give in the staged font.
    struct StagedLengths {
        int row = -1;
        QList<TrackEdit> tracks;
        QHash<int, qint32> loopsMs;
        qint32 lengthMs = -1;
    };
    void StageLengths(const QList<StagedLengths>& found);
    // What is staged for a listed file, by its path; null when nothing is.
    const StagedChange* StagedFor(const QByteArray& path) const { return m_staging.Find(path); }
    // Drops the staged changes of the rows; their previews are the files'
    // own again.
    void RevertStaged(const std::vector<int>& rows);
    void RevertAllStaged();
    bool HasStaged() const { return !m_staging.IsEmpty(); }
    // How the list reads header texts (the "Header text" setting).
    HeaderEncoding Reading() const;
    int StagedCount() const { return m_staging.Count(); }
    bool IsStaged(int row) const { return m_staging.Contains(PathAt(row)); }
    const StagedChange* StagedAt(int row) const { return m_staging.Find(PathAt(row)); }
    // The text a tag column shows for a row: the staged one, else the file's.
    QString ShownText(int row, TagField field) const;
    // A row whose changes were written: its header read anew, nothing
    // staged any more.
    void SavedRow(int row, const NsfHeader& header);
    // The same for a row whose written change was this one: a change
    // staged for it since stays staged, whole, over the header read.
    void SavedRow(int row, const NsfHeader& header, const StagedChange& written);
    // The rows of files whose bytes changed behind the list (an undo of a
    // save put them back; an M3U list names its NSF file's row): each
    // header read anew, what is staged for them kept.
    void ReadAgain(const QList<QByteArray>& paths);
    // The model's role telling a cell holds a staged text (bool), and one
    // telling a row is staged (in every column).
    static constexpr int StagedRole = Qt::UserRole + 1;
    static constexpr int RowStagedRole = Qt::UserRole + 2;

signals:
    // The plan was made anew.
    void planChanged();
    // Rows were staged or unstaged.
    void stagingChanged();

public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // The work of the list's jobs, which tell through job what the window
    // shows and step through progress.
    friend class AddJob;
    friend class RefreshJob;
    friend class RemoveJob;
    void AddFiles(const QStringList& picked, ListJob& job, JobProgress& progress);
    void AddDroppedFiles(const QMimeData* data, ListJob& job, JobProgress& progress);
    void AddPaths(const QList<QByteArray>& paths, ListJob& job, JobProgress& progress);
    void AddTree(const QList<QByteArray>& paths, ListJob& job, JobProgress& progress);
    void RemoveSelected(QList<int> selected, ListJob& job);
    void RefreshPreviews(ListJob& job, JobProgress& progress);

    // The step both add operations share, for a path whose header was read
    // ahead or not. The row is held back from the views until
    // FlushAdded(), so a long add signals in batches.
    void AddRead(HeaderReads::Item& item);
    // What the pool does with each header it reads: builds the row's fields.
    HeaderReads::Builder RowBuilder() const;
    static void BuildRow(const NsfHeader& header, const AppSettings& settings,
                         HeaderReads::Item& item);
    // Reads an item's header on this thread and builds its row's fields.
    void ReadNow(HeaderReads::Item& item) const;
    void AddPath(const QByteArray& path);
    // Adds the paths nextPath gives (it fills in the next one and answers
    // true, or answers false at the end) with paced turns, the headers
    // read ahead on the pool.
    template <typename NextPath>
    void AddRun(qsizetype count, NextPath nextPath, JobProgress& progress);
    // A drop's steps for count items: the status line, the window disabled
    // meanwhile, paced turns. toPath gives an item's path, or an empty path for an
    // item that is not a local file.
    template <typename Items, typename ToPath>
    void AddAsDrop(const Items& items, qsizetype count, ToPath toPath, ListJob& job,
                   JobProgress& progress);
    void FlushAdded();
    // Appends to files every file under folder as AddTree walks it. The
    // folder named itself may be a link to one (top), none below it.
    enum class Walk { NotAFolder, Done, Stopped };
    Walk WalkFolder(const QByteArray& folder, bool top, QList<QByteArray>& files,
                    PacedSteps& turns);
    void Forget(const QByteArray& path);
    // Room for count more rows, made once before a batch of adds.
    void ReserveFor(qsizetype count);
    // The paced steps of an add of total paths, each showing the rows so
    // far.
    PacedSteps AddTurns(qsizetype total, JobProgress& progress);

    // Where a refresh is: rows before kept are refreshed (those before
    // changed already shown so), rows from next on are not yet walked, and
    // those between kept and next did not read and still have to go.
    struct RefreshWalk {
        std::size_t kept = 0;
        std::size_t changed = 0;
        std::size_t next = 0;
    };
    void RefreshOne(RefreshWalk& walk, HeaderReads::Item& read);
    // Brings the views up to the walk.
    void SettleRefresh(RefreshWalk& walk);

    const AppSettings& m_settings;
    FileSystem& m_fs;
    // The rows and their plan; this model only shows them.
    RenameRows m_rows;
    int m_shownRows = 0;                 // rows the views have been told of
    QHash<QByteArray, QString> m_notes;  // path -> why the last batch left it
    TagStaging m_staging;
    // Rebuilds a row's preview from its tags and what is staged for it.
    void RestagePreview(std::size_t row);
    // The same for many rows, the names built on several threads.
    void RestagePreviews(const std::vector<std::size_t>& rows);
    // The preview a row's texts give with what is staged for it.
    CompactText StagedPreview(std::size_t row) const;
    QVariant StagedData(const QModelIndex& index, int role) const;
    int m_readThreads = HeaderReads::DefaultThreads();
    // The plan made on a thread of its own (SetPlansOnThread).
    void StartPlan();
    void TakePlan();
    void ShowPlanRuns(const std::vector<std::pair<std::size_t, std::size_t>>& runs);
    bool m_plansOnThread = false;
    bool m_plansHeld = false;
    bool m_planWanted = false;  // Replan was asked while a plan was under way
    std::unique_ptr<RowsPlan> m_planJob;
    std::atomic<bool> m_planRan{false};
    std::unique_ptr<QThreadPool> m_planPool;
};

}  // namespace chiplore
