#pragma once

#include "rename/outcome.h"

#include <QColor>
#include <QIcon>

#include <array>

class QModelIndex;
class QStyleOptionViewItem;

namespace chiplore {

// How the file list's cells look beside their texts, from what the list
// says of each row: the row's picture in the first column (the staged mark
// on a staged row), the mark and text colour of the Preview cell for what
// the next batch will do with the row, and a staged text in bold. The list
// holds only the states (FileList's PlanRole, RowStagedRole, StagedRole);
// what each looks like is decided here.
class RowLooks {
public:
    RowLooks();

    // Adds the looks of the cell at index to an item the delegate has set
    // up from the model's texts; a cell of another model is left as it is.
    void Dress(QStyleOptionViewItem& item, const QModelIndex& index) const;

private:
    QIcon m_rowPicture;
    QIcon m_stagedMark;
    std::array<QIcon, PlannedOutcomeCount> m_planMarks;
    std::array<QColor, PlannedOutcomeCount> m_planColours;
};

}  // namespace chiplore
