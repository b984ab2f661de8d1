/*
 * Presents a ListView to assistive technologies as a table of rows shown and visible columns. Qt
 * asks ListViewFactory for an interface, and the ListAccessible it makes creates cells on demand,
 * registers them with Qt and remembers their ids by place. Children are numbered with the header
 * row first, so a cell's number is (row + 1) * columns + column; child, indexOfChild and the focus
 * event must agree on this. Rows are translated to model rows through the view, and columns to
 * logical ones through VisibleColumns. The Notify functions report changes in focus, selection and
 * rows shown.
 */
#include "app/listaccessible.h"

#include "app/listview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace chiplore {

namespace {

class ListAccessible;

// Cells and header cells of the table. They hold their place (row and
// visible column; a header cell has row -1) and ask the view for the rest,
// so a cell never shows stale text; the table forgets its cells whenever
// rows come or go. A row of the table is a row the list shows: with a
// filter in force, its place among the rows shown, not the model's row.
class ListCellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    ListCellAccessible(ListView* view, int row, int column)
        : m_view(view), m_row(row), m_column(column)
    {}

    // A header cell passes the row test even in an empty list, since -1 is less than 0. Without a
    // view or a model no column is visible, so logicalColumn gives -1 and the cell is invalid.
    bool isValid() const override { return m_view && logicalColumn() >= 0 && m_row < rows(); }
    // A cell has no QObject behind it, so Qt can't look it up by object; it is known by the id it
    // gets when registered.
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override
    {
        return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    // A data cell gives its display text as both name and value, a header cell as its name alone.
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return {};
        if (t == QAccessible::Value && m_row < 0)
            return {};
        QAbstractItemModel* model = m_view->model();
        if (m_row < 0)
            return model->headerData(logicalColumn(), Qt::Horizontal, Qt::DisplayRole).toString();
        return model->index(modelRow(), logicalColumn(), m_view->rootIndex())
            .data(Qt::DisplayRole)
            .toString();
    }
    // Answers in screen coordinates. The header and the rows have separate viewports, so each kind
    // of cell is mapped through its own.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const int column = logicalColumn();
        if (m_row < 0) {
            QHeaderView* header = m_view->header();
            const QRect local(header->sectionViewportPosition(column), 0,
                              header->sectionSize(column), header->height());
            return QRect(header->viewport()->mapToGlobal(local.topLeft()), local.size());
        }
        const QRect local =
            m_view->visualRect(m_view->model()->index(modelRow(), column, m_view->rootIndex()));
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        if (m_row < 0)
            return state;
        state.selectable = true;
        state.multiSelectable = true;
        state.extSelectable = true;
        state.focusable = true;
        state.selected = isSelected();
        const QModelIndex current = m_view->currentIndex();
        // The current index speaks in model rows and logical columns, so the cell's place is
        // translated before it is compared.
        state.focused = m_view->hasFocus() && current.isValid() && current.row() == modelRow()
                        && current.column() == logicalColumn();
        const QRect cell = m_view->visualRect(
            m_view->model()->index(modelRow(), logicalColumn(), m_view->rootIndex()));
        // A cell scrolled out of sight has a rectangle beyond the viewport and is marked
        // offscreen, though it stays a child of the table.
        if (!cell.intersects(m_view->viewport()->rect()))
            state.offscreen = true;
        if (!m_view->isEnabled())
            state.disabled = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Header cells don't offer the table cell interface, which is why indexOfChild has to find
        // them by another way.
        if (type == QAccessible::TableCellInterface && m_row >= 0)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        QItemSelectionModel* selection = m_view ? m_view->selectionModel() : nullptr;
        // The test for m_row comes first because a header's -1 is no position that modelRow could
        // translate.
        return selection && m_row >= 0 && selection->isRowSelected(modelRow(), m_view->rootIndex());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    int rows() const { return m_view && m_view->model() ? m_view->shownRowCount() : 0; }
    // Turns a place among the rows shown into the model's row; positionOfRow goes the other way.
    // Callers check first that the view is there and the row is in range.
    int modelRow() const { return m_view->rowAtPosition(m_row); }
    int logicalColumn() const;

    // Becomes null when the view is destroyed, so a cell that outlives it reports itself invalid
    // instead of reaching into freed memory.
    QPointer<ListView> m_view;
    int m_row;
    int m_column;
};

// The columns the view shows, by their logical numbers, left to right.
QList<int> VisibleColumns(const ListView* view)
{
    QList<int> columns;
    const QHeaderView* header = view ? view->header() : nullptr;
    if (!header || !view->model())
        return columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

// Worked out anew at each call, so a cell follows columns that are moved or hidden. With 3, 0, 2
// visible, m_column 1 means logical column 0, and m_column 3 gives -1.
int ListCellAccessible::logicalColumn() const
{
    const QList<int> columns = VisibleColumns(m_view);
    return m_column >= 0 && m_column < columns.size() ? columns[m_column] : -1;
}

// The table: the header row first, then the cells row by row, as
// assistive technologies expect of a table's children.
class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(ListView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    // Takes the cells out of Qt's registry together with the table they belong to.
    ~ListAccessible() override { Forget(); }

    ListView* view() const { return static_cast<ListView*>(widget()); }

    QAccessible::Role role() const override { return QAccessible::Table; }
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = QCoreApplication::translate("chiplore::ListAccessible", "Files");
        return text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiSelectable = true;
        state.extSelectable = true;
        return state;
    }
    int childCount() const override { return (rowCount() + 1) * columnCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        // Undoes the numbering: with 4 columns, index 9 is row 9 / 4 - 1 = 1, column 9 % 4 = 1,
        // and index 2 is row -1, the header, column 2.
        return Cell(index / columns - 1, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || child->parent() != this)
            return -1;
        // A header cell can't tell its column through an interface, so it is looked up among the
        // cells made so far. Its row is -1, which makes (row + 1) * columns zero and leaves the
        // column as the index.
        if (child->role() == QAccessible::ColumnHeader) {
            for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
                if (QAccessible::accessibleInterface(it.value()) == child)
                    return it.key().second;
            }
            return -1;
        }
        // tableCellInterface is not a const method, hence the cast; the cell itself is not
        // changed.
        const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        if (!cell)
            return -1;
        return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
    }
    // Takes screen coordinates and tries the rows before the header. A point below the last row
    // has no valid index and gives null, not the table itself.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        ListView* list = view();
        const QPoint inViewport = list->viewport()->mapFromGlobal(QPoint(x, y));
        if (list->viewport()->rect().contains(inViewport)) {
            const QModelIndex index = list->indexAt(inViewport);
            const int column = VisibleColumns(list).indexOf(index.column());
            const int row = index.isValid() ? list->positionOfRow(index.row()) : -1;
            return row >= 0 && column >= 0 ? Cell(row, column) : nullptr;
        }
        QHeaderView* header = list->header();
        const QPoint inHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
        if (header->isVisible() && header->viewport()->rect().contains(inHeader)) {
            const int column = VisibleColumns(list).indexOf(header->logicalIndexAt(inHeader.x()));
            return column >= 0 ? Cell(-1, column) : nullptr;
        }
        return nullptr;
    }
    // Null when there is no current cell, when the filter hides its row or when its column is
    // hidden.
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        const int column = VisibleColumns(view()).indexOf(current.column());
        const int row = current.isValid() ? view()->positionOfRow(current.row()) : -1;
        return row >= 0 && column >= 0 ? Cell(row, column) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return Cell(row, column);
    }
    // Follows from selection by whole rows: 3 selected rows with 4 visible columns make 12 cells.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        const int columns = columnCount();
        for (int row : selectedRows()) {
            for (int column = 0; column < columns; ++column)
                cells.append(Cell(row, column));
        }
        return cells;
    }
    QString columnDescription(int column) const override
    {
        const QList<int> columns = VisibleColumns(view());
        if (column < 0 || column >= columns.size())
            return {};
        return view()
            ->model()
            ->headerData(columns[column], Qt::Horizontal, Qt::DisplayRole)
            .toString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return int(VisibleColumns(view()).size()); }
    int rowCount() const override
    {
        const ListView* list = view();
        return list->model() ? list->shownRowCount() : 0;
    }
    QList<int> selectedColumns() const override { return {}; }
    // Gives places among the rows shown, in ascending order and without repeats.
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        const QItemSelectionModel* selection = view()->selectionModel();
        if (!selection)
            return rows;
        // Whole rows are selected; the ranges give them without a walk over
        // every row of a long list. A selected row the filter hides is no
        // row of the table.
        for (const QItemSelectionRange& range : selection->selection()) {
            // Ranges under another parent use row numbers that mean nothing at this level.
            if (range.parent() != view()->rootIndex())
                continue;
            for (int row = range.top(); row <= range.bottom(); ++row) {
                const int place = view()->positionOfRow(row);
                if (place >= 0)
                    rows.append(place);
            }
        }
        // Ranges come in no promised order and may share rows, for instance when they cover
        // different columns. With no row hidden or moved, ranges 5 to 6 and 2 to 3 become 2, 3, 5,
        // 6.
        std::sort(rows.begin(), rows.end());
        rows.resize(std::unique(rows.begin(), rows.end()) - rows.begin());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        const QItemSelectionModel* selection = view()->selectionModel();
        // The range is checked before rowAtPosition is asked, since the row number comes from
        // outside.
        return selection && row >= 0 && row < rowCount()
               && selection->isRowSelected(view()->rowAtPosition(row), view()->rootIndex());
    }
    // Adds the row to the selection and leaves the other selected rows as they are; unselectRow
    // likewise touches just its own row.
    bool selectRow(int row) override { return SelectRow(row, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return SelectRow(row, QItemSelectionModel::Deselect); }
    // Rows are selected whole; a column alone cannot be.
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Qt calls this when a table model change event is sent for the view, as
    // NotifyAccessibleRowsShown does.
    void modelChange(QAccessibleTableModelChangeEvent*) override { Forget(); }

    // Drops the cells made so far; they are made again when asked for.
    void Forget() const
    {
        // The map is emptied before the first cell is deleted, so a lookup made during the
        // deletions can't find the id of a cell already gone. Pointers handed out earlier are dead
        // afterwards.
        const QHash<QPair<int, int>, QAccessible::Id> cells = std::exchange(m_cells, {});
        for (QAccessible::Id id : cells)
            QAccessible::deleteAccessibleInterface(id);
    }

private:
    // Gives the same object for the same place until Forget runs, so clients can compare cells by
    // pointer. It does not check the range; callers do that. Qt's registry owns the cell, and just
    // the id is kept here.
    QAccessibleInterface* Cell(int row, int column) const
    {
        const QPair<int, int> key(row, column);
        const auto found = m_cells.constFind(key);
        if (found != m_cells.cend())
            return QAccessible::accessibleInterface(found.value());
        auto* cell = new ListCellAccessible(view(), row, column);
        m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    bool SelectRow(int row, QItemSelectionModel::SelectionFlags how)
    {
        QItemSelectionModel* selection = view()->selectionModel();
        if (!selection || row < 0 || row >= rowCount())
            return false;
        // One index in column 0 is enough, because the Rows flag widens it to the whole row.
        selection->select(
            view()->model()->index(view()->rowAtPosition(row), 0, view()->rootIndex()),
            how | QItemSelectionModel::Rows);
        return true;
    }

    // Keyed by row and visible column, with row -1 for headers. Mutable because const queries such
    // as child fill it.
    mutable QHash<QPair<int, int>, QAccessible::Id> m_cells;
};

// The header row comes first among the table's children, so the child numbered m_column is the
// header of this column.
QList<QAccessibleInterface*> ListCellAccessible::columnHeaderCells() const
{
    QAccessibleInterface* table = parent();
    QAccessibleInterface* header = table ? table->child(m_column) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

// Qt tries an object's class name and then those of its base classes, so a class derived from
// ListView is reached too. Null leaves other classes to the remaining factories.
QAccessibleInterface* ListViewFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(ListView::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new ListAccessible(static_cast<ListView*>(object));
    return nullptr;
}

}  // namespace

// The static local runs its initialiser once, so repeated calls don't install the factory again.
// Qt keeps an interface it has made for a widget, so call this before a list is first queried.
void InstallListViewAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(ListViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void NotifyAccessibleFocus(ListView* view, const QModelIndex& current)
{
    // Leaves early when no assistive technology listens or the keyboard is elsewhere, since a
    // focus event would then be needless or misleading.
    if (!QAccessible::isActive() || !current.isValid() || !view->hasFocus())
        return;
    const QList<int> columns = VisibleColumns(view);
    const int column = columns.indexOf(current.column());
    const int row = view->positionOfRow(current.row());
    if (column < 0 || row < 0)
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    // Must match the numbering of ListAccessible::child: the third row shown (row 2), column 1 of
    // 4, is child (2 + 1) * 4 + 1 = 13.
    event.setChild((row + 1) * int(columns.size()) + column);
    QAccessible::updateAccessibility(&event);
}

void NotifyAccessibleSelection(ListView* view)
{
    if (!QAccessible::isActive())
        return;
    // Says that something in the selection changed without naming rows; a client asks the table
    // for the selected rows again.
    QAccessibleEvent event(view, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
}

void NotifyAccessibleRowsShown(ListView* view)
{
    // The table's rows are those shown: a cell made so far may now stand
    // for another file (its texts follow, as every cell reads them anew).
    if (!QAccessible::isActive())
        return;
    // A reset names no rows or columns, which suits a filter that may change many places at once.
    // Qt passes the event on to modelChange, and the table drops its cells there.
    QAccessibleTableModelChangeEvent event(view, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

}  // namespace chiplore
