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
#include "rename/journal.h"
#include "rename/undo.h"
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

QString NameInUseText(const QString& name, const QString& newName)
{
    return QStringLiteral("The file '%1' could not be renamed to '%2'.\n\nThe filename is already "
                          "in use, skipping...")
        .arg(name, newName);
}

struct Batch {
    Batch() { settings.Format = QStringLiteral("%T"); }

    void Add(const QByteArray& path) { DropFileAt(jobs, list, path); }
    void Rename(RenameJournal* journal = nullptr)
    {
        RenameOptions options;
        options.journal = journal;
        jobs.RenameFiles(list, settings, prompter, RealFileSystem(), options);
    }

    AppSettings settings;
    TestListJobs jobs;
    ScriptedPrompter prompter;
    FileList list{settings, RealFileSystem()};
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

    // The card taken out and put back gives every file a new inode number:
    // undo knows each file again by its size, time and header bytes.
    void undoAfterTheCardWasPutBack()
    {
        QTemporaryDir state;
        RenameJournal journal(QFile::encodeName(state.path()) + "/chiplore/renames.journal");
        Batch batch;
        QList<QByteArray> names;
        for (const char* title : {"Moon", "Sun", "Star"}) {
            const QByteArray name = QByteArray(title).toLower() + ".nsf";
            QVERIFY(WriteFileAt(m_card->folder() + name, MakeNsf(Titled(title))));
            batch.Add(m_card->folder() + name);
            names.append(name);
        }
        batch.Rename(&journal);
        QCOMPARE(EntryNames(m_card->folder()),
                 (QList<QByteArray>{"Moon.nsf", "Star.nsf", "Sun.nsf"}));
        EntryIdentity before, after;
        QVERIFY(RealFileSystem().EntryId(m_card->folder() + "Moon.nsf", before, true));
        QVERIFY(m_card->Remount());
        // FUSE numbers files in the order they are first looked up after the
        // mount; another order gives them other numbers.
        QVERIFY(WriteFileAt(m_card->folder() + "first.txt", "looked up first"));
        for (const char* name : {"Sun.nsf", "Star.nsf"})
            QVERIFY(RealFileSystem().EntryId(m_card->folder() + name, after, true));
        QVERIFY(RealFileSystem().EntryId(m_card->folder() + "Moon.nsf", after, true));
        QVERIFY(!after.IsSameFile(before));
        names.append("first.txt");

        UndoPlan plan = PlanUndo(journal.Path(), RealFileSystem());
        QCOMPARE(plan.RestoreCount(), 3);
        QCOMPARE(ExecuteUndo(plan, RealFileSystem()).restored.size(), 3);
        std::sort(names.begin(), names.end());
        QCOMPARE(EntryNames(m_card->folder()), names);
        QVERIFY(PlanUndo(journal.Path(), RealFileSystem()).IsEmpty());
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
