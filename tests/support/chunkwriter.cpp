/*
 * Builds test files in memory from the bottom up: AppendU32 lays down 32-bit numbers, ChunkBytes
 * frames data with its length and id, and the Make functions put a magic or header before the
 * chunks. Chunks are joined in the order given and are not checked, so a test can build a broken
 * file as easily as a good one.
 */
#include "support/chunkwriter.h"

namespace chiplore::test {

namespace {

// Lowest byte first, whatever the host's byte order: 0x0102 becomes 02 01 00 00.
void AppendU32(QByteArray& bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

QByteArray ChunkBytes(const char* id, const QByteArray& data, qint64 length)
{
    QByteArray bytes;
    // Any negative length means the real size; 0 is an override like any other.
    AppendU32(bytes, quint32(length < 0 ? data.size() : length));
    bytes.append(id, 4);
    bytes.append(data);
    return bytes;
}

QByteArray NulTexts(const QList<QByteArray>& texts)
{
    QByteArray bytes;
    for (const QByteArray& text : texts)
        bytes.append(text).append('\0');
    return bytes;
}

QByteArray Int32s(const QList<qint32>& values)
{
    QByteArray bytes;
    for (qint32 value : values)
        AppendU32(bytes, quint32(value));
    return bytes;
}

QByteArray InfoData(int songs, int startFrom0, int chips)
{
    QByteArray bytes;
    // The count of 6 is needed because the first byte is a NUL. The pairs are little-endian:
    // 0x8000, 0x8003, 0x8006.
    bytes.append("\x00\x80\x03\x80\x06\x80", 6);  // load, init, play
    bytes.append(char(0));                        // NTSC
    bytes.append(char(chips));
    bytes.append(char(songs));
    bytes.append(char(startFrom0));
    return bytes;
}

QByteArray ProgramBytes(int size)
{
    QByteArray bytes(size, '\0');
    // 53 is odd, so the pattern (7, 60, 113, ...) repeats only after 256 bytes.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 53 + 7) & 0xFF);
    return bytes;
}

QByteArray MakeNsfe(const QList<QByteArray>& chunks)
{
    QByteArray bytes("NSFE");
    for (const QByteArray& chunk : chunks)
        bytes.append(chunk);
    return bytes;
}

QByteArray MakeNsfeWith(int songs, const QList<QByteArray>& chunks)
{
    QList<QByteArray> all{ChunkBytes("INFO", InfoData(songs)),
                          ChunkBytes("DATA", ProgramBytes(64))};
    all += chunks;
    all.append(ChunkBytes("NEND", QByteArray()));
    return MakeNsfe(all);
}

QByteArray MakeNsf2(const NsfFields& fields, int programSize, const QList<QByteArray>& chunks)
{
    NsfFields header = fields;
    header.version = 2;
    header.size = 128;
    QByteArray bytes = MakeNsf(header);
    bytes[0x7C] = 0;
    // Three bytes, lowest first: 64 gives 40 00 00. Without chunks the field stays 0, whatever
    // programSize is.
    const int length = chunks.isEmpty() ? 0 : programSize;
    for (int i = 0; i < 3; ++i)
        bytes[0x7D + i] = char((length >> (8 * i)) & 0xFF);
    bytes.append(ProgramBytes(programSize));
    for (const QByteArray& chunk : chunks)
        bytes.append(chunk);
    return bytes;
}

}  // namespace chiplore::test
