// A damaged settings store never keeps the program from starting or from
// ending: whatever the store file or its lock holds or is, loading gives the
// defaults for what does not read, never crashes and never blocks, and saving
// afterwards either writes a whole store or leaves the file exactly as it was
// and says why. Sections the program does not own survive its save. Two
// processes saving at once leave a store that one of them wrote whole.
//
// Run with "--writer <n> <rounds> <go-file>" this program is one of the two
// writers of the concurrency test.

#include "settings/appsettings.h"
#include "settings/settingsstore.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QPoint>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QSysInfo>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

const char* const AllKeys[] = {"Format",        "ConfirmRename",
                               "Left",          "Top",
                               "Width",         "Height",
                               "Columns",       "WindowState",
                               "LastDir",       "VRCVI",
                               "VRCVII",        "FDS",
                               "MMC5",          "NAMCO",
                               "SUNSOFT",       "UNKNOWN_ARTIST",
                               "UNKNOWN_TITLE", "UNKNOWN COPYRIGHT"};

void VerifyDefaults(const AppSettings& settings, const WindowSettings& window)
{
    CompareSettings(settings, AppSettings());
    if (QTest::currentTestFailed())
        return;
    const WindowSettings windowDefaults;
    QCOMPARE(window.Left, windowDefaults.Left);
    QCOMPARE(window.Top, windowDefaults.Top);
    QCOMPARE(window.Width, windowDefaults.Width);
    QCOMPARE(window.Height, windowDefaults.Height);
    QCOMPARE(window.WindowState, windowDefaults.WindowState);
    QCOMPARE(window.FirstColumnWidth, windowDefaults.FirstColumnWidth);
}

QByteArray RandomBytes(quint32 seed, int size)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// A value that Qt's INI reader would hand to QDataStream as a QVariant: a
// list of lists, nested `depth` deep, around one text.
QByteArray NestedVariant(int depth)
{
    QByteArray payload;
    for (int i = 0; i < depth; ++i)
        payload += "\\0\\0\\0\\t\\0\\0\\0\\x1";  // a QVariantList of one element
    payload += "\\0\\0\\0\\n\\0\\0\\0\\x2\\0h";  // the text "h"
    return "@Variant(" + payload + ")";
}

// The same list of lists in the file's raw bytes, eight to a level: the
// deepest nesting a file of a given size can hold.
QByteArray RawNestedVariant(int depth)
{
    QByteArray payload;
    payload.reserve(depth * 8 + 16);
    for (int i = 0; i < depth; ++i)
        payload += QByteArray("\0\0\0\t\0\0\0\x01", 8);
    payload += QByteArray("\0\0\0\x02\0\0\0\0\x05", 9);  // the number 5
    return "@Variant(" + payload + ")";
}

// Makes an entry of a kind at a path: what a damaged or hostile config
// folder may hold where the store or its lock goes.
bool MakeEntry(const QString& path, const QString& kind)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("folder"))
        return ::mkdir(native.constData(), 0755) == 0;
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(native.constData(), 0644) == 0;
    if (kind == QLatin1String("link to fifo"))
        return ::mkfifo((native + ".fifo").constData(), 0644) == 0
               && ::symlink(
                      (QFileInfo(path).fileName() + QStringLiteral(".fifo")).toUtf8().constData(),
                      native.constData())
                      == 0;
    if (kind == QLatin1String("dangling link"))
        return ::symlink("no-such-file", native.constData()) == 0;
    if (kind == QLatin1String("link loop"))
        return ::symlink(QFile::encodeName(QFileInfo(path).fileName()).constData(),
                         native.constData())
               == 0;
    if (kind == QLatin1String("link to file"))
        return WriteFile(path + QStringLiteral(".target"), "a regular file")
               && ::symlink(
                      (QFileInfo(path).fileName() + QStringLiteral(".target")).toUtf8().constData(),
                      native.constData())
                      == 0;
    if (kind == QLatin1String("large"))
        return WriteFile(path, "[Quavermill]\nFormat=stored\n[Other]\nx="
                                   + QByteArray(QSettingsStore::MaxFileSize, 'x') + "\n");
    if (kind == QLatin1String("random"))
        return WriteFile(path, RandomBytes(1, 4096));
    if (kind == QLatin1String("random in section"))
        return WriteFile(path, "[Quavermill]\n" + RandomBytes(2, 4096).replace('[', '('));
    if (kind == QLatin1String("cut off"))
        return WriteFile(path, "[Quavermill]\nFormat=stored\nForm");
    if (kind == QLatin1String("variants")) {
        QByteArray text("[Quavermill]\nFormat=stored\n[Other]\n");
        for (int i = 0; i <= QSettingsStore::MaxVariantMarkers; ++i)
            text += "v" + QByteArray::number(i) + "=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\n";
        return WriteFile(path, text);
    }
    return false;
}

// What a path is, without following links: its type, a link's target, a
// file's bytes and modification time.
QByteArray StateOf(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return "absent";
    QByteArray state = QByteArray::number(uint(info.st_mode), 8) + ' '
                       + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
                       + QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ' ';
    if (S_ISLNK(info.st_mode))
        state += QFile::encodeName(QFile::symLinkTarget(path));
    else if (S_ISREG(info.st_mode))
        state += QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha256).toHex();
    return state;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The lines of one section of an INI file, its header included.
QByteArray SectionText(const QByteArray& file, const QByteArray& header)
{
    const qsizetype start = file.indexOf("\n" + header + "\n") >= 0
                                ? file.indexOf("\n" + header + "\n") + 1
                            : file.startsWith(header + "\n") ? 0
                                                             : -1;
    if (start < 0)
        return QByteArray();
    const qsizetype end = file.indexOf("\n[", start + header.size());
    return file.mid(start, end < 0 ? -1 : end - start);
}

// The 18 keys of the [Quavermill] section of an INI file, read without Qt:
// plain "key=value" lines, since the writers below write only plain texts.
QMap<QString, QString> PlainSection(const QByteArray& file)
{
    QMap<QString, QString> keys;
    bool inSection = false;
    for (const QByteArray& raw : file.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inSection = line == "[Quavermill]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSection || equals < 0)
            continue;
        QString key = QString::fromUtf8(line.left(equals));
        key.replace(QStringLiteral("%20"), QStringLiteral(" "));
        keys.insert(key, QString::fromUtf8(line.mid(equals + 1)));
    }
    return keys;
}

// Qt keeps each store file it has read in a cache that it trusts while the
// file's size and time are unchanged, whichever reader filled it. A copy
// under a name never used before is read from disk, by the reader at hand.
QString FreshCopy(const QString& file)
{
    static QTemporaryDir copies;
    static int serial = 0;
    const QString copy = copies.path() + QStringLiteral("/copy%1.ini").arg(++serial);
    return QFile::copy(file, copy) ? copy : QString();
}

// The full set writer n saves in its round r: every key tells both apart.
struct WriterSet {
    AppSettings settings;
    WindowSettings window;
};

WriterSet WriterValues(int writer, int round)
{
    WriterSet set;
    const QString tag = QStringLiteral("w%1r%2").arg(writer).arg(round);
    set.settings.Format = tag + QStringLiteral(" %T");
    set.settings.ConfirmRename = writer == 1;
    QString* texts[] = {
        &set.settings.Vrc6Text,      &set.settings.Vrc7Text,     &set.settings.FdsText,
        &set.settings.Mmc5Text,      &set.settings.Namco106Text, &set.settings.SunsoftText,
        &set.settings.UnknownArtist, &set.settings.UnknownTitle, &set.settings.UnknownCopyright};
    for (int i = 0; i < 9; ++i)
        *texts[i] = tag + QStringLiteral(" text%1").arg(i);
    const float base = float(writer * 100000 + round * 10);
    set.window.Left = base + 1;
    set.window.Top = base + 2;
    set.window.Width = base + 3;
    set.window.Height = base + 4;
    set.window.FirstColumnWidth = base + 5;
    return set;
}

// What the store file holds after writer n's round r.
QMap<QString, QString> WriterFile(int writer, int round, const QString& lastDir)
{
    const WriterSet set = WriterValues(writer, round);
    return {{"Format", set.settings.Format},
            {"ConfirmRename", writer == 1 ? "True" : "False"},
            {"Left", TwipsToText(set.window.Left)},
            {"Top", TwipsToText(set.window.Top)},
            {"Width", TwipsToText(set.window.Width)},
            {"Height", TwipsToText(set.window.Height)},
            {"Columns", TwipsToText(set.window.FirstColumnWidth)},
            {"WindowState", "0"},
            {"LastDir", lastDir},
            {"VRCVI", set.settings.Vrc6Text},
            {"VRCVII", set.settings.Vrc7Text},
            {"FDS", set.settings.FdsText},
            {"MMC5", set.settings.Mmc5Text},
            {"NAMCO", set.settings.Namco106Text},
            {"SUNSOFT", set.settings.SunsoftText},
            {"UNKNOWN_ARTIST", set.settings.UnknownArtist},
            {"UNKNOWN_TITLE", set.settings.UnknownTitle},
            {"UNKNOWN COPYRIGHT", set.settings.UnknownCopyright},
            {"FolderColumn", TwipsToText(set.window.FolderColumnWidth)},
            {"FolderColumnShown", "False"}};
}

// The writer process: waits for the go file, then saves its set `rounds`
// times through the real per-user store, as a program closing would.
//
// The other writer saves as fast, taking the lock again the moment it has
// let it go, so on a loaded machine a save can wait past the store's bound
// (LockWaitMs) while the other makes one save after another. That save is
// refused in the store's own words, the file left as it was, as a program
// would tell its user; the other writer's save that kept it waiting ends
// after it, so the last save of all is still some writer's last round.
// Any other problem fails the writer.
int RunWriter(int writer, int rounds, const QString& goFile)
{
    while (!QFileInfo::exists(goFile))
        QThread::usleep(200);
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        const WriterSet set = WriterValues(writer, round);
        QSettingsStore store;
        SaveSettings(store, set.settings, set.window);
        const QString problem = store.Problem();
        if (problem.isEmpty())
            continue;
        if (problem.startsWith(QStringLiteral("Settings not saved: Harrowfen.ini.lock stayed taken "
                                              "by another program."))
            && problem.endsWith(QStringLiteral(" is left as it was."))) {
            ++refused;
            continue;
        }
        qWarning("writer %d, round %d: %s", writer, round, qPrintable(problem));
        return 1;
    }
    if (refused > 0)
        qInfo("writer %d: %d of %d saves waited past the lock's bound and were refused", writer,
              refused, rounds);
    return 0;
}

}  // namespace

class TestSettingsRobust : public QObject {
    Q_OBJECT

    QString m_startDir;

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(m_startDir); }

    // Qt reads what it can of a damaged store: what does not convert loads
    // as the default, nothing crashes, and the save writes a whole store.
    void damagedStoreFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("every value a typed value") << QByteArray(
            "[Quavermill]\nFormat=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"
            "ConfirmRename=@Variant(\\0\\0\\0\\x1\\x1)\nLeft=@Size(1 2)\nTop=@Rect(1 2 3 4)\n"
            "Width=@Point(1 2)\nHeight=@Invalid()\nColumns=@DateTime(\\0)\n"
            "WindowState=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x2)\nVRCVI=@Invalid()\n");
        QTest::newRow("a list claiming 2^31 entries")
            << QByteArray("[Quavermill]\nFormat=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n");
        // Qt's reader recurses once per level of nested lists.
        QTest::newRow("lists nested 30000 deep")
            << "[Quavermill]\nFormat=" + NestedVariant(30000) + "\n";
        QTest::newRow("lists nested as deep as 1 MiB holds")
            << "[Quavermill]\nFormat=" + RawNestedVariant((QSettingsStore::MaxFileSize - 100) / 8)
                   + "\n";
        QTest::newRow("empty") << QByteArray();
    }
    void damagedStoreFile()
    {
        QFETCH(QByteArray, content);
        ConfigSandbox sandbox;
        QVERIFY(WriteFile(sandbox.iniFile(), content));
        AppSettings settings;
        WindowSettings window;
        {
            QSettingsStore store;
            QCOMPARE(store.FileName(), sandbox.iniFile());
            QVERIFY2(store.Problem().isEmpty(), qPrintable(store.Problem()));
            window = LoadSettings(store, settings);
            VerifyDefaults(settings, window);
            settings.Format = QStringLiteral("saved %T");
            window.Left = 1234;
            SaveSettings(store, settings, window);
            QVERIFY2(store.Problem().isEmpty(), qPrintable(store.Problem()));
        }
        AppSettings next;
        QSettingsStore store(FreshCopy(sandbox.iniFile()));
        const WindowSettings nextWindow = LoadSettings(store, next);
        QCOMPARE(next.Format, QStringLiteral("saved %T"));
        QCOMPARE(nextWindow.Left, 1234.f);
        QCOMPARE(next.Vrc6Text, AppSettings{}.Vrc6Text);
        QSettings raw(FreshCopy(sandbox.iniFile()), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("Quavermill"));
        for (const char* key : AllKeys)
            QVERIFY2(raw.contains(QString::fromLatin1(key)), key);
    }

    // A store file the program will not hand to Qt is left exactly as it
    // is: the defaults load, the save writes nothing, and the user is told
    // why, with the file's name.
    void storeLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << "folder"
                                  << "not a regular file";
        QTest::newRow("a FIFO") << "fifo"
                                << "not a regular file";
        QTest::newRow("a link to a FIFO") << "link to fifo"
                                          << "not a regular file";
        QTest::newRow("a dangling link") << "dangling link"
                                         << "leads to no file";
        QTest::newRow("a link loop") << "link loop"
                                     << "leads to no file";
        QTest::newRow("larger than 1 MiB") << "large"
                                           << "larger than 1 MiB";
        QTest::newRow("more than 256 @Variant values") << "variants"
                                                       << "more than 256 @Variant values";
        // Qt would drop at the next save what it cannot read.
        QTest::newRow("random bytes") << "random"
                                      << "not in the INI form";
        QTest::newRow("random bytes in the section") << "random in section"
                                                     << "not in the INI form";
        QTest::newRow("cut off inside a key") << "cut off"
                                              << "not in the INI form";
    }
    void storeLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        ConfigSandbox sandbox;
        QVERIFY(MakeEntry(sandbox.iniFile(), kind));
        const QStringList entries = Entries(sandbox.path());
        const QByteArray before = StateOf(sandbox.iniFile());

        AppSettings settings;
        {
            QSettingsStore store;
            QVERIFY(store.LeftAlone());
            const WindowSettings window = LoadSettings(store, settings);
            VerifyDefaults(settings, window);
            QVERIFY2(store.Problem().contains(sandbox.iniFile()), qPrintable(store.Problem()));
            QVERIFY2(store.Problem().contains(reason), qPrintable(store.Problem()));
            settings.Format = QStringLiteral("not kept");
            SaveSettings(store, settings, window);
        }
        QCOMPARE(StateOf(sandbox.iniFile()), before);
        QCOMPARE(Entries(sandbox.path()), entries);
    }

    // Qt's lock follows links and waits for good on a lock file it cannot
    // take or remove. Such a lock is never handed to Qt: the store reads,
    // the save is skipped and the user is told.
    void lockThatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a dangling link") << "dangling link";
        QTest::newRow("a link loop") << "link loop";
        QTest::newRow("a link to a regular file") << "link to file";
    }
    void lockThatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        ConfigSandbox sandbox;
        const QByteArray stored("[Quavermill]\nFormat=stored\n");
        QVERIFY(WriteFile(sandbox.iniFile(), stored));
        const QString lock = sandbox.iniFile() + QStringLiteral(".lock");
        QVERIFY(MakeEntry(lock, kind));
        const QByteArray lockBefore = StateOf(lock);

        AppSettings settings;
        QSettingsStore store;
        const WindowSettings window = LoadSettings(store, settings);
        QCOMPARE(settings.Format, QStringLiteral("stored"));
        settings.Format = QStringLiteral("not kept");
        QElapsedTimer timer;
        timer.start();
        SaveSettings(store, settings, window);
        qInfo("the save gave up after %.3f ms", double(timer.nsecsElapsed()) / 1e6);
        QVERIFY2(store.Problem().contains(QStringLiteral("Harrowfen.ini.lock")),
                 qPrintable(store.Problem()));
        QCOMPARE(ReadFile(sandbox.iniFile()), stored);
        QCOMPARE(StateOf(lock), lockBefore);
    }

    // A lock another holder keeps: the save gives up instead of waiting
    // for good, and the store stays as it was.
    void lockHeldElsewhere()
    {
        ConfigSandbox sandbox;
        const QByteArray stored("[Quavermill]\nFormat=stored\n");
        QVERIFY(WriteFile(sandbox.iniFile(), stored));
        QLockFile other(sandbox.iniFile() + QStringLiteral(".lock"));
        QVERIFY(other.tryLock(0));

        QSettingsStore store;
        store.Write(QStringLiteral("Format"), QStringLiteral("not kept"));
        QElapsedTimer timer;
        timer.start();
        store.Sync();
        qInfo("the save gave up after %lld ms", timer.elapsed());
        QVERIFY2(store.Problem().contains(QStringLiteral("stayed taken")),
                 qPrintable(store.Problem()));
        QCOMPARE(ReadFile(sandbox.iniFile()), stored);
        other.unlock();
    }

    // A stale lock left in a folder that cannot be written, beside a store
    // file that can: Qt would try to remove the lock for good. Permission
    // bits do not stop root, who runs these tests; a read-only tmpfs with a
    // writable file bound onto the store's name makes the same case for
    // root as well.
    void staleLockInReadOnlyFolder()
    {
        QTemporaryDir dir;
        const QString mount = dir.path() + QStringLiteral("/ro");
        const QString writable = dir.path() + QStringLiteral("/writable.ini");
        const QByteArray stored("[Quavermill]\nFormat=stored\n");
        QVERIFY(QDir().mkdir(mount));
        QVERIFY(WriteFile(writable, stored));
        if (QProcess::execute(QStringLiteral("mount"),
                              {"-t", "tmpfs", "-o", "size=1m", "tmpfs", mount})
            != 0)
            QSKIP("cannot mount a tmpfs here (needs root and mount)");
        const QString ini = mount + QStringLiteral("/Harrowfen.ini");
        struct Unmount {
            QStringList paths;
            ~Unmount()
            {
                for (const QString& path : paths)
                    QProcess::execute(QStringLiteral("umount"), {path});
            }
        } unmount{{mount}};
        QVERIFY(WriteFile(ini, QByteArray()));
        // A lock of a process that is gone, as QLockFile writes it.
        QVERIFY(WriteFile(ini + QStringLiteral(".lock"),
                          "999999999\nchiplore\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", mount}), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"--bind", writable, ini}), 0);
        unmount.paths.prepend(ini);
        QVERIFY(QFileInfo(ini).isWritable());

        QSettingsStore store(ini);
        AppSettings settings;
        const WindowSettings window = LoadSettings(store, settings);
        QCOMPARE(settings.Format, QStringLiteral("stored"));
        settings.Format = QStringLiteral("not kept");
        QElapsedTimer timer;
        timer.start();
        SaveSettings(store, settings, window);
        qInfo("the save gave up after %lld ms", timer.elapsed());
        QVERIFY2(store.Problem().contains(QStringLiteral("Harrowfen.ini.lock")),
                 qPrintable(store.Problem()));
        QCOMPARE(ReadFile(ini), stored);
    }

    // A config folder that cannot be made. Permission bits do not stop root,
    // who runs these tests; a folder below a regular file cannot be made by
    // anyone.
    void configFolderThatCannotBeWritten()
    {
        QTemporaryDir dir;
        const QString blocker = dir.path() + QStringLiteral("/not-a-folder");
        QVERIFY(WriteFile(blocker, "a regular file"));
        StoreFolder folder(blocker + QStringLiteral("/config"));

        AppSettings settings;
        WindowSettings window;
        {
            QSettingsStore store;
            window = LoadSettings(store, settings);
            VerifyDefaults(settings, window);
            SaveSettings(store, settings, window);
            QVERIFY2(store.Problem().contains(QStringLiteral("cannot be made")),
                     qPrintable(store.Problem()));
        }
        QCOMPARE(ReadFile(blocker), QByteArray("a regular file"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"not-a-folder"});
    }

    // Qt's fallback stores (the system folders of $XDG_CONFIG_DIRS) and any
    // file used to find the per-user folder are never opened: a FIFO at any
    // of those names would block the start.
    void onlyTheStoreFileIsOpened()
    {
        ConfigSandbox sandbox;
        QTemporaryDir system;
        QCOMPARE(
            ::mkfifo(
                QFile::encodeName(system.path() + QStringLiteral("/Harrowfen.ini")).constData(),
                0644),
            0);
        for (const char* name : {"Harrowfen-folder-probe.ini", "Trolltech.conf", "QtProject.conf"})
            QCOMPARE(
                ::mkfifo(QFile::encodeName(sandbox.path() + QLatin1Char('/') + QLatin1String(name))
                             .constData(),
                         0644),
                0);
        const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system.path());

        QCOMPARE(QSettingsStore::UserStoreFile(), sandbox.iniFile());
        {
            QSettingsStore store;
            AppSettings settings;
            const WindowSettings window = LoadSettings(store, settings);
            QCOMPARE(settings.Format, AppSettings{}.Format);
            settings.Format = QStringLiteral("kept %T");
            SaveSettings(store, settings, window);
            QVERIFY2(store.Problem().isEmpty(), qPrintable(store.Problem()));
        }
        {
            QSettingsStore store;
            AppSettings loaded;
            LoadSettings(store, loaded);
            QCOMPARE(loaded.Format, QStringLiteral("kept %T"));
        }
        if (oldDirs.isNull())
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS", oldDirs);
    }

    // The maker's other programs keep their own sections in the file, with
    // any Qt value type: a save leaves them as Qt wrote them, byte for byte.
    void otherSectionsSurviveASave()
    {
        ConfigSandbox sandbox;
        QByteArray geometry;  // what saveGeometry() gives: binary bytes of every value
        for (int i = 0; i < 256; ++i)
            geometry += char(255 - i);
        const QVariantMap others = {
            {"Mixer/geometry", geometry},
            {"Mixer/state", QByteArray("\x00\x01\x02 \xff", 5)},
            {"Mixer/rect", QRect(10, 20, 300, 400)},
            {"Mixer/size", QSize(640, 480)},
            {"Mixer/point", QPoint(-5, 7)},
            {"Mixer/list", QVariantList{1, QStringLiteral("two"), 3.5, QVariantList{true}}},
            {"Mixer/map", QVariantMap{{"a", 1}, {"b", QSizeF(1.5, 2.5)}}},
            {"Mixer/when", QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC)},
            {"Mixer/texts", QStringList{"one", "two, three"}},
            {"Mixer/number", 42},
            {"Mixer/text", QStringLiteral("a, b; c = \"d\" @e")},
            {"top level", QStringLiteral("kept")},
            {"Quavermill/Extra", QStringLiteral("extra")},
        };
        {
            QSettings qt(sandbox.iniFile(), QSettings::IniFormat);
            for (auto it = others.constBegin(); it != others.constEnd(); ++it)
                qt.setValue(it.key(), it.value());
        }
        const QByteArray before = ReadFile(sandbox.iniFile());
        {
            QSettingsStore store;
            AppSettings settings;
            const WindowSettings window = LoadSettings(store, settings);
            settings.Format = QStringLiteral("%A - %T");
            SaveSettings(store, settings, window);
            QVERIFY2(store.Problem().isEmpty(), qPrintable(store.Problem()));
        }
        const QByteArray after = ReadFile(sandbox.iniFile());
        QCOMPARE(SectionText(after, "[Mixer]"), SectionText(before, "[Mixer]"));
        QCOMPARE(SectionText(after, "[General]"), SectionText(before, "[General]"));
        QSettings qt(FreshCopy(sandbox.iniFile()), QSettings::IniFormat);
        for (auto it = others.constBegin(); it != others.constEnd(); ++it)
            QVERIFY2(qt.value(it.key()) == it.value(), qPrintable(it.key()));
        QCOMPARE(qt.value(QStringLiteral("Quavermill/Format")).toString(),
                 QStringLiteral("%A - %T"));
    }

    // A key Qt reads but cannot write back as it read it: "Left/" would come
    // back as "Left\", and Qt reads "Left\=1" as a line without "=", after
    // which every start would refuse the file. Its line is kept byte for
    // byte, in the program's section and in another, and every later start
    // reads the user's values.
    void keyQtCannotWriteBack_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("keptLine");
        QTest::newRow("in the program's section")
            << QByteArray("[Quavermill]\nFormat=%A - %T\nLeft/=1\nConfirmRename=True\n")
            << QByteArray("\nLeft/=1\n");
        QTest::newRow("in another section")
            << QByteArray("[Mixer]\nsize/=2\n\n[Quavermill]\nFormat=%A - %T\nConfirmRename=True\n")
            << QByteArray("[Mixer]\nsize/=2\n\n");
    }
    void keyQtCannotWriteBack()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, keptLine);
        ConfigSandbox sandbox;
        QVERIFY(WriteFile(sandbox.iniFile(), content));
        for (int start = 1; start <= 3; ++start) {
            QSettingsStore store;
            QVERIFY2(!store.LeftAlone(), qPrintable(store.Problem()));
            AppSettings settings;
            WindowSettings window = LoadSettings(store, settings);
            QCOMPARE(settings.Format, QStringLiteral("%A - %T"));
            QCOMPARE(settings.ConfirmRename, true);
            if (start > 1)
                QCOMPARE(window.Left, float(start - 1));
            window.Left = float(start);
            SaveSettings(store, settings, window);
            QVERIFY2(store.Problem().isEmpty(), qPrintable(store.Problem()));
            QVERIFY2(ReadFile(sandbox.iniFile()).contains(keptLine),
                     ReadFile(sandbox.iniFile()).constData());
        }
    }

    // A store of exactly 1 MiB, the largest the program reads. A save that
    // keeps it within 1 MiB is made and reads back; one that would grow it
    // past the limit is not made, the user is told, and the next start
    // reads the file as it was.
    void storeAtTheSizeLimit_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("saved");
        QTest::newRow("the same settings") << QStringLiteral("%T") << true;
        QTest::newRow("a shorter format") << QString() << true;
        QTest::newRow("a longer format") << QStringLiteral("%A - %T") << false;
    }
    void storeAtTheSizeLimit()
    {
        QFETCH(QString, format);
        QFETCH(bool, saved);
        ConfigSandbox sandbox;
        AppSettings settings;
        settings.Format = QStringLiteral("%T");
        WindowSettings window;
        {
            QSettingsStore store;
            SaveSettings(store, settings, window);
            QVERIFY2(store.Problem().isEmpty(), qPrintable(store.Problem()));
        }
        // Another program's section fills the file to 1 MiB exactly.
        QByteArray full = ReadFile(sandbox.iniFile()) + "\n[Other]\nfill=";
        full += QByteArray(QSettingsStore::MaxFileSize - full.size() - 1, 'x') + "\n";
        QCOMPARE(full.size(), QSettingsStore::MaxFileSize);
        QVERIFY(WriteFile(sandbox.iniFile(), full));

        {
            QSettingsStore store;
            QVERIFY2(!store.LeftAlone(), qPrintable(store.Problem()));
            AppSettings loaded;
            window = LoadSettings(store, loaded);
            QCOMPARE(loaded.Format, QStringLiteral("%T"));
            loaded.Format = format;
            SaveSettings(store, loaded, window);
            if (saved) {
                QVERIFY2(store.Problem().isEmpty(), qPrintable(store.Problem()));
            } else {
                QVERIFY2(store.Problem().contains(sandbox.iniFile()), qPrintable(store.Problem()));
                QVERIFY2(store.Problem().contains(QStringLiteral("larger than 1 MiB")),
                         qPrintable(store.Problem()));
            }
        }
        const QByteArray after = ReadFile(sandbox.iniFile());
        QVERIFY(after.size() <= QSettingsStore::MaxFileSize);
        if (!saved)
            QCOMPARE(after, full);
        QSettingsStore store;
        QVERIFY2(!store.LeftAlone(), qPrintable(store.Problem()));
        AppSettings next;
        LoadSettings(store, next);
        QCOMPARE(next.Format, saved ? format : QStringLiteral("%T"));
    }

    // Hand-written sections of other programs, with comments, spacing and
    // values Qt would write otherwise, keep every byte through a save.
    void otherSectionsKeepTheirBytes()
    {
        ConfigSandbox sandbox;
        const QByteArray others("; written by hand\n[Mixer]\nvolume = 7 ; loud\n"
                                "empty=@Invalid()\nlist = a , b\n\n");
        QVERIFY(WriteFile(sandbox.iniFile(), others + "[Quavermill]\nFormat=%A\n"));
        {
            QSettingsStore store;
            AppSettings settings;
            const WindowSettings window = LoadSettings(store, settings);
            QCOMPARE(settings.Format, QStringLiteral("%A"));
            settings.Format = QStringLiteral("%T");
            SaveSettings(store, settings, window);
            QVERIFY2(store.Problem().isEmpty(), qPrintable(store.Problem()));
        }
        const QByteArray after = ReadFile(sandbox.iniFile());
        QVERIFY2(after.startsWith(others + "[Quavermill]\n"), after.constData());
        QVERIFY2(after.contains("\nFormat=%T\n"), after.constData());
    }

    // A file of keys without a section whose last line opens a quote it
    // never closes: Qt would read a section added at the end as part of
    // that value, and one added before the line would take the line in. The
    // save is not made, the user is told why, and the file keeps every byte.
    void saveThatWouldNotReadBack()
    {
        ConfigSandbox sandbox;
        const QByteArray content("volume=7\nnote=\"open\n");
        QVERIFY(WriteFile(sandbox.iniFile(), content));
        QSettingsStore store;
        QVERIFY2(!store.LeftAlone(), qPrintable(store.Problem()));
        AppSettings settings;
        const WindowSettings window = LoadSettings(store, settings);
        SaveSettings(store, settings, window);
        QVERIFY2(store.Problem().contains(sandbox.iniFile()), qPrintable(store.Problem()));
        QVERIFY2(store.Problem().contains(QStringLiteral("would not read back")),
                 qPrintable(store.Problem()));
        QCOMPARE(ReadFile(sandbox.iniFile()), content);
    }

    // Qt drops a byte order mark at the start of a value, so a format that
    // begins with one would not read back; every key after it in the save
    // reads back well, which must not hide the one that did not.
    void mismatchBeforeKeysThatReadBack()
    {
        ConfigSandbox sandbox;
        const QByteArray content("[Quavermill]\nFormat=%A\n");
        QVERIFY(WriteFile(sandbox.iniFile(), content));
        QSettingsStore store;
        AppSettings settings;
        const WindowSettings window = LoadSettings(store, settings);
        settings.Format = QStringLiteral("\uFEFF%T");
        SaveSettings(store, settings, window);
        QVERIFY2(store.Problem().contains(QStringLiteral("would not read back")),
                 qPrintable(store.Problem()));
        QCOMPARE(ReadFile(sandbox.iniFile()), content);
    }

    void twoProcessesSavingAtOnce()
    {
        ConfigSandbox sandbox;
        QTemporaryDir dirs;
        const QString goFile = dirs.path() + QStringLiteral("/go");
        const int rounds = 150;
        QList<QProcess*> writers;
        QStringList lastDirs;
        for (int writer = 1; writer <= 2; ++writer) {
            const QString lastDir = dirs.path() + QStringLiteral("/writer%1").arg(writer);
            QVERIFY(QDir().mkdir(lastDir));
            lastDirs.append(QDir(lastDir).canonicalPath());
            auto* process = new QProcess(this);
            process->setProcessChannelMode(QProcess::ForwardedChannels);
            process->setWorkingDirectory(lastDir);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox.path());
            process->setProcessEnvironment(env);
            process->start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--writer"), QString::number(writer),
                            QString::number(rounds), goFile});
            writers.append(process);
            QVERIFY(process->waitForStarted(-1));
        }
        QVERIFY(WriteFile(goFile, "go"));

        // While they write, every state of the file that can be seen is one
        // writer's round, whole.
        auto problemWith = [&](const QByteArray& bytes) -> QString {
            const QMap<QString, QString> keys = PlainSection(bytes);
            const QString format = keys.value(QStringLiteral("Format"));
            const int writer = format.mid(1, 1).toInt();
            const int round = format.mid(3, format.indexOf(QLatin1Char(' ')) - 3).toInt();
            if (writer != 1 && writer != 2)
                return QStringLiteral("no writer's format: ") + QString::fromUtf8(bytes);
            if (keys != WriterFile(writer, round, lastDirs[writer - 1]))
                return QStringLiteral("not one writer's round %1 %2: ").arg(writer).arg(round)
                       + QString::fromUtf8(bytes);
            return QString();
        };
        int seen = 0;
        while (writers[0]->state() != QProcess::NotRunning
               || writers[1]->state() != QProcess::NotRunning) {
            const QByteArray bytes = ReadFile(sandbox.iniFile());
            if (!bytes.isEmpty()) {
                const QString problem = problemWith(bytes);
                QVERIFY2(problem.isEmpty(), qPrintable(problem));
                ++seen;
            }
            for (QProcess* process : writers)
                process->waitForFinished(2);
        }
        for (QProcess* process : writers) {
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(process->exitCode(), 0);
        }
        qInfo("saw the store %d times while it was being written", seen);

        // Afterwards: it parses, and all 20 keys come from one writer's last round.
        const QByteArray bytes = ReadFile(sandbox.iniFile());
        const QString problem = problemWith(bytes);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QMap<QString, QString> keys = PlainSection(bytes);
        const int writer = keys.value(QStringLiteral("Format")).mid(1, 1).toInt();
        QCOMPARE(keys, WriterFile(writer, rounds - 1, lastDirs[writer - 1]));
        AppSettings loaded;
        QSettingsStore store;
        const WindowSettings window = LoadSettings(store, loaded);
        QCOMPARE(loaded.Format, WriterValues(writer, rounds - 1).settings.Format);
        QCOMPARE(window.Left, WriterValues(writer, rounds - 1).window.Left);
        // Nothing is left of the writers' locks and temporary files.
        QCOMPARE(
            QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"Harrowfen.ini"});
    }
};

// Qt's reader reserves room for as many entries as a stored list claims:
// 48 GB for "a list claiming 2^31 entries". The room is never touched, and
// where the system will not give it Qt's reader gets nothing back and carries
// on. Built with AddressSanitizer, whose allocator would abort instead, the
// allocator gives nothing for a request of 2 GB or more, as the system does.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=2048";
}

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return RunWriter(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt(),
                         QString::fromLocal8Bit(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestSettingsRobust test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsrobust.moc"
