#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace chiplore {

class FileSystem;
class SaveRecorder;

// What listening to a track found: where it loops for good, where it falls
// silent for good, or neither within the horizon.
enum class LengthFound { Loop, Silence, None };

// "loop", "silence", "none".
const char* LengthFoundName(LengthFound found);

struct TrackFinding {
    int number = 0;  // counted from 1
    LengthFound found = LengthFound::None;
    // Milliseconds, -1 where they do not apply: the intro and the loop of a
    // loop, the end of a silence.
    qint64 introMs = -1, loopMs = -1, endMs = -1;
    // The same in play calls.
    qint64 introCalls = -1, loopCalls = -1, endCalls = -1;
    QString reason;               // for None: why, in the user's language
    bool reachedHorizon = false;  // for None: it was listened to for the whole horizon
    qint64 callUs = 0;            // the time between play calls, in microseconds
    // What the emulator's rendered sound says of it, when asked
    // (LengthSearch::check): it bears the finding out, or not, or it
    // cannot tell (none, or a chip the emulator leaves silent).
    enum class Check { NotAsked, Confirmed, Contradicted, CannotTell };
    Check checked = Check::NotAsked;
};

// How much music is listened to, unless asked for otherwise.
inline constexpr qint64 DefaultHorizonMs = 600000;

struct LengthSearch {
    int track = -1;  // -1: every track; 0: the start song
    qint64 horizonMs = DefaultHorizonMs;
    // Each finding is checked against the sound the emulator renders.
    bool check = false;
};

// Listens to a file's tracks in the sandboxed helper. The findings come in
// track order; false with the reason when the file cannot be listened to
// or the helper fails (the findings made before stay). stop, when given,
// is asked between tracks and ends the helper when it says so.
bool FindTrackLengths(const QByteArray& path, const LengthSearch& search,
                      QList<TrackFinding>& findings, QString& reason,
                      const std::function<bool()>& stop = {});

// The processor cores this process may use.
int UsableCores();

// One file's findings, as FindLengthsOfFiles hands them on.
struct FileFindings {
    QList<TrackFinding> findings;
    bool ok = false;
    QString reason;  // when not ok
};

// Listens to many files, a helper for each on up to threads cores at once
// (0: every core), and hands each file's findings to done in the order of
// the paths, on the calling thread, as soon as it and those before it are
// done. stop, when given, is asked on the calling thread; once it says so
// no further file is started and the running ones end. The number of files
// handed on.
qsizetype FindLengthsOfFiles(const QList<QByteArray>& paths, const LengthSearch& search,
                             int threads,
                             const std::function<void(qsizetype index, const FileFindings&)>& done,
                             const std::function<bool()>& stop = {});

// What a finding gives to write: a loop plays its intro and loops times
// its loop, then fades for fadeMs; a silence ends where it falls silent,
// with no fade; none gives nothing (time -1).
struct FoundLength {
    qint32 timeMs = -1;
    qint32 fadeMs = -1;
    qint32 loopMs = -1;
    bool Found() const { return timeMs >= 0; }
};
FoundLength LengthFrom(const TrackFinding& finding, int loops, qint32 fadeMs);

// A finding in words: "loop: intro 0:12.0, loop 1:04.3", "falls silent at
// 0:23.6", "no end found in 10:00" (or why not, for a tune that hangs).
QString FindingText(const TrackFinding& finding, qint64 horizonMs = DefaultHorizonMs);

// m:ss.mmm.
QString LengthClock(qint64 ms);

// Writes the lengths found for a file's tracks (number, length) where the
// file keeps them: an NSFe or NSF2 file's time and fade chunks, an NSF
// file's M3U list beside it (made when there is none, in the extended form
// FILE::NSF,N,TITLE,TIME,LOOP,FADE). A track that has a length already
// keeps it unless overwrite. written counts the tracks written. One save
// through the program's write path, all or nothing, told to recorder (the
// journal) when given. False with the reason when nothing was written.
bool WriteFoundLengths(const QByteArray& path, const QList<QPair<int, FoundLength>>& lengths,
                       bool overwrite, FileSystem& fs, QString& reason, int* written = nullptr,
                       SaveRecorder* recorder = nullptr);

}  // namespace chiplore
