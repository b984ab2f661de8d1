#pragma once

#include "common/filesave.h"
#include "common/fserror.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace chiplore {

struct EntryIdentity;

// One open file. Reads and writes are positioned; the file is closed by
// Close() or, at the latest, by the destructor.
class FileHandle {
public:
    virtual ~FileHandle();

    // Bytes read (fewer at the end of the file), or -1 on an error.
    virtual qint64 ReadAt(qint64 offset, char* buffer, qint64 size) = 0;
    // Bytes written, or -1 on an error.
    virtual qint64 WriteAt(qint64 offset, const char* buffer, qint64 size) = 0;
    // Pushes written bytes to the storage device.
    virtual bool Sync() = 0;
    virtual bool Close() = 0;
    // Which file this is; false where that cannot be told.
    virtual bool Identify(EntryIdentity& id);
    // The file's size in bytes, or -1 where it cannot be told.
    virtual qint64 Size();
};

// The answer of a lookup of one path.
struct FileLookup {
    bool failed = false;  // the lookup itself went wrong (not "no such file")
    QByteArray name;      // the name as found on disk; empty when not found
};

// What a folder's listing tells about the folder itself.
struct FolderInfo {
    quint64 device = 0;        // the folder's device and inode: two spellings of
    quint64 inode = 0;         // one folder give the same pair
    qint64 nameMax = 255;      // the longest name in bytes its file system takes
    bool ignoresCase = false;  // names differing only in letter case are one entry
    // Why a rename in the folder would be refused (ReadOnlyFileSystem,
    // AccessDenied), or None.
    FsError writeRefusal = FsError::None;
    // What tells whether the folder's entries changed since: its change
    // time (ns), which every entry added, removed or renamed in it moves
    // on, and the wall-clock time just before it was looked at (ns).
    qint64 changed = 0;
    qint64 lookedAt = 0;
    // Whether its file system keeps that change time on this machine's
    // clock at every change (local disk and memory file systems); on one
    // through FUSE or the network it may lag or come from another clock.
    bool keepsChangeTimes = false;
};

// Which file a directory entry is: a new file may be given the inode of
// one deleted before it, so the birth time is part of it where the file
// system keeps one.
struct EntryIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 born = 0;  // birth time in nanoseconds; 0 where unknown
    // What tells the file again after a remount gave it a new inode:
    qint64 size = -1;     // bytes; -1 where unknown
    qint64 modified = 0;  // modification time in nanoseconds
    quint64 head = 0;     // HeadFingerprint of its first bytes, where they were read; else 0

    bool IsSameFile(const EntryIdentity& other) const
    {
        return device == other.device && inode == other.inode
               && (born == 0 || other.born == 0 || born == other.born);
    }
};

// The fingerprint of a file's first HeadFingerprintSize bytes (fewer for a
// shorter file): 64-bit FNV-1a, never 0.
inline constexpr int HeadFingerprintSize = 128;
quint64 HeadFingerprint(const char* bytes, qsizetype size);

// Every file-system service the program uses goes through this class, so
// that tests can make any one of them fail. The base class is the real file
// system; RealFileSystem() is its one shared instance.
//
// A path is the bytes the kernel gave, in no particular encoding: a name
// that is not valid UTF-8 is still exactly one file. A path with a NUL byte
// inside names no file.
class FileSystem {
public:
    enum class Access { Read, ReadWrite };

    virtual ~FileSystem();

    // True for an ordinary file: it exists, is a regular file (a symbolic
    // link counts when its target is one) and its name does not begin with
    // "." (hidden). Folders, devices, FIFOs and sockets never qualify.
    virtual bool IsOrdinaryFile(const QByteArray& path);

    // Looks up an ordinary file and returns its name as stored on disk,
    // which differs from the name in the path only on a file system that
    // ignores letter case. The stored name comes from the folder's own
    // entries, read only when the name with its letter case flipped also
    // exists: on such file systems each spelling may report an inode of its
    // own, so inode numbers cannot tell an alias from a second file.
    virtual FileLookup FindOrdinaryFile(const QByteArray& path);

    // Opens an ordinary file; never blocks, and hands back nothing else:
    // whatever else the path opens (a folder, a FIFO, a device) is closed
    // again unread. A file without any write permission bit is read-only,
    // for every user.
    virtual std::unique_ptr<FileHandle> Open(const QByteArray& path, Access access,
                                             FsError* error = nullptr);

    // Renames one directory entry; never replaces an existing one. Three
    // ways, each tried only when the file system does not offer the one
    // before: renameat2(RENAME_NOREPLACE); link() then unlink(); and, where
    // neither exists (FAT and exFAT through FUSE, sshfs), an empty
    // placeholder reserved with open(O_CREAT | O_EXCL) and a plain rename()
    // over it. A placeholder left by a failed rename is removed only while
    // it is still the empty file made here.
    virtual FsError RenameEntry(const QByteArray& from, const QByteArray& to);

    // Reads a folder's entries once (one directory listing, no stat per
    // entry), calling onName for each name but "." and ".."; an empty folder
    // path is the working directory. False when the folder cannot be read.
    virtual bool ReadFolder(const QByteArray& folder, FolderInfo& info,
                            const std::function<void(QByteArrayView name)>& onName);
    // Fills what ReadFolder gives of a folder but its entries, its name
    // length and letter case: which folder it is, whether it may be
    // written to and its change time. False when it cannot be opened.
    virtual bool LookAtFolder(const QByteArray& folder, FolderInfo& info);

    // Reads a folder's entries once, calling onEntry for each name but "."
    // and "..", with whether the entry is itself a folder (a symbolic link
    // never is: a link to a folder is not a way into it). A path with a
    // symbolic link as its last part is refused unless followLink is set.
    // False when the folder cannot be opened or read to its end.
    virtual bool ListFolder(const QByteArray& folder, bool followLink,
                            const std::function<void(QByteArrayView name, bool isFolder)>& onEntry);

    // Which file a directory entry is, or with followLinks the file it
    // leads to (what an open of the path would give); false when there is
    // no such entry.
    virtual bool EntryId(const QByteArray& path, EntryIdentity& id, bool followLinks = false);

    // What a path names, following symbolic links, at any path length:
    // 0 with kind set, or the errno of the look-up.
    enum class Kind { Folder, RegularFile, Other };
    virtual int KindOf(const QByteArray& path, Kind& kind);

    // The longest name in bytes the file system of a folder takes.
    virtual qint64 NameMax(const QByteArray& folder);

    // Removes the file at path (never a folder, never through a link) and
    // syncs its folder.
    virtual FsError RemoveFile(const QByteArray& path);

    // Renames a file, never replacing another one. When the target exists
    // only because the file system ignores letter case and it is the file
    // itself (the name stored for both is the same), the rename goes through
    // a temporary name in the same folder so the new letter case takes; the
    // file never stays under that name.
    FsError RenameFile(const QByteArray& from, const QByteArray& to);

    // RenameEntry's three ways for names relative to open folders.
    FsError RenameEntryAt(int fromDir, const char* from, int toDir, const char* to);

    // Called before each step of a save (FileSave) of the file at path;
    // an error other than None makes the step fail with it. The real file
    // system lets every step go on; a test's stand-in fails or stops at one.
    virtual FsError BeforeSaveStep(SaveStep step, const QByteArray& path);

protected:
    friend class FileSave;
    friend class NewFileBatch;
    // A save's writes, positioned (pwrite until all is written): bytes
    // written, or -1 with errno set. One call, so that a test can make a
    // write fail part way or find the disk full.
    virtual qint64 WriteCall(int fd, const char* data, qint64 size, qint64 offset);

    // The first two ways of RenameEntry, one kernel call each, so that a
    // test can make a file system lack them. Each name is relative to its
    // folder's descriptor (AT_FDCWD for a path the kernel takes whole).
    // Each returns 0 or the errno.
    virtual int RenameNoReplaceCall(int fromDir, const char* from, int toDir, const char* to);
    virtual int LinkCall(int fromDir, const char* from, int toDir, const char* to);
};

FileSystem& RealFileSystem();

// Opens a folder at any path length, following symbolic links: a descriptor
// to read its entries with (forReading), or an O_PATH one to reach the
// entries relative to. -1 with err set on failure; the caller closes it.
int OpenFolder(const QByteArray& folder, bool forReading, int& err);

// What FileSystem::ReadFolder tells of a folder, for a walk that reads an
// open folder's entries itself (the command line's): Describe before the
// first entry is read, so that a change made meanwhile moves the change
// time on from the one described; then a FolderReading over the
// descriptor, Note for each name but "." and "..", End after the last.
class FolderReading {
public:
    // Fills the folder's identity, change time and write refusal; false
    // when the descriptor cannot be described.
    static bool Describe(int fd, FolderInfo& info);
    // Fills the longest name its file system takes.
    FolderReading(int fd, FolderInfo& info);
    void Note(QByteArrayView name);
    // Fills whether the folder ignores letter case.
    void End(int fd, FolderInfo& info);

private:
    QByteArray m_probe;
    QByteArray m_flipped;
    bool m_flippedListed = false;
};

// While one lives on a thread, the real file system reaches the files of
// the folders it met last (a few dozen) relative to an open descriptor of
// each (openat, renameat2, fstatat), so the kernel does not walk a folder's
// path again for every call: for a batch that works through its files in
// list order, whether the list keeps a folder's files together or takes
// them from many folders in turn. A descriptor follows the folder it was
// opened on, should that be renamed meanwhile; they are closed with the
// last scope.
class FolderScope {
public:
    FolderScope();
    ~FolderScope();
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;
};

}  // namespace chiplore
