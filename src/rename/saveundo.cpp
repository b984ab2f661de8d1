/*
 * Decides whether one recorded save can be taken back, and takes it back. CheckSaveUndo compares
 * the file as it is now with what the step recorded and answers with a state and a reason;
 * UndoSave holds the file through a FileSave, compares again and puts the old bytes back. A step
 * of kind Saved carries the old bytes of one range, while one of kind Replaced has them in a file
 * of the copies folder. ExecuteUndo runs the check right before it calls UndoSave.
 */
#include "common/filesave.h"
#include "common/filesystem.h"
#include "common/paths.h"
#include "rename/changeset.h"
#include "rename/undo.h"

#include <QCoreApplication>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chiplore {

namespace {

// Reads a file whole (up to the largest file a save reads); false when it
// cannot be read, with the errno in err (ENOENT: it is gone). status,
// when given, is the status of the file read.
bool ReadWhole(const QByteArray& path, QByteArray& bytes, int& err, qint64 upTo = -1,
               struct stat* status = nullptr)
{
    int folderErr = 0;
    const QByteArray folder = FolderOf(path);
    const int dir = OpenFolder(folder.isEmpty() ? QByteArray(".") : folder, false, folderErr);
    if (dir < 0) {
        err = folderErr;
        return false;
    }
    // O_NOFOLLOW makes a symbolic link at the name fail with ELOOP, which CheckSaveUndo tells
    // apart from other errors. O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG
    // test then turns away.
    const int fd =
        ::openat(dir, FileNameOf(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    err = fd < 0 ? errno : 0;
    ::close(dir);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxSavedFileSize) {
        err = EINVAL;
        ::close(fd);
        return false;
    }
    if (status)
        *status = st;
    // With upTo 46 a file of 30 bytes gives 30 and one of 5000 gives 46; status still tells the
    // full size.
    const qint64 size = upTo >= 0 ? std::min<qint64>(upTo, st.st_size) : st.st_size;
    bytes.resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes.data() + done, std::size_t(size - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.resize(done);
    ::close(fd);
    return true;
}

// The copy's name must be a plain one, so that it cannot lead out of the copies folder. Bytes
// whose size or hash differs from the record count as no copy at all.
bool ReadCopy(const UndoStep& step, const QByteArray& copies, QByteArray& bytes)
{
    int err = 0;
    return !step.saved.copy.isEmpty() && !step.saved.copy.contains('/')
           && ReadWhole(copies + '/' + step.saved.copy, bytes, err)
           && bytes.size() == step.saved.size && ContentHash(bytes) == step.saved.oldHash;
}

// An errno other than these three also gives an empty text, so the caller goes on as if writing
// were allowed.
QString Refusal(const QByteArray& path)
{
    const QByteArray folder = FolderOf(path);
    if (::access(path.constData(), W_OK) == 0)
        return QString();
    if (errno == EROFS)
        return QCoreApplication::translate("chiplore::Undo", "Its file system is read-only.");
    if (errno == EACCES || errno == EPERM)
        return QCoreApplication::translate("chiplore::Undo", "It may not be written.");
    (void)folder;
    return QString();
}

}  // namespace

UndoState CheckSaveUndo(const UndoStep& step, FileSystem&, const QByteArray& copies,
                        QString* reason)
{
    auto say = [reason](UndoState state, const QString& text) {
        if (reason)
            *reason = text;
        return state;
    };
    if (reason)
        reason->clear();
    const journal::SavedFile& saved = step.saved;
    QByteArray now;
    int err = 0;
    struct stat st {};
    const bool inPlace = step.kind == journal::Kind::Saved;
    // An in-place save needs only the bytes up to the end of its range; a replaced file is hashed,
    // so it is read whole.
    if (!ReadWhole(saved.path, now, err, inPlace ? saved.offset + saved.newBytes.size() : -1,
                   &st)) {
        if (err == ENOENT)
            return say(UndoState::Gone,
                       QCoreApplication::translate("chiplore::Undo", "It is gone."));
        if (err == ELOOP)
            return say(UndoState::Replaced,
                       QCoreApplication::translate(
                           "chiplore::Undo", "A symbolic link has its name; it is left alone."));
        return say(UndoState::Failed,
                   QCoreApplication::translate("chiplore::Undo", "It cannot be read."));
    }
    switch (step.kind) {
    case journal::Kind::Saved: {
        // In a file cut short mid() gives fewer bytes: for 32 bytes at offset 14 a file of 30
        // yields 16, which cannot equal newBytes.
        const QByteArray at = now.mid(saved.offset, saved.newBytes.size());
        if (at == saved.oldBytes)
            return UndoState::Back;
        // The same bytes under another inode number are another file, not the one written in
        // place.
        if (at != saved.newBytes || quint64(st.st_ino) != saved.inode)
            return say(UndoState::Replaced,
                       QCoreApplication::translate("chiplore::Undo", "It changed since the save."));
        break;
    }
    case journal::Kind::Replaced: {
        const quint64 hash = ContentHash(now);
        if (hash == saved.oldHash && now.size() == saved.size)
            return UndoState::Back;
        if (hash != saved.newHash)
            return say(UndoState::Replaced,
                       QCoreApplication::translate("chiplore::Undo", "It changed since the save."));
        QByteArray copy;
        // The copy is read here already, so that Restore is answered only while the old bytes can
        // be had.
        if (!ReadCopy(step, copies, copy))
            return say(
                UndoState::Refused,
                saved.copy.isEmpty()
                    ? QCoreApplication::translate("chiplore::Undo", "Its old bytes were not kept.")
                    : QCoreApplication::translate("chiplore::Undo",
                                                  "Its old bytes are no longer kept."));
        break;
    }
    default:
        return say(UndoState::Refused,
                   QCoreApplication::translate("chiplore::Undo", "It is no save of this program."));
    }
    // Asked last, so ReadOnly means that the contents match; the journal scan counts that state as
    // one worth trying again.
    const QString refusal = Refusal(saved.path);
    if (!refusal.isEmpty())
        return say(UndoState::ReadOnly, refusal);
    return UndoState::Restore;
}

bool UndoSave(const UndoStep& step, FileSystem& fs, const QByteArray& copies, QString& reason)
{
    const journal::SavedFile& saved = step.saved;
    FileSave save(fs);
    const bool inPlace = step.kind == journal::Kind::Saved;
    const int part = save.Hold(saved.path, MaxSavedFileSize,
                               inPlace ? saved.offset + saved.newBytes.size() : -1);
    if (part < 0) {
        reason = save.Reason();
        return false;
    }
    const QByteArray& now = save.PartAt(part).old;
    switch (step.kind) {
    case journal::Kind::Saved:
        // The file may have changed since CheckSaveUndo, so the held bytes are compared anew. Only
        // the recorded range counts: a change elsewhere in the file does not stop the undo.
        if (now.mid(saved.offset, saved.newBytes.size()) != saved.newBytes) {
            reason = QCoreApplication::translate("chiplore::Undo", "It changed since the save.");
            return false;
        }
        save.WriteAt(part, saved.offset, saved.oldBytes);
        break;
    case journal::Kind::Replaced: {
        QByteArray copy;
        // A missing or altered copy ends here too, under the same message as a changed file.
        if (ContentHash(now) != saved.newHash || !ReadCopy(step, copies, copy)) {
            reason = QCoreApplication::translate("chiplore::Undo", "It changed since the save.");
            return false;
        }
        save.Replace(part, copy);
        break;
    }
    default:
        reason = QCoreApplication::translate("chiplore::Undo", "It is no save of this program.");
        return false;
    }
    // As it was before the save, its time included, so that the file is
    // told again as the one an earlier rename recorded.
    if (saved.modified > 0)
        save.SetModified(part, saved.modified);
    if (!save.Commit()) {
        reason = save.Reason();
        return false;
    }
    return true;
}

}  // namespace chiplore
