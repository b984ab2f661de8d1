// Save changes in the real main window while its event loop goes on: the
// files are written on a thread of the save's own, the rows shown and the
// questions asked on the window's, with Stop, failures, changes staged
// meanwhile and an undo right after.

#include "app/mainwindow.h"
#include "app/tagediting.h"
#include "dialogs/frminfo.h"
#include "filelist/filelist.h"
#include "filelist/tagcolumns.h"
#include "nsf/metadata.h"
#include "rename/changeset.h"
#include "support/chunkwriter.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

using namespace chiplore;
using namespace chiplore::test;

namespace {

QString Cell(FileList& list, int row, TagColumn column)
{
    return list.data(list.index(row, FileList::FirstTagColumn + int(column))).toString();
}

std::vector<int> AllRows(FileList& list)
{
    std::vector<int> rows(std::size_t(list.Count()));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

// count NSF files "0.nsf", "1.nsf"..., the artist of each "Artist <n>",
// dropped on the window in that order.
QStringList DropTunes(Desk& desk, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        NsfFields fields = Titled("Tune");
        fields.artist = "Artist " + QByteArray::number(i);
        paths.append(MakeNsfFile(desk.dir.path(), QStringLiteral("%1.nsf").arg(i), fields));
    }
    DropFiles(desk.program, paths);
    return paths;
}

// Holds an open-file-description lock on a file, as another save of the
// program would, until Release().
class LockHolder {
public:
    explicit LockHolder(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR))
    {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (m_fd < 0 || ::fcntl(m_fd, F_OFD_SETLK, &lock) != 0)
            qFatal("cannot lock %s", qPrintable(path));
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    void Release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Runs once, at the first row a save shows saved (the first step of the
// save).
void AtFirstRowSaved(FileList& list, std::function<void()> then)
{
    auto fired = std::make_shared<bool>(false);
    QObject::connect(&list, &FileList::stagingChanged, &list, [fired, then = std::move(then)] {
        if (*fired)
            return;
        *fired = true;
        then();
    });
}

}  // namespace

class TestSaveJob : public QObject {
    Q_OBJECT

private slots:
    // A file another program holds locked: the save waits for it, and the
    // window's event loop goes on meanwhile. The holder here lets go from
    // that event loop, as a part of the program the user works with would
    // (a save blocking the window would wait its 2 s out and fail).
    void theWindowGoesOnWhileASaveWaitsForAFile()
    {
        Desk desk;
        const QStringList paths = DropTunes(desk, 3);
        FileList& list = desk.program.list();
        list.StageText(AllRows(list), TagField::Title, QStringLiteral("Saved"));
        LockHolder holder(paths[0]);
        int turns = 0;
        QTimer ticks;
        ticks.setInterval(0);
        connect(&ticks, &QTimer::timeout, this, [&turns] { ++turns; });
        ticks.start();
        QTimer::singleShot(300, this, [&holder] { holder.Release(); });
        desk.window.tagEditing()->SaveAction()->trigger();
        ticks.stop();
        QVERIFY(turns > 0);
        QCOMPARE(desk.prompter.messages.size(), 0);
        QCOMPARE(desk.window.planLabel()->text(), QStringLiteral("Saved 3"));
        QVERIFY(!list.HasStaged());
        for (const QString& path : paths)
            QCOMPARE(ReadFile(path).mid(14, 32), Field("Saved"));
    }

    // File information's Save waits for a locked file with the window's
    // event loop going on, and the dialog takes no input meanwhile: a close
    // and keys typed then go nowhere, and what was saved is what shows.
    void fileInformationSavesWhileTheWindowGoesOn()
    {
        Desk desk;
        const QStringList paths = DropTunes(desk, 1);
        QPointer<frmInfo> dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        auto* title = dialog->findChild<QLineEdit*>(QStringLiteral("txtTitle"));
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("cmdSave"));
        QVERIFY(title && save);
        title->setText(QStringLiteral("Saved"));
        QVERIFY(save->isEnabled());
        LockHolder holder(paths[0]);
        QTimer::singleShot(100, this, [&] {
            QTest::keyClicks(title, QStringLiteral("xyz"));
            QTest::keyClick(dialog, Qt::Key_Escape);
            dialog->close();
        });
        QTimer::singleShot(300, this, [&holder] { holder.Release(); });
        save->click();
        QCOMPARE(desk.prompter.messages.size(), 0);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(title->text(), QStringLiteral("Saved"));
        QVERIFY(!save->isEnabled());
        QCOMPARE(ReadFile(paths[0]).mid(14, 32), Field("Saved"));
        QCOMPARE(Cell(desk.program.list(), 0, TagColumn::Title), QStringLiteral("Saved"));
        // Once saved it takes input again.
        QTest::keyClicks(title, QStringLiteral("!"));
        QCOMPARE(title->text(), QStringLiteral("Saved!"));
        dialog->close();
        QTRY_VERIFY(!dialog);
    }

    // Changes staged while the save runs: a row whose change the save took
    // already is written as it was taken, and keeps the later change
    // staged, whole; a row the save has not reached yet is written with
    // it.
    void aChangeStagedWhileTheSaveRunsIsNotLost()
    {
        Desk desk;
        const QStringList paths = DropTunes(desk, 400);
        FileList& list = desk.program.list();
        QCOMPARE(list.Count(), 400);
        list.StageText(AllRows(list), TagField::Title, QStringLiteral("Saved"));
        const QByteArray before5 = ReadFile(paths[5]);
        AtFirstRowSaved(list, [&list] {
            QVERIFY(QThread::currentThread() == list.thread());
            list.StageText({5, 399}, TagField::Artist, QStringLiteral("Later"));
        });
        desk.window.tagEditing()->SaveAction()->trigger();
        QCOMPARE(desk.window.planLabel()->text(), QStringLiteral("Saved 400"));

        // Row 5: the title alone written, nothing else of the file changed.
        QByteArray expected5 = before5;
        expected5.replace(14, 32, Field("Saved"));
        QCOMPARE(ReadFile(paths[5]), expected5);
        QVERIFY(list.IsStaged(5));
        QCOMPARE(list.StagedCount(), 1);
        QCOMPARE(Cell(list, 5, TagColumn::Artist), QStringLiteral("Later"));
        QVERIFY(list.data(list.index(5, FileList::FirstTagColumn + int(TagColumn::Artist)),
                          FileList::StagedRole)
                    .toBool());
        QCOMPARE(Cell(list, 5, TagColumn::Title), QStringLiteral("Saved"));
        // Row 399: both written, nothing left staged.
        QCOMPARE(ReadFile(paths[399]).mid(14, 64), Field("Saved") + Field("Later"));
        QVERIFY(!list.IsStaged(399));
        QCOMPARE(Cell(list, 399, TagColumn::Artist), QStringLiteral("Later"));

        // The next save writes what stayed.
        desk.window.tagEditing()->SaveAction()->trigger();
        QVERIFY(!list.HasStaged());
        QCOMPARE(ReadFile(paths[5]).mid(14, 64), Field("Saved") + Field("Later"));
    }

    // Stop at the save's first step: the file at hand is saved, the others
    // keep their bytes and their rows their changes; the undo right after
    // takes back the one saved and leaves what is staged.
    void stopMidSaveThenUndo()
    {
        Desk desk;
        const QStringList paths = DropTunes(desk, 300);
        FileList& list = desk.program.list();
        QList<QByteArray> before;
        for (const QString& path : paths)
            before.append(ReadFile(path));
        list.StageText(AllRows(list), TagField::Title, QStringLiteral("Saved"));
        AtFirstRowSaved(list, [&desk] { QTest::keyClick(&desk.window, Qt::Key_Escape); });
        desk.window.tagEditing()->SaveAction()->trigger();
        QCOMPARE(desk.window.planLabel()->text(),
                 QStringLiteral("Saved 1 \u00B7 299 not saved (stopped)"));
        QCOMPARE(desk.prompter.messages.size(), 0);
        QCOMPARE(ReadFile(paths[0]).mid(14, 32), Field("Saved"));
        QVERIFY(!list.IsStaged(0));
        for (int i = 1; i < paths.size(); ++i)
            QCOMPARE(ReadFile(paths[i]), before[i]);
        QCOMPARE(list.StagedCount(), 299);
        QCOMPARE(Cell(list, 299, TagColumn::Title), QStringLiteral("Saved"));
        QVERIFY(!desk.program.progressShown());
        QVERIFY(desk.window.tagEditing()->SaveAction()->isEnabled());

        QTRY_VERIFY(desk.window.toolbarAction(frmMain::ButtonUndo)->isEnabled());
        QTest::keyClick(&desk.window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(desk.prompter.messages.size(), 1);
        QVERIFY(desk.prompter.messages[0].question);
        for (int i = 0; i < paths.size(); ++i)
            QCOMPARE(ReadFile(paths[i]), before[i]);
        QCOMPARE(Cell(list, 0, TagColumn::Title), QStringLiteral("Tune"));
        QCOMPARE(list.StagedCount(), 299);
    }

    // A file that cannot be written among others: they are saved, it keeps
    // its change, and the window says which and why once the save is over.
    void aFailureMidSaveIsToldAtTheEnd()
    {
        Desk desk;
        const QStringList paths = DropTunes(desk, 5);
        QVERIFY(::chmod(QFile::encodeName(paths[2]).constData(), 0444) == 0);
        const QByteArray locked = ReadFile(paths[2]);
        FileList& list = desk.program.list();
        list.StageText(AllRows(list), TagField::Title, QStringLiteral("Saved"));
        desk.window.tagEditing()->SaveAction()->trigger();
        QCOMPARE(desk.window.planLabel()->text(), QStringLiteral("Saved 4 \u00B7 1 failed"));
        QCOMPARE(desk.prompter.messages.size(), 1);
        QCOMPARE(desk.prompter.messages[0].title, QStringLiteral("Save changes"));
        QVERIFY(desk.prompter.messages[0].text.startsWith(
            QStringLiteral("1 file could not be saved; their changes are still staged.\n\n")
            + paths[2] + QStringLiteral(": ")));
        QCOMPARE(ReadFile(paths[2]), locked);
        QCOMPARE(list.StagedCount(), 1);
        QVERIFY(list.IsStaged(2));
        for (int i : {0, 1, 3, 4})
            QCOMPARE(ReadFile(paths[i]).mid(14, 32), Field("Saved"));
    }

    // A file too large to keep a copy of for undo: the question comes to
    // the window's thread while the save waits, and its answer holds.
    void theNoCopyQuestionIsAskedInTheWindow_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("save all the same") << true;
        QTest::newRow("leave it") << false;
    }
    void theNoCopyQuestionIsAskedInTheWindow()
    {
        QFETCH(bool, yes);
        Desk desk;
        const QString big = desk.dir.path() + QStringLiteral("/big.nsfe");
        QVERIFY(WriteFile(
            big, MakeNsfe({ChunkBytes("INFO", InfoData(1)),
                           ChunkBytes("DATA", ProgramBytes(int(MaxKeptCopy) + 1)),
                           ChunkBytes("auth", NulTexts({"Big", "Old"})), ChunkBytes("NEND", {})})));
        const QByteArray before = ReadFile(big);
        DropFiles(desk.program, {big});
        FileList& list = desk.program.list();
        QCOMPARE(list.Count(), 1);
        list.StageText({0}, TagField::Artist, QStringLiteral("New"));
        desk.prompter.yesNoAnswers = {yes};
        bool onWindow = true;
        desk.prompter.onMessage = [&](const ScriptedPrompter::Message&) {
            onWindow = onWindow && QThread::currentThread() == desk.window.thread();
        };
        desk.window.tagEditing()->SaveAction()->trigger();
        QCOMPARE(desk.prompter.messages.size(), yes ? 1 : 2);
        QVERIFY(desk.prompter.messages[0].question);
        QVERIFY(desk.prompter.messages[0].text.startsWith(QStringLiteral("big.nsfe: ")));
        QVERIFY(desk.prompter.messages[0].text.endsWith(QStringLiteral("Save all the same?")));
        QVERIFY(onWindow);
        if (yes) {
            QVERIFY(!list.HasStaged());
            QCOMPARE(ReadMetadata(QFile::encodeName(big), RealFileSystem()).Artist.text,
                     QStringLiteral("New"));
        } else {
            QVERIFY(list.IsStaged(0));
            QCOMPARE(ReadFile(big), before);
        }
    }
};

QTEST_MAIN(TestSaveJob)
#include "tst_ui_savejob.moc"
