#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace chiplore {

class FileSystem;

// One rule of the NSF, NSF2, NSFe or M3U form that a file breaks.
struct FileProblem {
    const char* code = "";  // a stable word for the rule, e.g. "songs-zero"
    QString what;           // in words, e.g. "has no songs"
};

// Every rule the checker knows, by its code word, with what it says.
struct CheckRule {
    const char* code;
    const char* about;
};
const QList<CheckRule>& CheckRules();

// The problems of a tune file's bytes (any of the three forms), in the
// order the file meets them; none for a file that reads well.
QList<FileProblem> CheckTuneBytes(const QByteArray& bytes);

// What the M3U checks need to know of the files a list names: the song
// count of the tune named fileName in the list's folder, -1 when there is
// no such file, 0 when it is there but is no tune.
using SongsOfFile = std::function<int(const QByteArray& fileName)>;

// The problems of an M3U track list's bytes: lines naming a file that is
// not there, a track past the file's end, a track number or a time that
// does not read. Each one's words begin with its line, "line 3: ".
QList<FileProblem> CheckM3uBytes(const QByteArray& m3u, const SongsOfFile& songsOf);

// The problems of the file at path, read through fs. An M3U file (by its
// ending) is checked as a track list, with the files it names looked up
// beside it; a tune file as a tune. A file that cannot be read gives false,
// with the reason in words.
bool CheckFile(const QByteArray& path, FileSystem& fs, QList<FileProblem>& problems,
               QString* reason = nullptr);

// The problems of a tune file and of the M3U list beside it, one line
// each, as the window shows them: "Problem: has no songs (songs-zero)",
// "Problem: a.m3u, line 2: ... (m3u-bad-time)"; one line for a file that
// cannot be read.
QStringList ProblemLines(const QByteArray& path, FileSystem& fs);

// Whether the path ends in ".m3u", ignoring letter case.
bool IsM3uPath(const QByteArray& path);

}  // namespace chiplore
