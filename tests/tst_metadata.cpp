/*
 * Checks how tune metadata is read and saved for NSFe chunks, the NSF2 header with its chunks, and
 * plain NSF with an M3U list beside it. Most tests build a file from bytes, put it in a fresh
 * temporary folder, then go through ReadMetadata, a MetadataEdit and WriteMetadata, and look at
 * the bytes on disk afterwards. Saves are held to two rules: what the edit does not name stays
 * byte for byte, and a refused or failed save leaves the old file as it was. ReadHeader, which the
 * listing uses, is compared with the full reader on the same files.
 */
#include "common/filesystem.h"
#include "common/paths.h"
#include "filelist/filelist.h"
#include "filelist/renamer.h"
#include "nsf/m3u.h"
#include "nsf/metadata.h"
#include "rename/newname.h"
#include "settings/appsettings.h"
#include "support/chunkwriter.h"
#include "support/testsupport.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// The chunks of an NSFe or NSF2 metadata area, as independent of the
// program's reader as a test can be: (offset, id, bytes) from a plain walk.
struct RawChunk {
    // The four bytes after the length. RawChunk.bytes holds them again as part of the head, so
    // comparing bytes compares id and length as well.
    QByteArray id;
    QByteArray bytes;  // head and data
};

// The start is 4 in an NSFe file, past its "NSFE", and 128 plus the program's length in an NSF2
// file. The walk stops when fewer than 8 bytes are left for a head; a length past the end gives a
// shortened last chunk, since mid() cuts there.
QList<RawChunk> RawChunks(const QByteArray& file, qsizetype start)
{
    QList<RawChunk> chunks;
    qsizetype at = start;
    while (at + 8 <= file.size()) {
        const auto* b = reinterpret_cast<const unsigned char*>(file.constData() + at);
        // Little-endian: F4 01 00 00 is 0xF4 + 0x01 * 256 = 500. The top byte is made unsigned
        // before the shift, or a value from 0x80 up would land in the sign bit of an int.
        const qsizetype length = qsizetype(b[0] | b[1] << 8 | b[2] << 16 | quint32(b[3]) << 24);
        chunks.append({file.mid(at + 4, 4), file.mid(at, 8 + length)});
        at += 8 + length;
    }
    return chunks;
}

// A file system that fails just before the new copy is renamed over the
// old file, when the copy is whole and synced; it notes the folder's
// hidden files at that moment.
class FailsBeforeReplace final : public FileSystem {
public:
    // Lets the steps before the rename pass, so the copy really is written. At the rename it keeps
    // the contents of the dot files in the target's folder and then answers with an I/O error,
    // which the save has to treat as its own failure.
    FsError BeforeSaveStep(SaveStep step, const QByteArray& path) override
    {
        if (step != SaveStep::Rename)
            return FsError::None;
        // File names are joined to this text without a separator, so it has to end in one.
        const QString folder = QFile::decodeName(FolderOf(path));
        for (const QString& name : FileNames(folder)) {
            if (name.startsWith(QLatin1Char('.')))
                left.append(ReadFile(folder + name));
        }
        return FsError::Io;
    }
    // Contents, not names: the test needs to see that the copy was complete, and by then the file
    // itself is gone.
    QList<QByteArray> left;
};

// Turns the source into its text, so a test can check the word itself and not just the enum value.
QString Source(ValueSource source)
{
    return QString::fromLatin1(ValueSourceName(source));
}

}  // namespace

class TestMetadata : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    // Usable between init() and cleanup() only, as m_dir is null outside them.
    QString at(const QString& name) const { return m_dir->path() + QLatin1Char('/') + name; }
    // The program's functions take paths as bytes in the file system's encoding, while the test
    // helpers take a QString; both forms name the same file.
    QByteArray atBytes(const QString& name) const { return QFile::encodeName(at(name)); }

    // A file with every chunk this program reads, plus an unknown optional
    // chunk and a BANK chunk that must come through a save untouched.
    QByteArray fullNsfe() const
    {
        // INFO holds 3 songs, start song 1 counted from 0, and chip bits 0x05. The plst bytes 2
        // and 0 and the psfx byte 2 also count from 0. The time of -1 stands for unknown, and fade
        // has one value for three tracks. Data with zero bytes inside is given with its size, as a
        // plain literal would end at the first zero: "keep me", a zero and 0xFF make 9.
        return MakeNsfe({
            ChunkBytes("INFO", InfoData(3, 1, 0x05)),
            ChunkBytes("BANK", QByteArray("\0\1\2\3\4\5\6\7", 8)),
            ChunkBytes("DATA", ProgramBytes(300)),
            ChunkBytes("auth", NulTexts({"Game", "Artist \xC3\xA9", "1987 Maker", "Ripper"})),
            ChunkBytes("zzzz", QByteArray("keep me\0\xFF", 9)),
            ChunkBytes("tlbl", NulTexts({"Title", "Ending", "Jingle"})),
            ChunkBytes("taut", NulTexts({"", "Guest"})),
            ChunkBytes("time", Int32s({90500, -1, 1000})),
            ChunkBytes("fade", Int32s({5000})),
            ChunkBytes("plst", QByteArray("\x02\x00", 2)),
            ChunkBytes("psfx", QByteArray("\x02", 1)),
            ChunkBytes("text", NulTexts({"Notes"})),
            ChunkBytes("NEND", QByteArray()),
        });
    }

private slots:
    // Called before each test function and each row of its data, so files of one row cannot be
    // seen by the next.
    void init() { m_dir = new QTemporaryDir; }
    void cleanup()
    {
        // Deleting the object also removes the folder with what the test left in it.
        delete m_dir;
        m_dir = nullptr;
    }

    void readsEveryNsfeField()
    {
        QVERIFY(WriteFile(at(QStringLiteral("a.nsfe")), fullNsfe()));
        const FileMetadata meta = ReadMetadata(atBytes(QStringLiteral("a.nsfe")), RealFileSystem());
        // On a failure the program's own reason is printed; a bare QVERIFY would show just the
        // expression.
        QVERIFY2(meta.Read, qPrintable(meta.Error));
        QCOMPARE(meta.Kind, FileKind::Nsfe);
        QVERIFY2(meta.Writable, qPrintable(meta.NotWritable));
        QCOMPARE(meta.Title.text, QStringLiteral("Game"));
        QCOMPARE(meta.Artist.text, QStringLiteral("Artist \u00E9"));
        QCOMPARE(meta.Copyright.text, QStringLiteral("1987 Maker"));
        QCOMPARE(meta.Ripper.text, QStringLiteral("Ripper"));
        QCOMPARE(Source(meta.Ripper.source), QStringLiteral("chunk"));
        QCOMPARE(meta.Text, QStringLiteral("Notes"));
        QCOMPARE(meta.Songs, 3);
        // Stored as 1 and counted from 0 in INFO, so it reads as 2.
        QCOMPARE(meta.StartSong, 2);
        QCOMPARE(meta.ExtraChips, qint16(0x05));

        // Play order: plst names tracks 3 and 1; track 2 follows.
        QCOMPARE(meta.Tracks.size(), 3);
        // The plst bytes 2 and 0, each plus one, give 3 and 1. A track the play list leaves out is
        // appended, not lost, and marked as outside the play order.
        const QList<int> order{meta.Tracks[0].number, meta.Tracks[1].number, meta.Tracks[2].number};
        QCOMPARE(order, QList<int>({3, 1, 2}));
        QVERIFY(meta.Tracks[0].inPlayOrder && meta.Tracks[1].inPlayOrder);
        QVERIFY(!meta.Tracks[2].inPlayOrder);

        // Track() takes the track's number, not its place: Track(1) is the entry at Tracks[1]
        // here, and Tracks[0] is track 3.
        const TrackMeta* one = meta.Track(1);
        const TrackMeta* two = meta.Track(2);
        const TrackMeta* three = meta.Track(3);
        QCOMPARE(one->title.text, QStringLiteral("Title"));
        // The first taut text is empty. An empty text counts as no author, so the source is None
        // and not Chunk.
        QCOMPARE(one->author.source, ValueSource::None);
        QCOMPARE(one->duration.ms, 90500);
        QCOMPARE(one->fade.ms, 5000);
        QCOMPARE(two->author.text, QStringLiteral("Guest"));
        QCOMPARE(two->duration.ms, -1);  // negative: unknown
        QCOMPARE(two->duration.source, ValueSource::None);
        QCOMPARE(two->fade.ms, -1);  // the fade chunk ends before it
        // The psfx byte 2 counts from 0 and so marks track 3.
        QVERIFY(three->soundEffect);
        QVERIFY(!one->soundEffect);

        // The listing sees the same texts.
        NsfHeader header;
        // ReadHeader takes its path from the header it fills, so FilePath has to be set before the
        // call.
        header.FilePath = atBytes(QStringLiteral("a.nsfe"));
        QVERIFY(ReadHeader(header));
        QCOMPARE(header.Kind, FileKind::Nsfe);
        QCOMPARE(header.Title, QStringLiteral("Game"));
        QCOMPARE(header.Songs, qint16(3));
        QCOMPARE(header.ExtraChips, qint16(0x05));
    }

    void nsf2ChunkTextsWinOverTheHeader()
    {
        const QByteArray file =
            MakeNsf2({"Header title", "Header artist", "Header copyright", 2}, 200,
                     {ChunkBytes("auth", NulTexts({"Chunk title", "", "", "Chunk ripper"})),
                      ChunkBytes("tlbl", NulTexts({"First", "Second"})), ChunkBytes("NEND", {})});
        QVERIFY(WriteFile(at(QStringLiteral("b.nsf")), file));
        const FileMetadata meta = ReadMetadata(atBytes(QStringLiteral("b.nsf")), RealFileSystem());
        QVERIFY2(meta.Read, qPrintable(meta.Error));
        QCOMPARE(meta.Kind, FileKind::Nsf2);
        QCOMPARE(meta.Title.text, QStringLiteral("Chunk title"));
        QCOMPARE(meta.Title.source, ValueSource::Chunk);
        QCOMPARE(meta.Artist.text, QStringLiteral("Header artist"));  // empty in the chunk
        QCOMPARE(meta.Artist.source, ValueSource::Header);
        QCOMPARE(meta.Ripper.text, QStringLiteral("Chunk ripper"));
        QCOMPARE(meta.Track(2)->title.text, QStringLiteral("Second"));

        NsfHeader header;
        header.FilePath = atBytes(QStringLiteral("b.nsf"));
        // The listing has to apply the same preference as the full reader, or the list would show
        // "Header title" for a file whose details show "Chunk title".
        QVERIFY(ReadHeader(header));
        QCOMPARE(header.Title, QStringLiteral("Chunk title"));
        QCOMPARE(header.Kind, FileKind::Nsf2);
    }

    void m3uBesideAnNsfFile()
    {
        QVERIFY(WriteFile(at(QStringLiteral("Game.nsf")), MakeNsf({"Game", "A", "C", 4})));
        // The first entry names another tune and must be passed over. "$02" counts from 0 and
        // makes track 3, while a plain "1" is track 1. The doubled backslash is one in the file
        // and keeps the comma inside the title. "x7" is no number, so its line gives no track;
        // "9:99" is no time, but its line still names track 4.
        QVERIFY(WriteFile(at(QStringLiteral("Game.m3u")),
                          "# a comment\r\n"
                          "Other.nsf::NSF,1,Not ours,1:00,,\r\n"
                          "Game.nsf::NSF,$02,Stage\\, part two,1:02:03.5,,0:05\r\n"
                          "Game.nsf::NSF,1,Opening,2:30,-,,1\r\n"
                          "Game.nsf::NSF,x7,Broken\r\n"
                          "Game.nsf::NSF,4,Bad time,9:99,,\r\n"));
        const FileMetadata meta =
            ReadMetadata(atBytes(QStringLiteral("Game.nsf")), RealFileSystem());
        QVERIFY(meta.Read);
        QCOMPARE(meta.Kind, FileKind::Nsf);
        QCOMPARE(meta.M3uPath, atBytes(QStringLiteral("Game.m3u")));
        // The list beside the tune supplies track data; the title of the file as a whole still
        // comes from the NSF header.
        QCOMPARE(meta.Title.source, ValueSource::Header);
        // M3U order, then the track it does not name.
        QCOMPARE(meta.Tracks.size(), 4);
        QCOMPARE(meta.Tracks[0].number, 3);  // $02 counts from 0
        QCOMPARE(meta.Tracks[0].title.text, QStringLiteral("Stage, part two"));
        // 1:02:03.5 is 62 minutes and 3 seconds, 3723 seconds, plus half a second: 3723500 ms. The
        // fade is the second field after the time, here 0:05.
        QCOMPARE(meta.Tracks[0].duration.ms, ((1 * 60 + 2) * 60 + 3) * 1000 + 500);
        QCOMPARE(meta.Tracks[0].fade.ms, 5000);
        QCOMPARE(Source(meta.Tracks[0].title.source), QStringLiteral("m3u"));
        QCOMPARE(meta.Tracks[1].number, 1);
        // 2:30 is 150 seconds.
        QCOMPARE(meta.Tracks[1].duration.ms, 150000);
        QCOMPARE(meta.Tracks[2].number, 4);
        // A time that does not read costs the track its length, not its place in the list.
        QCOMPARE(meta.Tracks[2].duration.ms, -1);
        QCOMPARE(meta.Tracks[3].number, 2);
        QVERIFY(!meta.Tracks[3].inPlayOrder);
        // The broken number and the broken time are told of.
        QCOMPARE(meta.Problems.size(), 2);
    }

    void m3uTimes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("ms");  // -1: does not read
        QTest::newRow("m:s") << QByteArray("2:05") << 125000;
        QTest::newRow("h:m:s") << QByteArray("1:00:00") << 3600000;
        QTest::newRow("fraction") << QByteArray("0:01.25") << 1250;
        QTest::newRow("seconds") << QByteArray("42") << 42000;
        // The minutes before it make 75 an error: it is refused, not carried over to 2:15.
        QTest::newRow("seconds over 59") << QByteArray("1:75") << -1;
        QTest::newRow("letters") << QByteArray("1:xx") << -1;
        QTest::newRow("four parts") << QByteArray("1:1:1:1") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        // 999999 hours are about 3.6 * 10^12 ms, far above the 2147483647 a qint32 holds. This has
        // to be refused and not wrapped to some other length.
        QTest::newRow("huge") << QByteArray("999999:00:00") << -1;
        QTest::newRow("negative") << QByteArray("-1:00") << -1;
    }
    // A row with -1 expects a refusal, any other row success. The value is compared after success
    // alone, so what a refused parse leaves in "got" is not fixed here.
    void m3uTimes()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, ms);
        qint32 got = -1;
        const bool ok = ParseM3uTime(text, got);
        QCOMPARE(ok, ms >= 0);
        if (ok)
            QCOMPARE(got, ms);
    }

    // The list the program reads for a tune: its stem with ".m3u", in its
    // own folder.
    void m3uPathBesideTheTune_data()
    {
        QTest::addColumn<QByteArray>("tune");
        QTest::addColumn<QByteArray>("list");
        // The rows settle which dot ends the stem: the last one of the file name. "Game.v2.nsf"
        // keeps ".v2", a dot in a folder's name is ignored, and a dot that begins the name belongs
        // to the stem, so ".nsf" becomes ".nsf.m3u".
        QTest::newRow("in a folder") << QByteArray("/a/b/Game.nsf") << QByteArray("/a/b/Game.m3u");
        QTest::newRow("no folder") << QByteArray("Game.nsf") << QByteArray("Game.m3u");
        QTest::newRow("dots in the name")
            << QByteArray("/a/Game.v2.nsf") << QByteArray("/a/Game.v2.m3u");
        QTest::newRow("a dot in the folder only")
            << QByteArray("/a/b.c/Game") << QByteArray("/a/b.c/Game.m3u");
        QTest::newRow("name begins with its dot")
            << QByteArray("/a/.nsf") << QByteArray("/a/.nsf.m3u");
        // The separator at the end is dropped first; otherwise the file name would be empty and
        // the list would be looked for inside "Game.nsf".
        QTest::newRow("separator at the end")
            << QByteArray("/a/Game.nsf/") << QByteArray("/a/Game.m3u");
    }
    void m3uPathBesideTheTune()
    {
        QFETCH(QByteArray, tune);
        QFETCH(QByteArray, list);
        QCOMPARE(M3uPathFor(tune), list);
    }

    void nsfeFilesAreListedAndNamedNsfe_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        // The format's own ending is swapped to fit the kind of file: ".nsf" becomes ".nsfe", and
        // a format without an ending gets one. The capitals row shows that ".NSF" turns into
        // ".NSFE", not ".nsfe".
        QTest::newRow("default") << QStringLiteral("%T %F.nsf")
                                 << QStringLiteral("Game - (Konami VRCVI).nsfe");
        QTest::newRow("no extension") << QStringLiteral("%T") << QStringLiteral("Game.nsfe");
        QTest::newRow("capitals") << QStringLiteral("%T.NSF") << QStringLiteral("Game.NSFE");
        QTest::newRow("already nsfe") << QStringLiteral("%T.nsfe") << QStringLiteral("Game.nsfe");
        QTest::newRow("songs and artist")
            << QStringLiteral("%A - %T (%S)") << QStringLiteral("Someone - Game (2).nsfe");
    }
    void nsfeFilesAreListedAndNamedNsfe()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        // Listed by its first bytes, whatever its name.
        const QByteArray file = MakeNsfe(
            {ChunkBytes("INFO", InfoData(2, 0, 0x01)), ChunkBytes("DATA", ProgramBytes(32)),
             ChunkBytes("auth", NulTexts({"Game", "Someone"})), ChunkBytes("NEND", {})});
        QVERIFY(WriteFile(at(QStringLiteral("music.bin")), file));
        // The counterpart under the same format: a plain NSF file has to keep the ending of its
        // own kind.
        QVERIFY(WriteFile(at(QStringLiteral("plain.nsf")), MakeNsf({"Plain", "", "", 1})));
        AppSettings settings;
        settings.Format = format;
        TestListJobs jobs;
        ScriptedPrompter prompter;
        FileList list(settings, RealFileSystem());
        jobs.AddPaths(list,
                      {atBytes(QStringLiteral("music.bin")), atBytes(QStringLiteral("plain.nsf"))});
        QCOMPARE(list.Count(), 2);
        // Rows stand in the order the paths were given, so 0 is the NSFe file and 1 the plain one.
        QCOMPARE(list.PreviewAt(0), name);
        // The comparison heeds case, so ".NSF" is expected for the capitals row alone. With the
        // format "%T.nsfe" the plain file must still end in ".nsf".
        QVERIFY(list.PreviewAt(1).endsWith(format.endsWith(QLatin1String(".NSF"))
                                               ? QLatin1String(".NSF")
                                               : QLatin1String(".nsf")));
    }

    // A name typed in the confirmation box gets the extension of its kind.
    void typedNameOfAnNsfeFile()
    {
        const QByteArray file = MakeNsfeWith(1, {ChunkBytes("auth", NulTexts({"Game"}))});
        QVERIFY(WriteFile(at(QStringLiteral("a.nsfe")), file));
        // One byte more at the end, so the two files are not equal in content.
        QVERIFY(WriteFile(at(QStringLiteral("b.nsfe")), file + "2"));
        AppSettings settings;
        // Turns on the question for a name; without it the scripted answers below would not be
        // asked for.
        settings.ConfirmRename = true;
        TestListJobs jobs;
        ScriptedPrompter prompter;
        // Answers are used up in list order: a.nsfe becomes "Typed", which gains ".nsfe", and
        // b.nsfe becomes "Other.nsf", whose ending is changed to ".nsfe".
        prompter.textAnswers = {QStringLiteral("Typed"), QStringLiteral("Other.nsf")};
        FileList list(settings, RealFileSystem());
        jobs.AddPaths(list, {atBytes(QStringLiteral("a.nsfe")), atBytes(QStringLiteral("b.nsfe"))});
        jobs.RenameFiles(list, settings, prompter, RealFileSystem());
        QCOMPARE(FileNames(m_dir->path()),
                 QStringList({QStringLiteral("Other.nsfe"), QStringLiteral("Typed.nsfe")}));
    }

    // A time chunk that ends before the last track: the tracks past its end
    // have no length (never 0:00), on reading and after a save that writes the
    // chunk again with a length for one of them.
    void shortTimeChunkLeavesTheRestUnknown()
    {
        QVERIFY(WriteFile(
            at(QStringLiteral("a.nsfe")),
            MakeNsfe({ChunkBytes("INFO", InfoData(3, 1, 0)), ChunkBytes("DATA", ProgramBytes(16)),
                      ChunkBytes("time", Int32s({61000})), ChunkBytes("NEND", {})})));
        FileMetadata meta = ReadMetadata(atBytes(QStringLiteral("a.nsfe")), RealFileSystem());
        QVERIFY2(meta.Read, qPrintable(meta.Error));
        // The one value in the chunk, 61000, belongs to track 1. Tracks 2 and 3 lie past its end
        // and must read as -1, with no source.
        QCOMPARE(meta.Track(1)->duration.ms, 61000);
        QCOMPARE(meta.Track(2)->duration.ms, -1);
        QCOMPARE(meta.Track(3)->duration.ms, -1);
        QCOMPARE(meta.Track(3)->duration.source, ValueSource::None);

        MetadataEdit edit;
        // The fields are the track's number, title, author, duration and fade. An empty one leaves
        // the value in the file as it is, which is different from clearing it.
        edit.tracks.append({2, {}, {}, 5000, {}});
        QString reason;
        QVERIFY2(WriteMetadata(atBytes(QStringLiteral("a.nsfe")), edit, RealFileSystem(), &reason),
                 qPrintable(reason));
        meta = ReadMetadata(atBytes(QStringLiteral("a.nsfe")), RealFileSystem());
        QCOMPARE(meta.Track(1)->duration.ms, 61000);
        QCOMPARE(meta.Track(2)->duration.ms, 5000);
        // Writing track 2 makes the chunk longer. Track 3 must not get a filling 0 on the way,
        // which would read as a real length of 0:00.
        QCOMPARE(meta.Track(3)->duration.ms, -1);
    }

    void savingOneTrackTitleKeepsEveryOtherChunk()
    {
        const QByteArray before = fullNsfe();
        QVERIFY(WriteFile(at(QStringLiteral("a.nsfe")), before));
        MetadataEdit edit;
        // The dash lies outside Latin-1, so the title must be stored and read back as UTF-8 to
        // survive.
        edit.tracks.append({2, QStringLiteral("Ending \u2014 long version"), {}, {}, {}});
        QString reason;
        QVERIFY2(WriteMetadata(atBytes(QStringLiteral("a.nsfe")), edit, RealFileSystem(), &reason),
                 qPrintable(reason));

        const QByteArray after = ReadFile(at(QStringLiteral("a.nsfe")));
        const QList<RawChunk> old = RawChunks(before, 4);
        const QList<RawChunk> now = RawChunks(after, 4);
        // Comes before the loop because the loop uses the old list's indexes on the new one; with
        // fewer chunks it would run past the end.
        QCOMPARE(now.size(), old.size());
        QCOMPARE(after.left(4), QByteArray("NSFE"));
        for (qsizetype i = 0; i < old.size(); ++i) {
            QCOMPARE(now[i].id, old[i].id);
            // The titles chunk is compared by id and place only, since its length and data have to
            // change. Its contents are checked below by reading the file again.
            if (old[i].id != "tlbl")
                QCOMPARE(now[i].bytes, old[i].bytes);
        }
        const FileMetadata meta = ReadMetadata(atBytes(QStringLiteral("a.nsfe")), RealFileSystem());
        QCOMPARE(meta.Track(2)->title.text, QStringLiteral("Ending \u2014 long version"));
        QCOMPARE(meta.Track(1)->title.text, QStringLiteral("Title"));
        QCOMPARE(meta.Track(3)->title.text, QStringLiteral("Jingle"));
        // Nothing is left beside it.
        QCOMPARE(FileNames(m_dir->path()), QStringList({QStringLiteral("a.nsfe")}));
    }

    void savingNsf2AddsChunksAfterTheProgramData()
    {
        // An NSF2 file without metadata: its whole program is kept, the
        // header learns its length, the chunks follow it.
        const QByteArray before = MakeNsf2({"Old", "Artist", "C", 2}, 500, {});
        QVERIFY(WriteFile(at(QStringLiteral("c.nsf")), before));
        MetadataEdit edit;
        // Longer than the header's title field on purpose: the full text has to go to a chunk
        // while the header gets a shortened one.
        edit.title = QStringLiteral("New \u00FCber-title that is far longer than a header");
        edit.ripper = QStringLiteral("Me");
        edit.tracks.append({1, {}, {}, 61000, {}});
        QString reason;
        QVERIFY2(WriteMetadata(atBytes(QStringLiteral("c.nsf")), edit, RealFileSystem(), &reason),
                 qPrintable(reason));
        const QByteArray after = ReadFile(at(QStringLiteral("c.nsf")));
        // The header is 128 bytes, so the 500 bytes of program start there and must not move or
        // change.
        QCOMPARE(after.mid(128, 500), before.mid(128, 500));
        QCOMPARE(after.mid(46, 82 - 46), before.mid(46, 82 - 46));  // artist, start of copyright
        // The program's length as three little-endian bytes: 0xF4 + 0x01 * 256 = 500. Without it a
        // reader could not tell where the program ends and the chunks begin.
        QCOMPARE(after.mid(0x7D, 3), QByteArray("\xF4\x01\x00", 3));
        // Bytes 110 to 123 of the header stay as they were; the byte at 0x7C is outside this
        // check.
        QCOMPARE(after.left(0x7C).mid(110), before.left(0x7C).mid(110));
        const FileMetadata meta = ReadMetadata(atBytes(QStringLiteral("c.nsf")), RealFileSystem());
        QVERIFY(meta.Read);
        QCOMPARE(meta.Title.text, *edit.title);
        QCOMPARE(meta.Title.source, ValueSource::Chunk);
        QCOMPARE(meta.Ripper.text, QStringLiteral("Me"));
        QCOMPARE(meta.Track(1)->duration.ms, 61000);
        QCOMPARE(meta.Artist.text, QStringLiteral("Artist"));
        // The header holds what of the title it can.
        NsfHeader header;
        QVERIFY(ReadHeaderBytes(after, header));
        // The title field has 32 bytes and keeps the first 31 characters, up to "long"; the rest
        // is found in the chunk alone.
        QCOMPARE(header.Title, QStringLiteral("New \u00FCber-title that is far long"));

        // A second save rebuilds only the chunk that changes.
        const QList<RawChunk> first = RawChunks(after, 128 + 500);
        MetadataEdit second;
        second.tracks.append({2, QStringLiteral("Two"), {}, {}, {}});
        // The reason is optional: a caller that does not show it can leave it out.
        QVERIFY(WriteMetadata(atBytes(QStringLiteral("c.nsf")), second, RealFileSystem()));
        const QByteArray again = ReadFile(at(QStringLiteral("c.nsf")));
        // With the chunks already in place, a change to a track title has no business in the
        // header or the program.
        QCOMPARE(again.left(128 + 500), after.left(128 + 500));
        const QList<RawChunk> now = RawChunks(again, 128 + 500);
        // The chunks of the first save are searched for by id and bytes, not by position, because
        // the second save adds a chunk for the titles and its place is not fixed here. An old
        // chunk that was rebuilt differently would not be found.
        for (const RawChunk& chunk : first) {
            bool found = false;
            for (const RawChunk& other : now)
                found = found || (other.id == chunk.id && other.bytes == chunk.bytes);
            QVERIFY2(found, chunk.id.constData());
        }
    }

    void unknownMandatoryChunkIsShownNotWritten()
    {
        // The capital first letter makes "XTRA" mandatory, in contrast to "zzzz" in fullNsfe(),
        // which may be carried along unread. A file with such a chunk is still shown, but a save
        // could break what the chunk describes.
        const QByteArray before = MakeNsfeWith(
            2, {ChunkBytes("auth", NulTexts({"Shown"})), ChunkBytes("XTRA", QByteArray("?", 1))});
        QVERIFY(WriteFile(at(QStringLiteral("x.nsfe")), before));
        const FileMetadata meta = ReadMetadata(atBytes(QStringLiteral("x.nsfe")), RealFileSystem());
        QVERIFY(meta.Read);
        QCOMPARE(meta.Title.text, QStringLiteral("Shown"));
        QVERIFY(!meta.Writable);
        QCOMPARE(meta.NotWritable,
                 QStringLiteral("has a part this program does not know: not changed"));
        MetadataEdit edit;
        edit.title = QStringLiteral("Changed");
        QString reason;
        QVERIFY(!WriteMetadata(atBytes(QStringLiteral("x.nsfe")), edit, RealFileSystem(), &reason));
        // The save gives the same words the reader gave, so what the user was told beforehand and
        // the refusal agree.
        QCOMPARE(reason, meta.NotWritable);
        QCOMPARE(ReadFile(at(QStringLiteral("x.nsfe"))), before);
    }

    void failureBeforeTheRenameLeavesTheOldFileWhole()
    {
        const QByteArray before = fullNsfe();
        QVERIFY(WriteFile(at(QStringLiteral("a.nsfe")), before));
        FailsBeforeReplace fs;
        MetadataEdit edit;
        edit.title = QStringLiteral("Never seen");
        // The error comes at the last step, after the new bytes are on disk, which is the latest
        // moment at which the old file can still be kept.
        QVERIFY(!WriteMetadata(atBytes(QStringLiteral("a.nsfe")), edit, fs));
        QCOMPARE(ReadFile(at(QStringLiteral("a.nsfe"))), before);
        // The new copy was whole when the rename failed; it is gone again.
        QCOMPARE(fs.left.size(), 1);
        QVERIFY(fs.left.first().contains("Never seen"));
        QCOMPARE(FileNames(m_dir->path()), QStringList{QStringLiteral("a.nsfe")});
    }

    void modeAndOwnerAreKept()
    {
        const QByteArray path = atBytes(QStringLiteral("a.nsfe"));
        QVERIFY(WriteFile(at(QStringLiteral("a.nsfe")), fullNsfe()));
        // A mode a new file would hardly get by itself, so a save that forgets to copy it is
        // noticed.
        QCOMPARE(::chmod(path.constData(), 0640), 0);
        // Giving a file to another owner takes root's rights, so the owner part runs for root
        // alone. The ids are plain numbers and need no matching accounts.
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(path.constData(), 4321, 4322), 0);
        MetadataEdit edit;
        edit.artist = QStringLiteral("Someone else");
        QString reason;
        QVERIFY2(WriteMetadata(path, edit, RealFileSystem(), &reason), qPrintable(reason));
        struct stat st {};
        QCOMPARE(::stat(path.constData(), &st), 0);
        // The mask drops the file type bits and keeps the permissions with the set-id and sticky
        // bits.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        if (root) {
            QCOMPARE(st.st_uid, uid_t(4321));
            QCOMPARE(st.st_gid, gid_t(4322));
        }

        // A file marked read-only is not replaced.
        QCOMPARE(::chmod(path.constData(), 0444), 0);
        const QByteArray kept = ReadFileAt(path);
        edit.artist = QStringLiteral("Not written");
        QVERIFY(!WriteMetadata(path, edit, RealFileSystem(), &reason));
        QCOMPARE(ReadFileAt(path), kept);
    }

    void linkedFileIsNotWritten()
    {
        const QByteArray real = fullNsfe();
        QVERIFY(WriteFile(at(QStringLiteral("real.nsfe")), real));
        // The target is relative and resolves from the link's own folder. A rename over the link
        // would replace it with a plain file and leave the real one with its old contents.
        QCOMPARE(::symlink("real.nsfe", atBytes(QStringLiteral("link.nsfe")).constData()), 0);
        MetadataEdit edit;
        edit.title = QStringLiteral("Through the link");
        QString reason;
        QVERIFY(
            !WriteMetadata(atBytes(QStringLiteral("link.nsfe")), edit, RealFileSystem(), &reason));
        QCOMPARE(reason, QStringLiteral("link.nsfe is a symbolic link: not changed"));
        struct stat st {};
        // lstat looks at the link itself; stat would follow it and report a regular file even if
        // the link were intact.
        QCOMPARE(::lstat(atBytes(QStringLiteral("link.nsfe")).constData(), &st), 0);
        QVERIFY(S_ISLNK(st.st_mode));
        QCOMPARE(ReadFile(at(QStringLiteral("real.nsfe"))), real);
    }

    void m3uSaveKeepsCommentsAndOtherFiles()
    {
        QVERIFY(WriteFile(at(QStringLiteral("Game.nsf")), MakeNsf({"Game", "A", "C", 3})));
        // Holds what a save must carry over unread: a comment, an entry for another tune with an
        // escaped comma, and an empty line.
        const QByteArray list = "#TITLE Whatever\r\n"
                                "Other.nsf::NSF,2,Other\\, two,1:00,,\r\n"
                                "Game.nsf::NSF,1,One,0:30,-,0:02,1\r\n"
                                "\r\n"
                                "Game.nsf::NSF,2,Two,,,\r\n";
        QVERIFY(WriteFile(at(QStringLiteral("Game.m3u")), list));
        MetadataEdit edit;
        // The comma in the new title has to be escaped in the file, or the text after it would be
        // read as the time. The fields behind it on that line, 0:30,-,0:02,1, stay as written.
        edit.tracks.append({1, QStringLiteral("Uno, first"), {}, {}, {}});
        // Track 3 has no line yet, so one is added at the end with an empty title. 75250 ms
        // becomes 1:15.250 and 3000 ms becomes 0:03: a fraction is written when there is one.
        edit.tracks.append({3, {}, {}, 75250, 3000});
        QString reason;
        QVERIFY2(
            WriteMetadata(atBytes(QStringLiteral("Game.nsf")), edit, RealFileSystem(), &reason),
            qPrintable(reason));
        QCOMPARE(ReadFile(at(QStringLiteral("Game.m3u"))),
                 QByteArray("#TITLE Whatever\r\n"
                            "Other.nsf::NSF,2,Other\\, two,1:00,,\r\n"
                            "Game.nsf::NSF,1,Uno\\, first,0:30,-,0:02,1\r\n"
                            "\r\n"
                            "Game.nsf::NSF,2,Two,,,\r\n"
                            "Game.nsf::NSF,3,,1:15.250,,0:03\r\n"));
        // The NSF file itself is untouched; a track author has no place.
        MetadataEdit author;
        // An M3U line has a title but no author field, so the save is refused with a reason that
        // says so instead of dropping the value silently.
        author.tracks.append({1, {}, QStringLiteral("Someone"), {}, {}});
        QVERIFY(
            !WriteMetadata(atBytes(QStringLiteral("Game.nsf")), author, RealFileSystem(), &reason));
        QVERIFY(reason.contains(QLatin1String("author")));
    }

    void m3uLinesKeepTheirOwnLineEnds()
    {
        // Lists edited on several systems mix line ends; a save keeps each.
        QVERIFY(WriteFile(at(QStringLiteral("g.nsf")), MakeNsf({"G", "", "", 2})));
        // The second line carries an extra carriage return before its line end. It is not ours to
        // tidy and must come back with both.
        const QByteArray other = "Other.nsf::NSF,1,Windows line,,,\r\n"
                                 "# odd\r\r\n";
        QVERIFY(WriteFile(at(QStringLiteral("g.m3u")),
                          "g.nsf::NSF,1,One,,,\n" + other + "g.nsf::NSF,2,Two,,,\r\n"));
        MetadataEdit edit;
        edit.tracks.append({1, QStringLiteral("Uno"), {}, {}, {}});
        edit.tracks.append({2, QStringLiteral("Dos"), {}, {}, {}});
        QVERIFY(WriteMetadata(atBytes(QStringLiteral("g.nsf")), edit, RealFileSystem()));
        // The first line keeps its bare "\n" and the last its "\r\n", though both were rewritten
        // by the same save.
        QCOMPARE(ReadFile(at(QStringLiteral("g.m3u"))),
                 "g.nsf::NSF,1,Uno,,,\n" + other + "g.nsf::NSF,2,Dos,,,\r\n");
    }

    void m3uWithByteOrderMark()
    {
        // Editors on other systems put UTF-8's mark before the first line.
        QVERIFY(WriteFile(at(QStringLiteral("g.nsf")), MakeNsf({"G", "", "", 2})));
        // The last hex escape ends before "g" because g is no hex digit. A file name that began
        // with a letter from a to f would be taken into the escape.
        QVERIFY(WriteFile(at(QStringLiteral("g.m3u")), "\xEF\xBB\xBFg.nsf::NSF,1,One,,,\n"));
        // If the mark were read as part of the first line, the name would not match "g.nsf" and
        // track 1 would have no title.
        QCOMPARE(
            ReadMetadata(atBytes(QStringLiteral("g.nsf")), RealFileSystem()).Track(1)->title.text,
            QStringLiteral("One"));
        MetadataEdit edit;
        edit.tracks.append({1, QStringLiteral("Uno"), {}, {}, {}});
        QVERIFY(WriteMetadata(atBytes(QStringLiteral("g.nsf")), edit, RealFileSystem()));
        // The mark is kept on a save, still once and still in front.
        QCOMPARE(ReadFile(at(QStringLiteral("g.m3u"))),
                 QByteArray("\xEF\xBB\xBFg.nsf::NSF,1,Uno,,,\n"));
    }

    void nsfWithoutM3uRefusesTracksBeforeWritingAnything()
    {
        const QByteArray before = MakeNsf({"Game", "A", "C", 3});
        QVERIFY(WriteFile(at(QStringLiteral("Solo.nsf")), before));
        MetadataEdit edit;
        // The title alone could go into the NSF header. It is asked for together with a track
        // title, which has no place without a list, to show that an edit is accepted or refused as
        // a whole.
        edit.title = QStringLiteral("New");
        edit.tracks.append({1, QStringLiteral("One"), {}, {}, {}});
        QString reason;
        QVERIFY(
            !WriteMetadata(atBytes(QStringLiteral("Solo.nsf")), edit, RealFileSystem(), &reason));
        QVERIFY(reason.contains(QLatin1String("Solo.m3u")));
        QCOMPARE(ReadFile(at(QStringLiteral("Solo.nsf"))), before);
        // A plain NSF header has no ripper field, so this is refused for the format's sake, not
        // for the missing list.
        MetadataEdit ripper;
        ripper.ripper = QStringLiteral("Me");
        QVERIFY(!WriteMetadata(atBytes(QStringLiteral("Solo.nsf")), ripper, RealFileSystem()));
        QCOMPARE(ReadFile(at(QStringLiteral("Solo.nsf"))), before);
    }

    void hostileFiles_data()
    {
        // The "listed" column says whether enough could be read to show the file. That it must not
        // be written holds for the whole table and is checked in the test body.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("listed");
        const QByteArray info = ChunkBytes("INFO", InfoData(2));
        const QByteArray data = ChunkBytes("DATA", ProgramBytes(16));
        const QByteArray nend = ChunkBytes("NEND", {});
        // The third argument is the length the head claims: 100 for 2 bytes of data. INFO came
        // before it, so the file can still be listed.
        QTest::newRow("chunk past the end")
            << MakeNsfe({info, data, ChunkBytes("tlbl", "ab", 100), nend}) << true;
        // Added to the chunk's offset in 32 bits, this length would wrap round to a small number
        // and pass a simple check against the file's size.
        QTest::newRow("huge length")
            << MakeNsfe({info, data, ChunkBytes("auth", "x", 0xFFFFFFF0), nend}) << true;
        // The damage is in INFO itself, so not even the song count is known and the file is not
        // listed.
        QTest::newRow("huge INFO")
            << MakeNsfe({ChunkBytes("INFO", InfoData(2), 0xFFFFFFFF)}) << false;
        QTest::newRow("no NEND") << MakeNsfe({info, data}) << true;
        QTest::newRow("INFO after DATA") << MakeNsfe({data, info, nend}) << true;
        QTest::newRow("short INFO")
            << MakeNsfe({ChunkBytes("INFO", "\1\2\3"), data, nend}) << false;
        QTest::newRow("no INFO") << MakeNsfe({data, nend}) << false;
        // "NSFE" and three of the eight bytes of a chunk head: a reader has to check for a whole
        // head before it takes the length.
        QTest::newRow("cut head") << QByteArray("NSFE\x09\x00\x00", 7) << false;
        // Two chunks with titles can be shown, but a save could not tell which of them to change.
        QTest::newRow("two tlbl") << MakeNsfe({info, data, ChunkBytes("tlbl", NulTexts({"a"})),
                                               ChunkBytes("tlbl", NulTexts({"b"})), nend})
                                  << true;
        QTest::newRow("NSF2 program past the end") << [] {
            QByteArray f = MakeNsf2({"T", "", "", 1}, 10, {ChunkBytes("NEND", {})});
            // The middle byte of the program's length: 0x70 * 256 makes it at least 28672 bytes,
            // in a file that holds 10 and a few chunk bytes.
            f[0x7E] = char(0x70);
            return f;
        }() << true;
        QTest::newRow("NSF2 with DATA chunk")
            << MakeNsf2({"T", "", "", 1}, 10, {ChunkBytes("DATA", "x")}) << true;
    }
    void hostileFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, listed);
        // Exactly the bytes of the file, so a read past its end shows under
        // the sanitizers.
        const FileMetadata parsed = ParseMetadata(file);
        QCOMPARE(parsed.Read, listed);
        // Holds for files that are listed as well: being readable must not be taken for being
        // writable.
        QVERIFY(!parsed.Writable);
        // A file that reads but cannot be written has to say why, as this text is what a refused
        // save can show.
        QVERIFY(!parsed.Read || !parsed.NotWritable.isEmpty());

        QVERIFY(WriteFile(at(QStringLiteral("h.nsfe")), file));
        NsfHeader header;
        header.FilePath = atBytes(QStringLiteral("h.nsfe"));
        // The listing opens the file by its own route and has to reach the same verdict as the
        // parser did on the bytes in memory.
        QCOMPARE(ReadHeader(header), listed);
        MetadataEdit edit;
        edit.title = QStringLiteral("Changed");
        QString reason;
        QVERIFY(!WriteMetadata(header.FilePath, edit, RealFileSystem(), &reason));
        QVERIFY(!reason.isEmpty());
        // After the refusal the file is compared whole, so damage in it is neither repaired nor
        // made worse.
        QCOMPARE(ReadFile(at(QStringLiteral("h.nsfe"))), file);
    }

    // A large NSFe file is listed from its chunk heads, INFO and auth alone,
    // and exactly as the whole file reads.
    void largeNsfeListsAsItReads_data()
    {
        // The table gives no expected values: ParseMetadata on the same bytes sets them, so a row
        // just needs a layout in which the two readers might part ways.
        QTest::addColumn<QByteArray>("file");
        const QByteArray info = ChunkBytes("INFO", InfoData(4, 0, 0x04));
        // Large next to the other chunks, so a listing that jumps from head to head has something
        // to jump over.
        const QByteArray data = ChunkBytes("DATA", ProgramBytes(100000));
        const QByteArray auth = ChunkBytes("auth", NulTexts({"Big game", "Big artist"}));
        const QByteArray nend = ChunkBytes("NEND", {});
        QTest::newRow("whole") << MakeNsfe({info, data, auth, nend});
        QTest::newRow("INFO after DATA") << MakeNsfe({data, info, auth, nend});
        QTest::newRow("no INFO") << MakeNsfe({data, auth, nend});
        QTest::newRow("INFO too short") << MakeNsfe({ChunkBytes("INFO", "\1\2"), data, nend});
        QTest::newRow("long INFO")
            << MakeNsfe({ChunkBytes("INFO", InfoData(2) + QByteArray(500, 'x')), data, auth, nend});
        // The titles chunk claims more than the file holds, so its end, where auth would be looked
        // for, lies outside. Both readers have to stop at the same chunk.
        QTest::newRow("past the end before auth")
            << MakeNsfe({info, data, ChunkBytes("tlbl", "x", 5000000), auth, nend});
        QTest::newRow("INFO past the end")
            << MakeNsfe({data, ChunkBytes("INFO", InfoData(2), 999999)});
        QTest::newRow("cut head") << MakeNsfe({info, data, auth}) + QByteArray("\x05\0\0", 3);
        // Whether a chunk behind the end mark counts is for the parser to say; the listing has to
        // follow it.
        QTest::newRow("after NEND") << MakeNsfe({info, data, nend, auth});
        QTest::newRow("two auth") << MakeNsfe(
            {info, data, auth, ChunkBytes("auth", NulTexts({"2"})), nend});
    }
    void largeNsfeListsAsItReads()
    {
        QFETCH(QByteArray, file);
        QVERIFY(WriteFile(at(QStringLiteral("big.nsfe")), file));
        // The full read is the reference for the listing below.
        const FileMetadata whole = ParseMetadata(file);
        NsfHeader header;
        header.FilePath = atBytes(QStringLiteral("big.nsfe"));
        QCOMPARE(ReadHeader(header), whole.Read);
        // Neither reader took the file, so there are no fields to compare.
        if (!whole.Read)
            return;
        QCOMPARE(header.Title, whole.Title.text);
        QCOMPARE(header.Artist, whole.Artist.text);
        QCOMPARE(header.Songs, qint16(whole.Songs));
        QCOMPARE(header.ExtraChips, whole.ExtraChips);
        QCOMPARE(header.Kind, FileKind::Nsfe);
    }

    void lenientTexts()
    {
        // A last text without its terminator, and more titles than songs:
        // read as far as they go, and the file can still be written.
        const QByteArray file =
            MakeNsfeWith(2, {ChunkBytes("tlbl", QByteArray("one\0two\0three\0four", 18)),
                             ChunkBytes("auth", QByteArray("Game\0Artist", 11))});
        const FileMetadata meta = ParseMetadata(file);
        QVERIFY(meta.Read);
        QVERIFY(meta.Writable);
        QCOMPARE(meta.Artist.text, QStringLiteral("Artist"));
        // INFO's count of songs decides, not the number of titles: four texts still give two
        // tracks.
        QCOMPARE(meta.Tracks.size(), 2);
        QCOMPARE(meta.Track(2)->title.text, QStringLiteral("two"));
        MetadataEdit edit;
        edit.tracks.append({1, QStringLiteral("uno"), {}, {}, {}});
        QByteArray rebuilt;
        QVERIFY(RebuildChunkedFile(file, edit, rebuilt));
        // Titles past the last song are kept, and the last one gains the zero it lacked: 4 + 4 + 6
        // + 5 = 19 bytes.
        QVERIFY(rebuilt.contains(QByteArray("uno\0two\0three\0four\0", 19)));
        MetadataEdit missing;
        // The chunk does hold a third title, but the file has two songs, so an edit of track 3
        // names no track and is refused.
        missing.tracks.append({3, QStringLiteral("x"), {}, {}, {}});
        QVERIFY(!RebuildChunkedFile(file, missing, rebuilt));
    }

    void m3uFromTrackData()
    {
        QVERIFY(WriteFile(at(QStringLiteral("a.nsfe")), fullNsfe()));
        const FileMetadata meta = ReadMetadata(atBytes(QStringLiteral("a.nsfe")), RealFileSystem());
        // Lines follow the play order 3, 1, 2 with numbers that count from 1. 90500 ms becomes
        // 1:30.500 and 1000 ms becomes 0:01. A length or fade that is unknown leaves its field
        // empty, not 0:00, as for track 2. The author "Guest" does not appear, as a line has no
        // field for it.
        QCOMPARE(MakeM3u(meta), QByteArray("a.nsfe::NSF,3,Jingle,0:01,,\n"
                                           "a.nsfe::NSF,1,Title,1:30.500,,0:05\n"
                                           "a.nsfe::NSF,2,Ending,,,\n"));
    }
};

QTEST_GUILESS_MAIN(TestMetadata)
#include "tst_metadata.moc"
