// The length finder on tunes built here: a driver replays frames of
// register writes with a known intro and loop, or a known end, so that
// every finding is known to the play call.

#include "detect/lengthfinder.h"
#include "support/chunkwriter.h"
#include "support/tune.h"

#include <QtTest>

using namespace chiplore;
using namespace chiplore::detect;
using namespace chiplore::test;

Q_DECLARE_METATYPE(chiplore::test::DriverTune)

namespace {

QList<Frame> Repeat(const QList<Frame>& frames, int times)
{
    QList<Frame> out;
    for (int i = 0; i < times; ++i)
        out += frames;
    return out;
}

DriverTune OneSong(const DriverSong& song)
{
    DriverTune tune;
    tune.songs = {song};
    return tune;
}

// A frame that turns everything off ($4015), and a note at volume 0.
const Frame AllOff{{0x4015, 0x00}};

Finding Find(const QByteArray& file, int song, qint64 horizonMs = 600000)
{
    TuneImage tune;
    std::string reason;
    if (!LoadTune(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), tune,
                  reason)) {
        Finding failed;
        failed.reason = "load: " + reason;
        return failed;
    }
    FindOptions options;
    options.horizonMs = horizonMs;
    return FindLength(tune, song, options);
}

// One frame of a note on an extra chip, different for each step; and its
// chip's way to fall silent.
Frame ChipNote(unsigned chip, int step)
{
    const int v = step & 0xFF;
    switch (chip) {
    case Chip::Vrc6: return {{0x9000, 0x0F}, {0x9001, v}, {0x9002, 0x80 | (step >> 8)}};
    case Chip::Vrc7: return {{0x9010, 0x10}, {0x9030, v}, {0x9010, 0x20}, {0x9030, 0x10}};
    case Chip::Fds: return {{0x4080, 0xBF}, {0x4082, v | 1}, {0x4083, 0x01}};
    case Chip::Mmc5: return {{0x5015, 0x01}, {0x5000, 0xBF}, {0x5002, v}, {0x5003, 0x01}};
    case Chip::N163:
        return {{0xF800, 0x7F}, {0x4800, 0x00}, {0xF800, 0x78}, {0x4800, v | 1}, {0xF800, 0x7A},
                {0x4800, 0x00}, {0xF800, 0x7C}, {0x4800, 0x00}, {0xF800, 0x7F},  {0x4800, 0x0F}};
    case Chip::S5b:
        return {{0xC000, 0x07}, {0xE000, 0x3E}, {0xC000, 0x00},
                {0xE000, v},    {0xC000, 0x08}, {0xE000, 0x0F}};
    default: return {};
    }
}

Frame ChipOff(unsigned chip)
{
    switch (chip) {
    case Chip::Vrc6: return {{0x9002, 0x00}};
    case Chip::Vrc7: return {{0x9010, 0x20}, {0x9030, 0x00}};
    case Chip::Fds: return {{0x4083, 0x80}};
    case Chip::Mmc5: return {{0x5015, 0x00}};
    case Chip::N163: return {{0xF800, 0x7F}, {0x4800, 0x00}};
    case Chip::S5b: return {{0xC000, 0x08}, {0xE000, 0x00}};
    default: return {};
    }
}

}  // namespace

class TestLengths : public QObject {
    Q_OBJECT

private slots:
    void found_data();
    void found();
    void times_data();
    void times();
    void severalSongs();
    void bankSwitched();
    void expansionChipWrites_data();
    void expansionChipWrites();
    void expansionChipSilence_data();
    void expansionChipSilence();
    void lengthCounterEndsANote();
    void silentButNeverSettling_data();
    void silentButNeverSettling();
    void neverRepeats();
    void hangs_data();
    void hangs();
    void loopSeenTwice_data();
    void loopSeenTwice();
    void notATune();
};

void TestLengths::found_data()
{
    QTest::addColumn<DriverTune>("tune");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("intro");  // play calls
    QTest::addColumn<int>("loop");   // play calls; for silence, where it falls silent

    // Phrases of an even seed sound on the first pulse channel, of an odd
    // one on the second.
    const QList<Frame> a = Phrase(20, 20), b = Phrase(22, 25), other = Phrase(21, 25);
    QTest::newRow("intro and loop")
        << OneSong(Looping(Phrase(1, 45), Phrase(2, 70))) << int(Found::Loop) << 45 << 70;
    QTest::newRow("loop from the first call")
        << OneSong(Looping({}, Phrase(3, 50))) << int(Found::Loop) << 0 << 50;
    // The first repeat of a phrase is not the loop: A A B repeats as a whole.
    QTest::newRow("a phrase repeated within the loop")
        << OneSong(Looping(Phrase(4, 30), a + a + b)) << int(Found::Loop) << 30 << 65;
    // B on the other channel leaves its last note sounding under the next
    // turn's A A, which the first turn did not have: what is heard repeats
    // from the first B on.
    QTest::newRow("a note left sounding into the next turn")
        << OneSong(Looping(Phrase(4, 30), a + a + other)) << int(Found::Loop) << 70 << 65;
    // The intro ends as the loop does: the loop holds from earlier than
    // where the file jumps back to.
    const QList<Frame> loop = Phrase(5, 40);
    QTest::newRow("intro ending like the loop")
        << OneSong(Looping(Phrase(6, 10) + loop.mid(30), loop)) << int(Found::Loop) << 10 << 40;
    QTest::newRow("a pause within the loop") << OneSong(
        Looping({}, Phrase(7, 20) + Repeat({PulseNote(0, 0x200, 0) + PulseNote(1, 0x200, 0)}, 60)
                        + Phrase(13, 20))) << int(Found::Loop)
                                             << 0 << 100;
    QTest::newRow("a steady note held for good")
        << OneSong(Looping(Phrase(9, 12), {Frame{}})) << int(Found::Loop) << 12 << 1;

    QTest::newRow("jingle ends with the channels off")
        << OneSong(Ending(Phrase(10, 40) + QList<Frame>{AllOff})) << int(Found::Silence) << -1
        << 40;
    QTest::newRow("jingle ends at volume 0")
        << OneSong(Ending(Phrase(11, 33) + QList<Frame>{PulseNote(1, 0x300, 0)}))
        << int(Found::Silence) << -1 << 33;
    // The driver goes on writing silent notes, over and over.
    QTest::newRow("silent notes written for good") << OneSong(Looping(
        Phrase(12, 30), {PulseNote(0, 0x100, 0), PulseNote(0, 0x180, 0), PulseNote(1, 0x50, 0)}))
                                                   << int(Found::Silence) << -1 << 30;
    QTest::newRow("silent from the first call")
        << OneSong(Ending({PulseNote(0, 0x100, 0)})) << int(Found::None) << -1 << -1;
}

void TestLengths::found()
{
    QFETCH(DriverTune, tune);
    QFETCH(int, found);
    QFETCH(int, intro);
    QFETCH(int, loop);
    for (const QByteArray& file :
         {DriverNsf(tune), DriverNsf(tune, 2, {ChunkBytes("time", {})}), DriverNsfe(tune)}) {
        const Finding finding = Find(file, 1);
        QCOMPARE(int(finding.found), found);
        if (found == int(Found::Loop)) {
            QCOMPARE(finding.introCalls, intro);
            QCOMPARE(finding.loopCalls, loop);
            QCOMPARE(finding.endCalls, -1);
        } else if (found == int(Found::Silence)) {
            QCOMPARE(finding.endCalls, loop);
            QCOMPARE(finding.introCalls, -1);
        } else {
            QVERIFY(!finding.reason.empty());
        }
    }
}

void TestLengths::times_data()
{
    QTest::addColumn<bool>("pal");
    QTest::addColumn<int>("speedUs");
    QTest::addColumn<int>("introMs");
    QTest::addColumn<int>("loopMs");
    QTest::addColumn<int>("endMs");  // of the jingle

    // 45 calls of intro, 70 of loop; a jingle of 90 calls.
    QTest::newRow("NTSC") << false << 16639 << 749 << 1165 << 1498;
    QTest::newRow("PAL") << true << 19997 << 900 << 1400 << 1800;
    QTest::newRow("custom, 120 a second") << false << 8333 << 375 << 583 << 750;
    QTest::newRow("custom PAL, 25 a second") << true << 40000 << 1800 << 2800 << 3600;
}

void TestLengths::times()
{
    QFETCH(bool, pal);
    QFETCH(int, speedUs);
    QFETCH(int, introMs);
    QFETCH(int, loopMs);
    QFETCH(int, endMs);
    DriverTune tune = LoopAndJingle();
    tune.pal = pal;
    tune.speedUs = speedUs;
    for (const QByteArray& file : {DriverNsf(tune), DriverNsfe(tune)}) {
        const Finding loop = Find(file, 1);
        QCOMPARE(int(loop.found), int(Found::Loop));
        QCOMPARE(loop.introMs, introMs);
        QCOMPARE(loop.loopMs, loopMs);
        const Finding jingle = Find(file, 2);
        QCOMPARE(int(jingle.found), int(Found::Silence));
        QCOMPARE(jingle.endMs, endMs);
    }
}

void TestLengths::severalSongs()
{
    DriverTune tune;
    tune.songs = {Looping(Phrase(1, 10), Phrase(2, 20)),
                  Ending(Phrase(3, 17) + QList<Frame>{AllOff}),
                  Looping(Phrase(4, 33), Phrase(5, 44))};
    const QByteArray file = DriverNsf(tune);
    const Finding first = Find(file, 1), second = Find(file, 2), third = Find(file, 3);
    QCOMPARE(first.introCalls, 10);
    QCOMPARE(first.loopCalls, 20);
    QCOMPARE(int(second.found), int(Found::Silence));
    QCOMPARE(second.endCalls, 17);
    QCOMPARE(third.introCalls, 33);
    QCOMPARE(third.loopCalls, 44);
    QCOMPARE(int(Find(file, 4).found), int(Found::None));
}

void TestLengths::bankSwitched()
{
    // Each song's frames lie in a bank of their own, which init maps at
    // $9000 over an empty one: without the switch there is no sound at all.
    DriverTune tune;
    tune.banked = true;
    tune.songs = {Looping(Phrase(1, 12), Phrase(2, 31)), Looping(Phrase(3, 7), Phrase(4, 19))};
    for (const QByteArray& file : {DriverNsf(tune), DriverNsfe(tune)}) {
        const Finding first = Find(file, 1), second = Find(file, 2);
        QCOMPARE(int(first.found), int(Found::Loop));
        QCOMPARE(first.introCalls, 12);
        QCOMPARE(first.loopCalls, 31);
        QCOMPARE(int(second.found), int(Found::Loop));
        QCOMPARE(second.introCalls, 7);
        QCOMPARE(second.loopCalls, 19);
    }
}

void TestLengths::expansionChipWrites_data()
{
    QTest::addColumn<unsigned>("chip");
    QTest::newRow("VRC6") << Chip::Vrc6;
    QTest::newRow("VRC7") << Chip::Vrc7;
    QTest::newRow("FDS") << Chip::Fds;
    QTest::newRow("MMC5") << Chip::Mmc5;
    QTest::newRow("Namco 163") << Chip::N163;
    QTest::newRow("Sunsoft 5B") << Chip::S5b;
}

void TestLengths::expansionChipWrites()
{
    // The 2A03's part repeats every 10 calls, the chip's every 30: the
    // loop is 30 long only when the chip's writes count.
    QFETCH(unsigned, chip);
    const QList<Frame> base = Phrase(1, 10);
    QList<Frame> loop;
    for (int i = 0; i < 30; ++i)
        loop.append(base[i % 10] + ChipNote(chip, 0x40 + i));
    DriverTune tune = OneSong(Looping(Phrase(2, 5), loop));
    tune.chips = (unsigned char)chip;
    const Finding finding = Find(DriverNsf(tune), 1);
    QCOMPARE(int(finding.found), int(Found::Loop));
    QCOMPARE(finding.introCalls, 5);
    QCOMPARE(finding.loopCalls, 30);
}

void TestLengths::expansionChipSilence_data()
{
    expansionChipWrites_data();
}

void TestLengths::expansionChipSilence()
{
    // A jingle on the chip alone: heard while it plays, silent once the
    // chip's channel is turned off.
    QFETCH(unsigned, chip);
    QList<Frame> frames;
    for (int i = 0; i < 25; ++i)
        frames.append(ChipNote(chip, 0x40 + i));
    frames.append(ChipOff(chip));
    DriverTune tune = OneSong(Ending(frames));
    tune.chips = (unsigned char)chip;
    const Finding finding = Find(DriverNsf(tune), 1);
    QCOMPARE(int(finding.found), int(Found::Silence));
    QCOMPARE(finding.endCalls, 25);
}

void TestLengths::lengthCounterEndsANote()
{
    // A note with its length counter running (no halt flag): 10 half
    // frames at 120 a second, so five calls at 60 a second, then silence
    // with nothing written.
    const Frame note{{0x4000, 0x9F}, {0x4001, 0x08}, {0x4002, 0x80}, {0x4003, 0x00}};
    const Finding finding = Find(DriverNsf(OneSong(Ending(Phrase(2, 20) + QList<Frame>{note}))), 1);
    QCOMPARE(int(finding.found), int(Found::Silence));
    QVERIFY2(finding.endCalls >= 24 && finding.endCalls <= 26,
             std::to_string(finding.endCalls).c_str());
}

void TestLengths::silentButNeverSettling_data()
{
    QTest::addColumn<int>("heard");   // calls that sound
    QTest::addColumn<int>("silent");  // calls that write to silent channels, never alike
    QTest::addColumn<int>("found");
    // The horizon is 20 s (1,202 calls): a silence of a third of it is
    // taken as for good.
    QTest::newRow("a long silence") << 20 << 1300 << int(Found::Silence);
    QTest::newRow("a silence shorter than a third") << 900 << 400 << int(Found::None);
}

void TestLengths::silentButNeverSettling()
{
    QFETCH(int, heard);
    QFETCH(int, silent);
    QFETCH(int, found);
    QList<Frame> frames;
    for (int i = 0; i < heard; ++i)
        frames.append(
            Frame{{0x4000, 0xBF}, {0x4001, 0x08}, {0x4002, i & 0xFF}, {0x4003, 1 + (i >> 8)}});
    for (int i = 0; i < silent; ++i)
        frames.append(Frame{{0x4000, 0xB0}, {0x4002, i & 0xFF}, {0x4006, i >> 8}});
    const Finding finding = Find(DriverNsf(OneSong(Ending(frames))), 1, 20000);
    QCOMPARE(int(finding.found), found);
    if (found == int(Found::Silence))
        QCOMPARE(finding.endCalls, heard);
    else
        QCOMPARE(finding.reason, std::string("it neither repeats nor falls silent within 0:20"));
}

void TestLengths::neverRepeats()
{
    const Finding finding = Find(CountingNsf(), 1);
    QCOMPARE(int(finding.found), int(Found::None));
    QCOMPARE(finding.reason, std::string("it neither repeats nor falls silent within 10:00"));
    QCOMPARE(finding.playCalls, 36059);  // ten minutes at 16,639 us a call
}

void TestLengths::hangs_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("in init") << HangingInitNsf()
                             << "the init routine did not return within 30,000,000 cycles";
    QTest::newRow("in play") << HangingPlayNsf()
                             << "play call 1 did not return within 1,000,000 cycles";
    QByteArray jam = ToneNsf({0x100});
    jam[128] = char(0x02);  // init's first instruction halts the processor
    QTest::newRow("a halting instruction")
        << jam << "the init routine ran an instruction the processor cannot run ($02 at $8000)";
}

void TestLengths::hangs()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    const Finding finding = Find(file, 1);
    QCOMPARE(int(finding.found), int(Found::None));
    QCOMPARE(QString::fromStdString(finding.reason), reason);
}

void TestLengths::loopSeenTwice_data()
{
    QTest::addColumn<int>("calls");
    QTest::addColumn<bool>("found");
    // Three calls of intro, then a loop of four: found once the loop has
    // been seen twice over.
    QTest::newRow("seen twice") << 11 << true;
    QTest::newRow("one call short") << 10 << false;
}

void TestLengths::loopSeenTwice()
{
    QFETCH(int, calls);
    QFETCH(bool, found);
    std::vector<uint64_t> stream{100, 101, 102};
    while (int(stream.size()) < calls)
        stream.push_back(uint64_t(stream.size() - 3) % 4);
    int64_t start = -1, period = -1;
    QCOMPARE(FindLoop(stream, start, period), found);
    if (found) {
        QCOMPARE(start, 3);
        QCOMPARE(period, 4);
    }
}

void TestLengths::notATune()
{
    TuneImage tune;
    std::string reason;
    const QByteArray text = "NESM but not a tune";
    QVERIFY(!LoadTune(reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size()), tune,
                      reason));
    QCOMPARE(reason, std::string("it is not an NSF or NSFe file"));
    const QByteArray nsfe = MakeNsfe({ChunkBytes("INFO", InfoData(1)), ChunkBytes("NEND", {})});
    QVERIFY(!LoadTune(reinterpret_cast<const uint8_t*>(nsfe.constData()), size_t(nsfe.size()), tune,
                      reason));
    QCOMPARE(reason, std::string("it has no DATA chunk"));
}

QTEST_GUILESS_MAIN(TestLengths)
#include "tst_lengths.moc"
