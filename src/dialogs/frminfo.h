#pragma once

#include <QDialog>

namespace chiplore {

struct AppSettings;
class FileList;
class FileSystem;
class Prompter;

// Shows one listed file's header and saves an edited title, artist and
// copyright holder into the file.
class frmInfo final : public QDialog {
    Q_OBJECT

public:
    // Opens the dialog for a row of the list, disabling the main window until
    // it closes. Returns nullptr when the header cannot be read: the user has
    // then been told, and the dialog never shows.
    static frmInfo* Open(QWidget* mainWindow, FileList& list, int row, const AppSettings& settings,
                         Prompter& prompter, FileSystem& fs);

private:
    frmInfo() = default;
};

}  // namespace chiplore
