#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace chiplore::cli {

enum class Command { None, Help, Version, Info, Rename, Tag, Undo, Export };

struct Options {
    Command command = Command::None;
    bool json = false;
    bool dryRun = false;
    bool recursive = false;
    std::optional<QByteArray> format;
    std::optional<QByteArray> fields[3];  // --title, --artist, --copyright
    // export: --all, --track N, --seconds S, --fade S, --output F, --output-dir D
    bool all = false;
    int track = 0;      // counted from 1; 0: the start song
    int lengthMs = -1;  // -1: the track's own
    int fadeMs = -1;
    std::optional<QByteArray> output, outputDir;
    QList<QByteArray> paths;  // in the order given
};

// Reads the arguments after the program's name. Returns false, with a
// plain message in error, for a usage error.
bool ParseOptions(const QList<QByteArray>& args, Options& options, QString& error);

// The text of --help.
QByteArray HelpText();

}  // namespace chiplore::cli
