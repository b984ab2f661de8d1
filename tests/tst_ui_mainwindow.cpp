#include "app/listview.h"
#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace chiplore;
using namespace chiplore::test;

namespace {

NsfFields Titled(const QByteArray& title)
{
    NsfFields fields;
    fields.title = title;
    return fields;
}

// A started program: the settings sandbox, the store and the main window.
struct Program {
    Program() : store(std::make_unique<QSettingsStore>()), window(std::make_unique<frmMain>(prompter, *store, RealFileSystem()))
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    QString status() const { return window->statusLabel()->text(); }
    FileList& list() { return window->fileList(); }
    QStringList paths()
    {
        QStringList all;
        for (int i = 0; i < list().Count(); ++i)
            all.append(list().PathAt(i));
        return all;
    }
    // Closes the window and writes the store to disk.
    void close()
    {
        window->close();
        store.reset();
    }

    ScriptedPrompter prompter;
    std::unique_ptr<QSettingsStore> store;
    std::unique_ptr<frmMain> window;
};

void Drop(QWidget* target, const QMimeData& mime)
{
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

void DropFiles(Program& program, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    Drop(program.window->listView()->viewport(), mime);
}

QMap<QString, QString> StoredValues(const QString& iniFile)
{
    QSettings raw(iniFile, QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("Quavermill"));
    QMap<QString, QString> values;
    for (const QString& key : raw.childKeys())
        values.insert(key, raw.value(key).toString());
    return values;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir* m_files = nullptr;
    ConfigSandbox* m_config = nullptr;
    QString m_startDir;

    QString file(const QString& name, const QByteArray& title = "Tune")
    {
        return MakeNsfFile(m_files->path(), name, Titled(title));
    }

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void init()
    {
        m_files = new QTemporaryDir;
        m_config = new ConfigSandbox;
        QDir::setCurrent(m_startDir);
    }
    void cleanup()
    {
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
        QCOMPARE(program.list().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Current Filename"));
        QCOMPARE(program.list().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Preview"));
        QVERIFY(program.window->listView()->isColumnHidden(FileList::PathColumn));
    }

    void toolbarPositions()
    {
        Program program;
        const QStringList captions = {"Add files", "Remove selected", "View information", QString(),
                                      "Rename", QString(), "Settings", "About", "Undo rename"};
        for (int index = 1; index <= 9; ++index) {
            QAction* action = program.window->toolbarAction(index);
            QVERIFY(action);
            QCOMPARE(action->isSeparator(), captions[index - 1].isEmpty());
            QCOMPARE(action->text(), captions[index - 1]);
            QCOMPARE(action->icon().isNull(), captions[index - 1].isEmpty());
        }
        QVERIFY(!program.window->toolbarAction(10));
        QCOMPARE(program.window->toolbarAction(9)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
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
    void addThroughTheOpenDialog()
    {
        QFETCH(int, files);
        Program program;
        QStringList picked;
        for (int i = 0; i < files; ++i)
            picked.append(file(QStringLiteral("pick%1.nsf").arg(i), "Tune " + QByteArray::number(i)));
        program.prompter.openAnswers.push_back(picked);
        program.window->toolbarAction(frmMain::ButtonAddFiles)->trigger();
        QCOMPARE(program.prompter.openTitles, QStringList({"Add NSF Files"}));
        QCOMPARE(program.paths(), picked);
        QCOMPARE(program.status(), QStringLiteral("Showing %1 files").arg(files));
        QCOMPARE(program.list().CurrentNameAt(0), QStringLiteral("pick0.nsf"));
        QCOMPARE(program.list().PreviewAt(0), QStringLiteral("Tune 0 .nsf"));
        // The dialog's folder is remembered as the last folder.
        QCOMPARE(QDir::currentPath(), QDir(m_files->path()).canonicalPath());
        program.close();
        QCOMPARE(StoredValues(m_config->iniFile()).value(QStringLiteral("LastDir")),
                 QDir(m_files->path()).canonicalPath());
    }

    void cancelledOpenDialogChangesNothing()
    {
        Program program;
        program.window->ButtonClick(frmMain::ButtonAddFiles);
        QCOMPARE(program.prompter.openTitles.size(), 1);
        QCOMPARE(program.status(), QStringLiteral("Ready"));
        QCOMPARE(program.list().Count(), 0);
    }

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
        QTest::keyClick(program.window->listView(), Qt::Key_Insert, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(program.paths(), QStringList({one}));
    }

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

        // The window is disabled while the drop is worked through.
        bool enabledDuringDrop = true;
        QTimer::singleShot(0, program.window.get(), [&] { enabledDuringDrop = program.window->isEnabled(); });
        DropFiles(program, {c, text, a, sub, missing, b, a});
        QCOMPARE(program.paths(), QStringList({c, a, b}));
        QCOMPARE(program.status(), QStringLiteral("Showing 3 file(s)"));
        QVERIFY(!enabledDuringDrop);
        QVERIFY(program.window->isEnabled());

        // Dropping a listed file again adds nothing but shows the count.
        program.window->SetStatusText(QStringLiteral("Ready"));
        DropFiles(program, {b});
        QCOMPARE(program.list().Count(), 3);
        QCOMPARE(program.status(), QStringLiteral("Showing 3 file(s)"));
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
        if (kind == QLatin1String("text"))
            mime.setText(file(QStringLiteral("a.nsf")));
        else
            mime.setUrls({QUrl(QStringLiteral("https://example.org/a.nsf"))});
        bool enabledDuringDrop = true;
        QTimer::singleShot(0, program.window.get(), [&] { enabledDuringDrop = program.window->isEnabled(); });
        Drop(program.window->listView()->viewport(), mime);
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
        selection->select(program.list().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(program.list().index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(program.paths(), paths.mid(1, 3));
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(program.list().CurrentNameAt(row), QStringLiteral("f%1.nsf").arg(row + 2));
            QCOMPARE(program.list().PreviewAt(row), QStringLiteral("Title %1 .nsf").arg(row + 2));
            QCOMPARE(program.list().data(program.list().index(row, 0)).toString(), QStringLiteral("f%1.nsf").arg(row + 2));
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
        QCOMPARE(list.PlanAt(0), PlanState::Rename);
        QCOMPARE(list.PlanAt(2), PlanState::Duplicate);
        QCOMPARE(list.PlanAt(3), PlanState::Taken);
        const QModelIndex renamed = list.index(0, FileList::PreviewColumn);
        const QModelIndex taken = list.index(3, FileList::PreviewColumn);
        QVERIFY(!list.data(renamed, Qt::DecorationRole).isValid());
        QVERIFY(!list.data(renamed, Qt::ForegroundRole).isValid());
        QVERIFY(!list.data(taken, Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(list.data(taken, Qt::ForegroundRole).isValid());
        QCOMPARE(list.data(renamed, Qt::ToolTipRole).toString(), QStringLiteral("Will be renamed to 'Alpha .nsf'."));
        QCOMPARE(list.data(taken, Qt::ToolTipRole).toString(),
                 QStringLiteral("Will not be renamed: another file in its folder already has the name 'Held .nsf'."));
        QVERIFY(list.data(list.index(2, FileList::PreviewColumn), Qt::ToolTipRole).toString().contains(QStringLiteral("first")));

        // A removal: the duplicate's name is free again.
        QItemSelectionModel* selection = program.window->listView()->selectionModel();
        selection->select(list.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        program.window->ButtonClick(frmMain::ButtonRemoveSelected);
        QCOMPARE(list.PlanAt(1), PlanState::Rename);
        QCOMPARE(program.window->planLabel()->text(), QStringLiteral("1 will not be renamed"));

        // A refresh, after the name in the way went.
        QVERIFY(QFile::remove(held));
        list.RefreshPreviews();
        QCOMPARE(program.window->planLabel()->text(), QString());

        // A rename: the row left behind says why.
        QVERIFY(WriteFile(held, "not an NSF file"));
        program.prompter.checkDontShowAgain = [](int) { return true; };
        program.window->ButtonClick(frmMain::ButtonRename);
        QCOMPARE(program.paths(), QStringList({d}));
        QCOMPARE(program.window->planLabel()->text(), QStringLiteral("1 will not be renamed"));
        QCOMPARE(program.prompter.messages.size(), 2);  // the one failure, then the summary
        QCOMPARE(program.prompter.messages[1].text,
                 QStringLiteral("1 file could not be renamed. It stays in the list; its tooltip says why."));
        QVERIFY(list.data(list.index(0, FileList::PreviewColumn), Qt::ToolTipRole)
                    .toString()
                    .endsWith(QStringLiteral("The last rename left it: The name 'Held .nsf' is already in use in this folder.")));
        QCOMPARE(program.status(), QStringLiteral("Ready"));
    }

    void undoRenamesBackAndListsAgain()
    {
        Program program;
        const QString a = file(QStringLiteral("a.nsf"), "Alpha");
        const QString b = file(QStringLiteral("b.nsf"), "Beta");
        const QString c = file(QStringLiteral("c.nsf"), "Gamma");
        DropFiles(program, {a, b, c});
        program.window->ButtonClick(frmMain::ButtonRename);
        QCOMPARE(program.list().Count(), 0);
        QCOMPARE(FileNames(m_files->path()), QStringList({"Alpha .nsf", "Beta .nsf", "Gamma .nsf"}));
        QVERIFY(QFile::remove(m_files->path() + QStringLiteral("/Beta .nsf")));

        QTest::keyClick(program.window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(FileNames(m_files->path()), QStringList({"a.nsf", "c.nsf"}));
        QCOMPARE(program.paths(), QStringList({a, c}));
        QCOMPARE(program.status(), QStringLiteral("Showing 2 files"));
        QCOMPARE(program.prompter.messages.size(), 1);
        QCOMPARE(program.prompter.messages[0].title, QStringLiteral("Undo rename"));
        QCOMPARE(program.prompter.messages[0].text,
                 QStringLiteral("This file was left alone:\n\n'%1/Beta .nsf': It is gone.").arg(m_files->path()));

        // Nothing is left to undo.
        program.window->ButtonClick(frmMain::ButtonUndo);
        QCOMPARE(program.prompter.messages.size(), 2);
        QCOMPARE(program.prompter.messages[1].text, QStringLiteral("There is no rename to undo."));
        QCOMPARE(FileNames(m_files->path()), QStringList({"a.nsf", "c.nsf"}));
    }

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

    void refreshDropsFilesThatNoLongerRead()
    {
        Program program;
        const QString a = file(QStringLiteral("a.nsf"), "A");
        const QString b = file(QStringLiteral("b.nsf"), "B");
        const QString c = file(QStringLiteral("c.nsf"), "C");
        DropFiles(program, {a, b, c});
        QFile::remove(b);
        program.list().RefreshPreviews();
        QCOMPARE(program.paths(), QStringList({a, c}));
        QCOMPARE(program.list().PreviewAt(1), QStringLiteral("C .nsf"));
        QCOMPARE(program.status(), QStringLiteral("Showing 2 files"));
        // The index follows: the deleted file can be listed again once back.
        file(QStringLiteral("b.nsf"), "B");
        DropFiles(program, {b});
        QCOMPARE(program.paths(), QStringList({a, c, b}));
    }

    void renameFromTheToolbar()
    {
        Program program;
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
        DropFiles(program, {file(QStringLiteral("a.nsf"), "Taken"), file(QStringLiteral("Taken.nsf"), "Other")});
        bool toolbarEnabled = true;
        bool listEnabled = true;
        program.prompter.onMessage = [&](const ScriptedPrompter::Message&) {
            toolbarEnabled = program.window->toolbar()->isEnabled();
            listEnabled = program.window->listView()->isEnabled();
        };
        program.window->ButtonClick(frmMain::ButtonRename);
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
                program.store.reset();
            }
            (way == 0 ? byClose : byEscape) = StoredValues(config.iniFile());
        }
        QCOMPARE(byClose.size(), 18);
        QCOMPARE(byEscape, byClose);
        QCOMPARE(byClose.value(QStringLiteral("Columns")), QStringLiteral("2250"));
        QCOMPARE(byClose.value(QStringLiteral("WindowState")), QStringLiteral("0"));
    }

    void firstStartSplitsTheColumns()
    {
        Program program;
        const int listWidth = program.window->listView()->width();
        const int first = program.window->listView()->columnWidth(0);
        // A third of the list less 90 twips, at 15 twips to the pixel here.
        QCOMPARE(program.window->TwipsPerPixel(), 15.0);
        QVERIFY2(qAbs(first - (listWidth / 3.0 - 6)) <= 1, qPrintable(QString::number(first)));
        const QRect frame = program.window->frameGeometry();
        QCOMPARE(frame.width(), qRound(5000 / 15.0));
        QCOMPARE(frame.height(), qRound(4000 / 15.0));
    }

    void startWithStoredPlacement()
    {
        QVERIFY(m_config->writeStore({{"Left", "1500"}, {"Top", "3000"}, {"Width", "9000"}, {"Height", "6000"},
                                      {"Columns", "2400"}}));
        Program program;
        const QRect frame = program.window->frameGeometry();
        QCOMPARE(frame.width(), 600);
        QCOMPARE(frame.height(), 400);
        QCOMPARE(program.window->listView()->columnWidth(0), 160);
        // The preview column takes the rest of the width.
        QHeaderView* header = program.window->listView()->header();
        QCOMPARE(header->sectionSize(0) + header->sectionSize(1), program.window->listView()->viewport()->width());
        program.close();
        const QMap<QString, QString> stored = StoredValues(m_config->iniFile());
        QCOMPARE(stored.value(QStringLiteral("Width")), QStringLiteral("9000"));
        QCOMPARE(stored.value(QStringLiteral("Height")), QStringLiteral("6000"));
        QCOMPARE(stored.value(QStringLiteral("Columns")), QStringLiteral("2400"));
    }

    void maximizedStateIsKeptWithoutThePlacement()
    {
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

QTEST_MAIN(TestMainWindow)
#include "tst_ui_mainwindow.moc"
