/*
 * Runs rename batches on real files in a temporary folder, then compares the folder's names and
 * bytes, the rows left in the list and the recorded messages with what the batch should have
 * produced. A typical test sets the name format, makes NSF files, drops them into the list through
 * Fixture::Add and calls RenameFiles; the two placeholder tests call RenameFile directly, and the
 * handed-listing test drives a RenameJob itself. Failures that a real disk seldom gives on demand
 * come from FileSystem subclasses that override a single step and leave the rest to the base
 * class. A test with such a subclass gives the same object to the fixture and to the batch, so
 * that the list's plan and the renames see one file system.
 */
#include "common/filesystem.h"
#include "common/jobprogress.h"
#include "common/paths.h"
#include "filelist/filelist.h"
#include "filelist/renamer.h"
#include "nsf/nsfheader.h"
#include "settings/appsettings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QMimeData>
#include <QRandomGenerator>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Two files with the same title can still be told apart by their bytes if their chips differ,
// which is how twoFilesOneName knows which of the two got the name.
NsfFields Titled(const QByteArray& title, unsigned char chips)
{
    NsfFields fields;
    fields.title = title;
    fields.chips = chips;
    return fields;
}

// The text for a rename that was refused or a new name that is not allowed. It leaves out the new
// name, unlike NameInUseText, so a test that compares with it also checks which of the two
// failures was reported.
QString RenameFailedText(const QString& name)
{
    return QStringLiteral("The file '%1' could not be renamed! Skipping...").arg(name);
}

// The two-argument arg() fills both places in one pass, so a "%2" inside the first name would not
// be replaced by the second.
QString NameInUseText(const QString& name, const QString& newName)
{
    return QStringLiteral("The file '%1' could not be renamed to '%2'.\n\nThe filename is already "
                          "in use, skipping...")
        .arg(name, newName);
}

// The contents of every file in a folder, sorted, to compare before and after.
QList<QByteArray> Contents(const QString& folder)
{
    // Names are left out on purpose: a rename must not change the result, while a lost,
    // overwritten or extra file does. Equal contents stay as separate entries, so losing one of
    // two identical files shows as well.
    QList<QByteArray> all;
    for (const QString& name : FileNames(folder))
        all.append(ReadFile(folder + QLatin1Char('/') + name));
    std::sort(all.begin(), all.end());
    return all;
}

// A file system that creates a file at the target just before the rename,
// as another program could.
class TargetAppears final : public FileSystem {
public:
    // By now the batch has already judged the name to be free. The file is written before the base
    // class is called, so the rename itself has to notice it and refuse.
    FsError RenameEntry(const QByteArray& from, const QByteArray& to) override
    {
        WriteFileAt(to, QByteArray("intruder"));
        return FileSystem::RenameEntry(from, to);
    }
};

// A file system whose folders cannot be listed (search permission only):
// the batch asks for each name it needs.
class ListingFails final : public FileSystem {
public:
    // Fails without calling the name callback, so the caller gets no names at all and cannot
    // mistake a partial list for a complete one.
    bool ReadFolder(const QByteArray&, FolderInfo&,
                    const std::function<void(QByteArrayView)>&) override
    {
        return false;
    }
};

// A file system that counts the folders it lists.
class CountsListings final : public FileSystem {
public:
    // Listings made by the list's plan count too when the list has this same object, so a test
    // that wants the batch's share must take a difference.
    int listings = 0;

    bool ReadFolder(const QByteArray& folder, FolderInfo& info,
                    const std::function<void(QByteArrayView)>& onName) override
    {
        ++listings;
        return FileSystem::ReadFolder(folder, info, onName);
    }
};

// A file system that refuses every rename.
class RenameRefused final : public FileSystem {
public:
    // Touches neither name, so the files stay where they are and their rows stay in the list.
    FsError RenameEntry(const QByteArray&, const QByteArray&) override
    {
        return FsError::AccessDenied;
    }
};

// A file system that ignores letter case in names, the way a memory card's
// does: a name that differs only in case is the same entry.
class CaseBlind final : public FileSystem {
public:
    // Makes the step onto "Mega.nsf" fail, to test that the file gets its old name back.
    bool failFinalStep = false;
    int renames = 0;

    FsError RenameEntry(const QByteArray& from, const QByteArray& to) override
    {
        ++renames;
        // Whole paths are compared, so "mega.nsf" to "Mega.nsf" in one folder answers Exists here.
        // Such a rename can succeed only through a third name that differs in more than case.
        if (from.compare(to, Qt::CaseInsensitive) == 0)
            return FsError::Exists;
        // Stands after the case check, so a direct rename from "mega.nsf" still gets Exists. Only
        // the step from another name onto "Mega.nsf" is denied, and the way back to "mega.nsf"
        // stays open.
        if (failFinalStep && FileNameOf(to) == "Mega.nsf")
            return FsError::AccessDenied;
        return FileSystem::RenameEntry(from, to);
    }
    FileLookup FindOrdinaryFile(const QByteArray& path) override
    {
        // The disk under the test may tell case apart. Looking up the stored spelling lets a
        // question about "Mega.nsf" find the entry "mega.nsf", as a case-blind file system would.
        return FileSystem::FindOrdinaryFile(StoredSpelling(path));
    }
};

// A file system that offers neither the no-replace rename nor hard links,
// answering as FAT or exFAT through FUSE and sshfs do. Optionally a file
// appears at the target at the last moment, or the source goes.
class WithoutNoReplaceOrLinks final : public FileSystem {
public:
    // The calls in the order they were tried, so a test can see both that the ways are tried in
    // turn and how many renames were attempted.
    QStringList calls;
    bool intruderAtTarget = false;
    bool sourceVanishes = false;

protected:
    // Replaces the system call and not RenameEntry, so the base class's own choice between its
    // ways of renaming is what gets tested.
    int RenameNoReplaceCall(int, const char* from, int, const char* to) override
    {
        calls.append(QStringLiteral("renameat2"));
        // Happens during the first attempt, so the file is already there when the later ways are
        // tried.
        if (intruderAtTarget)
            WriteFileAt(to, QByteArray("intruder"));
        // The source is gone before the last way runs, so that way fails at its rename, after it
        // has made its placeholder.
        if (sourceVanishes)
            ::unlink(from);
        // The error number itself is returned. Linux gives EINVAL for renameat2 when the file
        // system does not support the flag asked for.
        return EINVAL;
    }
    int LinkCall(int, const char*, int, const char*) override
    {
        calls.append(QStringLiteral("link"));
        // EPERM is the answer of link() on a file system without hard links; it must lead on to
        // the next way and not end the rename as a denied access.
        return EPERM;
    }
};

// What one batch needs: settings, recorded job signals, scripted answers and the list. The
// settings are declared before the list because the list's constructor takes them. Tests set the
// format after this and before Add, so that the plan made for the dropped files uses it. A test's
// own file system is declared before the fixture and so outlives it.
struct Fixture {
    explicit Fixture(FileSystem& fs = RealFileSystem()) : list(settings, fs) {}

    void Add(const QStringList& paths)
    {
        // Dropping files records status texts of its own; they are cleared so that later checks
        // see only the batch. toolbarAndListEnabled is not cleared, and plainBatch expects exactly
        // {false, true} there, so a drop must not add to it.
        DropFiles(jobs, list, paths);
        jobs.statusTexts.clear();
        jobs.mainWindowEnabled.clear();
    }
    QStringList Paths() const
    {
        // Taken from the first row to the last, so comparing the result also checks that the
        // remaining rows kept their order.
        QStringList paths;
        for (int i = 0; i < list.Count(); ++i)
            paths.append(list.PathAt(i));
        return paths;
    }

    AppSettings settings;
    TestListJobs jobs;
    ScriptedPrompter prompter;
    FileList list;
};

}  // namespace

// Qt Test calls init before and cleanup after each test function, and again for each data row, so
// each run starts with an empty folder of its own. A loop inside one test gets no new folder and
// has to pick names that do not clash between its passes.
class TestRenamer : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    QString folder() const { return m_dir->path(); }
    // Only builds the path; the file need not exist.
    QString at(const QString& name) const { return folder() + QLatin1Char('/') + name; }

private slots:
    void init() { m_dir = new QTemporaryDir; }
    void cleanup()
    {
        // Deleting the QTemporaryDir removes the folder and what is in it. Qt Test calls cleanup
        // after a failed check too, so nothing is left for the next test.
        delete m_dir;
        m_dir = nullptr;
    }

    void plainBatch()
    {
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        const QString a = MakeNsfFile(folder(), QStringLiteral("a.nsf"), Titled("Alpha"));
        const QString b = MakeNsfFile(folder(), QStringLiteral("b.nsf"), Titled("Beta"));
        // Read before the batch, because afterwards the old path is gone. Equal bytes under the
        // new name show that the contents came along unchanged.
        const QByteArray alpha = ReadFile(a);
        f.Add({a, b});
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
        QCOMPARE(FileNames(folder()), QStringList({"Alpha.nsf", "Beta.nsf"}));
        QCOMPARE(ReadFile(at(QStringLiteral("Alpha.nsf"))), alpha);
        QCOMPARE(f.list.Count(), 0);
        QVERIFY(f.prompter.messages.isEmpty());
        // The toolbar and the list are disabled once and enabled once for the whole batch, not
        // once per file.
        QCOMPARE(f.jobs.toolbarAndListEnabled, QList<bool>({false, true}));
        QCOMPARE(f.jobs.statusTexts.last(), QStringLiteral("Ready"));
        QVERIFY(f.jobs.statusTexts.contains(QStringLiteral("Working...")));
    }

    void dontShowAgainEndsTheMessagesOfThisBatch_data()
    {
        QTest::addColumn<int>("checkedAt");  // the box checked in this message; -1: never
        QTest::addColumn<int>("shown");      // failure messages shown
        // All five failures show a message when the box stays unchecked. Otherwise the messages
        // end with the one where it was checked: index 1 gives messages 0 and 1, so two are shown.
        QTest::newRow("never checked") << -1 << 5;
        QTest::newRow("checked in the second") << 1 << 2;
        QTest::newRow("checked in the first") << 0 << 1;
    }
    void dontShowAgainEndsTheMessagesOfThisBatch()
    {
        QFETCH(int, checkedAt);
        QFETCH(int, shown);
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        // Holds the name all five files want and is not in the list itself, so it never moves away
        // and each of the five fails.
        MakeNsfFile(folder(), QStringLiteral("Same.nsf"), Titled("Held"));
        QStringList paths;
        for (int i = 0; i < 5; ++i)
            paths.append(MakeNsfFile(folder(), QStringLiteral("f%1.nsf").arg(i), Titled("Same")));
        // Comes last, so its rename to "Fine.nsf" proves that the batch goes on after its messages
        // have been silenced.
        paths.append(MakeNsfFile(folder(), QStringLiteral("ok.nsf"), Titled("Fine")));
        f.Add(paths);
        // The prompter counts messages from zero, like checkedAt, so -1 never matches.
        f.prompter.checkDontShowAgain = [checkedAt](int n) { return n == checkedAt; };
        // The batch's progress has ended, and the status says "Ready", by
        // the time its summary is shown.
        int progressEndsAtSummary = -1;
        QString statusAtSummary;
        // The values are taken while the summary is on screen. Read after the batch they would
        // prove nothing, as progress has ended by then in either order.
        f.prompter.onMessage = [&](const ScriptedPrompter::Message& message) {
            if (message.information) {
                progressEndsAtSummary = f.jobs.progressEnds;
                statusAtSummary = f.jobs.status();
            }
        };
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());

        QCOMPARE(f.list.Count(), 5);
        // The summary comes only if messages were silenced: 5 + 0 when never checked, 2 + 1 for
        // the second message, 1 + 1 for the first.
        QCOMPARE(f.prompter.messages.size(), shown + (checkedAt >= 0 ? 1 : 0));
        for (int i = 0; i < shown; ++i) {
            QVERIFY(f.prompter.messages[i].withCheckBox);
            QCOMPARE(f.prompter.messages[i].title, QStringLiteral("Error!"));
            QCOMPARE(f.prompter.messages[i].text,
                     NameInUseText(QStringLiteral("f%1.nsf").arg(i), QStringLiteral("Same.nsf")));
        }
        if (checkedAt >= 0) {
            const ScriptedPrompter::Message& summary = f.prompter.messages.last();
            QVERIFY(summary.information);
            QCOMPARE(summary.text, QStringLiteral("5 files could not be renamed. They stay in the "
                                                  "list; the tooltip of each says why."));
            // Equal to the final count, so no progress ended after the summary was shown.
            QCOMPARE(progressEndsAtSummary, f.jobs.progressEnds);
            QCOMPARE(statusAtSummary, QStringLiteral("Ready"));
        }
        // Each row that stays says why.
        for (int i = 0; i < f.list.Count(); ++i)
            QCOMPARE(f.list.NoteFor(f.list.PathAt(i)),
                     QStringLiteral("The name 'Same.nsf' is already in use in this folder."));
        QVERIFY(QFile::exists(at(QStringLiteral("Fine.nsf"))));
    }

    void failedRenameKeepsTheSystemsReason()
    {
        // The message box only says that the rename failed. The system's reason goes into the
        // outcome and into the row's note, and the two must be the same text.
        class Refuses final : public FileSystem {
        public:
            FsError RenameEntry(const QByteArray&, const QByteArray&) override
            {
                return FsError::AccessDenied;
            }
        } fs;
        Fixture f(fs);
        f.settings.Format = QStringLiteral("%T");
        const QString a = MakeNsfFile(folder(), QStringLiteral("a.nsf"), Titled("New"));
        f.Add({a});
        std::vector<RenameOutcome> outcomes;
        RenameOptions options;
        // The batch writes into this vector through the pointer, so the vector must outlive the
        // call.
        options.outcomes = &outcomes;
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, fs, options);
        QCOMPARE(outcomes.size(), std::size_t(1));
        QCOMPARE(RenameResultName(outcomes[0].result), "failed");
        QCOMPARE(outcomes[0].reason,
                 QStringLiteral("The system refused the rename: permission denied."));
        // Notes are looked up by the path in the file system's encoding, hence encodeName.
        QCOMPARE(f.list.NoteFor(QFile::encodeName(a)), outcomes[0].reason);
        QCOMPARE(f.prompter.messages.size(), 1);
        QCOMPARE(f.prompter.messages[0].text, RenameFailedText(QStringLiteral("a.nsf")));
    }

    // The batch must return before it touches the status or the controls; otherwise an empty list
    // would flash "Working..." for nothing.
    void emptyListDoesNothing()
    {
        Fixture f;
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
        QVERIFY(f.jobs.statusTexts.isEmpty());
        QVERIFY(f.jobs.toolbarAndListEnabled.isEmpty());
    }

    // Two rows with nothing left to do: one file has vanished, the other already has the name its
    // title builds. Neither is a failure, so both rows go without a message. In particular a file
    // must not be seen as colliding with itself.
    void deletedAndAlreadyNamedFilesLeaveSilently()
    {
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        const QString gone = MakeNsfFile(folder(), QStringLiteral("gone.nsf"), Titled("Gone"));
        const QString named = MakeNsfFile(folder(), QStringLiteral("Named.nsf"), Titled("Named"));
        f.Add({gone, named});
        // Removed after the drop, so the list still has a row for it when the batch starts.
        QFile::remove(gone);
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
        QCOMPARE(f.list.Count(), 0);
        QVERIFY(f.prompter.messages.isEmpty());
        QCOMPARE(FileNames(folder()), QStringList({"Named.nsf"}));
    }

    // "Same.nsf" is free when the batch starts and is taken by the first file. The second must be
    // refused all the same, so what the batch knows of the folder has to include its own renames.
    void twoFilesOneName()
    {
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        const QString one = MakeNsfFile(folder(), QStringLiteral("one.nsf"), Titled("Same", 1));
        const QString two = MakeNsfFile(folder(), QStringLiteral("two.nsf"), Titled("Same", 2));
        const QByteArray first = ReadFile(one);
        const QByteArray second = ReadFile(two);
        f.Add({one, two});
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
        QCOMPARE(FileNames(folder()), QStringList({"Same.nsf", "two.nsf"}));
        QCOMPARE(ReadFile(at(QStringLiteral("Same.nsf"))), first);
        QCOMPARE(ReadFile(two), second);
        QCOMPARE(f.Paths(), QStringList({two}));
        QCOMPARE(f.prompter.messages.size(), 1);
        QCOMPARE(f.prompter.messages[0].title, QStringLiteral("Error!"));
        QCOMPARE(f.prompter.messages[0].text,
                 NameInUseText(QStringLiteral("two.nsf"), QStringLiteral("Same.nsf")));
    }

    // Rows leave on both sides of the failed one, so b moves from row 1 to row 0. The path, the
    // current name and the preview must all move with it.
    void onlyTheMiddleFails()
    {
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        const QString a = MakeNsfFile(folder(), QStringLiteral("a.nsf"), Titled("A1"));
        const QString b = MakeNsfFile(folder(), QStringLiteral("b.nsf"), Titled("Taken"));
        const QString c = MakeNsfFile(folder(), QStringLiteral("c.nsf"), Titled("C1"));
        MakeNsfFile(folder(), QStringLiteral("Taken.nsf"), Titled("Other"));
        f.Add({a, b, c});
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
        QCOMPARE(f.Paths(), QStringList({b}));
        QCOMPARE(f.list.CurrentNameAt(0), QStringLiteral("b.nsf"));
        QCOMPARE(f.list.PreviewAt(0), QStringLiteral("Taken.nsf"));
        // Capitals sort before small letters here, so "b.nsf" comes last.
        QCOMPARE(FileNames(folder()), QStringList({"A1.nsf", "C1.nsf", "Taken.nsf", "b.nsf"}));
    }

    // While a message or the confirmation box is shown, the list shows the
    // batch so far: files renamed before it have left the list, even those
    // renamed between two of the batch's paced event-loop turns.
    void listShowsTheBatchSoFarAtEachQuestion()
    {
        // Both passes share one folder, as init runs only once for this test. The first leaves
        // "A0.nsf" to "A3.nsf" and "Taken.nsf" behind, so the second uses titles such as "A0c" and
        // "TakenC" to find its new names free.
        for (const bool confirm : {false, true}) {
            Fixture f;
            f.settings.Format = QStringLiteral("%T");
            f.settings.ConfirmRename = confirm;
            QStringList paths;
            for (int i = 0; i < 4; ++i)
                paths.append(MakeNsfFile(
                    folder(), QStringLiteral("a%1.nsf").arg(i),
                    Titled(QByteArray("A") + QByteArray::number(i) + (confirm ? "c" : ""))));
            const QString b = MakeNsfFile(folder(), QStringLiteral("b.nsf"),
                                          Titled(confirm ? "TakenC" : "Taken"));
            MakeNsfFile(folder(),
                        confirm ? QStringLiteral("TakenC.nsf") : QStringLiteral("Taken.nsf"),
                        Titled("Other"));
            f.Add(paths + QStringList{b});
            QList<QStringList> listed;
            f.prompter.onMessage = [&](const ScriptedPrompter::Message&) {
                listed.append(f.Paths());
            };
            // Records the list first and then accepts the offered name, so the next question
            // should find this file gone.
            f.prompter.textAnswerer = [&](const ScriptedPrompter::Question& q) {
                listed.append(f.Paths());
                return q.defaultText;
            };
            f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
            QVERIFY(!listed.isEmpty());
            if (confirm) {
                // Each question finds the files before it gone.
                QCOMPARE(listed.size(), 5);
                for (int i = 0; i < 4; ++i)
                    QCOMPARE(listed[i], paths.mid(i) + QStringList{b});
                QCOMPARE(listed[4], QStringList({b}));
            } else {
                // Without questions the only stop is the message for b, and by then all four
                // earlier files have to be gone from the list.
                QCOMPARE(listed, QList<QStringList>({{b}}));
            }
        }
    }

    void confirmation_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("names");  // the folder afterwards
        // Whether the row remains. A cancelled file leaves the list without a message, while a
        // refused name keeps its row and is reported.
        QTest::addColumn<bool>("stays");
        QTest::addColumn<bool>("failedMessage");
        QTest::newRow("accepted as offered")
            << "Tune.nsf" << QStringList{"Other.nsf", "Tune.nsf"} << false << false;
        QTest::newRow("cancel") << "" << QStringList{"Other.nsf", "old.nsf"} << false << false;
        // A typed name without the extension gets ".nsf" appended.
        QTest::newRow("extension added")
            << "My Tune" << QStringList{"My Tune.nsf", "Other.nsf"} << false << false;
        // The extension is recognized in either case, so this does not become "My Tune.NSF.nsf".
        QTest::newRow("upper-case extension kept")
            << "My Tune.NSF" << QStringList{"My Tune.NSF", "Other.nsf"} << false << false;
        // Neither trimmed nor cleaned: the spaces at both ends stay, and the extension follows the
        // trailing ones.
        QTest::newRow("used as typed")
            << "  a?b  " << QStringList{"  a?b  .nsf", "Other.nsf"} << false << false;
        // A typed name may not lead out of the file's own folder.
        QTest::newRow("into another folder")
            << "../escaped" << QStringList{"Other.nsf", "old.nsf"} << true << true;
        QTest::newRow("hidden name")
            << ".secret" << QStringList{"Other.nsf", "old.nsf"} << true << true;
        QTest::newRow("names an existing file")
            << "Other.nsf" << QStringList{"Other.nsf", "old.nsf"} << true << true;
        // A typed name can collide as well as a built one, so it has to be checked after the
        // answer. The message is the general one and not the one about a name in use.
        QTest::newRow("newline") << "Line1\nLine2" << QStringList{"Other.nsf", "old.nsf"} << true
                                 << true;
        QTest::newRow("escape sequence")
            << "Tune\x1b[31m" << QStringList{"Other.nsf", "old.nsf"} << true << true;
        QTest::newRow("tab") << "a\tb" << QStringList{"Other.nsf", "old.nsf"} << true << true;
        // 0x7f is a control character too, but it lies above the range below 0x20 that holds
        // newline, tab and escape, so a check for that range alone would let it pass.
        QTest::newRow("delete") << "a\x7f" << QStringList{"Other.nsf", "old.nsf"} << true << true;
    }
    void confirmation()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, names);
        QFETCH(bool, stays);
        QFETCH(bool, failedMessage);
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        f.settings.ConfirmRename = true;
        const QString old = MakeNsfFile(folder(), QStringLiteral("old.nsf"), Titled("Tune"));
        const QString other =
            MakeNsfFile(folder(), QStringLiteral("Other.nsf"), Titled("Other title"));
        const QByteArray oldBytes = ReadFile(old);
        const QByteArray otherBytes = ReadFile(other);
        f.Add({old});
        f.prompter.textAnswers.push_back(answer);
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());

        // One question only: a refused answer ends the matter for this file and is not asked
        // again.
        QCOMPARE(f.prompter.questions.size(), 1);
        QCOMPARE(f.prompter.questions[0].title, QStringLiteral("Confirm new filename"));
        QCOMPARE(f.prompter.questions[0].prompt, QStringLiteral("Ok to rename, Cancel to skip."));
        QCOMPARE(f.prompter.questions[0].defaultText, QStringLiteral("Tune.nsf"));
        // The box says which file it asks about, on a line of its own.
        QCOMPARE(f.prompter.questions[0].subject, QStringLiteral("old.nsf"));
        QCOMPARE(FileNames(folder()), names);
        QCOMPARE(f.list.Count(), stays ? 1 : 0);
        QCOMPARE(f.prompter.messages.size(), failedMessage ? 1 : 0);
        if (failedMessage)
            QCOMPARE(f.prompter.messages[0].text, RenameFailedText(QStringLiteral("old.nsf")));
        QCOMPARE(ReadFile(other), otherBytes);
        // Whatever the answer was, the tune's bytes are still in the folder under some name.
        QVERIFY(Contents(folder()).contains(oldBytes));
        // The listing of the folder would not show a file written one level up, so that place is
        // checked by itself.
        QVERIFY(!QFile::exists(folder() + QStringLiteral("/../escaped.nsf")));
    }

    // A file that already has its name and a file whose new name is taken are both settled before
    // the confirmation step, so the user is not asked about a rename that cannot happen. Only the
    // taken one gets a message.
    void confirmationNeverAskedForNamedOrTakenFiles()
    {
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        f.settings.ConfirmRename = true;
        const QString named = MakeNsfFile(folder(), QStringLiteral("Named.nsf"), Titled("Named"));
        const QString taken = MakeNsfFile(folder(), QStringLiteral("x.nsf"), Titled("Named"));
        f.Add({named, taken});
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
        QVERIFY(f.prompter.questions.isEmpty());
        QCOMPARE(f.Paths(), QStringList({taken}));
        QCOMPARE(f.prompter.messages.size(), 1);
    }

    // The rule that refuses a typed ".secret" must hold for names built from the format as well;
    // with no confirmation here, the check cannot depend on the question.
    void builtHiddenNameIsRefused()
    {
        Fixture f;
        f.settings.Format = QString();  // every file would be called ".nsf"
        const QString a = MakeNsfFile(folder(), QStringLiteral("a.nsf"), Titled("A"));
        f.Add({a});
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
        QCOMPARE(FileNames(folder()), QStringList({"a.nsf"}));
        QCOMPARE(f.Paths(), QStringList({a}));
        QCOMPARE(f.prompter.messages.size(), 1);
        QCOMPARE(f.prompter.messages[0].text, RenameFailedText(QStringLiteral("a.nsf")));
    }

    // The name was free when the batch looked, so the refusal comes from the rename itself. That
    // is why the general failure text is expected and not the one about a name in use.
    void targetAppearingBeforeTheRenameIsNotOverwritten()
    {
        TargetAppears fs;
        Fixture f(fs);
        f.settings.Format = QStringLiteral("%T");
        const QString a = MakeNsfFile(folder(), QStringLiteral("a.nsf"), Titled("New"));
        const QByteArray bytes = ReadFile(a);
        f.Add({a});
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, fs);
        QCOMPARE(ReadFile(a), bytes);
        QCOMPARE(ReadFile(at(QStringLiteral("New.nsf"))), QByteArray("intruder"));
        QCOMPARE(f.Paths(), QStringList({a}));
        QCOMPARE(f.prompter.messages.size(), 1);
        QCOMPARE(f.prompter.messages[0].text, RenameFailedText(QStringLiteral("a.nsf")));
    }

    // A folder that cannot be listed is asked for each new name: one in
    // use is found so, the others are renamed.
    void unlistableFolderIsAskedPerName()
    {
        ListingFails fs;
        Fixture f(fs);
        f.settings.Format = QStringLiteral("%T");
        const QString a = MakeNsfFile(folder(), QStringLiteral("a.nsf"), Titled("Held"));
        const QString b = MakeNsfFile(folder(), QStringLiteral("b.nsf"), Titled("Free"));
        // Not an NSF file: whatever stands under the new name blocks it.
        QVERIFY(WriteFile(at(QStringLiteral("Held.nsf")), "another file"));
        f.Add({a, b});
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, fs);
        QCOMPARE(FileNames(folder()), QStringList({"Free.nsf", "Held.nsf", "a.nsf"}));
        QCOMPARE(f.Paths(), QStringList({a}));
        QCOMPARE(f.prompter.messages.size(), 1);
        QCOMPARE(f.prompter.messages[0].text,
                 QStringLiteral("The file 'a.nsf' could not be renamed to 'Held.nsf'.\n\nThe "
                                "filename is already in use, skipping..."));
    }

    // A lookup of "Mega.nsf" finds the very file being renamed, which must not count as a name in
    // use. The direct rename answers Exists, so the file has to go by way of a temporary name.
    void caseOnlyRenameOnACaseBlindFileSystem()
    {
        CaseBlind fs;
        Fixture f(fs);
        f.settings.Format = QStringLiteral("%T");
        const QString a = MakeNsfFile(folder(), QStringLiteral("mega.nsf"), Titled("Mega"));
        const QByteArray bytes = ReadFile(a);
        f.Add({a});
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, fs);
        QCOMPARE(FileNames(folder()), QStringList({"Mega.nsf"}));
        QCOMPARE(ReadFile(at(QStringLiteral("Mega.nsf"))), bytes);
        QCOMPARE(f.list.Count(), 0);
        QVERIFY(f.prompter.messages.isEmpty());
    }

    // The step to the temporary name works, the step onto "Mega.nsf" is denied, and the file must
    // then return to "mega.nsf". Without that last step the user would find the tune under a name
    // nobody chose.
    void caseOnlyRenameThatFailsLeavesNoTemporaryName()
    {
        CaseBlind fs;
        fs.failFinalStep = true;
        Fixture f(fs);
        f.settings.Format = QStringLiteral("%T");
        const QString a = MakeNsfFile(folder(), QStringLiteral("mega.nsf"), Titled("Mega"));
        f.Add({a});
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, fs);
        QCOMPARE(FileNames(folder()), QStringList({"mega.nsf"}));
        QCOMPARE(f.Paths(), QStringList({a}));
        QCOMPARE(f.prompter.messages.size(), 1);
    }

    // Neither of the first two ways exists: the third renames over an empty
    // placeholder and still never replaces a file.
    void renamesWithoutNoReplaceOrLinks()
    {
        WithoutNoReplaceOrLinks fs;
        Fixture f(fs);
        f.settings.Format = QStringLiteral("%T");
        const QString a = MakeNsfFile(folder(), QStringLiteral("a.nsf"), Titled("Alpha"));
        const QString b = MakeNsfFile(folder(), QStringLiteral("b.nsf"), Titled("Taken"));
        const QString taken = MakeNsfFile(folder(), QStringLiteral("Taken.nsf"), Titled("Other"));
        const QByteArray alpha = ReadFile(a);
        const QByteArray beta = ReadFile(b);
        const QByteArray other = ReadFile(taken);
        f.Add({a, b});
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, fs);
        // One pair of calls for a. The taken name of b is noticed before a rename is tried, so it
        // adds none.
        QCOMPARE(fs.calls, QStringList({"renameat2", "link"}));
        QCOMPARE(FileNames(folder()), QStringList({"Alpha.nsf", "Taken.nsf", "b.nsf"}));
        QCOMPARE(ReadFile(at(QStringLiteral("Alpha.nsf"))), alpha);
        QCOMPARE(ReadFile(b), beta);
        QCOMPARE(ReadFile(taken), other);
        QCOMPARE(f.prompter.messages.size(), 1);
        QCOMPARE(f.prompter.messages[0].text,
                 NameInUseText(QStringLiteral("b.nsf"), QStringLiteral("Taken.nsf")));
        QCOMPARE(f.Paths(), QStringList({b}));
    }

    // Called without a batch, so no earlier look at the folder can help. The intruder arrives
    // during the first attempt, and the last way must refuse to put its placeholder where a file
    // already stands; otherwise the rename would replace the intruder.
    void placeholderWayNeverReplaces()
    {
        WithoutNoReplaceOrLinks fs;
        fs.intruderAtTarget = true;
        const QString a = MakeNsfFile(folder(), QStringLiteral("a.nsf"), Titled("Alpha"));
        const QByteArray alpha = ReadFile(a);
        QCOMPARE(
            fs.RenameFile(QFile::encodeName(a), QFile::encodeName(at(QStringLiteral("b.nsf")))),
            FsError::Exists);
        QCOMPARE(FileNames(folder()), QStringList({"a.nsf", "b.nsf"}));
        QCOMPARE(ReadFile(a), alpha);
        QCOMPARE(ReadFile(at(QStringLiteral("b.nsf"))), QByteArray("intruder"));
    }

    // The placeholder already stands at the new name when the rename finds its source gone. The
    // empty folder shows that it was removed again and no stray empty "b.nsf" is left.
    void placeholderGoesWhenTheRenameFails()
    {
        WithoutNoReplaceOrLinks fs;
        fs.sourceVanishes = true;
        const QString a = MakeNsfFile(folder(), QStringLiteral("a.nsf"), Titled("Alpha"));
        QCOMPARE(
            fs.RenameFile(QFile::encodeName(a), QFile::encodeName(at(QStringLiteral("b.nsf")))),
            FsError::NotFound);
        QCOMPARE(FileNames(folder()), QStringList());
    }

    void batchLongerThanSixteenBits()
    {
        // Every entry stays, so the position walks past 32767.
        RenameRefused fs;
        Fixture f(fs);
        const int count = 33000;
        QStringList paths;
        // Built once and written to all the files. Equal contents do no harm here, as only rows
        // and messages are counted.
        const QByteArray bytes = MakeNsf(Titled("X"));
        for (int i = 0; i < count; ++i) {
            paths.append(at(QStringLiteral("f%1.nsf").arg(i)));
            QVERIFY(WriteFile(paths.last(), bytes));
        }
        f.Add(paths);
        QCOMPARE(f.list.Count(), count);
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, fs);
        QCOMPARE(f.list.Count(), count);
        // The box is never checked, so each refused file has its own message.
        QCOMPARE(f.prompter.messages.size(), count);
        QCOMPARE(f.Paths(), paths);
    }

    // A listing of the folder made before the batch (as the command line's
    // walk makes one) takes the place of the batch's own only while the
    // folder is still as listed: an M3U list that came after it still goes
    // along with its tune, and a listing begun within a moment of the
    // folder's last change is not trusted.
    void handedListingHoldsOnlyWhileTheFolderIsAsListed_data()
    {
        QTest::addColumn<bool>("listAddedAfter");
        // Puts the time of the listing this long after the folder's last change. The rows with 50
        // and 150 show that the first is too close to be relied on and the second is far enough.
        QTest::addColumn<qint64>("lookedAfterChangeMs");  // 0: as the listing found it
        QTest::addColumn<int>("batchListings");
        QTest::newRow("unchanged") << false << qint64(0) << 0;
        QTest::newRow("a list came after") << true << qint64(0) << 1;
        QTest::newRow("listed 50 ms after a change") << false << qint64(50) << 1;
        QTest::newRow("listed 150 ms after a change") << false << qint64(150) << 0;
    }
    void handedListingHoldsOnlyWhileTheFolderIsAsListed()
    {
        QFETCH(bool, listAddedAfter);
        QFETCH(qint64, lookedAfterChangeMs);
        QFETCH(int, batchListings);
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        const QString a = MakeNsfFile(folder(), QStringLiteral("a.nsf"), Titled("Alpha"));
        const QString b = MakeNsfFile(folder(), QStringLiteral("b.nsf"), Titled("Beta"));
        QVERIFY(WriteFile(at(QStringLiteral("Beta.nsf")), "another file"));
        QTest::qWait(150);  // the folder's last change well before the listing

        // The folder is given to ReadFolder and to the listings in the same form, with the slash
        // at its end.
        const QByteArray folderBytes = QFile::encodeName(folder()) + '/';
        FolderInfo info;
        QList<QByteArray> names;
        // Listed through the real file system, so this listing is not in the count that is checked
        // later. The names are copied because the views are only handed to the callback; the
        // copies live until the end of the test, after the job.
        QVERIFY(RealFileSystem().ReadFolder(
            folderBytes, info, [&](QByteArrayView name) { names.append(name.toByteArray()); }));
        // Setting the time by hand makes the row exact, which a short sleep could not. The times
        // are in nanoseconds, so 50 ms becomes 50,000,000.
        if (lookedAfterChangeMs > 0)
            info.lookedAt = info.changed + lookedAfterChangeMs * 1000000;
        FolderListings listings;
        listings.Add(folderBytes, info, std::vector<QByteArrayView>(names.begin(), names.end()));
        if (listAddedAfter)
            QVERIFY(WriteFile(at(QStringLiteral("a.m3u")), "a.nsf::NSF,1,Tune\n"));

        CountsListings fs;
        std::vector<RenameOutcome> outcomes;
        RenameOptions options;
        options.listings = &listings;
        options.outcomes = &outcomes;
        // Runs the job without a list, since only this way can the test hand in its own listing
        // and count just what the batch lists.
        RenameJob job({QFile::encodeName(a), QFile::encodeName(b)}, f.settings, f.prompter, fs,
                      options);
        JobProgress progress;
        job.Run(progress, [](std::vector<HandledRow>&&) {});
        job.EndJournal();
        QCOMPARE(fs.listings, batchListings);
        QCOMPARE(outcomes.size(), std::size_t(2));
        QCOMPARE(outcomes[0].result, Outcome::Renamed);
        // "Beta.nsf" stands in the way in all four rows, so a name in use has to be found from the
        // handed listing as well as from a new one.
        QCOMPARE(outcomes[1].result, Outcome::Taken);
        QStringList expected = {"Alpha.nsf", "Beta.nsf", "b.nsf"};
        if (listAddedAfter) {
            // The M3U list takes the tune's new name, and its entry is rewritten from "a.nsf" to
            // "Alpha.nsf", or it would point at a file that is gone. "Alpha.m3u" sorts before
            // "Alpha.nsf", hence the prepend.
            expected.prepend(QStringLiteral("Alpha.m3u"));
            QCOMPARE(ReadFile(at(QStringLiteral("Alpha.m3u"))),
                     QByteArray("Alpha.nsf::NSF,1,Tune\n"));
        }
        QCOMPARE(FileNames(folder()), expected);
    }

    // The list's batch takes the listing its plan made of a folder that
    // stayed as listed; a folder changed since the plan (an M3U list put
    // beside a tune) is listed again, and the list goes along.
    void batchTakesThePlansListingWhileTheFolderIsAsListed_data()
    {
        QTest::addColumn<bool>("listAddedAfter");
        QTest::addColumn<int>("batchListings");
        QTest::newRow("unchanged") << false << 0;
        QTest::newRow("a list came after the plan") << true << 1;
    }
    void batchTakesThePlansListingWhileTheFolderIsAsListed()
    {
        QFETCH(bool, listAddedAfter);
        QFETCH(int, batchListings);
        // Shared by the list and the batch, so the plan's listings are counted too.
        CountsListings fs;
        Fixture f(fs);
        f.settings.Format = QStringLiteral("%T");
        const QString a = MakeNsfFile(folder(), QStringLiteral("a.nsf"), Titled("Alpha"));
        const QString b = MakeNsfFile(folder(), QStringLiteral("b.nsf"), Titled("Beta"));
        QVERIFY(WriteFile(at(QStringLiteral("Beta.nsf")), "another file"));
        QTest::qWait(150);  // the folder's last change well before the plan lists it
        f.Add({a, b});
        QCOMPARE(f.list.PlanAt(0), Outcome::Renamed);
        QCOMPARE(f.list.PlanAt(1), Outcome::Taken);
        if (listAddedAfter)
            QVERIFY(WriteFile(at(QStringLiteral("a.m3u")), "a.nsf::NSF,1,Tune\n"));
        // Read after the plan has been checked and just before the batch, so the difference leaves
        // out the listings made for the first plan.
        const int planned = fs.listings;
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, fs);
        // The plan of what stays lists the folder once more, after the batch.
        QCOMPARE(fs.listings - planned, batchListings + 1);
        QStringList expected = {"Alpha.nsf", "Beta.nsf", "b.nsf"};
        if (listAddedAfter) {
            expected.prepend(QStringLiteral("Alpha.m3u"));
            QCOMPARE(ReadFile(at(QStringLiteral("Alpha.m3u"))),
                     QByteArray("Alpha.nsf::NSF,1,Tune\n"));
        }
        QCOMPARE(FileNames(folder()), expected);
        QCOMPARE(f.Paths(), QStringList({b}));
    }

    void randomCollisionsLoseNothing_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("confirm");
        // Fixed seeds, so a failing row gives the same files and answers when it is run again.
        for (quint32 seed : {1u, 2u, 3u}) {
            QTest::addRow("seed %u", seed) << seed << false;
            QTest::addRow("seed %u, confirming", seed) << seed << true;
        }
    }
    void randomCollisionsLoseNothing()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, confirm);
        // The files and the answers draw from this one generator, so the answers also depend on
        // the order in which the batch asks.
        QRandomGenerator random(seed);
        Fixture f;
        f.settings.Format = QStringLiteral("%T");
        f.settings.ConfirmRename = confirm;
        // Few titles for many files: most new names collide, some with
        // files that are themselves still to be renamed.
        QStringList paths;
        for (int i = 0; i < 200; ++i) {
            NsfFields fields;
            fields.title = "T" + QByteArray::number(random.bounded(25));
            // i stays below 200 and fits an unsigned char without wrapping, so no value comes
            // twice.
            fields.songs = static_cast<unsigned char>(i);  // every file's bytes differ
            // About one file in five starts with the name its own title builds, such as "T7.nsf".
            // It needs no rename and blocks the other files with that title.
            const QString name = random.bounded(5) == 0
                                     ? QString::fromLatin1(fields.title) + QStringLiteral(".nsf")
                                     : QStringLiteral("file%1.nsf").arg(i);
            // Writing again would replace the earlier file and put the same path in the list
            // twice.
            if (QFile::exists(at(name)))
                continue;
            paths.append(MakeNsfFile(folder(), name, fields));
        }
        // Used only in the confirming rows. The answers mix accepting, cancelling, names that
        // often collide and names that are mostly free.
        f.prompter.textAnswerer = [&](const ScriptedPrompter::Question& q) {
            switch (random.bounded(4)) {
            case 0: return q.defaultText;
            case 1: return QString();
            case 2: return QStringLiteral("T%1").arg(random.bounded(25));  // often a taken name
            default: return QStringLiteral("edited %1").arg(random.bounded(1000));
            }
        };
        // Taken once all the files exist and before the batch runs.
        const QList<QByteArray> before = Contents(folder());
        f.Add(paths);
        f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
        // Compares contents without names: no file was lost, overwritten or left over as an empty
        // placeholder, whatever the collisions and answers were.
        QCOMPARE(Contents(folder()), before);
        // Each entry still listed got a message, and its file is where it was.
        QCOMPARE(f.list.Count(), f.prompter.messages.size());
        for (const QString& path : f.Paths())
            QVERIFY(QFile::exists(path));
    }
};

// The guiless main creates no GUI application, which is enough because a scripted prompter answers
// in place of real boxes. The moc file has to be included below since the class with Q_OBJECT is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRenamer)
#include "tst_renamer.moc"
