#pragma once

#include "app/exportdialog.h"

#include "nsf/conversion.h"

#include "common/jobprogress.h"
#include "nsf/metadata.h"
#include "play/lengthsearch.h"
#include "rename/journal.h"
#include "rename/undo.h"
#include "settings/appsettings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QAction;
class QLabel;
class QMimeData;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolBar;

namespace chiplore {

class ColumnChooser;
class FilterBar;
class TagEditing;
class FileList;
class FileSystem;
class JobRunner;
class ListJob;
class ListView;
class Prompter;
class TrackPlayer;
class PlayerBar;
class SettingsStore;

// The main window: toolbar, file list, status line. Its handlers only
// dispatch to the file list, the batch renamer and the dialogs.
class frmMain final : public QMainWindow, public JobProgress {
    Q_OBJECT

public:
    // Loads the settings from the store and lays the window out; the
    // settings are written back to the store when the window closes.
    frmMain(Prompter& prompter, SettingsStore& store, FileSystem& fs, QWidget* parent = nullptr);
    ~frmMain() override;

    // The toolbar's positions, 1 to 8, as the user sees them.
    enum ToolbarButton {
        ButtonAddFiles = 1,
        ButtonRemoveSelected = 2,
        ButtonViewInformation = 3,
        ButtonRename = 5,
        ButtonSettings = 7,
        ButtonAbout = 8,
        ButtonUndo = 9,   // "Undo rename", after About
        ButtonPlay = 10,  // "Play", after "Undo rename"
    };
    // Acts on a click of the toolbar button at a position; other positions
    // do nothing.
    void ButtonClick(int index);

    // The row the information dialog works on: the current row when it is
    // selected, else the first selected row, else the current row; -1 for
    // an empty list.
    int SelectedRow() const;

    FileList& fileList() { return *m_fileList; }
    AppSettings& settings() { return m_settings; }
    Prompter& prompter() { return m_prompter; }
    ListView* listView() const { return m_listView; }
    ColumnChooser* columnChooser() const { return m_columns; }
    FilterBar* filterBar() const { return m_filterBar; }
    TagEditing* tagEditing() const { return m_tags; }
    QToolBar* toolbar() const { return m_toolbar; }
    QLabel* statusLabel() const { return m_status; }
    // The rows the next batch will not rename ("2 will not be renamed").
    QLabel* planLabel() const { return m_planLabel; }
    RenameJournal& journal() { return m_journal; }
    QPushButton* exitButton() const { return Command1; }
    // The status bar's progress of a long operation and its Stop button;
    // both hidden while none runs.
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* stopButton() const { return cmdStop; }
    // How long an operation runs before its progress shows.
    static constexpr qint64 ProgressDelayMs = 500;
    // Plays the selected file's start song, or stops what plays.
    void PlayOrStop();
    // Plays a track of a file (counted from 1; 0: its start song).
    void PlayTrack(const QByteArray& path, int track);
    TrackPlayer& player() { return *m_player; }
    // The toolbar's action at a position 1 to 10 (positions 4 and 6 are
    // separators).
    QAction* toolbarAction(int index) const;

    // "Add folder" (Ctrl+Shift+O): a window action beside the toolbar's, in
    // the list's context menu.
    QAction* addFolderAction() const { return m_addFolder; }
    // Asks for NSF files and lists them.
    void AddFiles();
    // Asks for a folder and lists every NSF file under it.
    void AddFolder();
    // The list's jobs, run here, what they tell shown: lists the NSF files
    // of a drop, of paths as a drop gives them, and of paths of which some
    // may be folders (the command line's; AddJob).
    void AddDroppedFiles(const QMimeData* data);
    void AddPaths(const QList<QByteArray>& paths);
    void AddTree(const QList<QByteArray>& paths);
    // Removes the selected rows (RemoveJob).
    void RemoveSelected();
    // Builds every preview anew (RefreshJob), as after the settings' Ok.
    void RefreshPreviews();
    // The folder the next file dialog opens in, kept as "LastDir".
    QString lastFolder() const { return m_window.LastFolder; }
    // The list's context menu for the rows at hand, as it would open now.
    QMenu* BuildRowMenu();
    // The header's context menu: which columns show.
    QMenu* BuildHeaderMenu();
    // Sorts the list by a column: by a new one ascending, by the same
    // one again the other way round.
    void SortByColumn(int column);
    // The column the list is sorted by and how, or -1 when the order is
    // that of adding (or has changed since the last sort by an add).
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // What the second status label said at the end of the last batch
    // ("Renamed 1,234 · 3 stay · 17 not reached").
    static QString BatchSummary(int renamed, int stay, int notReached);
    // The toolbar's Play, which the row menu's "Play" triggers.
    QAction* PlayAction() const { return toolbarAction(ButtonPlay); }

    // Twips to device-independent pixels and back, at the screen's DPI.
    double TwipsPerPixel() const;

    void SetStatusText(const QString& text);
    // Off while a drop is worked through: the window then takes no input
    // but the Stop of the running job.
    void SetMainWindowEnabled(bool enabled);
    // Enables or disables the toolbar, then the visible list.
    void SetToolbarAndListEnabled(bool enabled);
    // The rows of the visible list that are selected, 0-based, any order.
    QList<int> SelectedRows() const;
    // Progress and Stop of the jobs run here.
    void BeginProgress(qsizetype total) override;
    void StepProgress(qsizetype done) override;
    void EndProgress() override;
    bool StopRequested() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildToolbar();
    void ApplyPlacement();
    void ApplyColumnWidths();
    void ApplyFolderColumnWidth();
    // With no size stored: the size that shows every toolbar button and
    // columns wide enough for typical names.
    QSize FirstStartSize() const;
    int TypicalNameWidth(int characters) const;
    void FitToFrame();
    void ShowInformation();
    void OnKeyUp(int key);
    void BuildProgress();
    void ShowProgress();
    // Esc stops the running operations; with none it presses Command1.
    void OnEscape();
    void RequestStop();
    void UndoRename();
    // Enables Undo rename while a batch is left to undo; its tooltip names it.
    void UpdateUndoButton();
    // The same, with the journal read on a thread of its own.
    void UpdateUndoButtonSoon();
    // The undo's plan (or its summary), read on a thread of its own while
    // the event loop turns.
    UndoPlan ReadUndoPlan(bool summary);
    void ShowUndoPlan(const UndoPlan& next);
    void ShowPlanCount();
    void RenameBatch();
    // Runs a job's work on a thread of its own, the event loop turning.
    void RunOnThread(JobRunner& runner, const std::function<void()>& work);
    void OpenSettings();
    // Writes the settings the dialog edits, at its Ok, and tells a problem.
    void SaveSettingsNow();
    void TellStoreProblem();
    void ShowRowMenu(const QPoint& globalPos);
    void OpenContainingFolder();
    void CopyPaths();
    // Converts the rows at hand into new files of the form: what the form
    // cannot hold, and the files it would skip, asked about first.
    void ConvertRows(TuneForm target);
    // Listens to the rows at hand for their tracks' lengths, on every core,
    // then offers to write what was found.
    void FindTrackLengths();
    // The file's track data with the lengths found for it where the file
    // gives none, and the Fade setting where it gives no fade.
    FileMetadata MetadataWithFoundLengths(const QByteArray& path);
    void SelectNotRenamed();
    // The rows the row menu's actions work on: the selected ones, or the
    // current row when none is.
    QList<int> RowsAtHand() const;
    void SetFolderColumnShown(bool shown);
    // Whether a command may start now: no batch, drop or dialog under way.
    bool TakesCommands() const;
    // And no add, refresh or rename runs (one may give turns with the
    // window enabled): for sorting and the row menu, which change or act on
    // the rows.
    bool Idle() const;
    void RestoreFocus();
    void ShowPlayStatus();
    void BuildPlayerBar();
    // "Export audio…" for files, or for some tracks of one.
    // over: the window it opens over (the file information), else this one.
    void OpenExport(const QList<ExportDialog::Item>& items, QWidget* over = nullptr);
    void StopWhenUnlisted();
    // Shows what a list's job tells, as it tells it.
    void Follow(ListJob& job);

    Prompter& m_prompter;
    SettingsStore& m_store;
    FileSystem& m_fs;
    AppSettings m_settings;
    WindowSettings m_window;
    std::unique_ptr<FileList> m_fileList;
    ColumnChooser* m_columns = nullptr;
    FilterBar* m_filterBar = nullptr;
    TagEditing* m_tags = nullptr;
    ListView* m_listView = nullptr;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_planLabel = nullptr;
    RenameJournal m_journal;
    std::thread m_undoReader;         // a reading of the journal for Undo, under way
    int m_undoReadings = 0;           // the latest reading of the journal for Undo
    bool m_keepBatchSummary = false;  // the plan after a batch leaves its summary shown
    bool m_undoAgain = false;         // another reading was asked for while one ran
    QPushButton* Command1 = nullptr;
    QList<QAction*> m_positions;  // index 0 is position 1
    QAction* m_addFolder = nullptr;
    QAction* m_findLengths = nullptr;
    // What listening found, by path, until the program ends: play and
    // export use it at once, saved or not.
    QHash<QByteArray, QList<TrackFinding>> m_foundLengths;
    QPointer<QWidget> m_lastFocus;    // the list or a toolbar button
    bool m_focusTakenByLock = false;  // the list or a button had the keys when locked
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    TrackPlayer* m_player = nullptr;
    PlayerBar* m_playerBar = nullptr;
    QAction* m_exportAudio = nullptr;
    QByteArray m_markedPath;  // the file whose row shows the speaker
    QProgressBar* m_progress = nullptr;
    QPushButton* cmdStop = nullptr;
    // The running operations, outermost first: items in all and items done.
    struct Operation {
        qsizetype total = 0;
        qsizetype done = 0;
    };
    QList<Operation> m_operations;
    QElapsedTimer m_operationTime;  // since the outermost began
    bool m_progressShown = false;
    std::atomic<bool> m_stopRequested{false};  // asked by jobs on their threads
    bool m_jobOnThread = false;                // a job runs on a thread of its own
    bool m_inputLocked = false;                // a drop is worked through
    bool m_closeWhenStopped = false;           // a close came while an operation ran
    bool m_placed = false;
    bool m_sizeStored = true;  // the store held a width or a height
    // Whether the stored outer size has been made the frame's (see FitToFrame).
    enum class FrameFit { Waiting, Fitted, NotFitted };
    FrameFit m_frameFit = FrameFit::Waiting;
    bool m_saved = false;
    QString m_toldProblem;  // what the user has been told about the settings store
};

}  // namespace chiplore
