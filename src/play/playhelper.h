#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

namespace chiplore {

// The player's samples: 44,100 frames a second, signed 16-bit stereo,
// little-endian.
inline constexpr int PlaySampleRate = 44100;
inline constexpr int PlayFrameBytes = 4;
// A track whose file gives no length plays this long, then fades this long.
inline constexpr int DefaultTrackLengthMs = 150000;
inline constexpr int DefaultTrackFadeMs = 8000;

struct TrackInfo {
    int number = 0;     // counted from 1
    QString title;      // empty where the file names none
    int lengthMs = -1;  // -1: not given by the file
    int fadeMs = -1;    // -1: not given by the file
};

// What the helper learnt of a tune, and with a render, what it plays.
struct TuneInfo {
    int trackCount = 0;
    int startTrack = 1;       // counted from 1
    QString game;             // the whole file's title
    QStringList silentChips;  // sound chips the emulator leaves silent ("FDS")
    QList<TrackInfo> tracks;  // one a track, in order
    QStringList voices;       // the emulator's voices, as it names them ("Square 1")
    // Of a render: the track, how long it plays before and while fading,
    // where in it the samples begin, and their rate.
    int playTrack = 0;
    int playLengthMs = 0;
    int playFadeMs = 0;
    int playFromMs = 0;
    int playRate = PlaySampleRate;
};

// What to render: a track counted from 1 (0: the start song), and the
// length and fade in ms (-1: the file's own, else the defaults); from how
// far into the track, at what rate, with which voices silent (bit 0 the
// first of TuneInfo::voices).
struct RenderRequest {
    int track = 0;
    int lengthMs = -1;
    int fadeMs = -1;
    int fromMs = 0;
    int sampleRate = PlaySampleRate;
    quint32 muteMask = 0;
};

struct FileMetadata;

// What to render of a track (counted from 1; 0: the start song): the length
// and fade given win, else those of the file's track data (its chunks, or
// the M3U list beside it), else the helper's own.
RenderRequest RequestFor(const FileMetadata& meta, int track, int lengthMs = -1, int fadeMs = -1);

// The helper program, chiplore-play: beside the installed programs in
// libexec, or in the build tree for a program run from there. Tests may
// name another program.
QString PlayHelperProgram();
void SetPlayHelperProgram(const QString& program);

// One run of the helper over one file. The file is opened here and handed
// to the helper as its standard input, so that it reads that very file and
// nothing else (a rename while it plays changes nothing); its output is a
// pipe. A helper still running when the run ends is killed.
class HelperRun {
public:
    HelperRun() = default;
    ~HelperRun();
    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    // Starts the helper; with a request it renders, else it only tells
    // about the tune. With samplesFile (a descriptor open for writing, and a
    // request) the samples go into that file at its offset, not into the
    // pipe, once Go is called; the pipe then carries only the head. False
    // with the reason when it cannot start.
    bool Start(const QByteArray& path, const RenderRequest* request, QString& reason,
               int samplesFile = -1);
    // Starts the helper with the arguments given.
    bool Start(const QByteArray& path, const QList<QByteArray>& arguments, QString& reason,
               int samplesFile = -1);
    int OutputDescriptor() const { return m_out; }
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // With a samples file: lets the helper write the samples, once what
    // goes in front of them is in the file and its offset where they
    // begin. False when the helper has gone.
    bool Go();
    // After Finish: the error of a write into the samples file that
    // failed, else 0.
    int WriteError() const { return m_writeError; }

    // Reads what the pipe holds, without waiting: the bytes read, 0 at the
    // end of the output, -1 when nothing is there yet.
    qint64 ReadAvailable(char* buffer, qint64 size);
    // Waits for output at most timeoutMs: like ReadAvailable, with -1 when
    // the helper sent nothing for that long.
    qint64 ReadWaiting(char* buffer, qint64 size, int timeoutMs);

    // Ends the helper at once; Finish then gives the reason (empty: the
    // helper was stopped, which is no failure).
    void Kill(const QString& reason);
    // After the end of the output: waits for the helper to end (at most
    // about two seconds, then kills it) and returns why it failed, or an
    // empty text when it ended well.
    QString Finish();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    int m_go = -1;  // with a samples file: where the word to begin goes
    int m_writeError = 0;
    bool m_toFile = false;
    QString m_killReason;
    bool m_killed = false;
};

// Parses the head the helper writes before its samples.
class HeadParser {
public:
    // Takes bytes from the front of data. True once the head is complete;
    // what remains in data are samples.
    bool Feed(QByteArray& data);
    bool Complete() const { return m_complete; }
    // A head that breaks its form: the reason, else empty.
    const QString& Error() const { return m_error; }
    const TuneInfo& Info() const { return m_info; }

private:
    void ParseLine(const QByteArray& line);

    QByteArray m_pending;
    TuneInfo m_info;
    QString m_error;
    bool m_complete = false;
    bool m_signature = false;
};

// A reason the helper gave (detect/helpertexts.h), in the user's language:
// the form it was made from, translated, with its values (each itself told
// again when it is such a reason). A text made from no known form stays as
// it is.
QString HelperReasonText(const QString& said);
// Whether the helper's reason says that its search reached its horizon.
bool ReachedHorizon(const QString& said);

// How long the helper may stay silent before it is taken as hung.
inline constexpr int HelperWatchdogMs = 10000;

// Asks the helper about a tune. False with the reason when the file is no
// playable tune.
bool ReadTuneInfo(const QByteArray& path, TuneInfo& info, QString& reason);

// Renders one track, handing the samples to write as they come (write
// returns false to give up). False with the reason when the file is no
// playable tune, the helper fails, or write gives up.
bool RenderTrack(const QByteArray& path, const RenderRequest& request, TuneInfo& info,
                 const std::function<bool(const char* data, qint64 size)>& write, QString& reason);

}  // namespace chiplore
