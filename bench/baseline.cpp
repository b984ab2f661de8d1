#include "baseline.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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
    if (path[slash + 1] == '.')
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const ssize_t got = ::pread(fd, header, HeaderBytes, 0);
    ::close(fd);
    return got == HeaderBytes && std::memcmp(header, "NESM\x1A", 5) == 0;
}

const char* const ChipTexts[6] = {
    "- (Konami VRCVI)", "- (Konami VRCVII)", "- (FDS Sound)",
    "- (MMC5 Audio)",   "- (Namco 106)",     "- (Sunsoft FME-07)",
};

}  // namespace

void AppendNewName(std::string& out, const unsigned char (&header)[HeaderBytes])
{
    int length = 32;
    const char* title = reinterpret_cast<const char*>(header + 14);
    while (length > 0 && (title[length - 1] == 0 || title[length - 1] == ' '))
        --length;
    char previous = 0;
    auto put = [&](char ch) {
        if (ch == 0)
            ch = ' ';
        const bool doubled = ch == ' ' && previous == ' ';
        previous = ch;
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (doubled || byte < 0x20 || byte == 0x7F || std::strchr("\\/:*?<>|\"", ch))
            return;
        if (byte >= 0xA0) {
            out += char(0xC0 | (byte >> 6));
            out += char(0x80 | (byte & 0x3F));
        } else {
            out += ch;
        }
    };
    for (int i = 0; i < length; ++i)
        put(title[i]);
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
        target.assign(path, 0, path.rfind('/') + 1);
        AppendNewName(target, header);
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
    std::vector<int> fds;
    std::vector<int> folderOf;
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

bool ReadAt(int folder, const char* name, unsigned char (&header)[HeaderBytes])
{
    if (name[0] == '.')
        return false;
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ok = ok && ::pread(fd, header, HeaderBytes, 0) == HeaderBytes
         && std::memcmp(header, "NESM\x1A", 5) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

int ProgramReadThreads()
{
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(2 * std::max(cores, 1), 8, 32);
}

BaselineResult FairRead(const NsfSet& set, int n, int threads)
{
    const OpenFolders folders(set, n);
    std::atomic<int> next{0};
    std::atomic<int> read{0};
    auto work = [&] {
        unsigned char header[HeaderBytes];
        int mine = 0;
        for (int i = next++; i < n; i = next++) {
            if (ReadAt(folders.fds[std::size_t(folders.folderOf[std::size_t(i)])],
                       folders.nameOf[std::size_t(i)], header))
                ++mine;
        }
        read += mine;
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    BaselineResult result;
    result.read = read;
    return result;
}

BaselineResult FairRename(const NsfSet& set, int n)
{
    const OpenFolders folders(set, n);
    BaselineResult result;
    unsigned char header[HeaderBytes];
    std::string target;
    for (int i = 0; i < n; ++i) {
        const int folder = folders.fds[std::size_t(folders.folderOf[std::size_t(i)])];
        const char* name = folders.nameOf[std::size_t(i)];
        if (!ReadAt(folder, name, header))
            continue;
        ++result.read;
        target.clear();
        AppendNewName(target, header);
        if (::renameat2(folder, name, folder, target.c_str(), RENAME_NOREPLACE) == 0)
            ++result.renamed;
        else if (errno == EEXIST)
            ++result.taken;
    }
    return result;
}

}  // namespace chiplore::bench
