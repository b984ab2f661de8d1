#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace chiplore {

// One chunk of an NSFe file, or of the metadata after an NSF2 file's
// program data: a 32-bit little-endian length, a four-letter id, then the
// data.
struct Chunk {
    qint64 offset = 0;  // of its 8-byte head in the file
    qint64 length = 0;  // of its data
    QByteArray id;      // four bytes

    qint64 DataOffset() const { return offset + 8; }
    qint64 End() const { return offset + 8 + length; }
    // A chunk whose id begins with a capital letter must be understood by
    // whatever reads the file.
    bool IsMandatory() const { return !id.isEmpty() && id[0] >= 'A' && id[0] <= 'Z'; }
};

// The chunks of a file, as far as they could be walked.
struct ChunkWalk {
    QList<Chunk> chunks;  // in file order; NEND included when found
    bool ended = false;   // an NEND chunk was found
    qint64 end = 0;       // where the walk stopped: after NEND, or the last whole chunk
    QString fault;        // why the walk stopped early or the chunks do not fit; empty when sound
};

// Where the chunk walk is, and what it may find.
enum class ChunkArea {
    Nsfe,  // a whole NSFe file after its four-byte signature: INFO before DATA, NEND last
    Nsf2,  // metadata after NSF2 program data: no INFO, DATA, BANK or NSF2; NEND may be missing
};

// Walks the chunks of bytes from offset start. Never reads outside the
// bytes: a chunk whose length runs past their end ends the walk with a
// fault, as does a head cut short. The chunks before a fault are kept.
ChunkWalk WalkChunks(const QByteArray& bytes, qint64 start, ChunkArea area);

// The first chunk with this id, or null.
const Chunk* FindChunk(const ChunkWalk& walk, const char* id);

// True for the mandatory chunks this program knows (it never needs to look
// inside those it does not change, but it must know what they are).
bool IsKnownMandatoryChunk(const QByteArray& id);

// The data of a chunk (which the walk found inside bytes).
QByteArray ChunkData(const QByteArray& bytes, const Chunk& chunk);

// A chunk's bytes, head included, for its id and data.
QByteArray MakeChunk(const char* id, const QByteArray& data);

// The NUL-terminated texts of a chunk's data, in order, as bytes. A last
// text without its terminator counts as a text too.
QList<QByteArray> SplitTexts(const QByteArray& data);
// The texts joined again, each followed by a NUL byte.
QByteArray JoinTexts(const QList<QByteArray>& texts);

// The little-endian 32-bit signed value at index i of data, or fallback
// where data ends before it.
qint32 Int32At(const QByteArray& data, qsizetype index, qint32 fallback);
// data with the value at index i set, growing it with fill values where it
// is too short.
void SetInt32At(QByteArray& data, qsizetype index, qint32 value, qint32 fill);

quint32 ReadU32(const char* bytes);
void PutU32(char* bytes, quint32 value);

}  // namespace chiplore
