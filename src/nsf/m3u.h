#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace chiplore {

// One track line of an M3U track list: file.nsf::NSF,track,title,time,loop,fade[,loopcount]
struct M3uEntry {
    qsizetype line = 0;  // its place in M3uList::lines
    QByteArray file;     // the file name before "::"
    int track = 0;       // counted from 1
    // After "::", split at unescaped commas, escapes kept: fields[0] is "NSF".
    QList<QByteArray> fields;
    bool carriageReturn = false;  // the line ends in "\r\n", which it keeps
};

// An M3U file as lines of bytes: comments, blank lines and the lines of
// other files are kept exactly as they are.
struct M3uList {
    // Without the "\n" that ends each; a "\r" before it stays, so that
    // every line keeps its own line end.
    QList<QByteArray> lines;
    QByteArray lineEnd = "\n";   // what the file ends its first line with: for new lines
    bool finalLineEnd = true;    // whether the last line has one
    bool byteOrderMark = false;  // it begins with the UTF-8 mark, which is not part of line 1
    QList<M3uEntry> entries;     // the track lines that read
    QStringList problems;        // lines that look like track lines but do not read
};

// Field numbers after "::".
namespace M3uField {
inline constexpr int Type = 0;
inline constexpr int Track = 1;
inline constexpr int Title = 2;
inline constexpr int Time = 3;
inline constexpr int Loop = 4;
inline constexpr int Fade = 5;
}  // namespace M3uField

M3uList ParseM3u(const QByteArray& bytes);
QByteArray JoinM3u(const M3uList& list);

// The entries of one file (its name compared exactly, or else ignoring the
// letter case of ASCII letters).
QList<const M3uEntry*> EntriesFor(const M3uList& list, const QByteArray& fileName);

// Renames a tune in the list: the file-name part (before "::") of each
// line that names oldName, compared as EntriesFor compares (exactly, or,
// when no line names it exactly, ignoring the letter case of ASCII
// letters), becomes newName; every other byte of the line stays, its line
// end included. Gives the lines rewritten, by number, with their old parts.
std::vector<std::pair<quint32, QByteArray>>
RenameTuneInM3u(M3uList& list, const QByteArray& oldName, const QByteArray& newName);
// Puts the old parts back (what RenameTuneInM3u gave for newName); false
// when a line given is not there or does not begin with newName.
bool RestoreTuneInM3u(M3uList& list, const std::vector<std::pair<quint32, QByteArray>>& parts,
                      const QByteArray& newName);

// A field's text: "\," and other backslash escapes undone, UTF-8 (bytes
// that are not UTF-8 read through the header code page).
QString M3uText(const QByteArray& field);
// A text as a field: backslashes and commas escaped, UTF-8.
QByteArray M3uEscape(const QString& text);

// A time h:m:s[.ms], m:s[.ms] or s[.ms] in milliseconds; false when it does
// not read (an empty field does not read either).
bool ParseM3uTime(const QByteArray& text, qint32& ms);
// m:ss or h:mm:ss, with .mmm when there are milliseconds.
QByteArray FormatM3uTime(qint32 ms);

// m:ss.mmm always (a found length is exact to the millisecond).
QByteArray FormatM3uClock(qint32 ms);

// Sets one track's title, time, fade or loop (each only when given) in the
// list: the track's line is rebuilt with every other field as it was, or,
// for a track without a line, a line is added at the end. With a loop the
// times are written m:ss.mmm (a loop of -1 empties its field).
void SetM3uTrack(M3uList& list, const QByteArray& fileName, int track, const QString* title,
                 const qint32* timeMs, const qint32* fadeMs, const qint32* loopMs = nullptr);

// The M3U line of one track.
QByteArray M3uLine(const QByteArray& fileName, int track, const QString& title, qint32 timeMs,
                   qint32 fadeMs);

}  // namespace chiplore
