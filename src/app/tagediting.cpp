/*
 * Stages tag changes typed for the chosen rows and writes them to the files on request. The staged
 * texts live in the file list, not here: EditRows puts them there when its dialog is accepted, and
 * the saving methods look there for what is still to be written. SaveChanges, BeforeRename and
 * BeforeClose each put their own question first and then end in SaveRows, which runs the job,
 * fills the summary label and sends saved(). The filter decides which rows a save or a rename
 * takes, but a close takes every staged row.
 */
#include "app/tagediting.h"

#include "app/filterbar.h"
#include "app/icons.h"
#include "app/jobrunner.h"
#include "app/listview.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "dialogs/frmedittags.h"
#include "filelist/filelist.h"
#include "filelist/tagsave.h"
#include "rename/changeset.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <numeric>

namespace chiplore {

namespace {

// The answer ask gives until someone replaces it. It tells the buttons apart by pointer, and a box
// closed with neither Save nor Discard counts as Cancel if that was offered, else as Discard.
TagEditing::Choice AskWithBox(QWidget* parent, const QString& title, const QString& text,
                              bool withCancel)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton* save = box.addButton(QCoreApplication::translate("chiplore::TagEditing", "Save"),
                                      QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(QCoreApplication::translate("chiplore::TagEditing", "Discard"),
                      QMessageBox::DestructiveRole);
    QPushButton* cancel =
        withCancel ? box.addButton(QCoreApplication::translate("chiplore::TagEditing", "Cancel"),
                                   QMessageBox::RejectRole)
                   : nullptr;
    box.setDefaultButton(save);
    // Esc and the box's close button press this one. Without a Cancel they therefore mean Discard,
    // as in the question at closing.
    box.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : discard);
    box.exec();
    if (box.clickedButton() == save)
        return TagEditing::Choice::Save;
    if (box.clickedButton() == discard)
        return TagEditing::Choice::Discard;
    return withCancel ? TagEditing::Choice::Cancel : TagEditing::Choice::Discard;
}

QString Files(int count)
{
    // One file has a text of its own, so that "1 files" never shows.
    return count == 1 ? QCoreApplication::translate("chiplore::TagEditing", "1 file")
                      : QCoreApplication::translate("chiplore::TagEditing", "%1 files")
                            .arg(GroupedCount(count));
}

// "1 file has changes", "3 files have changes".
QString Unsaved(int count)
{
    return count == 1 ? QCoreApplication::translate("chiplore::TagEditing", "%1 has changes")
                            .arg(Files(count))
                      : QCoreApplication::translate("chiplore::TagEditing", "%1 have changes")
                            .arg(Files(count));
}

}  // namespace

// The references are kept as they are, so the list, view, filter, prompter, file system and label
// must outlive this object. The window is its QObject parent and deletes it.
TagEditing::TagEditing(QWidget& window, FileList& list, ListView& view, FilterBar& filter,
                       Prompter& prompter, FileSystem& fs, RunJob runJob, QLabel& summary)
    : QObject(&window), m_window(window), m_list(list), m_view(view), m_filter(filter),
      m_prompter(prompter), m_fs(fs), m_runJob(std::move(runJob)), m_summary(summary)
{
    // Both functions are public and get a working default here, so the commands can call them
    // without testing for an empty one.
    ask = [this](const QString& title, const QString& text, bool withCancel) {
        return AskWithBox(&m_window, title, text, withCancel);
    };
    mayRun = [] { return true; };

    m_edit = new QAction(icons::StagedMark(), tr("Edit tags"), this);
    m_edit->setObjectName(QStringLiteral("actionEditTags"));
    m_edit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // A window shortcut works only while its action sits on a widget of that window, which the
    // addAction calls below see to. Revert has no shortcut and is not added.
    m_edit->setShortcutContext(Qt::WindowShortcut);
    m_edit->setToolTip(
        tr("Edit tags (%1)").arg(m_edit->shortcut().toString(QKeySequence::NativeText)));
    connect(m_edit, &QAction::triggered, this, [this] {
        // mayRun is asked here, at the trigger, and not in EditRows, SaveChanges or Revert; code
        // that calls those directly has to ask for itself.
        if (mayRun())
            EditRows(RowsAtHand());
    });
    m_save =
        new QAction(QIcon::fromTheme(QStringLiteral("document-save")), tr("Save changes"), this);
    m_save->setObjectName(QStringLiteral("actionSaveChanges"));
    m_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_save->setShortcutContext(Qt::WindowShortcut);
    m_save->setToolTip(
        tr("Save changes (%1)").arg(m_save->shortcut().toString(QKeySequence::NativeText)));
    connect(m_save, &QAction::triggered, this, [this] {
        if (mayRun())
            SaveChanges();
    });
    m_revert = new QAction(tr("Revert"), this);
    m_revert->setObjectName(QStringLiteral("actionRevert"));
    connect(m_revert, &QAction::triggered, this, [this] {
        if (mayRun())
            Revert(RowsAtHand());
    });
    window.addAction(m_edit);
    window.addAction(m_save);

    connect(&m_list, &FileList::stagingChanged, this, &TagEditing::UpdateActions);
    // Rows taken off the list can take the last staged changes with them, so Save is looked at
    // again then too.
    connect(&m_list, &QAbstractItemModel::rowsRemoved, this, &TagEditing::UpdateActions);
    UpdateActions();
}

void TagEditing::UpdateActions()
{
    m_save->setEnabled(m_list.HasStaged());
}

// Gives row numbers in rising order, or nothing when no row is selected or current, or when the
// filter hides those that are.
std::vector<int> TagEditing::RowsAtHand() const
{
    std::vector<int> rows;
    const QItemSelectionModel* selection = m_view.selectionModel();
    if (!selection)
        return rows;
    for (const QModelIndex& index : selection->selectedRows()) {
        // A negative position means the row is not shown; a selected row the filter hides is left
        // out.
        if (m_view.positionOfRow(index.row()) >= 0)
            rows.push_back(index.row());
    }
    // The current row counts only when no selected row is left, so it is never added to a
    // selection.
    if (rows.empty() && selection->currentIndex().isValid()
        && m_view.positionOfRow(selection->currentIndex().row()) >= 0)
        rows.push_back(selection->currentIndex().row());
    // The selection model promises no order, so the rows are sorted here.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Finds what the rows have in common, opens the dialog with it and returns; the staging happens
// later, in the handler of accepted.
void TagEditing::EditRows(const std::vector<int>& rows)
{
    // An empty list has no front row to compare the others with below.
    if (rows.empty())
        return;
    frmEditTags::Values common;
    bool headerOnly = true;
    for (int field = 0; field < frmEditTags::FieldCount; ++field) {
        const TagField which = TagField(field);
        QString first = m_list.ShownText(rows.front(), which);
        bool same = true;
        for (int row : rows) {
            if (m_list.ShownText(row, which) != first) {
                same = false;
                break;
            }
        }
        // A field on which the rows differ stays unset. Two rows with the titles "A" and "A" and
        // the authors "X" and "Y" give the title "A" and no author.
        if (same)
            common[std::size_t(field)] = first;
    }
    // True only if every row is of the kind Nsf; one row of another kind makes it false.
    for (int row : rows)
        headerOnly = headerOnly && m_list.TagsAt(row).kind() == FileKind::Nsf;
    auto* dialog = new frmEditTags(&m_window, int(rows.size()), common, headerOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The handler keeps its own copy of rows, because EditRows has returned by the time the dialog
    // is accepted.
    connect(dialog, &QDialog::accepted, this, [this, dialog, rows] {
        const frmEditTags::Values changes = dialog->Changes();
        for (int field = 0; field < frmEditTags::FieldCount; ++field) {
            const std::optional<QString>& text = changes[std::size_t(field)];
            // An unset field leaves the rows as they are. A text that is set but empty is not
            // skipped: it is staged like any other.
            if (!text)
                continue;
            if (TagField(field) == TagField::Ripper) {
                // Only NSFe and NSF2 files keep a ripper.
                std::vector<int> chunked;
                // In a mixed selection the other fields go to all the rows, and only this one
                // passes over those of the kind Nsf.
                for (int row : rows) {
                    if (m_list.TagsAt(row).kind() != FileKind::Nsf)
                        chunked.push_back(row);
                }
                m_list.StageText(chunked, TagField::Ripper, *text);
                continue;
            }
            m_list.StageText(rows, TagField(field), *text);
        }
    });
    // The keys go back to the list the rows were chosen in, so that Ctrl+S
    // and Ctrl+Z act on the window, not on the filter's text.
    connect(dialog, &QDialog::finished, this, [this] { m_view.setFocus(Qt::OtherFocusReason); });
    dialog->show();
}

// With a filter on, only staged rows that are shown; otherwise all staged rows, from the top of
// the list down.
std::vector<int> TagEditing::RowsToSave() const
{
    std::vector<int> rows;
    if (m_filter.IsFiltering()) {
        for (int row : m_filter.ShownRows()) {
            if (m_list.IsStaged(row))
                rows.push_back(row);
        }
    } else {
        for (int row = 0; row < m_list.Count(); ++row) {
            if (m_list.IsStaged(row))
                rows.push_back(row);
        }
    }
    return rows;
}

bool TagEditing::FilterHidesRows() const
{
    // A filter that matches everything hides nothing: with 12 rows, 12 shown gives false and 11
    // shown gives true. The questions about hidden rows are then left out.
    return m_filter.IsFiltering() && int(m_filter.ShownRows().size()) < m_list.Count();
}

void TagEditing::SaveChanges()
{
    if (!m_list.HasStaged())
        return;
    if (FilterHidesRows()) {
        // Staged rows the filter hides are left as they are: the person
        // may not have them in mind, so a save that leaves some asks first.
        const int shown = int(RowsToSave().size());
        // With 5 rows staged and 3 of them shown, shown is 3 and hidden is 2. When hidden is 0 the
        // save starts without a question.
        const int hidden = m_list.StagedCount() - shown;
        if (hidden > 0
            && !m_prompter.AskYesNo(
                tr("Save changes"),
                tr("Save the changes of the %1 shown? The filter hides %2 with "
                   "changes, which stay staged.")
                    .arg(shown == 1 ? QStringLiteral("file") : Files(shown), Files(hidden)),
                QString()))
            return;
    }
    SaveShown();
}

// Asks nothing itself; SaveChanges and BeforeRename have put their questions before they call it.
void TagEditing::SaveShown()
{
    SaveRows(RowsToSave());
}

void TagEditing::SaveRows(const std::vector<int>& rows)
{
    // Counted before the job, while the rows about to be written still count as staged.
    const int hidden = m_list.StagedCount() - int(rows.size());
    StagedSaveOutcome outcome;
    // The files are written on the job's thread; the rows are read and
    // shown on this one, a batch at each step.
    m_runJob([&](JobRunner& runner) {
        // Every file of the save is an entry of one change set of the
        // journal: one undo takes the whole save back.
        ChangeSet changes;
        // This is called from within the job, so the question goes through the runner's prompter,
        // which carries it to the window, and not through m_prompter. The answer decides whether
        // the save goes on without the copy.
        changes.onNoCopy = [&runner](const QByteArray& path, const QString& why) {
            return runner.prompter().AskYesNo(
                tr("Save changes"),
                tr("%1: %2.\n\nSave all the same?").arg(DisplayName(FileNameOf(path)), why),
                QString());
        };
        outcome =
            SaveStaged(m_list, &rows, m_fs, &changes, runner.progress(),
                       [&runner](const std::function<void()>& piece) { runner.OnWindow(piece); });
        // The change set is ended inside the job, after the last file and before m_runJob returns.
        changes.End();
    });
    QString summary = SaveSummary(outcome);
    if (hidden > 0)
        summary += tr(" \u00B7 shown rows only: %1 not shown still staged").arg(Files(hidden));
    m_summary.setText(summary);
    UpdateActions();
    if (!outcome.failed.isEmpty()) {
        QStringList lines;
        for (const auto& [path, reason] : outcome.failed) {
            // The box names at most 20 files: 23 failures give 20 lines and "and 3 more", while
            // exactly 20 give 20 lines and nothing after them.
            if (lines.size() == 20) {
                lines.append(tr("and %1 more").arg(outcome.failed.size() - 20));
                break;
            }
            lines.append(QString::fromLocal8Bit(path) + QStringLiteral(": ") + reason);
        }
        m_prompter.ShowError(tr("Save changes"),
                             tr("%1 could not be saved; their changes are still staged.\n\n")
                                     .arg(Files(int(outcome.failed.size())))
                                 + lines.join(QLatin1Char('\n')));
    }
    // Sent also when some files failed, so a receiver cannot take it to mean that nothing is
    // staged any more.
    emit saved();
}

void TagEditing::Revert(const std::vector<int>& rows)
{
    m_list.RevertStaged(rows);
}

std::vector<int> TagEditing::RowsToRename() const
{
    if (FilterHidesRows())
        return m_filter.ShownRows();
    std::vector<int> rows(std::size_t(m_list.Count()));
    // Fills in the row numbers from 0: a list of 3 rows gives 0, 1, 2.
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

// Works in two ways. When the filter hides rows, the rename and any save or discard keep to the
// rows shown; otherwise they cover the whole list.
bool TagEditing::BeforeRename()
{
    if (FilterHidesRows()) {
        const int shown = int(m_filter.ShownRows().size());
        // With no row shown there is nothing to rename, so the answer is no without a question.
        if (shown == 0)
            return false;
        if (!m_prompter.AskYesNo(
                tr("Rename"),
                tr("Rename the %1 shown? The filter hides %2, which keep their names.")
                    .arg(shown == 1 ? QStringLiteral("file") : Files(shown),
                         Files(m_list.Count() - shown)),
                QString()))
            return false;
        // Only the changes of the rows shown stand in the rename's way.
        const std::vector<int> staged = RowsToSave();
        // Changes staged in hidden rows do not hold up the rename; they stay staged.
        if (staged.empty())
            return true;
        switch (ask(tr("Rename"),
                    tr("Of the files shown, %1 not saved. Save them before the rename?")
                        .arg(Unsaved(int(staged.size()))),
                    true)) {
        // The rename goes on even if some files could not be saved; SaveRows has told of them by
        // then.
        case Choice::Save: SaveShown(); return true;
        case Choice::Discard: m_list.RevertStaged(staged); return true;
        case Choice::Cancel: return false;
        }
        return false;
    }
    if (!m_list.HasStaged())
        return true;
    switch (ask(tr("Rename"),
                tr("%1 not saved. Save them before the rename?").arg(Unsaved(m_list.StagedCount())),
                true)) {
    // The filter hides nothing on this path, so SaveShown reaches every staged row.
    case Choice::Save: SaveShown(); return true;
    case Choice::Discard: m_list.RevertAllStaged(); return true;
    case Choice::Cancel: return false;
    }
    // Reached only if ask gives a value outside the enum; the rename is then not run.
    return false;
}

void TagEditing::BeforeClose()
{
    if (!m_list.HasStaged())
        return;
    // Any answer but Save returns without writing or reverting anything.
    if (ask(tr("Chiplore"), tr("%1 not saved. Save them?").arg(Unsaved(m_list.StagedCount())),
            false)
        != Choice::Save)
        return;
    // The question counted every staged row, those the filter hides too.
    std::vector<int> rows;
    for (int row = 0; row < m_list.Count(); ++row) {
        if (m_list.IsStaged(row))
            rows.push_back(row);
    }
    // Goes past SaveShown, which would leave out hidden rows. As all staged rows are passed, the
    // summary has no note on rows left behind.
    SaveRows(rows);
}

}  // namespace chiplore
