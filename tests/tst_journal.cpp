#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "filelist/renamer.h"
#include "nsf/metadata.h"
#include "rename/journal.h"
#include "rename/undo.h"
#include "settings/appsettings.h"
#include "support/mounts.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// A program that dies, killed, just before its n-th rename: its journal
// entry for that rename is written, the rename never happens.
class DiesBeforeRename final : public FileSystem {
public:
    explicit DiesBeforeRename(int n) : m_left(n) {}
    FsError RenameEntry(const QByteArray& from, const QByteArray& to) override
    {
        if (--m_left == 0)
            ::kill(::getpid(), SIGKILL);
        return FileSystem::RenameEntry(from, to);
    }

private:
    int m_left;
};

// Each rename takes a while, as on a slow card: a batch of a few files
// gets an event-loop turn, and its Stop, between any two of them.
class SlowRenames final : public FileSystem {
public:
    explicit SlowRenames(int ms) : m_ms(ms) {}
    FsError RenameEntry(const QByteArray& from, const QByteArray& to) override
    {
        QThread::msleep(m_ms);
        return FileSystem::RenameEntry(from, to);
    }

private:
    int m_ms;
};

// Another program takes the new name of the n-th rename just before it
// happens, after the batch listed the folder: the kernel refuses it.
class NameTakenBeforeRename final : public FileSystem {
public:
    explicit NameTakenBeforeRename(int n) : m_left(n) {}
    FsError RenameEntry(const QByteArray& from, const QByteArray& to) override
    {
        if (--m_left == 0)
            WriteFileAt(to, "another program's file");
        return FileSystem::RenameEntry(from, to);
    }

private:
    int m_left;
};

// Stops before its n-th rename until a byte comes through the pipe: the
// batch is then still running, with that file's entry written.
class PausesBeforeRename final : public FileSystem {
public:
    PausesBeforeRename(int n, int readFd, int readyFd) : m_left(n), m_read(readFd), m_ready(readyFd)
    {}
    FsError RenameEntry(const QByteArray& from, const QByteArray& to) override
    {
        if (--m_left == 0) {
            char c = 0;
            (void)!::write(m_ready, "r", 1);
            (void)!::read(m_read, &c, 1);
        }
        return FileSystem::RenameEntry(from, to);
    }

private:
    int m_left;
    int m_read;
    int m_ready;
};

struct Batch {
    explicit Batch(FileSystem& fs = RealFileSystem()) : fs(fs), list(settings, fs)
    {
        settings.Format = QStringLiteral("%T");
    }
    void Add(const QStringList& paths) { DropFiles(jobs, list, paths); }
    void Run(RenameJournal& journal)
    {
        RenameOptions options;
        options.journal = &journal;
        jobs.RenameFiles(list, settings, prompter, fs, options);
    }

    FileSystem& fs;
    AppSettings settings;
    TestListJobs jobs;
    ScriptedPrompter prompter;
    FileList list;
};

// An undo as the command line runs it: plan, then carry it out. leftAlone
// holds what the plan found cannot be put back, newest first.
struct Undone {
    QList<QByteArray> restored;
    QList<QPair<QByteArray, QString>> leftAlone;
};

Undone UndoNewest(FileSystem& fs = RealFileSystem())
{
    UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), fs);
    Undone undone;
    if (plan.IsEmpty())
        return undone;
    undone.restored = ExecuteUndo(plan, fs).restored;
    for (const UndoStep& step : plan.steps) {
        if (step.state != UndoState::Restore && step.state != UndoState::Back)
            undone.leftAlone.append({step.entry.to, step.reason});
    }
    return undone;
}

// The entries not yet undone of the batch the next undo takes.
int Undoable()
{
    return PlanUndo(RenameJournal::DefaultPath(), RealFileSystem(), true).entries;
}

}  // namespace

class TestJournal : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    QTemporaryDir* m_state = nullptr;
    QString at(const QString& name) const { return m_dir->path() + QLatin1Char('/') + name; }
    QByteArray bytesAt(const QString& name) const { return QFile::encodeName(at(name)); }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        m_state = new QTemporaryDir;
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state->path()));
    }
    void cleanup()
    {
        delete m_dir;
        delete m_state;
        m_dir = m_state = nullptr;
        qunsetenv("XDG_STATE_HOME");
    }

    void defaultPath()
    {
        QCOMPARE(RenameJournal::DefaultPath(),
                 QFile::encodeName(m_state->path()) + "/chiplore/renames.journal");
        qputenv("XDG_STATE_HOME", "relative/state");
        QCOMPARE(RenameJournal::DefaultPath(),
                 QFile::encodeName(QDir::homePath()) + "/.local/state/chiplore/renames.journal");
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(RenameJournal::DefaultPath(),
                 QFile::encodeName(QDir::homePath()) + "/.local/state/chiplore/renames.journal");
    }

    void batchIsRecordedAndUndone()
    {
        // A chain: B.nsf gives up its name, which a.nsf then takes.
        const QString b = MakeNsfFile(m_dir->path(), QStringLiteral("B.nsf"), Titled("C"));
        const QString a = MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), Titled("B"));
        const QString odd =
            MakeNsfFile(m_dir->path(), QStringLiteral("odd\nname %.nsf"), Titled("Odd"));
        const QByteArray aBytes = ReadFile(a), bBytes = ReadFile(b);
        Batch batch;
        batch.Add({b, a, odd});
        RenameJournal journal;
        batch.Run(journal);
        QCOMPARE(FileNames(m_dir->path()), QStringList({"B.nsf", "C.nsf", "Odd.nsf"}));
        QVERIFY(batch.prompter.messages.isEmpty());
        QVERIFY(QFile::exists(m_state->path() + QStringLiteral("/chiplore/renames.journal")));
        QCOMPARE(
            QFileInfo(m_state->path() + QStringLiteral("/chiplore/renames.journal")).permissions()
                & (QFile::ReadOther | QFile::ReadGroup),
            QFile::Permissions());

        // As after a restart: newest first.
        const UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
        QCOMPARE(plan.steps.size(), std::size_t(3));
        QCOMPARE(plan.steps[2].entry.from, QFile::encodeName(b));
        QCOMPARE(plan.steps[2].entry.to, bytesAt(QStringLiteral("C.nsf")));
        QCOMPARE(plan.steps[0].entry.from, QFile::encodeName(odd));
        QCOMPARE(plan.RestoreCount(), 3);

        const Undone report = UndoNewest();
        QCOMPARE(report.restored, QList<QByteArray>({QFile::encodeName(odd), QFile::encodeName(a),
                                                     QFile::encodeName(b)}));
        QVERIFY(report.leftAlone.isEmpty());
        QCOMPARE(FileNames(m_dir->path()), QStringList({"B.nsf", "a.nsf", "odd\nname %.nsf"}));
        QCOMPARE(ReadFile(a), aBytes);
        QCOMPARE(ReadFile(b), bBytes);
        // Undone once: nothing is left to undo.
        QCOMPARE(Undoable(), 0);
        QVERIFY(UndoNewest().restored.isEmpty());
    }

    void crashMidBatchIsUndone()
    {
        QStringList paths;
        for (int i = 0; i < 8; ++i)
            paths.append(MakeNsfFile(m_dir->path(), QStringLiteral("f%1.nsf").arg(i),
                                     Titled("T" + QByteArray::number(i))));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            DiesBeforeRename fs(5);
            Batch batch(fs);
            batch.Add(paths);
            RenameJournal journal;
            batch.Run(journal);
            ::_exit(0);  // not reached
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGKILL);
        QCOMPARE(FileNames(m_dir->path()), QStringList({"T0.nsf", "T1.nsf", "T2.nsf", "T3.nsf",
                                                        "f4.nsf", "f5.nsf", "f6.nsf", "f7.nsf"}));

        // The eight renames went to the journal as one block before the
        // first of them: the last four never happened. Undo puts back the
        // four files and does not count the others as files it cannot.
        QCOMPARE(Undoable(), 8);
        const UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
        QCOMPARE(plan.RestoreCount(), 4);
        QCOMPARE(plan.CannotCount(), 0);
        QCOMPARE(UndoMessages::Question(plan),
                 QStringLiteral("Undo rename: 4 files get their old names back"));
        const Undone report = UndoNewest();
        QCOMPARE(report.restored.size(), 4);
        QVERIFY(report.leftAlone.isEmpty());
        QStringList names;
        for (int i = 0; i < 8; ++i)
            names.append(QStringLiteral("f%1.nsf").arg(i));
        QCOMPARE(FileNames(m_dir->path()), names);
        QCOMPARE(Undoable(), 0);
    }

    // A rename of a block refused at the last moment: its entry, written
    // with the block, is of a rename that never happened. Undo neither
    // counts it nor says it cannot put that file back.
    void renameOfABlockRefused()
    {
        QStringList paths;
        for (int i = 0; i < 6; ++i)
            paths.append(MakeNsfFile(m_dir->path(), QStringLiteral("f%1.nsf").arg(i),
                                     Titled("T" + QByteArray::number(i))));
        NameTakenBeforeRename fs(3);
        Batch batch(fs);
        batch.Add(paths);
        RenameJournal journal;
        batch.Run(journal);
        QCOMPARE(batch.list.Count(), 1);
        QCOMPARE(FileNames(m_dir->path()), QStringList({"T0.nsf", "T1.nsf", "T2.nsf", "T3.nsf",
                                                        "T4.nsf", "T5.nsf", "f2.nsf"}));

        QCOMPARE(Undoable(), 5);
        const UndoPlan plan = PlanUndo(journal.Path(), RealFileSystem());
        QCOMPARE(plan.RestoreCount(), 5);
        QCOMPARE(plan.CannotCount(), 0);
        const Undone report = UndoNewest();
        QCOMPARE(report.restored.size(), 5);
        QVERIFY(report.leftAlone.isEmpty());
        QCOMPARE(FileNames(m_dir->path()), QStringList({"T2.nsf", "f0.nsf", "f1.nsf", "f2.nsf",
                                                        "f3.nsf", "f4.nsf", "f5.nsf"}));
        QCOMPARE(Undoable(), 0);
    }

    // Two copies of one tune, byte for byte and with one modification
    // time, want one name; the batch dies before its next rename. The
    // second copy's entry, written with the block, is of a rename that
    // never happened, and the file at its new name looks like it: undo
    // tells it by the copy still at its old name and says nothing of it.
    void identicalCopyNeverRenamedAfterACrash()
    {
        const QString a = MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), Titled("Foo"));
        const QString b = MakeNsfFile(m_dir->path(), QStringLiteral("b.nsf"), Titled("Foo"));
        const QString c = MakeNsfFile(m_dir->path(), QStringLiteral("c.nsf"), Titled("Bar"));
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0) == 0);
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(b).constData(), times, 0) == 0);
        QCOMPARE(ReadFile(a), ReadFile(b));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            DiesBeforeRename fs(2);
            Batch batch(fs);
            batch.Add({a, b, c});
            RenameJournal journal;
            batch.Run(journal);
            ::_exit(0);  // not reached
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(FileNames(m_dir->path()), QStringList({"Foo.nsf", "b.nsf", "c.nsf"}));

        const UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
        QCOMPARE(plan.RestoreCount(), 1);
        QCOMPARE(plan.CannotCount(), 0);
        const Undone report = UndoNewest();
        QCOMPARE(report.restored, QList<QByteArray>({QFile::encodeName(a)}));
        QVERIFY(report.leftAlone.isEmpty());
        QCOMPARE(FileNames(m_dir->path()), QStringList({"a.nsf", "b.nsf", "c.nsf"}));
        QCOMPARE(Undoable(), 0);
    }

    // The M3U list the program reads for a tune goes along with its
    // rename: the new stem, and its lines that name the tune name it anew,
    // every other byte kept (CRLF line ends, bytes that are not UTF-8, a
    // line of another file, a last line without its end). Undo puts both
    // back byte for byte.
    void companionMovesWithItsTuneAndComesBack()
    {
        const QString tune = MakeNsfFile(m_dir->path(), QStringLiteral("Castlevania II.nsf"),
                                         Titled("Simon's Quest"));
        const QByteArray m3u = "# \xff\xfe not UTF-8\r\n"
                               "Castlevania II.nsf::NSF,1,Title \xe9\xff,1:00,,5\r\n"
                               "other.nsf::NSF,1,Castlevania II.nsf\r\n"
                               "\r\n"
                               "Castlevania II.nsf::NSF,2,Bloody Tears,2:00";
        QVERIFY(WriteFile(at(QStringLiteral("Castlevania II.m3u")), m3u));
        Batch batch;
        batch.Add({tune});
        RenameJournal journal;
        batch.Run(journal);
        QVERIFY(batch.prompter.messages.isEmpty());
        QCOMPARE(FileNames(m_dir->path()), QStringList({"Simon's Quest.m3u", "Simon's Quest.nsf"}));
        QByteArray moved = m3u;
        moved.replace("\nCastlevania II.nsf::", "\nSimon's Quest.nsf::");
        QCOMPARE(ReadFile(at(QStringLiteral("Simon's Quest.m3u"))), moved);
        // The tracks read for the tune under its new name.
        const FileMetadata meta = ReadMetadata(bytesAt(QStringLiteral("Simon's Quest.nsf")),
                                               RealFileSystem(), HeaderEncoding::Auto);
        QCOMPARE(meta.M3uPath, bytesAt(QStringLiteral("Simon's Quest.m3u")));

        const Undone report = UndoNewest();
        QCOMPARE(report.restored, QList<QByteArray>({bytesAt(QStringLiteral("Castlevania II.m3u")),
                                                     QFile::encodeName(tune)}));
        QVERIFY(report.leftAlone.isEmpty());
        QCOMPARE(FileNames(m_dir->path()),
                 QStringList({"Castlevania II.m3u", "Castlevania II.nsf"}));
        QCOMPARE(ReadFile(at(QStringLiteral("Castlevania II.m3u"))), m3u);
        QCOMPARE(Undoable(), 0);
    }

    // A list that went along and cannot come back keeps its tune at the
    // new name too, as a list that cannot go along keeps it at the old one:
    // the tune never comes back without the list that names it. A list that
    // is gone splits nothing.
    void companionThatCannotComeBackKeepsTheTune_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("tuneBack");
        QTest::newRow("list changed since") << "changed" << false;
        QTest::newRow("old name of the list taken") << "taken" << false;
        QTest::newRow("list gone") << "gone" << true;
    }
    void companionThatCannotComeBackKeepsTheTune()
    {
        QFETCH(QString, what);
        QFETCH(bool, tuneBack);
        const QString tune = MakeNsfFile(m_dir->path(), QStringLiteral("A.nsf"), Titled("B"));
        const QString other = MakeNsfFile(m_dir->path(), QStringLiteral("C.nsf"), Titled("D"));
        QVERIFY(WriteFile(at(QStringLiteral("A.m3u")), "A.nsf::NSF,1,One\n"));
        Batch batch;
        batch.Add({tune, other});
        RenameJournal journal;
        batch.Run(journal);
        QCOMPARE(FileNames(m_dir->path()), QStringList({"B.m3u", "B.nsf", "D.nsf"}));
        const QString moved = at(QStringLiteral("B.m3u"));
        if (what == QLatin1String("changed"))
            QVERIFY(WriteFile(moved, "B.nsf::NSF,1,One\n# mine\n"));
        else if (what == QLatin1String("taken"))
            QVERIFY(WriteFile(at(QStringLiteral("A.m3u")), "another list\n"));
        else
            QVERIFY(QFile::remove(moved));

        const UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
        QCOMPARE(plan.RestoreCount(), tuneBack ? 2 : 1);
        const Undone report = UndoNewest();
        QVERIFY(report.restored.contains(QFile::encodeName(other)));
        QCOMPARE(report.restored.contains(QFile::encodeName(tune)), tuneBack);
        if (tuneBack) {
            QCOMPARE(FileNames(m_dir->path()), QStringList({"A.nsf", "C.nsf"}));
            return;
        }
        QCOMPARE(FileNames(m_dir->path()),
                 QStringList(what == QLatin1String("taken")
                                 ? QStringList({"A.m3u", "B.m3u", "B.nsf", "C.nsf"})
                                 : QStringList({"B.m3u", "B.nsf", "C.nsf"})));
        QVERIFY(report.leftAlone.contains(
            {bytesAt(QStringLiteral("B.nsf")),
             QStringLiteral("Its M3U list B.m3u keeps its new name, so it does too.")}));
    }

    // A list that cannot go along keeps its tune at its name, with the
    // reason; neither file changes. At 4 MiB a list still goes along.
    void companionThatCannotGoKeepsTheTune_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");  // empty: it goes along
        QTest::newRow("new name in use")
            << "in use"
            << "The name 'B.m3u' of its M3U list is already in use in this folder.";
        QTest::newRow("symbolic link") << "link"
                                       << "Its M3U list A.m3u is a symbolic link: not changed.";
        QTest::newRow("read-only") << "read-only"
                                   << "Its M3U list A.m3u cannot be written: Permission denied.";
        QTest::newRow("over 4 MiB") << "large"
                                    << "Its M3U list A.m3u is larger than 4 MiB: not read.";
        QTest::newRow("4 MiB") << "4 MiB" << QString();
    }
    void companionThatCannotGoKeepsTheTune()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        const QString tune = MakeNsfFile(m_dir->path(), QStringLiteral("A.nsf"), Titled("B"));
        const QString list = at(QStringLiteral("A.m3u"));
        QByteArray bytes = "A.nsf::NSF,1,One\n";
        QTemporaryDir elsewhere;
        if (what == QLatin1String("link")) {
            const QString target = elsewhere.filePath(QStringLiteral("profile"));
            QVERIFY(WriteFile(target, bytes));
            QVERIFY(QFile::link(target, list));
        } else {
            if (what == QLatin1String("large") || what == QLatin1String("4 MiB"))
                bytes += QByteArray(4 * 1024 * 1024 - bytes.size() + (what == "large"), '#');
            QVERIFY(WriteFile(list, bytes));
        }
        if (what == QLatin1String("read-only"))
            QVERIFY(::chmod(QFile::encodeName(list).constData(), 0444) == 0);
        if (what == QLatin1String("in use"))
            QVERIFY(WriteFile(at(QStringLiteral("B.m3u")), "another list"));
        Batch batch;
        batch.Add({tune});
        // The preview's tooltip names the list that goes along, or why it
        // cannot.
        const QString tip =
            batch.list.index(0, FileList::PreviewColumn).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(reason.isEmpty()
                                  ? QStringLiteral("Its M3U list A.m3u goes along as B.m3u.")
                                  : reason),
                 qPrintable(tip));
        RenameJournal journal;
        batch.Run(journal);
        if (reason.isEmpty()) {
            QCOMPARE(FileNames(m_dir->path()), QStringList({"B.m3u", "B.nsf"}));
            QCOMPARE(ReadFile(at(QStringLiteral("B.m3u"))).size(), bytes.size());
            return;
        }
        QVERIFY(QFile::exists(tune));
        QCOMPARE(batch.list.Count(), 1);
        QCOMPARE(batch.list.NoteFor(QFile::encodeName(tune)), reason);
        QCOMPARE(QFileInfo(list).isSymLink() ? ReadFile(QFileInfo(list).symLinkTarget())
                                             : ReadFile(list),
                 bytes);
        QCOMPARE(batch.prompter.messages.size(), 1);
        QCOMPARE(batch.prompter.messages[0].text,
                 what == QLatin1String("in use")
                     ? QStringLiteral("The file 'A.m3u' could not be renamed to 'B.m3u'.\n\nThe "
                                      "filename is already in use, skipping...")
                     : QStringLiteral("The file 'A.nsf' could not be renamed! Skipping..."));
    }

    // Of a folder's tunes, those with a list beside them take it along and
    // the others get none; a list whose tune is not in the batch stays.
    void companionsOfSomeTunesOfAFolder()
    {
        QStringList tunes;
        for (const char* name : {"A", "B", "C"})
            tunes << MakeNsfFile(m_dir->path(), QLatin1String(name) + QStringLiteral(".nsf"),
                                 Titled(QByteArray("New ") + name));
        QVERIFY(WriteFile(at(QStringLiteral("A.m3u")), "A.nsf::NSF,1,One\n"));
        QVERIFY(WriteFile(at(QStringLiteral("C.m3u")), "C.nsf::NSF,1,Three\n"));
        QVERIFY(WriteFile(at(QStringLiteral("D.m3u")), "D.nsf::NSF,1,Four\n"));
        Batch batch;
        batch.Add(tunes);
        RenameJournal journal;
        batch.Run(journal);
        QVERIFY(batch.prompter.messages.isEmpty());
        QCOMPARE(FileNames(m_dir->path()), QStringList({"D.m3u", "New A.m3u", "New A.nsf",
                                                        "New B.nsf", "New C.m3u", "New C.nsf"}));
        QCOMPARE(ReadFile(at(QStringLiteral("New C.m3u"))), QByteArray("New C.nsf::NSF,1,Three\n"));
    }

    // A name typed at the question may hold "::", which also ends the file
    // part of a list's line: the list is still read for the tune under it,
    // and undo gives it back byte for byte.
    void companionOfANameWithTwoColons()
    {
        const QString tune = MakeNsfFile(m_dir->path(), QStringLiteral("A.nsf"), Titled("B"));
        const QByteArray m3u = "A.nsf::NSF,1,Act :: One,1:00,,\n";
        QVERIFY(WriteFile(at(QStringLiteral("A.m3u")), m3u));
        Batch batch;
        batch.settings.ConfirmRename = true;
        batch.Add({tune});
        batch.prompter.textAnswerer = [](const ScriptedPrompter::Question&) {
            return QStringLiteral("Ys :: Book I");
        };
        RenameJournal journal;
        batch.Run(journal);
        QCOMPARE(FileNames(m_dir->path()), QStringList({"Ys :: Book I.m3u", "Ys :: Book I.nsf"}));
        QCOMPARE(ReadFile(at(QStringLiteral("Ys :: Book I.m3u"))),
                 QByteArray("Ys :: Book I.nsf::NSF,1,Act :: One,1:00,,\n"));
        const FileMetadata meta = ReadMetadata(bytesAt(QStringLiteral("Ys :: Book I.nsf")),
                                               RealFileSystem(), HeaderEncoding::Auto);
        QVERIFY(meta.Track(1));
        QCOMPARE(meta.Track(1)->title.text, QStringLiteral("Act :: One"));

        const Undone report = UndoNewest();
        QVERIFY(report.leftAlone.isEmpty());
        QCOMPARE(FileNames(m_dir->path()), QStringList({"A.m3u", "A.nsf"}));
        QCOMPARE(ReadFile(at(QStringLiteral("A.m3u"))), m3u);
    }

    // With a question per file the folder's listing grows old while the
    // person answers: a list put beside the tune meanwhile still goes along.
    void companionMadeWhileTheBatchAsksGoesAlong()
    {
        const QString tune = MakeNsfFile(m_dir->path(), QStringLiteral("A.nsf"), Titled("B"));
        Batch batch;
        batch.settings.ConfirmRename = true;
        batch.Add({tune});
        batch.prompter.textAnswerer = [this](const ScriptedPrompter::Question& question) {
            WriteFile(at(QStringLiteral("A.m3u")), "A.nsf::NSF,1,One\n");
            return question.defaultText;
        };
        RenameJournal journal;
        batch.Run(journal);
        QCOMPARE(batch.prompter.questions.size(), 1);
        QCOMPARE(FileNames(m_dir->path()), QStringList({"B.m3u", "B.nsf"}));
        QCOMPARE(ReadFile(at(QStringLiteral("B.m3u"))), QByteArray("B.nsf::NSF,1,One\n"));
    }

    void entriesWithoutEndAndATornLine()
    {
        const QString a = MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), Titled("A"));
        const QString b = MakeNsfFile(m_dir->path(), QStringLiteral("b.nsf"), Titled("B"));
        {
            RenameJournal journal;
            QVERIFY(journal.BeginBatch());
            EntryIdentity id;
            QVERIFY(RealFileSystem().EntryId(QFile::encodeName(a), id, true));
            QVERIFY(journal.Record({QFile::encodeName(a), bytesAt(QStringLiteral("A.nsf")),
                                    id.device, id.inode, id.born}));
            QCOMPARE(
                RealFileSystem().RenameFile(QFile::encodeName(a), bytesAt(QStringLiteral("A.nsf"))),
                FsError::None);
            QVERIFY(RealFileSystem().EntryId(QFile::encodeName(b), id, true));
            QVERIFY(journal.Record({QFile::encodeName(b), bytesAt(QStringLiteral("B.nsf")),
                                    id.device, id.inode, id.born}));
            // No EndBatch, and no rename of b: the program stopped here.
        }
        QFile file(QFile::decodeName(RenameJournal::DefaultPath()));
        QVERIFY(file.open(QIODevice::Append));
        file.write("rename 1-1 1 2 %2Fnowhere");  // cut short by a power loss
        file.close();

        QCOMPARE(Undoable(), 2);
        const Undone report = UndoNewest();
        QCOMPARE(report.restored, QList<QByteArray>({QFile::encodeName(a)}));
        QVERIFY(report.leftAlone.isEmpty());
        QCOMPARE(FileNames(m_dir->path()), QStringList({"a.nsf", "b.nsf"}));
    }

    void undoLeavesAloneWhatChanged()
    {
        QStringList paths;
        for (const char* name : {"gone", "taken", "swapped", "fine"})
            paths.append(MakeNsfFile(m_dir->path(),
                                     QString::fromLatin1(name) + QStringLiteral(".nsf"),
                                     Titled(QByteArray(name).toUpper())));
        Batch batch;
        batch.Add(paths);
        RenameJournal journal;
        batch.Run(journal);
        QCOMPARE(FileNames(m_dir->path()),
                 QStringList({"FINE.nsf", "GONE.nsf", "SWAPPED.nsf", "TAKEN.nsf"}));

        QVERIFY(QFile::remove(at(QStringLiteral("GONE.nsf"))));
        QVERIFY(WriteFile(at(QStringLiteral("taken.nsf")), "a new file under the old name"));
        QVERIFY(QFile::remove(at(QStringLiteral("SWAPPED.nsf"))));
        QVERIFY(WriteFile(at(QStringLiteral("SWAPPED.nsf")), "another file under the new name"));
        const QByteArray takenBytes = ReadFile(at(QStringLiteral("TAKEN.nsf")));

        const Undone report = UndoNewest();
        QCOMPARE(report.restored, QList<QByteArray>({bytesAt(QStringLiteral("fine.nsf"))}));
        QCOMPARE(report.leftAlone.size(), 3);
        QCOMPARE(report.leftAlone[0].first, bytesAt(QStringLiteral("SWAPPED.nsf")));
        QCOMPARE(report.leftAlone[0].second, QStringLiteral("It is no longer the same file."));
        QCOMPARE(report.leftAlone[1].first, bytesAt(QStringLiteral("TAKEN.nsf")));
        QCOMPARE(report.leftAlone[1].second,
                 QStringLiteral("Its old name is taken by another file."));
        QCOMPARE(report.leftAlone[2].first, bytesAt(QStringLiteral("GONE.nsf")));
        QCOMPARE(report.leftAlone[2].second, QStringLiteral("It is gone."));
        QCOMPARE(FileNames(m_dir->path()),
                 QStringList({"SWAPPED.nsf", "TAKEN.nsf", "fine.nsf", "taken.nsf"}));
        QCOMPARE(ReadFile(at(QStringLiteral("taken.nsf"))),
                 QByteArray("a new file under the old name"));
        QCOMPARE(ReadFile(at(QStringLiteral("TAKEN.nsf"))), takenBytes);
        QCOMPARE(ReadFile(at(QStringLiteral("SWAPPED.nsf"))),
                 QByteArray("another file under the new name"));
    }

    // A renamed file put back by a copy (a restore from a backup, another
    // inode) is still taken for the file when its size, time and first bytes
    // are the ones recorded; a file of the same size and time whose first
    // bytes differ is another file.
    void sameFileFallbackChecksTheFirstBytes()
    {
        QStringList paths;
        for (const char* name : {"copied", "forged"})
            paths.append(MakeNsfFile(m_dir->path(),
                                     QString::fromLatin1(name) + QStringLiteral(".nsf"),
                                     Titled(QByteArray(name).toUpper())));
        Batch batch;
        batch.Add(paths);
        RenameJournal journal;
        batch.Run(journal);
        QCOMPARE(FileNames(m_dir->path()), QStringList({"COPIED.nsf", "FORGED.nsf"}));

        // Each file is replaced by a new one with the same size and
        // modification time; the forged one has a byte of its title changed.
        auto replace = [this](const QString& name, bool forge) {
            const QByteArray path = bytesAt(name);
            struct stat was {};
            QVERIFY(::stat(path.constData(), &was) == 0);
            QByteArray bytes = ReadFile(at(name));
            if (forge)
                bytes[0x0E] = 'X';
            // Written beside it before it goes, so that it cannot get its inode.
            QVERIFY(WriteFile(at(QStringLiteral("new")), bytes));
            QVERIFY(
                ::rename(QFile::encodeName(at(QStringLiteral("new"))).constData(), path.constData())
                == 0);
            const struct timespec times[2] = {was.st_atim, was.st_mtim};
            QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
            struct stat now {};
            QVERIFY(::stat(path.constData(), &now) == 0);
            QVERIFY(now.st_ino != was.st_ino || now.st_dev != was.st_dev);
        };
        replace(QStringLiteral("COPIED.nsf"), false);
        replace(QStringLiteral("FORGED.nsf"), true);

        const Undone report = UndoNewest();
        QCOMPARE(report.restored, QList<QByteArray>({bytesAt(QStringLiteral("copied.nsf"))}));
        QCOMPARE(report.leftAlone.size(), 1);
        QCOMPARE(report.leftAlone[0].first, bytesAt(QStringLiteral("FORGED.nsf")));
        QCOMPARE(report.leftAlone[0].second, QStringLiteral("It is no longer the same file."));
    }

    void symbolicLinkIsRenamedAndBack()
    {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("store")));
        const QString real = MakeNsfFile(m_dir->path() + QStringLiteral("/store"),
                                         QStringLiteral("real.nsf"), Titled("Linked"));
        QVERIFY(QFile::link(real, at(QStringLiteral("link.nsf"))));
        Batch batch;
        batch.Add({at(QStringLiteral("link.nsf"))});
        RenameJournal journal;
        batch.Run(journal);
        QVERIFY(QFileInfo(at(QStringLiteral("Linked.nsf"))).isSymLink());
        const Undone report = UndoNewest();
        QCOMPARE(report.restored, QList<QByteArray>({bytesAt(QStringLiteral("link.nsf"))}));
        QVERIFY(QFileInfo(at(QStringLiteral("link.nsf"))).isSymLink());
        QVERIFY(QFile::exists(real));
    }

    void batchesAreUndoneInTurn()
    {
        QStringList paths;
        for (const char* name : {"a", "b", "c"})
            paths.append(MakeNsfFile(m_dir->path(), QString::fromLatin1(name) + ".nsf",
                                     Titled(QByteArray(name).toUpper())));
        RenameJournal journal;
        for (const QString& path : paths) {
            Batch batch;
            batch.Add({path});
            batch.Run(journal);
        }
        Batch nothing;  // renames nothing: does not hide the batch before it
        nothing.Add({at(QStringLiteral("A.nsf"))});
        nothing.Run(journal);
        QCOMPARE(FileNames(m_dir->path()), QStringList({"A.nsf", "B.nsf", "C.nsf"}));
        // Newest first, one batch an undo, as far back as the journal goes.
        QCOMPARE(UndoNewest().restored, QList<QByteArray>({QFile::encodeName(paths[2])}));
        QCOMPARE(FileNames(m_dir->path()), QStringList({"A.nsf", "B.nsf", "c.nsf"}));
        QCOMPARE(UndoNewest().restored, QList<QByteArray>({QFile::encodeName(paths[1])}));
        QCOMPARE(UndoNewest().restored, QList<QByteArray>({QFile::encodeName(paths[0])}));
        QCOMPARE(FileNames(m_dir->path()), QStringList({"a.nsf", "b.nsf", "c.nsf"}));
        QVERIFY(PlanUndo(journal.Path(), RealFileSystem()).IsEmpty());
    }

    // A batch stopped part way and the batch that resumes it are two
    // batches, both undone in turn.
    void stoppedAndResumedBatchIsUndoneFully()
    {
        QStringList paths;
        QStringList names;
        for (int i = 0; i < 10; ++i) {
            names.append(QStringLiteral("f%1.nsf").arg(i));
            paths.append(
                MakeNsfFile(m_dir->path(), names.last(), Titled("T" + QByteArray::number(i))));
        }
        SlowRenames fs(20);
        Batch batch(fs);
        batch.Add(paths);
        int turns = 0;
        batch.jobs.onTurn = [&] {
            if (++turns == 4)
                batch.jobs.stop = true;
        };
        RenameJournal journal;
        batch.Run(journal);
        const int stayed = batch.list.Count();
        QVERIFY2(stayed > 0 && stayed < 10, QByteArray::number(stayed));
        // The entries written with the block for files not reached do not
        // count as files of the batch.
        QCOMPARE(Undoable(), 10 - stayed);
        batch.jobs.stop = false;
        batch.jobs.onTurn = nullptr;
        batch.Run(journal);  // resumed with what stayed in the list
        QCOMPARE(batch.list.Count(), 0);
        QVERIFY(!FileNames(m_dir->path()).contains(names[0]));

        QCOMPARE(UndoNewest().restored.size(), stayed);
        QCOMPARE(UndoNewest().restored.size(), 10 - stayed);
        QCOMPARE(FileNames(m_dir->path()), names);
        QVERIFY(PlanUndo(journal.Path(), RealFileSystem()).IsEmpty());
    }

    // Stop falls between two files: what was put back is marked, the rest
    // stays for the next undo.
    void stoppedUndoLeavesTheRestUndoable()
    {
        QStringList paths;
        QStringList names;
        for (int i = 0; i < 8; ++i) {
            names.append(QStringLiteral("f%1.nsf").arg(i));
            paths.append(
                MakeNsfFile(m_dir->path(), names.last(), Titled("T" + QByteArray::number(i))));
        }
        Batch batch;
        batch.Add(paths);
        RenameJournal journal;
        batch.Run(journal);
        SlowRenames fs(20);
        UndoPlan plan = PlanUndo(journal.Path(), fs);
        TestListJobs jobs;
        int turns = 0;
        jobs.onTurn = [&] {
            if (++turns == 3)
                jobs.stop = true;
        };
        const UndoOutcome outcome = ExecuteUndo(plan, fs, &jobs);
        QVERIFY(outcome.stopped);
        const int first = int(outcome.restored.size());
        QVERIFY2(first > 0 && first < 8, QByteArray::number(first));
        QCOMPARE(jobs.progress.size(), 1);
        QCOMPARE(jobs.progress[0].first, qsizetype(8));
        QCOMPARE(jobs.progressEnds, 1);
        QCOMPARE(Undoable(), 8 - first);
        QCOMPARE(UndoNewest().restored.size(), 8 - first);
        QCOMPARE(FileNames(m_dir->path()), names);
    }

    // An undo on a read-only mount puts nothing back and marks nothing; once
    // the mount is writable again, the same batch is undone.
    void failedUndoIsRetried()
    {
        LoopImage disk(QStringLiteral("ext4"), 16);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString folder = QFile::decodeName(disk.folder());
        const QString a = MakeNsfFile(folder, QStringLiteral("a.nsf"), Titled("A"));
        const QString b = MakeNsfFile(folder, QStringLiteral("b.nsf"), Titled("B"));
        Batch batch;
        batch.Add({a, b});
        RenameJournal journal;
        batch.Run(journal);
        QCOMPARE(FileNames(folder), QStringList({"A.nsf", "B.nsf"}));

        QVERIFY(disk.Remount(true));
        UndoPlan plan = PlanUndo(journal.Path(), RealFileSystem());
        QCOMPARE(plan.Count(UndoState::ReadOnly), 2);
        QCOMPARE(plan.steps[0].reason, QStringLiteral("Its file system is mounted read-only."));
        QVERIFY(ExecuteUndo(plan, RealFileSystem()).restored.isEmpty());
        QCOMPARE(FileNames(folder), QStringList({"A.nsf", "B.nsf"}));

        QVERIFY(disk.Remount(false));
        QCOMPARE(UndoNewest().restored.size(), 2);
        QCOMPARE(FileNames(folder), QStringList({"a.nsf", "b.nsf"}));
    }

    // A journal the system will not open for writing (here on a read-only
    // mount) is still read: undo shows its plan.
    void journalThatCannotBeOpenedForWritingIsRead()
    {
        ReadOnlyBind bind;
        if (!bind.mounted())
            QSKIP(qPrintable(bind.skipReason()));
        const QString a = MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), Titled("A"));
        const QString b = MakeNsfFile(m_dir->path(), QStringLiteral("b.nsf"), Titled("B"));
        {
            Batch batch;
            batch.Add({a, b});
            RenameJournal journal(bind.source() + "state/journal");
            batch.Run(journal);
        }
        QCOMPARE(FileNames(m_dir->path()), QStringList({"A.nsf", "B.nsf"}));

        const UndoPlan plan = PlanUndo(bind.folder() + "state/journal", RealFileSystem());
        QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
        QCOMPARE(plan.Count(UndoState::Restore), 2);
    }

    // Another process's batch is still renaming when the undo starts: the
    // undo takes what that batch had recorded, says that it is still
    // running, and the renames it does later are undone by the next undos.
    void undoInTheMiddleOfAnotherProcesssBatch()
    {
        constexpr int Files = 60, Paused = 21;
        QStringList paths;
        QStringList names;
        for (int i = 0; i < Files; ++i) {
            names.append(QStringLiteral("f%1.nsf").arg(i, 2, 10, QLatin1Char('0')));
            paths.append(
                MakeNsfFile(m_dir->path(), names.last(), Titled("T" + QByteArray::number(i))));
        }
        int go[2], ready[2];
        QVERIFY(::pipe(go) == 0 && ::pipe(ready) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            PausesBeforeRename fs(Paused, go[0], ready[1]);
            Batch batch(fs);
            batch.Add(paths);
            RenameJournal journal;
            batch.Run(journal);
            ::_exit(batch.list.Count() == 0 ? 0 : 1);
        }
        ::close(ready[1]);  // so that a child that died ends the read
        ::close(go[0]);
        // The batch has renamed 20 files and recorded the 21st.
        char c = 0;
        const bool paused = ::read(ready[0], &c, 1) == 1;
        UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
        const bool recording = plan.recording;
        const int first = paused ? int(ExecuteUndo(plan, RealFileSystem()).restored.size()) : -1;
        (void)!::write(go[1], "g", 1);
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        ::close(go[1]);
        ::close(ready[0]);
        QVERIFY(paused);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(recording);
        QVERIFY(UndoMessages::Question(plan).endsWith(UndoMessages::StillRecording()));
        QCOMPARE(first, Paused - 1);

        // What it renamed after that, the 21st file included, is undone next.
        QCOMPARE(UndoNewest().restored.size(), Files - (Paused - 1));
        QCOMPARE(FileNames(m_dir->path()), names);
        QVERIFY(PlanUndo(RenameJournal::DefaultPath(), RealFileSystem()).IsEmpty());
    }

    void fullJournalStartsAnew()
    {
        const QString a = MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), Titled("A"));
        RenameJournal journal;
        Batch first;
        first.Add({a});
        first.Run(journal);
        // Past 64 MiB (a sparse tail, as a cut-short line): the next batch
        // begins a new journal.
        QFile file(QFile::decodeName(journal.Path()));
        QVERIFY(file.resize(65 * 1024 * 1024));
        Batch nothing;  // renames nothing: the old journal's batch stays the last
        nothing.Add({at(QStringLiteral("A.nsf"))});
        nothing.Run(journal);
        QVERIFY(QFile::exists(QFile::decodeName(journal.Path() + ".old")));
        QVERIFY(QFileInfo(QFile::decodeName(journal.Path())).size() < 1024);
        QCOMPARE(UndoNewest().restored, QList<QByteArray>({QFile::encodeName(a)}));
        QCOMPARE(Undoable(), 0);
        QCOMPARE(FileNames(m_dir->path()), QStringList({"a.nsf"}));
    }

    void journalThatCannotBeWrittenIsSaidOnce()
    {
        // The state folder is a plain file: nothing can be made under it.
        const QString blocker = m_state->path() + QStringLiteral("/blocker");
        QVERIFY(WriteFile(blocker, "x"));
        qputenv("XDG_STATE_HOME", QFile::encodeName(blocker));
        const QString a = MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), Titled("A"));
        const QString b = MakeNsfFile(m_dir->path(), QStringLiteral("b.nsf"), Titled("B"));
        Batch batch;
        batch.Add({a, b});
        RenameJournal journal;
        batch.Run(journal);
        QCOMPARE(FileNames(m_dir->path()), QStringList({"A.nsf", "B.nsf"}));
        QCOMPARE(batch.prompter.messages.size(), 1);
        QVERIFY(batch.prompter.messages[0].text.startsWith(
            QStringLiteral("The rename journal cannot be written")));
        QVERIFY(batch.prompter.messages[0].text.contains(QStringLiteral("blocker")));
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
