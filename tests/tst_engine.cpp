// The plan is what runs: for folders where the disk has its own ideas (a
// read-only mount, a path longer than the system's PATH_MAX, an exFAT card
// that ignores letter case), the plan of a batch, `chiplore-cli rename
// --dry-run` and the batch itself agree, row by row and in exit status.

#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "filelist/renamer.h"
#include "rename/planner.h"
#include "settings/appsettings.h"
#include "support/mounts.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QThread>
#include <QtTest>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef CHIPLORE_CLI
#error "CHIPLORE_CLI must name the chiplore-cli binary"
#endif

using namespace chiplore;
using namespace chiplore::test;

namespace {

// One chiplore-cli run with settings and journal folders of its own.
struct CliRun {
    int status = -1;
    QList<QByteArray> lines;  // stdout, one per file
    QByteArray err;
};

CliRun RunCli(const QList<QByteArray>& args)
{
    static QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/state"));
    process.setProcessEnvironment(env);
    QStringList arguments;
    for (const QByteArray& arg : args)
        arguments.append(QFile::decodeName(arg));
    process.start(QStringLiteral(CHIPLORE_CLI), arguments);
    CliRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = process.readAllStandardOutput().split('\n');
    if (!run.lines.isEmpty() && run.lines.last().isEmpty())
        run.lines.removeLast();
    run.err = process.readAllStandardError();
    return run;
}

// The state column of each line, with the run's "renamed" said as the
// plan says it.
QList<QByteArray> States(const CliRun& run)
{
    QList<QByteArray> states;
    for (const QByteArray& line : run.lines) {
        const QByteArray state = line.left(line.indexOf('\t'));
        states.append(state == "renamed" ? QByteArray("rename") : state);
    }
    return states;
}

// A chain of folders, each name 200 bytes, made relative to the one above:
// its full path is longer than PATH_MAX, which no path-based call takes.
// Removed again, from the inside out, through descriptors.
class DeepFolder {
public:
    DeepFolder()
    {
        int fd = ::open(QFile::encodeName(m_top.path()).constData(), O_DIRECTORY | O_CLOEXEC);
        m_path = QFile::encodeName(m_top.path()) + '/';
        for (int level = 0; fd >= 0 && m_path.size() <= PATH_MAX + 200; ++level) {
            const QByteArray name = QByteArray::number(level) + QByteArray(200, 'd');
            m_names.append(name);
            const int next = ::mkdirat(fd, name.constData(), 0755) == 0
                                 ? ::openat(fd, name.constData(), O_DIRECTORY | O_CLOEXEC)
                                 : -1;
            ::close(fd);
            fd = next;
            m_path += name + '/';
        }
        m_fd = fd;
    }
    ~DeepFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        const int top = ::open(QFile::encodeName(m_top.path()).constData(), O_DIRECTORY);
        if (top >= 0)
            RemoveTree(top, m_names, 0);
        if (top >= 0)
            ::close(top);
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    bool made() const { return m_fd >= 0; }
    // The deepest folder's full path, with a trailing separator.
    QByteArray path() const { return m_path; }
    bool Write(const QByteArray& name, const QByteArray& bytes) const
    {
        const int fd =
            ::openat(m_fd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        return ::close(fd) == 0 && written;
    }
    QList<QByteArray> Names() const { return EntryNamesAt(m_fd); }

private:
    static void RemoveTree(int fd, const QList<QByteArray>& names, int level)
    {
        if (level >= names.size())
            return;
        const int inner = ::openat(fd, names[level].constData(), O_DIRECTORY | O_CLOEXEC);
        if (inner < 0)
            return;
        RemoveTree(inner, names, level + 1);
        if (DIR* dir = ::fdopendir(::dup(inner))) {
            while (const dirent* entry = ::readdir(dir)) {
                if (entry->d_type == DT_REG)
                    ::unlinkat(inner, entry->d_name, 0);
            }
            ::closedir(dir);
        }
        ::close(inner);
        ::unlinkat(fd, names[level].constData(), AT_REMOVEDIR);
    }

    QTemporaryDir m_top;
    QByteArray m_path;
    QList<QByteArray> m_names;
    int m_fd = -1;
};

struct Fixture {
    Fixture() { settings.Format = QStringLiteral("%T"); }

    // The plan of the list, as the window shows it.
    QList<Outcome> Plan() const
    {
        QList<Outcome> states;
        for (int i = 0; i < list.Count(); ++i)
            states.append(list.PlanAt(i));
        return states;
    }
    QList<Outcome> Run()
    {
        std::vector<RenameOutcome> outcomes;
        RenameOptions options;
        options.outcomes = &outcomes;
        jobs.RenameFiles(list, settings, prompter, RealFileSystem(), options);
        QList<Outcome> results;
        for (const RenameOutcome& outcome : outcomes)
            results.append(outcome.result);
        return results;
    }

    AppSettings settings;
    TestListJobs jobs;
    ScriptedPrompter prompter;
    FileList list{settings, RealFileSystem()};
};

}  // namespace

class TestEngine : public QObject {
    Q_OBJECT

private slots:
    // A folder on a read-only mount: the plan says so, and the dry run
    // exits as the run does.
    void readOnlyMount()
    {
        ReadOnlyBind mount;
        if (!mount.mounted())
            QSKIP(qPrintable(mount.skipReason()));
        QVERIFY(WriteFileAt(mount.source() + "a.nsf", MakeNsf(Titled("Moon"))));
        QVERIFY(WriteFileAt(mount.source() + "Sun.nsf", MakeNsf(Titled("Sun"))));
        const QByteArray a = mount.folder() + "a.nsf";
        const QByteArray sun = mount.folder() + "Sun.nsf";

        Fixture f;
        DropFileAt(f.jobs, f.list, a);
        DropFileAt(f.jobs, f.list, sun);
        QCOMPARE(f.Plan(), (QList<Outcome>{Outcome::ReadOnly, Outcome::Unchanged}));
        QCOMPARE(f.list.NotRenamedCount(), 2);

        const CliRun dry = RunCli({"rename", "--format", "%T", "--dry-run", a, sun});
        const CliRun run = RunCli({"rename", "--format", "%T", a, sun});
        QCOMPARE(States(dry), (QList<QByteArray>{"read-only", "unchanged"}));
        QCOMPARE(States(run), States(dry));
        QCOMPARE(dry.status, 1);
        QCOMPARE(run.status, dry.status);
        QVERIFY2(run.err.contains("read-only file system"), run.err.constData());
        QCOMPARE(EntryNames(mount.source()), (QList<QByteArray>{"Sun.nsf", "a.nsf"}));
    }

    // A refresh sees a disk mounted again read-only, although nothing in
    // its folder changed (a folder as it was keeps its plan otherwise).
    void refreshSeesAReadOnlyRemount()
    {
        LoopImage disk(QStringLiteral("ext4"), 16);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QByteArray a = disk.folder() + "/a.nsf";
        QVERIFY(WriteFileAt(a, MakeNsf(Titled("Moon"))));
        // The folder's last change a moment before its listing, so that a
        // refresh may trust it.
        QThread::msleep(250);
        Fixture f;
        DropFileAt(f.jobs, f.list, a);
        QCOMPARE(f.Plan(), QList<Outcome>{Outcome::Renamed});
        QVERIFY(disk.Remount(true));
        f.jobs.RefreshPreviews(f.list);
        QCOMPARE(f.Plan(), QList<Outcome>{Outcome::ReadOnly});
        QVERIFY(disk.Remount(false));
        f.jobs.RefreshPreviews(f.list);
        QCOMPARE(f.Plan(), QList<Outcome>{Outcome::Renamed});
    }

    // A file whose full path is longer than PATH_MAX is listed, planned,
    // read and renamed like any other.
    void pathLongerThanPathMax()
    {
        DeepFolder deep;
        if (!deep.made())
            QSKIP("the temporary folder cannot hold a chain of folders this deep");
        QVERIFY(deep.path().size() > PATH_MAX);
        QVERIFY(deep.Write("a.nsf", MakeNsf(Titled("Moon"))));
        QVERIFY(deep.Write("b.nsf", MakeNsf(Titled("Moon"))));
        QVERIFY(deep.Write("notes.nsf", "not an NSF file"));
        const QByteArray a = deep.path() + "a.nsf";
        const QByteArray b = deep.path() + "b.nsf";

        Fixture f;
        DropFileAt(f.jobs, f.list, a);
        DropFileAt(f.jobs, f.list, b);
        DropFileAt(f.jobs, f.list, deep.path() + "notes.nsf");
        QCOMPARE(f.list.Count(), 2);
        QCOMPARE(f.Plan(), (QList<Outcome>{Outcome::Renamed, Outcome::Duplicate}));

        const CliRun dry = RunCli({"rename", "--format", "%T", "--dry-run", a, b});
        QCOMPARE(States(dry), (QList<QByteArray>{"rename", "duplicate"}));
        const CliRun run = RunCli({"rename", "--format", "%T", a, b});
        QCOMPARE(States(run), States(dry));
        QCOMPARE(run.status, dry.status);
        QVERIFY2(!run.err.contains("not an NSF file"), run.err.constData());
        QCOMPARE(deep.Names(), (QList<QByteArray>{"Moon.nsf", "b.nsf", "notes.nsf"}));

        // The one that is not NSF is said to be so, and only that one.
        const CliRun other = RunCli({"rename", "--format", "%T", deep.path() + "notes.nsf"});
        QVERIFY2(other.err.contains("not an NSF file"), other.err.constData());
    }

    // On an exFAT card a name held in another letter case is taken, in the
    // plan as in the run: FUSE gives each spelling an inode of its own, so
    // only the folder's entries can tell.
    void cardNameHeldInOtherCase()
    {
        ExfatMount card;
        if (!card.mounted())
            QSKIP(qPrintable(card.skipReason()));
        const QByteArray theirs = MakeNsf(Titled("Other"));
        QVERIFY(WriteFileAt(card.folder() + "foo.nsf", theirs));
        QVERIFY(WriteFileAt(card.folder() + "x.nsf", MakeNsf(Titled("Foo"))));
        QVERIFY(WriteFileAt(card.folder() + "m.nsf", MakeNsf(Titled("M"))));

        Fixture f;
        DropFileAt(f.jobs, f.list, card.folder() + "x.nsf");
        DropFileAt(f.jobs, f.list, card.folder() + "m.nsf");
        QCOMPARE(f.Plan(), (QList<Outcome>{Outcome::Taken, Outcome::Renamed}));
        QCOMPARE(f.Run(), (QList<Outcome>{Outcome::Taken, Outcome::Renamed}));
        QCOMPARE(EntryNames(card.folder()), (QList<QByteArray>{"M.nsf", "foo.nsf", "x.nsf"}));
        QCOMPARE(ReadFileAt(card.folder() + "foo.nsf"), theirs);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
