/*
 * Writes one rendered track as a WAV file. ExportTrack creates a temporary file in the output's
 * folder, and RenderTrack hands the samples to its write function, which puts the head from
 * WavHead in front of the first of them. The head states the size before the samples exist, so the
 * bytes are counted and have to match it exactly. Only then is the file synced, closed and renamed
 * to the output, in that order. TrackFileName stands apart and only builds a name from a number
 * and a title.
 */
#include "play/wavexport.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "rename/newname.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chiplore {

namespace {

// Lowest byte first, whatever the machine's own order: 44100 (0xAC44) in four bytes gives 44 AC 00
// 00.
void PutLe(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// Goes on after a short write or an interrupting signal. On false errno still holds the reason, so
// callers read it at once.
bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

QString TrackFileName(int number, const QString& title)
{
    QString cleaned;
    for (const QChar ch : title)
        if (!IsRemovedNameChar(ch))
            cleaned += ch;
    cleaned = cleaned.simplified();
    QString name = QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    if (!cleaned.isEmpty()) {
        const QString ending = QStringLiteral(".wav");
        // Number 5 gives "05 .wav", 7 bytes, and leaves 248 for the title.
        const qsizetype room = 255 - QFile::encodeName(name + QLatin1Char(' ') + ending).size();
        // Whole characters only, never half of a pair.
        while (QFile::encodeName(cleaned).size() > room) {
            cleaned.chop(1);
            if (!cleaned.isEmpty() && cleaned.back().isHighSurrogate())
                cleaned.chop(1);
        }
        cleaned = cleaned.trimmed();
        if (!cleaned.isEmpty())
            name += QLatin1Char(' ') + cleaned;
    }
    return name + QStringLiteral(".wav");
}

QByteArray WavHead(quint32 dataBytes)
{
    QByteArray head;
    head.reserve(44);
    head.append("RIFF");
    // The size counts what follows its own field, so 44 less the first 8 bytes; dataBytes must
    // stay 36 below the 32-bit limit or the sum wraps.
    PutLe(head, 36 + dataBytes, 4);
    head.append("WAVEfmt ");
    PutLe(head, 16, 4);
    PutLe(head, 1, 2);  // PCM
    PutLe(head, 2, 2);  // channels
    PutLe(head, PlaySampleRate, 4);
    PutLe(head, PlaySampleRate * PlayFrameBytes, 4);
    PutLe(head, PlayFrameBytes, 2);
    PutLe(head, 16, 2);  // bits a sample
    head.append("data");
    PutLe(head, dataBytes, 4);
    return head;
}

bool ExportTrack(const QByteArray& path, const RenderRequest& request, const QByteArray& output,
                 FileSystem& fs, TuneInfo& info, QString& reason)
{
    // lstat, so that a symbolic link counts as a name in use even when it points nowhere. This
    // spares a render in vain; the rename below can still report the name as taken, as that may
    // happen meanwhile.
    struct stat existing {};
    if (::lstat(output.constData(), &existing) == 0) {
        reason = QStringLiteral("'%1' exists already").arg(DisplayName(output));
        return false;
    }
    // A name of its own beside the output, hidden until it is complete,
    // and removed on every way out but its rename, a kill by SIGTERM,
    // SIGHUP or SIGINT included.
    const QByteArray folder = FolderOf(output);
    int folderErr = 0;
    const int dir = OpenFolder(folder.isEmpty() ? QByteArray(".") : folder, false, folderErr);
    TemporaryFile part;
    const FsError made =
        dir >= 0 ? part.Create(dir,
                               "chiplore-export-"
                                   + QByteArray::number(QRandomGenerator::global()->generate(), 16),
                               ".part", 0644)
                 : FsErrorFromErrno(folderErr);
    if (dir >= 0)
        ::close(dir);
    if (made != FsError::None) {
        reason = QStringLiteral("'%1' cannot be written: %2")
                     .arg(DisplayName(output), QString::fromLatin1(FsErrorName(made)));
        return false;
    }
    const int fd = part.fd();
    const QByteArray temporary = (folder.isEmpty() ? QByteArray() : folder) + part.name();

    qint64 expected = -1;
    qint64 written = 0;
    QString writeError;
    const auto write = [&](const char* data, qint64 size) {
        if (expected < 0) {
            // Reads info, which RenderTrack must have filled before the first samples. 150000 ms
            // and 8000 ms of fade give 6,967,800 frames, or 27,871,200 bytes; the product before
            // the division exceeds 32 bits, hence qint64.
            const qint64 frames =
                (qint64(info.playLengthMs) + info.playFadeMs) * PlaySampleRate / 1000;
            expected = frames * PlayFrameBytes;
            // The RIFF size is this plus 36 and has only 32 bits.
            if (expected > qint64(0xFFFFFFFFu) - 36) {
                writeError = QStringLiteral("the track is too long for a WAV file");
                return false;
            }
            const QByteArray head = WavHead(quint32(expected));
            if (!WriteAll(fd, head.constData(), head.size())) {
                writeError = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
        }
        if (written + size > expected) {
            writeError = QStringLiteral("the player sent more than it said");
            return false;
        }
        if (!WriteAll(fd, data, size)) {
            writeError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        written += size;
        return true;
    };
    bool done = RenderTrack(path, request, info, write, reason);
    // Takes the place of RenderTrack's reason, which cannot know why write gave up.
    if (!writeError.isEmpty())
        reason = QStringLiteral("'%1' cannot be written: %2").arg(DisplayName(output), writeError);
    if (done && expected < 0) {
        // A track of no length: the head alone.
        expected = 0;
        const QByteArray head = WavHead(0);
        done = WriteAll(fd, head.constData(), head.size());
        if (!done)
            reason = QStringLiteral("'%1' cannot be written: %2")
                         .arg(DisplayName(output), QString::fromLocal8Bit(std::strerror(errno)));
    }
    // With fewer samples the head would promise bytes the file does not hold.
    if (done && written != expected) {
        done = false;
        reason = QStringLiteral("the player ended before the end of the track");
    }
    // Before the rename, so that a crash does not leave the final name on samples that never
    // reached the disk.
    if (done && ::fsync(fd) != 0) {
        done = false;
        reason = QStringLiteral("'%1' cannot be written: %2")
                     .arg(DisplayName(output), QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Closes after a failure too, but then keeps the earlier reason.
    if (!part.CloseFile() && done) {
        done = false;
        reason = QStringLiteral("'%1' cannot be written: %2")
                     .arg(DisplayName(output), QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (done) {
        const FsError renamed = fs.RenameFile(temporary, output);
        if (renamed != FsError::None) {
            done = false;
            reason = renamed == FsError::Exists
                         ? QStringLiteral("'%1' exists already").arg(DisplayName(output))
                         : QStringLiteral("'%1' cannot be written").arg(DisplayName(output));
        }
    }
    if (done)
        part.Keep();
    return done;
}

}  // namespace chiplore
