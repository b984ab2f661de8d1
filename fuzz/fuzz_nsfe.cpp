// The chunk reader over arbitrary bytes (an NSFe file, or an NSF file whose
// version byte says 2): it never reads outside the bytes, finds chunks that
// lie inside them one after another, gives one track per song, and, where
// it would write the file, a save of one track's title rebuilds that chunk
// alone: every other chunk keeps its bytes, and the title reads back.

#include "fuzzcheck.h"

#include "nsf/chunks.h"
#include "nsf/metadata.h"

#include <cstdint>
#include <vector>

using namespace chiplore;

namespace {

// The chunks of a rebuilt file other than tlbl, in order, as bytes.
QList<QByteArray> OtherChunks(const QByteArray& bytes, const ChunkWalk& walk)
{
    QList<QByteArray> chunks;
    for (const Chunk& chunk : walk.chunks) {
        if (chunk.id != "tlbl")
            chunks.append(bytes.mid(chunk.offset, 8 + chunk.length));
    }
    return chunks;
}

qint64 MetadataStart(const QByteArray& bytes)
{
    if (bytes.startsWith("NSFE"))
        return 4;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    return 0x80 + (qint64(b[0x7D]) | qint64(b[0x7E]) << 8 | qint64(b[0x7F]) << 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (SilenceQtMessages(), true);
    (void)silenced;
    // QByteArray::fromRawData keeps the fuzzer's own buffer, so a read past
    // its end is caught.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    const ChunkWalk walk = WalkChunks(bytes, 4, ChunkArea::Nsfe);
    qint64 at = 4;
    for (const Chunk& chunk : walk.chunks) {
        FUZZ_CHECK(chunk.offset == at);
        FUZZ_CHECK(chunk.length >= 0 && chunk.End() <= qint64(size));
        at = chunk.End();
    }
    FUZZ_CHECK(walk.end <= qint64(size) || walk.chunks.isEmpty());

    const FileMetadata meta = ParseMetadata(bytes);
    if (!meta.Read) {
        FUZZ_CHECK(!meta.Writable);
        FUZZ_CHECK(!meta.Error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(meta.Songs >= 0 && meta.Songs <= 255);
    FUZZ_CHECK(meta.Tracks.size() == meta.Songs);
    QList<bool> seen(meta.Songs, false);
    for (const TrackMeta& track : meta.Tracks) {
        FUZZ_CHECK(track.number >= 1 && track.number <= meta.Songs);
        FUZZ_CHECK(!seen[track.number - 1]);
        seen[track.number - 1] = true;
        FUZZ_CHECK(track.duration.ms >= -1 && track.fade.ms >= -1);
    }
    FUZZ_CHECK(meta.Writable == meta.NotWritable.isEmpty() || meta.Kind == FileKind::Nsf);

    MetadataEdit edit;
    if (meta.Songs > 0)
        edit.tracks.append({1, QStringLiteral("Fuzzed title"), {}, {}, {}});
    QByteArray rebuilt;
    const bool ok = RebuildChunkedFile(bytes, edit, rebuilt);
    FUZZ_CHECK(!ok || (meta.Writable && meta.Kind != FileKind::Nsf));
    if (!ok || meta.Songs == 0)
        return 0;
    const FileMetadata again = ParseMetadata(rebuilt);
    FUZZ_CHECK(again.Read && again.Writable);
    FUZZ_CHECK(again.Track(1) && again.Track(1)->title.text == QStringLiteral("Fuzzed title"));
    FUZZ_CHECK(again.Songs == meta.Songs);
    const ChunkArea area = meta.Kind == FileKind::Nsfe ? ChunkArea::Nsfe : ChunkArea::Nsf2;
    const QList<QByteArray> before =
        OtherChunks(bytes, WalkChunks(bytes, MetadataStart(bytes), area));
    const QList<QByteArray> after =
        OtherChunks(rebuilt, WalkChunks(rebuilt, MetadataStart(rebuilt), area));
    if (meta.Kind == FileKind::Nsfe || MetadataStart(bytes) == MetadataStart(rebuilt)) {
        // An NSF2 file that had no metadata gains an end mark with its first chunk.
        FUZZ_CHECK(before == after || (after.size() == 1 && before.isEmpty()));
    }
    return 0;
}
