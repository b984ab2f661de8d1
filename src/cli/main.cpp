// chiplore-cli: Chiplore's core on the command line, without a display.

#include "commands.h"
#include "common/translation.h"
#include "options.h"
#include "output.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <cstdio>

int main(int argc, char** argv)
{
    // The arguments as the bytes given: QCoreApplication::arguments()
    // decodes them, which would change a name that is not UTF-8.
    QList<QByteArray> args;
    // Starts at 1 to leave out the program's name: ParseOptions expects the command as the first
    // element.
    for (int i = 1; i < argc; ++i)
        args.append(QByteArray(argv[i]));

    // Comes after the copy above, since Qt takes argc by reference and may change the arguments.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("chiplore-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CHIPLORE_VERSION));
    // Has to come before ParseOptions and HelpText, which translate their texts as they run.
    chiplore::InstallTranslation(QLocale());

    using namespace chiplore::cli;
    Options options;
    QString error;
    if (!ParseOptions(args, options, error)) {
        Error(error);
        std::fputs(QCoreApplication::translate("chiplore::cli",
                                               "Try 'chiplore-cli --help' for more information.")
                       .toUtf8()
                       .append('\n')
                       .constData(),
                   stderr);
        return ExitUsage;
    }
    // Stays a usage error for Command::None, the one case that sets no status.
    int status = ExitUsage;
    switch (options.command) {
    case Command::Help:
        Out(HelpText(options.helpFor));
        status = ExitDone;
        break;
    case Command::Version:
        Out("chiplore-cli " CHIPLORE_VERSION "\n");
        status = ExitDone;
        break;
    case Command::Info: status = RunInfo(options); break;
    case Command::Tag: status = RunTag(options); break;
    case Command::Rename: status = RunRename(options); break;
    case Command::Undo: status = RunUndo(options); break;
    case Command::Export: status = RunExport(options); break;
    case Command::Lengths: status = RunLengths(options); break;
    case Command::M3u: status = RunM3u(options); break;
    case Command::Check: status = RunCheck(options); break;
    case Command::Convert: status = RunConvert(options); break;
    case Command::None: break;
    }
    // Output that never arrived is a failure, not a success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // The flush comes first because a full disk or a closed pipe may show only when the
        // buffered text is written out.
        Error(QCoreApplication::translate("chiplore::cli", "the output could not be written"));
        // Replaces success alone; a command that has already failed keeps its own status.
        if (status == ExitDone)
            status = ExitNotAll;
    }
    return status;
}
