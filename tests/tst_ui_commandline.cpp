// The command line: `chiplore [FILE|FOLDER...]` lists the NSF files given
// by the rules of a drop, names taken as bytes; --help and --version.

#include "app/commandline.h"
#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Writes a file under a name given as bytes, which QFile cannot always
// spell.
bool WriteBytesNamed(const QByteArray& path, const QByteArray& bytes)
{
    // O_EXCL makes the open fail when the name is already taken, so an existing file is left as it
    // was and the helper returns false.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure too: write() may take fewer bytes than asked, and a
    // cut-off file would upset the test later in a confusing way.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // The close comes first in the condition so that the descriptor is released even when the
    // write failed.
    return ::close(fd) == 0 && ok;
}

// argv as main() gets it.
class Argv {
public:
    // The pointers are taken only after the list is complete, because prepending could move or
    // detach the arrays they point into. They stay valid as long as this object lives and
    // m_arguments is left unchanged.
    explicit Argv(const QList<QByteArray>& arguments) : m_arguments(arguments)
    {
        m_arguments.prepend("chiplore");
        // The loop goes by non-const reference so that data() gives writable bytes held by
        // m_arguments itself, as a char** argv needs.
        for (QByteArray& argument : m_arguments)
            m_pointers.push_back(argument.data());
        // argv[argc] is a null pointer in a real program too; argc() counts m_arguments and so
        // leaves it out.
        m_pointers.push_back(nullptr);
    }
    int argc() const { return int(m_arguments.size()); }
    char** argv() { return m_pointers.data(); }

private:
    QList<QByteArray> m_arguments;
    std::vector<char*> m_pointers;
};

// An exitCode of -1 stands for a run that gave no exit code: the program did not start, or it
// crashed.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run RunProgram(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));  // the help and the version need no display
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(CHIPLORE_BINARY), arguments);
    Run run;
    // -1 waits without a time limit. A false here means the program never got going, and the
    // caller sees the default exitCode of -1.
    if (!process.waitForFinished(-1))
        return run;
    // After a crash QProcess has no meaningful exit code, so -1 is given instead and cannot pass
    // for the 0 or 1 a test expects.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

    QString m_startDir;

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    // The working directory belongs to the whole process. Going back after every test keeps a
    // later one from starting in a temporary folder that has been removed.
    void cleanup() { QDir::setCurrent(m_startDir); }

    void positionalArguments_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<QList<QByteArray>>("positional");
        using L = QList<QByteArray>;
        QTest::newRow("none") << L{} << L{};
        QTest::newRow("names") << L{"a.nsf", "b c.nsf"} << L{"a.nsf", "b c.nsf"};
        QTest::newRow("options are not names") << L{"-x", "a.nsf", "--long"} << L{"a.nsf"};
        QTest::newRow("a lone dash is a name") << L{"-"} << L{"-"};
        // Just the first "--" is taken out; the second comes after it and so is a name like
        // "-b.nsf". Five arguments give four names.
        QTest::newRow("after -- everything is a name")
            << L{"a", "--", "-b.nsf", "--", "c"} << L{"a", "-b.nsf", "--", "c"};
        QTest::newRow("bytes stay bytes")
            << L{QByteArray("\xe9t\xe9.nsf")} << L{QByteArray("\xe9t\xe9.nsf")};
    }
    void positionalArguments()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QList<QByteArray>, positional);
        QCOMPARE(PositionalArguments(arguments), positional);
    }

    void absolutePath_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("relative") << QByteArray("a.nsf") << QByteArray("/home/u/a.nsf");
        QTest::newRow("absolute stays") << QByteArray("/m/a.nsf") << QByteArray("/m/a.nsf");
        QTest::newRow("dot parts and doubled slashes go")
            << QByteArray("./x//./a.nsf") << QByteArray("/home/u/x/a.nsf");
        // Folding "u/.." away as text could name another file when "u" is a symbolic link, so the
        // part is left for the system to resolve.
        QTest::newRow("dot-dot stays") << QByteArray("../a.nsf") << QByteArray("/home/u/../a.nsf");
        QTest::newRow("a name beginning with a dash") << QByteArray("-") << QByteArray("/home/u/-");
        QTest::newRow("non-UTF-8 bytes")
            << QByteArray("\xff\xfe.nsf") << QByteArray("/home/u/\xff\xfe.nsf");
    }
    void absolutePath()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, expected);
        // The base folder is passed in with its closing slash, so the rows do not depend on where
        // the test is run.
        QCOMPARE(AbsolutePath(path, "/home/u/"), expected);
    }

    // What main() does: the names are read before the window loads the
    // settings (which move the working directory), then listed as a drop
    // lists them, each folder's files in its place.
    void listsTheFilesGiven()
    {
        ConfigSandbox config;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.path();
        MakeNsfFile(folder, QStringLiteral("first.nsf"), {"First", "A", "C"});
        MakeNsfFile(folder, QStringLiteral("Überflug – ŝipo.nsf"), {"Second", "A", "C"});
        // A folder whose own name ends in .nsf must still be opened as a folder, not taken for a
        // file.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("folder.nsf")));
        MakeNsfFile(folder + QStringLiteral("/folder.nsf"), QStringLiteral("inside.nsf"),
                    {"Inside", "A", "C"});
        QVERIFY(WriteFile(folder + QStringLiteral("/notes.nsf"), "not an NSF file at all"));
        MakeNsfFile(folder, QStringLiteral("last.nsf"), {"Last", "A", "C"});

        // The relative names below are resolved against this folder when CommandLinePaths is
        // called.
        QVERIFY(QDir::setCurrent(folder));
        Argv argv({"first.nsf", "folder.nsf", "notes.nsf", "missing.nsf",
                   QStringLiteral("Überflug – ŝipo.nsf").toUtf8(), "./first.nsf", "--",
                   QFile::encodeName(folder) + "/last.nsf"});
        const QList<QByteArray> paths = CommandLinePaths(argv.argc(), argv.argv());
        // Eight arguments less the "--" leave seven paths. Nothing is looked up on disk yet, so
        // missing.nsf and the repeated first.nsf are still among them.
        QCOMPARE(paths.size(), 7);
        QCOMPARE(paths.first(), QFile::encodeName(folder) + "/first.nsf");

        QSettingsStore store;
        ScriptedPrompter prompter;
        frmMain window(prompter, store, RealFileSystem());
        window.show();
        window.AddTree(paths);

        FileList& list = window.fileList();
        // Of the seven paths, notes.nsf is no NSF file, missing.nsf does not exist, and
        // "./first.nsf" comes to the same path as the first. That leaves four rows, one of them
        // from inside folder.nsf.
        QCOMPARE(list.Count(), 4);
        QCOMPARE(list.CurrentNameAt(0), QStringLiteral("first.nsf"));
        QCOMPARE(list.PathAt(1), folder + QStringLiteral("/folder.nsf/inside.nsf"));
        QCOMPARE(list.CurrentNameAt(2), QStringLiteral("Überflug – ŝipo.nsf"));
        QCOMPARE(list.PathAt(2), folder + QStringLiteral("/Überflug – ŝipo.nsf"));
        QCOMPARE(list.CurrentNameAt(3), QStringLiteral("last.nsf"));
        QCOMPARE(list.PreviewAt(0), QStringLiteral("First .nsf"));
        QCOMPARE(window.statusLabel()->text(), QStringLiteral("Showing 4 file(s)"));
        QVERIFY(window.isEnabled());
    }

    void emptyCommandLineListsNothing()
    {
        ConfigSandbox config;
        // Just the program name is left, so argc() is 1 and no path may come of it.
        Argv argv({});
        QVERIFY(CommandLinePaths(argv.argc(), argv.argv()).isEmpty());
        QSettingsStore store;
        ScriptedPrompter prompter;
        frmMain window(prompter, store, RealFileSystem());
        window.AddPaths({});
        QCOMPARE(window.fileList().Count(), 0);
        // An empty list leaves the status as "Ready" instead of reporting that 0 files are shown.
        QCOMPARE(window.statusLabel()->text(), QStringLiteral("Ready"));
    }

    void nonUtf8NameIsListed()
    {
        ConfigSandbox config;
        QTemporaryDir dir;
        const QByteArray name("caf\xe9 \xff.nsf");  // Latin-1, not UTF-8
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        QVERIFY(WriteBytesNamed(path, MakeNsf({"Cafe", "A", "C"})));
        // QTemporaryDir cannot spell the name to remove it.
        struct Unlink {
            // Declared after dir, the guard is destroyed before it, so the file is gone by the
            // time QTemporaryDir removes the folder. It also runs when a failed check returns
            // early.
            QByteArray path;
            ~Unlink() { ::unlink(path.constData()); }
        } unlinkLater{path};

        QSettingsStore store;
        ScriptedPrompter prompter;
        frmMain window(prompter, store, RealFileSystem());
        window.AddPaths({path});
        QCOMPARE(window.fileList().Count(), 1);
        QCOMPARE(window.fileList().PathAt(0), path);
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("--version")
            << QStringList{QStringLiteral("--version")} << 0 << QByteArray("Chiplore 1.11\n");
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << 0
                            << QByteArray("Chiplore 1.11\n");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                                << QByteArray("[FILE|FOLDER...]");
        QTest::newRow("-h after a name")
            << QStringList{QStringLiteral("x.nsf"), QStringLiteral("-h")} << 0
            << QByteArray("--version");
    }
    void helpAndVersion()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        const Run run = RunProgram(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // The output need only contain the text. For the help that is a piece of the usage, such
        // as "--version" in the list of options.
        QVERIFY2(run.out.contains(out), run.out.constData());
    }

    void unknownOptionFails()
    {
        // RunProgram takes the display variables away, so Qt's offscreen platform lets the program
        // start and get as far as rejecting --bogus.
        const Run run = RunProgram(
            {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--bogus")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("Unknown option 'bogus'"), run.err.constData());
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_ui_commandline.moc"
