#pragma once

#include "nsfset.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct statx;

namespace chiplore::bench {

// The file-system work of the program's operations and nothing else, in
// plain C++ on the POSIX calls: no toolkit, no text conversion, no list.

constexpr int HeaderBytes = 128;  // the whole NSF header

// Appends the name "%T %F.nsf" with the default chip texts makes of the
// header, for the titles the generated files hold.
void AppendNewName(std::string& out, const unsigned char (&header)[HeaderBytes]);

struct BaselineResult {
    int read = 0;     // headers read
    int renamed = 0;  // files renamed
    int taken = 0;    // renames refused because the name exists
};

// For each of the first n files: the ordinary-file lookup (stat, a regular
// file, a visible name), open, read of the 128 header bytes, close.
BaselineResult BaselineRead(const NsfSet& set, int n);

// The same read on several threads at once, each taking the next file.
BaselineResult BaselineReadParallel(const NsfSet& set, int n, int threads);

// The same read, then the new name built from the header and a rename that
// never replaces an existing file.
BaselineResult BaselineRename(const NsfSet& set, int n);

// The fair baselines: the least work for the same result with the
// program's parallelism. Each folder is opened once and every file is
// reached relative to it (openat, then fstat on the descriptor for a
// regular file: no stat before the open), as the program does.

// The threads the program reads headers on: twice the cores, 8 to 32.
int ProgramReadThreads();

// The header of each of the first n files read on threads threads, each
// taking the next file.
BaselineResult FairRead(const NsfSet& set, int n, int threads);

// The undo record a rename batch keeps, in the least form that gives the
// program's result: a line per rename with what tells the file again (its
// device, inode, birth time, size, modification time and a fingerprint of
// its first bytes) and both full paths, percent-encoded; the lines of a
// block of renames in one write before the first of them happens, the file
// synced every 100 ms on a thread of its own while the batch writes and
// once at its end, and one line at the end for the renames that did not
// happen. Plain POSIX calls, none of the program's code.
class BareJournal {
public:
    explicit BareJournal(const std::string& path);
    ~BareJournal();  // the end line, the last sync
    BareJournal(const BareJournal&) = delete;
    BareJournal& operator=(const BareJournal&) = delete;

    bool ok() const { return m_fd >= 0; }
    // The entry of one rename, to go out with the block; its number.
    unsigned Stage(const struct statx& st, std::uint64_t head, const std::string& from,
                   const std::string& to);
    // The staged entries in one write. False when it failed.
    bool Write();
    // A staged rename that did not happen.
    void NotRenamed(unsigned number) { m_notRenamed.push_back(number); }

private:
    int m_fd = -1;
    std::string m_batch;
    std::string m_staged;
    unsigned m_next = 0;
    std::vector<unsigned> m_notRenamed;
    bool m_dirty = false;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_syncer;
};

// 64-bit FNV-1a of the bytes, never 0.
std::uint64_t Fingerprint(const unsigned char* bytes, std::size_t size);

// The renames of a batch whose entries go out with one write.
constexpr int JournalBlock = 64;

// The same read on one thread, then the new name and a rename relative to
// the folder that never replaces a file (renameat2 RENAME_NOREPLACE), each
// block of renames recorded in the journal at journalPath before it.
BaselineResult FairRename(const NsfSet& set, int n, const std::string& journalPath);

}  // namespace chiplore::bench
