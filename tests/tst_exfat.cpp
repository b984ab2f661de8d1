// Renames and header writes on a real exFAT file system mounted through FUSE
// (exfat-fuse), as a flash cartridge's SD card is: no no-replace rename
// (renameat2 answers EINVAL), no hard links (link answers EPERM), letter case
// ignored, and each spelling of a name reporting an inode of its own. Needs
// root, /dev/fuse, a free loop device and the exFAT tools; skips, saying
// which is missing, where any of them is not there.

#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "filelist/renamer.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"
#include "settings/appsettings.h"
#include "support/chunkwriter.h"
#include "support/testsupport.h"

#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// A 16 MiB exFAT image on a loop device, mounted through FUSE for the
// lifetime of the object. Whatever was set up is taken down again in the
// destructor, in reverse order, also when a test fails half way.
class ExfatMount {
public:
    ExfatMount()
    {
        if (::geteuid() != 0) {
            m_skipReason = QStringLiteral("mounting needs root");
            return;
        }
        if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
            m_skipReason = QStringLiteral("no /dev/fuse");
            return;
        }
        for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup", "umount"}) {
            if (Tool(tool).isEmpty()) {
                m_skipReason =
                    QStringLiteral("%1 is not installed (packages exfatprogs, exfat-fuse)")
                        .arg(QLatin1String(tool));
                return;
            }
        }
        if (!m_dir.isValid()) {
            m_skipReason = QStringLiteral("no temporary folder");
            return;
        }
        const QString image = m_dir.filePath(QStringLiteral("card.img"));
        const QString mountPoint = m_dir.filePath(QStringLiteral("card"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(16 << 20)) {
            m_skipReason = QStringLiteral("cannot make the image file");
            return;
        }
        file.close();
        QString output;
        if (!Run("mkfs.exfat", {image}, &output)) {
            m_skipReason = QStringLiteral("mkfs.exfat failed: ") + output;
            return;
        }
        if (!Run("losetup", {QStringLiteral("-f"), QStringLiteral("--show"), image}, &output)) {
            m_skipReason = QStringLiteral("no loop device: ") + output;
            return;
        }
        m_device = output.trimmed();
        if (!QDir().mkdir(mountPoint)
            || !Run("mount.exfat-fuse", {m_device, mountPoint}, &output)) {
            m_skipReason = QStringLiteral("FUSE cannot mount here: ") + output;
            return;
        }
        m_mountPoint = mountPoint;
    }

    ~ExfatMount()
    {
        if (!m_mountPoint.isEmpty() && !Run("umount", {m_mountPoint}, nullptr))
            Run("umount", {QStringLiteral("-l"), m_mountPoint}, nullptr);
        if (!m_device.isEmpty())
            Run("losetup", {QStringLiteral("-d"), m_device}, nullptr);
    }

    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    bool mounted() const { return !m_mountPoint.isEmpty(); }
    QString skipReason() const { return m_skipReason; }
    // The mounted folder, with a trailing separator.
    QByteArray folder() const { return QFile::encodeName(m_mountPoint) + '/'; }

private:
    static QString Tool(const char* name)
    {
        return QStandardPaths::findExecutable(QLatin1String(name),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                               QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    }

    static bool Run(const char* tool, const QStringList& arguments, QString* output)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(Tool(tool), arguments);
        const bool ran = process.waitForFinished(60000);
        if (output)
            *output = QString::fromLocal8Bit(process.readAll());
        return ran && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_device;
    QString m_mountPoint;
    QString m_skipReason;
};

NsfFields Titled(const QByteArray& title)
{
    NsfFields fields;
    fields.title = title;
    return fields;
}

QString NameInUseText(const QString& name, const QString& newName)
{
    return QStringLiteral("The file '%1' could not be renamed to '%2'.\n\nThe filename is already "
                          "in use, skipping...")
        .arg(name, newName);
}

struct Batch {
    Batch() { settings.Format = QStringLiteral("%T"); }

    void Add(const QByteArray& path) { DropFileAt(list, path); }
    void Rename() { RenameFiles(list, settings, prompter, host, RealFileSystem()); }

    AppSettings settings;
    TestListHost host;
    ScriptedPrompter prompter;
    FileList list{settings, host, prompter, RealFileSystem()};
};

}  // namespace

class TestExfat : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ExfatMount> m_card;

private slots:
    void init()
    {
        m_card = std::make_unique<ExfatMount>();
        if (!m_card->mounted())
            QSKIP(qPrintable(m_card->skipReason()));
    }
    void cleanup() { m_card.reset(); }

    void plainRename()
    {
        const QByteArray bytes = MakeNsf(Titled("Moon"));
        QVERIFY(WriteFileAt(m_card->folder() + "track01.nsf", bytes));
        Batch batch;
        batch.Add(m_card->folder() + "track01.nsf");
        batch.Rename();
        QVERIFY2(batch.prompter.messages.isEmpty(),
                 qPrintable(batch.prompter.messages.value(0).text));
        QCOMPARE(batch.list.Count(), 0);
        QCOMPARE(EntryNames(m_card->folder()), QList<QByteArray>{"Moon.nsf"});
        QCOMPARE(ReadFileAt(m_card->folder() + "Moon.nsf"), bytes);
    }

    void caseOnlyRename()
    {
        const QByteArray bytes = MakeNsf(Titled("Mega"));
        QVERIFY(WriteFileAt(m_card->folder() + "mega.nsf", bytes));
        Batch batch;
        batch.Add(m_card->folder() + "mega.nsf");
        batch.Rename();
        QVERIFY2(batch.prompter.messages.isEmpty(),
                 qPrintable(batch.prompter.messages.value(0).text));
        QCOMPARE(EntryNames(m_card->folder()), QList<QByteArray>{"Mega.nsf"});
        QCOMPARE(ReadFileAt(m_card->folder() + "Mega.nsf"), bytes);
    }

    // The name is in use, in the same letter case or in another one: the
    // file keeps its name and no byte of either file changes.
    void takenName_data()
    {
        QTest::addColumn<QByteArray>("taken");
        QTest::newRow("same letter case") << QByteArray("Taken.nsf");
        QTest::newRow("other letter case") << QByteArray("TAKEN.NSF");
    }
    void takenName()
    {
        QFETCH(QByteArray, taken);
        const QByteArray mine = MakeNsf(Titled("Taken"));
        const QByteArray theirs = MakeNsf(Titled("Something else"));
        QVERIFY(WriteFileAt(m_card->folder() + "a.nsf", mine));
        QVERIFY(WriteFileAt(m_card->folder() + taken, theirs));
        Batch batch;
        batch.Add(m_card->folder() + "a.nsf");
        batch.Rename();
        QCOMPARE(batch.prompter.messages.size(), 1);
        QCOMPARE(batch.prompter.messages[0].text,
                 NameInUseText(QStringLiteral("a.nsf"), QStringLiteral("Taken.nsf")));
        QCOMPARE(batch.list.Count(), 1);
        QCOMPARE(EntryNames(m_card->folder()), (QList<QByteArray>{taken, "a.nsf"}));
        QCOMPARE(ReadFileAt(m_card->folder() + "a.nsf"), mine);
        QCOMPARE(ReadFileAt(m_card->folder() + taken), theirs);

        // Asked directly, the file system layer refuses too, and leaves no
        // placeholder behind.
        QCOMPARE(
            RealFileSystem().RenameFile(m_card->folder() + "a.nsf", m_card->folder() + "Taken.nsf"),
            FsError::Exists);
        QCOMPARE(EntryNames(m_card->folder()), (QList<QByteArray>{taken, "a.nsf"}));
        QCOMPARE(ReadFileAt(m_card->folder() + taken), theirs);
    }

    // A rename that fails after the target was reserved takes the
    // placeholder away again.
    void failedRenameLeavesNoPlaceholder()
    {
        QCOMPARE(RealFileSystem().RenameEntry(m_card->folder() + "gone.nsf",
                                              m_card->folder() + "new.nsf"),
                 FsError::NotFound);
        QCOMPARE(EntryNames(m_card->folder()), QList<QByteArray>{});
    }

    // The header writer writes only through the name as stored.
    void headerWriteNeedsTheStoredName()
    {
        const QByteArray bytes = MakeNsf(Titled("Old"));
        QVERIFY(WriteFileAt(m_card->folder() + "song.nsf", bytes));
        QCOMPARE(RealFileSystem().FindOrdinaryFile(m_card->folder() + "SONG.NSF").name,
                 QByteArray("song.nsf"));

        NsfHeader header;
        header.FilePath = m_card->folder() + "SONG.NSF";
        header.Title = QStringLiteral("New");
        QVERIFY(!WriteHeader(header));
        QCOMPARE(ReadFileAt(m_card->folder() + "song.nsf"), bytes);

        header.FilePath = m_card->folder() + "song.nsf";
        QVERIFY(WriteHeader(header));
        QCOMPARE(ReadFileAt(m_card->folder() + "song.nsf").mid(14, 32), Field("New"));
    }

    // A chunked file is saved through a new copy renamed over it, on a
    // file system without modes or owners, and nothing is left beside it.
    void chunkedFileSavedByReplacement()
    {
        const QByteArray path = m_card->folder() + "tune.nsfe";
        QVERIFY(WriteFileAt(path, MakeNsfeWith(2, {ChunkBytes("tlbl", NulTexts({"a", "b"}))})));
        MetadataEdit edit;
        edit.tracks.append({2, QStringLiteral("Second"), {}, {}, {}});
        QString reason;
        QVERIFY2(WriteMetadata(path, edit, RealFileSystem(), &reason), qPrintable(reason));
        QCOMPARE(ReadMetadata(path, RealFileSystem()).Track(2)->title.text,
                 QStringLiteral("Second"));
        QCOMPARE(EntryNames(m_card->folder()), QList<QByteArray>({"tune.nsfe"}));
    }
};

QTEST_GUILESS_MAIN(TestExfat)
#include "tst_exfat.moc"
