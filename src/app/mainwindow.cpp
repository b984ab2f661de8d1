#include "app/mainwindow.h"

#include "app/icons.h"
#include "app/listview.h"
#include "app/twips.h"
#include "common/filesystem.h"
#include "common/prompter.h"
#include "common/statustexts.h"
#include "dialogs/frmabout.h"
#include "dialogs/frminfo.h"
#include "dialogs/frmsettings.h"
#include "filelist/filelist.h"
#include "rename/renamer.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QFile>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>

#include <cmath>

namespace chiplore {

frmMain::frmMain(Prompter& prompter, SettingsStore& store, FileSystem& fs, QWidget* parent)
    : QMainWindow(parent), m_prompter(prompter), m_store(store), m_fs(fs)
{
    setWindowTitle(QStringLiteral("Chiplore"));
    setWindowIcon(icons::WindowIcon());

    m_fileList = std::make_unique<FileList>(m_settings, *this, m_prompter, m_fs);
    m_fileList->SetRowDecoration(icons::RowIcon());
    {
        std::array<QVariant, 7> marks, colours;
        for (int state = 0; state < 7; ++state) {
            const QIcon mark = icons::PlanMark(PlanState(state));
            const QColor colour = icons::PlanColour(PlanState(state));
            if (!mark.isNull())
                marks[std::size_t(state)] = mark;
            if (colour.isValid())
                colours[std::size_t(state)] = QBrush(colour);
        }
        m_fileList->SetPlanLooks(marks, colours);
    }
    connect(m_fileList.get(), &FileList::planChanged, this, &frmMain::ShowPlanCount);

    BuildToolbar();

    m_listView = new ListView(this);
    m_listView->setObjectName(QStringLiteral("ListView"));
    m_listView->setModel(m_fileList.get());
    m_listView->setColumnHidden(FileList::PathColumn, true);
    m_listView->setIconSize(QSize(16, 16));
    m_listView->setToolTip(QStringLiteral("Drop your NSF files here"));
    m_listView->viewport()->setToolTip(QStringLiteral("Drop your NSF files here"));
    setCentralWidget(m_listView);
    connect(m_listView, &ListView::keyUp, this, &frmMain::OnKeyUp);
    connect(m_listView, &ListView::listDoubleClicked, this, [this] {
        if (m_fileList->Count() > 0)
            ShowInformation();
    });
    connect(m_listView, &ListView::filesDropped, this,
            [this](const QMimeData* data) { m_fileList->AddDroppedFiles(data); });

    // The window's cancel button: Esc presses it, and it closes the window.
    m_command1 = new QPushButton(QStringLiteral("Exit"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->hide();
    connect(m_command1, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_command1, &QPushButton::click);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLine"));
    statusBar()->addWidget(m_status, 1);
    m_planLabel = new QLabel(this);
    m_planLabel->setObjectName(QStringLiteral("PlanLine"));
    statusBar()->addPermanentWidget(m_planLabel);
    statusBar()->setSizeGripEnabled(true);

    m_window = LoadSettings(m_store, m_settings);
    ApplyPlacement();
    SetStatusText(StatusReady);
}

frmMain::~frmMain()
{
    // The view goes before the model it shows.
    delete m_listView;
    m_listView = nullptr;
}

void frmMain::BuildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(20, 20));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->toggleViewAction()->setEnabled(false);

    struct Button {
        int index;
        const char* caption;
        icons::Toolbar picture;
    };
    const Button buttons[] = {
        {ButtonAddFiles, "Add files", icons::Toolbar::AddFiles},
        {ButtonRemoveSelected, "Remove selected", icons::Toolbar::RemoveSelected},
        {ButtonViewInformation, "View information", icons::Toolbar::ViewInformation},
        {ButtonRename, "Rename", icons::Toolbar::Rename},
        {ButtonSettings, "Settings", icons::Toolbar::Settings},
        {ButtonAbout, "About", icons::Toolbar::About},
        {ButtonUndo, "Undo rename", icons::Toolbar::Undo},
    };
    int next = 0;
    for (int position = 1; position <= ButtonUndo; ++position) {
        if (next < int(std::size(buttons)) && buttons[next].index == position) {
            const Button& button = buttons[next++];
            QAction* action = m_toolbar->addAction(icons::ToolbarIcon(button.picture),
                                                   QString::fromLatin1(button.caption));
            connect(action, &QAction::triggered, this, [this, position] { ButtonClick(position); });
            if (position == ButtonUndo)
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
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
    case ButtonAddFiles:
        m_fileList->AddFiles();
        break;
    case ButtonRemoveSelected:
        if (m_fileList->Count() > 0)
            m_fileList->RemoveSelected();
        break;
    case ButtonViewInformation:
        if (m_fileList->Count() > 0)
            ShowInformation();
        break;
    case ButtonRename: {
        RenameOptions options;
        options.journal = &m_journal;
        RenameFiles(*m_fileList, m_settings, m_prompter, *this, m_fs, options);
        m_fileList->Replan();
        break;
    }
    case ButtonSettings:
        frmSettings::Open(this, m_settings, *m_fileList, m_prompter);
        break;
    case ButtonAbout:
        frmAbout::Open(this);
        break;
    case ButtonUndo:
        UndoRename();
        break;
    default:
        break;
    }
}

void frmMain::UndoRename()
{
    if (!m_toolbar->isEnabled() || !isEnabled())
        return;  // a batch or a drop is under way
    const QString title = QStringLiteral("Undo rename");
    if (m_journal.LastBatch().empty()) {
        m_prompter.ShowInformation(title, QStringLiteral("There is no rename to undo."));
        return;
    }
    SetToolbarAndListEnabled(false);
    SetStatusText(StatusWorking);
    const UndoReport report = UndoLastBatch(m_journal, m_fs);
    QStringList restored;
    restored.reserve(report.restored.size());
    // Listed again in the order the batch had them.
    for (auto it = report.restored.rbegin(); it != report.restored.rend(); ++it)
        restored.append(QFile::decodeName(*it));
    m_fileList->AddPaths(restored);
    SetToolbarAndListEnabled(true);
    if (!report.leftAlone.isEmpty()) {
        const int shown = std::min<int>(int(report.leftAlone.size()), 20);
        QString text = report.leftAlone.size() == 1 ? QStringLiteral("This file was left alone:\n")
                                                    : QStringLiteral("These files were left alone:\n");
        for (int i = 0; i < shown; ++i)
            text += QStringLiteral("\n'") + QFile::decodeName(report.leftAlone[i].first) + QStringLiteral("': ")
                    + report.leftAlone[i].second;
        if (report.leftAlone.size() > shown)
            text += QStringLiteral("\n\n... and %1 more.").arg(report.leftAlone.size() - shown);
        m_prompter.ShowError(title, text);
    }
}

void frmMain::ShowPlanCount()
{
    const int count = m_fileList->NotRenamedCount();
    m_planLabel->setText(count > 0 ? QStringLiteral("%1 will not be renamed").arg(count) : QString());
}

void frmMain::OnKeyUp(int key)
{
    if (key == Qt::Key_Insert)
        m_fileList->AddFiles();
    else if (key == Qt::Key_Delete)
        m_fileList->RemoveSelected();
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
    if (row >= 0)
        frmInfo::Open(this, *m_fileList, row, m_settings, m_prompter, m_fs);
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
    const double first = m_window.FirstColumnWidth == -1.f ? listWidth / 3 - 90 : m_window.FirstColumnWidth;
    m_listView->setColumnWidth(FileList::CurrentFilenameColumn, std::max(0, int(std::lround(first / tpp))));
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    // The stored size is that of the outer frame.
    const QSize frame = frameGeometry().size() - size();
    if (!frame.isEmpty() && windowState() == Qt::WindowNoState)
        resize(size() - frame);
    ApplyColumnWidths();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!isEnabled()) {
        // A dialog or a drop is under way: the window cannot close now.
        event->ignore();
        return;
    }
    if (!m_saved) {
        m_saved = true;
        const double tpp = TwipsPerPixel();
        const QRect frame = frameGeometry();
        WindowSettings window;
        window.Left = float(frame.x() * tpp);
        window.Top = float(frame.y() * tpp);
        window.Width = float(frame.width() * tpp);
        window.Height = float(frame.height() * tpp);
        window.WindowState = isMaximized()   ? WindowSettings::Maximized
                             : isMinimized() ? WindowSettings::Minimized
                                             : WindowSettings::Normal;
        window.FirstColumnWidth = float(m_listView->columnWidth(FileList::CurrentFilenameColumn) * tpp);
        SaveSettings(m_store, m_settings, window);
    }
    event->accept();
}

void frmMain::SetStatusText(const QString& text)
{
    m_status->setText(text);
}

void frmMain::SetMainWindowEnabled(bool enabled)
{
    setEnabled(enabled);
}

void frmMain::SetToolbarAndListEnabled(bool enabled)
{
    m_toolbar->setEnabled(enabled);
    m_listView->setEnabled(enabled);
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

void frmMain::ProcessEvents()
{
    QCoreApplication::processEvents();
}

}  // namespace chiplore
