// Playing with no sound server to reach: the window says so and goes on.

#include "app/mainwindow.h"
#include "app/player.h"
#include "filelist/filelist.h"
#include "support/program.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

class TestNoSound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void saysThereIsNoSoundOutput();

private:
    QTemporaryDir m_runtime;
};

void TestNoSound::initTestCase()
{
    // A server address where none listens, and a runtime folder of our own,
    // so that no server of the machine is found either.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(m_runtime.path()) + "/none");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qputenv("PULSE_RUNTIME_PATH", QFile::encodeName(m_runtime.path()));
}

void TestNoSound::saysThereIsNoSoundOutput()
{
    Desk desk;
    const QString path = desk.dir.path() + QStringLiteral("/tone.nsf");
    QVERIFY(WriteFile(path, ToneNsf({253})));
    desk.program.window->AddPaths({QFile::encodeName(path)});
    desk.Select(0);
    const QString plan = desk.window.planLabel()->text();
    desk.window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return desk.window.statusLabel()->text().startsWith(
                QStringLiteral("No sound output: "));
        },
        20000));
    QVERIFY(!desk.window.player().IsPlaying());
    QVERIFY(!desk.window.toolbarAction(frmMain::ButtonPlay)->isChecked());
    QCOMPARE(desk.window.planLabel()->text(), plan);
    // The window still answers: a rename-free action works at once.
    desk.window.ButtonClick(frmMain::ButtonRemoveSelected);
    QCOMPARE(desk.program.list().Count(), 0);
}

QTEST_MAIN(TestNoSound)
#include "tst_ui_nosound.moc"
