#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <string>
#include <utility>
#include <vector>

namespace chiplore {

// One rename of a batch, as the journal keeps it: the two full paths and
// what tells the file again later. Device, inode and birth time tell it on
// the same mount; size, modification time and a fingerprint of its first
// bytes tell it after a remount gave it new inode numbers (exFAT through
// FUSE does).
struct JournalEntry {
    QByteArray from;
    QByteArray to;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 born = 0;      // birth time in ns where the file system keeps one, else 0
    qint64 size = -1;     // bytes; -1 where unknown (a journal of an older version)
    qint64 modified = 0;  // modification time in ns
    quint64 head = 0;     // HeadFingerprint of the first bytes; 0 where unknown
    // A file made: FNV-1a (64 bits) of all the bytes it was made with; 0
    // where unknown (a line of an older version).
    quint64 content = 0;

    bool operator==(const JournalEntry& other) const;
};

// The journal's lines: the one place that writes them and the one place
// that reads them. Every line is "<word> <batch> <fields...>", fields split
// by single spaces, the line ended by a newline. Paths and other bytes are
// percent-encoded (every byte but letters, digits, "-._~" and "/" is %XX,
// upper-case hex), so that any byte, a space or a newline included, stays
// inside its field; reading takes only well-formed escapes ("%2f" or
// "%2F"; never "%rf"), and a line that fails any field is not a line of
// the journal at all (Kind::Other), so that a torn or foreign line can
// never be taken for a change to undo.
//
//   begin <batch>
//   end <batch>
//   entry <batch> <n> <device> <inode> <born> <size> <mtime> <head> <from> <to>
//   created <batch> <n> <device> <inode> <born> <size> <mtime> <head> <path> [<hash>]
//   restored <batch> <n>[-<m>][,...]
//   saved <batch> <n> <device> <inode> <size> <mtime before> <offset> <path> <old> <new>
//   replaced <batch> <n> <size before> <hash before> <mtime before> <hash after> <path> <copy>
//   companion <batch> <n> <tune> <size> <hash> <rewrites> <from> <to>
//   undone <batch>                                        (older versions)
//   rename <batch> <device> <inode> <from> <to> [<born>]  (older versions)
//
// A numbered line (an entry of a change set) carries its batch and its
// number first, so that DecodeHead can tell it without decoding the rest.
// Adding a kind: see CONTRIBUTING.md, "The journal's lines".
namespace journal {

enum class Kind : quint8 {
    Other,      // not a line of the journal
    Begin,      // a change set begins
    End,        // it ended
    Rename,     // "entry": one rename of a batch
    Restored,   // entries that have nothing (left) to undo, by number
    Undone,     // (older versions) the whole batch was undone
    OldRename,  // (older versions) a rename, numbered by its order
    Created,    // "created": a file the change set made (entry.to; entry.from empty)
    Saved,      // bytes of a file written in place (an NSF header's texts)
    Replaced,   // a file given new content (an NSFe, NSF2 or M3U file saved)
    Companion,  // the M3U list of the tune of entry <tune>, moved along with it
};

// The M3U list that moved with a tune: renamed from entry.from to entry.to
// (only those two fields of entry are used), its lines that named the tune
// rewritten to name its new name. What undo needs to put it back byte for
// byte: the list's size and a 64-bit FNV-1a of all its bytes after the
// move (it is unchanged since when both agree), and each rewritten line's
// number (from 0, as ParseM3u counts) with its old file-name part.
struct CompanionMove {
    quint32 tune = 0;  // the number of the tune's entry in the same batch
    qint64 size = -1;
    quint64 hash = 0;
    std::vector<std::pair<quint32, QByteArray>> rewrites;

    bool operator==(const CompanionMove& other) const;
};

// What undo needs of one file a save changed or made. hash is FNV-1a (64
// bits) of a file's whole content (HeadFingerprint's function).
struct SavedFile {
    QByteArray path;
    quint64 device = 0;  // Saved: which file was written in place
    quint64 inode = 0;
    qint64 size = -1;     // Saved: its size; Replaced: its size before
    qint64 modified = 0;  // its modification time before the save, in ns
    qint64 offset = 0;    // Saved: where the bytes went
    QByteArray oldBytes;  // Saved: the bytes there before
    QByteArray newBytes;  // Saved: the bytes written
    quint64 oldHash = 0;  // Replaced: of the content before
    quint64 newHash = 0;  // Replaced: of the content the save wrote
    QByteArray copy;      // Replaced: the kept copy's name in the copies folder; empty: none

    bool operator==(const SavedFile& other) const;
};

// The journal's word for a kind ("entry", "begin", ...); "" for Other.
const char* WordOf(Kind kind);
// Whether lines of the kind carry a number after their batch.
bool IsNumbered(Kind kind);

// One line, decoded; what a kind does not use stays at its default.
struct Line {
    Kind kind = Kind::Other;
    QByteArray batch;         // 1 to 64 printable bytes other than a space
    quint32 number = 0;       // of a numbered kind
    JournalEntry entry;       // Rename, OldRename, Created; Companion: its from and to
    CompanionMove companion;  // Companion
    std::vector<std::pair<quint32, quint32>> ranges;  // Restored: first and last numbers
    SavedFile saved;                                  // Saved, Replaced

    bool operator==(const Line& other) const;
};

// Appends the line, newline included. The line must be valid (a kind but
// Other, a batch id as described); Decode(Encode(line)) gives it back,
// bytes and all.
void Encode(std::string& out, const Line& line);
QByteArray Encoded(const Line& line);  // the same, as bytes without the newline

// Decodes one line (without its newline); Kind::Other for anything that
// is not exactly a line Encode could have written, or one an older version
// wrote.
Line Decode(QByteArrayView line);

// For a numbered line: its kind, batch and number, checked exactly as
// Decode checks the whole line (every field, escapes included) but without
// keeping its paths. False (and nothing set) where Decode would not give a
// numbered kind.
bool DecodeHead(QByteArrayView line, Kind& kind, QByteArrayView& batch, quint32& number);

// The lines saying that these entries of the batch have nothing (left) to
// undo: the numbers sorted and joined into ranges, rangesPerLine ranges a
// line at most, so that no line comes near the longest one undo reads.
void EncodeRestored(std::string& out, const QByteArray& batch, std::vector<quint32> numbers,
                    int rangesPerLine = 512);

// The longest list of ranges a "restored" line may hold.
inline constexpr std::size_t MaxRanges = 100000;

}  // namespace journal

}  // namespace chiplore
