// The player's helper process: what it gives up before the emulator runs,
// how the program takes a helper that is not the one it knows, and a WAV
// export, whose samples the helper writes into the file itself.

#include "common/filesystem.h"
#include "common/paths.h"
#include "nsf/metadata.h"
#include "play/audioexport.h"
#include "play/playhelper.h"
#include "support/mounts.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

// Runs the player's helper as a real child process and checks it from outside, through /proc, its
// pipes and the files it leaves. Some tests drive a HelperRun step by step: Start, read the head,
// Go when a file is to be written, read to the end, Finish. Others go through ReadTuneInfo,
// RenderTrack or ExportTrack and judge the result, the reason and the folder's contents. Where the
// helper must misbehave, a shell script takes its place through SetPlayHelperProgram, a setting of
// the whole process that has to be put back before a check can leave the test.
class TestPlayHelper : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order they are declared. One whose name ends in _data is not
    // a test itself but fills the table of rows for the test of the same name.
    void rendersWithNoRightsItDoesNotNeed();
    void aStrangeProgramIsNoPlayer_data();
    void aStrangeProgramIsNoPlayer();
    void tellsAboutTheTune();
    void writesIntoItsFileUpToTheTrack_data();
    void writesIntoItsFileUpToTheTrack();
    void wavExportIsTheSamplesAsLibsndfileWritesThem_data();
    void wavExportIsTheSamplesAsLibsndfileWritesThem();
    void wavExportThatCannotBeWrittenLeavesNothing();
    void stoppedWavExportLeavesNothing();
    void wavExportTakesOnlyWhatTheHeadPromised_data();
    void wavExportTakesOnlyWhatTheHeadPromised();

private:
    // Shared by the tests and removed with the object. Files stay in it from one test to the next,
    // so a test that counts what is left in a folder makes a folder of its own.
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
            // State S is a process asleep, here in a write to the full pipe. A short wait earlier
            // in its start would look the same, so the pause after this gives the helper time to
            // settle before its status is read for the checks.
            return ReadFile(proc + QStringLiteral("/status")).contains("State:\tS")
                   && ReadFile(proc + QStringLiteral("/limits")).contains("Max open files");
        },
        10000));
    QTest::qWait(200);
    const QByteArray status = ReadFile(proc + QStringLiteral("/status"));
    // Once set, this flag cannot be cleared, and it is inherited through fork and exec: a
    // set-user-ID program started from the helper would gain nothing.
    QVERIFY2(status.contains("NoNewPrivs:\t1"), status.constData());
#if !defined(__SANITIZE_ADDRESS__)
    // Mode 2 is a system-call filter; mode 1 would be the strict mode and 0 none. Builds with
    // AddressSanitizer leave the check out.
    QVERIFY2(status.contains("Seccomp:\t2"), status.constData());
#endif
    const QByteArray limits = ReadFile(proc + QStringLiteral("/limits"));
    auto limit = [&limits](const char* name) {
        // A row of /proc limits has the name padded to 25 characters and a space, so the values
        // begin at 26. Of "0   0   files" the first word is the soft limit, the one in force.
        for (const QByteArray& line : limits.split('\n'))
            if (line.startsWith(name))
                return line.mid(26).simplified().split(' ').value(0);
        return QByteArray();
    };
    // A limit of 0 stops new descriptors from being made but leaves open ones usable, so the pipes
    // go on working.
    QCOMPARE(limit("Max open files"), QByteArray("0"));
    // This limit holds for regular files and not for pipes, so samples can still be sent with it
    // at 0.
    QCOMPARE(limit("Max file size"), QByteArray("0"));
    QCOMPARE(limit("Max core file size"), QByteArray("0"));
    QVERIFY(limit("Max cpu time") != "unlimited");
    // The entries are links to pipes, which QDir counts as neither files nor folders; without
    // QDir::System they would be missing from the list.
    const QStringList fds = QDir(proc + QStringLiteral("/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    // Standard input, 0, must be closed as well, not merely unused.
    QCOMPARE(fds, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // The helper is blocked in a write, so it is ended here and what the pipe still holds is read
    // out. Ended on purpose with no reason given, the run must not come back from Finish as a
    // failure.
    run.Kill(QString());
    char buffer[65536];
    while (run.ReadWaiting(buffer, sizeof buffer, 5000) > 0) {}
    QVERIFY(run.Finish().isEmpty());
}

// The rows cover the ways a program can fail to be the helper: wrong words, no words, an error of
// its own and death by a signal. Each must give its own reason.
void TestPlayHelper::aStrangeProgramIsNoPlayer_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("reason");
    // The empty line matters: it is what ends a head, so the output is a finished head with the
    // wrong words and not one cut short.
    QTest::newRow("another program's output")
        << QByteArray("#!/bin/sh\necho hello\necho\n")
        << QStringLiteral("the player program is not the one this program knows");
    // Exit status 0 is not enough for success when no head came.
    QTest::newRow("nothing") << QByteArray("#!/bin/sh\nexit 0\n")
                             << QStringLiteral("the player sent no head");
    // What the program wrote to its error output becomes the reason, without the line end that
    // echo adds.
    QTest::newRow("a failure, said") << QByteArray("#!/bin/sh\necho 'it is broken' >&2\nexit 1\n")
                                     << QStringLiteral("it is broken");
    // The shell sends the signal to itself, $$ being its own process number, so the program that
    // was started is the one that dies.
    QTest::newRow("a crash") << QByteArray("#!/bin/sh\nkill -SEGV $$\n")
                             << QStringLiteral("the emulator crashed (Segmentation fault)");
}

void TestPlayHelper::aStrangeProgramIsNoPlayer()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, reason);
    const QString standIn = m_dir.path() + QStringLiteral("/stand-in");
    // The rows share one file name, so the script of the row before is removed first. The new file
    // then needs the owner's execute right, or it could not be started at all.
    QFile::remove(standIn);
    QVERIFY(WriteFile(standIn, script));
    QVERIFY(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString tune = m_dir.path() + QStringLiteral("/tone.nsf");
    QVERIFY(WriteFile(tune, ToneNsf({253})));
    SetPlayHelperProgram(standIn);
    TuneInfo info;
    QString why;
    const bool read = ReadTuneInfo(QFile::encodeName(tune), info, why);
    // Put back before the checks, since a failing QVERIFY returns at once and would leave the
    // later tests running the script.
    SetPlayHelperProgram(QString());
    QVERIFY(!read);
    QCOMPARE(why, reason);
}

void TestPlayHelper::tellsAboutTheTune()
{
    const QString tune = m_dir.path() + QStringLiteral("/three.nsf");
    // The last argument is the NSF header's set of expansion chips: 0x02 is the VRC7 and 0x20 the
    // Sunsoft 5B. Naming one that plays and one that does not shows that silentChips lists just
    // the latter.
    QByteArray bytes = ToneNsf({253, 126, 200}, "Three Tones", 0x02 | 0x20);
    // Byte 7 of an NSF header is the starting song, counted from 1. Track 3 differs from the usual
    // 1, so a reader that ignored the byte would be noticed.
    bytes[7] = 3;
    QVERIFY(WriteFile(tune, bytes));
    TuneInfo info;
    QString why;
    QVERIFY2(ReadTuneInfo(QFile::encodeName(tune), info, why), qPrintable(why));
    QCOMPARE(info.trackCount, 3);
    QCOMPARE(info.startTrack, 3);
    QCOMPARE(info.game, QStringLiteral("Three Tones"));
    QCOMPARE(info.silentChips, QStringList{QStringLiteral("VRC7")});  // Sunsoft 5B plays
    QCOMPARE(info.tracks.size(), 3);
    // The list counts from 0 and the track numbers from 1, so index 1 holds track 2. Its length is
    // -1, for not known, as a plain NSF header has no place for track times.
    QCOMPARE(info.tracks[1].number, 2);
    QCOMPARE(info.tracks[1].lengthMs, -1);
}

namespace {

// The text of one of the helper's limits ("Max file size") in /proc.
QByteArray LimitOf(const QString& proc, const char* name)
{
    for (const QByteArray& line : ReadFile(proc + QStringLiteral("/limits")).split('\n'))
        if (line.startsWith(name))
            return line.mid(26).simplified().split(' ').value(0);
    // Empty when no row has that name; a caller that turns the text into a number then sees the
    // conversion fail.
    return QByteArray();
}

// Reads the helper's head; false when it does not come.
bool ReadHead(HelperRun& run, TuneInfo& info)
{
    HeadParser head;
    char buffer[4096];
    // The head may come in pieces, and the parser keeps what it has been fed. Bytes it leaves in
    // data lie past the head; a helper waiting for its word must not have sent any, so they count
    // as failure, as do an error, an early end and a wait that runs out.
    while (!head.Complete()) {
        const qint64 got = run.ReadWaiting(buffer, sizeof buffer, 10000);
        if (got <= 0)
            return false;
        QByteArray data(buffer, got);
        head.Feed(data);
        if (!data.isEmpty() || !head.Error().isEmpty())
            return false;
    }
    info = head.Info();
    return true;
}

// Names in a folder, hidden ones included.
QStringList NamesIn(const QString& folder)
{
    // Hidden files are included so that a temporary file with a leading dot would show up as a
    // leftover. Folders are not listed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

// Told to write into a file, the helper holds that file and the program's
// word to begin beside its pipes, and nothing else, before it begins; the
// file may grow by the track's samples from where the program left it,
// plus the room a header takes, and no further.
void TestPlayHelper::writesIntoItsFileUpToTheTrack_data()
{
    QTest::addColumn<int>("lengthMs");  // -1: not given, so the NSF file's 2:30 and 8 s
    QTest::addColumn<bool>("go");
    QTest::addColumn<qint64>("pastLimit");  // where the samples begin, against the limit
    QTest::addColumn<QString>("reason");
    QTest::newRow("ending at the limit") << 1000 << true << qint64(0) << QString();
    QTest::newRow("no length given, ending at the limit") << -1 << true << qint64(0) << QString();
    // Four bytes are one frame, so the last frame no longer fits. Linux also sends SIGXFSZ for
    // such a write, which ends a process by default; the helper has to survive that and report
    // EFBIG.
    QTest::newRow("four bytes past it") << 1000 << true << qint64(4)
                                        << QStringLiteral("the samples could not be written: ")
                                               + QString::fromLocal8Bit(strerror(EFBIG));
    QTest::newRow("never told to begin") << 1000 << false << qint64(0) << QString();
}

void TestPlayHelper::writesIntoItsFileUpToTheTrack()
{
    QFETCH(int, lengthMs);
    QFETCH(bool, go);
    QFETCH(qint64, pastLimit);
    QFETCH(QString, reason);
    const QString tune = m_dir.path() + QStringLiteral("/limit.nsf");
    QVERIFY(WriteFile(tune, ToneNsf({253})));
    const QString out = m_dir.path() + QStringLiteral("/limit.raw");
    QFile::remove(out);
    // The descriptor is closed on exec, so the helper can have the file just by being handed it
    // through Start. Created new, the file begins empty, which the size checks at the end rely on.
    const int fd =
        ::open(QFile::encodeName(out).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    RenderRequest request;
    request.lengthMs = lengthMs;
    // A fade is played after the length and adds to it, so it is 0 where a length is given, to
    // keep the byte count plain. For no length the count is 150 s and 8 s, 158 in all. At 44,100
    // frames a second of 4 bytes, 1000 ms make 176,400 bytes and 158 s make 27,871,200. Lengths in
    // the table must be whole seconds.
    request.fadeMs = lengthMs < 0 ? -1 : 0;
    const qint64 bytes =
        qint64(PlaySampleRate) * PlayFrameBytes * (lengthMs < 0 ? 158 : lengthMs / 1000);
    HelperRun run;
    QString why;
    QVERIFY2(run.Start(QFile::encodeName(tune), &request, why, fd), qPrintable(why));
    TuneInfo info;
    // Once the head has come the helper waits for Go, so its descriptors and limits hold still
    // while they are read.
    QVERIFY(ReadHead(run, info));

    const QString proc = QStringLiteral("/proc/%1").arg(run.Pid());
    const QStringList fds = QDir(proc + QStringLiteral("/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    QCOMPARE(fds, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                               QStringLiteral("4")}));
    // /proc gives the path with its links resolved, so the expected one is made canonical too; the
    // temporary folder may itself lie behind a link.
    QCOMPARE(QFile::symLinkTarget(proc + QStringLiteral("/fd/3")),
             QFileInfo(out).canonicalFilePath());
    const QByteArray status = ReadFile(proc + QStringLiteral("/status"));
    QVERIFY2(status.contains("NoNewPrivs:\t1"), status.constData());
#if !defined(__SANITIZE_ADDRESS__)
    QVERIFY2(status.contains("Seccomp:\t2"), status.constData());
#endif
    QCOMPARE(LimitOf(proc, "Max open files"), QByteArray("0"));
    bool isNumber = false;
    const qint64 limit = LimitOf(proc, "Max file size").toLongLong(&isNumber);
    // "unlimited" or a missing row fails here instead of passing on as 0.
    QVERIFY2(isNumber, LimitOf(proc, "Max file size").constData());
    // The limit counts from the start of the file, so it has to exceed the samples to leave room
    // for a header, but by 1 MiB at most.
    QVERIFY2(limit > bytes && limit - bytes <= (1 << 20), qPrintable(QString::number(limit)));

    // The helper's descriptor shares its file offset with fd, so seeking here moves where the
    // helper will write. Starting at limit - bytes, the last sample ends exactly at the limit; 4
    // more puts one frame past it. The seek must come before Go, or samples could already be
    // written at the old place.
    const qint64 start = limit - bytes + pastLimit;
    QCOMPARE(qint64(::lseek(fd, start, SEEK_SET)), start);
    // Without the word, Finish ends the wait for it.
    if (go) {
        QVERIFY(run.Go());
        char buffer[4096];
        // The samples go into the file, so this loop mostly waits: the pipe's end tells that the
        // helper has finished.
        while (run.ReadWaiting(buffer, sizeof buffer, 10000) > 0) {}
    }
    QCOMPARE(run.Finish(), reason);
    // The error number is kept apart from the text, so a caller can tell the cause without reading
    // the reason.
    QCOMPARE(run.WriteError(), reason.isEmpty() ? 0 : EFBIG);
    struct stat file {};
    QCOMPARE(::fstat(fd, &file), 0);
    ::close(fd);
    // Seeking alone does not lengthen a file, so without Go it is still empty. After a full write
    // the size counts the gap before the samples too, hence the whole limit. A refused write may
    // have stored a part, so there just the upper bound is sure.
    if (!go)
        QCOMPARE(qint64(file.st_size), qint64(0));
    else if (reason.isEmpty())
        QCOMPARE(qint64(file.st_size), limit);
    else
        QVERIFY(qint64(file.st_size) <= limit);
}

// A WAV file the helper's samples went into directly holds, to the byte,
// what libsndfile writes of the same samples and tags.
void TestPlayHelper::wavExportIsTheSamplesAsLibsndfileWritesThem_data()
{
    QTest::addColumn<int>("lengthMs");
    QTest::addColumn<int>("fadeMs");
    QTest::addColumn<int>("fromMs");
    QTest::addColumn<bool>("givenTags");
    QTest::newRow("the whole track, the tune's tags") << 2000 << 500 << 0 << false;
    // 2000 + 500 - 1250 leaves 1250 ms, at 44,100 Hz 55,125 frames or 220,500 bytes. The start
    // lies inside the full-volume part, so the fade is still heard whole.
    QTest::newRow("from a point in it") << 2000 << 500 << 1250 << false;
    QTest::newRow("tags given") << 1000 << 0 << 0 << true;
    QTest::newRow("no samples at all") << 0 << 0 << 0 << false;
}

void TestPlayHelper::wavExportIsTheSamplesAsLibsndfileWritesThem()
{
    QFETCH(int, lengthMs);
    QFETCH(int, fadeMs);
    QFETCH(int, fromMs);
    QFETCH(bool, givenTags);
    // The name is made of three of the row's values, and they have to differ between rows: a
    // shared folder would hold the files of the row before.
    const QString folder = m_dir.path() + QStringLiteral("/same-") + QString::number(lengthMs)
                           + QLatin1Char('-') + QString::number(fromMs) + QLatin1Char('-')
                           + QString::number(givenTags);
    QVERIFY(QDir().mkpath(folder));
    const QByteArray tune = QFile::encodeName(folder + QStringLiteral("/busy.nsf"));
    QVERIFY(WriteFileAt(tune, BusyNsf()));
    RenderRequest request;
    request.lengthMs = lengthMs;
    request.fadeMs = fadeMs;
    request.fromMs = fromMs;

    // The samples through the pipe, and libsndfile's own WAV file of them.
    QByteArray samples;
    TuneInfo piped;
    QString why;
    QVERIFY2(RenderTrack(
                 tune, request, piped,
                 [&samples](const char* data, qint64 size) {
                     samples.append(data, size);
                     return true;
                 },
                 why),
             qPrintable(why));
    // These are the tags ExportTrack must arrive at by itself when it is given none, from the same
    // tune and no metadata of the file.
    ExportTags tags = TagsFor(FileMetadata(), piped, piped.playTrack);
    if (givenTags)
        tags = {QStringLiteral("Títle"), QStringLiteral("Artist"),
                QStringLiteral("Album"), QStringLiteral("1/1"),
                QStringLiteral("1987"),  QStringLiteral("Ripped by someone")};
    const QByteArray reference = QFile::encodeName(folder + QStringLiteral("/reference.wav"));
    {
        SF_INFO format{};
        format.samplerate = piped.playRate;
        format.channels = 2;
        format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(reference.constData(), SFM_WRITE, &format);
        QVERIFY(file);
        const std::pair<int, const QString*> strings[] = {
            {SF_STR_TITLE, &tags.title}, {SF_STR_ARTIST, &tags.artist},
            {SF_STR_ALBUM, &tags.album}, {SF_STR_TRACKNUMBER, &tags.track},
            {SF_STR_DATE, &tags.date},   {SF_STR_COMMENT, &tags.comment},
        };
        // The strings are set before any samples, so libsndfile puts them in the header ahead of
        // the data. An empty tag is left out, and the export must leave it out as well to match.
        for (const auto& [kind, text] : strings)
            if (!text->isEmpty())
                sf_set_string(file, kind, text->toUtf8().constData());
        const sf_count_t frames = samples.size() / PlayFrameBytes;
        QCOMPARE(sf_writef_short(file, reinterpret_cast<const short*>(samples.constData()), frames),
                 frames);
        // Closing writes the final sizes into the header, so the reference can be read only after
        // this.
        QCOMPARE(sf_close(file), 0);
    }
    // Dividing by 1000 before multiplying by the frame size keeps the result a whole number of
    // frames.
    QCOMPARE(samples.size(),
             qint64(lengthMs + fadeMs - fromMs) * PlaySampleRate / 1000 * PlayFrameBytes);

    ExportEncoding encoding;
    if (givenTags)
        encoding.tags = tags;
    const QByteArray output = QFile::encodeName(folder + QStringLiteral("/export.wav"));
    TuneInfo info;
    QVERIFY2(ExportTrack(tune, request, encoding, output, RealFileSystem(), info, why),
             qPrintable(why));
    const QByteArray written = ReadFileAt(output);
    const QByteArray expected = ReadFileAt(reference);
    QCOMPARE(written.size(), expected.size());
    // The RIFF chunk's size is the file's less its first 8 bytes, also where
    // there are no samples, which libsndfile sizes by its first header.
    const quint32 riff = quint32(written.size() - 8);
    // The size is stored lowest byte first: a file of 300 bytes gives 292, which is 0x124, so the
    // bytes 24 01 00 00.
    QCOMPARE(written.left(8), QByteArray("RIFF") + char(riff) + char(riff >> 8) + char(riff >> 16)
                                  + char(riff >> 24));
    QVERIFY(written.mid(8) == expected.mid(8));
    // The exact list also shows that the export left no temporary file beside its output.
    QCOMPARE(NamesIn(folder), (QStringList{QStringLiteral("busy.nsf"), QStringLiteral("export.wav"),
                                           QStringLiteral("reference.wav")}));
}

// A file system that fills up half way: the reason, and no file left.
void TestPlayHelper::wavExportThatCannotBeWrittenLeavesNothing()
{
    // Mounting may not be possible where the tests run; the test is then skipped with the reason
    // and does not fail.
    LoopImage disk(QStringLiteral("tmpfs"), 1);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.skipReason()));
    const QByteArray tune = QFile::encodeName(m_dir.path() + QStringLiteral("/full.nsf"));
    QVERIFY(WriteFileAt(tune, ToneNsf({253})));
    const QByteArray output = disk.folder() + "/full.wav";
    RenderRequest request;
    // Ten seconds at 44,100 Hz are 1,764,000 bytes. The tune lies outside the small disk, so an
    // empty folder there is the right result.
    request.lengthMs = 10000;
    TuneInfo info;
    QString why;
    QVERIFY(!ExportTrack(tune, request, ExportEncoding(), output, RealFileSystem(), info, why));
    QCOMPARE(why, QStringLiteral("'%1' cannot be written: %2")
                      .arg(DisplayName(output), QString::fromLocal8Bit(strerror(ENOSPC))));
    QCOMPARE(NamesIn(QFile::decodeName(disk.folder())), QStringList());
}

// Stopped while the helper writes: no error, and no file left.
void TestPlayHelper::stoppedWavExportLeavesNothing()
{
    const QString folder = m_dir.path() + QStringLiteral("/stopped");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray tune = QFile::encodeName(m_dir.path() + QStringLiteral("/long.nsf"));
    QVERIFY(WriteFileAt(tune, BusyNsf()));
    RenderRequest request;
    request.lengthMs = 20 * 60 * 1000;  // long enough to be stopped half way
    int asked = 0;
    TuneInfo info;
    // Filled beforehand, so that an empty reason afterwards proves ExportTrack cleared it: being
    // stopped is not an error to show.
    QString why = QStringLiteral("not asked");
    // The first question is answered with no and the second with stop. The count of exactly 2
    // shows that the export asks while it runs and does not ask again once told to stop.
    QVERIFY(!ExportTrack(tune, request, ExportEncoding(),
                         QFile::encodeName(folder + QStringLiteral("/long.wav")), RealFileSystem(),
                         info, why, [&asked] { return ++asked == 2; }));
    QCOMPARE(asked, 2);
    QCOMPARE(why, QString());
    QCOMPARE(NamesIn(folder), QStringList());
}

// A helper that writes more or less into the file than its head promised,
// or sends samples down the pipe: the export fails and leaves no file.
void TestPlayHelper::wavExportTakesOnlyWhatTheHeadPromised_data()
{
    QTest::addColumn<QByteArray>("samples");  // what the stand-in does after the word to begin
    QTest::addColumn<QString>("reason");      // %1: the output's name
    // 10 ms at 44,100 Hz: 441 frames, 1,764 bytes.
    QTest::newRow("all of it") << QByteArray("head -c 1764 /dev/zero >&3") << QString();
    // One frame too many, 1,768 bytes, must be noticed although the helper ends without an error;
    // one too few likewise in the next row.
    QTest::newRow("four bytes more")
        << QByteArray("head -c 1768 /dev/zero >&3")
        << QStringLiteral("'%1' cannot be written: the player sent more than it said");
    QTest::newRow("four bytes less")
        << QByteArray("head -c 1760 /dev/zero >&3")
        << QStringLiteral("the player ended before the end of the track");
    // The amount is right but goes to standard output. With the samples meant for the file, bytes
    // after the head on the pipe are more than was promised, whatever their number.
    QTest::newRow("into the pipe")
        << QByteArray("head -c 1764 /dev/zero")
        << QStringLiteral("'%1' cannot be written: the player sent more than it said");
}

void TestPlayHelper::wavExportTakesOnlyWhatTheHeadPromised()
{
    QFETCH(QByteArray, samples);
    QFETCH(QString, reason);
    const QString folder = m_dir.path() + QStringLiteral("/promised-") + QTest::currentDataTag();
    QVERIFY(QDir().mkpath(folder));
    const QString standIn = folder + QStringLiteral("/stand-in");
    // A complete head, closed by its empty line, whose play line promises 10 ms of track 1. Then
    // the script blocks on descriptor 4 until the word to begin comes, as the real helper does;
    // writing sooner could put samples into the file before the program has set the place for
    // them.
    QVERIFY(WriteFile(standIn, "#!/bin/sh\n"
                               "printf 'CHIPLORE-PLAY 1\\ntracks 1\\nstart 1\\ntrack 1 -1 -1 T\\n"
                               "play 1 10 0\\nfrom 0\\nrate 44100\\n\\n'\n"
                               "read -r word <&4\n"
                                   + samples + "\n"));
    QVERIFY(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray tune = QFile::encodeName(m_dir.path() + QStringLiteral("/promised.nsf"));
    QVERIFY(WriteFileAt(tune, ToneNsf({253})));
    const QByteArray output = QFile::encodeName(folder + QStringLiteral("/out.wav"));
    SetPlayHelperProgram(standIn);
    TuneInfo info;
    QString why;
    // The request is a default one, so the 1,764 bytes the export holds the script to come from
    // the head.
    const bool done =
        ExportTrack(tune, RenderRequest(), ExportEncoding(), output, RealFileSystem(), info, why);
    SetPlayHelperProgram(QString());
    // A reason without %1 passes through arg unchanged, so one line serves all the rows.
    QCOMPARE(why, reason.arg(DisplayName(output)));
    QCOMPARE(done, reason.isEmpty());
    QCOMPARE(NamesIn(folder),
             reason.isEmpty() ? (QStringList{QStringLiteral("out.wav"), QStringLiteral("stand-in")})
                              : QStringList{QStringLiteral("stand-in")});
}

// Gives the test a main with a QCoreApplication, so it runs without a display.
QTEST_GUILESS_MAIN(TestPlayHelper)
#include "tst_playhelper.moc"
