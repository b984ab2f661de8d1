/*
 * Turns the command line into an Options value and builds the help for the same commands.
 * ParseOptions reads the first word as the command, walks the remaining arguments past static
 * tables that tie an option's name to its command and its Options member, and last checks the
 * options against one another. The help rows double as the list of known commands for Commands and
 * CommandFromName. CommandOptions lists a command's options from the same tables plus some names
 * written out by hand, so the two functions must change together. Texts are translated when used,
 * so a translator has to be installed before.
 */
#include "options.h"

#include "nsf/m3u.h"
#include "play/audioexport.h"
#include "play/trackname.h"

#include <QCoreApplication>

#include <cmath>
#include <utility>

namespace chiplore::cli {

namespace {

// An option with a text value that belongs to a single command. Names may recur across tables:
// export's --format is a row of ExportOptions, so ParseOptions passes over the row with a negative
// field here when the command is export.
struct ValueOption {
    const char* name;
    Command command;
    int field;  // index into Options::fields, or -1 for --format
};

// The numbers 0 to 2 are used as an index without a range check, and ParseOptions names the three
// fields one by one when it asks whether tag has anything to do. A further header text needs room
// in the array and a longer test there.
const ValueOption ValueOptions[] = {
    {"--format", Command::Rename, -1},
    {"--title", Command::Tag, 0},
    {"--artist", Command::Tag, 1},
    {"--copyright", Command::Tag, 2},
};

// tag's options for what only metadata parts and track lists hold.
struct MetadataOption {
    const char* name;
    // A pointer to the member to fill, applied to an Options object with .*. The member is an
    // optional so that an empty value, as in --ripper=, stays distinct from an option not given.
    std::optional<QByteArray> Options::*slot;
};

// The rows are tag's alone, so they carry no command. --track is also known to export and lengths,
// which read it as a number into members of their own; here it stays text until the checks at the
// end of ParseOptions.
const MetadataOption MetadataOptions[] = {
    {"--ripper", &Options::ripper},          {"--track", &Options::track},
    {"--track-title", &Options::trackTitle}, {"--track-author", &Options::trackAuthor},
    {"--track-time", &Options::trackTime},   {"--track-fade", &Options::trackFade},
};

// An option without a value, true once named. command is the one the error message names as its
// owner; the other places add further commands. A row whose command is None is a general flag,
// judged by separate rules in ParseOptions and CommandOptions.
struct FlagOption {
    const char* name;
    Command command;
    bool Options::*flag;
    Command also = Command::None;    // a second command that takes it
    Command third = Command::None;   // and a third
    Command fourth = Command::None;  // and a fourth
    bool Takes(Command given) const
    {
        // The tests against None keep an unused place from matching when given is None itself. For
        // --dry-run and convert, the first three places differ and fourth matches; for info
        // nothing does and the answer is false.
        return given == command || (also != Command::None && given == also)
               || (third != Command::None && given == third)
               || (fourth != Command::None && given == fourth);
    }
};

const FlagOption FlagOptions[] = {
    {"--all", Command::Export, &Options::all},
    {"--json", Command::Info, &Options::json, Command::Check},
    {"--dry-run", Command::Rename, &Options::dryRun, Command::Undo, Command::Tag, Command::Convert},
    {"--no-undo", Command::Rename, &Options::noUndo},
    {"--recursive", Command::None, &Options::recursive},  // every command that takes paths
    {"--number-duplicates", Command::Rename, &Options::numberDuplicates},
    {"--ascii", Command::Rename, &Options::ascii},
};

// For messages and for lookups that want a QString. Bytes the local encoding cannot read come out
// altered, so paths and tag texts go into Options as raw bytes and not through here.
QString Text(const QByteArray& bytes)
{
    return QString::fromLocal8Bit(bytes);
}

// CommandFromName searches by these words and the chain of comparisons in ParseOptions spells them
// out again, so the two have to agree. Help, Version and None give an empty string, so a message
// needs no null check.
const char* CommandName(Command command)
{
    switch (command) {
    case Command::Info: return "info";
    case Command::Rename: return "rename";
    case Command::Tag: return "tag";
    case Command::Undo: return "undo";
    case Command::M3u: return "m3u";
    case Command::Export: return "export";
    case Command::Lengths: return "lengths";
    case Command::Check: return "check";
    case Command::Convert: return "convert";
    default: return "";
    }
}

// The one rule for who takes --encoding: ParseOptions refuses by it, CommandOptions lists by it
// and HelpText prints by it. Widening it also means rewording the error in ParseOptions, which
// names the commands.
bool TakesEncoding(Command command)
{
    return command == Command::Info || command == Command::Rename || command == Command::Tag
           || command == Command::Convert;
}

// export's values: texts, times in seconds (at most a day, to the
// millisecond) and the track number.
struct ExportOption {
    const char* name;
    // A row sets either text or number and leaves the other null; text is tested first. With
    // number, seconds tells a time, kept in milliseconds, from the track number. The two need
    // different tests for being given already, since a time of 0 is valid and a track 0 is not.
    std::optional<QByteArray> Options::*text;
    int Options::*number;
    bool seconds;
};

// Other commands use --track and --format too. The loop over this table leaves them to tag and
// rename, recognizing the rows by the member they point to, so pointing a row elsewhere changes
// who gets the option.
const ExportOption ExportOptions[] = {
    {"--output", &Options::output, nullptr, false},
    {"--output-dir", &Options::outputDir, nullptr, false},
    {"--track", nullptr, &Options::exportTrack, false},
    {"--seconds", nullptr, &Options::lengthMs, true},
    {"--fade", nullptr, &Options::fadeMs, true},
    {"--format", &Options::audioFormat, nullptr, false},
    {"--name", &Options::nameTemplate, nullptr, false},
    {"--mute", &Options::mute, nullptr, false},
    {"--solo", &Options::solo, nullptr, false},
};

// A voice number counted from 1.
bool ReadVoice(const QByteArray& text, int& voice)
{
    // A failed conversion leaves 0 in voice. Comparing with the trimmed text refuses blanks around
    // the number: the list "1, 3" splits into "1" and " 3", and the second part fails.
    bool ok = false;
    voice = text.toInt(&ok);
    return ok && voice >= 1 && voice <= 16 && text.trimmed() == text;
}

bool ReadSeconds(const QByteArray& text, int& ms)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // Written as !(seconds >= 0) and not as seconds < 0 so that a NaN, for which both comparisons
    // are false, is refused too.
    if (!ok || !(seconds >= 0) || seconds > 24 * 3600 || text.trimmed() != text)
        return false;
    ms = int(std::lround(seconds * 1000));
    return true;
}

}  // namespace

// Returns false with a translated message in error when the line cannot be carried out; options
// may then be partly filled and must not be used. Checks of options against one another wait until
// the loop has seen the whole line, so '--overwrite --write' is as good as the reverse. On success
// the run functions may rely on what was checked here, such as convertTo being set for convert.
bool ParseOptions(const QList<QByteArray>& args, Options& options, QString& error)
{
    // A reused object must carry nothing over: the tests for an option given twice look at the
    // members and would take an old value for a first use.
    options = Options();
    if (args.isEmpty()) {
        error = QCoreApplication::translate("chiplore::cli", "no command given");
        return false;
    }
    const QByteArray& first = args.first();
    if (first == "--help" || first == "-h") {
        options.command = Command::Help;
        if (args.size() > 1) {
            error = QCoreApplication::translate("chiplore::cli", "--help takes nothing after it");
            return false;
        }
        return true;
    }
    if (first == "--version") {
        options.command = Command::Version;
        if (args.size() > 1) {
            error =
                QCoreApplication::translate("chiplore::cli", "--version takes nothing after it");
            return false;
        }
        return true;
    }
    if (first == "help") {
        options.command = Command::Help;
        if (args.size() > 2) {
            error = QCoreApplication::translate("chiplore::cli", "help takes one COMMAND at most");
            return false;
        }
        // CommandFromName fills helpFor and knows the commands that have a help row, so 'help
        // help' is refused. With the word help alone, helpFor keeps its default.
        if (args.size() == 2 && !CommandFromName(args[1], options.helpFor)) {
            error = QCoreApplication::translate("chiplore::cli", "help knows no command '%1'")
                        .arg(Text(args[1]));
            return false;
        }
        return true;
    }
    // A new command needs its word here, a case in CommandName, a row in CommandHelps and a case
    // in the switch of main.
    if (first == "info")
        options.command = Command::Info;
    else if (first == "rename")
        options.command = Command::Rename;
    else if (first == "tag")
        options.command = Command::Tag;
    else if (first == "undo")
        options.command = Command::Undo;
    else if (first == "m3u")
        options.command = Command::M3u;
    else if (first == "export")
        options.command = Command::Export;
    else if (first == "lengths")
        options.command = Command::Lengths;
    else if (first == "check")
        options.command = Command::Check;
    else if (first == "convert")
        options.command = Command::Convert;
    else {
        // A leading dash gets its own message because options are read after the command: '--json
        // info a.nsf' stops here, naming --json.
        error = first.startsWith('-')
                    ? QCoreApplication::translate("chiplore::cli",
                                                  "unknown option '%1' (a command comes first)")
                          .arg(Text(first))
                    : QCoreApplication::translate("chiplore::cli", "unknown command '%1'")
                          .arg(Text(first));
        return false;
    }

    // Set by a bare --, after which arguments are paths even with a leading dash: 'info -- -a.nsf'
    // works on the file -a.nsf.
    bool optionsEnded = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        // Paths and options may be mixed, and the paths keep their order. A lone - counts as a
        // path, and so does an empty argument.
        if (optionsEnded || !arg.startsWith('-') || arg == "-") {
            options.paths.append(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help drops the options read so far and returns before the checks after the loop, so
        // 'convert --help' works without --to. An error earlier on the line has already returned,
        // and a --help standing where a value is due becomes that value, as in '--title --help'.
        if (arg == "--help" || arg == "-h") {
            const Command command = options.command;
            options = Options();
            options.command = Command::Help;
            options.helpFor = command;
            return true;
        }
        // The first = ends the name, so '--title=A=B' gives the value A=B. With nothing after it,
        // as in '--title=', the value is empty but not missing.
        const qsizetype equals = arg.indexOf('=');
        const QByteArray name = equals < 0 ? arg : arg.left(equals);
        // An option's value: after its "=", or the next argument.
        auto takeValue = [&](const char* option, QByteArray& text) {
            if (equals >= 0) {
                text = arg.mid(equals + 1);
            } else if (i + 1 < args.size()) {
                // Moves the loop's own index, so the value is not read again as an option or a
                // path. The next argument is taken whatever it looks like, a leading dash
                // included. A second call for the same option would swallow one more argument.
                text = args[++i];
            } else {
                error = QCoreApplication::translate("chiplore::cli", "%1 needs a value")
                            .arg(QLatin1String(option));
                return false;
            }
            return true;
        };

        // lengths shares names such as --fade and --track with other commands but has limits of
        // its own for them. What is read here goes on to the next argument and skips the tables. A
        // name not known here falls through: --recursive is set by its table row, and --title gets
        // the message that it belongs to tag.
        if (options.command == Command::Lengths) {
            bool Options::*flag = name == "--json"        ? &Options::json
                                  : name == "--write"     ? &Options::write
                                  : name == "--overwrite" ? &Options::overwrite
                                  : name == "--check"     ? &Options::check
                                                          : nullptr;
            if (flag) {
                if (equals >= 0) {
                    error = QCoreApplication::translate("chiplore::cli", "%1 takes no value")
                                .arg(Text(name));
                    return false;
                }
                options.*flag = true;
                continue;
            }
            if (name == "--loops" || name == "--fade" || name == "--max-seconds"
                || name == "--track") {
                const QByteArray& option = name;
                QByteArray text;
                if (!takeValue(option.constData(), text))
                    return false;
                // No separate record is kept of what was given, so these members have to start
                // below 0, and lengthsTrack at 0 or below, or a first use is refused as a second.
                // A fade of 0 is a valid value and so cannot stand for none.
                const bool given = option == "--loops"   ? options.loops >= 0
                                   : option == "--fade"  ? options.fadeMs >= 0
                                   : option == "--track" ? options.lengthsTrack > 0
                                                         : options.horizonMs >= 0;
                if (given) {
                    error = QCoreApplication::translate("chiplore::cli", "%1 is given twice")
                                .arg(Text(option));
                    return false;
                }
                bool ok = false;
                if (option == "--loops") {
                    const int number = text.toInt(&ok);
                    // toInt takes the whole text or fails, so '2.5' and '2x' are refused as well
                    // as 0 and 100.
                    if (!ok || number < 1 || number > 99) {
                        error =
                            QCoreApplication::translate(
                                "chiplore::cli", "--loops needs a number from 1 to 99, not '%1'")
                                .arg(Text(text));
                        return false;
                    }
                    options.loops = number;
                } else if (option == "--track") {
                    const int number = text.toInt(&ok);
                    if (!ok || number < 1 || number > 255) {
                        error =
                            QCoreApplication::translate(
                                "chiplore::cli", "--track needs a track number from 1, not '%1'")
                                .arg(Text(text));
                        return false;
                    }
                    options.lengthsTrack = number;
                } else if (option == "--fade") {
                    int ms = 0;
                    // ReadSeconds allows up to a day, so the tighter limit is tested on its
                    // milliseconds: 600 gives 600000 and passes, 600.001 gives 600001 and fails.
                    if (!ReadSeconds(text, ms) || ms > 600000) {
                        error =
                            QCoreApplication::translate(
                                "chiplore::cli", "--fade needs a number of seconds from 0 to 600, "
                                                 "not '%1'")
                                .arg(Text(text));
                        return false;
                    }
                    options.fadeMs = ms;
                } else {
                    int ms = 0;
                    // From one second to four hours, 4 * 3600 * 1000 = 14400000 ms. '0.5' reads as
                    // 500 and is refused.
                    if (!ReadSeconds(text, ms) || ms < 1000 || ms > 4 * 3600 * 1000) {
                        error =
                            QCoreApplication::translate(
                                "chiplore::cli", "--max-seconds needs a number of seconds from 1 "
                                                 "to 14400, not '%1'")
                                .arg(Text(text));
                        return false;
                    }
                    options.horizonMs = ms;
                }
                continue;
            }
        }
        // A name may stand in more than one of the tables searched below. The conditions that pass
        // over a row leave a single match for a command; with two, takeValue would run twice and
        // take an argument too many.
        bool known = false;
        for (const FlagOption& flag : FlagOptions) {
            if (name != flag.name)
                continue;
            known = true;
            // Two rules in one condition. A general flag is refused for undo alone, which takes no
            // paths. Other flags follow their row: 'tag --dry-run' matches third, while 'check
            // --dry-run' matches nothing and gets the message naming rename, the row's first
            // command.
            if (flag.command == Command::None
                    ? options.command == Command::Undo
                    : options.command != flag.command && !flag.Takes(options.command)) {
                error =
                    flag.command == Command::None
                        ? QCoreApplication::translate("chiplore::cli", "%1 does not go with '%2'")
                              .arg(QLatin1String(flag.name),
                                   QLatin1String(CommandName(options.command)))
                        : QCoreApplication::translate("chiplore::cli",
                                                      "%1 belongs to '%2', not to '%3'")
                              .arg(QLatin1String(flag.name),
                                   QLatin1String(CommandName(flag.command)),
                                   QLatin1String(CommandName(options.command)));
                return false;
            }
            if (equals >= 0) {
                error = QCoreApplication::translate("chiplore::cli", "%1 takes no value")
                            .arg(QLatin1String(flag.name));
                return false;
            }
            options.*flag.flag = true;
        }
        for (const ValueOption& value : ValueOptions) {
            // export has a --format of its own.
            if (name != value.name || (options.command == Command::Export && value.field < 0))
                continue;
            known = true;
            // Tested before the value is read, so an option in the wrong place is reported as such
            // even when its value is missing as well.
            if (options.command != value.command) {
                error =
                    QCoreApplication::translate("chiplore::cli", "%1 belongs to '%2', not to '%3'")
                        .arg(QLatin1String(value.name), QLatin1String(CommandName(value.command)),
                             QLatin1String(CommandName(options.command)));
                return false;
            }
            QByteArray text;
            if (!takeValue(value.name, text))
                return false;
            std::optional<QByteArray>& slot =
                value.field < 0 ? options.format : options.fields[value.field];
            // Asks whether the optional holds something, not whether its text is empty: '--title=
            // --title=X' is refused at the second one.
            if (slot) {
                error = QCoreApplication::translate("chiplore::cli", "%1 is given twice")
                            .arg(QLatin1String(value.name));
                return false;
            }
            slot = text;
        }
        for (const MetadataOption& value : MetadataOptions) {
            // export has a --track of its own.
            if (name != value.name || options.command == Command::Export)
                continue;
            known = true;
            // lengths and export do not get here with --track: lengths has gone on to the next
            // argument already and export passes over the row. Other commands are told that the
            // name is tag's.
            if (options.command != Command::Tag) {
                error =
                    QCoreApplication::translate("chiplore::cli", "%1 belongs to 'tag', not to '%2'")
                        .arg(QLatin1String(value.name),
                             QLatin1String(CommandName(options.command)));
                return false;
            }
            QByteArray text;
            if (!takeValue(value.name, text))
                return false;
            std::optional<QByteArray>& slot = options.*value.slot;
            if (slot) {
                error = QCoreApplication::translate("chiplore::cli", "%1 is given twice")
                            .arg(QLatin1String(value.name));
                return false;
            }
            slot = text;
        }
        for (const ExportOption& value : ExportOptions) {
            // tag has a --track of its own.
            if (name != value.name
                || (options.command == Command::Tag && value.number == &Options::exportTrack)
                || (options.command == Command::Rename && value.text == &Options::audioFormat))
                continue;
            known = true;
            if (options.command != Command::Export) {
                error = QCoreApplication::translate("chiplore::cli",
                                                    "%1 belongs to 'export', not to '%2'")
                            .arg(QLatin1String(value.name),
                                 QLatin1String(CommandName(options.command)));
                return false;
            }
            QByteArray text;
            if (!takeValue(value.name, text))
                return false;
            // As with lengths, the members themselves tell whether an option was given, so their
            // starting values must fail these tests: no text, a negative time, a track of 0 or
            // less.
            const bool given = value.text ? bool(options.*value.text)
                                          : (value.seconds ? options.*value.number >= 0
                                                           : options.*value.number > 0);
            if (given) {
                error = QCoreApplication::translate("chiplore::cli", "%1 is given twice")
                            .arg(QLatin1String(value.name));
                return false;
            }
            if (value.text) {
                // For export an empty text is an error, so '--output=' is refused, while tag
                // accepts an empty title. After the loop, a text that is set therefore has
                // content.
                if (text.isEmpty()) {
                    error = QCoreApplication::translate("chiplore::cli", "%1 needs a value")
                                .arg(QLatin1String(value.name));
                    return false;
                }
                options.*value.text = text;
            } else if (value.seconds) {
                // Writes into the member directly, which works because ReadSeconds leaves it alone
                // when it fails.
                if (!ReadSeconds(text, options.*value.number)) {
                    error = QCoreApplication::translate(
                                "chiplore::cli",
                                "%1 needs a number of seconds from 0 to 86400, not '%2'")
                                .arg(QLatin1String(value.name), Text(text));
                    return false;
                }
            } else {
                // --track is the one row with a number that is not a time, so this branch names
                // --track and exportTrack outright. Another such row would need value.name and
                // value.number here.
                bool ok = false;
                const int number = text.toInt(&ok);
                if (!ok || number < 1 || number > 65535) {
                    error = QCoreApplication::translate(
                                "chiplore::cli", "--track needs a track number from 1, not '%1'")
                                .arg(Text(text));
                    return false;
                }
                options.exportTrack = number;
            }
        }
        // Stands in no table, so it has to set known itself, or the end of the loop would call it
        // unknown, and CommandOptions adds it by hand.
        if (name == "--to") {
            known = true;
            if (options.command != Command::Convert) {
                error = QCoreApplication::translate("chiplore::cli",
                                                    "--to belongs to 'convert', not to '%1'")
                            .arg(QLatin1String(CommandName(options.command)));
                return false;
            }
            QByteArray text;
            if (!takeValue("--to", text))
                return false;
            if (options.convertTo) {
                error = QCoreApplication::translate("chiplore::cli", "--to is given twice");
                return false;
            }
            // Compared byte for byte, so 'NSFE' is refused. RunConvert passes the text to
            // TuneFormFromName without looking at the outcome and relies on this test, so a form
            // added here must be known there.
            if (text != "nsfe" && text != "nsf2" && text != "nsf") {
                error = QCoreApplication::translate("chiplore::cli",
                                                    "--to needs nsfe, nsf2 or nsf, not '%1'")
                            .arg(Text(text));
                return false;
            }
            options.convertTo = text;
        }
        if (name == "--encoding") {
            known = true;
            if (!TakesEncoding(options.command)) {
                error = QCoreApplication::translate(
                            "chiplore::cli", "--encoding belongs to 'info', 'rename', 'tag' and "
                                             "'convert', not to '%1'")
                            .arg(QLatin1String(CommandName(options.command)));
                return false;
            }
            QByteArray text;
            if (!takeValue("--encoding", text))
                return false;
            if (options.encoding) {
                error = QCoreApplication::translate("chiplore::cli", "--encoding is given twice");
                return false;
            }
            // A starting value that goes no further: options.encoding is set only once the name
            // has been recognized, and stays empty when the option is not given.
            HeaderEncoding encoding = HeaderEncoding::Windows1252;
            if (!HeaderEncodingFromName(Text(text), encoding)) {
                error = QCoreApplication::translate(
                            "chiplore::cli",
                            "--encoding needs windows-1252, shift-jis, utf-8 or auto, not '%1'")
                            .arg(Text(text));
                return false;
            }
            options.encoding = encoding;
        }
        // The message shows the whole argument, value included. Short options other than -h end
        // here too, since the tables hold long names.
        if (!known) {
            error =
                QCoreApplication::translate("chiplore::cli", "unknown option '%1'").arg(Text(arg));
            return false;
        }
    }

    // undo works from the journal, so it returns before the check that asks for a path.
    if (options.command == Command::Undo) {
        if (!options.paths.isEmpty()) {
            error = QCoreApplication::translate("chiplore::cli", "undo takes no paths");
            return false;
        }
        return true;
    }
    if (options.paths.isEmpty()) {
        error = QCoreApplication::translate("chiplore::cli", "%1 needs at least one PATH")
                    .arg(QLatin1String(CommandName(options.command)));
        return false;
    }
    if (options.command == Command::Export) {
        // export has two shapes. With --all the tracks of one or more files go into a folder, so
        // --output-dir is required; without it one track of one file goes to the file named by
        // --output. Each shape refuses the other's options instead of ignoring them.
        if (options.all) {
            if (!options.outputDir) {
                error = QCoreApplication::translate("chiplore::cli",
                                                    "export --all needs --output-dir DIR");
                return false;
            }
            if (options.output || options.exportTrack > 0) {
                error = QCoreApplication::translate(
                    "chiplore::cli",
                    "export --all writes every track into --output-dir: --output and --track do "
                    "not go with it");
                return false;
            }
        } else {
            if (!options.output) {
                error = QCoreApplication::translate(
                    "chiplore::cli", "export needs --output FILE.wav (or --all --output-dir DIR)");
                return false;
            }
            if (options.outputDir) {
                error =
                    QCoreApplication::translate("chiplore::cli", "--output-dir goes with --all");
                return false;
            }
            if (options.paths.size() > 1) {
                error =
                    QCoreApplication::translate("chiplore::cli", "export --output takes one FILE");
                return false;
            }
        }
        // The loop lets --recursive through for each command but undo, so export has to refuse it
        // here. CommandOptions leaves it out for export to match.
        if (options.recursive) {
            error = QCoreApplication::translate("chiplore::cli",
                                                "--recursive does not go with 'export'");
            return false;
        }
        if (options.audioFormat) {
            ExportFormat format;
            // Checks the name and drops the parsed format: Options carries the text on.
            if (!ExportFormatFromName(Text(*options.audioFormat), format)) {
                error = QCoreApplication::translate(
                            "chiplore::cli", "--format needs wav, flac, ogg, opus or mp3, not '%1'")
                            .arg(Text(*options.audioFormat));
                return false;
            }
        }
        if (options.nameTemplate) {
            if (!options.all) {
                error = QCoreApplication::translate("chiplore::cli", "--name goes with --all");
                return false;
            }
            const QStringList unknown = UnknownTrackNameFields(Text(*options.nameTemplate));
            if (!unknown.isEmpty()) {
                error =
                    QCoreApplication::translate("chiplore::cli", "--name has an unknown field %1")
                        .arg(unknown.first());
                return false;
            }
        }
        if (options.mute && options.solo) {
            error = QCoreApplication::translate("chiplore::cli",
                                                "--mute and --solo do not go together");
            return false;
        }
        if (options.mute) {
            // '1,3' splits into two parts and appends 1 and 3. An empty part is refused, so '1,,3'
            // and a trailing comma fail. A number given twice is appended twice.
            for (const QByteArray& part : options.mute->split(',')) {
                int voice = 0;
                if (!ReadVoice(part, voice)) {
                    error =
                        QCoreApplication::translate(
                            "chiplore::cli", "--mute needs voice numbers from 1, such as 1,3, not "
                                             "'%1'")
                            .arg(Text(*options.mute));
                    return false;
                }
                options.mutedVoices.append(voice);
            }
        }
        // ReadVoice fills soloVoice as part of the test; without --solo it is not called and the
        // member keeps its default.
        if (options.solo && !ReadVoice(*options.solo, options.soloVoice)) {
            error = QCoreApplication::translate("chiplore::cli",
                                                "--solo needs a voice number from 1, not '%1'")
                        .arg(Text(*options.solo));
            return false;
        }
    }
    // RunConvert dereferences convertTo without testing it, so this check has to stay.
    if (options.command == Command::Convert && !options.convertTo) {
        error =
            QCoreApplication::translate("chiplore::cli", "convert needs --to nsfe, nsf2 or nsf");
        return false;
    }
    if (options.command == Command::Lengths && options.overwrite && !options.write) {
        error = QCoreApplication::translate("chiplore::cli", "--overwrite goes with --write");
        return false;
    }
    if (options.command == Command::M3u && options.paths.size() != 1) {
        error = QCoreApplication::translate("chiplore::cli", "m3u takes one FILE");
        return false;
    }
    // --dry-run alone is not enough, nor is --track-title without --track: 'tag --track-title X
    // a.nsf' stops here, while with --title added it passes and the next block reports the missing
    // --track.
    if (options.command == Command::Tag && !options.fields[0] && !options.fields[1]
        && !options.fields[2] && !options.ripper && !options.track) {
        error = QCoreApplication::translate(
            "chiplore::cli",
            "tag needs at least one of --title, --artist, --copyright, --ripper and --track");
        return false;
    }
    // The command is not tested, since only tag can have set these members: for other commands the
    // loop refuses the options or reads them into different ones.
    if (options.track || options.HasTrackEdit()) {
        if (!options.track) {
            error = QCoreApplication::translate(
                "chiplore::cli", "--track-title, --track-author, --track-time and --track-fade "
                                 "need --track N");
            return false;
        }
        if (!options.HasTrackEdit()) {
            error = QCoreApplication::translate(
                "chiplore::cli", "--track needs at least one of --track-title, --track-author, "
                                 "--track-time and --track-fade");
            return false;
        }
        // Digits alone and at most three of them, so toInt cannot overflow: '+5' fails, '007'
        // gives 7, and '999' is read but fails the range. A malformed text becomes 0 and gets the
        // same message.
        bool ok = !options.track->isEmpty() && options.track->size() <= 3;
        for (char ch : std::as_const(*options.track))
            ok = ok && ch >= '0' && ch <= '9';
        const int number = ok ? options.track->toInt() : 0;
        if (number < 1 || number > 256) {
            error = QCoreApplication::translate("chiplore::cli",
                                                "--track needs a track number from 1 to 256");
            return false;
        }
        options.trackNumber = number;
        // Three arrays walked in step, so time and fade must keep the same order in each. They
        // point into options, which lets ParseM3uTime write the milliseconds straight into the
        // member.
        const std::optional<QByteArray>* times[2] = {&options.trackTime, &options.trackFade};
        qint32* values[2] = {&options.trackTimeMs, &options.trackFadeMs};
        const char* names[2] = {"--track-time", "--track-fade"};
        for (int t = 0; t < 2; ++t) {
            if (*times[t] && !ParseM3uTime(**times[t], *values[t])) {
                error = QCoreApplication::translate("chiplore::cli",
                                                    "%1 needs a time such as 2:30 or 1:02.500")
                            .arg(QLatin1String(names[t]));
                return false;
            }
        }
    }
    // The settings dialog's rule for a format.
    if (options.format && !options.format->contains('%')) {
        // Asks for a % anywhere and no more: 'song.nsf' is refused, '%T.nsf' passes, and an
        // unknown code is not noticed here.
        error = QCoreApplication::translate(
            "chiplore::cli", "--format needs a format with at least one % code, such as '%T.nsf'");
        return false;
    }

    return true;
}

namespace {

// The help in parts: each command's usage lines and its own section.
struct CommandHelp {
    Command command;
    const char* usage;
    const char* section;
};

// Also the list of known commands: one without a row has no help and is unknown to 'help NAME',
// even if ParseOptions accepts it. The row order is the order on the help page. QT_TRANSLATE_NOOP
// marks a text for extraction and leaves it as it is; the lookup happens in HelpText, once the
// translator is in place.
const CommandHelp CommandHelps[] = {
    {Command::Info, QT_TRANSLATE_NOOP("chiplore::cli", "  chiplore-cli info [--json] PATH...\n"),
     QT_TRANSLATE_NOOP(
         "chiplore::cli",
         "  info       Shows each file's path, title, artist, copyright holder, song\n"
         "             count and sound chips (in bit order, or \"Standard\"), its kind\n"
         "             (nsf, nsf2, nsfe), ripper and tracks in play order: number,\n"
         "             title, author, length and fade, from the file's chunks or the\n"
         "             M3U list beside an NSF file (NAME.m3u). A path given that is not\n"
         "             an NSF file is an error, named on stderr.\n"
         "    --json   One JSON array of objects instead: path, title, artist,\n"
         "             copyright, songs, chips (a list of names), chipBits, kind,\n"
         "             ripper and tracks (number, title, author, durationMs, fadeMs,\n"
         "             source; a time not known is null).\n")},
    {Command::Rename,
     QT_TRANSLATE_NOOP(
         "chiplore::cli",
         "  chiplore-cli rename [--format F] [--number-duplicates] [--ascii] [--dry-run]\n"
         "                      [--no-undo] [--recursive] PATH...\n"),
     QT_TRANSLATE_NOOP(
         "chiplore::cli",
         "  rename     Renames each file after the naming format, within its own\n"
         "             folder, with the program's own batch: a file is never replaced,\n"
         "             and every rename goes into the journal that undo reads. Never\n"
         "             asks; the confirmation setting does not apply. Prints one line\n"
         "             per file, in list order: STATE<TAB>PATH<TAB>NEW-NAME.\n"
         "    --format F    The naming format to use instead of the stored one (%T\n"
         "                  title, %A artist, %C copyright, %S songs, %F sound chips;\n"
         "                  fields such as %{title}, %{year}, %{songs.2}, %{title.upper}\n"
         "                  and %{' ('artist')'}). An unknown field is refused.\n"
         "    --number-duplicates  A name in use becomes \"Name (2).nsf\", the first\n"
         "                  free number, instead of being skipped.\n"
         "    --ascii       Names in plain ASCII: accents folded, other scripts written\n"
         "                  in Latin letters, Japanese read as romaji.\n"
         "    --dry-run     Changes nothing; STATE is what the batch would do: rename,\n"
         "                  unchanged, taken, duplicate, too-long, invalid or unreadable.\n"
         "                  The exit status is the one the run would give.\n"
         "                  Without it STATE is what happened: renamed, or the state that\n"
         "                  stopped the rename, or failed (the reason goes to stderr).\n"
         "    --no-undo     Goes on when the journal cannot be written (a full disk),\n"
         "                  without undo for the rest; without it the batch stops\n"
         "                  before its next rename, names the journal and each file not\n"
         "                  reached, and exits with 1.\n"
         "    --recursive   Takes the NSF files of each folder and of its subfolders,\n"
         "                  sorted by name per folder (info and tag take it too).\n")},
    {Command::Tag,
     QT_TRANSLATE_NOOP(
         "chiplore::cli",
         "  chiplore-cli tag [--title T] [--artist A] [--copyright C] [--dry-run] PATH...\n"
         "  chiplore-cli tag [--ripper R] [--track N [--track-title T] [--track-author A]\n"
         "                   [--track-time M:SS[.mmm]] [--track-fade M:SS[.mmm]]] PATH...\n"),
     QT_TRANSLATE_NOOP(
         "chiplore::cli",
         "  tag        Writes the given header fields into each file, as the file\n"
         "             information dialog's Save does: trailing blanks go, an empty text\n"
         "             or \"?\" becomes \"<?>\", at most 31 characters, each character one\n"
         "             the header can store. A field not given keeps its bytes. A text\n"
         "             that breaks a rule is an error and nothing is written.\n"
         "             An NSFe file keeps its texts in its chunks (UTF-8, any length);\n"
         "             an NSF2 file in its header and its chunks. Such a file is\n"
         "             written whole beside itself and renamed over the old one; only\n"
         "             the chunks that change are rebuilt.\n"
         "    --title T, --artist A, --copyright C\n"
         "    --ripper R    NSFe and NSF2 files only.\n"
         "    --track N     One track (counted from 1), with at least one of:\n"
         "      --track-title T, --track-author A, --track-time M:SS[.mmm],\n"
         "      --track-fade M:SS[.mmm]\n"
         "                  For an NSF file these go into the M3U list beside it\n"
         "                  (title, time and fade; the list must exist).\n"
         "    --dry-run     Writes nothing; prints change<TAB>PATH<TAB>FIELD<TAB>OLD<TAB>NEW\n"
         "                  for each change the run would make (FIELD: title, artist,\n"
         "                  copyright, ripper, or track-N-title and the like). The exit\n"
         "                  status is the one the run would give.\n")},
    {Command::M3u, QT_TRANSLATE_NOOP("chiplore::cli", "  chiplore-cli m3u FILE\n"),
     QT_TRANSLATE_NOOP("chiplore::cli",
                       "  m3u        Prints an M3U track list made from FILE's track data.\n")},
    {Command::Convert,
     QT_TRANSLATE_NOOP(
         "chiplore::cli",
         "  chiplore-cli convert --to nsfe|nsf2|nsf [--dry-run] [--recursive] PATH...\n"),
     QT_TRANSLATE_NOOP(
         "chiplore::cli",
         "  convert    Makes a new file of the other form beside each file, named\n"
         "             after its stem: STEM.nsfe; STEM.nsf, or STEM (NSF2).nsf where\n"
         "             that is the file's own name; for nsf, STEM.nsf (or STEM (NSF).nsf)\n"
         "             and STEM.m3u with every track's title, time and fade in play\n"
         "             order. Program bytes, addresses, banks, speeds, region, chips\n"
         "             and NSF2 flags are kept unchanged, and every metadata part the\n"
         "             new form can hold byte for byte. What it cannot hold is said\n"
         "             first, loses<TAB>PATH<TAB>WHAT; then converted<TAB>PATH<TAB>NAME\n"
         "             for each file made. A name in use skips the file (on stderr,\n"
         "             with the reason); a file is never replaced and the source is\n"
         "             left as it is. Each file made is in the journal: undo removes\n"
         "             it while it is unchanged.\n"
         "    --to F        nsfe, nsf2 or nsf.\n"
         "    --dry-run     Writes nothing; prints the same lines, with convert for\n"
         "                  converted.\n")},
    {Command::Check,
     QT_TRANSLATE_NOOP("chiplore::cli", "  chiplore-cli check [--json] [--recursive] PATH...\n"),
     QT_TRANSLATE_NOOP(
         "chiplore::cli",
         "  check      Checks each file against the rules of its form (NSF, NSF2,\n"
         "             NSFe) and each M3U list (named, or the one beside an NSF file)\n"
         "             against the files it names. Prints one line per problem,\n"
         "             PROBLEM<TAB>PATH<TAB>CODE<TAB>WHAT, CODE a word that stays the\n"
         "             same for its rule (songs-zero, chunk-past-end, m3u-bad-time, ...);\n"
         "             a file that keeps every rule prints nothing. Exit status 1 when\n"
         "             a problem was found or a file could not be read.\n"
         "    --json   One JSON array of objects instead: path, code, what.\n")},
    {Command::Undo, QT_TRANSLATE_NOOP("chiplore::cli", "  chiplore-cli undo [--dry-run]\n"),
     QT_TRANSLATE_NOOP(
         "chiplore::cli",
         "  undo       Renames the files of the newest batch that can still be undone,\n"
         "             whether Chiplore or chiplore-cli ran it, back to their old names,\n"
         "             newest first, never replacing a file; prints restored<TAB>PATH for\n"
         "             each. A file that is gone, is no longer the same file, whose old\n"
         "             name is taken, whose folder refuses changes, or that no batch\n"
         "             renamed so, is left alone and named on stderr with the reason; it\n"
         "             stays undoable. Run again, undo takes the batch before, and so on.\n"
         "    --dry-run     Changes nothing; prints STATE<TAB>PATH<TAB>OLD-NAME for each\n"
         "                  file: restore, gone, replaced, taken, read-only, failed or\n"
         "                  refused. The exit status is the one the run would give.\n")},
    {Command::Export,
     QT_TRANSLATE_NOOP(
         "chiplore::cli",
         "  chiplore-cli export [--track N] [--seconds S] [--fade S] [--format F]\n"
         "                      [--mute LIST | --solo N] --output OUT FILE\n"
         "  chiplore-cli export --all [--seconds S] [--fade S] [--format F] [--name TEMPLATE]\n"
         "                      [--mute LIST | --solo N] --output-dir DIR FILE...\n"),
     QT_TRANSLATE_NOOP("chiplore::cli",
                       "  export     Plays a track into a new audio file with the program's "
                       "player,\n"
                       "             which runs the emulator in a process of its own: WAV, FLAC,\n"
                       "             Ogg Vorbis, Opus (48,000 Hz) or MP3, tagged with the track's\n"
                       "             title, artist, album (the game), track number, year and "
                       "ripper.\n"
                       "             A file is never replaced: a name in use is an error.\n"
                       "             A file that is not a playable tune is an error, with the "
                       "reason.\n"
                       "    --track N      The track, counted from 1 (default: the start song).\n"
                       "    --seconds S    How long it plays before it fades (default: the length\n"
                       "                   the file gives, else 150).\n"
                       "    --fade S       How long it fades at the end (default: the file's, else "
                       "8).\n"
                       "    --output OUT   The file to write; its ending (.wav, .flac, .ogg, "
                       ".opus,\n"
                       "                   .mp3) chooses the format, any other is WAV.\n"
                       "    --format F     wav, flac, ogg, opus or mp3, whatever the ending.\n"
                       "    --mute LIST    Silences the voices numbered (from 1, such as 1,3): "
                       "Square 1,\n"
                       "                   Square 2, Triangle, Noise, DMC, then the expansion "
                       "voices.\n"
                       "    --solo N       Plays voice N alone.\n"
                       "    --all          Every track of each FILE, one file a track in "
                       "--output-dir\n"
                       "                   DIR (made when missing), named \"NN Title\" after the\n"
                       "                   track's number and title (the file's title where the "
                       "track\n"
                       "                   has none); with several FILEs each one's tracks go into "
                       "a\n"
                       "                   folder named after it. Prints each file written.\n"
                       "    --name TEMPLATE  Names the tracks of --all: %{track} (%{track.2} "
                       "padded),\n"
                       "                   %{tracktitle}, %{trackauthor}, %{count}, and the "
                       "file's\n"
                       "                   %{title}, %{artist}, %{copyright}, %{year}, "
                       "%{ripper},\n") "                   %{songs}, %{kind}; .upper, .lower, "
                                       ".title after a field;\n"
                                       "                   %{' ('artist')'} shows the quoted texts "
                                       "only with a value.\n"
                                       "                   Default: %{track.2} %{tracktitle}\n"},
    {Command::Lengths,
     "  chiplore-cli lengths [--json] [--write] [--overwrite] [--loops N] [--fade S]\n"
     "                       [--max-seconds S] [--track N] [--check] PATH...\n",
     "  lengths    Listens to each track (the tune's code runs on the program's own\n"
     "             6502, in the player's sandboxed process) and finds where it\n"
     "             loops for good, where it falls silent for good, or neither.\n"
     "             Prints one line per track: FOUND<TAB>PATH<TAB>TRACK<TAB>TIME<TAB>FADE\n"
     "             (FOUND loop, silence or none; TIME what plays before the fade:\n"
     "             the intro and N loops, or the end of a silence, fade 0; times\n"
     "             M:SS.mmm, - for none, whose reason goes to stderr). Exit status\n"
     "             1 when some track is none or a file failed.\n"
     "    --json          One JSON array instead: path, tracks (number, found,\n"
     "                    introMs, loopMs, endMs, timeMs, fadeMs, reason; null\n"
     "                    where a field does not apply).\n"
     "    --write         Writes what was found where the file keeps lengths: an\n"
     "                    NSFe or NSF2 file's time and fade chunks, an NSF file's\n"
     "                    M3U list beside it (made when there is none). A track\n"
     "                    that has a length keeps it.\n"
     "    --overwrite     With --write: replaces lengths the file has.\n"
     "    --loops N       How many times a loop plays (default: the \"Loops\"\n"
     "                    setting, 2).\n"
     "    --fade S        The fade after a loop (default: the \"FadeSeconds\"\n"
     "                    setting, 8).\n"
     "    --max-seconds S How much music is listened to (default 600).\n"
     "    --track N       One track only.\n"
     "    --check         Checks each finding against the sound the emulator\n"
     "                    renders (a loop's second turn sounds as its first;\n"
     "                    nothing sounds after a silence's end): --json gives\n"
     "                    \"checked\" (yes, no, unknown), and a finding the sound\n"
     "                    does not bear out is named on stderr.\n"},
};

// Kept apart from the command rows because HelpText prints it in more than one place: near the end
// of the full help, and after the section of a command for which TakesEncoding is true.
const char* const EncodingHelp = QT_TRANSLATE_NOOP(
    "chiplore::cli", "  --encoding E   How the NSF header's texts are read, instead of the stored\n"
                     "                 \"Header text\" setting: windows-1252 (the default),\n"
                     "                 shift-jis, utf-8, or auto (each field found out apart:\n"
                     "                 ASCII, UTF-8, Shift-JIS that reads like Japanese, else\n"
                     "                 Windows-1252). info --json gives for each text its\n"
                     "                 encoding (titleEncoding, ...: windows-1252, shift-jis,\n"
                     "                 utf-8 or ascii) and the header field's 32 bytes\n"
                     "                 (titleBase64, ...). tag writes each text in the encoding\n"
                     "                 it was read with, counting bytes: at most 31, never half\n"
                     "                 a character. NSFe and NSF2 chunk texts are always UTF-8.\n");

// Printed in the full help alone. The doubled backslashes come out halved, so the reader sees \xHH
// and \\.
const char* const StoreHelp = QT_TRANSLATE_NOOP(
    "chiplore::cli",
    "The stored naming format and replacement texts come from the settings store\n"
    "($XDG_CONFIG_HOME/Harrowfen.ini), which chiplore-cli reads and never writes; the\n"
    "journal is kept under $XDG_STATE_HOME/chiplore/. In printed paths and texts a\n"
    "control character shows as \\xHH and a backslash as \\\\.\n");

// Closes the help in both its forms. The numbers are written out by hand and have to follow the
// exit constants that main returns.
const char* const ExitHelp = QT_TRANSLATE_NOOP(
    "chiplore::cli", "Exit status:\n"
                     "  0  every file was handled as asked (renamed or already named; tagged;\n"
                     "     undone; exported)\n"
                     "  1  some file was not; each one is named on stderr with the reason (a\n"
                     "     path named and skipped counts: a folder without --recursive, a\n"
                     "     file that is not an NSF file)\n"
                     "  2  usage error\n");

}  // namespace

// Follows the order of the help rows; help and version have none and are left out.
QList<Command> Commands()
{
    QList<Command> commands;
    for (const CommandHelp& help : CommandHelps)
        commands.append(help.command);
    return commands;
}

const char* CommandNameOf(Command command)
{
    return CommandName(command);
}

// Compares with CommandName for each help row, so a word is known when its command has both. The
// match is exact, case included. command is left as it was when nothing matches.
bool CommandFromName(const QByteArray& name, Command& command)
{
    for (const CommandHelp& help : CommandHelps) {
        if (name == CommandName(help.command)) {
            command = help.command;
            return true;
        }
    }
    return false;
}

// Tells which options to offer for a command, with true for one that needs a value. A new table
// row shows up by itself, but the conditions and hand-written names are repeated here and must be
// changed along with ParseOptions.
QList<OptionName> CommandOptions(Command command)
{
    QList<OptionName> names;
    // The first entry of a name stays and a later one is dropped, so an option found in two places
    // is listed once.
    auto add = [&names](const char* name, bool value) {
        for (const OptionName& known : std::as_const(names)) {
            if (qstrcmp(known.name, name) == 0)
                return;
        }
        names.append({name, value});
    };
    for (const FlagOption& flag : FlagOptions) {
        // A general flag has None as its command, which Takes cannot match for a real command, so
        // its commands are worked out here. undo takes no paths, export refuses --recursive and
        // m3u works on a single file.
        const bool every = flag.command == Command::None && command != Command::Undo
                           && command != Command::Export && command != Command::M3u;
        if (every || flag.Takes(command))
            add(flag.name, false);
    }
    for (const ValueOption& value : ValueOptions) {
        if (value.command == command)
            add(value.name, true);
    }
    if (command == Command::Tag) {
        for (const MetadataOption& value : MetadataOptions)
            add(value.name, true);
    }
    if (command == Command::Export) {
        for (const ExportOption& value : ExportOptions)
            add(value.name, true);
    }
    if (command == Command::Convert)
        add("--to", true);
    // The options lengths reads in its own branch of ParseOptions stand in no table for it, so
    // their names are repeated here. --recursive was added above as a general flag.
    if (command == Command::Lengths) {
        for (const char* flag : {"--json", "--write", "--overwrite", "--check"})
            add(flag, false);
        for (const char* value : {"--loops", "--fade", "--max-seconds", "--track"})
            add(value, true);
    }
    if (TakesEncoding(command))
        add("--encoding", true);
    // Offered for each command, since ParseOptions answers --help after the command word too. The
    // short -h is accepted but not listed.
    add("--help", false);
    return names;
}

// Builds the full help for None, or one command's part. It walks CommandHelps twice, first for the
// usage lines and then for the sections, so that the full page opens with a compact summary. The
// result is UTF-8 and ends in a newline.
QByteArray HelpText(Command command)
{
    // Looks a text up by its English source and gives that source back when there is no
    // translation. The context has to be the one used in the markers, and a reworded text loses
    // its translation until that is updated too.
    const auto text = [](const char* source) {
        return QCoreApplication::translate("chiplore::cli", source).toUtf8();
    };
    QByteArray help = text(QT_TRANSLATE_NOOP("chiplore::cli", "Usage:\n"));
    for (const CommandHelp& part : CommandHelps) {
        if (command == Command::None || command == part.command)
            help += text(part.usage);
    }
    if (command == Command::None) {
        help += text(QT_TRANSLATE_NOOP(
            "chiplore::cli",
            "  chiplore-cli help [COMMAND] | COMMAND --help\n"
            "  chiplore-cli --help | --version\n"
            "\n"
            "Reads and renames NES Sound Format files (NSF, NSF2 and NSFe) with the same\n"
            "core as Chiplore,\n"
            "without a display. Paths are taken as the bytes given, in the order given; a\n"
            "folder is skipped with a warning unless --recursive is given. Files that are\n"
            "not NSF files are skipped, as the program's list skips them.\n"
            "\n"
            "Commands:\n"));
    } else {
        // Puts the blank line between usage and section, which the full help gets from the text
        // above.
        help += "\n";
    }
    for (const CommandHelp& part : CommandHelps) {
        if (command == Command::None || command == part.command)
            help += text(part.section);
    }
    if (command == Command::None)
        help += "\n" + text(QT_TRANSLATE_NOOP("chiplore::cli", "info, rename and tag also take:\n"))
                + text(EncodingHelp);
    else if (TakesEncoding(command))
        help += text(EncodingHelp);
    if (command == Command::None)
        help += "\n" + text(StoreHelp);
    help += "\n" + text(ExitHelp);
    return help;
}

}  // namespace chiplore::cli
