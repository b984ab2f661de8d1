#pragma once

#include <QByteArray>
#include <QList>

class QCoreApplication;

namespace chiplore {

// The program's command line: `chiplore [FILE|FOLDER...]`, plus --help and
// --version. File names are kept as the bytes the program was given, so a
// name that is not valid UTF-8 reaches the file system unchanged.

// Runs the options through QCommandLineParser, which prints the help or the
// version, or the error for an unknown option, and ends the program there.
// Returns the positional arguments as full paths, made absolute against
// the working directory at the time of the call (the settings move it
// later), in their order.
QList<QByteArray> CommandLinePaths(int argc, char** argv);

// True when the command line asks for the help or the version, which need
// no display: the program answers them before it opens one.
bool AsksForHelpOrVersion(int argc, char** argv);

// The positional arguments among the arguments after the program's name,
// by QCommandLineParser's rules: an argument beginning with "-" is an
// option, except a lone "-"; everything after "--" is positional.
QList<QByteArray> PositionalArguments(const QList<QByteArray>& arguments);

// A path made absolute against folder, with "." parts and repeated "/"
// taken out. ".." stays: through a symbolic link it does not mean the
// folder above in the text.
QByteArray AbsolutePath(const QByteArray& path, const QByteArray& folder);

}  // namespace chiplore
