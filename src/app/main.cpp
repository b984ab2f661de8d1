/*
 * Starts the program one of two ways: a request for help or version gets a core application alone
 * and ends there, anything else gets the window and its event loop.
 */
#include "app/commandline.h"
#include "app/icons.h"
#include "app/mainwindow.h"
#include "app/widgetprompter.h"
#include "common/allocator.h"
#include "common/filesystem.h"
#include "common/translation.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"

#include <QApplication>

#include <QCoreApplication>

namespace {

void SetNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Chiplore"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CHIPLORE_VERSION));
}

}  // namespace

int main(int argc, char** argv)
{
    chiplore::KeepLargeBlocksMapped();
    if (chiplore::AsksForHelpOrVersion(argc, argv)) {
        // Printed without a display; the parser ends the program.
        QCoreApplication app(argc, argv);
        SetNames();
        chiplore::InstallTranslation(QLocale());
        chiplore::CommandLinePaths(argc, argv);
        return 0;
    }
    // Takes Qt's own options out of argc and argv, so the paths are read from what is left.
    QApplication app(argc, argv);
    SetNames();
    // The window's constructor fixes its captions through tr(), so the translation must be in
    // place first.
    chiplore::InstallTranslation(QLocale());
    QApplication::setWindowIcon(chiplore::icons::WindowIcon());
    QApplication::setDesktopFileName(QStringLiteral("chiplore"));
    // Before the window: loading the settings moves the working directory.
    const QList<QByteArray> paths = chiplore::CommandLinePaths(argc, argv);

    // Locals go in reverse order: the window is destroyed before the store and the prompter it
    // uses.
    chiplore::QSettingsStore store;
    chiplore::WidgetPrompter prompter;
    chiplore::frmMain window(prompter, store, chiplore::RealFileSystem());
    // The window's constructor takes the prompter, so the parent can only follow now.
    prompter.SetParent(&window);
    window.show();
    if (!paths.isEmpty())
        window.AddTree(paths);
    const int result = app.exec();
    return result;
}
