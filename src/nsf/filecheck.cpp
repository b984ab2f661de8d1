/*
 * Looks through tune files and M3U lists for breaches of their formats and gives each one as a
 * rule's code with a sentence for the user. ProblemLines runs CheckFile on a path and on the list
 * beside it; CheckFile reads the file and, by the path's ending, passes the bytes to
 * CheckTuneBytes or CheckM3uBytes. Those two open no files themselves: song counts for a list come
 * through a callback. The checks gather their findings through one Problems object and go on after
 * a finding, except where what follows could not be located. The codes they use are those of the
 * Rules table.
 */
#include "nsf/filecheck.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "nsf/chunks.h"
#include "nsf/m3u.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"

#include <QCoreApplication>
#include <QHash>

namespace chiplore {

namespace {

// Both the start of the program bytes and the point from which an NSF2 header's program length
// counts.
constexpr qint64 HeaderSize = 0x80;

// The codes also stand in brackets in the lines ProblemLines makes, so renaming one changes what
// users see. A code handed to Problems::Add needs its entry here to be explained.
const QList<CheckRule> Rules = {
    {"not-a-tune", "the file is not an NSF, NSF2 or NSFe file"},
    {"header-cut-short", "an NSF file ends within its 128-byte header"},
    {"version-unknown", "the header's version is neither 1 nor 2"},
    {"songs-zero", "the file counts no songs"},
    {"start-song-zero", "an NSF header's first song is 0 (songs count from 1)"},
    {"start-song-past-end", "the first song is past the last song"},
    {"text-not-terminated", "a header text fills its 32 bytes, or a part's last text has no NUL"},
    {"reserved-not-zero", "a byte or bit the formats keep for later is set"},
    {"load-address-low", "the program loads below $8000 (below $6000 with the FDS)"},
    {"no-program-data", "the file holds no program bytes"},
    {"speed-zero", "the play speed of a region the file plays in is 0"},
    {"nsf2-length-past-end", "an NSF2 header's program length runs past the end of the file"},
    {"chunk-past-end", "a part's length runs past the end of the file, or its head is cut short"},
    {"chunk-not-allowed", "NSF2 metadata holds a part only an NSFe file may hold"},
    {"chunk-size-wrong", "a part's length does not fit what it holds"},
    {"info-missing", "an NSFe file has no INFO part"},
    {"info-too-short", "an NSFe file's INFO part is shorter than 9 bytes"},
    {"info-after-data", "an NSFe file's INFO part comes after its DATA part"},
    {"data-missing", "an NSFe file has no DATA part"},
    {"no-nend", "an NSFe file has no NEND part at its end"},
    {"bytes-after-nend", "bytes follow the NEND part"},
    {"duplicate-chunk", "a part appears twice"},
    {"unknown-mandatory-chunk", "a part that every reader must know is one this program does not"},
    {"plst-past-end", "the play order names a track past the last one"},
    {"psfx-past-end", "the sound effect list names a track past the last one"},
    {"count-mismatch", "a part has more entries than the file has songs"},
    {"text-not-utf8", "a part's text is not UTF-8"},
    {"m3u-missing-file", "an M3U line names a file that is not in its folder"},
    {"m3u-track-past-end", "an M3U line names a track past the file's last one"},
    {"m3u-bad-track", "an M3U line's track number does not read"},
    {"m3u-bad-time", "an M3U line's time or fade does not read"},
};

// digits is a least width, filled with zeros: 28 with 2 digits gives "$1C", and a larger number is
// not cut.
QString Hex(quint32 value, int digits)
{
    return QStringLiteral("$%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// One byte outside printable ASCII turns the whole id into hex, so that no control character
// reaches a message: "ab", a zero byte and "c" give 0x61620063. Where char is signed, bytes from
// 80 up are negative and fall under the first test.
QString IdText(const QByteArray& id)
{
    for (char ch : id) {
        if (ch < 0x20 || ch >= 0x7F)
            return QStringLiteral("0x") + QString::fromLatin1(id.toHex());
    }
    return QString::fromLatin1(id);
}

// Decodes each character to its number, because the shape of the bytes alone does not rule out
// overlong forms, surrogates or numbers past 10FFFF. Empty input passes.
bool IsUtf8(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        int more = 0;
        quint32 value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // Starts at C2, since C0 and C1 could only begin a two-byte form of a character that
            // fits in one byte.
            more = 1;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // i + more is the place of the character's last byte. With the two bytes E2 82 left at the
        // end, more is 2 and the place 2 lies outside, so the text is cut short.
        if (i + more >= n)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                return false;
            // Each following byte adds 6 bits: E2 82 AC goes from 2 to 82 to 20AC, in hex.
            value = value << 6 | (b[i + k] & 0x3F);
        }
        // Refuses characters written longer than needed (E0 80 80 decodes to 0), the surrogates
        // D800 to DFFF, and anything past the last code point (F4 90 80 80 decodes to 110000).
        // Two-byte forms were settled by the C2 limit.
        if ((more == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF)))
            || (more == 3 && (value < 0x10000 || value > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

// Keeps a reference to the caller's list and appends in the order of the calls, so the list has to
// outlive it.
class Problems {
public:
    explicit Problems(QList<FileProblem>& list) : m_list(list) {}
    void Add(const char* code, const QString& what) { m_list.append({code, what}); }

private:
    QList<FileProblem>& m_list;
};

// The fields INFO and an NSF header share.
void CheckSongs(Problems& p, int songs, int startFrom1, bool header)
{
    // startFrom1 counts from 1 whatever the file does, so an NSFe caller adds 1 to its byte before
    // the call.
    if (songs == 0)
        p.Add("songs-zero", QCoreApplication::translate("chiplore::FileCheck", "has no songs"));
    // Only a header can say 0 here. The test for a start past the end leaves out files with no
    // songs, where every start would be past it and songs-zero has been reported.
    if (header && startFrom1 == 0)
        p.Add("start-song-zero",
              QCoreApplication::translate("chiplore::FileCheck",
                                          "its first song is 0; songs count from 1"));
    else if (songs > 0 && startFrom1 > songs)
        p.Add("start-song-past-end",
              QCoreApplication::translate("chiplore::FileCheck",
                                          "its first song (%1) is past its last (%2)")
                  .arg(startFrom1)
                  .arg(songs));
}

void CheckRegionAndChips(Problems& p, quint8 region, quint8 chips)
{
    // Bits 0 and 1 are the ones with a meaning: PAL, and both regions.
    if (region & 0xFC)
        p.Add("reserved-not-zero",
              QCoreApplication::translate("chiplore::FileCheck",
                                          "its region byte has bits set that mean nothing (%1)")
                  .arg(Hex(region, 2)));
    // The lower six bits stand for one sound chip each.
    if (chips & 0xC0)
        p.Add("reserved-not-zero",
              QCoreApplication::translate("chiplore::FileCheck",
                                          "its sound chip byte has bits set that mean nothing (%1)")
                  .arg(Hex(chips, 2)));
}

void CheckLoad(Problems& p, quint16 load, quint8 chips)
{
    // The Famicom Disk System has RAM from $6000, so its tunes may load below the usual cartridge
    // space. The lowest address itself is allowed.
    const quint16 lowest = (chips & ChipFds) ? 0x6000 : 0x8000;
    if (load < lowest)
        p.Add("load-address-low",
              QCoreApplication::translate("chiplore::FileCheck", "it loads at %1, below %2")
                  .arg(Hex(load, 4), Hex(lowest, 4)));
}

// The rules of the chunks both NSFe files and NSF2 metadata hold.
void CheckMetadataChunks(Problems& p, const QByteArray& bytes, const ChunkWalk& walk, int songs)
{
    QHash<QByteArray, int> seen;
    for (const Chunk& chunk : walk.chunks) {
        // A new id starts at 0 in the hash, so the count reaches 2 exactly once: a part that
        // appears five times is reported a single time.
        if (++seen[chunk.id] == 2)
            p.Add("duplicate-chunk",
                  QCoreApplication::translate("chiplore::FileCheck", "has two %1 parts")
                      .arg(IdText(chunk.id)));
        if (chunk.IsMandatory() && !IsKnownMandatoryChunk(chunk.id))
            p.Add("unknown-mandatory-chunk",
                  QCoreApplication::translate(
                      "chiplore::FileCheck",
                      "has a part every reader must know that this program does not "
                      "(%1)")
                      .arg(IdText(chunk.id)));
        const QByteArray data = ChunkData(bytes, chunk);
        const QString id = IdText(chunk.id);
        if (chunk.id == "auth" || chunk.id == "tlbl" || chunk.id == "taut" || chunk.id == "text") {
            // An empty part has no last text to end, so it passes.
            if (!data.isEmpty() && !data.endsWith('\0'))
                p.Add("text-not-terminated",
                      QCoreApplication::translate("chiplore::FileCheck",
                                                  "its %1 part's last text has no NUL at its end")
                          .arg(id));
            const QList<QByteArray> texts = SplitTexts(data);
            for (qsizetype i = 0; i < texts.size(); ++i) {
                if (!IsUtf8(texts[i])) {
                    p.Add("text-not-utf8",
                          QCoreApplication::translate("chiplore::FileCheck",
                                                      "its %1 part's text %2 is not UTF-8")
                              .arg(id)
                              .arg(i + 1));
                    // One report a part: a text part in another encoding would otherwise give a
                    // line for nearly every track. The number in the message counts from 1.
                    break;
                }
            }
            // auth and text are left out, since their texts do not stand for tracks.
            if ((chunk.id == "tlbl" || chunk.id == "taut") && texts.size() > songs)
                p.Add("count-mismatch",
                      QCoreApplication::translate("chiplore::FileCheck",
                                                  "its %1 part names %2 tracks; it has %3")
                          .arg(id)
                          .arg(texts.size())
                          .arg(songs));
        } else if (chunk.id == "time" || chunk.id == "fade") {
            // Each track takes a 32-bit number, 4 bytes.
            if (data.size() % 4 != 0)
                p.Add("chunk-size-wrong",
                      QCoreApplication::translate("chiplore::FileCheck",
                                                  "its %1 part's length (%2) is no multiple of 4")
                          .arg(id)
                          .arg(data.size()));
            // The division drops a last entry cut short. With 3 songs, 14 bytes count as 3
            // entries: the length is reported above, but no mismatch.
            if (data.size() / 4 > songs)
                p.Add("count-mismatch",
                      QCoreApplication::translate("chiplore::FileCheck",
                                                  "its %1 part gives %2 tracks; it has %3")
                          .arg(id)
                          .arg(data.size() / 4)
                          .arg(songs));
        } else if (chunk.id == "plst" || chunk.id == "psfx") {
            for (char number : data) {
                const int track = quint8(number);
                // The part counts tracks from 0, so with 3 songs the byte 3 is the first one past
                // the end; the message adds 1 and speaks of track 4.
                if (track >= songs) {
                    p.Add(chunk.id == "plst" ? "plst-past-end" : "psfx-past-end",
                          QCoreApplication::translate("chiplore::FileCheck",
                                                      "its %1 part names track %2; it has %3")
                              .arg(id)
                              .arg(track + 1)
                              .arg(songs));
                    // The first such track is enough; the rest of the part is not looked at.
                    break;
                }
            }
        } else if (chunk.id == "RATE") {
            if (data.size() < 2 || data.size() % 2 != 0)
                p.Add("chunk-size-wrong",
                      QCoreApplication::translate("chiplore::FileCheck",
                                                  "its RATE part's length (%1) is not 2, 4 or 6")
                          .arg(data.size()));
        } else if (chunk.id == "BANK") {
            // Fewer than 8 banks are let through; only more than there are slots is reported.
            if (data.size() > 8)
                p.Add("chunk-size-wrong",
                      QCoreApplication::translate("chiplore::FileCheck",
                                                  "its BANK part holds %1 banks; there are 8")
                          .arg(data.size()));
        } else if (chunk.id == "NSF2") {
            // The length is tested first because the flag test reads byte 0, which an empty part
            // does not have.
            if (data.size() != 1)
                p.Add("chunk-size-wrong",
                      QCoreApplication::translate("chiplore::FileCheck",
                                                  "its NSF2 part's length (%1) is not 1")
                          .arg(data.size()));
            else if (data[0] & 0x0F)
                p.Add("reserved-not-zero",
                      QCoreApplication::translate(
                          "chiplore::FileCheck",
                          "its NSF2 part has flag bits set that mean nothing (%1)")
                          .arg(Hex(quint8(data[0]), 2)));
        } else if (chunk.id == "regn") {
            if (data.isEmpty())
                p.Add("chunk-size-wrong",
                      QCoreApplication::translate("chiplore::FileCheck", "its regn part is empty"));
        }
    }
    // WalkChunks stops at a chunk whose length runs past the end.
    if (walk.end < bytes.size() && !walk.ended)
        p.Add("chunk-past-end",
              QCoreApplication::translate("chiplore::FileCheck",
                                          "a part at byte %1 runs past the end of the file")
                  .arg(walk.end));
}

// Walks the parts once and judges the program's own parts, INFO and DATA, here; everything the two
// chunked forms share is left to CheckMetadataChunks, which needs the song count found here.
void CheckNsfe(Problems& p, const QByteArray& bytes)
{
    // Starts at 4 to pass over the "NSFE" signature.
    const ChunkWalk walk = WalkChunks(bytes, 4, ChunkArea::Nsfe);
    const Chunk* info = FindChunk(walk, "INFO");
    const Chunk* data = FindChunk(walk, "DATA");
    int songs = 0;
    if (!info) {
        p.Add("info-missing",
              QCoreApplication::translate("chiplore::FileCheck", "has no INFO part"));
    } else if (info->length < 9) {
        // Nine bytes reach just as far as the song count, the last field without which the part is
        // of no use.
        p.Add("info-too-short",
              QCoreApplication::translate("chiplore::FileCheck",
                                          "its INFO part holds %1 bytes; it needs 9")
                  .arg(info->length));
    } else {
        const QByteArray i = ChunkData(bytes, *info);
        songs = quint8(i[8]);
        // The tenth byte, the first song, may be missing, and song 1 is then assumed. It counts
        // from 0, so 1 is added: a byte of 4 in a file of 4 songs is song 5 and past the end.
        CheckSongs(p, songs, i.size() >= 10 ? quint8(i[9]) + 1 : 1, false);
        CheckRegionAndChips(p, quint8(i[6]), quint8(i[7]));
        // The bytes are joined low first as in the file: 00 80 is $8000. The casts to quint8 keep
        // a byte from 80 up from being widened as a negative number.
        CheckLoad(p, quint16(quint8(i[0]) | quint8(i[1]) << 8), quint8(i[7]));
    }
    // Needs both parts; a missing one has a report of its own.
    if (info && data && info->offset > data->offset)
        p.Add("info-after-data",
              QCoreApplication::translate("chiplore::FileCheck",
                                          "its INFO part comes after its DATA part"));
    if (!data)
        p.Add("data-missing",
              QCoreApplication::translate("chiplore::FileCheck", "has no DATA part"));
    else if (data->length == 0)
        p.Add("no-program-data",
              QCoreApplication::translate("chiplore::FileCheck", "its DATA part is empty"));
    CheckMetadataChunks(p, bytes, walk, songs);
    // A walk cut short by a part past the end has said so already.
    if (!walk.ended && walk.end == bytes.size())
        p.Add("no-nend",
              QCoreApplication::translate("chiplore::FileCheck", "has no NEND part at its end"));
    else if (walk.ended && walk.end < bytes.size())
        p.Add("bytes-after-nend",
              QCoreApplication::translate("chiplore::FileCheck", "%1 bytes follow its NEND part")
                  .arg(bytes.size() - walk.end));
}

void CheckNsf(Problems& p, const QByteArray& bytes)
{
    // Everything below reads fixed places up to $7F, so a shorter file has to stop here.
    if (bytes.size() < HeaderSize) {
        p.Add("header-cut-short",
              QCoreApplication::translate("chiplore::FileCheck",
                                          "it ends at byte %1, within its 128-byte header")
                  .arg(bytes.size()));
        return;
    }
    const int version = quint8(bytes[5]);
    // An unknown version is reported and the check goes on; further down such a file is treated
    // like version 1.
    if (version != 1 && version != 2)
        p.Add("version-unknown",
              QCoreApplication::translate("chiplore::FileCheck",
                                          "its version is %1; NSF files are version 1 or 2")
                  .arg(version));
    const int songs = quint8(bytes[6]);
    CheckSongs(p, songs, quint8(bytes[7]), true);
    // Read ahead of its own check, because the lowest load address depends on the FDS bit.
    const quint8 chips = quint8(bytes[0x7B]);
    CheckLoad(p, quint16(quint8(bytes[8]) | quint8(bytes[9]) << 8), chips);
    static const char* const fields[3] = {"title", "artist", "copyright"};
    for (int f = 0; f < 3; ++f) {
        const QByteArray field = bytes.mid(NsfLayout::TitleOffset + f * NsfLayout::TextFieldSize,
                                           NsfLayout::TextFieldSize);
        // A text of 31 bytes with its zero still fits; a field without any zero byte has no end a
        // reader could find.
        if (!field.contains('\0'))
            p.Add("text-not-terminated",
                  QCoreApplication::translate(
                      "chiplore::FileCheck",
                      "its %1 fills all 32 bytes without a zero byte at its end")
                      .arg(QLatin1String(fields[f])));
    }
    const quint8 region = quint8(bytes[0x7A]);
    CheckRegionAndChips(p, region, chips);
    // Bit 0 means PAL and bit 1 both regions, so 0 plays in NTSC alone, 1 in PAL alone, and 2 and
    // 3 in both.
    const bool ntsc = !(region & 1) || (region & 2);
    const bool pal = (region & 1) || (region & 2);
    const quint16 ntscSpeed = quint16(quint8(bytes[0x6E]) | quint8(bytes[0x6F]) << 8);
    const quint16 palSpeed = quint16(quint8(bytes[0x78]) | quint8(bytes[0x79]) << 8);
    // A speed of 0 in a region the file does not play in is left alone.
    if (ntsc && ntscSpeed == 0)
        p.Add("speed-zero",
              QCoreApplication::translate("chiplore::FileCheck", "its NTSC play speed is 0"));
    if (pal && palSpeed == 0)
        p.Add("speed-zero",
              QCoreApplication::translate("chiplore::FileCheck", "its PAL play speed is 0"));

    // The size of the program, first taken as all that follows the header. An NSF2 header with a
    // length of its own narrows it below.
    qint64 length = bytes.size() - HeaderSize;
    if (version != 2) {
        for (int k = 0x7C; k < 0x80; ++k) {
            if (bytes[k] != 0) {
                p.Add("reserved-not-zero",
                      QCoreApplication::translate(
                          "chiplore::FileCheck",
                          "its bytes $7C to $7F, kept for later, are not all zero"));
                // One report covers all four bytes.
                break;
            }
        }
    } else {
        const quint8 flags = quint8(bytes[0x7C]);
        if (flags & 0x0F)
            p.Add("reserved-not-zero",
                  QCoreApplication::translate("chiplore::FileCheck",
                                              "its NSF2 flags have bits set that mean nothing (%1)")
                      .arg(Hex(flags, 2)));
        // Three bytes, low byte first: 00 10 00 is $1000, 4096 bytes.
        const qint64 given = qint64(quint8(bytes[0x7D])) | qint64(quint8(bytes[0x7E])) << 8
                             | qint64(quint8(bytes[0x7F])) << 16;
        if (given > length) {
            p.Add("nsf2-length-past-end",
                  QCoreApplication::translate(
                      "chiplore::FileCheck",
                      "its program length (%1 bytes) runs past the end of the file "
                      "(%2 bytes follow the header)")
                      .arg(given)
                      .arg(length));
            // Without a usable length there is no telling where metadata would start, so the check
            // ends here.
            return;
        }
        // A length of 0 means none was given: all the rest is program and there are no parts.
        // Otherwise the parts start right after the program: in a file of 5000 bytes, 4872 follow
        // the header, and a given length of 4096 puts the first part at byte 4224.
        if (given != 0 && given < length) {
            length = given;
            const ChunkWalk walk = WalkChunks(bytes, HeaderSize + given, ChunkArea::Nsf2);
            for (const Chunk& chunk : walk.chunks) {
                // The NSF2 header and the program bytes say already what these four would hold.
                if (chunk.id == "INFO" || chunk.id == "DATA" || chunk.id == "BANK"
                    || chunk.id == "NSF2")
                    p.Add("chunk-not-allowed",
                          QCoreApplication::translate(
                              "chiplore::FileCheck",
                              "its metadata holds a %1 part, which only an NSFe file "
                              "may hold")
                              .arg(IdText(chunk.id)));
            }
            CheckMetadataChunks(p, bytes, walk, songs);
            // Unlike in an NSFe file, a missing NEND is not reported for NSF2 metadata; only bytes
            // after one are.
            if (walk.ended && walk.end < bytes.size())
                p.Add("bytes-after-nend",
                      QCoreApplication::translate("chiplore::FileCheck",
                                                  "%1 bytes follow its NEND part")
                          .arg(bytes.size() - walk.end));
        } else if (given != 0) {
            length = given;
        }
    }
    // Comes to 0 just for a file that ends with its header, exactly 128 bytes long.
    if (length == 0)
        p.Add("no-program-data",
              QCoreApplication::translate("chiplore::FileCheck",
                                          "it holds no program bytes after its header"));
}

}  // namespace

// Hands out the table itself, not a copy, in the order it is written.
const QList<CheckRule>& CheckRules()
{
    return Rules;
}

// Takes any case, ".M3U" too. The length is tested first since last(4) may not be asked of a
// shorter path, and a path that is nothing but the ending does not count.
bool IsM3uPath(const QByteArray& path)
{
    return path.size() > 4
           && QByteArrayView(path).last(4).compare(QByteArrayView(".m3u"), Qt::CaseInsensitive)
                  == 0;
}

// Chooses the check by the first bytes, not by the file's name.
QList<FileProblem> CheckTuneBytes(const QByteArray& bytes)
{
    QList<FileProblem> list;
    Problems p(list);
    // The NESM signature is also compared directly further down, so that a file with its five
    // bytes reaches CheckNsf however short it is, and is reported as cut short rather than as no
    // tune.
    if (bytes.startsWith("NSFE"))
        CheckNsfe(p, bytes);
    else if (HasNsfSignature(bytes.constData(), bytes.size()) || bytes.startsWith("NESM\x1A"))
        CheckNsf(p, bytes);
    else
        p.Add("not-a-tune", QCoreApplication::translate("chiplore::FileCheck",
                                                        "is not an NSF, NSF2 or NSFe file"));
    return list;
}

// songsOf answers with the number of songs, with 0 for a file that is there but whose count cannot
// be told, and with a negative number for one that is not in the folder.
QList<FileProblem> CheckM3uBytes(const QByteArray& m3u, const SongsOfFile& songsOf)
{
    QList<FileProblem> list;
    Problems p(list);
    const M3uList parsed = ParseM3u(m3u);
    for (const QString& problem : parsed.problems)
        p.Add("m3u-bad-track", problem);
    // Answers are kept by file name, because asking may mean reading a file: a list with 40 lines
    // for one tune asks once.
    QHash<QByteArray, int> songs;
    for (const M3uEntry& entry : parsed.entries) {
        // The parser counts lines from 0, the message from 1.
        const QString where =
            QCoreApplication::translate("chiplore::FileCheck", "line %1: ").arg(entry.line + 1);
        auto found = songs.find(entry.file);
        if (found == songs.end())
            found = songs.insert(entry.file, songsOf(entry.file));
        const int count = found.value();
        // A count of 0 gets neither report, as nothing can be said about its tracks.
        if (count < 0)
            p.Add("m3u-missing-file",
                  where
                      + QCoreApplication::translate("chiplore::FileCheck",
                                                    "%1 is not in the list's folder")
                            .arg(QString::fromUtf8(entry.file)));
        else if (count > 0 && entry.track > count)
            p.Add("m3u-track-past-end", where
                                            + QCoreApplication::translate(
                                                  "chiplore::FileCheck", "%1 has %2 tracks, not %3")
                                                  .arg(QString::fromUtf8(entry.file))
                                                  .arg(count)
                                                  .arg(entry.track));
        static const int times[2] = {M3uField::Time, M3uField::Fade};
        for (int field : times) {
            const QByteArray text = entry.fields.value(field).trimmed();
            qint32 ms = 0;
            // An empty time or fade is allowed, since a line may leave them out; only text that
            // does not parse is a problem.
            if (!text.isEmpty() && !ParseM3uTime(text, ms)) {
                p.Add(
                    "m3u-bad-time",
                    where
                        + QCoreApplication::translate("chiplore::FileCheck",
                                                      "its %1 (%2) does not read")
                              .arg(field == M3uField::Time
                                       ? QCoreApplication::translate("chiplore::FileCheck", "time")
                                       : QCoreApplication::translate("chiplore::FileCheck", "fade"),
                                   QString::fromUtf8(text)));
            }
        }
    }
    return list;
}

namespace {

// The whole file in one read of its own size: a check reads every file of
// a collection, most of them a few kilobytes.
bool ReadForCheck(const QByteArray& path, FileSystem& fs, QByteArray& bytes, QString& reason)
{
    FsError error = FsError::None;
    std::unique_ptr<FileHandle> file = fs.Open(path, FileSystem::Access::Read, &error);
    if (!file) {
        // The one error put in words of its own; the others are given by their names.
        reason = error == FsError::NotOrdinaryFile
                     ? QCoreApplication::translate("chiplore::FileCheck", "no such ordinary file")
                     : QString::fromLatin1(FsErrorName(error));
        return false;
    }
    // The size the open found, where it told one; else asked now.
    EntryIdentity opened;
    const qint64 size = file->Identify(opened) && opened.size >= 0 ? opened.size : file->Size();
    // Tested before the buffer is made, so a huge file does not cost its size in memory.
    if (size > MaxMetadataFileSize) {
        reason = QCoreApplication::translate("chiplore::FileCheck", "the file is too large");
        return false;
    }
    // A file whose size the open told is read in one read of that size, and
    // checked as it was then; a read that asked for a byte more would cost
    // every file a second read that finds its end. A file of no size told
    // (or none at all, as some kernel files say) is read until its end.
    if (size > 0) {
        bytes.resize(size);
        const qint64 got = file->ReadAt(0, bytes.data(), size);
        if (got < 0) {
            reason = QCoreApplication::translate("chiplore::FileCheck", "input/output error");
            return false;
        }
        // Trims the buffer to what arrived, in case the file became shorter after its size was
        // told; the zeros behind would otherwise be checked as content.
        bytes.resize(got);
        file->Close();
        return true;
    }
    // The first guess where the size is not known: 64 KiB, doubled each time the buffer fills up.
    qint64 want = 64 * 1024;
    bytes.resize(want);
    qint64 at = 0;
    for (;;) {
        const qint64 got = file->ReadAt(at, bytes.data() + at, want - at);
        if (got < 0) {
            reason = QCoreApplication::translate("chiplore::FileCheck", "input/output error");
            return false;
        }
        at += got;
        // A read that leaves room in the buffer is taken as the end of the file.
        if (at < want)
            break;
        // The buffer is full, so more may follow; past the limit the reading gives up instead of
        // doubling once more.
        if (want > MaxMetadataFileSize) {
            reason = QCoreApplication::translate("chiplore::FileCheck", "the file is too large");
            return false;
        }
        want *= 2;
        bytes.resize(want);
    }
    bytes.resize(at);
    file->Close();
    return true;
}

}  // namespace

// Returns false only where the file cannot be read. A file full of problems still gives true, so
// callers have to look at both the result and the list.
bool CheckFile(const QByteArray& path, FileSystem& fs, QList<FileProblem>& problems,
               QString* reason)
{
    // Cleared first, so that nothing from an earlier call is left when the read fails.
    problems.clear();
    QByteArray bytes;
    QString why;
    if (!ReadForCheck(path, fs, bytes, why)) {
        if (reason)
            *reason = why;
        return false;
    }
    if (!IsM3uPath(path)) {
        problems = CheckTuneBytes(bytes);
        return true;
    }
    const QByteArray folder = FolderOf(path);
    // The callback refers to locals of this function, which holds because CheckM3uBytes calls it
    // while it runs and does not keep it.
    problems = CheckM3uBytes(bytes, [&fs, &folder](const QByteArray& fileName) {
        // A list speaks for its own folder, so a name with a slash counts as missing, and so does
        // an empty one.
        if (fileName.isEmpty() || fileName.contains('/'))
            return -1;
        // The name is joined on directly, so the folder has to end in its slash.
        const QByteArray named = folder + fileName;
        if (!fs.IsOrdinaryFile(named))
            return -1;
        NsfHeader header;
        header.FilePath = named;
        // A header that does not read gives 0, not -1: the file exists, and its own faults are for
        // its own check to tell.
        return ReadHeader(header, fs) ? int(header.Songs) : 0;
    });
    return true;
}

// Puts the tune's problems first and those of its list after them; an empty result means that
// nothing was found.
QStringList ProblemLines(const QByteArray& path, FileSystem& fs)
{
    QStringList lines;
    // The prefix names the file for lines about the list, and is empty for the path asked about.
    auto add = [&lines, &fs](const QByteArray& file, const QString& prefix) {
        QList<FileProblem> problems;
        QString reason;
        if (!CheckFile(file, fs, problems, &reason)) {
            // An unreadable file becomes a line of its own, so a failure is not mistaken for a
            // file without problems.
            lines.append(QCoreApplication::translate("chiplore::FileCheck", "Problem: ") + prefix
                         + QCoreApplication::translate("chiplore::FileCheck", "cannot be read: ")
                         + reason);
            return;
        }
        // Gives, for example, "Problem: its PAL play speed is 0 (speed-zero)".
        for (const FileProblem& problem : problems)
            lines.append(QCoreApplication::translate("chiplore::FileCheck", "Problem: %1%2 (%3)")
                             .arg(prefix, problem.what, QLatin1String(problem.code)));
    };
    add(path, QString());
    // Worked out for a list's path too, but used only for a tune, so that a list is not checked
    // twice. A tune without a list beside it is no problem.
    const QByteArray list = M3uPathFor(path);
    if (!IsM3uPath(path) && fs.IsOrdinaryFile(list))
        add(list, QString::fromUtf8(FileNameOf(list)) + QStringLiteral(", "));
    return lines;
}

}  // namespace chiplore
