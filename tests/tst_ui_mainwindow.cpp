/*
 * Drives the program's main window from outside, by clicks, keys, drops and scripted dialog
 * answers, and checks the list, status line, files on disk and settings written at exit. Tests
 * that need the whole program build a Program on the stack, feed it NSF files made in a temporary
 * folder and compare what the window then shows. Stored settings are put in place before the
 * Program is built, since it reads them as it starts, and are read back from the ini file after it
 * closes. A custom main picks the screen before the application object exists.
 */
#include "app/icons.h"
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/rowlooks.h"
#include "app/widgetprompter.h"
#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "rename/journal.h"
#include "settings/settingsstore.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

using StoreKeys = QList<QPair<QString, QString>>;

// Reads the file through its own QSettings, so a test sees what was written rather than what the
// program holds in memory. Close the program first. A file or group that does not exist gives an
// empty map, and looking up an absent key in the map gives an empty string.
QMap<QString, QString> StoredValues(const QString& iniFile)
{
    QSettings raw(iniFile, QSettings::IniFormat);
    // childKeys lists only the keys directly inside this group, so keys in other groups or in
    // nested ones do not reach the map or its count.
    raw.beginGroup(QStringLiteral("Quavermill"));
    QMap<QString, QString> values;
    for (const QString& key : raw.childKeys())
        values.insert(key, raw.value(key).toString());
    return values;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// supplies rows to the slot of the same name without the ending, which then runs once for each
// row, with init and cleanup around each run.
class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir* m_files = nullptr;
    // Like m_files, a raw owning pointer that is valid only between init and cleanup. It has to
    // exist before a test builds its Program.
    ConfigSandbox* m_config = nullptr;
    // The folder the test program was started in, which init and cleanup return to because a test
    // may change it.
    QString m_startDir;

    // Makes an NSF file with the given title in the test's folder and returns its path in the form
    // the tests compare with the list. The title decides the new name: under the settings a fresh
    // Program starts with, "Alpha" gives "Alpha .nsf". Calling it again with the same name puts a
    // deleted file back.
    QString file(const QString& name, const QByteArray& title = "Tune")
    {
        return MakeNsfFile(m_files->path(), name, Titled(title));
    }

private slots:
    // Runs once, before the first init, so the folder is noted before any test can change it.
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void init()
    {
        m_files = new QTemporaryDir;
        m_config = new ConfigSandbox;
        QDir::setCurrent(m_startDir);
    }
    void cleanup()
    {
        // Leave the test's folder before it is deleted: escapeSavesLikeTheCloseBox makes it the
        // current directory, and the process should not be left standing in a removed one.
        QDir::setCurrent(m_startDir);
        delete m_config;
        delete m_files;
    }

    void startsReadyAndEmpty()
    {
        Program program;
        QCOMPARE(program.status(), QStringLiteral("Ready"));
        QCOMPARE(program.list().Count(), 0);
        QCOMPARE(program.window->windowTitle(), QStringLiteral("Chiplore"));
        QCOMPARE(program.list().headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Current Filename"));
        QCOMPARE(program.list().headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Preview"));
        // The path column is part of the model but not shown; the tests read full paths through
        // program.paths() instead.
        QVERIFY(program.window->listView()->isColumnHidden(FileList::PathColumn));
    }

    void toolbarPositions()
    {
        Program program;
        // Toolbar positions count from 1, so position n is captions[n - 1]. An empty caption marks
        // a separator: positions 4 and 6 must be separators with neither text nor icon, and the
        // others must have both.
        const QStringList captions = {
            "Add files", "Remove selected", "View information", QString(), "Rename", QString(),
            "Settings",  "About",           "Undo rename",      "Play"};
        for (int index = 1; index <= 10; ++index) {
            QAction* action = program.window->toolbarAction(index);
            QVERIFY(action);
            QCOMPARE(action->isSeparator(), captions[index - 1].isEmpty());
            QCOMPARE(action->text(), captions[index - 1]);
            QCOMPARE(action->icon().isNull(), captions[index - 1].isEmpty());
        }
        // One past the last position gives a null action, which shows that the toolbar ends at ten
        // entries.
        QVERIFY(!program.window->toolbarAction(11));
        QCOMPARE(program.window->toolbarAction(9)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(program.window->toolbarAction(10)->shortcut(), QKeySequence(Qt::Key_Space));
        // Positions 4 and 6 are separators and 0 is before the first button. Clicks on them must
        // be ignored, so the status line stays as it was.
        program.window->ButtonClick(4);
        program.window->ButtonClick(6);
        program.window->ButtonClick(0);
        QCOMPARE(program.status(), QStringLiteral("Ready"));
    }

    void addThroughTheOpenDialog_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    // Answers are queued in the prompter before the action is triggered, because the trigger runs
    // through the dialog and the adding before it returns. The prompter also notes each dialog's
    // title and start folder, which is what the checks read.
    void addThroughTheOpenDialog()
    {
        QFETCH(int, files);
        Program program;
        QStringList picked;
        for (int i = 0; i < files; ++i)
            picked.append(
                file(QStringLiteral("pick%1.nsf").arg(i), "Tune " + QByteArray::number(i)));
        program.prompter.openAnswers.push_back(picked);
        program.window->toolbarAction(frmMain::ButtonAddFiles)->trigger();
        QCOMPARE(program.prompter.openTitles, QStringList({"Add NSF Files"}));
        QCOMPARE(program.paths(), picked);
        // The dialog and a refresh write "files", while a drop and a removal write "file(s)". The
        // number is put in as it is, so one file gives "Showing 1 files".
        QCOMPARE(program.status(), QStringLiteral("Showing %1 files").arg(files));
        QCOMPARE(program.list().CurrentNameAt(0), QStringLiteral("pick0.nsf"));
        // The space before the extension comes from the name format in force at the start;
        // renameFromTheToolbar sets the format to %T alone and gets a name without it.
        QCOMPARE(program.list().PreviewAt(0), QStringLiteral("Tune 0 .nsf"));
        // The dialog's folder is remembered as the last folder: the next
        // dialog opens there, and it is stored at exit.
        program.window->toolbarAction(frmMain::ButtonAddFiles)->trigger();
        // No answer is queued for this second dialog, so it ends like a cancelled one, but its
        // start folder is still noted.
        QCOMPARE(program.prompter.openStarts.size(), 2);
        QCOMPARE(program.prompter.openStarts[1], m_files->path());
        program.close();
        QCOMPARE(StoredValues(m_config->iniFile()).value(QStringLiteral("LastDir")),
                 m_files->path());
    }

    // With no answer queued the prompter reports nothing picked. The dialog was shown once, yet
    // neither the list nor the status line may change.
    void cancelledOpenDialogChangesNothing()
    {
        Program program;
        program.window->ButtonClick(frmMain::ButtonAddFiles);
        QCOMPARE(program.prompter.openTitles.size(), 1);
        QCOMPARE(program.status(), QStringLiteral("Ready"));
        QCOMPARE(program.list().Count(), 0);
    }

    // The modifiers travel as int, a type QFETCH handles without any registration, and are turned
    // back into Qt::KeyboardModifiers at the key click.
    void insertKeyOpensTheDialog_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("plain") << int(Qt::NoModifier);
        QTest::newRow("shift") << int(Qt::ShiftModifier);
        QTest::newRow("control") << int(Qt::ControlModifier);
    }
    void insertKeyOpensTheDialog()
    {
        QFETCH(int, modifiers);
        Program program;
        const QString one = file(QStringLiteral("one.nsf"));
        program.prompter.openAnswers.push_back({one});
        QTest::keyClick(program.window->listView(), Qt::Key_Insert,
                        Qt::KeyboardModifiers(modifiers));
        QCOMPARE(program.paths(), QStringList({one}));
    }

    // Of the seven paths dropped, three are listed: the text file, the folder and the missing file
    // are passed over, and the second a.nsf is a duplicate. The rest keep the order of the drop,
    // c, a, b, not the order of their names, and the upper-case extension of c.NSF is accepted.
    void dropOfMixedFiles()
    {
        Program program;
        const QString a = file(QStringLiteral("a.nsf"));
        const QString text = m_files->path() + QStringLiteral("/notes.txt");
        WriteFile(text, "not an NSF file");
        const QString sub = m_files->path() + QStringLiteral("/folder");
        QDir().mkdir(sub);
        const QString b = file(QStringLiteral("b.nsf"));
        const QString missing = m_files->path() + QStringLiteral("/missing.nsf");
        const QString c = file(QStringLiteral("c.NSF"));

        // The window takes no input while the drop is worked through: the
        // toolbar and the list are disabled and the window does not close;
        // only Stop (when it shows) and Esc are left.
        bool enabledDuringDrop = true;
        // Both flags start true, the value that fails the test, so a callback that never ran
        // cannot pass for a locked window.
        bool closedDuringDrop = true;
        // A zero timer fires the next time events are processed, which happens while the drop is
        // being worked through. That is how the test gets a look inside a call that has not yet
        // returned.
        QTimer::singleShot(0, program.window.get(), [&] {
            enabledDuringDrop =
                program.window->toolbar()->isEnabled() || program.window->listView()->isEnabled();
            closedDuringDrop = program.window->close();
        });
        DropFiles(program, {c, text, a, sub, missing, b, a});
        QCOMPARE(program.paths(), QStringList({c, a, b}));
        QCOMPARE(program.status(), QStringLiteral("Showing 3 file(s)"));
        QVERIFY(!enabledDuringDrop);
        QVERIFY(!closedDuringDrop);
        QVERIFY(program.window->isVisible());
        QVERIFY(program.window->toolbar()->isEnabled());
        QVERIFY(program.window->listView()->isEnabled());

        // Dropping a listed file again adds nothing but shows the count.
        program.window->SetStatusText(QStringLiteral("Ready"));
        // The status was set back to Ready just before, so the count line seen next must have been
        // written by this drop, although it added no row.
        DropFiles(program, {b});
        QCOMPARE(program.list().Count(), 3);
        QCOMPARE(program.status(), QStringLiteral("Showing 3 file(s)"));
    }

    // The list never takes the files away from where they are: whatever the
    // source proposes, a drop is reported as a copy, so a source that was
    // told "moved" cannot delete its originals.
    void dropIsAlwaysACopy_data()
    {
        // Holding shift makes Qt propose a move when copy and move are both on offer. The two rows
        // differ only in whether a link is offered as well.
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("copy or move, shift held")
            << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::ShiftModifier);
        QTest::newRow("link, copy or move, shift held")
            << int(Qt::LinkAction | Qt::CopyAction | Qt::MoveAction) << int(Qt::ShiftModifier);
    }
    void dropIsAlwaysACopy()
    {
        QFETCH(int, actions);
        QFETCH(int, modifiers);
        Program program;
        const QString a = file(QStringLiteral("a.nsf"));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(a)});
        // Drag events go to the viewport, the widget under the pointer in a scroll area, which
        // hands them on to the view.
        QWidget* viewport = program.window->listView()->viewport();
        const QPoint centre = viewport->rect().center();
        const auto offered = Qt::DropActions(actions);
        const auto keys = Qt::KeyboardModifiers(modifiers);

        // The enter, move and drop events are built by hand and sent in the order a real drag has.
        // sendEvent returns after delivery, so the answer can be read from the same event object
        // at once.
        QDragEnterEvent enter(centre, offered, &mime, Qt::LeftButton, keys);
        // Checks the test's own footing: if the event did not propose a move, the copy seen below
        // would prove nothing.
        QCOMPARE(enter.proposedAction(), Qt::MoveAction);
        QCoreApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);

        QDragMoveEvent move(centre, offered, &mime, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(viewport, &move);
        QVERIFY(move.isAccepted());
        // The action has to be set anew for the move and for the drop, as each is a separate event
        // that starts from its own proposal.
        QCOMPARE(move.dropAction(), Qt::CopyAction);

        QDropEvent drop(centre, offered, &mime, Qt::LeftButton, keys);
        QCOMPARE(drop.proposedAction(), Qt::MoveAction);
        QCoreApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        QCOMPARE(program.paths(), QStringList({a}));
        QVERIFY(QFile::exists(a));
    }

    // A source that offers nothing but a move cannot be told "copied": the
    // list refuses its drop rather than let it delete the files.
    void moveOnlyDropIsRefused()
    {
        Program program;
        const QString a = file(QStringLiteral("a.nsf"));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(a)});
        QWidget* viewport = program.window->listView()->viewport();
        const QPoint centre = viewport->rect().center();
        QDragEnterEvent enter(centre, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QVERIFY(!enter.isAccepted());
        // The drop is sent although the enter was refused, which a real drag would not do, so that
        // the drop handler's own refusal is tested too.
        QDropEvent drop(centre, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(program.list().Count(), 0);
    }

    void dropWithoutLocalFilesChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("plain text") << "text";
        QTest::newRow("web link") << "web";
    }
    void dropWithoutLocalFilesChangesNothing()
    {
        QFETCH(QString, kind);
        Program program;
        QMimeData mime;
        // The text is the path of a real NSF file, so the drop is turned down for being text and
        // not for naming a bad file. The web link has a URL but no local path.
        if (kind == QLatin1String("text"))
            mime.setText(file(QStringLiteral("a.nsf")));
        else
            mime.setUrls({QUrl(QStringLiteral("https://example.org/a.nsf"))});
        bool enabledDuringDrop = true;
        // Unlike in dropOfMixedFiles, the window must stay enabled here, as there is nothing to
        // work through.
        QTimer::singleShot(0, program.window.get(),
                           [&] { enabledDuringDrop = program.window->isEnabled(); });
        Drop(program.window->listView()->viewport(), mime);
        // Gives the zero timer its turn in case the drop itself processed no events.
        QCoreApplication::processEvents();
        QCOMPARE(program.list().Count(), 0);
        QCOMPARE(program.status(), QStringLiteral("Ready"));
        QVERIFY(enabledDuringDrop);
    }

    void removeFirstAndLastOfFive()
    {
        Program program;
        QStringList paths;
        for (int i = 1; i <= 5; ++i)
            paths.append(file(QStringLiteral("f%1.nsf").arg(i), "Title " + QByteArray::number(i)));
        DropFiles(program, paths);
        ListView* view = program.window->listView();
        QItemSelectionModel* selection = view->selectionModel();
        // Select without Clear adds to what is already selected, so rows 0 and 4 end up selected
        // together. Rows widens the single index to its whole row.
        selection->select(program.list().index(0, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(program.list().index(4, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(view, Qt::Key_Delete);
        // Taking out rows 0 and 4 of five leaves f2, f3 and f4, so row r now holds file r + 2.
        // Names, previews and model data are each compared, since all of them must move up
        // together.
        QCOMPARE(program.paths(), paths.mid(1, 3));
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(program.list().CurrentNameAt(row), QStringLiteral("f%1.nsf").arg(row + 2));
            QCOMPARE(program.list().PreviewAt(row), QStringLiteral("Title %1 .nsf").arg(row + 2));
            QCOMPARE(program.list().data(program.list().index(row, 0)).toString(),
                     QStringLiteral("f%1.nsf").arg(row + 2));
        }
        QCOMPARE(program.status(), QStringLiteral("Showing 3 file(s)"));
        for (const QString& path : paths)
            QVERIFY(QFile::exists(path));  // no file on disk is touched

        // No selected row: nothing goes, the count line is written all the same.
        selection->clearSelection();
        program.window->SetStatusText(QStringLiteral("Ready"));
        program.window->ButtonClick(frmMain::ButtonRemoveSelected);
        QCOMPARE(program.list().Count(), 3);
        QCOMPARE(program.status(), QStringLiteral("Showing 3 file(s)"));
    }

    // The four files want "Alpha .nsf", "Same .nsf", "Same .nsf" and "Held .nsf". The third loses
    // to the second, and the fourth meets an unlisted file on disk, so the label counts two that
    // will not be renamed. The test then removes a row, refreshes and renames, and checks that the
    // plan follows each time.
    void planIsShownAndKeptCurrent()
    {
        Program program;
        const QString a = file(QStringLiteral("a.nsf"), "Alpha");
        const QString b = file(QStringLiteral("b.nsf"), "Same");
        const QString c = file(QStringLiteral("c.nsf"), "Same");
        const QString d = file(QStringLiteral("d.nsf"), "Held");
        const QString held = m_files->path() + QStringLiteral("/Held .nsf");
        QVERIFY(WriteFile(held, "not an NSF file"));
        DropFiles(program, {a, b, c, d});
        FileList& list = program.list();
        QCOMPARE(program.window->planLabel()->text(), QStringLiteral("2 will not be renamed"));
        QCOMPARE(program.status(), QStringLiteral("Showing 4 file(s)"));
        QCOMPARE(list.PlanAt(0), Outcome::Renamed);
        // Of two rows that want the same name the earlier one gets it and the later one is the
        // duplicate, so row 1 is not counted in the label.
        QCOMPARE(list.PlanAt(2), Outcome::Duplicate);
        QCOMPARE(list.PlanAt(3), Outcome::Taken);
        const QModelIndex renamed = list.index(0, FileList::PreviewColumn);
        const QModelIndex taken = list.index(3, FileList::PreviewColumn);
        QCOMPARE(list.data(renamed, FileList::PlanRole).toInt(), int(Outcome::Renamed));
        QCOMPARE(list.data(taken, FileList::PlanRole).toInt(), int(Outcome::Taken));
        QCOMPARE(list.data(renamed, Qt::ToolTipRole).toString(),
                 QStringLiteral("Will be renamed to 'Alpha .nsf'."));
        QCOMPARE(list.data(taken, Qt::ToolTipRole).toString(),
                 QStringLiteral("Will not be renamed: another file in its folder already has the "
                                "name 'Held .nsf'."));
        QVERIFY(list.data(list.index(2, FileList::PreviewColumn), Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("first")));

        // A removal: the duplicate's name is free again.
        QItemSelectionModel* selection = program.window->listView()->selectionModel();
        // Removing row 1 moves c.nsf up into its place, which is why the same file is looked up at
        // row 1 afterwards.
        selection->select(list.index(1, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        program.window->ButtonClick(frmMain::ButtonRemoveSelected);
        // The plan is brought up to date after the list changes, so wait for it before reading
        // PlanAt, the label or a tooltip. Without the wait they could still show the state before
        // the change.
        QVERIFY(WaitForPlan(list));
        QCOMPARE(list.PlanAt(1), Outcome::Renamed);
        QCOMPARE(program.window->planLabel()->text(), QStringLiteral("1 will not be renamed"));

        // A refresh, after the name in the way went.
        QVERIFY(QFile::remove(held));
        program.window->RefreshPreviews();
        QVERIFY(WaitForPlan(list));
        // With the file in the way gone all three rows can be renamed, and the label is empty
        // rather than saying "0 will not be renamed".
        QCOMPARE(program.window->planLabel()->text(), QString());

        // A rename: the row left behind says why.
        QVERIFY(WriteFile(held, "not an NSF file"));
        program.prompter.checkDontShowAgain = [](int) { return true; };
        program.window->ButtonClick(frmMain::ButtonRename);
        QVERIFY(WaitForPlan(list));
        // Rows that were renamed leave the list, and the one that failed stays with its reason in
        // the tooltip.
        QCOMPARE(program.paths(), QStringList({d}));
        // The batch says what it did until the plan changes again.
        QCOMPARE(program.window->planLabel()->text(), QStringLiteral("Renamed 2 \u00b7 1 stay"));
        QCOMPARE(program.prompter.messages.size(), 2);  // the one failure, then the summary
        QCOMPARE(program.prompter.messages[1].text,
                 QStringLiteral(
                     "1 file could not be renamed. It stays in the list; its tooltip says why."));
        QVERIFY(list.data(list.index(0, FileList::PreviewColumn), Qt::ToolTipRole)
                    .toString()
                    .endsWith(QStringLiteral("The last rename left it: The name 'Held .nsf' is "
                                             "already in use in this folder.")));
        QCOMPARE(program.status(), QStringLiteral("Ready"));
    }

    // The list gives each row's state; the view's looks follow it: a mark
    // and a colour on a Preview cell whose row will not be renamed, none on
    // one that will, the staged mark and a bold text on a staged row.
    void theLooksOfARowFollowItsState()
    {
        Program program;
        const QString a = file(QStringLiteral("a.nsf"), "Alpha");
        const QString b = file(QStringLiteral("b.nsf"), "Held");
        const QString held = m_files->path() + QStringLiteral("/Held .nsf");
        QVERIFY(WriteFile(held, "not an NSF file"));
        DropFiles(program, {a, b});
        FileList& list = program.list();
        QCOMPARE(list.PlanAt(1), Outcome::Taken);

        const RowLooks looks;
        const QPalette palette = program.window->listView()->palette();
        const QFont font = program.window->listView()->font();
        // Builds the option much as the view would, with its palette, font and icon size, then
        // lets Dress change it. Starting afresh for each cell keeps one cell's looks from reaching
        // the next.
        auto dressed = [&](int row, int column) {
            QStyleOptionViewItem item;
            item.palette = palette;
            item.font = font;
            item.decorationSize = QSize(16, 16);
            item.state = QStyle::State_Enabled;
            looks.Dress(item, list.index(row, column));
            return item;
        };
        // Qt's item styles draw the icon only when this flag is set, so an icon without the flag
        // would not be seen.
        auto hasPicture = [](const QStyleOptionViewItem& item) {
            return bool(item.features & QStyleOptionViewItem::HasDecoration);
        };
        const QColor text = palette.color(QPalette::Text);

        const QStyleOptionViewItem willRename = dressed(0, FileList::PreviewColumn);
        QVERIFY(!hasPicture(willRename));
        QCOMPARE(willRename.palette.color(QPalette::Text), text);
        const QStyleOptionViewItem nameTaken = dressed(1, FileList::PreviewColumn);
        QVERIFY(hasPicture(nameTaken) && !nameTaken.icon.isNull());
        QCOMPARE(nameTaken.palette.color(QPalette::Text), icons::PlanColour(Outcome::Taken));
        // The first column carries a picture on both rows, whatever the plan says, and is not bold
        // while nothing is staged.
        for (int row : {0, 1}) {
            const QStyleOptionViewItem name = dressed(row, FileList::CurrentFilenameColumn);
            QVERIFY(hasPicture(name) && !name.icon.isNull());
            QVERIFY(!name.font.bold());
        }

        // The name in the way goes: the same cell now shows no mark.
        QVERIFY(QFile::remove(held));
        program.window->RefreshPreviews();
        QVERIFY(WaitForPlan(list));
        QCOMPARE(list.PlanAt(1), Outcome::Renamed);
        const QStyleOptionViewItem freed = dressed(1, FileList::PreviewColumn);
        QVERIFY(!hasPicture(freed));
        QCOMPARE(freed.palette.color(QPalette::Text), text);

        // A staged title: its cell in bold, the row's first cell with the
        // staged mark (the program's own pencil where the icon theme has
        // none), the other rows as they were.
        const int title = FileList::FirstTagColumn + int(TagColumn::Title);
        list.StageText({0}, TagField::Title, QStringLiteral("Staged"));
        const QStyleOptionViewItem stagedTitle = dressed(0, title);
        QVERIFY(stagedTitle.font.bold());
        // An option holds its font metrics apart from its font. If only the font were made bold,
        // the text would be measured with the narrower regular metrics and could be cut short, so
        // both must change together.
        QCOMPARE(stagedTitle.fontMetrics.horizontalAdvance(QStringLiteral("Staged")),
                 QFontMetrics(stagedTitle.font).horizontalAdvance(QStringLiteral("Staged")));
        QVERIFY(!dressed(1, title).font.bold());
        const QStyleOptionViewItem stagedName = dressed(0, FileList::CurrentFilenameColumn);
        const QStyleOptionViewItem plainName = dressed(1, FileList::CurrentFilenameColumn);
        QVERIFY(hasPicture(stagedName));
        QVERIFY(!stagedName.icon.pixmap(16, 16).isNull());
        QVERIFY(!plainName.icon.isNull());
        // Compared pixel by pixel, because the mark may come from the icon theme or be drawn by
        // the program and so has no fixed name to test for.
        QVERIFY(stagedName.icon.pixmap(16, 16).toImage()
                != plainName.icon.pixmap(16, 16).toImage());
        list.RevertAllStaged();
        QVERIFY(!dressed(0, title).font.bold());
        QVERIFY(!dressed(0, FileList::CurrentFilenameColumn).icon.isNull());

        // A cell of another model keeps what its own model gave.
        QStandardItemModel other(1, 2);
        QStyleOptionViewItem plain;
        plain.palette = palette;
        looks.Dress(plain, other.index(0, FileList::PreviewColumn));
        QVERIFY(!hasPicture(plain));
        QCOMPARE(plain.palette.color(QPalette::Text), text);
    }

    void failureBoxOffersDontShowAgain_data()
    {
        QTest::addColumn<bool>("check");
        QTest::newRow("checked") << true;
        QTest::newRow("left alone") << false;
    }
    void failureBoxOffersDontShowAgain()
    {
        QFETCH(bool, check);
        QWidget parent;
        WidgetPrompter prompter(&parent);
        QString seenTitle, seenText, seenBox;
        // ShowBatchError does not return until its box is closed, so the clicks have to be queued
        // beforehand. The timer fires inside the box's own event loop, finds the box as the active
        // modal widget, notes its texts and presses OK.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seenTitle = box->windowTitle();
            seenText = box->text();
            QVERIFY(box->checkBox());
            seenBox = box->checkBox()->text();
            box->checkBox()->setChecked(check);
            box->button(QMessageBox::Ok)->click();
        });
        // The return value is the state of the check box, not which button was pressed: both rows
        // press OK and differ only in the tick.
        const bool answer = prompter.ShowBatchError(
            QStringLiteral("Error!"),
            QStringLiteral("The file 'a.nsf' could not be renamed! Skipping..."));
        QCOMPARE(answer, check);
        QCOMPARE(seenTitle, QStringLiteral("Error!"));
        QCOMPARE(seenText, QStringLiteral("The file 'a.nsf' could not be renamed! Skipping..."));
        QCOMPARE(seenBox, QStringLiteral("Don't show again in this batch"));
    }

    // Renames three files, deletes one of the results, then undoes the batch twice: first answered
    // No, then carried out. The deleted file cannot come back, so the question counts two files
    // and one that cannot, and only a.nsf and c.nsf return to the folder and the list.
    void undoRenamesBackAndListsAgain()
    {
        Program program;
        const QString a = file(QStringLiteral("a.nsf"), "Alpha");
        const QString b = file(QStringLiteral("b.nsf"), "Beta");
        const QString c = file(QStringLiteral("c.nsf"), "Gamma");
        DropFiles(program, {a, b, c});
        program.window->ButtonClick(frmMain::ButtonRename);
        QCOMPARE(program.list().Count(), 0);
        QCOMPARE(FileNames(m_files->path()),
                 QStringList({"Alpha .nsf", "Beta .nsf", "Gamma .nsf"}));
        QVERIFY(QFile::remove(m_files->path() + QStringLiteral("/Beta .nsf")));

        QAction* undo = program.window->toolbarAction(frmMain::ButtonUndo);
        QVERIFY(undo->isEnabled());
        // Only the start and the end of the tooltip are compared. The count is that of the batch,
        // so it still says 3 files although one has since been deleted.
        QVERIFY2(undo->toolTip().startsWith(QStringLiteral("Undo rename: the batch of "))
                     && undo->toolTip().endsWith(QStringLiteral(", 3 files (Ctrl+Z)")),
                 qPrintable(undo->toolTip()));

        // The plan first, answered No: nothing changes.
        program.prompter.yesNoAnswers = {false};
        QTest::keyClick(program.window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(program.prompter.messages.size(), 1);
        QVERIFY(program.prompter.messages[0].question);
        QCOMPARE(program.prompter.messages[0].title, QStringLiteral("Undo rename"));
        QCOMPARE(program.prompter.messages[0].text,
                 QStringLiteral("Undo rename: 2 files get their old names back; 1 cannot"));
        QCOMPARE(program.prompter.messages[0].details,
                 QStringLiteral("'%1/Beta .nsf': It is gone.\n").arg(m_files->path()));
        QCOMPARE(FileNames(m_files->path()), QStringList({"Alpha .nsf", "Gamma .nsf"}));

        QTest::keyClick(program.window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(FileNames(m_files->path()), QStringList({"a.nsf", "c.nsf"}));
        // The files are listed again under their old names, in the order they had before the
        // rename and without the one that is gone.
        QCOMPARE(program.paths(), QStringList({a, c}));
        QCOMPARE(program.status(), QStringLiteral("Showing 2 file(s)"));
        QCOMPARE(program.prompter.messages.size(), 2);

        // Nothing is left to undo: the button is off, and a click says so.
        QVERIFY(!undo->isEnabled());
        // ButtonClick reaches the command although its action is disabled, where triggering the
        // action would do nothing. The command therefore needs its own answer for having nothing
        // to undo.
        program.window->ButtonClick(frmMain::ButtonUndo);
        QCOMPARE(program.prompter.messages.size(), 3);
        QCOMPARE(program.prompter.messages[2].text, QStringLiteral("There is no rename to undo."));
        QCOMPARE(FileNames(m_files->path()), QStringList({"a.nsf", "c.nsf"}));
    }

    // A FIFO where the journal belongs: Rename and Undo never wait on it;
    // each says once why there is no undo, naming it.
    void fifoInThePlaceOfTheJournal()
    {
        // Kept as bytes, the form the system calls take; QFile::decodeName turns it into a QString
        // for Qt and for the message checks.
        const QByteArray journal = RenameJournal::DefaultPath();
        const QByteArray folder = journal.left(journal.lastIndexOf('/'));
        QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
        QVERIFY(::chmod(folder.constData(), 0700) == 0);
        // Opening a FIFO normally blocks until another process opens the other end, so a plain
        // open of the journal would hang the program. It is made before the Program, so the start
        // has to get past it as well.
        QVERIFY(::mkfifo(journal.constData(), 0600) == 0);
        Program program;
        QVERIFY(!program.window->toolbarAction(frmMain::ButtonUndo)->isEnabled());
        DropFiles(program, {file(QStringLiteral("a.nsf"), "Alpha")});
        program.window->ButtonClick(frmMain::ButtonRename);
        // The rename is carried out even though it cannot be recorded; the message says only that
        // there will be no undo.
        QCOMPARE(FileNames(m_files->path()), QStringList({"Alpha .nsf"}));
        QCOMPARE(program.prompter.messages.size(), 1);
        QVERIFY(program.prompter.messages[0].text.contains(QFile::decodeName(journal)));
        program.window->ButtonClick(frmMain::ButtonUndo);
        QCOMPARE(program.prompter.messages.size(), 2);
        QVERIFY(program.prompter.messages[1].text.contains(QFile::decodeName(journal)));
        QCOMPARE(FileNames(m_files->path()), QStringList({"Alpha .nsf"}));
        struct stat st {};
        // lstat looks at the entry itself, so this shows that the FIFO is still there and was
        // neither deleted nor replaced by a regular file.
        QVERIFY(::lstat(journal.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }

    // On an empty list the Remove button leaves the status line alone, while the Delete key writes
    // a count of zero. The Delete check comes last because it changes the status line that the
    // earlier checks compare with Ready.
    void deleteAndRemoveOnAnEmptyList()
    {
        Program program;
        program.window->ButtonClick(frmMain::ButtonRemoveSelected);
        QCOMPARE(program.status(), QStringLiteral("Ready"));
        program.window->ButtonClick(frmMain::ButtonViewInformation);
        QTest::mouseDClick(program.window->listView()->viewport(), Qt::LeftButton);
        QCOMPARE(program.status(), QStringLiteral("Ready"));
        QVERIFY(program.prompter.messages.isEmpty());
        QTest::keyClick(program.window->listView(), Qt::Key_Delete);
        QCOMPARE(program.status(), QStringLiteral("Showing 0 file(s)"));
    }

    // A refresh reads the listed files again and drops the row of one that cannot be read, here
    // b.nsf after its deletion. The rows below move up, so C's preview is then found at row 1.
    void refreshDropsFilesThatNoLongerRead()
    {
        Program program;
        const QString a = file(QStringLiteral("a.nsf"), "A");
        const QString b = file(QStringLiteral("b.nsf"), "B");
        const QString c = file(QStringLiteral("c.nsf"), "C");
        DropFiles(program, {a, b, c});
        QFile::remove(b);
        program.window->RefreshPreviews();
        QCOMPARE(program.paths(), QStringList({a, c}));
        QCOMPARE(program.list().PreviewAt(1), QStringLiteral("C .nsf"));
        QCOMPARE(program.status(), QStringLiteral("Showing 2 files"));
        // The index follows: the deleted file can be listed again once back.
        file(QStringLiteral("b.nsf"), "B");
        // If the index of listed paths still held b.nsf, this drop would be taken for a duplicate
        // and add nothing. It goes to the end of the list, not to its old place.
        DropFiles(program, {b});
        QCOMPARE(program.paths(), QStringList({a, c, b}));
    }

    void renameFromTheToolbar()
    {
        Program program;
        // Set before the drop, so the previews and the plan are made from this format from the
        // beginning.
        program.window->settings().Format = QStringLiteral("%T");
        const QString a = file(QStringLiteral("a.nsf"), "Renamed");
        DropFiles(program, {a});
        program.window->ButtonClick(frmMain::ButtonRename);
        QCOMPARE(FileNames(m_files->path()), QStringList({"Renamed.nsf"}));
        QCOMPARE(program.list().Count(), 0);
        QCOMPARE(program.status(), QStringLiteral("Ready"));
        QVERIFY(program.window->toolbar()->isEnabled());
        QVERIFY(program.window->listView()->isEnabled());
    }

    void toolbarAndListDisabledDuringABatch()
    {
        Program program;
        program.window->settings().Format = QStringLiteral("%T");
        // The first file wants the name Taken.nsf, which the second one still has when the batch
        // gets to it. That failure brings up a message in the middle of the batch.
        DropFiles(program, {file(QStringLiteral("a.nsf"), "Taken"),
                            file(QStringLiteral("Taken.nsf"), "Other")});
        bool toolbarEnabled = true;
        bool listEnabled = true;
        // The prompter calls this while the message is up, the one moment at which the test can
        // see the window during the batch. Both flags start true so that a call that never came
        // fails the test.
        program.prompter.onMessage = [&](const ScriptedPrompter::Message&) {
            toolbarEnabled = program.window->toolbar()->isEnabled();
            listEnabled = program.window->listView()->isEnabled();
        };
        program.window->ButtonClick(frmMain::ButtonRename);
        // One message, against two in planIsShownAndKeptCurrent, where "Don't show again" was
        // ticked and a summary followed the failure.
        QCOMPARE(program.prompter.messages.size(), 1);
        QVERIFY(!toolbarEnabled);
        QVERIFY(!listEnabled);
        QVERIFY(program.window->toolbar()->isEnabled());
        QVERIFY(program.window->isEnabled());
    }

    void escapeSavesLikeTheCloseBox()
    {
        QMap<QString, QString> byClose;
        QMap<QString, QString> byEscape;
        for (int way = 0; way < 2; ++way) {
            // Each way gets a configuration of its own, so the second start does not read what the
            // first one stored. Folder, size, position and column width are the same for both, and
            // any difference must come from the way of closing.
            ConfigSandbox config;
            QDir::setCurrent(m_files->path());
            {
                Program program;
                program.window->resize(700, 500);
                program.window->move(40, 30);
                program.window->listView()->setColumnWidth(0, 150);
                if (way == 0)
                    program.window->close();
                else
                    QTest::keyClick(program.window->listView(), Qt::Key_Escape);
                QVERIFY(!program.window->isVisible());
                // The store is let go and the Program destroyed at the end of this block, before
                // the ini file is read.
                program.store.reset();
            }
            (way == 0 ? byClose : byEscape) = StoredValues(config.iniFile());
        }
        QCOMPARE(byClose.size(), 20);
        QCOMPARE(byEscape, byClose);
        // Widths are stored in twips, 15 to the pixel: the column set to 150 pixels gives 150 * 15
        // = 2250.
        QCOMPARE(byClose.value(QStringLiteral("Columns")), QStringLiteral("2250"));
        QCOMPARE(byClose.value(QStringLiteral("WindowState")), QStringLiteral("0"));
    }

    // The toolbar takes the user's icon theme's pictures where it has them,
    // and the program's own for the rest.
    void toolbarTakesTheThemesPictures_data()
    {
        // The second column is the name the Settings button must end up with. It is empty when the
        // theme offers neither picture, and "configure" when it has both, since that name is tried
        // first.
        QTest::addColumn<QStringList>("themed");
        QTest::addColumn<QString>("settingsPicture");
        QTest::newRow("no theme pictures") << QStringList{} << QString();
        QTest::newRow("some") << QStringList{"list-add", "preferences-system", "help-about"}
                              << "preferences-system";
        QTest::newRow("configure before preferences-system")
            << QStringList{"list-add",  "list-remove",        "document-properties", "edit-rename",
                           "configure", "preferences-system", "help-about"}
            << "configure";
    }
    void toolbarTakesTheThemesPictures()
    {
        QFETCH(QStringList, themed);
        QFETCH(QString, settingsPicture);
        QTemporaryDir themes;
        const QString theme = themes.path() + QStringLiteral("/chiplore-test");
        QVERIFY(QDir().mkpath(theme + QStringLiteral("/48x48/actions")));
        // Qt needs index.theme to accept the folder as a theme. The Scalable type with sizes 8 to
        // 512 lets the one 48-pixel picture serve for the toolbar's size and for twice that size.
        QVERIFY(WriteFile(theme + QStringLiteral("/index.theme"),
                          "[Icon Theme]\nName=Chiplore test\nDirectories=48x48/actions\n\n"
                          "[48x48/actions]\nSize=48\nType=Scalable\nMinSize=8\nMaxSize=512\n"));
        QImage picture(48, 48, QImage::Format_ARGB32);
        // A single strong colour, so one pixel is enough to tell a theme picture from one of the
        // program's own.
        picture.fill(Qt::magenta);
        for (const QString& name : themed)
            QVERIFY(picture.save(theme + QStringLiteral("/48x48/actions/") + name
                                 + QStringLiteral(".png")));
        // The theme settings belong to the whole process, so the old ones are noted here and put
        // back at the end for the tests that follow.
        const QStringList oldPaths = QIcon::themeSearchPaths();
        const QString oldName = QIcon::themeName();
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(QStringLiteral("chiplore-test"));
        {
            Program program;
            // Positions 4 and 6 are separators. Undo and Play, at 9 and 10, are not compared here.
            const QList<QPair<int, QString>> buttons = {
                {1, "list-add"},    {2, "list-remove"},   {3, "document-properties"},
                {5, "edit-rename"}, {7, settingsPicture}, {8, "help-about"}};
            for (const auto& [index, name] : buttons) {
                const QIcon icon = program.window->toolbarAction(index)->icon();
                QVERIFY(!icon.isNull());
                // QIcon::name is filled only for an icon that came from the theme, so an empty
                // name stands for the program's own picture. In the row "some", position 1 must be
                // "list-add" and position 2, which the theme lacks, must have no name.
                const QString expected = themed.contains(name) ? name : QString();
                QCOMPARE(icon.name(), expected);
                // Drawn or themed, the picture is sharp at twice the scale.
                const QPixmap twice = icon.pixmap(QSize(20, 20), 2.0);
                // A 20 by 20 icon at scale 2 must give 40 by 40 real pixels, so pixel (20, 20) is
                // at its middle. It is magenta exactly when the picture came from the theme.
                QCOMPARE(twice.size(), QSize(40, 40));
                QCOMPARE(twice.toImage().pixelColor(20, 20) == QColor(Qt::magenta),
                         !expected.isEmpty());
            }
        }
        QIcon::setThemeSearchPaths(oldPaths);
        QIcon::setThemeName(oldName);
    }

    // With no size stored the window grows from the stored-size default to
    // show every toolbar button, and the first column a typical name.
    void firstStartShowsTheWholeProgram_data()
    {
        QTest::addColumn<StoreKeys>("keys");
        QTest::newRow("empty store") << StoreKeys{};
        // A width that is not a number must count as no size at all, and a position alone does not
        // stand in for a size either.
        QTest::newRow("a size that does not read") << StoreKeys{{"Width", "wide"}, {"Height", ""}};
        QTest::newRow("a position but no size") << StoreKeys{{"Left", "1500"}, {"Top", "900"}};
    }
    void firstStartShowsTheWholeProgram()
    {
        QFETCH(StoreKeys, keys);
        QVERIFY(m_config->writeStore(keys));
        Program program;
        QToolBar* toolbar = program.window->toolbar();
        const QRect frame = program.window->frameGeometry();
        // The default of 5000 by 4000 twips is 333 by 267 pixels at 15 twips to the pixel. The
        // width must have grown past that to fit the toolbar, while the height need only not be
        // smaller.
        QVERIFY2(frame.width() > qRound(5000 / 15.0), qPrintable(QString::number(frame.width())));
        QVERIFY(frame.height() >= qRound(4000 / 15.0));
        QVERIFY(toolbar->width() >= toolbar->sizeHint().width());
        // No overflow button, and every button shows in full.
        for (QToolButton* button : toolbar->findChildren<QToolButton*>()) {
            // The name Qt gives the button it shows when a toolbar's actions do not fit. The
            // button exists even when unused, so its visibility is what counts.
            if (button->objectName() == QLatin1String("qt_toolbar_ext_button"))
                QVERIFY(!button->isVisible());
        }
        // The positions of the real buttons, without the separators at 4 and 6. Each must lie
        // wholly inside the toolbar, since a visible button could still be cut off at the edge.
        for (int index : {1, 2, 3, 5, 7, 8, 9, 10}) {
            QWidget* button = toolbar->widgetForAction(program.window->toolbarAction(index));
            QVERIFY2(button && button->isVisible(), qPrintable(QString::number(index)));
            QVERIFY(toolbar->rect().contains(button->geometry()));
        }
        // The first column holds a typical name, the second its preview.
        ListView* view = program.window->listView();
        const QFontMetrics metrics = view->fontMetrics();
        const int name =
            metrics.horizontalAdvance(QStringLiteral("Paper Kingdoms - Saoirse Lind.nsf"));
        const int preview =
            metrics.horizontalAdvance(QStringLiteral("Paper Kingdoms - (Konami VRCVI).nsf"));
        // The first column needs room for its icon beside the text, so the icon's width is added
        // to the name's.
        QVERIFY2(view->columnWidth(0) >= name + view->iconSize().width(),
                 qPrintable(QString::number(view->columnWidth(0))));
        QVERIFY(view->header()->sectionSize(1) >= preview);
        // The first two columns together fill the viewport exactly, so whatever the first gains is
        // taken from the second.
        QCOMPARE(view->columnWidth(0) + view->header()->sectionSize(1), view->viewport()->width());

        // The size the user leaves is the one stored, and the next start keeps it.
        program.close();
        const QMap<QString, QString> stored = StoredValues(m_config->iniFile());
        // The frame's width is stored, not that of the area inside it, turned back into twips by
        // the factor of 15.
        QCOMPARE(stored.value(QStringLiteral("Width")).toDouble(), frame.width() * 15.0);
    }

    // With a size stored the window keeps it, narrow as it is, and splits
    // the columns by the stored rules.
    void storedSizeKeepsTheStoredRules()
    {
        QVERIFY(m_config->writeStore({{"Width", "5000"}, {"Height", "4000"}}));
        Program program;
        const int listWidth = program.window->listView()->width();
        const int first = program.window->listView()->columnWidth(0);
        // A third of the list less 90 twips, at 15 twips to the pixel here.
        QCOMPARE(program.window->TwipsPerPixel(), 15.0);
        // 90 twips are 6 pixels, so a list 330 pixels wide gets a first column of 330 / 3 - 6 =
        // 104. One pixel either way is allowed for rounding.
        QVERIFY2(qAbs(first - (listWidth / 3.0 - 6)) <= 1, qPrintable(QString::number(first)));
        const QRect frame = program.window->frameGeometry();
        QCOMPARE(frame.width(), qRound(5000 / 15.0));
        QCOMPARE(frame.height(), qRound(4000 / 15.0));
    }

    void startWithStoredPlacement()
    {
        // The stored numbers are multiples of 15, so they turn into whole pixels: 9000 gives 600,
        // 6000 gives 400 and 2400 gives 160. That is also why the same numbers can be expected
        // back at exit with nothing lost to rounding.
        QVERIFY(m_config->writeStore({{"Left", "1500"},
                                      {"Top", "3000"},
                                      {"Width", "9000"},
                                      {"Height", "6000"},
                                      {"Columns", "2400"}}));
        Program program;
        const QRect frame = program.window->frameGeometry();
        QCOMPARE(frame.width(), 600);
        QCOMPARE(frame.height(), 400);
        QCOMPARE(program.window->listView()->columnWidth(0), 160);
        // The preview column takes the rest of the width.
        QHeaderView* header = program.window->listView()->header();
        QCOMPARE(header->sectionSize(0) + header->sectionSize(1),
                 program.window->listView()->viewport()->width());
        program.close();
        const QMap<QString, QString> stored = StoredValues(m_config->iniFile());
        QCOMPARE(stored.value(QStringLiteral("Width")), QStringLiteral("9000"));
        QCOMPARE(stored.value(QStringLiteral("Height")), QStringLiteral("6000"));
        QCOMPARE(stored.value(QStringLiteral("Columns")), QStringLiteral("2400"));
    }

    void maximizedStateIsKeptWithoutThePlacement()
    {
        // A WindowState of 2 means maximized. Closing in that state must leave the placement
        // alone: the old Width stays 9000 instead of becoming the screen's width, and Left, which
        // was not stored before, is not added.
        QVERIFY(m_config->writeStore({{"Width", "9000"}, {"WindowState", "2"}}));
        Program program;
        QVERIFY(program.window->isMaximized());
        program.close();
        const QMap<QString, QString> stored = StoredValues(m_config->iniFile());
        QCOMPARE(stored.value(QStringLiteral("WindowState")), QStringLiteral("2"));
        QCOMPARE(stored.value(QStringLiteral("Width")), QStringLiteral("9000"));
        QVERIFY(!stored.contains(QStringLiteral("Left")));
    }
};

// The offscreen platform's own screen is 800 pixels wide, narrower than the
// toolbar with every button; the window is tested on a laptop's screen.
int main(int argc, char** argv)
{
    // Only the bare platform name is replaced; a value that already carries options, or names
    // another platform, is kept. The macro is a string literal that the compiler joins to the text
    // before it.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" CHIPLORE_LAPTOP_SCREEN);
    // The platform plugin is chosen while this object is built, so the variable has to be set
    // before it. The widgets made by the tests need it to exist first as well.
    QApplication app(argc, argv);
    TestMainWindow test;
    // Tells Qt Test where the test's source lies, which it uses when looking for test data files.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ui_mainwindow.moc"
