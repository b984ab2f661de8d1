#include "nsf/nsfheader.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "nsf/chunks.h"
#include "nsf/metadata.h"

#include <QCoreApplication>
#include <algorithm>

#include <algorithm>
#include <cstring>

namespace chiplore {

namespace {

constexpr char Signature[NsfLayout::SignatureSize] = {'N', 'E', 'S', 'M', 0x1A};
constexpr int HeaderSize = 128;

// Whether the first bytes of a file are those of an NSFe file, or of an NSF2
// file that says how long its program data is (metadata may follow).
bool IsChunked(const char* bytes, qint64 size)
{
    if (size >= 4 && std::memcmp(bytes, "NSFE", 4) == 0)
        return true;
    return size >= HeaderSize && HasNsfSignature(bytes, size) && bytes[5] == 2
           && (bytes[0x7D] != 0 || bytes[0x7E] != 0 || bytes[0x7F] != 0);
}

void ResetFields(NsfHeader& header)
{
    header.Kind = FileKind::Nsf;
    header.Title.clear();
    header.Artist.clear();
    header.Copyright.clear();
    header.Ripper.clear();
    header.Songs = 0;
    header.ExtraChips = 0;
    header.Encodings.fill(FieldEncoding::Windows1252);
    header.TextBytes.fill('\0');
    header.TrackTitles.clear();
    header.LengthMs = -1;
    header.TitledTracks = 0;
}

// Beyond this size an NSFe file is not read whole for the listing.
constexpr qint64 WholeReadSize = 64 * 1024;

// What the listing reads of an NSFe file larger than WholeReadSize: its
// chunks in their order, each with its head, the INFO and auth chunks with
// their data, every other chunk with none (its head then says 0). A chunk
// head that runs past the end of the file, or one cut short, is kept as it
// is, so the image breaks off where the file does. False where the file's
// size is not known or it is small enough to read whole.
bool ListingImage(FileHandle& file, QByteArray& image)
{
    const qint64 size = file.Size();
    if (size <= WholeReadSize)
        return false;
    image = QByteArrayLiteral("NSFE");
    qint64 at = 4;
    while (at < size) {
        char head[8];
        const qint64 want = std::min<qint64>(8, size - at);
        if (file.ReadAt(at, head, want) != want)
            return false;
        if (want < 8) {
            image.append(head, want);
            break;
        }
        const qint64 length = qint64(ReadU32(head));
        const QByteArray id(head + 4, 4);
        if (length > size - at - 8) {
            image.append(head, 8);
            break;
        }
        if (id == "INFO" || id == "auth") {
            // INFO's first ten bytes are all it holds that the listing uses.
            const qint64 keep = id == "INFO" ? std::min<qint64>(length, 10) : length;
            if (image.size() + keep > MaxMetadataFileSize)
                return false;
            QByteArray data(keep, Qt::Uninitialized);
            if (file.ReadAt(at + 8, data.data(), keep) != keep)
                return false;
            PutU32(head, quint32(keep));
            image.append(head, 8).append(data);
        } else {
            PutU32(head, 0);
            image.append(head, 8);
        }
        at += 8 + length;
        if (id == "NEND")
            break;
    }
    return true;
}

}  // namespace

bool HasNsfSignature(const char* bytes, qsizetype size)
{
    for (int i = 0; i < NsfLayout::SignatureSize; ++i) {
        if (i >= size || bytes[i] != Signature[i])
            return false;
    }
    return true;
}

bool ReadHeaderBytes(const char* bytes, qsizetype size, NsfHeader& header)
{
    ResetFields(header);
    if (!HasNsfSignature(bytes, size) || size < NsfLayout::ReadSize)
        return false;
    if (bytes[5] == 2)
        header.Kind = FileKind::Nsf2;
    header.Songs = static_cast<unsigned char>(bytes[NsfLayout::SongsOffset]);
    const char* text = bytes + NsfLayout::TitleOffset;
    std::copy(text, text + NsfLayout::TextBlockSize, header.TextBytes.begin());
    header.Title = HeaderCodec::Decode(text, header.Reading, &header.Encodings[0]);
    header.Artist =
        HeaderCodec::Decode(text + NsfLayout::TextFieldSize, header.Reading, &header.Encodings[1]);
    header.Copyright = HeaderCodec::Decode(text + 2 * NsfLayout::TextFieldSize, header.Reading,
                                           &header.Encodings[2]);
    header.ExtraChips = static_cast<unsigned char>(bytes[NsfLayout::ExtraChipsOffset]);
    return true;
}

bool ReadHeaderBytes(const QByteArray& bytes, NsfHeader& header)
{
    return ReadHeaderBytes(bytes.constData(), bytes.size(), header);
}

bool ReadHeader(NsfHeader& header)
{
    return ReadHeader(header, RealFileSystem());
}

bool ReadHeader(NsfHeader& header, FileSystem& fs)
{
    return ReadHeader(header, fs, nullptr);
}

bool ReadHeader(NsfHeader& header, FileSystem& fs, EntryIdentity* identity)
{
    return ReadHeader(header, fs, identity, nullptr);
}

bool ReadHeader(NsfHeader& header, FileSystem& fs, EntryIdentity* identity, FsError* error)
{
    FsError dummy = FsError::None;
    FsError& why = error ? *error : dummy;
    ResetFields(header);
    // No lookup before the open: Open refuses hidden names, opens without
    // blocking and checks what it opened with one statx, so a folder, a
    // FIFO or a device is closed again before a byte is read.
    std::unique_ptr<FileHandle> file = fs.Open(header.FilePath, FileSystem::Access::Read, &why);
    if (!file && why == FsError::NotFound && FileNameOf(header.FilePath).startsWith('.'))
        why = FsError::NotOrdinaryFile;  // a hidden file
    if (!file)
        return false;
    char bytes[HeaderSize];
    const qint64 got = file->ReadAt(0, bytes, HeaderSize);
    if (identity) {
        if (!file->Identify(*identity))
            *identity = EntryIdentity();
        else if (got > 0)
            identity->head = HeadFingerprint(bytes, std::min<qint64>(got, HeadFingerprintSize));
    }
    if (got < 0) {
        why = FsError::Io;
        return false;
    }
    why = FsError::None;
    if (!IsChunked(bytes, got))
        return ReadHeaderBytes(bytes, got, header);

    // A large NSFe file: its chunk heads, INFO and auth are all the
    // listing needs, and its program data is left unread.
    QByteArray image;
    if (got >= 4 && std::memcmp(bytes, "NSFE", 4) == 0 && ListingImage(*file, image)) {
        const FileMetadata meta = ParseMetadata(image);
        if (!meta.Read)
            return false;
        const QByteArray path = header.FilePath;
        header = meta.AsHeader();
        header.FilePath = path;
        return true;
    }

    // An NSFe file, or an NSF2 file with metadata: its texts may be
    // anywhere in it, so the file is read whole.
    QByteArray whole(bytes, got);
    constexpr qint64 Block = 256 * 1024;
    for (bool more = got == HeaderSize; more;) {
        const qsizetype at = whole.size();
        if (at > MaxMetadataFileSize)
            return false;
        whole.resize(at + Block);
        const qint64 next = file->ReadAt(at, whole.data() + at, Block);
        if (next < 0) {
            why = FsError::Io;
            return false;
        }
        whole.resize(at + next);
        more = next == Block;
    }
    file->Close();
    const FileMetadata meta = ParseMetadata(whole, header.Reading);
    if (!meta.Read)
        return false;
    const QByteArray path = header.FilePath;
    const HeaderEncoding reading = header.Reading;
    header = meta.AsHeader();
    header.FilePath = path;
    header.Reading = reading;
    return true;
}

FieldEncoding WriteEncoding(const NsfHeader& header, int field)
{
    if (header.Encodings[std::size_t(field)] != FieldEncoding::Ascii)
        return header.Encodings[std::size_t(field)];
    for (FieldEncoding other : header.Encodings) {
        if (other != FieldEncoding::Ascii)
            return other;
    }
    return FieldEncoding::Windows1252;
}

QByteArray EncodeTextFields(const NsfHeader& header)
{
    QByteArray block(NsfLayout::TextBlockSize, '\0');
    const QString* texts[3] = {&header.Title, &header.Artist, &header.Copyright};
    for (int field = 0; field < 3; ++field) {
        const QByteArray bytes = HeaderCodec::EncodeLossy(
            *texts[field], WriteEncoding(header, field), NsfLayout::TextFieldSize);
        block.replace(field * NsfLayout::TextFieldSize, bytes.size(), bytes);
    }
    return block;
}

bool WriteHeader(NsfHeader& header)
{
    return WriteHeader(header, RealFileSystem());
}

bool WriteHeader(NsfHeader& header, FileSystem& fs)
{
    const QByteArray block = EncodeTextFields(header);
    const QByteArray fields[3] = {block.mid(0, NsfLayout::TextFieldSize),
                                  block.mid(NsfLayout::TextFieldSize, NsfLayout::TextFieldSize),
                                  block.mid(2 * NsfLayout::TextFieldSize)};
    const QByteArray* const all[3] = {&fields[0], &fields[1], &fields[2]};
    return WriteTextFields(header, all, fs);
}

bool WriteTextFields(const NsfHeader& header, const QByteArray* const fields[3], FileSystem& fs,
                     QString* reason, SaveRecorder* recorder)
{
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    const FileLookup found = fs.FindOrdinaryFile(header.FilePath);
    if (found.failed)
        return fail(
            QCoreApplication::translate("chiplore::Metadata", "the file cannot be looked up"));
    if (found.name.isEmpty())
        return fail(QCoreApplication::translate("chiplore::Metadata", "no such ordinary file"));
    if (found.name != FileNameOf(header.FilePath))
        return fail(QCoreApplication::translate("chiplore::Metadata",
                                                "the name on disk differs in letter case"));

    FileSave save(fs);
    QString why;
    if (!AddTextFieldsToSave(save, header.FilePath, fields, why))
        return fail(why);
    if (!save.Commit(recorder))
        return fail(save.Reason());
    return true;
}

bool AddTextFieldsToSave(FileSave& save, const QByteArray& path, const QByteArray* const fields[3],
                         QString& reason)
{
    const int part =
        save.Hold(path, MaxSavedFileSize, NsfLayout::TitleOffset + NsfLayout::TextBlockSize);
    if (part < 0) {
        reason = save.Reason();
        return false;
    }
    return SetTextFields(save, part, fields, reason);
}

bool SetTextFields(FileSave& save, int part, const QByteArray* const fields[3], QString& reason)
{
    // The file must still begin with the signature and hold the whole text
    // block, so that the write never makes a truncated file longer.
    const QByteArray& start = save.PartAt(part).old;
    if (start.size() < NsfLayout::TitleOffset + NsfLayout::TextBlockSize
        || !HasNsfSignature(start.constData(), start.size())) {
        reason = QCoreApplication::translate("chiplore::Metadata", "not an NSF file");
        return false;
    }
    QByteArray block = start.mid(NsfLayout::TitleOffset, NsfLayout::TextBlockSize);
    for (int field = 0; field < 3; ++field) {
        if (fields[field])
            block.replace(field * NsfLayout::TextFieldSize, NsfLayout::TextFieldSize,
                          fields[field]
                              ->left(NsfLayout::TextFieldSize)
                              .leftJustified(NsfLayout::TextFieldSize, '\0'));
    }
    if (!save.WriteAt(part, NsfLayout::TitleOffset, block)) {
        reason = save.Reason();
        return false;
    }
    return true;
}

}  // namespace chiplore
