#include "filelist/headerreads.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "common/pooltasks.h"
#include "nsf/metadata.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <unistd.h>

namespace chiplore {

namespace {

// The threads that read headers, shared by every run. Reads wait for the
// device far more than they compute, so there are more threads than cores.
// A child forked from the process has none of its threads: it makes a pool
// of its own and leaves the one it inherited untouched.
QThreadPool& ReadPool()
{
    static std::mutex guard;
    static QThreadPool* pool = nullptr;
    static pid_t owner = 0;
    std::lock_guard<std::mutex> lock(guard);
    const pid_t self = ::getpid();
    if (!pool || owner != self) {
        pool = new QThreadPool;
        pool->setMaxThreadCount(64);
        owner = self;
    }
    return *pool;
}

// A reader takes at least this many paths, so a short run does not wake
// more threads than it can keep busy.
constexpr std::size_t PathsPerReader = 8;

}  // namespace

HeaderReads::Chunk::Chunk(std::size_t size) : entries(new Slot[size]), capacity(size) {}

HeaderReads::HeaderReads(FileSystem& fs, int threads, HeaderEncoding reading, Builder build)
    : m_fs(fs), m_reading(reading), m_build(std::move(build)), m_threads(std::max(0, threads))
{}

HeaderReads::~HeaderReads()
{
    m_cancelled.store(true);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_running == 0; });
}

int HeaderReads::DefaultThreads()
{
    return std::clamp(2 * QThread::idealThreadCount(), 8, 32);
}

bool HeaderReads::WantsMore() const
{
    int started = 0;
    for (const std::shared_ptr<Chunk>& chunk : m_chunks)
        started += chunk->started ? 1 : 0;
    return started < 2;
}

void HeaderReads::Push(QByteArray path, bool read)
{
    if (m_chunks.empty() || m_chunks.back()->started) {
        m_chunks.push_back(std::make_shared<Chunk>(m_nextCapacity));
        m_nextCapacity = std::min(MaxChunk, m_nextCapacity * 4);
    }
    Chunk& chunk = *m_chunks.back();
    Item& item = chunk.entries[chunk.size++].item;
    item.path = std::move(path);
    item.read = read;
    ++m_pending;
    if (chunk.size == chunk.capacity)
        Start(m_chunks.back());
}

void HeaderReads::Start(const std::shared_ptr<Chunk>& chunk)
{
    chunk->started = true;
    if (m_threads == 0)
        return;
    const std::size_t readers = std::min<std::size_t>(
        std::size_t(m_threads), (chunk->size + PathsPerReader - 1) / PathsPerReader);
    for (std::size_t i = 0; i < readers; ++i) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_running;
        }
        ReadPool().start(Handed([this, chunk] {
            ReadSlots(*chunk);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_running == 0)
                m_wake.notify_all();
        }));
    }
}

void HeaderReads::ReadSlots(Chunk& chunk)
{
    while (!m_cancelled.load(std::memory_order_relaxed)) {
        const std::size_t i = chunk.next.fetch_add(1);
        if (i >= chunk.size)
            return;
        ReadOne(chunk.entries[i]);
    }
}

void HeaderReads::ReadOne(Slot& slot)
{
    Item& item = slot.item;
    if (item.read) {
        NsfHeader header;
        header.FilePath = item.path;
        header.Reading = m_reading;
        item.readable = ReadHeader(header, m_fs);
        if (item.readable) {
            if (header.Kind != FileKind::Nsf || MayHaveList(M3uPathFor(item.path)))
                ReadTrackSummary(header, m_fs);
            if (m_build)
                m_build(header, item);
        }
    }
    slot.done.store(true);
    if (m_waitingFor.load() == &slot) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake.notify_all();
    }
}

bool HeaderReads::MayHaveList(const QByteArray& m3uPath)
{
    const QByteArray folder = FolderOf(m3uPath);
    std::unique_lock<std::mutex> lock(m_listsMutex);
    std::shared_ptr<FolderLists>& entry = m_lists[folder];
    if (!entry)
        entry = std::make_shared<FolderLists>();
    const std::shared_ptr<FolderLists> held = entry;
    FolderLists& lists = *held;
    if (!lists.listed) {
        if (++lists.met <= FilesBeforeListing)
            return true;
        if (lists.listing) {
            // Another reader lists it: its answer is worth the wait.
            m_listed.wait(lock, [&lists] { return !lists.listing; });
        } else {
            lists.listing = true;
            lock.unlock();
            QSet<QByteArray> names;
            const bool complete =
                m_fs.ListFolder(folder, true, [&names](QByteArrayView name, bool isFolder) {
                    if (!isFolder && name.endsWith(".m3u"))
                        names.insert(name.toByteArray());
                });
            lock.lock();
            lists.listing = false;
            // A folder that did not list whole is looked at file by file.
            lists.listed = complete;
            lists.names = std::move(names);
            m_listed.notify_all();
        }
        if (!lists.listed)
            return true;
    }
    return lists.names.contains(FileNameOf(m3uPath));
}

void HeaderReads::WaitFor(Slot& slot)
{
    if (slot.done.load(std::memory_order_acquire))
        return;
    if (m_threads == 0) {
        ReadOne(slot);
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waitingFor.store(&slot);
    m_wake.wait(lock, [&slot] { return slot.done.load(); });
    m_waitingFor.store(nullptr);
}

bool HeaderReads::Take(Item& item)
{
    if (m_pending == 0)
        return false;
    const std::shared_ptr<Chunk>& chunk = m_chunks.front();
    if (!chunk->started)
        Start(chunk);
    Slot& slot = chunk->entries[chunk->taken];
    WaitFor(slot);
    item = std::move(slot.item);
    ++chunk->taken;
    --m_pending;
    // A started run takes no more paths: once taken it is done with.
    if (chunk->taken == chunk->size)
        m_chunks.pop_front();
    return true;
}

}  // namespace chiplore
