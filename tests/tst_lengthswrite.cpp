// Writing found lengths where the M3U list beside an NSF file is not what
// it seems: a link, a FIFO, a folder, another user's file, a read-only or
// oversized file, one changed since the tune was listened to, and paths
// past PATH_MAX. chiplore-cli lengths --write runs as the built program,
// and the window's staged save on a real list, in temporary folders.

#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "filelist/tagsave.h"
#include "nsf/metadata.h"
#include "settings/appsettings.h"
#include "support/chunkwriter.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef CHIPLORE_CLI
#error "CHIPLORE_CLI must name the chiplore-cli binary"
#endif

using namespace chiplore;
using namespace chiplore::test;

namespace {

struct Result {
    int status = -1;
    QByteArray out, err;
};

QByteArray TwoSongs()
{
    return DriverNsf(LoopAndJingle());
}

const QByteArray NewList = "t.nsf::NSF,1,,0:03.078,0:01.165,0:08.000\n"
                           "t.nsf::NSF,2,,0:01.498,,0:00.000\n";

QByteArray Bytes(const QString& path)
{
    return QFile::encodeName(path);
}

// What an entry of a folder is: its type and, for a file or a link, its
// bytes or its target.
QByteArray EntryOf(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return "(none)";
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX] = {};
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        return "link " + QByteArray(target, n > 0 ? int(n) : 0);
    }
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "folder";
    return "file " + QByteArray::number(st.st_uid) + ' ' + QByteArray::number(st.st_mode & 07777)
           + ' ' + ReadFile(QFile::decodeName(path));
}

QMap<QByteArray, QByteArray> Snapshot(const QString& folder)
{
    QMap<QByteArray, QByteArray> entries;
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : QDir(folder).entryList(all))
        entries.insert(Bytes(name), EntryOf(Bytes(folder + '/' + name)));
    return entries;
}

// A user of the test's own, made with useradd and removed again.
class SecondUser {
public:
    SecondUser()
    {
        if (::geteuid() != 0) {
            m_skip = "only root can make a second user";
            return;
        }
        m_name = "chiplore-l" + QByteArray::number(::getpid());
        QProcess add;
        add.start(QStringLiteral("useradd"),
                  {QStringLiteral("-M"), QStringLiteral("-U"), QStringLiteral("-s"),
                   QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(m_name)});
        if (!add.waitForFinished(20000) || add.exitCode() != 0) {
            m_skip = "useradd failed: " + add.readAllStandardError();
            m_name.clear();
            return;
        }
        if (const struct passwd* user = ::getpwnam(m_name.constData())) {
            m_uid = user->pw_uid;
            m_gid = user->pw_gid;
        }
    }
    ~SecondUser()
    {
        if (!m_name.isEmpty()) {
            QProcess del;
            del.start(QStringLiteral("userdel"), {QString::fromLatin1(m_name)});
            del.waitForFinished(20000);
        }
    }
    bool made() const { return m_uid != 0; }
    QByteArray skipReason() const { return m_skip.isEmpty() ? "no uid" : m_skip; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }

private:
    QByteArray m_name, m_skip;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

}  // namespace

class TestLengthsWrite : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listThatIsNoPlainFile_data();
    void listThatIsNoPlainFile();
    void anotherUsersList();
    void listChangedSinceListening_data();
    void listChangedSinceListening();
    void pastPathMax_data();
    void pastPathMax();

private:
    // chiplore-cli in the files' folder, with settings and state of its own;
    // as another user when uid is given.
    Result Run(const QStringList& args, uid_t uid = 0, gid_t gid = 0);
    QString Path(const QString& name) const { return m_files + '/' + name; }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_files, m_home;
};

void TestLengthsWrite::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Another user must reach the folders below.
    QCOMPARE(::chmod(Bytes(m_dir->path()).constData(), 0755), 0);
    m_files = m_dir->path() + "/files";
    m_home = m_dir->path() + "/home";
    QVERIFY(QDir().mkpath(m_files) && QDir().mkpath(m_home + "/config")
            && QDir().mkpath(m_home + "/state") && QDir().mkpath(m_dir->path() + "/elsewhere"));
}

void TestLengthsWrite::cleanup()
{
    // rm takes down folders deeper than PATH_MAX, and read-only entries.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), m_dir->path()});
    m_dir.reset();
}

Result TestLengthsWrite::Run(const QStringList& args, uid_t uid, gid_t gid)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + "/config");
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_home + "/state");
    env.insert(QStringLiteral("HOME"), m_home);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_files);
    if (uid != 0) {
        for (const char* sub : {"", "/config", "/state"})
            if (::chown((Bytes(m_home) + sub).constData(), uid, gid) != 0)
                return {};
        const QString program = ProgramsForEveryone(
            m_home + "/programs", QStringLiteral(CHIPLORE_CLI), QStringLiteral(CHIPLORE_PLAY));
        if (program.isEmpty())
            return {};
        process.start(QStringLiteral("setpriv"),
                      QStringList{"--reuid", QString::number(uid), "--regid", QString::number(gid),
                                  "--clear-groups", "--", program}
                          + args);
    } else {
        process.start(QStringLiteral(CHIPLORE_CLI), args);
    }
    Result result;
    if (!process.waitForFinished(50000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The list beside t.nsf is not a plain file the user may write: the write
// (the window's Save changes of the staged lengths, and lengths --write)
// is refused with the list named, nothing changes (the entry, the tune,
// what the link leads to), no temporary file is left and nothing is there
// to undo. A list at the largest size read is written.
void TestLengthsWrite::listThatIsNoPlainFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QByteArray>("error");  // empty: written
    QTest::newRow("link to a list")
        << "link" << QByteArray("t.m3u is a symbolic link: not changed");
    QTest::newRow("link to nothing")
        << "dangling" << QByteArray("t.m3u is a symbolic link: not changed");
    QTest::newRow("fifo") << "fifo" << QByteArray("its M3U list (t.m3u): not an ordinary file");
    QTest::newRow("folder") << "folder" << QByteArray("its M3U list (t.m3u): not an ordinary file");
    QTest::newRow("read-only") << "read-only"
                               << QByteArray("its M3U list (t.m3u): permission denied");
    QTest::newRow("4 MiB and a byte")
        << "over" << QByteArray("t.m3u is larger than 4 MiB: not read");
    QTest::newRow("4 MiB") << "at" << QByteArray();
}

void TestLengthsWrite::listThatIsNoPlainFile()
{
    QFETCH(QString, what);
    QFETCH(QByteArray, error);
    QVERIFY(WriteFile(Path("t.nsf"), TwoSongs()));
    const QString outside = m_dir->path() + "/elsewhere/list.m3u";
    const QByteArray outsideBytes = "# not yours\n";
    QVERIFY(WriteFile(outside, outsideBytes));
    const QByteArray list = Bytes(Path("t.m3u"));
    QByteArray big = "# a long list\n";
    if (what == "link") {
        QCOMPARE(::symlink("../elsewhere/list.m3u", list.constData()), 0);
    } else if (what == "dangling") {
        QCOMPARE(::symlink("../elsewhere/none.m3u", list.constData()), 0);
    } else if (what == "fifo") {
        QCOMPARE(::mkfifo(list.constData(), 0644), 0);
    } else if (what == "folder") {
        QCOMPARE(::mkdir(list.constData(), 0755), 0);
    } else if (what == "read-only") {
        QVERIFY(WriteFile(Path("t.m3u"), "# mine\n"));
        QCOMPARE(::chmod(list.constData(), 0444), 0);  // read-only for root too
    } else {
        const qint64 size = 4 * 1024 * 1024 + (what == "over" ? 1 : 0);
        big += QByteArray(size - big.size() - 1, '#') + '\n';
        QVERIFY(WriteFile(Path("t.m3u"), big));
    }
    const QMap<QByteArray, QByteArray> before = Snapshot(m_files);

    // The window: the lengths found staged for the file, then Save changes.
    AppSettings settings;
    TestListJobs jobs;
    FileList files(settings, RealFileSystem());
    DropFiles(jobs, files, {Path("t.nsf")});
    QCOMPARE(files.Count(), 1);
    FileList::StagedLengths found;
    found.row = 0;
    TrackEdit one, two;
    one.number = 1;
    one.durationMs = 3078;
    one.fadeMs = 8000;
    two.number = 2;
    two.durationMs = 1498;
    two.fadeMs = 0;
    found.tracks = {one, two};
    found.loopsMs = {{1, 1165}, {2, -1}};
    files.StageLengths({found});
    const StagedSaveOutcome outcome = SaveStaged(files, nullptr, RealFileSystem(), nullptr, jobs);
    if (error.isEmpty()) {
        QCOMPARE(outcome.saved, 1);
        QCOMPARE(ReadFile(Path("t.m3u")), big + NewList);
        QVERIFY(WriteFile(Path("t.m3u"), big));
    } else {
        QCOMPARE(outcome.saved, 0);
        QCOMPARE(outcome.failed.size(), 1);
        QCOMPARE(outcome.failed[0].second.toUtf8(), error);
        QVERIFY(files.IsStaged(0));  // kept, to save once the list is mended
        QCOMPARE(Snapshot(m_files), before);
    }

    const Result r = Run({"lengths", "--write", "t.nsf"});
    if (error.isEmpty()) {
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(ReadFile(Path("t.m3u")), big + NewList);
        return;
    }
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, "chiplore-cli: t.nsf: could not be written: " + error + '\n');
    // The lengths were found and shown all the same.
    QVERIFY2(r.out.startsWith("loop\tt.nsf\t1\t0:03.078\t0:08.000\n"), r.out.constData());
    QCOMPARE(Snapshot(m_files), before);
    QCOMPARE(ReadFile(outside), outsideBytes);
    QVERIFY(!QFile::exists(m_dir->path() + "/elsewhere/none.m3u"));
    QCOMPARE(Run({"undo", "--dry-run"}).out, QByteArray());
}

// Another user's list beside the user's own tune, in a folder the user may
// write: its owner could not be kept on a new copy, so it is refused,
// though the folder would allow the rename. A tune with no list beside it
// gets a list of the user's own.
void TestLengthsWrite::anotherUsersList()
{
    SecondUser user;
    if (!user.made())
        QSKIP(user.skipReason().constData());
    QCOMPARE(::chown(Bytes(m_files).constData(), 0, user.gid()), 0);
    QCOMPARE(::chmod(Bytes(m_files).constData(), 02775), 0);
    QVERIFY(WriteFile(Path("t.nsf"), TwoSongs()));
    QVERIFY(WriteFile(Path("t.m3u"), "# root's\n"));
    QCOMPARE(::chmod(Bytes(Path("t.m3u")).constData(), 0664), 0);
    QCOMPARE(::chown(Bytes(Path("t.m3u")).constData(), 0, user.gid()), 0);
    QCOMPARE(::chown(Bytes(Path("t.nsf")).constData(), user.uid(), user.gid()), 0);
    QVERIFY(WriteFile(Path("own.nsf"), TwoSongs()));
    QCOMPARE(::chown(Bytes(Path("own.nsf")).constData(), user.uid(), user.gid()), 0);
    const QMap<QByteArray, QByteArray> before = Snapshot(m_files);

    const Result r = Run({"lengths", "--write", "t.nsf"}, user.uid(), user.gid());
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, QByteArray("chiplore-cli: t.nsf: could not be written: its M3U list (t.m3u): "
                               "permission denied\n"));
    QCOMPARE(Snapshot(m_files), before);

    const Result own = Run({"lengths", "--write", "own.nsf"}, user.uid(), user.gid());
    QVERIFY2(own.status == 0, own.err.constData());
    QCOMPARE(EntryOf(Bytes(Path("own.m3u"))).split(' ').at(1), QByteArray::number(user.uid()));
}

// Another program writes the file's lengths after the tune was listened to
// and before the found lengths are written: what it wrote stays, a length
// it gave a track is kept (the user did not ask to overwrite), and the
// tracks still without one get theirs. In the window (the lengths staged,
// then Save changes) and on the command line (which reads the file again
// when it writes).
void TestLengthsWrite::listChangedSinceListening_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("theirs");  // the list, or the NSFe file, as it is written
    QTest::addColumn<QByteArray>("after");   // the list written; for an NSFe file, its lengths
    QTest::newRow("a length for a track")
        << "t.nsf" << QByteArray("# theirs\nt.nsf::NSF,1,Theme,2:00,,5\n")
        << QByteArray("# theirs\nt.nsf::NSF,1,Theme,2:00,,5\nt.nsf::NSF,2,,0:01.498,,0:00.000\n");
    QTest::newRow("a title only") << "t.nsf" << QByteArray("t.nsf::NSF,1,Theme,,,\n")
                                  << QByteArray("t.nsf::NSF,1,Theme,0:03.078,0:01.165,0:08.000\n"
                                                "t.nsf::NSF,2,,0:01.498,,0:00.000\n");
    QTest::newRow("an NSFe time chunk")
        << "t.nsfe"
        << DriverNsfe(LoopAndJingle(),
                      {ChunkBytes("time", Int32s({120000})), ChunkBytes("fade", Int32s({5000}))})
        << QByteArray("120000 5000 1498 0");
}

void TestLengthsWrite::listChangedSinceListening()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, theirs);
    QFETCH(QByteArray, after);
    const bool nsfe = name.endsWith("nsfe");
    const QByteArray tune = nsfe ? DriverNsfe(LoopAndJingle()) : TwoSongs();
    const QString changed = nsfe ? Path(name) : Path("t.m3u");
    const auto written = [&]() {
        if (!nsfe)
            return ReadFile(changed);
        const FileMetadata meta = ReadMetadata(Bytes(Path(name)), RealFileSystem());
        QByteArray lengths;
        for (const TrackMeta& track : meta.Tracks)
            lengths += QByteArray::number(track.duration.ms) + ' '
                       + QByteArray::number(track.fade.ms) + ' ';
        return lengths.trimmed();
    };
    QVERIFY(WriteFile(Path(name), tune));
    AppSettings settings;
    TestListJobs jobs;
    FileList list(settings, RealFileSystem());
    DropFiles(jobs, list, {Path(name)});
    QCOMPARE(list.Count(), 1);
    // What listening found, staged for the two tracks that had no length.
    FileList::StagedLengths found;
    found.row = 0;
    TrackEdit one, two;
    one.number = 1;
    one.durationMs = 3078;
    one.fadeMs = 8000;
    two.number = 2;
    two.durationMs = 1498;
    two.fadeMs = 0;
    found.tracks = {one, two};
    found.loopsMs = {{1, 1165}, {2, -1}};
    found.lengthMs = 3078 + 1498;
    list.StageLengths({found});
    QVERIFY(WriteFile(changed, theirs));

    const StagedSaveOutcome outcome = SaveStaged(list, nullptr, RealFileSystem(), nullptr, jobs);
    QCOMPARE(outcome.failed.size(), 0);
    QCOMPARE(outcome.saved, 1);
    QCOMPARE(written(), after);

    // The command line reads the file again when it writes.
    QVERIFY(WriteFile(changed, theirs));
    const Result r = Run({"lengths", "--write", name});
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(written(), after);
}

// A tune deeper than PATH_MAX, named by a path that long: it is listened
// to, and its lengths go into a new list beside it, or the write is
// refused for a read-only list, both as for any other path.
void TestLengthsWrite::pastPathMax_data()
{
    QTest::addColumn<bool>("readOnlyList");
    QTest::newRow("new list") << false;
    QTest::newRow("read-only list") << true;
}

void TestLengthsWrite::pastPathMax()
{
    QFETCH(bool, readOnlyList);
    QByteArray relative;
    int dir = ::open(Bytes(m_files).constData(), O_PATH | O_DIRECTORY);
    const QByteArray part(200, 'd');
    while (relative.size() < PATH_MAX + 300) {
        QCOMPARE(::mkdirat(dir, part.constData(), 0755), 0);
        const int next = ::openat(dir, part.constData(), O_PATH | O_DIRECTORY);
        ::close(dir);
        dir = next;
        relative += part + '/';
    }
    const QByteArray tune = TwoSongs();
    const int fd = ::openat(dir, "t.nsf", O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, tune.constData(), size_t(tune.size())), ssize_t(tune.size()));
    ::close(fd);
    if (readOnlyList) {
        const int list = ::openat(dir, "t.m3u", O_WRONLY | O_CREAT | O_EXCL, 0444);
        QVERIFY(list >= 0);
        ::close(list);
    }
    const Result r = Run({"lengths", "--write", QFile::decodeName(relative + "t.nsf")});
    struct stat st {};
    const bool listThere = ::fstatat(dir, "t.m3u", &st, AT_SYMLINK_NOFOLLOW) == 0;
    QByteArray written;
    if (const int list = ::openat(dir, "t.m3u", O_RDONLY); list >= 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(list, buffer, sizeof buffer)) > 0)
            written.append(buffer, int(n));
        ::close(list);
    }
    ::close(dir);
    if (readOnlyList) {
        QCOMPARE(r.status, 1);
        QVERIFY2(
            r.err.endsWith(": could not be written: its M3U list (t.m3u): permission denied\n"),
            r.err.constData());
        QVERIFY(listThere);
        QCOMPARE(written, QByteArray());
    } else {
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(written, NewList);
    }
}

QTEST_GUILESS_MAIN(TestLengthsWrite)
#include "tst_lengthswrite.moc"
