// The program as a user runs it: the real binary on an X server of its own
// (Xvfb) under a real window manager (openbox), given a folder on its
// command line and worked with xdotool's keys alone. Skips when any of the
// three is missing (packages xvfb, openbox, xdotool).

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace chiplore::test;

namespace {

// A program of the test's own, ended with the test.
class Child {
public:
    bool Start(const QList<QByteArray>& arguments)
    {
        std::vector<char*> argv;
        m_arguments = arguments;
        for (QByteArray& argument : m_arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        return posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
    QList<QByteArray> m_arguments;
};

QByteArray g_skipReason;
Child* g_server = nullptr;
Child* g_manager = nullptr;

// Starts Xvfb on a free display and openbox on it; the display's name.
QByteArray StartDesktop()
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            g_skipReason = QByteArray(tool) + " is not installed (packages xvfb, openbox, xdotool)";
            return {};
        }
    }
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    g_server = new Child;
    // Xvfb writes the number of the display it took to the descriptor given.
    if (!g_server->Start({"Xvfb", "-displayfd", QByteArray::number(fds[1]), "-screen", "0",
                          "1280x800x24", "-nolisten", "tcp"}))
        return {};
    ::close(fds[1]);
    char number[32] = {};
    const ssize_t got = ::read(fds[0], number, sizeof number - 1);
    ::close(fds[0]);
    if (got <= 0)
        return {};
    const QByteArray display = ":" + QByteArray(number, int(got)).trimmed();
    qputenv("DISPLAY", display);
    g_manager = new Child;
    if (!g_manager->Start({"openbox"}))
        return {};
    return display;
}

// Runs xdotool; its output.
QByteArray XdoTool(const QStringList& arguments, int timeoutMs = 15000)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
    }
    return tool.readAllStandardOutput().trimmed();
}

// The id of the window with this exact title, waiting for it to show.
QByteArray WindowNamed(const QString& title)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        const QByteArray found =
            XdoTool({"search", "--onlyvisible", "--name", "^" + title + "$"}, 5000);
        if (!found.isEmpty())
            return found.split('\n').first();
        QThread::msleep(100);
    }
    return {};
}

void Keys(const QByteArray& window, const QStringList& keys)
{
    XdoTool(QStringList{"windowactivate", "--sync", QString::fromLatin1(window), "key",
                        "--clearmodifiers"}
            + keys);
}

bool Eventually(const std::function<bool()>& check, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!check()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

}  // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!g_skipReason.isEmpty())
            QSKIP(g_skipReason.constData());
    }

    void aWorkingDayByTheKeys()
    {
        QTemporaryDir home;
        const QString config = home.path() + QStringLiteral("/config");
        const QString runtime = home.path() + QStringLiteral("/runtime");
        const QString folder = home.path() + QStringLiteral("/collection");
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(folder + "/disk 2"));
        QVERIFY(QDir().mkpath(runtime)
                && QFile::setPermissions(runtime,
                                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        MakeNsfFile(folder, "01.nsf", {"Overworld", "Composer", "Maker"});
        MakeNsfFile(folder, "02.nsf", {"Dungeon", "Composer", "Maker"});
        MakeNsfFile(folder + "/disk 2", "03.nsf", {"Ending", "Composer", "Maker"});

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(CHIPLORE_BINARY), {folder});
        QVERIFY(program.waitForStarted());
        const QByteArray window = WindowNamed(QStringLiteral("Chiplore"));
        QVERIFY2(!window.isEmpty(), "the main window did not show");

        // Ctrl+R renames the folder's files, those of its subfolder too. The
        // files are listed just after the window shows: until then the key
        // finds an empty list, so it is pressed again until it has worked.
        const QString renamed = folder + QStringLiteral("/Overworld .nsf");
        QVERIFY(Eventually([&] {
            if (!QFile::exists(renamed))
                Keys(window, {"ctrl+r"});
            return QFile::exists(renamed);
        }));
        QVERIFY(Eventually([&] {
            return QFile::exists(folder + "/Dungeon .nsf")
                   && QFile::exists(folder + "/disk 2/Ending .nsf");
        }));

        // Settings by the keys: a new format, Return for Ok; it is on disk
        // while the program runs.
        Keys(window, {"ctrl+comma"});
        const QByteArray settings = WindowNamed(QStringLiteral("Settings"));
        QVERIFY2(!settings.isEmpty(), "the settings dialog did not show");
        Keys(settings, {"ctrl+a"});
        XdoTool({"type", "--window", QString::fromLatin1(settings), "%A - %T.nsf"});
        Keys(settings, {"Return"});
        const QString ini = config + QStringLiteral("/Harrowfen.ini");
        QVERIFY(Eventually([&] {
            return QSettings(ini, QSettings::IniFormat)
                       .value(QStringLiteral("Quavermill/Format"))
                       .toString()
                   == QStringLiteral("%A - %T.nsf");
        }));
        QCOMPARE(program.state(), QProcess::Running);

        // Undo by its key asks first; Return answers Yes and the names come
        // back. Esc closes the window and ends the program.
        Keys(window, {"ctrl+z"});
        const QByteArray question = WindowNamed(QStringLiteral("Undo rename"));
        QVERIFY2(!question.isEmpty(), "the undo question did not show");
        Keys(question, {"Return"});
        QVERIFY(Eventually([&] { return QFile::exists(folder + "/01.nsf"); }));
        Keys(window, {"Escape"});
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(FileNames(folder), QStringList({"01.nsf", "02.nsf"}));
        QCOMPARE(FileNames(folder + "/disk 2"), QStringList({"03.nsf"}));
    }
};

int main(int argc, char** argv)
{
    const QByteArray display = StartDesktop();
    if (display.isEmpty() && g_skipReason.isEmpty())
        g_skipReason = "Xvfb or openbox did not start";
    if (!display.isEmpty())
        QThread::msleep(500);  // openbox takes the screen
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        TestDesktop test;
        result = QTest::qExec(&test, argc, argv);
    }
    delete g_manager;
    delete g_server;
    return result;
}

#include "tst_ui_desktop.moc"
