#include "nsfset.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace chiplore::bench {

namespace {

// A fixed pseudo-random value per file and purpose, so the set depends on
// nothing but the index.
std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::uint64_t Pick(int index, int purpose, std::uint64_t range)
{
    return Mix(std::uint64_t(index) * 16 + std::uint64_t(purpose)) % range;
}

// Words of the titles; a few carry a byte above 0x7F or a character that
// the name builder leaves out, so both show up in the work.
const char* const Adjectives[] = {
    "Crystal", "Iron",   "Silent",  "Burning", "Frozen",  "Hidden", "Final",   "Lost",
    "Golden",  "Shadow", "Thunder", "Emerald", "Caf\xE9", "Rapid",  "Ancient", "Neon",
};
const char* const Nouns[] = {
    "Caverns", "Fortress", "Skies",        "Harbor",   "Ruins", "Circuit", "Gardens", "Tower",
    "Valley",  "Reactor",  "Stage 3: Ice", "Overture", "Boss?", "Finale",  "Kingdom", "Depths",
};
const char* const Artists[] = {
    "Ryo Kamiyama", "T. Oshiro", "Mina Vale",       "Hal Brennick", "<?>",
    "Sato Junpei",  "K. Ardley", "Noor Fitzgerald", "Ivo Petrak",   "Unknown",
};
const char* const Publishers[] = {"Brightsoft", "Kestrel Games", "Moonbit", "Tanager",
                                  "Ostwald Interactive"};
const char* const ChipTexts[6] = {
    "- (Konami VRCVI)", "- (Konami VRCVII)", "- (FDS Sound)",
    "- (MMC5 Audio)",   "- (Namco 106)",     "- (Sunsoft FME-07)",
};

// The header bytes of file index (title at 14, artist at 46, copyright at
// 78, songs at 6, chips at 123).
struct Fields {
    std::string title;
    std::string artist;
    std::string copyright;
    unsigned char songs;
    unsigned char chips;
};

Fields FieldsOf(int index, int folders)
{
    // A file whose name will be taken by an earlier one of its folder: the
    // same title and chips as the file ten places before it.
    const bool copiesEarlier = index >= folders && index % 97 == 5;
    const int source = copiesEarlier ? index - folders : index;
    Fields f;
    f.title = std::string(Adjectives[Pick(source, 0, 16)]) + " " + Nouns[Pick(source, 1, 16)] + " "
              + std::to_string(source);
    f.artist = Artists[Pick(index, 2, 10)];
    f.copyright = std::to_string(1985 + Pick(index, 3, 12)) + " " + Publishers[Pick(index, 4, 5)];
    f.songs = static_cast<unsigned char>(1 + Pick(index, 5, 40));
    // Most tunes use the console's own sound only.
    const std::uint64_t roll = Pick(source, 6, 10);
    f.chips = roll < 6 ? 0 : static_cast<unsigned char>(1 + Pick(source, 7, 0x3F));
    if (roll == 9)
        f.chips |= 0x40;  // a bit no chip stands for
    return f;
}

// The name the name builder makes with "%T %F.nsf": runs of blanks become
// one, the characters \ / : * ? < > | " go, and ".nsf" ends it. Header bytes
// are Windows-1252; the titles here use ASCII and Latin-1 letters only,
// which become two bytes of UTF-8 in a file name.
std::string NewNameOf(const Fields& f)
{
    std::string expanded = f.title + " ";
    for (int bit = 0; bit < 6; ++bit) {
        if (f.chips & (1 << bit))
            expanded += ChipTexts[bit];
    }
    expanded += ".nsf";
    std::string name;
    char previous = 0;
    for (char ch : expanded) {
        const bool doubled = ch == ' ' && previous == ' ';
        previous = ch;
        if (doubled || std::strchr("\\/:*?<>|\"", ch))
            continue;
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (byte >= 0xA0) {
            name += char(0xC0 | (byte >> 6));
            name += char(0x80 | (byte & 0x3F));
        } else {
            name += ch;
        }
    }
    return name;
}

std::string CurrentNameOf(int index, const Fields& f)
{
    char number[16];
    std::snprintf(number, sizeof number, "%06d ", index);
    std::string slug;
    for (char ch : f.title) {
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (std::isalnum(byte) && byte < 0x80)
            slug += char(std::tolower(byte));
        else if (ch == ' ' && !slug.empty() && slug.back() != '-')
            slug += '-';
    }
    return number + slug + ".nsf";
}

std::vector<unsigned char> ImageOf(const Fields& f, int index)
{
    std::vector<unsigned char> bytes(128 + 192);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>((i * 37 + std::size_t(index)) & 0xFF);
    const unsigned char signature[5] = {'N', 'E', 'S', 'M', 0x1A};
    std::memcpy(bytes.data(), signature, 5);
    bytes[5] = 1;
    bytes[6] = f.songs;
    bytes[7] = 1;
    auto field = [&](int offset, const std::string& text) {
        std::memset(bytes.data() + offset, 0, 32);
        std::memcpy(bytes.data() + offset, text.data(), std::min<std::size_t>(text.size(), 32));
    };
    field(14, f.title);
    field(46, f.artist);
    field(78, f.copyright);
    bytes[123] = f.chips;
    return bytes;
}

bool WriteNew(const std::string& path, const void* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = ::write(fd, data, size) == ssize_t(size);
    return ::close(fd) == 0 && written;
}

}  // namespace

NsfSet::NsfSet(std::string root, int count, int folders)
    : m_root(std::move(root)), m_folders(std::max(1, folders))
{
    m_files.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const Fields f = FieldsOf(i, m_folders);
        const std::string folder = m_root + "/set-" + std::to_string(i % m_folders) + "/";
        BenchFile file;
        file.path = folder + CurrentNameOf(i, f);
        file.target = folder + NewNameOf(f);
        if (i % 89 == 7)
            m_holders.push_back(file.target);
        m_files.push_back(std::move(file));
    }
    // The holders are there from the start; the files take their new names
    // in list order.
    std::unordered_set<std::string> taken(m_holders.begin(), m_holders.end());
    for (BenchFile& file : m_files)
        file.nameTaken = !taken.insert(file.target).second;
}

bool NsfSet::Write() const
{
    std::error_code error;
    std::filesystem::create_directories(m_root, error);
    for (int d = 0; d < m_folders; ++d)
        std::filesystem::create_directory(m_root + "/set-" + std::to_string(d), error);
    // Ten threads: a set of a million files is written in seconds, not
    // minutes.
    constexpr int Writers = 10;
    std::atomic<bool> written{true};
    std::vector<std::thread> writers;
    for (int t = 0; t < Writers; ++t) {
        writers.emplace_back([this, t, &written] {
            for (int i = t; i < count() && written; i += Writers) {
                const std::vector<unsigned char> image = ImageOf(FieldsOf(i, m_folders), i);
                if (!WriteNew(m_files[std::size_t(i)].path, image.data(), image.size()))
                    written = false;
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    if (!written)
        return false;
    const char holder[] = "this name is taken";
    for (const std::string& path : m_holders) {
        if (!WriteNew(path, holder, sizeof holder - 1))
            return false;
    }
    return true;
}

int NsfSet::Restore(int n) const
{
    int moved = 0;
    for (int i = 0; i < n && i < count(); ++i) {
        const BenchFile& file = m_files[std::size_t(i)];
        if (::access(file.path.c_str(), F_OK) == 0)
            continue;
        if (::renameat2(AT_FDCWD, file.target.c_str(), AT_FDCWD, file.path.c_str(),
                        RENAME_NOREPLACE)
            == 0)
            ++moved;
        else
            std::fprintf(stderr, "cannot restore %s: %s\n", file.path.c_str(),
                         std::strerror(errno));
    }
    return moved;
}

void NsfSet::Settle() const
{
    const int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::syncfs(fd);
    ::close(fd);
}

void NsfSet::Remove() const
{
    constexpr int Removers = 10;
    std::vector<std::thread> removers;
    for (int t = 0; t < Removers; ++t) {
        removers.emplace_back([this, t] {
            std::error_code error;
            for (int d = t; d < m_folders; d += Removers)
                std::filesystem::remove_all(m_root + "/set-" + std::to_string(d), error);
        });
    }
    for (std::thread& remover : removers)
        remover.join();
    std::error_code error;
    std::filesystem::remove_all(m_root, error);
}

}  // namespace chiplore::bench
