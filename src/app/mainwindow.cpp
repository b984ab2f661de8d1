#include "app/mainwindow.h"

#include "app/columnchooser.h"
#include "app/exportdialog.h"
#include "app/filterbar.h"
#include "app/icons.h"
#include "app/jobrunner.h"
#include "app/listview.h"
#include "app/player.h"
#include "app/playerbar.h"
#include "app/tagediting.h"
#include "common/filesystem.h"
#include "common/jobprogress.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/statustexts.h"
#include "dialogs/frmabout.h"
#include "dialogs/frminfo.h"
#include "dialogs/frmsettings.h"
#include "filelist/converter.h"
#include "filelist/filelist.h"
#include "filelist/listjobs.h"
#include "filelist/renamer.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"
#include "rename/undo.h"
#include "settings/settingsstore.h"
#include "ui/twips.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace chiplore {

namespace {

// A size is stored once the store holds a width or a height that reads as
// a length; until then the window opens at its first-start size.
bool SizeIsStored(SettingsStore& store)
{
    float value = 0;
    return TextToTwips(store.Read(QStringLiteral("Width"), QString()), value)
           || TextToTwips(store.Read(QStringLiteral("Height"), QString()), value);
}

// Characters in a typical current name and a typical preview.
constexpr int TypicalNameCharacters = 32;
constexpr int TypicalPreviewCharacters = 40;

}  // namespace

frmMain::frmMain(Prompter& prompter, SettingsStore& store, FileSystem& fs, QWidget* parent)
    : QMainWindow(parent), m_prompter(prompter), m_store(store), m_fs(fs)
{
    setWindowTitle(tr("Chiplore"));
    setWindowIcon(icons::WindowIcon());

    m_fileList = std::make_unique<FileList>(m_settings, m_fs);
    // Plans are made off this thread, so that a plan of many rows never
    // holds up the window.
    m_fileList->SetPlansOnThread(true);
    connect(m_fileList.get(), &FileList::planChanged, this, &frmMain::ShowPlanCount);

    m_player = new TrackPlayer(this);
    connect(m_player, &TrackPlayer::statusChanged, this, &frmMain::ShowPlayStatus);
    connect(m_player, &TrackPlayer::problem, this, &frmMain::SetStatusText);
    BuildPlayerBar();
    // Playing stops when its row leaves the list.
    connect(m_fileList.get(), &QAbstractItemModel::rowsRemoved, this, &frmMain::StopWhenUnlisted);
    connect(m_fileList.get(), &QAbstractItemModel::modelReset, this, &frmMain::StopWhenUnlisted);

    BuildToolbar();
    // Off until the journal's first reading, which begins once the window
    // has shown its first frame, says more.
    if (QAction* undo = toolbarAction(ButtonUndo)) {
        undo->setEnabled(false);
        undo->setToolTip(
            tr("%1 (%2)").arg(undo->text(), undo->shortcut().toString(QKeySequence::NativeText)));
    }

    m_listView = new ListView(this);
    m_listView->setObjectName(QStringLiteral("ListView"));
    m_listView->setModel(m_fileList.get());
    m_listView->setColumnHidden(FileList::PathColumn, true);
    m_listView->setIconSize(QSize(16, 16));
    m_listView->setToolTip(tr("Drop your NSF files here"));
    m_listView->viewport()->setToolTip(tr("Drop your NSF files here"));
    // The filter's field shows above the list while it is in use.
    auto* listArea = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_filterBar = new FilterBar(*m_fileList, *m_listView, listArea);
    listLayout->addWidget(m_filterBar);
    listLayout->addWidget(m_listView, 1);
    setCentralWidget(listArea);
    auto* find = new QAction(tr("Filter"), this);
    find->setObjectName(QStringLiteral("actionFilter"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        if (TakesCommands())
            m_filterBar->Open();
    });
    m_listView->SetRowMark(PlayerBar::SpeakerIcon(), [this](int row) {
        return !m_markedPath.isEmpty() && m_fileList->PathAt(row) == m_markedPath;
    });
    connect(m_listView, &ListView::keyUp, this, &frmMain::OnKeyUp);
    m_listView->installEventFilter(this);
    connect(m_listView, &ListView::listDoubleClicked, this, [this] {
        if (m_fileList->Count() > 0)
            ShowInformation();
    });
    connect(m_listView, &ListView::filesDropped, this,
            [this](const QMimeData* data) { AddDroppedFiles(data); });
    connect(m_listView, &ListView::returnPressed, this, [this] {
        if (TakesCommands() && m_fileList->Count() > 0)
            ShowInformation();
    });
    connect(m_listView, &ListView::menuRequested, this, &frmMain::ShowRowMenu);
    // Where each file lives: hidden until the user shows it from the
    // header's menu.
    m_listView->setColumnHidden(FileList::FolderColumn, true);
    QHeaderView* header = m_listView->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    m_columns = new ColumnChooser(*m_listView, this);
    connect(m_columns, &ColumnChooser::changed, this, &frmMain::ApplyFolderColumnWidth);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            [this, header](const QPoint& place) {
                QMenu* menu = BuildHeaderMenu();
                m_columns->AddEntries(menu, header->logicalIndexAt(place));
                menu->popup(header->mapToGlobal(place));
            });
    connect(header, &QHeaderView::sectionClicked, this, &frmMain::SortByColumn);
    // Rows added after a sort come at the end: the list is then no longer
    // in the order its header shows.
    connect(m_fileList.get(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_sortColumn < 0)
            return;
        m_sortColumn = -1;
        m_listView->header()->setSortIndicator(-1, Qt::AscendingOrder);
    });

    // Where the keys went last, for when the window takes input again.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && (now == m_listView || m_toolbar->isAncestorOf(now)))
            m_lastFocus = now;
    });

    m_addFolder = new QAction(tr("Add folder"), this);
    m_addFolder->setObjectName(QStringLiteral("actionAddFolder"));
    m_addFolder->setIcon(QIcon::fromTheme(QStringLiteral("folder-open"),
                                          icons::ThemedToolbarIcon(icons::Toolbar::AddFiles)));
    m_addFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    m_addFolder->setShortcutContext(Qt::WindowShortcut);
    addAction(m_addFolder);
    connect(m_addFolder, &QAction::triggered, this, &frmMain::AddFolder);
    m_exportAudio = new QAction(tr("Export audio\u2026"), this);
    m_exportAudio->setObjectName(QStringLiteral("actionExportAudio"));
    m_exportAudio->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    m_exportAudio->setShortcutContext(Qt::WindowShortcut);
    addAction(m_exportAudio);
    connect(m_exportAudio, &QAction::triggered, this, [this] {
        if (!TakesCommands())
            return;
        QList<ExportDialog::Item> items;
        for (int row : RowsAtHand()) {
            const QByteArray path = m_fileList->PathAt(row);
            items.append({path, {}, MetadataWithFoundLengths(path)});
        }
        OpenExport(items);
    });

    m_findLengths = new QAction(tr("Find track lengths"), this);
    m_findLengths->setObjectName(QStringLiteral("actionFindTrackLengths"));
    m_findLengths->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_findLengths->setShortcutContext(Qt::WindowShortcut);
    addAction(m_findLengths);
    connect(m_findLengths, &QAction::triggered, this, &frmMain::FindTrackLengths);

    // Tab goes from the list through the toolbar's buttons and back.
    QWidget* previous = m_listView;
    for (QAction* action : std::as_const(m_positions)) {
        QWidget* button = m_toolbar->widgetForAction(action);
        if (!button || action->isSeparator())
            continue;
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
        setTabOrder(previous, button);
        previous = button;
    }

    // The window's cancel button: Esc presses it, and it closes the window.
    Command1 = new QPushButton(tr("Exit"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->hide();
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &frmMain::OnEscape);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLine"));
    statusBar()->addWidget(m_status, 1);
    m_planLabel = new QLabel(this);
    m_planLabel->setObjectName(QStringLiteral("PlanLine"));
    statusBar()->addPermanentWidget(m_planLabel);
    statusBar()->setSizeGripEnabled(true);
    BuildProgress();
    // Staged tag changes: "Edit tags" and "Save changes" after the buttons.
    const auto runJob = [this](const std::function<void(JobRunner&)>& work) {
        SetToolbarAndListEnabled(false);
        JobRunner runner(this, *this, m_prompter);
        RunOnThread(runner, [&] { work(runner); });
        SetToolbarAndListEnabled(true);
    };
    m_tags = new TagEditing(*this, *m_fileList, *m_listView, *m_filterBar, m_prompter, m_fs, runJob,
                            *m_planLabel);
    m_tags->mayRun = [this] { return Idle(); };
    connect(m_tags, &TagEditing::saved, this, &frmMain::UpdateUndoButtonSoon);
    m_toolbar->addAction(m_tags->EditAction());
    m_toolbar->addAction(m_tags->SaveAction());

    m_window = LoadSettings(m_store, m_settings);
    m_playerBar->SetVolume(m_window.PlayerVolume);
    m_playerBar->SetGoesOnTo(PlayerBar::GoesOnToFromName(m_window.PlayGoesOnTo));
    m_sizeStored = SizeIsStored(m_store);
    if (m_window.FolderColumnShown)
        m_listView->setColumnHidden(FileList::FolderColumn, false);
    m_columns->Restore(m_window.ExtraColumns, m_window.ExtraColumnWidths, TwipsPerPixel());
    ApplyPlacement();
    SetStatusText(StatusReady);

    // A settings store the program will not read is named beside the status
    // line, once; the note takes what room the status line leaves and wraps
    // its words into it.
    m_toldProblem = m_store.Problem();
    if (!m_toldProblem.isEmpty()) {
        auto* note = new QLabel(m_toldProblem, this);
        note->setObjectName(QStringLiteral("SettingsNote"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setToolTip(m_toldProblem);
        note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        statusBar()->addWidget(note, 3);
    }
}

frmMain::~frmMain()
{
    // The player goes first: stopping, it tells this window, which must
    // still be whole.
    delete m_player;
    m_player = nullptr;
    // A reading of the journal under way ends before the window it reports to.
    if (m_undoReader.joinable())
        m_undoReader.join();
    // The view goes before the model it shows.
    delete m_listView;
    m_listView = nullptr;
}

void frmMain::BuildToolbar()
{
    m_toolbar = addToolBar(tr("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(20, 20));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->toggleViewAction()->setEnabled(false);

    // Each button's key, and the keys its tooltip names: Delete and Return
    // act in the list (where the rows they act on are), the others in the
    // whole window.
    struct Button {
        int index;
        const char* caption;
        icons::Toolbar picture;
        QKeySequence shortcut;
        QList<QKeySequence> shown;
    };
    const QKeySequence addFiles(Qt::CTRL | Qt::Key_O);
    const QKeySequence information(Qt::CTRL | Qt::Key_I);
    const QKeySequence rename(Qt::CTRL | Qt::Key_R);
    const QKeySequence settings(Qt::CTRL | Qt::Key_Comma);
    const QKeySequence about(Qt::Key_F1);
    const QKeySequence undo(Qt::CTRL | Qt::Key_Z);
    const QKeySequence play(Qt::Key_Space);
    const Button buttons[] = {
        {ButtonAddFiles, QT_TR_NOOP("Add files"), icons::Toolbar::AddFiles, addFiles, {addFiles}},
        {ButtonRemoveSelected,
         QT_TR_NOOP("Remove selected"),
         icons::Toolbar::RemoveSelected,
         {},
         {QKeySequence(Qt::Key_Delete)}},
        {ButtonViewInformation,
         QT_TR_NOOP("View information"),
         icons::Toolbar::ViewInformation,
         information,
         {QKeySequence(Qt::Key_Return), information}},
        {ButtonRename, QT_TR_NOOP("Rename"), icons::Toolbar::Rename, rename, {rename}},
        {ButtonSettings, QT_TR_NOOP("Settings"), icons::Toolbar::Settings, settings, {settings}},
        {ButtonAbout, QT_TR_NOOP("About"), icons::Toolbar::About, about, {about}},
        {ButtonUndo, QT_TR_NOOP("Undo rename"), icons::Toolbar::Undo, undo, {undo}},
        {ButtonPlay, QT_TR_NOOP("Play"), icons::Toolbar::Play, play, {play}},
    };
    int next = 0;
    for (int position = 1; position <= ButtonPlay; ++position) {
        if (next < int(std::size(buttons)) && buttons[next].index == position) {
            const Button& button = buttons[next++];
            const QString caption = tr(button.caption);
            QAction* action =
                m_toolbar->addAction(icons::ThemedToolbarIcon(button.picture), caption);
            connect(action, &QAction::triggered, this, [this, position] {
                // A key comes through here too, also while a batch runs.
                if (TakesCommands())
                    ButtonClick(position);
            });
            action->setShortcut(button.shortcut);
            action->setShortcutContext(Qt::WindowShortcut);
            QStringList keys;
            for (const QKeySequence& key : button.shown)
                keys.append(key.toString(QKeySequence::NativeText));
            action->setToolTip(tr("%1 (%2)").arg(caption, keys.join(QStringLiteral(", "))));
            if (position == ButtonPlay) {
                action->setCheckable(true);
                // Wide enough for "Pause" too, so that the toolbar keeps its
                // width while a track sounds.
                if (QWidget* widget = m_toolbar->widgetForAction(action)) {
                    action->setText(tr("Pause"));
                    const int paused = widget->sizeHint().width();
                    action->setText(caption);
                    widget->setMinimumWidth(std::max(paused, widget->sizeHint().width()));
                }
            }
            m_positions.append(action);
        } else {
            m_positions.append(m_toolbar->addSeparator());
        }
    }
}

QAction* frmMain::toolbarAction(int index) const
{
    return index >= 1 && index <= m_positions.size() ? m_positions[index - 1] : nullptr;
}

void frmMain::ButtonClick(int index)
{
    switch (index) {
    case ButtonAddFiles: AddFiles(); break;
    case ButtonRemoveSelected:
        if (m_fileList->Count() > 0)
            RemoveSelected();
        break;
    case ButtonViewInformation:
        if (m_fileList->Count() > 0)
            ShowInformation();
        break;
    case ButtonRename: RenameBatch(); break;
    case ButtonSettings: OpenSettings(); break;
    case ButtonAbout: frmAbout::Open(this); break;
    case ButtonUndo: UndoRename(); break;
    case ButtonPlay: PlayOrStop(); break;
    default: break;
    }
}

bool frmMain::TakesCommands() const
{
    return isEnabled() && !m_inputLocked && m_toolbar->isEnabled();
}

bool frmMain::Idle() const
{
    return TakesCommands() && m_operations.isEmpty();
}

void frmMain::RenameBatch()
{
    // With a filter that hides rows the batch takes the rows shown, those
    // the person was asked about, even when a save before it changes what
    // the filter shows.
    std::vector<int> rows = m_tags->RowsToRename();
    const bool filtered = int(rows.size()) < m_fileList->Count();
    QSet<QByteArray> shownPaths;
    if (filtered) {
        for (int row : rows)
            shownPaths.insert(m_fileList->PathAt(row));
    }
    if (!m_tags->BeforeRename())
        return;
    std::vector<QByteArray> paths;
    if (filtered) {
        rows.clear();
        for (int row = 0; row < m_fileList->Count(); ++row) {
            if (shownPaths.contains(m_fileList->PathAt(row))) {
                rows.push_back(row);
                paths.push_back(m_fileList->PathAt(row));
            }
        }
    } else {
        paths = m_fileList->Paths();
    }
    const int count = int(paths.size());
    const int hidden = m_fileList->Count() - count;
    std::vector<RenameOutcome> outcomes;
    RenameOptions options;
    options.journal = &m_journal;
    options.outcomes = &outcomes;
    // The batch takes the plan's listings of folders that stayed as listed.
    FolderListings listings;
    m_fileList->AddPlanListings(listings);
    options.listings = &listings;
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    // The batch runs on a thread of its own; the rows it has dealt with are
    // applied to the list here, at each of its steps.
    m_fileList->ClearNotes();
    if (count > 0) {
        SetToolbarAndListEnabled(false);
        SetStatusText(StatusWorking);
    }
    JobRunner runner(this, *this, m_prompter);
    RenameJob job(std::move(paths), m_settings, runner.prompter(), m_fs, options);
    HandledRows handled =
        filtered ? HandledRows(*m_fileList, std::move(rows)) : HandledRows(*m_fileList);
    RenameBatchEnd end;
    RunOnThread(runner, [&] {
        end = job.Run(runner.progress(), [&](std::vector<HandledRow>&& rows) {
            runner.OnWindow([&] { handled.Apply(rows); });
        });
    });
    if (count > 0) {
        SetStatusText(StatusReady);
        SetToolbarAndListEnabled(true);
    }
    TellNotRenamed(end, m_prompter);
    // What stays is planned again against the disk as the batch left it;
    // the label keeps the batch's summary when that plan comes in.
    m_fileList->Replan();
    m_keepBatchSummary = m_fileList->PlanPending();
    job.EndJournal();
    int renamed = 0;
    int stay = 0;
    int notReached = count - int(outcomes.size());
    for (const RenameOutcome& outcome : outcomes) {
        switch (outcome.result) {
        case Outcome::Renamed: ++renamed; break;
        case Outcome::Stopped: ++notReached; break;
        case Outcome::Taken:
        case Outcome::Duplicate:
        case Outcome::TooLong:
        case Outcome::Invalid:
        case Outcome::ReadOnly:
        case Outcome::Failed: ++stay; break;
        default: break;
        }
    }
    if (renamed > 0 && m_journal.ErrorText().isEmpty()) {
        // The batch just recorded is the one an undo takes now: the button
        // says so at once, and the journal, long after a batch of a whole
        // collection, is read again on a thread for the exact figures.
        UndoPlan recorded;
        recorded.batch = "recorded";
        recorded.startedMs = startedMs;
        recorded.entries = renamed;
        ++m_undoReadings;  // a reading under way from before gives way
        ShowUndoPlan(recorded);
        UpdateUndoButtonSoon();
    } else {
        UpdateUndoButton();
    }
    if (count == 0)
        return;
    // What happened, beside the status line; the rows that stay say why in
    // their tooltips.
    QString summary = BatchSummary(renamed, stay, notReached);
    if (filtered)
        summary += tr(" \u00b7 shown rows only: %1 not shown").arg(QLocale().toString(hidden));
    m_planLabel->setText(summary);
}

QString frmMain::BatchSummary(int renamed, int stay, int notReached)
{
    const QLocale locale;
    QString text = tr("Renamed %1").arg(locale.toString(renamed));
    if (stay > 0)
        text += tr(" \u00b7 %1 stay").arg(locale.toString(stay));
    if (notReached > 0)
        text += tr(" \u00b7 %1 not reached").arg(locale.toString(notReached));
    return text;
}

void frmMain::OpenSettings()
{
    // The preview shows the name the file at hand would get.
    const int row = SelectedRow();
    frmSettings* dialog = frmSettings::Open(this, m_settings, m_prompter,
                                            row >= 0 ? m_fileList->PathAt(row) : QByteArray());
    connect(dialog, &frmSettings::applied, this, [this, dialog](const AppSettings& edited) {
        m_settings = edited;
        SaveSettingsNow();
        // The dialog is deleted once the previews below are made anew: the
        // event-loop turns of a long refresh come while it is still closing.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    });
    // The previews are made anew once the dialog is gone and the window
    // takes input again, so that its Stop can end a long refresh.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        RefreshPreviews();
        dialog->deleteLater();
    });
}

void frmMain::SaveSettingsNow()
{
    SaveAppSettings(m_store, m_settings);
    TellStoreProblem();
}

void frmMain::TellStoreProblem()
{
    // A save that did not reach the store is told at once, in words, once.
    const QString problem = m_store.Problem();
    if (!problem.isEmpty() && problem != m_toldProblem) {
        m_toldProblem = problem;
        m_prompter.ShowError(tr("Chiplore"), problem);
    }
}

void frmMain::AddFiles()
{
    const QStringList picked = m_prompter.AskOpenFiles(
        tr("Add NSF Files"), tr("NSF Files (*.nsf);;All Files (*)"), m_window.LastFolder);
    if (picked.isEmpty())
        return;
    // The next dialog opens where this one picked, and the settings keep it
    // as the last folder.
    const QString folder = FolderOf(picked.first());
    if (!folder.isEmpty())
        m_window.LastFolder = QDir::cleanPath(folder);
    AddJob job(*m_fileList);
    Follow(job);
    job.AddFiles(picked, *this);
}

void frmMain::AddFolder()
{
    if (!Idle())
        return;
    const QString folder = m_prompter.AskFolder(tr("Add NSF Folder"), m_window.LastFolder);
    if (folder.isEmpty())
        return;
    // The folder is the last folder, as after "Add files".
    m_window.LastFolder = QDir::cleanPath(folder);
    AddTree({QFile::encodeName(folder)});
}

void frmMain::AddDroppedFiles(const QMimeData* data)
{
    AddJob job(*m_fileList);
    Follow(job);
    job.AddDroppedFiles(data, *this);
}

void frmMain::AddPaths(const QList<QByteArray>& paths)
{
    AddJob job(*m_fileList);
    Follow(job);
    job.AddPaths(paths, *this);
}

void frmMain::AddTree(const QList<QByteArray>& paths)
{
    AddJob job(*m_fileList);
    Follow(job);
    job.AddTree(paths, *this);
}

void frmMain::RemoveSelected()
{
    RemoveJob job(*m_fileList);
    Follow(job);
    job.RemoveSelected(SelectedRows());
}

void frmMain::RefreshPreviews()
{
    RefreshJob job(*m_fileList);
    Follow(job);
    job.RefreshPreviews(*this);
}

void frmMain::Follow(ListJob& job)
{
    // Each as the job tells it, before the job goes on.
    connect(&job, &ListJob::statusText, this, &frmMain::SetStatusText, Qt::DirectConnection);
    connect(&job, &ListJob::windowEnabled, this, &frmMain::SetMainWindowEnabled,
            Qt::DirectConnection);
    connect(&job, &ListJob::toolbarAndListEnabled, this, &frmMain::SetToolbarAndListEnabled,
            Qt::DirectConnection);
}

void frmMain::SortByColumn(int column)
{
    TagColumn tag = TagColumn::Title;
    if (column != FileList::CurrentFilenameColumn && column != FileList::PreviewColumn
        && column != FileList::FolderColumn && !FileList::IsTagColumn(column, tag))
        return;
    if (!Idle()) {
        // Not in a turn of a running add: its rows stay in their order.
        m_listView->header()->setSortIndicator(m_sortColumn, m_sortOrder);
        return;
    }
    const Qt::SortOrder order = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    m_fileList->Reorder(m_fileList->SortedOrder(column, order == Qt::DescendingOrder));
    m_sortColumn = column;
    m_sortOrder = order;
    m_listView->header()->setSortIndicator(column, order);
    m_listView->scrollTo(m_listView->currentIndex());
}

QList<int> frmMain::RowsAtHand() const
{
    QList<int> rows = SelectedRows();
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty() && m_fileList->Count() > 0) {
        const QModelIndex current = m_listView->currentIndex();
        rows.append(current.isValid() ? current.row() : 0);
    }
    return rows;
}

QMenu* frmMain::BuildRowMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("RowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool rows = Idle() && !RowsAtHand().isEmpty();
    auto add = [menu](const QString& text, const QString& key, bool enabled, auto&& slot) {
        QAction* action = menu->addAction(key.isEmpty() ? text : text + QLatin1Char('\t') + key);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, menu, slot);
        return action;
    };
    auto keyOf = [](QAction* action) {
        return action ? action->shortcut().toString(QKeySequence::NativeText) : QString();
    };
    add(tr("View information"), QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText),
        rows, [this] { ShowInformation(); });
    QAction* play = PlayAction();
    add(tr("Play"), keyOf(play), rows && play && play->isEnabled(), [play] {
        if (play)
            play->trigger();
    });
    add(tr("Export audio\u2026"), m_exportAudio->shortcut().toString(QKeySequence::NativeText),
        rows, [this] { m_exportAudio->trigger(); });
    QAction* showPlayer = add(tr("Show player"), QString(), true,
                              [this](bool shown) { m_playerBar->SetPinned(shown); });
    showPlayer->setCheckable(true);
    showPlayer->setChecked(m_playerBar->IsPinned());
    add(tr("Edit tags"), keyOf(m_tags->EditAction()), rows,
        [this] { m_tags->EditRows(m_tags->RowsAtHand()); });
    {
        bool staged = false;
        for (int row : m_tags->RowsAtHand())
            staged = staged || m_fileList->IsStaged(row);
        add(tr("Revert"), QString(), rows && staged,
            [this] { m_tags->Revert(m_tags->RowsAtHand()); });
    }
    menu->addSeparator();
    add(tr("Open containing folder"), QString(), rows, [this] { OpenContainingFolder(); });
    add(tr("Copy path"), QString(), rows, [this] { CopyPaths(); });
    add(tr("Remove from list"), QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText),
        rows, [this] {
            if (m_listView->selectionModel()->selectedRows().isEmpty()) {
                const QList<int> at = RowsAtHand();
                if (!at.isEmpty())
                    m_listView->selectionModel()->select(m_fileList->index(at.first(), 0),
                                                         QItemSelectionModel::Select
                                                             | QItemSelectionModel::Rows);
            }
            RemoveSelected();
        });
    QMenu* convert = menu->addMenu(tr("Convert to"));
    convert->setObjectName(QStringLiteral("ConvertMenu"));
    convert->menuAction()->setEnabled(rows);
    const std::pair<const char*, TuneForm> forms[] = {
        {"NSFe", TuneForm::Nsfe}, {"NSF2", TuneForm::Nsf2}, {"NSF + M3U", TuneForm::Nsf}};
    for (const auto& [caption, form] : forms) {
        QAction* action = convert->addAction(QString::fromLatin1(caption));
        const TuneForm target = form;
        QObject::connect(action, &QAction::triggered, menu,
                         [this, target] { ConvertRows(target); });
    }
    add(tr("Find track lengths"), keyOf(m_findLengths), rows, [this] { FindTrackLengths(); });
    add(tr("Select the rows that will not be renamed"), QString(),
        Idle() && m_fileList->NotRenamedCount() > 0, [this] { SelectNotRenamed(); });
    menu->addSeparator();
    menu->addAction(m_positions[ButtonAddFiles - 1]);
    menu->addAction(m_addFolder);
    return menu;
}

void frmMain::ConvertRows(TuneForm target)
{
    if (!Idle())
        return;
    QList<QByteArray> paths;
    for (int row : RowsAtHand())
        paths.append(m_fileList->PathAt(row));
    if (paths.isEmpty())
        return;
    const QString form = target == TuneForm::Nsfe   ? QStringLiteral("NSFe")
                         : target == TuneForm::Nsf2 ? QStringLiteral("NSF2")
                                                    : QStringLiteral("NSF + M3U");
    const QString title = tr("Convert to %1").arg(form);
    ConvertJob::Settings settings{target, m_settings.TextEncoding, true};
    SetToolbarAndListEnabled(false);
    SetStatusText(StatusWorking);

    // First what would happen, file by file.
    QList<ConvertItem> planned;
    {
        JobRunner runner(this, *this, m_prompter);
        RunOnThread(runner, [&] {
            ConvertJob plan(settings, m_fs, nullptr);
            for (const QByteArray& path : paths)
                planned.append(plan.Plan(path));
        });
    }
    int making = 0;
    QStringList details;
    for (const ConvertItem& item : planned) {
        const QString name = DisplayName(FileNameOf(item.path));
        if (item.outcome == ConvertItem::Outcome::WouldConvert) {
            ++making;
            for (const QString& loss : item.losses)
                details.append(name + QStringLiteral(": ") + loss);
        } else {
            details.append(name + QStringLiteral(": ") + item.reason);
        }
    }
    if (making == 0) {
        SetToolbarAndListEnabled(true);
        m_prompter.ShowError(title,
                             tr("No file can be converted:\n\n") + details.join(QLatin1Char('\n')));
        return;
    }
    QString question =
        making == 1 ? tr("%1: 1 file is made beside its source").arg(title)
                    : tr("%1: %2 files are made beside their sources").arg(title).arg(making);
    if (making < planned.size())
        question += tr("; %1 cannot").arg(planned.size() - making);
    if (!details.isEmpty())
        question += making == 1 ? tr(". Some of what it holds is not kept: see the details.")
                                : tr(". Some of what they hold is not kept: see the details.");
    if (!m_prompter.AskYesNo(title, question, details.join(QLatin1Char('\n')))) {
        SetToolbarAndListEnabled(true);
        return;
    }

    settings.dryRun = false;
    // Those the question named already are not named again at the end.
    QList<QByteArray> told;
    for (const ConvertItem& item : planned) {
        if (item.outcome != ConvertItem::Outcome::WouldConvert)
            told.append(item.path);
    }
    QList<QByteArray> made;
    QStringList notMade;
    bool journalOk = true;
    QString journalError;
    {
        JobRunner runner(this, *this, m_prompter);
        RunOnThread(runner, [&] {
            ConvertJob job(settings, m_fs, &m_journal);
            PacedSteps steps(runner.progress(), paths.size());
            journalOk = job.Run(paths, [&](const ConvertItem& item) {
                if (item.outcome == ConvertItem::Outcome::Converted)
                    made.append(item.made.first());
                else if (!told.contains(item.path))
                    notMade.append(DisplayName(FileNameOf(item.path)) + QStringLiteral(": ")
                                   + item.reason);
                steps.AfterItem();
                return !steps.Stopped();
            });
            journalError = job.JournalError();
        });
    }
    AddPaths(made);
    UpdateUndoButton();
    SetToolbarAndListEnabled(true);
    if (!journalOk)
        notMade.prepend(tr("Undo cannot be recorded: ") + journalError);
    if (!notMade.isEmpty())
        m_prompter.ShowError(title, notMade.join(QLatin1Char('\n')));
}

FileMetadata frmMain::MetadataWithFoundLengths(const QByteArray& path)
{
    // What is staged for the file's tracks (found lengths, saved or not)
    // over what the file holds.
    FileMetadata meta = ReadMetadata(path, m_fs);
    if (const StagedChange* change = m_fileList->StagedFor(path)) {
        for (const TrackEdit& edit : change->tracks) {
            for (TrackMeta& track : meta.Tracks) {
                if (track.number != edit.number)
                    continue;
                if (edit.title)
                    track.title.text = *edit.title;
                if (edit.author)
                    track.author.text = *edit.author;
                if (edit.durationMs)
                    track.duration.ms = *edit.durationMs;
                if (edit.fadeMs)
                    track.fade.ms = *edit.fadeMs;
            }
        }
    }
    for (TrackMeta& track : meta.Tracks) {
        if (track.fade.ms < 0)
            track.fade.ms = m_settings.FadeSeconds * 1000;
    }
    return meta;
}

namespace {

// The lengths found for a file's tracks that it has no length for, to be
// staged: their times and fades, the loops, and the sum of the file's track
// lengths once they are written.
FileList::StagedLengths LengthsToStage(const FileMetadata& meta,
                                       const QList<TrackFinding>& findings, int loops,
                                       qint32 fadeMs)
{
    FileList::StagedLengths staged;
    qint64 total = -1;
    for (const TrackMeta& track : meta.Tracks) {
        qint64 ms = track.duration.ms;
        for (const TrackFinding& finding : findings) {
            const FoundLength length = LengthFrom(finding, loops, fadeMs);
            if (finding.number != track.number || ms >= 0 || !length.Found())
                continue;
            TrackEdit edit;
            edit.number = track.number;
            edit.durationMs = length.timeMs;
            edit.fadeMs = length.fadeMs;
            staged.tracks.append(edit);
            staged.loopsMs.insert(track.number, length.loopMs);
            ms = length.timeMs;
        }
        if (ms >= 0)
            total = std::max<qint64>(total, 0) + ms;
    }
    staged.lengthMs = qint32(std::min<qint64>(total, std::numeric_limits<qint32>::max()));
    return staged;
}

}  // namespace

void frmMain::FindTrackLengths()
{
    if (!Idle())
        return;
    QList<QByteArray> paths;
    QList<QPersistentModelIndex> rows;
    for (int row : RowsAtHand()) {
        paths.append(m_fileList->PathAt(row));
        rows.append(QPersistentModelIndex(m_fileList->index(row, 0)));
    }
    if (paths.isEmpty())
        return;
    const QString title = tr("Find track lengths");
    SetToolbarAndListEnabled(false);
    QLocale locale;
    const auto status = [&locale, total = paths.size()](qsizetype done) {
        return tr("Listening: %1 of %2 files")
            .arg(locale.toString(qlonglong(done)), locale.toString(qlonglong(total)));
    };
    SetStatusText(status(0));
    const int loops = m_settings.Loops;
    const qint32 fadeMs = m_settings.FadeSeconds * 1000;
    struct Result {
        qsizetype index = 0;
        FileFindings found;
        FileList::StagedLengths staged;
    };
    QList<Result> results;
    {
        JobRunner runner(this, *this, m_prompter);
        RunOnThread(runner, [&] {
            PacedSteps steps(runner.progress(), paths.size());
            FindLengthsOfFiles(
                paths, LengthSearch{}, 0,
                [&](qsizetype index, const FileFindings& found) {
                    // Which tracks lack a length is read here, off the
                    // window's thread.
                    Result result{index, found, {}};
                    if (!found.findings.isEmpty())
                        result.staged = LengthsToStage(ReadMetadata(paths[index], m_fs),
                                                       found.findings, loops, fadeMs);
                    results.append(std::move(result));
                    runner.OnWindow([&, done = index + 1] { SetStatusText(status(done)); });
                    steps.AfterItem();
                },
                [&] { return steps.Stopped() || runner.progress().StopRequested(); });
        });
    }
    SetStatusText(StatusReady);
    SetToolbarAndListEnabled(true);
    if (results.isEmpty())
        return;

    // What was found is staged, as tag edits are: Save changes writes it,
    // Revert drops it; File information shows each track's finding.
    QStringList failed;
    QList<FileList::StagedLengths> staging;
    int tracks = 0, found = 0, files = 0;
    for (Result& result : results) {
        const QByteArray& path = paths[result.index];
        if (!result.found.ok)
            failed.append(DisplayName(FileNameOf(path)) + QStringLiteral(": ")
                          + result.found.reason);
        m_foundLengths.insert(path, result.found.findings);
        for (const TrackFinding& finding : std::as_const(result.found.findings)) {
            ++tracks;
            found += finding.found != LengthFound::None ? 1 : 0;
        }
        const QPersistentModelIndex& row = rows[result.index];
        if (!result.staged.tracks.isEmpty() && row.isValid()) {
            result.staged.row = row.row();
            staging.append(std::move(result.staged));
            ++files;
        }
    }
    m_fileList->StageLengths(staging);
    m_planLabel->setText(tr("Lengths found for %1 of %2 tracks \u00B7 staged in %3 of %4 files")
                             .arg(locale.toString(found), locale.toString(tracks),
                                  locale.toString(files),
                                  locale.toString(qlonglong(results.size()))));
    if (!failed.isEmpty())
        m_prompter.ShowError(title, tr("Not every file could be listened to:\n\n")
                                        + failed.join(QLatin1Char('\n')));
}

void frmMain::ShowRowMenu(const QPoint& globalPos)
{
    BuildRowMenu()->popup(globalPos);
}

QMenu* frmMain::BuildHeaderMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("HeaderMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int column : {int(FileList::CurrentFilenameColumn), int(FileList::PreviewColumn)}) {
        QAction* action = menu->addAction(
            m_fileList->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        action->setCheckable(true);
        action->setChecked(true);
        action->setEnabled(false);  // always shown
    }
    QAction* folder = menu->addAction(tr("Folder"));
    folder->setCheckable(true);
    folder->setChecked(!m_listView->isColumnHidden(FileList::FolderColumn));
    connect(folder, &QAction::toggled, this, &frmMain::SetFolderColumnShown);
    return menu;
}

void frmMain::SetFolderColumnShown(bool shown)
{
    if (shown == !m_listView->isColumnHidden(FileList::FolderColumn))
        return;
    if (!shown) {
        m_window.FolderColumnWidth =
            float(m_listView->columnWidth(FileList::FolderColumn) * TwipsPerPixel());
        m_listView->setColumnHidden(FileList::FolderColumn, true);
        if (m_columns->ShownWidth() > 0)
            ApplyFolderColumnWidth();
        return;
    }
    m_listView->setColumnHidden(FileList::FolderColumn, false);
    ApplyFolderColumnWidth();
}

void frmMain::OpenContainingFolder()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The folder's bytes, percent-encoded: a name in any encoding opens
    // the very folder.
    const QByteArray folder = FolderOf(m_fileList->PathAt(row));
    const QUrl url = QUrl::fromEncoded("file://" + folder.toPercentEncoding("/"));
    if (!QDesktopServices::openUrl(url))
        m_prompter.ShowError(tr("Chiplore"), tr("The folder '%1' could not be opened: no file "
                                                "manager took it.")
                                                 .arg(DisplayName(folder)));
}

void frmMain::CopyPaths()
{
    QStringList texts;
    QList<QUrl> urls;
    for (int row : RowsAtHand()) {
        const QByteArray path = m_fileList->PathAt(row);
        texts.append(DisplayName(path));
        urls.append(QUrl::fromEncoded("file://" + path.toPercentEncoding("/")));
    }
    // The text for any program; the file: URLs keep each name's bytes.
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setText(texts.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(data);
}

void frmMain::SelectNotRenamed()
{
    QItemSelection selection;
    const int count = m_fileList->Count();
    const int lastColumn = FileList::ColumnCount - 1;
    int first = -1;
    for (int row = 0; row <= count; ++row) {
        const bool stays = row < count && m_fileList->PlanAt(row) != Outcome::Renamed;
        if (stays && first < 0)
            first = row;
        if (!stays && first >= 0) {
            selection.select(m_fileList->index(first, 0), m_fileList->index(row - 1, lastColumn));
            first = -1;
        }
    }
    QItemSelectionModel* model = m_listView->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!selection.isEmpty()) {
        const QModelIndex top = m_fileList->index(selection.first().top(), 0);
        model->setCurrentIndex(top, QItemSelectionModel::NoUpdate);
        m_listView->scrollTo(top);
    }
}

void frmMain::PlayOrStop()
{
    if (m_player->IsPlaying()) {
        m_player->SetPaused(!m_player->IsPaused());
        return;
    }
    const int row = SelectedRow();
    if (row < 0) {
        ShowPlayStatus();
        return;
    }
    PlayTrack(m_fileList->PathAt(row), 0);
}

void frmMain::PlayTrack(const QByteArray& path, int track)
{
    // The track data as the file and the M3U list beside it hold it now,
    // with what listening found where they give no length.
    m_player->Play(path, track, MetadataWithFoundLengths(path));
    ShowPlayStatus();
}

void frmMain::ShowPlayStatus()
{
    // Play shows Pause while a track sounds.
    QAction* play = toolbarAction(ButtonPlay);
    const bool sounding = m_player->IsPlaying() && !m_player->IsPaused();
    play->setChecked(sounding);
    const QString caption = sounding ? tr("Pause") : tr("Play");
    if (play->text() != caption) {
        play->setText(caption);
        play->setIcon(sounding ? PlayerBar::PauseIcon()
                               : icons::ThemedToolbarIcon(icons::Toolbar::Play));
        play->setToolTip(
            tr("%1 (%2)").arg(caption, play->shortcut().toString(QKeySequence::NativeText)));
    }
    const QString text = m_player->StatusText();
    if (text.isEmpty())
        ShowPlanCount();
    else
        m_planLabel->setText(text);
}

void frmMain::OpenExport(const QList<ExportDialog::Item>& items, QWidget* over)
{
    if (items.isEmpty())
        return;
    auto* dialog = new ExportDialog(items, m_window.LastFolder, over ? over : this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void frmMain::BuildPlayerBar()
{
    m_playerBar = new PlayerBar(
        *m_player, [this](const QByteArray& path, int track) { PlayTrack(path, track); },
        [this](const QByteArray& path) {
            // The row after the playing file's, wherever the list has put it.
            for (int row = 0; row + 1 < m_fileList->Count(); ++row)
                if (m_fileList->PathAt(row) == path)
                    return m_fileList->PathAt(row + 1);
            return QByteArray();
        },
        this);
    addToolBar(Qt::BottomToolBarArea, m_playerBar);
    m_playerBar->setVisible(false);
    connect(m_playerBar, &PlayerBar::playingChanged, this, [this] {
        const QByteArray playing = m_player->IsPlaying() ? m_player->Path() : QByteArray();
        if (playing != m_markedPath && m_listView) {
            m_markedPath = playing;
            m_listView->viewport()->update();
        }
    });
}

void frmMain::StopWhenUnlisted()
{
    if (m_player && m_player->IsPlaying() && !m_fileList->IsListed(m_player->Path()))
        m_player->Stop();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && m_undoReadings == 0) {
        windowHandle()->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this, [this] { UpdateUndoButtonSoon(); }, Qt::QueuedConnection);
        return false;
    }
    // Space presses the toolbar button that has the focus; everywhere else
    // in the window it is Play's key.
    if (event->type() == QEvent::ShortcutOverride && watched != m_listView) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            key->accept();
            return true;
        }
    }
    // A space typed while a search by typing goes on belongs to the search.
    if (event->type() == QEvent::ShortcutOverride && watched == m_listView
        && m_listView->TypeAheadActive()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            key->accept();
            return true;
        }
    }
    // While a track plays, Page Up and Page Down in the list choose the
    // track before or after it.
    if (watched == m_listView && event->type() == QEvent::KeyPress && m_player
        && m_player->IsPlaying()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier
            && (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
            m_player->Step(key->key() == Qt::Key_PageUp ? -1 : 1);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::UndoRename()
{
    if (!m_toolbar->isEnabled() || !isEnabled())
        return;  // a batch or a drop is under way
    const QString title = QString::fromLatin1(UndoMessages::Title);
    UndoPlan plan = ReadUndoPlan(false);
    if (!plan.error.isEmpty()) {
        m_prompter.ShowError(title, plan.error);
        return;
    }
    if (plan.IsEmpty() && plan.stuck) {
        m_prompter.ShowErrorWithDetails(plan.saves ? tr("Undo tag changes") : title,
                                        UndoMessages::CannotUndo(plan),
                                        UndoMessages::Details(plan));
        UpdateUndoButton();
        return;
    }
    if (plan.IsEmpty()) {
        m_prompter.ShowInformation(title, QString::fromLatin1(UndoMessages::NothingToUndo));
        UpdateUndoButton();
        return;
    }
    if (!m_prompter.AskYesNo(plan.saves ? tr("Undo tag changes") : title,
                             UndoMessages::Question(plan), UndoMessages::Details(plan)))
        return;
    SetToolbarAndListEnabled(false);
    SetStatusText(StatusWorking);
    UndoOutcome outcome;
    JobRunner runner(this, *this, m_prompter);
    RunOnThread(runner, [&] { outcome = ExecuteUndo(plan, m_fs, &runner.progress()); });
    // Listed again in the order the batch had them.
    const QList<QByteArray> restored(outcome.restored.rbegin(), outcome.restored.rend());
    AddPaths(restored);
    // A save undone leaves its files where they are: their rows show the
    // old texts again.
    if (plan.saves)
        m_fileList->ReadAgain(outcome.restored);
    UpdateUndoButton();
    SetToolbarAndListEnabled(true);
    // What the plan did not foresee: the disk changed since.
    if (!outcome.leftAlone.isEmpty()) {
        const int shown = std::min<int>(int(outcome.leftAlone.size()), 20);
        QString text = outcome.leftAlone.size() == 1 ? tr("This file was left alone:\n")
                                                     : tr("These files were left alone:\n");
        for (int i = 0; i < shown; ++i)
            text += QStringLiteral("\n'") + DisplayName(outcome.leftAlone[i].first)
                    + QStringLiteral("': ") + outcome.leftAlone[i].second;
        if (outcome.leftAlone.size() > shown)
            text += tr("\n\n... and %1 more.").arg(outcome.leftAlone.size() - shown);
        m_prompter.ShowError(title, text);
    }
    if (!outcome.error.isEmpty())
        m_prompter.ShowError(title, outcome.error);
}

void frmMain::UpdateUndoButton()
{
    ++m_undoReadings;
    ShowUndoPlan(ReadUndoPlan(true));
}

UndoPlan frmMain::ReadUndoPlan(bool summary)
{
    // The journal of a batch over a whole collection takes a while to read
    // and check against the disk: it is read on a thread of its own, the
    // toolbar and the list taking no input meanwhile.
    const bool enabled = m_toolbar->isEnabled();
    if (enabled)
        SetToolbarAndListEnabled(false);
    UndoPlan plan;
    JobRunner runner(this, *this, m_prompter);
    const QByteArray path = m_journal.Path();
    RunOnThread(runner, [&] { plan = PlanUndo(path, m_fs, summary); });
    if (enabled)
        SetToolbarAndListEnabled(true);
    return plan;
}

void frmMain::UpdateUndoButtonSoon()
{
    // A journal whose last batch renamed a whole collection takes a while
    // to read: at the start, and each time the window is moved, resized
    // or activated, it is read on a thread of its own, so the window shows
    // and moves at once. One reading runs at a time, and one more follows
    // it when it was asked for meanwhile; a reading made after a batch
    // wins over one still under way.
    if (m_undoReader.joinable()) {
        m_undoAgain = true;
        return;
    }
    const int reading = ++m_undoReadings;
    m_undoReader = std::thread([this, reading, path = m_journal.Path()] {
        auto next = std::make_shared<UndoPlan>(PlanUndo(path, m_fs, true));
        QMetaObject::invokeMethod(
            this,
            [this, reading, next] {
                m_undoReader.join();
                if (reading == m_undoReadings)
                    ShowUndoPlan(*next);
                if (m_undoAgain) {
                    m_undoAgain = false;
                    UpdateUndoButtonSoon();
                }
            },
            Qt::QueuedConnection);
    });
}

void frmMain::ShowUndoPlan(const UndoPlan& next)
{
    QAction* undo = toolbarAction(ButtonUndo);
    if (!undo)
        return;
    // On also when the last change cannot be undone: a click says why.
    undo->setEnabled(!next.IsEmpty() || next.stuck);
    undo->setToolTip(
        tr("%1 (%2)").arg(next.error.isEmpty() ? UndoMessages::ButtonTip(next) : next.error,
                          undo->shortcut().toString(QKeySequence::NativeText)));
}

void frmMain::ShowPlanCount()
{
    if (std::exchange(m_keepBatchSummary, false))
        return;  // the plan of the rows a batch left: the label shows what it did
    if (m_player && !m_player->StatusText().isEmpty())
        return;  // the label shows what plays
    const int count = m_fileList->NotRenamedCount();
    m_planLabel->setText(count > 0 ? tr("%1 will not be renamed").arg(count) : QString());
}

void frmMain::OnKeyUp(int key)
{
    if (key == Qt::Key_Insert)
        AddFiles();
    else if (key == Qt::Key_Delete)
        RemoveSelected();
}

int frmMain::SelectedRow() const
{
    if (m_fileList->Count() == 0)
        return -1;
    const QItemSelectionModel* selection = m_listView->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const QList<int> selected = SelectedRows();
    if (!selected.isEmpty())
        return *std::min_element(selected.begin(), selected.end());
    return current.isValid() ? current.row() : 0;
}

void frmMain::ShowInformation()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QByteArray path = m_fileList->PathAt(row);
    // Each track's finding, when its file was listened to.
    const auto findings = [this](const QByteArray& file) {
        QMap<int, QString> texts;
        for (const TrackFinding& finding : m_foundLengths.value(file))
            texts.insert(finding.number, FindingText(finding));
        return texts;
    };
    // The track changes staged for it (found lengths), shown as staged.
    const auto staged = [this](const QByteArray& file) {
        const StagedChange* change = m_fileList->StagedFor(file);
        return change ? change->tracks : QList<TrackEdit>();
    };
    frmInfo* dialog = frmInfo::Open(this, path, m_settings, m_prompter, m_fs, findings, staged);
    if (!dialog)
        return;
    // Its saves write on a thread of their own, as Save changes does.
    dialog->runSave = [this](const std::function<void(Prompter&)>& work) {
        JobRunner runner(this, *this, m_prompter);
        RunOnThread(runner, [&] { work(runner.prompter()); });
    };
    // The dialog tells what its saves did; the row of the file it shows is
    // held by its index, which follows it wherever the list moves it.
    auto held = std::make_shared<QPersistentModelIndex>(m_fileList->index(row, 0));
    // The row shown before or after the held one (-1: none), in the list's
    // order and among the rows the filter shows; a held row a save took out
    // of the filter's rows has them on either side.
    auto neighbour = [this, held](int step) {
        if (!held->isValid())
            return -1;
        const int place = m_listView->positionOfRow(held->row());
        if (place >= 0)
            return m_listView->rowAtPosition(place + step);
        int low = 0;
        int high = m_listView->shownRowCount();
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (m_listView->rowAtPosition(middle) < held->row())
                low = middle + 1;
            else
                high = middle;
        }
        return m_listView->rowAtPosition(step > 0 ? low : low - 1);
    };
    auto tellNeighbours = [dialog, neighbour] {
        dialog->SetNeighbours(neighbour(-1) >= 0, neighbour(+1) >= 0);
    };
    tellNeighbours();
    connect(dialog, &frmInfo::stepChosen, this,
            [this, dialog, held, neighbour, tellNeighbours](int step) {
                const int next = neighbour(step);
                if (next >= 0 && dialog->ShowFile(m_fileList->PathAt(next))) {
                    *held = QPersistentModelIndex(m_fileList->index(next, 0));
                    // The list's current row follows, so that the keys find the
                    // file there once the dialog closes.
                    m_listView->selectionModel()->setCurrentIndex(
                        m_fileList->index(next, 0),
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                }
                tellNeighbours();
            });
    connect(dialog, &frmInfo::headerSaved, this,
            [this, held, tellNeighbours](const NsfHeader& header) {
                if (held->isValid())
                    m_fileList->SetPreview(held->row(), header);
                tellNeighbours();
            });
    connect(dialog, &frmInfo::fileLost, this, [this, held] {
        if (held->isValid())
            m_fileList->RemoveRows(held->row(), 1);
    });
    connect(dialog, &frmInfo::trackChosen, this,
            [this, dialog](int track) { PlayTrack(dialog->FilePath(), track); });
    connect(dialog, &frmInfo::exportChosen, this, [this, dialog](const QList<int>& tracks) {
        const QByteArray shown = dialog->FilePath();
        OpenExport({{shown, tracks, MetadataWithFoundLengths(shown)}}, dialog);
    });
}

double frmMain::TwipsPerPixel() const
{
    return Twips(this).perPixel();
}

void frmMain::ApplyPlacement()
{
    const double tpp = TwipsPerPixel();
    auto px = [tpp](float twips) { return int(std::lround(twips / tpp)); };
    move(px(m_window.Left), px(m_window.Top));
    resize(std::max(1, px(m_window.Width)), std::max(1, px(m_window.Height)));
    if (m_window.WindowState == WindowSettings::Maximized)
        setWindowState(Qt::WindowMaximized);
    else if (m_window.WindowState == WindowSettings::Minimized)
        setWindowState(Qt::WindowMinimized);
}

void frmMain::ApplyColumnWidths()
{
    const double tpp = TwipsPerPixel();
    if (layout())
        layout()->activate();
    const double listWidth = m_listView->width() * tpp;
    double first =
        m_window.FirstColumnWidth == -1.f ? listWidth / 3 - 90 : m_window.FirstColumnWidth;
    if (!m_sizeStored && m_window.FirstColumnWidth == -1.f)
        first = std::max(first, TypicalNameWidth(TypicalNameCharacters) * tpp);
    m_listView->setColumnWidth(FileList::CurrentFilenameColumn,
                               std::max(0, int(std::lround(first / tpp))));
    if (!m_listView->isColumnHidden(FileList::FolderColumn) || m_columns->ShownWidth() > 0)
        ApplyFolderColumnWidth();
}

void frmMain::ApplyFolderColumnWidth()
{
    // The folder gets its stored width (a typical folder's at first), the
    // preview what is left of the list beside the two, and the folder, the
    // last column, stretches over any room beyond.
    // The tag columns shown take their widths before the preview too.
    const double tpp = TwipsPerPixel();
    const bool folderShown = !m_listView->isColumnHidden(FileList::FolderColumn);
    const int folder = !folderShown ? 0
                       : m_window.FolderColumnWidth > 0
                           ? int(std::lround(m_window.FolderColumnWidth / tpp))
                           : TypicalNameWidth(TypicalNameCharacters);
    const int room = m_listView->viewport()->width()
                     - m_listView->columnWidth(FileList::CurrentFilenameColumn) - folder
                     - m_columns->ShownWidth();
    m_listView->setColumnWidth(FileList::PreviewColumn,
                               std::max(room, TypicalNameWidth(TypicalNameCharacters / 2)));
    if (folderShown)
        m_listView->setColumnWidth(FileList::FolderColumn, folder);
}

// The stored size is that of the outer frame, and the window is first given
// it as its own size. A window manager reports the frame only some time after
// the window is shown; once it has, the window gives up the frame's part,
// once. A window that is not in the normal state by then keeps its own size
// as the stored outer size.
void frmMain::FitToFrame()
{
    if (m_frameFit != FrameFit::Waiting || !m_placed || !isVisible())
        return;
    if (windowState() != Qt::WindowNoState) {
        m_frameFit = FrameFit::NotFitted;
        return;
    }
    const QSize frame = frameGeometry().size() - size();
    if (frame.width() <= 0 && frame.height() <= 0)
        return;
    m_frameFit = FrameFit::Fitted;
    resize(size() - frame);
    ApplyColumnWidths();
}

bool frmMain::event(QEvent* event)
{
    const bool result = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
        FitToFrame();
        // Another program may have renamed or undone meanwhile.
        if (m_toolbar && m_toolbar->isEnabled() && m_undoReadings > 0)
            UpdateUndoButtonSoon();
        break;
    default: break;
    }
    return result;
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    // The window's first frame is painted while its first expose is
    // handled; the journal is read once that is done, so that its reading
    // does not compete with the start.
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
    // A window the system does not expose at once (one that starts
    // minimized) reads it a second after it shows all the same.
    QTimer::singleShot(1000, this, [this] {
        if (m_undoReadings == 0)
            UpdateUndoButtonSoon();
    });
    // The keys act on the list from the start.
    m_listView->setFocus(Qt::OtherFocusReason);
    if (!m_sizeStored && windowState() == Qt::WindowNoState) {
        // Nothing stored: the window's own size is chosen here, so there is
        // no stored outer size to fit to the frame.
        m_frameFit = FrameFit::Fitted;
        resize(size().expandedTo(FirstStartSize()));
    }
    ApplyColumnWidths();
    FitToFrame();
}

int frmMain::TypicalNameWidth(int characters) const
{
    // The row picture and the item margins, then the text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_listView) + 1;
    return m_listView->iconSize().width() + 4 * margin
           + m_listView->fontMetrics().averageCharWidth() * characters;
}

QSize frmMain::FirstStartSize() const
{
    // The size hint holds the toolbar with every button; the list wants a
    // typical name and its preview side by side.
    const QSize hint = sizeHint();
    const int list = TypicalNameWidth(TypicalNameCharacters)
                     + TypicalNameWidth(TypicalPreviewCharacters)
                     + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_listView)
                     + 2 * m_listView->frameWidth();
    QSize wanted(std::max(hint.width(), list + (width() - m_listView->width())), hint.height());
    if (const QScreen* shown = screen())
        wanted =
            wanted.boundedTo(shown->availableGeometry().size() - (frameGeometry().size() - size()));
    return wanted;
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!isEnabled() || m_inputLocked) {
        // A dialog or a drop is under way: the window cannot close now.
        event->ignore();
        return;
    }
    if (!m_operations.isEmpty()) {
        // An add, a refresh or a rename runs: it stops between two files,
        // and the window closes as soon as it has.
        m_closeWhenStopped = true;
        RequestStop();
        event->ignore();
        return;
    }
    if (!m_saved) {
        m_tags->BeforeClose();
        m_saved = true;
        const double tpp = TwipsPerPixel();
        const QRect frame = frameGeometry();
        WindowSettings window;
        // Until the frame is fitted the window's own size is the outer one.
        const QSize outer = m_frameFit == FrameFit::Fitted ? frame.size() : size();
        window.Left = float(frame.x() * tpp);
        window.Top = float(frame.y() * tpp);
        window.Width = float(outer.width() * tpp);
        window.Height = float(outer.height() * tpp);
        window.WindowState = isMaximized()   ? WindowSettings::Maximized
                             : isMinimized() ? WindowSettings::Minimized
                                             : WindowSettings::Normal;
        window.FirstColumnWidth =
            float(m_listView->columnWidth(FileList::CurrentFilenameColumn) * tpp);
        window.FolderColumnShown = !m_listView->isColumnHidden(FileList::FolderColumn);
        window.LastFolder = m_window.LastFolder;
        window.FolderColumnWidth =
            window.FolderColumnShown ? float(m_listView->columnWidth(FileList::FolderColumn) * tpp)
                                     : m_window.FolderColumnWidth;
        window.PlayerVolume = m_playerBar->Volume();
        window.PlayGoesOnTo = PlayerBar::GoesOnToName(m_playerBar->goesOnTo());
        window.ExtraColumns = m_columns->StoredColumns();
        window.ExtraColumnWidths = m_columns->StoredWidths(tpp);
        SaveSettings(m_store, m_settings, window);
        TellStoreProblem();
    }
    m_player->Stop();
    event->accept();
}

void frmMain::SetStatusText(const QString& text)
{
    m_status->setText(text);
}

void frmMain::RestoreFocus()
{
    // Disabling the widget with the focus took it away; it comes back to
    // where the user was, in the list by default.
    const QWidget* focus = focusWidget();
    if (focus && focus->isEnabled())
        return;
    QWidget* target = m_lastFocus ? m_lastFocus.data() : m_listView;
    if (target->isEnabled() && target->isVisible())
        target->setFocus(Qt::OtherFocusReason);
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && isEnabled())
        RestoreFocus();
}

void frmMain::SetMainWindowEnabled(bool enabled)
{
    // While a drop is worked through the window takes no input but Stop
    // and Esc: the toolbar and the list are disabled, as every other
    // control of the window is, and the window does not close. Disabling
    // the window itself would disable Stop with it.
    m_inputLocked = !enabled;
    SetToolbarAndListEnabled(enabled);
}

void frmMain::SetToolbarAndListEnabled(bool enabled)
{
    if (!enabled && m_toolbar->isEnabled()) {
        // Disabling the list hands its focus to the next widget that takes
        // it (the search field, while it shows): the keys go back to the
        // list or the button once they are enabled again.
        const QWidget* focus = focusWidget();
        m_focusTakenByLock = focus && (focus == m_listView || m_toolbar->isAncestorOf(focus));
    }
    m_toolbar->setEnabled(enabled);
    m_listView->setEnabled(enabled);
    if (enabled) {
        QWidget* target = m_lastFocus ? m_lastFocus.data() : m_listView;
        if (m_focusTakenByLock && target->isEnabled() && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
        m_focusTakenByLock = false;
        RestoreFocus();
    }
}

QList<int> frmMain::SelectedRows() const
{
    QList<int> rows;
    const QModelIndexList selected = m_listView->selectionModel()->selectedRows();
    rows.reserve(selected.size());
    for (const QModelIndex& index : selected)
        rows.append(index.row());
    return rows;
}

void frmMain::RunOnThread(JobRunner& runner, const std::function<void()>& work)
{
    const bool outer = m_jobOnThread;
    m_jobOnThread = true;
    runner.Run(work);
    m_jobOnThread = outer;
}

// Progress and Stop

void frmMain::BuildProgress()
{
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setFormat(tr("%v of %m"));
    m_progress->setTextVisible(true);
    m_progress->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000 of 000000"))
                                * 3 / 2);
    m_progress->hide();
    statusBar()->addPermanentWidget(m_progress);

    // Never in the tab chain, so no key but Esc stops an operation.
    cmdStop = new QPushButton(tr("Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setFocusPolicy(Qt::NoFocus);
    cmdStop->setToolTip(tr("Stop after the file at hand (Esc)"));
    cmdStop->hide();
    statusBar()->addPermanentWidget(cmdStop);
    connect(cmdStop, &QPushButton::clicked, this, &frmMain::RequestStop);
}

void frmMain::BeginProgress(qsizetype total)
{
    if (m_operations.isEmpty()) {
        m_operationTime.start();
        m_stopRequested = false;
    }
    m_operations.append({total, 0});
    if (m_progressShown)
        ShowProgress();
}

void frmMain::StepProgress(qsizetype done)
{
    if (m_operations.isEmpty())
        return;
    m_operations.last().done = done;
    if (!m_progressShown && m_operationTime.elapsed() >= ProgressDelayMs) {
        m_progressShown = true;
        cmdStop->setEnabled(!m_stopRequested);
        m_progress->show();
        cmdStop->show();
    }
    if (m_progressShown)
        ShowProgress();
    // A job on this thread (an add, a refresh) gives the event loop its turn
    // here; one on a thread of its own leaves the loop running meanwhile.
    if (!m_jobOnThread)
        QCoreApplication::processEvents();
}

void frmMain::ShowProgress()
{
    // The innermost operation is the one that moves.
    const Operation& operation = m_operations.last();
    if (operation.total == 0) {
        // Of unknown length (a walk through folders): the bar is busy.
        m_progress->setRange(0, 0);
        return;
    }
    m_progress->setMaximum(int(operation.total));
    m_progress->setValue(int(std::min(operation.done, operation.total)));
}

void frmMain::EndProgress()
{
    if (m_operations.isEmpty())
        return;
    m_operations.removeLast();
    if (!m_operations.isEmpty()) {
        if (m_progressShown)
            ShowProgress();
        return;
    }
    m_stopRequested = false;
    m_progressShown = false;
    m_progress->hide();
    cmdStop->hide();
    cmdStop->setEnabled(true);
    if (m_closeWhenStopped) {
        m_closeWhenStopped = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

bool frmMain::StopRequested() const
{
    return m_stopRequested;
}

void frmMain::RequestStop()
{
    if (m_operations.isEmpty())
        return;
    m_stopRequested = true;
    cmdStop->setEnabled(false);
}

void frmMain::OnEscape()
{
    if (!m_operations.isEmpty())
        RequestStop();
    else
        Command1->click();
}

}  // namespace chiplore
