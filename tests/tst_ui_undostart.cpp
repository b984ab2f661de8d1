#include "app/mainwindow.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QAction>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

// The window reads the rename journal for its Undo button without waiting
// for it: a journal that takes long to read (a batch of a whole
// collection, or one locked by another program for a while) neither holds
// back the start nor the window's moves and activations.
class TestUndoStart : public QObject {
    Q_OBJECT

private slots:
    void startDoesNotWaitForTheJournal()
    {
        ConfigSandbox sandbox;
        QTemporaryDir files;
        QByteArray journal;
        {
            Program program;
            NsfFields fields;
            fields.title = "Alpha";
            DropFiles(program, {MakeNsfFile(files.path(), QStringLiteral("a.nsf"), fields)});
            program.window->ButtonClick(frmMain::ButtonRename);
            QVERIFY(program.window->toolbarAction(frmMain::ButtonUndo)->isEnabled());
            journal = program.window->journal().Path();
            program.close();
        }

        // Another program holds the journal locked, as a batch of its own
        // that renames does, while the window starts.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t holder = ::fork();
        QVERIFY(holder >= 0);
        if (holder == 0) {
            const int fd = ::open(journal.constData(), O_RDONLY);
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
                (void)!::write(ready[1], "x", 1);
            ::pause();  // until killed
            ::_exit(0);
        }
        char c = 0;
        const bool locked = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);

        Program program;
        QAction* undo = program.window->toolbarAction(frmMain::ButtonUndo);
        const bool offMeanwhile = !undo->isEnabled();
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        QVERIFY(locked);
        QVERIFY(offMeanwhile);
        // The reading goes on once the lock is gone, and finds the batch.
        QTRY_VERIFY(undo->isEnabled());
        QVERIFY2(undo->toolTip().endsWith(QStringLiteral(", 1 file (Ctrl+Z)")),
                 qPrintable(undo->toolTip()));
    }
};

QTEST_MAIN(TestUndoStart)
#include "tst_ui_undostart.moc"
