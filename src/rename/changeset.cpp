/*
 * Records what undo needs around each file save. BeforeSave writes ahead of the change: the old
 * and new bytes of an in-place write, or hashes and the name of a kept copy for a replacement.
 * AfterSave adds the files that were made, since their inode and times are known only then. The
 * first BeforeSave opens the journal, takes a shared lock on it and lists the copies folder; End
 * writes the closing line, syncs and closes the journal. Entries share one batch name and one
 * running number, and the two together name the copies.
 */
#include "rename/changeset.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "rename/journal.h"
#include "rename/journalformat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace chiplore {

namespace {

// The journal and the copies written are synced every this many saves,
// and at the end: a power loss can lose the undo of the last saves, never
// a file.
constexpr int SavesPerSync = 256;

QString SystemWords(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The journal holds full paths, so that undo finds the file from any
// folder.
QByteArray FullPath(const QByteArray& path)
{
    // With "/x" as the working directory, "a/b" becomes "/x/a/b"; dots and links are not resolved.
    // When the working directory cannot be read, the relative path is recorded as it is.
    if (path.startsWith('/'))
        return path;
    char* here = ::getcwd(nullptr, 0);
    if (!here)
        return path;
    QByteArray full = QByteArray(here) + '/' + path;
    ::free(here);
    return full;
}

// When a copy was kept, for the order in which copies are dropped: the
// time its change set began (ms) and its entry's number, from its name
// ("<ms>-<random>-<entry>"). Not its modification time: a copy that is a
// second name of the old file has that file's time, which may be years
// old. A name of another form goes by fallbackMs.
std::pair<qint64, qint64> KeptOrder(const QByteArray& name, qint64 fallbackMs)
{
    const QList<QByteArray> parts = name.split('-');
    bool timeRead = false;
    bool entryRead = false;
    // "1700000000000-9f3c-12" gives {1700000000000, 12}. The random part is an unsigned number in
    // hex and holds no '-', so a name made here splits into exactly three parts.
    const qint64 ms = parts.size() == 3 ? parts[0].toLongLong(&timeRead) : 0;
    const qint64 entry = parts.size() == 3 ? parts[2].toLongLong(&entryRead) : 0;
    if (!timeRead || !entryRead)
        return {fallbackMs, 0};
    return {ms, entry};
}

}  // namespace

quint64 ContentHash(const QByteArray& bytes)
{
    // Runs over the whole content, while an entry's head takes at most HeadFingerprintSize bytes
    // through the same function; for a file no longer than that, both values are equal.
    return HeadFingerprint(bytes.constData(), bytes.size());
}

QByteArray ChangeSet::CopiesFolder(const QByteArray& journalPath)
{
    return FolderOf(journalPath) + "copies";
}

// Opens nothing yet: the journal and the copies folder are first touched by BeforeSave, so a job
// that saves nothing leaves no empty batch behind.
ChangeSet::ChangeSet(const QByteArray& journalPath)
    : m_path(journalPath.isEmpty() ? RenameJournal::DefaultPath() : journalPath)
{}

ChangeSet::~ChangeSet()
{
    // Does nothing when End was called before. A caller that wants to know whether the end line
    // was written has to call End itself, as the result is dropped here.
    End();
    if (m_copies >= 0)
        ::close(m_copies);
}

bool ChangeSet::Begin(QString& reason)
{
    // Does its work once. After a failure it does not try again: each later save is refused with
    // the first reason.
    if (m_begun)
        return true;
    if (m_failed) {
        reason = m_error;
        return false;
    }
    auto fail = [&](const QString& why) {
        m_failed = true;
        m_error = why;
        reason = why;
        return false;
    };
    QString error;
    m_fd = journal::OpenJournal(m_path, true, true, error);
    if (m_fd < 0)
        return fail(error);
    // The shared lock lets other programs record at the same time, but keeps
    // RenameJournal::BeginBatch from getting the exclusive lock it needs to move a full journal
    // aside. It lasts until m_fd is closed.
    if (!journal::LockJournal(m_fd, LOCK_SH, m_path, error)) {
        ::close(std::exchange(m_fd, -1));
        return fail(error);
    }
    // The copies folder: the user's alone, like the journal's.
    const QByteArray copies = CopiesFolder(m_path);
    // Something that already stands there is accepted at this point; the checks on the opened
    // folder decide whether it is used.
    if (::mkdir(copies.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QCoreApplication::translate(
                        "chiplore::ChangeSet", "The folder for kept copies '%1' cannot be made: %2")
                        .arg(QFile::decodeName(copies), SystemWords(errno)));
    // Links and copies are made and removed relative to this descriptor, so they land in the very
    // folder whose owner and mode were checked, even if its path later leads elsewhere.
    m_copies = ::open(copies.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (m_copies < 0 || ::fstat(m_copies, &st) != 0 || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0)
        return fail(
            QCoreApplication::translate("chiplore::ChangeSet",
                                        "The folder for kept copies '%1' is not the user's own.")
                .arg(QFile::decodeName(copies)));
    // What is kept already, oldest first, for the bound on all copies.
    const int listed = ::dup(m_copies);
    // fdopendir takes over the descriptor and closedir closes it, which is why a duplicate is
    // handed in and m_copies stays open.
    if (DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        while (const struct dirent* entry = ::readdir(dir)) {
            struct stat copy {};
            if (entry->d_name[0] == '.'
                || ::fstatat(m_copies, entry->d_name, &copy, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISREG(copy.st_mode))
                continue;
            const QByteArray name(entry->d_name);
            // The change time, in ms, stands in for names that do not have the batch form.
            m_kept.push_back(
                {KeptOrder(name, qint64(copy.st_ctim.tv_sec) * 1000), name, qint64(copy.st_size)});
            m_keptTotal += copy.st_size;
        }
        ::closedir(dir);
    }
    // MakeRoom drops from the front and Kept adds at the back, so the list has to start out
    // sorted.
    std::sort(m_kept.begin(), m_kept.end(),
              [](const Copy& a, const Copy& b) { return a.order < b.order; });

    // Time in ms, '-', random hex. KeptOrder depends on this form once "-<entry>" is added for a
    // copy's name.
    m_batch = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '-'
              + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    // A crash may have left half a line at the end; it is closed off first so that the begin line
    // stands on its own.
    journal::EndTornLine(m_fd);
    journal::Line begin;
    begin.kind = journal::Kind::Begin;
    begin.batch = m_batch;
    std::string line;
    journal::Encode(line, begin);
    if (!journal::AppendBytes(m_fd, line.data(), qsizetype(line.size())))
        return fail(QCoreApplication::translate("chiplore::ChangeSet",
                                                "The rename journal '%1' cannot be written: %2")
                        .arg(QFile::decodeName(m_path), SystemWords(errno)));
    m_begun = true;
    return true;
}

void ChangeSet::MakeRoom(qint64 size)
{
    // With 250 MiB kept and 10 MiB to come, 260 exceeds 256, so the oldest copies go until the sum
    // fits or none is left. Copies of this same change set can go too, once the older ones are
    // gone.
    while (!m_kept.empty() && m_keptTotal + size > MaxKeptCopies) {
        ::unlinkat(m_copies, m_kept.front().name.constData(), 0);
        m_keptTotal -= m_kept.front().size;
        m_kept.pop_front();
    }
}

bool ChangeSet::KeepCopy(const FileSave::Part& part, const QByteArray& name, QString& reason)
{
    const QByteArray& bytes = part.old;
    MakeRoom(bytes.size());
    // On the same file system the old file itself becomes the copy: a
    // second name for it, which the replacement leaves as its only one.
    // Nothing is written, and the save's own sync of its folder takes the
    // new name to the disk with it.
    if (::linkat(part.dir, part.name.constData(), m_copies, name.constData(), 0) == 0) {
        Kept(name, bytes.size());
        return true;
    }
    // The link could not be made, for instance because the copies folder is on another file
    // system, so the bytes are written from memory. O_EXCL makes an existing name an error instead
    // of overwriting it.
    const int fd = ::openat(m_copies, name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = QCoreApplication::translate("chiplore::ChangeSet",
                                             "its old bytes cannot be kept for undo: %1")
                     .arg(SystemWords(errno));
        return false;
    }
    qint64 done = 0;
    // A write may take fewer bytes than it was given; the loop goes on from where it stopped.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Read before close and unlinkat can change errno. A write that takes nothing sets no
            // errno, so it is reported as an input/output error.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlinkat(m_copies, name.constData(), 0);
            reason = QCoreApplication::translate("chiplore::ChangeSet",
                                                 "its old bytes cannot be kept for undo: %1")
                         .arg(SystemWords(err));
            return false;
        }
        done += n;
    }
    // Synced with the journal, in batches.
    m_unsyncedCopies.push_back(fd);
    Kept(name, bytes.size());
    return true;
}

void ChangeSet::Kept(const QByteArray& name, qint64 size)
{
    m_kept.push_back({KeptOrder(name, QDateTime::currentMSecsSinceEpoch()), name, size});
    // m_keptTotal is the running size of the folder and MakeRoom lowers it again; m_keptBytes only
    // grows, and SyncAll tells from it whether the folder gained names.
    m_keptTotal += size;
    m_keptBytes += size;
}

bool ChangeSet::Append(const std::string& lines, QString& reason)
{
    if (journal::AppendBytes(m_fd, lines.data(), qsizetype(lines.size())))
        return true;
    reason = QCoreApplication::translate("chiplore::ChangeSet",
                                         "The rename journal '%1' cannot be written: %2")
                 .arg(QFile::decodeName(m_path), SystemWords(errno));
    return false;
}

bool ChangeSet::BeforeSave(const FileSave& save, QString& reason)
{
    if (!Begin(reason))
        return false;
    // The entries of all parts are gathered and appended together after their copies exist, so no
    // entry names a copy that could not be made.
    std::string lines;
    std::vector<QByteArray> copies;  // made for this save, removed should it fail
    for (int i = 0; i < save.PartCount(); ++i) {
        const FileSave::Part& part = save.PartAt(i);
        if (part.change == FileSave::Change::None)
            continue;
        journal::Line line;
        line.batch = m_batch;
        line.number = m_next++;
        journal::SavedFile& saved = line.saved;
        saved.path = part.path;
        saved.modified = part.before.modified;
        switch (part.change) {
        case FileSave::Change::InPlace:
            line.kind = journal::Kind::Saved;
            saved.device = part.before.device;
            saved.inode = part.before.inode;
            saved.size = part.before.size;
            saved.offset = part.offset;
            // Cut from the old content at the same place: offset 100 with 4 new bytes keeps old
            // bytes 100 to 103. A write that runs past the old end keeps fewer old bytes than new
            // ones.
            saved.oldBytes = part.old.mid(part.offset, part.bytes.size());
            saved.newBytes = part.bytes;
            break;
        case FileSave::Change::Replace: {
            line.kind = journal::Kind::Replaced;
            saved.size = part.old.size();
            saved.oldHash = ContentHash(part.old);
            saved.newHash = ContentHash(part.bytes);
            // A file of exactly 16 MiB is still kept.
            if (part.old.size() > MaxKeptCopy) {
                const QString why = QCoreApplication::translate(
                    "chiplore::ChangeSet", "its old bytes are larger than 16 MiB and are "
                                           "not kept: this save cannot be undone");
                // When the save goes ahead, its entry is still written, with both hashes but an
                // empty copy name.
                if (onNoCopy && !onNoCopy(part.path, why)) {
                    reason = why;
                    for (const QByteArray& name : copies)
                        ::unlinkat(m_copies, name.constData(), 0);
                    return false;
                }
                break;
            }
            saved.copy = m_batch + '-' + QByteArray::number(line.number);
            // On failure the copies made for earlier parts of this save go as well, because the
            // entries that would name them are never written.
            if (!KeepCopy(part, saved.copy, reason)) {
                for (const QByteArray& name : copies)
                    ::unlinkat(m_copies, name.constData(), 0);
                return false;
            }
            copies.push_back(saved.copy);
            break;
        }
        case FileSave::Change::Create:
            // Recorded once it exists, with which file it is (AfterSave):
            // a file made and not recorded is no loss.
            --m_next;
            // Goes on with the loop, so this unfinished line is never encoded and the number given
            // back goes to the next entry.
            continue;
        case FileSave::Change::None:
        case FileSave::Change::Remove: break;
        }
        saved.path = FullPath(saved.path);
        journal::Encode(lines, line);
    }
    // For a save that only makes files there is nothing to append here, and appending zero bytes
    // succeeds.
    if (!Append(lines, reason)) {
        for (const QByteArray& name : copies)
            ::unlinkat(m_copies, name.constData(), 0);
        return false;
    }
    return true;
}

void ChangeSet::AfterSave(const FileSave& save)
{
    std::string lines;
    for (int i = 0; i < save.PartCount(); ++i) {
        const FileSave::Part& part = save.PartAt(i);
        // Parts that did not get as far as being committed left no file to record.
        if (part.change != FileSave::Change::Create || !part.committed)
            continue;
        journal::Line line;
        line.kind = journal::Kind::Created;
        line.batch = m_batch;
        line.number = m_next++;
        line.entry.to = FullPath(part.path);
        line.entry.device = part.after.device;
        line.entry.inode = part.after.inode;
        line.entry.born = part.after.born;
        line.entry.size = part.after.size;
        line.entry.modified = part.after.modified;
        line.entry.head = HeadFingerprint(
            part.bytes.constData(), std::min<qsizetype>(part.bytes.size(), HeadFingerprintSize));
        line.entry.content = ContentHash(part.bytes);
        journal::Encode(lines, line);
    }
    QString reason;
    // The file exists by now, so a failure cannot stop the save; its words are kept for ErrorText
    // unless an earlier error is already there.
    if (!lines.empty() && !Append(lines, reason) && m_error.isEmpty())
        m_error = reason;
    if (++m_unsynced >= SavesPerSync)
        SyncAll();
}

void ChangeSet::SyncAll()
{
    m_unsynced = 0;
    // Copies first, then the folder that holds their names, then the journal that refers to them.
    // Copies made as links have no descriptor here; syncing the folder covers their names.
    for (const int fd : m_unsyncedCopies) {
        ::fdatasync(fd);
        ::close(fd);
    }
    m_unsyncedCopies.clear();
    if (m_copies >= 0 && m_keptBytes > 0)
        ::fsync(m_copies);
    if (m_fd >= 0)
        ::fdatasync(m_fd);
}

bool ChangeSet::End()
{
    // Without a batch under way there is nothing to write: the answer is true after an earlier End
    // or when no save was made, and false when Begin had failed.
    if (!m_begun)
        return !m_failed;
    m_begun = false;
    journal::Line end;
    end.kind = journal::Kind::End;
    end.batch = m_batch;
    std::string line;
    journal::Encode(line, end);
    QString reason;
    const bool written = Append(line, reason);
    // Synced even when the end line could not be written, so that the entries before it still
    // reach the disk.
    SyncAll();
    ::close(std::exchange(m_fd, -1));
    if (!written)
        m_error = reason;
    return written;
}

}  // namespace chiplore
