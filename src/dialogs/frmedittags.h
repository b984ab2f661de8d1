#pragma once

#include "dialogs/ownerdialog.h"

#include <QString>

#include <array>
#include <optional>

class QLineEdit;
class QPushButton;

namespace chiplore {

// "Edit tags": one dialog for the selected files' title, artist, copyright
// holder and ripper. A box shows the text the files have in common, or
// stays empty with "<multiple values>" when they differ; a box left as it
// was changes nothing, so each file keeps its own text. Return applies;
// the dialog returns what was typed and writes nothing itself.
class frmEditTags final : public OwnerDialog {
    Q_OBJECT

public:
    static constexpr int FieldCount = 4;  // title, artist, copyright, ripper
    // A field's common text, or nothing when the files differ.
    using Values = std::array<std::optional<QString>, FieldCount>;

    // files: how many files are edited; headerOnly: every one of them an
    // NSF file, whose header holds at most 31 characters a text and no
    // ripper.
    frmEditTags(QWidget* mainWindow, int files, const Values& common, bool headerOnly);

    // The texts typed into, by field; a field not typed into is nothing.
    Values Changes() const;

    QLineEdit* Field(int field) const { return m_fields[std::size_t(field)]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::array<QLineEdit*, FieldCount> m_fields = {};
    std::array<bool, FieldCount> m_typed = {};
    QPushButton* m_apply = nullptr;
};

}  // namespace chiplore
