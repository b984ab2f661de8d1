#pragma once

#include "common/compacttext.h"
#include "nsf/nsfheader.h"
#include "nsf/rowtags.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace chiplore {

class FileSystem;

// Reads the headers of a run of paths on a pool of threads, ahead of the
// one thread that takes them, in the order they were given. A memory card
// or a cold disk answers many reads at once far sooner than one after
// another; the taker meanwhile builds rows from the headers already read.
//
// The taker pushes paths and takes them back with what a row shows of each:
// the pool reads the header and hands it to the builder, which fills in the
// item's row fields; the header itself is not kept. At most a thousand or
// two are under way at a time, so a run of any length costs the same
// memory. The builder runs on the pool threads (or, with no threads, on
// the taker's) and must touch nothing the taker changes meanwhile.
class HeaderReads {
public:
    struct Item {
        QByteArray path;
        // The row's fields, filled by the builder from the header read.
        RowTags tags;  // with the preview
        quint8 readings = 0;
        bool read = false;      // the header was to be read
        bool readable = false;  // what ReadHeader answered
    };
    using Builder = std::function<void(const NsfHeader& header, Item& item)>;

    // threads: how many pool threads read; with 0 each header is read on
    // the taker's thread when it is taken.
    // reading: how the header texts are read.
    HeaderReads(FileSystem& fs, int threads, HeaderEncoding reading, Builder build);
    // Stops the reading and waits for the reads under way.
    ~HeaderReads();
    HeaderReads(const HeaderReads&) = delete;
    HeaderReads& operator=(const HeaderReads&) = delete;

    // Appends a path to the run; with read false it comes back unread
    // (a path already listed, whose header is not needed).
    void Push(QByteArray path, bool read = true);
    // True while the run has room for more paths ahead of the taker: until
    // two runs of paths are being read ahead of it.
    bool WantsMore() const;
    // Paths pushed and not yet taken.
    std::size_t Pending() const { return m_pending; }

    // Takes the next path of the run with its header, waiting for its read;
    // false when every pushed path has been taken.
    bool Take(Item& item);

    // The number of pool threads an add or a refresh reads with by default.
    static int DefaultThreads();

private:
    struct Slot {
        Item item;
        std::atomic<bool> done{false};
    };
    struct Chunk {
        explicit Chunk(std::size_t capacity);
        std::unique_ptr<Slot[]> entries;
        std::size_t size = 0;
        std::size_t capacity = 0;
        std::size_t taken = 0;             // by the taker
        std::atomic<std::size_t> next{0};  // the next slot a reader claims
        bool started = false;
    };
    static constexpr std::size_t FirstChunk = 256;
    static constexpr std::size_t MaxChunk = 1024;

    // The M3U lists of a folder, learnt from one listing of it once the run
    // has met a few files there: an NSF file's list is then looked for
    // on the disk only when the folder holds a file of its name, in place
    // of a failed lookup per file.
    struct FolderLists {
        int met = 0;
        bool listing = false;  // a reader is listing it
        bool listed = false;   // names holds every M3U name of it
        QSet<QByteArray> names;
    };
    static constexpr int FilesBeforeListing = 8;
    // False when the folder's listing shows no file of the M3U list's name
    // (given as its full path); true when there is one or it is not known.
    bool MayHaveList(const QByteArray& m3uPath);

    void Start(const std::shared_ptr<Chunk>& chunk);
    void ReadSlots(Chunk& chunk);
    void ReadOne(Slot& slot);
    void WaitFor(Slot& slot);

    FileSystem& m_fs;
    const HeaderEncoding m_reading;
    const Builder m_build;
    const int m_threads;
    std::deque<std::shared_ptr<Chunk>> m_chunks;  // the oldest is being taken
    std::size_t m_pending = 0;
    std::size_t m_nextCapacity = FirstChunk;

    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<Slot*> m_waitingFor{nullptr};  // the slot the taker waits for
    int m_running = 0;                         // pool tasks under way, under m_mutex

    std::mutex m_listsMutex;
    std::condition_variable m_listed;
    // By folder, under m_listsMutex; each stays where it is while a reader
    // lists its folder.
    QHash<QByteArray, std::shared_ptr<FolderLists>> m_lists;
};

}  // namespace chiplore
