#pragma once

#include "common/headercodec.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace chiplore {

class FileSave;
class FileSystem;
class SaveRecorder;
enum class FsError;
struct EntryIdentity;

// The three kinds of file the program reads: NSF (version 1), NSF2 (an NSF
// file whose texts may come from chunks after its program data), NSFe.
enum class FileKind { Nsf, Nsf2, Nsfe };

// One file's path and the header fields the program uses.
struct NsfHeader {
    QByteArray FilePath;  // the bytes the kernel gave, in no particular encoding
    FileKind Kind = FileKind::Nsf;
    QString Title;
    QString Artist;
    QString Copyright;
    QString Ripper;  // an NSFe or NSF2 file's, from its chunks; else empty
    qint16 Songs = 0;
    qint16 ExtraChips = 0;
    // How the texts are read; set by the caller, like FilePath, and never
    // changed by the reader.
    HeaderEncoding Reading = HeaderEncoding::Windows1252;
    // How each text (title, artist, copyright) was read, and so how the
    // writer writes it back (see WriteEncoding).
    std::array<FieldEncoding, 3> Encodings = {
        FieldEncoding::Windows1252, FieldEncoding::Windows1252, FieldEncoding::Windows1252};
    // The 96 bytes of the three fields as the file held them.
    std::array<char, 96> TextBytes = {};
    // What the list shows of a file's tracks: from an NSFe or NSF2 file's
    // chunks, and for an NSF file from the M3U list beside it when
    // ReadTrackSummary reads it.
    QString TrackTitles;   // the titles the tracks have, one a line
    qint32 LengthMs = -1;  // the sum of the track lengths known; -1 when none is
    qint16 TitledTracks = 0;
};

// The encoding the writer uses for a field (0 title, 1 artist, 2
// copyright): the one it was read with. A field of ASCII alone, which
// Automatic reads as such, is written like the header's other texts: in
// the first encoding found among them, else in Windows-1252.
FieldEncoding WriteEncoding(const NsfHeader& header, int field);

// Layout of the 128-byte NSF header, as far as the program reads or writes it.
namespace NsfLayout {
inline constexpr int SignatureSize = 5;  // "NESM" and 0x1A
inline constexpr int SongsOffset = 6;
inline constexpr int TitleOffset = 14;
inline constexpr int ArtistOffset = 46;
inline constexpr int CopyrightOffset = 78;
inline constexpr int TextFieldSize = 32;
inline constexpr int TextBlockSize = 3 * TextFieldSize;  // offsets 14 to 109
inline constexpr int ExtraChipsOffset = 123;
inline constexpr int ReadSize = ExtraChipsOffset + 1;  // 124 bytes are enough
}  // namespace NsfLayout

// Extra sound chip bits of ExtraChips, in bit order.
enum NsfChip : qint16 {
    ChipVrc6 = 0x01,
    ChipVrc7 = 0x02,
    ChipFds = 0x04,
    ChipMmc5 = 0x08,
    ChipNamco106 = 0x10,
    ChipSunsoft = 0x20,
};

// True when the bytes begin with the NSF signature.
bool HasNsfSignature(const char* bytes, qsizetype size);

// Fills the header fields from the first bytes of a file, as an NSF file's
// 128-byte header (Kind is Nsf2 for version 2; no chunk is read). Returns false when
// the bytes do not begin with the signature or end before offset 123; the
// fields are reset first, so they are empty and zero after a false result.
// FilePath is not touched.
bool ReadHeaderBytes(const char* bytes, qsizetype size, NsfHeader& header);
bool ReadHeaderBytes(const QByteArray& bytes, NsfHeader& header);

// Reads the header of the ordinary file at header.FilePath. Returns false,
// with the fields reset, when the file is missing, hidden, not a regular
// file, not an NSF file or too short. An NSFe file (by its first bytes) and
// an NSF2 file with metadata are read as far as their chunks go (a large
// NSFe file's program data is skipped), and their texts come from their
// chunks where these give them (see ReadMetadata); Kind says which. Shows
// nothing, never blocks, and leaves no file open.
bool ReadHeader(NsfHeader& header);
bool ReadHeader(NsfHeader& header, FileSystem& fs);
// The same, also telling which file was read (what FileSystem::EntryId
// with followLinks gives), without looking the path up again.
bool ReadHeader(NsfHeader& header, FileSystem& fs, EntryIdentity* identity);
// The same, also telling why a file did not read: the file system's error
// (NotFound, AccessDenied, NameTooLong ..., NotOrdinaryFile for a hidden
// file or one that is not a regular file), or None when the file was read
// and its bytes are not an NSF header.
bool ReadHeader(NsfHeader& header, FileSystem& fs, EntryIdentity* identity, FsError* error);

// The 96 bytes of the three text fields: each text in its WriteEncoding, a
// character without bytes written as '?', cut after the last whole
// character within 32 bytes, padded with zero bytes.
QByteArray EncodeTextFields(const NsfHeader& header);

// Writes Title, Artist and Copyright into the file at header.FilePath, in
// one write at offset 14, and touches no other byte. The file must be an
// ordinary file whose name on disk is exactly the one in the path, which
// still begins with the signature and is long enough to hold the three
// fields. Returns true only when all 96 bytes were
// written and flushed to the device. Shows nothing.
bool WriteHeader(NsfHeader& header);
bool WriteHeader(NsfHeader& header, FileSystem& fs);

// Writes some of the three text fields into the file at header.FilePath
// (the header's texts are not used), on the same terms as WriteHeader, and
// keeps every other byte, the kept fields included, exactly as the file
// holds it: fields[i] (title, artist, copyright) is the 32 bytes to write,
// or null to keep that field. The 96 bytes go out in one write at offset 14
// and are synced. On failure, when reason is given, it says why in plain
// words.
// Through recorder, when given, the save is journaled for undo.
bool WriteTextFields(const NsfHeader& header, const QByteArray* const fields[3], FileSystem& fs,
                     QString* reason = nullptr, SaveRecorder* recorder = nullptr);
// The same write as a part of a larger save: holds the file at path in
// save and sets its in-place write; false, with the reason, when the file
// cannot take it (nothing is written until the save commits).
bool AddTextFieldsToSave(FileSave& save, const QByteArray& path, const QByteArray* const fields[3],
                         QString& reason);
// The same for a file save holds already (as part), read at least up to
// the end of the text fields.
bool SetTextFields(FileSave& save, int part, const QByteArray* const fields[3], QString& reason);

}  // namespace chiplore
