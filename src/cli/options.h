#pragma once

#include "common/headercodec.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace chiplore::cli {

enum class Command {
    None,
    Help,
    Version,
    Info,
    Rename,
    Tag,
    Undo,
    M3u,
    Export,
    Check,
    Convert,
    Lengths
};

struct Options {
    Command command = Command::None;
    Command helpFor = Command::None;  // help: the command asked about; None for all
    bool json = false;
    bool dryRun = false;
    bool noUndo = false;
    bool recursive = false;
    std::optional<QByteArray> format;
    // rename: a name in use numbered ("Name (2).nsf"); names in plain ASCII.
    bool numberDuplicates = false;
    bool ascii = false;
    std::optional<QByteArray> fields[3];  // --title, --artist, --copyright
    QList<QByteArray> paths;              // in the order given
    // info, rename, tag: how header texts are read, instead of the setting.
    std::optional<HeaderEncoding> encoding;
    // tag: the ripper, and one track's texts and times (--track N).
    std::optional<QByteArray> ripper;
    std::optional<QByteArray> track;
    std::optional<QByteArray> trackTitle;
    std::optional<QByteArray> trackAuthor;
    std::optional<QByteArray> trackTime;
    std::optional<QByteArray> trackFade;
    int trackNumber = 0;      // --track, counted from 1
    qint32 trackTimeMs = -1;  // --track-time and --track-fade, read
    qint32 trackFadeMs = -1;
    // export: --all, --track N, --seconds S, --fade S, --output F, --output-dir D
    bool all = false;
    int exportTrack = 0;  // counted from 1; 0: the start song
    int lengthMs = -1;    // -1: the track's own
    int fadeMs = -1;
    std::optional<QByteArray> output, outputDir;
    // lengths: --write, --overwrite, --loops N, --fade S (in fadeMs),
    // --max-seconds S, --track N, --check
    bool write = false;
    bool overwrite = false;
    bool check = false;
    int loops = -1;  // -1: the setting
    qint64 horizonMs = -1;
    int lengthsTrack = 0;  // 0: every track
    // export: --format (wav, flac, ogg, opus, mp3), --name TEMPLATE,
    // --mute LIST, --solo N; voices counted from 1.
    std::optional<QByteArray> audioFormat, nameTemplate, mute, solo;
    QList<int> mutedVoices;
    int soloVoice = 0;
    // convert: --to nsfe, nsf2 or nsf
    std::optional<QByteArray> convertTo;
    bool HasTrackEdit() const { return trackTitle || trackAuthor || trackTime || trackFade; }
};

// Reads the arguments after the program's name. Returns false, with a
// plain message in error, for a usage error.
bool ParseOptions(const QList<QByteArray>& args, Options& options, QString& error);

// The text of --help, or of one command's part of it (its usage, its
// section, the options it shares, the exit status).
QByteArray HelpText(Command command = Command::None);

// The commands, in the help's order, and their names as typed.
QList<Command> Commands();
const char* CommandNameOf(Command command);
bool CommandFromName(const QByteArray& name, Command& command);

// The options a command takes, from the parser's own tables: what the
// completion scripts offer.
struct OptionName {
    const char* name;
    bool takesValue;
};
QList<OptionName> CommandOptions(Command command);

}  // namespace chiplore::cli
