#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "filelist/headerreads.h"
#include "settings/appsettings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

struct Fixture {
    explicit Fixture(int threads) : list(settings, RealFileSystem())
    {
        settings.Format = QStringLiteral("%T");
        list.SetReadThreads(threads);
    }
    QStringList Paths() const
    {
        QStringList paths;
        for (int i = 0; i < list.Count(); ++i)
            paths.append(list.PathAt(i));
        return paths;
    }
    QStringList Previews() const
    {
        QStringList previews;
        for (int i = 0; i < list.Count(); ++i)
            previews.append(list.PreviewAt(i));
        return previews;
    }

    AppSettings settings;
    TestListJobs jobs;
    ScriptedPrompter prompter;
    FileList list;
};

// Runs of this many paths span every size of run the reads ahead use.
constexpr int ManyFiles = 6000;

}  // namespace

// An add and a refresh read headers on a pool of threads ahead of the rows
// they make: the rows still come in the order of the paths, each with its
// own file's preview, whatever is skipped in between and however many
// threads read.
class TestReadAhead : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_nsf;  // "n00000.nsf" and on, titled "T00000" and on

    QString at(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    static QString Title(int i) { return QStringLiteral("T%1").arg(i, 5, 10, QLatin1Char('0')); }

private slots:
    void initTestCase()
    {
        for (int i = 0; i < ManyFiles; ++i)
            m_nsf.append(MakeNsfFile(m_dir.path(),
                                     QStringLiteral("n%1.nsf").arg(i, 5, 10, QLatin1Char('0')),
                                     Titled(Title(i).toLatin1())));
        QVERIFY(WriteFile(at(QStringLiteral("text.nsf")), "not an NSF file"));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.nsf")));
    }

    void threads_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("read in turn") << 0;
        QTest::newRow("one thread") << 1;
        QTest::newRow("the pool") << HeaderReads::DefaultThreads();
    }

    void addKeepsTheOrderOfThePaths_data() { threads_data(); }
    void addKeepsTheOrderOfThePaths()
    {
        QFETCH(int, threads);
        Fixture f(threads);
        // Every fifth file is listed before the drop.
        QStringList listed;
        for (int i = 0; i < ManyFiles; i += 5)
            listed.append(m_nsf[i]);
        DropFiles(f.jobs, f.list, listed);
        QCOMPARE(f.Paths(), listed);

        // The drop holds every file, from the last to the first, with
        // paths that add nothing among them: listed ones, repeats within
        // the drop, a missing file, a file that is no NSF file, a folder.
        QStringList dropped;
        QStringList expected = listed;
        for (int i = ManyFiles - 1; i >= 0; --i) {
            dropped.append(m_nsf[i]);
            if (i % 5 != 0)
                expected.append(m_nsf[i]);
            if (i % 97 == 0)
                dropped.append(m_nsf[std::min(ManyFiles - 1, i + 50)]);
            if (i % 13 == 0)
                dropped.append(at(QStringLiteral("missing%1.nsf").arg(i)));
            if (i % 31 == 0)
                dropped.append(at(QStringLiteral("text.nsf")));
            if (i % 37 == 0)
                dropped.append(at(QStringLiteral("folder.nsf")));
        }
        DropFiles(f.jobs, f.list, dropped);
        QCOMPARE(f.Paths(), expected);
        QCOMPARE(f.list.rowCount(), int(expected.size()));
        QCOMPARE(f.jobs.status(), QStringLiteral("Showing %1 file(s)").arg(ManyFiles));
        for (int row = 0; row < f.list.Count(); ++row) {
            const QString name = QFileInfo(f.list.PathAt(row)).completeBaseName();
            QCOMPARE(f.list.PreviewAt(row), QLatin1Char('T') + name.mid(1) + ".nsf");
        }
    }

    void refreshKeepsEachRowWithItsFile_data() { threads_data(); }
    void refreshKeepsEachRowWithItsFile()
    {
        QFETCH(int, threads);
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < ManyFiles; ++i)
            paths.append(MakeNsfFile(dir.path(), QStringLiteral("r%1.nsf").arg(i),
                                     Titled(Title(i).toLatin1())));
        Fixture f(threads);
        DropFiles(f.jobs, f.list, paths);
        QCOMPARE(f.list.Count(), ManyFiles);

        // Every seventh file goes, every eleventh gets a new title, and the
        // format changes for all.
        QStringList kept;
        QStringList previews;
        for (int i = 0; i < ManyFiles; ++i) {
            if (i % 7 == 3) {
                QVERIFY(QFile::remove(paths[i]));
                continue;
            }
            QString title = Title(i);
            if (i % 11 == 0) {
                title = QStringLiteral("New ") + title;
                QVERIFY(WriteFile(paths[i], MakeNsf(Titled(title.toLatin1()))));
            }
            kept.append(paths[i]);
            previews.append(title + QStringLiteral(" !.nsf"));
        }
        f.settings.Format = QStringLiteral("%T !");
        f.jobs.RefreshPreviews(f.list);
        QCOMPARE(f.Paths(), kept);
        QCOMPARE(f.Previews(), previews);
        QCOMPARE(f.list.rowCount(), int(kept.size()));
        QCOMPARE(f.jobs.status(), QStringLiteral("Showing %1 files").arg(kept.size()));

        // The rows that closed up over the gone ones are still known as
        // listed, and the gone ones no longer are: the same drop again adds
        // only a file that came back, once.
        QVERIFY(WriteFile(paths[3], MakeNsf(Titled(Title(3).toLatin1()))));
        DropFiles(f.jobs, f.list, paths + paths);
        kept.append(paths[3]);
        QCOMPARE(f.Paths(), kept);
        QVERIFY(f.list.IsListed(QFile::encodeName(paths[3])));
        QVERIFY(!f.list.IsListed(QFile::encodeName(paths[10])));
    }

    void m3uListsFoundAmongManyFilesOfAFolder_data() { threads_data(); }
    void m3uListsFoundAmongManyFilesOfAFolder()
    {
        // The reads look for M3U lists in a folder's listing once they have
        // met a few files of it: lists beside the first files and beside
        // later ones are both found, a folder of a list's name is none,
        // and a refresh finds a list made after the add.
        QFETCH(int, threads);
        QTemporaryDir dir;
        const int count = 40;
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths.append(MakeNsfFile(dir.path(),
                                     QStringLiteral("m%1.nsf").arg(i, 2, 10, QLatin1Char('0')),
                                     Titled(Title(i).toLatin1())));
        auto writeList = [&dir](int i) {
            const QString stem = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
            return WriteFile(dir.path() + QLatin1Char('/') + stem + QStringLiteral(".m3u"),
                             (stem + QStringLiteral(".nsf::NSF,1,Opening,1:30,,5\n")).toLatin1());
        };
        const QList<int> listed = {1, 20, 39};
        for (int i : listed)
            QVERIFY(writeList(i));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("m30.m3u")));
        Fixture f(threads);
        DropFiles(f.jobs, f.list, paths);
        QCOMPARE(f.list.Count(), count);
        for (int row = 0; row < count; ++row)
            QCOMPARE(f.list.TagsAt(row).titledTracks(), listed.contains(row) ? 1 : 0);

        QVERIFY(writeList(25));
        f.jobs.RefreshPreviews(f.list);
        for (int row = 0; row < count; ++row)
            QCOMPARE(f.list.TagsAt(row).titledTracks(), listed.contains(row) || row == 25 ? 1 : 0);
    }

    void pathListedWhenTheAddBeganButRemovedDuringIt()
    {
        // The second path was listed when the drop began, so it was not
        // read ahead; the first event-loop turn, after the first path,
        // removes its row: it is then read and listed again.
        Fixture f(HeaderReads::DefaultThreads());
        DropFiles(f.jobs, f.list, {m_nsf[1]});
        f.jobs.onTurn = [&f] {
            f.jobs.onTurn = nullptr;
            f.jobs.RemoveSelected(f.list, {0});
        };
        DropFiles(f.jobs, f.list, {m_nsf[0], m_nsf[1], m_nsf[2]});
        QCOMPARE(f.Paths(), QStringList({m_nsf[0], m_nsf[1], m_nsf[2]}));
        QCOMPARE(f.Previews(),
                 QStringList({Title(0) + ".nsf", Title(1) + ".nsf", Title(2) + ".nsf"}));
    }
};

QTEST_GUILESS_MAIN(TestReadAhead)
#include "tst_readahead.moc"
