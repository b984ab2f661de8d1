#include "rename/journal.h"

#include "common/filesystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chiplore {

namespace {

constexpr const char* Header = "chiplore-journal 1\n";
// A journal larger than this keeps only its newest batch when the next
// batch begins and no other program is recording.
constexpr qint64 CompactSize = 64ll * 1024 * 1024;
constexpr std::chrono::milliseconds SyncInterval(100);

QByteArray Encode(const QByteArray& path)
{
    return path.toPercentEncoding("/");
}

QByteArray EntryLine(const QByteArray& batch, const JournalEntry& e)
{
    QByteArray line = "rename " + batch + ' ' + QByteArray::number(e.device) + ' ' + QByteArray::number(e.inode)
                      + ' ' + Encode(e.from) + ' ' + Encode(e.to);
    if (e.born != 0)
        line += ' ' + QByteArray::number(e.born);
    return line + '\n';
}

bool MakeFolders(const QByteArray& folder)
{
    if (folder.isEmpty())
        return true;
    struct stat st {};
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype slash = folder.lastIndexOf('/', folder.size() - 2);
    if (slash > 0 && !MakeFolders(folder.left(slash)))
        return false;
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

struct Batch {
    QByteArray id;
    std::vector<JournalEntry> entries;
    bool undone = false;
};

// Every batch of the journal file, in the order they began. A last line
// without its newline (cut short by a power loss) is left out.
std::vector<Batch> ReadBatches(const QByteArray& path)
{
    std::vector<Batch> batches;
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return batches;
    const QByteArray all = file.readAll();
    QHash<QByteArray, std::size_t> byId;
    auto batchOf = [&](const QByteArray& id) -> Batch& {
        auto it = byId.find(id);
        if (it == byId.end()) {
            it = byId.insert(id, batches.size());
            batches.push_back({id, {}, false});
        }
        return batches[it.value()];
    };
    qsizetype start = 0;
    while (start < all.size()) {
        const qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            break;
        const QList<QByteArray> fields = all.mid(start, end - start).split(' ');
        start = end + 1;
        if (fields.size() == 2 && fields[0] == "begin") {
            batchOf(fields[1]);
        } else if (fields.size() == 2 && fields[0] == "undone") {
            batchOf(fields[1]).undone = true;
        } else if ((fields.size() == 6 || fields.size() == 7) && fields[0] == "rename") {
            bool okDevice = false, okInode = false;
            JournalEntry entry;
            entry.device = fields[2].toULongLong(&okDevice);
            entry.inode = fields[3].toULongLong(&okInode);
            entry.from = QByteArray::fromPercentEncoding(fields[4]);
            entry.to = QByteArray::fromPercentEncoding(fields[5]);
            if (fields.size() == 7)
                entry.born = fields[6].toLongLong();
            if (okDevice && okInode && !entry.from.isEmpty() && !entry.to.isEmpty())
                batchOf(fields[1]).entries.push_back(std::move(entry));
        }
    }
    return batches;
}

// The newest batch that recorded a rename.
const Batch* NewestBatch(const std::vector<Batch>& batches)
{
    for (auto it = batches.rbegin(); it != batches.rend(); ++it) {
        if (!it->entries.empty())
            return &*it;
    }
    return nullptr;
}

}  // namespace

QByteArray RenameJournal::DefaultPath()
{
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/'))
        state = QFile::encodeName(QDir::homePath()) + "/.local/state";
    while (state.size() > 1 && state.endsWith('/'))
        state.chop(1);
    return state + "/chiplore/renames.journal";
}

RenameJournal::RenameJournal(const QByteArray& path) : m_path(path) {}

RenameJournal::~RenameJournal()
{
    StopSyncing();
    if (m_fd >= 0) {
        if (m_dirty)
            ::fdatasync(m_fd);
        ::close(m_fd);
    }
}

void RenameJournal::StopSyncing()
{
    if (!m_syncer.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_syncer.join();
}

bool RenameJournal::Fail(const QString& what, int err)
{
    m_error = QStringLiteral("%1 '%2': %3").arg(what, QFile::decodeName(m_path), QString::fromLocal8Bit(std::strerror(err)));
    return false;
}

void RenameJournal::Compact()
{
    struct stat st {};
    if (::stat(m_path.constData(), &st) != 0 || st.st_size < CompactSize)
        return;
    const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Only when no other program records into the journal right now.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    const std::vector<Batch> batches = ReadBatches(m_path);
    QByteArray text(Header);
    const Batch* newest = NewestBatch(batches);
    if (newest && !newest->undone) {
        text += "begin " + newest->id + '\n';
        for (const JournalEntry& e : newest->entries)
            text += EntryLine(newest->id, e);
        text += "end " + newest->id + '\n';
    }
    const QByteArray temporary = m_path + ".new";
    const int out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = out >= 0 && ::write(out, text.constData(), size_t(text.size())) == text.size() && ::fsync(out) == 0;
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    if (ok)
        ok = ::rename(temporary.constData(), m_path.constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    ::close(fd);
}

bool RenameJournal::BeginBatch()
{
    m_error.clear();
    if (m_fd >= 0)
        EndBatch();
    const qsizetype slash = m_path.lastIndexOf('/');
    if (slash > 0 && !MakeFolders(m_path.left(slash)))
        return Fail(QStringLiteral("The folder of the rename journal cannot be made for"), errno);
    Compact();
    m_fd = ::open(m_path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return Fail(QStringLiteral("The rename journal cannot be opened:"), errno);
    // Held while the batch records, so no other program compacts the file
    // under it.
    ::flock(m_fd, LOCK_SH);
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && st.st_size == 0) {
        if (!Append(Header))
            return false;
        // The new file's name must reach the disk too.
        if (slash > 0) {
            const int dir = ::open(m_path.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
    }
    m_batch = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '-'
              + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    if (!Append("begin " + m_batch + '\n'))
        return false;
    m_stop = false;
    m_syncFailed = false;
    const int fd = m_fd;
    m_syncer = std::thread([this, fd] {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, SyncInterval, [this] { return m_stop; })) {
            if (m_dirty.exchange(false) && ::fdatasync(fd) != 0)
                m_syncFailed = true;
        }
    });
    return true;
}

bool RenameJournal::Append(const QByteArray& line)
{
    if (m_fd < 0)
        return false;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail(QStringLiteral("The rename journal cannot be written:"), n < 0 ? errno : ENOSPC);
        done += n;
    }
    m_dirty = true;
    if (m_syncFailed)
        return Fail(QStringLiteral("The rename journal cannot be synced:"), EIO);
    return true;
}

bool RenameJournal::Record(const JournalEntry& entry)
{
    if (m_fd < 0 || m_batch.isEmpty())
        return false;
    return Append(EntryLine(m_batch, entry));
}

bool RenameJournal::Sync()
{
    if (m_fd < 0 || !m_dirty.exchange(false))
        return true;
    if (::fdatasync(m_fd) != 0)
        return Fail(QStringLiteral("The rename journal cannot be synced:"), errno);
    return true;
}

bool RenameJournal::EndBatch()
{
    if (m_fd < 0)
        return false;
    bool ok = Append("end " + m_batch + '\n');
    StopSyncing();
    ok = Sync() && ok;
    ::close(m_fd);
    m_fd = -1;
    m_batch.clear();
    return ok;
}

std::vector<JournalEntry> RenameJournal::LastBatch() const
{
    const std::vector<Batch> batches = ReadBatches(m_path);
    const Batch* newest = NewestBatch(batches);
    if (!newest || newest->undone)
        return {};
    return newest->entries;
}

bool RenameJournal::MarkLastBatchUndone()
{
    const std::vector<Batch> batches = ReadBatches(m_path);
    const Batch* newest = NewestBatch(batches);
    if (!newest)
        return true;
    const int fd = ::open(m_path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return Fail(QStringLiteral("The rename journal cannot be opened:"), errno);
    const QByteArray line = "undone " + newest->id + '\n';
    const bool ok = ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fdatasync(fd) == 0;
    const int err = errno;
    ::close(fd);
    return ok || Fail(QStringLiteral("The rename journal cannot be written:"), err);
}

UndoReport UndoLastBatch(RenameJournal& journal, FileSystem& fs)
{
    UndoReport report;
    const std::vector<JournalEntry> entries = journal.LastBatch();
    if (entries.empty())
        return report;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const JournalEntry& e = *it;
        const EntryIdentity recorded{e.device, e.inode, e.born};
        EntryIdentity id;
        const bool toExists = fs.EntryId(e.to, id);
        const bool atNew = toExists && id.IsSameFile(recorded);
        const bool atOld = fs.EntryId(e.from, id) && id.IsSameFile(recorded);
        const QString from = QFile::decodeName(e.from);
        const QString to = QFile::decodeName(e.to);
        if (atOld && (!atNew || from.compare(to, Qt::CaseInsensitive) != 0))
            continue;  // its rename never happened, or it is back already
        if (!atNew) {
            report.leftAlone.append({e.to, toExists ? QStringLiteral("It is no longer the same file.")
                                                    : QStringLiteral("It is gone.")});
            continue;
        }
        const FsError error = fs.RenameFile(to, from);
        if (error == FsError::None)
            report.restored.append(e.from);
        else if (error == FsError::Exists)
            report.leftAlone.append({e.to, QStringLiteral("Its old name is taken by another file.")});
        else
            report.leftAlone.append({e.to, QStringLiteral("The system refused the rename: %1.")
                                               .arg(QString::fromLatin1(FsErrorName(error)))});
    }
    journal.MarkLastBatchUndone();
    return report;
}

}  // namespace chiplore
