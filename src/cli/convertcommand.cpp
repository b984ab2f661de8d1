// chiplore-cli convert: NSF (+ M3U), NSFe and NSF2 into one another.

#include "commands.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "filelist/converter.h"
#include "gather.h"
#include "nsf/conversion.h"
#include "nsf/nsfheader.h"
#include "output.h"
#include "rename/journal.h"

#include <QCoreApplication>
#include <cerrno>
#include <unistd.h>

namespace chiplore::cli {

// Reads each header first, so that files that are not NSF files never reach the job, then runs one
// ConvertJob over the rest. A file skipped or failed makes the result ExitNotAll without stopping
// the others.
int RunConvert(const Options& options)
{
    const std::optional<HeaderEncoding> reading = ReadingFor(options);
    if (!reading)
        return ExitUsage;
    ConvertJob::Settings settings;
    // convertTo can be read untested: ParseOptions refuses convert without --to and lets through
    // just nsfe, nsf2 and nsf.
    TuneFormFromName(*options.convertTo, settings.target);
    settings.reading = *reading;
    settings.dryRun = options.dryRun;

    // Full paths, for the journal.
    QByteArray cwd(4096, '\0');
    // Grows the buffer, 4096 to 8192 and so on, while the path does not fit. A different error
    // ends the loop.
    while (!::getcwd(cwd.data(), std::size_t(cwd.size())) && errno == ERANGE)
        cwd.resize(cwd.size() * 2);
    // constData() makes the copy end at the first NUL, leaving the buffer's padding out.
    const Gathered gathered =
        GatherPaths(options.paths, options.recursive, QByteArray(cwd.constData()));
    int errors = gathered.NotHandled();
    QList<QByteArray> paths;
    // Views into the paths held by gathered, which must stay alive and unchanged until the last
    // message. shown and paths are filled together, so an index means the same file in both.
    QList<QByteArrayView> shown;
    for (const Entry& entry : gathered.entries) {
        NsfHeader header;
        bool notHandled = false;
        if (!ReadEntry(entry, header, notHandled)) {
            errors += notHandled ? 1 : 0;
            continue;
        }
        paths.append(entry.path);
        shown.append(entry.shown());
    }

    std::unique_ptr<RenameJournal> journal;
    if (!settings.dryRun)
        journal = std::make_unique<RenameJournal>();
    ConvertJob job(settings, RealFileSystem(), journal.get());
    qsizetype at = 0;       // the next file told
    qsizetype planned = 0;  // the next file planned: files are planned a batch ahead
    const QByteArray state = settings.dryRun ? "convert" : "converted";
    const bool ok = job.Run(
        paths,
        [&](const ConvertItem& item) {
            const QByteArrayView path = shown[at++];
            QByteArray out;
            switch (item.outcome) {
            case ConvertItem::Outcome::Converted:
            case ConvertItem::Outcome::WouldConvert:
                for (const QByteArray& made : item.made) {
                    // One line per file made: a conversion that makes an NSF and its M3U list
                    // prints two.
                    out += state + '\t';
                    AppendPrintable(out, path);
                    out += '\t' + Printable(FileNameOf(made)) + '\n';
                }
                break;
            case ConvertItem::Outcome::Skipped:
                FileWarning(path, item.reason);
                ++errors;
                break;
            case ConvertItem::Outcome::Failed:
                FileError(path,
                          QCoreApplication::translate("chiplore::cli", "could not be converted: %1")
                              .arg(item.reason));
                ++errors;
                break;
            }
            Out(out);
            return true;
        },
        [&](const ConvertItem& item) {
            // What the new file cannot hold is said before it is written.
            const QByteArrayView path = shown[planned++];
            // planned has moved on already, so a file that returns here does not shift the paths
            // of those after it.
            if (item.outcome != ConvertItem::Outcome::Converted
                && item.outcome != ConvertItem::Outcome::WouldConvert)
                return;
            QByteArray out;
            for (const QString& loss : item.losses) {
                out += "loses\t";
                AppendPrintable(out, path);
                out += '\t' + Printable(loss) + '\n';
            }
            Out(out);
        });
    if (!ok) {
        Error(QCoreApplication::translate("chiplore::cli", "stopped: undo cannot be recorded: %1")
                  .arg(job.JournalError()));
        // at counts the files told. With five files and at = 2, files 2 to 4 are named as not
        // converted.
        for (qsizetype i = at; i < shown.size(); ++i)
            FileError(shown[i], QCoreApplication::translate("chiplore::cli", "not converted"));
        return ExitNotAll;
    }
    return errors ? ExitNotAll : ExitDone;
}

}  // namespace chiplore::cli
