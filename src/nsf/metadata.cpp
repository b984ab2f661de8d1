/*
 * Turns the bytes of an NSF, NSF2 or NSFe file, and of the M3U list beside a plain NSF file, into
 * one FileMetadata, and writes edits back. Header texts go in first, then chunk texts replace
 * them, while a plain NSF file takes its track titles and times from the list; ValueSource records
 * where a value came from. Problems collects what is odd about the input, and a chunked file with
 * a reason in NotWritable is refused for writing. WriteMetadata parses the held bytes again,
 * prepares the header, chunk or list changes in a FileSave, and commits them together at the end.
 */
#include "nsf/metadata.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "nsf/chunks.h"
#include "nsf/headertext.h"
#include "nsf/m3u.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace chiplore {

namespace {

constexpr int NsfHeaderSize = 0x80;
constexpr int VersionOffset = 5;
constexpr int StartSongOffset = 7;
// Three bytes, 0x7D to 0x7F, so the length field is the very end of the 0x80-byte header and the
// program data follows it directly.
constexpr int ProgramLengthOffset = 0x7D;
constexpr char NsfeSignature[] = "NSFE";

// Texts in chunks are UTF-8.
QString ChunkText(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

// The length is little-endian in 24 bits: the bytes 00 10 00 give 0x1000. Reading through unsigned
// char keeps a byte of 0x80 or more from becoming negative and spoiling the sum. Nothing here
// checks the size, so the caller must hold a full header first, as ParseNsf does before it calls
// this.
qint32 ProgramLength(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    return qint32(b[ProgramLengthOffset]) | qint32(b[ProgramLengthOffset + 1]) << 8
           | qint32(b[ProgramLengthOffset + 2]) << 16;
}

// The metadata's chunks, read into the model. Only the first chunk of each
// kind is read; a second one keeps the file from being written, since a
// player might read either.
void ReadChunks(FileMetadata& meta, const QByteArray& bytes, const ChunkWalk& walk)
{
    // These are the five ids that RebuildChunkedFile writes. An id added to its table of changes
    // belongs here too, or a file with two such chunks would no longer be refused.
    static const char* const edited[] = {"auth", "tlbl", "taut", "time", "fade"};
    for (const char* id : edited) {
        int count = 0;
        for (const Chunk& chunk : walk.chunks)
            count += chunk.id == id ? 1 : 0;
        // The first reason stays: one set earlier, by a fault in the walk or by an id before this
        // one in the table, is not replaced.
        if (count > 1 && meta.NotWritable.isEmpty())
            meta.NotWritable =
                QCoreApplication::translate("chiplore::Metadata", "has two %1 parts: not changed")
                    .arg(QString::fromLatin1(id));
    }
    for (const Chunk& chunk : walk.chunks) {
        // An unknown mandatory chunk does not stop the reading, but it blocks writing, and its
        // reason replaces one set before. The id is shown as text when its bytes are printable
        // ASCII, else in hex: the bytes 41 42 01 43 show as 0x41420143.
        if (chunk.IsMandatory() && !IsKnownMandatoryChunk(chunk.id)) {
            bool printable = true;
            for (char ch : chunk.id)
                printable = printable && ch >= 0x20 && ch < 0x7F;
            meta.Problems.append(
                QCoreApplication::translate("chiplore::Metadata",
                                            "has a part this program does not know (%1)")
                    .arg(QString::fromLatin1(printable ? chunk.id : "0x" + chunk.id.toHex())));
            meta.NotWritable = QCoreApplication::translate(
                "chiplore::Metadata", "has a part this program does not know: not changed");
        }
    }

    if (const Chunk* auth = FindChunk(walk, "auth")) {
        const QList<QByteArray> texts = SplitTexts(ChunkData(bytes, *auth));
        // The order of these pointers is the order of the texts in the chunk, and
        // RebuildChunkedFile writes them by the same index. A missing or empty text leaves the
        // field as it was, so in an NSF2 file the header's text shows through with its Header
        // source.
        MetaText* fields[4] = {&meta.Title, &meta.Artist, &meta.Copyright, &meta.Ripper};
        for (int i = 0; i < 4 && i < texts.size(); ++i) {
            if (!texts[i].isEmpty())
                *fields[i] = {ChunkText(texts[i]), ValueSource::Chunk};
        }
    }
    if (const Chunk* text = FindChunk(walk, "text"))
        meta.Text = ChunkText(SplitTexts(ChunkData(bytes, *text)).value(0));

    // Songs must be set before this runs, since it sizes the track list and bounds the loops
    // below. Until the play order is applied at the end, tracks[i] is track i + 1, which is what
    // lets the chunks be read by plain index.
    const int songs = meta.Songs;
    QList<TrackMeta> tracks(songs);
    for (int i = 0; i < songs; ++i)
        tracks[i].number = i + 1;
    // Fills one text field of the tracks from a chunk holding one text per track. An empty text
    // leaves its track without a value but still takes up its place, so later texts stay with
    // their tracks. Texts beyond the last track are reported and ignored.
    auto texts = [&](const char* id, MetaText TrackMeta::*field) {
        const Chunk* chunk = FindChunk(walk, id);
        if (!chunk)
            return;
        const QList<QByteArray> list = SplitTexts(ChunkData(bytes, *chunk));
        if (list.size() > songs)
            meta.Problems.append(
                QCoreApplication::translate("chiplore::Metadata",
                                            "has a %1 part that names more tracks than it has")
                    .arg(QString::fromLatin1(id)));
        for (int i = 0; i < songs && i < list.size(); ++i) {
            if (!list[i].isEmpty())
                tracks[i].*field = {ChunkText(list[i]), ValueSource::Chunk};
        }
    };
    texts("tlbl", &TrackMeta::title);
    texts("taut", &TrackMeta::author);
    // The same for a chunk of 32-bit milliseconds, one per track. A negative value means that no
    // time is given, so the field stays unset; 0 is a real time and is kept.
    auto times = [&](const char* id, MetaTime TrackMeta::*field) {
        const Chunk* chunk = FindChunk(walk, id);
        if (!chunk)
            return;
        const QByteArray data = ChunkData(bytes, *chunk);
        for (int i = 0; i < songs; ++i) {
            const qint32 ms = Int32At(data, i, -1);
            if (ms >= 0)
                tracks[i].*field = {ms, ValueSource::Chunk};
        }
    };
    times("time", &TrackMeta::duration);
    times("fade", &TrackMeta::fade);
    if (const Chunk* psfx = FindChunk(walk, "psfx")) {
        const QByteArray numbers = ChunkData(bytes, *psfx);
        // Each byte is a track number counted from 0. The cast matters: a plain char may be
        // signed, and a byte such as 200 would then pass the test below as a negative index.
        for (char number : numbers) {
            const int i = static_cast<unsigned char>(number);
            if (i < songs)
                tracks[i].soundEffect = true;
        }
    }

    // The play order: the tracks plst names, each once, then the others.
    QList<TrackMeta> ordered;
    // Guards against a track named twice. With 4 songs and the bytes 2, 0, 2, 9 the order is
    // tracks 3, 1, then 2 and 4: the second 2 is a repeat, 9 is out of range, and the two left
    // over are marked as outside the play order.
    QList<bool> placed(songs, false);
    if (const Chunk* plst = FindChunk(walk, "plst")) {
        const QByteArray numbers = ChunkData(bytes, *plst);
        for (char number : numbers) {
            const int i = static_cast<unsigned char>(number);
            if (i < songs && !placed[i]) {
                placed[i] = true;
                ordered.append(tracks[i]);
            }
        }
        for (int i = 0; i < songs; ++i) {
            if (!placed[i]) {
                tracks[i].inPlayOrder = false;
                ordered.append(tracks[i]);
            }
        }
        tracks = ordered;
    }
    // From here on a track's place in the list need not match its number, so look one up with
    // FileMetadata::Track and not by index.
    meta.Tracks = tracks;
}

// Gives the file numbered tracks with no titles or times, in number order. ApplyM3u reads these by
// index, so the order matters to it.
void PlainTracks(FileMetadata& meta)
{
    meta.Tracks.clear();
    for (int i = 0; i < meta.Songs; ++i) {
        TrackMeta track;
        track.number = i + 1;
        meta.Tracks.append(track);
    }
}

void ParseNsfe(FileMetadata& meta, const QByteArray& bytes)
{
    meta.Kind = FileKind::Nsfe;
    // The walk starts at 4, just after the signature. The NSF2 branch uses the same walker but has
    // to work out its start from the program length.
    const ChunkWalk walk = WalkChunks(bytes, 4, ChunkArea::Nsfe);
    const Chunk* info = FindChunk(walk, "INFO");
    // Nine bytes are the least that can be read, as the song count is data[8]. Returning here
    // leaves Read unset, and ParseMetadata then clears what depends on it.
    if (!info || info->length < 9) {
        meta.Error = info ? QCoreApplication::translate("chiplore::Metadata",
                                                        "has an INFO part too short to read")
                          : QCoreApplication::translate("chiplore::Metadata", "has no INFO part");
        return;
    }
    const QByteArray data = ChunkData(bytes, *info);
    meta.ExtraChips = static_cast<unsigned char>(data[7]);
    meta.Songs = static_cast<unsigned char>(data[8]);
    // The start song is stored counted from 0 but kept counted from 1: a byte of 2 means track 3.
    // A nine-byte INFO lacks the field, and the first track is taken.
    meta.StartSong = info->length >= 10 ? static_cast<unsigned char>(data[9]) + 1 : 1;
    meta.Read = true;
    // A fault in the walk still leaves the file readable, with the chunks found; it just cannot be
    // written, because a rebuild needs to know where each chunk lies.
    meta.Writable = walk.fault.isEmpty();
    if (!walk.fault.isEmpty()) {
        meta.Problems.append(walk.fault);
        meta.NotWritable =
            QCoreApplication::translate("chiplore::Metadata", "%1: not changed").arg(walk.fault);
    }
    ReadChunks(meta, bytes, walk);
    if (!meta.NotWritable.isEmpty())
        meta.Writable = false;
}

// Reads the fixed header, then, for version 2 with a program length, the chunks behind the program
// data. The steps build on each other: the header gives the song count and texts that ReadChunks
// needs or replaces, and the early returns leave a complete plain reading behind.
void ParseNsf(FileMetadata& meta, const QByteArray& bytes, HeaderEncoding reading)
{
    NsfHeader header;
    header.Reading = reading;
    if (!ReadHeaderBytes(bytes, header)) {
        meta.Error = QCoreApplication::translate("chiplore::Metadata", "not an NSF file");
        return;
    }
    meta.Read = true;
    meta.Songs = header.Songs;
    meta.ExtraChips = header.ExtraChips;
    // Taken as stored, without the + 1 that ParseNsfe needs, since this byte already counts from
    // 1.
    meta.StartSong =
        bytes.size() > StartSongOffset ? static_cast<unsigned char>(bytes[StartSongOffset]) : 1;
    meta.Title = {header.Title, ValueSource::Header};
    meta.Artist = {header.Artist, ValueSource::Header};
    meta.Copyright = {header.Copyright, ValueSource::Header};
    meta.HeaderEncodings = header.Encodings;
    meta.HeaderTextBytes = header.TextBytes;
    PlainTracks(meta);
    meta.Writable = true;
    // The size test comes first because it covers both the version byte and the three length bytes
    // that ProgramLength reads unchecked.
    if (bytes.size() < NsfHeaderSize || bytes[VersionOffset] != 2)
        return;

    meta.Kind = FileKind::Nsf2;
    const qint64 length = ProgramLength(bytes);
    if (length == 0)
        return;  // no metadata yet
    // Where the metadata begins: a program length of 0x1000 puts it at 0x1080. A start equal to
    // the file size is let through and leaves nothing to walk; one beyond it is reported, and the
    // file stays readable from its header.
    const qint64 start = NsfHeaderSize + length;
    if (start > bytes.size()) {
        meta.Problems.append(QCoreApplication::translate(
            "chiplore::Metadata", "has program data that runs past the end of the file"));
        meta.NotWritable = QCoreApplication::translate(
            "chiplore::Metadata",
            "has program data that runs past the end of the file: not changed");
        meta.Writable = false;
        return;
    }
    const ChunkWalk walk = WalkChunks(bytes, start, ChunkArea::Nsf2);
    if (!walk.fault.isEmpty()) {
        meta.Problems.append(walk.fault);
        meta.NotWritable =
            QCoreApplication::translate("chiplore::Metadata", "%1: not changed").arg(walk.fault);
    }
    ReadChunks(meta, bytes, walk);
    meta.Writable = meta.NotWritable.isEmpty();
}

// Reads a file in blocks into bytes. On false, reason says why and bytes may hold a part of the
// file, so it must not be used.
bool ReadWholeFile(FileSystem& fs, const QByteArray& path, QByteArray& bytes, QString& reason,
                   EntryIdentity* identity = nullptr, qint64 limit = MaxMetadataFileSize)
{
    if (!fs.IsOrdinaryFile(path)) {
        reason = QCoreApplication::translate("chiplore::Metadata", "no such ordinary file");
        return false;
    }
    FsError error = FsError::None;
    std::unique_ptr<FileHandle> file = fs.Open(path, FileSystem::Access::Read, &error);
    if (!file) {
        reason = FsErrorText(error);
        return false;
    }
    // Not being able to identify the file is no failure of the read: the caller gets a blank
    // identity in place of a half-filled one.
    if (identity && !file->Identify(*identity))
        *identity = EntryIdentity();
    // A caller with a tighter limit than the general one gets a message naming the file and the
    // limit, before anything is read. M3uReason and ReadMetadata look for that name so as not to
    // add it twice.
    if (limit < MaxMetadataFileSize && file->Size() > limit) {
        reason =
            QCoreApplication::translate("chiplore::Metadata", "%1 is larger than %2 MiB: not read")
                .arg(DisplayName(FileNameOf(path)))
                .arg(limit / (1024 * 1024));
        return false;
    }
    bytes.clear();
    constexpr qint64 Block = 256 * 1024;
    // The buffer grows by a block and is then cut back to what arrived. A read shorter than a
    // block is taken as the end: 600 KiB come as 256, 256 and 88, while a file of exactly 512 KiB
    // needs a third read that gives 0.
    for (;;) {
        const qsizetype at = bytes.size();
        if (at > limit) {
            reason = QCoreApplication::translate("chiplore::Metadata", "the file is too large");
            return false;
        }
        bytes.resize(at + Block);
        const qint64 got = file->ReadAt(at, bytes.data() + at, Block);
        if (got < 0) {
            reason = QCoreApplication::translate("chiplore::Metadata", "input/output error");
            return false;
        }
        bytes.resize(at + got);
        if (got < Block)
            break;
    }
    file->Close();
    return true;
}

// Track numbers count from 1. Writers must pass this before using number - 1 as an index into
// chunk data, where 0 would give -1 and a large number would pad the chunk out to it.
bool ValidTrack(const FileMetadata& meta, int number, QString& reason)
{
    if (number >= 1 && number <= meta.Songs)
        return true;
    reason = QCoreApplication::translate("chiplore::Metadata", "there is no track %1").arg(number);
    return false;
}

// The 96 bytes of an NSF file's header texts with the changes: each text
// given in its encoding, the others null (kept as the file holds them).
bool EncodeHeaderTexts(const MetadataEdit& edit, QByteArray fields[3], const QByteArray* given[3],
                       QString& reason)
{
    const std::optional<QString>* texts[3] = {&edit.title, &edit.artist, &edit.copyright};
    for (int i = 0; i < 3; ++i) {
        given[i] = nullptr;
        if (!*texts[i])
            continue;
        const HeaderTextError error =
            EncodeHeaderField(**texts[i], edit.headerEncodings[std::size_t(i)], fields[i]);
        if (error != HeaderTextError::None) {
            reason = error == HeaderTextError::TooLong
                         ? QCoreApplication::translate("chiplore::Metadata",
                                                       "a text is longer than the header holds")
                         : QCoreApplication::translate(
                             "chiplore::Metadata", "a text has a character the header cannot hold");
            return false;
        }
        // The pointer leads into the caller's fields array, which therefore has to outlive given.
        // A null entry means that the text is not to change, which differs from an empty text that
        // clears it.
        given[i] = &fields[i];
    }
    return true;
}

QString M3uReason(const QByteArray& m3uPath, const QString& reason)
{
    // The reasons that name the list already stand alone.
    const QString name = DisplayName(FileNameOf(m3uPath));
    if (reason.contains(name))
        return reason;
    return QCoreApplication::translate("chiplore::Metadata", "its M3U list (%1): %2")
        .arg(name, reason);
}

}  // namespace

// Opens the block reader to other code with the general size limit. The reason may be null, and is
// written just when the read fails.
bool ReadWholeFileBytes(const QByteArray& path, FileSystem& fs, QByteArray& bytes, QString* reason)
{
    QString why;
    if (ReadWholeFile(fs, path, bytes, why))
        return true;
    if (reason)
        *reason = why;
    return false;
}

const char* FileKindName(FileKind kind)
{
    switch (kind) {
    case FileKind::Nsf: return "nsf";
    case FileKind::Nsf2: return "nsf2";
    case FileKind::Nsfe: return "nsfe";
    }
    return "nsf";
}

const char* ValueSourceName(ValueSource source)
{
    switch (source) {
    case ValueSource::None: return "none";
    case ValueSource::Header: return "header";
    case ValueSource::Chunk: return "chunk";
    case ValueSource::M3u: return "m3u";
    }
    return "none";
}

namespace {

// Condenses the tracks into the header's summary: the titles that are not empty, joined by line
// breaks in play order, their count, and the total of the known lengths.
void SummariseTracks(const FileMetadata& meta, NsfHeader& header)
{
    header.Ripper = meta.Ripper.text;
    header.TrackTitles.clear();
    header.LengthMs = -1;
    header.TitledTracks = 0;
    qint64 length = -1;
    for (const TrackMeta& track : meta.Tracks) {
        if (!track.title.text.isEmpty()) {
            if (header.TitledTracks > 0)
                header.TrackTitles += QLatin1Char('\n');
            header.TrackTitles += track.title.text;
            ++header.TitledTracks;
        }
        // The total starts at -1 for "no length known", and std::max drops that -1 when the first
        // known length is added. Lengths of 60000, -1 and 30000 give 90000; if none is known it
        // stays -1. The sum is 64-bit so that it can pass the 32-bit range and be capped after the
        // loop.
        if (track.duration.ms >= 0)
            length = std::max<qint64>(length, 0) + track.duration.ms;
    }
    header.LengthMs = qint32(std::min<qint64>(length, std::numeric_limits<qint32>::max()));
}

}  // namespace

// Fills the summary of a plain NSF header from the list beside the file. It is done on a
// best-effort basis: without a list, or with one that cannot be read, it returns without a message
// and leaves the header as it was.
void ReadTrackSummary(NsfHeader& header, FileSystem& fs)
{
    if (header.Kind != FileKind::Nsf)
        return;
    const QByteArray m3uPath = M3uPathFor(header.FilePath);
    if (!fs.IsOrdinaryFile(m3uPath))
        return;
    QByteArray m3u;
    QString reason;
    if (!ReadWholeFile(fs, m3uPath, m3u, reason) || m3u.size() > 4 * 1024 * 1024)
        return;
    // The song count is enough for ApplyM3u, which makes up blank tracks where Tracks has none.
    // Problems found in the list end with this temporary.
    FileMetadata meta;
    meta.Songs = header.Songs;
    ApplyM3u(meta, m3u, FileNameOf(header.FilePath));
    SummariseTracks(meta, header);
}

NsfHeader FileMetadata::AsHeader() const
{
    NsfHeader header;
    header.FilePath = FilePath;
    header.Kind = Kind;
    header.Title = Title.text;
    header.Artist = Artist.text;
    header.Copyright = Copyright.text;
    header.Ripper = Ripper.text;
    header.Songs = qint16(Songs);
    header.ExtraChips = ExtraChips;
    header.TextBytes = HeaderTextBytes;
    const MetaText* texts[3] = {&Title, &Artist, &Copyright};
    // A text that came from a chunk is UTF-8 whatever the header bytes were found to be, so the
    // encoding follows the source of the text that is shown.
    for (std::size_t i = 0; i < 3; ++i)
        header.Encodings[i] =
            texts[i]->source == ValueSource::Chunk ? FieldEncoding::Utf8 : HeaderEncodings[i];
    SummariseTracks(*this, header);
    return header;
}

// Searches by number because Tracks is in play order. The pointer leads into Tracks and is good
// until that list changes; a number that is not there gives null.
const TrackMeta* FileMetadata::Track(int number) const
{
    for (const TrackMeta& track : Tracks) {
        if (track.number == number)
            return &track;
    }
    return nullptr;
}

FileMetadata ParseMetadata(const QByteArray& bytes, HeaderEncoding reading)
{
    FileMetadata meta;
    if (bytes.startsWith(NsfeSignature))
        ParseNsfe(meta, bytes);
    else
        ParseNsf(meta, bytes, reading);
    // A file that could not be read must not look editable or show tracks, whichever parser gave
    // up and however far it got.
    if (!meta.Read) {
        meta.Writable = false;
        meta.Tracks.clear();
    }
    return meta;
}

QByteArray M3uPathFor(const QByteArray& nsfPath)
{
    // The folder and the stem are the path's beginning (a separator at its
    // end aside), so the list's path is made in one piece.
    QByteArrayView rest(nsfPath);
    // The trailing separator is cut from the view alone. The view and nsfPath share their
    // beginning, so stemEnd counts the same bytes in both.
    if (rest.endsWith('/'))
        rest.chop(1);
    const qsizetype slash = rest.lastIndexOf('/');
    const QByteArrayView name = rest.sliced(slash + 1);
    const qsizetype dot = name.lastIndexOf('.');
    // A dot at the start of the name is not an extension: "music/tune.nsf" gives "music/tune.m3u",
    // but "music/.nsf" gives "music/.nsf.m3u". Looking for the dot after the last slash keeps a
    // folder such as "a.b" whole. Without a slash, lastIndexOf gives -1 and the name starts at 0.
    const qsizetype stemEnd = slash + 1 + (dot > 0 ? dot : name.size());
    QByteArray path;
    path.reserve(stemEnd + 4);
    path.append(nsfPath.constData(), stemEnd);
    path.append(".m3u");
    return path;
}

// Lays the list's lines over the tracks and takes their order as the play order. The first line of
// a track wins: with 3 songs and lines for tracks 3, 1 and 3 again, the result is 3, 1, 2, and
// track 2 is marked as outside the play order. Lines for tracks beyond the song count are reported
// and skipped.
void ApplyM3u(FileMetadata& meta, const QByteArray& m3u, const QByteArray& fileName)
{
    const M3uList list = ParseM3u(m3u);
    meta.Problems += list.problems;
    QList<TrackMeta> ordered;
    QList<bool> placed(meta.Songs, false);
    for (const M3uEntry* entry : EntriesFor(list, fileName)) {
        const int i = entry->track - 1;
        if (i >= meta.Songs) {
            meta.Problems.append(
                QCoreApplication::translate("chiplore::Metadata", "line %1: there is no track %2")
                    .arg(entry->line + 1)
                    .arg(entry->track));
            continue;
        }
        if (placed[i])
            continue;
        // Read by index, so Tracks must still be in number order, or empty, when this is called.
        // That is why the new order is built in a separate list and stored at the end.
        TrackMeta track = meta.Tracks.value(i);
        track.number = i + 1;
        const QString title = M3uText(entry->fields.value(M3uField::Title));
        if (!title.isEmpty())
            track.title = {title, ValueSource::M3u};
        // An empty field means that no time is given and leaves the value alone, without a
        // problem. A field that has text but does not read is reported, and the rest of the line
        // is still used.
        auto time = [&](int field, MetaTime& value, const char* what) {
            const QByteArray text = entry->fields.value(field).trimmed();
            if (text.isEmpty())
                return;
            qint32 ms = 0;
            if (ParseM3uTime(text, ms))
                value = {ms, ValueSource::M3u};
            else
                meta.Problems.append(
                    QCoreApplication::translate("chiplore::Metadata",
                                                "line %1: the %2 does not read")
                        .arg(entry->line + 1)
                        .arg(QCoreApplication::translate("chiplore::Metadata", what)));
        };
        time(M3uField::Time, track.duration, QT_TRANSLATE_NOOP("chiplore::Metadata", "time"));
        time(M3uField::Fade, track.fade, QT_TRANSLATE_NOOP("chiplore::Metadata", "fade"));
        placed[i] = true;
        ordered.append(track);
    }
    for (int i = 0; i < meta.Songs; ++i) {
        if (!placed[i]) {
            TrackMeta track = meta.Tracks.value(i);
            track.number = i + 1;
            track.inPlayOrder = ordered.isEmpty();
            ordered.append(track);
        }
    }
    meta.Tracks = ordered;
}

FileMetadata ReadMetadata(const QByteArray& path, FileSystem& fs, HeaderEncoding reading)
{
    FileMetadata meta;
    QByteArray bytes;
    QString reason;
    if (!ReadWholeFile(fs, path, bytes, reason)) {
        meta.FilePath = path;
        meta.Error = reason;
        return meta;
    }
    meta = ParseMetadata(bytes, reading);
    meta.FilePath = path;
    // Just a plain NSF file goes on to its M3U list; the other kinds carry their track data in
    // their own chunks.
    if (!meta.Read || meta.Kind != FileKind::Nsf)
        return meta;
    const QByteArray m3uPath = M3uPathFor(path);
    if (!fs.IsOrdinaryFile(m3uPath))
        return meta;
    QByteArray m3u;
    // A list that cannot be read does not fail the file: the metadata from the header is returned,
    // with the trouble noted in M3uProblem and Problems.
    if (!ReadWholeFile(fs, m3uPath, m3u, reason, nullptr, MaxM3uSize)) {
        meta.M3uProblem = reason.isEmpty() ? QCoreApplication::translate(
                              "chiplore::Metadata", "its M3U track list does not read")
                                           : reason;
        meta.Problems.append(reason.contains(DisplayName(FileNameOf(m3uPath)))
                                 ? reason
                                 : QCoreApplication::translate(
                                       "chiplore::Metadata", "its M3U track list does not read: %1")
                                       .arg(reason));
        return meta;
    }
    // A list that is a symbolic link is read, never written.
    EntryIdentity entry;
    // Looks the entry up twice, first as itself and then with a link followed. Two different files
    // mean that the name is a link.
    if (fs.EntryId(m3uPath, entry, false)) {
        EntryIdentity target;
        if (fs.EntryId(m3uPath, target, true) && !target.IsSameFile(entry))
            meta.M3uNotWritable = QCoreApplication::translate("chiplore::Metadata",
                                                              "%1 is a symbolic link: not changed")
                                      .arg(DisplayName(FileNameOf(m3uPath)));
    }
    meta.M3uPath = m3uPath;
    const qsizetype known = meta.Problems.size();
    ApplyM3u(meta, m3u, FileNameOf(path));
    // The list's problems name the list.
    for (qsizetype i = known; i < meta.Problems.size(); ++i)
        meta.Problems[i] = QCoreApplication::translate("chiplore::Metadata", "%1, %2")
                               .arg(QString::fromUtf8(FileNameOf(m3uPath)), meta.Problems[i]);
    return meta;
}

// Makes the whole new content of an NSF2 or NSFe file in memory. The caller's rebuilt is set on
// success alone, and the edit is checked before anything is built. Header changes go into out,
// while chunks are copied from bytes, at the offsets that the walk found there.
bool RebuildChunkedFile(const QByteArray& bytes, const MetadataEdit& edit, QByteArray& rebuilt,
                        QString* reason)
{
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    const FileMetadata meta = ParseMetadata(bytes);
    if (!meta.Read)
        return fail(meta.Error);
    if (!meta.Writable)
        return fail(meta.NotWritable);
    if (meta.Kind == FileKind::Nsf)
        return fail(
            QCoreApplication::translate("chiplore::Metadata", "an NSF file has no parts to write"));
    QString why;
    for (const TrackEdit& track : edit.tracks) {
        if (!ValidTrack(meta, track.number, why))
            return fail(why);
    }

    QByteArray out = bytes;
    qint64 start = 4;
    if (meta.Kind == FileKind::Nsf2) {
        // The header keeps what of the texts it can hold, as a player that
        // does not read the parts shows them.
        const std::optional<QString>* texts[3] = {&edit.title, &edit.artist, &edit.copyright};
        for (int i = 0; i < 3; ++i) {
            if (!*texts[i])
                continue;
            NsfHeader header;
            const FieldEncoding encoding = edit.headerEncodings[std::size_t(i)];
            // The text is encoded in the title's slot whichever of the three it is, and the first
            // field is then cut out and put at its real place, i fields further on. The piece has
            // to be exactly one field long, or the program data behind it would shift.
            header.Encodings[0] = encoding;
            header.Title = HeaderCodec::Fit(**texts[i], encoding, MaxHeaderTextLength);
            const QByteArray field = EncodeTextFields(header).left(NsfLayout::TextFieldSize);
            out.replace(NsfLayout::TitleOffset + i * NsfLayout::TextFieldSize,
                        NsfLayout::TextFieldSize, field);
        }
        qint64 length = ProgramLength(bytes);
        // This length must be written into the header, as it is what tells a reader where the new
        // chunks begin. A length of 0x12345 is stored as 45 23 01; more than 0xFFFFFF does not fit
        // the three bytes. The start then equals the file size, so the walk below has nothing to
        // find.
        if (length == 0) {
            // No metadata yet: everything after the header is program data.
            length = bytes.size() - NsfHeaderSize;
            if (length <= 0 || length > 0xFFFFFF)
                return fail(QCoreApplication::translate(
                    "chiplore::Metadata", "has program data too long for its header to measure"));
            for (int i = 0; i < 3; ++i)
                out[ProgramLengthOffset + i] = char((length >> (8 * i)) & 0xFF);
        }
        start = NsfHeaderSize + length;
    }
    const ChunkWalk walk =
        WalkChunks(bytes, start, meta.Kind == FileKind::Nsfe ? ChunkArea::Nsfe : ChunkArea::Nsf2);

    // The new data of each chunk that changes, made from its old data.
    struct Change {
        const char* id;
        QByteArray data;
        bool changed = false;
    };
    // The code below picks these by index, 0 for auth up to 4 for fade, so the order is fixed. It
    // is also the order in which new chunks are added.
    Change changes[] = {{"auth", {}}, {"tlbl", {}}, {"taut", {}}, {"time", {}}, {"fade", {}}};
    for (Change& change : changes) {
        if (const Chunk* chunk = FindChunk(walk, change.id))
            change.data = ChunkData(bytes, *chunk);
    }
    // Changes one text and keeps its neighbours by splitting and joining the chunk's data again.
    // Missing places before it are filled with empty texts, which read back as not given: setting
    // index 2 in a chunk holding just "A" gives "A", "", and the new text.
    auto textsOf = [](Change& change, int index, const QString& text) {
        QList<QByteArray> texts = SplitTexts(change.data);
        while (texts.size() <= index)
            texts.append(QByteArray());
        texts[index] = text.toUtf8();
        change.data = JoinTexts(texts);
        change.changed = true;
    };
    const std::optional<QString>* fileTexts[4] = {&edit.title, &edit.artist, &edit.copyright,
                                                  &edit.ripper};
    for (int i = 0; i < 4; ++i) {
        if (*fileTexts[i])
            textsOf(changes[0], i, **fileTexts[i]);
    }
    for (const TrackEdit& track : edit.tracks) {
        const int i = track.number - 1;
        if (track.title)
            textsOf(changes[1], i, *track.title);
        if (track.author)
            textsOf(changes[2], i, *track.author);
        // A stored -1 reads back as no time, since ReadChunks accepts values from 0 up.
        if (track.durationMs) {
            SetInt32At(changes[3].data, i, *track.durationMs, -1);
            changes[3].changed = true;
        }
        if (track.fadeMs) {
            SetInt32At(changes[4].data, i, *track.fadeMs, -1);
            changes[4].changed = true;
        }
    }

    // Every chunk keeps its bytes and its place but those that change; new
    // chunks go before the end mark, or at the end of the metadata.
    QByteArray result = out.left(start);
    QByteArray added;
    for (Change& change : changes) {
        if (change.changed && !FindChunk(walk, change.id))
            added += MakeChunk(change.id, change.data);
    }
    bool placed = false;
    for (const Chunk& chunk : walk.chunks) {
        // New chunks have to come before the end mark, as a reader stops there. The mark itself is
        // then copied by the code below like any unchanged chunk.
        if (chunk.id == "NEND") {
            result += added;
            placed = true;
        }
        const Change* change = nullptr;
        for (const Change& candidate : changes) {
            if (candidate.changed && chunk.id == candidate.id)
                change = &candidate;
        }
        if (change)
            result += MakeChunk(change->id, change->data);
        else
            result += bytes.mid(chunk.offset, 8 + chunk.length);
    }
    // No end mark was met, so the new chunks go last. A mark is added just for metadata that
    // starts from nothing; a file whose existing chunks lack one is left that way.
    if (!placed) {
        result += added;
        if (!added.isEmpty() && walk.chunks.isEmpty())
            result += MakeChunk("NEND", QByteArray());
    }
    // Bytes behind the walked chunks are carried over as they are, so data after the metadata
    // survives a rebuild.
    result += bytes.mid(walk.end);
    rebuilt = result;
    return true;
}

namespace {

// The edit without the found lengths of the tracks that have a length in
// the file as it is now (MetadataEdit::keepFoundLengths).
MetadataEdit KeepingLengths(const MetadataEdit& edit, const FileMetadata& now)
{
    if (!edit.keepFoundLengths)
        return edit;
    MetadataEdit kept = edit;
    kept.tracks.clear();
    for (const TrackEdit& track : edit.tracks) {
        const TrackMeta* there = now.Track(track.number);
        // An entry in trackLoopsMs is what marks a length as found. An edit without one is kept
        // whole, as is one for a track that has no length yet; a length of 0 counts as having one.
        if (!edit.trackLoopsMs.contains(track.number) || !there || there->duration.ms < 0) {
            kept.tracks.append(track);
            continue;
        }
        // The loop goes together with the length and the fade. Left in, it would still be passed
        // to SetM3uTrack when the track's title is written.
        kept.trackLoopsMs.remove(track.number);
        TrackEdit rest = track;
        rest.durationMs.reset();
        rest.fadeMs.reset();
        // An edit with nothing left is dropped, so that the track's line or chunk entry is not
        // touched for it.
        if (rest.title || rest.author)
            kept.tracks.append(rest);
    }
    return kept;
}

}  // namespace

// Writes an edit into the file, or for the tracks of a plain NSF file into the M3U list beside it.
// On false, reason and failedFile, where given, tell what went wrong and with which file. Nothing
// is handed to disk before the Commit at the end, so the checks on the way can simply return.
bool WriteMetadata(const QByteArray& path, const MetadataEdit& asked, FileSystem& fs,
                   QString* reason, SaveRecorder* recorder, QByteArray* failedFile)
{
    MetadataEdit edit = asked;
    QString why;
    QByteArray failed = path;
    auto fail = [&]() {
        if (reason)
            *reason = why;
        if (failedFile)
            *failedFile = failed;
        return false;
    };
    // The name on disk is the one asked for, letter case included.
    const FileLookup found = fs.FindOrdinaryFile(path);
    if (found.failed || found.name.isEmpty()) {
        why =
            found.failed
                ? QCoreApplication::translate("chiplore::Metadata", "the file cannot be looked up")
                : QCoreApplication::translate("chiplore::Metadata", "no such ordinary file");
        return fail();
    }
    // On a file system that ignores letter case, another spelling would still find the file. The
    // names are compared because the M3U path and the name in its lines are made from the path
    // given here.
    if (found.name != FileNameOf(path)) {
        why = QCoreApplication::translate("chiplore::Metadata",
                                          "the name on disk differs in letter case");
        return fail();
    }
    FileSave save(fs);
    const int file = save.Hold(path);
    if (file < 0) {
        why = save.Reason();
        return fail();
    }
    const QByteArray& bytes = save.PartAt(file).old;
    // Parsed from the bytes that the save holds, so the checks below apply to the same content
    // that is being changed.
    FileMetadata meta = ParseMetadata(bytes);
    meta.FilePath = path;
    if (!meta.Read) {
        why = meta.Error;
        return fail();
    }
    if (meta.Kind == FileKind::Nsf) {
        if (edit.ripper) {
            why = QCoreApplication::translate("chiplore::Metadata",
                                              "an NSF file has no place for a ripper");
            return fail();
        }
        // Every part is checked and made ready before any file changes, so
        // that a refused track or list leaves the header as it was too.
        if (edit.HasFileTexts()) {
            QByteArray fields[3];
            const QByteArray* given[3] = {};
            if (!EncodeHeaderTexts(edit, fields, given, why))
                return fail();
            // Ready-made bytes in headerFields take the place of the encoded text. The texts were
            // encoded before this, so one that the header cannot hold is refused even when bytes
            // are given for it.
            for (std::size_t i = 0; i < 3; ++i) {
                if (edit.headerFields[i])
                    given[i] = &*edit.headerFields[i];
            }
            if (!SetTextFields(save, file, given, why))
                return fail();
        }
        if (!edit.tracks.isEmpty()) {
            for (const TrackEdit& track : edit.tracks) {
                if (!ValidTrack(meta, track.number, why))
                    return fail();
                if (track.author) {
                    why = QCoreApplication::translate(
                        "chiplore::Metadata",
                        "an M3U track list has no place for a track's author");
                    return fail();
                }
            }
            const QByteArray m3uPath = M3uPathFor(path);
            // From here on a failure concerns the list, so failedFile has to name it and not the
            // tune.
            failed = m3uPath;
            EntryIdentity entry;
            const bool exists = fs.EntryId(m3uPath, entry, false);
            if (!exists && !edit.createM3u) {
                why = QCoreApplication::translate("chiplore::Metadata",
                                                  "has no M3U track list beside it (%1)")
                          .arg(DisplayName(FileNameOf(m3uPath)));
                return fail();
            }
            const int list = exists ? save.Hold(m3uPath, MaxM3uSize) : -1;
            if (exists && list < 0) {
                why = M3uReason(m3uPath, save.Reason());
                return fail();
            }
            const QByteArray fileName = FileNameOf(path);
            // For a plain NSF file the present lengths are in the list, so it is laid over a copy
            // of the metadata to see which tracks already have one. The chunked branch below needs
            // no such step, as its metadata holds them.
            if (exists && edit.keepFoundLengths) {
                FileMetadata now = meta;
                ApplyM3u(now, save.PartAt(list).old, fileName);
                edit = KeepingLengths(edit, now);
            }
            // A new list starts from empty bytes and goes through the same steps as an existing
            // one. Null pointers tell SetM3uTrack which values to leave as they are.
            M3uList m3u = ParseM3u(exists ? save.PartAt(list).old : QByteArray());
            for (const TrackEdit& track : edit.tracks) {
                const QString* title = track.title ? &*track.title : nullptr;
                const qint32* time = track.durationMs ? &*track.durationMs : nullptr;
                const qint32* fade = track.fadeMs ? &*track.fadeMs : nullptr;
                const auto loop = edit.trackLoopsMs.constFind(track.number);
                SetM3uTrack(m3u, fileName, track.number, title, time, fade,
                            loop != edit.trackLoopsMs.constEnd() ? &*loop : nullptr);
            }
            const QByteArray joined = JoinM3u(m3u);
            // A new list is registered with the save as well, so that it is made in the same
            // Commit as the header change. An existing one is replaced just when its bytes differ.
            if (!exists) {
                if (save.Create(m3uPath, joined) < 0) {
                    why = M3uReason(m3uPath, save.Reason());
                    return fail();
                }
            } else if (joined != save.PartAt(list).old) {
                save.Replace(list, joined);
            }
        }
    } else {
        QByteArray rebuilt;
        edit = KeepingLengths(edit, meta);
        if (!RebuildChunkedFile(bytes, edit, rebuilt, &why))
            return fail();
        // An edit that changes nothing succeeds without a Commit, leaving the file untouched and
        // the recorder unused.
        if (rebuilt == bytes)
            return true;
        save.Replace(file, rebuilt);
    }
    if (!save.Commit(recorder)) {
        why = save.Reason();
        // The save may have failed on the list instead of the tune. The path of the failed part
        // decides which one is reported; with no part named, it is the tune.
        if (save.FailedPart() >= 0 && save.PartAt(save.FailedPart()).path != path) {
            failed = save.PartAt(save.FailedPart()).path;
            why = M3uReason(failed, why);
        } else {
            failed = path;
        }
        return fail();
    }
    return true;
}

// Writes a line for each track in the order of Tracks, those outside the play order included, so a
// list read back by ApplyM3u gives the same order with the tracks all in it. No tracks give an
// empty text.
QByteArray MakeM3u(const FileMetadata& meta)
{
    const QByteArray fileName = FileNameOf(meta.FilePath);
    QByteArray text;
    for (const TrackMeta& track : meta.Tracks) {
        text += M3uLine(fileName, track.number, track.title.text, track.duration.ms, track.fade.ms);
        text += '\n';
    }
    return text;
}

}  // namespace chiplore
