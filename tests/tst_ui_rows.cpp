// The rows of the real main window: sorting by a header, the "Folder"
// column, each file's full path in its tooltip, and the rows' context menu.

#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/rowlooks.h"
#include "app/tagediting.h"
#include "common/filesystem.h"
#include "common/paths.h"
#include "dialogs/frminfo.h"
#include "filelist/filelist.h"
#include "nsf/metadata.h"
#include "rename/undo.h"
#include "settings/settingsstore.h"
#include "support/chunkwriter.h"
#include "support/program.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// The shown names of the rows, top row first, so a whole order can be checked in one comparison.
QStringList Names(FileList& list)
{
    QStringList names;
    for (int row = 0; row < list.Count(); ++row)
        names.append(DisplayName(list.CurrentNameAt(row)));
    return names;
}

// Clicks four pixels inside the column's left edge, in the coordinates of the header's viewport,
// which is the widget that gets the click. The column must be shown: a hidden section has no
// width, so the click would land on its neighbour.
void ClickHeader(ListView* view, int column)
{
    QHeaderView* header = view->header();
    const QPoint place(header->sectionViewportPosition(column) + 4, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, place);
}

// The row menu on screen (those closed before go later).
QMenu* ShownMenu(QWidget* window)
{
    // Several menus of this name can hang below the window at once, so the visible one is picked
    // and not the first found.
    for (QMenu* menu : window->findChildren<QMenu*>(QStringLiteral("RowMenu"))) {
        if (menu->isVisible())
            return menu;
    }
    return nullptr;
}

// Opens the row menu as a user would and returns it, or null if none came up. The event is handled
// within sendEvent, so this works only while the window shows its menu without waiting for it to
// close. A press on a row that is already selected leaves a selection of several rows alone, which
// the tests that call selectAll first rely on.
QMenu* OpenMenu(ListView* view, int row)
{
    // A right click, as the mouse makes it: the press selects the row, the
    // menu comes after.
    const QPoint place(10, view->visualRect(view->model()->index(row, 0)).center().y());
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, place);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, place);
    // QTest's press and release bring no context menu event of their own, so it is sent by hand,
    // at the same place as the press.
    QContextMenuEvent event(QContextMenuEvent::Mouse, place, view->viewport()->mapToGlobal(place));
    QApplication::sendEvent(view->viewport(), &event);
    return ShownMenu(view->window());
}

// Finds an entry by its label alone. What follows the tab is the shortcut: "Copy path" has none,
// while "Find track lengths" is held as "Find track lengths\tCtrl+L". The label must match in
// full; null if there is no such entry.
QAction* Entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
            return action;
    }
    return nullptr;
}

// A disk on which each file takes a while to open.
class SlowFiles final : public FileSystem {
public:
    // Waits, then opens the real file, so the contents are those on disk. With 400 files the waits
    // come to 2 s on one thread, and still to about 125 ms when 16 threads share them.
    std::unique_ptr<FileHandle> Open(const QByteArray& path, Access access,
                                     FsError* error = nullptr) override
    {
        // Long enough that the add lasts many turns of 16 ms even with
        // every header read ahead on a pool of many threads.
        QThread::msleep(5);
        return FileSystem::Open(path, access, error);
    }
};

// Stands in for the desktop's file manager. QDesktopServices calls the slot by its name, given as
// the string "open", so a rename here would not be caught by the compiler.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

}  // namespace

// Each private slot is one test, run by QtTest in the order written. The class has no fields:
// every slot builds its own window and files, so none depends on what an earlier one left behind.
class TestRows : public QObject {
    Q_OBJECT

private slots:
    void clickingAHeaderSortsTheRows()
    {
        Desk desk;
        const QString one = desk.dir.path() + QStringLiteral("/one");
        const QString two = desk.dir.path() + QStringLiteral("/two");
        QVERIFY(QDir().mkpath(one) && QDir().mkpath(two));
        // The four files give a different order for each key. Added: b, a10, a9, C. By name: a9,
        // a10, b, C. By title: a10, C, a9, b. By folder: C, a10, a9, b. A sort by the wrong column
        // therefore cannot pass.
        const QStringList files = {MakeNsfFile(two, "b.nsf", Titled("Delta")),
                                   MakeNsfFile(one, "a10.nsf", Titled("Alpha")),
                                   MakeNsfFile(two, "a9.nsf", Titled("Charlie")),
                                   MakeNsfFile(one, "C.nsf", Titled("bravo"))};
        DropFiles(desk.program, files);
        FileList& list = desk.program.list();
        ListView* view = desk.window.listView();
        QHeaderView* header = view->header();
        QCOMPARE(header->sortIndicatorSection(), -1);  // the order of adding
        desk.Select(0);                                // "b.nsf"
        view->selectionModel()->select(list.index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);

        // By name: numbers by their value, letter case aside.
        ClickHeader(view, FileList::CurrentFilenameColumn);
        // A plain comparison of characters would put "a10" before "a9", since '1' is below '9',
        // and "C" before all the others, since capitals come before small letters.
        QCOMPARE(Names(list), QStringList({"a9.nsf", "a10.nsf", "b.nsf", "C.nsf"}));
        QCOMPARE(header->sortIndicatorSection(), int(FileList::CurrentFilenameColumn));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // The selection and the current row went with their file.
        QCOMPARE(desk.window.SelectedRow(), 2);
        // "b.nsf" was selected at row 0 and is now third. A selection that stayed at its row
        // number would point at "a9.nsf".
        QCOMPARE(view->currentIndex().row(), 2);
        // Again: the other way round.
        ClickHeader(view, FileList::CurrentFilenameColumn);
        QCOMPARE(Names(list), QStringList({"C.nsf", "b.nsf", "a10.nsf", "a9.nsf"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

        // A header not sorted by before starts ascending, even though the last sort was
        // descending. The titles come out as Alpha, bravo, Charlie, Delta, again with letter case
        // aside.
        ClickHeader(view, FileList::PreviewColumn);
        QCOMPARE(Names(list), QStringList({"a10.nsf", "C.nsf", "a9.nsf", "b.nsf"}));
        QCOMPARE(header->sortIndicatorSection(), int(FileList::PreviewColumn));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

        // By folder, the files of one folder by their paths.
        desk.window.BuildHeaderMenu()->actions().last()->trigger();
        // The column starts hidden, and it has to be on screen before its header can be clicked.
        QVERIFY(!view->isColumnHidden(FileList::FolderColumn));
        ClickHeader(view, FileList::FolderColumn);
        // Within a folder letter case counts, unlike in the sort by name: in "one" the capital of
        // "C.nsf" puts it before "a10.nsf".
        QCOMPARE(Names(list), QStringList({"C.nsf", "a10.nsf", "a9.nsf", "b.nsf"}));

        // Nothing else changes the order: a refresh keeps it, an add comes
        // at the end, and the header no longer claims a sort.
        desk.program.window->RefreshPreviews();
        QCOMPARE(Names(list), QStringList({"C.nsf", "a10.nsf", "a9.nsf", "b.nsf"}));
        // By folder and path this file would come first, so finding it last shows that the add did
        // not sort.
        DropFiles(desk.program, {MakeNsfFile(one, "0.nsf", Titled("Zero"))});
        QCOMPARE(Names(list), QStringList({"C.nsf", "a10.nsf", "a9.nsf", "b.nsf", "0.nsf"}));
        QCOMPARE(header->sortIndicatorSection(), -1);
        // The next click on that header sorts it anew, from the start.
        ClickHeader(view, FileList::FolderColumn);
        // The last sort by this header was ascending too. Had the header kept that, this click
        // would have turned the order round; with the indicator cleared it starts over, and
        // "0.nsf" moves to the top.
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(Names(list), QStringList({"0.nsf", "C.nsf", "a10.nsf", "a9.nsf", "b.nsf"}));
    }

    void noSortInATurnOfAnAdd()
    {
        // "Add files" leaves the window enabled while it works; a header
        // click in one of its turns leaves the order of adding alone. Each
        // file takes a while to open, so the add gives several turns.
        ConfigSandbox sandbox;
        QTemporaryDir dir;
        // The disk, the store and the prompter are handed to the window, so they are declared
        // before it: locals go in reverse order, and the window must go first.
        SlowFiles disk;
        QSettingsStore store;
        ScriptedPrompter prompter;
        frmMain window(prompter, store, disk);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList files;
        // The names run down from 9999.nsf to 9600.nsf, so the order of adding is the exact
        // reverse of the order by name, and a sort that slipped through would show in the
        // comparison below.
        for (int i = 0; i < 400; ++i)
            files.append(
                MakeNsfFile(dir.path(), QStringLiteral("%1.nsf").arg(9999 - i), Titled("T")));
        bool clicked = false;
        QTimer turns;
        // A timer of 0 ms fires whenever the event loop gets a turn, so it can fire in any turn
        // that the add gives.
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, this, [&] {
            // Clicks once only, and not before there are two rows, as a sort of fewer could not
            // change anything.
            if (clicked || window.fileList().rowCount() < 2)
                return;
            clicked = true;
            ClickHeader(window.listView(), FileList::CurrentFilenameColumn);
        });
        turns.start();
        // The answer to the file dialog is queued first, because ButtonClick asks for it and
        // returns only when the add is done.
        prompter.openAnswers.push_back(files);
        window.ButtonClick(frmMain::ButtonAddFiles);
        turns.stop();
        // The timer runs only around ButtonClick, so a click that happened fell inside the add.
        // Without this check the test would also pass if no turn had come and nothing had been
        // clicked.
        QVERIFY(clicked);
        QStringList listed;
        for (int row = 0; row < window.fileList().Count(); ++row)
            listed.append(QFile::decodeName(window.fileList().PathAt(row)));
        QCOMPARE(listed, files);
        // The refused click must not leave a sort arrow behind either, since the rows are not in
        // that order.
        QCOMPARE(window.listView()->header()->sortIndicatorSection(), -1);
    }

    void theFolderColumnIsShownFromTheHeaderAndRemembered()
    {
        ConfigSandbox sandbox;
        QTemporaryDir dir;
        const QString file = MakeNsfFile(dir.path(), "x.nsf", Titled("X"));
        // Kept outside the first program's scope, to compare with the width that the second one
        // restores. Each program is closed before the next starts, so what the next one shows can
        // only come from the settings in the sandbox.
        int width = 0;
        {
            Program program;
            ListView* view = program.window->listView();
            QVERIFY(view->isColumnHidden(FileList::FolderColumn));
            QCOMPARE(program.list().headerData(FileList::FolderColumn, Qt::Horizontal).toString(),
                     QStringLiteral("Folder"));
            QMenu* menu = program.window->BuildHeaderMenu();
            QAction* folder = menu->actions().last();
            QCOMPARE(folder->text(), QStringLiteral("Folder"));
            // The tick follows the column: it is off while the column is hidden, and triggering
            // the entry shows the column.
            QVERIFY(folder->isCheckable() && !folder->isChecked());
            folder->trigger();
            delete menu;
            QVERIFY(!view->isColumnHidden(FileList::FolderColumn));
            DropFiles(program, {file});
            QCOMPARE(
                program.list().data(program.list().index(0, FileList::FolderColumn)).toString(),
                QDir::cleanPath(dir.path()));
            view->setColumnWidth(FileList::FolderColumn, 150);
            // Read back and not taken to be 150, as a header may hold a section to a smallest or
            // largest width.
            width = view->columnWidth(FileList::FolderColumn);
            program.close();
        }
        // Under keys of their own, with the other window values.
        QSettings raw(sandbox.iniFile(), QSettings::IniFormat);
        // Read straight from the ini file, so the key and the spelling "True" are checked as they
        // are stored. Under a renamed key, a choice saved earlier would no longer be found.
        QCOMPARE(raw.value(QStringLiteral("Quavermill/FolderColumnShown")).toString(),
                 QStringLiteral("True"));
        QVERIFY(raw.value(QStringLiteral("Quavermill/FolderColumn")).toDouble() > 0);
        {
            Program program;
            ListView* view = program.window->listView();
            QVERIFY(!view->isColumnHidden(FileList::FolderColumn));
            // The width is stored as a number that may have a fraction, so one pixel of rounding
            // either way is allowed. On failure the message gives the width found.
            QVERIFY2(qAbs(view->columnWidth(FileList::FolderColumn) - width) <= 1,
                     qPrintable(QString::number(view->columnWidth(FileList::FolderColumn))));
            // Hidden again, and so at the next start.
            program.window->BuildHeaderMenu()->actions().last()->trigger();
            QVERIFY(view->isColumnHidden(FileList::FolderColumn));
            program.close();
        }
        Program program;
        QVERIFY(program.window->listView()->isColumnHidden(FileList::FolderColumn));
    }

    void theNameTooltipIsTheFullPath()
    {
        Desk desk;
        // The byte 0xE9 is an accented e in Latin-1 but not valid UTF-8 in this place. The path is
        // therefore kept as bytes throughout, as a QString could not be relied on to give the same
        // file name back.
        const QByteArray path = QFile::encodeName(desk.dir.path()) + "/caf\xe9.nsf";
        QVERIFY(WriteFileAt(path, MakeNsf(Titled("Latin"))));
        DropFileAt(*desk.program.window, path);
        ListView* view = desk.window.listView();
        const QRect cell = view->visualRect(desk.program.list().index(0, 0));
        // Sent directly, the event is answered at once, with no wait for the pointer to rest. It
        // takes the place twice, in the viewport's own coordinates and in the screen's.
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &help);
        // The fixture's filler bytes break the header's rules, which the
        // lines after the path name.
        const QStringList lines = QToolTip::text().split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), DisplayName(path));
        QVERIFY(lines.contains(QStringLiteral(
            "Problem: its first song (14) is past its last (1) (start-song-past-end)")));
        QToolTip::hideText();
        // Below the rows the list still says what it takes.
        const QPoint below(cell.center().x(), cell.bottom() + 3 * cell.height());
        // Three row heights below the only row there is no index under the pointer, so this is the
        // answer for the empty part of the list.
        QHelpEvent empty(QEvent::ToolTip, below, view->viewport()->mapToGlobal(below));
        QApplication::sendEvent(view->viewport(), &empty);
        QCOMPARE(QToolTip::text(), QStringLiteral("Drop your NSF files here"));
        QToolTip::hideText();
        // Deleted by its bytes, since the temporary folder's own clean-up goes through decoded
        // names and could miss it.
        QCOMPARE(::unlink(path.constData()), 0);
    }

    void theRowMenu()
    {
        Desk desk;
        static UrlCatcher catcher;  // outlives the handler's registration
        catcher.urls.clear();
        const QByteArray latin1 = QFile::encodeName(desk.dir.path()) + "/caf\xe9";
        QCOMPARE(::mkdir(latin1.constData(), 0700), 0);
        // Written to the folder but never added to the list, so it blocks the new name as a file
        // on disk and not as another row.
        MakeNsfFile(desk.dir.path(), "Taken .nsf", Titled("Other"));  // in a.nsf's way
        // Row 0 wants the name that is taken. Row 1 is free to be renamed, and so is row 2, added
        // below: it has the same title as row 0 but lies in another folder, where nothing is in
        // its way.
        const QStringList files = {MakeNsfFile(desk.dir.path(), "a.nsf", Titled("Taken")),
                                   MakeNsfFile(desk.dir.path(), "b.nsf", Titled("Free"))};
        const QByteArray inLatin1 = latin1 + "/c.nsf";
        QVERIFY(WriteFileAt(inLatin1, MakeNsf(Titled("Taken"))));
        DropFiles(desk.program, files);
        DropFileAt(*desk.program.window, inLatin1);
        // The entry that selects the rows that will not be renamed goes by the plan, so the plan
        // has to be ready before the menu is used.
        QVERIFY(WaitForPlan(desk.program.list()));
        ListView* view = desk.window.listView();

        QMenu* menu = OpenMenu(view, 2);
        QVERIFY(menu && menu->isVisible());
        // Separators are listed too, so the comparison covers the grouping as well as the labels,
        // the shortcuts and their order.
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->isSeparator() ? QString() : action->text());
        QCOMPARE(texts,
                 QStringList(
                     {"View information\tReturn", "Play\tSpace", "Export audio\u2026\tCtrl+Shift+E",
                      "Show player", "Edit tags\tCtrl+E", "Revert", QString(),
                      "Open containing folder", "Copy path", "Remove from list\tDel", "Convert to",
                      "Find track lengths\tCtrl+L", "Select the rows that will not be renamed",
                      QString(), "Add files", "Add folder"}));
        QVERIFY(Entry(menu, "Play")->isEnabled());
        QCOMPARE(desk.window.SelectedRow(), 2);

        // The file's folder, by its bytes, to the desktop's file manager.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        // While the handler is set, a file URL goes to the catcher and no file manager starts. The
        // handler is taken off right after, as it holds for the whole process.
        Entry(menu, "Open containing folder")->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls.size(), 1);
        // Fully encoded, the path still has the odd byte as %E9, and decoding the percent signs
        // gives back the bytes on disk. The URL names the folder, with a slash at its end, and not
        // the file.
        QCOMPARE(
            QByteArray::fromPercentEncoding(catcher.urls[0].path(QUrl::FullyEncoded).toLatin1()),
            latin1 + '/');
        menu->close();

        // Copy path: the text, and URLs that keep the bytes.
        menu = OpenMenu(view, 2);
        Entry(menu, "Copy path")->trigger();
        // The clipboard owns this object, so it is read at once, before anything else is copied.
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(copied->text(), DisplayName(inLatin1));
        QCOMPARE(copied->urls().size(), 1);
        QCOMPARE(
            QByteArray::fromPercentEncoding(copied->urls()[0].path(QUrl::FullyEncoded).toLatin1()),
            inLatin1);
        menu->close();

        // The rows that will not be renamed: a.nsf (the name is taken) and,
        // in the other folder, none.
        menu = OpenMenu(view, 1);
        Entry(menu, "Select the rows that will not be renamed")->trigger();
        // Opening the menu had selected row 1. The entry replaces that selection and does not add
        // to it.
        QCOMPARE(desk.window.SelectedRows(), QList<int>{0});
        menu->close();

        // Remove from list: the row clicked on, the file stays.
        menu = OpenMenu(view, 1);
        Entry(menu, "Remove from list")->trigger();
        QCOMPARE(desk.program.paths(), QStringList({files[0], QFile::decodeName(inLatin1)}));
        QVERIFY(QFile::exists(files[1]));
        menu->close();

        // From the keyboard: the menu key opens it for the current row.
        desk.Select(0);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1),
                              view->viewport()->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(view->viewport(), &key);
        // Looked up directly and not through OpenMenu, whose mouse press would itself select a row
        // and hide whether the key works.
        menu = ShownMenu(&desk.window);
        QVERIFY(menu);
        QVERIFY(Entry(menu, "View information")->isEnabled());
        menu->close();
        // A folder whose name does not decode is removed by its bytes.
        QCOMPARE(::unlink(inLatin1.constData()), 0);
        // rmdir takes only an empty folder, so the file inside had to go first.
        QCOMPARE(::rmdir(latin1.constData()), 0);
    }

    void convertToMakesFilesBesideTheSelectedRows()
    {
        Desk desk;
        const QString folder = desk.dir.path();
        // Two cases in one selection. The M3U gives track 2 of a.nsf a length of 1:00 and a loop
        // of 0:30, and the loop has no place in NSFe. For b.nsf the name b.nsfe is already in use.
        QVERIFY(WriteFile(folder + "/a.nsf", ToneNsf({253, 190})));
        QVERIFY(WriteFile(folder + "/a.m3u", "a.nsf::NSF,2,Two,1:00,0:30,\n"));
        QVERIFY(WriteFile(folder + "/b.nsf", ToneNsf({190})));
        QVERIFY(WriteFile(folder + "/b.nsfe", "in the way"));
        DropFiles(desk.program, {folder + "/a.nsf", folder + "/b.nsf"});
        QCOMPARE(desk.program.list().rowCount(), 2);
        desk.window.listView()->selectAll();
        QMenu* menu = OpenMenu(desk.window.listView(), 0);
        QVERIFY(menu);
        // The submenu is found by its object name; its menuAction is the "Convert to" entry that
        // the row menu shows.
        QMenu* convert = menu->findChild<QMenu*>(QStringLiteral("ConvertMenu"));
        QVERIFY(convert && convert->menuAction()->isEnabled());
        QAction* nsfe = nullptr;
        // Goes through all entries and keeps the one that matches, so nsfe stays null if the
        // format is not offered.
        for (QAction* action : convert->actions())
            nsfe = action->text() == QLatin1String("NSFe") ? action : nsfe;
        QVERIFY(nsfe);
        nsfe->trigger();
        menu->close();

        // Asked first, with what is lost and what cannot be made.
        const ScriptedPrompter::Message& asked = desk.prompter.messages.at(0);
        QVERIFY(asked.question);
        QCOMPARE(asked.title, QStringLiteral("Convert to NSFe"));
        QCOMPARE(asked.text, QStringLiteral("Convert to NSFe: 1 file is made beside its source; 1 "
                                            "cannot. Some of what it holds is not kept: see the "
                                            "details."));
        QCOMPARE(asked.details, QStringLiteral("a.nsf: the M3U's loop times are not kept in NSFe\n"
                                               "b.nsf: b.nsfe is in use: not converted"));
        QCOMPARE(desk.prompter.messages.size(), 1);
        QVERIFY(QFile::exists(folder + "/a.nsfe"));
        // The file in the way keeps its contents: a conversion never writes over it.
        QCOMPARE(ReadFile(folder + "/b.nsfe"), QByteArray("in the way"));
        // The new file joins the list; undo takes it away again.
        QCOMPARE(desk.program.list().rowCount(), 3);
        // The plan is read from the journal on disk and only put into words. ExecuteUndo is not
        // called here, so a.nsfe is still there when the test ends.
        const UndoPlan plan = PlanUndo(desk.window.journal().Path(), RealFileSystem());
        QCOMPARE(UndoMessages::Question(plan),
                 QStringLiteral("Undo conversion: 1 file it made is removed"));
    }

    void foundLengthsAreStagedSavedWithTagEditsAndUndone()
    {
        // An NSF file with no list beside it and an NSFe file whose first
        // track has a length: what is found is staged, bold in the Length
        // column, nothing written; Save changes writes it with a title
        // staged for the NSFe file as one change set; one undo takes all
        // back.
        Desk desk;
        const QString folder = desk.dir.path();
        QVERIFY(WriteFile(folder + "/two.nsf", DriverNsf(LoopAndJingle())));
        // The "time" chunk holds one length for each track in milliseconds: 60000 is a minute, and
        // -1 means that the track has none. Only the first counts towards the 1:00 shown below.
        QVERIFY(WriteFile(folder + "/two.nsfe",
                          DriverNsfe(LoopAndJingle(), {ChunkBytes("time", Int32s({60000, -1}))})));
        // The exact bytes, compared twice: after listening, to show that nothing was written, and
        // after the undo, to show that everything came back.
        const QByteArray nsfe = ReadFile(folder + "/two.nsfe");
        DropFiles(desk.program, {folder + "/two.nsf", folder + "/two.nsfe"});
        FileList& list = desk.program.list();
        QCOMPARE(list.Count(), 2);
        // The tag columns follow one another from FirstTagColumn, in the order of the TagColumn
        // values.
        const int lengthColumn = FileList::FirstTagColumn + int(TagColumn::Length);
        QCOMPARE(list.index(1, lengthColumn).data().toString(), QStringLiteral("1:00"));
        desk.window.listView()->selectAll();
        QMenu* menu = OpenMenu(desk.window.listView(), 0);
        QVERIFY(menu);
        QAction* find = Entry(menu, QStringLiteral("Find track lengths"));
        QVERIFY(find && find->isEnabled());
        QVERIFY(find->text().endsWith(QLatin1String("\tCtrl+L")));
        find->trigger();
        menu->close();

        QCOMPARE(desk.prompter.messages.size(), 0);
        // Two files of two tracks make the four. The NSFe file's first track is counted as found
        // although its own length is kept; its second track is what puts that file among the
        // staged ones.
        QCOMPARE(desk.window.planLabel()->text(),
                 QStringLiteral("Lengths found for 4 of 4 tracks \u00B7 staged in 2 of 2 files"));
        QVERIFY(!QFile::exists(folder + "/two.m3u"));
        QCOMPARE(ReadFile(folder + "/two.nsfe"), nsfe);
        // 3.078 s + 1.498 s; 60 s kept + 1.498 s.
        QCOMPARE(list.index(0, lengthColumn).data().toString(), QStringLiteral("0:05"));
        // Shown to the nearest second: 4.576 s becomes 0:05, and 61.498 s becomes 1:01.
        QCOMPARE(list.index(1, lengthColumn).data().toString(), QStringLiteral("1:01"));
        // Dresses a style option as for painting, so the bold font can be checked without drawing
        // the list.
        const RowLooks looks;
        for (int row : {0, 1}) {
            QStyleOptionViewItem item;
            looks.Dress(item, list.index(row, lengthColumn));
            QVERIFY(item.font.bold());
        }
        // Row 1 now has both a found length and a title staged, and both must reach its file in
        // the one save.
        list.StageText({1}, TagField::Title, QStringLiteral("Staged Title"));

        desk.window.tagEditing()->SaveChanges();
        QCOMPARE(desk.prompter.messages.size(), 0);
        // After the empty title come length, loop and fade. The looping track's 3.078 s is its
        // intro and two passes of the loop, 0.748 + 2 x 1.165, and it gets a fade of 8 s. The
        // jingle ends by itself, so it has no loop and a fade of 0.
        QCOMPARE(ReadFile(folder + "/two.m3u"),
                 QByteArray("two.nsf::NSF,1,,0:03.078,0:01.165,0:08.000\n"
                            "two.nsf::NSF,2,,0:01.498,,0:00.000\n"));
        const FileMetadata saved =
            ReadMetadata(QFile::encodeName(folder + "/two.nsfe"), RealFileSystem());
        QCOMPARE(saved.Title.text, QStringLiteral("Staged Title"));
        // The minute that the file gave for its first track stands, although listening found 3.078
        // s for the same tune. Only the track without a length took what was found.
        QCOMPARE(saved.Tracks[0].duration.ms, 60000);
        QCOMPARE(saved.Tracks[1].duration.ms, 1498);
        QCOMPARE(saved.Tracks[1].fade.ms, 0);
        QVERIFY(!list.HasStaged());
        QCOMPARE(list.index(0, lengthColumn).data().toString(), QStringLiteral("0:05"));
        QVERIFY(!list.index(0, lengthColumn).data(FileList::StagedRole).toBool());

        UndoPlan plan = PlanUndo(desk.window.journal().Path(), RealFileSystem());
        // One step for each file: the M3U that was made, which the undo deletes, and the NSFe file
        // that was changed, which gets its old bytes back.
        QCOMPARE(plan.steps.size(), 2);
        ExecuteUndo(plan, RealFileSystem());
        QVERIFY(!QFile::exists(folder + "/two.m3u"));
        QCOMPARE(ReadFile(folder + "/two.nsfe"), nsfe);
    }

    void revertDropsFoundLengths()
    {
        Desk desk;
        const QString folder = desk.dir.path();
        QVERIFY(WriteFile(folder + "/two.nsf", DriverNsf(LoopAndJingle())));
        DropFiles(desk.program, {folder + "/two.nsf"});
        desk.Select(0);
        QTest::keyClick(desk.window.listView(), Qt::Key_L, Qt::ControlModifier);
        FileList& list = desk.program.list();
        // An index is good only while the rows stay where they are. Nothing here adds, removes or
        // sorts rows, so it can be read again after the revert.
        const QModelIndex length = list.index(0, FileList::FirstTagColumn + int(TagColumn::Length));
        QCOMPARE(length.data().toString(), QStringLiteral("0:05"));
        desk.window.tagEditing()->Revert({0});
        QVERIFY(!list.HasStaged());
        QCOMPARE(length.data().toString(), QStringLiteral("\u2014"));
        // With nothing staged the save has nothing to write. An M3U here would mean that the
        // revert had cleared the display but kept the lengths.
        desk.window.tagEditing()->SaveChanges();
        QVERIFY(!QFile::exists(folder + "/two.m3u"));
    }

    void fileInformationShowsEachTracksFinding()
    {
        // Plain NSF files with no list beside them: the findings give them
        // the track table, each track's in its Found column.
        Desk desk;
        const QString folder = desk.dir.path();
        QVERIFY(WriteFile(folder + "/two.nsf", DriverNsf(LoopAndJingle())));
        QVERIFY(WriteFile(folder + "/count.nsf", CountingNsf()));
        QVERIFY(WriteFile(folder + "/other.nsf", DriverNsf(LoopAndJingle())));
        DropFiles(desk.program,
                  {folder + "/two.nsf", folder + "/count.nsf", folder + "/other.nsf"});
        FileList& list = desk.program.list();
        // Finds a row by the file's name, so the test does not depend on the order of the rows; -1
        // if the name is not listed.
        const auto rowOf = [&list](const QString& name) {
            for (int row = 0; row < list.Count(); ++row) {
                if (DisplayName(list.CurrentNameAt(row)) == name)
                    return row;
            }
            return -1;
        };
        QItemSelectionModel* selection = desk.window.listView()->selectionModel();
        // Adds each row to the selection. "other.nsf" is left out on purpose: it has the same
        // contents as "two.nsf", so only the listening can make a difference between them.
        for (const char* name : {"two.nsf", "count.nsf"})
            selection->select(list.index(rowOf(QString::fromLatin1(name)), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(desk.window.listView(), Qt::Key_L, Qt::ControlModifier);
        selection->clearSelection();

        // One text for each track, so the size of each list is also the number of rows expected.
        // Times are shown to a tenth: the loop of 1.165 s reads 0:01.2, and the end at 1.498 s
        // reads 0:01.5.
        const QList<QPair<QString, QStringList>> expected = {
            {"two.nsf", {"loop: intro 0:00.7, loop 0:01.2", "falls silent at 0:01.5"}},
            {"count.nsf", {"no end found in 10:00"}}};
        for (const auto& [name, texts] : expected) {
            frmInfo* info = desk.OpenInfo(rowOf(name));
            QVERIFY(info);
            auto* table = info->findChild<QTableWidget*>(QStringLiteral("tblTracks"));
            QVERIFY(table);
            // Found is the last column, whatever others the table has; the heading is checked
            // next.
            const int found = table->columnCount() - 1;
            QCOMPARE(table->horizontalHeaderItem(found)->text(), QStringLiteral("Found"));
            QVERIFY(!table->isColumnHidden(found));
            QCOMPARE(table->rowCount(), texts.size());
            for (int track = 0; track < texts.size(); ++track) {
                QCOMPARE(table->item(track, found)->text(), texts[track]);
                QVERIFY(!(table->item(track, found)->flags() & Qt::ItemIsEditable));
            }
            info->close();
        }
        // A file not listened to has no table, as before.
        frmInfo* info = desk.OpenInfo(rowOf(QStringLiteral("other.nsf")));
        QVERIFY(info);
        QVERIFY(!info->findChild<QTableWidget*>(QStringLiteral("tblTracks")));
        info->close();
    }

    void fileInformationShowsStagedLengthsTillSaveChanges()
    {
        // An NSFe file whose first track has a length and whose second has
        // none: listening stages the second's. File information shows it in
        // its Length and Fade cells, in bold as the list shows it, and its
        // own Save leaves it to Save changes; a time typed over it is the
        // user's, saved at once and kept by Save changes.
        Desk desk;
        const QString folder = desk.dir.path();
        const QString path = folder + "/two.nsfe";
        QVERIFY(WriteFile(path,
                          DriverNsfe(LoopAndJingle(), {ChunkBytes("time", Int32s({60000, -1}))})));
        DropFiles(desk.program, {path});
        desk.Select(0);
        QTest::keyClick(desk.window.listView(), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(desk.program.list().HasStaged());
        // Reads the file afresh at each call, so it tells what is on disk and not what is staged.
        const auto tracks = [&path] {
            return ReadMetadata(QFile::encodeName(path), RealFileSystem()).Tracks;
        };

        frmInfo* info = desk.OpenInfo(0);
        QVERIFY(info);
        auto* table = info->findChild<QTableWidget*>(QStringLiteral("tblTracks"));
        QVERIFY(table);
        // The columns are looked up by their headings, so the test holds if they change places. A
        // heading that is missing leaves its number at -1.
        int title = -1, length = -1, fade = -1;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QString header = table->horizontalHeaderItem(column)->text();
            title = header == QStringLiteral("Title") ? column : title;
            length = header == QStringLiteral("Length") ? column : length;
            fade = header == QStringLiteral("Fade") ? column : fade;
        }
        // A staged value must show all three signs: the text, the bold font and the tooltip.
        const auto showsStaged = [&table](int row, int column, const QString& text) {
            const QTableWidgetItem* item = table->item(row, column);
            return item->text() == text && item->font().bold()
                   && item->toolTip() == QStringLiteral("Staged: not saved yet");
        };
        // The file's own length stands as it is.
        QCOMPARE(table->item(0, length)->text(), QStringLiteral("1:00"));
        QVERIFY(!table->item(0, length)->font().bold());
        QVERIFY(showsStaged(1, length, QStringLiteral("0:01.498")));
        QVERIFY(showsStaged(1, fade, QStringLiteral("0:00")));

        auto* save = info->findChild<QPushButton*>(QStringLiteral("cmdSave"));
        table->item(0, title)->setText(QStringLiteral("First"));
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(desk.prompter.messages.size(), 0);
        QCOMPARE(tracks()[0].title.text, QStringLiteral("First"));
        // Save wrote the title and left the length on disk at -1, though the cell showed 0:01.498.
        // A value that is staged and was not typed must not slip in with the user's own edits.
        QCOMPARE(tracks()[1].duration.ms, -1);
        QVERIFY(showsStaged(1, length, QStringLiteral("0:01.498")));

        table->item(1, length)->setText(QStringLiteral("0:02"));
        QTest::mouseClick(save, Qt::LeftButton);
        // Typing makes the length the user's own, so this time Save writes it, and the cell loses
        // its bold font.
        QCOMPARE(tracks()[1].duration.ms, 2000);
        QCOMPARE(table->item(1, length)->text(), QStringLiteral("0:02"));
        QVERIFY(!table->item(1, length)->font().bold());
        info->close();

        // Had the found 1498 ms still been staged for this track, it would now overwrite the 2000
        // ms typed.
        desk.window.tagEditing()->SaveChanges();
        QCOMPARE(desk.prompter.messages.size(), 0);
        QCOMPARE(tracks()[0].duration.ms, 60000);
        QCOMPARE(tracks()[1].duration.ms, 2000);
        QVERIFY(!desk.program.list().HasStaged());
    }

    void theRowMenuOfAnEmptyList()
    {
        Program program;
        // Built directly, as an empty list has no row to click on. The menu is never shown, and
        // the test deletes it.
        QMenu* menu = program.window->BuildRowMenu();
        for (const char* text :
             {"View information", "Open containing folder", "Copy path", "Remove from list",
              "Convert to", "Find track lengths", "Select the rows that will not be renamed"})
            QVERIFY2(!Entry(menu, QString::fromLatin1(text))->isEnabled(), text);
        QVERIFY(Entry(menu, "Add folder")->isEnabled());
        delete menu;
    }
};

// Makes a main with a QApplication, which the widgets need, and runs every slot. The moc file is
// included below because classes with Q_OBJECT are defined in this source file and not in a
// header.
QTEST_MAIN(TestRows)
#include "tst_ui_rows.moc"
