// Whole folders into the list: "Add folder" and folders on the command
// line, on real trees of files in temporary folders.

#include "app/listview.h"
#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "common/jobprogress.h"
#include "common/paths.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

QByteArray Bytes(const QString& path)
{
    return QFile::encodeName(path);
}

QList<QByteArray> ListedPaths(FileList& list)
{
    QList<QByteArray> paths;
    for (int row = 0; row < list.Count(); ++row)
        paths.append(list.PathAt(row));
    return paths;
}

bool MakeFolder(const QString& path)
{
    return QDir().mkpath(path);
}

// A disk on which listing a folder takes a while, as on a slow network mount.
class SlowFolders final : public FileSystem {
public:
    bool ListFolder(const QByteArray& folder, bool followLink,
                    const std::function<void(QByteArrayView, bool)>& onEntry) override
    {
        QThread::msleep(PacedSteps::PaceMs + 4);
        return FileSystem::ListFolder(folder, followLink, onEntry);
    }
};

}  // namespace

class TestFolders : public QObject {
    Q_OBJECT

private slots:
    void addFolderTakesTheTreeByTheRulesOfADrop()
    {
        Desk desk;
        const QString root = desk.dir.path() + QStringLiteral("/collection");
        const QString outside = desk.dir.path() + QStringLiteral("/elsewhere");
        QVERIFY(MakeFolder(root + "/sub/deeper") && MakeFolder(root + "/.hidden-folder")
                && MakeFolder(outside));
        const QString a = MakeNsfFile(root, "a.nsf", Titled("A"));
        const QString b = MakeNsfFile(root, "b.nsf", Titled("B"));
        const QString c = MakeNsfFile(root + "/sub", "c.nsf", Titled("C"));
        const QString d = MakeNsfFile(root + "/sub/deeper", "d.nsf", Titled("D"));
        MakeNsfFile(root, ".hidden.nsf", Titled("Hidden"));
        MakeNsfFile(root + "/.hidden-folder", "e.nsf", Titled("E"));
        QVERIFY(WriteFile(root + "/notes.txt", "not an NSF file"));
        QVERIFY(WriteFile(root + "/fake.nsf", "NESM but not really"));
        MakeNsfFile(outside, "f.nsf", Titled("F"));
        const QString linkedFile = MakeNsfFile(outside, "g.nsf", Titled("G"));
        // A link to a folder is not a way into it; a link to a file is
        // listed as a drop lists it.
        QVERIFY(QFile::link(outside, root + "/link-to-folder"));
        QVERIFY(QFile::link(linkedFile, root + "/link-to-file.nsf"));
        // Listed before: it keeps its place and is not listed twice.
        DropFiles(desk.program, {b});

        desk.prompter.folderAnswers.push_back(root);
        desk.window.addFolderAction()->trigger();
        QCOMPARE(desk.prompter.folderTitles, QStringList{"Add NSF Folder"});
        const QList<QByteArray> expected = {Bytes(b), Bytes(a), Bytes(root + "/link-to-file.nsf"),
                                            Bytes(c), Bytes(d)};
        QCOMPARE(ListedPaths(desk.program.list()), expected);
        QCOMPARE(desk.program.status(), QStringLiteral("Showing 5 file(s)"));
        QVERIFY(desk.window.isEnabled() && desk.window.listView()->isEnabled());
        // Again: everything is listed already. The folder is where the next
        // dialog opens.
        desk.prompter.folderAnswers.push_back(root);
        desk.window.addFolderAction()->trigger();
        QCOMPARE(ListedPaths(desk.program.list()), expected);
        QCOMPARE(desk.prompter.folderStarts.size(), 2);
        QCOMPARE(desk.prompter.folderStarts[1], root);

        // Cancelled: nothing changes, the status line neither.
        desk.window.addFolderAction()->trigger();
        QCOMPARE(desk.program.status(), QStringLiteral("Showing 5 file(s)"));
    }

    void aFolderNamedThroughALinkIsWalked()
    {
        Desk desk;
        const QString real = desk.dir.path() + QStringLiteral("/real");
        QVERIFY(MakeFolder(real));
        MakeNsfFile(real, "x.nsf", Titled("X"));
        const QString link = desk.dir.path() + QStringLiteral("/shortcut");
        QVERIFY(QFile::link(real, link));
        desk.program.window->AddTree({Bytes(link)});
        QCOMPARE(ListedPaths(desk.program.list()), QList<QByteArray>{Bytes(link + "/x.nsf")});
    }

    void theCommandLineTakesFoldersInTheirPlace()
    {
        // What the program does with its arguments: files and folders, in
        // the order given, each folder's files in its place.
        Desk desk;
        const QString folder = desk.dir.path() + QStringLiteral("/folder");
        QVERIFY(MakeFolder(folder));
        const QString first = MakeNsfFile(desk.dir.path(), "first.nsf", Titled("1"));
        const QString inside = MakeNsfFile(folder, "inside.nsf", Titled("2"));
        const QString last = MakeNsfFile(desk.dir.path(), "last.nsf", Titled("3"));
        desk.program.window->AddTree(
            {Bytes(first), Bytes(folder), Bytes(inside), Bytes(last), "/no/such/folder"});
        QCOMPARE(ListedPaths(desk.program.list()),
                 QList<QByteArray>({Bytes(first), Bytes(inside), Bytes(last)}));
        QCOMPARE(desk.program.status(), QStringLiteral("Showing 3 file(s)"));
    }

    void twentyThousandFilesSortedAndRenamedInTheShownOrder()
    {
        Desk desk;
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString root = desk.dir.path() + QStringLiteral("/big");
        const int folders = 20;
        const int perFolder = 1000;
        for (int f = 0; f < folders; ++f) {
            const QString folder = root + QStringLiteral("/f%1").arg(f, 2, 10, QLatin1Char('0'));
            QVERIFY(MakeFolder(folder));
            for (int i = 0; i < perFolder; ++i) {
                const QByteArray title = "T" + QByteArray::number(f * perFolder + i);
                QVERIFY(WriteFileAt(Bytes(folder) + "/tune" + QByteArray::number(i) + ".nsf",
                                    MakeNsf(Titled(title))));
            }
        }
        // A name that is not UTF-8 (Latin-1 "café"), and two files of one
        // folder that both get the name "Same .nsf".
        const QByteArray latin1 = Bytes(root) + "/f07/caf\xe9.nsf";
        QVERIFY(WriteFileAt(latin1, MakeNsf(Titled("Latin"))));
        const QByteArray early = Bytes(root) + "/f00/aaa.nsf";
        const QByteArray late = Bytes(root) + "/f00/zzz.nsf";
        NsfFields same = Titled("Same");
        same.artist = "early";
        QVERIFY(WriteFileAt(early, MakeNsf(same)));
        same.artist = "late";
        QVERIFY(WriteFileAt(late, MakeNsf(same)));

        desk.prompter.folderAnswers.push_back(root);
        desk.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&desk.window));
        QTest::keyClick(desk.window.listView(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        FileList& list = desk.program.list();
        QVERIFY(WaitForPlan(list));
        const int total = folders * perFolder + 3;
        QCOMPARE(list.Count(), total);
        QVERIFY(list.IsListed(latin1));
        QVERIFY(list.IsListed(early) && list.IsListed(late));
        // Each folder in the order of its names' bytes: "aaa" before "tune0".
        QCOMPARE(list.PathAt(0), early);
        QCOMPARE(desk.program.status(), QStringLiteral("Showing 20003 file(s)"));
        QCOMPARE(list.PlanAt(1 + perFolder), Outcome::Duplicate);  // zzz, after f00's tunes

        // Sorted by the current name, the other way round: zzz comes first
        // and takes the name.
        QHeaderView* header = desk.window.listView()->header();
        const QPoint onName(header->sectionViewportPosition(FileList::CurrentFilenameColumn) + 5,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onName);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onName);
        QCOMPARE(header->sortIndicatorSection(), int(FileList::CurrentFilenameColumn));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(WaitForPlan(list));
        QCOMPARE(list.PathAt(0), late);
        QCOMPARE(list.PlanAt(0), Outcome::Renamed);
        const int earlyRow = [&] {
            for (int row = 0; row < list.Count(); ++row)
                if (list.PathAt(row) == early)
                    return row;
            return -1;
        }();
        QCOMPARE(list.PlanAt(earlyRow), Outcome::Duplicate);

        desk.prompter.checkDontShowAgain = [](int) { return true; };
        QTest::keyClick(desk.window.listView(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(WaitForPlan(list));
        // The batch went down the list as it was shown.
        QCOMPARE(ListedPaths(list), QList<QByteArray>{early});
        QCOMPARE(ReadFileAt(Bytes(root) + "/f00/Same .nsf"), MakeNsf([] {
                     NsfFields fields = Titled("Same");
                     fields.artist = "late";
                     return fields;
                 }()));
        QCOMPARE(ReadFileAt(Bytes(root) + "/f07/Latin .nsf"), MakeNsf(Titled("Latin")));
        QCOMPARE(EntryNames(Bytes(root) + "/f19").size(), perFolder);
        QVERIFY(QFile::exists(root + "/f19/T19999 .nsf"));
        QCOMPARE(desk.window.planLabel()->text(), QStringLiteral("Renamed 20,002 \u00b7 1 stay"));
        QLocale::setDefault(before);
    }

    void stopEndsAFolderWalk()
    {
        ConfigSandbox sandbox;
        QTemporaryDir dir;
        SlowFolders disk;
        QSettingsStore store;
        ScriptedPrompter prompter;
        frmMain window(prompter, store, disk);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString root = dir.path() + QStringLiteral("/tree");
        for (int f = 0; f < 30; ++f) {
            QVERIFY(MakeFolder(root + QStringLiteral("/f%1").arg(f)));
            MakeNsfFile(root + QStringLiteral("/f%1").arg(f), "t.nsf", Titled("T"));
        }
        // The walk is made long at its first turn; Stop is clicked as soon
        // as the progress shows.
        bool slept = false;
        bool busyBar = false;
        QTimer poll;
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!slept) {
                slept = true;
                QThread::msleep(frmMain::ProgressDelayMs + 50);
                return;
            }
            if (!window.progressBar()->isVisible())
                return;
            busyBar = window.progressBar()->maximum() == 0;
            QTest::mouseClick(window.stopButton(), Qt::LeftButton);
            poll.stop();
        });
        poll.start();
        window.AddTree({Bytes(root)});
        poll.stop();
        // Stopped in the walk, before any file was added.
        QVERIFY(busyBar);
        QCOMPARE(window.fileList().Count(), 0);
        QCOMPARE(window.statusLabel()->text(), QStringLiteral("Showing 0 file(s)"));
        QVERIFY(!window.progressBar()->isVisible());
        QVERIFY(window.listView()->isEnabled() && window.toolbar()->isEnabled());
        // A second try takes the whole tree.
        window.AddTree({Bytes(root)});
        QCOMPARE(window.fileList().Count(), 30);
    }
};

QTEST_MAIN(TestFolders)
#include "tst_ui_folders.moc"
