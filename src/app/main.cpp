#include "app/icons.h"
#include "app/mainwindow.h"
#include "app/widgetprompter.h"
#include "common/filesystem.h"
#include "settings/settingsstore.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Chiplore"));
    QApplication::setApplicationVersion(QStringLiteral(CHIPLORE_VERSION));
    QApplication::setWindowIcon(chiplore::icons::WindowIcon());

    chiplore::QSettingsStore store;
    chiplore::WidgetPrompter prompter;
    chiplore::frmMain window(prompter, store, chiplore::RealFileSystem());
    prompter.SetParent(&window);
    window.show();
    const int result = app.exec();
    return result;
}
