// chiplore-cli export, run as the built program over tunes made here: the
// WAV files it writes are measured (pitch, level, length), never compared
// with stored samples.

#include "support/chunkwriter.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#ifndef CHIPLORE_CLI
#error "CHIPLORE_CLI must name the chiplore-cli binary"
#endif

using namespace chiplore::test;

namespace {

// The outcome of one run. A status of -1 marks a run that did not end by itself in time or at all;
// no test expects that value, so such a run fails whichever check on the status comes next.
struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end and collects both output streams. A program that cannot start or is
// still running after 120 s gives the default Result, with empty streams; the QProcess going out
// of scope then kills what still runs.
Result Run(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(CHIPLORE_CLI), args);
    Result result;
    if (!process.waitForFinished(120000))
        return result;
    // exitCode() means something only after a normal exit, so a crash is turned into -1 instead of
    // passing for a status such as 0 or 1.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Every name in a folder, hidden ones included.
QStringList Names(const QString& folder)
{
    // Sorted by name, so expected lists must be in that order too. Folders are left out, and a
    // folder that does not exist gives an empty list, the same as an empty one.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

// Each test writes its tune into the shared temporary folder, runs the program on it, then checks
// status, output streams and the files made. The slots ending in _data fill the table for the slot
// of the same name, which runs once per row and fetches the columns by name and type.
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
    void helperStopsWritingOnceTheProgramIsGone();
    void missingOutputFolderIsMadeAndAFileIsNoFolder();
    void warnsOfPartsLeftSilent();
    void usageErrors_data();
    void usageErrors();
    void eachFormatReadsBackWithItsTags_data();
    void eachFormatReadsBackWithItsTags();
    void tagsFallBackToTheFile();
    void severalFilesGoIntoAFolderEach();
    void nameTemplate_data();
    void nameTemplate();
    void muteAndSoloVoices_data();
    void muteAndSoloVoices();

private:
    // Shared by all tests and rows, and removed with the object. Export refuses an output that
    // exists, so each test or row needs a file or folder name of its own; the tests with rows
    // build theirs from the row's tag.
    QTemporaryDir m_dir;
};

void TestExport::rendersTheTrackAtItsPitch_data()
{
    // One period per song: the song at position n of the list is track n. The tests tell tracks
    // apart by the pitch that PulsePitch() gives for the period.
    QTest::addColumn<QList<int>>("periods");
    QTest::addColumn<int>("startSong");
    QTest::addColumn<QStringList>("trackArgs");
    QTest::addColumn<int>("expectedPeriod");
    QTest::newRow("one song") << QList<int>{253} << 1 << QStringList() << 253;
    QTest::newRow("second of three")
        << QList<int>{253, 126, 200} << 1
        << QStringList{QStringLiteral("--track"), QStringLiteral("2")} << 126;
    // The joined form of the option, where the row above passes option and value as two arguments.
    QTest::newRow("third of three")
        << QList<int>{253, 126, 200} << 1 << QStringList{QStringLiteral("--track=3")} << 200;
    // With no --track the header's start song decides: 2 picks the second period, 126, not the
    // first.
    QTest::newRow("start song by default")
        << QList<int>{253, 126, 200} << 2 << QStringList() << 126;
}

void TestExport::rendersTheTrackAtItsPitch()
{
    QFETCH(QList<int>, periods);
    QFETCH(int, startSong);
    QFETCH(QStringList, trackArgs);
    QFETCH(int, expectedPeriod);
    const QString folder = m_dir.path() + QLatin1Char('/') + QTest::currentDataTag();
    QVERIFY(QDir().mkpath(folder));
    QByteArray tune = ToneNsf(periods);
    // Byte 7 of an NSF header is the start song, counted from 1. It has to be set before the tune
    // is written below.
    tune[7] = char(startSong);
    const QString nsf = folder + QStringLiteral("/tone.nsf");
    const QString wav = folder + QStringLiteral("/tone.wav");
    QVERIFY(WriteFile(nsf, tune));

    // One second of steady tone and half a second of fade. The row's own arguments come after the
    // file name, so options are also taken there.
    const Result result =
        Run(QStringList{QStringLiteral("export"), QStringLiteral("--seconds"), QStringLiteral("1"),
                        QStringLiteral("--fade"), QStringLiteral("0.5"), QStringLiteral("--output"),
                        wav, nsf}
            + trackArgs);
    QVERIFY2(result.status == 0, result.err.constData());
    // The whole of standard output is one line: the word, the tune and the written file, with tabs
    // between.
    QCOMPARE(result.out, ("exported\t" + nsf + '\t' + wav + '\n').toUtf8());

    const Audio samples = ReadAudio(wav);
    QVERIFY(samples.ok);
    QCOMPARE(samples.rate, 44100);
    // The fade is added to the length, not taken out of it: 1 s + 0.5 s gives 66,150 frames.
    QCOMPARE(samples.frames, qint64(44100 * 1.5));
    // The steady part: the pitch within 1 %, and a tone, not silence.
    const double pitch = MeasurePitch(samples.left, 44100, 4410, 39690);
    QVERIFY2(std::abs(pitch / PulsePitch(expectedPeriod) - 1) < 0.01,
             qPrintable(QStringLiteral("pitch %1 Hz, expected %2 Hz")
                            .arg(pitch)
                            .arg(PulsePitch(expectedPeriod))));
    // Start and count are in frames: 4,410 + 39,690 = 44,100, so the window runs from 0.1 s to
    // exactly where the fade begins.
    const double level = Level(samples.left, 4410, 39690);
    QVERIFY2(level > 1000, qPrintable(QStringLiteral("level %1").arg(level)));
    // The fade: the last 50 ms are far quieter than the steady part.
    QVERIFY(Level(samples.left, samples.left.size() - 2205) < level / 10);
}

void TestExport::plays150SecondsAndFades8WhereTheFileGivesNoLength()
{
    const QString nsf = m_dir.path() + QStringLiteral("/long.nsf");
    const QString wav = m_dir.path() + QStringLiteral("/long.wav");
    QVERIFY(WriteFile(nsf, ToneNsf({253})));
    // Neither --seconds nor --fade is given, and a plain NSF header has no field for a length, so
    // both values are the program's defaults.
    const Result result = Run({QStringLiteral("export"), QStringLiteral("--output"), wav, nsf});
    QVERIFY2(result.status == 0, result.err.constData());
    const Audio samples = ReadAudio(wav);
    QVERIFY(samples.ok);
    // 150 s and 8 s of fade make 158 s, or 6,967,800 frames.
    QCOMPARE(samples.frames, qint64(158) * 44100);
    const size_t fadeStart = size_t(150) * 44100;
    // The last full second before the fade is the measure for the checks below. It must be loud
    // itself, or the upper limits taken from it would say nothing.
    const double steady = Level(samples.left, fadeStart - 44100, 44100);
    QVERIFY(steady > 1000);
    // Steady up to the fade, half way through it well down, then silent.
    QVERIFY(Level(samples.left, fadeStart - 4410, 4410) > steady * 0.9);
    // Four seconds into the eight of the fade, a tenth of a second is measured; the last check
    // takes the final 441 frames, 10 ms.
    QVERIFY(Level(samples.left, fadeStart + 4 * 44100, 4410) < steady * 0.5);
    QVERIFY(Level(samples.left, samples.left.size() - 441) < steady * 0.01);
}

void TestExport::allWritesOneFileATrackAndNeverReplacesOne()
{
    const QString folder = m_dir.path() + QStringLiteral("/all");
    const QString out = folder + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    const QString nsf = folder + QStringLiteral("/three.nsf");
    // The title holds characters no file name holds.
    const QList<int> periods{253, 126, 200};
    QVERIFY(WriteFile(nsf, ToneNsf(periods, "Tri/Tone: \"Best\"")));
    // The second run below changes the entry at index 3, the value of --seconds, so the order of
    // the first four entries matters.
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
    // The slash, the colon and the quotes are dropped without a substitute, and the track number
    // in front has two digits.
    const QStringList expected{QStringLiteral("01 TriTone Best.wav"),
                               QStringLiteral("02 TriTone Best.wav"),
                               QStringLiteral("03 TriTone Best.wav")};
    QCOMPARE(Names(out), expected);
    QCOMPARE(result.out.count('\n'), 3);
    // The files' bytes are kept so that the second run can be shown to have changed none of them.
    QList<QByteArray> written;
    for (int i = 0; i < 3; ++i) {
        written.append(ReadFile(out + QLatin1Char('/') + expected[i]));
        const Audio samples = ReadAudio(out + QLatin1Char('/') + expected[i]);
        QVERIFY(samples.ok);
        // Half a second without a fade: 0.5 * 44,100 = 22,050 frames.
        QCOMPARE(samples.frames, qint64(22050));
        const double pitch = MeasurePitch(samples.left, 44100, 2205);
        QVERIFY2(std::abs(pitch / PulsePitch(periods[i]) - 1) < 0.01,
                 qPrintable(QStringLiteral("track %1: %2 Hz").arg(i + 1).arg(pitch)));
    }

    // Again, with a different length: every name is taken, nothing changes.
    QStringList again = args;
    // With 1 s instead of 0.5 s a replaced file would differ in its bytes. The same length could
    // give the same file again and hide the replacement.
    again[3] = QStringLiteral("1");
    const Result second = Run(again);
    QCOMPARE(second.status, 1);
    // One message per track: a taken name does not stop the run from going on to the next track.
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
    // An empty m3u column means that the tune carries its track data itself and no list is written
    // beside it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("tune");
    QTest::addColumn<QByteArray>("m3u");
    const QList<int> periods{253, 126, 200};
    // Times are in milliseconds and a track lasts time plus fade: 1000 + 0, 1500 + 500 and 500 + 0
    // give 1 s, 2 s and 0.5 s. The play list counts from 0, so 1, 0, 2 means tracks 2, 1, 3. It
    // needs its explicit size of 3, as its zero byte would end a C string. The third label is
    // empty, so that track is named after the file's title.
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
    // The size of the program data is what follows the 128-byte header. It must be taken before
    // the chunks are appended, or it would count them as program data.
    const int program = int(nsf2.size()) - 128;
    // Byte 5 is the version. Bytes 0x7D to 0x7F hold the program data's size, lowest byte first; a
    // reader finds the chunks right behind that many bytes.
    nsf2[5] = 2;
    nsf2[0x7D] = char(program & 0xFF);
    nsf2[0x7E] = char((program >> 8) & 0xFF);
    nsf2[0x7F] = char(program >> 16);
    // The same labels, times, fades and play order as in the NSFe row, so both must give the same
    // files. NEND closes the chunks; the title comes from the header, so no auth chunk is needed.
    nsf2 += ChunkBytes("tlbl", NulTexts({"Opening", "Boss Fight", ""}))
            + ChunkBytes("time", Int32s({1000, 1500, 500}))
            + ChunkBytes("fade", Int32s({0, 500, 0}))
            + ChunkBytes("plst", QByteArray("\x01\x00\x02", 3)) + ChunkBytes("NEND", QByteArray());
    QTest::newRow("NSF2 chunks") << QStringLiteral("tones.nsf") << nsf2 << QByteArray();
    // A plain song number counts from 1 and one with a dollar sign from 0: 2 is the second song
    // and $0 the first. The lines stand in play order. Length and fade add up as in the other
    // rows, 0:01.5 and 0:00.5 to 2 s, and the third line leaves the title out.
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
    // The tag keeps the rows apart: two of them use the same file name, tones.nsf, and one row's
    // list must not lie beside the other's tune.
    const QString folder = m_dir.path() + QStringLiteral("/data-") + QTest::currentDataTag();
    const QString out = folder + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    const QString path = folder + QLatin1Char('/') + name;
    QVERIFY(WriteFile(path, tune));
    if (!m3u.isEmpty())
        QVERIFY(WriteFile(folder + QStringLiteral("/tones.m3u"), m3u));

    // No --seconds and no --fade, so the lengths checked below can come from nothing but the track
    // data.
    const Result result = Run({QStringLiteral("export"), QStringLiteral("--all"),
                               QStringLiteral("--output-dir"), out, path});
    QVERIFY2(result.status == 0, result.err.constData());
    // In play order: 2, 1, 3.
    QCOMPARE(result.out, ("exported\t" + path + '\t' + out + "/02 Boss Fight.wav\n" + "exported\t"
                          + path + '\t' + out + "/01 Opening.wav\n" + "exported\t" + path + '\t'
                          + out + "/03 Three Tones.wav\n")
                             .toUtf8());
    // Period and frames by song number. The frames include the fade: track 2 has 1.5 s + 0.5 s,
    // hence 2 * 44,100.
    const struct {
        const char* file;
        int period;
        qint64 frames;
    } expected[] = {{"01 Opening.wav", 253, 44100},
                    {"02 Boss Fight.wav", 126, 2 * 44100},
                    {"03 Three Tones.wav", 200, 44100 / 2}};
    for (const auto& track : expected) {
        const Audio samples = ReadAudio(out + QLatin1Char('/') + track.file);
        QVERIFY2(samples.ok, track.file);
        QCOMPARE(samples.frames, track.frames);
        // From 0.05 s to 0.3 s (2,205 + 11,025 = 13,230 frames), which lies inside even the
        // shortest track of 0.5 s.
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
    QCOMPARE(ReadAudio(one).frames, qint64(2 * 44100));
    const QString shorter = folder + QStringLiteral("/short.wav");
    QCOMPARE(Run({QStringLiteral("export"), QStringLiteral("--track"), QStringLiteral("2"),
                  QStringLiteral("--seconds"), QStringLiteral("0.25"), QStringLiteral("--output"),
                  shorter, path})
                 .status,
             0);
    // --seconds replaces the length alone. The track's own fade of 0.5 s stays, so 0.25 s becomes
    // 0.75 s, or 33,075 frames.
    QCOMPARE(ReadAudio(shorter).frames, qint64(0.75 * 44100));
}

void TestExport::unplayableFileFailsWithAReason_data()
{
    QTest::addColumn<QByteArray>("content");  // empty with isFolder: a folder
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QString>("reason");
    const QByteArray tone = ToneNsf({253});
    // Repeated to 420 bytes, more than the 128 of an NSF header, so the refusal is about what the
    // file holds and not about its being too short.
    QTest::newRow("not a tune") << QByteArray("plain text, no music\n").repeated(20) << false
                                << QStringLiteral("not an NSF");
    QTest::newRow("empty") << QByteArray() << false << QStringLiteral("not a tune");
    // The tune is cut inside its 128-byte header here, and exactly at the header's end in the next
    // row, which leaves a whole header with no program data.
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
    // For the folder row a folder takes the tune's name, so the path exists but cannot be read as
    // a file.
    if (isFolder)
        QVERIFY(QDir().mkpath(nsf));
    else
        QVERIFY(WriteFile(nsf, content));
    const QString wav = folder + QStringLiteral("/broken.wav");
    const Result result = Run({QStringLiteral("export"), QStringLiteral("--output"), wav, nsf});
    QCOMPARE(result.status, 1);
    // The message names the program and then the file, so that a run over several files tells
    // which one failed.
    QVERIFY2(result.err.startsWith(("chiplore-cli: " + nsf + ": ").toUtf8()), result.err);
    QVERIFY2(result.err.contains(reason.toUtf8()), result.err);
    QVERIFY(result.out.isEmpty());
    // Nothing left behind, not even a part of the file.
    QCOMPARE(Names(folder), isFolder ? QStringList() : QStringList{QStringLiteral("broken.nsf")});

    // The same tune through --all, which takes a folder for its output: the status and the reason
    // must be the same as for a single track.
    const Result all = Run({QStringLiteral("export"), QStringLiteral("--all"),
                            QStringLiteral("--output-dir"), folder, nsf});
    QCOMPARE(all.status, 1);
    QVERIFY2(all.err.contains(reason.toUtf8()), all.err);
}

void TestExport::warnsOfPartsLeftSilent()
{
    const QString nsf = m_dir.path() + QStringLiteral("/fds.nsf");
    const QString wav = m_dir.path() + QStringLiteral("/fds.wav");
    // The last argument is the header's set of extra sound chips: 0x02 is VRC7 and 0x04 is FDS.
    // Both are set, and one warning covers the two.
    QVERIFY(WriteFile(nsf, ToneNsf({253}, "Disk", 0x04 | 0x02)));
    const Result result = Run({QStringLiteral("export"), QStringLiteral("--seconds"),
                               QStringLiteral("0.5"), QStringLiteral("--output"), wav, nsf});
    // A warning is no failure: the status stays 0 and the file is written. Standard error is
    // compared as a whole, so a second message would fail the test.
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, ("chiplore-cli: warning: " + nsf
                          + ": the emulator has no FDS or VRC7 sound: those parts are silent\n")
                             .toUtf8());
    // The console's own channel plays all the same.
    QVERIFY(Level(ReadAudio(wav).left) > 1000);
}

// A missing output folder is made with the folders above it; a file in the
// way is no folder and stays as it is.
void TestExport::missingOutputFolderIsMadeAndAFileIsNoFolder()
{
    const QString nsf = m_dir.path() + QStringLiteral("/nowhere.nsf");
    QVERIFY(WriteFile(nsf, ToneNsf({253}, "Far")));
    // Three levels, none of which exists yet, so making the last one alone would not do.
    const QString deep = m_dir.path() + QStringLiteral("/made/on/demand");
    Result result =
        Run({QStringLiteral("export"), QStringLiteral("--all"), QStringLiteral("--seconds"),
             QStringLiteral("0.2"), QStringLiteral("--fade"), QStringLiteral("0"),
             QStringLiteral("--output-dir"), deep, nsf});
    QVERIFY2(result.status == 0, result.err.constData());
    QCOMPARE(Names(deep), QStringList{QStringLiteral("01 Far.wav")});

    const QString file = m_dir.path() + QStringLiteral("/a-file");
    QVERIFY(WriteFile(file, "mine"));
    // The file is given once as the output folder itself and once as the parent of one. In the
    // second case the folder is missing, but cannot be made below a file.
    for (const QString& folder : {file, file + QStringLiteral("/below")}) {
        result = Run({QStringLiteral("export"), QStringLiteral("--all"),
                      QStringLiteral("--output-dir"), folder, nsf});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains("is not a folder"), result.err);
        QCOMPARE(ReadFile(file), QByteArray("mine"));
    }
}

void TestExport::existingOutputIsKept()
{
    const QString nsf = m_dir.path() + QStringLiteral("/kept.nsf");
    const QString wav = m_dir.path() + QStringLiteral("/kept.wav");
    QVERIFY(WriteFile(nsf, ToneNsf({253})));
    // The content is no WAV data: that the name is taken is enough for a refusal, whatever the
    // file holds.
    QVERIFY(WriteFile(wav, "a recording of someone's own"));
    const Result result = Run({QStringLiteral("export"), QStringLiteral("--seconds"),
                               QStringLiteral("1"), QStringLiteral("--output"), wav, nsf});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("exists already"), result.err);
    QCOMPARE(ReadFile(wav), QByteArray("a recording of someone's own"));
}

namespace {

// The processes a process started, from /proc.
QList<qint64> ChildrenOf(qint64 pid)
{
    QList<qint64> children;
    // Linux lists children by the thread that started them, in /proc/<pid>/task/<tid>/children, so
    // the lists of all threads are joined. A process that has ended has no such folder and gives
    // an empty list.
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& thread : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QByteArray& child :
             ReadFile(task + "/" + thread + "/children").simplified().split(' '))
            if (!child.isEmpty())
                children.append(child.toLongLong());
    return children;
}

// Where a process's descriptor stands, -1 when it cannot be read (the
// process has ended).
qint64 PositionOf(qint64 pid, int fd)
{
    // The file has one field a line, such as "pos:" followed by a tab and the offset in bytes.
    // Cutting four characters and trimming leaves the number.
    const QByteArray info = ReadFile(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
    for (const QByteArray& line : info.split('\n'))
        if (line.startsWith("pos:"))
            return line.mid(4).trimmed().toLongLong();
    return -1;
}

}  // namespace

// A program killed while its helper writes a WAV file's samples (into the
// file the program opened, not through a pipe that would break) leaves
// no helper writing a day of samples into a file nobody has any more.
void TestExport::helperStopsWritingOnceTheProgramIsGone()
{
    // Without that right PositionOf() would give -1 all along, and the first loop below would wait
    // its 20 s without seeing the helper write.
    if (::geteuid() != 0)
        QSKIP("the helper is not dumpable: only root reads where its descriptors stand");
    const QString nsf = m_dir.path() + QStringLiteral("/killed-program.nsf");
    QVERIFY(WriteFile(nsf, ToneNsf({253})));
    // Not through Run(), which returns when the program has ended: this test needs it alive, and
    // its process id. A day of sound keeps it busy long enough to be killed at work.
    QProcess program;
    program.start(QStringLiteral(CHIPLORE_CLI),
                  {QStringLiteral("export"), QStringLiteral("--seconds"), QStringLiteral("86400"),
                   QStringLiteral("--output"), m_dir.path() + QStringLiteral("/killed-program.wav"),
                   nsf});
    QVERIFY(program.waitForStarted());
    qint64 helper = 0;
    QElapsedTimer clock;
    clock.start();
    // Waits until there is a child whose descriptor 3, the output file, has moved past 0. Killing
    // the program before the first samples are written would not test a helper at work. The loop
    // gives up after 20 s or when the program ends.
    while (program.state() == QProcess::Running && clock.elapsed() < 20000) {
        const QList<qint64> children = ChildrenOf(program.processId());
        // Set anew each round, so that a child that has gone meanwhile is not taken for the
        // helper.
        helper = children.isEmpty() ? 0 : children.first();
        if (helper != 0 && PositionOf(helper, 3) > 0)
            break;
        // Serves as the 5 ms pause and also lets QProcess notice that the program has ended. No
        // event loop runs here, so state() would stay at Running after a plain sleep.
        program.waitForFinished(5);
    }
    QVERIFY2(program.state() == QProcess::Running && helper != 0,
             program.readAllStandardError().constData());
    ::kill(pid_t(program.processId()), SIGKILL);
    // The position must be read after the program is surely gone; read sooner, it would leave out
    // samples written while the program still lived. The helper's id was taken before, as a dead
    // program's children can no longer be listed.
    QVERIFY(program.waitForFinished());
    const qint64 atTheEnd = PositionOf(helper, 3);
    // One block of samples may still go out; then the helper ends.
    constexpr qint64 Block = 8192 * 4;
    // The limit is two blocks, 65,536 bytes, past the position at the program's end. If the helper
    // has already ended, atTheEnd is -1, the loop below is skipped and both checks pass.
    qint64 furthest = atTheEnd;
    clock.restart();
    // Follows the helper until its position can no longer be read, which means it has ended, until
    // it passes the limit, or for 20 s at most.
    for (qint64 now = atTheEnd; now >= 0 && clock.elapsed() < 20000; now = PositionOf(helper, 3)) {
        furthest = std::max(furthest, now);
        if (furthest > atTheEnd + 2 * Block)
            break;
        QThread::msleep(5);
    }
    // Asked again because the loop may also have stopped at the limit or at the clock. The kill
    // has to come before the checks: a failed QVERIFY returns at once and would leave the helper
    // running.
    const bool ended = PositionOf(helper, 3) < 0;
    if (!ended)
        ::kill(pid_t(helper), SIGKILL);  // the fault: do not let it fill the disk
    QVERIFY2(furthest <= atTheEnd + 2 * Block,
             qPrintable(QStringLiteral("%1 bytes written after the program was gone")
                            .arg(furthest - atTheEnd)));
    // A helper that stops writing but stays alive passes the check above and fails here.
    QVERIFY(ended);
}

void TestExport::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    // No test here makes this file, and none is needed: what is wrong in each row is in the
    // arguments themselves.
    const QString nsf = QStringLiteral("x.nsf");
    QTest::newRow("no output") << QStringList{nsf};
    QTest::newRow("all without a folder") << QStringList{QStringLiteral("--all"), nsf};
    // Each option is valid by itself; --all and --track contradict each other.
    QTest::newRow("all with a track") << QStringList{
        QStringLiteral("--all"),        QStringLiteral("--track"), QStringLiteral("2"),
        QStringLiteral("--output-dir"), QStringLiteral("."),       nsf};
    QTest::newRow("track 0") << QStringList{QStringLiteral("--track"), QStringLiteral("0"),
                                            QStringLiteral("--output"), QStringLiteral("x.wav"),
                                            nsf};
    QTest::newRow("negative seconds")
        << QStringList{QStringLiteral("--seconds"), QStringLiteral("-1"),
                       QStringLiteral("--output"), QStringLiteral("x.wav"), nsf};
    // One output name cannot take the tracks of two tunes.
    QTest::newRow("two files, one output")
        << QStringList{QStringLiteral("--output"), QStringLiteral("x.wav"), nsf, nsf};
    QTest::newRow("a format it does not write")
        << QStringList{"--format", "aiff", "--output", "x.aiff", nsf};
    QTest::newRow("a name without --all")
        << QStringList{"--name", "%{track}", "--output", "x.wav", nsf};
    // The known field in front does not save the template: one unknown field refuses it as a
    // whole, before a file gets a wrong name.
    QTest::newRow("an unknown field in the name")
        << QStringList{"--all", "--name", "%{track} %{foo}", "--output-dir", ".", nsf};
    QTest::newRow("a brace left open")
        << QStringList{"--all", "--name", "%{track", "--output-dir", ".", nsf};
}

void TestExport::usageErrors()
{
    QFETCH(QStringList, args);
    const Result result = Run(QStringList{QStringLiteral("export")} + args);
    // Status 2 is for wrong arguments, apart from the 1 that other tests expect for a tune or an
    // output that cannot be used.
    QCOMPARE(result.status, 2);
    QVERIFY(result.err.contains("Try 'chiplore-cli --help'"));
}

// A tune whose tracks have titles and authors of their own, whose copyright
// names a year and whose ripper is known.
static QByteArray TaggedTune()
{
    return ToneNsfe(
        {253, 126},
        {ChunkBytes("auth", NulTexts({"Tone Quest", "Composer", "(C)1988 Maker", "Ripper Name"})),
         ChunkBytes("tlbl", NulTexts({"Opening", "Boss Fight"})),
         ChunkBytes("taut", NulTexts({"", "Guest"}))});
}

void TestExport::eachFormatReadsBackWithItsTags_data()
{
    QTest::addColumn<QStringList>("formatArgs");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("rate");
    // No --format at all: the ending of the output's name chooses the format.
    const QStringList byEnding;
    const auto byName = [](const char* name) {
        return QStringList{QStringLiteral("--format"), QLatin1String(name)};
    };
    QTest::newRow("wav") << byEnding << "t.wav" << int(SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 44100;
    QTest::newRow("flac") << byEnding << "t.flac" << int(SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
                          << 44100;
    QTest::newRow("ogg") << byEnding << "t.ogg" << int(SF_FORMAT_OGG | SF_FORMAT_VORBIS) << 44100;
    // The one row at another rate: Opus does not work at 44,100 Hz, so the file must be at 48,000.
    QTest::newRow("opus") << byEnding << "t.opus" << int(SF_FORMAT_OGG | SF_FORMAT_OPUS) << 48000;
    QTest::newRow("mp3") << byEnding << "t.mp3" << int(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)
                         << 44100;
    // --format wins over the name's ending.
    QTest::newRow("flac by --format")
        << byName("flac") << "t.audio" << int(SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << 44100;
    // An ending that names no format is no error; the file is written as WAV under the name given.
    QTest::newRow("no known ending: wav")
        << byEnding << "t.pcm" << int(SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 44100;
}

void TestExport::eachFormatReadsBackWithItsTags()
{
    QFETCH(QStringList, formatArgs);
    QFETCH(QString, file);
    QFETCH(int, format);
    QFETCH(int, rate);
    const QString folder = m_dir.path() + QStringLiteral("/format-") + QTest::currentDataTag();
    QVERIFY(QDir().mkpath(folder));
    const QString nsf = folder + QStringLiteral("/tagged.nsfe");
    QVERIFY(WriteFile(nsf, TaggedTune()));
    const QString output = folder + QLatin1Char('/') + file;
    const Result result =
        Run(QStringList{QStringLiteral("export"), QStringLiteral("--track"), QStringLiteral("2"),
                        QStringLiteral("--seconds"), QStringLiteral("1"), QStringLiteral("--fade"),
                        QStringLiteral("0.5"), QStringLiteral("--output"), output, nsf}
            + formatArgs);
    QVERIFY2(result.status == 0, result.err.constData());
    // Exactly the output and the tune, so no temporary file stays behind. The outer parentheses
    // keep the macro from splitting the list at its comma.
    QCOMPARE(Names(folder), (QStringList{file, QStringLiteral("tagged.nsfe")}));

    const Audio audio = ReadAudio(output);
    QVERIFY(audio.ok);
    QCOMPARE(audio.format, format);
    QCOMPARE(audio.rate, rate);
    // The length: exact where the format keeps it, within an encoder's
    // padding (at most a frame of 1,152 samples and its delay) where not.
    const qint64 frames = qint64(rate) * 3 / 2;
    // The expected length is 1.5 s at the format's own rate: 66,150 frames at 44,100 Hz and 72,000
    // at 48,000 Hz.
    QVERIFY2(std::abs(audio.frames - frames) <= 2500,
             qPrintable(QStringLiteral("%1 frames, expected %2").arg(audio.frames).arg(frames)));
    // The mask keeps the container type and drops the encoding. MP3 alone may use the tolerance
    // above; the other formats must match to the frame.
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG)
        QCOMPARE(audio.frames, frames);
    // Track 2's pitch in the steady part, and the fade at the end.
    const double pitch = MeasurePitch(audio.left, rate, size_t(rate) / 10, size_t(rate) * 8 / 10);
    QVERIFY2(
        std::abs(pitch / PulsePitch(126) - 1) < 0.01,
        qPrintable(QStringLiteral("pitch %1 Hz, expected %2 Hz").arg(pitch).arg(PulsePitch(126))));
    // The window scales with the rate and runs from 0.1 s to 0.9 s. It ends 0.1 s before the fade,
    // so a small shift by an encoder's delay does not bring the fade into it.
    const double level = Level(audio.left, size_t(rate) / 10, size_t(rate) * 8 / 10);
    QVERIFY(level > 1000);
    QVERIFY(Level(audio.left, audio.left.size() - size_t(rate) / 20) < level / 10);

    QCOMPARE(audio.title, QStringLiteral("Boss Fight"));
    QCOMPARE(audio.artist, QStringLiteral("Guest"));
    // Every format here keeps all six tags.
    QCOMPARE(audio.album, QStringLiteral("Tone Quest"));
    // The track's number and the count of tracks in the file.
    QCOMPARE(audio.track, QStringLiteral("2/2"));
    QCOMPARE(audio.date, QStringLiteral("1988"));
    QCOMPARE(audio.comment, QStringLiteral("Ripped by Ripper Name"));
}

// A track with no title or author of its own takes the file's; a copyright
// without a year and no ripper give no date and no comment.
void TestExport::tagsFallBackToTheFile()
{
    const QString folder = m_dir.path() + QStringLiteral("/fallback");
    QVERIFY(QDir().mkpath(folder));
    const QString nsf = folder + QStringLiteral("/plain.nsf");
    // The tune has a title but no track data, so the title has to serve for both the track and the
    // album below.
    QVERIFY(WriteFile(nsf, ToneNsf({253, 200}, "Plain Game")));
    const QString flac = folder + QStringLiteral("/one.flac");
    const Result result = Run({QStringLiteral("export"), QStringLiteral("--track"),
                               QStringLiteral("2"), QStringLiteral("--seconds"),
                               QStringLiteral("0.2"), QStringLiteral("--output"), flac, nsf});
    QVERIFY2(result.status == 0, result.err.constData());
    const Audio audio = ReadAudio(flac);
    QCOMPARE(audio.title, QStringLiteral("Plain Game"));
    QCOMPARE(audio.album, QStringLiteral("Plain Game"));
    QCOMPARE(audio.track, QStringLiteral("2/2"));
    QVERIFY(audio.date.isEmpty());
    QVERIFY(audio.comment.isEmpty());
}

// Two games whose tracks would take the same names: each file's tracks go
// into a folder named after it, and neither is skipped.
void TestExport::severalFilesGoIntoAFolderEach()
{
    const QString folder = m_dir.path() + QStringLiteral("/two-games");
    const QString out = folder + QStringLiteral("/out");
    // The folder out is not made here; the export has to make it along with the two folders
    // inside.
    QVERIFY(QDir().mkpath(folder));
    const QString first = folder + QStringLiteral("/Game One.nsf");
    const QString second = folder + QStringLiteral("/Game Two.nsfe");
    // Both tunes have the title "Title" and two songs, so their track names are the same and would
    // collide in one folder.
    QVERIFY(WriteFile(first, ToneNsf({253, 126}, "Title")));
    QVERIFY(WriteFile(second,
                      ToneNsfe({200, 126}, {ChunkBytes("auth", NulTexts({"Title", "", "", ""}))})));
    const Result result =
        Run({QStringLiteral("export"), QStringLiteral("--all"), QStringLiteral("--format"),
             QStringLiteral("flac"), QStringLiteral("--seconds"), QStringLiteral("0.3"),
             QStringLiteral("--fade"), QStringLiteral("0"), QStringLiteral("--output-dir"), out,
             first, second});
    QVERIFY2(result.status == 0, result.err.constData());
    // Lists folders as well as files, so a track written beside the two folders would show up. A
    // folder's name is the file's without its ending.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("Game One"), QStringLiteral("Game Two")}));
    const QStringList names{QStringLiteral("01 Title.flac"), QStringLiteral("02 Title.flac")};
    QCOMPARE(Names(out + QStringLiteral("/Game One")), names);
    QCOMPARE(Names(out + QStringLiteral("/Game Two")), names);
    // The first song has period 253 in one tune and 200 in the other, so the pitch shows that this
    // folder holds the second tune's music and not a copy of the first's.
    const double pitch =
        MeasurePitch(ReadAudio(out + QStringLiteral("/Game Two/01 Title.flac")).left, 44100, 2205);
    QVERIFY(std::abs(pitch / PulsePitch(200) - 1) < 0.01);
}

void TestExport::nameTemplate_data()
{
    QTest::addColumn<QString>("nameTemplate");
    QTest::addColumn<QStringList>("names");
    // The null string is the sign for passing no --name at all; see the isNull() check in the
    // test.
    QTest::newRow("default") << QString() << QStringList{"01 Opening.wav", "02 Boss Fight.wav"};
    // A plain %{track} is not padded, unlike the number in the default name: 1, not 01.
    QTest::newRow("fields") << "%{track} of %{count} - %{tracktitle} (%{trackauthor})"
                            << QStringList{"1 of 2 - Opening (Composer).wav",
                                           "2 of 2 - Boss Fight (Guest).wav"};
    QTest::newRow("the file's fields, padding, case")
        << "%{title.upper} %{year} %{track.3} %{tracktitle.lower}"
        << QStringList{"TONE QUEST 1988 001 opening.wav", "TONE QUEST 1988 002 boss fight.wav"};
    // Quoted texts inside the braces go around the field's value: ' [' and ']' around the ripper
    // give " [Ripper Name]".
    QTest::newRow("conditional part")
        << "%{tracktitle}%{' ['ripper']'}"
        << QStringList{"Boss Fight [Ripper Name].wav", "Opening [Ripper Name].wav"};
    // A slash would make a folder, a dot in front a hidden file.
    QTest::newRow("no folders, nothing hidden")
        << ".%{title}/%{track}" << QStringList{"Tone Quest1.wav", "Tone Quest2.wav"};
    // All three characters are dropped from names, which would leave nothing in front of the
    // ending; the padded track number steps in, so the two tracks still get different names.
    QTest::newRow("nothing left: the number") << "<|>" << QStringList{"01.wav", "02.wav"};
}

void TestExport::nameTemplate()
{
    QFETCH(QString, nameTemplate);
    QFETCH(QStringList, names);
    const QString folder = m_dir.path() + QStringLiteral("/names-") + QTest::currentDataTag();
    QVERIFY(QDir().mkpath(folder));
    const QString nsf = folder + QStringLiteral("/tagged.nsfe");
    QVERIFY(WriteFile(nsf, TaggedTune()));
    QStringList args{QStringLiteral("export"),
                     QStringLiteral("--all"),
                     QStringLiteral("--seconds"),
                     QStringLiteral("0.1"),
                     QStringLiteral("--fade"),
                     QStringLiteral("0"),
                     QStringLiteral("--output-dir"),
                     folder + QStringLiteral("/out"),
                     nsf};
    if (!nameTemplate.isNull())
        args << QStringLiteral("--name") << nameTemplate;
    const Result result = Run(args);
    QVERIFY2(result.status == 0, result.err.constData());
    // Names() returns the files sorted, so the expected names are sorted as well and a row may
    // list them in any order.
    names.sort();
    QCOMPARE(Names(folder + QStringLiteral("/out")), names);
}

void TestExport::muteAndSoloVoices_data()
{
    // The column sounds matters in rows with status 0; the test returns before using it in the
    // others.
    QTest::addColumn<QStringList>("voiceArgs");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sounds");
    QTest::newRow("all voices") << QStringList() << 0 << true;
    QTest::newRow("first muted") << QStringList{"--mute", "1"} << 0 << false;
    QTest::newRow("others muted") << QStringList{"--mute", "2,3,4,5"} << 0 << true;
    QTest::newRow("first alone") << QStringList{"--solo", "1"} << 0 << true;
    QTest::newRow("triangle alone") << QStringList{"--solo", "3"} << 0 << false;
    // A well-formed number that this tune has no voice for fails with 1, like other trouble with a
    // tune. The two rows after it are wrong whatever the tune is, and give 2.
    QTest::newRow("a voice it lacks") << QStringList{"--mute", "9"} << 1 << false;
    QTest::newRow("not a number") << QStringList{"--mute", "square"} << 2 << false;
    QTest::newRow("both") << QStringList{"--mute", "1", "--solo", "2"} << 2 << false;
}

// The tone tune sounds on the first square voice alone.
void TestExport::muteAndSoloVoices()
{
    QFETCH(QStringList, voiceArgs);
    QFETCH(int, status);
    QFETCH(bool, sounds);
    const QString folder = m_dir.path() + QStringLiteral("/voices-") + QTest::currentDataTag();
    QVERIFY(QDir().mkpath(folder));
    const QString nsf = folder + QStringLiteral("/tone.nsf");
    QVERIFY(WriteFile(nsf, ToneNsf({253})));
    const QString wav = folder + QStringLiteral("/tone.wav");
    const Result result = Run(QStringList{QStringLiteral("export"), QStringLiteral("--seconds"),
                                          QStringLiteral("0.5"), QStringLiteral("--fade"),
                                          QStringLiteral("0"), QStringLiteral("--output"), wav, nsf}
                              + voiceArgs);
    QCOMPARE(result.status, status);
    // A refused voice must leave no output file and must say why on standard error.
    if (status != 0) {
        QVERIFY(!QFile::exists(wav));
        QVERIFY(!result.err.isEmpty());
        return;
    }
    // Measured from 50 ms on to the end. Silence is a level below 10 rather than exactly 0, far
    // from the 1000 that a sounding voice must pass.
    const double level = Level(ReadAudio(wav).left, 2205);
    QVERIFY2(sounds ? level > 1000 : level < 10, qPrintable(QString::number(level)));
}

// Runs the slots with a QCoreApplication, so no display is needed. The .moc file after it is
// needed because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
