#pragma once

#include "common/fserror.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace chiplore {

class FileSystem;
class FileSave;

// The steps of a save (FileSave), each announced to FileSystem::BeforeSaveStep
// before it is taken.
enum class SaveStep {
    Open,
    Lock,
    Read,
    MakeTemporary,
    WriteTemporary,
    SyncTemporary,
    Check,
    Record,
    WriteInPlace,
    SyncInPlace,
    Link,  // a new file takes its name
    Rename,
    SyncFolder,
};

// The status of a file as a save read it: which file it is, and what moves
// when anything writes it (the change time in nanoseconds moves on every
// write and every change of owner or mode).
struct FileStatus {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 born = 0;  // birth time in ns; 0 where unknown
    qint64 size = -1;
    qint64 modified = 0;  // ns
    qint64 changed = 0;   // ns
    quint32 owner = 0;
    quint32 group = 0;
    quint32 mode = 0;  // permission bits (07777)

    bool SameContentStatus(const FileStatus& other) const
    {
        return device == other.device && inode == other.inode && born == other.born
               && size == other.size && modified == other.modified && changed == other.changed;
    }
};

// A file made under a hidden name of its own in a folder, reached through
// the folder's descriptor, and removed again on every way out but Keep():
// an error, the destructor, and SIGTERM, SIGHUP or SIGINT (the handler
// removes every such file with unlinkat, then lets the signal take its
// course).
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Makes the file in the folder (its descriptor is duplicated and kept)
    // with O_CREAT | O_EXCL, open for reading and writing. A name in use is
    // tried again with another number, up to 100 times; marker is the part
    // of the name after the file's own name and the process number. 0, or
    // the errno of the failure.
    int Create(int folder, const QByteArray& nameOf, const char* marker, unsigned mode = 0600);
    bool IsOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int folder() const { return m_dir; }
    const QByteArray& name() const { return m_name; }
    // Closes the file's descriptor; false when the close reports an error.
    bool CloseFile();
    // Removes the file now.
    void Remove();
    // The file took another name (a rename): it is no longer removed.
    void Keep();

private:
    void Forget();

    int m_dir = -1;
    int m_fd = -1;
    int m_slot = -1;
    QByteArray m_name;
};

// What a save tells the journal. BeforeSave is called once every part of a
// save is ready and checked, before any file changes: it records what undo
// needs to put the old bytes back, and false (with the reason) keeps the
// save from being made. AfterSave is called once the files changed, with
// their new status (FileSave::Part::after), so that undo can tell them.
class SaveRecorder {
public:
    virtual ~SaveRecorder();
    virtual bool BeforeSave(const FileSave& save, QString& reason) = 0;
    virtual void AfterSave(const FileSave& save) = 0;
};

// The largest file a save reads whole (an NSF2 file counts its program data
// in 24 bits), and the largest M3U list the program reads.
inline constexpr qint64 MaxSavedFileSize = 32 * 1024 * 1024;
inline constexpr qint64 MaxM3uSize = 4 * 1024 * 1024;

// A change to the bytes of one or more files, made all or nothing. Every
// change of a file's bytes the program makes goes through here (new files
// made many at a time through NewFileBatch, common/newfiles.h):
//
// - Hold() opens a file relative to its folder's descriptor (any path
//   length), never through a symbolic link, checks that it is a regular
//   file the user may write as the kernel judges an in-place write
//   (faccessat W_OK with AT_EACCESS; a file without any write bit is
//   read-only even for root), takes an open-file-description lock on it
//   that every save of this program takes (tried for at most 2 s), and
//   reads it. A file that another save replaced while this one waited for
//   the lock is opened again.
// - WriteAt() (same bytes in place), Replace() (new content written beside
//   the file and renamed over it) and Create() (a new file at a free name)
//   say what is to change.
// - Commit() makes every replacement ready (written, synced, with the old
//   file's owner, group and mode, or refused "permission denied" when
//   these cannot be kept), checks every part again (the file's status and
//   its bytes as read are unchanged, its name still leads to it), calls
//   the recorder, and only then changes the files: in-place writes first
//   (each synced), then new files, then replacements (each renamed over
//   its file, the folder synced). A failure before the first change leaves
//   every byte as it was; should a later part fail, the in-place writes
//   and new files made before it are taken back.
//
// Reasons are plain words that follow "PATH: ", in the user's language;
// Error() tells the failures a caller acts on apart.
class FileSave {
public:
    enum class Change { None, InPlace, Replace, Create, Remove };
    enum class Error {
        None,
        NameInUse,  // a new file's name (Create) is taken
        Other,
    };

    struct Part {
        QByteArray path;
        QByteArray old;  // the bytes read (all, or as many as asked for)
        FileStatus before;
        FileStatus after;  // once committed
        Change change = Change::None;
        qint64 offset = 0;  // of an in-place write
        QByteArray bytes;   // the bytes written (in place) or the whole new content
        bool committed = false;
        qint64 setModified = -1;  // the modification time the change leaves, in ns; -1: now
        // Held open:
        int dir = -1;
        int fd = -1;
        QByteArray name;
        TemporaryFile temporary;
    };

    explicit FileSave(FileSystem& fs);
    ~FileSave();
    FileSave(const FileSave&) = delete;
    FileSave& operator=(const FileSave&) = delete;

    // Holds an existing file for a change and reads it: all of it up to
    // maxSize bytes (a larger file is refused), or with readUpTo only its
    // first readUpTo bytes. The part's number, or -1 with Reason().
    int Hold(const QByteArray& path, qint64 maxSize = MaxSavedFileSize, qint64 readUpTo = -1);
    // The part that makes a new file at path; -1 when the name is in use.
    int Create(const QByteArray& path, const QByteArray& bytes);

    // Bytes to write over the file's own at offset; the file does not grow.
    bool WriteAt(int part, qint64 offset, const QByteArray& bytes);
    // The file's whole new content.
    void Replace(int part, const QByteArray& bytes);
    // The file is removed (a file undo takes back that a save made).
    void Remove(int part);
    // The modification time the change leaves on the file (undo puts the
    // old one back), where the file system lets it be set.
    void SetModified(int part, qint64 nanoseconds);

    bool Commit(SaveRecorder* recorder = nullptr);

    QString Reason() const { return m_reason; }
    Error error() const { return m_error; }
    // The part the save failed on, or -1.
    int FailedPart() const { return m_failed; }
    int PartCount() const { return int(m_parts.size()); }
    const Part& PartAt(int part) const { return *m_parts[std::size_t(part)]; }

private:
    bool WriteAll(int fd, const QByteArray& bytes, qint64 offset);
    bool CommitParts(SaveRecorder* recorder);
    bool Fail(int part, const QString& reason, Error error = Error::Other);
    bool Announce(SaveStep step, int part);
    bool PrepareReplacement(int part);
    bool CheckUnchanged(int part);
    void TakeBack(int upTo);
    void Release();

    FileSystem& m_fs;
    std::vector<std::unique_ptr<Part>> m_parts;
    QString m_reason;
    Error m_error = Error::None;
    int m_failed = -1;
};

}  // namespace chiplore
