/*
 * Builds a small form with one line edit per tag field, filled from the values the caller passes
 * in. Typing in a box sets that field's flag in m_typed, and Changes() reads the flags and boxes
 * back into a set of optional texts. Apply and Cancel only accept or reject the dialog, so the
 * caller has to check the result before it uses Changes().
 */
#include "dialogs/frmedittags.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace chiplore {

namespace {

// Indexed by field number, so the order must match Names and the Values array. The texts are only
// marked for translation here; tr() looks them up when the rows are built.
const char* const Captions[frmEditTags::FieldCount] = {
    QT_TRANSLATE_NOOP("chiplore::frmEditTags", "Title:"),
    QT_TRANSLATE_NOOP("chiplore::frmEditTags", "Artist:"),
    QT_TRANSLATE_NOOP("chiplore::frmEditTags", "Copyright:"),
    QT_TRANSLATE_NOOP("chiplore::frmEditTags", "Ripper:")};
const char* const Names[frmEditTags::FieldCount] = {"txtTitle", "txtArtist", "txtCopyright",
                                                    "txtRipper"};

}  // namespace

frmEditTags::frmEditTags(QWidget* mainWindow, int files, const Values& common, bool headerOnly)
    : OwnerDialog(mainWindow, Sizing::Resizable)
{
    setObjectName(QStringLiteral("frmEditTags"));
    setWindowTitle(files == 1 ? tr("Edit tags") : tr("Edit tags of %1 files").arg(files));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (int field = 0; field < FieldCount; ++field) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(Names[field]));
        box->setMinimumWidth(box->fontMetrics().averageCharWidth() * 36);
        const std::optional<QString>& value = common[std::size_t(field)];
        // A common text that is empty still counts as a value: the box is then blank, without the
        // placeholder.
        if (value)
            box->setText(*value);
        else
            box->setPlaceholderText(tr("<multiple values>"));
        // An NSF header holds 31 characters and no ripper.
        if (headerOnly && field < 3)
            box->setMaxLength(31);
        if (headerOnly && field == 3) {
            box->setEnabled(false);
            box->setToolTip(tr("An NSF file has no place for a ripper."));
        }
        // textEdited fires for the user's edits but not for setText(), so filling the boxes marks
        // nothing. The flag is never cleared, so typing the old text back still counts as a
        // change.
        connect(box, &QLineEdit::textEdited, this,
                [this, field] { m_typed[std::size_t(field)] = true; });
        m_fields[std::size_t(field)] = box;
        form->addRow(tr(Captions[field]), box);
    }
    auto* buttons = new QDialogButtonBox(this);
    m_apply = buttons->addButton(tr("Apply"), QDialogButtonBox::AcceptRole);
    m_apply->setObjectName(QStringLiteral("cmdApply"));
    m_apply->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* note = new QLabel(tr("Nothing is written until \"Save changes\"."), this);
    note->setObjectName(QStringLiteral("lblStaged"));
    layout->addWidget(note);
    layout->addWidget(buttons);
}

void frmEditTags::showEvent(QShowEvent* event)
{
    OwnerDialog::showEvent(event);
    m_fields[0]->setFocus(Qt::OtherFocusReason);
    m_fields[0]->selectAll();
}

frmEditTags::Values frmEditTags::Changes() const
{
    Values changes;
    for (int field = 0; field < FieldCount; ++field) {
        // A box the user emptied yields an empty text, which differs from nothing: with "Abc"
        // deleted, the field is set to "".
        if (m_typed[std::size_t(field)] && m_fields[std::size_t(field)]->isEnabled())
            changes[std::size_t(field)] = m_fields[std::size_t(field)]->text();
    }
    return changes;
}

}  // namespace chiplore
