// The settings over a fuzzed store file. Each input is written to an INI file
// in a scratch config folder and goes through what a run does: load, save
// (which merges into whatever the file held), and the next run's load. No
// input may crash or hang either step; the second load gives back exactly
// what was saved, since every value the program writes converts, and Qt's
// own INI reader reads the saved file the same way.

#include "fuzzcheck.h"

#include "settings/appsettings.h"
#include "settings/settingsstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <memory>

using namespace chiplore;

namespace {

QTemporaryDir* g_folder = nullptr;
QString g_startDir;
quint64 g_serial = 0;
QString g_store;
QString g_next;
QString g_qt;

// Qt keeps parsed store files in a cache that it trusts while a file's size
// and modification time are unchanged, so every file written here gets a
// modification time of its own. (Fresh names would do as well, but the cache
// would then grow with every input.)
void Stamp(const QString& path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadWrite));
    FUZZ_CHECK(file.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(1000000000) + qint64(++g_serial)),
                                QFileDevice::FileModificationTime));
}

bool SameTexts(const AppSettings& a, const AppSettings& b)
{
    return a.Format == b.Format && a.ConfirmRename == b.ConfirmRename && a.Vrc6Text == b.Vrc6Text
           && a.Vrc7Text == b.Vrc7Text && a.FdsText == b.FdsText && a.Mmc5Text == b.Mmc5Text
           && a.Namco106Text == b.Namco106Text && a.SunsoftText == b.SunsoftText
           && a.UnknownArtist == b.UnknownArtist && a.UnknownTitle == b.UnknownTitle
           && a.UnknownCopyright == b.UnknownCopyright;
}

const char* const Keys[] = {"Format", "ConfirmRename", "Left",   "Top",     "Width",
                            "Height", "Columns",       "WindowState", "LastDir", "VRCVI",
                            "VRCVII", "FDS",           "MMC5",   "NAMCO",   "SUNSOFT",
                            "UNKNOWN_ARTIST", "UNKNOWN_TITLE", "UNKNOWN COPYRIGHT"};

// What Qt's IniFormat reads for a key of a file this program wrote, as
// texts. (Qt reads a list with an element written as "@String(...)" as a
// list of variants.)
QString QtReading(QSettings& qt, const QString& key)
{
    const QVariant value = qt.value(key);
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void CheckWindow(const WindowSettings& window)
{
    FUZZ_CHECK(std::isfinite(window.Left) && std::isfinite(window.Top));
    FUZZ_CHECK(std::isfinite(window.Width) && std::isfinite(window.Height));
    FUZZ_CHECK(std::isfinite(window.FirstColumnWidth));
    FUZZ_CHECK(window.WindowState >= WindowSettings::Normal
               && window.WindowState <= WindowSettings::Maximized);
}

}  // namespace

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
    g_next = g_folder->path() + QStringLiteral("/Harrowfen-next.ini");
    g_qt = g_folder->path() + QStringLiteral("/Harrowfen-qt.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString& path = g_store;
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    Stamp(path);

    AppSettings settings;
    WindowSettings window;
    {
        QSettingsStore store(path);
        window = LoadSettings(store, settings);
        CheckWindow(window);
        SaveSettings(store, settings, window);
    }

    // The next run, from a copy of what the save left on disk.
    const QString& next = g_next;
    QFile::remove(next);
    FUZZ_CHECK(QFile::copy(path, next));
    Stamp(next);
    AppSettings loaded;
    WindowSettings loadedWindow;
    {
        QSettingsStore store(next);
        loadedWindow = LoadSettings(store, loaded);
    }
    FUZZ_CHECK(SameTexts(loaded, settings));
    FUZZ_CHECK(loadedWindow.Left == window.Left && loadedWindow.Top == window.Top);
    FUZZ_CHECK(loadedWindow.Width == window.Width && loadedWindow.Height == window.Height);
    FUZZ_CHECK(loadedWindow.FirstColumnWidth == window.FirstColumnWidth);
    FUZZ_CHECK(loadedWindow.WindowState
               == (window.WindowState == WindowSettings::Maximized ? WindowSettings::Maximized
                                                                   : WindowSettings::Normal));

    // The file the save wrote holds only texts, so Qt's reader is safe on
    // it. Qt gets a copy of its own: the cache would otherwise hand it what
    // this program's reader made of the file.
    QFile::remove(g_qt);
    FUZZ_CHECK(QFile::copy(path, g_qt));
    Stamp(g_qt);
    {
        QSettingsStore ours(next);
        QSettings qt(g_qt, QSettings::IniFormat);
        for (const char* name : Keys) {
            const QString key = QString::fromLatin1(name);
            const QString full = QStringLiteral("Quavermill/") + key;
            const QString absent = QStringLiteral("\x01absent");
            const QString read = ours.Read(key, absent);
            FUZZ_CHECK(qt.contains(full) == (read != absent));
            if (read != absent)
                FUZZ_CHECK(read == QtReading(qt, full));
        }
    }

    QDir::setCurrent(g_startDir);
    return 0;
}
