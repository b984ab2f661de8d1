// The rename journal against what may be in its place: entries no batch
// wrote, a FIFO, a link, a folder, another user's file, a lock another
// program holds, a journal of gigabytes. Runs the built chiplore-cli on
// real files, each run with a time limit so that a hang fails the test
// instead of stalling it.

#include "support/childprocess.h"
#include "support/mounts.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CHIPLORE_CLI
#error "CHIPLORE_CLI must name the chiplore-cli binary"
#endif

using namespace chiplore::test;

namespace {

struct Run {
    int status = -1;    // exit status; -1 when killed or signalled
    bool hung = false;  // killed after the time limit
    QByteArray out, err;
    long maxRssKb = 0;  // the child's peak resident size as it ran
};

// A running process's peak resident size (VmHWM), or 0 once it has ended.
long PeakResidentKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

QByteArray Slurp(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Exists(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// The device and inode as the journal writes them.
QByteArray IdentityFields(const QByteArray& path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return "0 0";
    const quint64 device = (quint64(major(st.st_dev)) << 32) | minor(st.st_dev);
    return QByteArray::number(device) + ' ' + QByteArray::number(quint64(st.st_ino));
}

class Fixture {
public:
    // stateFolder: where the journal's folder goes, when not in the fixture's.
    explicit Fixture(const QByteArray& stateFolder = {})
    {
        root = QFile::encodeName(m_dir.path());
        state = stateFolder.isEmpty() ? root + "/state" : stateFolder;
        files = root + "/files";
        QDir().mkpath(QFile::decodeName(state));
        QDir().mkpath(QFile::decodeName(files));
        ::chmod(state.constData(), 0700);
    }
    QByteArray JournalPath() const { return state + "/chiplore/renames.journal"; }
    QByteArray JournalFolder() const { return state + "/chiplore"; }

    // Runs chiplore-cli with the fixture's state and settings folders, in
    // the files folder, killing it after limitMs, or with SIGKILL as soon
    // as killWhen says so (asked every few milliseconds).
    Run Cli(const QList<QByteArray>& args, int limitMs = 20000,
            const std::function<bool()>& killWhen = {}) const
    {
        Run result;
        ChildSetup setup;
        setup.workDir = files;
        setup.outPath = root + "/out.txt";
        setup.errPath = root + "/err.txt";
        setup.environment = {"XDG_CONFIG_HOME=" + root + "/config", "XDG_STATE_HOME=" + state,
                             "HOME=" + root};
        ChildProcess child;
        if (!child.Start(QList<QByteArray>{QByteArray(CHIPLORE_CLI)} + args, setup))
            return result;
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // The child's own peak, read while it runs: the kernel's figure
            // at its end starts from this process's peak, which it took
            // over when it was spawned.
            result.maxRssKb = std::max(result.maxRssKb, PeakResidentKb(child.pid()));
            if (child.Ended())
                break;
            if (killWhen && killWhen()) {
                child.Kill();
                break;
            }
            if (timer.elapsed() > limitMs) {
                result.hung = true;
                child.Kill();
                break;
            }
            ::usleep(5000);
        }
        result.status = child.status();
        result.out = Slurp(setup.outPath);
        result.err = Slurp(setup.errPath);
        return result;
    }

    QByteArray Nsf(const char* name, const QByteArray& title) const
    {
        const QByteArray path = files + '/' + name;
        WriteFileAt(path, MakeNsf(Titled(title)));
        return path;
    }

    QByteArray root, state, files;

private:
    QTemporaryDir m_dir;
};

}  // namespace

class TestJournalSafety : public QObject {
    Q_OBJECT

private slots:
    // Hand-written entries that no batch could have made: undo leaves the
    // file or folder where it is, makes nothing at the old name, and says
    // why.
    void craftedEntries_data()
    {
        QTest::addColumn<QByteArray>("target");  // relative to the root
        QTest::addColumn<QByteArray>("oldPath");
        QTest::addColumn<bool>("isFolder");
        QTest::newRow("a text file into another folder, under a hidden name")
            << QByteArray("files/notes.txt") << QByteArray("elsewhere/.hidden name") << false;
        QTest::newRow("a folder with its contents into another folder")
            << QByteArray("files/box") << QByteArray("elsewhere/box") << true;
        QTest::newRow("an NSF file to a hidden name in its own folder")
            << QByteArray("files/tune.nsf") << QByteArray("files/.tune.nsf") << false;
        QTest::newRow("a file that is no NSF file, in its own folder")
            << QByteArray("files/readme.nsf") << QByteArray("files/readme.txt") << false;
    }
    void craftedEntries()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, oldPath);
        QFETCH(bool, isFolder);
        Fixture f;
        QVERIFY(QDir().mkpath(QFile::decodeName(f.root + "/elsewhere")));
        const QByteArray to = f.root + '/' + target, from = f.root + '/' + oldPath;
        if (isFolder) {
            QVERIFY(QDir().mkpath(QFile::decodeName(to)));
            QVERIFY(WriteFileAt(to + "/inside.txt", "contents"));
        } else if (target.endsWith("tune.nsf")) {
            QVERIFY(WriteFileAt(to, MakeNsf(Titled("Tune"))));
        } else {
            QVERIFY(WriteFileAt(to, "plain text, no NSF header"));
        }
        // In a batch with a rename of the program's own, as a journal of
        // this program holds it (written by hand, as an older version did).
        const QByteArray real = f.Nsf("real.nsf", "Real"), renamed = f.files + "/Real .nsf";
        QVERIFY(::rename(real.constData(), renamed.constData()) == 0);
        QVERIFY(QDir().mkpath(QFile::decodeName(f.JournalFolder())));
        QVERIFY(::chmod(f.JournalFolder().constData(), 0700) == 0);
        const QByteArray journal =
            "chiplore-journal 1\nbegin 9999999999999-1\nrename 9999999999999-1 "
            + IdentityFields(renamed) + ' ' + real.toPercentEncoding("/") + ' '
            + renamed.toPercentEncoding("/") + "\nrename 9999999999999-1 " + IdentityFields(to)
            + ' ' + from.toPercentEncoding("/") + ' ' + to.toPercentEncoding("/")
            + "\nend 9999999999999-1\n";
        QVERIFY(WriteFileAt(f.JournalPath(), journal));
        QVERIFY(::chmod(f.JournalPath().constData(), 0600) == 0);

        const Run dry = f.Cli({"undo", "--dry-run"});
        const Run run = f.Cli({"undo"});
        QVERIFY(!run.hung);
        QVERIFY2(Exists(to), run.out.constData());
        QVERIFY(!Exists(from));
        if (isFolder)
            QCOMPARE(Slurp(to + "/inside.txt"), QByteArray("contents"));
        QVERIFY2(run.err.contains(to + ": left alone: "), run.err.constData());
        QCOMPARE(run.status, 1);
        QVERIFY2(dry.out.startsWith("refused\t" + to + '\t'), dry.out.constData());
        QCOMPARE(dry.status, 1);
        // The program's own rename of that batch is undone.
        QCOMPARE(run.out, "restored\t" + real + '\n');
    }

    // What may stand where the journal belongs. The batch runs as asked
    // without undo, says once why, naming the file, and leaves it as it is;
    // undo is not started and says why. Nothing blocks.
    void unusableJournal_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a symbolic link") << "link";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("another user's file") << "foreign";
        QTest::newRow("a file others may write") << "shared";
        QTest::newRow("a file that is no journal") << "stranger";
        QTest::newRow("a folder others may enter") << "open folder";
    }
    void unusableJournal()
    {
        QFETCH(QString, kind);
        Fixture f;
        QVERIFY(::mkdir(f.JournalFolder().constData(), 0700) == 0);
        const QByteArray journal = f.JournalPath();
        const QByteArray pointed = f.root + "/pointed.txt";
        const QByteArray stranger = "twelve bytes";
        if (kind == "fifo") {
            QVERIFY(::mkfifo(journal.constData(), 0600) == 0);
        } else if (kind == "link") {
            QVERIFY(WriteFileAt(pointed, stranger));
            QVERIFY(::symlink(pointed.constData(), journal.constData()) == 0);
        } else if (kind == "folder") {
            QVERIFY(::mkdir(journal.constData(), 0700) == 0);
        } else {
            QVERIFY(WriteFileAt(journal, kind == "stranger" ? stranger
                                                            : QByteArray("chiplore-journal 1\n")));
            if (kind == "foreign") {
                if (::geteuid() != 0)
                    QSKIP("giving a file to another user needs root");
                QVERIFY(::chown(journal.constData(), 65534, 65534) == 0);
            }
            if (kind == "shared")
                QVERIFY(::chmod(journal.constData(), 0622) == 0);
            if (kind == "open folder")
                QVERIFY(::chmod(f.JournalFolder().constData(), 0755) == 0);
        }
        struct stat before {};
        QVERIFY(::lstat(journal.constData(), &before) == 0);
        const QByteArray contentBefore = S_ISREG(before.st_mode) ? Slurp(journal) : QByteArray();

        f.Nsf("a.nsf", "Alpha");
        const Run rename = f.Cli({"rename", "a.nsf"});
        QVERIFY2(!rename.hung, "the rename hung on the journal");
        QCOMPARE(rename.status, 0);
        QCOMPARE(rename.out, QByteArray("renamed\ta.nsf\tAlpha .nsf\n"));
        QVERIFY(Exists(f.files + "/Alpha .nsf"));
        QCOMPARE(rename.err.count("warning: "), 1);
        QVERIFY2(rename.err.contains(kind == "open folder" ? f.JournalFolder() : journal),
                 rename.err.constData());

        const Run undo = f.Cli({"undo"});
        QVERIFY2(!undo.hung, "the undo hung on the journal");
        QCOMPARE(undo.status, 1);
        QVERIFY2(undo.err.contains(kind == "open folder" ? f.JournalFolder() : journal),
                 undo.err.constData());
        QVERIFY(Exists(f.files + "/Alpha .nsf"));

        // Left exactly as it was.
        struct stat after {};
        QVERIFY(::lstat(journal.constData(), &after) == 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        if (S_ISREG(before.st_mode))
            QCOMPARE(Slurp(journal), contentBefore);
        if (kind == "link")
            QCOMPARE(Slurp(pointed), stranger);
    }

    // Another program holds the journal locked for longer than anyone
    // waits: the batch runs without undo, the undo is not started, and
    // both say why.
    void lockHeldByAnotherProgram()
    {
        Fixture f;
        f.Nsf("a.nsf", "Alpha");
        QCOMPARE(f.Cli({"rename", "a.nsf"}).status, 0);  // makes the journal
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t holder = ::fork();
        QVERIFY(holder >= 0);
        if (holder == 0) {
            const int fd = ::open(f.JournalPath().constData(), O_RDONLY);
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
                (void)!::write(ready[1], "x", 1);
            ::sleep(120);  // until killed
            ::_exit(0);
        }
        char c = 0;
        const bool locked = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
        f.Nsf("b.nsf", "Beta");
        const Run rename = locked ? f.Cli({"rename", "b.nsf"}) : Run();
        const Run undo = locked ? f.Cli({"undo"}) : Run();
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        QVERIFY(locked);

        QVERIFY2(!rename.hung, "the rename waited for the lock");
        QCOMPARE(rename.status, 0);
        QVERIFY(Exists(f.files + "/Beta .nsf"));
        QVERIFY2(rename.err.contains("locked by another program"), rename.err.constData());
        QVERIFY2(!undo.hung, "the undo waited for the lock");
        QCOMPARE(undo.status, 1);
        QVERIFY2(undo.err.contains("locked by another program"), undo.err.constData());
        QVERIFY(Exists(f.files + "/Alpha .nsf"));
        // Once the lock is gone, the undo goes on.
        QCOMPARE(f.Cli({"undo"}).out, "restored\t" + f.files + "/a.nsf\n");
    }

    // A journal of 3 GiB (mostly a hole) is undone in memory that does not
    // grow with it.
    void largeSparseJournal()
    {
        Fixture f;
        f.Nsf("a.nsf", "Alpha");
        f.Nsf("b.nsf", "Beta");
        QCOMPARE(f.Cli({"rename", "a.nsf"}).status, 0);
        QFile journal(QFile::decodeName(f.JournalPath()));
        QVERIFY(journal.resize(3ll << 30));
        // A second batch after the hole, as a line written by hand.
        const QByteArray b = f.files + "/b.nsf", to = f.files + "/Beta .nsf";
        QVERIFY(::rename(b.constData(), to.constData()) == 0);
        QVERIFY(journal.open(QIODevice::Append));
        journal.write("\nbegin 9999999999998-2\nrename 9999999999998-2 " + IdentityFields(to) + ' '
                      + b.toPercentEncoding("/") + ' ' + to.toPercentEncoding("/")
                      + "\nend 9999999999998-2\n");
        journal.close();

        // A bound far below the journal's size, far above what the program
        // itself takes.
        constexpr long BoundKb = 96 * 1024;
        const Run first = f.Cli({"undo"}, 60000);
        QVERIFY(!first.hung);
        QCOMPARE(first.out, "restored\t" + b + '\n');
        QVERIFY2(first.maxRssKb < BoundKb, QByteArray::number(qlonglong(first.maxRssKb)));
        const Run second = f.Cli({"undo"}, 60000);
        QVERIFY(!second.hung);
        QCOMPARE(second.out, "restored\t" + f.files + "/a.nsf\n");
        QVERIFY2(second.maxRssKb < BoundKb, QByteArray::number(qlonglong(second.maxRssKb)));
    }

    // The journal's disk fills in the middle of a batch. The batch stops
    // before the first rename whose entry did not fit, names the journal
    // and every file it did not reach, and exits with 1; with --no-undo it
    // says so once and renames on. Either way, once there is room again,
    // every rename that has an entry is undone.
    void fullDiskUnderTheJournal_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("noUndo");
        for (const char* type : {"tmpfs", "btrfs", "ext4"}) {
            QTest::addRow("%s, stops", type) << QString::fromLatin1(type) << false;
            QTest::addRow("%s, --no-undo", type) << QString::fromLatin1(type) << true;
        }
    }
    void fullDiskUnderTheJournal()
    {
        QFETCH(QString, type);
        QFETCH(bool, noUndo);
        LoopImage disk(type, type == QLatin1String("btrfs") ? 128 : 16);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        Fixture f(disk.folder());
        f.Nsf("first.nsf", "First");
        QCOMPARE(f.Cli({"rename", "first.nsf"}).status, 0);  // the journal is there

        constexpr int Files = 3000;
        QList<QByteArray> args = {"rename"};
        if (noUndo)
            args.append("--no-undo");
        for (int i = 0; i < Files; ++i) {
            const QByteArray name = "f" + QByteArray::number(i) + ".nsf";
            f.Nsf(name.constData(), "T" + QByteArray::number(i));
            args.append(name);
        }
        // Filled up, then a little room made: the batch's entries need more.
        const QByteArray filler = disk.folder() + "/filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        const QByteArray chunk(64 * 1024, 'x');
        qint64 size = 0;
        for (ssize_t n; (n = ::write(fd, chunk.constData(), size_t(chunk.size()))) > 0;)
            size += n;
        for (ssize_t n; (n = ::write(fd, chunk.constData(), 512)) > 0;)
            size += n;
        ::fsync(fd);
        QVERIFY(::ftruncate(fd, std::max<qint64>(0, size - 96 * 1024)) == 0);
        ::fsync(fd);
        ::close(fd);
        ::sync();

        const Run rename = f.Cli(args, 60000);
        QVERIFY2(!rename.hung, "the batch hung");
        const int renamed = int(rename.out.count("renamed\t"));
        const QByteArray said =
            "Undo cannot be recorded: the disk holding " + f.JournalPath() + " is full.";
        QCOMPARE(rename.err.count(said), 1);
        if (noUndo) {
            QCOMPARE(rename.status, 0);  // no signal, every file renamed
            QCOMPARE(renamed, Files);
            QCOMPARE(rename.err.count("\n"), 1);
        } else {
            QCOMPARE(rename.status, 1);
            QVERIFY2(renamed > 0 && renamed < Files, QByteArray::number(renamed));
            // Each file not reached, by name, and nothing else.
            QCOMPARE(rename.err.count(": not renamed: the batch stopped before it\n"),
                     Files - renamed);
            QCOMPARE(rename.err.count("\n"), 1 + Files - renamed);
            for (int i = renamed; i < Files; i += 97)
                QVERIFY(rename.err.contains("chiplore-cli: f" + QByteArray::number(i) + ".nsf: "));
            QVERIFY(Exists(f.files + "/f" + QByteArray::number(renamed) + ".nsf"));
        }

        QVERIFY(::unlink(filler.constData()) == 0);
        ::sync();
        // The entries written whole: the write that met the full disk may
        // have put down the start of one more, which ends the journal with
        // no line end (an undo passes over it, as over a line a crash cut).
        // A batch that stopped renamed only the files of whole blocks; the
        // whole entries of the block cut short find their files at their
        // old names, and undo passes over them.
        int recorded = 0;
        QList<QByteArray> lines = Slurp(f.JournalPath()).split('\n');
        lines.removeLast();  // what follows the last line end
        for (const QByteArray& line : lines) {
            if (line.startsWith("entry "))
                ++recorded;
        }
        --recorded;  // the first batch's
        QVERIFY2(recorded > 0 && recorded < Files, QByteArray::number(recorded));
        const int undoable = noUndo ? recorded : renamed;
        QVERIFY(undoable <= recorded);
        const Run undo = f.Cli({"undo"}, 60000);
        QCOMPARE(undo.status, 0);
        QCOMPARE(undo.out.count("restored\t"), undoable);
        for (int i = 0; i < undoable; ++i)
            QVERIFY(Exists(f.files + "/f" + QByteArray::number(i) + ".nsf"));
        if (noUndo)
            QVERIFY(Exists(f.files + "/T" + QByteArray::number(recorded) + " .nsf"));
    }

    // chiplore-cli killed in the middle of a batch, at whatever point it
    // has reached (most likely between the journal's write of a block of
    // entries and the last rename of that block): every file it renamed
    // is put back, and undo says of none that it cannot be. (Last: the
    // many files raise this process's peak memory, which a program it
    // starts inherits in its own peak figure.)
    void killedBatchIsUndone()
    {
        Fixture f;
        constexpr int Count = 20000;
        QList<QByteArray> args = {"rename", "--format", "%T"};
        for (int i = 0; i < Count; ++i) {
            const QByteArray name = "f" + QByteArray::number(i).rightJustified(5, '0') + ".nsf";
            f.Nsf(name.constData(), "T" + QByteArray::number(i));
            args.append(name);
        }
        auto renamed = [&f] {
            int count = 0;
            for (const QByteArray& name : EntryNames(f.files))
                count += name.startsWith('T') ? 1 : 0;
            return count;
        };
        // Polled without building anything: the first file renamed.
        const QByteArray first = f.files + "/f00000.nsf";
        const Run rename = f.Cli(args, 60000, [&] { return !Exists(first); });
        const int done = renamed();
        if (rename.status == 1 && done == Count)
            QSKIP("the batch ended before it could be killed");
        QVERIFY2(rename.status == -1 && !rename.hung, rename.err.constData());
        QVERIFY(done > 0 && done < Count);

        const Run undo = f.Cli({"undo"});
        QVERIFY2(undo.status == 0, undo.err.constData());
        QVERIFY2(!undo.err.contains("left alone"), undo.err.constData());
        QCOMPARE(int(undo.out.count("restored\t")), done);
        QCOMPARE(renamed(), 0);
        QCOMPARE(int(EntryNames(f.files).size()), Count);
        // Nothing of that batch is left to undo.
        QVERIFY(f.Cli({"undo"}).err.contains("there is no batch to undo"));
    }
};

QTEST_GUILESS_MAIN(TestJournalSafety)
#include "tst_journalsafety.moc"
