// chiplore-cli, run as the built program on real files in temporary folders,
// with its own settings and state folders.

#include "common/filesystem.h"
#include "common/paths.h"
#include "filelist/filelist.h"
#include "filelist/renamer.h"
#include "rename/journal.h"
#include "settings/appsettings.h"
#include "support/childprocess.h"
#include "support/chunkwriter.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrl>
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

// What one run of the program left behind. A status of -1 also stands for a program that could not
// be started, and out stays empty when the output was sent to a path of the caller's.
struct Result {
    int status = -1;  // exit status, or -1 when it did not exit normally
    QByteArray out;
    QByteArray err;
};

// The file name as the bytes the system calls take. Paths are kept as bytes from here on, since a
// name that is not UTF-8 would not survive a trip through QString.
QByteArray Bytes(const QString& path)
{
    return QFile::encodeName(path);
}

// Makes the file or replaces the content of one that is there. A short write counts as a failure,
// and so does an error that only close reports, so a test never goes on with half a fixture.
bool WriteBytes(const QByteArray& path, const QByteArray& data)
{
    // O_TRUNC empties an existing file in place, so a file written over keeps its inode. A test
    // that needs another file under the same name has to unlink the old one first.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
}

// Asks with lstat, so a symbolic link counts as there even when its target is gone.
bool Exists(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// A header with the texts most tests do not care about filled in; they name only the title. The
// song count stays at what NsfFields gives by default, and chips is the header's bit mask: 0x01 |
// 0x04, for example, is shown by info as Konami VRCVI and FDS Sound.
NsfFields Fields(const QByteArray& title, const QByteArray& artist = "Someone",
                 const QByteArray& copyright = "1990 Maker", unsigned char chips = 0)
{
    NsfFields fields;
    fields.title = title;
    fields.artist = artist;
    fields.copyright = copyright;
    fields.chips = chips;
    return fields;
}

// One program run: arguments as bytes (QProcess would re-encode them), in a
// working folder, with the settings and state folders of the fixture.
class Cli {
public:
    // Both folders are made empty: there is no settings store and no rename journal until a test
    // writes the first or a run of the program makes the second.
    Cli()
    {
        m_config = Bytes(m_home.path() + QStringLiteral("/config"));
        m_state = Bytes(m_home.path() + QStringLiteral("/state"));
        QDir().mkpath(m_home.path() + QStringLiteral("/config"));
        QDir().mkpath(m_home.path() + QStringLiteral("/state"));
    }

    QByteArray configDir() const { return m_config; }
    QByteArray stateDir() const { return m_state; }

    // stdoutPath: where the output goes instead of a file that is read back.
    Result Run(const QList<QByteArray>& args, const QByteArray& workDir,
               const QByteArray& stdoutPath = {}) const
    {
        Result result;
        ChildSetup setup;
        setup.workDir = workDir;
        // The captured output goes to the fixture's home and not to the working folder, so
        // Snapshot of the working folder sees only what the program itself did there.
        setup.outPath = stdoutPath.isEmpty() ? Bytes(m_home.path()) + "/out.txt" : stdoutPath;
        setup.errPath = Bytes(m_home.path()) + "/err.txt";
        // The two XDG variables lead the program to the fixture's folders, and HOME covers
        // whatever falls back on it. Without them a run would read the settings and the journal of
        // the user who runs the tests.
        setup.environment = {"XDG_CONFIG_HOME=" + m_config, "XDG_STATE_HOME=" + m_state,
                             "HOME=" + Bytes(m_home.path())};
        ChildProcess child;
        // The binary itself is the first of the arguments. When it cannot be started the result
        // goes back as it was made, with status -1, which no test expects and so each one notices.
        if (!child.Start(QList<QByteArray>{QByteArray(CHIPLORE_CLI)} + args, setup))
            return result;
        // The status and the two output files are complete only once the program has ended, so
        // this comes before all the reading below.
        child.Wait();
        result.status = child.status();
        // A path given by the caller may be a device such as /dev/full, so it is not read back.
        if (stdoutPath.isEmpty())
            result.out = ReadAllOf(setup.outPath);
        result.err = ReadAllOf(setup.errPath);
        return result;
    }

private:
    // Owns the folder that holds settings, state and captured output. It is removed with this
    // object, so two Cli objects never share a journal or a store.
    QTemporaryDir m_home;
    QByteArray m_config;
    QByteArray m_state;
};

// Everything under a folder: relative path -> bytes of each file.
QMap<QByteArray, QByteArray> Snapshot(const QByteArray& folder)
{
    // Two snapshots are equal only when the same files exist with the same bytes, which is how the
    // tests show that a run changed nothing or that an undo put everything back. Folders have no
    // entry of their own, so an empty folder that comes or goes is not noticed.
    QMap<QByteArray, QByteArray> all;
    // Hidden brings in names that begin with a dot, and System those that are neither ordinary
    // files nor folders, such as dangling links. Links to folders are not followed.
    QDirIterator it(QFile::decodeName(folder), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = Bytes(it.next());
        // The key keeps its leading separator: with the folder /tmp/x, the file /tmp/x/set/a.nsf
        // is stored under "/set/a.nsf".
        all.insert(path.mid(folder.size()), ReadAllOf(path));
    }
    return all;
}

// Splits program output into its lines. The empty piece after the last line feed is dropped, so
// "a\nb\n" gives two lines and an empty text none, while a blank line in the middle still counts.
// The line counts in the tests rest on that.
QList<QByteArray> Lines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Removes a folder and everything in it through descriptors, one level
// relative to the one above, so a tree deeper than PATH_MAX goes too.
void RemoveTreeAt(int parent, const char* name)
{
    // O_DIRECTORY makes the call fail for anything that is not a folder, and O_NOFOLLOW for a
    // link, even one to a folder. Both are then unlinked by name below, so a link is removed and
    // its target left alone.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parent, name, 0);
        return;
    }
    QList<QByteArray> folders;
    // closedir closes the descriptor it was given. The listing therefore runs on a duplicate, and
    // fd stays open for the unlinkat calls and for the folders below.
    if (DIR* dir = ::fdopendir(::dup(fd))) {
        while (const dirent* entry = ::readdir(dir)) {
            // The name is copied, as the entry readdir hands out may be overwritten by the next
            // call.
            const QByteArray entryName(entry->d_name);
            if (entryName == "." || entryName == "..")
                continue;
            // Subfolders are only noted while the listing is open and are removed after it is
            // closed. In a deep chain each level then holds one descriptor during the recursion,
            // not a directory stream as well.
            if (entry->d_type == DT_DIR)
                folders.append(entryName);
            else
                ::unlinkat(fd, entry->d_name, 0);
        }
        ::closedir(dir);
    }
    // The subfolders go first, since AT_REMOVEDIR takes only an empty folder.
    for (const QByteArray& folder : std::as_const(folders))
        RemoveTreeAt(fd, folder.constData());
    ::close(fd);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// A chain of folders under a new folder, each made relative to the one
// above with a 200-byte name, until the path from the working folder to the
// deepest one is longer than PATH_MAX, which no path-based call takes.
// Removed again through descriptors.
class DeepTree {
public:
    // When the working folder cannot be opened or the top folder cannot be made, the constructor
    // returns with an empty m_fds, and made() says so. A test has to ask made() before it uses any
    // level.
    DeepTree(const QByteArray& workDir, const QByteArray& top) : m_work(workDir), m_top(top)
    {
        m_workFd = ::open(workDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_workFd < 0 || ::mkdirat(m_workFd, top.constData(), 0755) != 0)
            return;
        m_fds.append(::openat(m_workFd, top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        m_paths.append(top + '/');
        // With PATH_MAX at 4096 and a top named "deep", the path starts at 5 bytes. Ten folders
        // with a one-digit number add 202 bytes each, which gives 2025, and twelve with two digits
        // add 203 each, so the loop stops at 4461 bytes with 23 levels. The folder above the
        // deepest, at 4258 bytes, is past the limit as well.
        while (m_fds.last() >= 0 && m_paths.last().size() <= PATH_MAX + 200) {
            const QByteArray name = QByteArray::number(m_fds.size() - 1) + QByteArray(200, 'd');
            // Each step works relative to the descriptor of the level above, so the system only
            // ever sees a name of about 200 bytes. A failure adds -1, which ends the loop and
            // turns made() false.
            const int fd =
                ::mkdirat(m_fds.last(), name.constData(), 0755) == 0
                    ? ::openat(m_fds.last(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                    : -1;
            m_paths.append(m_paths.last() + name + '/');
            m_fds.append(fd);
        }
    }
    ~DeepTree()
    {
        // Levels whose making failed hold -1 and are left out.
        for (int fd : std::as_const(m_fds)) {
            if (fd >= 0)
                ::close(fd);
        }
        if (m_workFd >= 0) {
            // Works from the working folder's descriptor, which therefore has to stay open until
            // the tree is gone.
            RemoveTreeAt(m_workFd, m_top.constData());
            ::close(m_workFd);
        }
    }
    // A copy would close the same descriptors and remove the same tree a second time.
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    // False when nothing was made and also when the chain broke off halfway, as the last
    // descriptor is then -1.
    bool made() const { return !m_fds.isEmpty() && m_fds.last() >= 0; }
    int levels() const { return int(m_fds.size()); }
    // A level's path relative to the working folder, with a trailing
    // separator: 0 is the top folder, levels() - 1 the deepest.
    QByteArray path(int level) const { return m_paths[level]; }

    // Takes a bare file name and makes it in the level's folder through its descriptor, as the
    // full path may be too long for open. O_EXCL makes it fail when the name is already there, so
    // no fixture overwrites another.
    bool Write(int level, const QByteArray& name, const QByteArray& bytes) const
    {
        const int fd =
            ::openat(m_fds[level], name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        return ::close(fd) == 0 && written;
    }
    bool MakeFifo(int level, const QByteArray& name) const
    {
        return ::mkfifoat(m_fds[level], name.constData(), 0644) == 0;
    }
    // A level's entries but its subfolder, sorted by their bytes.
    QList<QByteArray> Files(int level) const
    {
        QList<QByteArray> names;
        // Opening "." afresh gives a descriptor with a read position of its own. The listing
        // starts at the beginning on every call, and closedir leaves the level's stored descriptor
        // open.
        if (DIR* dir = ::fdopendir(::openat(m_fds[level], ".", O_RDONLY | O_DIRECTORY))) {
            while (const dirent* entry = ::readdir(dir)) {
                if (entry->d_type != DT_DIR)
                    names.append(QByteArray(entry->d_name));
            }
            ::closedir(dir);
        }
        // Byte order puts a leading dot before capitals and capitals before small letters, so
        // Moon.nsf comes before b.nsf in the lists the tests expect.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    QByteArray m_work;
    QByteArray m_top;
    int m_workFd = -1;
    // Runs in step with m_paths: the same index is the same level in both, and each descriptor
    // stays open for the life of the object, as no path could open the deep ones again.
    QList<int> m_fds;
    QList<QByteArray> m_paths;
};

}  // namespace

// Each test writes its files under m_root, runs the program there through m_cli and compares exit
// status, both outputs and the files on disk. Across the commands 0 means that all was handled, 1
// that something named was not, and 2 that the command line was refused. QtTest calls init()
// before each test and before each row of a test with a _data slot, so no row sees the files,
// journal or store of another.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void init();

    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();

    void infoText();
    void infoJson();
    void infoPassesOverWhatIsNoNsfFile();
    void recursiveTakesFoldersSortedByName();
    void pathPassedOverIsNoSuccess_data();
    void pathPassedOverIsNoSuccess();

    void tagOneFieldKeepsEveryOtherByte_data();
    void tagOneFieldKeepsEveryOtherByte();
    void tagCleansLikeSave_data();
    void tagCleansLikeSave();
    void tagRefusesWhatTheHeaderCannotHold_data();
    void tagRefusesWhatTheHeaderCannotHold();
    void tagReadOnlyFileIsAnError();
    void tracksOfAnNsfeFile();
    void tagDryRunPrintsTheChangesAndWritesNothing();
    void bashCompletionOffersEachCommandsOptions();
    void tracksOfAnNsfFileGoIntoItsM3u();
    void brokenNsfeIsSkippedWithItsReason();

    void renameDryRunIsWhatTheRunDoes();
    void renameAllHandledIsZero();
    void renameNumbersDuplicates();
    void renameRefusesAnUnknownField();
    void renameInPlainAscii();
    void renameFileGivenRelativeAndFull();
    void renameMovesTheM3uAlong();
    void renameUsesTheStoredSettings();
    void renameRecursive();
    void renameRecursiveJudgesByTheWalksListing();
    void renameRecursiveDeeperThanPathMax();
    void renameFailureNamesTheReason();

    void undoAfterRename();
    void undoLeavesAloneWhatChanged();
    void undoTheProgramsBatch();

    void nonUtf8Name();

    void infoGivesEachReadingAndItsBytes_data();
    void infoGivesEachReadingAndItsBytes();
    void renameReadsAsAsked_data();
    void renameReadsAsAsked();
    void tagWritesInTheReadEncoding_data();
    void tagWritesInTheReadEncoding();
    void settingsStoreIsNeverWritten();
    void unreadStore_data();
    void unreadStore();

    void checkSaysNothingOfAGoodFile();
    void checkNamesEachProblem();
    void convertSaysWhatIsLostAndUndoRemovesIt();

private:
    // Holds the program's settings and state, apart from the folder it works on.
    std::unique_ptr<Cli> m_cli;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Has no separator at its end, so paths are built as m_root + "/a.nsf". It is the working
    // folder of most runs, which is why their arguments and output are short relative names.
    QByteArray m_root;
};

// Assigning the new objects destroys those of the test before, and their folders with them. m_root
// is read only after m_dir has been replaced, since it would otherwise name the folder just
// removed.
void TestCli::init()
{
    m_cli = std::make_unique<Cli>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_root = Bytes(m_dir->path());
}

// Each row is one command line that has to be refused before any file is touched. Most name a.nsf,
// which exists and is a good tune, so a refusal can only come from the arguments.
void TestCli::usageErrors_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::newRow("nothing") << QList<QByteArray>{};
    QTest::newRow("unknown command") << QList<QByteArray>{"list", "a.nsf"};
    QTest::newRow("option before the command") << QList<QByteArray>{"--json", "info", "a.nsf"};
    QTest::newRow("unknown option") << QList<QByteArray>{"info", "--verbose", "a.nsf"};
    // A known option under the wrong command is as much an error as an unknown one; --dry-run
    // belongs to rename, tag, undo and convert, among others, but not to info.
    QTest::newRow("option of another command") << QList<QByteArray>{"info", "--dry-run", "a.nsf"};
    QTest::newRow("format for tag") << QList<QByteArray>{"tag", "--format", "%T.nsf", "a.nsf"};
    QTest::newRow("no path") << QList<QByteArray>{"info"};
    QTest::newRow("rename without path") << QList<QByteArray>{"rename", "--dry-run"};
    QTest::newRow("tag without a field") << QList<QByteArray>{"tag", "a.nsf"};
    QTest::newRow("value missing") << QList<QByteArray>{"tag", "a.nsf", "--title"};
    QTest::newRow("field twice") << QList<QByteArray>{"tag",     "--title", "A",
                                                      "--title", "B",       "a.nsf"};
    QTest::newRow("flag with a value") << QList<QByteArray>{"info", "--json=yes", "a.nsf"};
    QTest::newRow("empty format") << QList<QByteArray>{"rename", "--format=", "a.nsf"};
    QTest::newRow("undo with a path") << QList<QByteArray>{"undo", "a.nsf"};
    QTest::newRow("undo recursive") << QList<QByteArray>{"undo", "--recursive"};
    QTest::newRow("version with more") << QList<QByteArray>{"--version", "info"};
    QTest::newRow("track without a value") << QList<QByteArray>{"tag", "--track", "1", "a.nsf"};
    QTest::newRow("track value without a track")
        << QList<QByteArray>{"tag", "--track-title", "T", "a.nsf"};
    // Tracks are counted from 1 on the command line, so 0 names none.
    QTest::newRow("track zero") << QList<QByteArray>{"tag",           "--track", "0",
                                                     "--track-title", "T",       "a.nsf"};
    // The whole value has to be a number; the 1 in front of the x does not count.
    QTest::newRow("track not a number")
        << QList<QByteArray>{"tag", "--track", "1x", "--track-title", "T", "a.nsf"};
    // In a time with minutes the seconds stop at 59, so 1:75 is not read as 2:15.
    QTest::newRow("bad time") << QList<QByteArray>{"tag",          "--track", "1",
                                                   "--track-time", "1:75",    "a.nsf"};
    QTest::newRow("ripper for info") << QList<QByteArray>{"info", "--ripper", "R", "a.nsf"};
    // The command takes one file. The same name given twice is still two arguments, unlike in
    // rename, where it makes a single row.
    QTest::newRow("m3u of two files") << QList<QByteArray>{"m3u", "a.nsf", "a.nsf"};
    QTest::newRow("unknown encoding")
        << QList<QByteArray>{"info", "--encoding", "latin-1", "a.nsf"};
    // Both forms of giving a value, after a blank or after an equals sign, are the same option,
    // and two different values for it are not settled by letting the last one win.
    QTest::newRow("encoding twice")
        << QList<QByteArray>{"info", "--encoding=auto", "--encoding=utf-8", "a.nsf"};
    QTest::newRow("encoding for undo") << QList<QByteArray>{"undo", "--encoding", "auto"};
    QTest::newRow("check without path") << QList<QByteArray>{"check", "--json"};
    QTest::newRow("dry-run for check") << QList<QByteArray>{"check", "--dry-run", "a.nsf"};
    QTest::newRow("convert without --to") << QList<QByteArray>{"convert", "a.nsf"};
    QTest::newRow("convert to mp3") << QList<QByteArray>{"convert", "--to", "mp3", "a.nsf"};
    QTest::newRow("to for check") << QList<QByteArray>{"check", "--to", "nsfe", "a.nsf"};
}

void TestCli::usageErrors()
{
    QFETCH(QList<QByteArray>, args);
    const QByteArray file = m_root + "/a.nsf";
    QVERIFY(WriteBytes(file, MakeNsf(Fields("Tune"))));
    const QByteArray before = ReadAllOf(file);
    const Result r = m_cli->Run(args, m_root);
    // Status 2 keeps a wrong command line apart from a file that failed, which is 1. A script can
    // tell from it that nothing was tried.
    QCOMPARE(r.status, 2);
    // Nothing goes to standard output, so whatever reads it through a pipe is not handed an error
    // text as data.
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("chiplore-cli: "), r.err.constData());
    QVERIFY(r.err.contains("Try 'chiplore-cli --help'"));
    QCOMPARE(ReadAllOf(file), before);
    QVERIFY(Exists(file));
}

void TestCli::helpAndVersion()
{
    const Result help = m_cli->Run({"--help"}, m_root);
    QCOMPARE(help.status, 0);
    QVERIFY(help.err.isEmpty());
    // The words are matched with their blanks and line breaks: the usage of rename runs over two
    // lines, and its second line is looked for with its full indentation.
    for (const char* word :
         {"info [--json] PATH...",
          "rename [--format F] [--number-duplicates] [--ascii] [--dry-run]\n"
          "                      [--no-undo] [--recursive] PATH...",
          "tag [--title T] [--artist A] [--copyright C] [--dry-run] PATH...", "chiplore-cli undo",
          "--version", "help [COMMAND]", "Exit status", "  0  ", "  1  ", "  2  usage error"})
        QVERIFY2(help.out.contains(word), word);
    QCOMPARE(m_cli->Run({"help"}, m_root).out, help.out);

    // One command's part: its usage and section, the options it shares,
    // the exit status; nothing of the other commands.
    const Result info = m_cli->Run({"info", "--json", "--help"}, m_root);
    // Asking for help wins over the rest of the line: info without a path would otherwise be a
    // usage error with status 2.
    QCOMPARE(info.status, 0);
    QCOMPARE(m_cli->Run({"help", "info"}, m_root).out, info.out);
    for (const char* word :
         {"info [--json] PATH...", "--json   One JSON array", "--encoding E", "Exit status"})
        QVERIFY2(info.out.contains(word), word);
    // Words that belong to other commands, to show that the part printed was cut out and is not
    // the whole help.
    for (const char* word : {"chiplore-cli rename", "--track-title", "chiplore-cli export"})
        QVERIFY2(!info.out.contains(word), word);
    const Result undo = m_cli->Run({"help", "undo"}, m_root);
    QVERIFY(undo.out.contains("undo [--dry-run]"));
    // undo reads no header texts, so the encoding option that info shares is not listed for it.
    QVERIFY(!undo.out.contains("--encoding"));
    const Result unknown = m_cli->Run({"help", "play"}, m_root);
    QCOMPARE(unknown.status, 2);
    QVERIFY2(unknown.err.contains("help knows no command 'play'"), unknown.err.constData());
    // Output that cannot be written is no success.
    const Result full = m_cli->Run({"--help"}, m_root, "/dev/full");
    // On Linux each write to /dev/full fails as if the disk were full. The failure may only show
    // when buffered output is flushed, so the program has to check that too before it may end with
    // 0.
    QCOMPARE(full.status, 1);
    QCOMPARE(full.err, QByteArray("chiplore-cli: the output could not be written\n"));

    const Result version = m_cli->Run({"--version"}, m_root);
    QCOMPARE(version.status, 0);
    // The version is a macro of the build, joined to the text by the compiler, so the test needs
    // no change when the version does.
    QCOMPARE(version.out, QByteArray("chiplore-cli " CHIPLORE_VERSION "\n"));
}

void TestCli::infoText()
{
    // Windows-1252 bytes: E9 is é, 93 and 94 are the curly quotes. The output below has them in
    // UTF-8, as C3 A9 and E2 80 9C and 9D. The chip bit 0x40 is set on purpose beside two known
    // ones and gets no name in the list.
    NsfFields first =
        Fields("Caf\xE9 \x93Overture\x94", "K. Ardley", "1987 Moonbit", 0x01 | 0x04 | 0x40);
    first.songs = 12;
    QVERIFY(WriteBytes(m_root + "/one.nsf", MakeNsf(first)));
    // A control character in a header text never reaches the terminal.
    QVERIFY(WriteBytes(m_root + "/two.nsf", MakeNsf(Fields("Esc\x1B[2J", "", "\x81"))));

    const Result r = m_cli->Run({"info", "one.nsf", "two.nsf"}, m_root);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // Compared as a whole, so labels, alignment, order of the files and the blank line between two
    // entries are all fixed here. Escape and the byte 0x81, which has no character in
    // Windows-1252, come out as the visible text \x1b and \x81.
    QCOMPARE(r.out, QByteArray("File:       one.nsf\n"
                               "Title:      Caf\xC3\xA9 \xE2\x80\x9COverture\xE2\x80\x9D\n"
                               "Artist:     K. Ardley\n"
                               "Copyright:  1987 Moonbit\n"
                               "Songs:      12\n"
                               "Sound chip: Konami VRCVI, FDS Sound\n"
                               "\n"
                               "File:       two.nsf\n"
                               "Title:      Esc\\x1b[2J\n"
                               "Artist:     \n"
                               "Copyright:  \\x81\n"
                               "Songs:      1\n"
                               "Sound chip: Standard\n"));
}

void TestCli::infoJson()
{
    // Quotes, a backslash and a tab all need escaping in JSON. The chip bits are 0x02, 0x20 and
    // 0x80, of which the last has no name.
    NsfFields fields = Fields("Say \"hi\"\\", "A\tB", "", 0x02 | 0x20 | 0x80);
    fields.songs = 255;
    QVERIFY(WriteBytes(m_root + "/a.nsf", MakeNsf(fields)));
    QVERIFY(WriteBytes(m_root + "/b.nsf", MakeNsf(Fields("Plain"))));

    const Result r = m_cli->Run({"info", "--json", "b.nsf", "a.nsf"}, m_root);
    QCOMPARE(r.status, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray all = doc.array();
    // The entries follow the order of the arguments, b before a, and not that of the names.
    QCOMPARE(all.size(), 2);
    const QJsonObject b = all[0].toObject();
    QCOMPARE(b.value("path").toString(), QStringLiteral("b.nsf"));
    QCOMPARE(b.value("chips").toArray(), QJsonArray());
    QCOMPARE(b.value("chipBits").toInt(), 0);
    const QJsonObject a = all[1].toObject();
    // QJsonObject gives its keys sorted, so the list is in alphabetical order. There is no
    // pathBase64 here: a name that is plain UTF-8 is fully told by path.
    QCOMPARE(a.keys(),
             (QStringList{"artist", "artistBase64", "artistEncoding", "chipBits", "chips",
                          "copyright", "copyrightBase64", "copyrightEncoding", "kind", "path",
                          "ripper", "songs", "title", "titleBase64", "titleEncoding", "tracks"}));
    QCOMPARE(a.value("kind").toString(), QStringLiteral("nsf"));
    // There is one entry for each song of the header, even though no list gives them titles or
    // times.
    QCOMPARE(a.value("tracks").toArray().size(), 255);
    QCOMPARE(a.value("title").toString(), QStringLiteral("Say \"hi\"\\"));
    QCOMPARE(a.value("artist").toString(), QStringLiteral("A\tB"));
    QCOMPARE(a.value("copyright").toString(), QString());
    QCOMPARE(a.value("songs").toInt(), 255);
    QCOMPARE(a.value("chips").toArray(), (QJsonArray{"Konami VRCVII", "Sunsoft FME-07"}));
    // The names leave out the bit that has none, while chipBits keeps the full mask: 2 + 32 + 128
    // = 162.
    QCOMPARE(a.value("chipBits").toInt(), 0x02 | 0x20 | 0x80);

    const Result none = m_cli->Run({"info", "--json", "missing.nsf"}, m_root);
    // The missing file is told by the status and on standard error; the array on standard output
    // is simply empty.
    QCOMPARE(none.status, 1);
    QCOMPARE(QJsonDocument::fromJson(none.out).array(), QJsonArray());
}

void TestCli::infoPassesOverWhatIsNoNsfFile()
{
    QVERIFY(WriteBytes(m_root + "/tune.nsf", MakeNsf(Fields("Tune"))));
    QVERIFY(WriteBytes(m_root + "/notes.txt", "not a tune"));
    QVERIFY(WriteBytes(m_root + "/.hidden.nsf", MakeNsf(Fields("Hidden"))));
    // An NSF header is 128 bytes long, so the first 100 hold the signature but not a whole header.
    QVERIFY(WriteBytes(m_root + "/short.nsf", MakeNsf(Fields("Short")).left(100)));
    QVERIFY(QDir().mkdir(QFile::decodeName(m_root + "/sub")));

    // A file named that is not an NSF file is an error, named on stderr;
    // the others are still shown. A folder without --recursive stays a
    // warning.
    Result r =
        m_cli->Run({"info", "notes.txt", "tune.nsf", ".hidden.nsf", "short.nsf", "sub"}, m_root);
    QCOMPARE(r.status, 1);
    // Six lines are the entry of one tune, so nothing was printed for the four other paths.
    QCOMPARE(Lines(r.out).size(), 6);
    QVERIFY(r.out.startsWith("File:       tune.nsf\n"));
    const QList<QByteArray> warnings = Lines(r.err);
    QCOMPARE(warnings.size(), 4);
    // The folder's warning comes first although it is the last argument. The other messages keep
    // the order of the arguments.
    QVERIFY(warnings[0].startsWith("chiplore-cli: warning: sub: "));
    QCOMPARE(warnings[1], QByteArray("chiplore-cli: notes.txt: not an NSF file"));
    QVERIFY(warnings[2].startsWith("chiplore-cli: .hidden.nsf: "));
    QCOMPARE(warnings[3], QByteArray("chiplore-cli: short.nsf: not an NSF file"));
    // Alone, the NSF file gives 0; found in a folder, what is no NSF file
    // passes silently.
    QCOMPARE(m_cli->Run({"info", "tune.nsf"}, m_root).status, 0);
    QVERIFY(WriteBytes(m_root + "/sub/tune.nsf", MakeNsf(Fields("Tune"))));
    QVERIFY(WriteBytes(m_root + "/sub/notes.txt", "not a tune"));
    // What counts is how a file came in: notes.txt named on the command line was an error above,
    // and the same text found by the walk is not even mentioned.
    r = m_cli->Run({"info", "--recursive", "sub"}, m_root);
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());

    // A path that is not there, or a file that cannot be read, is a file
    // not handled.
    r = m_cli->Run({"info", "gone.nsf", "tune.nsf"}, m_root);
    QCOMPARE(r.status, 1);
    QCOMPARE(Lines(r.out).size(), 6);
    QCOMPARE(r.err, QByteArray("chiplore-cli: gone.nsf: No such file or directory\n"));
    // Without this condition the test would fail for root, whom permission bits do not keep from
    // reading.
    if (::geteuid() != 0) {  // root reads every file
        QVERIFY(WriteBytes(m_root + "/locked.nsf", MakeNsf(Fields("Locked"))));
        QVERIFY(::chmod((m_root + "/locked.nsf").constData(), 0) == 0);
        r = m_cli->Run({"info", "locked.nsf"}, m_root);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err,
                 QByteArray("chiplore-cli: locked.nsf: cannot be read: Permission denied\n"));
    }
}

void TestCli::recursiveTakesFoldersSortedByName()
{
    // Folders and files are made out of order, so the sorted result cannot come from the order of
    // creation.
    for (const char* folder : {"/top", "/top/b-sub", "/top/a-sub", "/top/.git", "/top/c-sub"})
        QVERIFY(QDir().mkpath(QFile::decodeName(m_root + folder)));
    // mid(5) cuts "/top/" off, so each title is the path below the folder, as in "b-sub/2.nsf",
    // and stays short enough for the header field.
    for (const char* file : {"/top/z.nsf", "/top/b.nsf", "/top/b-sub/2.nsf", "/top/b-sub/1.nsf",
                             "/top/a-sub/x.nsf", "/top/.git/hidden.nsf", "/top/c.nsf"})
        QVERIFY(WriteBytes(m_root + file, MakeNsf(Fields(QByteArray(file).mid(5)))));
    QVERIFY(WriteBytes(m_root + "/top/a.txt", "text"));
    QVERIFY(WriteBytes(m_root + "/single.nsf", MakeNsf(Fields("single"))));
    // A link back up the tree is not walked into; a dangling one is no file.
    QVERIFY(::symlink((m_root + "/top").constData(), (m_root + "/top/c-sub/loop").constData())
            == 0);
    QVERIFY(::symlink("nowhere.nsf", (m_root + "/top/c-sub/dangling.nsf").constData()) == 0);

    // The trailing separator of "top/" must not show up twice in the paths, which are expected as
    // "top/a-sub/x.nsf".
    const Result r = m_cli->Run({"info", "--recursive", "--json", "single.nsf", "top/"}, m_root);
    QCOMPARE(r.status, 0);
    // The dangling link gets a warning only and leaves the status at 0, since the walk found it
    // and nobody named it. The link that leads back up gives no message at all.
    QCOMPARE(
        r.err,
        QByteArray("chiplore-cli: warning: top/c-sub/dangling.nsf: No such file or directory\n"));
    QStringList paths;
    for (const QJsonValue& v : QJsonDocument::fromJson(r.out).array())
        paths.append(v.toObject().value("path").toString());
    // At each level the subfolders come before the folder's own files, each group sorted by name,
    // so a-sub and b-sub lead b.nsf. The arguments keep their order, and the tune in .git is
    // missing because hidden folders are not entered.
    QCOMPARE(paths, (QStringList{"single.nsf", "top/a-sub/x.nsf", "top/b-sub/1.nsf",
                                 "top/b-sub/2.nsf", "top/b.nsf", "top/c.nsf", "top/z.nsf"}));
}

// Every command that takes paths: a path named that it does nothing with
// (gone, no NSF file, a folder without --recursive) makes the run a
// failure, named on stderr, while the good file beside it is still
// handled; what is no NSF file in a folder walked passes silently.
void TestCli::pathPassedOverIsNoSuccess_data()
{
    QTest::addColumn<QList<QByteArray>>("command");
    QTest::addColumn<QList<QByteArray>>("paths");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("named");  // the path stderr names, if any
    // Nine commands meet five kinds of path, which makes 45 rows. The format "%T!.nsf" gives
    // Tune!.nsf, a name that differs from tune.nsf on any file system, so a rename can be seen to
    // have happened.
    const QList<QPair<const char*, QList<QByteArray>>> commands = {
        {"info", {"info"}},
        {"check", {"check"}},
        {"lengths", {"lengths"}},
        {"convert", {"convert", "--to", "nsfe"}},
        {"convert --dry-run", {"convert", "--to", "nsfe", "--dry-run"}},
        {"tag", {"tag", "--title", "New"}},
        {"tag --dry-run", {"tag", "--title", "New", "--dry-run"}},
        {"rename", {"rename", "--format", "%T!.nsf"}},
        {"rename --dry-run", {"rename", "--format", "%T!.nsf", "--dry-run"}},
    };
    // named stays empty where standard error has to be empty too. The unhandled path stands once
    // before and once after the good one, so a program that stops at the first failure is caught.
    const struct {
        const char* name;
        QList<QByteArray> paths;
        int status;
        QByteArray named;
    } kinds[] = {
        {"the tune alone", {"tune.nsf"}, 0, {}},
        {"a path that is not there", {"tune.nsf", "gone.nsf"}, 1, "gone.nsf"},
        {"no NSF file", {"notes.txt", "tune.nsf"}, 1, "notes.txt"},
        {"a folder without --recursive", {"tune.nsf", "sub"}, 1, "sub"},
        {"a folder walked", {"--recursive", "sub"}, 0, {}},
    };
    for (const auto& [command, args] : commands) {
        for (const auto& kind : kinds)
            QTest::addRow("%s: %s", command, kind.name)
                << args << kind.paths << kind.status << kind.named;
    }
}

void TestCli::pathPassedOverIsNoSuccess()
{
    QFETCH(QList<QByteArray>, command);
    QFETCH(QList<QByteArray>, paths);
    QFETCH(int, status);
    QFETCH(QByteArray, named);
    // The tune falls silent, so that listening finds its end.
    DriverTune jingle = LoopAndJingle();
    // Of the songs of this tune only the one that ends is kept. One that loops for ever would
    // leave the lengths rows without the "silence" result they look for.
    jingle.songs.removeFirst();
    jingle.title = "Tune";
    QVERIFY(WriteBytes(m_root + "/tune.nsf", DriverNsf(jingle)));
    QVERIFY(WriteBytes(m_root + "/notes.txt", "not a tune"));
    QVERIFY(QDir().mkdir(QFile::decodeName(m_root + "/sub")));
    // For the walked folder both files move into it, which leaves nothing but the folder in
    // m_root. The text file goes along to show that the walk passes over it without a message.
    if (paths.first() == "--recursive") {
        QVERIFY(QFile::rename(QFile::decodeName(m_root + "/tune.nsf"),
                              QFile::decodeName(m_root + "/sub/tune.nsf")));
        QVERIFY(QFile::rename(QFile::decodeName(m_root + "/notes.txt"),
                              QFile::decodeName(m_root + "/sub/notes.txt")));
    }

    const Result r = m_cli->Run(command + paths, m_root);
    QCOMPARE(r.status, status);
    const QByteArray& verb = command.first();
    // check is the exception: a named file that is no tune is a finding and goes to standard
    // output with the other problems, so standard error stays empty while the status is still 1.
    if (verb == "check" && named == "notes.txt") {
        // What check finds it says as a problem of the file.
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QVERIFY2(r.out.startsWith("PROBLEM\tnotes.txt\tnot-a-tune\t"), r.out.constData());
    } else if (named.isEmpty()) {
        QVERIFY2(r.err.isEmpty(), r.err.constData());
    } else {
        // One unhandled path gives exactly one line. Both forms are allowed, since a folder gets a
        // warning and the other two kinds an error.
        QCOMPARE(Lines(r.err).size(), 1);
        QVERIFY2(r.err.startsWith("chiplore-cli: " + named + ": ")
                     || r.err.startsWith("chiplore-cli: warning: " + named + ": "),
                 r.err.constData());
    }
    // The tune was handled all the same.
    const QByteArray tune = paths.first() == "--recursive" ? "sub/tune.nsf" : "tune.nsf";
    // Decides between two opposite expectations below: a dry run must leave the new file out, and
    // a real run must have made it. chopped(4) takes off ".nsf", so tune.nsf is looked for as
    // tune.nsfe.
    const bool dryRun = command.contains("--dry-run");
    if (verb == "info")
        QVERIFY2(r.out.startsWith("File:       " + tune + "\n"), r.out.constData());
    else if (verb == "check")
        QVERIFY2(r.out.isEmpty() || named == "notes.txt", r.out.constData());
    else if (verb == "lengths")
        QVERIFY2(r.out.startsWith("silence\t" + tune + "\t1\t"), r.out.constData());
    else if (verb == "convert")
        QCOMPARE(Exists(m_root + '/' + tune.chopped(4) + ".nsfe"), !dryRun);
    else if (verb == "tag" && dryRun)
        QVERIFY2(r.out.startsWith("change\t" + tune + "\ttitle\t"), r.out.constData());
    else if (verb == "tag")
        QVERIFY(ReadAllOf(m_root + '/' + tune).contains("New"));
    else if (verb == "rename")
        QCOMPARE(Exists(m_root + '/' + FolderOf(tune) + "Tune!.nsf"), !dryRun);
}

// The number is the field's place in the header. The three text fields follow one another from
// byte 14, 32 bytes each, so they start at 14, 46 and 78.
void TestCli::tagOneFieldKeepsEveryOtherByte_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("option");
    QTest::newRow("title") << 0 << QByteArray("--title");
    QTest::newRow("artist") << 1 << QByteArray("--artist");
    QTest::newRow("copyright") << 2 << QByteArray("--copyright");
}

void TestCli::tagOneFieldKeepsEveryOtherByte()
{
    QFETCH(int, field);
    QFETCH(QByteArray, option);
    // Each field holds bytes a read and a fresh encoding would not give
    // back: bytes after the zero that ends the text, trailing blanks, a
    // byte without a character of its own.
    NsfFields fields;
    // The length is given because the text holds a zero in the middle: 5 letters, the zero and 10
    // more make 16. From the bare literal QByteArray would stop at the zero and lose the bytes
    // this test is about.
    fields.title = QByteArray("Title\0junk after", 16);
    fields.artist = QByteArray("Artist   \0\x01\x02", 12);
    fields.copyright = QByteArray("\x81\x8D 1989 \0\xFF", 10);
    const QByteArray file = m_root + "/tune.nsf";
    const QByteArray before = MakeNsf(fields);
    QVERIFY(WriteBytes(file, before));

    const Result r = m_cli->Run({"tag", option, "Caf\xC3\xA9 \xE2\x82\xAC", "tune.nsf"}, m_root);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QByteArray expected = before;
    // Only the 32 bytes of the one field are replaced, for the artist those from 14 + 32 = 46 on.
    // The euro sign given in UTF-8 is the single byte 0x80 in Windows-1252. If the program wrote
    // all three fields again, the odd bytes of the other two would be lost and the comparison
    // would fail.
    expected.replace(14 + 32 * field, 32, Field("Caf\xE9 \x80"));
    QCOMPARE(ReadAllOf(file), expected);
}

void TestCli::tagCleansLikeSave_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("trailing blanks") << QByteArray("  Tune  ") << QByteArray("  Tune");
    QTest::newRow("empty") << QByteArray("") << QByteArray("<?>");
    QTest::newRow("blanks only") << QByteArray("   ") << QByteArray("<?>");
    QTest::newRow("question mark") << QByteArray("?") << QByteArray("<?>");
    QTest::newRow("two question marks") << QByteArray("??") << QByteArray("??");
    QTest::newRow("31 characters") << QByteArray(31, 'x') << QByteArray(31, 'x');
    // The blanks are cut before the length is judged, so 34 characters given are still 31 to
    // store, the most a field of 32 bytes holds with its closing zero.
    QTest::newRow("31 and blanks") << QByteArray(31, 'x') + "   " << QByteArray(31, 'x');
}

void TestCli::tagCleansLikeSave()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, stored);
    const QByteArray before = MakeNsf(Fields("Old", "Old artist"));
    QVERIFY(WriteBytes(m_root + "/a.nsf", before));
    QVERIFY(WriteBytes(m_root + "/b.nsf", before));
    const Result r = m_cli->Run({"tag", "--artist", given, "a.nsf", "b.nsf"}, m_root);
    QCOMPARE(r.status, 0);
    QByteArray expected = before;
    // The artist's field starts at byte 46. Both files were given in one run and have to come out
    // the same.
    expected.replace(46, 32, Field(stored));
    QCOMPARE(ReadAllOf(m_root + "/a.nsf"), expected);
    QCOMPARE(ReadAllOf(m_root + "/b.nsf"), expected);
}

void TestCli::tagRefusesWhatTheHeaderCannotHold_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("32 characters")
        << QList<QByteArray>{"--title", QByteArray(32, 'x')} << QByteArray("title");
    // Two kanji, which have no byte in Windows-1252, the encoding fields are written in by
    // default.
    QTest::newRow("no byte") << QList<QByteArray>{"--artist", "\xE6\x97\xA5\xE6\x9C\xAC"}
                             << QByteArray("artist");
    // The byte E9 would be a valid é in the header, but as an argument it is not UTF-8, so the
    // text meant is unknown and it is refused.
    QTest::newRow("not UTF-8") << QList<QByteArray>{"--copyright", "Caf\xE9"}
                               << QByteArray("copyright");
    // The first field would be accepted. The unchanged snapshot shows that all fields are judged
    // before any is written, so no file ends up with half of the changes.
    QTest::newRow("one bad of two")
        << QList<QByteArray>{"--title", "Fine", "--copyright", "\xE2\x98\x83"}
        << QByteArray("copyright");
}

void TestCli::tagRefusesWhatTheHeaderCannotHold()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(QByteArray, field);
    QVERIFY(WriteBytes(m_root + "/a.nsf", MakeNsf(Fields("A"))));
    QVERIFY(WriteBytes(m_root + "/b.nsf", MakeNsf(Fields("B"))));
    const auto before = Snapshot(m_root);
    const Result r =
        m_cli->Run(QList<QByteArray>{"tag"} + args + QList<QByteArray>{"a.nsf", "b.nsf"}, m_root);
    QCOMPARE(r.status, 1);
    QCOMPARE(Snapshot(m_root), before);
    const QList<QByteArray> lines = Lines(r.err);
    // One line for each file: the text is judged anew for each, as what a field can hold depends
    // on the file.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("chiplore-cli: a.nsf: the " + field + " "), lines[0].constData());
    QVERIFY2(lines[1].startsWith("chiplore-cli: b.nsf: the " + field + " "), lines[1].constData());
}

void TestCli::tagReadOnlyFileIsAnError()
{
    const QByteArray before = MakeNsf(Fields("A"));
    QVERIFY(WriteBytes(m_root + "/ro.nsf", before));
    QVERIFY(WriteBytes(m_root + "/rw.nsf", before));
    // Only the file's own write bit is gone; its folder stays writable. Replacing the file by a
    // new one would therefore work, and the test makes sure that the file's permission is
    // respected all the same.
    QVERIFY(::chmod((m_root + "/ro.nsf").constData(), 0444) == 0);
    const Result r = m_cli->Run({"tag", "--title", "New", "ro.nsf", "rw.nsf"}, m_root);
    QCOMPARE(r.status, 1);
    QCOMPARE(ReadAllOf(m_root + "/ro.nsf"), before);
    QCOMPARE(r.err, QByteArray("chiplore-cli: ro.nsf: could not be tagged: permission denied\n"));
    QByteArray expected = before;
    expected.replace(14, 32, Field("New"));
    // The failure of the first file does not keep the second from being tagged.
    QCOMPARE(ReadAllOf(m_root + "/rw.nsf"), expected);
}

void TestCli::renameDryRunIsWhatTheRunDoes()
{
    const QByteArray d = m_root;
    // No format is given, so the default one applies. It leaves a blank after the title when there
    // is no chip to name, which is why the expected names are "Alpha .nsf" and not "Alpha.nsf".
    QVERIFY(WriteBytes(d + "/first.nsf", MakeNsf(Fields("Alpha"))));
    QVERIFY(WriteBytes(d + "/Named .nsf", MakeNsf(Fields("Named"))));
    QVERIFY(WriteBytes(d + "/held.nsf", MakeNsf(Fields("Held"))));
    QVERIFY(WriteBytes(d + "/Held .nsf", "a file that is no tune holds the name"));
    QVERIFY(WriteBytes(d + "/second.nsf", MakeNsf(Fields("Alpha"))));
    // A chain: the first gives up the name the second then takes.
    QVERIFY(WriteBytes(d + "/Two .nsf", MakeNsf(Fields("Three"))));
    // Works only in this order: Two .nsf comes first in the arguments and becomes Three .nsf, and
    // then one.nsf can become Two .nsf. The plan has to follow names given up earlier in the same
    // batch and cannot just look at the disk.
    QVERIFY(WriteBytes(d + "/one.nsf", MakeNsf(Fields("Two"))));
    QVERIFY(WriteBytes(d + "/hide.nsf", MakeNsf(Fields(".profile"))));
    QVERIFY(WriteBytes(d + "/long.nsf", MakeNsf(Fields(QByteArray(31, 'L')))));
    const QList<QByteArray> args = {"first.nsf", "Named .nsf", "held.nsf", "second.nsf",
                                    "Two .nsf",  "one.nsf",    "hide.nsf", "long.nsf"};
    const auto before = Snapshot(d);

    // Nine titles of 31 letters make 279 bytes before the rest of the name, more than the 255 that
    // common Linux file systems take for one name.
    const QList<QByteArray> format = {"--format", "%T%T%T%T%T%T%T%T%T %F.nsf"};
    Result dry = m_cli->Run(QList<QByteArray>{"rename", "--dry-run"} + args, d);
    QCOMPARE(Snapshot(d), before);
    QCOMPARE(dry.status, 1);
    // Each reason has its own word: taken is a name held by a file on disk, duplicate one that an
    // earlier row of the same batch claims, and invalid here a name that would begin with a dot
    // and so hide the file.
    QCOMPARE(Lines(dry.out),
             (QList<QByteArray>{"rename\tfirst.nsf\tAlpha .nsf",
                                "unchanged\tNamed .nsf\tNamed .nsf", "taken\theld.nsf\tHeld .nsf",
                                "duplicate\tsecond.nsf\tAlpha .nsf", "rename\tTwo .nsf\tThree .nsf",
                                "rename\tone.nsf\tTwo .nsf", "invalid\thide.nsf\t.profile .nsf",
                                "rename\tlong.nsf\t" + QByteArray(31, 'L') + " .nsf"}));
    QCOMPARE(Lines(dry.err).size(), 3);
    QVERIFY(dry.err.contains("chiplore-cli: held.nsf: would not be renamed: "));
    QVERIFY(dry.err.contains("chiplore-cli: second.nsf: would not be renamed: "));
    QVERIFY(dry.err.contains("chiplore-cli: hide.nsf: would not be renamed: "));
    // Over the longest name the folder takes.
    const Result dryLong = m_cli->Run(
        QList<QByteArray>{"rename", "--dry-run"} + format + QList<QByteArray>{"long.nsf"}, d);
    QCOMPARE(dryLong.status, 1);
    QVERIFY2(dryLong.out.startsWith("too-long\tlong.nsf\t"), dryLong.out.constData());

    const Result run = m_cli->Run(QList<QByteArray>{"rename"} + args, d);
    QCOMPARE(run.status, 1);
    QList<QByteArray> expected = Lines(dry.out);
    // The run's output has to be the plan's, with "rename" turned into "renamed". The 6 is the
    // length of "rename"; the other words are the same in both, so their lines stay as they are.
    for (QByteArray& line : expected) {
        if (line.startsWith("rename\t"))
            line.replace(0, 6, "renamed");
    }
    QCOMPARE(Lines(run.out), expected);
    QCOMPARE(Lines(run.err).size(), 3);
    QVERIFY(run.err.contains("chiplore-cli: held.nsf: not renamed: "));

    QStringList names = QDir(QFile::decodeName(d)).entryList(QDir::Files);
    // Sorted again by character code, as the order QDir gives depends on its own rules for letter
    // case.
    std::sort(names.begin(), names.end());
    QCOMPARE(names,
             (QStringList{"Alpha .nsf", "Held .nsf", QString(31, 'L') + " .nsf", "Named .nsf",
                          "Three .nsf", "Two .nsf", "held.nsf", "hide.nsf", "second.nsf"}));
    QCOMPARE(ReadAllOf(d + "/Held .nsf"), QByteArray("a file that is no tune holds the name"));
    // The bytes show that the chain went through in the right order: the file now called Two .nsf
    // is the former one.nsf, and nothing was overwritten on the way.
    QCOMPARE(ReadAllOf(d + "/Two .nsf"), MakeNsf(Fields("Two")));

    // The file carries its new name since the run above, so it is addressed by that one.
    const Result runLong = m_cli->Run(
        QList<QByteArray>{"rename"} + format + QList<QByteArray>{QByteArray(31, 'L') + " .nsf"}, d);
    QCOMPARE(runLong.status, 1);
    QVERIFY(runLong.out.startsWith("too-long\t"));
    QVERIFY(Exists(d + '/' + QByteArray(31, 'L') + " .nsf"));
}

void TestCli::renameNumbersDuplicates()
{
    const QByteArray d = m_root;
    QVERIFY(WriteBytes(d + "/a.nsf", MakeNsf(Fields("Alpha"))));
    QVERIFY(WriteBytes(d + "/b.nsf", MakeNsf(Fields("Alpha"))));
    // Not part of the batch and not even a tune, yet its name is in use, so the numbering cannot
    // hand out the plain name.
    QVERIFY(WriteBytes(d + "/Alpha.nsf", "a file that is no tune holds the name"));
    const QList<QByteArray> args = {
        "rename", "--number-duplicates", "--format", "%{title}", "a.nsf", "b.nsf"};
    const auto before = Snapshot(d);
    const Result dry = m_cli->Run(QList<QByteArray>{"--dry-run"} + args, d);
    // Options are read only after the command, so this line is a usage error and not a plan.
    QCOMPARE(dry.status, 2);  // an option before the command
    const QList<QByteArray> dryArgs = QList<QByteArray>{"rename", "--dry-run"} + args.mid(1);
    const Result planned = m_cli->Run(dryArgs, d);
    QCOMPARE(Snapshot(d), before);
    QCOMPARE(planned.status, 0);
    // Counting starts at 2, as the file that holds Alpha.nsf is the first. a.nsf gets (2), and
    // b.nsf has to get (3) even in the dry run, where (2) is not on disk yet. The format has no
    // extension, so .nsf is added after the number.
    QCOMPARE(Lines(planned.out),
             (QList<QByteArray>{"rename	a.nsf	Alpha (2).nsf", "rename	b.nsf	Alpha (3).nsf"}));
    const Result run = m_cli->Run(args, d);
    QCOMPARE(run.status, 0);
    QCOMPARE(Lines(run.out), (QList<QByteArray>{"renamed	a.nsf	Alpha (2).nsf",
                                                "renamed	b.nsf	Alpha (3).nsf"}));
    QCOMPARE(ReadAllOf(d + "/Alpha.nsf"), QByteArray("a file that is no tune holds the name"));
    QVERIFY(Exists(d + "/Alpha (2).nsf"));
    QVERIFY(Exists(d + "/Alpha (3).nsf"));
    // Without the switch the stored setting (skip) holds.
    QVERIFY(WriteBytes(d + "/c.nsf", MakeNsf(Fields("Alpha"))));
    const Result skipped = m_cli->Run({"rename", "--format", "%{title}", "c.nsf"}, d);
    // The same clash without the switch: the file is passed over and the status is 1, while the
    // numbered run gave 0.
    QCOMPARE(skipped.status, 1);
    QVERIFY(Lines(skipped.out).first().startsWith("taken\tc.nsf"));
}

void TestCli::renameInPlainAscii()
{
    // Windows-1252 header texts: "Café Æon".
    QVERIFY(WriteBytes(m_root + "/a.nsf", MakeNsf(Fields("Caf\xe9 \xc6on"))));
    const Result r = m_cli->Run({"rename", "--ascii", "--format", "%T.nsf", "a.nsf"}, m_root);
    QCOMPARE(r.status, 0);
    // é loses its accent and Æ becomes the two letters AE, so the file gets a name of ASCII
    // characters only.
    QCOMPARE(Lines(r.out), QList<QByteArray>{"renamed\ta.nsf\tCafe AEon.nsf"});
    QVERIFY(Exists(m_root + "/Cafe AEon.nsf"));
}

void TestCli::renameRefusesAnUnknownField()
{
    QVERIFY(WriteBytes(m_root + "/a.nsf", MakeNsf(Fields("Alpha"))));
    const auto before = Snapshot(m_root);
    // The first format has a field name that is not known, the second a field that is never
    // closed. Both are refused as usage errors before any file is looked at, so no literal
    // "%{foo}" ends up in a name.
    for (const QByteArray& format : {QByteArray("%{title} %{foo}"), QByteArray("%T %{title")}) {
        const Result r = m_cli->Run({"rename", "--format", format, "a.nsf"}, m_root);
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains("--format has an unknown field %{"), r.err.constData());
        QCOMPARE(Snapshot(m_root), before);
    }
    // A known field alone goes through.
    const Result r = m_cli->Run({"rename", "--format", "%{title.upper}", "a.nsf"}, m_root);
    // Shows that the refusal is not aimed at the braces as such: a known field with a modifier is
    // taken.
    QCOMPARE(r.status, 0);
    QVERIFY(Exists(m_root + "/ALPHA.nsf"));
}

void TestCli::renameAllHandledIsZero()
{
    // With a chip to name, the default format puts it in brackets after the title. The artist is
    // left empty and does not appear in the name.
    QVERIFY(WriteBytes(m_root + "/a.nsf", MakeNsf(Fields("Alpha", "", "", 0x01))));
    QVERIFY(WriteBytes(m_root + "/b.nsf", MakeNsf(Fields("Beta"))));
    // Characters a URL or a shell would read: the list gets the very file.
    QVERIFY(WriteBytes(m_root + "/50% #1?&x=y.nsf", MakeNsf(Fields("Gamma"))));
    // b.nsf is given twice and makes one row only. A second one would find the file gone after the
    // first rename and turn the status into 1.
    Result r = m_cli->Run({"rename", "a.nsf", "b.nsf", "b.nsf", "./50% #1?&x=y.nsf"}, m_root);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // The path is printed as it was typed, "./" included, so that a script can match the lines
    // with its arguments. The new name is given without a folder.
    QCOMPARE(Lines(r.out), (QList<QByteArray>{"renamed\ta.nsf\tAlpha - (Konami VRCVI).nsf",
                                              "renamed\tb.nsf\tBeta .nsf",
                                              "renamed\t./50% #1?&x=y.nsf\tGamma .nsf"}));
    // Already named: handled as asked.
    r = m_cli->Run({"rename", "Alpha - (Konami VRCVI).nsf", "Beta .nsf"}, m_root);
    // A file that already has its name counts as handled, so running the same command again is no
    // failure.
    QCOMPARE(r.status, 0);
    QCOMPARE(Lines(r.out),
             (QList<QByteArray>{"unchanged\tAlpha - (Konami VRCVI).nsf\tAlpha - (Konami VRCVI).nsf",
                                "unchanged\tBeta .nsf\tBeta .nsf"}));
}

// One file given twice, relative and by its full path, is one row of the
// plan as it is one of the run.
void TestCli::renameFileGivenRelativeAndFull()
{
    QVERIFY(WriteBytes(m_root + "/a.nsf", MakeNsf(Fields("Alpha"))));
    const QList<QByteArray> args = {"a.nsf", m_root + "/a.nsf"};
    const Result dry = m_cli->Run(QList<QByteArray>{"rename", "--dry-run"} + args, m_root);
    // The row carries the spelling that came first, the relative one.
    QCOMPARE(Lines(dry.out), QList<QByteArray>{"rename\ta.nsf\tAlpha .nsf"});
    QCOMPARE(dry.err, QByteArray());
    QCOMPARE(dry.status, 0);
    const Result run = m_cli->Run(QList<QByteArray>{"rename"} + args, m_root);
    QCOMPARE(Lines(run.out), QList<QByteArray>{"renamed\ta.nsf\tAlpha .nsf"});
    // Without the match between both spellings, the second would be a duplicate in the plan or a
    // missing file in the run, and the status would be 1.
    QCOMPARE(run.status, dry.status);
    QVERIFY(Exists(m_root + "/Alpha .nsf"));
}

// The M3U list that goes along is a line of its own after its tune's, in
// the dry run and in the run; one that cannot go keeps the tune.
void TestCli::renameMovesTheM3uAlong()
{
    QVERIFY(WriteBytes(m_root + "/a.nsf", MakeNsf(Fields("Alpha"))));
    QVERIFY(WriteBytes(m_root + "/a.m3u", "a.nsf::NSF,1,One\r\n"));
    QVERIFY(WriteBytes(m_root + "/b.nsf", MakeNsf(Fields("Beta"))));
    QVERIFY(WriteBytes(m_root + "/b.m3u", "b.nsf::NSF,1,Two\n"));
    // This list already holds the name that b.m3u would get. The name Beta .nsf itself is free, so
    // b.nsf is kept back by its list alone.
    QVERIFY(WriteBytes(m_root + "/Beta .m3u", "another list\n"));
    const QList<QByteArray> args = {"a.nsf", "b.nsf"};
    const Result dry = m_cli->Run(QList<QByteArray>{"rename", "--dry-run"} + args, m_root);
    QCOMPARE(Lines(dry.out),
             QList<QByteArray>({"rename\ta.nsf\tAlpha .nsf", "companion\ta.m3u\tAlpha .m3u",
                                "taken\tb.nsf\tBeta .nsf"}));
    // The message names the list and not the tune, since "Beta .nsf" is not what stands in the
    // way.
    QCOMPARE(dry.err, "chiplore-cli: b.nsf: would not be renamed: The name 'Beta .m3u' of its M3U "
                      "list is already in use in this folder.\n");
    QCOMPARE(dry.status, 1);
    const Result run = m_cli->Run(QList<QByteArray>{"rename"} + args, m_root);
    QCOMPARE(Lines(run.out),
             QList<QByteArray>({"renamed\ta.nsf\tAlpha .nsf", "companion\ta.m3u\tAlpha .m3u",
                                "taken\tb.nsf\tBeta .nsf"}));
    QCOMPARE(run.status, 1);
    // The list is not only renamed: its entry names the tune, so a.nsf inside it has to become
    // Alpha .nsf or players would look for a file that is gone. The rest of the line and its CR LF
    // ending are kept.
    QCOMPARE(ReadAllOf(m_root + "/Alpha .m3u"), QByteArray("Alpha .nsf::NSF,1,One\r\n"));
    QVERIFY(Exists(m_root + "/b.nsf") && Exists(m_root + "/b.m3u"));
}

void TestCli::renameUsesTheStoredSettings()
{
    QVERIFY(QDir().mkpath(QFile::decodeName(m_root + "/elsewhere")));
    // The store is the INI file the desktop program uses, so group and key names have to be
    // spelled as there.
    const QByteArray store = m_cli->configDir() + "/Harrowfen.ini";
    // The store's last folder is the window's business; paths stay
    // relative to where the command runs. Confirmation does not apply.
    QVERIFY(WriteBytes(
        store,
        "[Quavermill]\nFormat=%A - %T.nsf\nConfirmRename=True\nUNKNOWN_ARTIST=Nobody\nLastDir="
            + m_root + "/elsewhere\n"));
    const QByteArray storeBefore = ReadAllOf(store);
    // "<?>" in the header stands for an unknown artist and is replaced by the stored
    // UNKNOWN_ARTIST, which gives "Nobody - Alpha.nsf".
    QVERIFY(WriteBytes(m_root + "/a.nsf", MakeNsf(Fields("Alpha", "<?>"))));
    QVERIFY(WriteBytes(m_root + "/b.nsf", MakeNsf(Fields("Beta", "Hal"))));

    Result r = m_cli->Run({"rename", "a.nsf"}, m_root);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("renamed\ta.nsf\tNobody - Alpha.nsf\n"));
    // A format on the command line goes before the stored one for this run and is not saved, as
    // the comparison at the end shows.
    r = m_cli->Run({"rename", "--format", "%T (%A).nsf", "b.nsf"}, m_root);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("renamed\tb.nsf\tBeta (Hal).nsf\n"));
    QVERIFY(Exists(m_root + "/Beta (Hal).nsf"));
    QCOMPARE(ReadAllOf(store), storeBefore);
}

void TestCli::renameRecursive()
{
    for (const char* folder : {"/set/b", "/set/a"})
        QVERIFY(QDir().mkpath(QFile::decodeName(m_root + folder)));
    QVERIFY(WriteBytes(m_root + "/set/b/2.nsf", MakeNsf(Fields("Two"))));
    QVERIFY(WriteBytes(m_root + "/set/b/1.nsf", MakeNsf(Fields("One"))));
    QVERIFY(WriteBytes(m_root + "/set/a/x.nsf", MakeNsf(Fields("Ex"))));
    QVERIFY(WriteBytes(m_root + "/set/a/readme.txt", "no tune"));

    // A folder named without --recursive is passed over: nothing renamed.
    Result r = m_cli->Run({"rename", "set"}, m_root);
    // The only path given was passed over, so the run did nothing it was asked for and may not end
    // with 0.
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.contains("warning: set: is a folder"));
    QVERIFY(Exists(m_root + "/set/a/x.nsf"));

    r = m_cli->Run({"rename", "--recursive", "set"}, m_root);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // The folder a comes before b and 1 before 2, although the files were made the other way
    // round.
    QCOMPARE(Lines(r.out),
             (QList<QByteArray>{"renamed\tset/a/x.nsf\tEx .nsf", "renamed\tset/b/1.nsf\tOne .nsf",
                                "renamed\tset/b/2.nsf\tTwo .nsf"}));
}

// A folder left alone for a moment before the command is listed once, by
// the walk, and that listing judges the plan and the batch: a subfolder
// holding a new name makes it taken, the M3U list beside a tune goes along.
void TestCli::renameRecursiveJudgesByTheWalksListing()
{
    const QByteArray d = m_root + "/set";
    // A folder, not a file, and with the very name a.nsf is to get. A listing that kept only files
    // would miss it and plan a rename that has to fail.
    QVERIFY(QDir().mkpath(QFile::decodeName(d + "/Held .nsf")));
    QVERIFY(WriteBytes(d + "/a.nsf", MakeNsf(Fields("Held"))));
    QVERIFY(WriteBytes(d + "/b.nsf", MakeNsf(Fields("Beta"))));
    QVERIFY(WriteBytes(d + "/b.m3u", "b.nsf::NSF,1,Two\n"));
    QVERIFY(WriteBytes(d + "/c.nsf", MakeNsf(Fields("Beta"))));
    QTest::qWait(150);  // the folder's last change well before the walk lists it
    // b.nsf claims Beta .nsf and takes its list along, so c.nsf, which has the same title, is the
    // duplicate. The list is a row of its own directly after its tune.
    const QList<QByteArray> planned = {
        "taken\tset/a.nsf\tHeld .nsf", "rename\tset/b.nsf\tBeta .nsf",
        "companion\tset/b.m3u\tBeta .m3u", "duplicate\tset/c.nsf\tBeta .nsf"};
    const Result dry = m_cli->Run({"rename", "--dry-run", "--recursive", "set"}, m_root);
    QCOMPARE(Lines(dry.out), planned);
    QCOMPARE(dry.status, 1);
    QCOMPARE(Lines(dry.err).size(), 2);
    QVERIFY2(dry.err.startsWith("chiplore-cli: set/a.nsf: would not be renamed: The name "
                                "'Held .nsf' is already in use in this folder."),
             dry.err.constData());

    QTest::qWait(150);
    const Result run = m_cli->Run({"rename", "--recursive", "set"}, m_root);
    QList<QByteArray> renamed = planned;
    // Only the row at index 1 reads differently once done; taken, companion and duplicate are the
    // same words in plan and run.
    renamed[1] = "renamed\tset/b.nsf\tBeta .nsf";
    QCOMPARE(Lines(run.out), renamed);
    QCOMPARE(run.status, 1);
    // The entry inside the list follows the tune's new name here too, though folder and list were
    // found by the walk and not named.
    QCOMPARE(ReadAllOf(d + "/Beta .m3u"), QByteArray("Beta .nsf::NSF,1,Two\n"));
    QVERIFY(Exists(d + "/a.nsf") && Exists(d + "/c.nsf"));
}

// A tree whose files lie deeper than PATH_MAX is walked, planned and renamed
// like any other, in the same order.
void TestCli::renameRecursiveDeeperThanPathMax()
{
    DeepTree tree(m_root, "deep");
    // Some file systems limit the depth or the length of a path. That says nothing about the
    // program, so the test is skipped there and does not fail.
    if (!tree.made())
        QSKIP("the temporary folder cannot hold a chain of folders this deep");
    const int bottom = tree.levels() - 1;
    // Guards the test itself: below the limit everything after this would pass without showing
    // anything.
    QVERIFY(tree.path(bottom).size() > PATH_MAX);
    // Both files want Moon.nsf, and b.nsf is written first. The plan still has to give the name to
    // a.nsf, as the walk sorts by name.
    QVERIFY(tree.Write(bottom, "b.nsf", MakeNsf(Fields("Moon"))));
    QVERIFY(tree.Write(bottom, "a.nsf", MakeNsf(Fields("Moon"))));
    QVERIFY(tree.Write(bottom, "c.nsf", MakeNsf(Fields("Sun"))));
    // The extension fits but the content does not, so only reading the file shows that it is no
    // tune. It is passed over silently, as in a shallow folder.
    QVERIFY(tree.Write(bottom, "notes.nsf", "no tune"));
    QVERIFY(tree.Write(bottom, ".hidden.nsf", MakeNsf(Fields("Hidden"))));
    // No ordinary file, and so passed over without a word.
    QVERIFY(tree.MakeFifo(bottom, "pipe.nsf"));
    // Beside the chain, above PATH_MAX and below it: after the subfolder,
    // whose name sorts first.
    QVERIFY(tree.Write(bottom - 1, "x.nsf", MakeNsf(Fields("Ex"))));
    // Lies in the top folder, where plain paths still work, so one run has to deal with both
    // kinds.
    QVERIFY(tree.Write(0, "y.nsf", MakeNsf(Fields("Why"))));
    const QByteArray deep = tree.path(bottom);

    // The deepest folder comes first, then the one above it and the top folder last, since at each
    // level the subfolder is walked before the files beside it.
    const QList<QByteArray> expected = {
        "rename\t" + deep + "a.nsf\tMoon.nsf", "duplicate\t" + deep + "b.nsf\tMoon.nsf",
        "rename\t" + deep + "c.nsf\tSun.nsf", "rename\t" + tree.path(bottom - 1) + "x.nsf\tEx.nsf",
        "rename\tdeep/y.nsf\tWhy.nsf"};
    const Result dry =
        m_cli->Run({"rename", "--dry-run", "--recursive", "--format", "%T", "deep"}, m_root);
    QCOMPARE(Lines(dry.out), expected);
    QVERIFY2(dry.err.startsWith("chiplore-cli: " + deep + "b.nsf: would not be renamed: "),
             dry.err.constData());
    QCOMPARE(Lines(dry.err).size(), 1);
    QCOMPARE(dry.status, 1);
    // Read through the tree's own descriptors, as no path reaches this folder. The dry run has
    // left all six names as they were.
    QCOMPARE(tree.Files(bottom), (QList<QByteArray>{".hidden.nsf", "a.nsf", "b.nsf", "c.nsf",
                                                    "notes.nsf", "pipe.nsf"}));

    // Given with its separator, the folder's paths are the same.
    const Result run = m_cli->Run({"rename", "--recursive", "--format", "%T", "deep/"}, m_root);
    QList<QByteArray> renamed = expected;
    // As in the shallow test, the run must repeat the plan with "renamed" for "rename"; b.nsf
    // stays a duplicate in both.
    for (QByteArray& line : renamed) {
        if (line.startsWith("rename\t"))
            line.replace(0, 6, "renamed");
    }
    QCOMPARE(Lines(run.out), renamed);
    QVERIFY2(run.err.startsWith("chiplore-cli: " + deep + "b.nsf: not renamed: "),
             run.err.constData());
    QCOMPARE(Lines(run.err).size(), 1);
    QCOMPARE(run.status, dry.status);
    // a.nsf has become Moon.nsf and c.nsf Sun.nsf. The duplicate, the file that is no tune, the
    // hidden one and the pipe keep their names.
    QCOMPARE(tree.Files(bottom), (QList<QByteArray>{".hidden.nsf", "Moon.nsf", "Sun.nsf", "b.nsf",
                                                    "notes.nsf", "pipe.nsf"}));
    QCOMPARE(tree.Files(bottom - 1), QList<QByteArray>{"Ex.nsf"});
    QCOMPARE(tree.Files(0), QList<QByteArray>{"Why.nsf"});
}

void TestCli::renameFailureNamesTheReason()
{
    // Permission bits do not hold root back, so the rename would go through and the expected
    // failure never come.
    if (::geteuid() == 0)
        QSKIP("root renames in a folder without write permission");
    QVERIFY(QDir().mkpath(QFile::decodeName(m_root + "/locked")));
    QVERIFY(WriteBytes(m_root + "/locked/a.nsf", MakeNsf(Fields("Alpha"))));
    QVERIFY(WriteBytes(m_root + "/b.nsf", MakeNsf(Fields("Beta"))));
    // Renaming changes the folder and not the file, so it is the folder's write permission that
    // counts. The bits are given back right after the run, before anything is compared: a failed
    // comparison leaves the test at once, and the temporary folder could then not be cleared.
    QVERIFY(::chmod((m_root + "/locked").constData(), 0555) == 0);
    const Result r = m_cli->Run({"rename", "locked/a.nsf", "b.nsf"}, m_root);
    ::chmod((m_root + "/locked").constData(), 0755);
    QCOMPARE(r.status, 1);
    // The failure is known only when the rename is tried. It gets its own word in the output, and
    // the next file is still renamed.
    QCOMPARE(Lines(r.out),
             (QList<QByteArray>{"failed\tlocked/a.nsf\tAlpha .nsf", "renamed\tb.nsf\tBeta .nsf"}));
    QVERIFY2(r.err.startsWith("chiplore-cli: locked/a.nsf: not renamed: ")
                 && r.err.contains("permission denied"),
             r.err.constData());
    QVERIFY(Exists(m_root + "/locked/a.nsf"));
}

void TestCli::undoAfterRename()
{
    QVERIFY(QDir().mkpath(QFile::decodeName(m_root + "/set")));
    QVERIFY(QDir().mkpath(QFile::decodeName(m_root + "/other")));
    const QByteArray a = MakeNsf(Fields("Alpha")), b = MakeNsf(Fields("Beta"));
    QVERIFY(WriteBytes(m_root + "/set/a.nsf", a));
    QVERIFY(WriteBytes(m_root + "/set/b.nsf", b));
    // Taken before the first rename and compared at the very end, after all undos, so each batch
    // in between has to be taken back without a trace.
    const auto before = Snapshot(m_root);

    Result r = m_cli->Run({"undo"}, m_root);
    // Having nothing to undo is no failure; only a note on standard error says so.
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QByteArray("chiplore-cli: there is no batch to undo\n"));

    // A batch that succeeded only in part. The file it did rename is in the journal nevertheless
    // and can be taken back later.
    QCOMPARE(m_cli->Run({"rename", "set/a.nsf", "b.nsf"}, m_root).status, 1);  // b.nsf is not there
    // The second batch, started inside the folder with a relative name. The journal has to turn
    // that into a full path, as the undo below runs from elsewhere.
    QCOMPARE(m_cli->Run({"rename", "b.nsf"}, m_root + "/set").status, 0);
    QVERIFY(Exists(m_root + "/set/Alpha .nsf"));
    QVERIFY(Exists(m_root + "/set/Beta .nsf"));
    // The last batch only, from any folder: the journal holds full paths.
    r = m_cli->Run({"undo"}, m_root + "/other");
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // Only b.nsf comes back, by its full path. Alpha .nsf belongs to the older batch and is still
    // there.
    QCOMPARE(r.out, "restored\t" + m_root + "/set/b.nsf\n");
    QVERIFY(Exists(m_root + "/set/Alpha .nsf"));
    QCOMPARE(ReadAllOf(m_root + "/set/b.nsf"), b);
    // One batch an undo, as in the program; the next undo takes the one
    // before it.
    QVERIFY(Exists(m_root + "/set/Alpha .nsf"));
    r = m_cli->Run({"undo", "--dry-run"}, m_root);
    QCOMPARE(r.status, 0);
    // The dry run names the present path and the old name it would get. It does not use the batch
    // up, since the real undo after it finds the same one.
    QCOMPARE(r.out, "restore\t" + m_root + "/set/Alpha .nsf\ta.nsf\n");
    QVERIFY(Exists(m_root + "/set/Alpha .nsf"));
    r = m_cli->Run({"undo"}, m_root);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, "restored\t" + m_root + "/set/a.nsf\n");
    // Both batches are undone, so the journal has nothing more to give. An undone batch must not
    // be offered a second time.
    r = m_cli->Run({"undo"}, m_root);
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err, QByteArray("chiplore-cli: there is no batch to undo\n"));
    QCOMPARE(m_cli->Run({"rename", "set/a.nsf"}, m_root).status, 0);
    // The same file renamed a second time: a.nsf became Alpha .nsf and now becomes Alpha.nsf. Two
    // undos have to lead back over the name in between, the latest step first.
    QCOMPARE(m_cli->Run({"rename", "--format", "%T.nsf", "set/Alpha .nsf"}, m_root).status, 0);
    QCOMPARE(m_cli->Run({"undo"}, m_root).out, "restored\t" + m_root + "/set/Alpha .nsf\n");
    QCOMPARE(m_cli->Run({"undo"}, m_root).out, "restored\t" + m_root + "/set/a.nsf\n");
    QCOMPARE(Snapshot(m_root), before);
}

void TestCli::undoLeavesAloneWhatChanged()
{
    // The title is the capital of the letter in the file name: "/a.nsf" gives "A", and so the new
    // name "A .nsf".
    for (const char* name : {"/a.nsf", "/b.nsf", "/c.nsf", "/d.nsf"})
        QVERIFY(WriteBytes(m_root + name, MakeNsf(Fields(QByteArray(name).mid(1, 1).toUpper()))));
    QCOMPARE(m_cli->Run({"rename", "a.nsf", "b.nsf", "c.nsf", "d.nsf"}, m_root).status, 0);
    QVERIFY(::unlink((m_root + "/B .nsf").constData()) == 0);                 // gone
    QVERIFY(WriteBytes(m_root + "/c.nsf", "a new file under the old name"));  // old name taken
    // The new D .nsf has the same name and the same bytes as the old one. It still has to be left
    // alone, so the undo must know a file by more than its name and content.
    QVERIFY(::unlink((m_root + "/D .nsf").constData()) == 0);                 // another file
    QVERIFY(WriteBytes(m_root + "/D .nsf", MakeNsf(Fields("D"))));

    const Result r = m_cli->Run({"undo"}, m_root);
    // One of four could be restored. The others are no reason to give up on it, but they make the
    // status 1.
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, "restored\t" + m_root + "/a.nsf\n");
    const QList<QByteArray> lines = Lines(r.err);
    QCOMPARE(lines.size(), 3);
    // The messages run from D back to B: a batch is undone from its last rename to its first, the
    // order that also takes chains apart safely.
    QCOMPARE(lines[0],
             "chiplore-cli: " + m_root + "/D .nsf: left alone: It is no longer the same file.");
    QCOMPARE(lines[1], "chiplore-cli: " + m_root
                           + "/C .nsf: left alone: Its old name is taken by another file.");
    QCOMPARE(lines[2], "chiplore-cli: " + m_root + "/B .nsf: left alone: It is gone.");
    // The file that now has the old name is not overwritten, and the renamed tune keeps its new
    // name with its content unharmed.
    QCOMPARE(ReadAllOf(m_root + "/c.nsf"), QByteArray("a new file under the old name"));
    QCOMPARE(ReadAllOf(m_root + "/C .nsf"), MakeNsf(Fields("C")));
    QVERIFY(Exists(m_root + "/D .nsf"));
}

void TestCli::undoTheProgramsBatch()
{
    // The program's own batch, run here on the core with the journal in
    // the same state folder.
    const QString folder = QFile::decodeName(m_root);
    MakeNsfFile(folder, QStringLiteral("x.nsf"), Fields("Ex"));
    {
        // The inner block ends the life of the list and the journal before the command runs, so
        // the undo sees a journal that is no longer in use by this process.
        AppSettings settings;
        TestListJobs jobs;
        ScriptedPrompter prompter;
        FileList list(settings, RealFileSystem());
        QMimeData drop;
        drop.setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/x.nsf"))});
        jobs.AddDroppedFiles(list, &drop);
        QCOMPARE(list.Count(), 1);
        // Has to be the very path the command works out from XDG_STATE_HOME. With any other the
        // undo would find no batch, and the test would fail at the output.
        RenameJournal journal(m_cli->stateDir() + "/chiplore/renames.journal");
        RenameOptions options;
        // The options only point to the journal, which therefore has to outlive the RenameFiles
        // call.
        options.journal = &journal;
        jobs.RenameFiles(list, settings, prompter, RealFileSystem(), options);
        // No question or error came up, so the batch went through and there is something to undo.
        QVERIFY(prompter.messages.isEmpty());
    }
    QVERIFY(Exists(m_root + "/Ex .nsf"));
    const Result r = m_cli->Run({"undo"}, m_root);
    QCOMPARE(r.status, 0);
    // Window and command line share one journal format: what one renamed, the other can restore.
    QCOMPARE(r.out, "restored\t" + m_root + "/x.nsf\n");
    QVERIFY(Exists(m_root + "/x.nsf"));
    QVERIFY(!Exists(m_root + "/Ex .nsf"));
}

void TestCli::nonUtf8Name()
{
    // A Latin-1 name from an old collection: not UTF-8.
    const QByteArray name("Caf\xE9 \xFF.nsf");
    QVERIFY(WriteBytes(m_root + '/' + name, MakeNsf(Fields("Cafe"))));
    // The name a lossy decoding would make of it, held by another file:
    // that file is never taken for it.
    const QByteArray lookalike = QString::fromUtf8(name).toUtf8();
    // The second file has another title, so a run that opened the wrong one would give itself away
    // by the word Other in its output.
    const QByteArray other = MakeNsf(Fields("Other"));
    QVERIFY(WriteBytes(m_root + '/' + lookalike, other));
    const Result dry = m_cli->Run({"rename", "--dry-run", name}, m_root);
    // The name is printed with its raw bytes, not with replacement characters, so the output can
    // be used to find the file again.
    QCOMPARE(dry.out, "rename\t" + name + "\tCafe .nsf\n");
    QVERIFY(!dry.out.contains("Other"));
    const Result both = m_cli->Run({"rename", "--format", "%T-%T.nsf", name}, m_root);
    QCOMPARE(both.out, "renamed\t" + name + "\tCafe-Cafe.nsf\n");
    QVERIFY(!Exists(m_root + "/Other-Other.nsf"));
    QCOMPARE(ReadAllOf(m_root + '/' + lookalike), other);
    // The journal has to keep the bytes of the name as well, or the old name could not be given
    // back.
    QCOMPARE(m_cli->Run({"undo"}, m_root).status, 0);
    QVERIFY(Exists(m_root + '/' + name));
    QCOMPARE(::unlink((m_root + '/' + lookalike).constData()), 0);

    const Result info = m_cli->Run({"info", "--json", name}, m_root);
    QCOMPARE(info.status, 0);
    const QJsonArray all = QJsonDocument::fromJson(info.out).array();
    QCOMPARE(all.size(), 1);
    // A JSON string holds Unicode only and cannot carry these bytes. pathBase64 is added for such
    // a name, and decoded it gives the name exactly.
    QCOMPARE(QByteArray::fromBase64(all[0].toObject().value("pathBase64").toString().toLatin1()),
             name);

    const Result tag = m_cli->Run({"tag", "--title", "Tagged", name}, m_root);
    QCOMPARE(tag.status, 0);
    QByteArray expected = MakeNsf(Fields("Cafe"));
    // The title is the first text field, at byte 14. The same name is then used for tag, rename
    // and undo, each of which has to open or make it by its bytes.
    expected.replace(14, 32, Field("Tagged"));
    QCOMPARE(ReadAllOf(m_root + '/' + name), expected);
    const Result rename = m_cli->Run({"rename", name}, m_root);
    QCOMPARE(rename.out, "renamed\t" + name + "\tTagged .nsf\n");
    QVERIFY(Exists(m_root + "/Tagged .nsf"));
    const Result undo = m_cli->Run({"undo"}, m_root);
    QCOMPARE(undo.out, "restored\t" + m_root + '/' + name + '\n');

    QVERIFY(Exists(m_root + '/' + name));
    QVERIFY(!Exists(m_root + "/Tagged .nsf"));
    // QTemporaryDir cannot remove this name.
    QCOMPARE(::unlink((m_root + '/' + name).constData()), 0);
}

void TestCli::settingsStoreIsNeverWritten()
{
    QVERIFY(WriteBytes(m_root + "/a.nsf", MakeNsf(Fields("A"))));
    // No store at all: none is made, and neither is a lock file.
    QVERIFY(m_cli->Run({"info", "a.nsf"}, m_root).status == 0);
    QVERIFY(m_cli->Run({"tag", "--title", "B", "a.nsf"}, m_root).status == 0);
    // Hidden entries are listed too, so a lock file that begins with a dot would be found.
    QCOMPARE(QDir(QFile::decodeName(m_cli->configDir()))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());

    // A store the user keeps: not a byte or a time stamp changes.
    const QByteArray store = m_cli->configDir() + "/Harrowfen.ini";
    QVERIFY(WriteBytes(store, "[Quavermill]\nFormat=%A - %T.nsf\nLastDir=/nonexistent\n"));
    // Read-only besides, so a try to write in place would fail, and reading must not depend on
    // write access.
    QVERIFY(::chmod(store.constData(), 0444) == 0);
    struct stat before {};
    QVERIFY(::stat(store.constData(), &before) == 0);
    QVERIFY(m_cli->Run({"info", "a.nsf"}, m_root).status == 0);
    struct stat after {};
    QVERIFY(::stat(store.constData(), &after) == 0);
    QCOMPARE(ReadAllOf(store),
             QByteArray("[Quavermill]\nFormat=%A - %T.nsf\nLastDir=/nonexistent\n"));
    // The inode is compared because a store is often saved by writing a new file and renaming it
    // over the old one. The content could then be the same although the store was written.
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_ino, before.st_ino);
    ::chmod(store.constData(), 0644);
}

void TestCli::tagDryRunPrintsTheChangesAndWritesNothing()
{
    NsfFields fields = Fields("Old Title", "Same", "1987 Moonbit");
    const QByteArray nsf = MakeNsf(fields);
    QVERIFY(WriteBytes(m_root + "/a.nsf", nsf));
    QVERIFY(WriteBytes(m_root + "/b.nsf", MakeNsf(Fields("New", "Other", "1987 Moonbit"))));
    // An NSFe file is made of named chunks. This one has two tracks with titles, but no times and
    // no ripper, so the changes below start from empty values.
    const QByteArray nsfe = MakeNsfeWith(2, {ChunkBytes("auth", NulTexts({"Game", "Artist"})),
                                             ChunkBytes("tlbl", NulTexts({"One", "Two"}))});
    QVERIFY(WriteBytes(m_root + "/c.nsfe", nsfe));

    // Only what would change, with the text the header would hold: the
    // blanks at the end go, "?" becomes "<?>".
    Result r = m_cli->Run({"tag", "--dry-run", "--title", "New  ", "--artist", "Same",
                           "--copyright", "?", "a.nsf", "b.nsf"},
                          m_root);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // Six values are given for change and four lines come out. The artist of a.nsf is Same
    // already, and the title of b.nsf is New once the blanks are cut, so neither is a change.
    QCOMPARE(r.out, QByteArray("change\ta.nsf\ttitle\tOld Title\tNew\n"
                               "change\ta.nsf\tcopyright\t1987 Moonbit\t<?>\n"
                               "change\tb.nsf\tartist\tOther\tSame\n"
                               "change\tb.nsf\tcopyright\t1987 Moonbit\t<?>\n"));
    QCOMPARE(ReadAllOf(m_root + "/a.nsf"), nsf);

    r = m_cli->Run({"tag", "--dry-run", "--ripper", "Me", "--track", "2", "--track-title", "Zwei",
                    "--track-time", "1:02.5", "c.nsfe"},
                   m_root);
    QCOMPARE(r.status, 0);
    // Two tabs in a row are an empty old value. The time appears as it would be written, with
    // three decimals, so 1:02.5 is shown as 1:02.500.
    QCOMPARE(r.out, QByteArray("change\tc.nsfe\tripper\t\tMe\n"
                               "change\tc.nsfe\ttrack-2-title\tTwo\tZwei\n"
                               "change\tc.nsfe\ttrack-2-time\t\t1:02.500\n"));
    QCOMPARE(ReadAllOf(m_root + "/c.nsfe"), nsfe);

    // What the run would refuse is refused with the same status.
    r = m_cli->Run({"tag", "--dry-run", "--title", QByteArray(32, 'x'), "a.nsf"}, m_root);
    // 32 letters are one more than the field takes. The dry run has to judge like the real one, or
    // it would promise a change that then fails.
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains("a.nsf: the title is longer than 31"), r.err.constData());
    QCOMPARE(ReadAllOf(m_root + "/a.nsf"), nsf);
}

void TestCli::bashCompletionOffersEachCommandsOptions()
{
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        QSKIP("bash is not installed");
    // What the script made at build time offers for the words typed so far.
    auto offered = [](const QStringList& words) {
        QProcess bash;
        // Plays the part of the shell at a press of the Tab key: the words typed so far, the index
        // of the one being completed, then a call of the completion function, whose offers come
        // back one to a line. The last word is the one completed, hence the size less one.
        const QString script =
            QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _chiplore_cli; "
                           "printf '%s\\n' \"${COMPREPLY[@]}\"")
                .arg(QStringLiteral(CHIPLORE_COMPLETION_BASH), words.join(' '))
                .arg(words.size() - 1);
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        bash.waitForFinished();
        // printf prints one blank line when there are no offers at all; skipping empty parts makes
        // that an empty list.
        return QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    // The two quotes are an empty word for bash: the cursor stands after the program's name with
    // nothing typed yet, so all commands are offered.
    const QStringList commands = offered({"chiplore-cli", "''"});
    for (const char* command : {"info", "rename", "tag", "undo", "m3u", "export", "help"})
        QVERIFY2(commands.contains(QLatin1String(command)), command);
    QCOMPARE(offered({"chiplore-cli", "tag", "--d"}), QStringList{"--dry-run"});
    const QStringList info = offered({"chiplore-cli", "info", "--"});
    QVERIFY(info.contains("--json"));
    QVERIFY(info.contains("--encoding"));
    // Options of other commands are not offered, in line with the usage errors they would lead to.
    QVERIFY(!info.contains("--title"));
    QVERIFY(!info.contains("--dry-run"));
    // After an option that takes a value the offers are its values. The word before the cursor
    // decides that, not the command alone.
    QCOMPARE(offered({"chiplore-cli", "rename", "--encoding", "sh"}), QStringList{"shift-jis"});
    QCOMPARE(offered({"chiplore-cli", "help", "ex"}), QStringList{"export"});
}

void TestCli::tracksOfAnNsfeFile()
{
    const QByteArray file = m_root + "/tune.nsfe";
    // A chunk with a name the program does not know. It stands between two known ones, so it has
    // to be carried over when the file is written again.
    const QByteArray zzzz = ChunkBytes("zzzz", "unknown but kept");
    QVERIFY(WriteBytes(file, MakeNsfeWith(2, {ChunkBytes("auth", NulTexts({"Game", "Artist"})),
                                              zzzz, ChunkBytes("tlbl", NulTexts({"One", "Two"})),
                                              ChunkBytes("time", Int32s({30000, -1}))})));
    Result r =
        m_cli->Run({"tag", "--ripper", "Me", "--track", "2", "--track-author", "Guest \xE2\x99\xAA",
                    "--track-time", "1:02.5", "--track-fade", "0:03", "tune.nsfe"},
                   m_root);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // Looked for with its whole frame, not just its text, so length and name have to be intact as
    // well.
    QVERIFY(ReadAllOf(file).contains(zzzz));

    r = m_cli->Run({"info", "--json", "tune.nsfe"}, m_root);
    QCOMPARE(r.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(r.out).array().at(0).toObject();
    QCOMPARE(object.value("kind").toString(), QStringLiteral("nsfe"));
    QCOMPARE(object.value("title").toString(), QStringLiteral("Game"));
    QCOMPARE(object.value("ripper").toString(), QStringLiteral("Me"));
    const QJsonArray tracks = object.value("tracks").toArray();
    QCOMPARE(tracks.size(), 2);
    const QJsonObject two = tracks.at(1).toObject();
    QCOMPARE(two.value("number").toInt(), 2);
    QCOMPARE(two.value("title").toString(), QStringLiteral("Two"));
    QCOMPARE(two.value("author").toString(), QStringLiteral("Guest \u266A"));
    // 1:02.5 is 60000 + 2500 = 62500 milliseconds, and the fade of 0:03 is 3000.
    QCOMPARE(two.value("durationMs").toInt(), 62500);
    QCOMPARE(two.value("fadeMs").toInt(), 3000);
    QCOMPARE(two.value("source").toString(), QStringLiteral("chunk"));
    // Setting a fade for track 2 makes a place for track 1 too. That one has to read as not given
    // and must not turn into a fade of 0.
    QVERIFY(tracks.at(0).toObject().value("fadeMs").isNull());

    r = m_cli->Run({"m3u", "tune.nsfe"}, m_root);
    QCOMPARE(r.status, 0);
    // After the title come time, loop and fade, and a field without a value stays empty. Full
    // seconds are written without decimals, so 30000 is 0:30 while 62500 is 1:02.500.
    QCOMPARE(r.out, QByteArray("tune.nsfe::NSF,1,One,0:30,,\n"
                               "tune.nsfe::NSF,2,Two,1:02.500,,0:03\n"));

    // A track the file does not have: an error, and the file is as it was.
    const QByteArray before = ReadAllOf(file);
    r = m_cli->Run({"tag", "--track", "3", "--track-title", "X", "tune.nsfe"}, m_root);
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("there is no track 3"));
    QCOMPARE(ReadAllOf(file), before);

    // Renamed, it keeps its own extension.
    r = m_cli->Run({"rename", "--format", "%T - %A.nsf", "tune.nsfe"}, m_root);
    // The format ends in .nsf, but the extension follows the kind of the file, so the result is
    // .nsfe and not a wrong or doubled one.
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("renamed\ttune.nsfe\tGame - Artist.nsfe\n"));
    QCOMPARE(ReadAllOf(m_root + "/Game - Artist.nsfe"), before);
}

void TestCli::tracksOfAnNsfFileGoIntoItsM3u()
{
    NsfFields fields = Fields("Tune");
    fields.songs = 2;
    QVERIFY(WriteBytes(m_root + "/tune.nsf", MakeNsf(fields)));
    const QByteArray nsf = ReadAllOf(m_root + "/tune.nsf");
    // Without a list there is nowhere to write.
    Result r = m_cli->Run({"tag", "--track", "1", "--track-title", "One", "tune.nsf"}, m_root);
    // The M3U list is not made on the quiet: the message names the file that would be needed, and
    // the user decides.
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("tune.m3u"));

    QVERIFY(WriteBytes(m_root + "/tune.m3u", "# list\ntune.nsf::NSF,1,Old,0:10,,\n"));
    r = m_cli->Run({"tag", "--track", "1", "--track-title", "One, really", "tune.nsf"}, m_root);
    QCOMPARE(r.status, 0);
    // A comma parts the fields of a list entry, so the one in the title is written with a
    // backslash. The comment line and the time of the track stay as they were, and the tune itself
    // is not touched.
    QCOMPARE(ReadAllOf(m_root + "/tune.m3u"),
             QByteArray("# list\ntune.nsf::NSF,1,One\\, really,0:10,,\n"));
    QCOMPARE(ReadAllOf(m_root + "/tune.nsf"), nsf);
    r = m_cli->Run({"info", "tune.nsf"}, m_root);
    QVERIFY(r.out.contains("Kind:       nsf\n"));
    // Read back, the comma is without its backslash again, and the fade that is not given shows as
    // a question mark.
    QVERIFY(r.out.contains("Track 1:    One, really  (0:10, fade ?)\n"));
    // A track's title is no header field: an empty one stays empty.
    r = m_cli->Run({"tag", "--track", "2", "--track-title", "", "--track-time", "0:05", "tune.nsf"},
                   m_root);
    QCOMPARE(r.status, 0);
    // Track 2 had no entry yet, so one is added at the end. In a header an empty text would have
    // become "<?>"; here it stays empty.
    QVERIFY2(ReadAllOf(m_root + "/tune.m3u").endsWith("\ntune.nsf::NSF,2,,0:05,,\n"),
             ReadAllOf(m_root + "/tune.m3u").constData());
    // A ripper has no place in an NSF file.
    r = m_cli->Run({"tag", "--ripper", "Me", "tune.nsf"}, m_root);
    QCOMPARE(r.status, 1);
    QCOMPARE(ReadAllOf(m_root + "/tune.nsf"), nsf);
}

void TestCli::brokenNsfeIsSkippedWithItsReason()
{
    // Has data and an end mark, but no INFO chunk, without which the file cannot be read as a tune
    // at all.
    QVERIFY(WriteBytes(m_root + "/bad.nsfe",
                       MakeNsfe({ChunkBytes("DATA", "x"), ChunkBytes("NEND", {})})));
    const Result r = m_cli->Run({"info", "bad.nsfe"}, m_root);
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains("bad.nsfe: an NSFe file that has no INFO part\n"), r.err.constData());

    // One that reads but does not end as it should is shown, never written.
    const QByteArray cut = MakeNsfe({ChunkBytes("INFO", InfoData(1)), ChunkBytes("DATA", "x"),
                                     ChunkBytes("auth", NulTexts({"Cut"}))});
    // INFO and DATA are there, so this one can be read; only the closing NEND is missing, as after
    // a copy that broke off.
    QVERIFY(WriteBytes(m_root + "/cut.nsfe", cut));
    Result shown = m_cli->Run({"info", "cut.nsfe"}, m_root);
    QCOMPARE(shown.status, 0);
    QVERIFY(shown.out.contains("Title:      Cut\n"));
    // The problem is shown beside the texts while the status stays 0, as showing the file was all
    // that was asked.
    QVERIFY2(shown.out.contains("Problem:    has no end mark (NEND)\n"), shown.out.constData());
    shown = m_cli->Run({"tag", "--title", "New", "cut.nsfe"}, m_root);
    // Writing is another matter: what may have stood after the cut is unknown, and a new file
    // would make the loss look complete. So the file keeps its bytes and the message gives the
    // reason.
    QCOMPARE(shown.status, 1);
    QVERIFY(
        shown.err.contains("cut.nsfe: could not be tagged: has no end mark (NEND): not changed"));
    QCOMPARE(ReadAllOf(m_root + "/cut.nsfe"), cut);
}

// A header of three texts in three encodings: Shift-JIS, UTF-8 and ASCII.
NsfFields MixedFields()
{
    // The encoder turns the title into Shift-JIS bytes, two for each kana: 8 kana and 3 letters
    // make 19 bytes, which fit the field.
    QStringEncoder sjis("Shift_JIS");
    return Fields(sjis(QStringLiteral("ドラゴンクエストIII")), "Pok\xC3\xA9mon", "1988 Enix");
}

void TestCli::infoGivesEachReadingAndItsBytes_data()
{
    QTest::addColumn<QList<QByteArray>>("option");
    QTest::addColumn<QString>("stored");  // HeaderEncoding in the store, or nothing
    QTest::addColumn<QStringList>("encodings");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    // By default each byte is read as one Windows-1252 character, so the two bytes of é in UTF-8,
    // C3 and A9, show as "Ã©". Nothing is guessed unless it is asked for.
    QTest::newRow("default") << QList<QByteArray>{} << QString()
                             << QStringList{"windows-1252", "windows-1252", "windows-1252"}
                             << QStringLiteral("ƒhƒ‰ƒSƒ“ƒNƒGƒXƒgIII") << QStringLiteral("PokÃ©mon");
    // Under auto each field is judged by itself, so one header can have three different encodings.
    QTest::newRow("auto") << QList<QByteArray>{"--encoding", "auto"} << QString()
                          << QStringList{"shift-jis", "utf-8", "ascii"}
                          << QStringLiteral("ドラゴンクエストIII") << QStringLiteral("Pokémon");
    // A fixed encoding applies to all three fields, whether it suits them or not: C3 and A9 are
    // two half-width kana in Shift-JIS.
    QTest::newRow("shift-jis") << QList<QByteArray>{"--encoding=shift-jis"} << QString()
                               << QStringList{"shift-jis", "shift-jis", "shift-jis"}
                               << QStringLiteral("ドラゴンクエストIII")
                               << QStringLiteral("Pokﾃｩmon");
    QTest::newRow("stored auto") << QList<QByteArray>{} << QStringLiteral("auto")
                                 << QStringList{"shift-jis", "utf-8", "ascii"}
                                 << QStringLiteral("ドラゴンクエストIII")
                                 << QStringLiteral("Pokémon");
    // The store says auto, and the option still wins, so the result is that of the default row.
    QTest::newRow("option over the store")
        << QList<QByteArray>{"--encoding", "windows-1252"} << QStringLiteral("auto")
        << QStringList{"windows-1252", "windows-1252", "windows-1252"}
        << QStringLiteral("ƒhƒ‰ƒSƒ“ƒNƒGƒXƒgIII") << QStringLiteral("PokÃ©mon");
}

void TestCli::infoGivesEachReadingAndItsBytes()
{
    QFETCH(QList<QByteArray>, option);
    QFETCH(QString, stored);
    QFETCH(QStringList, encodings);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    if (!stored.isEmpty())
        QVERIFY(WriteBytes(m_cli->configDir() + "/Harrowfen.ini",
                           "[Quavermill]\nHeaderEncoding=" + stored.toUtf8() + '\n'));
    const NsfFields fields = MixedFields();
    const QByteArray file = MakeNsf(fields);
    QVERIFY(WriteBytes(m_root + "/a.nsf", file));
    const Result r = m_cli->Run(
        QList<QByteArray>{"info", "--json"} + option + QList<QByteArray>{"a.nsf"}, m_root);
    QCOMPARE(r.status, 0);
    const QJsonObject a = QJsonDocument::fromJson(r.out).array().at(0).toObject();
    QCOMPARE(a.value("title").toString(), title);
    QCOMPARE(a.value("artist").toString(), artist);
    const char* names[3] = {"title", "artist", "copyright"};
    for (int i = 0; i < 3; ++i) {
        const QString name = QLatin1String(names[i]);
        // The bytes come with each reading, from 14 + 32 * i on, with all 32 of the field. Whoever
        // gets a wrong reading can decode the text again without opening the file.
        QCOMPARE(a.value(name + "Encoding").toString(), encodings[i]);
        // Whatever the reading, the field's 32 bytes come as they are.
        QCOMPARE(QByteArray::fromBase64(a.value(name + "Base64").toString().toLatin1()),
                 file.mid(14 + 32 * i, 32));
    }
    // The text output names the readings when they are not the default.
    const Result text =
        m_cli->Run(QList<QByteArray>{"info"} + option + QList<QByteArray>{"a.nsf"}, m_root);
    QCOMPARE(text.status, 0);
    // The first field's encoding can stand for all three here, as in these rows either all are
    // windows-1252 or the title is something else.
    QCOMPARE(text.out.contains("Read as:"), encodings[0] != QLatin1String("windows-1252"));
    QVERIFY(text.out.contains("Title:      " + title.toUtf8() + '\n'));
}

void TestCli::renameReadsAsAsked_data()
{
    QTest::addColumn<QList<QByteArray>>("option");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("newName");
    QTest::newRow("default") << QList<QByteArray>{} << QString()
                             << QStringLiteral("ƒhƒ‰ƒSƒ“ƒNƒGƒXƒgIII - PokÃ©mon.nsf");
    QTest::newRow("auto") << QList<QByteArray>{"--encoding", "auto"} << QString()
                          << QStringLiteral("ドラゴンクエストIII - Pokémon.nsf");
    QTest::newRow("stored auto") << QList<QByteArray>{} << QStringLiteral("auto")
                                 << QStringLiteral("ドラゴンクエストIII - Pokémon.nsf");
    // A kana in Shift-JIS begins with the byte 83, which cannot start a character in UTF-8 and
    // becomes U+FFFD. Its second byte stays when it is ASCII: 83 68 gives a replacement and "h",
    // while 83 89 gives two replacements. The rename goes ahead with the name this makes.
    QTest::newRow("utf-8") << QList<QByteArray>{"--encoding", "utf-8"} << QString()
                           << QStringLiteral("\uFFFDh\uFFFD\uFFFD\uFFFDS\uFFFD\uFFFD\uFFFDN\uFFFDG"
                                             "\uFFFDX\uFFFDgIII - Pokémon.nsf");
}

void TestCli::renameReadsAsAsked()
{
    QFETCH(QList<QByteArray>, option);
    QFETCH(QString, stored);
    QFETCH(QString, newName);
    if (!stored.isEmpty())
        QVERIFY(WriteBytes(m_cli->configDir() + "/Harrowfen.ini",
                           "[Quavermill]\nHeaderEncoding=" + stored.toUtf8() + '\n'));
    const QByteArray file = MakeNsf(MixedFields());
    QVERIFY(WriteBytes(m_root + "/a.nsf", file));
    const QList<QByteArray> args = QList<QByteArray>{"rename", "--format", "%T - %A.nsf"} + option
                                   + QList<QByteArray>{"a.nsf"};
    // The same arguments with --dry-run put in after the command, so plan and run cannot differ by
    // anything but that option.
    const Result plan =
        m_cli->Run(QList<QByteArray>{args.first(), "--dry-run"} + args.mid(1), m_root);
    QCOMPARE(plan.status, 0);
    QCOMPARE(plan.out, "rename\ta.nsf\t" + newName.toUtf8() + '\n');
    const Result r = m_cli->Run(args, m_root);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, "renamed\ta.nsf\t" + newName.toUtf8() + '\n');
    // The name on disk is the text's UTF-8; the file is the same.
    QCOMPARE(ReadAllOf(m_root + '/' + newName.toUtf8()), file);
    QVERIFY(!Exists(m_root + "/a.nsf"));
}

void TestCli::tagWritesInTheReadEncoding_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("title");  // the title given, UTF-8
    QTest::addColumn<QByteArray>("field");  // the title field written, or empty: refused
    QTest::addColumn<QByteArray>("error");  // what stderr says when refused
    QStringEncoder sjis("Shift_JIS");
    // Fifteen kana of two bytes each are 30 bytes in Shift-JIS. With "A" in front they are 31,
    // which just fits, and with "AB" 32, one too many. The limit counts bytes, not characters.
    const QByteArray kana15 = sjis(QString(15, QChar(0x30AB)));
    const QByteArray kana15Utf8 = QString(15, QChar(0x30AB)).toUtf8();
    QTest::newRow("shift-jis") << QByteArray("shift-jis") << QByteArray("ドラゴン")
                               << QByteArray(sjis(QStringLiteral("ドラゴン"))) << QByteArray();
    QTest::newRow("shift-jis 31 bytes") << QByteArray("shift-jis") << QByteArray("A" + kana15Utf8)
                                        << QByteArray("A" + kana15) << QByteArray();
    QTest::newRow("shift-jis 32 bytes")
        << QByteArray("shift-jis") << QByteArray("AB" + kana15Utf8) << QByteArray()
        << QByteArray("the title is longer than 31 bytes in shift-jis");
    QTest::newRow("shift-jis no bytes")
        << QByteArray("shift-jis") << QByteArray("Caf\xC3\xA9") << QByteArray()
        << QByteArray("the title holds a character shift-jis cannot store");
    QTest::newRow("utf-8") << QByteArray("utf-8") << QByteArray("Pok\xC3\xA9mon")
                           << QByteArray("Pok\xC3\xA9mon") << QByteArray();
    // The same kana takes three bytes in UTF-8, so the first 30 bytes are 10 whole characters, and
    // "ab" brings them to 32.
    QTest::newRow("utf-8 32 bytes")
        << QByteArray("utf-8") << QByteArray("ab" + kana15Utf8.left(30)) << QByteArray()
        << QByteArray("the title is longer than 31 bytes in utf-8");
    // Under auto the title goes back as it was read: Shift-JIS here.
    QTest::newRow("auto") << QByteArray("auto") << QByteArray("ドラキュラ")
                          << QByteArray(sjis(QStringLiteral("ドラキュラ"))) << QByteArray();
    // The character could be stored in Shift-JIS, but auto would then read the bytes as something
    // else. Writing it would leave the user with another title than the one given, so it is
    // refused.
    QTest::newRow("auto refuses what reads back otherwise")
        << QByteArray("auto") << QByteArray("\xE9\xAC\xB1")  // a kanji Auto does not take
        << QByteArray() << QByteArray("the title would not read back as given in shift-jis");
    QTest::newRow("windows-1252") << QByteArray("windows-1252") << QByteArray("Caf\xC3\xA9")
                                  << QByteArray("Caf\xE9") << QByteArray();
}

void TestCli::tagWritesInTheReadEncoding()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, error);
    const QByteArray before = MakeNsf(MixedFields());
    QVERIFY(WriteBytes(m_root + "/a.nsf", before));
    const Result r = m_cli->Run({"tag", "--encoding", encoding, "--title", title, "a.nsf"}, m_root);
    // An empty field marks the rows that have to be refused: they check the message and the
    // unchanged file and end here.
    if (field.isEmpty()) {
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.startsWith("chiplore-cli: a.nsf: " + error), r.err.constData());
        QCOMPARE(ReadAllOf(m_root + "/a.nsf"), before);
        return;
    }
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // The title's 32 bytes change and nothing else: the other fields keep
    // their bytes in their own encodings.
    QByteArray expected = before;
    // The artist is UTF-8 in the same header. Had it been written again in the title's encoding,
    // its bytes would differ and this comparison would fail.
    expected.replace(14, 32, Field(field));
    QCOMPARE(ReadAllOf(m_root + "/a.nsf"), expected);
    const Result info = m_cli->Run({"info", "--json", "--encoding", encoding, "a.nsf"}, m_root);
    // The round trip: read with the same option, the title is the one given on the command line.
    QCOMPARE(QJsonDocument::fromJson(info.out).array().at(0).toObject().value("title").toString(),
             QString::fromUtf8(title));
}

// A store the program does not read: every command that reads it says so on
// stderr, naming the file and the reason; a command that needs a stored
// value the command line does not give refuses (exit 2) and touches
// nothing; given on the command line, it runs.
void TestCli::unreadStore_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QByteArray>("reason");
    // 1 << 20 is 1048576, exactly 1 MiB of filler, so the other lines take the file over the
    // limit. It also holds a valid Format, which must not be used.
    QTest::newRow("larger than 1 MiB")
        << "[Quavermill]\nFormat=%A.nsf\n[Other]\nfill=" + QByteArray(1 << 20, 'x') + "\n"
        << QByteArray("is larger than 1 MiB; the defaults are used");
    // The last line has neither a section nor a key with a value. One such line makes the whole
    // store unread, the good Format line above it included.
    QTest::newRow("not in Qt's INI form")
        << QByteArray("[Quavermill]\nFormat=%A.nsf\nno equals sign\n")
        << QByteArray("is not in the INI form Qt reads; the defaults are used");
}

void TestCli::unreadStore()
{
    QFETCH(QByteArray, store);
    QFETCH(QByteArray, reason);
    const QByteArray storeFile = m_cli->configDir() + "/Harrowfen.ini";
    QVERIFY(WriteBytes(storeFile, store));
    QVERIFY(WriteBytes(m_root + "/a.nsf", MakeNsf(Fields("Alpha", "Hal"))));
    // The message is put together in full, so the refused runs can be checked to begin with it and
    // the others to say nothing more.
    const QByteArray said = "chiplore-cli: settings not read: " + storeFile + ' ' + reason + '\n';
    const QMap<QByteArray, QByteArray> files = Snapshot(m_root);

    struct Refused {
        QList<QByteArray> args;
        QByteArray option;
    };
    // rename needs a format and an encoding, and the message asks for the one that is missing:
    // with a format given it goes on to the encoding. Falling back on defaults would rename or tag
    // files in a way the user's settings did not ask for.
    const Refused refused[] = {
        {{"rename", "a.nsf"}, "--format"},
        {{"rename", "--dry-run", "a.nsf"}, "--format"},
        {{"rename", "--format", "%T.nsf", "a.nsf"}, "--encoding"},
        {{"info", "a.nsf"}, "--encoding"},
        {{"tag", "--title", "New", "a.nsf"}, "--encoding"},
    };
    for (const Refused& run : refused) {
        const Result r = m_cli->Run(run.args, m_root);
        const QByteArray command = run.args.join(' ');
        // The command is the message of the check, as a loop over cases would otherwise not tell
        // which one failed.
        QVERIFY2(r.status == 2, command.constData());
        QVERIFY2(r.err.startsWith(said), r.err.constData());
        QVERIFY2(r.err.contains(run.option), r.err.constData());
        QVERIFY2(r.out.isEmpty(), r.out.constData());
        // Compared after each case, so a dry run and a real run alike must have left the folder
        // alone.
        QCOMPARE(Snapshot(m_root), files);
    }

    // windows-1252 is also the default, but it has to be said: only then does the run no longer
    // depend on the store.
    Result r = m_cli->Run({"info", "--encoding", "windows-1252", "a.nsf"}, m_root);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err == said, r.err.constData());
    QVERIFY(r.out.contains("Alpha"));

    r = m_cli->Run({"rename", "--format", "%T (%A).nsf", "--encoding", "windows-1252", "a.nsf"},
                   m_root);
    // With both values given there is nothing left to take from the store, so the rename goes
    // through. The note about the store is still printed.
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err == said, r.err.constData());
    QCOMPARE(r.out, QByteArray("renamed\ta.nsf\tAlpha (Hal).nsf\n"));
    QVERIFY(Exists(m_root + "/Alpha (Hal).nsf"));
    // A store that cannot be read is not repaired or replaced by one with defaults.
    QCOMPARE(ReadAllOf(storeFile), store);
}

void TestCli::checkSaysNothingOfAGoodFile()
{
    QVERIFY(WriteBytes(m_root + "/a.nsf", ToneNsf({253, 190})));
    // The second entry has no time, loop or fade. Empty fields are allowed in a list and are no
    // problem to report.
    QVERIFY(WriteBytes(m_root + "/a.m3u", "a.nsf::NSF,1,One,1:00,,0:05\na.nsf::NSF,2,Two,,,\n"));
    QVERIFY(WriteBytes(m_root + "/b.nsfe", ToneNsfe({253}, {})));
    // Named one by one or found by the walk, good files give the same silence, and the list beside
    // its tune is accepted in both cases.
    for (const QList<QByteArray>& args : {QList<QByteArray>{"check", "a.nsf", "b.nsfe", "a.m3u"},
                                          QList<QByteArray>{"check", "--recursive", "."}}) {
        const Result r = m_cli->Run(args, m_root);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.isEmpty(), r.out.constData());
        QVERIFY2(r.err.isEmpty(), r.err.constData());
    }
    const Result json = m_cli->Run({"check", "--json", "a.nsf"}, m_root);
    QCOMPARE(json.status, 0);
    // In JSON no problems are still an empty array, so a program that reads the output always gets
    // a valid document.
    QCOMPARE(json.out, QByteArray("[]\n"));
}

void TestCli::checkNamesEachProblem()
{
    QByteArray broken = ToneNsf({253, 190});
    // Byte 6 of an NSF header is the number of songs. Everything else in the file stays good, so
    // this is its only problem.
    broken[6] = 0;  // no songs
    QVERIFY(WriteBytes(m_root + "/a.nsf", broken));
    // The list beside it goes with it, checked once though named too.
    QVERIFY(WriteBytes(m_root + "/a.m3u", "a.nsf::NSF,1,One,1:99,,\n"));
    QVERIFY(WriteBytes(m_root + "/notes.txt", "text"));
    Result r = m_cli->Run({"check", "a.nsf", "a.m3u", "notes.txt", "gone.nsf"}, m_root);
    QCOMPARE(r.status, 1);
    // The list is named and also lies beside a.nsf, yet its bad time, with 99 seconds, is reported
    // once. The missing file is no finding about a tune and goes to standard error.
    QCOMPARE(r.out,
             QByteArray("PROBLEM\ta.nsf\tsongs-zero\thas no songs\n"
                        "PROBLEM\ta.m3u\tm3u-bad-time\tline 1: its time (1:99) does not "
                        "read\n"
                        "PROBLEM\tnotes.txt\tnot-a-tune\tis not an NSF, NSF2 or NSFe file\n"));
    QVERIFY2(r.err.contains("gone.nsf"), r.err.constData());

    r = m_cli->Run({"check", "--json", "a.nsf"}, m_root);
    QCOMPARE(r.status, 1);
    const QJsonArray list = QJsonDocument::fromJson(r.out).array();
    // Only the tune was named this time. The second problem is that of its list, which is checked
    // along with it.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].toObject()[QStringLiteral("code")].toString(), QStringLiteral("songs-zero"));
    QCOMPARE(list[1].toObject()[QStringLiteral("path")].toString(), QStringLiteral("a.m3u"));

    // Found in a folder, in the folder's order, the file that is no tune
    // passing without a word.
    r = m_cli->Run({"check", "--json", "--recursive", "."}, m_root);
    QCOMPARE(r.status, 1);
    QJsonParseError error;
    const QJsonArray found = QJsonDocument::fromJson(r.out, &error).array();
    QVERIFY2(error.error == QJsonParseError::NoError, r.out.constData());
    QCOMPARE(found.size(), 2);
    // The walk takes a.m3u before a.nsf, by name, so the order of the two problems is the reverse
    // of that above. The paths begin with "./", as the folder was given as ".".
    QCOMPARE(found[0].toObject()[QStringLiteral("path")].toString(), QStringLiteral("./a.m3u"));
    QCOMPARE(found[1].toObject()[QStringLiteral("code")].toString(), QStringLiteral("songs-zero"));
}

void TestCli::convertSaysWhatIsLostAndUndoRemovesIt()
{
    QVERIFY(WriteBytes(m_root + "/a.nsf", ToneNsf({253, 190})));
    // The entry has a loop time, 0:50, after its time of 1:00. NSFe has no place for it, and that
    // is the loss the command has to announce.
    QVERIFY(WriteBytes(m_root + "/a.m3u", "a.nsf::NSF,2,Two,1:00,0:50,\n"));
    QVERIFY(WriteBytes(m_root + "/b.nsfe", ToneNsfe({253}, {})));
    // Not a real list, but it has the name that the list of a converted b.nsf would need.
    QVERIFY(WriteBytes(m_root + "/b.m3u", "taken\n"));
    const QMap<QByteArray, QByteArray> before = Snapshot(m_root);
    Result r = m_cli->Run({"convert", "--to", "nsfe", "--dry-run", "a.nsf", "b.nsfe"}, m_root);
    QCOMPARE(r.status, 1);
    // The loss is told before the conversion it belongs to. The NSFe file is refused on standard
    // error and makes the status 1, while a.nsf is still planned.
    QCOMPARE(r.out, QByteArray("loses\ta.nsf\tthe M3U's loop times are not kept in NSFe\n"
                               "convert\ta.nsf\ta.nsfe\n"));
    QVERIFY2(r.err.contains("b.nsfe: is an NSFe file already"), r.err.constData());
    QCOMPARE(Snapshot(m_root), before);

    r = m_cli->Run({"convert", "--to", "nsfe", "a.nsf"}, m_root);
    // Losing the loop times is announced but is no failure.
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("loses\ta.nsf\tthe M3U's loop times are not kept in NSFe\n"
                               "converted\ta.nsf\ta.nsfe\n"));
    // A name in use: the file is skipped, with the reason, and nothing is made.
    r = m_cli->Run({"convert", "--to", "nsf", "b.nsfe"}, m_root);
    // The conversion would make two files. If one name is in use neither is made, so no b.nsf is
    // left behind without its track titles.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("b.m3u is in use: not converted"), r.err.constData());
    QVERIFY(!Exists(m_root + "/b.nsf"));

    r = m_cli->Run({"undo", "--dry-run"}, m_root);
    // A conversion is in the same journal as the renames, but its undo removes the new file. There
    // is no old name to give, so the last column is empty.
    QCOMPARE(r.out, "remove\t" + m_root + "/a.nsfe\t\n");
    r = m_cli->Run({"undo"}, m_root);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, "removed\t" + m_root + "/a.nsfe\n");
    // The source was never changed, so removing a.nsfe is all it takes to be back at the start.
    QCOMPARE(Snapshot(m_root), before);
}

// Gives the tests a QCoreApplication without a window system, so they also run where there is no
// display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
