/*
 * Reads and renames NSF files directly on POSIX calls, in two forms. The Baseline functions reach
 * a file by its full path; the Fair ones open each folder once through OpenFolders and reach files
 * relative to it with ReadAt. Both renames build the target with AppendNewName and leave it to
 * RENAME_NOREPLACE to refuse a name in use. FairRename goes block by block: it stages an entry per
 * file, has BareJournal write them, and only then renames. BareJournal shares its descriptor with
 * a syncing thread, which the destructor joins before it writes the closing lines.
 */
#include "baseline.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace chiplore::bench {

namespace {

bool ReadOne(const std::string& path, unsigned char (&header)[HeaderBytes])
{
    const std::size_t slash = path.rfind('/');
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name is tested at its
    // first character.
    if (path[slash + 1] == '.')
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // O_NONBLOCK keeps the open from waiting should a FIFO have taken the name since the stat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const ssize_t got = ::pread(fd, header, HeaderBytes, 0);
    ::close(fd);
    return got == HeaderBytes && std::memcmp(header, "NESM\x1A", 5) == 0;
}

// Indexed by the bit of header byte 123 that selects the text, so the order is fixed.
const char* const ChipTexts[6] = {
    "- (Konami VRCVI)", "- (Konami VRCVII)", "- (FDS Sound)",
    "- (MMC5 Audio)",   "- (Namco 106)",     "- (Sunsoft FME-07)",
};

}  // namespace

void AppendNewName(std::string& out, const unsigned char (&header)[HeaderBytes])
{
    // The title field is 32 bytes from offset 14 and need not end in a NUL, so its end is found by
    // trimming NULs and spaces from the back.
    int length = 32;
    const char* title = reinterpret_cast<const char*>(header + 14);
    while (length > 0 && (title[length - 1] == 0 || title[length - 1] == ' '))
        --length;
    // The last character offered to put, even one that was dropped. "A : B" therefore keeps both
    // spaces: the colon between them is left out but still separates them.
    char previous = 0;
    auto put = [&](char ch) {
        if (ch == 0)
            ch = ' ';
        // A NUL inside the title counts as a space, so "A", two NULs and "B" give "A B".
        const bool doubled = ch == ' ' && previous == ' ';
        previous = ch;
        const unsigned char byte = static_cast<unsigned char>(ch);
        // strchr would also match a NUL, at the end of its string, but ch is a space by now in
        // that case.
        if (doubled || byte < 0x20 || byte == 0x7F || std::strchr("\\/:*?<>|\"", ch))
            return;
        // Two-byte UTF-8 for the code point equal to the byte: 0xE9 becomes 0xC3 0xA9.
        if (byte >= 0xA0) {
            out += char(0xC0 | (byte >> 6));
            out += char(0x80 | (byte & 0x3F));
        } else {
            out += ch;
        }
    };
    for (int i = 0; i < length; ++i)
        put(title[i]);
    // Written even when no chip bit is set, so a title "Tune" alone gives "Tune .nsf". With bits 0
    // and 1 set the texts follow each other directly: "Tune - (Konami VRCVI)- (Konami
    // VRCVII).nsf".
    put(' ');
    for (int bit = 0; bit < 6; ++bit) {
        if (header[123] & (1 << bit)) {
            for (const char* c = ChipTexts[bit]; *c; ++c)
                put(*c);
        }
    }
    out += ".nsf";
}

BaselineResult BaselineRead(const NsfSet& set, int n)
{
    BaselineResult result;
    unsigned char header[HeaderBytes];
    for (int i = 0; i < n; ++i) {
        if (ReadOne(set.files()[std::size_t(i)].path, header))
            ++result.read;
    }
    return result;
}

BaselineResult BaselineRename(const NsfSet& set, int n)
{
    BaselineResult result;
    unsigned char header[HeaderBytes];
    std::string target;
    for (int i = 0; i < n; ++i) {
        const std::string& path = set.files()[std::size_t(i)].path;
        if (!ReadOne(path, header))
            continue;
        ++result.read;
        // Keeps the folder with its slash, so the rename stays within the folder.
        target.assign(path, 0, path.rfind('/') + 1);
        AppendNewName(target, header);
        // A file that already bears its new name is refused with EEXIST too and counts as taken.
        // Other failures show only as read minus renamed minus taken.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            ++result.renamed;
        else if (errno == EEXIST)
            ++result.taken;
    }
    return result;
}

BaselineResult BaselineReadParallel(const NsfSet& set, int n, int threads)
{
    std::atomic<int> next{0};
    std::atomic<int> read{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            unsigned char header[HeaderBytes];
            // The atomic increment hands each index to exactly one thread; a thread ends at the
            // first index past the last file.
            for (int i = next++; i < n; i = next++) {
                if (ReadOne(set.files()[std::size_t(i)].path, header))
                    ++read;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    BaselineResult result;
    result.read = read;
    return result;
}

namespace {

// The folders of the set's files, each opened once, and for each file the
// index of its folder and its name.
struct OpenFolders {
    // Holds -1 for a folder that could not be opened, which keeps the indexes in folderOf valid;
    // openat then fails for its files and they count as not read.
    std::vector<int> fds;
    std::vector<int> folderOf;
    // Pointers into the set's own path strings, so the set must outlive this object and keep its
    // paths unchanged.
    std::vector<const char*> nameOf;

    OpenFolders(const NsfSet& set, int n)
    {
        std::vector<std::string> paths;
        folderOf.reserve(std::size_t(n));
        nameOf.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            const std::string& path = set.files()[std::size_t(i)].path;
            const std::size_t slash = path.rfind('/');
            const std::string folder = path.substr(0, slash);
            // Files of one folder usually follow each other, so the last folder is tried first and
            // the others are searched only when it differs.
            int index = paths.empty() || paths.back() != folder ? -1 : int(paths.size()) - 1;
            if (index < 0) {
                for (std::size_t f = 0; f < paths.size(); ++f)
                    if (paths[f] == folder)
                        index = int(f);
            }
            if (index < 0) {
                paths.push_back(folder);
                fds.push_back(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                index = int(paths.size()) - 1;
            }
            folderOf.push_back(index);
            nameOf.push_back(path.c_str() + slash + 1);
        }
    }
    ~OpenFolders()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    OpenFolders(const OpenFolders&) = delete;
    OpenFolders& operator=(const OpenFolders&) = delete;
};

// The type is checked on the open descriptor, so the check, the identity and the header all
// concern the same file even if the name changes hands meanwhile. With identity given, statx
// replaces fstat because struct stat has no birth time.
bool ReadAt(int folder, const char* name, unsigned char (&header)[HeaderBytes],
            struct statx* identity = nullptr)
{
    if (name[0] == '.')
        return false;
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool ok = false;
    if (identity) {
        // What the journal tells the file again by, from the open file.
        ok = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, identity) == 0
             && S_ISREG(identity->stx_mode);
    } else {
        struct stat st {};
        ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    }
    ok = ok && ::pread(fd, header, HeaderBytes, 0) == HeaderBytes
         && std::memcmp(header, "NESM\x1A", 5) == 0;
    ::close(fd);
    return ok;
}

long long Ns(const struct statx_timestamp& t)
{
    return (long long)(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void AppendNumber(std::string& out, unsigned long long value, int base = 10)
{
    // Room for the longest 64-bit value in the bases used here: 20 digits in decimal, 16 in
    // hexadecimal. A much smaller base would not fit.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    out += ' ';
    out.append(digits, end);
}

// A path in a line: bytes other than letters, digits and "-._~/" as %HH.
void AppendPath(std::string& out, const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    out += ' ';
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        // Spaces and line ends are encoded because they separate fields and entries, and the
        // percent sign so that decoding is unambiguous: "a b%" becomes "a%20b%25".
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-'
            || b == '.' || b == '_' || b == '~' || b == '/') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
}

// Carries on after a short write and retries an interrupted one. A write of 0 bytes counts as
// failure, since repeating it might never end.
bool WriteWhole(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

int ProgramReadThreads()
{
    const int cores = int(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the count is unknown, which is taken as one core. 4
    // cores give 8 threads, 12 give 24 and 64 give 32.
    return std::clamp(2 * std::max(cores, 1), 8, 32);
}

BaselineResult FairRead(const NsfSet& set, int n, int threads)
{
    const OpenFolders folders(set, n);
    std::atomic<int> next{0};
    std::atomic<int> read{0};
    auto work = [&] {
        unsigned char header[HeaderBytes];
        // Counted locally and added once at the end, so the threads do not contend for the shared
        // counter at each file.
        int mine = 0;
        for (int i = next++; i < n; i = next++) {
            if (ReadAt(folders.fds[std::size_t(folders.folderOf[std::size_t(i)])],
                       folders.nameOf[std::size_t(i)], header))
                ++mine;
        }
        read += mine;
    };
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread does a share itself; with threads at 1 or less it
    // works alone.
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    BaselineResult result;
    result.read = read;
    return result;
}

std::uint64_t Fingerprint(const unsigned char* bytes, std::size_t size)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash != 0 ? hash : 1;
}

BareJournal::BareJournal(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // Makes only the last folder of the path. The result is not looked at: if the folder is still
    // missing, the open below fails.
    if (slash != std::string::npos && slash > 0)
        ::mkdir(path.substr(0, slash).c_str(), 0700);  // the state folder, where it is missing
    // O_APPEND keeps the entries of earlier batches, and O_NOFOLLOW refuses a symbolic link in the
    // journal's place.
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return;
    // Start time and process id, such as "1700000000-4242", tie the lines of one batch together.
    m_batch = std::to_string(std::time(nullptr)) + "-" + std::to_string(::getpid());
    if (!WriteWhole(m_fd, "begin " + m_batch + "\n")) {
        ::close(m_fd);
        // Makes ok() false and lets the destructor return early, as no thread was started.
        m_fd = -1;
        return;
    }
    m_syncer = std::thread([this] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The wait returns true only once m_stop is set, so the body runs after each 100 ms that
        // pass without a stop.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stop; })) {
            if (m_dirty) {
                // Cleared before the lock is released: a Write during the sync sets it again and
                // gets a sync of its own. Releasing the lock keeps Write from waiting for the
                // disk.
                m_dirty = false;
                lock.unlock();
                ::fdatasync(m_fd);
                lock.lock();
            }
        }
    });
}

BareJournal::~BareJournal()
{
    if (m_fd < 0)
        return;
    {
        // Set under the lock, so the change cannot fall between the thread's test of m_stop and
        // its wait and go unnoticed.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // The thread uses m_fd, so it must have ended before the descriptor is closed.
    m_syncer.join();
    std::string end;
    if (!m_notRenamed.empty()) {
        // One line takes back all renames that did not happen: "restored 1700000000-4242 3 7" for
        // numbers 3 and 7.
        end = "restored " + m_batch;
        for (std::size_t i = 0; i < m_notRenamed.size(); ++i)
            AppendNumber(end, m_notRenamed[i]);
        end += '\n';
    }
    end += "end " + m_batch + "\n";
    WriteWhole(m_fd, end);
    ::fdatasync(m_fd);
    ::close(m_fd);
}

// Only adds to memory; nothing reaches the file before Write. Numbers run from 0 through the whole
// batch, not per block.
unsigned BareJournal::Stage(const struct statx& st, std::uint64_t head, const std::string& from,
                            const std::string& to)
{
    m_staged += "rename ";
    m_staged += m_batch;
    AppendNumber(m_staged, m_next);
    // Major number in the upper 32 bits, minor in the lower: 8:1 becomes 34359738369.
    AppendNumber(m_staged, (unsigned long long)(st.stx_dev_major) << 32 | st.stx_dev_minor);
    AppendNumber(m_staged, st.stx_ino);
    AppendNumber(m_staged, (unsigned long long)(Ns(st.stx_btime)));
    AppendNumber(m_staged, st.stx_size);
    AppendNumber(m_staged, (unsigned long long)(Ns(st.stx_mtime)));
    AppendNumber(m_staged, head, 16);
    AppendPath(m_staged, from);
    AppendPath(m_staged, to);
    m_staged += '\n';
    return m_next++;
}

bool BareJournal::Write()
{
    if (m_staged.empty())
        return true;
    const bool written = m_fd >= 0 && WriteWhole(m_fd, m_staged);
    // Dropped after a failed write as well, so these entries do not go out again with a later
    // block.
    m_staged.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dirty = true;
    return written;
}

BaselineResult FairRename(const NsfSet& set, int n, const std::string& journalPath)
{
    const OpenFolders folders(set, n);
    BareJournal journal(journalPath);
    BaselineResult result;
    if (!journal.ok())
        return result;
    // What the rename needs after its block is written; target is a bare name, relative to folder.
    struct Read {
        int folder;
        const char* name;
        std::string target;
        unsigned number;
    };
    std::vector<Read> block;
    unsigned char header[HeaderBytes];
    std::string from;
    for (int first = 0; first < n; first += JournalBlock) {
        // A block read, its entries written, then its renames.
        block.clear();
        // The last block may be short: 100 files make blocks of 64 and 36.
        for (int i = first; i < std::min(n, first + JournalBlock); ++i) {
            const int folder = folders.fds[std::size_t(folders.folderOf[std::size_t(i)])];
            const char* name = folders.nameOf[std::size_t(i)];
            struct statx st {};
            if (!ReadAt(folder, name, header, &st))
                continue;
            ++result.read;
            Read read{folder, name, std::string(), 0};
            AppendNewName(read.target, header);
            const std::string& path = set.files()[std::size_t(i)].path;
            from.assign(path, 0, path.rfind('/') + 1);
            // Staged even when the file already bears its new name; the rename is then refused and
            // the number reported as not renamed.
            read.number =
                journal.Stage(st, Fingerprint(header, HeaderBytes), path, from + read.target);
            block.push_back(std::move(read));
        }
        // Without its record the block must not be renamed, so the batch stops with the counts so
        // far.
        if (!journal.Write())
            return result;
        for (const Read& read : block) {
            if (::renameat2(read.folder, read.name, read.folder, read.target.c_str(),
                            RENAME_NOREPLACE)
                == 0) {
                ++result.renamed;
                continue;
            }
            if (errno == EEXIST)
                ++result.taken;
            // Every failed rename is reported, whatever the error, because its entry is already in
            // the journal.
            journal.NotRenamed(read.number);
        }
    }
    return result;
}

}  // namespace chiplore::bench
