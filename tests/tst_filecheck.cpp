// The checker: one broken file per rule, and the suite's good files.

#include "common/filesystem.h"
#include "nsf/filecheck.h"
#include "support/chunkwriter.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

QByteArray Codes(const QList<FileProblem>& problems)
{
    QByteArrayList codes;
    for (const FileProblem& problem : problems)
        codes.append(problem.code);
    return codes.join(' ');
}

// A good NSF file to break: the tone tune, two songs.
QByteArray GoodNsf()
{
    return ToneNsf({253, 190});
}

// Takes the bytes by value, so the caller's array is unchanged and calls can be nested to set
// several bytes. The index must lie inside the array.
QByteArray WithByte(QByteArray bytes, int at, int value)
{
    bytes[at] = char(value);
    return bytes;
}

// An NSF2 file from the tone tune: version 2, program length, chunks.
QByteArray ToneNsf2(const QList<QByteArray>& chunks)
{
    QByteArray bytes = GoodNsf();
    // The program is what follows the 128-byte header. Its length is taken before chunks are
    // added, so it ends where the first chunk begins.
    const int length = int(bytes.size()) - 128;
    bytes[5] = 2;
    for (int i = 0; i < 3; ++i)
        bytes[0x7D + i] = char((length >> (8 * i)) & 0xFF);
    for (const QByteArray& chunk : chunks)
        bytes += chunk;
    return bytes;
}

// The start song is counted from 0 here, whereas the NSF header counts from 1: with two songs, a
// start of 1 is the last that is valid.
QByteArray Info(int songs, int start = 0)
{
    return ChunkBytes("INFO", InfoData(songs, start));
}

QByteArray Data()
{
    return ChunkBytes("DATA", ProgramBytes(64));
}

QByteArray Nend()
{
    return ChunkBytes("NEND", QByteArray());
}

}  // namespace

class TestFileCheck : public QObject {
    Q_OBJECT

private slots:
    void brokenFiles_data();
    void brokenFiles();
    void goodFiles_data();
    void goodFiles();
    void m3uLists();
    void fileOnDisk();
};

// brokenFiles compares the whole list of codes, so a row must break its one rule and no other,
// unless it names several codes.
void TestFileCheck::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("code");

    QTest::newRow("not-a-tune") << QByteArray("RIFF....WAVEfmt ") << QByteArray("not-a-tune");
    // One byte short of the 128-byte header.
    QTest::newRow("header-cut-short") << GoodNsf().left(127) << QByteArray("header-cut-short");
    QTest::newRow("version-unknown") << WithByte(GoodNsf(), 5, 3) << QByteArray("version-unknown");
    QTest::newRow("songs-zero") << WithByte(GoodNsf(), 6, 0) << QByteArray("songs-zero");
    QTest::newRow("start-song-zero") << WithByte(GoodNsf(), 7, 0) << QByteArray("start-song-zero");
    // Two songs: the first song may be 2, not 3.
    QTest::newRow("start-song-past-end")
        << WithByte(GoodNsf(), 7, 3) << QByteArray("start-song-past-end");
    QTest::newRow("nsfe start-song-past-end")
        << MakeNsfe({Info(2, 2), Data(), Nend()}) << QByteArray("start-song-past-end");
    QByteArray full = GoodNsf();
    // Fills all 32 bytes of the title field and leaves no room for the closing NUL. The good row
    // with 31 letters is the other side of this limit.
    full.replace(14, 32, QByteArray(32, 'A'));
    QTest::newRow("header text-not-terminated") << full << QByteArray("text-not-terminated");
    // The text is passed bare, without NulTexts, so the chunk ends in a letter and not in a NUL.
    QTest::newRow("chunk text-not-terminated")
        << MakeNsfeWith(1, {ChunkBytes("auth", "Game")}) << QByteArray("text-not-terminated");
    QTest::newRow("nsf1 reserved-not-zero")
        << WithByte(GoodNsf(), 0x7D, 1) << QByteArray("reserved-not-zero");
    QTest::newRow("region reserved-not-zero")
        << WithByte(GoodNsf(), 0x7A, 4) << QByteArray("reserved-not-zero");
    QTest::newRow("chips reserved-not-zero")
        << WithByte(GoodNsf(), 0x7B, 0x40) << QByteArray("reserved-not-zero");
    QTest::newRow("nsf2 flags reserved-not-zero")
        << WithByte(ToneNsf2({Nend()}), 0x7C, 0x01) << QByteArray("reserved-not-zero");
    // Byte 9 is the high byte of the load address, so 0x7F puts it just below $8000.
    QTest::newRow("load-address-low")
        << WithByte(GoodNsf(), 9, 0x7F) << QByteArray("load-address-low");
    // A whole header with nothing after it, one byte longer than the row for a header cut short.
    QTest::newRow("no-program-data") << GoodNsf().left(128) << QByteArray("no-program-data");
    QTest::newRow("nsfe no-program-data")
        << MakeNsfe({Info(1), ChunkBytes("DATA", QByteArray()), Nend()})
        << QByteArray("no-program-data");
    // The NTSC speed is the two bytes at 0x6E and 0x6F, and both must be cleared to make it 0.
    QTest::newRow("ntsc speed-zero")
        << WithByte(WithByte(GoodNsf(), 0x6E, 0), 0x6F, 0) << QByteArray("speed-zero");
    // PAL only, and the PAL speed is 0 (the NTSC speed is set).
    QTest::newRow("pal speed-zero") << WithByte(GoodNsf(), 0x7A, 1) << QByteArray("speed-zero");
    QByteArray pastEnd = ToneNsf2({});
    // Raises the low byte of the stored length, so the program claims one byte more than the file
    // has. This needs a low byte under 0xFF, which would wrap to 0 and shorten the length.
    pastEnd[0x7D] = char(quint8(pastEnd[0x7D]) + 1);
    QTest::newRow("nsf2-length-past-end") << pastEnd << QByteArray("nsf2-length-past-end");
    // The last argument makes the chunk claim 100 bytes where far fewer follow. NEND is missing as
    // well, yet only the chunk that runs past the end is expected to be reported.
    QTest::newRow("nsfe chunk-past-end")
        << MakeNsfe({Info(1), Data(), ChunkBytes("tlbl", "A\0", 100)})
        << QByteArray("chunk-past-end");
    QTest::newRow("nsf2 chunk-past-end")
        << ToneNsf2({ChunkBytes("tlbl", "A\0", 100)}) << QByteArray("chunk-past-end");
    // Two bytes stand where a chunk head of eight, a length and a name, should be.
    QTest::newRow("head cut short")
        << MakeNsfe({Info(1), Data(), QByteArray("\x01\x00", 2)}) << QByteArray("chunk-past-end");
    QTest::newRow("chunk-not-allowed")
        << ToneNsf2({ChunkBytes("BANK", QByteArray(8, '\0')), Nend()})
        << QByteArray("chunk-not-allowed");
    // Times are four bytes each, so 5 bytes cannot be a whole number of them.
    QTest::newRow("time chunk-size-wrong")
        << MakeNsfeWith(1, {ChunkBytes("time", QByteArray(5, '\0'))})
        << QByteArray("chunk-size-wrong");
    QTest::newRow("RATE chunk-size-wrong")
        << MakeNsfeWith(1, {ChunkBytes("RATE", QByteArray(3, '\x10'))})
        << QByteArray("chunk-size-wrong");
    QTest::newRow("BANK chunk-size-wrong")
        << MakeNsfeWith(1, {ChunkBytes("BANK", QByteArray(9, '\x01'))})
        << QByteArray("chunk-size-wrong");
    QTest::newRow("info-missing") << MakeNsfe({Data(), Nend()}) << QByteArray("info-missing");
    // Eight bytes of INFO are one too few; the good row without a start song shows that nine are
    // enough.
    QTest::newRow("info-too-short")
        << MakeNsfe({ChunkBytes("INFO", InfoData(1).left(8)), Data(), Nend()})
        << QByteArray("info-too-short");
    QTest::newRow("info-after-data")
        << MakeNsfe({Data(), Info(1), Nend()}) << QByteArray("info-after-data");
    QTest::newRow("data-missing") << MakeNsfe({Info(1), Nend()}) << QByteArray("data-missing");
    QTest::newRow("no-nend") << MakeNsfe({Info(1), Data()}) << QByteArray("no-nend");
    // The plus binds tighter than the shift, so the extra bytes join the file before it is handed
    // to the row.
    QTest::newRow("bytes-after-nend")
        << MakeNsfeWith(1, {}) + QByteArray("junk") << QByteArray("bytes-after-nend");
    QTest::newRow("duplicate-chunk") << MakeNsfeWith(
        1, {ChunkBytes("tlbl", NulTexts({"A"})), ChunkBytes("tlbl", NulTexts({"B"}))})
                                     << QByteArray("duplicate-chunk");
    QTest::newRow("nsf2 duplicate-chunk") << ToneNsf2(
        {ChunkBytes("text", NulTexts({"A"})), ChunkBytes("text", NulTexts({"B"})), Nend()})
                                          << QByteArray("duplicate-chunk");
    // The capital first letter makes the unknown chunk mandatory. The good files include an
    // unknown chunk in small letters, xtra, which is accepted.
    QTest::newRow("unknown-mandatory-chunk")
        << MakeNsfeWith(1, {ChunkBytes("ZZZZ", "x")}) << QByteArray("unknown-mandatory-chunk");
    // Two songs: track 2 (1 counted from 0) is the last there is.
    QTest::newRow("plst-past-end")
        << MakeNsfeWith(2, {ChunkBytes("plst", QByteArray("\x01\x02", 2))})
        << QByteArray("plst-past-end");
    QTest::newRow("psfx-past-end") << MakeNsfeWith(2, {ChunkBytes("psfx", QByteArray("\x02", 1))})
                                   << QByteArray("psfx-past-end");
    QTest::newRow("tlbl count-mismatch")
        << MakeNsfeWith(2, {ChunkBytes("tlbl", NulTexts({"A", "B", "C"}))})
        << QByteArray("count-mismatch");
    QTest::newRow("time count-mismatch")
        << MakeNsfeWith(2, {ChunkBytes("time", Int32s({1000, 2000, 3000}))})
        << QByteArray("count-mismatch");
    QTest::newRow("text-not-utf8") << MakeNsfeWith(1, {ChunkBytes("auth", NulTexts({"Caf\xE9"}))})
                                   << QByteArray("text-not-utf8");
    // C0 AF spells the slash, U+002F, in two bytes where one is enough, a form UTF-8 forbids.
    QTest::newRow("overlong utf8") << MakeNsfeWith(1, {ChunkBytes("tlbl", NulTexts({"\xC0\xAF"}))})
                                   << QByteArray("text-not-utf8");
    // E3 81 opens a three-byte character whose last byte is absent, and no NUL follows, so this
    // one row expects two codes, in this order.
    QTest::newRow("utf8 cut at the end")
        << MakeNsfeWith(1, {ChunkBytes("text", QByteArray("\xE3\x81", 2))})
        << QByteArray("text-not-terminated text-not-utf8");
}

void TestFileCheck::brokenFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, code);
    const QList<FileProblem> problems = CheckTuneBytes(bytes);
    // Compares codes and their order, so a second problem found in the same bytes fails the row.
    QCOMPARE(Codes(problems), code);
    for (const FileProblem& problem : problems)
        QVERIFY2(!problem.what.isEmpty(), problem.code);
}

// Several rows sit just inside a limit that a broken row crosses, so a rule made too strict shows
// here.
void TestFileCheck::goodFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("tone nsf") << GoodNsf();
    QTest::newRow("busy nsf") << BusyNsf();
    QTest::newRow("start is the last song") << WithByte(GoodNsf(), 7, 2);
    QTest::newRow("31-byte title") << [] {
        QByteArray bytes = GoodNsf();
        // Replaces 31 bytes by 31, so nothing after them moves and the last byte of the field
        // still ends the text.
        bytes.replace(14, 31, QByteArray(31, 'A'));
        return bytes;
    }();
    // With region 2 both speeds count, so the PAL speed at 0x78 must be given a value too.
    QTest::newRow("dual region, both speeds") << WithByte(WithByte(GoodNsf(), 0x7A, 2), 0x78, 0x1D);
    // Load address $6000 is below $8000 and passes only because bit 0x04 at 0x7B says that the
    // tune uses the FDS.
    QTest::newRow("fds loads at $6000")
        << WithByte(WithByte(WithByte(GoodNsf(), 9, 0x60), 8, 0), 0x7B, 0x04);
    QTest::newRow("nsf2 without metadata") << [] {
        QByteArray bytes = GoodNsf();
        bytes[5] = 2;
        return bytes;
    }();
    QTest::newRow("nsf2 with metadata")
        << ToneNsf2({ChunkBytes("auth", NulTexts({"Game", "Artist", "(c)", "Ripper"})),
                     ChunkBytes("tlbl", NulTexts({"One", "Two"})),
                     ChunkBytes("time", Int32s({1000, -1})), Nend()});
    // In an NSF2 file the chunks may end with the file, whereas an NSFe file without NEND is
    // reported as no-nend.
    QTest::newRow("nsf2 metadata without NEND")
        << ToneNsf2({ChunkBytes("tlbl", NulTexts({"One", "Two"}))});
    QTest::newRow("nsf2 flags") << WithByte(ToneNsf2({Nend()}), 0x7C, 0x30);
    QTest::newRow("tone nsfe") << ToneNsfe({253, 190}, {});
    // Three songs, with fewer entries in taut and fade: short lists are accepted, only longer ones
    // are a mismatch. The plst entry 2 is the last track, counted from 0.
    QTest::newRow("nsfe with every known part") << MakeNsfeWith(
        3, {ChunkBytes("BANK", QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07", 8)),
            ChunkBytes("RATE", QByteArray("\xFF\x40\x1D\x4E\x1D\x4E", 6)),
            ChunkBytes("NSF2", QByteArray("\x20", 1)), ChunkBytes("VRC7", QByteArray("\x00", 1)),
            ChunkBytes("auth", NulTexts({"ゲーム", "作曲者", "(c)", "Ripper"})),
            ChunkBytes("tlbl", NulTexts({"One", "Two", "Three"})),
            ChunkBytes("taut", NulTexts({"A", "B"})), ChunkBytes("time", Int32s({1000, 2000, -1})),
            ChunkBytes("fade", Int32s({100})), ChunkBytes("plst", QByteArray("\x02\x00", 2)),
            ChunkBytes("psfx", QByteArray("\x01", 1)), ChunkBytes("text", NulTexts({"Notes"})),
            ChunkBytes("regn", QByteArray("\x03\x00", 2)),
            ChunkBytes("mixe", QByteArray("\x00\x00\x00", 3)),
            ChunkBytes("xtra", QByteArray("any bytes", 9))});
    QTest::newRow("nsfe without start song")
        << MakeNsfe({ChunkBytes("INFO", InfoData(1).left(9)), Data(), Nend()});
    QTest::newRow("nsfe empty texts") << MakeNsfeWith(2, {ChunkBytes("tlbl", QByteArray())});
}

void TestFileCheck::goodFiles()
{
    QFETCH(QByteArray, bytes);
    const QList<FileProblem> problems = CheckTuneBytes(bytes);
    // On failure the codes are printed, which tells at once what rule a good file was thought to
    // break.
    QVERIFY2(problems.isEmpty(), Codes(problems).constData());
}

void TestFileCheck::m3uLists()
{
    // Files beside the list: a.nsf with 2 songs, b.nsfe that is no tune.
    auto songsOf = [](const QByteArray& name) {
        if (name == "a.nsf")
            return 2;
        // A count of 0 stands for a file that is there but gives no song count, and -1 below for a
        // file that is not there.
        if (name == "b.nsf")
            return 0;
        return -1;
    };
    // Covers CRLF line ends, an escaped comma in a title, a track in hex, times with hours and
    // fractions, and empty fields. Track 7 of b.nsf passes because a count of 0 sets no limit, and
    // a line that names a plain file is left alone.
    const QByteArray good = "# a comment\r\n"
                            "a.nsf::NSF,1,Title\\, with comma,1:02.5,,0:08\r\n"
                            "a.nsf::NSF,$01,Second,2:00:01,1:00-,\r\n"
                            "other.mp3\r\n"
                            "b.nsf::NSF,7,,,,\r\n";
    QCOMPARE(Codes(CheckM3uBytes(good, songsOf)), QByteArray());

    // One problem a line: track 3 of 2, a file that is not there, a track that is no number, 75
    // seconds in a time, and a fade that is a word.
    const QByteArray bad = "a.nsf::NSF,3,Past\n"
                           "gone.nsf::NSF,1,Missing\n"
                           "a.nsf::NSF,x,Bad track\n"
                           "a.nsf::NSF,2,Bad time,1:75,,\n"
                           "a.nsf::NSF,1,Bad fade,1:00,,soon\n";
    const QList<FileProblem> problems = CheckM3uBytes(bad, songsOf);
    QCOMPARE(Codes(problems),
             QByteArray("m3u-bad-track m3u-track-past-end m3u-missing-file m3u-bad-time "
                        "m3u-bad-time"));
    QVERIFY(problems[1].what.startsWith(QStringLiteral("line 1: ")));
    QVERIFY(problems[2].what.startsWith(QStringLiteral("line 2: ")));
    QVERIFY(problems[0].what.startsWith(QStringLiteral("line 3: ")));
}

void TestFileCheck::fileOnDisk()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    QVERIFY(WriteFile(dir.path() + "/a.nsf", GoodNsf()));
    // The list names track 3 of a.nsf, which has two songs, and a file that does not exist, so the
    // counts must come from the folder the list is in.
    QVERIFY(WriteFile(dir.path() + "/a.m3u", "a.nsf::NSF,3,,,,\nz.nsf::NSF,1,,,,\n"));
    QList<FileProblem> problems;
    QVERIFY(CheckFile(folder + "a.nsf", RealFileSystem(), problems));
    QVERIFY(problems.isEmpty());
    // The list looks up the song counts of the files it names beside it.
    QVERIFY(CheckFile(folder + "a.m3u", RealFileSystem(), problems));
    QCOMPARE(Codes(problems), QByteArray("m3u-track-past-end m3u-missing-file"));
    QString reason;
    // A file that cannot be read is not a problem in the list but a false result with a reason.
    // The reason pointer may be left out, as in the calls above.
    QVERIFY(!CheckFile(folder + "none.nsf", RealFileSystem(), problems, &reason));
    QVERIFY(!reason.isEmpty());
}

QTEST_GUILESS_MAIN(TestFileCheck)
#include "tst_filecheck.moc"
