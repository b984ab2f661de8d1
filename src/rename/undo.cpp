#include "rename/undo.h"

#include "rename/changeset.h"

#include "common/filesave.h"
#include "common/filesystem.h"
#include "common/jobprogress.h"
#include "common/paths.h"
#include "nsf/m3u.h"
#include "nsf/nsfheader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace chiplore {

JournalSource::~JournalSource() = default;

// A source that knows nothing of holes answers no, and its blocks are then read. The result is the
// same, since the reading loop also treats zero bytes as no line; a hole just saves the read.
bool JournalSource::IsHole(qint64, qint64)
{
    return false;
}

// The journal file a plan was read from: the undo marks its entries there,
// through the same descriptor, so a journal moved aside meanwhile still
// gets them.
class UndoJournalFile {
public:
    // Takes over the descriptor: it is closed with this object, which is why copying is forbidden.
    // A negative descriptor is accepted and not closed.
    UndoJournalFile(int fd, const QByteArray& path, bool writable)
        : fd(fd), path(path), writable(writable)
    {}
    ~UndoJournalFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    UndoJournalFile(const UndoJournalFile&) = delete;
    UndoJournalFile& operator=(const UndoJournalFile&) = delete;

    const int fd;
    const QByteArray path;
    const bool writable;
};

namespace {

// Batches whose marks are kept while the journal is read; a journal with
// more than this many batches it has not yet seen the beginning of is not
// one this program wrote.
constexpr int MaxOpenBatches = 1 << 16;
// Entries marked undone in one line.
constexpr int MarksPerLine = 512;

// Gives the backward reader access to an open journal. It borrows the descriptor, so the owner of
// the descriptor has to outlive it.
class FileSource final : public JournalSource {
public:
    explicit FileSource(int fd) : m_fd(fd)
    {
        // The size is taken once, so lines that a running batch appends during the scan lie beyond
        // the end and are not read. When fstat fails the size is 0 and the journal reads as empty.
        struct stat st {};
        m_size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    }
    qint64 Size() const override { return m_size; }
    bool ReadAt(qint64 offset, char* buffer, qint64 size) override
    {
        // pread may give fewer bytes than asked for, so the loop goes on until the whole range is
        // there. Reaching the end of the file early (n is 0) is a failure, because the caller
        // would otherwise parse old bytes left in its buffer.
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::pread(m_fd, buffer + done, size_t(size - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    bool IsHole(qint64 offset, qint64 size) override
    {
        // SEEK_DATA gives the first data at or after offset, and ENXIO means there is none up to
        // the end. For offset 4096 and size 4096, data at 8192 makes the block a hole and data at
        // 8191 does not. Any other error answers no, so the block is read. The call moves the file
        // position, which ReadAt does not use.
        const off_t data = ::lseek(m_fd, offset, SEEK_DATA);
        return (data < 0 && errno == ENXIO) || (data >= 0 && data >= offset + size);
    }

private:
    int m_fd;
    qint64 m_size = 0;
};

}  // namespace

// Hands each whole line to onLine, last line first, with its offset and without its line break.
// The view is good during the call alone, since the buffers behind it are used again. The result
// is false when a read failed, and true both at the beginning of the file and when onLine asked to
// stop.
bool ForEachLineBackwards(JournalSource& source,
                          const std::function<bool(QByteArrayView line, qint64 offset)>& onLine,
                          qint64 blockSize, qsizetype maxLine)
{
    // A block of zero bytes would never move end towards the beginning, and the loop would not
    // finish.
    blockSize = std::max<qint64>(1, blockSize);
    const qint64 size = source.Size();
    std::vector<char> block(std::size_t(std::min(size, blockSize)));
    // The segment that runs on to the right of what has been read: its
    // bytes so far (they begin at the left edge of the last block read),
    // what ended it, and whether it grew too long to be a line.
    QByteArray tail;
    char ender = 0;  // 0: the end of the file (a line cut short)
    bool tooLong = false;
    // Reports a segment if a line break ended it. One followed by zero bytes or by the end of the
    // file was cut short, and is passed over as if onLine had asked for more.
    auto deliver = [&](QByteArrayView bytes, qint64 offset) {
        const bool isLine = ender == '\n' && !tooLong && !bytes.isEmpty();
        return !isLine || onLine(bytes, offset);
    };
    qint64 end = size;
    while (end > 0) {
        // Blocks are laid out from the end of the file. With "ab\ncd\n" and blocks of 4, the first
        // block is "\ncd\n" and gives "cd" at offset 3; the second is "ab", which waits in tail
        // and is delivered after the loop at offset 0.
        const qint64 start = std::max<qint64>(0, end - blockSize);
        const qint64 length = end - start;
        if (source.IsHole(start, length)) {
            // Zero bytes only: the segment on the right begins here.
            if (!deliver(QByteArrayView(tail), end))
                return true;
            tail.clear();
            tooLong = false;
            ender = '\0';
            end = start;
            continue;
        }
        if (!source.ReadAt(start, block.data(), length))
            return false;
        const char* data = block.data();
        qint64 segmentEnd = length;  // within the block
        for (qint64 i = length - 1; i >= 0; --i) {
            const char c = data[i];
            if (c != '\n' && c != '\0')
                continue;
            const qint64 segmentStart = i + 1;
            bool go;
            // A segment that lies within this block is passed on without a copy. One already too
            // long comes this way as well: its tail was emptied, and tooLong keeps deliver from
            // reporting it.
            if (tail.isEmpty() || tooLong) {
                if (segmentEnd - segmentStart + tail.size() > maxLine)
                    tooLong = true;
                go = deliver(QByteArrayView(data + segmentStart, segmentEnd - segmentStart),
                             start + segmentStart);
            } else {
                // The line began in this block and went on in the ones to its right, read before,
                // so its left part goes in front of tail.
                tail.prepend(data + segmentStart, segmentEnd - segmentStart);
                tooLong = tail.size() > maxLine;
                go = deliver(QByteArrayView(tail), start + segmentStart);
            }
            if (!go)
                return true;
            tail.clear();
            tooLong = false;
            ender = c;
            segmentEnd = i;
            // A run of zero bytes (a region never written) ends no line.
            if (c == '\0') {
                while (i > 0 && data[i - 1] == '\0')
                    --i;
                segmentEnd = i;
            }
        }
        // What is left of the leftmost break belongs to a line that starts in an earlier block.
        // Once it passes maxLine its bytes are dropped and just the flag is kept, so a file
        // without line breaks cannot fill the memory.
        if (!tooLong) {
            if (tail.size() + segmentEnd > maxLine) {
                tooLong = true;
                tail.clear();
            } else {
                tail.prepend(data, segmentEnd);
            }
        }
        end = start;
    }
    // The first line of the file has no break on its left to deliver it. Its answer does not
    // matter, as nothing follows.
    deliver(QByteArrayView(tail), 0);
    return true;
}

const char* UndoStateName(UndoState state)
{
    switch (state) {
    case UndoState::Restore: return "restore";
    case UndoState::Back: return "back";
    case UndoState::Gone: return "gone";
    case UndoState::Replaced: return "replaced";
    case UndoState::Taken: return "taken";
    case UndoState::ReadOnly: return "read-only";
    case UndoState::Failed: return "failed";
    case UndoState::Refused: return "refused";
    }
    return "unknown";
}

namespace {

// A name a batch takes a file under or gives it: one name within a
// folder, not hidden, no longer than a Linux name can be.
bool IsBatchName(const QByteArray& name)
{
    return !name.isEmpty() && !name.startsWith('.') && !name.contains('/')
           && name.size() <= NAME_MAX;
}

bool IsNsfOrNsfe(const char* bytes, qint64 size)
{
    // The size is compared first because a short file fills just part of the caller's buffer.
    return HasNsfSignature(bytes, size) || (size >= 4 && std::memcmp(bytes, "NSFE", 4) == 0);
}

// Why the folder refuses changes, or an empty text.
QString RefusesWrites(const QByteArray& folder)
{
    struct statvfs vfs {};
    if (::statvfs(folder.constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
        return QCoreApplication::translate("chiplore::Undo",
                                           "Its file system is mounted read-only.");
    if (::access(folder.constData(), W_OK) != 0 && (errno == EROFS || errno == EACCES))
        return errno == EROFS ? QCoreApplication::translate("chiplore::Undo",
                                                            "Its file system is mounted read-only.")
                              : QCoreApplication::translate("chiplore::Undo",
                                                            "Its folder does not allow changes.");
    return QString();
}

bool SameFileAt(FileSystem& fs, const QByteArray& path, const EntryIdentity& recorded)
{
    EntryIdentity id;
    return fs.EntryId(path, id, true) && id.IsSameFile(recorded);
}

}  // namespace

namespace {

// A file the batch made goes only while it is the very file made, with the
// bytes it was made with as far as its size, time and first bytes tell.
UndoState CheckCreatedStep(const JournalEntry& e, FileSystem& fs, QString* reason,
                           const UndoNames* before)
{
    auto say = [reason](UndoState state, const QString& text) {
        if (reason)
            *reason = text;
        return state;
    };
    if (!e.to.startsWith('/') || e.to.contains('\0') || !IsBatchName(FileNameOf(e.to)))
        return say(UndoState::Refused,
                   QCoreApplication::translate(
                       "chiplore::Undo", "Its journal entry does not name it by its full path."));
    EntryIdentity entry;
    if (!fs.EntryId(e.to, entry))
        return say(UndoState::Gone, QCoreApplication::translate("chiplore::Undo", "It is gone."));
    FsError error = FsError::None;
    std::unique_ptr<FileHandle> file = fs.Open(e.to, FileSystem::Access::Read, &error);
    if (!file) {
        if (error == FsError::NotOrdinaryFile || error == FsError::NotFound)
            return say(UndoState::Replaced,
                       QCoreApplication::translate(
                           "chiplore::Undo", "It is no longer a file: a folder or another kind of "
                                             "entry has its name."));
        return say(UndoState::Failed,
                   QCoreApplication::translate("chiplore::Undo", "It cannot be read: %1.")
                       .arg(QString::fromLatin1(FsErrorName(error))));
    }
    char head[HeadFingerprintSize];
    const qint64 got = file->ReadAt(0, head, HeadFingerprintSize);
    EntryIdentity id;
    const bool identified = file->Identify(id);
    const EntryIdentity recorded{e.device, e.inode, e.born};
    const bool sameFile = identified && id.IsSameFile(recorded);
    const bool asMade = identified && got >= 0 && id.size == e.size && id.modified == e.modified
                        && HeadFingerprint(head, got) == e.head;
    // Another file at its name that has its size, time and first bytes:
    // the one an undo of a later save of it put back (a replacement is a
    // new file, given the old time again). It counts as the file made only
    // when all its bytes are those it was made with.
    // Never through a link: the name itself must be that file.
    bool madeBytes = false;
    if (!sameFile && asMade && e.content != 0 && e.size <= MaxSavedFileSize
        && entry.IsSameFile(id)) {
        QByteArray bytes(qsizetype(e.size), '\0');
        madeBytes =
            file->ReadAt(0, bytes.data(), e.size) == e.size && ContentHash(bytes) == e.content;
    }
    file->Close();
    if (got < 0)
        return say(UndoState::Failed,
                   QCoreApplication::translate("chiplore::Undo", "It cannot be read."));
    if (!sameFile && e.content == 0)
        return say(UndoState::Replaced,
                   QCoreApplication::translate("chiplore::Undo", "It is no longer the same file."));
    if (!asMade || (!sameFile && !madeBytes))
        return say(UndoState::Replaced,
                   QCoreApplication::translate("chiplore::Undo",
                                               "It changed since it was made: it is kept."));
    const QByteArray folder = FolderOf(e.to);
    QString refusal;
    if (before) {
        auto it = before->refusals.find(folder);
        if (it == before->refusals.end())
            it = before->refusals.insert(folder, RefusesWrites(folder));
        refusal = it.value();
    } else {
        refusal = RefusesWrites(folder);
    }
    if (!refusal.isEmpty())
        return say(UndoState::ReadOnly, refusal);
    return UndoState::Restore;
}

}  // namespace

UndoState CheckUndoStep(const JournalEntry& e, FileSystem& fs, QString* reason,
                        const UndoNames* before)
{
    auto say = [reason](UndoState state, const QString& text) {
        if (reason)
            *reason = text;
        return state;
    };
    if (reason)
        reason->clear();
    if (e.from.isEmpty())
        return CheckCreatedStep(e, fs, reason, before);
    // Only what a batch could have done: a new name for a file in its own
    // folder, from a name it would have taken.
    if (!e.from.startsWith('/') || !e.to.startsWith('/') || e.from.contains('\0')
        || e.to.contains('\0'))
        return say(UndoState::Refused,
                   QCoreApplication::translate(
                       "chiplore::Undo", "Its journal entry does not name it by its full path."));
    const QByteArray folder = FolderOf(e.from);
    if (FolderOf(e.to) != folder)
        return say(UndoState::Refused,
                   QCoreApplication::translate(
                       "chiplore::Undo",
                       "Its old name is in another folder; a batch never moves a file."));
    const QByteArray oldName = FileNameOf(e.from);
    if (!IsBatchName(oldName) || !IsBatchName(FileNameOf(e.to)))
        return say(UndoState::Refused,
                   oldName.startsWith('.')
                       ? QCoreApplication::translate(
                           "chiplore::Undo", "Its old name would hide it; a batch never renames a "
                                             "hidden file.")
                       : QCoreApplication::translate(
                           "chiplore::Undo", "Its names are not ones a batch takes or gives."));

    const EntryIdentity recorded{e.device, e.inode, e.born};
    // The file at the old name (a link followed, as the batch read it).
    EntryIdentity atOld;
    const bool oldFound = fs.EntryId(e.from, atOld, true);
    const bool recordedAtOld = oldFound && e.inode != 0 && atOld.IsSameFile(recorded);
    EntryIdentity entry;
    if (!fs.EntryId(e.to, entry)) {
        if (recordedAtOld)
            return UndoState::Back;
        return say(UndoState::Gone, QCoreApplication::translate("chiplore::Undo", "It is gone."));
    }
    // The file itself is still at its old name, as it was, and not at its
    // new one: its rename never happened (an entry written with its block,
    // before a refusal, a stop or a crash), or it was put back already.
    // Whatever holds the new name now, even a copy of it, is none of this
    // entry's. Not for two spellings of one name: on a card that ignores
    // letter case both lead to the file, and after a remount inode numbers
    // tell nothing there.
    const bool spellings =
        QFile::decodeName(e.from).compare(QFile::decodeName(e.to), Qt::CaseInsensitive) == 0;
    if (recordedAtOld && !spellings && (e.size < 0 || atOld.size == e.size)
        && (e.modified == 0 || atOld.modified == e.modified) && !SameFileAt(fs, e.to, recorded))
        return UndoState::Back;
    FsError error = FsError::None;
    std::unique_ptr<FileHandle> file = fs.Open(e.to, FileSystem::Access::Read, &error);
    if (!file) {
        if (error == FsError::NotOrdinaryFile || error == FsError::NotFound)
            return say(UndoState::Replaced,
                       QCoreApplication::translate(
                           "chiplore::Undo", "It is no longer a file: a folder or another kind of "
                                             "entry has its name."));
        return say(UndoState::Failed,
                   QCoreApplication::translate("chiplore::Undo", "It cannot be read: %1.")
                       .arg(QString::fromLatin1(FsErrorName(error))));
    }
    char head[HeadFingerprintSize];
    const qint64 got = file->ReadAt(0, head, HeadFingerprintSize);
    EntryIdentity id;
    const bool identified = file->Identify(id);
    file->Close();
    if (got < 0)
        return say(UndoState::Failed,
                   QCoreApplication::translate("chiplore::Undo", "It cannot be read."));
    const bool sameFile =
        identified
        && (id.IsSameFile(recorded)
            || (e.size >= 0 && e.head != 0 && id.size == e.size && id.modified == e.modified
                && HeadFingerprint(head, got) == e.head));
    const bool caseAlias = e.from.compare(e.to, Qt::CaseInsensitive) == 0;
    if (!sameFile) {
        if (recordedAtOld)
            return UndoState::Back;
        return say(UndoState::Replaced,
                   QCoreApplication::translate("chiplore::Undo", "It is no longer the same file."));
    }
    if (!IsNsfOrNsfe(head, got))
        return say(UndoState::Refused,
                   QCoreApplication::translate(
                       "chiplore::Undo", "It is not an NSF file; a batch renames only NSF files."));
    if (before && before->taken.contains(e.from))
        return say(UndoState::Taken,
                   QCoreApplication::translate(
                       "chiplore::Undo", "Its old name is taken by another file of this undo."));
    if ((oldFound || fs.EntryId(e.from, atOld)) && !(before && before->vacated.contains(e.from))) {
        // Under another letter case on a file system that ignores it, the
        // old name may be the file itself; the folder's own entries tell.
        const bool itself =
            caseAlias && fs.FindOrdinaryFile(e.from).name == fs.FindOrdinaryFile(e.to).name;
        if (!itself)
            return say(UndoState::Taken,
                       QCoreApplication::translate("chiplore::Undo",
                                                   "Its old name is taken by another file."));
    }
    QString refusal;
    if (before) {
        auto it = before->refusals.find(folder);
        if (it == before->refusals.end())
            it = before->refusals.insert(folder, RefusesWrites(folder));
        refusal = it.value();
    } else {
        refusal = RefusesWrites(folder);
    }
    if (!refusal.isEmpty())
        return say(UndoState::ReadOnly, refusal);
    return UndoState::Restore;
}

namespace {

UndoState CheckCompanionStep(const UndoStep& step, FileSystem& fs, QString* reason,
                             const UndoNames* before)
{
    auto say = [reason](UndoState state, const QString& text) {
        if (reason)
            *reason = text;
        return state;
    };
    if (reason)
        reason->clear();
    const JournalEntry& e = step.entry;
    if (!e.from.startsWith('/') || !e.to.startsWith('/') || e.from.contains('\0')
        || e.to.contains('\0'))
        return say(UndoState::Refused,
                   QCoreApplication::translate(
                       "chiplore::Undo", "Its journal entry does not name it by its full path."));
    const QByteArray folder = FolderOf(e.from);
    const QByteArray oldName = FileNameOf(e.from);
    const QByteArray newName = FileNameOf(e.to);
    if (FolderOf(e.to) != folder || !IsBatchName(oldName) || !IsBatchName(newName)
        || !oldName.endsWith(".m3u") || !newName.endsWith(".m3u") || step.move.size < 0
        || step.move.size > MaxM3uSize)
        return say(UndoState::Refused,
                   QCoreApplication::translate("chiplore::Undo",
                                               "Its names are not ones a batch takes or gives."));
    int err = 0;
    const int dir = OpenFolder(folder, false, err);
    if (dir < 0)
        return say(UndoState::Gone, QCoreApplication::translate("chiplore::Undo", "It is gone."));
    struct stat atNew {
    }, atOld{};
    const bool newFound = ::fstatat(dir, newName.constData(), &atNew, AT_SYMLINK_NOFOLLOW) == 0;
    const bool oldFound = ::fstatat(dir, oldName.constData(), &atOld, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dir);
    if (!newFound)
        return oldFound ? UndoState::Back
                        : say(UndoState::Gone,
                              QCoreApplication::translate("chiplore::Undo", "It is gone."));
    if (!S_ISREG(atNew.st_mode))
        return say(UndoState::Replaced,
                   QCoreApplication::translate("chiplore::Undo",
                                               "It is no longer a file: a folder or "
                                               "another kind of entry has its name."));
    // Its bytes are those the move left, or it is left alone.
    bool same = atNew.st_size == step.move.size;
    if (same) {
        FsError error = FsError::None;
        std::unique_ptr<FileHandle> file = fs.Open(e.to, FileSystem::Access::Read, &error);
        QByteArray bytes(qsizetype(step.move.size), '\0');
        same = file && file->ReadAt(0, bytes.data(), bytes.size()) == bytes.size()
               && HeadFingerprint(bytes.constData(), bytes.size()) == step.move.hash;
    }
    if (!same)
        return say(UndoState::Replaced,
                   QCoreApplication::translate("chiplore::Undo", "It changed since the rename."));
    if (before && before->taken.contains(e.from))
        return say(UndoState::Taken,
                   QCoreApplication::translate(
                       "chiplore::Undo", "Its old name is taken by another file of this undo."));
    if (oldFound && !(atOld.st_dev == atNew.st_dev && atOld.st_ino == atNew.st_ino)
        && !(before && before->vacated.contains(e.from)))
        return say(UndoState::Taken,
                   QCoreApplication::translate("chiplore::Undo",
                                               "Its old name is taken by another file."));
    const QString refusal = RefusesWrites(folder);
    if (!refusal.isEmpty())
        return say(UndoState::ReadOnly, refusal);
    return UndoState::Restore;
}

// Puts the list's lines and name back (the lines begin with the tune's new
// name, tuneName); false with why when it stays.
bool RestoreCompanion(const UndoStep& step, const QByteArray& tuneName, FileSystem& fs,
                      QString& why)
{
    const JournalEntry& e = step.entry;
    const bool rewrite = !step.move.rewrites.empty();
    QByteArray moved;
    if (rewrite) {
        FileSave save(fs);
        const int part = save.Hold(e.to, MaxM3uSize);
        if (part < 0) {
            why = save.Reason();
            return false;
        }
        moved = save.PartAt(part).old;
        M3uList list = ParseM3u(moved);
        if (HeadFingerprint(moved.constData(), moved.size()) != step.move.hash
            || !RestoreTuneInM3u(list, step.move.rewrites, tuneName)) {
            why = QCoreApplication::translate("chiplore::Undo", "It changed since the rename.");
            return false;
        }
        save.Replace(part, JoinM3u(list));
        if (!save.Commit()) {
            why = save.Reason();
            return false;
        }
    }
    const FsError error = fs.RenameFile(e.to, e.from);
    if (error == FsError::None)
        return true;
    why = QCoreApplication::translate("chiplore::Undo", "The system refused the rename: %1.")
              .arg(QString::fromLatin1(FsErrorName(error)));
    if (rewrite) {
        // The lines as the move left them, under the name it gave.
        FileSave back(fs);
        const int part = back.Hold(e.to, MaxM3uSize);
        if (part >= 0) {
            back.Replace(part, moved);
            back.Commit();
        }
    }
    return false;
}

}  // namespace

namespace {

// A tune whose M3U list went along with its rename comes back only with
// it, as it went only with it: while the list cannot come back (it changed
// since, or its old name is taken), the tune keeps its new name too. A
// list that is gone, or back already, splits nothing. lists holds the
// list steps by their tune's number.
void KeepWithItsList(UndoStep& tune, const QHash<quint32, const UndoStep*>& lists)
{
    if (tune.state != UndoState::Restore || tune.kind != journal::Kind::Rename
        || tune.entry.from.isEmpty())
        return;
    const UndoStep* list = lists.value(tune.number);
    if (!list || list->state == UndoState::Restore || list->state == UndoState::Back
        || list->state == UndoState::Gone)
        return;
    tune.state = list->state;
    tune.reason = QCoreApplication::translate("chiplore::Undo",
                                              "Its M3U list %1 keeps its new name, so it does too.")
                      .arg(DisplayName(FileNameOf(list->entry.to)));
}

}  // namespace

UndoState CheckStep(const UndoStep& step, FileSystem& fs, QString* reason, const UndoNames* before)
{
    return step.IsCompanion() ? CheckCompanionStep(step, fs, reason, before)
                              : CheckUndoStep(step.entry, fs, reason, before);
}

// Counts in the steps, which a summary plan does not carry; its size is in entries instead.
int UndoPlan::Count(UndoState state) const
{
    return int(std::count_if(steps.begin(), steps.end(),
                             [state](const UndoStep& step) { return step.state == state; }));
}

// Back is not among them: such a file has its old name already, so nothing failed.
int UndoPlan::CannotCount() const
{
    return int(std::count_if(steps.begin(), steps.end(), [](const UndoStep& step) {
        return step.state != UndoState::Restore && step.state != UndoState::Back;
    }));
}

namespace {

// A file a change set made (an entry without an old name) that is an
// M3U list.
bool IsMadeList(const UndoStep& step)
{
    return step.kind == journal::Kind::Rename && step.entry.from.isEmpty()
           && step.entry.to.toLower().endsWith(".m3u");
}

// A save's steps: a save among them, or M3U lists made and no tune (a
// conversion to NSF makes a tune beside each list it makes).
bool IsSaveBatch(const std::vector<UndoStep>& steps)
{
    bool lists = false;
    bool tunes = false;
    for (const UndoStep& step : steps) {
        if (step.IsSave())
            return true;
        if (IsMadeList(step))
            lists = true;
        else if (step.kind == journal::Kind::Rename && step.entry.from.isEmpty())
            tunes = true;
    }
    return lists && !tunes;
}

// The step that takes back one rename of a batch, or removes a file a
// change set made (an entry without an old name), as its line recorded it.
UndoStep RenameStep(const JournalEntry& entry, quint32 number,
                    journal::Kind kind = journal::Kind::Rename)
{
    UndoStep step;
    step.entry = entry;
    step.number = number;
    step.kind = kind;
    return step;
}

// Cannot be undone, for a reason that does not pass: not gone, not back.
bool IsStuck(UndoState state)
{
    return state == UndoState::Replaced || state == UndoState::Taken || state == UndoState::Refused;
}

// The states that make a batch worth offering. A read-only folder or a failed read may be
// different on the next try. A batch with nothing but Back, Gone, Replaced, Taken or Refused is
// passed over for an older one.
bool Retryable(UndoState state)
{
    return state == UndoState::Restore || state == UndoState::ReadOnly
           || state == UndoState::Failed;
}

// Reads journals from the end, batch by batch, newest first, until one
// has an entry that can be undone.
class Scanner {
public:
    Scanner(FileSystem& fs, bool summary, const QByteArray& copies)
        : m_fs(fs), m_summary(summary), m_copies(copies)
    {}

    // True when the plan is found; recordingFd (or -1) tells running batches.
    bool Scan(JournalSource& source, int recordingFd, UndoPlan& plan, bool& readFailed)
    {
        bool found = false;
        const bool read = ForEachLineBackwards(source, [&](QByteArrayView line, qint64 offset) {
            if (m_summary && Counted(line, offset))
                return true;
            found = OnLine(journal::Decode(line), offset, recordingFd, plan);
            return !found;
        });
        readFailed = !read;
        if (found)
            return true;
        // Batches whose begin line is not in this file (cut off): newest first.
        std::vector<std::pair<qint64, QByteArray>> left;
        for (auto it = m_batches.begin(); it != m_batches.end(); ++it) {
            if (!it->held.empty() || it->counted > 0)
                left.emplace_back(it->newest, it.key());
        }
        std::sort(left.begin(), left.end(), std::greater<>());
        for (const auto& [newest, id] : left) {
            if (Finish(id, -1, recordingFd, plan))
                return true;
        }
        return false;
    }

private:
    struct Held {
        UndoStep step;
        bool old = false;  // an older version's line: numbered at the end
    };
    struct State {
        std::vector<std::pair<quint32, quint32>> ranges;
        bool sorted = true;
        bool undone = false;
        std::vector<Held> held;  // newest first
        quint32 oldCount = 0;
        qint64 newest = -1;
        // A summary checks the entries as it reads them, up to the first
        // that can be undone, and counts the rest without reading them
        // whole: counted entries, with the names the checks so far freed
        // and took.
        int counted = 0;
        bool retryable = false;
        // An entry counted that cannot be undone (a made M3U list among them).
        bool stuck = false;
        bool stuckSaves = false;
        UndoNames names;
    };

    // For a summary: an entry line counted (or checked) here, without
    // parsing its paths once its batch is known to have an entry to undo.
    // False for any other line, which OnLine then takes.
    bool Counted(QByteArrayView line, qint64 offset)
    {
        QByteArrayView id;
        quint32 number = 0;
        journal::Kind kind = journal::Kind::Other;
        if (!journal::DecodeHead(line, kind, id, number)
            || (kind != journal::Kind::Rename && kind != journal::Kind::Created))
            return false;
        if (m_lastId != id || !m_last) {
            m_lastId = id.toByteArray();
            m_last = StateOf(m_lastId, offset);
        }
        State* s = m_last;
        if (!s || !s->held.empty())
            return false;  // in turn with the lines held before it
        if (s->newest < 0)
            s->newest = offset;
        if (s->undone || Marked(*s, number))
            return true;
        if (!s->retryable) {
            UndoStep step = RenameStep(journal::Decode(line).entry, number);
            step.state = CheckUndoStep(step.entry, m_fs, &step.reason, &s->names);
            Simulate(s->names, step);
            s->retryable = Retryable(step.state);
            if (IsStuck(step.state)) {
                s->stuck = true;
                s->stuckSaves = s->stuckSaves || IsMadeList(step);
            }
        }
        ++s->counted;
        return true;
    }

    static void Simulate(UndoNames& names, const UndoStep& step)
    {
        if (step.state != UndoState::Restore || step.IsSave())
            return;
        names.vacated.insert(step.entry.to);
        if (step.entry.from.isEmpty())
            return;  // a file made: its name goes free
        names.vacated.remove(step.entry.from);
        names.taken.insert(step.entry.from);
        names.taken.remove(step.entry.to);
    }

    // Finds or makes the state of a batch. The pointer holds until a batch is added or removed. At
    // the limit of open batches the result is null, and callers then ignore the line.
    State* StateOf(const QByteArray& id, qint64 offset)
    {
        auto it = m_batches.find(id);
        if (it == m_batches.end()) {
            if (m_batches.size() >= MaxOpenBatches)
                return nullptr;
            m_last = nullptr;  // an insertion may move every state
            it = m_batches.insert(id, State());
        }
        if (it->newest < 0)
            it->newest = offset;
        return &*it;
    }

    // Sorts the ranges and joins those that overlap or touch: (8,12), (1,3), (4,4) become (1,4),
    // (8,12). Marked depends on this form; the flag saves the work when no range was added.
    static void Normalise(State& s)
    {
        if (s.sorted)
            return;
        std::sort(s.ranges.begin(), s.ranges.end());
        std::vector<std::pair<quint32, quint32>> merged;
        for (const auto& r : s.ranges) {
            // Compared in 64 bits, as adding 1 to the largest 32-bit number would wrap to 0.
            if (!merged.empty() && quint64(r.first) <= quint64(merged.back().second) + 1)
                merged.back().second = std::max(merged.back().second, r.second);
            else
                merged.push_back(r);
        }
        s.ranges.swap(merged);
        s.sorted = true;
    }

    static bool Marked(State& s, quint32 number)
    {
        Normalise(s);
        // Finds the first range that starts after number; the one before it is the only one that
        // can hold it. With (1,4), (8,12), number 9 meets (8,12) and is marked; 6 meets (1,4),
        // which ends too early; 0 has no range before it.
        auto it = std::upper_bound(s.ranges.begin(), s.ranges.end(),
                                   std::make_pair(number, quint32(0xFFFFFFFF)));
        return it != s.ranges.begin() && std::prev(it)->second >= number;
    }

    bool OnLine(const journal::Line& line, qint64 offset, int recordingFd, UndoPlan& plan)
    {
        using Kind = journal::Kind;
        if (line.kind == Kind::Other || line.kind == Kind::End)
            return false;
        if (line.kind == Kind::Begin)
            return m_batches.contains(line.batch) && Finish(line.batch, offset, recordingFd, plan);
        State* s = StateOf(line.batch, offset);
        if (!s)
            return false;
        switch (line.kind) {
        case Kind::Undone:
            s->undone = true;
            s->held.clear();
            s->counted = 0;
            s->retryable = false;
            s->stuck = false;
            s->stuckSaves = false;
            s->names = UndoNames();
            break;
        case Kind::Restored:
            s->ranges.insert(s->ranges.end(), line.ranges.begin(), line.ranges.end());
            s->sorted = false;
            break;
        case Kind::Rename:
        case Kind::Created:
            if (!s->undone && !Marked(*s, line.number))
                s->held.push_back({RenameStep(line.entry, line.number), false});
            break;
        case Kind::Companion:
            if (!s->undone && !Marked(*s, line.number)) {
                UndoStep step;
                step.entry = line.entry;
                step.number = line.number;
                step.kind = line.kind;
                step.move = line.companion;
                s->held.push_back({std::move(step), false});
            }
            break;
        case Kind::Saved:
        case Kind::Replaced:
            if (!s->undone && !Marked(*s, line.number)) {
                UndoStep step;
                step.number = line.number;
                step.kind = line.kind;
                step.saved = line.saved;
                s->held.push_back({std::move(step), false});
            }
            break;
        case Kind::OldRename:
            if (!s->undone)
                s->held.push_back(
                    {RenameStep(line.entry, s->oldCount, journal::Kind::OldRename), true});
            ++s->oldCount;
            break;
        default: break;
        }
        return false;
    }

    // The batch is complete (its begin line was reached): the plan when it
    // has an entry to undo.
    bool Finish(const QByteArray& id, qint64 beginOffset, int recordingFd, UndoPlan& plan)
    {
        m_last = nullptr;
        State s = m_batches.take(id);
        std::vector<UndoStep> steps;
        steps.reserve(s.held.size());
        for (Held& h : s.held) {
            if (h.old)
                h.step.number = s.oldCount - 1 - h.step.number;
            if (!h.old || !Marked(s, h.step.number))
                steps.push_back(std::move(h.step));
        }
        s.held.clear();
        if (steps.empty() && s.counted == 0)
            return false;
        bool any = s.retryable;
        UndoNames& names = s.names;
        QHash<quint32, const UndoStep*> lists;  // a tune's list comes before it
        for (UndoStep& step : steps) {
            if (any && m_summary)
                break;
            step.state = step.IsSave() ? CheckSaveUndo(step, m_fs, m_copies, &step.reason)
                                       : CheckStep(step, m_fs, &step.reason, &names);
            if (step.IsCompanion())
                lists.insert(step.move.tune, &step);
            else
                KeepWithItsList(step, lists);
            Simulate(names, step);
            any = any || Retryable(step.state);
        }
        if (!any) {
            // The newest change set that cannot be undone, for the words
            // when none older can be either; a file gone or back already
            // has nothing left to undo.
            if (!m_stuckFound) {
                for (const UndoStep& step : steps) {
                    if (IsStuck(step.state))
                        m_stuck.push_back(step);
                }
                m_stuckFound = s.stuck || !m_stuck.empty();
                m_stuckSaves = s.stuckSaves || IsSaveBatch(steps);
                if (!m_stuckFound)
                    m_stuck.clear();
            }
            return false;
        }
        plan.batch = id;
        plan.startedMs = id.left(id.indexOf('-')).toLongLong();
        plan.recording = beginOffset >= 0 && recordingFd >= 0
                         && journal::BatchIsRecording(recordingFd, beginOffset);
        plan.entries = s.counted + int(steps.size());
        // A save, or a file made that only a save makes: a tune's M3U list
        // (a conversion makes tunes).
        plan.saves = IsSaveBatch(steps);
        plan.copies = m_copies;
        if (!m_summary)
            plan.steps = std::move(steps);
        return true;
    }

public:
    // Hands the newest change set that cannot be undone to a plan that
    // found nothing to undo.
    void TellStuck(UndoPlan& plan)
    {
        if (!plan.IsEmpty() || !plan.error.isEmpty())
            return;
        plan.stuck = m_stuckFound;
        plan.cannot = std::move(m_stuck);
        plan.saves = m_stuckFound && m_stuckSaves;
    }

private:
    FileSystem& m_fs;
    bool m_summary;
    QByteArray m_copies;
    std::vector<UndoStep> m_stuck;
    bool m_stuckFound = false;
    bool m_stuckSaves = false;
    QHash<QByteArray, State> m_batches;
    // The batch of the last line counted, and its state (until a batch is
    // added or taken).
    QByteArray m_lastId;
    State* m_last = nullptr;
};

}  // namespace

UndoPlan PlanUndoFrom(JournalSource& source, FileSystem& fs, bool summary)
{
    UndoPlan plan;
    Scanner scanner(fs, summary, ChangeSet::CopiesFolder(RenameJournal::DefaultPath()));
    bool readFailed = false;
    if (!scanner.Scan(source, -1, plan, readFailed) && readFailed)
        plan.error =
            QCoreApplication::translate("chiplore::Undo", "The rename journal cannot be read.");
    scanner.TellStuck(plan);
    return plan;
}

UndoPlan PlanUndo(const QByteArray& journalPath, FileSystem& fs, bool summary)
{
    UndoPlan plan;
    Scanner scanner(fs, summary, ChangeSet::CopiesFolder(journalPath));
    for (const QByteArray& path : {journalPath, journal::OldPath(journalPath)}) {
        QString error;
        bool absent = false;
        bool writable = true;
        journal::OpenFailure failure = journal::OpenFailure::None;
        int fd = journal::OpenJournal(path, false, true, error, &absent, &failure);
        if (fd < 0 && !absent && failure == journal::OpenFailure::CannotOpen) {
            // Read-only: the plan can be shown, not carried out.
            error.clear();
            writable = false;
            fd = journal::OpenJournal(path, false, false, error, &absent);
        }
        if (fd < 0) {
            if (absent)
                continue;
            plan.error = error;
            return plan;
        }
        auto file = std::make_shared<UndoJournalFile>(fd, path, writable);
        // Shared, as a recording batch holds it: no other program moves the
        // file aside while it is read and marked.
        if (!journal::LockJournal(fd, LOCK_SH, path, error)) {
            plan.error = error;
            return plan;
        }
        FileSource source(fd);
        bool readFailed = false;
        if (scanner.Scan(source, fd, plan, readFailed)) {
            plan.file = std::move(file);
            return plan;
        }
        if (readFailed) {
            plan.error = QCoreApplication::translate("chiplore::Undo",
                                                     "The rename journal '%1' cannot be read.")
                             .arg(QFile::decodeName(path));
            return plan;
        }
    }
    scanner.TellStuck(plan);
    return plan;
}

namespace {

// Writes the numbers of the entries put back as "restored" lines.
class Marks {
public:
    Marks(const UndoPlan& plan, UndoOutcome& outcome) : m_plan(plan), m_outcome(outcome) {}
    void Add(quint32 number)
    {
        m_numbers.push_back(number);
        if (m_numbers.size() >= MarksPerLine)
            Flush(false);
    }
    void Flush(bool sync)
    {
        if (!m_plan.file || !m_plan.file->writable) {
            if (!m_numbers.empty() && m_outcome.error.isEmpty())
                m_outcome.error = QCoreApplication::translate(
                    "chiplore::Undo", "The rename journal cannot be written.");
            m_numbers.clear();
            return;
        }
        const int fd = m_plan.file->fd;
        if (!m_numbers.empty()) {
            std::string lines;
            journal::EncodeRestored(lines, m_plan.batch, m_numbers);
            if (!m_torn) {
                journal::EndTornLine(fd);
                m_torn = true;
            }
            if (!journal::AppendBytes(fd, lines.data(), qsizetype(lines.size()))
                && m_outcome.error.isEmpty())
                m_outcome.error =
                    QCoreApplication::translate("chiplore::Undo",
                                                "The rename journal '%1' cannot be written: %2")
                        .arg(QFile::decodeName(m_plan.file->path),
                             QString::fromLocal8Bit(std::strerror(errno)));
            m_numbers.clear();
            m_written = true;
        }
        if (sync && m_written)
            ::fdatasync(fd);
    }

private:
    const UndoPlan& m_plan;
    UndoOutcome& m_outcome;
    std::vector<quint32> m_numbers;
    bool m_torn = false;
    bool m_written = false;
};

// Gives a refused rename the state the check would have given, for a disk that changed between the
// check and the rename.
UndoState StateOfError(FsError error)
{
    switch (error) {
    case FsError::Exists: return UndoState::Taken;
    case FsError::NotFound: return UndoState::Gone;
    case FsError::ReadOnlyFileSystem:
    case FsError::AccessDenied: return UndoState::ReadOnly;
    default: return UndoState::Failed;
    }
}

}  // namespace

UndoOutcome ExecuteUndo(UndoPlan& plan, FileSystem& fs, JobProgress* progress)
{
    UndoOutcome outcome;
    if (plan.IsEmpty())
        return outcome;
    Marks marks(plan, outcome);
    std::unique_ptr<PacedSteps> turns;
    if (progress)
        turns = std::make_unique<PacedSteps>(*progress, qsizetype(plan.steps.size()));
    // The tunes' steps by number, for the M3U lists that went with them.
    QHash<quint32, const UndoStep*> tunes;
    // And the lists by their tune's number: a tune comes back only with its list.
    QHash<quint32, const UndoStep*> lists;
    for (const UndoStep& step : plan.steps) {
        if (step.kind == journal::Kind::Rename)
            tunes.insert(step.number, &step);
        else if (step.IsCompanion())
            lists.insert(step.move.tune, &step);
    }
    for (UndoStep& step : plan.steps) {
        const bool planned = step.state == UndoState::Restore;
        if (step.IsSave()) {
            step.state = CheckSaveUndo(step, fs, plan.copies, &step.reason);
            if (step.state == UndoState::Restore) {
                if (UndoSave(step, fs, plan.copies, step.reason)) {
                    outcome.restored.append(step.saved.path);
                    marks.Add(step.number);
                } else {
                    step.state = UndoState::Failed;
                }
            } else if (step.state == UndoState::Back) {
                marks.Add(step.number);
            }
        } else if (step.IsCompanion()) {
            step.state = CheckStep(step, fs, &step.reason);
            if (step.state == UndoState::Restore) {
                // Only with its tune: the list keeps the tune's new name
                // while the tune does.
                const UndoStep* tune = tunes.value(step.move.tune);
                QString why;
                if (!tune || CheckUndoStep(tune->entry, fs) != UndoState::Restore) {
                    step.state = UndoState::Failed;
                    step.reason = QCoreApplication::translate(
                        "chiplore::Undo", "Its tune keeps its new name, so it does too.");
                } else if (RestoreCompanion(step, FileNameOf(tune->entry.to), fs, why)) {
                    outcome.restored.append(step.entry.from);
                    marks.Add(step.number);
                } else {
                    step.state = UndoState::Failed;
                    step.reason = why;
                }
            } else if (step.state == UndoState::Back && !plan.recording) {
                marks.Add(step.number);
            }
        } else {
            step.state = CheckUndoStep(step.entry, fs, &step.reason);
            KeepWithItsList(step, lists);
            if (step.state == UndoState::Restore) {
                const bool made = step.entry.from.isEmpty();
                const FsError error = made ? fs.RemoveFile(step.entry.to)
                                           : fs.RenameFile(step.entry.to, step.entry.from);
                if (error == FsError::None && made) {
                    outcome.removed.append(step.entry.to);
                    marks.Add(step.number);
                } else if (error == FsError::None) {
                    outcome.restored.append(step.entry.from);
                    marks.Add(step.number);
                } else {
                    step.state = StateOfError(error);
                    step.reason = step.state == UndoState::Taken ? QCoreApplication::translate(
                                      "chiplore::Undo", "Its old name is taken by another file.")
                                  : step.state == UndoState::Gone
                                      ? QCoreApplication::translate("chiplore::Undo", "It is gone.")
                                      : QCoreApplication::translate(
                                            "chiplore::Undo", "The system refused the rename: %1.")
                                            .arg(QString::fromLatin1(FsErrorName(error)));
                }
            } else if (step.state == UndoState::Back && !plan.recording) {
                // Its rename never happened: nothing is left to undo there. (In
                // a batch still running it may happen yet.)
                marks.Add(step.number);
            }
        }
        if (planned && step.state != UndoState::Restore)
            outcome.leftAlone.append({step.Path(), step.reason});
        if (turns) {
            turns->AfterItem();
            if (turns->Stopped()) {
                outcome.stopped = true;
                break;
            }
        }
    }
    marks.Flush(true);
    return outcome;
}

QString UndoMessages::Count(qint64 count)
{
    QString digits = QString::number(count < 0 ? -count : count);
    // Puts commas in from the right: "1234567" becomes "1234,567" and then "1,234,567". The sign
    // is added afterwards, or "-123" would get a comma after its minus.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return count < 0 ? QLatin1Char('-') + digits : digits;
}

QString UndoMessages::Question(const UndoPlan& plan)
{
    const int restore = plan.RestoreCount();
    const int cannot = plan.CannotCount();
    int made = 0;
    for (const UndoStep& step : plan.steps)
        // A made file is an entry without an old name; a save's steps have
        // no entry at all.
        made += step.kind == journal::Kind::Rename && step.entry.from.isEmpty()
                        && step.state == UndoState::Restore
                    ? 1
                    : 0;
    // What follows either question: the files that cannot be undone, and a
    // batch still recording.
    const auto withTail = [&plan, cannot](QString text) {
        if (cannot > 0)
            text += QCoreApplication::translate("chiplore::Undo", "; %1 cannot").arg(Count(cannot));
        if (plan.recording)
            text += QStringLiteral("\n\n") + StillRecording();
        return text;
    };
    if (made > 0 && made == restore) {
        // A conversion's batch, or a save that only made M3U lists: the
        // files it made go.
        QString text =
            plan.saves
                ? (made == 1
                       ? QCoreApplication::translate("chiplore::Undo",
                                                     "Undo tag changes: 1 list it made is removed")
                       : QCoreApplication::translate(
                             "chiplore::Undo", "Undo tag changes: %1 lists it made are removed")
                             .arg(Count(made)))
            : made == 1 ? QCoreApplication::translate("chiplore::Undo",
                                                      "Undo conversion: 1 file it made is removed")
                        : QCoreApplication::translate(
                              "chiplore::Undo", "Undo conversion: %1 files it made are removed")
                              .arg(Count(made));
        return withTail(text);
    }
    QString text =
        plan.saves
            ? (restore == 1
                   ? QCoreApplication::translate("chiplore::Undo",
                                                 "Undo tag changes: 1 file gets its old texts back")
                   : QCoreApplication::translate(
                         "chiplore::Undo", "Undo tag changes: %1 files get their old texts back")
                         .arg(Count(restore)))
        : restore == 1 ? QCoreApplication::translate("chiplore::Undo",
                                                     "Undo rename: 1 file gets its old name back")
                       : QCoreApplication::translate(
                             "chiplore::Undo", "Undo rename: %1 files get their old names back")
                             .arg(Count(restore));
    return withTail(text);
}

QString UndoMessages::Details(const UndoPlan& plan)
{
    QString text;
    for (const UndoStep& step : plan.IsEmpty() ? plan.cannot : plan.steps) {
        if (step.state == UndoState::Restore || step.state == UndoState::Back)
            continue;
        text += QLatin1Char('\'') + DisplayName(step.Path()) + QStringLiteral("': ") + step.reason
                + QLatin1Char('\n');
    }
    return text;
}

QString UndoMessages::CannotUndo(const UndoPlan& plan)
{
    const qsizetype count = qsizetype(plan.cannot.size());
    if (plan.saves)
        return count == 1
                   ? QCoreApplication::translate(
                       "chiplore::Undo", "The last tag changes cannot be undone: 1 file cannot")
                   : QCoreApplication::translate(
                         "chiplore::Undo", "The last tag changes cannot be undone: %1 files cannot")
                         .arg(Count(count));
    return count == 1
               ? QCoreApplication::translate("chiplore::Undo",
                                             "The last rename cannot be undone: 1 file cannot")
               : QCoreApplication::translate("chiplore::Undo",
                                             "The last rename cannot be undone: %1 files cannot")
                     .arg(Count(count));
}

QString UndoMessages::StillRecording()
{
    return QCoreApplication::translate(
        "chiplore::Undo", "A batch is still running: the files it renames from now on can be "
                          "undone later.");
}

QString UndoMessages::ButtonTip(const UndoPlan& plan)
{
    if (plan.IsEmpty() && plan.stuck)
        return plan.saves
                   ? QCoreApplication::translate("chiplore::Undo",
                                                 "Undo tag changes: the last save cannot be undone")
                   : QCoreApplication::translate("chiplore::Undo",
                                                 "Undo rename: the last batch cannot be undone");
    if (plan.IsEmpty())
        return QCoreApplication::translate("chiplore::Undo",
                                           "Undo rename: nothing is left to undo");
    const QString when = plan.startedMs > 0
                             ? QDateTime::fromMSecsSinceEpoch(plan.startedMs)
                                   .toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                             : QCoreApplication::translate("chiplore::Undo", "an earlier session");
    if (plan.saves)
        return plan.entries == 1
                   ? QCoreApplication::translate("chiplore::Undo",
                                                 "Undo tag changes: the save of %1, 1 file")
                         .arg(when)
                   : QCoreApplication::translate("chiplore::Undo",
                                                 "Undo tag changes: the save of %1, %2 files")
                         .arg(when, Count(plan.entries));
    return plan.entries == 1 ? QCoreApplication::translate("chiplore::Undo",
                                                           "Undo rename: the batch of %1, 1 file")
                                   .arg(when)
                             : QCoreApplication::translate("chiplore::Undo",
                                                           "Undo rename: the batch of %1, %2 files")
                                   .arg(when, Count(plan.entries));
}

}  // namespace chiplore
