/*
 * Times how long chiplore-cli takes to tag many small tunes, against a bare loop that does little
 * more than the writes and syncs. Both sides get their own identical set of files, half NSF and
 * half NSFe, and take turns in each run with the same new artist. Afterwards the checks a save
 * makes are timed one by one on the tagged set, which is why the files are removed only at the
 * very end. Everything lies under one folder named after the process.
 */
#include "saves.h"

#include "support/childprocess.h"
#include "support/chunkwriter.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace chiplore::bench {

namespace {

using namespace chiplore::test;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The best of the runs: both sides wait for the disk, and on a machine
// shared with other work only others' syncs make a run longer.
double Best(const std::vector<double>& values)
{
    // -1 stands for no runs, since min_element on an empty list has nothing to point to.
    return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

bool WriteBytes(const std::string& path, const QByteArray& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure. The close comes first in the return, so the descriptor is
    // released even then.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

QByteArray ReadBytes(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    ssize_t n = 0;
    off_t at = 0;
    // pread takes its own offset, so the whole file is read wherever the descriptor stands, and
    // its position stays put. 70000 bytes come as 65536, then 4464, then 0, which ends the loop.
    // An error ends it too, with what was read so far.
    while ((n = ::pread(fd, buffer, sizeof buffer, at)) > 0) {
        bytes.append(buffer, n);
        at += n;
    }
    return bytes;
}

// Gives the exit status as RunToEnd reports it, or -1 when the program is not part of the build.
int RunCli(const std::vector<std::string>& args, const std::string& state)
{
#ifdef CHIPLORE_CLI
    QList<QByteArray> all = {QByteArray(CHIPLORE_CLI)};
    for (const std::string& arg : args)
        all.append(QByteArray::fromStdString(arg));
    test::ChildSetup setup;
    // A state folder of the benchmark's own keeps the runs away from the user's state and lets the
    // caller measure what one run leaves there.
    setup.environment = {"XDG_STATE_HOME=" + QByteArray::fromStdString(state)};
    setup.outPath = "/dev/null";
    return test::RunToEnd(all, setup);
#else
    (void)args;
    (void)state;
    return -1;
#endif
}

long long FolderBytes(const std::string& folder)
{
    long long total = 0;
    // A folder that is missing or cannot be read gives an empty listing and so a total of 0.
    // Folders below it are not entered.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        total += entry.is_regular_file() ? (long long)entry.file_size() : 0;
    return total;
}

}  // namespace

// Does the least disk work for the same edit: an .nsf file is changed in place, any other is
// replaced by a new one. Stops at the first failure, with the files before it already changed.
// Each path needs a slash, since the folder and the name are opened separately.
bool BareSaveLoop(const std::vector<std::string>& paths, const QByteArray& artist)
{
    for (const std::string& path : paths) {
        const std::size_t slash = path.rfind('/');
        const std::string folder = path.substr(0, slash);
        const std::string name = path.substr(slash + 1);
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int fd = ::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // One test covers both opens, because openat with a failed folder descriptor fails as
        // well.
        if (dir < 0 || fd < 0)
            return false;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".nsf") == 0) {
            char head[110];
            if (::pread(fd, head, sizeof head, 0) != sizeof head)
                return false;
            QByteArray fields(head + 14, 96);
            fields.replace(32, 32, artist.leftJustified(32, '\0'));
            // The size stays the same, so syncing the data is enough and the folder needs no sync.
            if (::pwrite(fd, fields.constData(), 96, 14) != 96 || ::fdatasync(fd) != 0)
                return false;
        } else {
            QByteArray bytes = ReadBytes(fd);
            bytes.append(artist);  // as long as the new file, near enough
            // A hidden name in the same folder, as a rename is atomic only within one file system.
            // O_EXCL makes a leftover of that name a failure.
            const std::string temporary = "." + name + ".bare.new";
            const int out =
                ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            // The order matters: the data is synced before the rename, or a crash could leave the
            // name on an incomplete file, and the folder is synced after it so that the rename
            // itself lasts.
            if (out < 0 || ::write(out, bytes.constData(), size_t(bytes.size())) != bytes.size()
                || ::fdatasync(out) != 0 || ::close(out) != 0
                || ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0 || ::fsync(dir) != 0)
                return false;
        }
        ::close(fd);
        ::close(dir);
    }
    return true;
}

// files should be at least 2, because the kept bytes are divided by files / 2. When a run fails,
// skipped gives the reason and the figures are still worked out from the runs that finished.
SaveFigures MeasureSaves(const std::string& work, int files, int runs)
{
    SaveFigures figures;
#ifndef CHIPLORE_CLI
    figures.skipped = "chiplore-cli was not built";
    return figures;
#endif
    const std::string root = work + "/bench-saves-" + std::to_string(::getpid());
    const std::string tagged = root + "/tagged";
    const std::string bare = root + "/bare";
    std::vector<std::string> tagPaths, barePaths;
    for (const std::string& side : {tagged, bare}) {
        for (int i = 0; i < files; ++i) {
            // At most 1000 files to a folder: file 2500 goes to folder 2, which was made when i
            // was 2000.
            const std::string folder = side + "/" + std::to_string(i / 1000);
            if (i % 1000 == 0)
                QDir().mkpath(QString::fromStdString(folder));
            const bool nsfe = i % 2 == 1;
            const std::string path =
                folder + "/tune " + std::to_string(i) + (nsfe ? ".nsfe" : ".nsf");
            NsfFields fields = Titled("Tune " + QByteArray::number(i));
            // The header's 128 bytes and 16 KiB of data, to match the DATA chunk of the NSFe
            // files.
            fields.size = 128 + 16 * 1024;
            const QByteArray bytes =
                nsfe ? MakeNsfe({ChunkBytes("INFO", InfoData(8)),
                                 ChunkBytes("DATA", QByteArray(16 * 1024, 'd')),
                                 ChunkBytes("auth", NulTexts({"Tune", "Someone", "1990"})),
                                 ChunkBytes("NEND", QByteArray())})
                     : MakeNsf(fields);
            if (!WriteBytes(path, bytes)) {
                figures.skipped = "the files could not be made in " + work;
                return figures;
            }
            (side == tagged ? tagPaths : barePaths).push_back(path);
        }
    }
    figures.files = files;
    std::vector<double> tagTimes, bareTimes;
    long long kept = 0;
    for (int run = 0; run < runs; ++run) {
        // Another artist each run, so that every file changes.
        const QByteArray artist = "Artist " + QByteArray::number(run);
        // A new state folder each run, so the copies counted below come from one run and do not
        // add up.
        const std::string state = root + "/state-" + std::to_string(run);
        QDir().mkpath(QString::fromStdString(state));
        ::sync();
        // All paths go into one command, so the program's start is paid once per run; the list has
        // to fit the system's limit for arguments. The sync before each side keeps earlier writes
        // out of its time.
        std::vector<std::string> args = {"tag", "--artist", artist.toStdString()};
        args.insert(args.end(), tagPaths.begin(), tagPaths.end());
        const auto start = Clock::now();
        const int status = RunCli(args, state);
        tagTimes.push_back(MsSince(start));
        if (status != 0) {
            figures.skipped = "chiplore-cli tag failed";
            break;
        }
        // Overwritten each run, so the last successful tag run supplies the figure.
        kept = FolderBytes(state + "/chiplore/copies");
        ::sync();
        const auto bareStart = Clock::now();
        if (!BareSaveLoop(barePaths, artist)) {
            figures.skipped = "the bare loop failed";
            break;
        }
        bareTimes.push_back(MsSince(bareStart));
        std::fprintf(stderr, "  run %d/%d: tag %.0f ms, bare loop %.0f ms\n", run + 1, runs,
                     tagTimes.back(), bareTimes.back());
    }
    // The pair of runs with the median ratio, and the lowest ratio.
    std::vector<std::pair<double, double>> pairs;
    // A run that broke off can leave a tag time without a bare one. Stopping at the shorter list
    // keeps each pair within one run.
    for (std::size_t i = 0; i < tagTimes.size() && i < bareTimes.size(); ++i)
        pairs.emplace_back(tagTimes[i], bareTimes[i]);
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first / a.second < b.first / b.second; });
    if (!pairs.empty()) {
        // Both times come from the same run, so their quotient is the median ratio. Ratios 1.1,
        // 1.2 and 1.5 give 1.2; with an even count, the upper of the middle two is taken.
        figures.tagMs = pairs[pairs.size() / 2].first;
        figures.bareMs = pairs[pairs.size() / 2].second;
        figures.lowestRatio = pairs.front().first / pairs.front().second;
    }
    figures.bestTagMs = Best(tagTimes);
    figures.bestBareMs = Best(bareTimes);
    figures.keptBytesPerSave = double(kept) / files;
    // Half the files are NSFe, the ones with odd numbers. 8,000,000 kept bytes over 1000 files are
    // 8000 per save and 16000 per replacement.
    figures.keptBytesPerReplacement = double(kept) / (files / 2);

    // Each check alone, over the same files, as a save makes it: relative
    // to the folder's descriptor, on the file held open.
    auto perFile = [&](auto&& check) {
        struct Held {
            int dir = -1;
            int fd = -1;
            std::string name;
            QByteArray bytes;
        };
        // In blocks, so that the files held open stay well within the
        // process's descriptors.
        double us = 0;
        // Each file holds two descriptors, its own and its folder's, so a full block needs 1000.
        // 1200 files make blocks of 500, 500 and 200.
        constexpr std::size_t Block = 500;
        for (std::size_t first = 0; first < tagPaths.size(); first += Block) {
            std::vector<Held> held;
            for (std::size_t i = first; i < std::min(tagPaths.size(), first + Block); ++i) {
                const std::string& path = tagPaths[i];
                const std::size_t slash = path.rfind('/');
                Held file;
                file.dir =
                    ::open(path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                file.name = path.substr(slash + 1);
                file.fd = ::openat(file.dir, file.name.c_str(), O_RDWR | O_CLOEXEC);
                file.bytes = ReadBytes(file.fd);
                held.push_back(std::move(file));
            }
            // Only the calls of check are timed; opening, reading and closing stay outside. The
            // blocks' times add up to a mean per file.
            const auto start = Clock::now();
            for (Held& file : held)
                check(file.dir, file.fd, file.name.c_str(), file.bytes);
            us += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            for (Held& file : held) {
                ::close(file.fd);
                ::close(file.dir);
            }
        }
        return us / double(tagPaths.size());
    };
    figures.rightsUs = perFile([](int dir, int, const char* name, const QByteArray&) {
        ::faccessat(dir, name, W_OK, AT_EACCESS);
    });
    figures.linksUs = perFile([](int dir, int fd, const char* name, const QByteArray&) {
        // The name is no link and an ordinary file, before the open and
        // again once locked; what was opened is one.
        struct stat entry {};
        ::fstatat(dir, name, &entry, AT_SYMLINK_NOFOLLOW);
        ::fstat(fd, &entry);
        ::fstatat(dir, name, &entry, AT_SYMLINK_NOFOLLOW);
    });
    figures.lockUs = perFile([](int, int fd, const char*, const QByteArray&) {
        // Zeroed, the start and length mean the whole file. A write lock needs a descriptor open
        // for writing, hence O_RDWR above.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        ::fcntl(fd, F_OFD_SETLK, &lock);
        lock.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &lock);
    });
    figures.statusUs = perFile([](int dir, int fd, const char* name, const QByteArray&) {
        struct statx st {};
        ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st);
        struct stat entry {};
        ::fstatat(dir, name, &entry, AT_SYMLINK_NOFOLLOW);
    });
    figures.contentUs = perFile([](int, int fd, const char*, const QByteArray& bytes) {
        // Read again into a buffer of its own and compared with what was read.
        QByteArray again(bytes.size(), Qt::Uninitialized);
        // The file was read just before the clock started, so this normally measures copying from
        // the page cache, not the disk.
        if (::pread(fd, again.data(), std::size_t(again.size()), 0) != again.size()
            || std::memcmp(again.constData(), bytes.constData(), std::size_t(bytes.size())) != 0)
            std::fputs("changed\n", stderr);
    });
    // The journal's line for each save, and its sync every 256 saves.
    {
        const std::string journal = root + "/journal-probe";
        const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const std::string line(300, 'j');
        const auto start = Clock::now();
        for (std::size_t i = 0; i < tagPaths.size(); ++i) {
            if (::write(fd, line.data(), line.size()) < 0)
                break;
            if (i % 256 == 255)
                ::fdatasync(fd);
        }
        ::fdatasync(fd);
        figures.journalUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count()
                            / double(tagPaths.size());
        ::close(fd);
    }
    // With an error code, a failed removal does not throw, and the figures are still returned.
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return figures;
}

}  // namespace chiplore::bench
