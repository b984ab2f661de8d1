// About's title bar shows nothing on a real X server with a real window
// manager: Xvfb and openbox are started for the test, and xprop reads the
// properties the window manager shows. Skips when any of the three is
// missing (packages xvfb, openbox, x11-utils).

#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "dialogs/frmabout.h"
#include "settings/settingsstore.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace chiplore;
using namespace chiplore::test;

namespace {

QByteArray g_skipReason;

// A program started before the application exists, ended with it.
class Child {
public:
    bool Start(const QList<QByteArray>& arguments)
    {
        std::vector<char*> argv;
        QList<QByteArray> copy = arguments;
        for (QByteArray& argument : copy)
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
};

QByteArray Property(WId window, const char* name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name)});
    xprop.waitForFinished(-1);
    return xprop.readAllStandardOutput().trimmed();
}

}  // namespace

class TestAboutTitle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!g_skipReason.isEmpty())
            QSKIP(g_skipReason.constData());
    }

    void titleBarShowsNothing()
    {
        ConfigSandbox config;
        QSettingsStore store;
        ScriptedPrompter prompter;
        frmMain window(prompter, store, RealFileSystem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        frmAbout* about = frmAbout::Open(&window, nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QTest::qWait(200);  // the window manager reads the title as it maps the window
        QCOMPARE(about->windowTitle(), QString());

        // xprop reads what the window manager shows; the main window shows
        // its name, the about dialog nothing at all.
        QCOMPARE(Property(window.winId(), "_NET_WM_NAME"),
                 QByteArray("_NET_WM_NAME(UTF8_STRING) = \"Chiplore\""));
        QCOMPARE(Property(about->winId(), "_NET_WM_NAME"),
                 QByteArray("_NET_WM_NAME(UTF8_STRING) ="));
        QCOMPARE(Property(about->winId(), "WM_NAME"), QByteArray("WM_NAME(STRING) ="));
        about->close();
    }
};

int main(int argc, char** argv)
{
    // A display of its own, with a window manager on it.
    for (const char* tool : {"Xvfb", "openbox", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()
            && g_skipReason.isEmpty())
            g_skipReason =
                QByteArray(tool) + " is not installed (packages xvfb, openbox, x11-utils)";
    }
    Child server;
    Child manager;
    if (g_skipReason.isEmpty()) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return 1;
        // Xvfb writes the display number it took to the descriptor given.
        if (!server.Start({"Xvfb", "-displayfd", QByteArray::number(pipeFds[1]), "-screen", "0",
                           "1024x768x24", "-nolisten", "tcp"}))
            return 1;
        ::close(pipeFds[1]);
        char number[32] = {};
        const ssize_t got = ::read(pipeFds[0], number, sizeof number - 1);
        ::close(pipeFds[0]);
        if (got <= 0)
            return 1;
        const QByteArray display = ":" + QByteArray(number, int(got)).trimmed();
        qputenv("DISPLAY", display);
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (!manager.Start({"openbox"}))
            return 1;
        ::usleep(500 * 1000);  // openbox takes the screen
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Chiplore"));
    TestAboutTitle test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_abouttitle.moc"
