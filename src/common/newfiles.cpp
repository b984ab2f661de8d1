/*
 * Writes groups of new files, syncs their bytes and only then gives them their names, undoing a
 * group as a whole when one of its files fails. Add fills two parallel lists, the groups the
 * caller reads and the pending descriptors behind them; SyncData, Link and SyncFolders then work
 * on these in that order. Failures end in Fail, which records the reason and empties the group's
 * pending list, so later steps must skip a failed group before indexing that list. Folder
 * descriptors are opened once, shared by the files in them and closed with the batch.
 */
#include "common/newfiles.h"

#include "common/paths.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace chiplore {

namespace {

QString ErrorWords(int err)
{
    return FsErrorText(FsErrorFromErrno(err));
}

// Works on the open descriptor, so a file that has no name yet can be identified too. It leaves
// id.head alone, since that comes from the bytes and is set by Add.
bool IdentityOf(int fd, EntryIdentity& id)
{
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    // Both halves of the device number share one value: major 8 and minor 1 give 0x800000001. The
    // times below become nanoseconds in the same spirit, 2 s and 5 ns giving 2000000005; a file
    // system that reports no birth time leaves born at 0.
    id.device = (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
    id.inode = st.stx_ino;
    id.born = (st.stx_mask & STATX_BTIME)
                  ? qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec
                  : 0;
    id.size = qint64(st.stx_size);
    id.modified = qint64(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec;
    return true;
}

// An unnamed file is given its name through /proc (linkat with
// AT_EMPTY_PATH needs a capability a user lacks).
bool CanNameUnnamedFiles()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

}  // namespace

NewFileBatch::NewFileBatch(FileSystem& fs) : m_fs(fs) {}

// Pending files go before the folders, because each holds a borrowed copy of a folder's descriptor
// that is closed here.
NewFileBatch::~NewFileBatch()
{
    for (std::size_t g = 0; g < m_pending.size(); ++g)
        Discard(int(g));
    for (auto& [path, folder] : m_folders) {
        if (folder.fd >= 0)
            ::close(folder.fd);
    }
}

// A bare file name has an empty folder part, which is opened as "." but kept under the empty key.
// The pointer returned stays valid while more folders are added, as a std::map does not move its
// entries. A folder that fails to open is not stored, so the next file in it tries again.
NewFileBatch::Folder* NewFileBatch::FolderFor(const QByteArray& folder, int& err)
{
    auto it = m_folders.find(folder);
    if (it != m_folders.end())
        return &it->second;
    Folder made;
    made.fd = OpenFolder(folder.isEmpty() ? QByteArray(".") : folder, true, err);
    if (made.fd < 0)
        return nullptr;
    made.unnamedFiles = CanNameUnnamedFiles();
    return &m_folders.emplace(folder, made).first->second;
}

// A refusal only leaves its reason in the group; the caller must still call Fail, with an empty
// reason so that this one is kept.
bool NewFileBatch::Announce(SaveStep step, const QByteArray& path, Group& group)
{
    const FsError error = m_fs.BeforeSaveStep(step, path);
    if (error == FsError::None)
        return true;
    group.reason = FsErrorText(error);
    return false;
}

// Discard destroys the group's Pending entries, so references to them are dead once this returns
// and callers must leave the group at once.
void NewFileBatch::Fail(int group, const QByteArray& path, const QString& reason, bool nameInUse)
{
    Group& g = m_groups[std::size_t(group)];
    g.failed = true;
    g.failedPath = path;
    g.nameInUse = nameInUse;
    if (!reason.isEmpty())
        g.reason = reason;
    Discard(group);
}

// Closing an unnamed file's descriptor is enough to make the file vanish, while one under a hidden
// name has to be removed. A file marked named is skipped, as its hidden name no longer exists.
void NewFileBatch::Discard(int group)
{
    for (auto& file : m_pending[std::size_t(group)]) {
        if (file->fd >= 0)
            ::close(file->fd);
        file->fd = -1;
        if (!file->named)
            file->temporary.Remove();
    }
    m_pending[std::size_t(group)].clear();
}

int NewFileBatch::FdOf(const Pending& file) const
{
    return file.fd >= 0 ? file.fd : file.temporary.fd();
}

// Needs at least as many entries in bytes as in paths. The first failure ends the group and
// discards the files written before it, yet its number is still returned, so the caller learns of
// the failure from GroupAt. The files list keeps its entries then, while the pending list is
// empty.
int NewFileBatch::Add(const QList<QByteArray>& paths, const QList<QByteArray>& bytes)
{
    const int number = int(m_groups.size());
    m_groups.emplace_back();
    m_pending.emplace_back();
    Group& group = m_groups.back();
    auto& pending = m_pending.back();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QByteArray& path = paths[i];
        File file;
        file.path = path;
        // The content fingerprint covers all the bytes, the one in id.head at most the first
        // HeadFingerprintSize of them; for a shorter file the two cover the same bytes.
        file.content = HeadFingerprint(bytes[i].constData(), bytes[i].size());
        file.id.head = HeadFingerprint(bytes[i].constData(),
                                       std::min<qsizetype>(bytes[i].size(), HeadFingerprintSize));
        group.files.append(file);
        auto made = std::make_unique<Pending>();
        made->name = FileNameOf(path);
        // A zero byte would end the path early in a system call: "a", zero, "b" would reach the
        // kernel as "a".
        if (path.isEmpty() || path.contains('\0') || made->name.isEmpty()) {
            Fail(number, path,
                 QCoreApplication::translate("chiplore::FileSave", "no such ordinary file"));
            return number;
        }
        if (!Announce(SaveStep::Open, path, group)) {
            Fail(number, path, {});
            return number;
        }
        int err = 0;
        Folder* folder = FolderFor(FolderOf(path), err);
        if (!folder) {
            Fail(number, path, ErrorWords(err));
            return number;
        }
        made->dir = folder->fd;
        const char* name = made->name.constData();
        struct stat entry {};
        // Without following links, a symbolic link counts as taking the name even when its target
        // is absent. This check spares needless writing; the name can still be taken later, which
        // Link finds out.
        if (::fstatat(made->dir, name, &entry, AT_SYMLINK_NOFOLLOW) == 0) {
            Fail(number, path,
                 QCoreApplication::translate("chiplore::FileSave", "%1 exists already")
                     .arg(DisplayName(made->name)),
                 true);
            return number;
        }
        if (::faccessat(made->dir, ".", W_OK, AT_EACCESS) != 0) {
            Fail(number, path, ErrorWords(errno));
            return number;
        }
        if (!Announce(SaveStep::MakeTemporary, path, group)) {
            Fail(number, path, {});
            return number;
        }
        if (folder->unnamedFiles) {
            // O_EXCL must stay out of these flags: with it, Linux would refuse to give the file a
            // name later.
            made->fd = ::openat(made->dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
            // A file system without them (FAT, exFAT, FUSE, NFS) says so
            // in one of these ways; it is not asked again.
            if (made->fd < 0
                && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS))
                folder->unnamedFiles = false;
        }
        if (made->fd < 0) {
            // Only a file system without unnamed files leads to the hidden name. Another error,
            // such as a full disk, leaves unnamedFiles true and is reported as it is.
            const int failed = folder->unnamedFiles
                                   ? errno
                                   : made->temporary.Create(made->dir, made->name, ".new", 0666);
            if (failed != 0) {
                Fail(number, path,
                     QCoreApplication::translate("chiplore::FileSave",
                                                 "a new copy cannot be made beside it: %1")
                         .arg(ErrorWords(failed)));
                return number;
            }
        }
        // From here on Discard can reach the file, so the failures below need no cleanup of their
        // own.
        pending.push_back(std::move(made));
        const int fd = FdOf(*pending.back());
        if (!Announce(SaveStep::WriteTemporary, path, group)) {
            Fail(number, path, {});
            return number;
        }
        // A short write may set no error; clearing errno first lets that case be told apart and
        // reported as EIO.
        errno = 0;
        if (m_fs.WriteCall(fd, bytes[i].constData(), bytes[i].size(), 0) != bytes[i].size()) {
            Fail(number, path, ErrorWords(errno ? errno : EIO));
            return number;
        }
        // Its way to the disk begins now, beside the other files'; the
        // syncs then mostly wait for writes under way.
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    return number;
}

// Must run before Link, which empties the pending list of a group that has not failed, leaving
// nothing for the index below. A failure ends its own group only.
void NewFileBatch::SyncData()
{
    for (int g = 0; g < GroupCount(); ++g) {
        Group& group = m_groups[std::size_t(g)];
        if (group.failed)
            continue;
        for (qsizetype i = 0; i < group.files.size(); ++i) {
            File& file = group.files[i];
            const int fd = FdOf(*m_pending[std::size_t(g)][std::size_t(i)]);
            if (!Announce(SaveStep::SyncTemporary, file.path, group)) {
                Fail(g, file.path, {});
                break;
            }
            if (::fdatasync(fd) != 0) {
                Fail(g, file.path,
                     QCoreApplication::translate("chiplore::FileSave",
                                                 "the new copy did not reach the disk: %1")
                         .arg(ErrorWords(errno)));
                break;
            }
            // Taken after the write and the sync, so the size and the modification time are those
            // of the finished file.
            if (!IdentityOf(fd, file.id)) {
                Fail(g, file.path, ErrorWords(errno));
                break;
            }
        }
    }
}

// To be called once for a group, after SyncData; it does not check that the bytes were synced.
bool NewFileBatch::Link(int g)
{
    Group& group = m_groups[std::size_t(g)];
    if (group.failed)
        return false;
    auto& pending = m_pending[std::size_t(g)];
    for (qsizetype i = 0; i < group.files.size(); ++i) {
        File& file = group.files[i];
        Pending& made = *pending[std::size_t(i)];
        // If the third of three files finds its name taken, the first two are unlinked and the
        // third is discarded by Fail. The inode is compared first, so that a file someone else has
        // put under the name meanwhile is left alone.
        auto takeBack = [&](const QString& reason, bool nameInUse) {
            // Those named before it go again, while they are the files made.
            for (qsizetype j = 0; j < i; ++j) {
                Pending& earlier = *pending[std::size_t(j)];
                struct stat entry {};
                if (::fstatat(earlier.dir, earlier.name.constData(), &entry, AT_SYMLINK_NOFOLLOW)
                        == 0
                    && quint64(entry.st_ino) == group.files[j].id.inode) {
                    ::unlinkat(earlier.dir, earlier.name.constData(), 0);
                    ::fsync(earlier.dir);
                }
                earlier.temporary.Keep();  // its hidden name is gone with the rename
            }
            Fail(g, file.path, reason, nameInUse);
            return false;
        };
        if (!Announce(SaveStep::Link, file.path, group))
            return takeBack({}, false);
        int fd = -1;
        if (made.fd >= 0) {
            // The prefix has 14 characters and an int at most 11, so with the closing zero 26
            // bytes are enough.
            char proc[40];
            std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", made.fd);
            // AT_SYMLINK_FOLLOW makes linkat go through the /proc entry to the open file instead
            // of linking the entry itself. linkat does not replace an existing name but fails with
            // EEXIST.
            if (::linkat(AT_FDCWD, proc, made.dir, made.name.constData(), AT_SYMLINK_FOLLOW) != 0)
                return takeBack(errno == EEXIST ? QCoreApplication::translate("chiplore::FileSave",
                                                                              "%1 exists already")
                                                      .arg(DisplayName(made.name))
                                                : ErrorWords(errno),
                                errno == EEXIST);
            fd = made.fd;
        } else {
            const FsError linked = m_fs.RenameEntryAt(made.dir, made.temporary.name().constData(),
                                                      made.dir, made.name.constData());
            if (linked != FsError::None)
                return takeBack(
                    linked == FsError::Exists
                        ? QCoreApplication::translate("chiplore::FileSave", "%1 exists already")
                              .arg(DisplayName(made.name))
                        : FsErrorText(linked),
                    linked == FsError::Exists);
            fd = made.temporary.fd();
        }
        made.named = true;
        // Which file it is now: a file system through FUSE may tell
        // another inode once it has its name.
        const quint64 head = file.id.head;
        IdentityOf(fd, file.id);
        file.id.head = head;
        // The key is the one Add opened the folder under, so this finds that entry and makes no
        // new one.
        m_folders[FolderOf(file.path)].dirty = true;
        m_folders[FolderOf(file.path)].shown = file.path;
    }
    // Descriptors are let go only when the whole group has its names, since until then a failure
    // may still take it back. With the list cleared, the destructor finds nothing to discard.
    for (auto& made : pending) {
        if (made->fd >= 0)
            ::close(std::exchange(made->fd, -1));
        made->temporary.Keep();
    }
    pending.clear();
    group.named = true;
    return true;
}

void NewFileBatch::SyncFolders()
{
    for (auto& [path, folder] : m_folders) {
        if (!folder.dirty)
            continue;
        folder.dirty = false;
        // Announce needs somewhere to put a reason; this group is thrown away, as the files have
        // their names by now and no group is failed here.
        Group none;
        if (Announce(SaveStep::SyncFolder, folder.shown, none))
            ::fsync(folder.fd);
    }
}

}  // namespace chiplore
