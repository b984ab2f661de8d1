#pragma once

#include <QDialog>
#include <QPointer>

namespace chiplore {

// A dialog over the main window that takes the program's input alone: it
// disables the main window while it is open, and every way it ends (its
// buttons, Enter, Esc, the close box) enables the main window again. It has
// a title bar with a close box and no other buttons.
class OwnerDialog : public QDialog {
    Q_OBJECT

public:
    enum class Sizing { Fixed, Resizable };

    // Every way of closing ends here; the main window is enabled again.
    void done(int result) override;

protected:
    OwnerDialog(QWidget* mainWindow, Sizing sizing);

    // Disables the main window and keeps this dialog enabled: disabling a
    // window disables its child windows too.
    void DisableMainWindow();
    void EnableMainWindow();

    QPointer<QWidget> m_mainWindow;
};

}  // namespace chiplore
