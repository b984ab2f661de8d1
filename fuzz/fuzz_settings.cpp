// The settings over a fuzzed store file, through the store's checks and Qt's
// own INI reader. Each input is written to an INI file in a scratch folder
// and goes through what a run does: load, save, and the next run's load. No
// input may crash or hang. A store the checks refuse is left byte for byte
// as it was, and so is one the save would not leave readable as written
// (the user is told, with the file's name). Any other store is saved, the
// next load gives back exactly what was saved, and every key outside the
// program's own reads after the save exactly as it read before.

#include "fuzzcheck.h"

#include "settings/appsettings.h"
#include "settings/settingsstore.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>

using namespace chiplore;

namespace {

QTemporaryDir* g_folder = nullptr;
QString g_startDir;
quint64 g_serial = 0;
QString g_store;
QString g_copy;
QString g_qtRead;

// Qt keeps parsed store files in a cache that it trusts while a file's size
// and modification time are unchanged, so every file written here gets a
// modification time of its own.
void Stamp(const QString& path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadWrite));
    FUZZ_CHECK(
        file.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(1000000000) + qint64(++g_serial)),
                         QFileDevice::FileModificationTime));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

bool SameTexts(const AppSettings& a, const AppSettings& b)
{
    return a.Format == b.Format && a.ConfirmRename == b.ConfirmRename && a.Vrc6Text == b.Vrc6Text
           && a.Vrc7Text == b.Vrc7Text && a.FdsText == b.FdsText && a.Mmc5Text == b.Mmc5Text
           && a.Namco106Text == b.Namco106Text && a.SunsoftText == b.SunsoftText
           && a.UnknownArtist == b.UnknownArtist && a.UnknownTitle == b.UnknownTitle
           && a.UnknownCopyright == b.UnknownCopyright;
}

// The keys a save writes, as the program's own save writes them for the
// same settings: whatever keys it comes to have, every other key must read
// as it did before.
class KeyRecorder final : public SettingsStore {
public:
    QString Read(const QString&, const QString& defaultText) override { return defaultText; }
    void Write(const QString& key, const QString&) override
    {
        keys.append(QString::fromLatin1(SettingsSection) + QLatin1Char('/') + key);
    }
    QStringList keys;
};

QStringList g_ownKeys;

void CheckWindow(const WindowSettings& window)
{
    FUZZ_CHECK(std::isfinite(window.Left) && std::isfinite(window.Top));
    FUZZ_CHECK(std::isfinite(window.Width) && std::isfinite(window.Height));
    FUZZ_CHECK(std::isfinite(window.FirstColumnWidth));
    FUZZ_CHECK(window.WindowState >= WindowSettings::Normal
               && window.WindowState <= WindowSettings::Maximized);
}

// Every key Qt reads from a copy of the file, except the program's own, with
// its value as bytes (so that a NaN compares equal to itself).
QMap<QString, QByteArray> OtherKeys(const QString& path)
{
    QFile::remove(g_copy);
    FUZZ_CHECK(QFile::copy(path, g_copy));
    Stamp(g_copy);
    QSettings qt(g_copy, QSettings::IniFormat);
    QMap<QString, QByteArray> keys;
    for (const QString& spelled : qt.allKeys()) {
        // Qt looks a key up by its normal form: "a/" gives the value of "a".
        const QString key =
            spelled.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
        if (key.isEmpty() || g_ownKeys.contains(key))
            continue;
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << qt.value(key);
        keys.insert(key, bytes);
    }
    return keys;
}

}  // namespace

// Qt's reader reserves room for as many entries as a stored list claims to
// hold: some 20 GB for a crafted count, up to 128 GB. The room is never
// touched, and where the system will not give it Qt's reader gets nothing
// back and carries on with an empty list. Here the sanitizer's allocator
// gives nothing for a request over 64 MiB, as a system short of memory
// would, instead of calling it a crash. Below that it writes a shadow of an
// eighth of each request, which the program itself never does: with a
// limit of 2 GB, writing those shadows took most of the run.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceQtMessages();
    // A folder in memory where there is one: every save syncs the file to
    // its device, which on a disk would cost most of the run.
    const QString shm = QStringLiteral("/dev/shm");
    g_folder = QFileInfo(shm).isDir() && QFileInfo(shm).isWritable()
                   ? new QTemporaryDir(shm + QStringLiteral("/chiplore-fuzz-XXXXXX"))
                   : new QTemporaryDir;
    FUZZ_CHECK(g_folder->isValid());
    g_startDir = QDir::currentPath();
    g_store = g_folder->path() + QStringLiteral("/Harrowfen.ini");
    g_copy = g_folder->path() + QStringLiteral("/Harrowfen-copy.ini");
    g_qtRead = g_folder->path() + QStringLiteral("/Harrowfen-qt.ini");
    // The store's own scratch copies go there as well.
    qputenv("TMPDIR", QFile::encodeName(g_folder->path()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(g_store);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(input) == input.size());
    }
    Stamp(g_store);

    AppSettings settings;
    WindowSettings window;
    bool leftAlone = false;
    bool refused = false;
    QMap<QString, QByteArray> others;
    {
        QSettingsStore store(g_store);
        leftAlone = store.LeftAlone();
        FUZZ_CHECK(leftAlone == !store.Problem().isEmpty());
        window = LoadSettings(store, settings);
        CheckWindow(window);
        KeyRecorder recorder;
        SaveSettings(recorder, settings, window);
        g_ownKeys = recorder.keys;
        if (!leftAlone) {
            QFile::remove(g_qtRead);
            QFile file(g_qtRead);
            FUZZ_CHECK(file.open(QIODevice::WriteOnly));
            FUZZ_CHECK(file.write(input) == input.size());
            file.close();
            others = OtherKeys(g_qtRead);
        }
        SaveSettings(store, settings, window);
        refused = !leftAlone && !store.Problem().isEmpty();
        FUZZ_CHECK(!refused || store.Problem().contains(g_store));
    }
    QDir::setCurrent(g_startDir);

    // A store left alone, or one a save would not leave readable as it was
    // written, keeps every byte.
    if (leftAlone || refused) {
        FUZZ_CHECK(ReadAll(g_store) == input);
        return 0;
    }

    // The next run, from a copy of what the save left on disk.
    AppSettings loaded;
    WindowSettings loadedWindow;
    {
        QFile::remove(g_copy);
        FUZZ_CHECK(QFile::copy(g_store, g_copy));
        Stamp(g_copy);
        QSettingsStore store(g_copy);
        FUZZ_CHECK(!store.LeftAlone());
        loadedWindow = LoadSettings(store, loaded);
    }
    QDir::setCurrent(g_startDir);
    FUZZ_CHECK(SameTexts(loaded, settings));
    FUZZ_CHECK(loadedWindow.Left == window.Left && loadedWindow.Top == window.Top);
    FUZZ_CHECK(loadedWindow.Width == window.Width && loadedWindow.Height == window.Height);
    FUZZ_CHECK(loadedWindow.FirstColumnWidth == window.FirstColumnWidth);
    FUZZ_CHECK(loadedWindow.WindowState
               == (window.WindowState == WindowSettings::Maximized ? WindowSettings::Maximized
                                                                   : WindowSettings::Normal));

    // What was not the program's own is still there, as Qt reads it.
    const QMap<QString, QByteArray> after = OtherKeys(g_store);
    if (after != others) {
        for (auto it = others.constBegin(); it != others.constEnd(); ++it) {
            if (after.value(it.key()) != it.value())
                std::fprintf(stderr, "changed by the save: %s: %s -> %s\n", qPrintable(it.key()),
                             it.value().toHex().constData(),
                             after.value(it.key()).toHex().constData());
        }
        for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
            if (!others.contains(it.key()))
                std::fprintf(stderr, "added by the save: %s\n", qPrintable(it.key()));
        }
    }
    FUZZ_CHECK(after == others);
    return 0;
}
