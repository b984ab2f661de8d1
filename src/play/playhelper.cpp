#include "play/playhelper.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "detect/helpertexts.h"
#include "nsf/metadata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Where the build puts the helper (src/CMakeLists.txt); a copy of the core
// built elsewhere (the fuzz targets) looks only where it is installed.
#ifndef CHIPLORE_PLAY_RELATIVE
#define CHIPLORE_PLAY_RELATIVE "../libexec/chiplore"
#endif
#ifndef CHIPLORE_BUILD_DIR
#define CHIPLORE_BUILD_DIR ""
#define CHIPLORE_PLAY_BUILD_PATH ""
#endif

namespace chiplore {

namespace {

QString g_program;  // set by tests; empty: the one beside the programs

// The helper's status when a write into the samples file failed.
constexpr int HelperWriteFailed = 3;

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void CloseDescriptor(int& fd)
{
    // Descriptor 0 is a valid one, so only negative values count as closed. Leaving -1 behind
    // makes a second call harmless, which the destructor needs after Finish has closed both pipes.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A helper's form as a pattern that matches a text made from it, each value
// one group.
struct HelperForm {
    const char* form;
    QRegularExpression pattern;
};

QRegularExpression PatternOf(const char* form)
{
    const QString text = QString::fromUtf8(form);
    QString pattern = QStringLiteral("^");
    qsizetype done = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('%') || text[i + 1].digitValue() < 1)
            continue;
        pattern += QRegularExpression::escape(text.mid(done, i - done)) + QStringLiteral("(.*)");
        ++i;  // the digit
        done = i + 1;
    }
    pattern += QRegularExpression::escape(text.mid(done)) + QStringLiteral("$");
    QRegularExpression made(pattern, QRegularExpression::DotMatchesEverythingOption);
    made.optimize();  // compiled here, once, before threads share it
    return made;
}

const std::vector<HelperForm>& HelperForms()
{
    static const std::vector<HelperForm> forms = [] {
        std::vector<HelperForm> made;
        for (const char* form : detect::helper::Forms)
            made.push_back({form, PatternOf(form)});
        return made;
    }();
    return forms;
}

// Why a helper that ended with this status failed, or empty when it did not.
QString ExitReason(int status, const QByteArray& errorText)
{
    const QString said = QString::fromUtf8(errorText).trimmed().section(QLatin1Char('\n'), 0, 0);
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0)
            return QString();
        return said.isEmpty() ? QCoreApplication::translate("chiplore::PlayHelper",
                                                            "the player ended with status %1")
                                    .arg(WEXITSTATUS(status))
                              : HelperReasonText(said);
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU)
            return QCoreApplication::translate("chiplore::PlayHelper",
                                               "the emulator ran far longer than the track");
        if (signal == SIGSYS)
            return QCoreApplication::translate(
                "chiplore::PlayHelper", "the emulator tried to do what a player never needs to");
        return QCoreApplication::translate("chiplore::PlayHelper", "the emulator crashed (%1)")
            .arg(QString::fromLocal8Bit(::strsignal(signal)));
    }
    return QCoreApplication::translate("chiplore::PlayHelper", "the player ended abnormally");
}

}  // namespace

QString HelperReasonText(const QString& said)
{
    for (const HelperForm& known : HelperForms()) {
        const QRegularExpressionMatch match = known.pattern.match(said);
        if (!match.hasMatch())
            continue;
        const QString form = QCoreApplication::translate("chiplore::PlayHelper", known.form);
        QStringList values;
        for (int i = 1; i <= match.lastCapturedIndex(); ++i)
            values.append(HelperReasonText(match.captured(i)));
        // Each value in the place of its mark, in one pass: a value that
        // holds a % stays as it is.
        QString text;
        for (qsizetype i = 0; i < form.size(); ++i) {
            const int n = i + 1 < form.size() ? form[i + 1].digitValue() : -1;
            if (form[i] == QLatin1Char('%') && n >= 1 && n <= values.size()) {
                text += values[n - 1];
                ++i;
            } else {
                text += form[i];
            }
        }
        return text;
    }
    return said;
}

bool ReachedHorizon(const QString& said)
{
    static const QRegularExpression pattern = PatternOf(detect::helper::NoEndWithin);
    return pattern.match(said).hasMatch();
}

RenderRequest RequestFor(const FileMetadata& meta, int track, int lengthMs, int fadeMs)
{
    RenderRequest request;
    // With the metadata read, track 0 becomes the file's start song, say 3. Without it the 0 is
    // kept, and a negative number becomes 0 too, so the helper picks the start song itself.
    request.track = track <= 0 && meta.Read ? meta.StartSong : std::max(track, 0);
    request.lengthMs = lengthMs;
    request.fadeMs = fadeMs;
    if (const TrackMeta* known = meta.Read ? meta.Track(request.track) : nullptr) {
        // A length of 0 counts as given and stays. When neither the caller nor the file knows one,
        // the value stays negative and Start leaves the option out.
        if (request.lengthMs < 0 && known->duration.ms >= 0)
            request.lengthMs = known->duration.ms;
        if (request.fadeMs < 0 && known->fade.ms >= 0)
            request.fadeMs = known->fade.ms;
    }
    return request;
}

namespace {

QString FindPlayHelper()
{
    const QString here = QCoreApplication::applicationDirPath();
    QString installed =
        QDir::cleanPath(here + QStringLiteral("/" CHIPLORE_PLAY_RELATIVE "/chiplore-play"));
    if (QFileInfo(installed).isExecutable())
        return installed;
    // A program run from the build tree takes the helper built beside it.
    const QString build = QStringLiteral(CHIPLORE_BUILD_DIR);
    if (!build.isEmpty() && (here == build || here.startsWith(build + QLatin1Char('/'))))
        return QStringLiteral(CHIPLORE_PLAY_BUILD_PATH);
    return installed;
}

}  // namespace

QString PlayHelperProgram()
{
    if (!g_program.isEmpty())
        return g_program;
    // Found once, by the first caller: Qt keeps applicationDirPath()'s
    // answer in a cache it fills without a lock, so the track-length workers
    // asking at once raced inside Qt (a QString lost, seen by LeakSanitizer).
    static const QString found = FindPlayHelper();
    return found;
}

void SetPlayHelperProgram(const QString& program)
{
    g_program = program;
}

HelperRun::~HelperRun()
{
    if (m_pid > 0) {
        Kill(QString());
        Finish();
    }
    CloseDescriptor(m_out);
    CloseDescriptor(m_err);
    CloseDescriptor(m_go);
}

bool HelperRun::Start(const QByteArray& path, const RenderRequest* request, QString& reason,
                      int samplesFile)
{
    QList<QByteArray> arguments;
    if (request) {
        arguments << "--track" << QByteArray::number(std::max(0, request->track));
        if (request->lengthMs >= 0)
            arguments << "--length" << QByteArray::number(request->lengthMs);
        if (request->fadeMs >= 0)
            arguments << "--fade" << QByteArray::number(request->fadeMs);
        if (request->fromMs > 0)
            arguments << "--from" << QByteArray::number(request->fromMs);
        if (request->sampleRate != PlaySampleRate)
            arguments << "--rate" << QByteArray::number(request->sampleRate);
        if (request->muteMask != 0)
            arguments << "--mute" << QByteArray::number(request->muteMask & 0xFFFF);
        if (samplesFile >= 0)
            arguments << "--to-file";
    }
    return Start(path, arguments, reason, request ? samplesFile : -1);
}

bool HelperRun::Start(const QByteArray& path, const QList<QByteArray>& arguments, QString& reason,
                      int samplesFile)
{
    // Non-blocking, so that a FIFO does not hang the open; only a regular
    // file is handed on. A path the kernel cannot take whole is opened from
    // its folder's descriptor.
    constexpr int Flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int file = ::open(path.constData(), Flags);
    if (file < 0 && errno == ENAMETOOLONG) {
        int error = 0;
        const int folder = OpenFolder(FolderOf(path), false, error);
        if (folder < 0) {
            errno = error;
        } else {
            file = ::openat(folder, FileNameOf(path).constData(), Flags);
            error = errno;
            ::close(folder);
            errno = error;
        }
    }
    if (file < 0) {
        reason = QCoreApplication::translate("chiplore::PlayHelper", "it cannot be opened: %1")
                     .arg(SystemError(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(file);
        reason = QCoreApplication::translate("chiplore::PlayHelper", "it is not a regular file");
        return false;
    }
    ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        reason = QCoreApplication::translate("chiplore::PlayHelper",
                                             "the player could not be started: %1")
                     .arg(SystemError(errno));
        ::close(file);
        return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        reason = QCoreApplication::translate("chiplore::PlayHelper",
                                             "the player could not be started: %1")
                     .arg(SystemError(errno));
        ::close(file);
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }

    // With a samples file: the file as descriptor 3 and the word to begin
    // (a socket, whose writes cannot raise SIGPIPE here) as 4, each first
    // moved above 4 so that no other of the helper's descriptors is
    // overwritten before it is handed on.
    int file3 = -1, go[2] = {-1, -1}, go4 = -1;
    if (samplesFile >= 0) {
        file3 = ::fcntl(samplesFile, F_DUPFD_CLOEXEC, 5);
        if (file3 < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0
            || (go4 = ::fcntl(go[0], F_DUPFD_CLOEXEC, 5)) < 0) {
            reason = QCoreApplication::translate("chiplore::PlayHelper",
                                                 "the player could not be started: %1")
                         .arg(SystemError(errno));
            for (int fd : {file, out[0], out[1], err[0], err[1], file3, go[0], go[1]})
                if (fd >= 0)
                    ::close(fd);
            return false;
        }
        ::close(go[0]);
    }

    const QByteArray program = QFile::encodeName(PlayHelperProgram());
    std::vector<QByteArray> args{program};
    for (const QByteArray& argument : arguments)
        args.push_back(argument);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (file3 >= 0) {
        posix_spawn_file_actions_adddup2(&actions, file3, 3);
        posix_spawn_file_actions_adddup2(&actions, go4, 4);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The helper starts with the default signal handling, whatever the
    // program has set, and in a process group of its own, so that a key
    // pressed at a terminal does not reach it.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK
                                              | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(file);
    ::close(out[1]);
    ::close(err[1]);
    if (file3 >= 0) {
        ::close(file3);
        ::close(go4);
    }
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        if (go[1] >= 0)
            ::close(go[1]);
        reason = QCoreApplication::translate("chiplore::PlayHelper",
                                             "the player program %1 could not be started: %2")
                     .arg(QFile::decodeName(program), SystemError(spawned));
        return false;
    }
    // A larger pipe: the helper renders far faster than real time, and
    // each full pipe is a turn of both processes.
    ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    m_pid = pid;
    m_out = out[0];
    m_err = err[0];
    m_go = go[1];
    m_toFile = file3 >= 0;
    m_writeError = 0;
    m_killReason.clear();
    m_killed = false;
    ::fcntl(m_out, F_SETFL, ::fcntl(m_out, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_err, F_SETFL, ::fcntl(m_err, F_GETFL) | O_NONBLOCK);
    return true;
}

qint64 HelperRun::ReadAvailable(char* buffer, qint64 size)
{
    if (m_out < 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(m_out, buffer, size_t(size));
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -1;
        return 0;  // a pipe that fails has ended
    }
}

qint64 HelperRun::ReadWaiting(char* buffer, qint64 size, int timeoutMs)
{
    if (m_out < 0)
        return 0;
    pollfd ready{m_out, POLLIN, 0};
    for (;;) {
        // An interrupted poll begins again with the full timeout.
        const int polled = ::poll(&ready, 1, timeoutMs);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0)
            return -1;
        break;
    }
    const qint64 got = ReadAvailable(buffer, size);
    // Here -1 would mean a timeout to the caller, so a read that brings nothing after poll has
    // answered is given as the end.
    return got < 0 ? 0 : got;
}

bool HelperRun::Go()
{
    if (m_go < 0)
        return false;
    const bool sent = ::send(m_go, "go\n", 3, MSG_NOSIGNAL) == 3;
    CloseDescriptor(m_go);
    return sent;
}

void HelperRun::Kill(const QString& reason)
{
    // The guard matters: kill with a pid of -1 would signal every process the user may signal, and
    // with 0 the program's own group.
    if (m_pid <= 0)
        return;
    // The first reason is kept, so the kill that Finish may add does not replace it.
    if (!m_killed)
        m_killReason = reason;
    m_killed = true;
    ::kill(m_pid, SIGKILL);
}

QString HelperRun::Finish()
{
    if (m_pid <= 0)
        return QString();
    // A helper that has not had the word to begin ends without a sample.
    CloseDescriptor(m_go);
    int status = 0;
    // The output has ended, so the helper is ending, most often within a
    // fraction of a millisecond: the pauses between looks start short and
    // grow to 10 ms. One that has not ended within two seconds is ended here.
    long pauseNs = 100 * 1000;
    for (long waitedNs = 0;;) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid || (done < 0 && errno != EINTR))
            break;
        if (waitedNs >= 2000L * 1000 * 1000 && !m_killed)
            Kill(QCoreApplication::translate("chiplore::PlayHelper", "it stopped answering"));
        const timespec pause{0, pauseNs};
        ::nanosleep(&pause, nullptr);
        waitedNs += pauseNs;
        pauseNs = std::min(pauseNs * 2, 10L * 1000 * 1000);
    }
    m_pid = -1;
    QByteArray said;
    char chunk[4096];
    for (qint64 got; m_err >= 0 && (got = ::read(m_err, chunk, sizeof chunk)) > 0;)
        said.append(chunk, got);
    CloseDescriptor(m_out);
    CloseDescriptor(m_err);
    const bool killed = m_killed;
    m_killed = false;
    if (killed)
        return m_killReason;
    if (m_toFile && WIFEXITED(status) && WEXITSTATUS(status) == HelperWriteFailed) {
        // A write into the samples file failed: the helper says the error's number.
        m_writeError = std::max(1, said.trimmed().toInt());
        return QCoreApplication::translate("chiplore::PlayHelper",
                                           "the samples could not be written: %1")
            .arg(SystemError(m_writeError));
    }
    return ExitReason(status, said);
}

// The head

bool HeadParser::Feed(QByteArray& data)
{
    while (!m_complete && !data.isEmpty()) {
        const qsizetype end = data.indexOf('\n');
        if (end < 0) {
            m_pending += data;
            data.clear();
            if (m_pending.size() > 64 * 1024 && m_error.isEmpty())
                m_error = QCoreApplication::translate("chiplore::PlayHelper",
                                                      "the player sent a line too long");
            break;
        }
        const QByteArray line = m_pending + data.left(end);
        m_pending.clear();
        data.remove(0, end + 1);
        if (line.isEmpty()) {
            m_complete = true;
            if (!m_signature && m_error.isEmpty())
                m_error =
                    QCoreApplication::translate("chiplore::PlayHelper", "the player sent no head");
        } else {
            ParseLine(line);
        }
    }
    return m_complete;
}

void HeadParser::ParseLine(const QByteArray& line)
{
    if (!m_signature) {
        m_signature = line == "CHIPLORE-PLAY 1";
        if (!m_signature && m_error.isEmpty())
            m_error = QCoreApplication::translate(
                "chiplore::PlayHelper", "the player program is not the one this program knows");
        return;
    }
    const QList<QByteArray> words = line.split(' ');
    const QByteArray& key = words.first();
    auto number = [&words](int index) { return index < words.size() ? words[index].toInt() : 0; };
    if (key == "tracks") {
        m_info.trackCount = std::clamp(number(1), 0, 65535);
    } else if (key == "start") {
        m_info.startTrack = number(1);
    } else if (key == "game") {
        m_info.game = QString::fromUtf8(line.mid(5)).trimmed();
    } else if (key == "silent" && words.size() > 1) {
        m_info.silentChips.append(QString::fromLatin1(words[1]));
    } else if (key == "track" && words.size() >= 4) {
        TrackInfo track;
        track.number = number(1);
        track.lengthMs = number(2);
        track.fadeMs = number(3);
        // The title is the rest of the line, spaces and all.
        qsizetype at = 0;
        for (int i = 0; i < 4 && at >= 0; ++i)
            at = line.indexOf(' ', at + (i == 0 ? 0 : 1));
        track.title = at < 0 ? QString() : QString::fromUtf8(line.mid(at + 1)).trimmed();
        if (m_info.tracks.size() < m_info.trackCount)
            m_info.tracks.append(track);
    } else if (key == "voice" && words.size() >= 3) {
        if (m_info.voices.size() < 32)
            m_info.voices.append(QString::fromUtf8(line.mid(line.indexOf(' ', 6) + 1)).trimmed());
    } else if (key == "from") {
        m_info.playFromMs = std::max(0, number(1));
    } else if (key == "rate") {
        m_info.playRate = std::clamp(number(1), 8000, 192000);
    } else if (key == "play" && words.size() >= 4) {
        m_info.playTrack = number(1);
        m_info.playLengthMs = number(2);
        m_info.playFadeMs = number(3);
    }
}

// Runs to the end of the helper's output, handing the samples after the
// head to write (when given).
static bool RunHelper(const QByteArray& path, const RenderRequest* request, TuneInfo& info,
                      const std::function<bool(const char*, qint64)>* write, QString& reason)
{
    HelperRun run;
    if (!run.Start(path, request, reason))
        return false;
    HeadParser head;
    std::vector<char> buffer(256 * 1024);
    bool gaveUp = false;
    for (;;) {
        const qint64 got = run.ReadWaiting(buffer.data(), qint64(buffer.size()), HelperWatchdogMs);
        if (got < 0) {
            run.Kill(QCoreApplication::translate("chiplore::PlayHelper", "it stopped answering"));
            break;
        }
        if (got == 0)
            break;
        QByteArray data(buffer.data(), got);
        if (!head.Complete()) {
            head.Feed(data);
            if (!head.Error().isEmpty()) {
                run.Kill(head.Error());
                break;
            }
            if (head.Complete())
                info = head.Info();  // what write may want to know first
        }
        if (!data.isEmpty() && write && !(*write)(data.constData(), data.size())) {
            gaveUp = true;
            run.Kill(QString());
            break;
        }
    }
    const QString failed = run.Finish();
    if (gaveUp)
        return false;
    if (!failed.isEmpty()) {
        reason = failed;
        return false;
    }
    if (!head.Complete()) {
        reason = QCoreApplication::translate("chiplore::PlayHelper", "the player sent no head");
        return false;
    }
    return true;
}

bool ReadTuneInfo(const QByteArray& path, TuneInfo& info, QString& reason)
{
    return RunHelper(path, nullptr, info, nullptr, reason);
}

bool RenderTrack(const QByteArray& path, const RenderRequest& request, TuneInfo& info,
                 const std::function<bool(const char*, qint64)>& write, QString& reason)
{
    return RunHelper(path, &request, info, &write, reason);
}

}  // namespace chiplore
