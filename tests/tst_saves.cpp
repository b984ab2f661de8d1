// Saves of a file's bytes on real files: another user's files, two saves
// at once, another program's write in between, linked and oversized M3U
// lists, a save that fails half way or dies at any step, paths past
// PATH_MAX, and temporary files left by a kill.

#include "common/filesave.h"
#include "common/filesystem.h"
#include "common/paths.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"
#include "rename/changeset.h"
#include "rename/undo.h"
#include "support/chunkwriter.h"
#include "support/mounts.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

#ifndef CHIPLORE_CLI
#error "CHIPLORE_CLI must name the chiplore-cli binary"
#endif

using namespace chiplore;
using namespace chiplore::test;

namespace {

// The tests hold paths as QString for Qt's calls and as bytes for system calls, journal paths and
// the command line. encodeName gives the form Qt itself hands to the file system, so both forms
// name the same file.
QByteArray Bytes(const QString& path)
{
    return QFile::encodeName(path);
}

// How one run of the command line ended. status stays -1 when the process did not exit by itself,
// for instance when a signal ended it, so a comparison with an exit code fails for a crash too.
// 124 to 127 come from the steps in Cli::Start before the program runs.
struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// A user of its own for the test, made with useradd and removed again.
class SecondUser {
public:
    // Each early return leaves m_uid at 0, which made() reads as "no user", and puts the cause in
    // m_skip for QSKIP. The test needs root twice over: to add the user, and later to hand files
    // to it and run a process as it.
    SecondUser()
    {
        if (::geteuid() != 0) {
            m_skip = QStringLiteral("only root can make a second user");
            return;
        }
        // The process id in the name keeps two runs of the test at the same time from asking for
        // the same user.
        m_name = "chiplore-t" + QByteArray::number(::getpid());
        // -M makes no home folder, and -U makes a group of the user's own. That group is what the
        // tests give folders and files to when the second user shall have group rights and nobody
        // else shall.
        if (!RunTool("useradd",
                     {QStringLiteral("-M"), QStringLiteral("-U"), QStringLiteral("-s"),
                      QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(m_name)})) {
            m_skip = QStringLiteral("useradd failed");
            // With the name cleared the destructor does not call userdel for a user this object
            // did not make. The return further down, after a failed lookup, keeps the name,
            // because by then useradd has succeeded and the user has to go again.
            m_name.clear();
            return;
        }
        // getpwnam returns a pointer into storage that a later lookup may overwrite, so the two
        // ids are copied out at once and the pointer is not kept.
        const struct passwd* user = ::getpwnam(m_name.constData());
        if (!user) {
            m_skip = QStringLiteral("the new user is not found");
            return;
        }
        m_uid = user->pw_uid;
        m_gid = user->pw_gid;
    }
    // The object lives on the test function's stack, and a failed QCOMPARE or QVERIFY leaves that
    // function by a return. So the user is removed after a failure as well.
    ~SecondUser()
    {
        if (!m_name.isEmpty())
            RunTool("userdel", {QString::fromLatin1(m_name)});
    }
    // 0 is root's id and cannot be that of a user made by useradd here, so it serves as the mark
    // for "not made".
    bool made() const { return m_uid != 0; }
    QString skipReason() const { return m_skip; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }

private:
    QByteArray m_name;
    QString m_skip;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// Runs chiplore-cli in a folder, with its own settings and state folders,
// as the given user (0: this one). wait false leaves it running: pid.
class Cli {
public:
    // mkpath makes the missing folders above as well, so the home folder itself comes into being
    // here. The two folders become XDG_CONFIG_HOME and XDG_STATE_HOME in Start, which keeps a run
    // away from the settings and the journal of whoever runs the test.
    explicit Cli(const QString& home) : m_home(Bytes(home))
    {
        QDir().mkpath(home + QStringLiteral("/config"));
        QDir().mkpath(home + QStringLiteral("/state"));
    }

    // To be called before Start or Run, which read the ids and the program path set here. The home
    // folders were made by the test's own user, so they are handed over first; otherwise the
    // second user could write neither settings nor a journal in them.
    void RunAs(uid_t uid, gid_t gid)
    {
        m_uid = uid;
        m_gid = gid;
        for (const char* sub : {"", "/config", "/state"})
            QCOMPARE(::chown((m_home + sub).constData(), uid, gid), 0);
        // The build folder may be closed to other users, so a program path that the second user
        // can reach is asked for below the home folder. An empty answer means there is none, and
        // the check after it fails.
        m_program =
            Bytes(ProgramsForEveryone(QFile::decodeName(m_home + "/programs"),
                                      QStringLiteral(CHIPLORE_CLI), QStringLiteral(CHIPLORE_PLAY)));
        QVERIFY(!m_program.isEmpty());
    }

    // The parent gets the child's pid back at once, or -1 if the fork failed, and the child goes
    // on to become the program. The tag names the two output files, so runs that overlap need
    // different tags, and Finish must get the same tag as Start. The child leaves by _exit on
    // failure: a normal exit would run the test process's own exit handlers in the copy.
    pid_t Start(const QList<QByteArray>& args, const QByteArray& workDir, int tag = 0) const
    {
        const QByteArray out = m_home + "/out" + QByteArray::number(tag);
        const QByteArray err = m_home + "/err" + QByteArray::number(tag);
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        // The output files are opened while the child still has the test's own rights. The program
        // then writes through the open descriptors, whatever user it has become. O_TRUNC drops the
        // output of an earlier run with the same tag.
        const int outFd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int errFd = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0)
            ::_exit(127);
        // With an empty standard input a program that asks something gets end of file at once
        // instead of waiting on the test's terminal.
        const int nullFd = ::open("/dev/null", O_RDONLY);
        ::dup2(nullFd, 0);
        // The order matters: setgroups and setgid need root's rights, so setuid, which gives them
        // up, comes last. setgroups replaces the groups inherited from root; left in place, they
        // could open files that the second user must not reach.
        if (m_uid != 0) {
            const gid_t groups[1] = {m_gid};
            if (::setgroups(1, groups) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0)
                ::_exit(126);
        }
        // Done after the change of user, so the folder has to be reachable with that user's
        // rights. init() opens the temporary folder to everyone for this.
        if (::chdir(workDir.constData()) != 0)
            ::_exit(125);
        ::setenv("XDG_CONFIG_HOME", (m_home + "/config").constData(), 1);
        ::setenv("XDG_STATE_HOME", (m_home + "/state").constData(), 1);
        ::setenv("HOME", m_home.constData(), 1);
        // This list owns the bytes that argv points into, so it has to stay alive and unchanged up
        // to execv. Without RunAs the program is the one from the build; after RunAs it is the
        // path chosen there.
        std::vector<QByteArray> all = {m_program.isEmpty() ? QByteArray(CHIPLORE_CLI) : m_program};
        for (const QByteArray& arg : args)
            all.push_back(arg);
        std::vector<char*> argv;
        for (QByteArray& arg : all)
            argv.push_back(arg.data());
        // execv finds the end of the arguments by a null pointer, not by a count.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(124);
    }

    // Waits without a time limit, then reads the output files. Reading after the end matters:
    // before it the files may hold half of the output. Each child may be finished once, as waitpid
    // also removes it from the process table.
    Result Finish(pid_t child, int tag = 0) const
    {
        Result result;
        int status = 0;
        ::waitpid(child, &status, 0);
        // WEXITSTATUS has a meaning only if WIFEXITED holds. A test that wants to know which
        // signal ended a child calls waitpid itself instead of this method.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadFile(QFile::decodeName(m_home + "/out" + QByteArray::number(tag)));
        result.err = ReadFile(QFile::decodeName(m_home + "/err" + QByteArray::number(tag)));
        return result;
    }

    Result Run(const QList<QByteArray>& args, const QByteArray& workDir) const
    {
        // Uses tag 0 each time, so the next Run overwrites the files. Results already returned
        // hold copies of the bytes and stay valid.
        return Finish(Start(args, workDir));
    }

private:
    QByteArray m_home;
    QByteArray m_program;  // the command line the second user can reach
    // 0 leaves the child with the rights of the test process; Start changes user only for another
    // value.
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

QByteArray TunedNsfe(const QByteArray& title = "Game")
{
    return MakeNsfeWith(3, {ChunkBytes("auth", NulTexts({title, "Composer", "1990", "Ripper"})),
                            ChunkBytes("tlbl", NulTexts({"One", "Two", "Three"}))});
}

// The part of a file's status that a replacement by a new file could change: its owner, its group
// and its permission bits.
struct Stat {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};
// lstat looks at a link itself and not at its target. For a path that cannot be read the zeroed
// struct is returned, which looks like a file of root's with mode 0, so callers use it on files
// they know to exist.
Stat StatOf(const QString& path)
{
    struct stat st {};
    ::lstat(Bytes(path).constData(), &st);
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits: an ordinary file with st_mode 0100664 gives 0664.
    return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

// The real file system that runs a function at one step of a save of one
// file: another program's write, a failure, or the end of the process.
class StepFileSystem final : public FileSystem {
public:
    QByteArray file;  // empty: every file
    SaveStep step = SaveStep::Open;
    // Used up by its first call. A test can therefore look at it after the save: if it is empty,
    // the step was reached; if it is still set, the save never came to that step.
    std::function<FsError()> action;

    // The hook through which a save announces each step with the file it is about to work on. None
    // lets the save go on, and another value stands for a failure of that step.
    FsError BeforeSaveStep(SaveStep now, const QByteArray& path) override
    {
        // exchange empties action before the function runs, so a step that comes up again, for the
        // same file or for another part, passes without a second call. The function itself lives
        // on as a temporary until it has returned.
        if (now == step && (file.isEmpty() || path == file) && action)
            return std::exchange(action, nullptr)();
        return FsError::None;
    }
};

// Writes bytes over a file in place, as another program would.
FsError WriteInPlace(const QString& path, qint64 offset, const QByteArray& bytes)
{
    // Opened without O_CREAT and O_TRUNC, so the file keeps its inode, and its length too as long
    // as the range lies within it. A save under way has to notice such a write by something other
    // than a new file or a new size.
    const int fd = ::open(Bytes(path).constData(), O_WRONLY);
    const bool written =
        fd >= 0 && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return written ? FsError::None : FsError::Io;
}

constexpr qint64 MiB = 1024 * 1024;

// A file of size bytes that is a hole but for its first byte (its name's
// first letter), last changed in 2001 when old is set.
bool MakeSparse(const QString& path, qint64 size, bool old)
{
    const int fd = ::open(Bytes(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // The first byte tells files of different names apart after an undo or in a copy, for instance
    // 'f' for first.nsfe and 'b' for big0.nsfe. The name must not be empty.
    const char first = QFileInfo(path).fileName().at(0).toLatin1();
    // ftruncate sets the length without writing data, so a file of 16 MiB takes about one block on
    // disk. With size 1 it changes nothing, as the byte is already there.
    bool made = ::pwrite(fd, &first, 1, 0) == 1 && ::ftruncate(fd, off_t(size)) == 0;
    if (old) {
        struct timespec times[2] = {{978307200, 0}, {978307200, 0}};
        // The times are set last because the write and the change of length before it both set the
        // modification time to now. The first entry is the access time and the second the
        // modification time.
        made = made && ::futimens(fd, times) == 0;
    }
    // close stands first in the condition so that the descriptor is closed even if an earlier step
    // failed.
    return ::close(fd) == 0 && made;
}

// Replaces a file's content by a save recorded in changes.
bool ReplaceWith(const QByteArray& path, const QByteArray& bytes, ChangeSet& changes)
{
    // The three calls a save needs, in their order: Hold takes hold of the file and gives the
    // number of its part, Replace sets the new bytes for that part, and Commit carries the save
    // out. The caller ends the change set, so several saves can share one and be undone together.
    FileSave save(RealFileSystem());
    const int part = save.Hold(path);
    if (part < 0) {
        qWarning("%s", qPrintable(save.Reason()));
        return false;
    }
    save.Replace(part, bytes);
    // Handing over the change set is what makes the save undoable: the old bytes are kept and the
    // save is recorded there. Commit also fails if that cannot be done, and Reason() then says
    // why.
    if (!save.Commit(&changes)) {
        qWarning("%s", qPrintable(save.Reason()));
        return false;
    }
    return true;
}

// Temporary and part files have names that begin with a dot, and the tests give their own files in
// these folders no such name. An empty list after a save therefore means that nothing was left
// behind, and a name found during an export is its part file.
QStringList HiddenFiles(const QString& folder)
{
    QStringList hidden;
    for (const QString& name : FileNames(folder)) {
        if (name.startsWith(QLatin1Char('.')))
            hidden.append(name);
    }
    return hidden;
}

}  // namespace

// Each test, and each row of a test with data, gets a new temporary folder from init(). Below it
// "files" holds the tunes, "home" holds the settings, state and output of the command line, and
// "state" holds the journal of tests that call the save code directly. The command line's journal
// and the test's own are thus two files, and an undo finds just the saves recorded in the one it
// is given.
class TestSaves : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    QString m_root;  // the files' folder
    Cli* m_cli = nullptr;

    QString at(const QString& name) const { return m_root + QLatin1Char('/') + name; }
    QByteArray atBytes(const QString& name) const { return Bytes(at(name)); }
    // A journal of the test's own, in a state folder that is the user's alone.
    QByteArray stateJournal() const
    {
        // The result of mkdir is not looked at, because a second call in the same test finds the
        // folder already made. The journal file itself is not made here.
        const QByteArray state = Bytes(m_dir->path()) + "/state";
        ::mkdir(state.constData(), 0700);
        return state + "/renames.journal";
    }

private slots:
    // The folder is a pointer made here and not a plain member, as a member would be shared by all
    // tests of the class and carry files from one to the next.
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        // A second user must reach the folders below.
        QCOMPARE(::chmod(Bytes(m_dir->path()).constData(), 0755), 0);
        m_root = m_dir->path() + QStringLiteral("/files");
        QVERIFY(QDir().mkpath(m_root));
        m_cli = new Cli(m_dir->path() + QStringLiteral("/home"));
    }
    // Deleting the QTemporaryDir removes the whole tree below it, with the command line's home
    // folder.
    void cleanup()
    {
        delete m_cli;
        delete m_dir;
    }

    // ---- rights ----

    void anotherUsersFilesAreNotRewritten_data()
    {
        QTest::addColumn<QList<QByteArray>>("args");
        QTest::addColumn<QString>("file");  // the file the tag would rewrite
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("groupOwned");  // the file's group is the tagger's
        // Not writable for the tagger at all.
        QTest::newRow("nsfe 0644") << QList<QByteArray>{"tag", "--ripper", "X", "b.nsfe"}
                                   << QStringLiteral("b.nsfe") << 0644 << false;
        QTest::newRow("m3u 0644") << QList<QByteArray>{"tag",           "--track", "1",
                                                       "--track-title", "Y",       "a.nsf"}
                                  << QStringLiteral("a.m3u") << 0644 << false;
        // Writable in place for the tagger's group, but a new copy would be
        // the tagger's own: the owner cannot be kept.
        QTest::newRow("nsfe 0664 of the group")
            << QList<QByteArray>{"tag", "--ripper", "X", "b.nsfe"} << QStringLiteral("b.nsfe")
            << 0664 << true;
        QTest::newRow("m3u 0664 of the group")
            << QList<QByteArray>{"tag", "--track", "1", "--track-title", "Y", "a.nsf"}
            << QStringLiteral("a.m3u") << 0664 << true;
    }
    void anotherUsersFilesAreNotRewritten()
    {
        QFETCH(QList<QByteArray>, args);
        QFETCH(QString, file);
        QFETCH(int, mode);
        QFETCH(bool, groupOwned);
        // Made before any file is, and skipped without root. All files of the test are made by
        // root, which is why those of root's need no owner set beyond the chown below.
        SecondUser tagger;
        if (!tagger.made())
            QSKIP(qPrintable(tagger.skipReason()));
        // A folder the tagger's group may write in; the files are root's.
        QCOMPARE(::chown(Bytes(m_root).constData(), 0, tagger.gid()), 0);
        // The group may write in the folder, so the tagger could make a temporary file there and
        // rename it over the old one. A refusal must therefore come from the owner and mode of the
        // file itself. The setgid bit gives new files the folder's group.
        QCOMPARE(::chmod(Bytes(m_root).constData(), 02775), 0);
        QVERIFY(WriteFile(at(QStringLiteral("b.nsfe")), TunedNsfe()));
        MakeNsfFile(m_root, QStringLiteral("a.nsf"), Titled("A"));
        QVERIFY(WriteFile(at(QStringLiteral("a.m3u")), "a.nsf::NSF,1,Old,,,\n"));
        for (const QString& name : FileNames(m_root)) {
            QCOMPARE(::chown(atBytes(name).constData(), 0, groupOwned ? tagger.gid() : 0), 0);
            QCOMPARE(::chmod(atBytes(name).constData(), mode_t(mode)), 0);
        }
        // Taken after the owners and modes were set, so the comparison below is with the state the
        // tagger finds.
        const QByteArray before = ReadFile(at(file));
        const Stat owner = StatOf(at(file));
        m_cli->RunAs(tagger.uid(), tagger.gid());

        const Result r = m_cli->Run(args, Bytes(m_root));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.endsWith("permission denied\n"), r.err.constData());
        QCOMPARE(ReadFile(at(file)), before);
        QCOMPARE(StatOf(at(file)).uid, owner.uid);
        QCOMPARE(StatOf(at(file)).gid, owner.gid);
        // The save must have been refused before it made a copy, or have removed the copy again.
        QCOMPARE(HiddenFiles(m_root), QStringList());

        // The tagger's own file in the same folder is tagged, and stays theirs.
        QVERIFY(WriteFile(at(QStringLiteral("own.nsfe")), TunedNsfe()));
        QCOMPARE(
            ::chown(atBytes(QStringLiteral("own.nsfe")).constData(), tagger.uid(), tagger.gid()),
            0);
        // The same folder and the same command as in the refused NSFe rows, with just the owner
        // changed. This shows that the refusals above come from who owns the file and not from a
        // user who could not save anywhere.
        const Result own = m_cli->Run({"tag", "--ripper", "X", "own.nsfe"}, Bytes(m_root));
        QVERIFY2(own.status == 0, own.err.constData());
        QCOMPARE(StatOf(at(QStringLiteral("own.nsfe"))).uid, tagger.uid());
        QVERIFY(ReadFile(at(QStringLiteral("own.nsfe"))).contains("X"));
    }

    // A replacement keeps what the file carried beside its bytes: the
    // attributes other programs keep on it (a file manager's tags, a
    // checksum) and an access list that lets another user write it; and
    // it gets none it did not have, as a new file in a folder with a
    // default access list would (another user could read it).
    void replacementKeepsExtendedAttributes_data()
    {
        QTest::addColumn<QList<QByteArray>>("args");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("onFolder");  // the access list is the folder's default
        const QList<QByteArray> nsfe = {"tag", "--ripper", "X", "b.nsfe"};
        const QList<QByteArray> m3u = {"tag", "--track", "1", "--track-title", "Y", "a.nsf"};
        QTest::newRow("nsfe") << nsfe << QStringLiteral("b.nsfe") << false;
        QTest::newRow("m3u") << m3u << QStringLiteral("a.m3u") << false;
        QTest::newRow("nsfe in a folder with a default list")
            << nsfe << QStringLiteral("b.nsfe") << true;
        QTest::newRow("m3u in a folder with a default list")
            << m3u << QStringLiteral("a.m3u") << true;
    }
    void replacementKeepsExtendedAttributes()
    {
        QFETCH(QList<QByteArray>, args);
        QFETCH(QString, file);
        QFETCH(bool, onFolder);
        QVERIFY(WriteFile(at(QStringLiteral("b.nsfe")), TunedNsfe()));
        MakeNsfFile(m_root, QStringLiteral("a.nsf"), Titled("A"));
        QVERIFY(WriteFile(at(QStringLiteral("a.m3u")), "a.nsf::NSF,1,Old,,,\n"));
        const QByteArray path = atBytes(file);
        const QByteArray tags = "Favourites,Rips";
        // With a default list on the folder the file is left without any attribute of the test's.
        // What would show up after the save is then something the new file inherited. If the
        // attribute cannot be set at all, the rest could not prove anything, so the row is
        // skipped.
        if (!onFolder
            && ::setxattr(path.constData(), "user.xdg.tags", tags.constData(), size_t(tags.size()),
                          0)
                   != 0)
            QSKIP("the temporary folder's file system keeps no user attributes");
        // user::rw-, user 12345 rw-, group::r--, mask rw-, other r--.
        QByteArray acl("\x02\0\0\0", 4);
        // Appends one entry of eight bytes in little-endian order: two for the tag, two for the
        // permissions and four for the id. entry(0x02, 6, 12345) adds 02 00 06 00 39 30 00 00, as
        // 12345 is 0x3039. With the four bytes in front, five entries make 44 bytes.
        auto entry = [&acl](quint16 tag, quint16 permissions, quint32 id) {
            for (int i = 0; i < 2; ++i)
                acl += char((tag >> (8 * i)) & 0xFF);
            for (int i = 0; i < 2; ++i)
                acl += char((permissions >> (8 * i)) & 0xFF);
            for (int i = 0; i < 4; ++i)
                acl += char((id >> (8 * i)) & 0xFF);
        };
        // The kernel takes the entries in this order of tags only, and it wants a mask as soon as
        // a named user is listed. An id of 0xFFFFFFFF marks entries that belong to no particular
        // user or group.
        entry(0x01, 6, 0xFFFFFFFF);
        entry(0x02, 6, 12345);
        entry(0x04, 4, 0xFFFFFFFF);
        entry(0x10, 6, 0xFFFFFFFF);
        entry(0x20, 4, 0xFFFFFFFF);
        // The default list is put on the folder after the files were made, so these have no access
        // list. A file made in the folder from now on, such as the copy a save writes, gets one
        // from it unless the save takes it off again.
        const QByteArray listed = onFolder ? atBytes(QString()) : path;
        if (::setxattr(listed.constData(),
                       onFolder ? "system.posix_acl_default" : "system.posix_acl_access",
                       acl.constData(), size_t(acl.size()), 0)
            != 0)
            QSKIP("the temporary folder's file system keeps no access lists");
        // Reads all attributes the file lists, the access list among them, so a comparison finds
        // one that was lost, changed or added. If the list cannot be read, size is -1 and the map
        // stays empty.
        auto attributes = [&path]() {
            QMap<QByteArray, QByteArray> all;
            char names[4096];
            const ssize_t size = ::listxattr(path.constData(), names, sizeof names);
            for (ssize_t at = 0; at < size;) {
                const QByteArray name(names + at);
                char value[4096];
                const ssize_t length =
                    ::getxattr(path.constData(), name.constData(), value, sizeof value);
                all.insert(name, QByteArray(value, int(std::max<ssize_t>(length, 0))));
                // The names lie one behind the other, each ended by a zero byte: after
                // "user.xdg.tags" with its 13 characters the next one starts 14 bytes further on.
                at += name.size() + 1;
            }
            return all;
        };
        const QMap<QByteArray, QByteArray> before = attributes();
        QCOMPARE(before.value("user.xdg.tags"), onFolder ? QByteArray() : tags);
        // In the rows with an access list the group bits of the mode show the list's mask, so this
        // is 0664 although the group itself may only read. A save that copied the mode but not the
        // list would give the group the right to write.
        const mode_t mode = StatOf(at(file)).mode;

        const Result r = m_cli->Run(args, Bytes(m_root));
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(attributes(), before);
        QCOMPARE(StatOf(at(file)).mode, mode);
        // And undo puts the old bytes back under them too.
        const Result undo = m_cli->Run({"undo"}, Bytes(m_root));
        QVERIFY2(undo.status == 0, undo.err.constData());
        QCOMPARE(attributes(), before);
    }

    // ---- no lost update ----

    void concurrentTagsKeepBothChanges()
    {
        const QString file = at(QStringLiteral("t.nsfe"));
        // Counts the rounds in which both saves were made. Within a round a refusal with the right
        // message is accepted, so that a failure tells a lost change from a save that gave up; the
        // count after the loop then demands that no round had a refusal.
        int bothChanged = 0;
        for (int round = 0; round < 40; ++round) {
            QVERIFY(WriteFile(file, TunedNsfe()));
            // Both processes are started before either is waited for, or they would not overlap.
            // How far they do is a matter of timing, hence the many rounds, each with a new file.
            const pid_t one = m_cli->Start(
                {"tag", "--track", "1", "--track-title", "First", "t.nsfe"}, Bytes(m_root), 1);
            const pid_t two = m_cli->Start(
                {"tag", "--track", "2", "--track-title", "Second", "t.nsfe"}, Bytes(m_root), 2);
            const Result a = m_cli->Finish(one, 1);
            const Result b = m_cli->Finish(two, 2);
            const QByteArray after = ReadFile(file);
            // A save that says it was made is in the file.
            if (a.status == 0)
                QVERIFY2(after.contains("First"), b.err.constData());
            else
                QVERIFY2(a.err.contains("the file changed while it was saved"), a.err.constData());
            if (b.status == 0)
                QVERIFY2(after.contains("Second"), a.err.constData());
            else
                QVERIFY2(b.err.contains("the file changed while it was saved"), b.err.constData());
            bothChanged += a.status == 0 && b.status == 0 ? 1 : 0;
        }
        // Our own saves wait for each other rather than fail.
        QCOMPARE(bothChanged, 40);
    }

    void anotherProgramsWriteIsNotLost_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("step");  // when the other program writes
        QTest::newRow("nsfe, before the copy") << "nsfe" << int(SaveStep::MakeTemporary);
        QTest::newRow("nsfe, before the check") << "nsfe" << int(SaveStep::Check);
        QTest::newRow("nsf2") << "nsf2" << int(SaveStep::Check);
        QTest::newRow("nsf header") << "nsf" << int(SaveStep::Check);
        QTest::newRow("m3u") << "m3u" << int(SaveStep::Check);
    }
    void anotherProgramsWriteIsNotLost()
    {
        QFETCH(QString, kind);
        QFETCH(int, step);
        QString file = at(QStringLiteral("t.") + kind);
        MetadataEdit edit;
        QString written;  // the file the other program writes
        if (kind == QLatin1String("nsfe")) {
            QVERIFY(WriteFile(file, TunedNsfe()));
            edit.artist = QStringLiteral("Ours");
        } else if (kind == QLatin1String("nsf2")) {
            QVERIFY(
                WriteFile(file, MakeNsf2(Titled("Game"), 64,
                                         {ChunkBytes("auth", NulTexts({"Game", "Composer"}))})));
            edit.artist = QStringLiteral("Ours");
        } else {
            file = at(QStringLiteral("t.nsf"));
            MakeNsfFile(m_root, QStringLiteral("t.nsf"), Titled("Game"));
            QVERIFY(WriteFile(at(QStringLiteral("t.m3u")), "t.nsf::NSF,1,Old,,,\n"));
            // Both files exist in these two rows, and the edit decides which one is saved: an
            // artist goes into the header of the NSF file, a track title into the M3U list.
            if (kind == QLatin1String("nsf"))
                edit.artist = QStringLiteral("Ours");
            else
                edit.tracks.append({1, QStringLiteral("Ours"), {}, {}, {}});
        }
        written = kind == QLatin1String("m3u") ? at(QStringLiteral("t.m3u")) : file;
        // The other program changes the last byte but one of the file, or
        // the header's title field.
        const qint64 offset = kind == QLatin1String("nsf") ? 14 : ReadFile(written).size() - 2;
        // Bound to the file that the other program writes, so the write happens at the chosen step
        // of that part and not at the same step of another one.
        StepFileSystem fs;
        fs.file = Bytes(written);
        fs.step = SaveStep(step);
        // The write reports None, so the save goes on as if nothing had happened and has to find
        // the change by itself. An error returned here would test a failing step instead.
        fs.action = [&] { return WriteInPlace(written, offset, "Z"); };
        QString reason;
        QVERIFY(!WriteMetadata(Bytes(file), edit, fs, &reason));
        QVERIFY2(reason.endsWith(QStringLiteral("the file changed while it was saved")),
                 qPrintable(reason));
        // The other program's byte is still there. In the M3U row the list has 20 bytes, so the Z
        // stands at offset 18 in place of the last comma. The size stays the same, and a check by
        // size alone would not see it.
        QCOMPARE(ReadFile(written).at(offset), 'Z');
        QVERIFY(!ReadFile(file).contains("Ours"));
        QCOMPARE(HiddenFiles(m_root), QStringList());
    }

    // Another program holds an open-file-description lock on the file, as
    // our own saves take it: the save waits for it up to 2 s, then gives
    // up having written nothing.
    void lockedFileWaits_data()
    {
        QTest::addColumn<int>("holdMs");  // -1: until the save has given up
        QTest::newRow("released within the wait") << 500;
        QTest::newRow("held past the wait") << -1;
    }
    void lockedFileWaits()
    {
        QFETCH(int, holdMs);
        const QByteArray path = atBytes(QStringLiteral("t.nsfe"));
        QVERIFY(WriteFile(at(QStringLiteral("t.nsfe")), TunedNsfe()));
        const QByteArray before = ReadFile(at(QStringLiteral("t.nsfe")));
        // Two pipes keep the processes in step without guessing at times. The holder writes to
        // ready once it has the lock, and release stays open in the test for as long as the holder
        // shall keep it.
        int ready[2] = {-1, -1};
        int release[2] = {-1, -1};
        QCOMPARE(::pipe(ready), 0);
        QCOMPARE(::pipe(release), 0);
        const pid_t holder = ::fork();
        QVERIFY(holder >= 0);
        // The holder closes its copy of the writing end of release. Its read below ends when no
        // writing end is open any more, and its own would keep it waiting for ever.
        if (holder == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.constData(), O_RDWR);
            // The zeroed struct makes start and length 0, which covers the whole file however long
            // it grows, and leaves the process id at 0, as locks of this kind require. The lock
            // belongs to the open file and goes when the holder exits.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLKW, &lock) != 0)
                ::_exit(1);
            if (::write(ready[1], "l", 1) != 1)
                ::_exit(1);
            if (holdMs >= 0) {
                ::usleep(useconds_t(holdMs) * 1000);
            } else {
                char done = 0;
                (void)!::read(release[0], &done, 1);  // ends when the pipe is closed
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char locked = 0;
        // Blocks until the lock is held, so the command line cannot get there first. If the holder
        // failed, the pipe ends without a byte, because the test closed its own writing end above;
        // read then gives 0 and the test fails instead of hanging.
        QCOMPARE(::read(ready[0], &locked, 1), ssize_t(1));
        ::close(ready[0]);
        QElapsedTimer clock;
        clock.start();
        // Run returns after the program has ended. Its inherited copy of the writing end of
        // release is gone by then, so closing the test's own below really ends the holder's read.
        const Result tag = m_cli->Run({"tag", "--artist", "Ours", "t.nsfe"}, Bytes(m_root));
        const qint64 waited = clock.elapsed();
        // Closing the pipe lets a holder that waits on it go.
        ::close(release[1]);
        int status = 0;
        // The holder is waited for before anything about the save is checked, so a failed check
        // leaves no process behind. Exit code 0 says that it did hold the lock.
        QCOMPARE(::waitpid(holder, &status, 0), holder);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (holdMs >= 0) {
            QVERIFY2(tag.status == 0, tag.err.constData());
            QVERIFY(ReadFile(at(QStringLiteral("t.nsfe"))).contains("Ours"));
            QVERIFY(waited >= holdMs);
        } else {
            QCOMPARE(tag.status, 1);
            QCOMPARE(tag.err, QByteArray("chiplore-cli: t.nsfe: could not be tagged: another "
                                         "program is saving the file\n"));
            QCOMPARE(ReadFile(at(QStringLiteral("t.nsfe"))), before);
            // A lower bound only: starting the program and a busy machine add to the 2 s, so an
            // upper bound would fail now and then.
            QVERIFY(waited >= 2000);
            // Nothing to undo: no entry was written for it.
            QCOMPARE(m_cli->Run({"undo", "--dry-run"}, Bytes(m_root)).out, QByteArray());
        }
        QCOMPARE(HiddenFiles(m_root), QStringList());
    }

    // ---- no links, no strangers ----

    void linkedM3uIsReadNeverWritten()
    {
        QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/home")));
        const QString profile = m_dir->path() + QStringLiteral("/home/.profile");
        // A valid line for t.nsf, so the program finds a track title behind the link. That shows
        // in "info", and it gives a save that follows the link something it could change.
        const QByteArray profileBytes = "t.nsf::NSF,1,Shown,,,\n";
        QVERIFY(WriteFile(profile, profileBytes));
        MakeNsfFile(m_root, QStringLiteral("t.nsf"), Titled("Game"));
        const QByteArray nsf = ReadFile(at(QStringLiteral("t.nsf")));
        // The target is relative to the folder of the link, so from "files" it leads up and into
        // "home". The file lies outside the folder being tagged, as a user's own settings would.
        QCOMPARE(::symlink("../home/.profile", atBytes(QStringLiteral("t.m3u")).constData()), 0);

        const Result info = m_cli->Run({"info", "t.nsf"}, Bytes(m_root));
        QVERIFY2(info.out.contains("Shown"), info.out.constData());

        // The command changes both parts: the title belongs to the header and the track title to
        // the list. The list is refused, so the header must keep its old bytes too, which the
        // comparison with nsf checks.
        const Result r = m_cli->Run(
            {"tag", "--title", "New", "--track", "1", "--track-title", "Hacked", "t.nsf"},
            Bytes(m_root));
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QByteArray("chiplore-cli: t.nsf: could not be tagged: t.m3u is a symbolic "
                                   "link: not changed\n"));
        QCOMPARE(ReadFile(profile), profileBytes);
        QCOMPARE(ReadFile(at(QStringLiteral("t.nsf"))), nsf);
        struct stat st {};
        // lstat, since stat would follow the link and report an ordinary file. A save that renamed
        // a new file over the link would leave the target alone but fail here.
        QCOMPARE(::lstat(atBytes(QStringLiteral("t.m3u")).constData(), &st), 0);
        QVERIFY(S_ISLNK(st.st_mode));
    }

    void strangersAreNotWritten_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("folder") << "folder";
    }
    void strangersAreNotWritten()
    {
        QFETCH(QString, what);
        const QByteArray path = atBytes(QStringLiteral("x.m3u"));
        if (what == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(path.constData(), 0644), 0);
        else
            QCOMPARE(::mkdir(path.constData(), 0755), 0);
        // No process has the fifo open, and a plain open of one for reading waits until a writer
        // comes. Hold must therefore return at all, as well as refuse what it finds.
        FileSave save(RealFileSystem());
        QCOMPARE(save.Hold(path), -1);
        QCOMPARE(save.Reason(), QStringLiteral("not an ordinary file"));
    }

    // ---- all or nothing ----

    void failedTagWritesNothing()
    {
        MakeNsfFile(m_root, QStringLiteral("t.nsf"), Titled("Old"));
        QVERIFY(WriteFile(at(QStringLiteral("t.m3u")), "t.nsf::NSF,1,One,,,\n"));
        // No one has the right to write the list, while the folder stays writable. Renaming a new
        // copy over it would succeed, so the save has to respect the mode of the file it replaces.
        QCOMPARE(::chmod(atBytes(QStringLiteral("t.m3u")).constData(), 0444), 0);
        const QByteArray nsf = ReadFile(at(QStringLiteral("t.nsf")));
        const Result r =
            m_cli->Run({"tag", "--title", "New", "--track", "1", "--track-title", "Two", "t.nsf"},
                       Bytes(m_root));
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QByteArray("chiplore-cli: t.nsf: could not be tagged: its M3U list "
                                   "(t.m3u): permission denied\n"));
        QCOMPARE(ReadFile(at(QStringLiteral("t.nsf"))), nsf);
    }

    // A two-part save (an NSF file's header and its M3U list) that fails at
    // each of its steps changes neither file and leaves nothing behind.
    void twoPartSaveFailingAtEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("onList");  // the step of the M3U list's part, else the header's
        // The two parts go through different steps, hence the two lists. The header is written in
        // place in the NSF file and synced there; the list is written to a temporary copy, synced
        // and renamed over the old file.
        const QList<QPair<SaveStep, const char*>> headerSteps = {
            {SaveStep::Open, "open"},          {SaveStep::Lock, "lock"},
            {SaveStep::Read, "read"},          {SaveStep::Check, "check"},
            {SaveStep::WriteInPlace, "write"}, {SaveStep::SyncInPlace, "sync"}};
        for (const auto& [step, name] : headerSteps)
            QTest::newRow(qPrintable(QStringLiteral("header: ") + QLatin1String(name)))
                << int(step) << false;
        const QList<QPair<SaveStep, const char*>> listSteps = {
            {SaveStep::Open, "open"},
            {SaveStep::Lock, "lock"},
            {SaveStep::Read, "read"},
            {SaveStep::MakeTemporary, "make the copy"},
            {SaveStep::WriteTemporary, "write the copy"},
            {SaveStep::SyncTemporary, "sync the copy"},
            {SaveStep::Check, "check"},
            {SaveStep::Rename, "rename"}};
        for (const auto& [step, name] : listSteps)
            QTest::newRow(qPrintable(QStringLiteral("list: ") + QLatin1String(name)))
                << int(step) << true;
    }
    void twoPartSaveFailingAtEachStep()
    {
        QFETCH(int, step);
        QFETCH(bool, onList);
        MakeNsfFile(m_root, QStringLiteral("t.nsf"), Titled("Old"));
        QVERIFY(WriteFile(at(QStringLiteral("t.m3u")), "t.nsf::NSF,1,One,,,\r\n"));
        const QByteArray nsf = ReadFile(at(QStringLiteral("t.nsf")));
        const QByteArray m3u = ReadFile(at(QStringLiteral("t.m3u")));
        StepFileSystem fs;
        // Both parts pass steps of the same name, such as Open and Check. Without the path the
        // fault would hit whichever part came first, and the rows for the other part would test
        // the same thing again.
        fs.file = atBytes(onList ? QStringLiteral("t.m3u") : QStringLiteral("t.nsf"));
        fs.step = SaveStep(step);
        // The step is reported as failed without anything having been done to the disk. What the
        // save did before it, to either file, has to be taken back.
        fs.action = [] { return FsError::Io; };
        MetadataEdit edit;
        edit.title = QStringLiteral("New");
        edit.tracks.append({1, QStringLiteral("Two"), {}, {}, {}});
        QString reason;
        // The edit has a text for each part, so the save holds both files. Whichever part fails,
        // neither may show its new text.
        QVERIFY(!WriteMetadata(atBytes(QStringLiteral("t.nsf")), edit, fs, &reason));
        QVERIFY(!fs.action);  // the step was reached
        QCOMPARE(ReadFile(at(QStringLiteral("t.nsf"))), nsf);
        QCOMPARE(ReadFile(at(QStringLiteral("t.m3u"))), m3u);
        QCOMPARE(HiddenFiles(m_root), QStringList());

        // And the same save without the fault is made whole.
        QVERIFY2(WriteMetadata(atBytes(QStringLiteral("t.nsf")), edit, RealFileSystem(), &reason),
                 qPrintable(reason));
        QVERIFY(ReadFile(at(QStringLiteral("t.nsf"))).contains("New"));
        // The line end is still the carriage return and line feed the list was made with, and the
        // fields around the title are unchanged.
        QCOMPARE(ReadFile(at(QStringLiteral("t.m3u"))), QByteArray("t.nsf::NSF,1,Two,,,\r\n"));
    }

    // A process that dies at any step of a two-part save leaves each file
    // whole: its old bytes or its new ones.
    void twoPartSaveDyingAtEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("onList");
        QTest::newRow("header: check") << int(SaveStep::Check) << false;
        QTest::newRow("header: write") << int(SaveStep::WriteInPlace) << false;
        QTest::newRow("header: sync") << int(SaveStep::SyncInPlace) << false;
        QTest::newRow("list: make the copy") << int(SaveStep::MakeTemporary) << true;
        QTest::newRow("list: write the copy") << int(SaveStep::WriteTemporary) << true;
        QTest::newRow("list: sync the copy") << int(SaveStep::SyncTemporary) << true;
        QTest::newRow("list: check") << int(SaveStep::Check) << true;
        QTest::newRow("list: rename") << int(SaveStep::Rename) << true;
        QTest::newRow("list: sync the folder") << int(SaveStep::SyncFolder) << true;
    }
    void twoPartSaveDyingAtEachStep()
    {
        QFETCH(int, step);
        QFETCH(bool, onList);
        MakeNsfFile(m_root, QStringLiteral("t.nsf"), Titled("Old"));
        QVERIFY(WriteFile(at(QStringLiteral("t.m3u")), "t.nsf::NSF,1,One,,,\n"));
        const QByteArray oldNsf = ReadFile(at(QStringLiteral("t.nsf")));
        const QByteArray oldM3u = ReadFile(at(QStringLiteral("t.m3u")));
        MetadataEdit edit;
        edit.title = QStringLiteral("New");
        edit.tracks.append({1, QStringLiteral("Two"), {}, {}, {}});
        // The whole file expected after the save: the old bytes with the 32 bytes of the title
        // field at offset 14 replaced. Comparing whole files finds a header that was written in
        // part, which a search for the new title would miss.
        QByteArray newNsf = oldNsf;
        newNsf.replace(14, 32, Field("New"));
        const QByteArray newM3u = "t.nsf::NSF,1,Two,,,\n";

        const pid_t child = ::fork();
        if (child == 0) {
            StepFileSystem fs;
            fs.file = atBytes(onList ? QStringLiteral("t.m3u") : QStringLiteral("t.nsf"));
            fs.step = SaveStep(step);
            // _exit ends the process on the spot, without destructors or exit handlers, so no code
            // of the save can tidy up. A temporary file may stay behind here, and the test does
            // not look for one.
            fs.action = []() -> FsError { ::_exit(3); };
            WriteMetadata(atBytes(QStringLiteral("t.nsf")), edit, fs);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // The child exits with 0 if the save ran through, so 3 proves that the step was reached on
        // the file named in the row.
        QCOMPARE(WEXITSTATUS(status), 3);  // it died at the step
        const QByteArray nsf = ReadFile(at(QStringLiteral("t.nsf")));
        const QByteArray m3u = ReadFile(at(QStringLiteral("t.m3u")));
        QVERIFY(nsf == oldNsf || nsf == newNsf);
        QVERIFY(m3u == oldM3u || m3u == newM3u);
        // The list changes only after the header did.
        QVERIFY(m3u == oldM3u || nsf == newNsf);
    }

    // ---- paths past PATH_MAX ----

    void savesPastPathMax_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("nsf header") << "nsf";
        QTest::newRow("nsfe") << "nsfe";
        QTest::newRow("nsf2") << "nsf2";
        QTest::newRow("m3u") << "m3u";
    }
    void savesPastPathMax()
    {
        QFETCH(QString, kind);
        // Folders made one below the other, relative to an open descriptor.
        QByteArray folder = Bytes(m_root);
        // From here on folders are reached through a descriptor and one short name, as the kernel
        // refuses a path longer than PATH_MAX. O_PATH is enough for a descriptor that serves only
        // as a starting point for mkdirat and openat.
        int dir = ::open(folder.constData(), O_PATH | O_DIRECTORY);
        const QByteArray part(200, 'd');
        // Each turn adds 201 bytes, a slash and 200 letters, until the path is at least 300 bytes
        // past the limit. A single name stays below the 255 bytes that common file systems allow.
        while (folder.size() < PATH_MAX + 300) {
            QCOMPARE(::mkdirat(dir, part.constData(), 0755), 0);
            const int next = ::openat(dir, part.constData(), O_PATH | O_DIRECTORY);
            ::close(dir);
            dir = next;
            folder += '/' + part;
        }
        // make and read copy the descriptor of the deepest folder, so they have to be defined
        // after the loop and used before it is closed. They stand in for WriteFile and ReadFile,
        // which take a path.
        auto make = [dir](const char* name, const QByteArray& bytes) {
            const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
            ::close(fd);
            return ok;
        };
        auto read = [dir](const char* name) {
            QByteArray bytes;
            const int fd = ::openat(dir, name, O_RDONLY);
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                bytes.append(buffer, n);
            ::close(fd);
            return bytes;
        };
        MetadataEdit edit;
        QByteArray name = "t." + kind.toLatin1();
        const char* changed = name.constData();
        if (kind == QLatin1String("nsfe")) {
            QVERIFY(make("t.nsfe", TunedNsfe()));
            edit.artist = QStringLiteral("Far away");
        } else if (kind == QLatin1String("nsf2")) {
            QVERIFY(make("t.nsf2", MakeNsf2(Titled("G"), 64, {})));
            edit.artist = QStringLiteral("Far away");
        } else {
            name = "t.nsf";
            QVERIFY(make("t.nsf", MakeNsf(Titled("G"))));
            QVERIFY(make("t.m3u", "t.nsf::NSF,1,One,,,\n"));
            if (kind == QLatin1String("nsf")) {
                edit.artist = QStringLiteral("Far away");
            } else {
                edit.tracks.append({1, QStringLiteral("Far away"), {}, {}, {}});
                changed = "t.m3u";
            }
        }
        const QByteArray before = read(changed);
        const QByteArray journal = stateJournal();
        QString reason;
        // The journal has a short path in the test's state folder; just the path of the tagged
        // file, which is recorded in it, is too long for a system call.
        ChangeSet changes(journal);
        const bool saved =
            WriteMetadata(folder + '/' + name, edit, RealFileSystem(), &reason, &changes);
        const bool ended = changes.End();
        // From the save up to the removal of the tree results are only collected, and the checks
        // on them come at the end. A check that failed earlier would return and leave a tree that
        // QTemporaryDir cannot remove.
        const QByteArray after = read(changed);
        // And undone there.
        UndoPlan plan = PlanUndo(journal, RealFileSystem());
        const UndoOutcome undone = ExecuteUndo(plan, RealFileSystem());
        const QByteArray back = read(changed);
        ::close(dir);
        // A tree this deep is more than the temporary folder's own removal takes.
        QVERIFY(
            RunTool("rm", {QStringLiteral("-rf"), QFile::decodeName(Bytes(m_root) + '/' + part)}));
        QVERIFY2(saved, qPrintable(reason));
        QVERIFY2(ended, qPrintable(changes.ErrorText()));
        QVERIFY(after.contains("Far away"));
        // Checked against the plan although it has been carried out by now: one save was recorded,
        // so the plan must have held one file to restore.
        QCOMPARE(plan.RestoreCount(), 1);
        QVERIFY(undone.leftAlone.isEmpty());
        QCOMPARE(undone.restored.size(), 1);
        QVERIFY(back == before);
    }

    // ---- an M3U list too large to read ----

    void largeM3uIsAProblem_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("4 MiB") << qint64(4 * 1024 * 1024) << true;
        QTest::newRow("4 MiB and a byte") << qint64(4 * 1024 * 1024 + 1) << false;
    }
    void largeM3uIsAProblem()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        MakeNsfFile(m_root, QStringLiteral("t.nsf"), Titled("Game"));
        QByteArray list = "t.nsf::NSF,1,Big,,,\n";
        // Fills the list up to the exact size with one long comment line. The first line has 20
        // bytes, so for 4 MiB that is 4194304 - 20 - 1 = 4194283 signs and a line feed.
        list += QByteArray(size - list.size() - 1, '#') + '\n';
        QVERIFY(WriteFile(at(QStringLiteral("t.m3u")), list));
        const QByteArray words = "t.m3u is larger than 4 MiB: not read";

        const Result info = m_cli->Run({"info", "t.nsf"}, Bytes(m_root));
        // The same condition from both sides: a list that is read gives its track title and no
        // problem line, and one that is too large gives the problem line and no title. "info" goes
        // on to show the rest of the file in both cases.
        QCOMPARE(info.out.contains("Problem:    " + words + '\n'), !read);
        QCOMPARE(info.out.contains("Big"), read);

        const Result tag =
            m_cli->Run({"tag", "--track", "1", "--track-title", "New", "t.nsf"}, Bytes(m_root));
        if (read) {
            QVERIFY2(tag.status == 0, tag.err.constData());
        } else {
            QCOMPARE(tag.status, 1);
            QCOMPARE(tag.err, "chiplore-cli: t.nsf: could not be tagged: " + words + '\n');
            // The list must be left as it was. Had the save started from an empty list because the
            // old one was not read, all its other lines would be gone.
            QCOMPARE(ReadFile(at(QStringLiteral("t.m3u"))), list);
        }
    }

    // ---- undo of saves ----

    void tagThenUndo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("nsf header") << "nsf";
        QTest::newRow("nsfe") << "nsfe";
        QTest::newRow("nsf2") << "nsf2";
        QTest::newRow("m3u") << "m3u";
    }
    void tagThenUndo()
    {
        QFETCH(QString, kind);
        QString file = at(QStringLiteral("t.") + kind);
        QList<QByteArray> args = {"tag", "--artist", "New artist"};
        QString changed = file;
        if (kind == QLatin1String("nsfe")) {
            QVERIFY(WriteFile(file, TunedNsfe()));
        } else if (kind == QLatin1String("nsf2")) {
            QVERIFY(
                WriteFile(file, MakeNsf2(Titled("Game"), 64,
                                         {ChunkBytes("auth", NulTexts({"Game", "Composer"}))})));
        } else {
            file = at(QStringLiteral("t.nsf"));
            MakeNsfFile(m_root, QStringLiteral("t.nsf"), Titled("Game"));
            // Line ends and bytes that are not UTF-8 come back as they were.
            QVERIFY(WriteFile(at(QStringLiteral("t.m3u")), "t.nsf::NSF,1,Caf\xe9,,,\r\n#x\r\n"));
            // The rows for the header and the list use the same two files and differ in the option
            // given, and with it in the file that the save changes and undo puts back.
            if (kind == QLatin1String("m3u")) {
                args = {"tag", "--track", "1", "--track-title", "New title"};
                changed = at(QStringLiteral("t.m3u"));
            }
        }
        args.append(Bytes(FileNameOf(file)));
        const QByteArray before = ReadFile(changed);
        const QFileInfo beforeInfo(changed);
        const Result tag = m_cli->Run(args, Bytes(m_root));
        QVERIFY2(tag.status == 0, tag.err.constData());
        QVERIFY(ReadFile(changed) != before);

        const Result plan = m_cli->Run({"undo", "--dry-run"}, Bytes(m_root));
        // The dry run names what undo would do and does nothing, so the undo further down still
        // finds the save to take back. The path in the output is the full one, although the
        // command line was given just a name.
        QCOMPARE(plan.out, "restore-tags\t" + Bytes(changed) + '\n');
        // The window's question names a save as one, never as files made.
        const UndoPlan question = PlanUndo(
            Bytes(m_dir->path()) + "/home/state/chiplore/renames.journal", RealFileSystem());
        QCOMPARE(UndoMessages::Question(question),
                 QStringLiteral("Undo tag changes: 1 file gets its old texts back"));
        const Result undo = m_cli->Run({"undo"}, Bytes(m_root));
        QVERIFY2(undo.status == 0, undo.err.constData());
        QCOMPARE(undo.out, "restored\t" + Bytes(changed) + '\n');
        QCOMPARE(ReadFile(changed), before);
        QCOMPARE(QFileInfo(changed).lastModified(), beforeInfo.lastModified());
        QCOMPARE(HiddenFiles(m_root), QStringList());
        // Nothing is left to undo of it.
        QCOMPARE(m_cli->Run({"undo", "--dry-run"}, Bytes(m_root)).out, QByteArray());
    }

    // Old bytes are kept for undo up to 16 MiB a file; a larger file is
    // saved after a warning, and its save cannot be undone.
    void keptCopyLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("kept");
        QTest::newRow("16 MiB") << qint64(16 * 1024 * 1024) << true;
        QTest::newRow("16 MiB and a byte") << qint64(16 * 1024 * 1024 + 1) << false;
    }
    void keptCopyLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        const QByteArray head = MakeNsfe(
            {ChunkBytes("INFO", InfoData(1)), ChunkBytes("auth", NulTexts({"Big", "Someone"}))});
        // The program data fills the file to the size.
        const qint64 data = size - head.size() - 8 - 8;
        // A chunk is its data with 8 bytes in front, four for the length and four for the name.
        // That is why 8 is taken off twice above: once for DATA and once for NEND, which has no
        // data. The check below makes sure that the sum is the size wanted.
        const QByteArray file =
            head + ChunkBytes("DATA", QByteArray(data, 'd')) + ChunkBytes("NEND", QByteArray());
        QCOMPARE(file.size(), size);
        QVERIFY(WriteFile(at(QStringLiteral("big.nsfe")), file));
        const Result tag = m_cli->Run({"tag", "--artist", "New", "big.nsfe"}, Bytes(m_root));
        QVERIFY2(tag.status == 0, tag.err.constData());
        const QByteArray warning =
            "chiplore-cli: warning: big.nsfe: its old bytes are larger than 16 MiB and are not "
            "kept: this save cannot be undone\n";
        QCOMPARE(tag.err, kept ? QByteArray() : warning);
        const Result undo = m_cli->Run({"undo"}, Bytes(m_root));
        // Equal to the old bytes exactly if they were kept. In the other row the undo must fail
        // and leave the new bytes in place.
        QCOMPARE(ReadFile(at(QStringLiteral("big.nsfe"))) == file, kept);
        // A save that cannot be undone is named as one, never as nothing to undo.
        if (!kept) {
            QCOMPARE(undo.status, 1);
            QCOMPARE(undo.err, "chiplore-cli: " + atBytes(QStringLiteral("big.nsfe"))
                                   + ": left alone: Its old bytes were not kept.\n"
                                     "chiplore-cli: The last tag changes cannot be undone: 1 "
                                     "file cannot\n");
        }
    }

    // All kept copies together stay within 256 MiB, the oldest dropped
    // first, also when they were kept by an earlier change set; the undo
    // of a save whose copy was dropped says so.
    void keptCopiesBudget_data()
    {
        QTest::addColumn<qint64>("lastSize");
        QTest::addColumn<bool>("firstKept");
        QTest::newRow("256 MiB in all") << qint64(16 * MiB - 1) << true;
        QTest::newRow("256 MiB and a byte") << qint64(16 * MiB) << false;
    }
    void keptCopiesBudget()
    {
        QFETCH(qint64, lastSize);
        QFETCH(bool, firstKept);
        const QByteArray journal = stateJournal();
        // The copies folder stands beside the journal, so it follows from the path of the journal.
        const QString copies = m_dir->path() + QStringLiteral("/state/copies");
        // A file of one byte is saved first; then fifteen of 16 MiB, old
        // rips last changed long ago; then the last file in a change set
        // of its own. The large files are sparse: their copies are second
        // names of them, and cost no disk.
        QVERIFY(MakeSparse(at(QStringLiteral("first.nsfe")), 1, false));
        for (int i = 0; i < 15; ++i)
            QVERIFY(MakeSparse(at(QStringLiteral("big%1.nsfe").arg(i)), 16 * MiB, true));
        // The sum decides the row. One byte and 15 times 16 MiB make 240 MiB and a byte; a last
        // file of 16 MiB - 1 brings that to exactly 256 MiB, and one of 16 MiB to a byte more.
        // first.nsfe has the newest date of all and is still the one to go, so the order is that
        // of the saves and not that of the files' dates.
        QVERIFY(MakeSparse(at(QStringLiteral("last.nsfe")), lastSize, true));
        {
            ChangeSet changes(journal);
            QVERIFY(ReplaceWith(atBytes(QStringLiteral("first.nsfe")), "new", changes));
            for (int i = 0; i < 15; ++i)
                QVERIFY(ReplaceWith(atBytes(QStringLiteral("big%1.nsfe").arg(i)), "new", changes));
            QVERIFY(changes.End());
        }
        QCOMPARE(FileNames(copies).size(), 16);
        {
            // A second change set on the same journal. It counts as a step of undo of its own, and
            // the limit has to take in the 16 copies that the first one left in the folder.
            ChangeSet changes(journal);
            QVERIFY(ReplaceWith(atBytes(QStringLiteral("last.nsfe")), "new", changes));
            QVERIFY(changes.End());
        }
        // Every large copy is kept; the first one only while all fit.
        qint64 total = 0;
        int large = 0;
        for (const QString& name : FileNames(copies)) {
            const qint64 size = QFileInfo(copies + QLatin1Char('/') + name).size();
            total += size;
            // The bound is one byte below 16 MiB so that the last file counts as large in both
            // rows: 15 and 1 make 16. The copy of first.nsfe with its single byte does not count.
            large += size >= 16 * MiB - 1 ? 1 : 0;
        }
        QCOMPARE(large, 16);
        QCOMPARE(FileNames(copies).size(), firstKept ? 17 : 16);
        QVERIFY(total <= 256 * MiB);

        // The last save is undone first, from its copy.
        UndoPlan last = PlanUndo(journal, RealFileSystem());
        QCOMPARE(last.RestoreCount(), 1);
        // Carrying out the plan marks the last change set as undone. That is what lets the next
        // PlanUndo reach the one before it.
        const UndoOutcome undone = ExecuteUndo(last, RealFileSystem());
        QCOMPARE(undone.restored.size(), 1);
        QCOMPARE(QFileInfo(at(QStringLiteral("last.nsfe"))).size(), lastSize);
        // Then the first change set: the file whose copy was dropped cannot.
        const UndoPlan first = PlanUndo(journal, RealFileSystem());
        QCOMPARE(UndoMessages::Question(first),
                 firstKept ? QStringLiteral("Undo tag changes: 16 files get their old texts back")
                           : QStringLiteral("Undo tag changes: 15 files get their old texts "
                                            "back; 1 cannot"));
        for (const UndoStep& step : first.steps) {
            const bool dropped = !firstKept && step.Path().endsWith("/first.nsfe");
            // The plan already tells a file that cannot be put back, before anything is done. The
            // loss of one copy refuses that one file and leaves the other 15 of the same change
            // set restorable.
            QCOMPARE(step.state, dropped ? UndoState::Refused : UndoState::Restore);
            if (dropped)
                QCOMPARE(step.reason, QStringLiteral("Its old bytes are no longer kept."));
        }
    }

    // A save whose old bytes cannot be kept says so before any byte of it
    // is written: a file over 16 MiB is asked about (no: nothing is
    // written), and a copies folder that cannot take the copy keeps the
    // save from being made.
    void saveWithoutCopyAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("saved all the same") << true;
        QTest::newRow("not saved") << false;
    }
    void saveWithoutCopyAsksFirst()
    {
        QFETCH(bool, answer);
        const QByteArray journal = stateJournal();
        const QString file = at(QStringLiteral("big.nsfe"));
        QVERIFY(MakeSparse(file, 16 * MiB + 1, false));
        const QByteArray before = ReadFile(file);
        QStringList asked;
        ChangeSet changes(journal);
        // Called by Commit when the old bytes will not be kept. The answer decides: true saves
        // without a way back, false makes Commit fail with the same words as its reason.
        changes.onNoCopy = [&](const QByteArray& path, const QString& why) {
            // Asked while the file is still as it was.
            asked.append(QFile::decodeName(path) + QStringLiteral(": ") + why
                         + (ReadFile(file) == before ? QString() : QStringLiteral(" (too late)")));
            return answer;
        };
        FileSave save(RealFileSystem());
        const int part = save.Hold(Bytes(file));
        QVERIFY(part >= 0);
        save.Replace(part, "new");
        const QString why = QStringLiteral(
            "its old bytes are larger than 16 MiB and are not kept: this save cannot be undone");
        QCOMPARE(save.Commit(&changes), answer);
        QVERIFY(changes.End());
        QCOMPARE(asked, QStringList(file + QStringLiteral(": ") + why));
        QCOMPARE(ReadFile(file) == before, !answer);
        if (!answer)
            QCOMPARE(save.Reason(), why);
        // The large file must not leave a copy in either row, not even one that was begun before
        // its size was noticed.
        QCOMPARE(FileNames(m_dir->path() + QStringLiteral("/state/copies")), QStringList());
        QCOMPARE(HiddenFiles(m_root), QStringList());
        // Either way there is nothing undo could put back.
        QVERIFY(PlanUndo(journal, RealFileSystem()).IsEmpty());
    }

    void saveWhoseCopyCannotBeWritten()
    {
        LoopImage state(QStringLiteral("tmpfs"), 1);
        if (!state.mounted())
            QSKIP(qPrintable(state.skipReason()));
        const QByteArray journal = state.folder() + "/renames.journal";
        // On another file system than the journal the copy is written, and
        // 2 MiB do not fit.
        const QString file = at(QStringLiteral("t.nsfe"));
        QVERIFY(WriteFile(file, QByteArray(2 * MiB, 'd')));
        struct stat here {
        }, there{};
        QCOMPARE(::stat(Bytes(file).constData(), &here), 0);
        QCOMPARE(::stat(state.folder().constData(), &there), 0);
        // Two names for the same bytes can exist only within one file system. The check makes sure
        // that the copy really has to be written, since a second name of the file would need no
        // space and the save would succeed.
        QVERIFY(here.st_dev != there.st_dev);
        ChangeSet changes(journal);
        FileSave save(RealFileSystem());
        const int part = save.Hold(Bytes(file));
        QVERIFY(part >= 0);
        save.Replace(part, "new");
        QVERIFY(!save.Commit(&changes));
        // The end of the reason is the system's own text for a full disk. The file to be saved
        // lies on a disk with room enough, so the message has to say that it was the copy for undo
        // that failed.
        QCOMPARE(save.Reason(),
                 QStringLiteral("its old bytes cannot be kept for undo: No space left on device"));
        changes.End();
        QCOMPARE(ReadFile(file), QByteArray(2 * MiB, 'd'));
        QCOMPARE(HiddenFiles(m_root), QStringList());
        // The part of the copy that did fit must be removed again, or it would fill the small file
        // system for later saves.
        QCOMPARE(FileNames(QFile::decodeName(state.folder()) + QStringLiteral("/copies")),
                 QStringList());
        QVERIFY(PlanUndo(journal, RealFileSystem()).IsEmpty());
    }

    // Where the journal is on another file system than the files, the old
    // bytes are written as a copy of their own.
    void tagThenUndoAcrossFileSystems()
    {
        struct stat shm {
        }, here{};
        // The device numbers say whether the two folders lie on different file systems. If the
        // temporary folder is itself in /dev/shm, the test would take the path that the others
        // cover, so it is skipped.
        if (::stat("/dev/shm", &shm) != 0 || ::stat(Bytes(m_dir->path()).constData(), &here) != 0
            || shm.st_dev == here.st_dev)
            QSKIP("no memory file system at /dev/shm apart from the test's folder");
        QTemporaryDir elsewhere(QStringLiteral("/dev/shm/chiplore-saves-XXXXXX"));
        QVERIFY(elsewhere.isValid());
        const QString file = elsewhere.path() + QStringLiteral("/t.nsfe");
        QVERIFY(WriteFile(file, TunedNsfe()));
        const QByteArray before = ReadFile(file);
        QVERIFY(m_cli->Run({"tag", "--artist", "Elsewhere", Bytes(file)}, Bytes(m_root)).status
                == 0);
        // The copy is its own file in the copies folder.
        const QString copies = m_dir->path() + QStringLiteral("/home/state/chiplore/copies");
        QCOMPARE(FileNames(copies).size(), 1);
        QCOMPARE(ReadFile(copies + QLatin1Char('/') + FileNames(copies).first()), before);
        const Result undo = m_cli->Run({"undo"}, Bytes(m_root));
        QVERIFY2(undo.status == 0, undo.err.constData());
        QCOMPARE(ReadFile(file), before);
    }

    // A file a save makes (an M3U list for an NSF file) is removed by undo
    // only while it is as the save made it.
    void createdFileUndo_data()
    {
        QTest::addColumn<bool>("changedSince");
        QTest::newRow("as made") << false;
        QTest::newRow("changed since") << true;
    }
    void createdFileUndo()
    {
        QFETCH(bool, changedSince);
        const QString list = at(QStringLiteral("t.m3u"));
        {
            // The journal that the command line uses under its own state folder, so the undo run
            // below finds a save made by this process. The folder "chiplore" does not exist yet,
            // as Cli makes only "state", and the change set has to make it.
            ChangeSet changes(Bytes(m_dir->path()) + "/home/state/chiplore/renames.journal");
            FileSave save(RealFileSystem());
            // Create takes a path and the bytes of a file that does not exist yet, where Hold and
            // Replace work on one that does. Like Hold it gives the number of the part, or a
            // negative one if it fails.
            QVERIFY(save.Create(Bytes(list), "t.nsf::NSF,1,One,,,\n") >= 0);
            QVERIFY2(save.Commit(&changes), qPrintable(save.Reason()));
            QVERIFY(changes.End());
        }
        QCOMPARE(ReadFile(list), QByteArray("t.nsf::NSF,1,One,,,\n"));
        if (changedSince)
            QVERIFY(WriteFile(list, "t.nsf::NSF,1,Mine,,,\n"));
        const Result undo = m_cli->Run({"undo"}, Bytes(m_root));
        // A list written by someone else since is kept: removing it would lose their bytes, which
        // no copy holds.
        QCOMPARE(QFileInfo::exists(list), changedSince);
        if (!changedSince)
            QCOMPARE(undo.out, "removed\t" + Bytes(list) + '\n');
    }

    void undoLeavesAFileChangedSince()
    {
        QVERIFY(WriteFile(at(QStringLiteral("t.nsfe")), TunedNsfe()));
        QVERIFY(WriteFile(at(QStringLiteral("u.nsfe")), TunedNsfe()));
        const QByteArray old = ReadFile(at(QStringLiteral("u.nsfe")));
        // Both files are tagged by one command, so one undo is asked to take both back. It has to
        // treat each file by itself: the changed one stops neither the other's return nor its own
        // being reported.
        QVERIFY(m_cli->Run({"tag", "--artist", "Ours", "t.nsfe", "u.nsfe"}, Bytes(m_root)).status
                == 0);
        // Another program changes one file after our save.
        QCOMPARE(WriteInPlace(at(QStringLiteral("t.nsfe")), 20, "Z"), FsError::None);
        const QByteArray theirs = ReadFile(at(QStringLiteral("t.nsfe")));
        const Result undo = m_cli->Run({"undo"}, Bytes(m_root));
        // 1 although one file did come back, so a script can tell that the undo was not complete.
        QCOMPARE(undo.status, 1);
        QCOMPARE(undo.err, "chiplore-cli: " + atBytes(QStringLiteral("t.nsfe"))
                               + ": left alone: It changed since the save.\n");
        QCOMPARE(ReadFile(at(QStringLiteral("t.nsfe"))), theirs);
        QCOMPARE(ReadFile(at(QStringLiteral("u.nsfe"))), old);
    }

    // A rename, then a save of the renamed file, then two undos: the texts
    // come back, and then the name.
    void renameTagUndoUndo()
    {
        QVERIFY(WriteFile(at(QStringLiteral("a.nsfe")), TunedNsfe("Nsfe Game")));
        QVERIFY(WriteFile(at(QStringLiteral("b.nsf")),
                          MakeNsf2(Titled("Nsf2 Game"), 64,
                                   {ChunkBytes("auth", NulTexts({"Nsf2 Game", "Composer"}))})));
        MakeNsfFile(m_root, QStringLiteral("c.nsf"), Titled("Nsf Game"));
        // Names and bytes together, built by a function called on the spot so that the map can be
        // const. One comparison at the end then covers the names and the texts.
        const QMap<QString, QByteArray> before = [&] {
            QMap<QString, QByteArray> files;
            for (const QString& name : FileNames(m_root))
                files.insert(name, ReadFile(at(name)));
            return files;
        }();
        const Result renamed =
            m_cli->Run({"rename", "--format", "%T", "a.nsfe", "b.nsf", "c.nsf"}, Bytes(m_root));
        QVERIFY2(renamed.status == 0, renamed.err.constData());
        const QStringList names = FileNames(m_root);
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Nsf Game.nsf"), QStringLiteral("Nsf2 Game.nsf"),
                              QStringLiteral("Nsfe Game.nsfe")}));
        // The three files carry their tags in different ways: a header, an auth chunk appended to
        // an NSF file and an NSFe file. All are tagged in one command and come back with one undo.
        const Result tag = m_cli->Run(
            {"tag", "--artist", "Tagged", "Nsf Game.nsf", "Nsf2 Game.nsf", "Nsfe Game.nsfe"},
            Bytes(m_root));
        QVERIFY2(tag.status == 0, tag.err.constData());

        // The last change is undone first, so the texts go back while the files keep the names
        // from the rename. The next undo then reaches the rename.
        const Result texts = m_cli->Run({"undo"}, Bytes(m_root));
        QVERIFY2(texts.status == 0, texts.err.constData());
        QCOMPARE(FileNames(m_root), names);
        const Result back = m_cli->Run({"undo"}, Bytes(m_root));
        QVERIFY2(back.status == 0, back.err.constData());
        QMap<QString, QByteArray> after;
        for (const QString& name : FileNames(m_root))
            after.insert(name, ReadFile(at(name)));
        QCOMPARE(after, before);
    }

    // ---- temporary files and signals ----

    void killedSaveLeavesNoTemporaryFile_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void killedSaveLeavesNoTemporaryFile()
    {
        QFETCH(int, signal);
        QVERIFY(WriteFile(at(QStringLiteral("t.nsfe")), TunedNsfe()));
        const QByteArray before = ReadFile(at(QStringLiteral("t.nsfe")));
        const pid_t child = ::fork();
        if (child == 0) {
            StepFileSystem fs;
            // By this step the temporary copy has been made and written, so there is a file to be
            // cleaned up. No path is set, as the save has a single part.
            fs.step = SaveStep::SyncTemporary;
            fs.action = [signal]() -> FsError {
                ::raise(signal);
                return FsError::None;
            };
            MetadataEdit edit;
            edit.artist = QStringLiteral("Never");
            WriteMetadata(atBytes(QStringLiteral("t.nsfe")), edit, fs);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The process must end by the signal itself, not by an exit after tidying up, so that a
        // shell or a script sees that it was interrupted. If the signal were swallowed, the child
        // would come to its _exit(0) and this would fail.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), signal);
        QCOMPARE(HiddenFiles(m_root), QStringList());
        QCOMPARE(ReadFile(at(QStringLiteral("t.nsfe"))), before);
    }

    void killedExportLeavesNoPartFile_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void killedExportLeavesNoPartFile()
    {
        QFETCH(int, signal);
        QVERIFY(WriteFile(at(QStringLiteral("t.nsf")), ToneNsf({253})));
        const QString out = m_dir->path() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(out));
        // The length asked for is far more than can be written before the signal arrives, so the
        // export is still running then.
        const pid_t child = m_cli->Start(
            {"export", "--seconds", "20000", "--output", Bytes(out) + "/t.wav", "t.nsf"},
            Bytes(m_root));
        // Until the part file has grown.
        bool growing = false;
        // Looks again every 5 ms or so, for at least 10 s before giving up. Waiting for a size and
        // not just for the name makes sure that the export is past its setup and writing sound.
        for (int i = 0; i < 2000 && !growing; ++i) {
            for (const QString& name : HiddenFiles(out))
                growing = growing || QFileInfo(out + QLatin1Char('/') + name).size() > 100000;
            if (!growing)
                QTest::qWait(5);
        }
        if (!growing) {
            ::kill(child, SIGKILL);
            // The child has been killed above, so Finish does not wait for the long export. It
            // removes the child from the process table and gives its error output as the reason
            // for the failure.
            QFAIL(m_cli->Finish(child).err.constData());
        }
        QCOMPARE(::kill(child, signal), 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Neither the part file nor a t.wav may be there: an export cut short must not look like a
        // finished one.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(FileNames(out), QStringList());
    }
};

// Sets up a QCoreApplication, which the wait in the export test needs for its event loop, and asks
// for no display.
QTEST_GUILESS_MAIN(TestSaves)
#include "tst_saves.moc"
