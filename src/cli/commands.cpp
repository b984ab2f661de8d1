#include "commands.h"

#include "common/filesystem.h"
#include "common/jobprogress.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "filelist/renamer.h"
#include "gather.h"
#include "nsf/headertext.h"
#include "nsf/m3u.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"
#include "output.h"
#include "play/audioexport.h"
#include "play/lengthsearch.h"
#include "play/playhelper.h"
#include "play/trackname.h"
#include "rename/changeset.h"
#include "rename/journal.h"
#include "rename/newname.h"
#include "rename/planner.h"
#include "rename/undo.h"
#include "settings/appsettings.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace chiplore::cli {

namespace {

// The user's settings store, read through the program's own LoadSettings and
// never written: every write is dropped here.
class ReadOnlyStore final : public SettingsStore {
public:
    QString Read(const QString& key, const QString& defaultText) override
    {
        return m_store.Read(key, defaultText);
    }
    void Write(const QString&, const QString&) override {}
    void Sync() override {}
    const QSettingsStore& store() const { return m_store; }

private:
    QSettingsStore m_store;
};

// The settings as the store gives them: the defaults where it was not read.
struct StoredSettings {
    AppSettings settings;
    bool read = true;
};

// The stored settings. A store that is not read is named on stderr with the
// reason.
StoredSettings ReadStoredSettings()
{
    StoredSettings stored;
    ReadOnlyStore store;
    LoadSettings(store, stored.settings);
    if (store.store().LeftAlone()) {
        stored.read = false;
        Error(QCoreApplication::translate("chiplore::cli",
                                          "settings not read: %1 %2; the defaults are used")
                  .arg(store.store().FileName(), store.store().UnreadReason()));
    }
    return stored;
}

// A stored value a command works by, and the option that gives it instead.
struct StoredValue {
    const char* what;
    const char* option;
};
const StoredValue StoredFormat{QT_TRANSLATE_NOOP("chiplore::cli", "the naming format"), "--format"};
const StoredValue StoredReading{QT_TRANSLATE_NOOP("chiplore::cli", "how header texts are read"),
                                "--encoding"};

// Whether a command may go on: not when it needs a stored value that the
// store could not give and the command line does not give either, since
// what the user chose is then unknown; that is said on stderr.
bool MayUse(const StoredSettings& stored, const StoredValue& value, bool given)
{
    if (given || stored.read)
        return true;
    Error(QCoreApplication::translate("chiplore::cli",
                                      "%1 is stored in the settings, which were not read: give %2")
              .arg(QCoreApplication::translate("chiplore::cli", value.what),
                   QLatin1String(value.option)));
    return false;
}

const char* const FieldNames[3] = {"title", "artist", "copyright"};

// How header texts are read in this run: --encoding, else the setting;
// nothing when that is stored and the store was not read.
}  // namespace

std::optional<HeaderEncoding> ReadingFor(const Options& options)
{
    const StoredSettings stored = ReadStoredSettings();
    if (!MayUse(stored, StoredReading, options.encoding.has_value()))
        return std::nullopt;
    return options.encoding ? *options.encoding : stored.settings.TextEncoding;
}

namespace {

FieldEncoding FieldEncodingOf(HeaderEncoding reading)
{
    switch (reading) {
    case HeaderEncoding::ShiftJis: return FieldEncoding::ShiftJis;
    case HeaderEncoding::Utf8: return FieldEncoding::Utf8;
    case HeaderEncoding::Windows1252:
    case HeaderEncoding::Auto: break;
    }
    return FieldEncoding::Windows1252;
}

QString ChipList(qint16 chips, const QString& separator)
{
    const QStringList names = SoundChipNames(chips);
    return names.isEmpty() ? QStringLiteral("Standard") : names.join(separator);
}

// A label of info's lines, with its value's column after it.
QByteArray LabelText(const QString& label)
{
    return label.leftJustified(12, QLatin1Char(' ')).toUtf8();
}

QByteArray InfoText(const QByteArray& path, const NsfHeader& header)
{
    auto line = [](const char* label, const QByteArray& value) {
        return LabelText(QCoreApplication::translate("chiplore::cli", label)) + value + '\n';
    };
    QByteArray text =
        line(QT_TRANSLATE_NOOP("chiplore::cli", "File:"), Printable(path))
        + line(QT_TRANSLATE_NOOP("chiplore::cli", "Title:"), Printable(header.Title))
        + line(QT_TRANSLATE_NOOP("chiplore::cli", "Artist:"), Printable(header.Artist))
        + line(QT_TRANSLATE_NOOP("chiplore::cli", "Copyright:"), Printable(header.Copyright))
        + line(QT_TRANSLATE_NOOP("chiplore::cli", "Songs:"), QByteArray::number(header.Songs))
        + line(QT_TRANSLATE_NOOP("chiplore::cli", "Sound chip:"),
               Printable(ChipList(header.ExtraChips, QStringLiteral(", "))));
    // Read otherwise than as Windows-1252, the texts say how.
    if (header.Reading != HeaderEncoding::Windows1252) {
        QByteArray readings;
        for (int i = 0; i < 3; ++i)
            readings += (i ? ", " : "") + QByteArray(FieldNames[i]) + ' '
                        + FieldEncodingName(header.Encodings[std::size_t(i)]).toLatin1();
        text += line(QT_TRANSLATE_NOOP("chiplore::cli", "Read as:"), readings);
    }
    return text;
}

QByteArray TimeText(const MetaTime& time)
{
    return time.ms < 0 ? QByteArray("?") : FormatM3uTime(time.ms);
}

// What the metadata adds to a file's lines: its kind, ripper and tracks.
QByteArray MetadataText(const FileMetadata& meta)
{
    auto line = [](const QString& label, const QByteArray& value) {
        return LabelText(label) + value + '\n';
    };
    const QString problemLabel = QCoreApplication::translate("chiplore::cli", "Problem:");
    // An NSF file without a track list says no more than its header, and
    // why a list beside it was not read.
    if (meta.Kind == FileKind::Nsf && meta.M3uPath.isEmpty()) {
        QByteArray text;
        for (const QString& problem : meta.Problems)
            text += line(problemLabel, Printable(problem));
        return text;
    }
    QByteArray text =
        line(QCoreApplication::translate("chiplore::cli", "Kind:"), FileKindName(meta.Kind));
    if (meta.Kind != FileKind::Nsf)
        text += line(QCoreApplication::translate("chiplore::cli", "Ripper:"),
                     Printable(meta.Ripper.text));
    for (const TrackMeta& track : meta.Tracks) {
        if (track.title.source == ValueSource::None && track.author.source == ValueSource::None
            && track.duration.source == ValueSource::None && track.fade.source == ValueSource::None
            && !track.soundEffect)
            continue;  // nothing known beyond its number
        QByteArray value = Printable(track.title.text);
        if (!track.author.text.isEmpty())
            value += " / " + Printable(track.author.text);
        const QString times =
            track.soundEffect
                ? QCoreApplication::translate("chiplore::cli", "(%1, fade %2, sound effect)")
                : QCoreApplication::translate("chiplore::cli", "(%1, fade %2)");
        value +=
            "  "
            + times
                  .arg(QLatin1String(TimeText(track.duration)), QLatin1String(TimeText(track.fade)))
                  .toUtf8();
        text += line(QCoreApplication::translate("chiplore::cli", "Track %1:").arg(track.number),
                     value);
    }
    // What did not read, so that a file that is not saved says why.
    for (const QString& problem : meta.Problems)
        text += line(problemLabel, Printable(problem));
    return text;
}

// Where a track's data came from: its first value that was read.
ValueSource TrackSource(const TrackMeta& track)
{
    for (ValueSource source :
         {track.title.source, track.author.source, track.duration.source, track.fade.source}) {
        if (source != ValueSource::None)
            return source;
    }
    return ValueSource::None;
}

QByteArray JsonTime(const MetaTime& time)
{
    return time.ms < 0 ? QByteArray("null") : QByteArray::number(time.ms);
}

// The metadata's members of a file's JSON object, each after ", ".
QByteArray MetadataJson(const FileMetadata& meta)
{
    QByteArray json = ", \"kind\": \"" + QByteArray(FileKindName(meta.Kind))
                      + "\", \"ripper\": " + JsonString(meta.Ripper.text) + ", \"tracks\": [";
    for (qsizetype i = 0; i < meta.Tracks.size(); ++i) {
        const TrackMeta& track = meta.Tracks[i];
        json += (i ? ", " : "") + ("{\"number\": " + QByteArray::number(track.number))
                + ", \"title\": " + JsonString(track.title.text) + ", \"author\": "
                + JsonString(track.author.text) + ", \"durationMs\": " + JsonTime(track.duration)
                + ", \"fadeMs\": " + JsonTime(track.fade) + ", \"source\": \""
                + ValueSourceName(TrackSource(track)) + "\"}";
    }
    return json + "]";
}

QByteArray InfoJson(const QByteArray& path, const NsfHeader& header, const FileMetadata& meta)
{
    QByteArray chips = "[";
    const QStringList names = SoundChipNames(header.ExtraChips);
    for (qsizetype i = 0; i < names.size(); ++i)
        chips += (i ? ", " : "") + JsonString(names[i]);
    chips += "]";
    QByteArray object = "{\"path\": " + JsonString(path);
    // A path that is not UTF-8 cannot be a JSON text as it is; its exact
    // bytes go beside it.
    if (!IsUtf8(path))
        object += ", \"pathBase64\": \"" + path.toBase64() + '"';
    object += ", \"title\": " + JsonString(header.Title) + ", \"artist\": "
              + JsonString(header.Artist) + ", \"copyright\": " + JsonString(header.Copyright);
    // How each text was read, and the bytes it was read from: the header
    // field's 32 bytes, or a chunk text's UTF-8.
    const MetaText* sources[3] = {&meta.Title, &meta.Artist, &meta.Copyright};
    const QString* texts[3] = {&header.Title, &header.Artist, &header.Copyright};
    for (int i = 0; i < 3; ++i) {
        const bool fromChunk = sources[i]->source == ValueSource::Chunk;
        const QByteArray bytes =
            fromChunk ? texts[i]->toUtf8()
                      : QByteArray(header.TextBytes.data() + i * NsfLayout::TextFieldSize,
                                   NsfLayout::TextFieldSize);
        object += ", \"" + QByteArray(FieldNames[i]) + "Encoding\": \""
                  + FieldEncodingName(header.Encodings[std::size_t(i)]).toLatin1() + "\", \""
                  + FieldNames[i] + "Base64\": \"" + bytes.toBase64() + '"';
    }
    object += ", \"songs\": " + QByteArray::number(header.Songs) + ", \"chips\": " + chips
              + ", \"chipBits\": " + QByteArray::number(header.ExtraChips) + MetadataJson(meta)
              + "}";
    return object;
}

// How the command line answers the batch's questions. The confirmation is
// off, so no name is ever asked for; failures are not shown one by one,
// since each outcome carries its reason and is printed with it.
class BatchAnswers final : public Prompter {
public:
    // What the batch says outside its per-file failures, on stderr: that the
    // journal cannot be written, so the renames go on without an undo.
    void ShowError(const QString&, const QString& text) override
    {
        Error(QCoreApplication::translate("chiplore::cli", "warning: %1")
                  .arg(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified()));
    }
    bool ShowBatchError(const QString&, const QString&) override { return true; }
    void ShowInformation(const QString&, const QString&) override {}
    QString AskText(const QString&, const QString&, const QString& defaultText) override
    {
        return defaultText;
    }
    QStringList AskOpenFiles(const QString&, const QString&, const QString&) override { return {}; }
    // The journal cannot be written: said, and answered as --no-undo asks.
    bool AskGoOnOrStop(const QString&, const QString& text, const QString&, const QString&) override
    {
        Error(goOn ? QCoreApplication::translate("chiplore::cli",
                                                 "warning: %1 Going on without undo.")
                         .arg(text)
                   : QCoreApplication::translate("chiplore::cli",
                                                 "%1 The batch stops before its next rename.")
                         .arg(text));
        return goOn;
    }

    bool goOn = false;  // --no-undo
};

// One line of the rename commands, appended to the block being printed.
void AppendRenameLine(QByteArray& out, const char* state, QByteArrayView path,
                      QByteArrayView newName)
{
    out.append(state);
    out.append('\t');
    AppendPrintable(out, path);
    out.append('\t');
    AppendPrintable(out, newName);
    out.append('\n');
}

QByteArray WorkingDirectory()
{
    QByteArray path(4096, '\0');
    while (!::getcwd(path.data(), std::size_t(path.size()))) {
        if (errno != ERANGE)
            return QByteArray();
        path.resize(path.size() * 2);
    }
    return QByteArray(path.constData());
}

// One rename command: the plan of a dry run, or the program's own batch.
class RenameRun {
public:
    // listings: the folders' listings the gather made, taken in place of
    // listing each folder again.
    RenameRun(const AppSettings& settings, bool noUndo, FolderListings& listings)
        : m_settings(settings), m_noUndo(noUndo), m_listings(listings)
    {}

    // Prints the plan's state of each file; returns how many would not be
    // renamed. mayRepeat: a path may be among the entries more than once.
    int Plan(const std::vector<Entry>& entries, bool mayRepeat);
    // Runs the batch and prints what happened to each file; returns how many
    // were not renamed. mayRepeat: a path may be among the entries more than
    // once.
    int Rename(const std::vector<Entry>& entries, bool mayRepeat);

private:
    // Reports an entry the list would not take; true when it counts as a
    // file not handled: one the user named.
    bool NotTaken(const Entry& entry, FsError readError);

    const AppSettings& m_settings;
    bool m_noUndo;
    FolderListings& m_listings;
    FileSystem& m_fs = RealFileSystem();
};

bool RenameRun::NotTaken(const Entry& entry, FsError readError)
{
    QString why;
    const bool failed = ExplainUnreadable(entry.path, readError, why);
    if (failed && entry.named)
        FileError(entry.shown(), why);
    else if (failed || entry.named)
        FileWarning(entry.shown(), why);
    return entry.named;
}

int RenameRun::Plan(const std::vector<Entry>& entries, bool mayRepeat)
{
    int notDone = 0;
    std::vector<const Entry*> handed;
    QList<QByteArray> paths;
    handed.reserve(entries.size());
    paths.reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries) {
        handed.push_back(&entry);
        paths.append(entry.path);
    }
    // The headers are read relative to each folder in turn, as the batch
    // reads them.
    std::vector<PlanInput> inputs;
    {
        const FolderScope folders;
        inputs = ReadPlanInputs(paths, m_settings, m_fs);
    }

    // As the list would hold them: the NSF files, each path once. Paths
    // found in one folder walk are all different: only with more than one
    // path given can one come twice.
    std::vector<PlanInput> rows;
    std::vector<const Entry*> rowEntries;
    rows.reserve(inputs.size());
    rowEntries.reserve(inputs.size());
    QSet<QByteArray> listed;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!inputs[i].readable) {
            notDone += NotTaken(*handed[i], inputs[i].readError) ? 1 : 0;
            continue;
        }
        if (mayRepeat) {
            if (listed.contains(inputs[i].path))
                continue;
            listed.insert(inputs[i].path);
        }
        rows.push_back(std::move(inputs[i]));
        rowEntries.push_back(handed[i]);
    }

    const std::vector<PlannedRename> plan = PlanRenames(rows, m_fs, &m_listings);
    QByteArray out;
    out.reserve(64 * 1024 + 4096);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Outcome state = plan[i].state;
        const QByteArrayView shown = rowEntries[i]->shown();
        // A numbered name shows as the batch would give it.
        const QByteArray newName =
            plan[i].target.isEmpty() ? rows[i].newName : FileNameOf(plan[i].target);
        // The M3U list that goes along, planned with its tune.
        CompanionPlan companion;
        if (state == Outcome::Renamed && rows[i].readsM3u && plan[i].listMayBeThere)
            companion = PlanCompanion(rows[i].path, plan[i].target);
        const Outcome shownState = companion.from.isEmpty() ? state : companion.state;
        AppendRenameLine(out, PlannedOutcomeName(shownState), shown, newName);
        if (!companion.from.isEmpty() && companion.state == Outcome::Renamed)
            AppendRenameLine(out, "companion", M3uPathFor(shown.toByteArray()),
                             FileNameOf(companion.to));
        if (shownState != state) {
            Out(out);
            out.clear();
            FileError(shown,
                      QCoreApplication::translate("chiplore::cli", "would not be renamed: %1")
                          .arg(companion.reason));
            ++notDone;
        } else if (state != Outcome::Renamed && state != Outcome::Unchanged) {
            Out(out);  // the line first, then why
            out.clear();
            QString why = RenameMessages::Reason(state, QFile::decodeName(rows[i].newName));
            if (state == Outcome::ReadOnly)
                why = QCoreApplication::translate("chiplore::cli", "%1 The system says: %2.")
                          .arg(why, FsErrorText(plan[i].refusal));
            FileError(
                shown,
                QCoreApplication::translate("chiplore::cli", "would not be renamed: %1").arg(why));
            ++notDone;
        }
        if (out.size() > 64 * 1024) {
            Out(out);
            out.clear();
        }
    }
    Out(out);
    return notDone;
}

int RenameRun::Rename(const std::vector<Entry>& entries, bool mayRepeat)
{
    // The batch and the journal get full paths, as the program gives them
    // (the entries were gathered within the working directory): an undo from
    // another folder must find the same files. The lines say each path as
    // it was given.
    int notDone = 0;
    // The batch takes the files in their order, each path once, as the
    // window's list would. It reads each header itself, so the files are not
    // read twice: one that is no NSF file comes back as unreadable and is
    // reported as the list would skip it.
    std::vector<const Entry*> rowEntries;
    std::vector<QByteArray> paths;
    {
        // Paths found in one folder walk are all different: only with more
        // than one path given can one come twice.
        QSet<QByteArray> taken;
        if (mayRepeat)
            taken.reserve(qsizetype(entries.size()));
        paths.reserve(entries.size());
        rowEntries.reserve(entries.size());
        for (const Entry& entry : entries) {
            if (!entry.path.startsWith('/')) {
                FileError(entry.shown(),
                          QCoreApplication::translate("chiplore::cli",
                                                      "the working directory cannot be found"));
                ++notDone;
                continue;  // the batch never takes it
            }
            if (mayRepeat) {
                const qsizetype before = taken.size();
                taken.insert(entry.path);
                if (taken.size() == before)
                    continue;  // given twice
            }
            paths.push_back(entry.path);  // shared, not copied
            rowEntries.push_back(&entry);
        }
    }

    // Each outcome is printed as the batch hands it over, in blocks: no
    // second pass over the files, no list of outcomes.
    QByteArray out;
    out.reserve(64 * 1024 + 4096);
    std::size_t row = 0;
    RenameJournal journal;
    RenameOptions batch;
    batch.journal = &journal;
    batch.listings = &m_listings;
    batch.onOutcome = [&](const RenameOutcome& outcome) {
        const Entry& entry = *rowEntries[row++];
        if (outcome.result == Outcome::Unreadable) {
            Out(out);
            out.clear();
            notDone += NotTaken(entry, outcome.readError) ? 1 : 0;
            return;
        }
        AppendRenameLine(out, RenameResultName(outcome.result), entry.shown(), outcome.newName);
        if (!outcome.companion.isEmpty())
            AppendRenameLine(out, "companion", M3uPathFor(entry.shown().toByteArray()),
                             outcome.companion);
        if (outcome.result != Outcome::Renamed && outcome.result != Outcome::Unchanged) {
            Out(out);  // the line first, then why
            out.clear();
            const QString why = !outcome.reason.isEmpty()
                                    ? outcome.reason
                                    : QString::fromLatin1(RenameResultName(outcome.result));
            FileError(entry.shown(),
                      QCoreApplication::translate("chiplore::cli", "not renamed: %1").arg(why));
            ++notDone;
        }
        if (out.size() > 64 * 1024) {
            Out(out);
            out.clear();
        }
    };
    // The same job the window runs, on this thread, with no list to update
    // and nothing to show meanwhile.
    BatchAnswers answers;
    answers.goOn = m_noUndo;
    JobProgress progress;
    RenameJob job(std::move(paths), m_settings, answers, m_fs, batch);
    job.Run(progress, [](std::vector<HandledRow>&&) {});
    job.EndJournal();
    Out(out);
    // A batch stopped because undo could not be recorded: the files it did
    // not reach, each by name.
    for (; row < rowEntries.size(); ++row) {
        FileError(rowEntries[row]->shown(),
                  QCoreApplication::translate("chiplore::cli",
                                              "not renamed: the batch stopped before it"));
        ++notDone;
    }
    return notDone;
}

}  // namespace

int RunInfo(const Options& options)
{
    const std::optional<HeaderEncoding> given = ReadingFor(options);
    if (!given)
        return ExitUsage;
    const HeaderEncoding reading = *given;
    const Gathered gathered = GatherPaths(options.paths, options.recursive);
    int errors = gathered.NotHandled();
    bool first = true;
    if (options.json)
        Out("[");
    for (const Entry& entry : gathered.entries) {
        NsfHeader header;
        header.Reading = reading;
        bool notHandled = false;
        if (!ReadEntry(entry, header, notHandled, true)) {
            errors += notHandled ? 1 : 0;
            continue;
        }
        const FileMetadata meta = ReadMetadata(entry.path, RealFileSystem(), reading);
        if (options.json)
            Out((first ? "\n  " : ",\n  ") + InfoJson(entry.path, header, meta));
        else
            Out((first ? QByteArray() : QByteArray("\n")) + InfoText(entry.path, header)
                + MetadataText(meta));
        first = false;
    }
    if (options.json)
        Out(first ? "]\n" : "\n]\n");
    return errors ? ExitNotAll : ExitDone;
}

namespace {

// The 32 bytes of each text given to tag, in the encodings of a file's
// fields; what breaks a rule, in words, one line a text.
QStringList EncodeGivenTexts(const Options& options, const std::array<FieldEncoding, 3>& encodings,
                             HeaderEncoding reading, QByteArray bytes[3],
                             const QByteArray* fields[3])
{
    QStringList problems;
    for (int i = 0; i < 3; ++i) {
        fields[i] = nullptr;
        if (!options.fields[i])
            continue;
        const FieldEncoding encoding = encodings[std::size_t(i)];
        const QLatin1String field(FieldNames[i]);
        const QString text = CleanedHeaderText(QString::fromLocal8Bit(*options.fields[i]));
        switch (EncodeHeaderField(text, encoding, bytes[i])) {
        case HeaderTextError::None:
            // Under auto the bytes must read back as the text, or the next
            // reading shows another.
            if (reading == HeaderEncoding::Auto && !HeaderCodec::ReadsBack(text, encoding, reading))
                problems.append(
                    QCoreApplication::translate("chiplore::cli",
                                                "the %1 would not read back as given in %2 under "
                                                "--encoding auto (give an encoding); nothing "
                                                "written")
                        .arg(field, FieldEncodingName(encoding)));
            else
                fields[i] = &bytes[i];
            break;
        case HeaderTextError::NoByte:
            problems.append(
                encoding == FieldEncoding::Windows1252
                    ? QCoreApplication::translate(
                          "chiplore::cli",
                          "the %1 holds a character the header cannot store; nothing written")
                          .arg(field)
                    : QCoreApplication::translate(
                          "chiplore::cli",
                          "the %1 holds a character %2 cannot store; nothing written")
                          .arg(field, FieldEncodingName(encoding)));
            break;
        case HeaderTextError::TooLong:
            problems.append(
                encoding == FieldEncoding::Windows1252
                    ? QCoreApplication::translate(
                          "chiplore::cli", "the %1 is longer than %2 characters; nothing written")
                          .arg(field)
                          .arg(MaxHeaderTextLength)
                    : QCoreApplication::translate(
                          "chiplore::cli", "the %1 is longer than %2 bytes in %3; nothing written")
                          .arg(field)
                          .arg(MaxHeaderTextLength)
                          .arg(FieldEncodingName(encoding)));
            break;
        }
    }
    return problems;
}

// tag's changes for a file of this kind. An NSF file's texts follow the
// header's rules (checked before any file is touched); an NSFe or NSF2
// file's chunk texts only lose their trailing blanks.
MetadataEdit MetadataEditOf(const Options& options, FileKind kind)
{
    // A track's texts (chunks, or an M3U list) are never header fields.
    auto trackText = [](const std::optional<QByteArray>& given) -> std::optional<QString> {
        if (!given)
            return std::nullopt;
        QString value = QString::fromLocal8Bit(*given);
        while (!value.isEmpty() && value.back().isSpace())
            value.chop(1);
        return value;
    };
    auto text = [kind, trackText](const std::optional<QByteArray>& given) {
        if (given && kind == FileKind::Nsf)
            return std::optional<QString>(CleanedHeaderText(QString::fromLocal8Bit(*given)));
        return trackText(given);
    };
    MetadataEdit edit;
    edit.title = text(options.fields[0]);
    edit.artist = text(options.fields[1]);
    edit.copyright = text(options.fields[2]);
    edit.ripper = text(options.ripper);
    if (options.track) {
        TrackEdit track;
        track.number = options.trackNumber;
        if (options.trackTitle)
            track.title = trackText(options.trackTitle);
        if (options.trackAuthor)
            track.author = trackText(options.trackAuthor);
        if (options.trackTime)
            track.durationMs = options.trackTimeMs;
        if (options.trackFade)
            track.fadeMs = options.trackFadeMs;
        edit.tracks.append(track);
    }
    return edit;
}

// The lines tag --dry-run prints for a file: one per value the edit
// would change, change<TAB>PATH<TAB>FIELD<TAB>OLD<TAB>NEW.
QByteArray DryRunLines(const Entry& entry, const FileMetadata& meta, const MetadataEdit& edit)
{
    QByteArray out;
    const QByteArray path = Printable(entry.shown());
    auto line = [&](const QByteArray& field, const QString& before, const QString& after) {
        if (before != after)
            out += "change\t" + path + '\t' + field + '\t' + Printable(before) + '\t'
                   + Printable(after) + '\n';
    };
    auto time = [](qint32 ms) {
        return ms < 0 ? QString() : QString::fromLatin1(FormatM3uTime(ms));
    };
    const std::pair<const char*, std::pair<const std::optional<QString>*, const MetaText*>>
        texts[] = {{"title", {&edit.title, &meta.Title}},
                   {"artist", {&edit.artist, &meta.Artist}},
                   {"copyright", {&edit.copyright, &meta.Copyright}},
                   {"ripper", {&edit.ripper, &meta.Ripper}}};
    for (const auto& [field, values] : texts) {
        if (*values.first)
            line(field, values.second->text, **values.first);
    }
    for (const TrackEdit& track : edit.tracks) {
        const TrackMeta* now = meta.Track(track.number);
        const QByteArray prefix = "track-" + QByteArray::number(track.number) + '-';
        if (track.title)
            line(prefix + "title", now ? now->title.text : QString(), *track.title);
        if (track.author)
            line(prefix + "author", now ? now->author.text : QString(), *track.author);
        if (track.durationMs)
            line(prefix + "time", time(now ? now->duration.ms : -1), time(*track.durationMs));
        if (track.fadeMs)
            line(prefix + "fade", time(now ? now->fade.ms : -1), time(*track.fadeMs));
    }
    return out;
}

}  // namespace

int RunM3u(const Options& options)
{
    const QByteArray& path = options.paths.first();
    const FileMetadata meta = ReadMetadata(path, RealFileSystem());
    if (!meta.Read) {
        FileError(path, meta.Error.isEmpty()
                            ? QCoreApplication::translate("chiplore::cli", "not an NSF file")
                            : meta.Error);
        return ExitNotAll;
    }
    Out(MakeM3u(meta));
    return ExitDone;
}

int RunTag(const Options& options)
{
    // With one encoding for every file, every text is checked before any
    // file is touched; under auto each file's texts are checked against the
    // encodings its fields were read with, before that file is touched.
    const std::optional<HeaderEncoding> given = ReadingFor(options);
    if (!given)
        return ExitUsage;
    const HeaderEncoding reading = *given;
    const bool eachFile = reading == HeaderEncoding::Auto;
    QByteArray fieldBytes[3];
    const QByteArray* fields[3] = {nullptr, nullptr, nullptr};
    QStringList problems;
    bool chunked = false;  // some file keeps its texts in chunks
    if (!eachFile) {
        const FieldEncoding encoding = FieldEncodingOf(reading);
        problems =
            EncodeGivenTexts(options, {encoding, encoding, encoding}, reading, fieldBytes, fields);
    }

    // Every file tagged is an entry of one change set of the journal, so
    // that one undo takes the whole command back.
    ChangeSet changes;
    changes.onNoCopy = [](const QByteArray& path, const QString& why) {
        FileWarning(path, why);
        return true;
    };
    const Gathered gathered = GatherPaths(options.paths, options.recursive);
    int errors = gathered.NotHandled();
    for (const Entry& entry : gathered.entries) {
        NsfHeader header;
        header.Reading = reading;
        bool notHandled = false;
        if (!ReadEntry(entry, header, notHandled)) {
            errors += notHandled ? 1 : 0;
            continue;
        }
        std::array<FieldEncoding, 3> encodings;
        for (int i = 0; i < 3; ++i)
            encodings[std::size_t(i)] = WriteEncoding(header, i);
        // The header's rules bind the texts of an NSF file alone: an NSFe or
        // NSF2 file keeps them whole in its chunks.
        chunked = chunked || header.Kind != FileKind::Nsf;
        if (eachFile && header.Kind == FileKind::Nsf)
            problems = EncodeGivenTexts(options, encodings, reading, fieldBytes, fields);
        if (!problems.isEmpty() && header.Kind == FileKind::Nsf) {
            for (const QString& problem : problems)
                FileError(entry.path, problem);
            ++errors;
            continue;
        }
        QString reason;
        bool written = false;
        if (options.dryRun) {
            // What the run would write, checked as far as it can be without
            // writing: the file must read whole and take the edit.
            const FileMetadata meta = ReadMetadata(entry.path, RealFileSystem(), reading);
            if (!meta.Read || !meta.Writable) {
                FileError(entry.shown(),
                          QCoreApplication::translate("chiplore::cli", "could not be tagged: %1")
                              .arg(meta.Read ? meta.NotWritable : meta.Error));
                ++errors;
                continue;
            }
            MetadataEdit edit = MetadataEditOf(options, header.Kind);
            if (header.Kind == FileKind::Nsf) {
                // The header keeps what its field's bytes read back as.
                std::optional<QString>* texts[3] = {&edit.title, &edit.artist, &edit.copyright};
                for (int i = 0; i < 3; ++i) {
                    if (*texts[i] && fields[i])
                        *texts[i] = HeaderCodec::Decode(fields[i]->constData(),
                                                        ReadingOf(encodings[std::size_t(i)]));
                }
            }
            Out(DryRunLines(entry, meta, edit));
            continue;
        }
        if (header.Kind == FileKind::Nsf && !options.ripper && !options.track) {
            written = WriteTextFields(header, fields, RealFileSystem(), &reason, &changes);
        } else {
            MetadataEdit edit = MetadataEditOf(options, header.Kind);
            edit.headerEncodings = encodings;
            written = WriteMetadata(entry.path, edit, RealFileSystem(), &reason, &changes);
        }
        if (!written) {
            FileError(entry.path,
                      QCoreApplication::translate("chiplore::cli", "could not be tagged: %1")
                          .arg(reason));
            ++errors;
        }
    }
    if (!changes.End())
        Error(QCoreApplication::translate("chiplore::cli", "warning: %1").arg(changes.ErrorText()));
    return errors || (!problems.isEmpty() && !chunked) ? ExitNotAll : ExitDone;
}

int RunRename(const Options& options)
{
    const StoredSettings stored = ReadStoredSettings();
    if (!MayUse(stored, StoredFormat, options.format.has_value())
        || !MayUse(stored, StoredReading, options.encoding.has_value()))
        return ExitUsage;
    AppSettings settings = stored.settings;
    if (options.format) {
        settings.Format = QString::fromLocal8Bit(*options.format);
        // A field the program does not know would stay in every name as
        // written: nothing is renamed.
        const QStringList unknown = UnknownNameFields(settings.Format);
        if (!unknown.isEmpty()) {
            Error(QCoreApplication::translate("chiplore::cli", "--format has an unknown field %1")
                      .arg(unknown.first()));
            return ExitUsage;
        }
    }
    settings.ConfirmRename = false;  // chiplore-cli never asks
    if (options.numberDuplicates)
        settings.NumberDuplicates = true;
    if (options.ascii)
        settings.PlainAsciiNames = true;
    if (options.encoding)
        settings.TextEncoding = *options.encoding;

    // Gathered within the working directory: the batch's list and its
    // journal take full paths.
    FolderListings listings;
    const Gathered gathered =
        GatherPaths(options.paths, options.recursive, WorkingDirectory(), &listings);
    int notDone = gathered.NotHandled();
    RenameRun run(settings, options.noUndo, listings);
    if (options.dryRun)
        notDone += run.Plan(gathered.entries, options.paths.size() > 1);
    else
        notDone += run.Rename(gathered.entries, options.paths.size() > 1);
    return notDone ? ExitNotAll : ExitDone;
}

int RunUndo(const Options& options)
{
    UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
    if (!plan.error.isEmpty()) {
        Error(plan.error);
        return ExitNotAll;
    }
    if (plan.IsEmpty() && plan.stuck) {
        // The newest change cannot be undone: not "nothing to undo".
        for (const UndoStep& step : plan.cannot)
            FileError(
                step.Path(),
                QCoreApplication::translate("chiplore::cli", "left alone: %1").arg(step.reason));
        Error(UndoMessages::CannotUndo(plan));
        return ExitNotAll;
    }
    if (plan.IsEmpty()) {
        Error(QCoreApplication::translate("chiplore::cli", "there is no batch to undo"));
        return ExitDone;
    }
    if (plan.recording)
        Error(QCoreApplication::translate("chiplore::cli", "warning: %1")
                  .arg(UndoMessages::StillRecording()));
    QByteArray out;
    if (options.dryRun) {
        for (const UndoStep& step : plan.steps) {
            if (step.state == UndoState::Back)
                continue;
            if (step.IsSave()) {
                const QByteArray what = step.state != UndoState::Restore
                                            ? QByteArray(UndoStateName(step.state))
                                            : QByteArray("restore-tags");
                out += what + '\t' + Printable(step.saved.path) + '\n';
                continue;
            }
            // A file the batch made has no old name: it would be removed.
            const bool made = step.entry.from.isEmpty() && step.state == UndoState::Restore;
            out += (made ? "remove" : UndoStateName(step.state)) + ('\t' + Printable(step.entry.to))
                   + '\t' + Printable(FileNameOf(step.entry.from)) + '\n';
        }
        Out(out);
        for (const UndoStep& step : plan.steps) {
            if (step.state != UndoState::Restore && step.state != UndoState::Back)
                FileError(step.Path(),
                          QCoreApplication::translate("chiplore::cli", "left alone: %1")
                              .arg(step.reason));
        }
        return plan.CannotCount() == 0 ? ExitDone : ExitNotAll;
    }
    const UndoOutcome outcome = ExecuteUndo(plan, RealFileSystem());
    for (const QByteArray& path : outcome.restored)
        out += "restored\t" + Printable(path) + '\n';
    for (const QByteArray& path : outcome.removed)
        out += "removed\t" + Printable(path) + '\n';
    Out(out);
    int left = 0;
    for (const UndoStep& step : plan.steps) {
        if (step.state != UndoState::Restore && step.state != UndoState::Back) {
            FileError(
                step.Path(),
                QCoreApplication::translate("chiplore::cli", "left alone: %1").arg(step.reason));
            ++left;
        }
    }
    if (!outcome.error.isEmpty())
        Error(QCoreApplication::translate("chiplore::cli", "warning: %1").arg(outcome.error));
    return left == 0 ? ExitDone : ExitNotAll;
}

}  // namespace chiplore::cli

namespace chiplore::cli {

// A warning for the sound chips the emulator leaves silent.
void WarnSilentChips(const QByteArray& path, const TuneInfo& info)
{
    if (info.silentChips.isEmpty())
        return;
    const QStringList& chips = info.silentChips;
    QString names = chips.first();
    for (qsizetype i = 1; i < chips.size(); ++i)
        names = (i + 1 == chips.size() ? QCoreApplication::translate("chiplore::cli", "%1 or %2")
                                       : QCoreApplication::translate("chiplore::cli", "%1, %2"))
                    .arg(names, chips[i]);
    FileWarning(
        path, chips.size() == 1
                  ? QCoreApplication::translate("chiplore::cli",
                                                "the emulator has no %1 sound: that part is silent")
                        .arg(names)
                  : QCoreApplication::translate(
                        "chiplore::cli", "the emulator has no %1 sound: those parts are silent")
                        .arg(names));
}

// The voices --mute or --solo silence, as the helper's mask; false with the
// reason when a number is past the tune's voices.
bool MuteMaskFor(const Options& options, const TuneInfo& tune, quint32& mask, QString& reason)
{
    mask = 0;
    const int voices = int(tune.voices.size());
    const QList<int> asked =
        options.soloVoice > 0 ? QList<int>{options.soloVoice} : options.mutedVoices;
    for (int voice : asked) {
        if (voice > voices) {
            reason =
                QCoreApplication::translate("chiplore::cli", "it has no voice %1 (its voices: %2)")
                    .arg(voice)
                    .arg(tune.voices.join(QStringLiteral(", ")));
            return false;
        }
        mask |= 1u << (voice - 1);
    }
    if (options.soloVoice > 0)
        mask = ~mask & ((1u << voices) - 1);
    return true;
}

int RunExport(const Options& options)
{
    FileSystem& fs = RealFileSystem();
    const bool voicesAsked = options.soloVoice > 0 || !options.mutedVoices.isEmpty();
    ExportFormat format = ExportFormat::Wav;
    if (options.audioFormat)
        ExportFormatFromName(QString::fromLocal8Bit(*options.audioFormat), format);
    if (!options.all) {
        const QByteArray& path = options.paths.first();
        if (!options.audioFormat && !ExportFormatForFile(*options.output, format))
            format = ExportFormat::Wav;
        const FileMetadata meta = ReadMetadata(path, fs);
        RenderRequest request =
            RequestFor(meta, options.exportTrack, options.lengthMs, options.fadeMs);
        QString reason;
        if (voicesAsked) {
            TuneInfo tune;
            if (!ReadTuneInfo(path, tune, reason)
                || !MuteMaskFor(options, tune, request.muteMask, reason)) {
                FileError(path, reason);
                return ExitNotAll;
            }
        }
        ExportEncoding encoding;
        encoding.format = format;
        encoding.meta = &meta;
        TuneInfo info;
        if (!ExportTrack(path, request, encoding, *options.output, fs, info, reason)) {
            FileError(path, reason);
            return ExitNotAll;
        }
        WarnSilentChips(path, info);
        Out("exported\t" + Printable(path) + '\t' + Printable(*options.output) + '\n');
        return ExitDone;
    }
    int errors = 0;
    QByteArray folder = *options.outputDir;
    if (folder.endsWith('/') && folder.size() > 1)
        folder.chop(1);
    QString reason;
    if (!MakeFolders(folder, reason)) {
        FileError(folder, reason);
        return ExitNotAll;
    }
    const QString nameTemplate = options.nameTemplate
                                     ? QString::fromLocal8Bit(*options.nameTemplate)
                                     : QString::fromLatin1(DefaultTrackNameTemplate);
    // Several files: each one's tracks in a folder of their own, so that
    // two games' "01 Title" never meet.
    const bool folderEach = options.paths.size() > 1;
    for (const QByteArray& path : options.paths) {
        TuneInfo tune;
        if (!ReadTuneInfo(path, tune, reason)) {
            FileError(path, reason);
            ++errors;
            continue;
        }
        quint32 mask = 0;
        if (!MuteMaskFor(options, tune, mask, reason)) {
            FileError(path, reason);
            ++errors;
            continue;
        }
        WarnSilentChips(path, tune);
        QByteArray into = folder;
        if (folderEach) {
            into += (into == "/" ? "" : "/") + ExportFolderFor(path);
            if (!MakeFolders(into, reason)) {
                FileError(path, reason);
                ++errors;
                continue;
            }
        }
        const FileMetadata meta = ReadMetadata(path, fs);
        ExportEncoding encoding;
        encoding.format = format;
        encoding.meta = &meta;
        for (int number : ExportTracksOf(meta, tune)) {
            const QByteArray output =
                into + (into.endsWith('/') ? "" : "/")
                + QFile::encodeName(TrackFileName(nameTemplate, meta, tune, number, format));
            RenderRequest request = RequestFor(meta, number, options.lengthMs, options.fadeMs);
            request.muteMask = mask;
            TuneInfo info;
            if (!ExportTrack(path, request, encoding, output, fs, info, reason)) {
                FileError(path, QCoreApplication::translate("chiplore::cli", "track %1: %2")
                                    .arg(number)
                                    .arg(reason));
                ++errors;
                continue;
            }
            Out("exported\t" + Printable(path) + '\t' + Printable(output) + '\n');
        }
    }
    return errors ? ExitNotAll : ExitDone;
}

}  // namespace chiplore::cli

namespace chiplore::cli {

namespace {

QByteArray JsonMs(qint64 ms)
{
    return ms < 0 ? QByteArray("null") : QByteArray::number(ms);
}

QByteArray CheckedJson(TrackFinding::Check checked)
{
    switch (checked) {
    case TrackFinding::Check::Confirmed: return "\"yes\"";
    case TrackFinding::Check::Contradicted: return "\"no\"";
    case TrackFinding::Check::CannotTell: return "\"unknown\"";
    case TrackFinding::Check::NotAsked: break;
    }
    return "null";
}

}  // namespace

int RunLengths(const Options& options)
{
    const StoredSettings stored = ReadStoredSettings();
    const int loops = options.loops > 0 ? options.loops : stored.settings.Loops;
    const qint32 fadeMs = options.fadeMs >= 0 ? options.fadeMs : stored.settings.FadeSeconds * 1000;
    LengthSearch search;
    search.track = options.lengthsTrack > 0 ? options.lengthsTrack : -1;
    if (options.horizonMs > 0)
        search.horizonMs = options.horizonMs;
    search.check = options.check;

    const Gathered gathered = GatherPaths(options.paths, options.recursive);
    int errors = gathered.NotHandled();
    bool allFound = true;
    QByteArray json = "[";
    bool firstFile = true;
    // The files found in folders are those the list would take: what is no
    // NSF file there passes silently, as it does for every other command. A
    // file named goes to the listener, which says why it is no tune.
    std::vector<const Entry*> taken;
    taken.reserve(gathered.entries.size());
    for (const Entry& entry : gathered.entries) {
        NsfHeader header;
        bool notHandled = false;
        if (entry.named || ReadEntry(entry, header, notHandled))
            taken.push_back(&entry);
    }
    // Every core listens, a file each; the output keeps the order of the
    // paths.
    QList<QByteArray> paths;
    for (const Entry* entry : taken)
        paths.append(entry->path);
    // What --write writes is one change set of the journal, as a tag run
    // is: one undo takes the whole run back.
    ChangeSet changes;
    changes.onNoCopy = [](const QByteArray& path, const QString& why) {
        FileWarning(path, why);
        return true;
    };
    FindLengthsOfFiles(paths, search, 0, [&](qsizetype index, const FileFindings& result) {
        const Entry& entry = *taken[size_t(index)];
        const QByteArray shown = entry.shown().toByteArray();
        const QList<TrackFinding>& findings = result.findings;
        if (!result.ok) {
            FileError(shown,
                      QCoreApplication::translate("chiplore::cli", "could not be listened to: %1")
                          .arg(result.reason));
            ++errors;
            if (findings.isEmpty())
                return;
        }
        QList<QPair<int, FoundLength>> lengths;
        QByteArray tracks;
        for (const TrackFinding& finding : std::as_const(findings)) {
            const FoundLength length = LengthFrom(finding, loops, fadeMs);
            lengths.append({finding.number, length});
            if (finding.found == LengthFound::None) {
                allFound = false;
                FileError(shown, QCoreApplication::translate("chiplore::cli", "track %1: %2")
                                     .arg(finding.number)
                                     .arg(FindingText(finding, search.horizonMs)));
            }
            if (finding.checked == TrackFinding::Check::Contradicted)
                FileWarning(shown,
                            QCoreApplication::translate(
                                "chiplore::cli", "track %1: the rendered sound does not bear out "
                                                 "\"%2\"")
                                .arg(finding.number)
                                .arg(FindingText(finding, search.horizonMs)));
            if (options.json) {
                if (!tracks.isEmpty())
                    tracks += ',';
                tracks +=
                    "{\"number\":" + QByteArray::number(finding.number) + ",\"found\":\""
                    + LengthFoundName(finding.found) + "\",\"introMs\":" + JsonMs(finding.introMs)
                    + ",\"loopMs\":" + JsonMs(finding.loopMs)
                    + ",\"endMs\":" + JsonMs(finding.endMs) + ",\"timeMs\":" + JsonMs(length.timeMs)
                    + ",\"fadeMs\":" + JsonMs(length.Found() ? length.fadeMs : -1) + ",\"reason\":"
                    + (finding.found == LengthFound::None ? JsonString(finding.reason)
                                                          : QByteArray("null"))
                    + (options.check ? ",\"checked\":" + CheckedJson(finding.checked)
                                     : QByteArray())
                    + '}';
            } else {
                const QByteArray time =
                    length.Found() ? FormatM3uClock(length.timeMs) : QByteArray("-");
                const QByteArray fade =
                    length.Found() ? FormatM3uClock(length.fadeMs) : QByteArray("-");
                Out(QByteArray(LengthFoundName(finding.found)) + '\t' + Printable(shown) + '\t'
                    + QByteArray::number(finding.number) + '\t' + time + '\t' + fade + '\n');
            }
        }
        if (options.json) {
            json += (firstFile ? "" : ",") + QByteArray("{\"path\":") + JsonString(shown)
                    + ",\"tracks\":[" + tracks + "]}";
            firstFile = false;
        }
        if (options.write) {
            QString why;
            if (!WriteFoundLengths(entry.path, lengths, options.overwrite, RealFileSystem(), why,
                                   nullptr, &changes)) {
                FileError(shown,
                          QCoreApplication::translate("chiplore::cli", "could not be written: %1")
                              .arg(why));
                ++errors;
            }
        }
    });
    if (!changes.End())
        Error(QCoreApplication::translate("chiplore::cli", "warning: %1").arg(changes.ErrorText()));
    if (options.json)
        Out(json + "]\n");
    return errors || !allFound ? ExitNotAll : ExitDone;
}

}  // namespace chiplore::cli
