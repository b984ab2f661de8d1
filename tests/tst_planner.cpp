#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "filelist/renamer.h"
#include "rename/newname.h"
#include "rename/planner.h"
#include "rename/renamerows.h"
#include "settings/appsettings.h"
#include "support/mounts.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

NsfFields Titled(const QByteArray& title, unsigned char songs)
{
    NsfFields fields;
    fields.title = title;
    fields.songs = songs;
    return fields;
}

// Counts what the planner asks of the file system.
class CountingFs final : public FileSystem {
public:
    std::atomic<int> folderReads{0};
    std::atomic<int> perPath{0};
    bool failListing = false;

    bool ReadFolder(const QByteArray& folder, FolderInfo& info,
                    const std::function<void(QByteArrayView)>& onName) override
    {
        ++folderReads;
        return !failListing && FileSystem::ReadFolder(folder, info, onName);
    }
    bool EntryId(const QByteArray& path, EntryIdentity& id, bool followLinks) override
    {
        ++perPath;
        return FileSystem::EntryId(path, id, followLinks);
    }
    bool IsOrdinaryFile(const QByteArray& path) override
    {
        ++perPath;
        return FileSystem::IsOrdinaryFile(path);
    }
    FileLookup FindOrdinaryFile(const QByteArray& path) override
    {
        ++perPath;
        return FileSystem::FindOrdinaryFile(path);
    }
};

struct Fixture {
    explicit Fixture(FileSystem& fs = RealFileSystem()) : list(settings, fs) {}

    void Add(const QStringList& paths) { DropFiles(jobs, list, paths); }
    std::vector<PlanInput> Inputs() const
    {
        std::vector<PlanInput> rows;
        for (int i = 0; i < list.Count(); ++i)
            rows.push_back({QFile::encodeName(list.PathAt(i)), QFile::encodeName(list.PreviewAt(i)),
                            true, FsError::None, settings.NumberDuplicates});
        return rows;
    }

    AppSettings settings;
    TestListJobs jobs;
    ScriptedPrompter prompter;
    FileList list;
};

// The result the batch reports for a row the plan gave this state.
QByteArray Expected(Outcome state)
{
    return state == Outcome::Renamed ? QByteArray("renamed")
                                     : QByteArray(PlannedOutcomeName(state));
}

}  // namespace

class TestPlanner : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    // An exFAT card through FUSE for the whole run, a folder of its own
    // per test row.
    std::unique_ptr<ExfatMount> m_card;
    int m_cardRows = 0;
    QString at(const QString& name) const { return m_dir->path() + QLatin1Char('/') + name; }

    // Plans the list, runs the batch with confirmation off and checks that
    // each row came out as planned; returns the plan.
    std::vector<PlannedRename> CheckPlanIsOutcome(Fixture& f)
    {
        const std::vector<PlanInput> inputs = f.Inputs();
        const std::vector<PlannedRename> plan = PlanRenames(inputs, RealFileSystem());
        std::vector<RenameOutcome> outcomes;
        RenameOptions options;
        options.outcomes = &outcomes;
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem(), options);
        [&] {
            QCOMPARE(outcomes.size(), inputs.size());
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                QCOMPARE(outcomes[i].path, inputs[i].path);
                const QByteArray got = RenameResultName(outcomes[i].result);
                if (got != Expected(plan[i].state))
                    qWarning("row %d: %s -> %s", int(i), inputs[i].path.constData(),
                             inputs[i].newName.constData());
                QCOMPARE(got, Expected(plan[i].state));
                if (plan[i].state == Outcome::Renamed)
                    QVERIFY(QFile::exists(QFile::decodeName(plan[i].target)));
            }
        }();
        return plan;
    }

    // a/x.nsf, a/y.nsf, b/x.nsf and b/y.nsf, titled T, U, V and W.
    std::array<QString, 4> TwoFolders() const
    {
        std::array<QString, 4> paths;
        const char* const titles[] = {"T", "U", "V", "W"};
        for (int i = 0; i < 4; ++i) {
            const QString folder = at(QLatin1String(i < 2 ? "a" : "b"));
            QDir().mkpath(folder);
            paths[std::size_t(i)] =
                MakeNsfFile(folder, QLatin1String(i % 2 ? "y.nsf" : "x.nsf"), Titled(titles[i]));
        }
        return paths;
    }

private slots:
    void init() { m_dir = new QTemporaryDir; }
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void stateNames()
    {
        QCOMPARE(PlannedOutcomeName(Outcome::TooLong), "too-long");
        QCOMPARE(RenameResultName(Outcome::TooLong), "too-long");
        QCOMPARE(PlannedOutcomeName(Outcome::Unreadable), "unreadable");
    }

    void cases_data()
    {
        // Each file: "name=title"; a title of "-" makes a file that is not
        // an NSF file (it only holds its name). Listed: the NSF files, in
        // order. Deleted: files gone after they were listed.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("states");
        QTest::newRow("plain") << QStringList{"a.nsf=A", "b.nsf=B"} << QStringList{}
                               << QStringList{"rename", "rename"};
        QTest::newRow("already named")
            << QStringList{"A.nsf=A"} << QStringList{} << QStringList{"unchanged"};
        QTest::newRow("name freed earlier") << QStringList{"B.nsf=C", "a.nsf=B"} << QStringList{}
                                            << QStringList{"rename", "rename"};
        QTest::newRow("name freed later")
            << QStringList{"a.nsf=B", "B.nsf=C"} << QStringList{} << QStringList{"taken", "rename"};
        QTest::newRow("two rows, one name") << QStringList{"a.nsf=S", "b.nsf=S"} << QStringList{}
                                            << QStringList{"rename", "duplicate"};
        QTest::newRow("held by another file")
            << QStringList{"a.nsf=X", "X.nsf=-"} << QStringList{} << QStringList{"taken"};
        QTest::newRow("letter case differs")
            << QStringList{"a.nsf=Song", "song.nsf=-"} << QStringList{} << QStringList{"rename"};
        QTest::newRow("hidden name")
            << QStringList{"a.nsf=.secret"} << QStringList{} << QStringList{"invalid"};
        QTest::newRow("deleted") << QStringList{"a.nsf=A", "b.nsf=B"} << QStringList{"a.nsf"}
                                 << QStringList{"unreadable", "rename"};
        // The batch reads B.nsf when its turn comes: by then it is a.nsf's
        // file, already named after its own header.
        QTest::newRow("deleted, then its name taken")
            << QStringList{"a.nsf=B", "B.nsf=C"} << QStringList{"B.nsf"}
            << QStringList{"rename", "unchanged"};
    }
    void cases()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, states);
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        QStringList listed;
        for (const QString& file : files) {
            const QString name = file.section(QLatin1Char('='), 0, 0);
            const QString title = file.section(QLatin1Char('='), 1);
            if (title == QLatin1String("-"))
                QVERIFY(WriteFile(at(name), "not an NSF file"));
            else
                listed.append(MakeNsfFile(m_dir->path(), name, Titled(title.toUtf8())));
        }
        f.Add(listed);
        for (const QString& name : deleted)
            QVERIFY(QFile::remove(at(name)));
        const std::vector<PlannedRename> plan = CheckPlanIsOutcome(f);
        QStringList got;
        for (const PlannedRename& row : plan)
            got.append(QString::fromLatin1(PlannedOutcomeName(row.state)));
        QCOMPARE(got, states);
    }

    // With NameInUse "number": each row's state and the name it gets (its
    // file's name afterwards), planned and run.
    void numberedDuplicates_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("two rows, one name") << QStringList{"a.nsf=S", "b.nsf=S", "c.nsf=S"}
                                            << QStringList{"rename", "rename", "rename"}
                                            << QStringList{"S.nsf", "S (2).nsf", "S (3).nsf"};
        QTest::newRow("held by another file") << QStringList{"a.nsf=X", "X.nsf=-"}
                                              << QStringList{"rename"} << QStringList{"X (2).nsf"};
        QTest::newRow("first free number")
            << QStringList{"a.nsf=X", "X.nsf=-", "X (2).nsf=-", "X (4).nsf=-"}
            << QStringList{"rename"} << QStringList{"X (3).nsf"};
        QTest::newRow("already numbered keeps its name")
            << QStringList{"X (2).nsf=X", "X.nsf=-"} << QStringList{"unchanged"}
            << QStringList{"X (2).nsf"};
        QTest::newRow("a free name is not numbered")
            << QStringList{"a.nsf=X", "X (2).nsf=-"} << QStringList{"rename"}
            << QStringList{"X.nsf"};
        // b takes (3) while (2) is held; the next row frees (2) for c.
        QTest::newRow("number freed by a row above")
            << QStringList{"b.nsf=S", "S (2).nsf=Q", "c.nsf=S", "S.nsf=-"}
            << QStringList{"rename", "rename", "rename"}
            << QStringList{"S (3).nsf", "Q.nsf", "S (2).nsf"};
        QTest::newRow("held in another letter case only")
            << QStringList{"a.nsf=Song", "song.nsf=-"} << QStringList{"rename"}
            << QStringList{"Song.nsf"};
    }
    void numberedDuplicates()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, states);
        QFETCH(QStringList, names);
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        f.settings.NumberDuplicates = true;
        QStringList listed;
        for (const QString& file : files) {
            const QString name = file.section(QLatin1Char('='), 0, 0);
            const QString title = file.section(QLatin1Char('='), 1);
            if (title == QLatin1String("-"))
                QVERIFY(WriteFile(at(name), "not an NSF file"));
            else
                listed.append(MakeNsfFile(m_dir->path(), name, Titled(title.toUtf8())));
        }
        f.Add(listed);
        // The Preview column shows the names the plan gives.
        QStringList shown;
        for (int i = 0; i < f.list.Count(); ++i)
            shown.append(f.list.ShownPreviewAt(i));
        QCOMPARE(shown, names);
        std::vector<PlanInput> inputs = f.Inputs();
        const std::vector<PlannedRename> plan = CheckPlanIsOutcome(f);
        QStringList got;
        QStringList targets;
        for (const PlannedRename& row : plan) {
            got.append(QString::fromLatin1(PlannedOutcomeName(row.state)));
            targets.append(QFileInfo(QFile::decodeName(row.target)).fileName());
        }
        QCOMPARE(got, states);
        QCOMPARE(targets, names);
        for (const QString& name : names)
            QVERIFY2(QFile::exists(at(name)), qPrintable(name));
    }

    // " (2)" counts toward the longest name a folder takes (255 bytes).
    void numberedNameAtTheLengthLimit_data()
    {
        QTest::addColumn<int>("literal");
        QTest::addColumn<QString>("state");
        // The literal, "S" and ".nsf", then " (2)": 246 + 5 + 4 = 255.
        QTest::newRow("255 bytes") << 246 << "rename";
        QTest::newRow("256 bytes") << 247 << "too-long";
    }
    void numberedNameAtTheLengthLimit()
    {
        QFETCH(int, literal);
        QFETCH(QString, state);
        Fixture f;
        f.settings.NumberDuplicates = true;
        f.settings.Format = QString(literal, QLatin1Char('x')) + QStringLiteral("%T");
        f.Add({MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), Titled("S")),
               MakeNsfFile(m_dir->path(), QStringLiteral("b.nsf"), Titled("S"))});
        const std::vector<PlannedRename> plan = CheckPlanIsOutcome(f);
        QCOMPARE(plan[0].state, Outcome::Renamed);
        QCOMPARE(QString::fromLatin1(PlannedOutcomeName(plan[1].state)), state);
    }

    void tooLongNames()
    {
        Fixture f;
        f.settings.Format =
            QStringLiteral("%T%T%T%T%T%T%T%T");  // 8 x 32 + 4 bytes for a full title
        const QString full =
            MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), Titled(QByteArray(32, 'x')));
        const QString fits = MakeNsfFile(m_dir->path(), QStringLiteral("b.nsf"), Titled("short"));
        f.Add({full, fits});
        const std::vector<PlannedRename> plan = CheckPlanIsOutcome(f);
        QCOMPARE(plan[0].state, Outcome::TooLong);
        QCOMPARE(plan[1].state, Outcome::Renamed);
        QVERIFY(QFile::exists(full));
    }

    // The folder's file system takes names of up to 255 bytes: a name of 255
    // bytes is planned and made, one of 256 is too long.
    void nameLengthLimit_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("fits");
        QTest::newRow("255 bytes") << 255 << true;
        QTest::newRow("256 bytes") << 256 << false;
    }
    void nameLengthLimit()
    {
        QFETCH(int, bytes);
        QFETCH(bool, fits);
        Fixture f;
        f.settings.Format = QString(bytes - 4, QLatin1Char('n')) + QStringLiteral(".nsf");
        const QString file = MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), Titled("Title"));
        f.Add({file});
        const std::vector<PlannedRename> plan = CheckPlanIsOutcome(f);
        QCOMPARE(plan[0].state, fits ? Outcome::Renamed : Outcome::TooLong);
    }

    void initTestCase() { m_card = std::make_unique<ExfatMount>(128); }
    void cleanupTestCase() { m_card.reset(); }

    // On a disk file system, and on an exFAT card through FUSE, which
    // ignores letter case and gives each spelling of a name an inode of
    // its own.
    void randomListsPlanWhatTheBatchDoes_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("number");
        for (quint32 seed = 1; seed <= 30; ++seed)
            QTest::addRow("seed %u", seed) << seed << false << false;
        for (quint32 seed = 1; seed <= 30; ++seed)
            QTest::addRow("exFAT seed %u", seed) << seed << true << false;
        for (quint32 seed = 1; seed <= 20; ++seed)
            QTest::addRow("numbered seed %u", seed) << seed << false << true;
        for (quint32 seed = 1; seed <= 10; ++seed)
            QTest::addRow("numbered exFAT seed %u", seed) << seed << true << true;
    }
    void randomListsPlanWhatTheBatchDoes()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, card);
        QFETCH(bool, number);
        QString root = m_dir->path();
        if (card) {
            if (!m_card->mounted())
                QSKIP(qPrintable(m_card->skipReason()));
            root = QFile::decodeName(m_card->folder()) + QStringLiteral("row%1").arg(++m_cardRows);
            QVERIFY(QDir().mkpath(root));
        }
        auto at = [&](const QString& name) { return root + QLatin1Char('/') + name; };
        QRandomGenerator random(seed);
        Fixture f;
        f.settings.NumberDuplicates = number;
        const bool longFormat = seed % 5 == 0;
        f.settings.Format = longFormat ? QStringLiteral("%T%T%T%T%T%T%T%T") : QStringLiteral("%T");
        QVERIFY(QDir(root).mkpath(QStringLiteral("a")));
        QVERIFY(QDir(root).mkpath(QStringLiteral("b")));
        const QStringList folders = {at(QStringLiteral("a")), at(QStringLiteral("b"))};
        // Few titles, in two letter cases, some that make hidden or
        // overlong names: most new names collide, many with files that are
        // themselves about to be renamed.
        auto title = [&]() -> QByteArray {
            const int k = int(random.bounded(8));
            switch (random.bounded(12)) {
            case 0: return ".h" + QByteArray::number(k);
            case 1: return QByteArray(30 + k % 3, char('p' + k));
            case 2:
            case 3:
            case 4: return "t" + QByteArray::number(k);
            default: return "T" + QByteArray::number(k);
            }
        };
        auto nameOf = [&](const QByteArray& t) {
            return QString::fromLatin1(longFormat ? t.repeated(8) : t) + QStringLiteral(".nsf");
        };
        QStringList paths;
        for (int i = 0; i < 70; ++i) {
            const QString folder = folders[int(random.bounded(2))];
            const QByteArray t = title();
            QString name =
                random.bounded(3) == 0 ? nameOf(title()) : QStringLiteral("f%1.nsf").arg(i);
            // Names numbered already, as an earlier numbering batch left them.
            if (number && random.bounded(3) == 0)
                name = NumberedName(nameOf(title()), 2 + int(random.bounded(3)));
            if (QFileInfo::exists(folder + QLatin1Char('/') + name))
                continue;
            paths.append(MakeNsfFile(folder, name, Titled(t, static_cast<unsigned char>(i))));
        }
        // Names held by what is not listed: a plain file, a folder.
        for (int i = 0; i < 4; ++i) {
            const QString path =
                folders[int(random.bounded(2))] + QLatin1Char('/') + nameOf(title());
            if (QFileInfo::exists(path) || QFileInfo(path).fileName().size() > 255)
                continue;
            if (i % 2 == 0)
                QVERIFY(WriteFile(path, "not an NSF file"));
            else
                QVERIFY(QDir().mkdir(path));
        }
        std::shuffle(paths.begin(), paths.end(), random);
        // A few files listed a second time through another spelling of
        // their folder.
        QStringList listed = paths;
        for (int i = 0; i < 3 && !paths.isEmpty(); ++i) {
            const QString path = paths[int(random.bounded(paths.size()))];
            listed.insert(int(random.bounded(listed.size() + 1)),
                          FolderOfPath(path) + QStringLiteral("../") + FolderName(path)
                              + QLatin1Char('/') + QFileInfo(path).fileName());
        }
        f.Add(listed);
        for (const QString& path : paths) {
            if (random.bounded(10) == 0)
                QVERIFY(QFile::remove(path));
        }
        // A name looked up in another letter case stays known to the kernel
        // for a moment after its file went, and the kernel's own rename
        // guard then refuses it; a card put back has forgotten them.
        if (card)
            QVERIFY(m_card->Remount());
        CheckPlanIsOutcome(f);
    }

    void eachFolderIsReadOnce()
    {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("a")));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("b")));
        std::vector<PlanInput> rows;
        for (int i = 0; i < 300; ++i) {
            const QString folder = at(i % 3 == 0 ? QStringLiteral("a") : QStringLiteral("b"));
            const QString path = MakeNsfFile(folder, QStringLiteral("f%1.nsf").arg(i), Titled("T"));
            rows.push_back(
                {QFile::encodeName(path), "T" + QByteArray::number(i % 50) + ".nsf", true});
        }
        CountingFs fs;
        const std::vector<PlannedRename> plan = PlanRenames(rows, fs);
        QCOMPARE(fs.folderReads, 2);
        QCOMPARE(fs.perPath, 0);
        QCOMPARE(plan[0].state, Outcome::Renamed);
        QCOMPARE(plan[150].state, Outcome::Duplicate);  // f150 wants T0.nsf, which f0 took
    }

    // A change plans again only the folders it touches, both spellings of
    // a folder among them; the other folders are not even listed.
    void removalPlansOnlyItsFolder()
    {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("a")));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("b")));
        const QString first =
            MakeNsfFile(at(QStringLiteral("a")), QStringLiteral("x.nsf"), Titled("T"));
        MakeNsfFile(at(QStringLiteral("a")), QStringLiteral("y.nsf"), Titled("T"));
        MakeNsfFile(at(QStringLiteral("b")), QStringLiteral("x.nsf"), Titled("U"));
        MakeNsfFile(at(QStringLiteral("b")), QStringLiteral("y.nsf"), Titled("U"));
        MakeNsfFile(at(QStringLiteral("a")), QStringLiteral("z.nsf"), Titled("V"));
        CountingFs fs;
        Fixture f(fs);
        f.settings.Format = QStringLiteral("%T");
        f.Add({first, at(QStringLiteral("b/../a/y.nsf")), at(QStringLiteral("b/x.nsf")),
               at(QStringLiteral("b/y.nsf")), at(QStringLiteral("a/z.nsf"))});
        QCOMPARE(f.list.Count(), 5);
        const QList<Outcome> before = {Outcome::Renamed, Outcome::Duplicate, Outcome::Renamed,
                                       Outcome::Duplicate, Outcome::Renamed};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(f.list.PlanAt(i), before[i]);
        QCOMPARE(f.list.NotRenamedCount(), 2);

        const int reads = fs.folderReads;
        QSignalSpy changed(&f.list, &QAbstractItemModel::dataChanged);
        f.jobs.RemoveSelected(f.list, {0});
        // The other spelling of a/ gets the name now; b/ stays as it was,
        // unread.
        QCOMPARE(f.list.PlanAt(0), Outcome::Renamed);
        QCOMPARE(f.list.PlanAt(1), Outcome::Renamed);
        QCOMPARE(f.list.PlanAt(2), Outcome::Duplicate);
        QCOMPARE(f.list.NotRenamedCount(), 1);
        QCOMPARE(fs.folderReads - reads, 2);  // a/ and b/../a/, not b/
        // The views hear of the one mark that changed, not of the column:
        // a million rows would cost them more than the plan.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), f.list.index(0, FileList::PreviewColumn));
        QCOMPARE(changed[0][1].toModelIndex(), f.list.index(0, FileList::PreviewColumn));
    }

    // The count of rows that will not be renamed follows rows that go:
    // removed, or gone from the disk at a refresh.
    void notRenamedCountFollowsRowsThatGo()
    {
        const auto [ax, ay, bx, by] = TwoFolders();
        QVERIFY(WriteFile(at(QStringLiteral("a/T.nsf")), "held"));
        QVERIFY(WriteFile(at(QStringLiteral("b/W.nsf")), "held"));
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        f.Add({ax, ay, bx, by});
        QCOMPARE(f.list.PlanAt(0), Outcome::Taken);
        QCOMPARE(f.list.PlanAt(3), Outcome::Taken);
        QCOMPARE(f.list.NotRenamedCount(), 2);

        f.jobs.RemoveSelected(f.list, {0});
        QCOMPARE(f.list.NotRenamedCount(), 1);

        QVERIFY(QFile::remove(by));
        f.jobs.RefreshPreviews(f.list);
        QCOMPARE(f.list.Count(), 2);
        QCOMPARE(f.list.NotRenamedCount(), 0);
    }

    // A list that plans on a thread of its own never shows a plan made for
    // rows that changed while it was made: each plan it takes in is the
    // plan of its rows as they are then, whatever changed meanwhile (a
    // staged text, a row removed, the rows sorted).
    void planBegunBeforeAChangeIsNeverTaken_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("a text staged") << 0;
        QTest::newRow("a row removed") << 1;
        QTest::newRow("rows reordered") << 2;
        QTest::newRow("a preview set") << 3;
    }
    void planBegunBeforeAChangeIsNeverTaken()
    {
        QFETCH(int, change);
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("a")));
        QStringList paths;
        // a/0 and a/1 want one name; a/2 and a/3 names of their own.
        const char* const titles[] = {"Same", "Same", "Other", "Third"};
        for (int i = 0; i < 4; ++i)
            paths.append(MakeNsfFile(at(QStringLiteral("a")), QStringLiteral("%1.nsf").arg(i),
                                     Titled(titles[i])));
        Fixture f;
        f.settings.Format = QStringLiteral("%T.nsf");
        f.list.SetPlansOnThread(true);
        int plans = 0;
        QStringList wrong;
        connect(&f.list, &FileList::planChanged, this, [&] {
            ++plans;
            const std::vector<PlannedRename> now = PlanRenames(f.Inputs(), RealFileSystem());
            int notRenamed = 0;
            for (int i = 0; i < f.list.Count(); ++i) {
                notRenamed += now[std::size_t(i)].state != Outcome::Renamed;
                if (f.list.PlanAt(i) != now[std::size_t(i)].state)
                    wrong.append(QString::fromLatin1(f.list.CurrentNameAt(i)));
            }
            if (notRenamed != f.list.NotRenamedCount())
                wrong.append(QStringLiteral("the count"));
        });
        f.Add(paths);
        QVERIFY(WaitForPlan(f.list));
        QCOMPARE(f.list.PlanAt(1), Outcome::Duplicate);

        // Planned again on the thread; the change comes before that plan is in.
        f.list.ReplanAll();
        QVERIFY(f.list.PlanPending());
        switch (change) {
        case 0: f.list.StageText({3}, TagField::Title, QStringLiteral("Other")); break;
        case 1: f.list.RemoveRows(0, 1); break;
        case 2: f.list.Reorder({3, 2, 1, 0}); break;
        case 3: f.list.SetPreview(2, QStringLiteral("Same.nsf")); break;
        }
        QVERIFY(WaitForPlan(f.list));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
        const QList<QList<Outcome>> expected = {
            {Outcome::Renamed, Outcome::Duplicate, Outcome::Renamed, Outcome::Duplicate},
            {Outcome::Renamed, Outcome::Renamed, Outcome::Renamed},
            {Outcome::Renamed, Outcome::Renamed, Outcome::Renamed, Outcome::Duplicate},
            {Outcome::Renamed, Outcome::Duplicate, Outcome::Duplicate, Outcome::Renamed},
        };
        QCOMPARE(f.list.Count(), int(expected[change].size()));
        for (int i = 0; i < f.list.Count(); ++i)
            QCOMPARE(f.list.PlanAt(i), expected[change][i]);
        QVERIFY(plans >= 2);
    }

    // A plan taken into the rows in steps: once a row changes between two
    // steps the rest is not taken, and the next plan plans those rows again.
    void planTakenInStepsStopsAtAChange()
    {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("a")));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("b")));
        RenameRows rows(RealFileSystem());
        // The two rows of each folder want one name.
        for (const char* name : {"a/x.nsf", "a/y.nsf", "b/x.nsf", "b/y.nsf"}) {
            const QString path = MakeNsfFile(m_dir->path(), QLatin1String(name), Titled("T"));
            rows.Append(QFile::encodeName(path), CompactText(QStringLiteral("Same.nsf")), 0);
        }
        std::unique_ptr<RowsPlan> plan = rows.BeginPlan();
        QVERIFY(plan);
        QCOMPARE(plan->size(), std::size_t(4));
        plan->Run(RealFileSystem());
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        QVERIFY(rows.Apply(*plan, 2, runs));  // a/ taken in
        QCOMPARE(rows[1].plan, Outcome::Duplicate);
        QVERIFY(!RenameRows::Applied(*plan));
        rows.SetPreview(2, CompactText(QStringLiteral("Other.nsf")));
        QVERIFY(!rows.Apply(*plan, 2, runs));
        QCOMPARE(rows[3].plan, Outcome::Renamed);  // as before: not taken from the old plan
        QCOMPARE(rows.NotRenamedCount(), 1);
        // The next plan plans again what the old one was to plan: every row.
        std::unique_ptr<RowsPlan> next = rows.BeginPlan();
        QVERIFY(next);
        QCOMPARE(next->size(), std::size_t(4));
        next->Run(RealFileSystem());
        runs.clear();
        QVERIFY(rows.Apply(*next, next->size(), runs));
        QCOMPARE(rows[2].plan, Outcome::Renamed);
        QCOMPARE(rows[3].plan, Outcome::Renamed);
        QCOMPARE(rows.NotRenamedCount(), 1);
        // A plan begun before a row went is not taken at all; the folder it
        // was to plan (b/ alone) is planned again with the one the removal
        // touched.
        rows.SetPreview(3, CompactText(QStringLiteral("Other.nsf")));
        std::unique_ptr<RowsPlan> old = rows.BeginPlan();
        QCOMPARE(old->size(), std::size_t(2));
        old->Run(RealFileSystem());
        rows.Erase(0, 1);
        QVERIFY(!rows.Apply(*old, old->size(), runs));
        rows.Replan();
        QCOMPARE(rows[0].plan, Outcome::Renamed);
        QCOMPARE(rows[2].plan, Outcome::Duplicate);
        QCOMPARE(rows.NotRenamedCount(), 1);
    }

    // A refresh lists again only the folders that changed on the disk or
    // whose rows changed; a folder as it was keeps its rows' plan.
    void refreshListsOnlyChangedFolders()
    {
        const auto [ax, ay, bx, by] = TwoFolders();
        FolderInfo info;
        QVERIFY(RealFileSystem().ReadFolder(QFile::encodeName(at(QStringLiteral("a/"))), info,
                                            [](QByteArrayView) {}));
        if (!info.keepsChangeTimes)
            QSKIP("the temporary folder's file system keeps no change times the list can trust");
        // A folder is trusted once its last change lies a moment before its
        // listing (a change within the clock's tick could go unseen).
        auto settle = [] { QThread::msleep(250); };
        settle();
        CountingFs fs;
        Fixture f(fs);
        f.settings.Format = QStringLiteral("%T");
        f.Add({ax, ay, bx, by});
        QCOMPARE(f.list.Count(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f.list.PlanAt(i), Outcome::Renamed);

        // How many folders a refresh lists.
        auto refresh = [&] {
            const int reads = fs.folderReads;
            f.jobs.RefreshPreviews(f.list);
            return fs.folderReads - reads;
        };
        QCOMPARE(refresh(), 0);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f.list.PlanAt(i), Outcome::Renamed);

        // A file comes into a/ with the name a/x.nsf is to get.
        QVERIFY(WriteFile(at(QStringLiteral("a/T.nsf")), "held"));
        settle();
        QCOMPARE(refresh(), 1);
        QCOMPARE(f.list.PlanAt(0), Outcome::Taken);
        QCOMPARE(f.list.PlanAt(2), Outcome::Renamed);

        // b/x.nsf's title becomes b/y.nsf's: its folder's rows are planned
        // again, a/ is left as it was.
        MakeNsfFile(at(QStringLiteral("b")), QStringLiteral("x.nsf"), Titled("W"));
        settle();
        QCOMPARE(refresh(), 1);
        QCOMPARE(f.list.PlanAt(0), Outcome::Taken);
        QCOMPARE(f.list.PlanAt(2), Outcome::Renamed);
        QCOMPARE(f.list.PlanAt(3), Outcome::Duplicate);

        // The folder made read-only is planned again too.
        QVERIFY(QFile::setPermissions(at(QStringLiteral("b")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const int reads = refresh();
        QVERIFY(QFile::setPermissions(at(QStringLiteral("b")), QFileDevice::ReadOwner
                                                                   | QFileDevice::WriteOwner
                                                                   | QFileDevice::ExeOwner));
        QCOMPARE(reads, 1);
        if (::geteuid() != 0)
            QCOMPARE(f.list.PlanAt(2), Outcome::ReadOnly);
    }

    void unlistableFolderIsAskedPerName()
    {
        const QString a = MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), Titled("A"));
        const QString b = MakeNsfFile(m_dir->path(), QStringLiteral("b.nsf"), Titled("B"));
        QVERIFY(WriteFile(at(QStringLiteral("B.nsf")), "held"));
        CountingFs fs;
        fs.failListing = true;
        const std::vector<PlannedRename> plan =
            PlanRenames({{QFile::encodeName(a), "A.nsf", true},
                         {QFile::encodeName(b), "B.nsf", true},
                         {QFile::encodeName(at(QStringLiteral("c.nsf"))), "A.nsf", true}},
                        fs);
        QCOMPARE(fs.folderReads, 1);
        QCOMPARE(plan[0].state, Outcome::Renamed);
        QCOMPARE(plan[1].state, Outcome::Taken);
        QCOMPARE(plan[2].state, Outcome::Unreadable);
    }

    void readPlanInputs()
    {
        AppSettings settings;
        settings.Format = QStringLiteral("%T");
        const QString a = MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), Titled("Tune"));
        QVERIFY(WriteFile(at(QStringLiteral("b.nsf")), "not an NSF file"));
        const std::vector<PlanInput> rows =
            ReadPlanInputs({QFile::encodeName(a), QFile::encodeName(at(QStringLiteral("b.nsf")))},
                           settings, RealFileSystem());
        QCOMPARE(rows.size(), std::size_t(2));
        QVERIFY(rows[0].readable);
        QCOMPARE(rows[0].newName, QByteArray("Tune.nsf"));
        QVERIFY(!rows[1].readable);
        const std::vector<PlannedRename> plan = PlanRenames(rows, RealFileSystem());
        QCOMPARE(plan[0].target, QFile::encodeName(at(QStringLiteral("Tune.nsf"))));
        QCOMPARE(plan[1].state, Outcome::Unreadable);
    }

private:
    static QString FolderOfPath(const QString& path)
    {
        return QFileInfo(path).path() + QLatin1Char('/');
    }
    static QString FolderName(const QString& path)
    {
        return QFileInfo(QFileInfo(path).path()).fileName();
    }
};

QTEST_GUILESS_MAIN(TestPlanner)
#include "tst_planner.moc"
