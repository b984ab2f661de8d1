#include "common/filesystem.h"
#include "common/jobprogress.h"
#include "filelist/filelist.h"
#include "filelist/renamer.h"
#include "settings/appsettings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

NsfFields Tune(const QByteArray& title, const QByteArray& artist = "Artist")
{
    NsfFields fields;
    fields.title = title;
    fields.artist = artist;
    return fields;
}

// The real file system, slow to open a file once told to be: each item of
// an operation then takes a turn of the event loop after it.
class SlowOpen final : public FileSystem {
public:
    std::unique_ptr<FileHandle> Open(const QByteArray& path, Access access, FsError* error) override
    {
        if (slow)
            QTest::qSleep(int(PacedSteps::PaceMs) + 1);
        return FileSystem::Open(path, access, error);
    }
    bool slow = false;
};

struct Fixture {
    explicit Fixture(FileSystem& fs = RealFileSystem()) : list(settings, fs) {}

    void Drop(const QStringList& paths) { DropFiles(jobs, list, paths); }
    QStringList Paths() const
    {
        QStringList paths;
        for (int i = 0; i < list.Count(); ++i)
            paths.append(list.PathAt(i));
        return paths;
    }
    // The next operation is stopped in its first event-loop turn, which
    // comes right after its first item.
    void StopAtFirstTurn()
    {
        jobs.stop = false;
        jobs.onTurn = [this] { jobs.stop = true; };
    }

    AppSettings settings;
    TestListJobs jobs;
    ScriptedPrompter prompter;
    FileList list;
};

}  // namespace

// Stop as the core sees it: the job's progress says "stop" after a step
// and the operation ends before its next item. The first item always gets a
// turn, so a stop there ends each operation after exactly one item.
class TestStop : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    QStringList m_files;

    QString at(const QString& name) const { return m_dir->path() + QLatin1Char('/') + name; }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        m_files.clear();
        for (int i = 0; i < 6; ++i)
            m_files.append(MakeNsfFile(m_dir->path(), QStringLiteral("f%1.nsf").arg(i),
                                       Tune("Tune " + QByteArray::number(i))));
    }
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void stoppedDropKeepsWhatItAdded()
    {
        Fixture f;
        f.StopAtFirstTurn();
        f.Drop(m_files);
        QCOMPARE(f.Paths(), m_files.mid(0, 1));
        QCOMPARE(f.jobs.status(), QStringLiteral("Showing 1 file(s)"));
        QCOMPARE(f.jobs.mainWindowEnabled, QList<bool>({false, true}));
        QCOMPARE(f.jobs.progress, (QList<QPair<qsizetype, qsizetype>>{{6, 1}}));
        QCOMPARE(f.jobs.progressEnds, 1);
        // The next drop starts afresh and adds the rest.
        f.jobs.onTurn = nullptr;
        f.jobs.stop = false;
        f.Drop(m_files);
        QCOMPARE(f.Paths(), m_files);
    }

    void stoppedAddKeepsWhatItAdded()
    {
        Fixture f;
        f.StopAtFirstTurn();
        f.jobs.AddFiles(f.list, m_files);
        QCOMPARE(f.Paths(), m_files.mid(0, 1));
        QCOMPARE(f.jobs.status(), QStringLiteral("Showing 1 files"));
        QCOMPARE(f.jobs.progressEnds, 1);
    }

    void stoppedRefreshKeepsTheRowsNotReached()
    {
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        f.Drop(m_files);
        const QString old = f.list.PreviewAt(3);
        // The first file no longer reads, the fifth neither; the stop comes
        // after the first row, which goes.
        QFile::remove(m_files[0]);
        QFile::remove(m_files[4]);
        f.settings.Format = QStringLiteral("%A %T");
        f.StopAtFirstTurn();
        f.jobs.toolbarAndListEnabled.clear();
        f.jobs.RefreshPreviews(f.list);
        QCOMPARE(f.Paths(), m_files.mid(1));
        // Rows not reached keep their previews of before, the deleted one too.
        for (int row = 0; row < f.list.Count(); ++row)
            QCOMPARE(f.list.PreviewAt(row), QStringLiteral("Tune %1.nsf").arg(row + 1));
        QCOMPARE(f.list.PreviewAt(2), old);
        QCOMPARE(f.jobs.status(), QStringLiteral("Showing 5 files"));
        QCOMPARE(f.jobs.toolbarAndListEnabled, QList<bool>({false, true}));

        // A refresh run to its end rebuilds all and drops the other one.
        f.jobs.onTurn = nullptr;
        f.jobs.stop = false;
        f.jobs.RefreshPreviews(f.list);
        QCOMPARE(f.Paths(), QStringList({m_files[1], m_files[2], m_files[3], m_files[5]}));
        QCOMPARE(f.list.PreviewAt(3), QStringLiteral("Artist Tune 5.nsf"));
    }

    void refreshShowsEachRowsNewPreview()
    {
        // Without a stop, rows that do not read go wherever they are, also
        // across many turns, and the rest stay paired with their paths.
        SlowOpen fs;
        Fixture f(fs);
        f.settings.Format = QStringLiteral("%T");
        QStringList paths;
        for (int i = 0; i < 40; ++i)
            paths.append(MakeNsfFile(m_dir->path(), QStringLiteral("g%1.nsf").arg(i),
                                     Tune("G" + QByteArray::number(i))));
        f.Drop(paths);
        QStringList kept;
        for (int i = 0; i < 40; ++i) {
            if (i % 7 == 3)
                QFile::remove(paths[i]);
            else
                kept.append(paths[i]);
        }
        f.settings.Format = QStringLiteral("%T (%A)");
        // Each turn is made to come after the next row, so removals and
        // changes are settled many times over.
        fs.slow = true;
        // One thread reads ahead, so each row waits for its slow read.
        f.list.SetReadThreads(1);
        const int turnsBefore = f.jobs.turns;
        f.jobs.RefreshPreviews(f.list);
        QVERIFY(f.jobs.turns - turnsBefore >= int(kept.size()));
        QCOMPARE(f.Paths(), kept);
        QCOMPARE(f.list.rowCount(), int(kept.size()));

        Fixture fresh;
        fresh.settings.Format = f.settings.Format;
        fresh.Drop(kept);
        for (int row = 0; row < f.list.Count(); ++row)
            QCOMPARE(f.list.PreviewAt(row), fresh.list.PreviewAt(row));
        QVERIFY(f.list.PreviewAt(0).startsWith(QStringLiteral("G0 (Artist)")));
    }

    void stoppedRenameLeavesTheRestUntouched()
    {
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        f.Drop(m_files);
        const QByteArray firstBytes = ReadFile(m_files[0]);
        f.StopAtFirstTurn();
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
        QCOMPARE(f.Paths(), m_files.mid(1));
        QCOMPARE(ReadFile(at(QStringLiteral("Tune 0.nsf"))), firstBytes);
        QVERIFY(!QFile::exists(m_files[0]));
        for (const QString& path : m_files.mid(1))
            QVERIFY(QFile::exists(path));
        QCOMPARE(f.jobs.status(), QStringLiteral("Ready"));
        QCOMPARE(f.jobs.progress.last(), (QPair<qsizetype, qsizetype>(6, 1)));
    }

    void stoppedRenameKeepsTheFailedRows()
    {
        // The first file renames, the second cannot take its name; a slow
        // message makes the next turn come right after it, and stops there.
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        const QString taken =
            MakeNsfFile(m_dir->path(), QStringLiteral("Tune 1.nsf"), Tune("Taken"));
        f.Drop(m_files);
        int turn = 0;
        f.jobs.onTurn = [&] {
            if (++turn == 2)
                f.jobs.stop = true;
        };
        f.prompter.onMessage = [](const ScriptedPrompter::Message&) {
            QTest::qSleep(int(PacedSteps::PaceMs) + 5);
        };
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
        QCOMPARE(turn, 2);
        QCOMPARE(f.prompter.messages.size(), 1);
        QCOMPARE(f.Paths(), m_files.mid(1));
        QVERIFY(QFile::exists(at(QStringLiteral("Tune 0.nsf"))));
        QVERIFY(!QFile::exists(m_files[0]));
        QCOMPARE(ReadFile(taken), MakeNsf(Tune("Taken")));
        for (const QString& path : m_files.mid(1))
            QVERIFY(QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestStop)
#include "tst_stop.moc"
