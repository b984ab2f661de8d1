#include "common/filesystem.h"

#include "common/paths.h"

#include <QFile>

#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QByteArray NativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// A path in the file system's encoding, for one call into the kernel. The
// usual path, short and all ASCII, is converted on the stack without an
// allocation; any other goes through QFile::encodeName, which gives the
// same bytes for ASCII.
class NativeName {
public:
    explicit NativeName(const QString& path)
    {
        const qsizetype length = path.size();
        if (length < qsizetype(sizeof m_small)) {
            if (QtPrivate::isAscii(path)) {
                const char16_t* in = reinterpret_cast<const char16_t*>(path.constData());
                for (qsizetype i = 0; i < length; ++i)
                    m_small[i] = char(in[i]);
                m_small[length] = '\0';
                m_data = m_small;
                m_size = length;
                return;
            }
        }
        m_large = QFile::encodeName(path);
        m_data = m_large.constData();
        m_size = m_large.size();
    }
    NativeName(const NativeName&) = delete;
    NativeName& operator=(const NativeName&) = delete;

    const char* c_str() const { return m_data; }
    // False for an empty path and for one with a NUL inside, which the
    // kernel would cut short: such a path names no file.
    bool usable() const { return m_size > 0 && std::memchr(m_data, '\0', std::size_t(m_size)) == nullptr; }

private:
    char m_small[512];
    QByteArray m_large;
    const char* m_data = nullptr;
    qsizetype m_size = 0;
};

// Whether the name after the last separator (one trailing separator dropped
// first) begins with a dot, as FileNameOf(path) would, without making it.
bool IsHiddenName(const QString& path)
{
    const QChar* text = path.constData();
    qsizetype end = path.size();
    if (end > 0 && text[end - 1] == PathSeparator)
        --end;
    qsizetype start = end;
    while (start > 0 && text[start - 1] != PathSeparator)
        --start;
    return start < end && text[start] == QLatin1Char('.');
}

class PosixFile final : public FileHandle {
public:
    explicit PosixFile(int fd) : m_fd(fd) {}
    ~PosixFile() override { Close(); }

    qint64 ReadAt(qint64 offset, char* buffer, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::pread(m_fd, buffer + done, size_t(size - done), off_t(offset + done));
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
            const ssize_t n = ::pwrite(m_fd, buffer + done, size_t(size - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return done > 0 ? done : -1;
            done += n;
        }
        return done;
    }

    bool Sync() override { return m_fd >= 0 && ::fsync(m_fd) == 0; }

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
};

bool StatPath(const QString& path, struct stat& st, int& err)
{
    const NativeName native(path);
    if (!native.usable()) {
        err = ENOENT;
        return false;
    }
    if (::stat(native.c_str(), &st) != 0) {
        err = errno;
        return false;
    }
    err = 0;
    return true;
}

// On a file system that ignores letter case the name on disk may differ from
// the one asked for; find the directory entry of the same inode.
QString NameOnDisk(const QString& path, const struct stat& st)
{
    const QString name = FileNameOf(path);
    QString flipped = name;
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
    if (!hasLetters)
        return name;

    struct stat other {};
    int err = 0;
    if (!StatPath(FolderOf(path) + flipped, other, err) || other.st_ino != st.st_ino
        || other.st_dev != st.st_dev)
        return name;  // letter case counts here

    QString folder = FolderOf(path);
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    DIR* dir = ::opendir(NativePath(folder).constData());
    if (!dir)
        return name;
    QString found = name;
    while (struct dirent* entry = ::readdir(dir)) {
        if (entry->d_ino != st.st_ino)
            continue;
        const QString candidate = QFile::decodeName(entry->d_name);
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) {
            found = candidate;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// A name for a file in its own folder while it changes letter case: as much
// of its name as leaves room for a marker within the longest name the file
// system takes, then the marker.
QString TemporaryName(const QString& path, int attempt)
{
    const QString marker = QStringLiteral(".chiplore-%1-%2.tmp").arg(::getpid()).arg(attempt);
    const qsizetype room = NAME_MAX - NativePath(marker).size();
    QString stem = FileNameOf(path);
    while (!stem.isEmpty() && NativePath(stem).size() > room) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return FolderOf(path) + stem + marker;
}

}  // namespace

FileHandle::~FileHandle() = default;

FileSystem::~FileSystem() = default;

bool FileSystem::IsOrdinaryFile(const QString& path)
{
    if (IsHiddenName(path))
        return false;
    struct stat st {};
    int err = 0;
    return StatPath(path, st, err) && S_ISREG(st.st_mode);
}

FileLookup FileSystem::FindOrdinaryFile(const QString& path)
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
        result.name = NameOnDisk(path, st);
    return result;
}

std::unique_ptr<FileHandle> FileSystem::Open(const QString& path, Access access, FsError* error)
{
    FsError dummy = FsError::None;
    FsError& err = error ? *error : dummy;
    if (IsHiddenName(path)) {
        err = FsError::NotFound;
        return nullptr;
    }
    const NativeName native(path);
    if (!native.usable()) {
        err = FsError::NotFound;
        return nullptr;
    }
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= access == Access::Read ? O_RDONLY : O_RDWR;
    const int fd = ::open(native.c_str(), flags);
    if (fd < 0) {
        err = ErrorFromErrno(errno);
        return nullptr;
    }
    auto file = std::make_unique<PosixFile>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        err = ErrorFromErrno(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        err = FsError::NotOrdinaryFile;
        return nullptr;
    }
    if (access == Access::ReadWrite && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // The user marked the file read-only; honour that even for root.
        err = FsError::AccessDenied;
        return nullptr;
    }
    err = FsError::None;
    return file;
}

FsError FileSystem::RenameEntry(const QString& from, const QString& to)
{
    const NativeName source(from);
    const NativeName target(to);
    if (!source.usable() || !target.usable())
        return FsError::NotFound;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return FsError::None;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS)
        return ErrorFromErrno(err);
    // A file system without the no-replace rename: a hard link cannot
    // replace anything either. Where links are not supported, refuse rather
    // than risk replacing a file.
    if (::link(source.c_str(), target.c_str()) != 0)
        return ErrorFromErrno(errno);
    if (::unlink(source.c_str()) != 0) {
        const int unlinkErr = errno;
        ::unlink(target.c_str());
        return ErrorFromErrno(unlinkErr);
    }
    return FsError::None;
}

bool FileSystem::IsSameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    int err = 0;
    return StatPath(a, sa, err) && StatPath(b, sb, err) && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

FsError FileSystem::RenameFile(const QString& from, const QString& to)
{
    const FsError direct = RenameEntry(from, to);
    if (direct != FsError::Exists || from.compare(to, Qt::CaseInsensitive) != 0
        || FolderOf(from) != FolderOf(to) || !IsSameFile(from, to))
        return direct;

    // The target is the file itself under another letter case.
    QString temporary;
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

bool FileSystem::ReadFolder(const QByteArray& folder, FolderInfo& info,
                            const std::function<void(QByteArrayView name)>& onName)
{
    const QByteArray path = folder.isEmpty() ? QByteArray(".") : folder;
    if (path.contains('\0'))
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    info.device = quint64(st.st_dev);
    info.inode = quint64(st.st_ino);
    const long nameMax = ::fpathconf(fd, _PC_NAME_MAX);
    info.nameMax = nameMax > 0 ? nameMax : NAME_MAX;
    info.ignoresCase = false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // One name with a letter, to learn whether the folder ignores case.
    QByteArray probe;
    while (struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const QByteArrayView view(name);
        if (probe.isEmpty()) {
            for (char ch : view) {
                if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
                    probe = view.toByteArray();
                    break;
                }
            }
        }
        onName(view);
    }
    if (!probe.isEmpty()) {
        QByteArray flipped = probe;
        for (char& ch : flipped) {
            if (ch >= 'a' && ch <= 'z')
                ch = char(ch - 'a' + 'A');
            else if (ch >= 'A' && ch <= 'Z')
                ch = char(ch - 'A' + 'a');
        }
        struct stat a {}, b {};
        info.ignoresCase = ::fstatat(::dirfd(dir), probe.constData(), &a, AT_SYMLINK_NOFOLLOW) == 0
                           && ::fstatat(::dirfd(dir), flipped.constData(), &b, AT_SYMLINK_NOFOLLOW) == 0
                           && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    ::closedir(dir);
    return true;
}

bool FileSystem::EntryId(const QByteArray& path, EntryIdentity& id)
{
    struct statx st {};
    if (path.isEmpty() || path.contains('\0')
        || ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0)
        return false;
    id.device = (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
    id.inode = st.stx_ino;
    id.born = (st.stx_mask & STATX_BTIME) ? qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec : 0;
    return true;
}

qint64 FileSystem::NameMax(const QByteArray& folder)
{
    const QByteArray path = folder.isEmpty() ? QByteArray(".") : folder;
    const long value = path.contains('\0') ? -1 : ::pathconf(path.constData(), _PC_NAME_MAX);
    return value > 0 ? value : NAME_MAX;
}

FileSystem& RealFileSystem()
{
    static FileSystem instance;
    return instance;
}

const char* FsErrorName(FsError error)
{
    switch (error) {
    case FsError::None: return "none";
    case FsError::NotFound: return "not found";
    case FsError::Exists: return "exists";
    case FsError::AccessDenied: return "permission denied";
    case FsError::NameTooLong: return "name too long";
    case FsError::ReadOnlyFileSystem: return "read-only file system";
    case FsError::NoSpace: return "no space left";
    case FsError::NotOrdinaryFile: return "not an ordinary file";
    case FsError::Io: return "input/output error";
    case FsError::Other: return "other error";
    }
    return "unknown";
}

}  // namespace chiplore
