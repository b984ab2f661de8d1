/*
 * Times the conversion of a set's files to NSFe in three ways: the program's ConvertJob with its
 * journal, a bare loop that creates each target directly, and the same loop writing under a hidden
 * name and renaming it. The bare loops write bytes converted before any timing, so they measure
 * file work without the conversion. The targets are removed after each turn, outside the timed
 * span, because the bare loops refuse an existing name. A failure ends the measurement with its
 * reason in skipped, and times already taken stay in the result.
 */
#include "convert.h"

#include "common/filesystem.h"
#include "filelist/converter.h"
#include "nsf/conversion.h"
#include "rename/journal.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace chiplore::bench {

namespace {

// The steady clock does not jump when the system time is set; only differences between two calls
// mean anything.
double NowMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Swaps the extension: "a/b.nsf" gives "a/b.nsfe". The last dot is sought in the whole path, so
// the file name must have an extension.
std::string NsfeName(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    return path.substr(0, dot) + ".nsfe";
}

// A target that does not exist is simply passed over, so this also serves after a turn that
// stopped halfway.
void RemoveMade(const NsfSet& set, int n)
{
    for (int i = 0; i < n; ++i)
        ::unlink(NsfeName(set.files()[std::size_t(i)].path).c_str());
}

bool ReadAll(const std::string& path, QByteArray& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bytes.resize(64 * 1024);
    qsizetype got = 0;
    for (;;) {
        const ssize_t r = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
        if (r <= 0)
            break;
        got += r;
        // Grown as soon as it is full, so that read is never asked for 0 bytes; its answer of 0
        // would look like the end of the file.
        if (got == bytes.size())
            bytes.resize(bytes.size() * 2);
    }
    // Cuts off the unused rest of the buffer.
    bytes.resize(got);
    ::close(fd);
    return true;
}

}  // namespace

ConvertTimes MeasureConvert(const NsfSet& set, int n, int runs, const std::string& state)
{
    ConvertTimes times;
    // n indexes the set's files below, so it may not exceed their count.
    n = std::min(n, set.count());
    // The bytes the baseline writes: the program's own conversion of each
    // file, made before any timing.
    std::vector<QByteArray> outputs;
    QList<QByteArray> paths;
    for (int i = 0; i < n; ++i) {
        const std::string& path = set.files()[std::size_t(i)].path;
        paths.append(QByteArray::fromStdString(path));
        QByteArray bytes;
        ConversionSource source;
        if (!ReadAll(path, source.bytes)) {
            times.skipped = "a generated file could not be read";
            return times;
        }
        source.fileName = QByteArray::fromStdString(std::filesystem::path(path).filename());
        const Conversion c = ConvertTune(source, TuneForm::Nsfe);
        if (!c.error.isEmpty()) {
            times.skipped = "a generated file does not convert: " + c.error.toStdString();
            return times;
        }
        // Any failure above returns, so outputs[i] belongs to file i, which the bare loops rely
        // on.
        outputs.push_back(c.files[0].bytes);
    }
    // Targets left from before would make the first exclusive create fail.
    RemoveMade(set, n);
    set.Settle();
    // The journal keeps to a folder only its user may enter.
    std::filesystem::create_directories(state);
    std::filesystem::permissions(state, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const QByteArray journalPath = QByteArray::fromStdString(state + "/convert-journal");
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 3; ++turn) {
            // Rotates the order: run 0 goes 0, 1, 2, run 1 goes 1, 2, 0 and run 2 goes 2, 0, 1.
            // Over three runs each side has each place once, so what one turn leaves behind does
            // not always burden the same side.
            const int side = (run + turn) % 3;  // 0 the program, 1 the bare loop, 2 through a name
            const bool program = side == 0;
            const bool throughName = side == 2;
            const double start = NowMs();
            if (program) {
                ::unlink(journalPath.constData());
                // Made anew each turn after the old file is deleted, so the journal does not grow
                // from run to run.
                RenameJournal journal(journalPath);
                ConvertJob job({TuneForm::Nsfe, HeaderEncoding::Windows1252, false},
                               RealFileSystem(), &journal);
                int made = 0;
                job.Run(paths, [&made](const ConvertItem& item) {
                    made += item.outcome == ConvertItem::Outcome::Converted ? 1 : 0;
                    return true;
                });
                // A time for fewer than n files would not compare with the bare loops, so it is
                // not recorded.
                if (made != n) {
                    if (!job.JournalError().isEmpty())
                        times.skipped = "the journal: " + job.JournalError().toStdString();
                    else
                        times.skipped = "the program converted " + std::to_string(made) + " of "
                                        + std::to_string(n) + " files";
                    RemoveMade(set, n);
                    return times;
                }
                // Taken while the job and the journal still exist, so their destructors are not in
                // the time.
                times.program.push_back(NowMs() - start);
            } else {
                // One descriptor a folder, opened once: the least work.
                std::map<std::string, int> folders;
                // The source is read again for each file although its bytes are not used, so that
                // the loop bears the cost of reading too.
                for (int i = 0; i < n; ++i) {
                    const std::string& path = set.files()[std::size_t(i)].path;
                    QByteArray source;
                    ReadAll(path, source);
                    const std::filesystem::path target(NsfeName(path));
                    const std::string folder = target.parent_path().string();
                    auto it = folders.find(folder);
                    // A folder is opened when its first file comes up, within the timed span.
                    if (it == folders.end())
                        it = folders
                                 .emplace(folder, ::open(folder.c_str(),
                                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC))
                                 .first;
                    const std::string name = target.filename().string();
                    const std::string temporary = "." + name + ".new";
                    // O_EXCL makes the create fail on an existing name instead of overwriting the
                    // file.
                    const int fd =
                        ::openat(it->second, throughName ? temporary.c_str() : name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                    const QByteArray& bytes = outputs[std::size_t(i)];
                    // A short write counts as a failure, so no time is recorded for incomplete
                    // files.
                    if (fd < 0
                        || ::write(fd, bytes.constData(), std::size_t(bytes.size()))
                               != bytes.size()) {
                        times.skipped = "the bare loop could not write a file";
                        RemoveMade(set, n);
                        return times;
                    }
                    ::fsync(fd);
                    ::close(fd);
                    // Comes after the file's fsync, so the final name appears only once the
                    // contents are whole and synced.
                    if (throughName
                        && ::renameat2(it->second, temporary.c_str(), it->second, name.c_str(),
                                       RENAME_NOREPLACE)
                               != 0) {
                        times.skipped = "the bare loop could not rename a file";
                        RemoveMade(set, n);
                        return times;
                    }
                    ::fsync(it->second);
                }
                // Closing the folders is part of the loop's work and falls within its time.
                for (const auto& [folder, fd] : folders)
                    ::close(fd);
                (throughName ? times.wholeOrAbsent : times.baseline).push_back(NowMs() - start);
            }
            RemoveMade(set, n);
            set.Settle();
        }
    }
    return times;
}

}  // namespace chiplore::bench
