/*
 * Reads and builds the chunks of NSFe files and of NSF2 metadata, all on byte arrays in memory.
 * WalkChunks goes from head to head and records where each chunk lies without copying its data;
 * FindChunk and ChunkData then work from that record, so they need the same bytes the walk was
 * given. In the other direction, texts or numbers are packed into data and MakeChunk puts a head
 * before it. Lengths and numbers share the little-endian helpers ReadU32 and PutU32.
 */
#include "nsf/chunks.h"

#include <QCoreApplication>
#include <cstring>

namespace chiplore {

quint32 ReadU32(const char* bytes)
{
    // Plain char may be signed, and a byte such as 0xFF would then spread its sign over the higher
    // bits. The bytes 05 01 00 00 give 5 + 256 = 261. Four readable bytes are required.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

void PutU32(char* bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
}

bool IsKnownMandatoryChunk(const QByteArray& id)
{
    static const char* const known[] = {"INFO", "DATA", "NEND", "BANK", "RATE", "NSF2", "VRC7"};
    for (const char* name : known) {
        if (id == name)
            return true;
    }
    return false;
}

ChunkWalk WalkChunks(const QByteArray& bytes, qint64 start, ChunkArea area)
{
    ChunkWalk walk;
    const qint64 size = bytes.size();
    qint64 at = start;
    walk.end = at;
    bool sawInfo = false;
    bool sawData = false;
    // Keeps the first fault only, so the closing checks cannot hide the earlier cause. It does not
    // end the walk itself: the two cut-short cases break after it, while misplaced or repeated
    // chunks are noted and the walk goes on.
    auto stop = [&walk](const char* why) {
        if (walk.fault.isEmpty())
            walk.fault = QCoreApplication::translate("chiplore::Metadata", why);
    };
    while (at < size) {
        if (size - at < 8) {
            stop(QT_TRANSLATE_NOOP("chiplore::Metadata",
                                   "has a part cut short at the end of the file"));
            break;
        }
        Chunk chunk;
        chunk.offset = at;
        chunk.length = qint64(ReadU32(bytes.constData() + at));
        chunk.id = bytes.mid(at + 4, 4);
        // This bound lets ChunkData cut out the data later without a check of its own. The length
        // was read as unsigned into 64 bits, so it is never negative and the comparison cannot
        // wrap.
        if (chunk.length > size - at - 8) {
            stop(QT_TRANSLATE_NOOP("chiplore::Metadata",
                                   "has a part that runs past the end of the file"));
            break;
        }
        walk.chunks.append(chunk);
        // A chunk at offset 4 with 10 data bytes ends at 4 + 8 + 10 = 22, where the next head
        // begins. Each step moves at least 8 bytes, so even chunks of length zero cannot loop
        // forever.
        at = chunk.End();
        walk.end = at;
        if (chunk.id == "NEND") {
            // Bytes after NEND are not looked at; walk.end tells where they begin.
            walk.ended = true;
            break;
        }
        if (area == ChunkArea::Nsf2) {
            if (chunk.id == "INFO" || chunk.id == "DATA" || chunk.id == "BANK"
                || chunk.id == "NSF2")
                stop(QT_TRANSLATE_NOOP(
                    "chiplore::Metadata",
                    "has a part in its metadata that only an NSFe file may hold"));
            continue;
        }
        if (chunk.id == "INFO") {
            if (sawInfo)
                stop(QT_TRANSLATE_NOOP("chiplore::Metadata", "has two INFO parts"));
            if (sawData)
                stop(QT_TRANSLATE_NOOP("chiplore::Metadata",
                                       "has its INFO part after its DATA part"));
            sawInfo = true;
        } else if (chunk.id == "DATA") {
            if (sawData)
                stop(QT_TRANSLATE_NOOP("chiplore::Metadata", "has two DATA parts"));
            sawData = true;
        }
    }
    // NSF2 metadata skips these checks, so an empty area there gives no chunks and no fault.
    if (area == ChunkArea::Nsfe) {
        if (!walk.ended)
            stop(QT_TRANSLATE_NOOP("chiplore::Metadata", "has no end mark (NEND)"));
        if (!sawInfo)
            stop(QT_TRANSLATE_NOOP("chiplore::Metadata", "has no INFO part"));
        if (!sawData)
            stop(QT_TRANSLATE_NOOP("chiplore::Metadata", "has no DATA part"));
    }
    return walk;
}

const Chunk* FindChunk(const ChunkWalk& walk, const char* id)
{
    for (const Chunk& chunk : walk.chunks) {
        // The result points into walk.chunks, so it is good only while that walk lives and its
        // list is unchanged.
        if (chunk.id == id)
            return &chunk;
    }
    return nullptr;
}

QByteArray ChunkData(const QByteArray& bytes, const Chunk& chunk)
{
    return bytes.mid(chunk.DataOffset(), chunk.length);
}

QByteArray MakeChunk(const char* id, const QByteArray& data)
{
    QByteArray chunk(8, '\0');
    PutU32(chunk.data(), quint32(data.size()));
    // Copies exactly four bytes without the terminator, so id must have at least four. The length
    // field counts the data alone: 5 data bytes make a chunk of 13.
    std::memcpy(chunk.data() + 4, id, 4);
    return chunk + data;
}

QList<QByteArray> SplitTexts(const QByteArray& data)
{
    QList<QByteArray> texts;
    qsizetype from = 0;
    // Empty texts in the middle keep their place, which matters where position tells texts apart:
    // "A", NUL, NUL, "B" gives "A", "" and "B". A NUL at the very end adds no further text, and
    // empty data gives an empty list.
    while (from < data.size()) {
        const qsizetype zero = data.indexOf('\0', from);
        if (zero < 0) {
            texts.append(data.mid(from));
            break;
        }
        texts.append(data.mid(from, zero - from));
        from = zero + 1;
    }
    return texts;
}

QByteArray JoinTexts(const QList<QByteArray>& texts)
{
    QByteArray data;
    for (const QByteArray& text : texts) {
        data += text;
        data += '\0';
    }
    return data;
}

qint32 Int32At(const QByteArray& data, qsizetype index, qint32 fallback)
{
    // Compares with the number of whole values, so 10 bytes hold indexes 0 and 1 and the 2 bytes
    // left over are not read.
    if (index < 0 || index >= data.size() / 4)
        return fallback;
    return qint32(ReadU32(data.constData() + 4 * index));
}

void SetInt32At(QByteArray& data, qsizetype index, qint32 value, qint32 fill)
{
    // A trailing part of a value (a chunk whose length is no multiple of
    // four) is cut before the file gets more values.
    if (data.size() / 4 <= index) {
        // Setting index 3 in 10 bytes cuts them to 8, appends fill for indexes 2 and 3 to reach
        // 16, then overwrites index 3. Without the cut the new values would start off their
        // four-byte places. The index must not be negative.
        data.truncate(data.size() / 4 * 4);
        while (data.size() / 4 <= index) {
            char bytes[4];
            PutU32(bytes, quint32(fill));
            data.append(bytes, 4);
        }
    }
    PutU32(data.data() + 4 * index, quint32(value));
}

}  // namespace chiplore
