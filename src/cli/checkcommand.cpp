// chiplore-cli check: the rules of the three forms and of M3U lists.

#include "commands.h"

#include "common/filesystem.h"
#include "gather.h"
#include "nsf/filecheck.h"
#include "nsf/metadata.h"
#include "output.h"

#include <QSet>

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
    int errors = gathered.errors;
    int found = 0;
    bool first = true;
    QSet<QByteArray> listsChecked;
    FileSystem& fs = RealFileSystem();
    if (options.json)
        Out("[");
    // quiet: a file found in a folder, which passes silently when it is no
    // tune at all, as the list passes it.
    auto check = [&](const QByteArray& path, QByteArrayView shown, bool quiet = false) {
        QList<FileProblem> problems;
        QString reason;
        if (!CheckFile(path, fs, problems, &reason)) {
            if (quiet)
                return false;
            FileError(shown, reason);
            ++errors;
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
    for (const Entry& entry : gathered.entries) {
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
        if (!check(entry.path, shown, !entry.named))
            continue;
        // The track list the program reads for an NSF file goes with it.
        const QByteArray list = M3uPathFor(entry.path);
        if (!listsChecked.contains(list) && fs.IsOrdinaryFile(list)) {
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
