// How a batch ends: the confirmation box's Stop, with the toolkit's real
// boxes answered by clicks and keys, and what the status bar says after.

#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/widgetprompter.h"
#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "rename/journal.h"
#include "rename/undo.h"
#include "settings/settingsstore.h"
#include "support/mounts.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// A box's button by its caption (without its mnemonic's "&").
QPushButton* Button(QDialog* box, const QString& caption)
{
    // text() returns a copy, so removing the "&" leaves the button itself unchanged. A caption
    // "&Stop" matches "Stop".
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        if (button->text().remove(QLatin1Char('&')) == caption)
            return button;
    }
    qWarning("no button %s among %d", qPrintable(caption),
             int(box->findChildren<QPushButton*>().size()));
    return nullptr;
}

QPushButton* StopOf(QDialog* box)
{
    return Button(box, QStringLiteral("Stop"));
}

// Answers each box as it comes up, one answer per box, in order; records
// the buttons each box had.
class Answerer : public QObject {
public:
    explicit Answerer(QList<std::function<void(QDialog*)>> answers) : m_answers(std::move(answers))
    {
        m_timer.setInterval(5);
        // A modal box runs its own event loop, in which this timer keeps firing. That is how a box
        // gets answered while the test is still inside the call that opened it.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A box that stays up over several ticks is handled once. m_last is a QPointer and
            // turns null when its box is destroyed, so a later box at the same address still
            // counts as new.
            if (!box || box == m_last)
                return;
            m_last = box;
            // Title and captions are recorded before the answer runs, since the answer may close
            // the box.
            boxes.append(box->windowTitle());
            QStringList texts;
            for (QPushButton* button : box->findChildren<QPushButton*>())
                texts.append(button->text().remove(QLatin1Char('&')));
            buttons.append(texts);
            // A box beyond the expected ones is rejected so that the test does not hang. It is
            // already in boxes, where the test's comparison finds it.
            if (m_answers.isEmpty()) {
                box->reject();
                return;
            }
            m_answers.takeFirst()(box);
        });
        m_timer.start();
    }

    QStringList boxes;
    QList<QStringList> buttons;

private:
    QList<std::function<void(QDialog*)>> m_answers;
    QTimer m_timer;
    QPointer<QDialog> m_last;
};

}  // namespace

// Each test starts a rename batch through the window's Rename button, with an Answerer set up
// beforehand because the call returns only after its boxes are closed. It then compares the files
// on disk, the rows still listed and the summary in planLabel(). The last test checks the summary
// text alone, without a window.
class TestBatchEnd : public QObject {
    Q_OBJECT

    struct Window {
        // The order matters: the sandbox is in place before the store is made, and the prompter
        // and store exist before the window that is given them. Destruction runs the other way,
        // window first.
        ConfigSandbox sandbox;
        QTemporaryDir dir;
        QSettingsStore store;
        WidgetPrompter prompter;
        frmMain window{prompter, store, RealFileSystem()};
        QStringList files;

        explicit Window(int count)
        {
            // The window needs the prompter to be constructed and the prompter needs the window as
            // its parent, so the parent is set afterwards.
            prompter.SetParent(&window);
            window.settings().ConfirmRename = true;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QList<QByteArray> paths;
            for (int i = 0; i < count; ++i) {
                // File i is f<i>.nsf with the title "Song <i>", so a renamed file can be told from
                // an untouched one by name: f0.nsf becomes "Song 0 .nsf".
                files.append(MakeNsfFile(dir.path(), QStringLiteral("f%1.nsf").arg(i),
                                         Titled("Song " + QByteArray::number(i))));
                paths.append(QFile::encodeName(files.last()));
            }
            window.AddPaths(paths);
        }
        // Paths in row order, in the same form as files, so that the two lists can be compared
        // directly.
        QStringList listed()
        {
            QStringList paths;
            for (int row = 0; row < window.fileList().Count(); ++row)
                paths.append(QFile::decodeName(window.fileList().PathAt(row)));
            return paths;
        }
    };

private slots:
    void stopInTheConfirmationBoxEndsTheBatch()
    {
        Window w(4);
        Answerer answerer({[](QDialog* box) { Button(box, QStringLiteral("OK"))->click(); },
                           [](QDialog* box) { StopOf(box)->click(); }});
        w.window.ButtonClick(frmMain::ButtonRename);
        // Two boxes: the first renamed its file, the second's Stop ended
        // the batch; no third box and no message.
        QCOMPARE(answerer.boxes, QStringList({"Confirm new filename", "Confirm new filename"}));
        QCOMPARE(answerer.buttons[0], QStringList({"OK", "Cancel", "Stop"}));
        QCOMPARE(FileNames(w.dir.path()),
                 QStringList({"Song 0 .nsf", "f1.nsf", "f2.nsf", "f3.nsf"}));
        QCOMPARE(w.listed(), w.files.mid(1));
        // The file whose box was answered with Stop counts as not reached: 1 renamed + 3 not
        // reached = 4 files.
        QCOMPARE(w.window.planLabel()->text(), QStringLiteral("Renamed 1 \u00b7 3 not reached"));
        QCOMPARE(w.window.statusLabel()->text(), QStringLiteral("Ready"));
        // The window must be usable again after a stopped batch.
        QVERIFY(w.window.toolbar()->isEnabled() && w.window.listView()->isEnabled());
    }

    void escapeInTheConfirmationBoxStillSkipsTheFile()
    {
        Window w(3);
        bool reachedByTab = false;
        Answerer answerer({[](QDialog* box) { QTest::keyClick(box, Qt::Key_Escape); },
                           [&reachedByTab](QDialog* box) {
                               // Stop is reached by Tab as well.
                               QApplication::setActiveWindow(box);  // as a window manager does
                               QPushButton* stop = StopOf(box);
                               // Four Tabs at most, so a Stop button that cannot be reached ends
                               // in a failed check and not in an endless loop.
                               for (int tab = 0; tab < 4 && QApplication::focusWidget() != stop;
                                    ++tab)
                                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                               // Kept in a flag and checked after the batch, because a QVERIFY
                               // here would return only from the lambda.
                               reachedByTab = QApplication::focusWidget() == stop;
                               // The key goes straight to the button, so the batch ends even when
                               // tabbing did not reach it.
                               QTest::keyClick(stop, Qt::Key_Space);
                           }});
        w.window.ButtonClick(frmMain::ButtonRename);
        QCOMPARE(answerer.boxes.size(), 2);
        QVERIFY(reachedByTab);
        // Esc skipped the first file (it leaves the list, unrenamed); Stop
        // kept the second and third listed.
        QCOMPARE(FileNames(w.dir.path()), QStringList({"f0.nsf", "f1.nsf", "f2.nsf"}));
        QCOMPARE(w.listed(), w.files.mid(1));
        // A skipped file appears in neither number: of 3 files, 0 were renamed, 2 were not reached
        // and 1 was skipped.
        QCOMPARE(w.window.planLabel()->text(), QStringLiteral("Renamed 0 \u00b7 2 not reached"));
    }

    void aBatchWithoutFailuresEndsWithoutABox()
    {
        Window w(3);
        w.window.settings().ConfirmRename = false;
        // With no answers given, any box would be recorded and rejected, and the check on boxes
        // would fail.
        Answerer answerer({});
        w.window.ButtonClick(frmMain::ButtonRename);
        QVERIFY(answerer.boxes.isEmpty());
        QCOMPARE(w.window.fileList().Count(), 0);
        // The summary leaves out the parts that are zero.
        QCOMPARE(w.window.planLabel()->text(), QStringLiteral("Renamed 3"));
    }

    // The journal's disk fills between two blocks of a batch: the window
    // asks once, Stop the default; Stop keeps every file not reached in the
    // list, unrenamed, and every rename made is undone once there is room.
    // Go on renames the rest without undo.
    void aFullDiskUnderTheJournalAsksOnce_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("Enter: Stop") << false;
        QTest::newRow("Go on without undo") << true;
    }
    void aFullDiskUnderTheJournalAsksOnce()
    {
        QFETCH(bool, goOn);
        LoopImage disk(QStringLiteral("tmpfs"), 1);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        ConfigSandbox sandbox;
        const QByteArray state = disk.folder() + "/state";
        // Set before DefaultPath() is asked and before the window exists, so that the journal lies
        // on the small disk.
        qputenv("XDG_STATE_HOME", state);
        const QByteArray journal = RenameJournal::DefaultPath();
        QVERIFY(QDir().mkpath(QFile::decodeName(state + "/chiplore")));
        QVERIFY(::chmod((state + "/chiplore").constData(), 0700) == 0);
        // The journal gets its header while there is still room. The space freed further down is
        // then left for entries.
        WriteFile(QFile::decodeName(journal), journal::Header);
        QVERIFY(::chmod(journal.constData(), 0600) == 0);
        // Full, then room for the first block of entries and not the second.
        const QByteArray filler = disk.folder() + "/filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        const QByteArray chunk(4096, 'x');
        qint64 size = 0;
        // Writes until the disk takes no more. Adding up what write() returns also counts a last,
        // partial chunk, and the truncation below needs the exact size.
        for (ssize_t n; (n = ::write(fd, chunk.constData(), size_t(chunk.size()))) > 0;)
            size += n;
        // Shortening the filler by 16 * 1024 = 16384 bytes, four chunks' worth, gives back just
        // that much room.
        QVERIFY(::ftruncate(fd, size - 16 * 1024) == 0);
        ::close(fd);

        // The files to rename are kept outside the full disk, so that only the journal runs out of
        // space.
        QTemporaryDir dir;
        QSettingsStore store;
        WidgetPrompter prompter;
        frmMain window{prompter, store, RealFileSystem()};
        prompter.SetParent(&window);
        // Without confirmation boxes, the only box expected is the one about the journal.
        window.settings().ConfirmRename = false;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Enough files to need more journal than was freed: 16384 bytes over 300 files is about 54
        // bytes each. With too few, the disk would never fill and no box would come up.
        constexpr int Files = 300;
        QList<QByteArray> paths;
        for (int i = 0; i < Files; ++i)
            paths.append(QFile::encodeName(MakeNsfFile(dir.path(), QStringLiteral("f%1.nsf").arg(i),
                                                       Titled("Song " + QByteArray::number(i)))));
        window.AddPaths(paths);

        QString text;
        Answerer answerer({[&](QDialog* box) {
            // qt_msgbox_label is the object name Qt gives to the text label of a QMessageBox. The
            // text is read before the box is answered.
            text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
            if (goOn)
                Button(box, QStringLiteral("Go on without undo"))->click();
            else
                QTest::keyClick(box, Qt::Key_Return);  // the default button
        }});
        window.ButtonClick(frmMain::ButtonRename);
        // One box in either run: after "Go on without undo" the remaining blocks do not ask again.
        QCOMPARE(answerer.boxes, QStringList({"Error!"}));
        QCOMPARE(answerer.buttons[0], QStringList({"Go on without undo", "Stop"}));
        QCOMPARE(text, QStringLiteral("Undo cannot be recorded: the disk holding %1 is full.")
                           .arg(QFile::decodeName(journal)));
        const int listed = window.fileList().Count();
        const QStringList names = FileNames(dir.path());
        // The original names are f0.nsf to f299.nsf, so "Song " picks out the renamed files only.
        const int renamed = int(names.filter(QStringLiteral("Song ")).size());
        if (goOn) {
            QCOMPARE(listed, 0);
            QCOMPARE(renamed, Files);
        } else {
            QVERIFY2(renamed > 0 && renamed < Files, qPrintable(QString::number(renamed)));
            QCOMPARE(listed, Files - renamed);
            // Files are renamed in list order. If 100 were renamed, row 0 now holds paths[100],
            // the first file not reached.
            QCOMPARE(window.fileList().PathAt(0), paths[renamed]);
            QCOMPARE(window.planLabel()->text(),
                     QStringLiteral("Renamed %1 \u00b7 %2 not reached").arg(renamed).arg(listed));
        }

        // Makes room on the journal's disk again before the undo is planned and run.
        QVERIFY(::unlink(filler.constData()) == 0);
        UndoPlan plan = PlanUndo(journal, RealFileSystem());
        const int recorded = plan.RestoreCount();
        // Some entries were written before the disk filled, but never all 300. After Stop, the
        // count must equal the renames made, so no file was renamed without a record.
        QVERIFY(recorded > 0 && recorded < Files);
        if (!goOn)
            QCOMPARE(recorded, renamed);
        ExecuteUndo(plan, RealFileSystem());
        // Undo brings back only the recorded renames. After Stop the difference is 0; after going
        // on, the files renamed without a record keep their new names.
        QCOMPARE(FileNames(dir.path()).filter(QStringLiteral("Song ")).size(), renamed - recorded);
    }

    void theSummaryUsesTheLocalesSeparators_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("renamed");
        QTest::addColumn<int>("stay");
        QTest::addColumn<int>("notReached");
        QTest::addColumn<QString>("text");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale german(QLocale::German, QLocale::Germany);
        QTest::newRow("English") << english << 1234 << 3 << 17
                                 << "Renamed 1,234 \u00b7 3 stay \u00b7 17 not reached";
        QTest::newRow("German") << german << 1234 << 3 << 17
                                << "Renamed 1.234 \u00b7 3 stay \u00b7 17 not reached";
        // A zero count of files not reached drops out of the text, while a zero count of renamed
        // files is still written, as the last row shows.
        QTest::newRow("large") << english << 100000 << 2500 << 0
                               << "Renamed 100,000 \u00b7 2,500 stay";
        QTest::newRow("all renamed") << german << 12 << 0 << 0 << "Renamed 12";
        QTest::newRow("stopped first")
            << english << 0 << 0 << 5 << "Renamed 0 \u00b7 5 not reached";
    }
    void theSummaryUsesTheLocalesSeparators()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, renamed);
        QFETCH(int, stay);
        QFETCH(int, notReached);
        QFETCH(QString, text);
        // A default-constructed QLocale is a copy of the current default, kept so that it can be
        // put back.
        const QLocale before;
        QLocale::setDefault(locale);
        const QString summary = frmMain::BatchSummary(renamed, stay, notReached);
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the changed locale to the rows that follow.
        QLocale::setDefault(before);
        QCOMPARE(summary, text);
    }
};

QTEST_MAIN(TestBatchEnd)
#include "tst_ui_batchend.moc"
