// The bare process the command line's rename is measured against: plain
// C++ on the POSIX calls, no toolkit. It walks the folders under ROOT (each
// folder's names in byte order, hidden ones left out, each subfolder opened
// relative to its parent, as chiplore-cli does), reads each file's header
// relative to its folder, renames it after "%T %F.nsf" without ever
// replacing a file, and prints what chiplore-cli prints: one tab-separated
// line per NSF file on stdout, in blocks, and the reason of each file not
// renamed on stderr, after the lines before it. What undo needs is kept as
// the program keeps it (BareJournal, in $XDG_STATE_HOME/bare-renames.journal):
// each open file's statx, and the entries of each block of up to 64 renames
// written before the first of them.
//
//   chiplore_bench_bare [--dry-run] ROOT
//
// Exit status 1 when some file was not renamed, as chiplore-cli's. With
// --dry-run nothing is renamed: each file that would be gets a "rename" line,
// a name held by another entry of the folder (from the folder's own listing)
// a "taken" line, as chiplore-cli rename --dry-run prints them.

#include "baseline.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace chiplore::bench;

namespace {

std::string g_out;
int g_notRenamed = 0;
bool g_dryRun = false;

void WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR)
            break;
        if (n > 0)
            done += std::size_t(n);
    }
}

void Flush()
{
    WriteAll(STDOUT_FILENO, g_out);
    g_out.clear();
}

// Bytes as the command line prints them: control bytes (C0, DEL, C1 in
// UTF-8) as \xhh, the backslash doubled.
void AppendPrintable(std::string& out, const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    auto escape = [&out](unsigned char byte) {
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            escape(byte);
        else if (byte == '\\')
            out += "\\\\";
        else if (byte == 0xC2 && i + 1 < text.size()
                 && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
            escape(static_cast<unsigned char>(text[++i]));
        else
            out += char(byte);
    }
}

void Line(const char* state, const std::string& path, const std::string& name)
{
    g_out += state;
    g_out += '\t';
    AppendPrintable(g_out, path);
    g_out += '\t';
    AppendPrintable(g_out, name);
    g_out += '\n';
    if (g_out.size() >= 1 << 16)
        Flush();
}

// "chiplore-cli: PATH: why" on stderr, after the lines printed before it.
void Reason(const std::string& path, const std::string& why)
{
    Flush();
    std::string line = "chiplore-cli: ";
    AppendPrintable(line, path);
    line += ": ";
    AppendPrintable(line, why);
    line += '\n';
    WriteAll(STDERR_FILENO, line);
}

// One folder's file read and named; with a journal, its entry staged.
struct Pending {
    std::string path;
    std::string name;
    std::string newName;
    unsigned number = 0;
    bool staged = false;
};

// The files of a folder read since its last block of renames.
std::vector<Pending> g_block;
BareJournal* g_journal = nullptr;

// One folder's file: read and named. given: the names this run gave in the
// folder, which another of its files cannot take; here: the folder's own
// names (for the dry run).
void ReadOne(int dir, const std::string& folder, const std::string& name,
             std::unordered_set<std::string>& given, const std::unordered_set<std::string>& here)
{
    const std::string path = folder + "/" + name;
    unsigned char header[HeaderBytes];
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        Flush();
        WriteAll(STDERR_FILENO, "chiplore-cli: warning: " + path
                                    + ": cannot be read: " + std::strerror(errno) + "\n");
        return;
    }
    // The open file is an ordinary one (a FIFO or a device put in its place
    // since the listing is not read), and what the journal tells it again
    // by.
    struct statx st {};
    const bool ordinary = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) == 0
                          && S_ISREG(st.stx_mode);
    const ssize_t got = ordinary ? ::pread(fd, header, HeaderBytes, 0) : -1;
    ::close(fd);
    if (got != HeaderBytes || std::memcmp(header, "NESM\x1A", 5) != 0)
        return;  // found in a folder and no NSF file: passed over
    Pending pending;
    pending.path = path;
    pending.name = name;
    AppendNewName(pending.newName, header);
    if (g_dryRun) {
        const std::string& newName = pending.newName;
        if (newName == name) {
            Line("unchanged", path, newName);
            return;
        }
        if (given.count(newName) != 0) {
            ++g_notRenamed;
            Line("duplicate", path, newName);
            Reason(path,
                   "not renamed: An earlier file of this batch took the name '" + newName + "'.");
            return;
        }
        if (here.count(newName) != 0) {
            ++g_notRenamed;
            Line("taken", path, newName);
            Reason(path,
                   "not renamed: The name '" + newName + "' is already in use in this folder.");
            return;
        }
        Line("rename", path, newName);
        given.insert(newName);
        return;
    }
    if (pending.newName != name) {
        pending.number = g_journal->Stage(st, Fingerprint(header, HeaderBytes), path,
                                          folder + "/" + pending.newName);
        pending.staged = true;
    }
    g_block.push_back(std::move(pending));
}

// The block's entries in the journal with one write, then its renames.
void RenameBlock(int dir, std::unordered_set<std::string>& given)
{
    if (g_block.empty())
        return;
    if (!g_journal->Write()) {
        WriteAll(STDERR_FILENO, "chiplore-cli: the journal cannot be written\n");
        std::exit(2);
    }
    for (const Pending& file : g_block) {
        const std::string& path = file.path;
        const std::string& newName = file.newName;
        if (newName == file.name) {
            Line("unchanged", path, newName);
            continue;
        }
        if (given.count(newName) != 0) {
            ++g_notRenamed;
            g_journal->NotRenamed(file.number);
            Line("duplicate", path, newName);
            Reason(path,
                   "not renamed: An earlier file of this batch took the name '" + newName + "'.");
            continue;
        }
        if (::renameat2(dir, file.name.c_str(), dir, newName.c_str(), RENAME_NOREPLACE) == 0) {
            Line("renamed", path, newName);
            given.insert(newName);
            continue;
        }
        const int err = errno;
        ++g_notRenamed;
        g_journal->NotRenamed(file.number);
        Line(err == EEXIST ? "taken" : "failed", path, newName);
        Reason(path, err == EEXIST ? "not renamed: The name '" + newName
                                         + "' is already in use in this folder."
                                   : std::string("not renamed: ") + std::strerror(err));
    }
    g_block.clear();
}

// Walks the open folder at path; the descriptor is closed with it.
void Walk(int fd, const std::string& folder)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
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
    std::sort(items.begin(), items.end());
    std::unordered_set<std::string> given;
    std::unordered_set<std::string> here;
    if (g_dryRun) {
        for (const auto& item : items)
            here.insert(item.first);
    }
    for (const auto& [name, isFolder] : items) {
        if (!isFolder) {
            ReadOne(::dirfd(dir), folder, name, given, here);
            if (int(g_block.size()) == JournalBlock)
                RenameBlock(::dirfd(dir), given);
            continue;
        }
        RenameBlock(::dirfd(dir), given);  // the files before the subfolder
        const int inner =
            ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0)
            Walk(inner, folder + "/" + name);
    }
    RenameBlock(::dirfd(dir), given);
    ::closedir(dir);
}

}  // namespace

int main(int argc, char** argv)
{
    g_dryRun = argc == 3 && std::strcmp(argv[1], "--dry-run") == 0;
    if (argc != 2 + (g_dryRun ? 1 : 0)) {
        std::fprintf(stderr, "usage: %s [--dry-run] ROOT\n", argv[0]);
        return 2;
    }
    std::string root = argv[argc - 1];
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // The journal beside the program's, in its state folder.
    const char* state = std::getenv("XDG_STATE_HOME");
    std::unique_ptr<BareJournal> journal;
    if (!g_dryRun) {
        journal = std::make_unique<BareJournal>(std::string(state && *state ? state : "/tmp")
                                                + "/bare-renames.journal");
        if (!journal->ok()) {
            std::fprintf(stderr, "the journal cannot be opened\n");
            return 2;
        }
        g_journal = journal.get();
    }
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        Walk(fd, root);
    Flush();
    journal.reset();  // ended and synced before the process ends, as the program's
    return g_notRenamed > 0 ? 1 : 0;
}
