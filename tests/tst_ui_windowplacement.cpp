// The main window's placement under a real window manager: openbox on a
// private Xvfb display. Each start and close of the real main window, with
// the real settings store, leaves Left, Top, Width and Height as they were,
// although the window manager reports the frame only after the window shows.
//
// Run with "--cycle" this program is one start and close of the main window,
// and with "--probe" it waits until a window of it gets a frame, on the
// display and with the config folder its environment names.

#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "settings/appsettings.h"
#include "settings/settingsstore.h"
#include "support/desktop.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Exit codes of the child modes.
enum ChildResult { ChildOk = 0, ChildNotActive = 3, ChildNoFrame = 4, ChildToldSomething = 5 };

// Waits until the window manager has framed the window: the frame is known
// once frameGeometry() is larger than the window.
bool WaitForFrame(QWidget& window)
{
    return QTest::qWaitFor([&] { return window.frameGeometry().size() != window.size(); }, 60000);
}

// A window shown before the window manager runs may never hear of its
// frame, so each try shows a new one, until the window manager frames it.
int RunProbe()
{
    for (int attempt = 0; attempt < 60; ++attempt) {
        QWidget window;
        window.resize(200, 100);
        window.show();
        if (QTest::qWaitFor([&] { return window.frameGeometry().size() != window.size(); }, 1000))
            return ChildOk;
    }
    return ChildNoFrame;
}

// One run as a user makes it: the window comes up, is framed and active,
// and is closed.
int RunCycle()
{
    ScriptedPrompter prompter;
    QSettingsStore store;
    frmMain window(prompter, store, RealFileSystem());
    window.show();
    if (!QTest::qWaitForWindowActive(&window, 60000))
        return ChildNotActive;
    if (!WaitForFrame(window))
        return ChildNoFrame;
    QCoreApplication::processEvents();
    window.close();
    return prompter.messages.isEmpty() ? ChildOk : ChildToldSomething;
}

// The environment of a program on the desktop's display, with its own
// config, cache and runtime folders below home.
QProcessEnvironment Environment(const Desktop& desktop, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(desktop.display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    return env;
}

// Runs this program in a child mode on the desktop; its exit code.
int RunChild(const Desktop& desktop, const QString& home, const QString& mode)
{
    QProcess child;
    child.setProcessEnvironment(Environment(desktop, home));
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setWorkingDirectory(home);
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForStarted(-1) || !child.waitForFinished(-1)
        || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

const char* const PlacementKeys[] = {"Left", "Top", "Width", "Height"};

}  // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT

private slots:
    void startCloseCyclesKeepThePlacement()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed (Debian package xvfb): no X display to run a window "
                  "manager on");
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            QSKIP("openbox is not installed (Debian package openbox): no real window manager to "
                  "frame the window");

        QTemporaryDir home;
        QVERIFY(home.isValid());
        for (const char* folder : {"/config", "/cache", "/runtime"})
            QVERIFY(QDir().mkpath(home.path() + QLatin1String(folder)));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
        const QString iniFile = home.path() + QStringLiteral("/config/Harrowfen.ini");

        Desktop desktop;
        QVERIFY2(desktop.Start("1600x1200x24", {"Xvfb", "openbox"}, {"-dpi", "96"}),
                 desktop.skipReason().constData());
        qInfo("Xvfb runs on display %s", desktop.display().constData());
        // The window manager frames windows before the first cycle starts.
        QCOMPARE(RunChild(desktop, home.path(), QStringLiteral("--probe")), int(ChildOk));
        QVERIFY(desktop.managerRunning());

        // 820 x 420 pixels at 100, 80 at 96 DPI.
        const QMap<QString, QString> stored = {
            {"Left", "1500"}, {"Top", "1200"}, {"Width", "12300"}, {"Height", "6300"}};
        {
            QSettings qt(iniFile, QSettings::IniFormat);
            for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
                qt.setValue(QStringLiteral("Quavermill/") + it.key(), it.value());
            qt.setValue(QStringLiteral("Quavermill/WindowState"), QStringLiteral("0"));
        }

        for (int cycle = 1; cycle <= 3; ++cycle) {
            QCOMPARE(RunChild(desktop, home.path(), QStringLiteral("--cycle")), int(ChildOk));
            QSettingsStore store(iniFile);
            QString seen;
            for (const char* key : PlacementKeys)
                seen += QStringLiteral(" %1=%2").arg(
                    QLatin1String(key), store.Read(QLatin1String(key), QStringLiteral("absent")));
            qInfo("after cycle %d:%s", cycle, qPrintable(seen));
            for (const char* key : PlacementKeys)
                QCOMPARE(store.Read(QLatin1String(key), QString()),
                         stored.value(QLatin1String(key)));
        }
    }
};

int main(int argc, char** argv)
{
    if (argc == 2 && (qstrcmp(argv[1], "--cycle") == 0 || qstrcmp(argv[1], "--probe") == 0)) {
        QApplication app(argc, argv);
        return qstrcmp(argv[1], "--cycle") == 0 ? RunCycle() : RunProbe();
    }
    QApplication app(argc, argv);
    TestWindowPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_windowplacement.moc"
