#pragma once

#include "nsf/metadata.h"
#include "play/playhelper.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QAudioSink;
class QSocketNotifier;
class QTimer;

namespace chiplore {

class SampleSource;

// Plays one track of one file: the helper (chiplore-play) renders it into a
// pipe, and Qt Multimedia's QAudioSink pulls the samples from a buffer a
// little ahead of it. The sink never runs dry: when nothing is ready it is
// given silence, so it never stops by itself. A helper that fails, crashes
// or stops answering ends only itself; the player then stops and says why.
class TrackPlayer final : public QObject {
    Q_OBJECT

public:
    explicit TrackPlayer(QObject* parent = nullptr);
    ~TrackPlayer() override;

    // Plays a track of a file (counted from 1; 0: its start song), in place
    // of whatever plays, for the length and with the fade its track data
    // gives (its chunks, or the M3U list beside it), and named by it.
    // fromMs starts that far into the track.
    void Play(const QByteArray& path, int track, const FileMetadata& meta, int fromMs = 0);
    // Plays the track delta places on, within the file's tracks.
    void Step(int delta);
    void Stop();
    // Goes on from another point of the track: a new helper renders from
    // there (the emulator plays the track from its start without sound to
    // reach it) while the sink plays silence, so nothing here waits on it.
    void Seek(int ms);
    // Holds the sound where it is, or goes on.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }
    // The level, 0 to 100 (linear: 50 halves the samples' amplitude).
    void SetVolume(int percent);
    int Volume() const { return m_volume; }
    // The voices silenced, bit 0 the first of Voices(); kept from track to
    // track. A change while playing goes on from where the track is.
    void SetMuteMask(quint32 mask);
    quint32 MuteMask() const { return m_muteMask; }
    // The emulator's voices for the tune that plays ("Square 1", ...).
    const QStringList& Voices() const { return m_tune.voices; }

    // Where the track is, and how long it plays with its fade, in ms.
    int PositionMs() const;
    int LengthMs() const;
    // The playing track's title (its own, else the emulator's, else the
    // file's, else the file's name) and author (its own, else the file's
    // artist; empty when unknown).
    QString TrackTitle() const;
    QString TrackAuthor() const;

    bool IsPlaying() const { return m_playing; }
    // The helper that renders now, or -1.
    pid_t HelperPid() const { return m_run ? m_run->Pid() : -1; }
    const QByteArray& Path() const { return m_path; }
    int Track() const { return m_tune.playTrack; }
    int TrackCount() const { return m_tune.trackCount; }
    // "Playing 3 of 12: Title — 0:42", and the parts the emulator leaves
    // silent; empty while nothing plays.
    QString StatusText() const;

    // When the first of the track's samples went to the sink, once it has.
    std::optional<std::chrono::steady_clock::time_point> FirstSampleTime() const;

    // How long the helper may send nothing before it is taken as hung.
    static void SetWatchdogMs(int ms);

    // Called by the sink for samples; always fills the whole request.
    qint64 TakeSamples(char* data, qint64 size);

signals:
    // The play status changed (see StatusText).
    void statusChanged();
    // The track played to its end (and playing stopped).
    void trackFinished();
    // Playing ended with a problem: "This file could not be played: ..." or
    // "No sound output: ...".
    void problem(const QString& text);

private:
    void ReadHelper();
    void CheckHelper();
    void HelperEnded();
    void Fail(const QString& text);
    void StopHelper();
    bool StartHelper(int fromMs, QString& reason);

    QByteArray m_path;
    FileMetadata m_meta;
    std::unique_ptr<HelperRun> m_run;
    HeadParser m_head;
    TuneInfo m_tune;
    bool m_tuneKnown = false;  // a head came for this track
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_clock = nullptr;
    QElapsedTimer m_lastData;
    QAudioSink* m_sink = nullptr;
    QPointer<QAudioSink> m_stoppedSink;  // until the event loop deletes it
    SampleSource* m_source = nullptr;
    QAudioFormat m_format;
    bool m_playing = false;
    bool m_paused = false;
    int m_volume = 100;
    quint32 m_muteMask = 0;
    int m_fromMs = 0;            // where in the track the helper began
    bool m_outputEnded = false;  // the helper has sent all it will
    QString m_shownStatus;

    // Filled from the pipe, taken by the sink.
    mutable QMutex m_lock;
    QByteArray m_buffer;
    qint64 m_playedBytes = 0;  // samples of the track given to the sink
    std::optional<std::chrono::steady_clock::time_point> m_firstSampleTime;
};

}  // namespace chiplore
