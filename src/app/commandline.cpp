/*
 * Turns argv into full byte paths by reading it twice: QCommandLineParser handles the options on
 * decoded text, while the names are picked from the raw bytes. The two readings are compared by
 * count only, and the parser's names replace the raw ones when the counts differ. What is left is
 * joined to the working directory, which is read once per call.
 */
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace chiplore {

QList<QByteArray> PositionalArguments(const QList<QByteArray>& arguments)
{
    QList<QByteArray> positional;
    bool optionsEnded = false;
    for (const QByteArray& argument : arguments) {
        // Only the first "--" is dropped. After it a second one counts as a name, so "-a -- -- -b"
        // gives "--" and "-b".
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith('-') && argument != "-")
            continue;
        positional.append(argument);
    }
    return positional;
}

bool AsksForHelpOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // Past this point "--help" would be a file's name, so "-- --help" asks for nothing.
        if (argument == "--")
            return false;
        if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all"
            || argument == "-v" || argument == "--version")
            return true;
    }
    return false;
}

QByteArray AbsolutePath(const QByteArray& path, const QByteArray& folder)
{
    // Against "/x", "./a//b" joins to "/x/./a//b" and comes out as "/x/a/b". The leading slash
    // gives an empty part, which is skipped like a doubled one.
    const QByteArray joined = path.startsWith('/') ? path : folder + '/' + path;
    QByteArray cleaned;
    cleaned.reserve(joined.size());
    for (const QByteArray& part : joined.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        cleaned += '/';
        cleaned += part;
    }
    // No parts are left for "/" or "/.", which both mean the root.
    return cleaned.isEmpty() ? QByteArray("/") : cleaned;
}

QList<QByteArray> CommandLinePaths(int argc, char** argv)
{
    // QCommandLineParser works on texts, which cannot hold every file name;
    // it reads the options, and the names are taken from argv as bytes, in
    // the same order.
    QList<QByteArray> arguments;
    QStringList texts;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (i > 0)
            arguments.append(argument);
        // The parser takes the first text as the program's name, so argv[0] goes in here but not
        // among the raw arguments.
        texts.append(QString::fromLocal8Bit(argument));
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "chiplore::CommandLine",
        "Renames NES Sound Format (NSF) files after their headers.\n"
        "The NSF files given, and every NSF file under each folder given, are "
        "listed at start, as if dropped on the list: other files, hidden "
        "files and folders are skipped."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("files"),
        QCoreApplication::translate("chiplore::CommandLine",
                                    "NSF files, and folders of them, to list."),
        QStringLiteral("[FILE|FOLDER...]"));
    parser.process(texts);

    QList<QByteArray> paths = PositionalArguments(arguments);
    if (paths.size() != parser.positionalArguments().size()) {
        // Not expected; the parser's reading wins, through the file-name
        // encoding.
        paths.clear();
        for (const QString& text : parser.positionalArguments())
            paths.append(QFile::encodeName(text));
    }
    const QByteArray folder = QFile::encodeName(QDir::currentPath());
    for (QByteArray& path : paths)
        path = AbsolutePath(path, folder);
    return paths;
}

}  // namespace chiplore
