// Conversion between NSF (+ M3U), NSFe and NSF2: round trips over generated
// tunes, what each target keeps and says it cannot keep, the audio before
// and after, and the files on disk with the journal and undo.

#include "common/filesystem.h"
#include "filelist/converter.h"
#include "nsf/chunks.h"
#include "nsf/conversion.h"
#include "nsf/filecheck.h"
#include "nsf/metadata.h"
#include "nsf/tuneimage.h"
#include "play/playhelper.h"
#include "rename/changeset.h"
#include "rename/journal.h"
#include "rename/undo.h"
#include "support/chunkwriter.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Takes the array by value, so the write changes a private copy and calls can be nested on one
// shared tune. The offset must lie inside the array.
QByteArray SetByte(QByteArray bytes, int at, int value)
{
    bytes[at] = char(value);
    return bytes;
}

// Writes the low byte first, as the header stores its 16-bit values: 19997 is 0x4E1D and goes in
// as 1D 4E. The value must fit in 16 bits.
QByteArray SetU16(QByteArray bytes, int at, int value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
    return bytes;
}

QByteArray SetTitle(QByteArray bytes, const QByteArray& title)
{
    // The title field takes 32 bytes from offset 14. The replacement must be 32 bytes long as
    // well, or every later offset in the header would move.
    bytes.replace(14, 32, Field(title));
    return bytes;
}

QByteArray ShiftJis(const QString& text)
{
    // The encoder is looked up by name at run time, so the tests that use Japanese texts need a Qt
    // that knows this encoding.
    QStringEncoder encoder("Shift_JIS");
    return encoder(text);
}

// The fields every form carries unchanged.
QString Carried(const TuneImage& t)
{
    // All fields go into one string so that a single QCOMPARE covers them and a failure prints
    // both sides in readable form. The third play speed, for Dendy, is not among them; the chunk
    // test compares it separately through rate.
    QStringList banks;
    for (quint8 b : t.banks)
        banks.append(QString::number(b));
    // The bank numbers show only when the tune is bank-switched. Otherwise the text is "none", and
    // whatever the bank bytes hold cannot make two tunes differ.
    return QStringLiteral("songs %1 start %2 load %3 init %4 play %5 ntsc %6 pal %7 banks %8 "
                          "region %9 chips %10 flags %11 program %12")
        .arg(t.songs)
        .arg(t.startSong)
        .arg(t.load)
        .arg(t.init)
        .arg(t.play)
        .arg(t.ntscSpeed)
        .arg(t.palSpeed)
        .arg(t.bankSwitched ? banks.join(QLatin1Char(',')) : QStringLiteral("none"))
        .arg(t.region)
        .arg(t.chips)
        .arg(t.nsf2Flags)
        .arg(QString::fromLatin1(t.program.toHex()));
}

// Gives the parsed image even when parsing fails: the failure is recorded, but the caller carries
// on with what was read.
TuneImage Image(const QByteArray& bytes)
{
    TuneImage image;
    QString reason;
    // QVERIFY2 leaves its function with a plain return, which a function that returns a value does
    // not allow. The lambda gives it a void function to leave.
    [&] { QVERIFY2(ReadTuneImage(bytes, image, &reason), qPrintable(reason)); }();
    return image;
}

// The texts and tracks as the program reads them: chunks, or header and M3U.
QString Tracks(const QByteArray& bytes, const QByteArray& m3u, const QByteArray& name,
               HeaderEncoding reading)
{
    // Titles, times and play order are joined in the order of meta.Tracks, so a changed order
    // fails the comparison too. A star marks a track outside the play order. A line
    // "a.nsf::NSF,3,Third,1:02.500,,0:03" comes out as "3 'Third' 62500 3000".
    FileMetadata meta = ParseMetadata(bytes, reading);
    if (!m3u.isNull())
        ApplyM3u(meta, m3u, name);
    QStringList out;
    for (const TrackMeta& track : meta.Tracks)
        out.append(QStringLiteral("%1%2 '%3' %4 %5")
                       .arg(track.number)
                       .arg(track.inPlayOrder ? QString() : QStringLiteral("*"))
                       .arg(track.title.text)
                       .arg(track.duration.ms)
                       .arg(track.fade.ms));
    return out.join(QStringLiteral("; "));
}

// Leaving m3u out passes a null array, which means there is no list. An empty array that is not
// null would count as a list with nothing in it, so callers must keep the two apart.
Conversion Convert(const QByteArray& bytes, const QByteArray& name, TuneForm target,
                   HeaderEncoding reading, const QByteArray& m3u = QByteArray())
{
    ConversionSource source;
    source.bytes = bytes;
    source.fileName = name;
    source.reading = reading;
    source.m3u = m3u;
    source.hasM3u = !m3u.isNull();
    return ConvertTune(source, target);
}

// The first seconds of each track as the player renders them.
QList<QByteArray> TrackAudio(const QString& folder, const QByteArray& name, const QByteArray& bytes,
                             int songs)
{
    // RenderTrack reads from a path, so the bytes have to be on disk first. The PCM is kept in
    // memory, so a later call may write to the same folder.
    const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
    WriteFile(path, bytes);
    QList<QByteArray> tracks;
    for (int track = 1; track <= songs; ++track) {
        // A fresh buffer for each track, which the callback fills block by block while RenderTrack
        // runs.
        QByteArray pcm;
        TuneInfo info;
        QString reason;
        const bool ok = RenderTrack(
            QFile::encodeName(path), {track, 2000, 0}, info,
            [&pcm](const char* data, qint64 size) {
                pcm.append(data, size);
                return true;
            },
            reason);
        // A failed render puts its reason in place of the sound, dropping any partial PCM. The
        // list therefore has one entry per song, and entry i belongs to track i + 1.
        tracks.append(ok ? pcm : "failed: " + reason.toUtf8());
    }
    return tracks;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test of its own: it
// fills the rows for the slot of the same name, which then runs once per row.
class TestConvert : public QObject {
    Q_OBJECT

private slots:
    void roundTripsKeepEveryCarriedField_data();
    void roundTripsKeepEveryCarriedField();
    void chunksGoByteForByteBetweenNsfeAndNsf2();
    void whatAnNsfFileCannotHoldIsSaid();
    void longTextsGoIntoTheM3u();
    void names_data();
    void names();
    void refusals_data();
    void refusals();
    void convertedFilesKeepTheRules();
    void aNameInUseSkipsTheFile();
    void aNameTakenWhileTheFilesAreWrittenSkipsTheFile_data();
    void aNameTakenWhileTheFilesAreWrittenSkipsTheFile();
    void undoRemovesWhatAConversionMade();
    void aConvertedFileTaggedGoesWithTheSecondUndo();
};

void TestConvert::roundTripsKeepEveryCarriedField_data()
{
    // The values streamed into each row must follow the order and types of these columns, and
    // QFETCH must ask for the same types and names.
    QTest::addColumn<QByteArray>("nsf");
    QTest::addColumn<QByteArray>("m3u");  // null: none
    QTest::addColumn<HeaderEncoding>("reading");

    // Three values make a tune of three songs, which the rows below rely on when they name song 3.
    // Every row starts from a copy of this tune.
    const QByteArray tone = SetTitle(ToneNsf({253, 190, 126}), "Tone");
    const HeaderEncoding western = HeaderEncoding::Windows1252;
    QTest::newRow("plain, no list") << tone << QByteArray() << western;
    QByteArray banked = tone;
    // Slots 0 to 7 get banks 0 to 7. At least one must be other than 0, since eight zeros in an
    // NSF header mean that the tune is not bank-switched.
    for (int i = 0; i < 8; ++i)
        banked[0x70 + i] = char(i);
    QTest::newRow("bank-switched") << banked << QByteArray("a.nsf::NSF,1,One,0:10,,\n") << western;
    // Byte 0x7A holds the region, 1 for PAL here and 2 for both in the next row. The word at 0x78
    // is the PAL play speed.
    QTest::newRow("PAL") << SetU16(SetByte(tone, 0x7A, 1), 0x78, 19997) << QByteArray() << western;
    QTest::newRow("dual region") << SetU16(SetByte(tone, 0x7A, 2), 0x78, 20000) << QByteArray()
                                 << western;
    // The NTSC speed is the word at 0x6E: 16639 is 0x40FF, stored as FF 40. The speeds must come
    // back as these exact numbers, however the NSFe file expresses them.
    QTest::newRow("NSFe's own speeds")
        << SetU16(SetU16(tone, 0x6E, 16639), 0x78, 19997) << QByteArray() << western;
    QTest::newRow("expansion chips")
        << SetByte(tone, 0x7B, ChipVrc6 | ChipNamco106) << QByteArray() << western;
    // Byte 7 is the first song, counted from 1, so 2 is the middle song of three and 3 in the next
    // row is the last one allowed.
    QTest::newRow("second song first") << SetByte(tone, 7, 2) << QByteArray() << western;
    QTest::newRow("last song first") << SetByte(tone, 7, 3) << QByteArray() << western;
    // Song 2 is missing from the list, so it must come back as a track outside the play order. It
    // has no title or time, which is why the way back to NSF can report no loss. The lines end in
    // CR LF here, in LF elsewhere.
    QTest::newRow("several songs in a play order")
        << tone
        << QByteArray("a.nsf::NSF,3,Third,1:02.500,,0:03\r\na.nsf::NSF,1,First,0:45,,0:05\r\n")
        << western;
    // The list names all songs in their natural order, which must not be confused with having no
    // list: songs 2 and 3 have titles but no times.
    QTest::newRow("every song, in order")
        << tone << QByteArray("a.nsf::NSF,1,A,1:00,,\na.nsf::NSF,2,B,,,\na.nsf::NSF,3,C,,,\n")
        << western;
    // One track has a title and no times, the other only a fade of 2 seconds. A missing value has
    // to stay missing and must not turn into zero on the way.
    QTest::newRow("missing times")
        << tone << QByteArray("a.nsf::NSF,2,Only a title,,,\na.nsf::NSF,1,,,,0:02\n") << western;
    // The header title is in Shift-JIS while the bytes of the list are UTF-8, so the two must each
    // be read in their own encoding.
    QTest::newRow("Japanese texts")
        << SetTitle(tone, ShiftJis(QStringLiteral("ドラゴン")))
        << QByteArray("a.nsf::NSF,1,オープニング,1:00,,\n") << HeaderEncoding::ShiftJis;
    // The header title is exactly the first 31 bytes of the @TITLE text. Cutting the whole text
    // again on the way back must give the same bytes, or the header comparison fails. The comma
    // inside the track title is escaped, since a bare one would end the field.
    QTest::newRow("texts over 31 bytes")
        << SetTitle(tone, "A Title Much Longer Than The Th")
        << QByteArray("# @TITLE A Title Much Longer Than The Thirty-One Bytes\n"
                      "# @RIPPER Someone\n"
                      "a.nsf::NSF,1,A track title well past thirty-one bytes\\, with a comma,,,\n")
        << western;
}

void TestConvert::roundTripsKeepEveryCarriedField()
{
    QFETCH(QByteArray, nsf);
    QFETCH(QByteArray, m3u);
    QFETCH(HeaderEncoding, reading);
    // The expected values are read from the source before any conversion, so each later form is
    // held against the original and not against the step before it.
    const QString carried = Carried(Image(nsf));
    const QString tracks = Tracks(nsf, m3u, "a.nsf", reading);

    // NSF + M3U -> NSFe -> NSF + M3U
    const Conversion nsfe = Convert(nsf, "a.nsf", TuneForm::Nsfe, reading, m3u);
    // The error is checked before files is indexed, because a refused conversion returns an empty
    // list.
    QVERIFY2(nsfe.error.isEmpty(), qPrintable(nsfe.error));
    QCOMPARE(nsfe.losses, QStringList());
    QCOMPARE(nsfe.files.size(), 1);
    QCOMPARE(nsfe.files[0].name, QByteArray("a.nsfe"));
    const QByteArray nsfeBytes = nsfe.files[0].bytes;
    QCOMPARE(Carried(Image(nsfeBytes)), carried);
    QCOMPARE(Tracks(nsfeBytes, QByteArray(), "a.nsfe", reading), tracks);
    // No list is passed, since the NSFe file carries titles, times and play order itself. The
    // target NSF gives two files, the tune first and its M3U second.
    const Conversion back = Convert(nsfeBytes, "a.nsfe", TuneForm::Nsf, reading);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    QCOMPARE(back.losses, QStringList());
    QCOMPARE(back.files.size(), 2);
    QCOMPARE(back.files[0].name, QByteArray("a.nsf"));
    QCOMPARE(back.files[1].name, QByteArray("a.m3u"));
    // The header comes back byte for byte: texts, speeds, banks, all.
    QCOMPARE(back.files[0].bytes.toHex(), nsf.toHex());
    QCOMPARE(Tracks(back.files[0].bytes, back.files[1].bytes, "a.nsf", reading), tracks);
    // The whole texts the header cannot hold come back too.
    const Conversion again =
        Convert(back.files[0].bytes, "a.nsf", TuneForm::Nsfe, reading, back.files[1].bytes);
    QCOMPARE(again.files.value(0).bytes.toHex(), nsfeBytes.toHex());

    // NSF -> NSF2 -> NSF, and NSF2 -> NSFe
    const Conversion nsf2 = Convert(nsf, "a.nsf", TuneForm::Nsf2, reading, m3u);
    QVERIFY2(nsf2.error.isEmpty(), qPrintable(nsf2.error));
    // Both forms end in .nsf, so the plain name would be that of the source. The form is added to
    // the stem to keep them apart.
    QCOMPARE(nsf2.files[0].name, QByteArray("a (NSF2).nsf"));
    const QByteArray nsf2Bytes = nsf2.files[0].bytes;
    QCOMPARE(Image(nsf2Bytes).kind, FileKind::Nsf2);
    QCOMPARE(Carried(Image(nsf2Bytes)), carried);
    QCOMPARE(Tracks(nsf2Bytes, QByteArray(), "x", reading), tracks);
    const Conversion fromNsf2 = Convert(nsf2Bytes, "a (NSF2).nsf", TuneForm::Nsf, reading);
    // The addition goes on top of the one already there; an earlier "(NSF2)" is not taken off.
    QCOMPARE(fromNsf2.files[0].name, QByteArray("a (NSF2) (NSF).nsf"));
    QCOMPARE(fromNsf2.files[0].bytes.toHex(), nsf.toHex());
    // The lines of an M3U name the tune they belong to, so the list has to be applied under the
    // name of the new file, not under "a.nsf".
    QCOMPARE(
        Tracks(fromNsf2.files[0].bytes, fromNsf2.files[1].bytes, fromNsf2.files[0].name, reading),
        tracks);
    const Conversion nsf2ToNsfe = Convert(nsf2Bytes, "a.nsf", TuneForm::Nsfe, reading);
    QCOMPARE(Carried(Image(nsf2ToNsfe.files[0].bytes)), carried);
    QCOMPARE(Tracks(nsf2ToNsfe.files[0].bytes, QByteArray(), "x", reading), tracks);

    // Each track sounds the same in every form libgme reads.
    QTemporaryDir dir;
    const int songs = Image(nsf).songs;
    const QList<QByteArray> before = TrackAudio(dir.path(), "a.nsf", nsf, songs);
    // A failure text is far shorter than 176400 bytes, so a failed render stops here and prints
    // its reason. Without this check, two renders that failed alike would count as the same sound.
    for (const QByteArray& pcm : before)
        QVERIFY2(pcm.size() > 44100 * 4, pcm.left(200).constData());
    QVERIFY(before.size() == songs);
    const QList<QByteArray> asNsfe = TrackAudio(dir.path(), "a.nsfe", nsfeBytes, songs);
    const QList<QByteArray> asNsf2 = TrackAudio(dir.path(), "b.nsf", nsf2Bytes, songs);
    // Compared with == inside QVERIFY2 so that a failure names the track and the form instead of
    // printing raw PCM.
    for (int i = 0; i < songs; ++i) {
        QVERIFY2(asNsfe[i] == before[i], qPrintable(QStringLiteral("track %1 as NSFe").arg(i + 1)));
        QVERIFY2(asNsf2[i] == before[i], qPrintable(QStringLiteral("track %1 as NSF2").arg(i + 1)));
    }
}

void TestConvert::chunksGoByteForByteBetweenNsfeAndNsf2()
{
    // These parts have no full place in the header and must pass through unchanged in this order,
    // the unknown xtra included. Data that holds zero bytes is given with its length, because a
    // plain C string would end at the first one.
    const QList<QByteArray> kept = {
        ChunkBytes("VRC7", QByteArray("\x01", 1)),
        ChunkBytes("auth", NulTexts({"ゲーム", "作曲者", "(c) 1987", "Ripper"})),
        ChunkBytes("tlbl", NulTexts({"One", "Two"})),
        ChunkBytes("taut", NulTexts({"A", "B"})),
        ChunkBytes("time", Int32s({1000, -1})),
        ChunkBytes("fade", Int32s({500, 250})),
        ChunkBytes("plst", QByteArray("\x01\x00", 2)),
        ChunkBytes("psfx", QByteArray("\x01", 1)),
        ChunkBytes("text", NulTexts({"Notes\nover lines"})),
        ChunkBytes("mixe", QByteArray("\x00\x10\x00", 3)),
        ChunkBytes("regn", QByteArray("\x07\x02", 2)),
        ChunkBytes("xtra", QByteArray("\x00\xFFunknown", 9)),
    };
    // These three do have places in an NSF2 header. The RATE words are 0x411A, 0x4E20 and 0x4F10,
    // so 16666, 20000 and 20240; the third has no field in the header.
    QList<QByteArray> chunks = {
        ChunkBytes("BANK", QByteArray("\x00\x01\x02\x03\x00\x01\x02\x03", 8)),
        ChunkBytes("RATE", QByteArray("\x1A\x41\x20\x4E\x10\x4F", 6)),  // with a Dendy speed
        ChunkBytes("NSF2", QByteArray("\x30", 1)),
    };
    chunks += kept;
    const QByteArray nsfe = ToneNsfe({253, 190}, chunks);
    // Parsed before the conversion, so that its program, speeds and chunks can serve as the
    // expected values further down.
    const TuneImage source = Image(nsfe);

    const Conversion nsf2 = Convert(nsfe, "t.nsfe", TuneForm::Nsf2, HeaderEncoding::Auto);
    QVERIFY2(nsf2.error.isEmpty(), qPrintable(nsf2.error));
    QCOMPARE(nsf2.losses, QStringList());
    // The ending changes from .nsfe to .nsf, so the name is already different from the source and
    // needs no addition.
    QCOMPARE(nsf2.files[0].name, QByteArray("t.nsf"));
    const QByteArray bytes = nsf2.files[0].bytes;
    // The header holds what INFO, BANK, RATE and NSF2 said.
    QCOMPARE(bytes[5], char(2));
    QCOMPARE(bytes.mid(0x70, 8), QByteArray("\x00\x01\x02\x03\x00\x01\x02\x03", 8));
    QCOMPARE(bytes.mid(0x6E, 2), QByteArray("\x1A\x41", 2));
    QCOMPARE(bytes.mid(0x78, 2), QByteArray("\x20\x4E", 2));
    QCOMPARE(bytes[0x7C], char(0x30));
    // A 24-bit length, low byte first. Each byte goes through quint8 because char may be signed,
    // and a byte of 0x80 or more would then fill the upper bits. Bytes 00 01 00 give 256.
    const qint64 length =
        quint8(bytes[0x7D]) | quint8(bytes[0x7E]) << 8 | quint8(bytes[0x7F]) << 16;
    QCOMPARE(length, qint64(source.program.size()));
    // The program starts right after the 128 byte header, and its length says where the metadata
    // begins. A wrong length would spoil this comparison and the one on the metadata.
    QCOMPARE(bytes.mid(128, length), source.program);
    // Its metadata: RATE for the Dendy speed, then every other part as it was.
    QByteArray metadata = ChunkBytes("RATE", QByteArray("\x1A\x41\x20\x4E\x10\x4F", 6));
    for (const QByteArray& chunk : kept)
        metadata += chunk;
    metadata += ChunkBytes("NEND", QByteArray());
    QCOMPARE(bytes.mid(128 + length).toHex(), metadata.toHex());
    // The header's texts as Automatic reads them back, cut whole.
    QCOMPARE(HeaderCodec::Decode(bytes.constData() + 14, HeaderEncoding::Auto),
             QStringLiteral("ゲーム"));
    QVERIFY(CheckTuneBytes(bytes).isEmpty());

    const Conversion back = Convert(bytes, "t.nsf", TuneForm::Nsfe, HeaderEncoding::Auto);
    QCOMPARE(back.losses, QStringList());
    const TuneImage again = Image(back.files[0].bytes);
    QCOMPARE(Carried(again), Carried(source));
    // Needed beside Carried, which shows the NTSC and PAL speeds but not the Dendy one.
    QCOMPARE(again.rate, source.rate);
    // The count is compared first, so the loop cannot index past the end of the shorter list. The
    // loop then asks for the same parts in the same order as the source, BANK, RATE and NSF2 among
    // them.
    QCOMPARE(again.chunks.size(), source.chunks.size());
    for (qsizetype i = 0; i < again.chunks.size(); ++i) {
        QCOMPARE(again.chunks[i].id, source.chunks[i].id);
        QCOMPARE(again.chunks[i].data, source.chunks[i].data);
    }
}

void TestConvert::whatAnNsfFileCannotHoldIsSaid()
{
    // The play order 01 00 counts from 0: song 2, then song 1. Song 3 is left out but has a title.
    // The titles and the order fit into an M3U; the other added parts do not fit into either file.
    const QByteArray nsfe = ToneNsfe(
        {253, 190, 126},
        {ChunkBytes("RATE", QByteArray("\xFF\x40\x1D\x4E\x1D\x4E", 6)),
         ChunkBytes("NSF2", QByteArray("\x20", 1)), ChunkBytes("taut", NulTexts({"A"})),
         ChunkBytes("psfx", QByteArray("\x02", 1)), ChunkBytes("text", NulTexts({"Notes"})),
         ChunkBytes("xtra", "?"), ChunkBytes("tlbl", NulTexts({"One", "Two", "Three"})),
         ChunkBytes("plst", QByteArray("\x01\x00", 2))});
    const Conversion nsf = Convert(nsfe, "t.nsfe", TuneForm::Nsf, HeaderEncoding::Windows1252);
    QVERIFY2(nsf.error.isEmpty(), qPrintable(nsf.error));
    // The whole list is compared, so wording and order both count. The titles are not mentioned,
    // since the M3U keeps them.
    QCOMPARE(nsf.losses,
             QStringList({QStringLiteral("track authors (taut) is not kept in an NSF file"),
                          QStringLiteral("the sound effect list (psfx) is not kept in an NSF file"),
                          QStringLiteral("the free text (text) is not kept in an NSF file"),
                          QStringLiteral("the xtra part is not kept in an NSF file"),
                          QStringLiteral("the Dendy play speed (RATE) is not kept in an NSF file"),
                          QStringLiteral("the NSF2 flags (non-returning init, suppressed play, "
                                         "IRQ) are not kept in an NSF file"),
                          QStringLiteral("tracks not in the play order (3) join it in the M3U "
                                         "list")}));
    // The play order comes first, then the song outside it. Leaving song 3 out would lose its
    // title, so it is added at the end and reported as a loss.
    QCOMPARE(nsf.files[1].bytes, QByteArray("t.nsf::NSF,2,Two,,,\n"
                                            "t.nsf::NSF,1,One,,,\n"
                                            "t.nsf::NSF,3,Three,,,\n"));
    // The flags 0x20 of the source must not leak into the header of a plain NSF file; their loss
    // is reported instead.
    QCOMPARE(nsf.files[0].bytes[0x7C], char(0));

    // A first song of 0 names no song: the new file starts at song 1, and says so.
    const Conversion zero = Convert(SetByte(ToneNsf({253, 190}), 7, 0), "z.nsf", TuneForm::Nsfe,
                                    HeaderEncoding::Windows1252);
    QCOMPARE(zero.losses, QStringList({QStringLiteral("its first song (0) is no song: the new "
                                                      "file starts at song 1")}));
    QCOMPARE(Image(zero.files[0].bytes).startSong, 1);

    // An M3U's loop times and other lines have no place in the chunks.
    const Conversion fromList =
        Convert(ToneNsf({253}), "a.nsf", TuneForm::Nsfe, HeaderEncoding::Windows1252,
                "#EXTM3U\nother.nsf::NSF,1,,,,\na.nsf::NSF,1,T,1:00,0:30,0:05\na.nsf::NSF,4,,,,\n");
    QCOMPARE(fromList.losses,
             QStringList({QStringLiteral("the M3U's loop times are not kept in NSFe"),
                          QStringLiteral("the M3U's lines for tracks past the last (1) are not "
                                         "kept"),
                          QStringLiteral("the M3U's other lines (comments, other files) are not "
                                         "kept in NSFe")}));
}

void TestConvert::longTextsGoIntoTheM3u()
{
    const QString title =
        QStringLiteral("ドラゴンクエストⅢ そして伝説へ…");  // 40 bytes in Shift-JIS
    const QByteArray nsfe =
        ToneNsfe({253}, {ChunkBytes("auth", NulTexts({title.toUtf8(), "", "", "Ripper"}))});
    const Conversion nsf = Convert(nsfe, "q.nsfe", TuneForm::Nsf, HeaderEncoding::ShiftJis);
    QVERIFY2(nsf.error.isEmpty(), qPrintable(nsf.error));
    const QByteArray field = nsf.files[0].bytes.mid(14, 32);
    // A field of 32 bytes holds at most 31 bytes of text and a closing zero. With no zero in it
    // indexOf gives -1, which the check for more than 0 catches along with an empty text.
    const int used = int(field.indexOf('\0'));
    QVERIFY(used > 0 && used <= 31);
    const QString cut = HeaderCodec::Decode(field.constData(), HeaderEncoding::ShiftJis);
    // The cut text must be a true beginning of the title and shorter than it, so neither a changed
    // character nor an uncut title passes.
    QVERIFY2(title.startsWith(cut) && cut.size() < title.size(), qPrintable(cut));
    // Most of these characters take two bytes. A cut through the middle of one would leave half a
    // character, which decodes to the replacement character.
    QVERIFY(!cut.contains(QChar::ReplacementCharacter));
    // One more character would not have fitted.
    QVERIFY(ShiftJis(title.left(cut.size() + 1)).size() > 31);
    // An empty text stays empty.
    QCOMPARE(nsf.files[0].bytes.mid(46, 32), QByteArray(32, '\0'));
    QCOMPARE(nsf.files[1].bytes,
             "# @TITLE " + title.toUtf8() + "\n# @RIPPER Ripper\nq.nsf::NSF,1,,,,\n");

    const Conversion back = Convert(nsf.files[0].bytes, "q.nsf", TuneForm::Nsfe,
                                    HeaderEncoding::ShiftJis, nsf.files[1].bytes);
    const TuneImage image = Image(back.files[0].bytes);
    // The title comes whole from the M3U and not from the shorter header field, and the two empty
    // texts keep their places between it and the ripper.
    QCOMPARE(image.Find("auth")->data, NulTexts({title.toUtf8(), "", "", "Ripper"}));
}

void TestConvert::names_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("target");
    QTest::addColumn<QByteArrayList>("names");
    // The columns hold enums as int, and names() casts them back. The kind is a column of its own
    // because NSF and NSF2 files share one ending.
    const int nsf = int(FileKind::Nsf), nsf2 = int(FileKind::Nsf2), nsfe = int(FileKind::Nsfe);
    QTest::newRow("nsf to nsfe") << QByteArray("Tune.nsf") << nsf << int(TuneForm::Nsfe)
                                 << QByteArrayList{"Tune.nsfe"};
    QTest::newRow("nsf to nsf2") << QByteArray("Tune.nsf") << nsf << int(TuneForm::Nsf2)
                                 << QByteArrayList{"Tune (NSF2).nsf"};
    QTest::newRow("nsf2 to nsf") << QByteArray("Tune.nsf") << nsf2 << int(TuneForm::Nsf)
                                 << QByteArrayList{"Tune (NSF).nsf", "Tune (NSF).m3u"};
    QTest::newRow("nsfe to nsf") << QByteArray("Tune.nsfe") << nsfe << int(TuneForm::Nsf)
                                 << QByteArrayList{"Tune.nsf", "Tune.m3u"};
    QTest::newRow("nsfe to nsf2") << QByteArray("Tune.nsfe") << nsfe << int(TuneForm::Nsf2)
                                  << QByteArrayList{"Tune.nsf"};
    // The stem keeps its capitals and the new ending is in small letters. "TUNE.nsf" differs from
    // "TUNE.NSF" by its bytes, so the form is not added to it.
    QTest::newRow("ending in capitals")
        << QByteArray("TUNE.NSF") << nsf << int(TuneForm::Nsf2) << QByteArrayList{"TUNE.nsf"};
    // Only the last ending is replaced, so the first dot stays part of the stem. In the next row
    // there is no ending to replace, and the new one is appended.
    QTest::newRow("dots in the stem") << QByteArray("a.b.nsfe") << nsfe << int(TuneForm::Nsf)
                                      << QByteArrayList{"a.b.nsf", "a.b.m3u"};
    QTest::newRow("no ending") << QByteArray("tune") << nsf << int(TuneForm::Nsfe)
                               << QByteArrayList{"tune.nsfe"};
}

void TestConvert::names()
{
    QFETCH(QByteArray, name);
    QFETCH(int, kind);
    QFETCH(int, target);
    QFETCH(QByteArrayList, names);
    QCOMPARE(ConvertedNames(name, FileKind(kind), TuneForm(target)), names);
}

void TestConvert::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("error");
    QTest::newRow("nsf to nsf") << ToneNsf({253}) << int(TuneForm::Nsf)
                                << QStringLiteral("is an NSF file already");
    QTest::newRow("nsfe to nsfe") << ToneNsfe({253}, {}) << int(TuneForm::Nsfe)
                                  << QStringLiteral("is an NSFe file already");
    // An INFO part without DATA: the tune is described but has no program.
    QTest::newRow("broken nsfe") << MakeNsfe({ChunkBytes("INFO", InfoData(1))})
                                 << int(TuneForm::Nsf) << QStringLiteral("has no DATA part");
    // Byte 5 makes it an NSF2 file, and 1 in the top byte of the length at 0x7D claims at least
    // 65536 bytes of program, far more than the file has.
    QTest::newRow("nsf2 past its end")
        << SetByte(SetByte(ToneNsf({253}), 5, 2), 0x7F, 1) << int(TuneForm::Nsfe)
        << QStringLiteral("has program data that runs past the end of the file");
    // In NSFe a BANK part of eight zeros is still bank switching. In an NSF header the same eight
    // zeros mean none, so the tune would load differently, and it is refused.
    QTest::newRow("every bank 0")
        << ToneNsfe({253}, {ChunkBytes("BANK", QByteArray(8, '\0'))}) << int(TuneForm::Nsf)
        << QStringLiteral(
               "has a BANK part that maps every slot to bank 0, which an NSF header cannot say");
    // The first 128 bytes are the header alone, with nothing after it.
    QTest::newRow("no program bytes")
        << ToneNsf({253}).left(128) << int(TuneForm::Nsf2) << QStringLiteral("has no program data");
    QTest::newRow("not a tune") << QByteArray("plain text") << int(TuneForm::Nsfe)
                                << QStringLiteral("not an NSF file");
}

void TestConvert::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, target);
    QFETCH(QString, error);
    // Every row is named x.nsf, even those with NSFe bytes, so the form must be recognised from
    // the contents and not from the ending.
    const Conversion c = Convert(bytes, "x.nsf", TuneForm(target), HeaderEncoding::Windows1252);
    QCOMPARE(c.error, error);
    // A refusal must not hand out files, or a caller could write a broken one.
    QVERIFY(c.files.isEmpty());
}

void TestConvert::convertedFilesKeepTheRules()
{
    // A good source gives good files in every form.
    const QByteArray nsf = ToneNsf({253, 190});
    const QByteArray m3u = "a.nsf::NSF,2,Two,1:00,,\n";
    for (TuneForm target : {TuneForm::Nsfe, TuneForm::Nsf2}) {
        const Conversion c = Convert(nsf, "a.nsf", target, HeaderEncoding::Windows1252, m3u);
        const QList<FileProblem> problems = CheckTuneBytes(c.files[0].bytes);
        // The message may be evaluated even when the check passes, so problems[0] must not be read
        // from an empty list.
        QVERIFY2(problems.isEmpty(), problems.isEmpty() ? "" : problems[0].code);
    }
    const Conversion back =
        Convert(ToneNsfe({253}, {}), "b.nsfe", TuneForm::Nsf, HeaderEncoding::Windows1252);
    QVERIFY(CheckTuneBytes(back.files[0].bytes).isEmpty());
    // The lookup knows b.nsf, which has one song, and gives -1 for other names, so a list line
    // under another name would be reported.
    QVERIFY(CheckM3uBytes(back.files[1].bytes, [](const QByteArray& name) {
                return name == "b.nsf" ? 1 : -1;
            }).isEmpty());
}

void TestConvert::aNameInUseSkipsTheFile()
{
    // Declared first, so it is destroyed last, after the journal and the job that work within it.
    ConfigSandbox sandbox;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const QByteArray nsfe = ToneNsfe({253, 190}, {ChunkBytes("tlbl", NulTexts({"A", "B"}))});
    QVERIFY(WriteFile(dir.path() + "/a.nsfe", nsfe));
    QVERIFY(WriteFile(dir.path() + "/a.m3u", "kept\n"));  // the list's name is in use
    QVERIFY(WriteFile(dir.path() + "/b.nsfe", nsfe));
    RenameJournal journal;
    // The last option is the dry run, off here. The dry job further down sets it and gets no
    // journal.
    ConvertJob job({TuneForm::Nsf, HeaderEncoding::Windows1252, false}, RealFileSystem(), &journal);
    QList<ConvertItem> items;
    QVERIFY(job.Run({folder + "a.nsfe", folder + "b.nsfe"}, [&items](const ConvertItem& item) {
        items.append(item);
        return true;
    }));
    QCOMPARE(items.size(), 2);
    // The name a.nsf is free, but the two files belong together, so one name in use is enough to
    // skip both.
    QCOMPARE(items[0].outcome, ConvertItem::Outcome::Skipped);
    QCOMPARE(items[0].reason, QStringLiteral("a.m3u is in use: not converted"));
    QCOMPARE(items[1].outcome, ConvertItem::Outcome::Converted);
    QCOMPARE(items[1].made, QList<QByteArray>({folder + "b.nsf", folder + "b.m3u"}));
    // Nothing half made, nothing replaced, the sources as they were.
    QVERIFY(!QFile::exists(dir.path() + "/a.nsf"));
    QCOMPARE(ReadFile(dir.path() + "/a.m3u"), QByteArray("kept\n"));
    QCOMPARE(ReadFile(dir.path() + "/a.nsfe"), nsfe);
    QCOMPARE(ReadFile(dir.path() + "/b.nsfe"), nsfe);
    QCOMPARE(ReadFile(dir.path() + "/b.m3u"), QByteArray("b.nsf::NSF,1,A,,,\nb.nsf::NSF,2,B,,,\n"));

    // A dry run says the same and writes nothing.
    ConvertJob dry({TuneForm::Nsf2, HeaderEncoding::Windows1252, true}, RealFileSystem(), nullptr);
    // The second callback appends to the same list, so the results of the first run must go before
    // the indexes below are used.
    items.clear();
    QVERIFY(dry.Run({folder + "a.nsfe", folder + "b.nsfe"}, [&items](const ConvertItem& item) {
        items.append(item);
        return true;
    }));
    // An NSF2 file holds its texts itself and needs no M3U, so the a.m3u in use does not matter
    // this time.
    QCOMPARE(items[0].outcome, ConvertItem::Outcome::WouldConvert);
    QCOMPARE(items[1].outcome, ConvertItem::Outcome::Skipped);  // b.nsf is made now
    QCOMPARE(items[1].reason, QStringLiteral("b.nsf is in use: not converted"));
    QVERIFY(!QFile::exists(dir.path() + "/a.nsf"));
}

namespace {

// Another program makes a file at a name just before the save links its new
// file there.
class TakesTheNameAtLink final : public FileSystem {
public:
    explicit TakesTheNameAtLink(QByteArray taken) : m_taken(std::move(taken)) {}
    // Writes the file directly, outside the save under way, and then hands the step on to the base
    // class, so the save goes on and meets the taken name by itself.
    FsError BeforeSaveStep(SaveStep step, const QByteArray& path) override
    {
        // An empty m_taken matches no path being saved, which turns the class into an ordinary
        // file system.
        if (step == SaveStep::Link && path == m_taken)
            WriteFile(QFile::decodeName(path), "theirs\n");
        return FileSystem::BeforeSaveStep(step, path);
    }

private:
    QByteArray m_taken;
};

}  // namespace

void TestConvert::aNameTakenWhileTheFilesAreWrittenSkipsTheFile_data()
{
    QTest::addColumn<bool>("atLink");
    // Here the list's name is taken by the callback that Run gets as its third argument. In the
    // other row it is taken later, by TakesTheNameAtLink, once the save has reached its link step.
    QTest::newRow("after the plan") << false;
    QTest::newRow("as the new file takes its name") << true;
}

// The names were free when the conversion was planned; the list's is taken
// before it is written: the file is skipped as a name in use, and nothing of
// it is left.
void TestConvert::aNameTakenWhileTheFilesAreWrittenSkipsTheFile()
{
    QFETCH(bool, atLink);
    ConfigSandbox sandbox;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const QByteArray nsfe = ToneNsfe({253, 190}, {ChunkBytes("tlbl", NulTexts({"A", "B"}))});
    QVERIFY(WriteFile(dir.path() + "/a.nsfe", nsfe));
    TakesTheNameAtLink fs(atLink ? folder + "a.m3u" : QByteArray());
    RenameJournal journal;
    ConvertJob job({TuneForm::Nsf, HeaderEncoding::Windows1252, false}, fs, &journal);
    QList<ConvertItem> items;
    // Does nothing in the link row. There the name must still be free at this point, or the later
    // moment would never be tested.
    const auto takeBeforeWrite = [&](const ConvertItem&) {
        if (!atLink)
            WriteFile(dir.path() + "/a.m3u", "theirs\n");
    };
    QVERIFY(job.Run(
        {folder + "a.nsfe"},
        [&items](const ConvertItem& item) {
            items.append(item);
            return true;
        },
        takeBeforeWrite));
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].outcome, ConvertItem::Outcome::Skipped);
    // The same words as for a name that was in use from the start, so the user sees no difference
    // between the cases.
    QCOMPARE(items[0].reason, QStringLiteral("a.m3u is in use: not converted"));
    // The tune must not stay behind without its list, and the other program's a.m3u must keep its
    // contents.
    QVERIFY(!QFile::exists(dir.path() + "/a.nsf"));
    QCOMPARE(ReadFile(dir.path() + "/a.m3u"), QByteArray("theirs\n"));
}

void TestConvert::undoRemovesWhatAConversionMade()
{
    ConfigSandbox sandbox;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    QVERIFY(WriteFile(dir.path() + "/a.nsf", ToneNsf({253})));
    QVERIFY(WriteFile(dir.path() + "/b.nsf", ToneNsf({190})));
    {
        // The block ends the journal's life before PlanUndo reads the file at its default path.
        RenameJournal journal;
        ConvertJob job({TuneForm::Nsfe, HeaderEncoding::Windows1252, false}, RealFileSystem(),
                       &journal);
        QVERIFY(job.Run({folder + "a.nsf", folder + "b.nsf"}, [](const ConvertItem& item) {
            return item.outcome == ConvertItem::Outcome::Converted;
        }));
    }
    // b.nsfe is changed since: it stays, and says why.
    QVERIFY(WriteFile(dir.path() + "/b.nsfe", ReadFile(dir.path() + "/b.nsfe") + "x"));
    UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
    // Both files have a step in the plan, but only the unchanged one counts as restorable, so the
    // question speaks of one removed and one that cannot be.
    QCOMPARE(plan.steps.size(), std::size_t(2));
    QCOMPARE(plan.RestoreCount(), 1);
    QCOMPARE(UndoMessages::Question(plan),
             QStringLiteral("Undo conversion: 1 file it made is removed; 1 cannot"));
    const UndoOutcome outcome = ExecuteUndo(plan, RealFileSystem());
    QCOMPARE(outcome.removed, QList<QByteArray>{folder + "a.nsfe"});
    // Picks the step by its path, so the test does not depend on the order of the steps in the
    // plan.
    const UndoStep& kept =
        plan.steps[0].entry.to.endsWith("b.nsfe") ? plan.steps[0] : plan.steps[1];
    QCOMPARE(kept.state, UndoState::Replaced);
    QCOMPARE(kept.reason, QStringLiteral("It changed since it was made: it is kept."));
    QVERIFY(!QFile::exists(dir.path() + "/a.nsfe"));
    QVERIFY(QFile::exists(dir.path() + "/b.nsfe"));
    QVERIFY(QFile::exists(dir.path() + "/a.nsf"));
    // Nothing is left to undo: one file went, the other is the user's now.
    QVERIFY(PlanUndo(RenameJournal::DefaultPath(), RealFileSystem()).IsEmpty());
}

void TestConvert::aConvertedFileTaggedGoesWithTheSecondUndo()
{
    // The undo of the save gives the file its converted bytes back as a new
    // file; the undo of the conversion then removes it all the same.
    ConfigSandbox sandbox;
    QTemporaryDir dir;
    const QByteArray made = QFile::encodeName(dir.path()) + "/a.nsfe";
    QVERIFY(WriteFile(dir.path() + "/a.nsf", ToneNsf({253})));
    {
        RenameJournal journal;
        ConvertJob job({TuneForm::Nsfe, HeaderEncoding::Windows1252, false}, RealFileSystem(),
                       &journal);
        QVERIFY(job.Run({QFile::encodeName(dir.path()) + "/a.nsf"}, [](const ConvertItem& item) {
            return item.outcome == ConvertItem::Outcome::Converted;
        }));
    }
    // The bytes as converted, kept to tell later whether the first undo brought them back exactly.
    const QByteArray converted = ReadFile(QFile::decodeName(made));
    {
        // The change set groups the write into one undoable save, and End must succeed before the
        // undo is planned.
        ChangeSet changes;
        MetadataEdit edit;
        edit.artist = QStringLiteral("Tagged");
        QString why;
        QVERIFY2(WriteMetadata(made, edit, RealFileSystem(), &why, &changes), qPrintable(why));
        QVERIFY(changes.End());
    }
    // Makes sure the save really changed the file. If it had not, the comparison after the undo
    // would prove nothing.
    QVERIFY(ReadFile(QFile::decodeName(made)) != converted);
    UndoPlan save = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
    // The newest action comes up first: this plan is for the save, not for the conversion.
    QVERIFY(save.saves);
    ExecuteUndo(save, RealFileSystem());
    QCOMPARE(ReadFile(QFile::decodeName(made)), converted);
    // Planned only after the first undo has run, because only then is the conversion the next
    // action to undo.
    UndoPlan conversion = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
    // No "cannot" in the question: with its bytes back the file counts as the one the conversion
    // made, unlike b.nsfe in the test before.
    QCOMPARE(UndoMessages::Question(conversion),
             QStringLiteral("Undo conversion: 1 file it made is removed"));
    QCOMPARE(ExecuteUndo(conversion, RealFileSystem()).removed, QList<QByteArray>{made});
    QVERIFY(!QFile::exists(QFile::decodeName(made)));
    QVERIFY(QFile::exists(dir.path() + "/a.nsf"));
}

// Runs the tests without a GUI application, so no display is needed. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
