/*
 * Runs the list's jobs on real tune files in a temporary folder and compares what they report,
 * text by text and in order, with a table. A row names the job, whether two tunes are listed
 * beforehand and the events expected; one test body builds the same folder for the rows and picks
 * the call in a switch. The tunes listed beforehand go in through a separate recorder, so their
 * events stay out of the comparison. A last test runs the jobs with a plain JobProgress and checks
 * the row counts alone.
 */
#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "filelist/listjobs.h"
#include "filelist/renamer.h"
#include "settings/appsettings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// The title is what tells the tunes apart: with the format "%T" set below, it alone decides a
// row's new name.
NsfFields Tune(const QByteArray& title)
{
    NsfFields fields;
    fields.title = title;
    fields.artist = "Artist";
    return fields;
}

// Refresh and RefreshEmpty, like Rename and RenameEmpty, lead to the same call in the switch; what
// differs is the "listed" column of their rows.
enum class Run {
    AddSeveral,
    AddOne,
    AddNone,
    Drop,
    DropOfNoLocalFile,
    Folder,
    EmptyFolder,
    Refresh,
    RefreshEmpty,
    RemoveNone,
    Remove,
    Rename,
    RenameEmpty,
};

}  // namespace

// Lets Run be the type of a test data column. The macro has to stand outside every namespace and
// after the enum.
Q_DECLARE_METATYPE(Run)

// What each of the list's jobs tells the window, in the order the user sees
// it: the status line's texts, the input that is off meanwhile and the
// operations whose progress shows.
class TestListJobsOrder : public QObject {
    Q_OBJECT

private slots:
    void jobsTellTheWindowInOrder_data()
    {
        QTest::addColumn<Run>("run");
        QTest::addColumn<bool>("listed");  // a.nsf and b.nsf listed before
        QTest::addColumn<QStringList>("events");
        const QString working = QStringLiteral("status Working...");
        QTest::newRow("add files")
            << Run::AddSeveral << false
            << QStringList{working, "begin 2", "end", "status Showing 2 files"};
        // A one-file answer takes no turn.
        QTest::newRow("add one file")
            << Run::AddOne << false << QStringList{working, "status Showing 1 files"};
        // A cancelled dialog arrives as an empty list of files. The job then says nothing at all,
        // not even "Working...", so an older status text stays.
        QTest::newRow("add, dialog cancelled") << Run::AddNone << false << QStringList{};
        QTest::newRow("drop") << Run::Drop << false << QStringList{working,
                                                                   "window off",
                                                                   "begin 2",
                                                                   "end",
                                                                   "status Showing 2 file(s)",
                                                                   "window on"};
        QTest::newRow("drop of no local file") << Run::DropOfNoLocalFile << false << QStringList{};
        // The walk is one operation around the drop of the four files it
        // found, of which three are tunes.
        QTest::newRow("folder") << Run::Folder << false
                                << QStringList{working,      "window off",
                                               "begin 0",    working,
                                               "window off", "begin 4",
                                               "end",        "status Showing 3 file(s)",
                                               "window on",  "end"};
        // Unlike a walk that finds files, no drop is nested here: one "window off" is met by one
        // "window on", and the status comes after "end".
        QTest::newRow("empty folder")
            << Run::EmptyFolder << false
            << QStringList{working,    "window off", "begin 0", "end", "status Showing 0 file(s)",
                           "window on"};
        QTest::newRow("refresh") << Run::Refresh << true
                                 << QStringList{"toolbar and list off", "begin 2", "end",
                                                "toolbar and list on", "status Showing 2 files"};
        QTest::newRow("refresh of an empty list")
            << Run::RefreshEmpty << false << QStringList{"status Showing 0 files"};
        QTest::newRow("remove, none selected")
            << Run::RemoveNone << true << QStringList{"status Showing 2 file(s)"};
        QTest::newRow("remove") << Run::Remove << true << QStringList{"status Showing 0 file(s)"};
        QTest::newRow("rename") << Run::Rename << true << QStringList{"toolbar and list off",
                                                                      working,
                                                                      "begin 2",
                                                                      "end",
                                                                      "status Ready",
                                                                      "toolbar and list on"};
        // An empty list makes a rename silent, while a refresh of an empty list still sends its
        // count.
        QTest::newRow("rename of an empty list") << Run::RenameEmpty << false << QStringList{};
    }
    void jobsTellTheWindowInOrder()
    {
        QFETCH(Run, run);
        QFETCH(bool, listed);
        QFETCH(QStringList, events);
        QTemporaryDir dir;
        const QString a = MakeNsfFile(dir.path(), QStringLiteral("a.nsf"), Tune("A"));
        const QString b = MakeNsfFile(dir.path(), QStringLiteral("b.nsf"), Tune("B"));
        // With sub/c.nsf and notes.txt the walk meets a.nsf, b.nsf, c.nsf and the text file:
        // "begin 4", but 3 files shown. The folder "empty" adds nothing to either number.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        MakeNsfFile(dir.path() + QStringLiteral("/sub"), QStringLiteral("c.nsf"), Tune("C"));
        QVERIFY(WriteFile(dir.path() + QStringLiteral("/notes.txt"), "not a tune"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("empty")));

        AppSettings settings;
        settings.Format = QStringLiteral("%T");
        FileList list(settings, RealFileSystem());
        if (listed) {
            // A recorder of its own, so that "jobs" starts with no events when the job under test
            // begins.
            TestListJobs before;
            DropFiles(before, list, {a, b});
            QCOMPARE(list.Count(), 2);
        }
        TestListJobs jobs;
        ScriptedPrompter prompter;
        switch (run) {
        case Run::AddSeveral: jobs.AddFiles(list, {a, b}); break;
        case Run::AddOne: jobs.AddFiles(list, {a}); break;
        case Run::AddNone: jobs.AddFiles(list, {}); break;
        case Run::Drop: DropFiles(jobs, list, {a, b}); break;
        case Run::DropOfNoLocalFile: {
            QMimeData mime;
            // A web address in the drop data has no local path, so nothing is left to add although
            // the drop holds one URL.
            mime.setUrls({QUrl(QStringLiteral("https://example.org/a.nsf"))});
            jobs.AddDroppedFiles(list, &mime);
            break;
        }
        case Run::Folder: jobs.AddTree(list, {QFile::encodeName(dir.path())}); break;
        case Run::EmptyFolder:
            jobs.AddTree(list, {QFile::encodeName(dir.path() + QStringLiteral("/empty"))});
            break;
        case Run::Refresh:
        case Run::RefreshEmpty: jobs.RefreshPreviews(list); break;
        case Run::RemoveNone: jobs.RemoveSelected(list, {}); break;
        // Row numbers out of order and with a repeat: both rows must go, and the second 1 must not
        // remove or count anything more.
        case Run::Remove: jobs.RemoveSelected(list, {1, 0, 1}); break;
        case Run::Rename:
        case Run::RenameEmpty: jobs.RenameFiles(list, settings, prompter, RealFileSystem()); break;
        }
        QCOMPARE(jobs.events, events);
        // Covers the rename rows: a plain run reports through the events and shows no message to
        // answer.
        QVERIFY(prompter.messages.isEmpty());
    }

    void aJobNeedsNoOneListening()
    {
        // Run without a window: nothing shown, the rows all the same.
        QTemporaryDir dir;
        const QString a = MakeNsfFile(dir.path(), QStringLiteral("a.nsf"), Tune("A"));
        AppSettings settings;
        FileList list(settings, RealFileSystem());
        JobProgress progress;
        AddJob add(list);
        // The same path twice gives one row, so duplicates within a single call are dropped too.
        add.AddFiles({a, a}, progress);
        QCOMPARE(list.Count(), 1);
        RefreshJob refresh(list);
        refresh.RefreshPreviews(progress);
        QCOMPARE(list.Count(), 1);
        RemoveJob remove(list);
        // The argument holds row numbers, not paths; 0 is the one row left after the refresh.
        remove.RemoveSelected({0});
        QCOMPARE(list.Count(), 0);
    }
};

// No GUI application is started, so the test runs without a display.
QTEST_GUILESS_MAIN(TestListJobsOrder)
#include "tst_listjobs.moc"
