// chiplore-cli check: the rules of the three forms and of M3U lists.

#include "commands.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "gather.h"
#include "nsf/filecheck.h"
#include "nsf/metadata.h"
#include "output.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace chiplore::cli {

namespace {

void AppendProblem(QByteArray& out, QByteArrayView path, const FileProblem& problem, bool json,
                   bool& first)
{
    if (json) {
        out += first ? "\n  " : ",\n  ";
        out += "{\"path\": " + JsonString(path.toByteArray()) + ", \"code\": \""
               + QByteArray(problem.code) + "\", \"what\": " + JsonString(problem.what) + '}';
    } else {
        out += "PROBLEM\t";
        AppendPrintable(out, path);
        out += '\t';
        out += problem.code;
        out += '\t';
        out += Printable(problem.what);
        out += '\n';
    }
    first = false;
}

}  // namespace

int RunCheck(const Options& options)
{
    const Gathered gathered = GatherPaths(options.paths, options.recursive);
    int errors = gathered.NotHandled();
    int found = 0;
    bool first = true;
    QSet<QByteArray> listsChecked;
    FileSystem& fs = RealFileSystem();
    if (options.json)
        Out("[");
    // The tunes are read and checked on threads of their own, as the list
    // reads headers ahead; what they found is printed in list order.
    struct Checked {
        bool read = false;
        QString reason;
        bool hasList = false;
        // The file passes silently: found in a folder, and no tune at all.
        bool passes = false;
        int problems = 0;
        // Its problems' lines, as printed (in JSON each after a comma).
        QByteArray text;
    };
    const std::size_t count = gathered.entries.size();
    std::vector<Checked> checked(count);
    // The folders walked whose listing holds a name ending in ".m3u" (in
    // any letter case): only a tune found in one of them may have its list
    // beside it. A folder not read to its end tells nothing.
    QSet<QByteArray> foldersWithLists;
    for (const Entry& entry : gathered.entries) {
        if (!entry.named && IsM3uPath(entry.path))
            foldersWithLists.insert(FolderOf(entry.path));
    }
    const bool listingsWhole = gathered.errors == 0;
    auto mayHaveList = [&](const Entry& entry) {
        return entry.named || !listingsWhole
               || (!foldersWithLists.isEmpty() && foldersWithLists.contains(FolderOf(entry.path)));
    };
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // Each file is reached relative to its open folder.
        const FolderScope folders;
        for (std::size_t i = next++; i < count; i = next++) {
            const Entry& entry = gathered.entries[i];
            if (IsM3uPath(entry.path))
                continue;
            Checked& c = checked[i];
            QList<FileProblem> problems;
            c.read = CheckFile(entry.path, fs, problems, &c.reason);
            if (!c.read)
                continue;
            c.passes = !entry.named && problems.size() == 1
                       && qstrcmp(problems[0].code, "not-a-tune") == 0;
            if (c.passes)
                continue;
            // Printed here, on the threads; in order by the loop below.
            bool notFirst = false;
            for (const FileProblem& problem : problems)
                AppendProblem(c.text, entry.shown(), problem, options.json, notFirst);
            c.problems = int(problems.size());
            c.hasList = mayHaveList(entry) && fs.IsOrdinaryFile(M3uPathFor(entry.path));
        }
    };
    const unsigned threads = unsigned(std::clamp<std::size_t>(
        count / 64, 1, std::max(1u, std::min(16u, std::thread::hardware_concurrency()))));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();

    // quiet: a file found in a folder, which passes silently when it is no
    // tune at all, as the list passes it.
    auto check = [&](const QByteArray& path, QByteArrayView shown, bool quiet = false,
                     Checked* done = nullptr) {
        QList<FileProblem> problems;
        QString reason;
        const bool read = done ? done->read : CheckFile(path, fs, problems, &reason);
        if (done)
            reason = std::move(done->reason);
        if (!read) {
            if (quiet)
                return false;
            FileError(shown, reason);
            ++errors;
            return true;
        }
        if (done) {
            if (quiet && done->passes)
                return false;
            QByteArray& out = done->text;
            if (options.json && first && out.startsWith(','))
                out.remove(0, 1);
            first = first && out.isEmpty();
            found += done->problems;
            if (!out.isEmpty())
                Out(out);
            out = QByteArray();
            return true;
        }
        if (quiet && problems.size() == 1 && qstrcmp(problems[0].code, "not-a-tune") == 0)
            return false;
        QByteArray out;
        for (const FileProblem& problem : problems)
            AppendProblem(out, shown, problem, options.json, first);
        found += int(problems.size());
        if (!out.isEmpty())
            Out(out);
        return true;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Entry& entry = gathered.entries[i];
        const QByteArrayView shown = entry.shown();
        if (IsM3uPath(entry.path)) {
            if (!listsChecked.contains(entry.path)) {
                listsChecked.insert(entry.path);
                check(entry.path, shown);
            }
            continue;
        }
        // Of the files found in folders, those that are not tunes pass, as
        // the list passes them; a file named is checked whatever it is.
        if (!check(entry.path, shown, !entry.named, &checked[i]))
            continue;
        // The track list the program reads for an NSF file goes with it.
        const QByteArray list = M3uPathFor(entry.path);
        if (checked[i].hasList && !listsChecked.contains(list)) {
            listsChecked.insert(list);
            const QByteArray shownList = M3uPathFor(shown.toByteArray());
            check(list, shownList);
        }
    }
    if (options.json)
        Out(first ? "]\n" : "\n]\n");
    return found > 0 || errors > 0 ? ExitNotAll : ExitDone;
}

}  // namespace chiplore::cli
