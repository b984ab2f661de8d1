#include "common/filesystem.h"

#include "common/paths.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace chiplore {

namespace {

FsError ErrorFromErrno(int err)
{
    switch (err) {
    case 0: return FsError::None;
    case ENOENT:
    case ENOTDIR: return FsError::NotFound;
    case EEXIST:
    case ENOTEMPTY: return FsError::Exists;
    case EACCES:
    case EPERM: return FsError::AccessDenied;
    case ENAMETOOLONG: return FsError::NameTooLong;
    case EROFS: return FsError::ReadOnlyFileSystem;
    case ENOSPC:
    case EDQUOT: return FsError::NoSpace;
    case EIO: return FsError::Io;
    default: return FsError::Other;
    }
}

// A path made ready for one call relative to a folder: a path the kernel
// takes whole goes as it is (relative to the working directory); a longer
// one is split at its last separator and its folder opened one stretch of
// components at a time, each stretch shorter than PATH_MAX, so a file
// whose full path passes PATH_MAX is reached like any other.
//
// While a FolderScope lives on the thread, a file in one of the folders met
// last is reached relative to that folder's descriptor, which the scope
// keeps open: the kernel does not walk the folder's path again for each
// call. A list sorted by title takes its files from many folders in turn,
// so the scope keeps the last few dozen folders, not only the last one.
struct ScopedFolder {
    QByteArray folder;  // the folder's path, with its trailing separator
    int fd = -1;        // O_PATH descriptor of it
    quint64 used = 0;   // when it was used last (a count of uses)
};
struct ScopedFolders {
    static constexpr std::size_t Capacity = 64;
    int depth = 0;  // FolderScopes alive on this thread
    std::vector<ScopedFolder> open;
    std::size_t last = 0;  // the entry used last
    quint64 uses = 0;

    // The descriptor of the folder, opened now unless it is kept; -1 when
    // it cannot be opened.
    int Find(QByteArrayView folder)
    {
        ++uses;
        if (last < open.size() && open[last].folder == folder) {
            open[last].used = uses;
            return open[last].fd;
        }
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (open[i].folder == folder) {
                last = i;
                open[i].used = uses;
                return open[i].fd;
            }
        }
        const int fd = ::open(folder.toByteArray().constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        std::size_t slot = open.size();
        if (slot >= Capacity) {
            slot = 0;
            for (std::size_t i = 1; i < open.size(); ++i) {
                if (open[i].used < open[slot].used)
                    slot = i;
            }
            ::close(open[slot].fd);
        } else {
            open.emplace_back();
        }
        open[slot].folder = folder.toByteArray();
        open[slot].fd = fd;
        open[slot].used = uses;
        last = slot;
        return fd;
    }

    void CloseAll()
    {
        for (const ScopedFolder& entry : open)
            ::close(entry.fd);
        open.clear();
        last = 0;
    }
};
thread_local ScopedFolders t_scoped;

class PathAt {
public:
    explicit PathAt(const QByteArray& path)
    {
        if (path.isEmpty() || path.contains('\0')) {
            m_error = ENOENT;
            return;
        }
        if (path.size() < PATH_MAX) {
            m_name = path.constData();
            if (t_scoped.depth > 0)
                UseScopedFolder(path);
            return;
        }
        qsizetype end = path.size();
        while (end > 1 && path[end - 1] == '/')
            --end;  // "folder/" names the folder itself
        const qsizetype slash = path.lastIndexOf('/', end - 1);
        m_leaf = path.mid(slash + 1, end - slash - 1);
        m_name = m_leaf.constData();
        m_dir = OpenFolderPath(path.left(slash + 1), O_PATH, m_error);
    }
    ~PathAt()
    {
        if (m_dir >= 0 && m_ownsDir)
            ::close(m_dir);
    }
    PathAt(const PathAt&) = delete;
    PathAt& operator=(const PathAt&) = delete;

    // False when the folder could not be opened (error() says why) or the
    // path names no file.
    bool usable() const { return m_error == 0; }
    int error() const { return m_error; }
    int dir() const { return m_dir >= 0 ? m_dir : AT_FDCWD; }
    const char* name() const { return m_name; }

    // Opens a folder of any path length with the given extra flags
    // (O_PATH, or 0 for one to read); -1 with err set on failure.
    static int OpenFolderPath(const QByteArray& folder, int flags, int& err)
    {
        const int mode = O_DIRECTORY | O_CLOEXEC | flags;
        if (folder.isEmpty() || folder.contains('\0')) {
            err = ENOENT;
            return -1;
        }
        if (folder.size() < PATH_MAX) {
            const int fd = ::open(folder.constData(), mode);
            err = fd < 0 ? errno : 0;
            return fd;
        }
        int dir = folder.startsWith('/') ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                         : ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        qsizetype at = 0;
        while (at < folder.size() && folder[at] == '/')
            ++at;
        while (dir >= 0 && at < folder.size()) {
            // The longest stretch of whole components that the kernel takes.
            qsizetype end = std::min<qsizetype>(folder.size(), at + PATH_MAX - 1);
            if (end < folder.size()) {
                const qsizetype cut = folder.lastIndexOf('/', end - 1);
                end = cut > at ? cut : end;
            }
            qsizetype after = end;
            while (after < folder.size() && folder[after] == '/')
                ++after;
            const bool last = after >= folder.size();
            const QByteArray stretch = folder.mid(at, end - at);
            const int next = ::openat(dir, stretch.constData(),
                                      last ? mode : (O_PATH | O_DIRECTORY | O_CLOEXEC));
            const int nextErr = errno;
            ::close(dir);
            dir = next;
            if (dir < 0)
                err = nextErr;
            at = after;
        }
        if (dir >= 0)
            err = 0;
        return dir;
    }

private:
    void UseScopedFolder(const QByteArray& path)
    {
        const char* data = path.constData();
        const void* last = ::memrchr(data, '/', std::size_t(path.size()));
        if (!last)
            return;
        const qsizetype end = static_cast<const char*>(last) - data + 1;
        if (end == path.size())
            return;  // a folder itself
        const int fd = t_scoped.Find(QByteArrayView(data, end));
        if (fd < 0)
            return;  // the call itself says what is wrong
        m_dir = fd;
        m_ownsDir = false;
        m_name = data + end;
    }

    QByteArray m_leaf;
    const char* m_name = "";
    int m_dir = -1;
    bool m_ownsDir = true;
    int m_error = 0;
};

// Whether the name after the last separator (one trailing separator dropped
// first) begins with a dot, as FileNameOf(path) would, without making it.
bool IsHiddenName(const QByteArray& path)
{
    const char* text = path.constData();
    qsizetype end = path.size();
    if (end > 0 && text[end - 1] == '/')
        --end;
    qsizetype start = end;
    while (start > 0 && text[start - 1] != '/')
        --start;
    return start < end && text[start] == '.';
}

bool IsAsciiName(const QByteArray& name)
{
    for (char ch : name) {
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    }
    return true;
}

// Whether the bytes are UTF-8 that decodes and encodes back to themselves.
bool IsTextName(const QByteArray& name)
{
    return IsAsciiName(name) || QFile::encodeName(QFile::decodeName(name)) == name;
}

char FlipAsciiCase(char ch)
{
    if (ch >= 'a' && ch <= 'z')
        return char(ch - 'a' + 'A');
    if (ch >= 'A' && ch <= 'Z')
        return char(ch - 'A' + 'a');
    return ch;
}

// The name with every letter in the other case; a name that is not text
// has only its ASCII letters flipped (for ASCII that is the same), without
// a conversion. Empty when there is no letter.
QByteArray CaseFlipped(const QByteArray& name)
{
    if (IsAsciiName(name) || !IsTextName(name)) {
        QByteArray flipped = name;
        bool hasLetters = false;
        for (char& ch : flipped) {
            const char other = FlipAsciiCase(ch);
            hasLetters = hasLetters || other != ch;
            ch = other;
        }
        return hasLetters ? flipped : QByteArray();
    }
    QString flipped = QFile::decodeName(name);
    bool hasLetters = false;
    for (QChar& ch : flipped) {
        if (ch.isLower()) {
            ch = ch.toUpper();
            hasLetters = true;
        } else if (ch.isUpper()) {
            ch = ch.toLower();
            hasLetters = true;
        }
    }
    return hasLetters ? QFile::encodeName(flipped) : QByteArray();
}

// Whether two names differ at most in letter case: as text where both are
// text, in their ASCII letters otherwise.
bool SameNameIgnoringCase(const QByteArray& a, const QByteArray& b)
{
    if (!(IsAsciiName(a) && IsAsciiName(b)) && IsTextName(a) && IsTextName(b))
        return QFile::decodeName(a).compare(QFile::decodeName(b), Qt::CaseInsensitive) == 0;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && FlipAsciiCase(a[i]) != b[i])
            return false;
    }
    return true;
}

void IdentityFrom(const struct statx& st, EntryIdentity& id)
{
    id.device = (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
    id.inode = st.stx_ino;
    id.born = (st.stx_mask & STATX_BTIME)
                  ? qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec
                  : 0;
    id.size = (st.stx_mask & STATX_SIZE) ? qint64(st.stx_size) : -1;
    id.modified = (st.stx_mask & STATX_MTIME)
                      ? qint64(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec
                      : 0;
}

class PosixFile final : public FileHandle {
public:
    // id: the file's identity, as the open's own check read it.
    PosixFile(int fd, const EntryIdentity& id) : m_fd(fd), m_id(id) {}
    ~PosixFile() override { Close(); }

    qint64 ReadAt(qint64 offset, char* buffer, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n =
                ::pread(m_fd, buffer + done, size_t(size - done), off_t(offset + done));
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

    qint64 WriteAt(qint64 offset, const char* buffer, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n =
                ::pwrite(m_fd, buffer + done, size_t(size - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return done > 0 ? done : -1;
            done += n;
        }
        return done;
    }

    bool Sync() override { return m_fd >= 0 && ::fsync(m_fd) == 0; }

    bool Identify(EntryIdentity& id) override
    {
        if (m_fd < 0)
            return false;
        id = m_id;
        return true;
    }

    qint64 Size() override
    {
        struct stat st {};
        return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : -1;
    }

    bool Close() override
    {
        if (m_fd < 0)
            return true;
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
    EntryIdentity m_id;
};

bool StatPath(const QByteArray& path, struct stat& st, int& err)
{
    const PathAt at(path);
    if (!at.usable()) {
        err = at.error();
        return false;
    }
    if (::fstatat(at.dir(), at.name(), &st, 0) != 0) {
        err = errno;
        return false;
    }
    err = 0;
    return true;
}

// On a file system that ignores letter case the name on disk may differ from
// the one asked for. Only when the name with its letter case flipped exists
// too may the name be an alias; then the folder's own entries decide: the
// name itself when an entry holds it exactly, otherwise the entry that
// differs from it in letter case alone.
QByteArray NameOnDisk(const QByteArray& path)
{
    QByteArray name = FileNameOf(path);
    const QByteArray flipped = CaseFlipped(name);
    if (flipped.isEmpty())
        return name;
    struct stat other {};
    int err = 0;
    if (!StatPath(FolderOf(path) + flipped, other, err))
        return name;  // letter case counts here

    QByteArray folder = FolderOf(path);
    if (folder.isEmpty())
        folder = ".";
    int err2 = 0;
    const int fd = PathAt::OpenFolderPath(folder, 0, err2);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return name;
    }
    QByteArray alias;
    bool exact = false;
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* candidate = entry->d_name;
        if (name == candidate) {
            exact = true;
            break;
        }
        if (alias.isEmpty() && SameNameIgnoringCase(name, QByteArray(candidate)))
            alias = candidate;
    }
    ::closedir(dir);
    return exact || alias.isEmpty() ? name : alias;
}

bool NoReplaceRenameMissing(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

bool LinksMissing(int err)
{
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK;
}

// Whether the name still holds the empty placeholder this program made.
bool IsOurPlaceholder(int dir, const char* name, const struct stat& made)
{
    struct stat now {};
    return ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode)
           && now.st_size == 0 && now.st_ino == made.st_ino && now.st_dev == made.st_dev;
}

// The third way: reserve the target with an empty file only this call can
// have made, then rename over it. Nothing but that placeholder is ever
// replaced: it is checked again just before the rename.
FsError RenameOverPlaceholder(int fromDir, const char* from, int toDir, const char* to)
{
    const int fd = ::openat(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return ErrorFromErrno(errno);
    struct stat made {};
    const bool known = ::fstat(fd, &made) == 0;
    // Closed before the rename: some FUSE file systems keep a file that is
    // open when it is renamed over under a hidden name.
    ::close(fd);
    if (!known) {
        ::unlinkat(toDir, to, 0);
        return FsError::Io;
    }
    if (!IsOurPlaceholder(toDir, to, made))
        return FsError::Exists;  // something else took the name; leave it
    if (::renameat(fromDir, from, toDir, to) == 0)
        return FsError::None;
    const int err = errno;
    if (IsOurPlaceholder(toDir, to, made))
        ::unlinkat(toDir, to, 0);
    return ErrorFromErrno(err);
}

// A name for a file in its own folder while it changes letter case: as much
// of its name as leaves room for a marker within the longest name the file
// system takes, then the marker. The name is cut before a UTF-8 sequence,
// never inside one.
QByteArray TemporaryName(const QByteArray& path, int attempt)
{
    const QByteArray marker =
        ".chiplore-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(attempt) + ".tmp";
    const qsizetype room = NAME_MAX - marker.size();
    QByteArray stem = FileNameOf(path);
    if (stem.size() > room) {
        stem.truncate(room);
        while (!stem.isEmpty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
            stem.chop(1);
        if (!stem.isEmpty() && static_cast<unsigned char>(stem.back()) >= 0xC0)
            stem.chop(1);
    }
    return FolderOf(path) + stem + marker;
}

}  // namespace

FolderScope::FolderScope()
{
    ++t_scoped.depth;
}

FolderScope::~FolderScope()
{
    if (--t_scoped.depth == 0)
        t_scoped.CloseAll();
}

FileHandle::~FileHandle() = default;

bool FileHandle::Identify(EntryIdentity&)
{
    return false;
}

qint64 FileHandle::Size()
{
    return -1;
}

FileSystem::~FileSystem() = default;

bool FileSystem::IsOrdinaryFile(const QByteArray& path)
{
    if (IsHiddenName(path))
        return false;
    struct stat st {};
    int err = 0;
    return StatPath(path, st, err) && S_ISREG(st.st_mode);
}

FileLookup FileSystem::FindOrdinaryFile(const QByteArray& path)
{
    FileLookup result;
    if (IsHiddenName(path))
        return result;
    struct stat st {};
    int err = 0;
    if (!StatPath(path, st, err)) {
        result.failed = !(err == ENOENT || err == ENOTDIR);
        return result;
    }
    if (S_ISREG(st.st_mode))
        result.name = NameOnDisk(path);
    return result;
}

std::unique_ptr<FileHandle> FileSystem::Open(const QByteArray& path, Access access, FsError* error)
{
    FsError dummy = FsError::None;
    FsError& err = error ? *error : dummy;
    if (IsHiddenName(path)) {
        err = FsError::NotFound;
        return nullptr;
    }
    const PathAt at(path);
    if (!at.usable()) {
        err = ErrorFromErrno(at.error());
        return nullptr;
    }
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= access == Access::Read ? O_RDONLY : O_RDWR;
    const int fd = ::openat(at.dir(), at.name(), flags);
    if (fd < 0) {
        err = ErrorFromErrno(errno);
        return nullptr;
    }
    // One call checks what was opened and tells which file it is.
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH,
                STATX_TYPE | STATX_MODE | STATX_INO | STATX_BTIME | STATX_SIZE | STATX_MTIME, &st)
        != 0) {
        err = ErrorFromErrno(errno);
        ::close(fd);
        return nullptr;
    }
    EntryIdentity id;
    IdentityFrom(st, id);
    auto file = std::make_unique<PosixFile>(fd, id);
    if (!S_ISREG(st.stx_mode)) {
        err = FsError::NotOrdinaryFile;
        return nullptr;
    }
    if (access == Access::ReadWrite && (st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // The user marked the file read-only; honour that even for root.
        err = FsError::AccessDenied;
        return nullptr;
    }
    err = FsError::None;
    return file;
}

FsError FileSystem::RenameEntry(const QByteArray& from, const QByteArray& to)
{
    const PathAt source(from);
    if (!source.usable())
        return ErrorFromErrno(source.error());
    const PathAt target(to);
    if (!target.usable())
        return ErrorFromErrno(target.error());
    return RenameEntryAt(source.dir(), source.name(), target.dir(), target.name());
}

FsError FileSystem::RenameEntryAt(int fromDir, const char* from, int toDir, const char* to)
{
    const int err = RenameNoReplaceCall(fromDir, from, toDir, to);
    if (err == 0)
        return FsError::None;
    if (!NoReplaceRenameMissing(err))
        return ErrorFromErrno(err);
    // A file system without the no-replace rename: a hard link cannot
    // replace anything either.
    const int linkErr = LinkCall(fromDir, from, toDir, to);
    if (linkErr == 0) {
        if (::unlinkat(fromDir, from, 0) != 0) {
            const int unlinkErr = errno;
            ::unlinkat(toDir, to, 0);
            return ErrorFromErrno(unlinkErr);
        }
        return FsError::None;
    }
    if (!LinksMissing(linkErr))
        return ErrorFromErrno(linkErr);
    return RenameOverPlaceholder(fromDir, from, toDir, to);
}

FsError FileSystem::BeforeSaveStep(chiplore::SaveStep, const QByteArray&)
{
    return FsError::None;
}

qint64 FileSystem::WriteCall(int fd, const char* data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done > 0 ? done : -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int FileSystem::RenameNoReplaceCall(int fromDir, const char* from, int toDir, const char* to)
{
    return ::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int FileSystem::LinkCall(int fromDir, const char* from, int toDir, const char* to)
{
    return ::linkat(fromDir, from, toDir, to, 0) == 0 ? 0 : errno;
}

FsError FileSystem::RenameFile(const QByteArray& from, const QByteArray& to)
{
    const FsError direct = RenameEntry(from, to);
    if (direct != FsError::Exists || FolderOf(from) != FolderOf(to)
        || !SameNameIgnoringCase(FileNameOf(from), FileNameOf(to)))
        return direct;
    const FileLookup source = FindOrdinaryFile(from);
    const FileLookup target = FindOrdinaryFile(to);
    if (source.name.isEmpty() || source.name != target.name)
        return direct;  // another file holds the name

    // The target is the file itself under another letter case.
    QByteArray temporary;
    FsError step = FsError::Exists;
    for (int attempt = 0; attempt < 100 && step == FsError::Exists; ++attempt) {
        temporary = TemporaryName(from, attempt);
        step = RenameEntry(from, temporary);
    }
    if (step != FsError::None)
        return step;
    const FsError final = RenameEntry(temporary, to);
    if (final == FsError::None)
        return FsError::None;
    RenameEntry(temporary, from);
    return final;
}

namespace {

qint64 WallClockNs()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The file systems whose folders take the kernel's own clock as their
// change time at every change of their entries.
bool KeepsChangeTimes(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (quint32(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x9123683E:  // btrfs
    case 0x58465342:  // xfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
        return true;
    default: return false;
    }
}

// Fills the folder's identity, change time and write refusal from its open
// descriptor.
bool DescribeFolder(int fd, FolderInfo& info)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    info.device = quint64(st.st_dev);
    info.inode = quint64(st.st_ino);
    info.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    info.keepsChangeTimes = KeepsChangeTimes(fd);
    // Whether a rename in the folder would be refused: a read-only file
    // system, or no write permission on the folder.
    info.writeRefusal =
        ::faccessat(fd, ".", W_OK, AT_EACCESS) == 0 ? FsError::None : ErrorFromErrno(errno);
    return true;
}

// Opens a folder (an empty path is the working directory) and describes it
// before anything else is read of it, so that a change made while it is
// read moves its change time on from the one described. -1 when it cannot
// be opened or described.
int OpenDescribedFolder(const QByteArray& folder, FolderInfo& info)
{
    const QByteArray path = folder.isEmpty() ? QByteArray(".") : folder;
    info.lookedAt = WallClockNs();
    int openErr = 0;
    const int fd = PathAt::OpenFolderPath(path, O_RDONLY, openErr);
    if (fd >= 0 && !DescribeFolder(fd, info)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool FileSystem::LookAtFolder(const QByteArray& folder, FolderInfo& info)
{
    const int fd = OpenDescribedFolder(folder, info);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool FileSystem::ReadFolder(const QByteArray& folder, FolderInfo& info,
                            const std::function<void(QByteArrayView name)>& onName)
{
    const int fd = OpenDescribedFolder(folder, info);
    if (fd < 0)
        return false;
    FolderReading reading(fd, info);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const QByteArrayView view(name);
        reading.Note(view);
        onName(view);
    }
    reading.End(::dirfd(dir), info);
    ::closedir(dir);
    return true;
}

FolderReading::FolderReading(int fd, FolderInfo& info)
{
    const long nameMax = ::fpathconf(fd, _PC_NAME_MAX);
    info.nameMax = nameMax > 0 ? nameMax : NAME_MAX;
    info.ignoresCase = false;
}

bool FolderReading::Describe(int fd, FolderInfo& info)
{
    info.lookedAt = WallClockNs();
    return DescribeFolder(fd, info);
}

void FolderReading::Note(QByteArrayView name)
{
    // Whether the folder ignores letter case, told by its own entries: a
    // listed name with a letter, spelt in the other case, is found although
    // no entry holds that spelling. (Inode numbers cannot tell: FUSE gives
    // each spelling of one file an inode of its own.)
    if (m_probe.isEmpty()) {
        for (char ch : name) {
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
                m_probe = name.toByteArray();
                m_flipped = m_probe;
                for (char& c : m_flipped)
                    c = FlipAsciiCase(c);
                break;
            }
        }
    } else if (!m_flippedListed && name == m_flipped) {
        m_flippedListed = true;
    }
}

void FolderReading::End(int fd, FolderInfo& info)
{
    if (!m_probe.isEmpty() && !m_flippedListed) {
        struct stat other {};
        info.ignoresCase = ::fstatat(fd, m_flipped.constData(), &other, AT_SYMLINK_NOFOLLOW) == 0;
    }
}

bool FileSystem::ListFolder(const QByteArray& folder, bool followLink,
                            const std::function<void(QByteArrayView name, bool isFolder)>& onEntry)
{
    if (folder.isEmpty() || folder.contains('\0'))
        return false;
    const int fd = ::open(folder.constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder =
                ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        onEntry(QByteArrayView(name), isFolder);
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

bool FileSystem::EntryId(const QByteArray& path, EntryIdentity& id, bool followLinks)
{
    struct statx st {};
    const PathAt at(path);
    if (!at.usable()
        || ::statx(at.dir(), at.name(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW,
                   STATX_INO | STATX_BTIME | STATX_SIZE | STATX_MTIME, &st)
               != 0)
        return false;
    IdentityFrom(st, id);
    return true;
}

int FileSystem::KindOf(const QByteArray& path, Kind& kind)
{
    struct stat st {};
    int err = 0;
    if (!StatPath(path, st, err))
        return err;
    kind = S_ISDIR(st.st_mode)   ? Kind::Folder
           : S_ISREG(st.st_mode) ? Kind::RegularFile
                                 : Kind::Other;
    return 0;
}

qint64 FileSystem::NameMax(const QByteArray& folder)
{
    const QByteArray path = folder.isEmpty() ? QByteArray(".") : folder;
    int err = 0;
    const int fd = PathAt::OpenFolderPath(path, O_PATH, err);
    const long value = fd >= 0 ? ::fpathconf(fd, _PC_NAME_MAX) : -1;
    if (fd >= 0)
        ::close(fd);
    return value > 0 ? value : NAME_MAX;
}

quint64 HeadFingerprint(const char* bytes, qsizetype size)
{
    quint64 hash = 14695981039346656037ull;
    for (qsizetype i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 1099511628211ull;
    }
    return hash ? hash : 1;
}

FsError FileSystem::RemoveFile(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : path.left(slash + 1);
    const QByteArray name = path.mid(slash + 1);
    if (name.isEmpty() || name.contains('\0'))
        return FsError::NotFound;
    int err = 0;
    const int dir = OpenFolder(folder, true, err);
    if (dir < 0)
        return ErrorFromErrno(err);
    struct stat st {};
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EISDIR;
    else if (::unlinkat(dir, name.constData(), 0) != 0)
        err = errno;
    if (err == 0 && ::fsync(dir) != 0 && errno != EINVAL)
        err = errno;
    ::close(dir);
    return err == EISDIR ? FsError::NotOrdinaryFile : ErrorFromErrno(err);
}

int OpenFolder(const QByteArray& folder, bool forReading, int& err)
{
    return PathAt::OpenFolderPath(folder, forReading ? O_RDONLY : O_PATH, err);
}

FileSystem& RealFileSystem()
{
    static FileSystem instance;
    return instance;
}

FsError FsErrorFromErrno(int err)
{
    return ErrorFromErrno(err);
}

const char* FsErrorName(FsError error)
{
    switch (error) {
    case FsError::None: return QT_TRANSLATE_NOOP("chiplore::FsError", "none");
    case FsError::NotFound: return QT_TRANSLATE_NOOP("chiplore::FsError", "not found");
    case FsError::Exists: return QT_TRANSLATE_NOOP("chiplore::FsError", "exists");
    case FsError::AccessDenied: return QT_TRANSLATE_NOOP("chiplore::FsError", "permission denied");
    case FsError::NameTooLong: return QT_TRANSLATE_NOOP("chiplore::FsError", "name too long");
    case FsError::ReadOnlyFileSystem:
        return QT_TRANSLATE_NOOP("chiplore::FsError", "read-only file system");
    case FsError::NoSpace: return QT_TRANSLATE_NOOP("chiplore::FsError", "no space left");
    case FsError::NotOrdinaryFile:
        return QT_TRANSLATE_NOOP("chiplore::FsError", "not an ordinary file");
    case FsError::Io: return QT_TRANSLATE_NOOP("chiplore::FsError", "input/output error");
    case FsError::Other: return QT_TRANSLATE_NOOP("chiplore::FsError", "other error");
    }
    return QT_TRANSLATE_NOOP("chiplore::FsError", "unknown");
}

QString FsErrorText(FsError error)
{
    return QCoreApplication::translate("chiplore::FsError", FsErrorName(error));
}

}  // namespace chiplore
