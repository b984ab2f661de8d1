/*
 * Turns the bytes of a tune file into a TuneImage and builds the 128-byte header of an NSF or NSF2
 * file from one. ReadTuneImage picks a reader by the first four bytes: "NSFE" goes to a reader
 * that walks chunks, anything else to one that reads fixed offsets and checks the signature
 * itself. Both fill the same fields and append the chunks they do not interpret to the image's
 * list in file order. A reader that fails may already have set some fields, so the image counts
 * only after true.
 */
#include "nsf/tuneimage.h"

#include "nsf/chunks.h"

#include <QCoreApplication>
#include <cstring>

namespace chiplore {

namespace {

constexpr qint64 HeaderSize = 0x80;

quint16 U16At(const QByteArray& bytes, qsizetype at)
{
    // A word not wholly inside the bytes reads as 0: in 9 bytes, offset 8 fails because 8 + 1 is
    // not below 9.
    if (at + 1 >= bytes.size())
        return 0;
    return quint16(quint8(bytes[at]) | quint16(quint8(bytes[at + 1])) << 8);
}

// Stores the low byte first, so 0x1234 becomes 34 12. The array must already reach past at + 1.
void PutU16(QByteArray& bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

// Returns false in every case, so that a reader can set the reason and leave in one statement. A
// null reason is allowed.
bool Fail(QString* reason, const QString& why)
{
    if (reason)
        *reason = why;
    return false;
}

bool ReadNsfe(const QByteArray& bytes, TuneImage& image, QString* reason)
{
    image.kind = FileKind::Nsfe;
    image.version = 1;
    const ChunkWalk walk = WalkChunks(bytes, 4, ChunkArea::Nsfe);
    const Chunk* info = FindChunk(walk, "INFO");
    const Chunk* data = FindChunk(walk, "DATA");
    // A missing part is reported before the walk's own fault, which is looked at only once INFO
    // and DATA are both there.
    if (!info)
        return Fail(reason, QCoreApplication::translate("chiplore::Metadata", "has no INFO part"));
    // Nine bytes reach from the load address at 0 to the song count at 8. The start song at 9 may
    // be absent.
    if (info->length < 9)
        return Fail(reason, QCoreApplication::translate("chiplore::Metadata",
                                                        "has an INFO part too short to read"));
    if (!data)
        return Fail(reason, QCoreApplication::translate("chiplore::Metadata", "has no DATA part"));
    if (!walk.ended)
        return Fail(reason, walk.fault);
    const QByteArray i = ChunkData(bytes, *info);
    image.load = U16At(i, 0);
    image.init = U16At(i, 2);
    image.play = U16At(i, 4);
    image.region = quint8(i[6]);
    image.chips = quint8(i[7]);
    image.songs = quint8(i[8]);
    // INFO counts the start song from 0 and the image from 1: a byte of 4 gives 5, and a missing
    // byte gives 1.
    image.startSong = i.size() >= 10 ? quint8(i[9]) + 1 : 1;
    image.program = ChunkData(bytes, *data);
    // The defaults go in before the loop, since a RATE chunk replaces only the speeds it is long
    // enough to hold: two bytes change the NTSC speed alone.
    image.ntscSpeed = NsfeDefaultNtscSpeed;
    image.palSpeed = NsfeDefaultPalSpeed;
    for (const Chunk& chunk : walk.chunks) {
        const QByteArray& id = chunk.id;
        if (id == "INFO" || id == "DATA" || id == "NEND")
            continue;
        if (id == "BANK") {
            const QByteArray b = ChunkData(bytes, chunk);
            // The chunk's presence is what counts here, even if all its banks are zero. A chunk
            // shorter than eight bytes is filled up with zeros.
            image.bankSwitched = true;
            for (int k = 0; k < 8; ++k)
                image.banks[std::size_t(k)] = k < b.size() ? quint8(b[k]) : 0;
        } else if (id == "RATE") {
            image.hasRate = true;
            image.rate = ChunkData(bytes, chunk);
            if (image.rate.size() >= 2)
                image.ntscSpeed = U16At(image.rate, 0);
            if (image.rate.size() >= 4)
                image.palSpeed = U16At(image.rate, 2);
        } else if (id == "NSF2") {
            const QByteArray f = ChunkData(bytes, chunk);
            image.nsf2Flags = f.isEmpty() ? 0 : quint8(f[0]);
        } else {
            image.chunks.append({id, ChunkData(bytes, chunk)});
        }
    }
    return true;
}

bool ReadNsf(const QByteArray& bytes, TuneImage& image, QString* reason)
{
    // The size check covers every fixed offset read below, all of which lie under 0x80.
    if (bytes.size() < HeaderSize || !HasNsfSignature(bytes.constData(), bytes.size()))
        return Fail(reason, QCoreApplication::translate("chiplore::Metadata", "not an NSF file"));
    image.version = quint8(bytes[5]);
    image.kind = image.version == 2 ? FileKind::Nsf2 : FileKind::Nsf;
    image.songs = quint8(bytes[6]);
    image.startSong = quint8(bytes[7]);
    image.load = U16At(bytes, 8);
    image.init = U16At(bytes, 0x0A);
    image.play = U16At(bytes, 0x0C);
    image.headerTexts = bytes.mid(NsfLayout::TitleOffset, NsfLayout::TextBlockSize);
    image.ntscSpeed = U16At(bytes, 0x6E);
    for (int k = 0; k < 8; ++k) {
        image.banks[std::size_t(k)] = quint8(bytes[0x70 + k]);
        image.bankSwitched = image.bankSwitched || image.banks[std::size_t(k)] != 0;
    }
    image.palSpeed = U16At(bytes, 0x78);
    image.region = quint8(bytes[0x7A]);
    image.chips = quint8(bytes[0x7B]);
    qint64 length = bytes.size() - HeaderSize;
    if (image.kind == FileKind::Nsf2) {
        image.nsf2Flags = quint8(bytes[0x7C]);
        // The program's length is 24 bits, low byte first: 00 40 00 gives 0x4000. Zero leaves the
        // length as it is, so the program then runs to the end of the file.
        const qint64 given = qint64(quint8(bytes[0x7D])) | qint64(quint8(bytes[0x7E])) << 8
                             | qint64(quint8(bytes[0x7F])) << 16;
        if (given > length)
            return Fail(reason, QCoreApplication::translate(
                                    "chiplore::Metadata",
                                    "has program data that runs past the end of the file"));
        if (given != 0)
            length = given;
    }
    image.program = bytes.mid(HeaderSize, length);
    // Only an NSF2 file can have chunks behind its program; in a plain NSF everything after the
    // header is the program.
    if (image.kind != FileKind::Nsf2 || HeaderSize + length == bytes.size())
        return true;
    const ChunkWalk walk = WalkChunks(bytes, HeaderSize + length, ChunkArea::Nsf2);
    if (!walk.fault.isEmpty())
        return Fail(reason, walk.fault);
    for (const Chunk& chunk : walk.chunks) {
        if (chunk.id == "NEND")
            continue;
        if (chunk.id == "RATE") {
            // Unlike in an NSFe file, RATE leaves ntscSpeed and palSpeed alone here, as the header
            // has already given them.
            image.hasRate = true;
            image.rate = ChunkData(bytes, chunk);
            continue;
        }
        image.chunks.append({chunk.id, ChunkData(bytes, chunk)});
    }
    return true;
}

}  // namespace

const RawChunk* TuneImage::Find(const char* id) const
{
    for (const RawChunk& chunk : chunks) {
        if (chunk.id == id)
            return &chunk;
    }
    return nullptr;
}

bool ReadTuneImage(const QByteArray& bytes, TuneImage& image, QString* reason)
{
    image = TuneImage();
    if (bytes.startsWith("NSFE"))
        return ReadNsfe(bytes, image, reason);
    return ReadNsf(bytes, image, reason);
}

QByteArray MakeNsfHeader(const TuneImage& image, int version, qint64 programLength)
{
    QByteArray header(HeaderSize, '\0');
    std::memcpy(header.data(), "NESM\x1A", 5);
    header[5] = char(version);
    header[6] = char(image.songs);
    header[7] = char(image.startSong);
    PutU16(header, 8, image.load);
    PutU16(header, 0x0A, image.init);
    PutU16(header, 0x0C, image.play);
    // Texts of any other size are left out and the field stays zero, which keeps the header at 128
    // bytes. That is the case for an image read from an NSFe file.
    if (image.headerTexts.size() == NsfLayout::TextBlockSize)
        header.replace(NsfLayout::TitleOffset, NsfLayout::TextBlockSize, image.headerTexts);
    PutU16(header, 0x6E, image.ntscSpeed);
    for (int k = 0; k < 8; ++k)
        header[0x70 + k] = char(image.banks[std::size_t(k)]);
    PutU16(header, 0x78, image.palSpeed);
    header[0x7A] = char(image.region);
    header[0x7B] = char(image.chips);
    // The version asked for decides, not the image's own. For version 1 the bytes 0x7C to 0x7F
    // stay zero; for version 2 a length of 0x012345 is stored as 45 23 01.
    if (version == 2) {
        header[0x7C] = char(image.nsf2Flags);
        for (int k = 0; k < 3; ++k)
            header[0x7D + k] = char((programLength >> (8 * k)) & 0xFF);
    }
    return header;
}

}  // namespace chiplore
