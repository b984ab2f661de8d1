#include "commands.h"

#include "common/filesystem.h"
#include "corepath.h"
#include "gather.h"
#include "nsf/headertext.h"
#include "nsf/nsfheader.h"
#include "output.h"
#include "settings/appsettings.h"
#include "settings/settingsstore.h"

#include <fcntl.h>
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

private:
    QSettingsStore m_store;
};

// The stored format and replacement texts. LoadSettings also moves to the
// stored last folder, which is the window's business: paths given on the
// command line are relative to where the user is, so the working directory
// is put back.
AppSettings StoredSettings()
{
    AppSettings settings;
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ReadOnlyStore store;
    LoadSettings(store, settings);
    if (here >= 0) {
        if (::fchdir(here) != 0)
            Error(QStringLiteral("cannot return to the working directory"));
        ::close(here);
    }
    return settings;
}

QString ChipList(qint16 chips, const QString& separator)
{
    const QStringList names = SoundChipNames(chips);
    return names.isEmpty() ? QStringLiteral("Standard") : names.join(separator);
}

QByteArray InfoText(const QByteArray& path, const NsfHeader& header)
{
    auto line = [](const char* label, const QByteArray& value) {
        return QByteArray(label).leftJustified(12, ' ') + value + '\n';
    };
    return line("File:", Printable(path)) + line("Title:", Printable(header.Title))
           + line("Artist:", Printable(header.Artist)) + line("Copyright:", Printable(header.Copyright))
           + line("Songs:", QByteArray::number(header.Songs))
           + line("Sound chip:", Printable(ChipList(header.ExtraChips, QStringLiteral(", "))));
}

QByteArray InfoJson(const QByteArray& path, const NsfHeader& header)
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
    object += ", \"title\": " + JsonString(header.Title) + ", \"artist\": " + JsonString(header.Artist)
              + ", \"copyright\": " + JsonString(header.Copyright)
              + ", \"songs\": " + QByteArray::number(header.Songs) + ", \"chips\": " + chips
              + ", \"chipBits\": " + QByteArray::number(header.ExtraChips) + "}";
    return object;
}

const char* const FieldNames[3] = {"title", "artist", "copyright"};

}  // namespace

int RunInfo(const Options& options)
{
    const Gathered gathered = GatherPaths(options.paths, options.recursive);
    int errors = gathered.errors;
    bool first = true;
    if (options.json)
        Out("[");
    for (const Entry& entry : gathered.entries) {
        NsfHeader header;
        bool isError = false;
        if (!ReadEntry(entry, header, isError)) {
            errors += isError ? 1 : 0;
            continue;
        }
        if (options.json)
            Out((first ? "\n  " : ",\n  ") + InfoJson(entry.path, header));
        else
            Out((first ? QByteArray() : QByteArray("\n")) + InfoText(entry.path, header));
        first = false;
    }
    if (options.json)
        Out(first ? "]\n" : "\n]\n");
    return errors ? ExitNotAll : ExitDone;
}

int RunTag(const Options& options)
{
    // Every text is checked before any file is touched.
    QByteArray fieldBytes[3];
    const QByteArray* fields[3] = {nullptr, nullptr, nullptr};
    QStringList problems;
    for (int i = 0; i < 3; ++i) {
        if (!options.fields[i])
            continue;
        const QString text = CleanedHeaderText(QString::fromLocal8Bit(*options.fields[i]));
        switch (EncodeHeaderField(text, fieldBytes[i])) {
        case HeaderTextError::None:
            fields[i] = &fieldBytes[i];
            break;
        case HeaderTextError::NoByte:
            problems.append(QStringLiteral("the %1 holds a character the header cannot store; nothing written")
                                .arg(QLatin1String(FieldNames[i])));
            break;
        case HeaderTextError::TooLong:
            problems.append(QStringLiteral("the %1 is longer than %2 characters; nothing written")
                                .arg(QLatin1String(FieldNames[i]))
                                .arg(MaxHeaderTextLength));
            break;
        }
    }

    const Gathered gathered = GatherPaths(options.paths, options.recursive);
    int errors = gathered.errors;
    for (const Entry& entry : gathered.entries) {
        NsfHeader header;
        bool isError = false;
        if (!ReadEntry(entry, header, isError)) {
            errors += isError ? 1 : 0;
            continue;
        }
        if (!problems.isEmpty()) {
            for (const QString& problem : problems)
                FileError(entry.path, problem);
            ++errors;
            continue;
        }
        QString reason;
        if (!WriteTextFields(CorePath(entry.path), fields, RealFileSystem(), &reason)) {
            FileError(entry.path, QStringLiteral("could not be tagged: ") + reason);
            ++errors;
        }
    }
    return errors || !problems.isEmpty() ? ExitNotAll : ExitDone;
}

int RunRename(const Options& options)
{
    (void)options;
    (void)StoredSettings;
    Error(QStringLiteral("rename is not built yet"));
    return ExitNotAll;
}

int RunUndo(const Options& options)
{
    (void)options;
    Error(QStringLiteral("undo is not built yet"));
    return ExitNotAll;
}

}  // namespace chiplore::cli
