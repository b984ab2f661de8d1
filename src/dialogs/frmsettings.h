#pragma once

#include <QDialog>

namespace chiplore {

struct AppSettings;
class FileList;
class Prompter;

// Edits the naming format, the replacement texts and the confirmation
// switch; only Ok applies them.
class frmSettings final : public QDialog {
    Q_OBJECT

public:
    // Opens the dialog, disabling the main window until it closes.
    static frmSettings* Open(QWidget* mainWindow, AppSettings& settings, FileList& list, Prompter& prompter);

private:
    frmSettings() = default;
};

}  // namespace chiplore
