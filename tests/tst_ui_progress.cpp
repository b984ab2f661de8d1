#include "app/listview.h"
#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Runs a step in every event-loop turn an operation gives, until the step
// says it is done; a timer of no delay fires once in every turn.
class InEveryTurn {
public:
    explicit InEveryTurn(std::function<bool()> step) : m_step(std::move(step))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++turns;
            if (m_step())
                m_timer.stop();
        });
        m_timer.start();
    }
    ~InEveryTurn() { m_timer.stop(); }
    bool running() const { return m_timer.isActive(); }
    int turns = 0;

private:
    std::function<bool()> m_step;
    QTimer m_timer;
};

// A slow medium, as a memory card is: each open takes a millisecond, so an
// add or a refresh of a few thousand files lasts many event-loop turns
// however many reads run at once.
class SlowMedium final : public FileSystem {
public:
    std::unique_ptr<FileHandle> Open(const QByteArray& path, Access access, FsError* error) override
    {
        QThread::usleep(1000);
        return FileSystem::Open(path, access, error);
    }
};

// Makes the operation running now a long one: its progress shows from the
// next turn on.
void OutlastTheDelay()
{
    QThread::msleep(frmMain::ProgressDelayMs + 100);
}

}  // namespace

class TestProgress : public QObject {
    Q_OBJECT

    QTemporaryDir* m_files = nullptr;
    ConfigSandbox* m_config = nullptr;
    QString m_startDir;

    // count files "f00000.nsf" and on, titled "New 00000" and on.
    QStringList MakeFiles(int count)
    {
        QStringList paths;
        paths.reserve(count);
        for (int i = 0; i < count; ++i) {
            NsfFields fields;
            fields.title = "New " + QByteArray::number(i).rightJustified(5, '0');
            paths.append(MakeNsfFile(m_files->path(),
                                     QStringLiteral("f%1.nsf").arg(i, 5, 10, QLatin1Char('0')),
                                     fields));
        }
        return paths;
    }
    QString at(const QString& name) const { return m_files->path() + QLatin1Char('/') + name; }

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void init()
    {
        m_files = new QTemporaryDir;
        m_config = new ConfigSandbox;
        QDir::setCurrent(m_startDir);
    }
    void cleanup()
    {
        QDir::setCurrent(m_startDir);
        delete m_config;
        delete m_files;
    }

    void stopInTheMiddleOfABatch()
    {
        const int total = 5000;
        Program program;
        program.window->settings().Format = QStringLiteral("%T");
        const QStringList paths = MakeFiles(total);
        QHash<QString, QByteArray> bytes;
        for (const QString& path : paths)
            bytes.insert(path, ReadFile(path));
        // Every 50th file cannot take its new name: an unlisted file has it.
        QSet<int> blocked;
        for (int i = 25; i < total; i += 50) {
            blocked.insert(i);
            WriteFile(at(QStringLiteral("New %1.nsf").arg(i, 5, 10, QLatin1Char('0'))),
                      "not to be touched");
        }
        DropFiles(program, paths);
        QCOMPARE(program.list().Count(), total);

        // Once a thousand files are dealt with, the batch is made long; as
        // soon as its Stop shows, it is pressed as a user would.
        bool slept = false;
        int handledAtStop = -1;
        bool toolbarEnabledAtStop = true;
        InEveryTurn turns([&] {
            const int handled = total - program.list().Count();
            if (handled < 1000)
                return false;
            if (!slept) {
                slept = true;
                OutlastTheDelay();
                return false;
            }
            if (!program.progressShown())
                return false;
            toolbarEnabledAtStop = program.window->toolbar()->isEnabled();
            handledAtStop = handled;
            QTest::mouseClick(program.window->stopButton(), Qt::LeftButton);
            return true;
        });
        program.window->ButtonClick(frmMain::ButtonRename);
        QVERIFY(!turns.running());
        QVERIFY(!toolbarEnabledAtStop);

        // The list holds the failed files in order, then every file not
        // reached; renamed files have left it and bear their new names.
        const QStringList listed = program.paths();
        int firstUntouched = -1;
        int renamed = 0;
        int next = 0;
        for (int i = 0; i < total; ++i) {
            const QString path = paths[i];
            const QString newPath =
                at(QStringLiteral("New %1.nsf").arg(i, 5, 10, QLatin1Char('0')));
            const bool isListed = next < listed.size() && listed[next] == path;
            if (isListed)
                ++next;
            if (blocked.contains(i)) {
                QVERIFY2(isListed, qPrintable(path));
                QCOMPARE(ReadFile(path), bytes[path]);
                QCOMPARE(ReadFile(newPath), QByteArray("not to be touched"));
            } else if (isListed) {
                if (firstUntouched < 0)
                    firstUntouched = i;
                QCOMPARE(ReadFile(path), bytes[path]);
                QVERIFY2(!QFile::exists(newPath), qPrintable(newPath));
            } else {
                // Renamed; every row after the first untouched one is untouched.
                QVERIFY2(firstUntouched < 0, qPrintable(path));
                QVERIFY(!QFile::exists(path));
                QCOMPARE(ReadFile(newPath), bytes[path]);
                ++renamed;
            }
        }
        QCOMPARE(next, listed.size());
        QVERIFY(renamed >= 1000 - 20);
        QVERIFY2(firstUntouched > 0 && firstUntouched < total,
                 qPrintable(QString::number(firstUntouched)));
        // The stop fell right after the turn in which it was pressed.
        QCOMPARE(total - program.list().Count(), handledAtStop);
        // Nothing lost: every file is there, under one of its two names.
        QCOMPARE(FileNames(m_files->path()).size(), total + blocked.size());

        QCOMPARE(program.status(), QStringLiteral("Ready"));
        QVERIFY(!program.progressShown());
        QVERIFY(program.window->toolbar()->isEnabled());
        QVERIFY(program.window->listView()->isEnabled());
        QVERIFY(program.window->isVisible());

        // The rest can be renamed by a second batch.
        program.window->ButtonClick(frmMain::ButtonRename);
        QCOMPARE(program.list().Count(), blocked.size());
    }

    void stopDuringAnAdd_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::newRow("drop") << true;
        QTest::newRow("open dialog") << false;
    }
    void stopDuringAnAdd()
    {
        QFETCH(bool, drop);
        const int total = 5000;
        SlowMedium medium;
        Program program(medium);
        const QStringList paths = MakeFiles(total);
        const QString other =
            MakeNsfFile(m_files->path(), QStringLiteral("other.nsf"), NsfFields());
        bool slept = false;
        bool stopEnabled = false;
        bool othersDisabled = false;
        int barMaximum = 0;
        int barValue = 0;
        QString barText;
        // The add is made long in its first turn, which comes after its
        // first file; Stop is pressed as soon as it shows.
        InEveryTurn turns([&] {
            if (!slept) {
                slept = true;
                OutlastTheDelay();
                return false;
            }
            if (!program.progressShown())
                return false;
            const QProgressBar* bar = program.window->progressBar();
            barMaximum = bar->maximum();
            barValue = bar->value();
            barText = bar->text();
            // During a drop only Stop takes input; a second drop is refused.
            stopEnabled = program.window->stopButton()->isEnabled();
            othersDisabled =
                !program.window->toolbar()->isEnabled() && !program.window->listView()->isEnabled();
            if (drop)
                DropFiles(program, {other});
            QTest::mouseClick(program.window->stopButton(), Qt::LeftButton);
            return true;
        });
        if (drop) {
            DropFiles(program, paths);
        } else {
            program.prompter.openAnswers.push_back(paths);
            program.window->ButtonClick(frmMain::ButtonAddFiles);
        }
        QVERIFY(!turns.running());
        QVERIFY(stopEnabled);
        QCOMPARE(othersDisabled, drop);
        QCOMPARE(barMaximum, total);
        QVERIFY2(barValue > 1 && barValue < total, qPrintable(QString::number(barValue)));
        QCOMPARE(barText, QStringLiteral("%1 of %2").arg(barValue).arg(total));
        // What was added stays, in order; the rest was never looked at.
        const int added = program.list().Count();
        QVERIFY2(added == barValue, qPrintable(QString::number(added)));
        QCOMPARE(program.paths(), paths.mid(0, added));
        QCOMPARE(program.list().rowCount(), added);
        QCOMPARE(program.status(),
                 QStringLiteral("Showing %1 %2").arg(added).arg(drop ? "file(s)" : "files"));
        QVERIFY(!program.progressShown());
        QVERIFY(program.window->toolbar()->isEnabled());
        // A later add goes on where the stop was.
        DropFiles(program, paths);
        QCOMPARE(program.paths(), paths);
    }

    void stopDuringARefresh()
    {
        const int total = 5000;
        SlowMedium medium;
        Program program(medium);
        program.window->settings().Format = QStringLiteral("%T");
        const QStringList paths = MakeFiles(total);
        DropFiles(program, paths);
        // One file early in the list and one late are deleted.
        QFile::remove(paths[10]);
        QFile::remove(paths[4990]);

        // The new format comes in through the settings dialog's Ok; the
        // refresh runs with the dialog gone and the main window taking input.
        program.window->ButtonClick(frmMain::ButtonSettings);
        QPointer<QDialog> dialog;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("frmSettings") && widget->isVisible())
                dialog = qobject_cast<QDialog*>(widget);
        }
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("txtFormat"))
            ->setText(QStringLiteral("%T (%S)"));

        bool slept = false;
        bool windowEnabled = false;
        bool dialogShown = true;
        InEveryTurn turns([&] {
            if (!slept) {
                slept = true;
                windowEnabled = program.window->isEnabled();
                dialogShown = dialog && dialog->isVisible();
                // As the window manager does once the dialog is gone (the
                // offscreen platform has none).
                program.window->activateWindow();
                OutlastTheDelay();
                return false;
            }
            if (!program.progressShown())
                return false;
            QTest::keyClick(program.window.get(), Qt::Key_Escape);
            return true;
        });
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdOk")), Qt::LeftButton);
        QVERIFY(!turns.running());
        QVERIFY(windowEnabled);
        QVERIFY(!dialogShown);
        QVERIFY(program.window->isVisible());

        // The deleted early file has gone; a prefix of rows has the new
        // preview, the rest keep the old one, the late deleted file among
        // them.
        QStringList expected = paths;
        expected.removeAt(10);
        QCOMPARE(program.paths(), expected);
        int refreshed = 0;
        while (refreshed < expected.size()
               && program.list().PreviewAt(refreshed).contains(QLatin1String("(1)")))
            ++refreshed;
        QVERIFY2(refreshed > 1 && refreshed < expected.size() - 1,
                 qPrintable(QString::number(refreshed)));
        for (int row = refreshed; row < expected.size(); ++row) {
            const QString name = QFileInfo(expected[row]).fileName();
            QCOMPARE(program.list().PreviewAt(row),
                     QStringLiteral("New %1.nsf").arg(name.mid(1, 5)));
        }
        QCOMPARE(program.status(), QStringLiteral("Showing %1 files").arg(expected.size()));
        QVERIFY(!program.progressShown());
        QVERIFY(program.window->toolbar()->isEnabled());
        QVERIFY(program.window->listView()->isEnabled());
    }

    void escapeStopsAndKeepsTheWindow()
    {
        // Esc stops an operation whether or not its progress shows yet; the
        // window stays and nothing is saved. With nothing running, the next
        // Esc closes the window and saves the settings.
        const int total = 5000;
        Program program;
        program.window->settings().Format = QStringLiteral("%T");
        const QStringList paths = MakeFiles(total);
        DropFiles(program, paths);
        InEveryTurn turns([&] {
            if (program.list().Count() == total)
                return false;
            QTest::keyClick(program.window.get(), Qt::Key_Escape);
            return true;
        });
        program.window->ButtonClick(frmMain::ButtonRename);
        QVERIFY(!turns.running());
        const int left = program.list().Count();
        QVERIFY2(left > 0 && left < total, qPrintable(QString::number(left)));
        QVERIFY(program.window->isVisible());
        QVERIFY(!QFile::exists(m_config->iniFile()));

        QTest::keyClick(program.window.get(), Qt::Key_Escape);
        QVERIFY(!program.window->isVisible());
        program.store.reset();
        QSettings raw(m_config->iniFile(), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("Quavermill"));
        QCOMPARE(raw.childKeys().size(), 20);
        QCOMPARE(raw.value(QStringLiteral("Format")).toString(), QStringLiteral("%T"));
    }

    // Closing the window while a batch runs stops the batch between two
    // files, then the window closes and saves the settings: no file is
    // renamed behind a window that is gone.
    void closeDuringABatchStopsItThenCloses()
    {
        const int total = 5000;
        Program program;
        program.window->settings().Format = QStringLiteral("%T");
        const QStringList paths = MakeFiles(total);
        DropFiles(program, paths);
        int listedAtClose = -1;
        InEveryTurn turns([&] {
            if (program.list().Count() == total)
                return false;
            listedAtClose = program.list().Count();
            program.window->close();
            return true;
        });
        program.window->ButtonClick(frmMain::ButtonRename);
        QVERIFY(!turns.running());
        const int left = program.list().Count();
        QVERIFY2(left > 0 && left < total, qPrintable(QString::number(left)));
        // Stopped at the next file: what was listed at the close is listed
        // still, less at most the one file the batch was on.
        QVERIFY2(left >= listedAtClose - 1,
                 qPrintable(QStringLiteral("%1 %2").arg(left).arg(listedAtClose)));
        QTRY_VERIFY(!program.window->isVisible());
        QCOMPARE(FileNames(m_files->path()).filter(QStringLiteral("New ")).size(), total - left);
        program.store.reset();
        QSettings raw(m_config->iniFile(), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("Quavermill"));
        QCOMPARE(raw.childKeys().size(), 20);
    }

    void progressShowsOnlyForALongOperation_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::newRow("quick") << false;
        QTest::newRow("long") << true;
    }
    void progressShowsOnlyForALongOperation()
    {
        QFETCH(bool, slow);
        SlowMedium medium;
        Program program(slow ? static_cast<FileSystem&>(medium) : RealFileSystem());
        const QStringList paths = MakeFiles(5000);
        QVERIFY(!program.progressShown());
        bool everShown = false;
        bool slept = false;
        InEveryTurn turns([&] {
            everShown = everShown || program.progressShown();
            if (slow && !slept) {
                slept = true;
                OutlastTheDelay();
            }
            return false;
        });
        DropFiles(program, paths.mid(0, slow ? 5000 : 40));
        QVERIFY(turns.turns > 0);
        QCOMPARE(everShown, slow);
        QVERIFY(!program.progressShown());
        QCOMPARE(program.status(), QStringLiteral("Showing %1 file(s)").arg(slow ? 5000 : 40));
    }
};

QTEST_MAIN(TestProgress)
#include "tst_ui_progress.moc"
