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
#include "support/mounts.h"
#include "support/testsupport.h"

#include <QFile>
#include <QMimeData>
#include <QtTest>

#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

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
