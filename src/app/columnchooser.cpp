/*
 * Shows, hides and reorders the tag columns of a list view, and turns that choice into two
 * comma-separated texts and back. No copy of the choice is kept here: the view's header holds
 * order, widths and hidden flags, and Shown() reads them afresh for the other methods. Restore(),
 * SetShown() and Move() change the header and then emit changed(). The menu entries lead back into
 * SetShown() and Move().
 */
#include "app/columnchooser.h"

#include "app/listview.h"
#include "filelist/filelist.h"

#include <QHeaderView>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace chiplore {

namespace {

int ModelColumn(TagColumn column)
{
    // Gives the model's (logical) column, which stays the same wherever the header has moved it on
    // screen.
    return FileList::FirstTagColumn + int(column);
}

}  // namespace

ColumnChooser::ColumnChooser(ListView& view, QObject* parent) : QObject(parent), m_view(view)
{
    for (int i = 0; i < TagColumnCount; ++i)
        m_view.setColumnHidden(ModelColumn(TagColumn(i)), true);
}

int ColumnChooser::TypicalWidth(TagColumn column) const
{
    const int chars = TagColumnIsNumeric(column) || column == TagColumn::Kind         ? 8
                      : column == TagColumn::Chips || column == TagColumn::HeaderText ? 14
                                                                                      : 22;
    // With an average character of 7 pixels, a Chips column gets 7 * 14 + 12 = 110 pixels.
    return m_view.fontMetrics().averageCharWidth() * chars + 12;
}

QList<TagColumn> ColumnChooser::Shown() const
{
    // In the header's order.
    QList<TagColumn> shown;
    const QHeaderView* header = m_view.header();
    for (int visual = 0; visual < header->count(); ++visual) {
        TagColumn tag = TagColumn::Title;
        const int column = header->logicalIndex(visual);
        if (FileList::IsTagColumn(column, tag) && !header->isSectionHidden(column))
            shown.append(tag);
    }
    return shown;
}

void ColumnChooser::Restore(const QString& columns, const QString& widths, double twipsPerPixel)
{
    const QList<TagColumn> shown = ParseTagColumns(columns);
    // The widths go with the names as stored, names of no column included.
    const QStringList names = columns.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList stored = widths.split(QLatin1Char(','));
    QHeaderView* header = m_view.header();
    for (int i = 0; i < TagColumnCount; ++i)
        m_view.setColumnHidden(ModelColumn(TagColumn(i)), true);
    int place = 2;  // after the name and the preview
    for (TagColumn column : shown) {
        const int model = ModelColumn(column);
        // moveSection() takes places on screen, not model columns. Filling places 2, 3, 4 in
        // stored order pushes the hidden tag columns to the right.
        header->moveSection(header->visualIndex(model), place++);
        m_view.setColumnHidden(model, false);
        int width = TypicalWidth(column);
        for (qsizetype i = 0; i < names.size(); ++i) {
            TagColumn at = TagColumn::Title;
            if (TagColumnFromKey(names[i], at) && at == column) {
                bool ok = false;
                const double value = i < stored.size() ? stored[i].trimmed().toDouble(&ok) : 0;
                // The range test comes before the rounding, and NaN and infinity fail it too. At
                // 15 twips per pixel, a stored 1500 gives 100 pixels.
                if (ok && value > 0 && twipsPerPixel > 0 && value < 1e6)
                    width = int(std::lround(value / twipsPerPixel));
                // The first name that matches decides; if its width is missing or unusable, the
                // typical width stays.
                break;
            }
        }
        m_view.setColumnWidth(model, width);
    }
    emit changed();
}

QString ColumnChooser::StoredColumns() const
{
    return TagColumnsText(Shown());
}

QString ColumnChooser::StoredWidths(double twipsPerPixel) const
{
    // Goes through Shown() as StoredColumns() does, so the widths pair up with the names only if
    // the columns are unchanged between the two calls.
    QStringList widths;
    for (TagColumn column : Shown())
        widths.append(
            QString::number(std::lround(m_view.columnWidth(ModelColumn(column)) * twipsPerPixel)));
    return widths.join(QLatin1Char(','));
}

void ColumnChooser::SetShown(TagColumn column, bool shown)
{
    const int model = ModelColumn(column);
    // Asking for the present state moves nothing and emits nothing.
    if (shown == !m_view.isColumnHidden(model))
        return;
    if (shown) {
        // A column shown comes after the tag columns shown already.
        QHeaderView* header = m_view.header();
        // The column is still hidden here, so it is not counted: with three shown, it goes to
        // place 5.
        const int place = 2 + int(Shown().size());
        header->moveSection(header->visualIndex(model), std::min(place, header->count() - 1));
        // Must come before the width test, since Qt reports a hidden column's width as 0.
        m_view.setColumnHidden(model, false);
        if (m_view.columnWidth(model) < 8)
            m_view.setColumnWidth(model, TypicalWidth(column));
    } else {
        m_view.setColumnHidden(model, true);
    }
    emit changed();
}

void ColumnChooser::Move(TagColumn column, int step)
{
    const QList<TagColumn> shown = Shown();
    const qsizetype at = shown.indexOf(column);
    const qsizetype to = at + step;
    // A hidden column has at = -1 and is refused, as is a step past either end.
    if (at < 0 || to < 0 || to >= shown.size())
        return;
    QHeaderView* header = m_view.header();
    // The target is the place of the next shown column, so hidden columns in between are jumped
    // over.
    header->moveSection(header->visualIndex(ModelColumn(column)),
                        header->visualIndex(ModelColumn(shown[to])));
    emit changed();
}

int ColumnChooser::ShownWidth() const
{
    int width = 0;
    for (TagColumn column : Shown())
        width += m_view.columnWidth(ModelColumn(column));
    return width;
}

void ColumnChooser::AddEntries(QMenu* menu, int clickedColumn)
{
    TagColumn clicked = TagColumn::Title;
    const QList<TagColumn> shown = Shown();
    if (FileList::IsTagColumn(clickedColumn, clicked) && shown.contains(clicked)) {
        menu->addSeparator();
        const qsizetype at = shown.indexOf(clicked);
        QAction* left = menu->addAction(tr("Move \"%1\" left").arg(TagColumnCaption(clicked)));
        left->setEnabled(at > 0);
        // Captures the column rather than its place, so Move() works from the order at the time of
        // the click.
        connect(left, &QAction::triggered, this, [this, clicked] { Move(clicked, -1); });
        QAction* right = menu->addAction(tr("Move \"%1\" right").arg(TagColumnCaption(clicked)));
        right->setEnabled(at + 1 < shown.size());
        connect(right, &QAction::triggered, this, [this, clicked] { Move(clicked, 1); });
    }
    menu->addSeparator();
    // The shown columns in their order, then the others.
    QList<TagColumn> entries = shown;
    for (int i = 0; i < TagColumnCount; ++i) {
        if (!entries.contains(TagColumn(i)))
            entries.append(TagColumn(i));
    }
    for (TagColumn column : entries) {
        QAction* action = menu->addAction(TagColumnCaption(column));
        action->setObjectName(QStringLiteral("Column") + TagColumnKey(column));
        action->setCheckable(true);
        // Set before the connection below, so that building the menu does not itself call
        // SetShown().
        action->setChecked(shown.contains(column));
        connect(action, &QAction::toggled, this, [this, column](bool on) { SetShown(column, on); });
    }
}

}  // namespace chiplore
