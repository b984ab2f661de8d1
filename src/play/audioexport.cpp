/*
 * Renders one track of a tune and saves it as a tagged audio file, working in a temporary part
 * file that gets the output's name only when everything has succeeded. For WAV a helper process
 * writes the samples straight into the part file behind a header made here; for the other formats
 * they come back in pieces and go through libsndfile. ExportTrack runs either path, then compares
 * the bytes received with what the render's head promised, closes the sound file, syncs it and
 * renames it, in that order. Around it stand functions that pick a format, build tags, list the
 * tracks to export and make folders.
 */
#include "play/audioexport.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "nsf/metadata.h"
#include "rename/nametemplate.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace chiplore {

namespace {

struct FormatRow {
    ExportFormat format;
    const char* name;
    const char* ending;
    int major;
    int minor;
};

// The first row is also what RowOf falls back to. Ogg and Opus share a container and differ only
// in the codec.
const FormatRow FormatRows[] = {
    {ExportFormat::Wav, "wav", ".wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
    {ExportFormat::Flac, "flac", ".flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
    {ExportFormat::Ogg, "ogg", ".ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {ExportFormat::Opus, "opus", ".opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {ExportFormat::Mp3, "mp3", ".mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
};

const FormatRow& RowOf(ExportFormat format)
{
    for (const FormatRow& row : FormatRows)
        if (row.format == format)
            return row;
    return FormatRows[0];
}

// Blank text and the placeholders "<?>" and "?" count as unknown, which sends TagsFor on to its
// next source.
bool Known(const QString& text)
{
    return !text.trimmed().isEmpty() && text != QLatin1String("<?>") && text != QLatin1String("?");
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes a track's samples into an open file through libsndfile, in the
// format asked for, with the tags set before the first sample (Ogg, FLAC
// and MP3 keep them in front of the audio).
class SoundWriter {
public:
    // Closes the sound file on the ways out that never reach Close. Close clears m_file, so it is
    // not closed twice.
    ~SoundWriter()
    {
        if (m_file)
            sf_close(m_file);
    }

    bool Open(int fd, ExportFormat kind, const ExportTags& tags, int rate, QString& error)
    {
        const FormatRow& row = RowOf(kind);
        SF_INFO format{};
        format.samplerate = rate;
        format.channels = 2;
        format.format = row.major | row.minor;
        // The lossy encoders are fed floats; WAV and FLAC take the 16-bit samples unchanged.
        m_float =
            kind == ExportFormat::Mp3 || kind == ExportFormat::Ogg || kind == ExportFormat::Opus;
        m_fd = fd;
        // SF_FALSE leaves the descriptor open after sf_close. ExportTrack still has to sync it,
        // and the part file closes it.
        m_file = sf_open_fd(fd, SFM_WRITE, &format, SF_FALSE);
        if (!m_file) {
            // There is no sound file to ask after a failed open, so the reason comes from
            // libsndfile's global error, which a null handle selects.
            error = QString::fromUtf8(sf_strerror(nullptr));
            return false;
        }
        const std::pair<int, const QString*> strings[] = {
            {SF_STR_TITLE, &tags.title}, {SF_STR_ARTIST, &tags.artist},
            {SF_STR_ALBUM, &tags.album}, {SF_STR_TRACKNUMBER, &tags.track},
            {SF_STR_DATE, &tags.date},   {SF_STR_COMMENT, &tags.comment},
        };
        for (const auto& [kind, text] : strings) {
            if (text->isEmpty())
                continue;
            // A format that has no place for a tag refuses it; the others go on.
            sf_set_string(m_file, kind, text->toUtf8().constData());
        }
        return true;
    }

    // Takes 16-bit stereo frames.
    bool Write(const short* frames, sf_count_t count, QString& error)
    {
        sf_count_t written;
        if (m_float) {
            // The count is in frames of two samples, so 100 frames need 200 floats. The buffer is
            // a member so that its memory is used again by the next piece.
            m_floats.resize(size_t(count) * 2);
            // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
            for (size_t i = 0; i < m_floats.size(); ++i)
                m_floats[i] = float(frames[i]) / 32768.0f;
            written = sf_writef_float(m_file, m_floats.data(), count);
        } else {
            written = sf_writef_short(m_file, frames, count);
        }
        if (written != count) {
            error = QString::fromUtf8(sf_strerror(m_file));
            return false;
        }
        return true;
    }

    // Writes what goes in front of the samples now, the tags included, and
    // leaves the file's offset where the samples begin, for another writer
    // (the helper) to put them there; Close then gives the header the
    // samples' size from the file's length.
    bool PlaceSamples(qint64& offset, QString& error)
    {
        sf_command(m_file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        if (sf_error(m_file) != SF_ERR_NO_ERROR) {
            error = QString::fromUtf8(sf_strerror(m_file));
            return false;
        }
        // libsndfile writes through this same descriptor, so its offset after the header is where
        // the samples belong.
        offset = ::lseek(m_fd, 0, SEEK_CUR);
        // SizeFromFile needs the data chunk's id and size in the 8 bytes before the samples. The
        // test also catches the -1 of a failed lseek.
        if (offset < 8) {
            error = SystemError(errno);
            return false;
        }
        m_placedAt = offset;
        return true;
    }

    bool Close(QString& error)
    {
        // Closing comes before SizeFromFile because sf_close may write the header again with
        // libsndfile's own count; sizes set earlier would be lost. On the other paths m_placedAt
        // is still -1 and the sizes are left to libsndfile.
        const int closed = sf_close(m_file);
        m_file = nullptr;
        if (closed != 0) {
            error = QString::fromUtf8(sf_error_number(closed));
            return false;
        }
        return m_placedAt < 0 || SizeFromFile(error);
    }

private:
    // libsndfile sizes the samples by what went through it, which after
    // PlaceSamples is nothing: the RIFF chunk's size and the data chunk's,
    // in front of the samples, are set from the file's length.
    bool SizeFromFile(QString& error) const
    {
        struct stat file {};
        char riff[4] = {}, data[4] = {};
        if (::fstat(m_fd, &file) != 0 || ::pread(m_fd, riff, 4, 0) != 4
            || ::pread(m_fd, data, 4, m_placedAt - 8) != 4) {
            error = SystemError(errno);
            return false;
        }
        // Both marks are checked before anything is overwritten, so a header laid out in another
        // way is reported and not damaged.
        if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(data, "data", 4) != 0) {
            error = QCoreApplication::translate("chiplore::AudioExport",
                                                "the WAV header is not where it was written");
            return false;
        }
        // Writes four bytes, low byte first, at a fixed place without moving the file's offset.
        const auto put = [this](quint64 value, off_t at) {
            const unsigned char bytes[4] = {
                static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
            return ::pwrite(m_fd, bytes, 4, at) == 4;
        };
        // The RIFF size leaves out its own 8 bytes. With samples starting at 44 and 4000 bytes of
        // them, the file is 4044 long: 4036 goes to offset 4 and 4000 to offset 40.
        if (!put(quint64(file.st_size) - 8, 4)
            || !put(quint64(file.st_size) - quint64(m_placedAt), m_placedAt - 4)) {
            error = SystemError(errno);
            return false;
        }
        return true;
    }

    SNDFILE* m_file = nullptr;
    // The caller's descriptor, only borrowed: it must stay open until Close has returned.
    int m_fd = -1;
    qint64 m_placedAt = -1;  // where the samples begin, after PlaceSamples
    bool m_float = false;
    std::vector<float> m_floats;
};

// The number of bytes of samples a render's head promises.
qint64 SampleBytes(const TuneInfo& info)
{
    // Start and end are each rounded down to a frame before they are subtracted. At a rate of
    // 48000, a start of 1000 ms, a length of 3000 ms and a fade of 500 ms give 168000 - 48000 =
    // 120000 frames. A start behind the end gives 0.
    const qint64 rate = info.playRate;
    const qint64 from = qint64(info.playFromMs) * rate / 1000;
    const qint64 frames = (qint64(info.playLengthMs) + info.playFadeMs) * rate / 1000;
    return std::max<qint64>(0, frames - from) * PlayFrameBytes;
}

// A WAV file's samples are the helper's bytes as they stand (16-bit
// little-endian stereo), so the helper writes them into the part file
// itself, behind the header written here, and they never pass through this
// process. The pipe carries the head only; the file's growth stands for the
// helper's output, for the watchdog. False with the reason as RenderTrack
// gives it, or with writeError for the file, or stopped.
bool WriteInPlace(const QByteArray& path, const RenderRequest& render, int fd, SoundWriter& writer,
                  const std::function<ExportTags()>& tagsOf, const std::function<bool()>& stop,
                  TuneInfo& info, bool& opened, qint64& expected, qint64& written, bool& stopped,
                  QString& writeError, QString& reason)
{
    HelperRun run;
    if (!run.Start(path, &render, reason, fd))
        return false;
    HeadParser head;
    char buffer[16384];
    // Reads the pipe until the head is complete. A negative result means that nothing came within
    // the watchdog's time, and 0 that the pipe has ended. Feed takes the head's bytes out of data,
    // so whatever is left over does not belong to it.
    while (!head.Complete()) {
        const qint64 got = run.ReadWaiting(buffer, sizeof buffer, HelperWatchdogMs);
        if (got < 0) {
            run.Kill(QCoreApplication::translate("chiplore::AudioExport", "it stopped answering"));
            break;
        }
        if (got == 0)
            break;
        QByteArray data(buffer, got);
        head.Feed(data);
        if (!head.Error().isEmpty()) {
            run.Kill(head.Error());
            break;
        }
        if (!data.isEmpty()) {
            // The samples were to go into the file, never into the pipe.
            writeError = QCoreApplication::translate("chiplore::AudioExport",
                                                     "the player sent more than it said");
            run.Kill(QString());
            break;
        }
    }
    // Stays -1 unless the header has been written. The code below uses that to tell whether there
    // are samples to watch and measure.
    qint64 start = -1;
    if (head.Complete() && head.Error().isEmpty() && writeError.isEmpty()) {
        info = head.Info();
        if (stop && stop()) {
            stopped = true;
            run.Kill(QString());
        } else if (!writer.Open(fd, ExportFormat::Wav, tagsOf(), info.playRate, writeError)
                   || !writer.PlaceSamples(start, writeError)) {
            run.Kill(QString());
        } else {
            // The file is open and its offset stands behind the header before Go is called, as the
            // helper writes from that offset.
            opened = true;
            expected = SampleBytes(info);
            run.Go();
        }
    }
    if (start >= 0) {
        // Until the helper ends (its pipe with it): asks stop, and takes a
        // file that has not grown for as long as the watchdog allows, or
        // has grown past what the head promised, as a helper gone wrong.
        qint64 size = start;
        qint64 still = 0;  // ms since the file last grew
        constexpr int Look = 50;
        for (;;) {
            // Here a negative result is the normal case: the wait on the pipe doubles as the 50 ms
            // pause between two looks at the file.
            const qint64 got = run.ReadWaiting(buffer, sizeof buffer, Look);
            if (got == 0)
                break;
            if (got > 0) {
                writeError = QCoreApplication::translate("chiplore::AudioExport",
                                                         "the player sent more than it said");
                run.Kill(QString());
                break;
            }
            if (stop && stop()) {
                stopped = true;
                run.Kill(QString());
                break;
            }
            struct stat now {};
            // A failed fstat is treated like a file that has not grown, so it too runs into the
            // watchdog. Each such look adds 50 ms to the count, and any growth sets it back to 0.
            if (::fstat(fd, &now) == 0 && now.st_size != size) {
                size = now.st_size;
                still = 0;
                // What is written goes on to the disk meanwhile, so that
                // the sync at the end has little left to wait for.
                ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            } else if ((still += Look) >= HelperWatchdogMs) {
                run.Kill(
                    QCoreApplication::translate("chiplore::AudioExport", "it stopped answering"));
                break;
            }
            // Ending the helper as soon as it passes the promised size keeps a runaway one from
            // filling the disk.
            if (size - start > expected) {
                writeError = QCoreApplication::translate("chiplore::AudioExport",
                                                         "the player sent more than it said");
                run.Kill(QString());
                break;
            }
        }
    }
    // The size is taken after Finish, so that what was written since the last look is counted too.
    // If fstat fails, written becomes -1, which can never equal the expected size.
    const QString failed = run.Finish();
    if (start >= 0) {
        struct stat end {};
        written = ::fstat(fd, &end) == 0 ? qint64(end.st_size) - start : -1;
    }
    // The order of these tests picks the message. A stop comes first, because killing the helper
    // may leave a failure text of its own; write errors come before the helper's reason, since
    // ExportTrack puts them in a sentence naming the output.
    if (stopped)
        return false;
    if (run.WriteError() != 0) {
        writeError = SystemError(run.WriteError());
        return false;
    }
    if (!writeError.isEmpty())
        return false;
    if (!failed.isEmpty()) {
        reason = failed;
        return false;
    }
    if (!head.Complete()) {
        reason = QCoreApplication::translate("chiplore::AudioExport", "the player sent no head");
        return false;
    }
    // Only too many bytes are refused here. Too few are found by ExportTrack, which compares the
    // two counts for every format.
    if (written > expected) {
        writeError = QCoreApplication::translate("chiplore::AudioExport",
                                                 "the player sent more than it said");
        return false;
    }
    return true;
}

}  // namespace

QString ExportFormatName(ExportFormat format)
{
    return QLatin1String(RowOf(format).name);
}

QString ExportFormatEnding(ExportFormat format)
{
    return QLatin1String(RowOf(format).ending);
}

// Ignores case, and leaves format untouched when no name matches.
bool ExportFormatFromName(const QString& name, ExportFormat& format)
{
    for (const FormatRow& row : FormatRows) {
        if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0) {
            format = row.format;
            return true;
        }
    }
    return false;
}

bool ExportFormatForFile(const QByteArray& fileName, ExportFormat& format)
{
    const QByteArray name = FileNameOf(fileName).toLower();
    const qsizetype dot = name.lastIndexOf('.');
    // A dot in front does not start an ending: ".wav" is a hidden file without one, while "a.wav"
    // gives ".wav".
    if (dot <= 0)
        return false;
    const QByteArray ending = name.mid(dot);
    // A second ending for Ogg, handled apart because each table row holds just one.
    if (ending == ".oga") {
        format = ExportFormat::Ogg;
        return true;
    }
    for (const FormatRow& row : FormatRows) {
        if (ending == row.ending) {
            format = row.format;
            return true;
        }
    }
    return false;
}

int ExportSampleRate(ExportFormat format)
{
    // Opus works at a few fixed rates, of which 48000 is the highest. Rendering at that rate from
    // the start saves converting the samples later.
    return format == ExportFormat::Opus ? 48000 : PlaySampleRate;
}

// Fills each tag from the best source that knows it. The file's metadata comes before what the
// player reported, and a track's own text before the file's; a tag that nobody knows stays empty
// and is then not written.
ExportTags TagsFor(const FileMetadata& meta, const TuneInfo& tune, int track)
{
    ExportTags tags;
    // Null when the metadata was not read or has no entry for the track, so each use below tests
    // it first.
    const TrackMeta* known = meta.Read ? meta.Track(track) : nullptr;
    const QString game = meta.Read && Known(meta.Title.text) ? meta.Title.text
                         : Known(tune.game)                  ? tune.game
                                                             : QString();
    // Tracks count from 1 and the list from 0, so track 3 is tracks[2]. With no known track title,
    // the game's title stands in.
    if (known && Known(known->title.text))
        tags.title = known->title.text;
    else if (track >= 1 && track <= tune.tracks.size() && Known(tune.tracks[track - 1].title))
        tags.title = tune.tracks[track - 1].title;
    else
        tags.title = game;
    if (known && Known(known->author.text))
        tags.artist = known->author.text;
    else if (meta.Read && Known(meta.Artist.text))
        tags.artist = meta.Artist.text;
    tags.album = game;
    // The larger of the two counts is used. Track 3 of 10 becomes "3/10"; if neither count reaches
    // the track's number, it is just "3".
    const int count = std::max(tune.trackCount, meta.Read ? meta.Songs : 0);
    if (track >= 1)
        tags.track =
            count >= track ? QStringLiteral("%1/%2").arg(track).arg(count) : QString::number(track);
    if (meta.Read)
        tags.date = CopyrightYear(meta.Copyright.text);
    if (meta.Read && Known(meta.Ripper.text))
        tags.comment = QStringLiteral("Ripped by ") + meta.Ripper.text.trimmed();
    return tags;
}

bool ExportTrack(const QByteArray& path, const RenderRequest& request,
                 const ExportEncoding& encoding, const QByteArray& output, FileSystem& fs,
                 TuneInfo& info, QString& reason, const std::function<bool()>& stop)
{
    struct stat existing {};
    // lstat does not follow links, so a link that points nowhere also counts as existing. The
    // rename can still report the name as taken, as something may appear there during the render.
    if (::lstat(output.constData(), &existing) == 0) {
        reason = QCoreApplication::translate("chiplore::AudioExport", "'%1' exists already")
                     .arg(DisplayName(output));
        return false;
    }
    // A name of its own beside the output, hidden until it is complete,
    // and removed on every way out but its rename, a kill by SIGTERM,
    // SIGHUP or SIGINT included.
    const QByteArray folder = FolderOf(output);
    int folderErr = 0;
    // The part file lies in the output's own folder, so the rename at the end stays within one
    // file system. An output without a folder means the current one.
    const int dir = OpenFolder(folder.isEmpty() ? QByteArray(".") : folder, false, folderErr);
    TemporaryFile part;
    const int made =
        dir >= 0 ? part.Create(dir,
                               "chiplore-export-"
                                   + QByteArray::number(QRandomGenerator::global()->generate(), 16),
                               ".part", 0644)
                 : folderErr;
    if (dir >= 0)
        ::close(dir);
    if (made != 0) {
        reason = QCoreApplication::translate("chiplore::AudioExport", "'%1' cannot be written: %2")
                     .arg(DisplayName(output), SystemError(made));
        return false;
    }
    const int fd = part.fd();
    const QByteArray temporary = folder + part.name();

    RenderRequest render = request;
    // The caller's sample rate is replaced, since the format decides it. The writer later opens
    // with the rate the head reports.
    render.sampleRate = ExportSampleRate(encoding.format);
    SoundWriter writer;
    bool opened = false;
    qint64 expected = -1;
    qint64 written = 0;
    QByteArray partial;  // what came of the samples and is not written yet
    std::vector<short> frames;
    QString writeError;
    bool stopped = false;
    // A function and not a value, because info is filled only when the render's head has arrived.
    // Tags given by the caller are used as they are, with nothing added from the metadata.
    const std::function<ExportTags()> tagsOf = [&] {
        if (encoding.tags)
            return *encoding.tags;
        return TagsFor(encoding.meta ? *encoding.meta : FileMetadata(), info, info.playTrack);
    };
    // Takes the samples of the formats that go through libsndfile, piece by piece. It returns
    // false on a stop or an error and leaves the cause in stopped or writeError, which are looked
    // at after the render.
    const auto write = [&](const char* data, qint64 size) {
        if (stop && stop()) {
            stopped = true;
            return false;
        }
        // Opening waits for the first piece, as the rate, the tags and the expected size all come
        // from the head.
        if (!opened) {
            if (!writer.Open(fd, encoding.format, tagsOf(), info.playRate, writeError))
                return false;
            opened = true;
            expected = SampleBytes(info);
        }
        // Checked before the piece is used, so no more than the promised bytes reach the encoder.
        if (written + size > expected) {
            writeError = QCoreApplication::translate("chiplore::AudioExport",
                                                     "the player sent more than it said");
            return false;
        }
        // Counts the bytes still waiting in partial too. The expected size is a whole number of
        // frames, so once written equals it, partial is empty.
        written += size;
        // Whole frames only, and each sample aligned: straight from the
        // pipe's bytes where they are, else copied.
        if (partial.isEmpty() && size % PlayFrameBytes == 0
            && reinterpret_cast<quintptr>(data) % alignof(short) == 0)
            return writer.Write(reinterpret_cast<const short*>(data), size / PlayFrameBytes,
                                writeError);
        // Pieces may end inside a frame. With 4-byte frames, 10 bytes give two frames to write and
        // leave 2 bytes for the next piece. The copy into frames also gives the samples the
        // alignment a short needs.
        partial.append(data, size);
        const qint64 whole = partial.size() / PlayFrameBytes;
        if (whole > 0) {
            frames.resize(size_t(whole) * 2);
            std::memcpy(frames.data(), partial.constData(), size_t(whole) * PlayFrameBytes);
            partial.remove(0, whole * PlayFrameBytes);
            if (!writer.Write(frames.data(), whole, writeError))
                return false;
        }
        return true;
    };
    bool done = encoding.format == ExportFormat::Wav
                    ? WriteInPlace(path, render, fd, writer, tagsOf, stop, info, opened, expected,
                                   written, stopped, writeError, reason)
                    : RenderTrack(path, render, info, write, reason);
    // A stop is told from a failure by its empty reason. A write error replaces the render's
    // reason, which may be no more than the result of write having returned false.
    if (stopped) {
        reason.clear();
        done = false;
    } else if (!writeError.isEmpty()) {
        done = false;
        reason = QCoreApplication::translate("chiplore::AudioExport", "'%1' cannot be written: %2")
                     .arg(DisplayName(output), writeError);
    }
    if (done && !opened) {
        // A track of no length: a file with no samples.
        done = writer.Open(fd, encoding.format, tagsOf(), info.playRate, writeError);
        opened = done;
        expected = 0;
        if (!done)
            reason =
                QCoreApplication::translate("chiplore::AudioExport", "'%1' cannot be written: %2")
                    .arg(DisplayName(output), writeError);
    }
    // A render can end without an error and still fall short, so the byte count has the last word
    // on whether the track is complete.
    if (done && written != expected) {
        done = false;
        reason = QCoreApplication::translate("chiplore::AudioExport",
                                             "the player ended before the end of the track");
    }
    // The writer is closed after a failure as well, but the test of done keeps the first reason.
    // Closing comes before the sync because it may still write the encoder's last data and the
    // header.
    if (opened && !writer.Close(writeError) && done) {
        done = false;
        reason = QCoreApplication::translate("chiplore::AudioExport", "'%1' cannot be written: %2")
                     .arg(DisplayName(output), writeError);
    }
    // Synced before the rename, so that after a crash the output's name does not stand for samples
    // that never reached the disk.
    if (done && ::fsync(fd) != 0) {
        done = false;
        reason = QCoreApplication::translate("chiplore::AudioExport", "'%1' cannot be written: %2")
                     .arg(DisplayName(output), SystemError(errno));
    }
    // Closing can report a write error too, so it is checked before the file gets its final name.
    if (!part.CloseFile() && done) {
        done = false;
        reason = QCoreApplication::translate("chiplore::AudioExport", "'%1' cannot be written: %2")
                     .arg(DisplayName(output), SystemError(errno));
    }
    if (done) {
        const FsError renamed = fs.RenameFile(temporary, output);
        if (renamed != FsError::None) {
            done = false;
            reason =
                renamed == FsError::Exists
                    ? QCoreApplication::translate("chiplore::AudioExport", "'%1' exists already")
                          .arg(DisplayName(output))
                    : QCoreApplication::translate("chiplore::AudioExport", "'%1' cannot be written")
                          .arg(DisplayName(output));
        }
    }
    // Only now is the part file let go. On every earlier failure its destructor still removes it.
    if (done)
        part.Keep();
    return done;
}

// Keeps the order in which the metadata lists its tracks and drops numbers that are out of range:
// with 5 tracks, a list of 2, 9, 4 gives 2, 4. A track count of 0 sets no upper limit. If nothing
// is left, all tracks from 1 to the count are taken, which may be none.
QList<int> ExportTracksOf(const FileMetadata& meta, const TuneInfo& tune)
{
    QList<int> tracks;
    if (meta.Read && !meta.Tracks.isEmpty()) {
        for (const TrackMeta& track : meta.Tracks)
            if (track.number >= 1 && (tune.trackCount <= 0 || track.number <= tune.trackCount))
                tracks.append(track.number);
    }
    if (tracks.isEmpty())
        for (int number = 1; number <= tune.trackCount; ++number)
            tracks.append(number);
    return tracks;
}

QByteArray ExportFolderFor(const QByteArray& path)
{
    QByteArray name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf('.');
    // Only the last ending goes, and a leading dot is kept: "tune.v2.nsf" gives "tune.v2", and
    // ".nsf" stays as it is.
    if (dot > 0)
        name.truncate(dot);
    return name;
}

// Makes the folder and any missing ones above it, working from the top down by calling itself for
// the parent first. A folder that is there already is a success.
bool MakeFolders(const QByteArray& path, QString& reason)
{
    QByteArray clean = path;
    // Without this, "a/b/" would have "a/b" as its parent and not "a". A lone "/" is kept.
    while (clean.size() > 1 && clean.endsWith('/'))
        clean.chop(1);
    struct stat info {};
    if (::stat(clean.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        reason = QCoreApplication::translate("chiplore::AudioExport", "'%1' is not a folder")
                     .arg(DisplayName(clean));
        return false;
    }
    // ENOTDIR goes on as well: for "a/file/b" the call for the parent "a/file" then finds the file
    // and names it in the reason.
    if (errno != ENOENT && errno != ENOTDIR) {
        reason = QCoreApplication::translate("chiplore::AudioExport", "'%1' cannot be reached: %2")
                     .arg(DisplayName(clean), SystemError(errno));
        return false;
    }
    // Stops at a name without a slash and at one directly under the root, neither of which has a
    // parent to make.
    const qsizetype slash = clean.lastIndexOf('/');
    if (slash > 0 && !MakeFolders(clean.left(slash), reason))
        return false;
    // EEXIST is no failure, since another process may have made the folder in the meantime. As it
    // could also be a file, the path is looked at once more below.
    if (::mkdir(clean.constData(), 0777) != 0 && errno != EEXIST) {
        reason = QCoreApplication::translate("chiplore::AudioExport",
                                             "the folder '%1' cannot be made: %2")
                     .arg(DisplayName(clean), SystemError(errno));
        return false;
    }
    if (::stat(clean.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        reason = QCoreApplication::translate("chiplore::AudioExport", "'%1' is not a folder")
                     .arg(DisplayName(clean));
        return false;
    }
    return true;
}

}  // namespace chiplore
