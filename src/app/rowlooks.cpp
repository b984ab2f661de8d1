#include "app/rowlooks.h"

#include "app/icons.h"
#include "filelist/filelist.h"

#include <QBrush>
#include <QFontMetrics>
#include <QModelIndex>
#include <QStyleOptionViewItem>

namespace chiplore {

namespace {

// The picture of a cell, sized as the toolkit's item delegate sizes a
// picture the model gives: no larger than the view's picture size.
void SetPicture(QStyleOptionViewItem& item, const QIcon& picture)
{
    item.features |= QStyleOptionViewItem::HasDecoration;
    item.icon = picture;
    const QIcon::Mode mode = !(item.state & QStyle::State_Enabled)   ? QIcon::Disabled
                             : (item.state & QStyle::State_Selected) ? QIcon::Selected
                                                                     : QIcon::Normal;
    const QIcon::State state = (item.state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
    const QSize actual = picture.actualSize(item.decorationSize, mode, state);
    item.decorationSize = QSize(std::min(item.decorationSize.width(), actual.width()),
                                std::min(item.decorationSize.height(), actual.height()));
}

}  // namespace

RowLooks::RowLooks() : m_rowPicture(icons::RowIcon()), m_stagedMark(icons::StagedMark())
{
    for (int state = 0; state < PlannedOutcomeCount; ++state) {
        m_planMarks[std::size_t(state)] = icons::PlanMark(Outcome(state));
        m_planColours[std::size_t(state)] = icons::PlanColour(Outcome(state));
    }
}

void RowLooks::Dress(QStyleOptionViewItem& item, const QModelIndex& index) const
{
    const QVariant plan = index.data(FileList::PlanRole);
    if (!plan.isValid())
        return;
    if (index.column() == FileList::CurrentFilenameColumn) {
        // The staged mark stands even when the icon theme has no picture
        // for it: the row then shows none.
        SetPicture(item,
                   index.data(FileList::RowStagedRole).toBool() ? m_stagedMark : m_rowPicture);
    } else if (index.column() == FileList::PreviewColumn) {
        const int state = plan.toInt();
        if (state >= 0 && state < PlannedOutcomeCount) {
            const QIcon& mark = m_planMarks[std::size_t(state)];
            if (!mark.isNull())
                SetPicture(item, mark);
            const QColor& colour = m_planColours[std::size_t(state)];
            if (colour.isValid())
                item.palette.setBrush(QPalette::Text, QBrush(colour));
        }
    }
    if (index.data(FileList::StagedRole).toBool()) {
        item.font.setBold(true);
        item.fontMetrics = QFontMetrics(item.font);
    }
}

}  // namespace chiplore
