#pragma once

#include "common/filesystem.h"
#include "support/testsupport.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QMimeData;
class QWidget;

namespace chiplore {
class FileList;
class QSettingsStore;
class frmInfo;
class frmMain;
}  // namespace chiplore

namespace chiplore::test {

// A started program: the real settings store and the main window, shown,
// with a scripted person answering. The settings folder is the caller's
// (a ConfigSandbox that outlives the program).
struct Program {
    explicit Program(FileSystem& fs = RealFileSystem());
    ~Program();

    QString status() const;
    FileList& list();
    QStringList paths();
    // The progress bar and its Stop button are on screen.
    bool progressShown() const;
    // Closes the window and writes the store to disk.
    void close();

    ScriptedPrompter prompter;
    std::unique_ptr<QSettingsStore> store;
    std::unique_ptr<frmMain> window;
};

// A started program on a settings folder of its own, with a temporary
// folder for the files it lists.
struct Desk {
    ConfigSandbox sandbox;
    QTemporaryDir dir;
    Program program;
    frmMain& window = *program.window;
    ScriptedPrompter& prompter = program.prompter;
    QSettingsStore& store = *program.store;

    void Select(int row);
    // The file information dialog on screen, if any.
    frmInfo* ShownInfo() const;
    // "View information" for a row.
    frmInfo* OpenInfo(int row);
};

// A drag that enters a widget at its centre and drops there.
void Drop(QWidget* target, const QMimeData& mime);
// Drops paths on the main window's list as a file manager would.
void DropFiles(Program& program, const QStringList& paths);
// Hands paths to the window as the data of a drop on its list, without a
// drop event: one file: URL each, in order.
void DropFiles(frmMain& window, const QStringList& paths);
// The same for a path that is bytes in no particular encoding (FileUrl).
void DropFileAt(frmMain& window, const QByteArray& path);

}  // namespace chiplore::test
