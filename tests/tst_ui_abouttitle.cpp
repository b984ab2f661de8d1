// About's title bar shows nothing on a real X server with a real window
// manager: Xvfb and openbox are started for the test, and xprop reads the
// properties the window manager shows. Skips when any of the three is
// missing (packages xvfb, openbox, x11-utils).

#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "dialogs/frmabout.h"
#include "settings/settingsstore.h"
#include "support/desktop.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

QByteArray g_skipReason;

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
    Desktop desktop;
    if (desktop.Start("1024x768x24", {"Xvfb", "openbox", "xprop"})) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        ::usleep(500 * 1000);  // openbox takes the screen
    } else {
        g_skipReason = desktop.skipReason() + " (packages xvfb, openbox, x11-utils)";
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Chiplore"));
    TestAboutTitle test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_abouttitle.moc"
