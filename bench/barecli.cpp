// The bare process the command line's rename is measured against: plain
// C++ on the POSIX calls, no toolkit. It walks the folders under ROOT (each
// folder's names in byte order, hidden ones left out, as chiplore-cli
// does), reads each file's header, renames it after "%T %F.nsf" without
// ever replacing a file, and prints one tab-separated line per file.
//
//   chiplore_bench_bare ROOT
//
// Exit status 1 when some file was not renamed, as chiplore-cli's.

#include "baseline.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace chiplore::bench;

namespace {

std::string g_out;
int g_notRenamed = 0;

void Flush()
{
    std::size_t done = 0;
    while (done < g_out.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, g_out.data() + done, g_out.size() - done);
        if (n <= 0 && errno != EINTR)
            break;
        if (n > 0)
            done += std::size_t(n);
    }
    g_out.clear();
}

// A path as the command line prints it: control bytes and the backslash
// escaped.
void Print(const std::string& text)
{
    for (char ch : text) {
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            g_out += escaped;
        } else if (ch == '\\') {
            g_out += "\\\\";
        } else {
            g_out += ch;
        }
    }
}

void Line(const char* state, const std::string& path, const std::string& name)
{
    g_out += state;
    g_out += '\t';
    Print(path);
    g_out += '\t';
    Print(name);
    g_out += '\n';
    if (g_out.size() >= 1 << 16)
        Flush();
}

void RenameOne(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    unsigned char header[HeaderBytes];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        ++g_notRenamed;
        return;
    }
    const ssize_t got = ::pread(fd, header, HeaderBytes, 0);
    ::close(fd);
    if (got != HeaderBytes || std::memcmp(header, "NESM\x1A", 5) != 0) {
        ++g_notRenamed;
        Line("unreadable", path, "");
        return;
    }
    std::string newName;
    AppendNewName(newName, header);
    const std::string target = folder + "/" + newName;
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        Line("renamed", path, newName);
    } else {
        ++g_notRenamed;
        Line(errno == EEXIST ? "taken" : "failed", path, newName);
    }
}

void Walk(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::pair<std::string, bool>> items;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                       && S_ISDIR(st.st_mode);
        }
        items.emplace_back(entry->d_name, isFolder);
    }
    ::closedir(dir);
    std::sort(items.begin(), items.end());
    for (const auto& [name, isFolder] : items) {
        if (isFolder)
            Walk(folder + "/" + name);
        else
            RenameOne(folder, name);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    Walk(root);
    Flush();
    return g_notRenamed > 0 ? 1 : 0;
}
