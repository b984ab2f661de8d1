// chiplore-cli export, run as the built program over tunes made here: the
// WAV files it writes are measured (pitch, level, length), never compared
// with stored samples.

#include "support/chunkwriter.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifndef CHIPLORE_CLI
#error "CHIPLORE_CLI must name the chiplore-cli binary"
#endif

using namespace chiplore::test;

namespace {

// A status of -1 stands for a run with no exit code of its own: one that did not start, did not
// end in time or crashed. The tests expect 0, 1 or 2, so such a run fails them instead of passing
// for an ordinary error.
struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program has ended, for at most two minutes. On a timeout the result goes back
// with status -1 and both texts empty, and the QProcess destructor kills a program that is still
// running, so nothing from one test writes into the next.
Result Run(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(CHIPLORE_CLI), args);
    Result result;
    if (!process.waitForFinished(120000))
        return result;
    // exitCode() means something only after a normal exit, so a crash is turned into -1 here.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Every name in a folder, hidden ones included.
QStringList Names(const QString& folder)
{
    // Hidden and System entries are asked for so that a half-written file under a dotted name
    // would show up in the comparisons. Folders are left out, and sorting by name lets the result
    // be compared with a literal list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

class TestExport : public QObject {
    Q_OBJECT

private slots:
    void rendersTheTrackAtItsPitch_data();
    void rendersTheTrackAtItsPitch();
    void plays150SecondsAndFades8WhereTheFileGivesNoLength();
    void allWritesOneFileATrackAndNeverReplacesOne();
    void trackDataNamesTimesAndOrdersTheTracks_data();
    void trackDataNamesTimesAndOrdersTheTracks();
    void unplayableFileFailsWithAReason_data();
    void unplayableFileFailsWithAReason();
    void existingOutputIsKept();
    void outputFolderMustBeAFolder();
    void warnsOfPartsLeftSilent();
    void usageErrors_data();
    void usageErrors();

private:
    // One folder serves the whole class and goes away with it. The program refuses to write over a
    // file, so tests and data rows must keep to names or subfolders of their own here; a shared
    // output name would make the later one fail.
    QTemporaryDir m_dir;
};

// startSong counts from 1, as the header does. Where a row passes a track number, the start song
// is a different one, so a program that ignored the option would play period 253 and fail. The
// last row passes no number and must get song 2, period 126. Both spellings of the option, with a
// space and with an equals sign, are covered.
void TestExport::rendersTheTrackAtItsPitch_data()
{
    QTest::addColumn<QList<int>>("periods");
    QTest::addColumn<int>("startSong");
    QTest::addColumn<QStringList>("trackArgs");
    QTest::addColumn<int>("expectedPeriod");
    QTest::newRow("one song") << QList<int>{253} << 1 << QStringList() << 253;
    QTest::newRow("second of three")
        << QList<int>{253, 126, 200} << 1
        << QStringList{QStringLiteral("--track"), QStringLiteral("2")} << 126;
    QTest::newRow("third of three")
        << QList<int>{253, 126, 200} << 1 << QStringList{QStringLiteral("--track=3")} << 200;
    QTest::newRow("start song by default")
        << QList<int>{253, 126, 200} << 2 << QStringList() << 126;
}

void TestExport::rendersTheTrackAtItsPitch()
{
    QFETCH(QList<int>, periods);
    QFETCH(int, startSong);
    QFETCH(QStringList, trackArgs);
    QFETCH(int, expectedPeriod);
    // The row's tag names a folder of its own, since tone.wav from an earlier row would be kept
    // and this export refused.
    const QString folder = m_dir.path() + QLatin1Char('/') + QTest::currentDataTag();
    QVERIFY(QDir().mkpath(folder));
    QByteArray tune = ToneNsf(periods);
    // Byte 7 of an NSF header is the starting song, counted from 1. It is patched after the tune
    // is built.
    tune[7] = char(startSong);
    const QString nsf = folder + QStringLiteral("/tone.nsf");
    const QString wav = folder + QStringLiteral("/tone.wav");
    QVERIFY(WriteFile(nsf, tune));

    // The track option comes after the file name here, so this also checks that options are
    // accepted behind the file.
    const Result result =
        Run(QStringList{QStringLiteral("export"), QStringLiteral("--seconds"), QStringLiteral("1"),
                        QStringLiteral("--fade"), QStringLiteral("0.5"), QStringLiteral("--output"),
                        wav, nsf}
            + trackArgs);
    QVERIFY2(result.status == 0, result.err.constData());
    QCOMPARE(result.out, ("exported\t" + nsf + '\t' + wav + '\n').toUtf8());

    const Wav samples = ReadWav(ReadFile(wav));
    QVERIFY(samples.ok);
    QCOMPARE(samples.rate, 44100);
    // Length and fade add up: 1 s and 0.5 s at 44100 frames a second make 66150 frames.
    QCOMPARE(samples.frames, qint64(44100 * 1.5));
    // The steady part: the pitch within 1 %, and a tone, not silence.
    const double pitch = MeasurePitch(samples.left, 44100, 4410, 39690);
    // The error is relative, so one limit serves high and low tones alike. A semitone is about 6
    // %, and the periods used lie much further apart than 1 %, so playing the wrong song cannot
    // pass.
    QVERIFY2(std::abs(pitch / PulsePitch(expectedPeriod) - 1) < 0.01,
             qPrintable(QStringLiteral("pitch %1 Hz, expected %2 Hz")
                            .arg(pitch)
                            .arg(PulsePitch(expectedPeriod))));
    // The window skips the first 0.1 s and ends at frame 4410 + 39690 = 44100, just where the fade
    // begins, so neither the start of the tone nor the fade lowers the level.
    const double level = Level(samples.left, 4410, 39690);
    QVERIFY2(level > 1000, qPrintable(QStringLiteral("level %1").arg(level)));
    // The fade: the last 50 ms are far quieter than the steady part.
    QVERIFY(Level(samples.left, samples.left.size() - 2205) < level / 10);
}

// Neither the options nor the tune say how long to play, so the defaults decide: 150 s and an 8 s
// fade, 158 s or 6967800 frames in all.
void TestExport::plays150SecondsAndFades8WhereTheFileGivesNoLength()
{
    const QString nsf = m_dir.path() + QStringLiteral("/long.nsf");
    const QString wav = m_dir.path() + QStringLiteral("/long.wav");
    QVERIFY(WriteFile(nsf, ToneNsf({253})));
    const Result result = Run({QStringLiteral("export"), QStringLiteral("--output"), wav, nsf});
    QVERIFY2(result.status == 0, result.err.constData());
    const Wav samples = ReadWav(ReadFile(wav));
    QVERIFY(samples.ok);
    QCOMPARE(samples.frames, qint64(158) * 44100);
    const size_t fadeStart = size_t(150) * 44100;
    // The level of the last full second before the fade is the yardstick for the checks below,
    // which are fractions of it and so do not depend on how loud the tone is.
    const double steady = Level(samples.left, fadeStart - 44100, 44100);
    QVERIFY(steady > 1000);
    // Steady up to the fade, half way through it well down, then silent.
    QVERIFY(Level(samples.left, fadeStart - 4410, 4410) > steady * 0.9);
    // This 0.1 s window starts 4 s into the 8 s fade.
    QVERIFY(Level(samples.left, fadeStart + 4 * 44100, 4410) < steady * 0.5);
    // The last 441 frames are 10 ms, close enough to the end for the level to have dropped below a
    // hundredth.
    QVERIFY(Level(samples.left, samples.left.size() - 441) < steady * 0.01);
}

void TestExport::allWritesOneFileATrackAndNeverReplacesOne()
{
    const QString folder = m_dir.path() + QStringLiteral("/all");
    const QString out = folder + QStringLiteral("/out");
    // The output folder has to be there before the run, because the export does not make it.
    QVERIFY(QDir().mkpath(out));
    const QString nsf = folder + QStringLiteral("/three.nsf");
    // The title holds characters no file name holds.
    const QList<int> periods{253, 126, 200};
    // The slash, the colon and the quotes are dropped from the file names and the space stays,
    // which gives "TriTone Best" behind the two-digit track number.
    QVERIFY(WriteFile(nsf, ToneNsf(periods, "Tri/Tone: \"Best\"")));
    // The second run below changes the value of --seconds by its index, 3, so the order of these
    // arguments matters.
    const QStringList args{QStringLiteral("export"),
                           QStringLiteral("--all"),
                           QStringLiteral("--seconds"),
                           QStringLiteral("0.5"),
                           QStringLiteral("--fade"),
                           QStringLiteral("0"),
                           QStringLiteral("--output-dir"),
                           out,
                           nsf};
    const Result result = Run(args);
    QVERIFY2(result.status == 0, result.err.constData());
    const QStringList expected{QStringLiteral("01 TriTone Best.wav"),
                               QStringLiteral("02 TriTone Best.wav"),
                               QStringLiteral("03 TriTone Best.wav")};
    QCOMPARE(Names(out), expected);
    QCOMPARE(result.out.count('\n'), 3);
    // The bytes of the first run are kept so that the second can be shown to have changed nothing.
    QList<QByteArray> written;
    for (int i = 0; i < 3; ++i) {
        written.append(ReadFile(out + QLatin1Char('/') + expected[i]));
        const Wav samples = ReadWav(written.last());
        QVERIFY(samples.ok);
        // Half a second with a fade of 0 is 22050 frames, with nothing added for the fade.
        QCOMPARE(samples.frames, qint64(22050));
        const double pitch = MeasurePitch(samples.left, 44100, 2205);
        QVERIFY2(std::abs(pitch / PulsePitch(periods[i]) - 1) < 0.01,
                 qPrintable(QStringLiteral("track %1: %2 Hz").arg(i + 1).arg(pitch)));
    }

    // Again, with a different length: every name is taken, nothing changes.
    QStringList again = args;
    // Twice the length would give 44100 frames in place of 22050, so a file that was replaced
    // could not have the same bytes as before.
    again[3] = QStringLiteral("1");
    const Result second = Run(again);
    QCOMPARE(second.status, 1);
    // Three messages mean that the run goes on to the next track after finding a name taken, and
    // does not stop at the first.
    QCOMPARE(second.err.count("exists already"), 3);
    QVERIFY(second.out.isEmpty());
    QCOMPARE(Names(out), expected);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ReadFile(out + QLatin1Char('/') + expected[i]), written[i]);
}

// Titles, lengths and fades from an NSFe file's chunks and from the M3U list
// beside an NSF file; each track is the song of its number, whatever the
// play order.
void TestExport::trackDataNamesTimesAndOrdersTheTracks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("tune");
    QTest::addColumn<QByteArray>("m3u");
    const QList<int> periods{253, 126, 200};
    // Times and fades are in milliseconds and stand in song order, while plst counts songs from 0
    // and gives the play order 2, 1, 3. Its length is passed because the bytes include a zero. The
    // third label is empty, so that track takes the tune's title, "Three Tones".
    QTest::newRow("NSFe chunks")
        << QStringLiteral("tones.nsfe")
        << ToneNsfe(periods, {ChunkBytes("auth", NulTexts({"Three Tones", "Someone", "", ""})),
                              ChunkBytes("tlbl", NulTexts({"Opening", "Boss Fight", ""})),
                              ChunkBytes("time", Int32s({1000, 1500, 500})),
                              ChunkBytes("fade", Int32s({0, 500, 0})),
                              ChunkBytes("plst", QByteArray("\x01\x00\x02", 3))})
        << QByteArray();
    // NSF2: the header's program data, then the same chunks after it.
    QByteArray nsf2 = ToneNsf(periods, "Three Tones");
    // The program data is what follows the 128-byte header. Its size has to be taken before the
    // chunks are appended, or they would be counted as program data and not be found.
    const int program = int(nsf2.size()) - 128;
    nsf2[5] = 2;
    // The size goes into the header as three bytes, lowest first.
    nsf2[0x7D] = char(program & 0xFF);
    nsf2[0x7E] = char((program >> 8) & 0xFF);
    nsf2[0x7F] = char(program >> 16);
    nsf2 += ChunkBytes("tlbl", NulTexts({"Opening", "Boss Fight", ""}))
            + ChunkBytes("time", Int32s({1000, 1500, 500}))
            + ChunkBytes("fade", Int32s({0, 500, 0}))
            + ChunkBytes("plst", QByteArray("\x01\x00\x02", 3)) + ChunkBytes("NEND", QByteArray());
    QTest::newRow("NSF2 chunks") << QStringLiteral("tones.nsf") << nsf2 << QByteArray();
    // The lines stand in play order. A plain track number counts from 1 and one after a dollar
    // sign is hexadecimal and counts from 0, so "2" is the second song and "$0" the first. The
    // blank field between time and fade is the loop. The third line has no title and falls back on
    // the header's.
    QTest::newRow("M3U beside an NSF file")
        << QStringLiteral("tones.nsf") << ToneNsf(periods, "Three Tones")
        << QByteArray("# made by hand\n"
                      "tones.nsf::NSF,2,Boss Fight,0:01.5,,0:00.5\n"
                      "tones.nsf::NSF,$0,Opening,0:01,,0:00\n"
                      "tones.nsf::NSF,3,,0:00.5,,0\n");
}

void TestExport::trackDataNamesTimesAndOrdersTheTracks()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, tune);
    QFETCH(QByteArray, m3u);
    const QString folder = m_dir.path() + QStringLiteral("/data-") + QTest::currentDataTag();
    const QString out = folder + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    const QString path = folder + QLatin1Char('/') + name;
    QVERIFY(WriteFile(path, tune));
    // The list has the tune's base name, which is how it belongs to it. Rows without a list write
    // none, so their titles and times can come from the tune alone.
    if (!m3u.isEmpty())
        QVERIFY(WriteFile(folder + QStringLiteral("/tones.m3u"), m3u));

    const Result result = Run({QStringLiteral("export"), QStringLiteral("--all"),
                               QStringLiteral("--output-dir"), out, path});
    QVERIFY2(result.status == 0, result.err.constData());
    // In play order: 2, 1, 3.
    QCOMPARE(result.out, ("exported\t" + path + '\t' + out + "/02 Boss Fight.wav\n" + "exported\t"
                          + path + '\t' + out + "/01 Opening.wav\n" + "exported\t" + path + '\t'
                          + out + "/03 Three Tones.wav\n")
                             .toUtf8());
    // The number in a file name is the song's, not its place in the play order. Frames are length
    // plus fade: "Boss Fight" has 1.5 s and 0.5 s, so 2 s or 88200 frames, and the third track has
    // 0.5 s and no fade, so 22050.
    const struct {
        const char* file;
        int period;
        qint64 frames;
    } expected[] = {{"01 Opening.wav", 253, 44100},
                    {"02 Boss Fight.wav", 126, 2 * 44100},
                    {"03 Three Tones.wav", 200, 44100 / 2}};
    for (const auto& track : expected) {
        const Wav samples = ReadWav(ReadFile(out + QLatin1Char('/') + track.file));
        QVERIFY2(samples.ok, track.file);
        QCOMPARE(samples.frames, track.frames);
        // The stretch measured has to fit into the shortest track, 22050 frames, and stay clear of
        // the fade of the second, which starts at 1.5 s.
        const double pitch = MeasurePitch(samples.left, 44100, 2205, 11025);
        QVERIFY2(std::abs(pitch / PulsePitch(track.period) - 1) < 0.01,
                 qPrintable(QStringLiteral("%1: %2 Hz").arg(track.file).arg(pitch)));
    }

    // One track: its own length and fade, unless given.
    const QString one = folder + QStringLiteral("/two.wav");
    QCOMPARE(Run({QStringLiteral("export"), QStringLiteral("--track"), QStringLiteral("2"),
                  QStringLiteral("--output"), one, path})
                 .status,
             0);
    QCOMPARE(ReadWav(ReadFile(one)).frames, qint64(2 * 44100));
    const QString shorter = folder + QStringLiteral("/short.wav");
    // Only the length is given, so the track's own fade of 0.5 s still applies: 0.25 s and 0.5 s
    // make 0.75 s, or 33075 frames.
    QCOMPARE(Run({QStringLiteral("export"), QStringLiteral("--track"), QStringLiteral("2"),
                  QStringLiteral("--seconds"), QStringLiteral("0.25"), QStringLiteral("--output"),
                  shorter, path})
                 .status,
             0);
    QCOMPARE(ReadWav(ReadFile(shorter)).frames, qint64(0.75 * 44100));
}

void TestExport::unplayableFileFailsWithAReason_data()
{
    QTest::addColumn<QByteArray>("content");  // empty with isFolder: a folder
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QString>("reason");
    const QByteArray tone = ToneNsf({253});
    // The text is 420 bytes, longer than a 128-byte header, so it is refused for what it holds and
    // not for being short.
    QTest::newRow("not a tune") << QByteArray("plain text, no music\n").repeated(20) << false
                                << QStringLiteral("not an NSF");
    QTest::newRow("empty") << QByteArray() << false << QStringLiteral("not a tune");
    // 100 bytes end inside the 128-byte header; the next row has the whole header and not one byte
    // of program data.
    QTest::newRow("header cut short")
        << tone.left(100) << false << QStringLiteral("not a playable tune");
    QTest::newRow("no music after the header")
        << tone.left(128) << false << QStringLiteral("not a playable tune");
    QTest::newRow("a folder") << QByteArray() << true << QStringLiteral("not a regular file");
}

void TestExport::unplayableFileFailsWithAReason()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, isFolder);
    QFETCH(QString, reason);
    const QString folder = m_dir.path() + QStringLiteral("/bad-") + QTest::currentDataTag();
    QVERIFY(QDir().mkpath(folder));
    const QString nsf = folder + QStringLiteral("/broken.nsf");
    if (isFolder)
        QVERIFY(QDir().mkpath(nsf));
    else
        QVERIFY(WriteFile(nsf, content));
    const QString wav = folder + QStringLiteral("/broken.wav");
    const Result result = Run({QStringLiteral("export"), QStringLiteral("--output"), wav, nsf});
    QCOMPARE(result.status, 1);
    // The message names the program and then the file, so that in a run over several files it is
    // clear which one failed.
    QVERIFY2(result.err.startsWith(("chiplore-cli: " + nsf + ": ").toUtf8()), result.err);
    QVERIFY2(result.err.contains(reason.toUtf8()), result.err);
    QVERIFY(result.out.isEmpty());
    // Nothing left behind, not even a part of the file.
    QCOMPARE(Names(folder), isFolder ? QStringList() : QStringList{QStringLiteral("broken.nsf")});

    // The same file goes through --all as well, which must fail for the same reason rather than
    // count as a tune without tracks.
    const Result all = Run({QStringLiteral("export"), QStringLiteral("--all"),
                            QStringLiteral("--output-dir"), folder, nsf});
    QCOMPARE(all.status, 1);
    QVERIFY2(all.err.contains(reason.toUtf8()), all.err);
}

void TestExport::warnsOfPartsLeftSilent()
{
    const QString nsf = m_dir.path() + QStringLiteral("/fds.nsf");
    const QString wav = m_dir.path() + QStringLiteral("/fds.wav");
    // The last argument sets the sound chip flags of the header: 0x04 is FDS and 0x02 is VRC7, the
    // two named in the warning.
    QVERIFY(WriteFile(nsf, ToneNsf({253}, "Disk", 0x04 | 0x02)));
    const Result result = Run({QStringLiteral("export"), QStringLiteral("--seconds"),
                               QStringLiteral("0.5"), QStringLiteral("--output"), wav, nsf});
    // Silent parts are a warning and not a failure, so the status stays 0. The whole of stderr is
    // compared next, which also rules out a second message.
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, ("chiplore-cli: warning: " + nsf
                          + ": the emulator has no FDS or VRC7 sound: those parts are silent\n")
                             .toUtf8());
    // The console's own channel plays all the same.
    QVERIFY(Level(ReadWav(ReadFile(wav)).left) > 1000);
}

void TestExport::outputFolderMustBeAFolder()
{
    const QString nsf = m_dir.path() + QStringLiteral("/nowhere.nsf");
    QVERIFY(WriteFile(nsf, ToneNsf({253})));
    const Result result =
        Run({QStringLiteral("export"), QStringLiteral("--all"), QStringLiteral("--output-dir"),
             m_dir.path() + QStringLiteral("/no-such-folder"), nsf});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("is not a folder"), result.err);
    // A mistyped folder is reported and not created.
    QVERIFY(!QFile::exists(m_dir.path() + QStringLiteral("/no-such-folder")));
}

void TestExport::existingOutputIsKept()
{
    const QString nsf = m_dir.path() + QStringLiteral("/kept.nsf");
    const QString wav = m_dir.path() + QStringLiteral("/kept.wav");
    QVERIFY(WriteFile(nsf, ToneNsf({253})));
    // The file in the way is not a WAV at all: whatever stands under the output name is kept,
    // without regard to its content.
    QVERIFY(WriteFile(wav, "a recording of someone's own"));
    const Result result = Run({QStringLiteral("export"), QStringLiteral("--seconds"),
                               QStringLiteral("1"), QStringLiteral("--output"), wav, nsf});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("exists already"), result.err);
    QCOMPARE(ReadFile(wav), QByteArray("a recording of someone's own"));
}

// The rows leave out the word export, which the test puts in front. Each holds one mistake and is
// otherwise complete, such as --all with a track number but also with its output folder, so that
// no other error can be the cause.
void TestExport::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    const QString nsf = QStringLiteral("x.nsf");
    QTest::newRow("no output") << QStringList{nsf};
    QTest::newRow("all without a folder") << QStringList{QStringLiteral("--all"), nsf};
    QTest::newRow("all with a track") << QStringList{
        QStringLiteral("--all"),        QStringLiteral("--track"), QStringLiteral("2"),
        QStringLiteral("--output-dir"), QStringLiteral("."),       nsf};
    // Tracks count from 1, so 0 is refused as a mistake in the arguments and not taken for the
    // start song.
    QTest::newRow("track 0") << QStringList{QStringLiteral("--track"), QStringLiteral("0"),
                                            QStringLiteral("--output"), QStringLiteral("x.wav"),
                                            nsf};
    QTest::newRow("negative seconds")
        << QStringList{QStringLiteral("--seconds"), QStringLiteral("-1"),
                       QStringLiteral("--output"), QStringLiteral("x.wav"), nsf};
    QTest::newRow("two files, one output")
        << QStringList{QStringLiteral("--output"), QStringLiteral("x.wav"), nsf, nsf};
}

void TestExport::usageErrors()
{
    QFETCH(QStringList, args);
    const Result result = Run(QStringList{QStringLiteral("export")} + args);
    // Status 2 sets a mistake in the arguments apart from status 1, which a file that could not be
    // exported gives. No x.nsf is made for these rows, so getting 2 also shows that the arguments
    // are judged before the file is.
    QCOMPARE(result.status, 2);
    QVERIFY(result.err.contains("Try 'chiplore-cli --help'"));
}

// This main sets up a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
