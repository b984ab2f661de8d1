// The player's helper process: what it gives up before the emulator runs,
// and how the program takes a helper that is not the one it knows.

#include "play/playhelper.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

// Each test runs a helper as a separate process and judges it by what can be seen from outside.
// One starts it through HelperRun, leaves its output unread so that it stays alive, and reads its
// state from /proc. The others call ReadTuneInfo on a tune written to disk and check either the
// facts it brings back or the reason it gives for failing. The tests share a temporary folder and
// the helper path set by SetPlayHelperProgram, so a test that changes the path has to put it back.
class TestPlayHelper : public QObject {
    Q_OBJECT

private slots:
    void rendersWithNoRightsItDoesNotNeed();
    void aStrangeProgramIsNoPlayer_data();
    void aStrangeProgramIsNoPlayer();
    void tellsAboutTheTune();

private:
    QTemporaryDir m_dir;
};

// While it renders (held up by a pipe nobody reads) the helper holds only
// its two pipes, may open no file, write no file, and runs under a
// system-call filter without the means to gain rights.
void TestPlayHelper::rendersWithNoRightsItDoesNotNeed()
{
    const QString tune = m_dir.path() + QStringLiteral("/tone.nsf");
    QVERIFY(WriteFile(tune, ToneNsf({253})));
    HelperRun run;
    RenderRequest request;
    QString reason;
    QVERIFY2(run.Start(QFile::encodeName(tune), &request, reason), qPrintable(reason));
    const QString proc = QStringLiteral("/proc/%1").arg(run.Pid());
    // Past its start once the pipe is full: 64 KiB and more are waiting.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return ReadFile(proc + QStringLiteral("/status")).contains("State:\tS")
                   && ReadFile(proc + QStringLiteral("/limits")).contains("Max open files");
        },
        10000));
    // A process can also sleep briefly before it blocks on the pipe, so the status checked below
    // is read afresh after this pause.
    QTest::qWait(200);
    const QByteArray status = ReadFile(proc + QStringLiteral("/status"));
    QVERIFY2(status.contains("NoNewPrivs:\t1"), status.constData());
#if !defined(__SANITIZE_ADDRESS__)
    QVERIFY2(status.contains("Seccomp:\t2"), status.constData());
#endif
    const QByteArray limits = ReadFile(proc + QStringLiteral("/limits"));
    auto limit = [&limits](const char* name) {
        for (const QByteArray& line : limits.split('\n'))
            if (line.startsWith(name))
                return line.mid(26).simplified().split(' ').value(0);
        return QByteArray();
    };
    QCOMPARE(limit("Max open files"), QByteArray("0"));
    QCOMPARE(limit("Max file size"), QByteArray("0"));
    QCOMPARE(limit("Max core file size"), QByteArray("0"));
    QVERIFY(limit("Max cpu time") != "unlimited");
    // The descriptors lead to pipes, which QDir leaves out of a listing unless QDir::System is
    // given.
    const QStringList fds = QDir(proc + QStringLiteral("/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    QCOMPARE(fds, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    run.Kill(QString());
    char buffer[65536];
    while (run.ReadWaiting(buffer, sizeof buffer, 5000) > 0) {}
    QVERIFY(run.Finish().isEmpty());
}

// Each row pairs a shell script with the exact reason expected: foreign output, no output despite
// exit code 0, the text from stderr without its newline, or the name of the signal that ended it.
void TestPlayHelper::aStrangeProgramIsNoPlayer_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another program's output")
        << QByteArray("#!/bin/sh\necho hello\necho\n")
        << QStringLiteral("the player program is not the one this program knows");
    QTest::newRow("nothing") << QByteArray("#!/bin/sh\nexit 0\n")
                             << QStringLiteral("the player sent no head");
    QTest::newRow("a failure, said") << QByteArray("#!/bin/sh\necho 'it is broken' >&2\nexit 1\n")
                                     << QStringLiteral("it is broken");
    QTest::newRow("a crash") << QByteArray("#!/bin/sh\nkill -SEGV $$\n")
                             << QStringLiteral("the emulator crashed (Segmentation fault)");
}

void TestPlayHelper::aStrangeProgramIsNoPlayer()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, reason);
    const QString standIn = m_dir.path() + QStringLiteral("/stand-in");
    QFile::remove(standIn);
    QVERIFY(WriteFile(standIn, script));
    QVERIFY(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString tune = m_dir.path() + QStringLiteral("/tone.nsf");
    QVERIFY(WriteFile(tune, ToneNsf({253})));
    SetPlayHelperProgram(standIn);
    TuneInfo info;
    QString why;
    const bool read = ReadTuneInfo(QFile::encodeName(tune), info, why);
    SetPlayHelperProgram(QString());
    QVERIFY(!read);
    QCOMPARE(why, reason);
}

void TestPlayHelper::tellsAboutTheTune()
{
    const QString tune = m_dir.path() + QStringLiteral("/three.nsf");
    QByteArray bytes = ToneNsf({253, 126, 200}, "Three Tones", 0x02 | 0x20);
    // Byte 7 of an NSF header is the starting song, counted from 1, so startTrack must come back
    // as 3.
    bytes[7] = 3;
    QVERIFY(WriteFile(tune, bytes));
    TuneInfo info;
    QString why;
    QVERIFY2(ReadTuneInfo(QFile::encodeName(tune), info, why), qPrintable(why));
    QCOMPARE(info.trackCount, 3);
    QCOMPARE(info.startTrack, 3);
    QCOMPARE(info.game, QStringLiteral("Three Tones"));
    // Of the header's chip bits, 0x02 is VRC7 and 0x20 is Sunsoft 5B.
    QCOMPARE(info.silentChips, QStringList{QStringLiteral("VRC7")});  // Sunsoft 5B plays
    QCOMPARE(info.tracks.size(), 3);
    QCOMPARE(info.tracks[1].number, 2);
    // A plain NSF header holds no track lengths, and -1 stands for unknown.
    QCOMPARE(info.tracks[1].lengthMs, -1);
}

QTEST_GUILESS_MAIN(TestPlayHelper)
#include "tst_playhelper.moc"
