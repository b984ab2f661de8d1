#pragma once

#include "nsf/nsfheader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace chiplore {

class FileSystem;
class SaveRecorder;

// Where a value was read from.
enum class ValueSource { None, Header, Chunk, M3u };

// "nsf", "nsf2", "nsfe"; "none", "header", "chunk", "m3u".
const char* FileKindName(FileKind kind);
const char* ValueSourceName(ValueSource source);

struct MetaText {
    QString text;
    ValueSource source = ValueSource::None;
};

struct MetaTime {
    qint32 ms = -1;  // -1: unknown
    ValueSource source = ValueSource::None;
};

struct TrackMeta {
    int number = 0;  // counted from 1, as the file counts its songs
    MetaText title;
    MetaText author;
    MetaTime duration;
    MetaTime fade;
    bool soundEffect = false;
    // Whether the file's play order (its plst part or its M3U list) names
    // the track; those it does not name follow the others, by number.
    bool inPlayOrder = true;
};

// What a file says about itself and its tracks, from its header, its
// chunks and the M3U track list beside it.
struct FileMetadata {
    QByteArray FilePath;
    bool Read = false;  // the file read as an NSF, NSF2 or NSFe file
    QString Error;      // why it did not
    FileKind Kind = FileKind::Nsf;
    MetaText Title;  // the game
    MetaText Artist;
    MetaText Copyright;
    MetaText Ripper;
    QString Text;  // an NSFe file's free text, if any
    int Songs = 0;
    int StartSong = 1;  // counted from 1
    qint16 ExtraChips = 0;
    QList<TrackMeta> Tracks;  // in play order
    QByteArray M3uPath;       // the M3U beside an NSF file that was read; empty when none
    QString M3uProblem;       // why the M3U beside it was not read (too large), in words
    QString M3uNotWritable;   // why the M3U that was read is never written (a link)
    bool Writable = false;    // whether a save may write the file
    QString NotWritable;      // why not, in words that follow "FILE: "
    QStringList Problems;     // what did not read, each in words
    // How the NSF header's three texts were read, and their 96 bytes (an
    // NSF or NSF2 file's); a text from a chunk is UTF-8.
    std::array<FieldEncoding, 3> HeaderEncodings = {
        FieldEncoding::Windows1252, FieldEncoding::Windows1252, FieldEncoding::Windows1252};
    std::array<char, 96> HeaderTextBytes = {};
    // The header fields as the listing uses them, texts from the chunks.
    NsfHeader AsHeader() const;
    const TrackMeta* Track(int number) const;
};

// The longest file the program reads whole: NSF2 counts its program data
// in 24 bits.
inline constexpr qint64 MaxMetadataFileSize = 32 * 1024 * 1024;

// Reads the file at path, and for an NSF file the M3U beside it
// (<name>.m3u in the same folder). Never blocks, never writes, and reads
// nothing outside the files.
// The NSF header's texts are read as reading says.
FileMetadata ReadMetadata(const QByteArray& path, FileSystem& fs,
                          HeaderEncoding reading = HeaderEncoding::Windows1252);

// Adds to the header of an NSF file what the M3U list beside it says of its
// tracks (titles, lengths), for the list's columns; an NSF file without one,
// or a file of another kind, keeps what it has.
void ReadTrackSummary(NsfHeader& header, FileSystem& fs);
// The bytes of the ordinary file at path, read whole (at most
// MaxMetadataFileSize of them); false with the reason in words.
bool ReadWholeFileBytes(const QByteArray& path, FileSystem& fs, QByteArray& bytes,
                        QString* reason = nullptr);

// The same from the bytes of a whole file, without an M3U list.
FileMetadata ParseMetadata(const QByteArray& bytes,
                           HeaderEncoding reading = HeaderEncoding::Windows1252);

// Adds what an M3U list says about the tracks of the NSF file fileName.
void ApplyM3u(FileMetadata& meta, const QByteArray& m3u, const QByteArray& fileName);

// The M3U file that belongs beside an NSF file.
QByteArray M3uPathFor(const QByteArray& nsfPath);

// Changes to a file's texts and tracks; a value not given is kept.
struct TrackEdit {
    int number = 0;  // counted from 1
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<qint32> durationMs;  // -1: unknown
    std::optional<qint32> fadeMs;
};

struct MetadataEdit {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> copyright;
    std::optional<QString> ripper;
    QList<TrackEdit> tracks;
    // Found loops' lengths by track number (-1: none), which only an M3U
    // line has a place for; a track named here has its times written
    // m:ss.mmm.
    QHash<int, qint32> trackLoopsMs;
    // The tracks named in trackLoopsMs that have a length in the file (or
    // its list) as the save holds it keep that length, and their fade and
    // loop: found lengths fill gaps and never overwrite what another
    // program wrote since the tune was listened to.
    bool keepFoundLengths = false;
    // An NSF file's tracks go into a new M3U list beside it when it has
    // none (else that is refused).
    bool createM3u = false;
    // The encodings an NSF file's header texts are written in.
    std::array<FieldEncoding, 3> headerEncodings = {
        FieldEncoding::Windows1252, FieldEncoding::Windows1252, FieldEncoding::Windows1252};
    // An NSF file's header fields as the 32 bytes to write, in place of
    // title, artist and copyright (the file information dialog keeps the
    // bytes of a field that did not read and was not edited).
    std::array<std::optional<QByteArray>, 3> headerFields;
    bool HasFileTexts() const
    {
        return title || artist || copyright || ripper || headerFields[0] || headerFields[1]
               || headerFields[2];
    }
};

// Writes the changes where each kind keeps them: an NSF file's three texts
// into its header, in place (the texts as CleanedHeaderText gives them);
// its tracks into the M3U beside it; an NSFe or NSF2 file's texts and
// tracks into its chunks (an NSF2 file's header texts as well), rebuilding
// only the chunks that change and keeping every other byte. A file that is
// rebuilt is written whole beside itself, synced and renamed over the old
// one. False, with the reason in words, when nothing or not everything
// could be written.
//
// An NSF file's header and its M3U list are one save (FileSave): both are
// checked and made ready before either changes. recorder, when given,
// journals the save for undo; failedFile tells which file a failure was
// about (the M3U list, or path itself).
bool WriteMetadata(const QByteArray& path, const MetadataEdit& edit, FileSystem& fs,
                   QString* reason = nullptr, SaveRecorder* recorder = nullptr,
                   QByteArray* failedFile = nullptr);

// The bytes of a chunked file after the changes, for the file's bytes as
// read; false, with the reason, where the file cannot take them.
bool RebuildChunkedFile(const QByteArray& bytes, const MetadataEdit& edit, QByteArray& rebuilt,
                        QString* reason = nullptr);

// An M3U list made from a file's track data, one line per track in play order.
QByteArray MakeM3u(const FileMetadata& meta);

}  // namespace chiplore
