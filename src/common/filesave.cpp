/*
 * Saves a set of files so that they change together or, as far as can be undone, not at all. Hold
 * opens, locks and reads a file, Create registers a new one, and WriteAt, Replace, Remove and
 * SetModified only note what is wanted. Commit writes new copies under temporary names, checks
 * that the files are still as they were read, asks the recorder, and only then touches the named
 * files, taking back what it can when a step fails. Temporary files are also entered in a
 * process-wide table, from which a signal handler removes them.
 */
#include "common/filesave.h"

#include "common/filesystem.h"
#include "common/paths.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <utility>

namespace chiplore {

namespace {

// The temporary files alive in this process, for the signal handler: a
// fixed table that the handler reads without a lock. A slot is free at -1,
// being filled at -2, and in use while it holds the folder's descriptor;
// its name is written before the descriptor is published.
struct TemporarySlot {
    std::atomic<int> dir{-1};
    char name[NAME_MAX + 1] = {};
};
// A file made while all slots are taken does without one, and only its own object then removes it.
constexpr int TemporarySlots = 64;
TemporarySlot g_temporaries[TemporarySlots];

// A signal's place here is also its place in g_previous, so both arrays and the loops over them
// must keep the same length.
constexpr int CleanedSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction g_previous[3];
std::atomic<bool> g_handlersInstalled{false};

// Runs inside a signal, so it keeps to calls that POSIX allows there, with no lock and no
// allocation. The acquire load pairs with the release store in Publish: a descriptor of 0 or more
// comes with its whole name.
void RemoveTemporariesAndGoOn(int signal)
{
    for (TemporarySlot& slot : g_temporaries) {
        const int dir = slot.dir.load(std::memory_order_acquire);
        if (dir >= 0)
            ::unlinkat(dir, slot.name, 0);
    }
    // Then the signal does what it would have done without us.
    for (int i = 0; i < 3; ++i) {
        // The signal is blocked while its handler runs, so the one raised below waits until this
        // returns. It then meets the restored action, such as the default one that ends the
        // process.
        if (CleanedSignals[i] == signal)
            ::sigaction(signal, &g_previous[i], nullptr);
    }
    ::raise(signal);
}

// The body runs once per process, for the first temporary file published: the exchange lets one
// thread through and turns the others back.
void InstallHandlers()
{
    bool expected = false;
    if (!g_handlersInstalled.compare_exchange_strong(expected, true))
        return;
    // The old action is stored before the new one is set, since the handler may run at once and
    // needs it. sa_handler shares its storage with sa_sigaction, so comparing it with SIG_IGN
    // means something only without SA_SIGINFO.
    for (int i = 0; i < 3; ++i) {
        struct sigaction now {};
        ::sigaction(CleanedSignals[i], nullptr, &g_previous[i]);
        // A signal the process ignores (nohup) ends nothing: leave it.
        if (g_previous[i].sa_handler == SIG_IGN && !(g_previous[i].sa_flags & SA_SIGINFO))
            continue;
        now.sa_handler = RemoveTemporariesAndGoOn;
        sigemptyset(&now.sa_mask);
        // With the other signals held back as well, a second one cannot interrupt the walk over
        // the table.
        for (int other : CleanedSignals)
            sigaddset(&now.sa_mask, other);
        now.sa_flags = SA_RESTART;
        ::sigaction(CleanedSignals[i], &now, nullptr);
    }
}

// Claims a slot for a temporary name and returns its number, or -1 when the name is too long or
// the table is full. The slot is given back by storing -1, and that must come before dir is
// closed: the number could otherwise soon mean another folder.
int Publish(int dir, const QByteArray& name)
{
    if (name.size() > NAME_MAX)
        return -1;
    InstallHandlers();
    for (int i = 0; i < TemporarySlots; ++i) {
        // A failed exchange writes the value it found into free, so it starts at -1 again for each
        // slot.
        int free = -1;
        if (g_temporaries[i].dir.compare_exchange_strong(free, -2)) {
            std::memcpy(g_temporaries[i].name, name.constData(), std::size_t(name.size()));
            g_temporaries[i].name[name.size()] = '\0';
            // The name is complete before this store shows the slot to the handler, which passes
            // over a slot at -2.
            g_temporaries[i].dir.store(dir, std::memory_order_release);
            return i;
        }
    }
    return -1;  // removed on errors and at the end all the same
}

QString ErrorWords(int err)
{
    return FsErrorText(FsErrorFromErrno(err));
}

qint64 Nanoseconds(const struct statx_timestamp& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Asks the descriptor and not the name, so the answer is about the open file even if its name now
// leads elsewhere. On failure errno is set and status is left as it was.
bool StatusOf(int fd, FileStatus& status)
{
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    // Both halves of the device number in one value: major 8 and minor 1 give 0x800000001.
    status.device = (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
    status.inode = st.stx_ino;
    // Not every file system records a time of birth; 0 stands for none.
    status.born = (st.stx_mask & STATX_BTIME) ? Nanoseconds(st.stx_btime) : 0;
    status.size = qint64(st.stx_size);
    status.modified = Nanoseconds(st.stx_mtime);
    status.changed = Nanoseconds(st.stx_ctime);
    status.owner = st.stx_uid;
    status.group = st.stx_gid;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
    status.mode = st.stx_mode & 07777;
    return true;
}

// Returns how many bytes were read, fewer than size when the file ends first, or -1 with errno.
// pread takes its position as an argument, so a second reading starts at 0 again without a seek.
qint64 ReadAll(int fd, char* buffer, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, std::size_t(size - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// An open-file-description lock on the whole file, tried every 5 ms for
// at most 2 s. A file system without such locks gives none; the checks of
// status and bytes still hold there.
enum class LockResult { Locked, Unsupported, Busy, Failed };
LockResult LockForSave(int fd)
{
    // The zeros matter: l_start and l_len of 0 cover the file to its end however it grows, and
    // this kind of lock requires l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    struct timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return LockResult::Locked;
        if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS)
            return LockResult::Unsupported;
        // EAGAIN and EACCES mean that another holder has the lock, and EINTR that a signal came in
        // between; these are tried again after the pause.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return LockResult::Failed;
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 1.9 s to 3.1 s the sum is 2000 - 800 = 1200
        // ms.
        const qint64 waited =
            qint64(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= 2000)
            return LockResult::Busy;
        const struct timespec pause = {0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

// The names of an open file's extended attributes, each ended by a zero
// byte; false with errno when they cannot be listed.
bool AttributeNames(int fd, std::vector<char>& names)
{
    names.resize(1024);
    for (;;) {
        const ssize_t size = ::flistxattr(fd, names.data(), names.size());
        if (size >= 0) {
            names.resize(std::size_t(size));
            return true;
        }
        if (errno != ERANGE)
            return false;
        // The list may grow between asking for its size and reading it, so some room is added and
        // the loop tries again.
        const ssize_t needed = ::flistxattr(fd, nullptr, 0);
        if (needed < 0)
            return false;
        names.resize(std::size_t(needed) + 1024);
    }
}

bool IsSecurityLabel(const char* name)
{
    return std::strncmp(name, "security.", 9) == 0;
}

// Gives a new copy of a file the extended attributes of the old one, and
// only those: the attributes other programs keep on a file (a file
// manager's tags, a checksum) and its access list, without the list a
// new file takes from its folder's default where the old one had none.
// 0, or the errno of the first that could not be copied or taken away. The
// security labels the system gives every new file are copied where the
// system lets them be, and left as given where not.
int CopyAttributes(int from, int to)
{
    std::vector<char> names;
    if (!AttributeNames(from, names))
        return errno == ENOTSUP || errno == ENOSYS ? 0 : errno;  // a file system that keeps none
    std::vector<char> value(4096);
    // The names lie one after another, each with its zero byte, so a step is the name's length
    // plus one.
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        ssize_t length = 0;
        for (;;) {
            length = ::fgetxattr(from, name, value.data(), value.size());
            if (length >= 0)
                break;
            if (errno != ERANGE)
                return errno;
            const ssize_t needed = ::fgetxattr(from, name, nullptr, 0);
            if (needed < 0)
                return errno;
            value.resize(std::size_t(needed) + 1024);
        }
        // One buffer serves all the attributes, so length, and not the buffer's size, tells how
        // much belongs to this one.
        if (::fsetxattr(to, name, value.data(), std::size_t(length), 0) != 0
            && !IsSecurityLabel(name))
            return errno;
    }
    // Listed after the copying: a name found here but not in the old list was given to the new
    // file when it was made, and is taken away.
    std::vector<char> given;
    if (!AttributeNames(to, given))
        return errno;
    for (std::size_t at = 0; at < given.size();) {
        const char* name = given.data() + at;
        at += std::strlen(name) + 1;
        bool old = false;
        for (std::size_t i = 0; i < names.size() && !old;) {
            old = std::strcmp(names.data() + i, name) == 0;
            i += std::strlen(names.data() + i) + 1;
        }
        if (!old && !IsSecurityLabel(name) && ::fremovexattr(to, name) != 0)
            return errno;
    }
    return 0;
}

QString Changed()
{
    return QCoreApplication::translate("chiplore::FileSave", "the file changed while it was saved");
}

}  // namespace

SaveRecorder::~SaveRecorder() = default;

// A copy that was not kept is deleted with its object.
TemporaryFile::~TemporaryFile()
{
    Remove();
}

// Makes an empty file in folder, named after nameOf, and leaves it open for reading and writing;
// returns 0 or an errno. A file this object held before is removed first. The members are set only
// on success, so after a failure Remove has nothing to do.
int TemporaryFile::Create(int folder, const QByteArray& nameOf, const char* marker, unsigned mode)
{
    Remove();
    // A descriptor of its own, so that the file can be removed, and its slot stays valid, even
    // after the caller closes folder.
    const int dir = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (dir < 0)
        return errno;
    // As much of the file's own name as leaves room for the marker, cut
    // before a UTF-8 sequence, never inside one.
    QByteArray stem = nameOf;
    // With NAME_MAX at 255 the stem gets at most 215 bytes. The dot, ".chiplore-", a process
    // number of seven digits, a dash, an attempt of two digits and the marker ".new" take 25,
    // which fits in the 40 set aside.
    constexpr qsizetype Room = NAME_MAX - 40;
    if (stem.size() > Room) {
        stem.truncate(Room);
        // If the cut leaves E2 82 of a three-byte character, 82 goes here and E2 below. A whole
        // character of several bytes at the cut goes too, which shortens the name but splits
        // nothing.
        while (!stem.isEmpty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
            stem.chop(1);
        if (!stem.isEmpty() && static_cast<unsigned char>(stem.back()) >= 0xC0)
            stem.chop(1);
    }
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        // For a.nsf in process 1234 the first try is .a.nsf.chiplore-1234-0.new. The leading dot
        // also makes Hold refuse such a file. Only a name that exists leads to the next number;
        // another error ends the loop.
        const QByteArray name = '.' + stem + ".chiplore-" + QByteArray::number(::getpid()) + '-'
                                + QByteArray::number(attempt) + marker;
        // Published before it exists, so that no moment is left in which
        // a signal would leave it behind.
        const int slot = Publish(dir, name);
        // O_EXCL makes the call fail when the name exists, even as a symbolic link, so a file
        // already there is not opened.
        const int fd =
            ::openat(dir, name.constData(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode_t(mode));
        if (fd >= 0) {
            m_dir = dir;
            m_fd = fd;
            m_slot = slot;
            m_name = name;
            return 0;
        }
        // Taken at once, before the close below can change errno.
        err = errno;
        if (slot >= 0)
            g_temporaries[slot].dir.store(-1, std::memory_order_release);
    }
    ::close(dir);
    return err;
}

// The descriptor is given up before the close, since Linux frees the number even when close
// reports an error, and a second close could hit another file. True when nothing was open.
bool TemporaryFile::CloseFile()
{
    if (m_fd < 0)
        return true;
    const int fd = std::exchange(m_fd, -1);
    return ::close(fd) == 0;
}

// m_dir tells whether a file is held: after Keep or an earlier Remove it is -1, and this does
// nothing.
void TemporaryFile::Remove()
{
    if (m_dir < 0)
        return;
    CloseFile();
    ::unlinkat(m_dir, m_name.constData(), 0);
    Forget();
}

// Called once the file has its final name: the descriptor and the slot go, the file stays.
void TemporaryFile::Keep()
{
    CloseFile();
    Forget();
}

// The slot is freed before the folder is closed, so that the table does not hold a closed
// descriptor.
void TemporaryFile::Forget()
{
    if (m_slot >= 0)
        g_temporaries[m_slot].dir.store(-1, std::memory_order_release);
    m_slot = -1;
    if (m_dir >= 0)
        ::close(m_dir);
    m_dir = -1;
    m_name.clear();
}

FileSave::FileSave(FileSystem& fs) : m_fs(fs) {}

FileSave::~FileSave()
{
    Release();
}

// A count short of the whole is a failure. errno is cleared first, so that a short write that sets
// none is reported as EIO and not with the leftover of an earlier call. Callers must read errno
// before another call changes it.
bool FileSave::WriteAll(int fd, const QByteArray& bytes, qint64 offset)
{
    errno = 0;
    const qint64 done = m_fs.WriteCall(fd, bytes.constData(), bytes.size(), offset);
    if (done == bytes.size())
        return true;
    if (errno == 0)
        errno = EIO;
    return false;
}

// Returns false so that a caller can note the failure and leave in one statement. Once m_failed is
// set, CommitParts refuses to start; a later failure overwrites the earlier one's part and reason.
bool FileSave::Fail(int part, const QString& reason, Error error)
{
    m_failed = part;
    m_reason = reason;
    m_error = error;
    return false;
}

// Lets the FileSystem object refuse a step just before it is taken; a refusal counts as a failure
// of the save at that part.
bool FileSave::Announce(SaveStep step, int part)
{
    const FsError error = m_fs.BeforeSaveStep(step, m_parts[std::size_t(part)]->path);
    if (error == FsError::None)
        return true;
    return Fail(part, FsErrorText(error));
}

// Returns the part's number, which WriteAt, Replace, Remove and SetModified take, or -1 after
// Fail. With readUpTo of 0 or more at most that many bytes are read and maxSize is not applied;
// otherwise the whole file is read, and one larger than maxSize is refused. What a failed call has
// opened stays in its part until Release.
int FileSave::Hold(const QByteArray& path, qint64 maxSize, qint64 readUpTo)
{
    m_parts.push_back(std::make_unique<Part>());
    const int number = int(m_parts.size()) - 1;
    Part& part = *m_parts.back();
    part.path = path;
    part.name = FileNameOf(path);
    const QString shown = DisplayName(part.name);
    // The leading dot covers ".", ".." and the temporary files made here. A zero byte would cut
    // the path short in the system calls.
    if (path.isEmpty() || path.contains('\0') || part.name.isEmpty() || part.name.startsWith('.')) {
        Fail(number, QCoreApplication::translate("chiplore::FileSave", "no such ordinary file"));
        return -1;
    }
    if (!Announce(SaveStep::Open, number))
        return -1;
    const QByteArray folder = FolderOf(path);
    int err = 0;
    // The later steps go by this descriptor and the bare name, so a folder renamed meanwhile does
    // not send the save elsewhere.
    part.dir = OpenFolder(folder.isEmpty() ? QByteArray(".") : folder, true, err);
    if (part.dir < 0) {
        Fail(number, ErrorWords(err));
        return -1;
    }
    const char* name = part.name.constData();
    // A save that replaced the file while this one waited for the lock
    // leaves the lock on a file that no longer has the name: open it anew.
    for (int attempt = 0;; ++attempt) {
        struct stat entry {};
        if (::fstatat(part.dir, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            Fail(number, errno == ENOENT ? QCoreApplication::translate("chiplore::FileSave",
                                                                       "no such ordinary file")
                                         : ErrorWords(errno));
            return -1;
        }
        // A rename onto the name would replace the link and leave its target as it was. O_NOFOLLOW
        // below catches a link that appears after this test.
        if (S_ISLNK(entry.st_mode)) {
            Fail(number, QCoreApplication::translate("chiplore::FileSave",
                                                     "%1 is a symbolic link: not changed")
                             .arg(shown));
            return -1;
        }
        if (!S_ISREG(entry.st_mode)) {
            Fail(number, QCoreApplication::translate("chiplore::FileSave", "not an ordinary file"));
            return -1;
        }
        // The user marked the file read-only; honoured even for root.
        if ((entry.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            Fail(number, QCoreApplication::translate("chiplore::FileSave", "permission denied"));
            return -1;
        }
        if (::faccessat(part.dir, name, W_OK, AT_EACCESS) != 0) {
            Fail(number, ErrorWords(errno));
            return -1;
        }
        // Opened for writing as well, since a write lock needs that. O_NONBLOCK keeps the call
        // from waiting should the name have become a device since it was looked at.
        part.fd = ::openat(part.dir, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (part.fd < 0) {
            Fail(number, errno == ELOOP
                             ? QCoreApplication::translate("chiplore::FileSave",
                                                           "%1 is a symbolic link: not changed")
                                   .arg(shown)
                             : ErrorWords(errno));
            return -1;
        }
        // The name may have passed to another file between the look and the open, so the type is
        // tested again on what was opened.
        struct stat opened {};
        if (::fstat(part.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            Fail(number, QCoreApplication::translate("chiplore::FileSave", "not an ordinary file"));
            return -1;
        }
        if (!Announce(SaveStep::Lock, number))
            return -1;
        // Both Locked and Unsupported go on from here.
        const LockResult locked = LockForSave(part.fd);
        if (locked == LockResult::Busy) {
            Fail(number, QCoreApplication::translate("chiplore::FileSave",
                                                     "another program is saving the file"));
            return -1;
        }
        if (locked == LockResult::Failed) {
            Fail(number, ErrorWords(errno));
            return -1;
        }
        struct stat now {};
        if (::fstatat(part.dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == opened.st_ino
            && now.st_dev == opened.st_dev)
            break;
        ::close(std::exchange(part.fd, -1));
        // Counted from 0, so eleven tries in all before the file is reported as changed.
        if (attempt == 10) {
            Fail(number, Changed());
            return -1;
        }
    }
    if (!StatusOf(part.fd, part.before)) {
        Fail(number, ErrorWords(errno));
        return -1;
    }
    if (!Announce(SaveStep::Read, number))
        return -1;
    qint64 wanted = part.before.size;
    if (readUpTo >= 0) {
        wanted = std::min(wanted, readUpTo);
    } else if (wanted > maxSize) {
        Fail(number,
             QCoreApplication::translate("chiplore::FileSave", "%1 is larger than %2 MiB: not read")
                 .arg(shown)
                 .arg(maxSize / (1024 * 1024)));
        return -1;
    }
    // One byte more than the status tells, to see a file that grew since.
    part.old.resize(wanted + (readUpTo >= 0 ? 0 : 1));
    const qint64 got = ReadAll(part.fd, part.old.data(), part.old.size());
    if (got < 0) {
        Fail(number, QCoreApplication::translate("chiplore::FileSave", "input/output error"));
        return -1;
    }
    part.old.resize(got);
    // For a file of 100 bytes the buffer has 101: reading 101 means it grew, 99 that it shrank.
    // Either way the bytes do not belong to the status taken before.
    if (readUpTo < 0 && got != part.before.size) {
        Fail(number, Changed());
        return -1;
    }
    return number;
}

// Registers a new file and returns its number, or -1. Only checks are made here, and nothing is
// written until Commit. The name is tested now for an early answer and again in CheckUnchanged.
int FileSave::Create(const QByteArray& path, const QByteArray& bytes)
{
    m_parts.push_back(std::make_unique<Part>());
    const int number = int(m_parts.size()) - 1;
    Part& part = *m_parts.back();
    part.path = path;
    part.name = FileNameOf(path);
    part.change = Change::Create;
    part.bytes = bytes;
    if (path.isEmpty() || path.contains('\0') || part.name.isEmpty()) {
        Fail(number, QCoreApplication::translate("chiplore::FileSave", "no such ordinary file"));
        return -1;
    }
    if (!Announce(SaveStep::Open, number))
        return -1;
    const QByteArray folder = FolderOf(path);
    int err = 0;
    part.dir = OpenFolder(folder.isEmpty() ? QByteArray(".") : folder, true, err);
    if (part.dir < 0) {
        Fail(number, ErrorWords(err));
        return -1;
    }
    // The entry itself is asked for, so a symbolic link that leads nowhere still counts as a name
    // in use.
    struct stat entry {};
    if (::fstatat(part.dir, part.name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        Fail(number,
             QCoreApplication::translate("chiplore::FileSave", "%1 exists already")
                 .arg(DisplayName(part.name)),
             Error::NameInUse);
        return -1;
    }
    if (::faccessat(part.dir, ".", W_OK, AT_EACCESS) != 0) {
        Fail(number, ErrorWords(errno));
        return -1;
    }
    return number;
}

// Notes bytes to write over a stretch of the file, which keeps its size: in 100 bytes, offset 90
// takes 10 bytes but not 11. A part holds one change, so a later Replace, Remove or WriteAt takes
// this one's place. The part number is not checked and must come from Hold.
bool FileSave::WriteAt(int part, qint64 offset, const QByteArray& bytes)
{
    Part& held = *m_parts[std::size_t(part)];
    if (offset < 0 || offset + bytes.size() > held.before.size)
        return Fail(part,
                    QCoreApplication::translate("chiplore::FileSave", "the file is too short"));
    held.change = Change::InPlace;
    held.offset = offset;
    held.bytes = bytes;
    return true;
}

// Notes the file's whole new content. It arrives by a rename, so another program that opens the
// name gets the old file or the new one, not a mixture.
void FileSave::Replace(int part, const QByteArray& bytes)
{
    Part& held = *m_parts[std::size_t(part)];
    held.change = Change::Replace;
    held.bytes = bytes;
}

void FileSave::Remove(int part)
{
    m_parts[std::size_t(part)]->change = Change::Remove;
}

// Takes effect only along with new content: a part with no change, or one to be removed, does not
// use it.
void FileSave::SetModified(int part, qint64 nanoseconds)
{
    m_parts[std::size_t(part)]->setModified = nanoseconds;
}

namespace {

// Leaves the access time alone and sets the time of modification: 1500000000 becomes 1 s and
// 500000000 ns. A negative value changes nothing. A refusal is passed over, as it does not touch
// the content.
void SetModifiedTime(int fd, qint64 nanoseconds)
{
    if (nanoseconds < 0)
        return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(nanoseconds / 1000000000);
    times[1].tv_nsec = long(nanoseconds % 1000000000);
    (void)::futimens(fd, times);
}

}  // namespace

// Makes the complete new copy while the named file stays untouched. Where this returns false with
// the copy still there, the Release in Commit removes it.
bool FileSave::PrepareReplacement(int number)
{
    Part& part = *m_parts[std::size_t(number)];
    if (!Announce(SaveStep::MakeTemporary, number))
        return false;
    // A new file gets the mode a new file gets; a replacement starts as
    // the user's alone until it has the old file's owner and mode.
    const int made = part.temporary.Create(part.dir, part.name, ".new",
                                           part.change == Change::Create ? 0666 : 0600);
    if (made != 0)
        return Fail(number, QCoreApplication::translate("chiplore::FileSave",
                                                        "a new copy cannot be made beside it: %1")
                                .arg(ErrorWords(made)));
    const int fd = part.temporary.fd();
    if (part.change == Change::Replace) {
        // The owner first: changing it may clear the set-id bits, which the
        // mode then puts back. Only root may give a file away.
        if ((part.before.owner != ::geteuid() || part.before.group != ::getegid())
            && ::fchown(fd, part.before.owner, part.before.group) != 0)
            (void)!::fchown(fd, uid_t(-1), part.before.group);
        // A file system that keeps no modes of its own (FAT, exFAT) may
        // refuse the change; its files all show the mode it gives them.
        (void)::fchmod(fd, mode_t(part.before.mode));
        if (const int err = CopyAttributes(part.fd, fd); err != 0) {
            part.temporary.Remove();
            return Fail(number,
                        QCoreApplication::translate("chiplore::FileSave",
                                                    "its extended attributes cannot be kept: %1")
                            .arg(ErrorWords(err)));
        }
        // The results of fchown and fchmod are not tested above; what counts is what the copy
        // shows now. One without the old owner, group and mode is dropped, and the old file stays
        // in place.
        FileStatus now;
        if (!StatusOf(fd, now) || now.owner != part.before.owner || now.group != part.before.group
            || now.mode != part.before.mode) {
            part.temporary.Remove();
            return Fail(number,
                        QCoreApplication::translate("chiplore::FileSave", "permission denied"));
        }
    }
    if (!Announce(SaveStep::WriteTemporary, number))
        return false;
    if (!WriteAll(fd, part.bytes, 0)) {
        // Removing the copy may change errno, so it is kept first.
        const int err = errno;
        part.temporary.Remove();
        return Fail(number, ErrorWords(err));
    }
    if (!Announce(SaveStep::SyncTemporary, number))
        return false;
    // The content has to reach the disk before the rename: otherwise a power cut could leave the
    // name on an empty or partial file.
    if (::fdatasync(fd) != 0) {
        const int err = errno;
        part.temporary.Remove();
        return Fail(number, QCoreApplication::translate("chiplore::FileSave",
                                                        "the new copy did not reach the disk: %1")
                                .arg(ErrorWords(err)));
    }
    // Done after the writing, since a write sets the time anew.
    SetModifiedTime(fd, part.setModified);
    return true;
}

// The last look before a named file is touched. A new file's name must still be free; for other
// changes the open file's status, the file the name leads to and the bytes read must be as Hold
// found them.
bool FileSave::CheckUnchanged(int number)
{
    Part& part = *m_parts[std::size_t(number)];
    if (!Announce(SaveStep::Check, number))
        return false;
    const char* name = part.name.constData();
    struct stat entry {};
    if (part.change == Change::Create) {
        if (::fstatat(part.dir, name, &entry, AT_SYMLINK_NOFOLLOW) == 0)
            return Fail(number,
                        QCoreApplication::translate("chiplore::FileSave", "%1 exists already")
                            .arg(DisplayName(part.name)),
                        Error::NameInUse);
        return true;
    }
    FileStatus now;
    if (!StatusOf(part.fd, now) || !now.SameContentStatus(part.before))
        return Fail(number, Changed());
    if (::fstatat(part.dir, name, &entry, AT_SYMLINK_NOFOLLOW) != 0
        || quint64(entry.st_ino) != part.before.inode || !S_ISREG(entry.st_mode))
        return Fail(number, Changed());
    // A file system whose times are coarse (FAT keeps 2 s) may show no
    // change in the status: the bytes read are read again.
    QByteArray again(part.old.size(), Qt::Uninitialized);
    // Only the bytes that Hold read are compared, which with readUpTo may be just the start of the
    // file.
    if (ReadAll(part.fd, again.data(), again.size()) != part.old.size() || again != part.old)
        return Fail(number, Changed());
    return true;
}

// Goes through the committed parts numbered below upTo, writes old bytes back over in-place writes
// and unlinks new files. Replaced and removed files have no way back here, which is why
// CommitParts leaves those changes to the end.
void FileSave::TakeBack(int upTo)
{
    for (int i = 0; i < upTo && i < int(m_parts.size()); ++i) {
        Part& part = *m_parts[std::size_t(i)];
        if (!part.committed)
            continue;
        if (part.change == Change::InPlace) {
            const QByteArray old = part.old.mid(part.offset, part.bytes.size());
            if (WriteAll(part.fd, old, part.offset))
                ::fdatasync(part.fd);
            part.committed = false;
        } else if (part.change == Change::Create) {
            // Unlinked only while the name leads to the file made here, at the size written:
            // another program may have put its own there since.
            struct stat entry {};
            if (::fstatat(part.dir, part.name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0
                && quint64(entry.st_ino) == part.after.inode
                && qint64(entry.st_size) == part.bytes.size()) {
                ::unlinkat(part.dir, part.name.constData(), 0);
                ::fsync(part.dir);
            }
            part.committed = false;
        }
    }
}

bool FileSave::Commit(SaveRecorder* recorder)
{
    // A save that failed lets its files go at once: its new copies are
    // removed and its locks released, not only when it is destroyed.
    if (CommitParts(recorder))
        return true;
    Release();
    return false;
}

// Works in rounds, each finished for all parts before the next: new copies, checks, the recorder,
// then the changes. A failure in the first three rounds leaves the named files as they were.
bool FileSave::CommitParts(SaveRecorder* recorder)
{
    if (m_failed >= 0)
        return false;
    for (int i = 0; i < int(m_parts.size()); ++i) {
        const Change change = m_parts[std::size_t(i)]->change;
        if ((change == Change::Replace || change == Change::Create) && !PrepareReplacement(i))
            return false;
    }
    for (int i = 0; i < int(m_parts.size()); ++i) {
        if (m_parts[std::size_t(i)]->change != Change::None && !CheckUnchanged(i))
            return false;
    }
    // The recorder is asked when all is ready and nothing named has changed, so it can still
    // refuse the save. The step is announced for part 0, which an empty save does not have.
    if (recorder) {
        if (!m_parts.empty() && !Announce(SaveStep::Record, 0))
            return false;
        QString why;
        if (!recorder->BeforeSave(*this, why))
            return Fail(0, why);
    }
    // In-place writes first, then new files, then replacements: every one
    // but a replacement can be taken back should a later one fail.
    std::vector<int> order;
    // With part 0 a replacement, part 1 an in-place write and part 2 a new file, the order is 1,
    // 2, 0. Parts of one kind keep the order in which they were added.
    for (Change change : {Change::InPlace, Change::Create, Change::Replace, Change::Remove}) {
        for (int i = 0; i < int(m_parts.size()); ++i) {
            if (m_parts[std::size_t(i)]->change == change)
                order.push_back(i);
        }
    }
    for (std::size_t at = 0; at < order.size(); ++at) {
        const int i = order[at];
        Part& part = *m_parts[std::size_t(i)];
        // TakeBack goes by part numbers and not by this order, so it gets the count of all parts
        // and picks out those marked committed.
        auto failHere = [&](const QString& why, Error error = Error::Other) {
            Fail(i, why, error);
            TakeBack(int(m_parts.size()));
            return false;
        };
        if (part.change == Change::InPlace) {
            if (!Announce(SaveStep::WriteInPlace, i))
                return failHere(m_reason);
            part.committed = true;  // a write that failed half way is taken back too
            if (!WriteAll(part.fd, part.bytes, part.offset))
                return failHere(
                    QCoreApplication::translate("chiplore::FileSave", "the write failed: %1")
                        .arg(ErrorWords(errno)));
            if (!Announce(SaveStep::SyncInPlace, i))
                return failHere(m_reason);
            if (::fdatasync(part.fd) != 0)
                return failHere(QCoreApplication::translate("chiplore::FileSave",
                                                            "the write did not reach the disk: %1")
                                    .arg(ErrorWords(errno)));
            SetModifiedTime(part.fd, part.setModified);
        } else if (part.change == Change::Create) {
            if (!Announce(SaveStep::Link, i))
                return failHere(m_reason);
            const FsError linked = m_fs.RenameEntryAt(part.dir, part.temporary.name().constData(),
                                                      part.dir, part.name.constData());
            // The name was free in CheckUnchanged but may have been taken since.
            if (linked == FsError::Exists)
                return failHere(
                    QCoreApplication::translate("chiplore::FileSave", "%1 exists already")
                        .arg(DisplayName(part.name)),
                    Error::NameInUse);
            if (linked != FsError::None)
                return failHere(FsErrorText(linked));
            // Read before Keep closes the descriptor. TakeBack needs this inode to know the file
            // again.
            StatusOf(part.temporary.fd(), part.after);
            part.temporary.Keep();
            part.committed = true;
            if (!Announce(SaveStep::SyncFolder, i))
                return failHere(m_reason);
            ::fsync(part.dir);
        } else if (part.change == Change::Replace) {
            if (!Announce(SaveStep::Rename, i))
                return failHere(m_reason);
            // The name passes to the new copy in one step. part.fd stays open on the old file,
            // with any lock it has, until Release.
            if (::renameat(part.dir, part.temporary.name().constData(), part.dir,
                           part.name.constData())
                != 0)
                return failHere(
                    QCoreApplication::translate("chiplore::FileSave",
                                                "the new copy could not take its place: %1")
                        .arg(ErrorWords(errno)));
            const int fd = part.temporary.fd();
            StatusOf(fd, part.after);
            part.temporary.Keep();
            part.committed = true;
            if (!Announce(SaveStep::SyncFolder, i))
                return failHere(m_reason);
            ::fsync(part.dir);
        } else if (part.change == Change::Remove) {
            if (!Announce(SaveStep::Rename, i))
                return failHere(m_reason);
            if (::unlinkat(part.dir, part.name.constData(), 0) != 0)
                return failHere(ErrorWords(errno));
            part.committed = true;
            ::fsync(part.dir);
            continue;
        }
        // Taken after the write and the setting of the time, so that it shows both. New files and
        // replacements had theirs read above, while their descriptor was open.
        if (part.change == Change::InPlace)
            StatusOf(part.fd, part.after);
    }
    // Reached only when every part succeeded, and called before Release, while the held files are
    // still open.
    if (recorder)
        recorder->AfterSave(*this);
    Release();
    return true;
}

// May run more than once: a copy that was kept is no longer the temporary's to remove, and each
// descriptor becomes -1 as it is closed. Closing part.fd also gives up the lock, which belongs to
// that open file.
void FileSave::Release()
{
    for (auto& part : m_parts) {
        part->temporary.Remove();
        if (part->fd >= 0)
            ::close(std::exchange(part->fd, -1));
        if (part->dir >= 0)
            ::close(std::exchange(part->dir, -1));
    }
}

}  // namespace chiplore
