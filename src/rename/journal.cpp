#include "rename/journal.h"

#include "common/filesystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chiplore {

namespace {

constexpr const char* Header = "chiplore-journal 1\n";
// A journal larger than this becomes the old journal when the next batch
// begins and no other program is recording.
constexpr qint64 CompactSize = 64ll * 1024 * 1024;
constexpr std::chrono::milliseconds SyncInterval(100);

QByteArray Encode(const QByteArray& path)
{
    return path.toPercentEncoding("/");
}

QByteArray EntryLine(const QByteArray& batch, const JournalEntry& e)
{
    const QByteArray from = Encode(e.from);
    const QByteArray to = Encode(e.to);
    QByteArray line;
    line.reserve(7 + batch.size() + 3 * 21 + from.size() + to.size() + 6);
    line.append("rename ")
        .append(batch)
        .append(' ')
        .append(QByteArray::number(e.device))
        .append(' ');
    line.append(QByteArray::number(e.inode)).append(' ').append(from).append(' ').append(to);
    if (e.born != 0)
        line.append(' ').append(QByteArray::number(e.born));
    return line.append('\n');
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
    // A line is a run of bytes other than NUL and newline that a newline
    // ends: the zero bytes of a batch's region not yet written, and a line
    // cut short before them, are passed over.
    qsizetype start = 0;
    const qsizetype size = all.size();
    const char* data = all.constData();
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != '\n' && data[end] != '\0')
            ++end;
        if (end >= size)
            break;
        const bool complete = data[end] == '\n' && end > start;
        const qsizetype from = start;
        start = end + 1;
        if (!complete)
            continue;
        const QList<QByteArray> fields = all.mid(from, end - from).split(' ');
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

// A line cut short (by a power loss) is ended before anything is appended,
// so that it never swallows the next one.
void EndTornLine(int fd)
{
    struct stat st {};
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1
        && last != '\n')
        (void)!::write(fd, "\n", 1);
}

QByteArray OldPath(const QByteArray& path)
{
    return path + ".old";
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
    CloseRegion();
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
    m_error = QStringLiteral("%1 '%2': %3")
                  .arg(what, QFile::decodeName(m_path), QString::fromLocal8Bit(std::strerror(err)));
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
    // Only when no other program records into the journal right now. The
    // full journal becomes the old one (replacing the one before), which
    // still holds the newest batch until the new journal has one.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::rename(m_path.constData(), OldPath(m_path).constData());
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
    m_fd = ::open(m_path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return Fail(QStringLiteral("The rename journal cannot be opened:"), errno);
    // Held while the batch records, so no other program compacts the file
    // under it.
    ::flock(m_fd, LOCK_SH);
    EndTornLine(m_fd);
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && st.st_size == 0) {
        if (!Append(Header))
            return false;
        // The new file's name must reach the disk too.
        if (slash > 0) {
            const int dir =
                ::open(m_path.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
    }
    m_regionSize = 0;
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
            return Fail(QStringLiteral("The rename journal cannot be written:"),
                        n < 0 ? errno : ENOSPC);
        done += n;
    }
    m_dirty = true;
    if (m_syncFailed)
        return Fail(QStringLiteral("The rename journal cannot be synced:"), EIO);
    return true;
}

bool RenameJournal::NewRegion(qsizetype atLeast)
{
    CloseRegion();
    const qint64 page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    m_regionSize = std::min<qint64>(std::max<qint64>(m_regionSize * 2, 64 * 1024), 4 * 1024 * 1024);
    const qint64 size = (std::max<qint64>(m_regionSize, atLeast) + page - 1) / page * page;
    // One append of zero bytes, a page more than the region, so that a
    // page-aligned region lies inside it wherever the end of the file was.
    if (!Append(QByteArray(size + page, '\0')))
        return false;
    const off_t end = ::lseek(m_fd, 0, SEEK_CUR);  // just after this append
    if (end < size + page)
        return Fail(QStringLiteral("The rename journal cannot be written:"), EIO);
    const off_t start = (end - (size + page) + page - 1) / page * page;
    void* map = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, start);
    if (map == MAP_FAILED)
        return Fail(QStringLiteral("The rename journal cannot be mapped:"), errno);
    m_map = static_cast<char*>(map);
    m_mapSize = size;
    m_mapAt = 0;
    return true;
}

void RenameJournal::CloseRegion()
{
    if (m_map)
        ::munmap(m_map, size_t(m_mapSize));
    m_map = nullptr;
    m_mapSize = m_mapAt = 0;
}

bool RenameJournal::Record(const JournalEntry& entry)
{
    if (m_fd < 0 || m_batch.isEmpty())
        return false;
    // Written into a shared mapping of the file: the bytes are in the
    // system's page cache as soon as they are copied, so a crash or a kill
    // of the program cannot lose them, and an entry costs no system call.
    const QByteArray line = EntryLine(m_batch, entry);
    if (!m_map || m_mapAt + line.size() > m_mapSize) {
        if (!NewRegion(line.size()))
            return false;
    }
    std::memcpy(m_map + m_mapAt, line.constData(), std::size_t(line.size()));
    m_mapAt += line.size();
    m_dirty = true;
    if (m_syncFailed)
        return Fail(QStringLiteral("The rename journal cannot be synced:"), EIO);
    return true;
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
    CloseRegion();
    bool ok = Append("end " + m_batch + '\n');
    StopSyncing();
    ok = Sync() && ok;
    ::close(m_fd);
    m_fd = -1;
    m_batch.clear();
    return ok;
}

namespace {

// The newest batch that recorded a rename, from the journal or, when it has
// none since it was started anew, from the old one; file is where it is.
const Batch* FindNewest(const QByteArray& path, std::vector<Batch>& batches, QByteArray& file)
{
    file = path;
    batches = ReadBatches(path);
    if (const Batch* newest = NewestBatch(batches))
        return newest;
    file = OldPath(path);
    batches = ReadBatches(file);
    return NewestBatch(batches);
}

}  // namespace

std::vector<JournalEntry> RenameJournal::LastBatch() const
{
    std::vector<Batch> batches;
    QByteArray file;
    const Batch* newest = FindNewest(m_path, batches, file);
    if (!newest || newest->undone)
        return {};
    return newest->entries;
}

bool RenameJournal::MarkLastBatchUndone()
{
    std::vector<Batch> batches;
    QByteArray file;
    const Batch* newest = FindNewest(m_path, batches, file);
    if (!newest)
        return true;
    const int fd = ::open(file.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return Fail(QStringLiteral("The rename journal cannot be opened:"), errno);
    EndTornLine(fd);
    const QByteArray line = "undone " + newest->id + '\n';
    const bool ok =
        ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fdatasync(fd) == 0;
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
        // The journal holds the file an entry leads to (a symbolic link is
        // followed), as the batch read it.
        const bool toExists = fs.EntryId(e.to, id, true) || fs.EntryId(e.to, id);
        const bool atNew = fs.EntryId(e.to, id, true) && id.IsSameFile(recorded);
        const bool atOld = fs.EntryId(e.from, id, true) && id.IsSameFile(recorded);
        if (atOld && (!atNew || e.from.compare(e.to, Qt::CaseInsensitive) != 0))
            continue;  // its rename never happened, or it is back already
        if (!atNew) {
            report.leftAlone.append({e.to, toExists
                                               ? QStringLiteral("It is no longer the same file.")
                                               : QStringLiteral("It is gone.")});
            continue;
        }
        const FsError error = fs.RenameFile(e.to, e.from);
        if (error == FsError::None)
            report.restored.append(e.from);
        else if (error == FsError::Exists)
            report.leftAlone.append(
                {e.to, QStringLiteral("Its old name is taken by another file.")});
        else
            report.leftAlone.append({e.to, QStringLiteral("The system refused the rename: %1.")
                                               .arg(QString::fromLatin1(FsErrorName(error)))});
    }
    journal.MarkLastBatchUndone();
    return report;
}

}  // namespace chiplore
