/*
 * Plays one track at a time by joining a helper run that writes rendered samples to a pipe,
 * m_buffer, which ReadHelper fills from it, and an audio sink that empties the buffer through
 * SampleSource. A full buffer turns the pipe's notifier off, and the next take or clock tick
 * starts the reading again. Play makes the helper before the sink, Seek replaces the helper alone,
 * and Stop ends both. The buffer, the played byte count and the first sample's time are shared
 * with the sink's side and are touched only under m_lock.
 */
#include "app/player.h"

#include "common/paths.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace chiplore {

namespace {

int g_watchdogMs = HelperWatchdogMs;

// Half a second of samples read ahead of the sink.
constexpr qint64 ReadAheadBytes = PlaySampleRate * PlayFrameBytes / 2;
// The sink's buffer: five periods of 20 ms.
constexpr int PeriodMs = 20;
constexpr int SinkBufferBytes = PlaySampleRate * PlayFrameBytes * PeriodMs / 1000 * 5;

// Minutes are not turned into hours and the rest of a second is dropped: 3725900 ms gives 62:05.
QString Clock(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// What the sink pulls from: the player's buffer, with silence where it is
// empty, so that a read is never short.
class SampleSource final : public QIODevice {
public:
    explicit SampleSource(TrackPlayer& player) : m_player(player) {}
    bool isSequential() const override { return true; }
    // Claims at least one whole sink buffer even when the player has nothing, because readData
    // makes up the rest with silence and a gap must not look like the end of the data.
    qint64 bytesAvailable() const override
    {
        return std::max<qint64>(SinkBufferBytes, QIODevice::bytesAvailable());
    }

protected:
    qint64 readData(char* data, qint64 size) override { return m_player.TakeSamples(data, size); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    TrackPlayer& m_player;
};

TrackPlayer::TrackPlayer(QObject* parent) : QObject(parent)
{
    // The sink gets the helper's bytes unconverted, so this format has to agree with what the
    // helper writes and with PlayFrameBytes.
    m_format.setSampleRate(PlaySampleRate);
    m_format.setChannelCount(2);
    m_format.setSampleFormat(QAudioFormat::Int16);
    m_clock = new QTimer(this);
    m_clock->setInterval(250);
    connect(m_clock, &QTimer::timeout, this, &TrackPlayer::CheckHelper);
}

TrackPlayer::~TrackPlayer()
{
    Stop();
    // A sink stopped a moment ago takes its own events before it goes.
    if (m_stoppedSink) {
        // The QPointer is null once the event loop has deleted the sink, and delete then does
        // nothing. The source is the sink's child and goes with it.
        QCoreApplication::sendPostedEvents(m_stoppedSink);
        delete m_stoppedSink;
    }
}

void TrackPlayer::SetWatchdogMs(int ms)
{
    g_watchdogMs = ms;
}

void TrackPlayer::Play(const QByteArray& path, int track, const FileMetadata& meta, int fromMs)
{
    // Another track of the same file: its count and voices are known before
    // the head comes, so that steps can follow each other at once.
    const int knownCount = path == m_path ? m_tune.trackCount : 0;
    const QStringList knownVoices = path == m_path ? m_tune.voices : QStringList();
    // The old track ends before the output is looked up, so it stops even when no device is found.
    Stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        emit problem(tr("No sound output: no sound server or output device was found"));
        return;
    }
    m_path = path;
    if (&meta != &m_meta)
        m_meta = meta;
    m_tune = TuneInfo();
    m_tuneKnown = false;
    m_tune.trackCount = knownCount;
    m_tune.voices = knownVoices;
    m_tune.playTrack = RequestFor(m_meta, track).track;
    QString reason;
    // The helper comes before the sink, so a failure here has no sink to take down.
    if (!StartHelper(fromMs, reason)) {
        emit problem(tr("This file could not be played: %1").arg(reason));
        return;
    }
    m_playing = true;
    m_paused = false;

    m_source = new SampleSource(*this);
    m_source->open(QIODevice::ReadOnly);
    m_sink = new QAudioSink(device, m_format, this);
    m_sink->setBufferSize(SinkBufferBytes);
    m_sink->setVolume(m_volume / 100.0);
    // The source goes with its sink, which may still read from it as it
    // closes.
    m_source->setParent(m_sink);
    m_sink->start(m_source);
    if (m_sink->error() != QAudio::NoError) {
        const QString why = m_sink->error() == QAudio::OpenError
                                ? tr("the sound server did not open an output")
                                : tr("the sound output failed");
        Stop();
        emit problem(tr("No sound output: %1").arg(why));
        return;
    }
    // Queued, so that Fail does not take the sink down inside its own signal. Stop may have
    // cleared m_sink by the time the call arrives, hence the test for null.
    connect(
        m_sink, &QAudioSink::stateChanged, this,
        [this](QAudio::State) {
            if (m_sink && m_sink->error() != QAudio::NoError
                && m_sink->error() != QAudio::UnderrunError)
                Fail(tr("No sound output: the sound output failed"));
        },
        Qt::QueuedConnection);
    m_clock->start();
    emit statusChanged();
}

// Swaps the helper and leaves the sink alone, for both Play and Seek. The old run is gone before
// the buffer is emptied, so none of its samples can follow. After a failure m_run stays empty and
// the caller must report it.
bool TrackPlayer::StartHelper(int fromMs, QString& reason)
{
    StopHelper();
    RenderRequest request = RequestFor(m_meta, m_tune.playTrack);
    request.fromMs = std::max(0, fromMs);
    request.muteMask = m_muteMask;
    auto run = std::make_unique<HelperRun>();
    if (!run->Start(m_path, &request, reason))
        return false;
    m_run = std::move(run);
    m_head = HeadParser();
    m_fromMs = request.fromMs;
    m_outputEnded = false;
    {
        QMutexLocker locker(&m_lock);
        m_buffer.clear();
        m_playedBytes = 0;
        m_firstSampleTime.reset();
    }
    m_notifier = new QSocketNotifier(m_run->OutputDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TrackPlayer::ReadHelper);
    m_lastData.start();
    return true;
}

void TrackPlayer::Seek(int ms)
{
    if (!m_playing)
        return;
    const int length = LengthMs();
    ms = std::clamp(ms, 0, length > 0 ? length : ms);
    QString reason;
    if (!StartHelper(ms, reason)) {
        Fail(tr("This file could not be played: %1").arg(reason));
        return;
    }
    emit statusChanged();
}

// Only the sink is held. The helper goes on until the buffer is full, which turns the notifier
// off, and CheckHelper then does not take its silence for a hang.
void TrackPlayer::SetPaused(bool paused)
{
    if (!m_playing || !m_sink || paused == m_paused)
        return;
    m_paused = paused;
    if (paused)
        m_sink->suspend();
    else
        m_sink->resume();
    emit statusChanged();
}

void TrackPlayer::SetVolume(int percent)
{
    m_volume = std::clamp(percent, 0, 100);
    if (m_sink)
        m_sink->setVolume(m_volume / 100.0);
}

void TrackPlayer::SetMuteMask(quint32 mask)
{
    if (mask == m_muteMask)
        return;
    m_muteMask = mask;
    // The mask is part of the render request, so a change needs a new helper, begun where the
    // track is now.
    if (m_playing)
        Seek(PositionMs());
}

// Adds the samples handed to the sink, silence left out, to the point where the helper began. At
// 48000 frames of 4 bytes a second, 960000 bytes are 5000 ms, so after a seek to 60000 the
// position is 65000. The product is made in 64 bits, as it would soon overflow an int.
int TrackPlayer::PositionMs() const
{
    if (!m_playing)
        return 0;
    qint64 played;
    {
        QMutexLocker locker(&m_lock);
        played = m_playedBytes;
    }
    const int rate = m_tuneKnown ? m_tune.playRate : PlaySampleRate;
    return m_fromMs + int(played * 1000 / (qint64(rate) * PlayFrameBytes));
}

// The head's figures win once they are here. Before that the request's are used, where a negative
// length or fade means none was given and the default stands in.
int TrackPlayer::LengthMs() const
{
    if (m_tuneKnown)
        return m_tune.playLengthMs + m_tune.playFadeMs;
    const RenderRequest request = RequestFor(m_meta, m_tune.playTrack);
    if (request.lengthMs < 0 && !m_playing)
        return 0;
    return (request.lengthMs >= 0 ? request.lengthMs : DefaultTrackLengthMs)
           + (request.fadeMs >= 0 ? request.fadeMs : DefaultTrackFadeMs);
}

// Does nothing until the track count is known. At the ends the clamp gives the same track back, as
// a step on from 12 of 12 does, and it is not started over.
void TrackPlayer::Step(int delta)
{
    if (!m_playing || m_tune.trackCount <= 0 || m_tune.playTrack <= 0)
        return;
    const int next = std::clamp(m_tune.playTrack + delta, 1, m_tune.trackCount);
    if (next != m_tune.playTrack)
        Play(QByteArray(m_path), next, m_meta);
}

void TrackPlayer::StopHelper()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_run) {
        // The reason is empty and Finish's answer is not looked at, since this end was asked for.
        m_run->Kill(QString());
        m_run->Finish();
        m_run.reset();
    }
}

// Signals only if something was playing. The path, metadata and tune stay as they are, so the last
// track can still be asked for after trackFinished.
void TrackPlayer::Stop()
{
    const bool was = m_playing;
    m_playing = false;
    m_paused = false;
    m_clock->stop();
    StopHelper();
    // Stop may come from one of the sink's own signals, and a sink just
    // stopped still has events of its own to take: it goes, with its
    // source, once the event loop has left it.
    if (m_sink) {
        // Disconnected before it is stopped, so the change of state that follows is not taken for
        // an error.
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink->deleteLater();
        m_stoppedSink = m_sink;
        m_sink = nullptr;
    }
    if (m_source) {
        if (!m_source->parent())
            m_source->deleteLater();
        m_source = nullptr;
    }
    {
        QMutexLocker locker(&m_lock);
        m_buffer.clear();
    }
    m_shownStatus.clear();
    if (was)
        emit statusChanged();
}

void TrackPlayer::Fail(const QString& text)
{
    Stop();
    emit problem(text);
}

// Reads until the buffer is full, the pipe has nothing for now (below 0) or the helper has ended
// (0). Only this method adds to m_buffer, so the room measured under the lock can only grow once
// it is released.
void TrackPlayer::ReadHelper()
{
    if (!m_run || !m_notifier)
        return;
    char chunk[16384];
    for (;;) {
        qint64 room;
        {
            QMutexLocker locker(&m_lock);
            room = ReadAheadBytes - m_buffer.size();
        }
        if (room <= 0) {
            // Full: the sink's next take asks for more.
            m_notifier->setEnabled(false);
            return;
        }
        const qint64 got = m_run->ReadAvailable(chunk, std::min<qint64>(room, sizeof chunk));
        if (got < 0) {
            m_notifier->setEnabled(true);
            return;
        }
        if (got == 0) {
            HelperEnded();
            return;
        }
        m_lastData.start();
        QByteArray data(chunk, got);
        if (!m_head.Complete()) {
            // Whatever data still holds after Feed goes on to the buffer as samples.
            m_head.Feed(data);
            if (!m_head.Error().isEmpty()) {
                m_run->Kill(m_head.Error());
                HelperEnded();
                return;
            }
            if (m_head.Complete()) {
                m_tune = m_head.Info();
                m_tuneKnown = true;
                emit statusChanged();
            }
            if (!m_run)
                return;  // a slot of statusChanged stopped or moved the player
        }
        if (!data.isEmpty()) {
            QMutexLocker locker(&m_lock);
            m_buffer += data;
        }
    }
}

void TrackPlayer::HelperEnded()
{
    delete m_notifier;
    m_notifier = nullptr;
    const QString failed = m_run ? m_run->Finish() : QString();
    m_run.reset();
    // A head that never became whole is a failure too, even when Finish reports nothing.
    if (!failed.isEmpty() || !m_head.Complete()) {
        Fail(tr("This file could not be played: %1")
                 .arg(failed.isEmpty() ? tr("the player sent nothing") : failed));
        return;
    }
    // The buffer may still hold samples; CheckHelper ends the track once the sink has taken them.
    m_outputEnded = true;
}

// Runs on each clock tick to catch a hung helper, restart the reading, notice the end and refresh
// the status. The watchdog counts only while the notifier is on, since with a full buffer it is
// the player that has stopped reading.
void TrackPlayer::CheckHelper()
{
    if (!m_playing)
        return;
    // A helper that sends nothing while there is room for more is hung.
    if (m_run && m_notifier && m_notifier->isEnabled() && m_lastData.elapsed() > g_watchdogMs) {
        m_run->Kill(tr("it stopped answering"));
        HelperEnded();
        return;
    }
    if (m_notifier && !m_notifier->isEnabled())
        ReadHelper();
    bool drained;
    {
        QMutexLocker locker(&m_lock);
        drained = m_buffer.isEmpty();
    }
    if (m_outputEnded && drained) {
        Stop();
        emit trackFinished();
        return;
    }
    const QString text = StatusText();
    // The text shows whole seconds, so ticks within the same second bring no signal.
    if (text != m_shownStatus) {
        m_shownStatus = text;
        emit statusChanged();
    }
}

// May run outside the player's thread. With 4-byte frames a request for 4099 bytes is cut to 4096;
// if the buffer holds 1000, those are copied, 3096 zero bytes follow and 4096 is returned.
qint64 TrackPlayer::TakeSamples(char* data, qint64 size)
{
    size -= size % PlayFrameBytes;
    qint64 taken;
    {
        QMutexLocker locker(&m_lock);
        taken = std::min<qint64>(size, m_buffer.size());
        std::memcpy(data, m_buffer.constData(), size_t(taken));
        m_buffer.remove(0, taken);
        // The count is 0 only until the first samples after a start or seek, so the time is set
        // once for each helper.
        if (taken > 0 && m_playedBytes == 0)
            m_firstSampleTime = std::chrono::steady_clock::now();
        m_playedBytes += taken;
    }
    std::memset(data + taken, 0, size_t(size - taken));
    // The notifier may be used only in the player's own thread, so the call to read on is queued
    // there.
    if (taken > 0)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_notifier && !m_notifier->isEnabled())
                    ReadHelper();
            },
            Qt::QueuedConnection);
    return size;
}

namespace {

bool KnownText(const QString& text)
{
    return !text.trimmed().isEmpty() && text != QLatin1String("<?>") && text != QLatin1String("?");
}

}  // namespace

QString TrackPlayer::TrackTitle() const
{
    const int track = m_tune.playTrack > 0 ? m_tune.playTrack : m_tune.startTrack;
    // The track's title from the file's track data, else the emulator's,
    // else the whole file's title, else its name.
    QString title;
    if (const TrackMeta* meta = m_meta.Read ? m_meta.Track(track) : nullptr)
        title = meta->title.text;
    // Tracks count from 1 and the list from 0, so track 3 is tracks[2].
    if (!KnownText(title) && track >= 1 && track <= m_tune.tracks.size())
        title = m_tune.tracks[track - 1].title;
    if (!KnownText(title) && m_meta.Read)
        title = m_meta.Title.text;
    if (!KnownText(title))
        title = m_tune.game;
    if (!KnownText(title))
        title = DisplayName(FileNameOf(m_path));
    return title;
}

QString TrackPlayer::TrackAuthor() const
{
    const int track = m_tune.playTrack > 0 ? m_tune.playTrack : m_tune.startTrack;
    if (const TrackMeta* meta = m_meta.Read ? m_meta.Track(track) : nullptr)
        if (KnownText(meta->author.text))
            return meta->author.text;
    return m_meta.Read && KnownText(m_meta.Artist.text) ? m_meta.Artist.text : QString();
}

std::optional<std::chrono::steady_clock::time_point> TrackPlayer::FirstSampleTime() const
{
    QMutexLocker locker(&m_lock);
    return m_firstSampleTime;
}

QString TrackPlayer::StatusText() const
{
    if (!m_playing || !m_tuneKnown)
        return QString();
    const int track = m_tune.playTrack > 0 ? m_tune.playTrack : m_tune.startTrack;
    const QString title = TrackTitle();
    // A count below the track is raised to it: track 3 with a count of 0 reads 3 of 3. Title and
    // time go in by one arg call, so a %4 inside a title is not filled in.
    QString text = tr("Playing %1 of %2: %3 \u2014 %4")
                       .arg(track)
                       .arg(std::max(m_tune.trackCount, track))
                       .arg(title, Clock(PositionMs()));
    if (!m_tune.silentChips.isEmpty()) {
        const QStringList& chips = m_tune.silentChips;
        QString names = chips.first();
        for (qsizetype i = 1; i < chips.size(); ++i)
            names +=
                (i + 1 == chips.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + chips[i];
        text += chips.size() == 1 ? tr(" (%1 part silent)").arg(names)
                                  : tr(" (%1 parts silent)").arg(names);
    }
    return text;
}

}  // namespace chiplore
