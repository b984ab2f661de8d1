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
    return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

bool WriteBytes(const std::string& path, const QByteArray& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

QByteArray ReadBytes(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    ssize_t n = 0;
    off_t at = 0;
    while ((n = ::pread(fd, buffer, sizeof buffer, at)) > 0) {
        bytes.append(buffer, n);
        at += n;
    }
    return bytes;
}

// The same writes and syncs as the tag, without the program: 96 bytes in
// place and synced for an NSF file; for an NSFe file its bytes read, a new
// copy written beside it, synced, renamed over it, and the folder synced.
bool BareLoop(const std::vector<std::string>& paths, const QByteArray& artist)
{
    for (const std::string& path : paths) {
        const std::size_t slash = path.rfind('/');
        const std::string folder = path.substr(0, slash);
        const std::string name = path.substr(slash + 1);
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int fd = ::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0 || fd < 0)
            return false;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".nsf") == 0) {
            char head[110];
            if (::pread(fd, head, sizeof head, 0) != sizeof head)
                return false;
            QByteArray fields(head + 14, 96);
            fields.replace(32, 32, artist.leftJustified(32, '\0'));
            if (::pwrite(fd, fields.constData(), 96, 14) != 96 || ::fdatasync(fd) != 0)
                return false;
        } else {
            QByteArray bytes = ReadBytes(fd);
            bytes.append(artist);  // as long as the new file, near enough
            const std::string temporary = "." + name + ".bare.new";
            const int out =
                ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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

int RunCli(const std::vector<std::string>& args, const std::string& state)
{
#ifdef CHIPLORE_CLI
    QList<QByteArray> all = {QByteArray(CHIPLORE_CLI)};
    for (const std::string& arg : args)
        all.append(QByteArray::fromStdString(arg));
    test::ChildSetup setup;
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
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        total += entry.is_regular_file() ? (long long)entry.file_size() : 0;
    return total;
}

}  // namespace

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
            const std::string folder = side + "/" + std::to_string(i / 1000);
            if (i % 1000 == 0)
                QDir().mkpath(QString::fromStdString(folder));
            const bool nsfe = i % 2 == 1;
            const std::string path =
                folder + "/tune " + std::to_string(i) + (nsfe ? ".nsfe" : ".nsf");
            NsfFields fields = Titled("Tune " + QByteArray::number(i));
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
        const std::string state = root + "/state-" + std::to_string(run);
        QDir().mkpath(QString::fromStdString(state));
        ::sync();
        std::vector<std::string> args = {"tag", "--artist", artist.toStdString()};
        args.insert(args.end(), tagPaths.begin(), tagPaths.end());
        const auto start = Clock::now();
        const int status = RunCli(args, state);
        tagTimes.push_back(MsSince(start));
        if (status != 0) {
            figures.skipped = "chiplore-cli tag failed";
            break;
        }
        kept = FolderBytes(state + "/chiplore/copies");
        ::sync();
        const auto bareStart = Clock::now();
        if (!BareLoop(barePaths, artist)) {
            figures.skipped = "the bare loop failed";
            break;
        }
        bareTimes.push_back(MsSince(bareStart));
        std::fprintf(stderr, "  run %d/%d: tag %.0f ms, bare loop %.0f ms\n", run + 1, runs,
                     tagTimes.back(), bareTimes.back());
    }
    figures.tagMs = Best(tagTimes);
    figures.bareMs = Best(bareTimes);
    figures.keptBytesPerSave = double(kept) / files;
    figures.keptBytesPerReplacement = double(kept) / (files / 2);

    // Each check alone, over the same files.
    auto perFile = [&](auto&& check) {
        const auto start = Clock::now();
        for (const std::string& path : tagPaths) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            check(fd, path);
            ::close(fd);
        }
        const auto open = Clock::now();
        for (const std::string& path : tagPaths)
            ::close(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        // Less the opens and closes alone.
        const double with = std::chrono::duration<double, std::micro>(open - start).count();
        const double without =
            std::chrono::duration<double, std::micro>(Clock::now() - open).count();
        return std::max(0.0, with - without) / double(tagPaths.size());
    };
    figures.lockUs = perFile([](int fd, const std::string&) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        ::fcntl(fd, F_OFD_SETLK, &lock);
        lock.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &lock);
    });
    figures.statusUs = perFile([](int fd, const std::string& path) {
        struct statx st {};
        ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st);
        struct stat entry {};
        ::lstat(path.c_str(), &entry);
    });
    figures.contentUs = perFile([](int fd, const std::string&) {
        // Read again and compared with what the save holds (a copy here).
        const QByteArray held = ReadBytes(fd);
        const QByteArray again = ReadBytes(fd);
        if (std::memcmp(held.constData(), again.constData(), std::size_t(held.size())) != 0)
            std::fputs("changed\n", stderr);
    });
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return figures;
}

}  // namespace chiplore::bench
