/*
 * Starts the main window on a real settings store with scripted answers, then drives it as a user
 * would, through its widgets and events. Program owns the store and the window, and Desk's helpers
 * act on the window of the Program it holds. Dropped paths become file URLs and reach the list in
 * one of two ways: as drag events sent to the list's viewport, followed by a wait for the list's
 * plan, or by a direct call into the window, which does not wait.
 */
#include "support/program.h"

#include "app/listview.h"
#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "dialogs/frminfo.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

namespace chiplore::test {

// The window takes references to the prompter and the store, so both are declared before it: they
// are built first and destroyed last.
Program::Program(FileSystem& fs)
    : store(std::make_unique<QSettingsStore>()),
      window(std::make_unique<frmMain>(prompter, *store, fs))
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// Defined here because the header only forward-declares the two owned classes, and unique_ptr
// needs the complete types to delete them.
Program::~Program() = default;

QString Program::status() const
{
    return window->statusLabel()->text();
}

FileList& Program::list()
{
    return window->fileList();
}

QStringList Program::paths()
{
    QStringList all;
    for (int i = 0; i < list().Count(); ++i)
        all.append(list().PathAt(i));
    return all;
}

bool Program::progressShown() const
{
    return window->progressBar()->isVisible() && window->stopButton()->isVisible();
}

void Program::close()
{
    window->close();
    // The store goes only after the window has closed. From here on store is null, and a reference
    // taken earlier, such as Desk's, must not be used.
    store.reset();
}

void Desk::Select(int row)
{
    window.listView()->setCurrentIndex(window.fileList().index(row, 0));
}

frmInfo* Desk::ShownInfo() const
{
    // Hidden dialogs can still be children of the window, so visibility decides.
    for (frmInfo* dialog : window.findChildren<frmInfo*>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

frmInfo* Desk::OpenInfo(int row)
{
    Select(row);
    window.ButtonClick(frmMain::ButtonViewInformation);
    return ShownInfo();
}

void Drop(QWidget* target, const QMimeData& mime)
{
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

void DropFiles(Program& program, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    // Item views receive drag events on their viewport, not on the view itself.
    Drop(program.window->listView()->viewport(), mime);
    WaitForPlan(program.window->fileList());
}

void DropFiles(frmMain& window, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    window.AddDroppedFiles(&mime);
}

void DropFileAt(frmMain& window, const QByteArray& path)
{
    QMimeData mime;
    mime.setUrls({FileUrl(path)});
    window.AddDroppedFiles(&mime);
}

}  // namespace chiplore::test
