// The program as a user runs it: the real binary on an X server of its own
// (Xvfb) under a real window manager (openbox), given a folder on its
// command line and worked with xdotool's keys alone. Skips when any of the
// three is missing (packages xvfb, openbox, xdotool).

#include "support/desktop.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

using namespace chiplore::test;

namespace {

QByteArray g_skipReason;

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
QByteArray WindowNamed(const QString& title, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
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

// A home folder of the test's own, and the program started on the desktop
// with its settings, state and runtime folders there and a folder of files
// on its command line.
class Session {
public:
    QString home() const { return m_home.path(); }
    QString config() const { return home() + QStringLiteral("/config"); }

    bool Start(const QString& folder)
    {
        const QString runtime = home() + QStringLiteral("/runtime");
        if (!QDir().mkpath(config()) || !QDir().mkpath(runtime)
            || !QFile::setPermissions(runtime,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_STATE_HOME"), home() + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(CHIPLORE_BINARY), {folder});
        return program.waitForStarted();
    }

    QProcess program;

private:
    QTemporaryDir m_home;
};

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
        Session session;
        const QString folder = session.home() + QStringLiteral("/collection");
        QVERIFY(QDir().mkpath(folder + "/disk 2"));
        MakeNsfFile(folder, "01.nsf", {"Overworld", "Composer", "Maker"});
        MakeNsfFile(folder, "02.nsf", {"Dungeon", "Composer", "Maker"});
        MakeNsfFile(folder + "/disk 2", "03.nsf", {"Ending", "Composer", "Maker"});

        QVERIFY(session.Start(folder));
        QProcess& program = session.program;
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
        const QString ini = session.config() + QStringLiteral("/Harrowfen.ini");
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
        QVERIFY(Eventually([&] {
            return QFile::exists(folder + "/01.nsf") && QFile::exists(folder + "/02.nsf")
                   && QFile::exists(folder + "/disk 2/03.nsf");
        }));
        CloseByEscape(window, program);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(FileNames(folder), QStringList({"01.nsf", "02.nsf"}));
        QCOMPARE(FileNames(folder + "/disk 2"), QStringList({"03.nsf"}));
    }

    void taggingByTheKeys()
    {
        Session session;
        const QString folder = session.home() + QStringLiteral("/collection");
        QVERIFY(QDir().mkpath(folder));
        const QString one = MakeNsfFile(folder, "01.nsf", {"Dungeon One", "Composer", "Maker"});
        const QString two = MakeNsfFile(folder, "02.nsf", {"Dungeon Two", "Composer", "Maker"});
        const QString three = MakeNsfFile(folder, "03.nsf", {"Ending", "Composer", "Maker"});
        const QByteArray untouched = ReadFile(three);

        QVERIFY(session.Start(folder));
        QProcess& program = session.program;
        const QByteArray window = WindowNamed(QStringLiteral("Chiplore"));
        QVERIFY2(!window.isEmpty(), "the main window did not show");
        QThread::msleep(1500);  // the three files are listed

        // The filter leaves the two dungeons; Down takes the keys to the
        // list, Ctrl+A selects the rows shown, Ctrl+E edits them at once.
        Keys(window, {"ctrl+f"});
        XdoTool({"type", "--window", QString::fromLatin1(window), "dungeon"});
        Keys(window, {"Down", "ctrl+a", "ctrl+e"});
        const QByteArray edit = WindowNamed(QStringLiteral("Edit tags of 2 files"));
        QVERIFY2(!edit.isEmpty(), "the edit dialog did not show for the two rows shown");
        XdoTool({"type", "--window", QString::fromLatin1(edit), "Castle"});
        Keys(edit, {"Return"});
        // Staged: nothing on disk until Ctrl+S.
        QThread::msleep(300);
        QVERIFY(ReadFile(one).mid(14, 32).startsWith("Dungeon One"));
        Keys(window, {"ctrl+s"});
        QVERIFY(Eventually([&] {
            return ReadFile(one).mid(14, 32) == Field("Castle")
                   && ReadFile(two).mid(14, 32) == Field("Castle");
        }));
        QCOMPARE(ReadFile(three), untouched);

        // The keys are back in the list after the save: Ctrl+Z asks to undo
        // it (not the search field's own undo), Return says yes.
        // The save ends a moment after its last file is written; until the
        // window takes input again the key finds it busy, so it is pressed
        // again, a while apart, until the question shows.
        const QByteArray before = ReadFile(two);
        QByteArray question;
        for (int press = 0; press < 10 && question.isEmpty(); ++press) {
            Keys(window, {"ctrl+z"});
            question = WindowNamed(QStringLiteral("Undo tag changes"), 2000);
        }
        QVERIFY2(!question.isEmpty(), "Ctrl+Z after the save did not ask to undo it");
        Keys(question, {"Return"});
        QVERIFY(Eventually([&] {
            return ReadFile(one).mid(14, 32).startsWith("Dungeon One")
                   && ReadFile(two).mid(14, 32).startsWith("Dungeon Two");
        }));
        QVERIFY(ReadFile(two) != before);

        CloseByEscape(window, program);
        QCOMPARE(program.exitCode(), 0);
    }

private:
    // Esc closes the window, but while the window still works (the rows read
    // again after an undo or a save) it means Stop: it is pressed until the
    // program has ended.
    static void CloseByEscape(const QByteArray& window, QProcess& program)
    {
        QVERIFY(Eventually([&] {
            if (program.state() != QProcess::NotRunning)
                Keys(window, {"Escape"});
            program.waitForFinished(1000);
            return program.state() == QProcess::NotRunning;
        }));
    }
};

int main(int argc, char** argv)
{
    Desktop desktop;
    if (desktop.Start("1280x800x24", {"Xvfb", "openbox", "xdotool"}))
        QThread::msleep(500);  // openbox takes the screen
    else
        g_skipReason = desktop.skipReason() + " (packages xvfb, openbox, xdotool)";
    QCoreApplication app(argc, argv);
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_desktop.moc"
