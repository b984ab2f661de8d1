// A damaged settings store never keeps the program from starting or from
// ending: whatever the store file holds or is, loading gives the defaults for
// what does not read, never crashes and never blocks, and saving afterwards
// either writes a whole store or nothing. Two processes saving at once leave
// a store that one of them wrote whole.
//
// Run with "--writer <n> <rounds> <go-file>" this program is one of the two
// writers of the concurrency test.

#include "settings/appsettings.h"
#include "settings/settingsstore.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

const char* const AllKeys[] = {"Format", "ConfirmRename", "Left", "Top", "Width", "Height",
                               "Columns", "WindowState", "LastDir", "VRCVI", "VRCVII", "FDS",
                               "MMC5", "NAMCO", "SUNSOFT", "UNKNOWN_ARTIST", "UNKNOWN_TITLE",
                               "UNKNOWN COPYRIGHT"};

void VerifyDefaults(const AppSettings& settings, const WindowSettings& window)
{
    const AppSettings defaults;
    QCOMPARE(settings.Format, defaults.Format);
    QCOMPARE(settings.ConfirmRename, defaults.ConfirmRename);
    QCOMPARE(settings.Vrc6Text, defaults.Vrc6Text);
    QCOMPARE(settings.Vrc7Text, defaults.Vrc7Text);
    QCOMPARE(settings.FdsText, defaults.FdsText);
    QCOMPARE(settings.Mmc5Text, defaults.Mmc5Text);
    QCOMPARE(settings.Namco106Text, defaults.Namco106Text);
    QCOMPARE(settings.SunsoftText, defaults.SunsoftText);
    QCOMPARE(settings.UnknownArtist, defaults.UnknownArtist);
    QCOMPARE(settings.UnknownTitle, defaults.UnknownTitle);
    QCOMPARE(settings.UnknownCopyright, defaults.UnknownCopyright);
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
    payload += "\\0\\0\\0\\n\\0\\0\\0\\x2\\0h";   // the text "h"
    return "@Variant(" + payload + ")";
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
    QString* texts[] = {&set.settings.Vrc6Text,      &set.settings.Vrc7Text,     &set.settings.FdsText,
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
            {"UNKNOWN COPYRIGHT", set.settings.UnknownCopyright}};
}

// The writer process: waits for the go file, then saves its set `rounds`
// times through the real per-user store, as a program closing would.
int RunWriter(int writer, int rounds, const QString& goFile)
{
    while (!QFileInfo::exists(goFile))
        QThread::usleep(200);
    for (int round = 0; round < rounds; ++round) {
        const WriterSet set = WriterValues(writer, round);
        QSettingsStore store;
        SaveSettings(store, set.settings, set.window);
    }
    return 0;
}

// Points the per-user store at a folder of the test's choosing.
class StoreFolder {
public:
    explicit StoreFolder(const QString& folder)
    {
        m_old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }
    ~StoreFolder() { qputenv("XDG_CONFIG_HOME", m_old); }

private:
    QByteArray m_old;
};

}  // namespace

class TestSettingsRobust : public QObject {
    Q_OBJECT

    QString m_startDir;

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(m_startDir); }

    void damagedStoreFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("random bytes") << RandomBytes(1, 4096);
        QTest::newRow("random bytes in the section")
            << "[Quavermill]\n" + RandomBytes(2, 4096).replace('[', '(');
        QTest::newRow("cut off inside a key") << QByteArray("[Quavermill]\nForm");
        QTest::newRow("every value a typed value")
            << QByteArray("[Quavermill]\nFormat=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x4\\0h\\0i)\n"
                          "ConfirmRename=@Variant(\\0\\0\\0\\x1\\x1)\nLeft=@Size(1 2)\nTop=@Rect(1 2 3 4)\n"
                          "Width=@Point(1 2)\nHeight=@Invalid()\nColumns=@DateTime(\\0)\n"
                          "WindowState=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x2)\nVRCVI=@Invalid()\n");
        // Qt's own reader would reserve room for 2^31 - 1 list entries...
        QTest::newRow("a list of 2^31 entries")
            << QByteArray("[Quavermill]\nFormat=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n");
        // ... and recurse once per level here, until the stack runs out.
        QTest::newRow("lists nested 30000 deep") << "[Quavermill]\nFormat=" + NestedVariant(30000) + "\n";
        QTest::newRow("larger than any settings file")
            << "[Quavermill]\nFormat=big\n" + QByteArray(2 << 20, 'x') + "\nVRCVI=big\n";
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
            window = LoadSettings(store, settings);
            VerifyDefaults(settings, window);
            settings.Format = QStringLiteral("saved %T");
            window.Left = 1234;
            SaveSettings(store, settings, window);
        }
        // The save replaced the damage with a whole store.
        AppSettings next;
        QSettingsStore store(FreshCopy(sandbox.iniFile()));
        const WindowSettings nextWindow = LoadSettings(store, next);
        QCOMPARE(next.Format, QStringLiteral("saved %T"));
        QCOMPARE(nextWindow.Left, 1234.f);
        QCOMPARE(next.Vrc6Text, AppSettings{}.Vrc6Text);
        // Safe for Qt's own reader now: the file holds texts only.
        QSettings raw(FreshCopy(sandbox.iniFile()), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("Quavermill"));
        for (const char* key : AllKeys)
            QVERIFY2(raw.contains(QString::fromLatin1(key)), key);
    }

    // Store files Qt would block on for good, or cannot use: never opened.
    void storeFileThatIsNoFile_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("a folder") << false;
        QTest::newRow("a FIFO") << true;
    }
    void storeFileThatIsNoFile()
    {
        QFETCH(bool, fifo);
        ConfigSandbox sandbox;
        const QByteArray name = QFile::encodeName(sandbox.iniFile());
        QCOMPARE(fifo ? ::mkfifo(name.constData(), 0644) : ::mkdir(name.constData(), 0755), 0);

        AppSettings settings;
        QSettingsStore store;
        const WindowSettings window = LoadSettings(store, settings);
        VerifyDefaults(settings, window);
        settings.Format = QStringLiteral("not kept");
        SaveSettings(store, settings, window);

        const QFileInfo info(sandbox.iniFile());
        QVERIFY(fifo ? !info.isFile() && !info.isDir() : info.isDir());
        QCOMPARE(QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"Harrowfen.ini"});
    }

    // A lock file Qt would wait on for good: the store reads, but keeps
    // nothing.
    void lockFileThatIsNoFile_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("a folder") << false;
        QTest::newRow("a FIFO") << true;
    }
    void lockFileThatIsNoFile()
    {
        QFETCH(bool, fifo);
        ConfigSandbox sandbox;
        const QByteArray stored("[Quavermill]\nFormat=stored\n");
        QVERIFY(WriteFile(sandbox.iniFile(), stored));
        const QByteArray lock = QFile::encodeName(sandbox.iniFile() + QStringLiteral(".lock"));
        QCOMPARE(fifo ? ::mkfifo(lock.constData(), 0644) : ::mkdir(lock.constData(), 0755), 0);

        AppSettings settings;
        {
            QSettingsStore store;
            const WindowSettings window = LoadSettings(store, settings);
            QCOMPARE(settings.Format, QStringLiteral("stored"));
            settings.Format = QStringLiteral("not kept");
            SaveSettings(store, settings, window);
        }
        QCOMPARE(ReadFile(sandbox.iniFile()), stored);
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
        }
        QCOMPARE(ReadFile(blocker), QByteArray("a regular file"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"not-a-folder"});
    }

    // The store file stays one Qt's IniFormat reads and writes the same way:
    // texts written by either read back unchanged through the other.
    void textsAgreeWithQtIniFormat()
    {
        const QList<QChar> alphabet = {u' ',  u'\t', u'"',  u'\\', u',',  u';',    u'=',    u'@',
                                       u'%',  u'#',  u'[',  u']',  u'\n', u'\r',   u'\0',   QChar(1),
                                       u'a',  u'F',  u'1',  u'x',  u'é',  u'日',   QChar(0xFEFF), QChar(0xFFFD),
                                       QChar(0x7F), u'(', u')', u'\''};
        QRandomGenerator random(7);
        QStringList texts = {QString(), QStringLiteral("@"), QStringLiteral("@@"), QStringLiteral("@Invalid()"),
                             QStringLiteral("@String(x)"), QStringLiteral("\\x41"), QStringLiteral(" ; ")};
        for (int i = 0; i < 300; ++i) {
            QString text;
            const int length = int(random.bounded(12));
            for (int j = 0; j < length; ++j)
                text += alphabet[random.bounded(int(alphabet.size()))];
            if (random.bounded(4) == 0)
                text += QString::fromUcs4(U"\U0001F3B5");
            texts.append(text);
        }

        ConfigSandbox sandbox;
        const QString key = QStringLiteral("Quavermill/VRCVI");
        for (const QString& text : texts) {
            // Qt writes, this store reads. (Qt writes a byte order mark as
            // it is and then reads it as nothing, so such texts do not come
            // back through Qt alone either.)
            if (!text.contains(QChar(0xFEFF))) {
                QFile::remove(sandbox.iniFile());
                QSettings(sandbox.iniFile(), QSettings::IniFormat).setValue(key, text);
                QCOMPARE(QSettingsStore(FreshCopy(sandbox.iniFile())).Read(QStringLiteral("VRCVI"), QStringLiteral("absent")),
                         text);
            }
            // This store writes, Qt reads.
            QFile::remove(sandbox.iniFile());
            QSettingsStore(sandbox.iniFile()).Write(QStringLiteral("VRCVI"), text);
            QCOMPARE(QSettings(FreshCopy(sandbox.iniFile()), QSettings::IniFormat).value(key).toString(), text);
        }
    }

    // Sections and keys that are not the program's own survive its save.
    void otherKeysSurviveASave()
    {
        ConfigSandbox sandbox;
        {
            QSettings qt(sandbox.iniFile(), QSettings::IniFormat);
            qt.setValue(QStringLiteral("top level"), QStringLiteral("kept"));
            qt.setValue(QStringLiteral("Other/text"), QStringLiteral("a, b; c"));
            qt.setValue(QStringLiteral("Other/list"), QStringList{"one", "two"});
            qt.setValue(QStringLiteral("General/odd"), QStringLiteral("@at"));
            qt.setValue(QStringLiteral("Quavermill/Extra"), QStringLiteral("extra"));
        }
        {
            QSettingsStore store;
            AppSettings settings;
            SaveSettings(store, settings, LoadSettings(store, settings));
        }
        QSettings qt(FreshCopy(sandbox.iniFile()), QSettings::IniFormat);
        QCOMPARE(qt.value(QStringLiteral("top level")).toString(), QStringLiteral("kept"));
        QCOMPARE(qt.value(QStringLiteral("Other/text")).toString(), QStringLiteral("a, b; c"));
        QCOMPARE(qt.value(QStringLiteral("Other/list")).toStringList(), (QStringList{"one", "two"}));
        QCOMPARE(qt.value(QStringLiteral("General/odd")).toString(), QStringLiteral("@at"));
        QCOMPARE(qt.value(QStringLiteral("Quavermill/Extra")).toString(), QStringLiteral("extra"));
        QCOMPARE(qt.value(QStringLiteral("Quavermill/Format")).toString(), QStringLiteral("%T %F.nsf"));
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
                           {QStringLiteral("--writer"), QString::number(writer), QString::number(rounds), goFile});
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
                return QStringLiteral("not one writer's round %1 %2: ").arg(writer).arg(round) + QString::fromUtf8(bytes);
            return QString();
        };
        int seen = 0;
        while (writers[0]->state() != QProcess::NotRunning || writers[1]->state() != QProcess::NotRunning) {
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

        // Afterwards: it parses, and all 18 keys come from one writer's last round.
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
        QCOMPARE(QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"Harrowfen.ini"});
    }
};

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return RunWriter(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt(), QString::fromLocal8Bit(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestSettingsRobust test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsrobust.moc"
