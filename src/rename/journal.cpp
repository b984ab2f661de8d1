/*
 * Opens, locks and appends to the journal from which renames are undone. BeginBatch opens the
 * file, moves a full one aside, takes a shared lock and writes the begin line; entries then go out
 * at once or are staged in memory and written together, and EndBatch closes the batch. Meanwhile a
 * thread syncs the file in the background, told by a dirty mark that there is something new. The
 * functions in namespace journal keep no state of their own and serve ChangeSet as well.
 */
#include "rename/journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chiplore {

namespace {

// A journal larger than this becomes the old journal when the next batch
// begins and no other program is recording.
constexpr qint64 CompactSize = 64ll * 1024 * 1024;
// The pause between two looks at the dirty mark, and so roughly how much recording a power loss
// can cost.
constexpr std::chrono::milliseconds SyncInterval(100);
// How long LockJournal keeps trying before it reports the journal as locked.
constexpr std::chrono::milliseconds LockWait(2000);

QString Decoded(const QByteArray& path)
{
    return QFile::decodeName(path);
}

QString ErrnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Makes the missing parents first, by calling itself on the path up to the last slash. An empty
// path counts as made.
bool MakeFolders(const QByteArray& folder)
{
    if (folder.isEmpty())
        return true;
    struct stat st {};
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // The search starts before the last character, so a trailing slash is passed over: "/a/b/"
    // leads to "/a". For "/a" the slash is at 0 and the recursion ends.
    const qsizetype slash = folder.lastIndexOf('/', folder.size() - 2);
    if (slash > 0 && !MakeFolders(folder.left(slash)))
        return false;
    // EEXIST is fine: another program may have made the folder since the check above.
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

// The journal's folder, opened when it is the user's own and nobody else's
// to enter; -1 with error set otherwise.
int OpenFolder(const QByteArray& folder, bool create, QString& error, bool* absent,
               journal::OpenFailure& failure)
{
    if (create && !MakeFolders(folder)) {
        error = QCoreApplication::translate(
                    "chiplore::Journal", "The folder of the rename journal '%1' cannot be made: %2")
                    .arg(Decoded(folder), ErrnoText(errno));
        return -1;
    }
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // For a caller that passed absent, a missing folder just means there is no journal yet, so
        // no error text is set.
        if (err == ENOENT && absent) {
            *absent = true;
            return -1;
        }
        // With O_DIRECTORY and O_NOFOLLOW together, a symbolic link may be reported as either of
        // these two errors. Both leave the failure as the caller set it; other errors become
        // CannotOpen.
        if (err != ELOOP && err != ENOTDIR)
            failure = journal::OpenFailure::CannotOpen;
        error =
            err == ELOOP || err == ENOTDIR
                ? QCoreApplication::translate(
                      "chiplore::Journal", "The folder of the rename journal '%1' is not a folder.")
                      .arg(Decoded(folder))
                : QCoreApplication::translate(
                      "chiplore::Journal",
                      "The folder of the rename journal '%1' cannot be opened: %2")
                      .arg(Decoded(folder), ErrnoText(err));
        return -1;
    }
    // Owner and mode are read from the open descriptor, so they belong to the folder that is then
    // used. Mode 0750 is refused, because 0750 & 077 leaves 050.
    struct stat st {};
    QString problem;
    if (::fstat(fd, &st) != 0)
        problem = ErrnoText(errno);
    else if (st.st_uid != ::geteuid())
        problem = QCoreApplication::translate("chiplore::Journal", "it belongs to another user");
    else if (st.st_mode & 077)
        problem = QCoreApplication::translate("chiplore::Journal",
                                              "other users may enter it (mode %1, not 700)")
                      .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    if (!problem.isEmpty()) {
        ::close(fd);
        error = QCoreApplication::translate(
                    "chiplore::Journal", "The folder of the rename journal '%1' is not used: %2.")
                    .arg(Decoded(folder), problem);
        return -1;
    }
    return fd;
}

}  // namespace

namespace journal {

// In the same folder as the journal, so that BeginBatch can move it with a plain rename, which
// works only within one file system.
QByteArray OldPath(const QByteArray& path)
{
    return path + ".old";
}

// Gives an open descriptor that the caller must close, or -1. When absent is set to true, -1 is no
// failure: error stays untouched and failure stays None. Otherwise error holds the words and
// failure the kind.
int OpenJournal(const QByteArray& path, bool create, bool writable, QString& error, bool* absent,
                OpenFailure* failure)
{
    if (absent)
        *absent = false;
    OpenFailure why = OpenFailure::Other;
    const auto fail = [&why, failure] {
        if (failure)
            *failure = why;
        return -1;
    };
    if (failure)
        *failure = OpenFailure::None;
    // "/x/y" splits into "/x" and "y", "/y" into "/" and "y", and a bare "y" is looked up in ".".
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const QByteArray name = path.mid(slash + 1);
    const int dir = OpenFolder(folder, create, error, absent, why);
    if (dir < 0)
        return absent && *absent ? -1 : fail();
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the check for a regular file
    // then turns away. O_APPEND puts each write at the current end, which matters because several
    // programs may record under shared locks.
    int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    flags |= writable ? O_RDWR | O_APPEND : O_RDONLY;
    if (create)
        flags |= O_CREAT;
    // Opened relative to the folder just checked, not by the full path again. errno is saved at
    // once because closing the folder may change it.
    const int fd = ::openat(dir, name.constData(), flags, 0600);
    const int err = errno;
    if (fd < 0) {
        ::close(dir);
        if (err == ENOENT && absent) {
            *absent = true;
            return -1;
        }
        if (err != ELOOP)
            why = OpenFailure::CannotOpen;
        error = err == ELOOP
                    ? QCoreApplication::translate(
                          "chiplore::Journal",
                          "The rename journal '%1' is a symbolic link; it is not used.")
                          .arg(Decoded(path))
                    : QCoreApplication::translate("chiplore::Journal",
                                                  "The rename journal '%1' cannot be opened: %2")
                          .arg(Decoded(path), ErrnoText(err));
        return fail();
    }
    // Others may read the journal but not write it: 0644 passes, 0664 does not, as 0664 & 022
    // leaves 020.
    struct stat st {};
    QString problem;
    if (::fstat(fd, &st) != 0)
        problem = ErrnoText(errno);
    else if (!S_ISREG(st.st_mode))
        problem = QCoreApplication::translate("chiplore::Journal", "it is not a regular file");
    else if (st.st_uid != ::geteuid())
        problem = QCoreApplication::translate("chiplore::Journal", "it belongs to another user");
    else if (st.st_mode & 022)
        problem = QCoreApplication::translate("chiplore::Journal", "other users may write it");
    else if (st.st_size > 0) {
        // A file shorter than the header fails too, since pread then returns fewer bytes. An empty
        // file opened only for reading passes without a header.
        char first[HeaderSize];
        if (::pread(fd, first, HeaderSize, 0) != HeaderSize
            || std::memcmp(first, Header, HeaderSize) != 0)
            problem = QCoreApplication::translate(
                "chiplore::Journal", "it does not begin with the journal's first line");
    } else if (writable) {
        // A new journal: its first line, and its name, reach the disk.
        if (!AppendBytes(fd, Header, HeaderSize))
            problem = ErrnoText(errno);
        else if (create)
            ::fsync(dir);
    }
    ::close(dir);
    if (!problem.isEmpty()) {
        ::close(fd);
        error = QCoreApplication::translate("chiplore::Journal",
                                            "The rename journal '%1' is not used: %2.")
                    .arg(Decoded(path), problem);
        return fail();
    }
    return fd;
}

// Tries without blocking and sleeps 20 ms between tries, so that the wait can end after LockWait;
// a blocking flock would have no limit. At least one try is made.
bool LockJournal(int fd, int operation, const QByteArray& path, QString& error)
{
    const auto until = std::chrono::steady_clock::now() + LockWait;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error = QCoreApplication::translate("chiplore::Journal",
                                                "The rename journal '%1' cannot be locked: %2")
                        .arg(Decoded(path), ErrnoText(errno));
            return false;
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error = QCoreApplication::translate("chiplore::Journal",
                                        "The rename journal '%1' is locked by another program.")
                .arg(Decoded(path));
    return false;
}

void EndTornLine(int fd)
{
    struct stat st {};
    // Starts as a line end, so an empty file or a failed read counts as whole and nothing is
    // written.
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1
        && last != '\n' && last != '\0')
        (void)!::write(fd, "\0\n", 2);  // the zero byte keeps it from ever counting as a line
}

// On false, errno tells why, and part of the data may already be in the file; a caller that goes
// on writing has to end that torn line first.
bool AppendBytes(int fd, const char* data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is reported as a full disk.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// Asks whether a read lock could be put on the first byte of the begin line. The write lock that
// BeginBatch holds there conflicts, and the kernel then describes it in place of F_UNLCK. A query
// that fails counts as not recording.
bool BatchIsRecording(int fd, qint64 beginOffset)
{
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = beginOffset;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace journal

QByteArray RenameJournal::DefaultPath()
{
    QByteArray state = qgetenv("XDG_STATE_HOME");
    // An unset or relative XDG_STATE_HOME is passed over in favour of the folder in the user's
    // home.
    if (!state.startsWith('/'))
        state = QFile::encodeName(QDir::homePath()) + "/.local/state";
    while (state.size() > 1 && state.endsWith('/'))
        state.chop(1);
    return state + "/chiplore/renames.journal";
}

RenameJournal::RenameJournal(const QByteArray& path) : m_path(path) {}

RenameJournal::~RenameJournal()
{
    Close();
}

void RenameJournal::Close()
{
    // The thread has to be gone before the descriptor is closed, or it might sync a number that
    // meanwhile belongs to another file. No end line is written here; that is EndBatch's work.
    StopSyncing();
    if (m_fd >= 0) {
        if (m_dirty)
            ::fdatasync(m_fd);
        ::close(m_fd);
    }
    m_fd = -1;
    m_batch.clear();
}

void RenameJournal::StopSyncing()
{
    if (!m_syncer.joinable())
        return;
    {
        // Set under the mutex so that the thread cannot miss it between testing the flag and going
        // to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_syncer.join();
}

bool RenameJournal::Fail(const QString& what, int err)
{
    m_error = what.arg(Decoded(m_path), ErrnoText(err));
    return false;
}

bool RenameJournal::NotRecorded(int err)
{
    m_error =
        m_diskFull
            ? QCoreApplication::translate("chiplore::Journal",
                                          "Undo cannot be recorded: the disk holding %1 is full.")
                  .arg(Decoded(m_path))
            : QCoreApplication::translate("chiplore::Journal",
                                          "Undo cannot be recorded: %1 could not be written (%2).")
                  .arg(Decoded(m_path), ErrnoText(err));
    return false;
}

bool RenameJournal::BeginBatch()
{
    m_error.clear();
    m_diskFull = false;
    // A batch still open is ended first, so batches of one object never overlap.
    if (m_fd >= 0)
        EndBatch();
    int fd = journal::OpenJournal(m_path, true, true, m_error);
    if (fd < 0)
        return false;
    struct stat st {};
    // The exclusive lock is tried once without waiting. If another program is recording, the
    // journal simply keeps growing and a later batch moves it.
    if (::fstat(fd, &st) == 0 && st.st_size >= CompactSize && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Only when no other program records into the journal right now.
        // The full journal becomes the old one (replacing the one before),
        // which still holds its batches until the new journal has one.
        const bool moved = ::rename(m_path.constData(), journal::OldPath(m_path).constData()) == 0;
        ::close(fd);
        // After the move the path is free and a new journal is made there; if the move failed, the
        // existing one is opened again and nothing is created.
        if (moved)
            fd = journal::OpenJournal(m_path, true, true, m_error);
        else
            fd = journal::OpenJournal(m_path, false, true, m_error);
        if (fd < 0)
            return false;
    }
    // Held while the batch records, so no other program moves the file
    // under it.
    if (!journal::LockJournal(fd, LOCK_SH, m_path, m_error)) {
        ::close(fd);
        return false;
    }
    journal::EndTornLine(fd);
    m_fd = fd;
    m_next = 0;
    m_batch = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '-'
              + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    if (!AppendLine(journal::Kind::Begin)) {
        Close();
        return false;
    }
    // AppendLine leaves the encoded begin line in m_line, which gives its length here.
    const qsizetype beginSize = qsizetype(m_line.size());
    // The first byte of the begin line stays locked while the batch
    // records: an undo in another program tells from it that this batch is
    // still running.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    // After an append the position is the end of what was written: at 1000 with a line of 40
    // bytes, the line began at 960. The lock belongs to the open file and goes when Close closes
    // it.
    if (end >= beginSize) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = end - beginSize;
        lock.l_len = 1;
        ::fcntl(fd, F_OFD_SETLK, &lock);
    }
    m_stop = false;
    m_syncFailed = false;
    m_syncer = std::thread([this, fd] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // False means the interval passed without a stop, so it is time to sync; true ends the
        // thread. The mutex is held during the sync, so StopSyncing waits for a sync under way.
        while (!m_wake.wait_for(lock, SyncInterval, [this] { return m_stop; })) {
            // The mark is taken before the sync, so a line appended meanwhile sets it again and is
            // covered by the next round. Clearing it afterwards could lose that line.
            if (m_dirty.exchange(false) && ::fdatasync(fd) != 0)
                m_syncFailed = true;
        }
    });
    return true;
}

bool RenameJournal::Append(const char* data, qsizetype size)
{
    if (m_fd < 0)
        return false;
    if (m_torn) {
        // A write that failed may have put down the start of its line.
        journal::EndTornLine(m_fd);
        m_torn = false;
    }
    if (!journal::AppendBytes(m_fd, data, size)) {
        const int err = errno;
        m_torn = true;
        // A used-up quota counts as a full disk: NotRenamed and EndBatch then write nothing more
        // to the batch.
        m_diskFull = err == ENOSPC || err == EDQUOT;
        return NotRecorded(err);
    }
    m_dirty = true;
    // A sync that failed in the background is reported by the next append, although its own bytes
    // were written. The mark stays until the next BeginBatch, so later appends fail too.
    if (m_syncFailed)
        return NotRecorded(EIO);
    return true;
}

void RenameJournal::AppendEntry(std::string& line, const JournalEntry& e)
{
    journal::Line entry;
    entry.kind = journal::Kind::Rename;
    entry.batch = m_batch;
    // Taken when the entry is encoded, so a write that fails leaves a gap in the numbers and never
    // a repeated one.
    entry.number = m_next++;
    entry.entry = e;
    journal::Encode(line, entry);
}

bool RenameJournal::AppendLine(journal::Kind kind)
{
    journal::Line line;
    line.kind = kind;
    line.batch = m_batch;
    m_line.clear();
    journal::Encode(m_line, line);
    return Append(m_line.data(), qsizetype(m_line.size()));
}

bool RenameJournal::Record(const JournalEntry& e)
{
    if (m_fd < 0 || m_batch.isEmpty())
        return false;
    m_line.clear();
    AppendEntry(m_line, e);
    return Append(m_line.data(), qsizetype(m_line.size()));
}

bool RenameJournal::RecordCompanion(const journal::CompanionMove& move, const QByteArray& from,
                                    const QByteArray& to)
{
    if (m_fd < 0 || m_batch.isEmpty())
        return false;
    journal::Line line;
    line.kind = journal::Kind::Companion;
    line.batch = m_batch;
    // Companions, made files and renames draw from the same counter, so a number stands for one
    // entry of the batch whatever its kind.
    line.number = m_next++;
    line.entry.from = from;
    line.entry.to = to;
    line.companion = move;
    m_line.clear();
    journal::Encode(m_line, line);
    return Append(m_line.data(), qsizetype(m_line.size()));
}

bool RenameJournal::RecordCreated(const JournalEntry& e)
{
    if (m_fd < 0 || m_batch.isEmpty())
        return false;
    journal::Line line;
    line.kind = journal::Kind::Created;
    line.batch = m_batch;
    line.number = m_next++;
    line.entry = e;
    // A made file had no earlier path, so whatever the caller left there is not recorded.
    line.entry.from.clear();
    m_line.clear();
    journal::Encode(m_line, line);
    return Append(m_line.data(), qsizetype(m_line.size()));
}

quint32 RenameJournal::StageCreated(const JournalEntry& e)
{
    journal::Line line;
    line.kind = journal::Kind::Created;
    line.batch = m_batch;
    line.number = m_next++;
    line.entry = e;
    line.entry.from.clear();
    journal::Encode(m_staged, line);
    return line.number;
}

bool RenameJournal::WriteStagedAndSync()
{
    // With nothing staged this succeeds and the sync below still runs, which covers entries
    // written earlier by Record.
    if (!WriteStaged())
        return false;
    if (m_fd < 0)
        return false;
    // Not Sync(): the syncing thread may have taken the dirty mark and not
    // be done yet.
    if (::fdatasync(m_fd) != 0)
        return NotRecorded(errno);
    return true;
}

quint32 RenameJournal::Stage(const JournalEntry& e)
{
    // The number AppendEntry is about to take, handed back so that the caller can name this entry
    // to NotRenamed should the rename not happen.
    const quint32 number = m_next;
    AppendEntry(m_staged, e);
    return number;
}

bool RenameJournal::WriteStaged()
{
    if (m_staged.empty())
        return true;
    // The entries gathered by Stage and StageCreated go out in one append. Staging does not check
    // for an open batch; that is done here.
    const bool ok =
        m_fd >= 0 && !m_batch.isEmpty() && Append(m_staged.data(), qsizetype(m_staged.size()));
    // Emptied on failure as well: the entries are not tried again and cannot slip into a later
    // batch.
    m_staged.clear();
    return ok;
}

bool RenameJournal::NotRenamed(const std::vector<quint32>& numbers)
{
    if (numbers.empty())
        return true;
    // Entries written ahead of renames that did not happen are taken back by one more record,
    // since the file is only ever appended to. On a full disk this is not attempted.
    if (m_fd < 0 || m_batch.isEmpty() || m_diskFull)
        return false;
    m_line.clear();
    journal::EncodeRestored(m_line, m_batch, numbers);
    return Append(m_line.data(), qsizetype(m_line.size()));
}

bool RenameJournal::Sync()
{
    // No mark means nothing new since the last sync began, but the thread may still be busy with
    // that one.
    if (m_fd < 0 || !m_dirty.exchange(false))
        return true;
    if (::fdatasync(m_fd) != 0)
        return Fail(QCoreApplication::translate("chiplore::Journal",
                                                "The rename journal cannot be synced: '%1': %2"),
                    errno);
    return true;
}

bool RenameJournal::EndBatch()
{
    if (m_fd < 0)
        return false;
    bool ok = true;
    // On a full disk the end line is not tried, and the result is false in any case.
    if (!m_diskFull) {
        ok = AppendLine(journal::Kind::End);
    }
    // Stopped before Sync, so that no background sync is still running when Sync finds the mark
    // cleared and returns at once.
    StopSyncing();
    // Sync comes first in the condition so that it runs even when the end line failed.
    ok = Sync() && ok && !m_diskFull;
    Close();
    return ok;
}

}  // namespace chiplore
