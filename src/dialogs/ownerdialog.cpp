/*
 * Builds the window flags for dialogs over the main window and pairs its disabling with
 * re-enabling on close.
 */
#include "dialogs/ownerdialog.h"

namespace chiplore {

namespace {

Qt::WindowFlags DialogFlags(OwnerDialog::Sizing sizing)
{
    // CustomizeWindowHint drops the default decorations, so only those listed here appear.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (sizing == OwnerDialog::Sizing::Fixed)
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    return flags;
}

}  // namespace

OwnerDialog::OwnerDialog(QWidget* mainWindow, Sizing sizing)
    : QDialog(mainWindow, DialogFlags(sizing)), m_mainWindow(mainWindow)
{}

void OwnerDialog::DisableMainWindow()
{
    if (m_mainWindow)
        m_mainWindow->setEnabled(false);
    setEnabled(true);
}

void OwnerDialog::EnableMainWindow()
{
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
}

void OwnerDialog::done(int result)
{
    // Before the base call, which hides the dialog and emits finished(), so handlers find the main
    // window enabled.
    EnableMainWindow();
    QDialog::done(result);
}

}  // namespace chiplore
