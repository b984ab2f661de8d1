#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QWidget;

namespace chiplore {

class FileList;
class FileSystem;
class FilterBar;
class JobRunner;
class ListView;
class Prompter;

// The window's side of staged tag changes: "Edit tags" (Ctrl+E) opens one
// dialog for the selected rows and stages what was typed; "Save changes"
// (Ctrl+S, enabled while anything is staged) writes it as one change set,
// with the window's progress and Stop, and says how it went in the
// right-hand label ("Saved 1,234 · 2 failed"), with a box only when some
// file failed; "Revert" drops the changes of the rows at hand. The files
// are written on a thread of the save's own, while the window's event loop
// goes on. A rename
// with changes staged asks first whether to save them, and a close offers
// to save them before the window goes. With a filter in force both act on
// the rows shown.
class TagEditing final : public QObject {
    Q_OBJECT

public:
    // How the window runs a job on a thread of its own and returns once it
    // has ended: the toolbar and the list off meanwhile, the runner carrying
    // the job's progress, Stop and questions to the window.
    using RunJob = std::function<void(const std::function<void(JobRunner& runner)>& work)>;

    TagEditing(QWidget& window, FileList& list, ListView& view, FilterBar& filter,
               Prompter& prompter, FileSystem& fs, RunJob runJob, QLabel& summary);

    QAction* EditAction() const { return m_edit; }
    QAction* SaveAction() const { return m_save; }
    QAction* RevertAction() const { return m_revert; }

    // The rows the commands act on: the selected rows shown, else the
    // current one.
    std::vector<int> RowsAtHand() const;
    void EditRows(const std::vector<int>& rows);
    void SaveChanges();
    void Revert(const std::vector<int>& rows);

    // The person's choice in a question with these buttons; the first is
    // the default. A test answers it; the window asks with a message box.
    enum class Choice { Save, Discard, Cancel };
    std::function<Choice(const QString& title, const QString& text, bool withCancel)> ask;

    // The rows a rename takes: every row, or with a filter that hides some
    // the rows shown, in list order.
    std::vector<int> RowsToRename() const;
    // Before a rename: with a filter that hides rows, whether to rename
    // the rows shown; then with changes staged in the rows the rename takes,
    // "Save", "Discard" or "Cancel". False when the rename is not to run.
    bool BeforeRename();
    // Before the window closes: with changes staged, "Save" (the default)
    // or "Discard". The close goes on either way.
    void BeforeClose();

    // Whether a command may run now (no job running, the window takes input).
    std::function<bool()> mayRun;

signals:
    // A save ended.
    void saved();

private:
    void UpdateActions();
    // Whether the filter leaves some rows out of the list shown.
    bool FilterHidesRows() const;
    // The rows a save writes: the staged rows shown.
    std::vector<int> RowsToSave() const;
    // Writes the staged rows shown and says how it went.
    void SaveShown();
    // Writes these staged rows and says how it went, and how many staged
    // rows it left.
    void SaveRows(const std::vector<int>& rows);

    QWidget& m_window;
    FileList& m_list;
    ListView& m_view;
    FilterBar& m_filter;
    Prompter& m_prompter;
    FileSystem& m_fs;
    RunJob m_runJob;
    QLabel& m_summary;
    QAction* m_edit = nullptr;
    QAction* m_save = nullptr;
    QAction* m_revert = nullptr;
};

}  // namespace chiplore
