// Playing from the main window through a real sound server: a PulseAudio of
// the test's own with a null sink, whose monitor is recorded and measured.

#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/player.h"
#include "app/playerbar.h"
#include "filelist/filelist.h"
#include "play/playhelper.h"
#include "support/program.h"
#include "support/soundserver.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include "dialogs/frminfo.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using namespace chiplore;
using namespace chiplore::test;

namespace {

constexpr int Wait = 20000;  // ms an answer may take on a loaded machine

// The pitch and level of a recording, measured after the first sound in it.
struct Heard {
    // Stays 0 when Listen finds too little sound. Near(0, expected) computes |0 - 1| = 1 and
    // fails, so a silent recording cannot pass a pitch check.
    double pitch = 0;
    // Also 0 when too little sound was heard, which fails the tests for a level above 500.
    double level = 0;
};

// Records for ms milliseconds and measures the left channel from its first loud sample on, so that
// silence before the tone does not spoil the pitch or lower the level. A silent recording comes
// back as a Heard of zeros, just as one that is too short does, so tests that expect silence call
// Level on the raw recording instead.
Heard Listen(SoundServer& server, int ms)
{
    const std::vector<qint16> left = LeftChannel(server.Record(ms));
    size_t start = 0;
    // A sample under 300 in magnitude counts as silence. If none is louder, start ends at
    // left.size() and the length check below fails.
    while (start < left.size() && std::abs(left[start]) < 300)
        ++start;
    // 441 samples are 10 ms at 44100 Hz.
    start += 441;  // past the edge
    Heard heard;
    // At least 100 ms of sound must be left to measure. The sum is on the left because the sizes
    // are unsigned: left.size() - start would wrap around to a huge number when start is past the
    // end.
    if (start + 4410 < left.size()) {
        heard.pitch = MeasurePitch(left, 44100, start);
        heard.level = Level(left, start);
    }
    return heard;
}

// Compares by ratio, so the tolerance is 1 percent at any pitch: for an expected 440 Hz, anything
// between 435.6 and 444.4 passes. The expected value must not be 0.
bool Near(double measured, double expected)
{
    return std::abs(measured / expected - 1) < 0.01;
}

}  // namespace

// One sound server serves the whole class, while init builds a new Desk (window, list and folder)
// for each test and cleanup destroys it. Qt Test runs the slots in the order they are declared, so
// a new test belongs above the one that kills the server. Most tests add a tune, select its row,
// press Play, wait for the status text and then record what the server was sent.
class TestPlay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void spacePlaysTheStartSongPageKeysChooseTracksSpaceStops();
    void trackDataAndTheTrackTableChooseWhatPlays();
    void foundLengthsPlayBeforeTheyAreSaved();
    void aBatchRunsWhileATrackPlays();
    void afterAFilesLastTrack_data();
    void afterAFilesLastTrack();
    void seeksByTheBarsKeysAndFarIntoATrack();
    void volumeHalvesTheLevel();
    void aSpaceTypedToFindAFileDoesNotPlay();
    void voicesCanBeMuted();
    void stopsWhenItsRowLeavesTheList();
    void stopsWhenTheWindowCloses();
    void namesThePartsLeftSilent();
    void crashingPlayerLeavesTheWindowRunning();
    void hungPlayerIsEnded();
    // Last: it ends the server.
    void soundServerGoingAwayStopsPlaying();

private:
    // While a track plays, the window's plan label shows the "Playing n of m" text; errors go to
    // the status label instead.
    QLabel* playLabel() const { return m_desk->window.planLabel(); }
    // Returns the path of the written file, or an empty string if it could not be written.
    QString AddTune(const QString& name, const QByteArray& tune);
    bool WaitForStatus(const QString& prefix);

    // Started once in initTestCase. Each test records from this same server, so sound still
    // buffered from an earlier step can reach the next recording; hence the short waits before
    // listening.
    SoundServer m_server;
    // Why the server could not start; empty means that it runs. init reads it before every test.
    QString m_skip;
    // Null between tests, and also when init skips, where the reset in cleanup does nothing.
    std::unique_ptr<Desk> m_desk;
};

void TestPlay::initTestCase()
{
    // Start leaves its reason in m_skip. Returning here keeps PULSE_SERVER as it was, and init
    // then skips each test with that reason.
    if (!m_server.Start(m_skip))
        return;
    // Before the first use of the sound output, which connects once.
    qputenv("PULSE_SERVER", m_server.Address());
}

void TestPlay::init()
{
    // A skip inside init passes over the test function about to run, so no Desk is built for it.
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no sound server of the test's own: ") + m_skip));
    m_desk = std::make_unique<Desk>();
    m_desk->window.activateWindow();
    // The tests give widgets the focus and send them keys. setFocus takes effect at once only in
    // an active window, so a test must not start before this.
    QVERIFY(QTest::qWaitForWindowActive(&m_desk->window));
}

void TestPlay::cleanup()
{
    // The helper program and the watchdog time are static settings that outlive the Desk. They are
    // put back here, not at the end of the tests that change them, because a failed QVERIFY leaves
    // the test function early while cleanup still runs. An empty name selects the real player
    // again.
    SetPlayHelperProgram(QString());
    TrackPlayer::SetWatchdogMs(HelperWatchdogMs);
    m_desk.reset();
}

QString TestPlay::AddTune(const QString& name, const QByteArray& tune)
{
    const QString path = m_desk->dir.path() + QLatin1Char('/') + name;
    if (!WriteFile(path, tune))
        return QString();
    // The list takes paths as encoded bytes, not as QString.
    m_desk->program.window->AddPaths({QFile::encodeName(path)});
    return path;
}

bool TestPlay::WaitForStatus(const QString& prefix)
{
    // Compares the beginning only, since the clock at the end of the text keeps changing. A prefix
    // ending in "0:0" therefore matches from 0:00 to 0:09. The event loop runs during the wait,
    // which the player needs to make progress.
    return QTest::qWaitFor([&] { return playLabel()->text().startsWith(prefix); }, Wait);
}

void TestPlay::spacePlaysTheStartSongPageKeysChooseTracksSpaceStops()
{
    // One period for each track, so the measured pitch tells which track is playing.
    QByteArray tune = ToneNsf({253, 126, 200}, "Three Tones");
    // Byte 7 of an NSF header counts songs from 1, so 2 means the second tone, period 126.
    tune[7] = 2;  // the start song
    QVERIFY(!AddTune(QStringLiteral("three.nsf"), tune).isEmpty());
    m_desk->Select(0);
    ListView* list = m_desk->window.listView();
    list->setFocus();

    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY2(WaitForStatus(QStringLiteral("Playing 2 of 3: Three Tones \u2014 0:0")),
             qPrintable(playLabel()->text() + " / " + m_desk->window.statusLabel()->text()));
    QVERIFY(m_desk->window.toolbarAction(frmMain::ButtonPlay)->isChecked());
    Heard heard = Listen(m_server, 1000);
    QVERIFY2(Near(heard.pitch, PulsePitch(126)), qPrintable(QString::number(heard.pitch)));
    QVERIFY(heard.level > 500);
    // The clock runs.
    QVERIFY(WaitForStatus(QStringLiteral("Playing 2 of 3: Three Tones \u2014 0:01")));

    QTest::keyClick(list, Qt::Key_PageDown);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 3 of 3: ")));
    QTest::qWait(200);  // what the sink held of track 2 has gone
    heard = Listen(m_server, 800);
    QVERIFY2(Near(heard.pitch, PulsePitch(200)), qPrintable(QString::number(heard.pitch)));
    // The last track stays the last.
    QTest::keyClick(list, Qt::Key_PageDown);
    // Checked at once, with no wait: the key must leave the track number at 3. The two Page Up
    // presses below then go 3, 2, 1; had the number run on to 4, they would end at 2.
    QCOMPARE(m_desk->window.player().Track(), 3);
    QTest::keyClick(list, Qt::Key_PageUp);
    QTest::keyClick(list, Qt::Key_PageUp);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 3: ")));
    QTest::qWait(200);
    heard = Listen(m_server, 800);
    QVERIFY2(Near(heard.pitch, PulsePitch(253)), qPrintable(QString::number(heard.pitch)));

    // Space again pauses: silence, the track stays, Play shows Play again.
    QAction* play = m_desk->window.toolbarAction(frmMain::ButtonPlay);
    // Play and Pause are one action, whose text and check mark follow the player's state.
    QCOMPARE(play->text(), QStringLiteral("Pause"));
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(m_desk->window.player().IsPaused());
    QVERIFY(!play->isChecked());
    QCOMPARE(play->text(), QStringLiteral("Play"));
    // Lets the sound already handed to the server run out, so that the recording holds the pause
    // alone.
    QTest::qWait(300);
    std::vector<qint16> after = LeftChannel(m_server.Record(500));
    // Shows that the recording worked; without this, a failed one could pass for silence.
    QVERIFY(!after.empty());
    QVERIFY2(Level(after) < 50, qPrintable(QString::number(Level(after))));
    QCOMPARE(m_desk->window.player().Track(), 1);
    // And again goes on with the same track.
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(!m_desk->window.player().IsPaused());
    heard = Listen(m_server, 800);
    QVERIFY2(Near(heard.pitch, PulsePitch(253)), qPrintable(QString::number(heard.pitch)));

    // The bar's Stop ends it.
    auto* bar = m_desk->window.findChild<PlayerBar*>(QStringLiteral("PlayerBar"));
    QVERIFY(bar && bar->isVisible());
    bar->findChild<QAction*>(QStringLiteral("PlayerStop"))->trigger();
    // The label leaves the "Playing" text some time after Stop is triggered, so it is polled for.
    QVERIFY(QTest::qWaitFor([&] { return !playLabel()->text().startsWith("Playing"); }, Wait));
    QVERIFY(!bar->isVisible());
    QTest::qWait(300);
    after = LeftChannel(m_server.Record(500));
    QVERIFY(!after.empty());
    QVERIFY2(Level(after) < 50, qPrintable(QString::number(Level(after))));
}

// The M3U list beside an NSF file names the tracks and times them; a
// double-click on a number in the file information's track table plays
// that track, which ends by itself after its length and fade.
void TestPlay::trackDataAndTheTrackTableChooseWhatPlays()
{
    QVERIFY(
        !AddTune(QStringLiteral("tones.nsf"), ToneNsf({253, 126, 200}, "Three Tones")).isEmpty());
    // Each entry gives the track number, title, length, loop (empty here) and fade. Track 2 comes
    // first in the file and track 3 has no entry, so the latter keeps the tune's own title and
    // shows as "Three Tones" below.
    QVERIFY(WriteFile(m_desk->dir.path() + QStringLiteral("/tones.m3u"),
                      "tones.nsf::NSF,2,Boss Fight,0:01.5,,0:00.5\n"
                      "tones.nsf::NSF,1,Opening,0:30,,0:01\n"));
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY2(WaitForStatus(QStringLiteral("Playing 1 of 3: Opening \u2014 0:0")),
             qPrintable(playLabel()->text()));

    frmInfo* info = m_desk->OpenInfo(0);
    QVERIFY(info);
    auto* table = info->findChild<QTableWidget*>(QStringLiteral("tblTracks"));
    QVERIFY(table);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("2"));  // play order: 2 first
    // visualItemRect answers in coordinates of the viewport, so the clicks must go to
    // table->viewport() and not to the table.
    const QRect number = table->visualItemRect(table->item(0, 0));
    // A double-click as the window system sends it: a click, then the
    // second press as a double-click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, number.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, number.center());
    QVERIFY2(WaitForStatus(QStringLiteral("Playing 2 of 3: Boss Fight \u2014 0:0")),
             qPrintable(playLabel()->text()));
    QTest::qWait(200);
    // 200 ms of waiting and 600 ms of recording fit within the 1.5 s of this track; a longer
    // recording would run into the fade and the next track.
    const Heard heard = Listen(m_server, 600);
    QVERIFY2(Near(heard.pitch, PulsePitch(126)), qPrintable(QString::number(heard.pitch)));
    // 1.5 s and a fade of 0.5 s: then the next track plays.
    QVERIFY2(WaitForStatus(QStringLiteral("Playing 3 of 3: Three Tones \u2014 0:0")),
             qPrintable(playLabel()->text()));
    QTest::qWait(200);
    // Track 3 follows track 2 by number. Going by the order in the M3U file, track 1 would have
    // come next.
    const Heard next = Listen(m_server, 600);
    QVERIFY2(Near(next.pitch, PulsePitch(200)), qPrintable(QString::number(next.pitch)));
    info->close();
}

void TestPlay::foundLengthsPlayBeforeTheyAreSaved()
{
    // Lengths found and staged, not saved: the track plays for them at
    // once (two loops and the fade; the jingle to its end).
    const DriverTune tune = LoopAndJingle();
    QVERIFY(!AddTune(QStringLiteral("two.nsf"), DriverNsf(tune)).isEmpty());
    m_desk->Select(0);
    QTest::keyClick(m_desk->window.listView(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(m_desk->program.list().HasStaged());
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY2(WaitForStatus(QStringLiteral("Playing 1 of 2")), qPrintable(playLabel()->text()));
    TrackPlayer& player = m_desk->window.player();
    // 3078 ms for the two loops and 8000 ms of fade, 11078 ms in all.
    QCOMPARE(player.LengthMs(), 3078 + 8000);
    player.Step(1);
    QVERIFY2(WaitForStatus(QStringLiteral("Playing 2 of 2")), qPrintable(playLabel()->text()));
    // The jingle ends by itself, so no fade is added to its length.
    QCOMPARE(player.LengthMs(), 1498);
    player.Stop();
}

void TestPlay::afterAFilesLastTrack_data()
{
    // A name that PlayerBar::GoesOnToFromName turns into the setting.
    QTest::addColumn<QString>("goesOn");
    QTest::addColumn<QString>("next");  // the file that plays next, empty for none
    QTest::newRow("stop") << "stop" << QString();
    QTest::newRow("its first track again") << "file"
                                           << "a.nsf";
    QTest::newRow("the next row's file") << "list"
                                         << "b.nsf";
}

// Two short tracks each: the first plays on into the second, then "Go on
// to" decides.
void TestPlay::afterAFilesLastTrack()
{
    QFETCH(QString, goesOn);
    QFETCH(QString, next);
    for (const char* name : {"a", "b"}) {
        QVERIFY(!AddTune(QLatin1String(name) + QStringLiteral(".nsf"), ToneNsf({253, 126}, name))
                     .isEmpty());
        // Each track lasts 0.4 s with no fade, so one file is through in about 0.8 s and the test
        // need not wait long for its end.
        QVERIFY(WriteFile(m_desk->dir.path() + QLatin1Char('/') + QLatin1String(name)
                              + QStringLiteral(".m3u"),
                          QByteArray(name) + ".nsf::NSF,1,One,0:00.4,,0\n" + name
                              + ".nsf::NSF,2,Two,0:00.4,,0\n"));
    }
    auto* bar = m_desk->window.findChild<PlayerBar*>(QStringLiteral("PlayerBar"));
    QVERIFY(bar);
    // Set before Play, so that it is in force when the last track ends.
    bar->SetGoesOnTo(PlayerBar::GoesOnToFromName(goesOn));
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 2: One")));
    QVERIFY(WaitForStatus(QStringLiteral("Playing 2 of 2: Two")));
    // Created only once track 2 shows as playing, so the end of track 1 cannot be taken for the
    // end of the file.
    QSignalSpy ended(&m_desk->window.player(), &TrackPlayer::trackFinished);
    QVERIFY(ended.wait(Wait));
    const TrackPlayer& player = m_desk->window.player();
    if (next.isEmpty()) {
        // A file wrongly started again would play for about 0.8 s, so after 500 ms it would still
        // be caught playing.
        QTest::qWait(500);
        QVERIFY(!player.IsPlaying());
        return;
    }
    // The next file starts some time after trackFinished, so the state is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(player.IsPlaying(), Wait);
    QCOMPARE(player.Track(), 1);
    QCOMPARE(QFile::decodeName(player.Path()), m_desk->dir.path() + QLatin1Char('/') + next);
    QTest::qWait(200);
    const Heard heard = Listen(m_server, 300);
    QVERIFY2(Near(heard.pitch, PulsePitch(253)), qPrintable(QString::number(heard.pitch)));
}

// The bar's seek slider by its keys (5 s a press), and a seek far into a
// tune, each heard where the tune's pitch says it is.
void TestPlay::seeksByTheBarsKeysAndFarIntoATrack()
{
    const QList<int> periods{253, 126, 200, 160};
    QVERIFY(!AddTune(QStringLiteral("steps.nsf"), SteppedToneNsf(periods)).isEmpty());
    QVERIFY(WriteFile(m_desk->dir.path() + QStringLiteral("/steps.m3u"),
                      "steps.nsf::NSF,1,Steps,5:00,,0:08\n"));
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 4")));
    auto* bar = m_desk->window.findChild<PlayerBar*>(QStringLiteral("PlayerBar"));
    auto* seek = bar->findChild<QSlider*>(QStringLiteral("PlayerSeek"));
    QVERIFY(seek && seek->isEnabled());
    TrackPlayer& player = m_desk->window.player();
    // 5:00 of play and 0:08 of fade: 300000 + 8000 ms. The length may become known later than the
    // status text, and the seeks below wait for it.
    QTRY_VERIFY_WITH_TIMEOUT(player.LengthMs() == 308000, Wait);
    seek->setFocus();
    QTest::keyClick(seek, Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(player.PositionMs() >= 5000, Wait);
    QTest::keyClick(seek, Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(player.PositionMs() >= 10000, Wait);
    const int at = player.PositionMs();
    // Two presses give 10 s, and up to 2.5 s of ordinary play is allowed on top. A third step
    // would have reached 15 s.
    QVERIFY2(at < 12500, qPrintable(QString::number(at)));
    QTest::qWait(200);
    Heard heard = Listen(m_server, 500);
    // The position was read before the 200 ms wait and the 500 ms recording, whose middle lies
    // about 0.45 s later; hence the 0.4 s added to find the period sounding then.
    QVERIFY2(Near(heard.pitch, PulsePitch(SteppedPeriodAt(periods, at / 1000.0 + 0.4))),
             qPrintable(QString::number(heard.pitch)));
    QTest::keyClick(seek, Qt::Key_Left);
    // Steps back 5 s, more than has been played since the position was read, so it must fall below
    // that value.
    QTRY_VERIFY_WITH_TIMEOUT(player.PositionMs() < at, Wait);

    player.Seek(240000);
    QTRY_VERIFY_WITH_TIMEOUT(player.PositionMs() >= 240000, Wait);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 4: Steps \u2014 4:0")));
    QTest::qWait(200);
    heard = Listen(m_server, 500);
    // The seek went to 240 s; the wait and half the recording put the sound heard near 240.5 s.
    QVERIFY2(Near(heard.pitch, PulsePitch(SteppedPeriodAt(periods, 240.5))),
             qPrintable(QString::number(heard.pitch)));
    // The total on the bar includes the fade, as LengthMs does.
    QVERIFY(bar->TimeText().endsWith(QStringLiteral(" / 5:08")));
}

void TestPlay::volumeHalvesTheLevel()
{
    QVERIFY(!AddTune(QStringLiteral("tone.nsf"), ToneNsf({253})).isEmpty());
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 1")));
    QTest::qWait(200);
    const Heard full = Listen(m_server, 600);
    // Makes sure there is a real tone to compare with, since this level is the divisor below.
    QVERIFY(full.level > 500);
    auto* volume = m_desk->window.findChild<QSlider*>(QStringLiteral("PlayerVolume"));
    QVERIFY(volume);
    volume->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(volume, Qt::Key_PageDown);
    // Five page steps must land on exactly 50, the value later looked for in the settings file.
    QCOMPARE(volume->value(), 50);
    QTest::qWait(300);
    const Heard half = Listen(m_server, 600);
    // The two recordings are compared with each other, so the test does not depend on how loud the
    // tune itself is. A ratio between 0.45 and 0.55 passes.
    QVERIFY2(std::abs(half.level / full.level - 0.5) < 0.05,
             qPrintable(QStringLiteral("%1 against %2").arg(half.level).arg(full.level)));
    QVERIFY(Near(half.pitch, PulsePitch(253)));
    // Kept for the next start.
    m_desk->window.close();
    QVERIFY(m_desk->window.isHidden());
    // Opens the sandbox's settings file separately, so the value is read from what closing the
    // window stored and not from the window's own settings.
    QSettings stored(m_desk->sandbox.iniFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("Quavermill/PlayerVolume")).toString(),
             QStringLiteral("50"));
}

// Letters typed in the list go to the row whose name begins with them; a
// space among them is part of the name, not Play.
void TestPlay::aSpaceTypedToFindAFileDoesNotPlay()
{
    for (const char* name : {"Alpha.nsf", "Mega Drive.nsf", "Mega Man.nsf", "Zeta.nsf"})
        QVERIFY(!AddTune(QLatin1String(name), ToneNsf({253})).isEmpty());
    m_desk->Select(0);
    ListView* list = m_desk->window.listView();
    list->setFocus();
    QTest::keyClicks(list, QStringLiteral("mega m"));
    // Rows count from 0: "mega " fits rows 1 and 2, and the last "m" decides for "Mega Man.nsf".
    // Had the space been taken for Play, the search would have lost it and a track would have
    // started.
    QCOMPARE(list->currentIndex().row(), 2);
    QVERIFY(!m_desk->window.player().IsPlaying());
    // Once the typing has paused, Space plays the row found.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 1")));
    // The four tunes sound alike and show the same status text, so only the path tells which one
    // plays.
    QVERIFY(m_desk->window.player().Path().endsWith("Mega Man.nsf"));
}

// The tone tune sounds on its first voice alone: muting it silences it,
// muting the others does not.
void TestPlay::voicesCanBeMuted()
{
    QVERIFY(!AddTune(QStringLiteral("tone.nsf"), ToneNsf({253})).isEmpty());
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 1")));
    TrackPlayer& player = m_desk->window.player();
    // The names of the voices can arrive after the status text, so they are waited for before the
    // list is cut to its first five.
    QTRY_VERIFY_WITH_TIMEOUT(player.Voices().size() >= 5, Wait);
    QCOMPARE(player.Voices().mid(0, 5),
             (QStringList{"Square 1", "Square 2", "Triangle", "Noise", "DMC"}));
    // Bit n mutes voice n, counted from 0: 0x1E is binary 11110, which mutes Square 2 to DMC and
    // leaves Square 1 sounding.
    player.SetMuteMask(0x1E);
    QTest::qWait(300);
    QVERIFY(Listen(m_server, 500).level > 500);
    // Bit 0 alone: Square 1, the voice that carries the tone.
    player.SetMuteMask(0x01);
    QTest::qWait(300);
    const std::vector<qint16> muted = LeftChannel(m_server.Record(500));
    QVERIFY2(Level(muted) < 50, qPrintable(QString::number(Level(muted))));
    // The silence must come from muting, not from the player having stopped.
    QVERIFY(player.IsPlaying());
}

// A rename batch runs while a track plays: the other rows are renamed, the
// playing row, whose new name is taken, stays, and it plays on.
void TestPlay::aBatchRunsWhileATrackPlays()
{
    QVERIFY(!AddTune(QStringLiteral("a.nsf"), ToneNsf({253}, "Kept")).isEmpty());
    // This is the name that a.nsf would get, so its rename has to fail and its row has to stay.
    QVERIFY(WriteFile(m_desk->dir.path() + QStringLiteral("/Kept .nsf"), "someone else's"));
    // These tunes use period 126 and the playing one 253, so the pitch heard at the end shows that
    // the same track is still playing.
    for (int i = 0; i < 20; ++i)
        QVERIFY(!AddTune(QStringLiteral("b%1.nsf").arg(i),
                         ToneNsf({126}, "Moved " + QByteArray::number(i)))
                     .isEmpty());
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 1: Kept")));
    // Without this, the batch would ask for confirmation before it starts.
    m_desk->window.settings().ConfirmRename = false;
    m_desk->prompter.checkDontShowAgain = [](int) { return true; };
    m_desk->window.ButtonClick(frmMain::ButtonRename);
    // The click returns when the batch is over. Of 21 rows, the 20 that were renamed have left the
    // list.
    QCOMPARE(m_desk->program.list().Count(), 1);
    QVERIFY(QFile::exists(m_desk->dir.path() + QStringLiteral("/Moved 19 .nsf")));
    QVERIFY(m_desk->window.player().IsPlaying());
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 1: Kept")));
    const Heard heard = Listen(m_server, 600);
    QVERIFY2(Near(heard.pitch, PulsePitch(253)), qPrintable(QString::number(heard.pitch)));
}

void TestPlay::stopsWhenItsRowLeavesTheList()
{
    QVERIFY(!AddTune(QStringLiteral("a.nsf"), ToneNsf({253}, "First")).isEmpty());
    QVERIFY(!AddTune(QStringLiteral("b.nsf"), ToneNsf({126}, "Second")).isEmpty());
    m_desk->Select(1);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 1: Second")));
    // Another row goes: the track plays on.
    m_desk->Select(0);
    // Removing row 0 moves the playing row from 1 to 0. The player must follow its file, not the
    // row number, or it would stop here or miss the removal that comes next.
    m_desk->window.ButtonClick(frmMain::ButtonRemoveSelected);
    QVERIFY(m_desk->window.player().IsPlaying());
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonRemoveSelected);
    // Asked right after the click: playing must have ended by the time the removal returns.
    QVERIFY(!m_desk->window.player().IsPlaying());
    QVERIFY(!playLabel()->text().startsWith(QStringLiteral("Playing")));
}

void TestPlay::stopsWhenTheWindowCloses()
{
    QVERIFY(!AddTune(QStringLiteral("a.nsf"), ToneNsf({253})).isEmpty());
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 1: ")));
    QVERIFY(m_desk->window.close());
    // Closing hides the window but the Desk still owns it, so its player can still be asked.
    QVERIFY(!m_desk->window.player().IsPlaying());
    QTest::qWait(300);
    const std::vector<qint16> after = LeftChannel(m_server.Record(300));
    QVERIFY(Level(after) < 50);
}

void TestPlay::namesThePartsLeftSilent()
{
    // FDS and MMC5 flagged, with VRC6, which plays.
    QVERIFY(!AddTune(QStringLiteral("chips.nsf"), ToneNsf({253}, "Chips", 0x01 | 0x04 | 0x08))
                 .isEmpty());
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 1: Chips")));
    // The note comes after the running clock, so the end of the text is checked apart from its
    // beginning.
    QVERIFY2(playLabel()->text().endsWith(QStringLiteral(" (FDS and MMC5 parts silent)")),
             qPrintable(playLabel()->text()));
}

void TestPlay::crashingPlayerLeavesTheWindowRunning()
{
    const QString standIn = m_desk->dir.path() + QStringLiteral("/aborting-player");
    // The shell sends SIGABRT to itself, so the player ends by a signal, as a real crash does, and
    // not with an exit code.
    QVERIFY(WriteFile(standIn, "#!/bin/sh\nkill -ABRT $$\n"));
    // WriteFile alone does not make the script executable; without the owner's execute right it
    // could not be started, which is a different failure from a crash.
    QVERIFY(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    SetPlayHelperProgram(standIn);
    QVERIFY(!AddTune(QStringLiteral("a.nsf"), ToneNsf({253}, "Tone")).isEmpty());
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return m_desk->window.statusLabel()->text().startsWith(
                QStringLiteral("This file could not be played: "));
        },
        Wait));
    // Other failures share the beginning of this message, so the word is looked for as well.
    QVERIFY2(m_desk->window.statusLabel()->text().contains(QStringLiteral("crashed")),
             qPrintable(m_desk->window.statusLabel()->text()));
    QVERIFY(!m_desk->window.player().IsPlaying());
    QVERIFY(m_desk->window.isVisible());

    // The window goes on: the real player plays the file.
    SetPlayHelperProgram(QString());
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 1: Tone")));
}

void TestPlay::hungPlayerIsEnded()
{
    const QString standIn = m_desk->dir.path() + QStringLiteral("/hung-player");
    // exec replaces the shell with sleep, leaving a single process. Without it, killing the shell
    // could leave the sleep running for up to ten minutes.
    QVERIFY(WriteFile(standIn, "#!/bin/sh\nexec sleep 600\n"));
    QVERIFY(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    SetPlayHelperProgram(standIn);
    // Shortened so that the test need not wait for the normal limit; it must be set before Play
    // starts the helper.
    TrackPlayer::SetWatchdogMs(300);
    QVERIFY(!AddTune(QStringLiteral("a.nsf"), ToneNsf({253})).isEmpty());
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return m_desk->window.statusLabel()->text()
                   == QStringLiteral("This file could not be played: it stopped answering");
        },
        Wait));
    QVERIFY(!m_desk->window.player().IsPlaying());
}

void TestPlay::soundServerGoingAwayStopsPlaying()
{
    QVERIFY(!AddTune(QStringLiteral("a.nsf"), ToneNsf({253})).isEmpty());
    m_desk->Select(0);
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    QVERIFY(WaitForStatus(QStringLiteral("Playing 1 of 1: ")));
    // Ends the server for good: nothing starts it again, so no test that needs sound can come
    // after this one.
    m_server.Kill();
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return m_desk->window.statusLabel()->text().startsWith(
                         QStringLiteral("No sound output: "));
                 },
                 Wait),
             qPrintable(m_desk->window.statusLabel()->text() + " / " + playLabel()->text()));
    QVERIFY(!m_desk->window.player().IsPlaying());
    // Once: pressing Play again says so again, and nothing hangs.
    m_desk->window.ButtonClick(frmMain::ButtonPlay);
    // Play may briefly count as playing until the missing server is noticed, so the state is
    // polled for instead of checked at once.
    QVERIFY(QTest::qWaitFor([&] { return !m_desk->window.player().IsPlaying(); }, Wait));
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestPlay)
#include "tst_ui_play.moc"
