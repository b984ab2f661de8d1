/*
 * Converts the program's settings and window state to and from the text values of a SettingsStore.
 * LoadSettings reads key by key and puts a default, or for the last folder the working directory,
 * in place of text it cannot use, so a damaged store still gives usable values. SaveSettings
 * writes both structs, while SaveAppSettings writes just the application's part; they share
 * WriteAppValues and end with Sync. Several keys are written only once their value leaves its
 * default or the store already holds them, which keeps an untouched store free of them. The text
 * converters below define the stored form of numbers and switches.
 */
#include "settings/appsettings.h"

#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace chiplore {

namespace {

// The keys, in the order LoadSettings reads them.
const QString KeyFormat = QStringLiteral("Format");
const QString KeyConfirmRename = QStringLiteral("ConfirmRename");
const QString KeyLeft = QStringLiteral("Left");
const QString KeyTop = QStringLiteral("Top");
const QString KeyWidth = QStringLiteral("Width");
const QString KeyHeight = QStringLiteral("Height");
// Holds a single number, the first column's width; the tag columns have their own two keys below.
const QString KeyColumns = QStringLiteral("Columns");
const QString KeyWindowState = QStringLiteral("WindowState");
const QString KeyLastDir = QStringLiteral("LastDir");
const QString KeyHeaderEncoding = QStringLiteral("HeaderEncoding");
const QString KeyLoops = QStringLiteral("Loops");
const QString KeyFadeSeconds = QStringLiteral("FadeSeconds");
const QString KeyFolderColumn = QStringLiteral("FolderColumn");
const QString KeyFolderColumnShown = QStringLiteral("FolderColumnShown");
const QString KeyPlayerVolume = QStringLiteral("PlayerVolume");
const QString KeyPlayGoesOnTo = QStringLiteral("PlayGoesOnTo");
const QString KeyExtraColumns = QStringLiteral("ExtraColumns");
const QString KeyExtraColumnWidths = QStringLiteral("ExtraColumnWidths");
const QString KeyNameInUse = QStringLiteral("NameInUse");
const QString KeyPlainAsciiNames = QStringLiteral("PlainAsciiNames");

// The nine replacement texts, in the order they are read and written.
struct TextKey {
    const char* key;
    // A pointer to member, so one table drives both loading and saving and a new row is enough to
    // add a text.
    QString AppSettings::*field;
};
// The keys must stay exactly as spelled, including the space in the last one, or values already
// stored are no longer found.
const TextKey TextKeys[] = {
    {"VRCVI", &AppSettings::Vrc6Text},
    {"VRCVII", &AppSettings::Vrc7Text},
    {"FDS", &AppSettings::FdsText},
    {"MMC5", &AppSettings::Mmc5Text},
    {"NAMCO", &AppSettings::Namco106Text},
    {"SUNSOFT", &AppSettings::SunsoftText},
    {"UNKNOWN_ARTIST", &AppSettings::UnknownArtist},
    {"UNKNOWN_TITLE", &AppSettings::UnknownTitle},
    {"UNKNOWN COPYRIGHT", &AppSettings::UnknownCopyright},
};

float ReadTwips(SettingsStore& store, const QString& key, float defaultValue)
{
    // TextToTwips sets this only on success. The default goes to the store as text that reads back
    // to the same float, so a missing key yields it unchanged.
    float value = defaultValue;
    if (!TextToTwips(store.Read(key, TwipsToText(defaultValue)), value))
        return defaultValue;
    return value;
}

QString ReadText(SettingsStore& store, const QString& key, const QString& defaultText)
{
    // Too long a text is replaced by the default as a whole, not cut; one of exactly MaxTextLength
    // is kept.
    const QString text = store.Read(key, defaultText);
    return text.size() > MaxTextLength ? defaultText : text;
}

// The stored last folder as a full path when the program could make it its
// working directory (a folder it may enter), else the working directory.
QString UsableFolder(const QString& stored)
{
    if (!stored.isEmpty()) {
        // A relative path is resolved against the working directory, and "." and ".." are removed
        // from the text before the disk is asked.
        QString path = QDir::cleanPath(QDir::current().absoluteFilePath(stored));
        const QByteArray bytes = QFile::encodeName(path);
        struct stat info {};
        // stat follows symbolic links, so a link to a folder passes. X_OK on a folder is the right
        // to enter it; whether it can be listed is not checked here.
        if (::stat(bytes.constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && ::access(bytes.constData(), X_OK) == 0)
            return path;
    }
    return QDir::currentPath();
}

}  // namespace

// The fallback when no last folder is stored; LoadSettings still passes it through UsableFolder.
QString DefaultLastFolder()
{
    return QDir::homePath();
}

QString TwipsToText(float value)
{
    // The shortest decimal text that reads back as the same value.
    for (int precision = 6; precision < 10; ++precision) {
        // For 16777216, six digits give 1.67772e+07, which reads back as 16777200, and seven give
        // 16777220; eight give the exact value and end the search. 0.1 already matches at six.
        QString text = QString::number(double(value), 'g', precision);
        if (text.toFloat() == value)
            return text;
    }
    // Nine significant digits identify every finite float, so only NaN, which never equals itself,
    // gets here.
    return QString::number(double(value), 'g', 9);
}

bool TextToTwips(const QString& text, float& value)
{
    bool ok = false;
    const float parsed = text.trimmed().toFloat(&ok);
    // toFloat accepts "inf" and "nan" as valid, and neither can be a position or width. On failure
    // value keeps what the caller put in it.
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// Accepts True and False in any case, or a number where everything but zero is true: "-1" gives
// true, "0" false. Other text returns false and leaves value alone.
bool TextToBool(const QString& text, bool& value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    // NaN compares unequal to zero and would otherwise count as true.
    if (!ok || std::isnan(number))
        return false;
    value = number != 0;
    return true;
}

WindowSettings LoadSettings(SettingsStore& store, AppSettings& settings)
{
    const AppSettings defaults;
    const WindowSettings windowDefaults;
    WindowSettings window;

    settings.Format = ReadText(store, KeyFormat, defaults.Format);

    // The default stays only for text that TextToBool rejects; a missing key reads as "False".
    settings.ConfirmRename = defaults.ConfirmRename;
    bool confirm = false;
    if (TextToBool(store.Read(KeyConfirmRename, QStringLiteral("False")), confirm))
        settings.ConfirmRename = confirm;

    window.Left = ReadTwips(store, KeyLeft, windowDefaults.Left);
    window.Top = ReadTwips(store, KeyTop, windowDefaults.Top);
    window.Width = ReadTwips(store, KeyWidth, windowDefaults.Width);
    window.Height = ReadTwips(store, KeyHeight, windowDefaults.Height);
    window.FirstColumnWidth = ReadTwips(store, KeyColumns, windowDefaults.FirstColumnWidth);

    bool stateOk = false;
    const int state = store.Read(KeyWindowState, QStringLiteral("0")).trimmed().toInt(&stateOk);
    // The range test relies on Normal and Maximized being the lowest and highest state values. It
    // also makes the narrowing to qint16 harmless.
    window.WindowState =
        stateOk && state >= WindowSettings::Normal && state <= WindowSettings::Maximized
            ? qint16(state)
            : windowDefaults.WindowState;

    window.LastFolder = UsableFolder(store.Read(KeyLastDir, DefaultLastFolder()));

    for (const TextKey& text : TextKeys)
        settings.*text.field = ReadText(store, QString::fromLatin1(text.key), defaults.*text.field);

    settings.TextEncoding = defaults.TextEncoding;
    // A separate variable takes the result, so a name that is not recognised cannot disturb the
    // default set above.
    HeaderEncoding encoding = defaults.TextEncoding;
    if (HeaderEncodingFromName(store.Read(KeyHeaderEncoding, QString()), encoding))
        settings.TextEncoding = encoding;
    // Both limits are included, and a number outside them gives the fallback instead of the
    // nearest limit: a stored "100" for Loops loads as the default, not 99.
    const auto readNumber = [&store](const QString& key, int low, int high, int fallback) {
        bool ok = false;
        const int number = store.Read(key, QString()).trimmed().toInt(&ok);
        return ok && number >= low && number <= high ? number : fallback;
    };
    settings.Loops = readNumber(KeyLoops, 1, 99, defaults.Loops);
    settings.FadeSeconds = readNumber(KeyFadeSeconds, 0, 600, defaults.FadeSeconds);
    window.FolderColumnWidth = ReadTwips(store, KeyFolderColumn, windowDefaults.FolderColumnWidth);
    bool shown = false;
    if (TextToBool(store.Read(KeyFolderColumnShown, QStringLiteral("False")), shown))
        window.FolderColumnShown = shown;
    bool volumeOk = false;
    const int volume = store.Read(KeyPlayerVolume, QString()).trimmed().toInt(&volumeOk);
    // Otherwise the volume window was constructed with stays; the same holds for the column switch
    // above and the choice below.
    if (volumeOk && volume >= 0 && volume <= 100)
        window.PlayerVolume = volume;
    // Lower-cased before the comparison, so " File" is accepted and kept as "file".
    const QString goesOn = store.Read(KeyPlayGoesOnTo, QString()).trimmed().toLower();
    if (goesOn == QLatin1String("stop") || goesOn == QLatin1String("file")
        || goesOn == QLatin1String("list"))
        window.PlayGoesOnTo = goesOn;
    // Read as text: the window takes the names and widths it knows.
    window.ExtraColumns = store.Read(KeyExtraColumns, QString()).left(MaxTextLength);
    // Unlike in ReadText, too long a text is cut here, so its last item may be incomplete.
    window.ExtraColumnWidths = store.Read(KeyExtraColumnWidths, QString()).left(MaxTextLength);

    const QString inUse = store.Read(KeyNameInUse, QStringLiteral("skip")).trimmed();
    // Only "number", in any case, turns numbering on; everything else means skip.
    settings.NumberDuplicates = inUse.compare(QLatin1String("number"), Qt::CaseInsensitive) == 0;
    bool ascii = false;
    settings.PlainAsciiNames = defaults.PlainAsciiNames;
    if (TextToBool(store.Read(KeyPlainAsciiNames, QStringLiteral("False")), ascii))
        settings.PlainAsciiNames = ascii;

    return window;
}

// The replacement texts and the header text reading: what both saves write
// after the format and the confirmation.
static void WriteAppValues(SettingsStore& store, const AppSettings& settings)
{
    for (const TextKey& text : TextKeys)
        store.Write(QString::fromLatin1(text.key), settings.*text.field);
    // Given to Read as the fallback, it comes back only when the key is missing, which tells a
    // missing key from one stored with empty text.
    const QString absent = QStringLiteral("\x01");  // no stored text is a control character
    if (settings.TextEncoding != AppSettings().TextEncoding
        || store.Read(KeyHeaderEncoding, absent) != absent)
        store.Write(KeyHeaderEncoding, HeaderEncodingName(settings.TextEncoding));
    // Like the encoding, the lengths' keys are written once they differ
    // from their defaults or are stored already.
    const AppSettings defaults;
    // The second test matters when a value returns to its default: with "5" stored, skipping the
    // write would bring 5 back at the next load.
    if (settings.Loops != defaults.Loops || store.Read(KeyLoops, absent) != absent)
        store.Write(KeyLoops, QString::number(settings.Loops));
    if (settings.FadeSeconds != defaults.FadeSeconds
        || store.Read(KeyFadeSeconds, absent) != absent)
        store.Write(KeyFadeSeconds, QString::number(settings.FadeSeconds));
    // Like the header text reading, the two naming switches are written
    // only once they leave their defaults or the store holds them.
    if (settings.NumberDuplicates || store.Read(KeyNameInUse, absent) != absent)
        store.Write(KeyNameInUse,
                    settings.NumberDuplicates ? QStringLiteral("number") : QStringLiteral("skip"));
    if (settings.PlainAsciiNames || store.Read(KeyPlainAsciiNames, absent) != absent)
        store.Write(KeyPlainAsciiNames,
                    settings.PlainAsciiNames ? QStringLiteral("True") : QStringLiteral("False"));
}

// Window bounds are saved only in the normal state, while the other values are written in any
// state, some only under the conditions below.
void SaveSettings(SettingsStore& store, const AppSettings& settings, const WindowSettings& window)
{
    store.Write(KeyFormat, settings.Format);
    store.Write(KeyConfirmRename,
                settings.ConfirmRename ? QStringLiteral("True") : QStringLiteral("False"));
    store.Write(KeyLastDir,
                QDir::toNativeSeparators(window.LastFolder.isEmpty() ? QDir::currentPath()
                                                                     : window.LastFolder));
    store.Write(KeyColumns, TwipsToText(window.FirstColumnWidth));
    WriteAppValues(store, settings);
    // In any other state the stored bounds stay as they were, so the last normal position and size
    // survive closing a maximized window.
    if (window.WindowState == WindowSettings::Normal) {
        store.Write(KeyLeft, TwipsToText(window.Left));
        store.Write(KeyTop, TwipsToText(window.Top));
        store.Write(KeyWidth, TwipsToText(window.Width));
        store.Write(KeyHeight, TwipsToText(window.Height));
    }
    // Every state except maximized is stored as "0", so the next load gives a normal window.
    store.Write(KeyWindowState, window.WindowState == WindowSettings::Maximized
                                    ? QStringLiteral("2")
                                    : QStringLiteral("0"));
    store.Write(KeyFolderColumn, TwipsToText(window.FolderColumnWidth));
    store.Write(KeyFolderColumnShown,
                window.FolderColumnShown ? QStringLiteral("True") : QStringLiteral("False"));
    // A store that never showed a tag column keeps from these keys.
    const QString absent = QStringLiteral("\x01");
    // The names alone decide for both keys, so names and widths are written as a pair. Once
    // stored, an emptied list is written too and replaces the old one.
    if (!window.ExtraColumns.isEmpty() || store.Read(KeyExtraColumns, absent) != absent) {
        store.Write(KeyExtraColumns, window.ExtraColumns);
        store.Write(KeyExtraColumnWidths, window.ExtraColumnWidths);
    }
    const WindowSettings defaults;
    if (window.PlayerVolume != defaults.PlayerVolume
        || store.Read(KeyPlayerVolume, absent) != absent)
        store.Write(KeyPlayerVolume, QString::number(window.PlayerVolume));
    if (window.PlayGoesOnTo != defaults.PlayGoesOnTo
        || store.Read(KeyPlayGoesOnTo, absent) != absent)
        store.Write(KeyPlayGoesOnTo, window.PlayGoesOnTo);
    // Comes last so that it covers all the writes above.
    store.Sync();
}

// Leaves the window's keys, such as its bounds, last folder and volume, as the store has them, so
// it needs no WindowSettings.
void SaveAppSettings(SettingsStore& store, const AppSettings& settings)
{
    store.Write(KeyFormat, settings.Format);
    store.Write(KeyConfirmRename,
                settings.ConfirmRename ? QStringLiteral("True") : QStringLiteral("False"));
    WriteAppValues(store, settings);
    store.Sync();
}

}  // namespace chiplore
