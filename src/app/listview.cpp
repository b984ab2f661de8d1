/*
 * Shows a model's top-level rows as a table of equally high rows, so row places come from
 * arithmetic and not from a height kept for each row. Two numberings run through it: model rows,
 * which the model and the selection use, and positions among the rows shown, which scrolling, hit
 * testing and painting use; the ascending list m_shown links them while a filter is on. The header
 * holds column places, and the scroll bars hold the offsets. Changes of height, columns, rows or
 * filter must refresh the scroll range before the list is painted, which goes cell by cell through
 * the delegate.
 */
#include "app/listview.h"

#include "app/listaccessible.h"
#include "app/rowlooks.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace chiplore {

namespace {

// Paints a row's cell as the style's own item delegate does, but lays the
// text out once instead of several times: the style draws the background,
// the selection, the picture and the focus frame of a cell without text,
// and the text goes in the place the style's item layout gives it (after
// the picture and its margins, one frame margin in from either side),
// elided to fit, in the colour the style uses for item text.
//
// The marks, colours and fonts that tell a row's state come from RowLooks.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem* item, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(item, index);
        // Runs after the base has filled the option from the index, so what RowLooks sets is laid
        // over the model's own values.
        m_looks.Dress(*item, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        // Works on a copy, since the option handed in is const, and goes through the override
        // above so the row's looks are in place before anything is measured or drawn.
        initStyleOption(&item, index);
        if (index.column() == 0) {
            // The mark needs the ListView that the constructor passes as parent; under any other
            // parent the cell is painted without one.
            if (const auto* view = qobject_cast<const ListView*>(parent())) {
                const QIcon mark = view->RowMark(index.row());
                if (!mark.isNull()) {
                    // The mark takes the place of a picture the model gave. The feature flag must
                    // be set with it: the style skips the picture otherwise, and the text's left
                    // edge further down is worked out from the same flag.
                    item.icon = mark;
                    item.features |= QStyleOptionViewItem::HasDecoration;
                }
            }
        }
        const QWidget* widget = item.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QString text = item.text;
        const bool hasText = (item.features & QStyleOptionViewItem::HasDisplay) && !text.isEmpty();
        if (hasText) {
            // Both the text and its flag go, so the style draws the rest of the cell and leaves
            // the text to the code below. The copy taken above keeps the words.
            item.text.clear();
            item.features &= ~QStyleOptionViewItem::HasDisplay;
        }
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        if (!hasText)
            return;

        // With a frame metric of 2 the margin is 3. In a cell 200 wide with a picture 16 wide, the
        // text then starts 3 + 16 + 6 = 25 in from the left and has 200 - 25 - 3 = 172 pixels.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, widget) + 1;
        QRect area = item.rect.adjusted(margin, 0, -margin, 0);
        if (item.features & QStyleOptionViewItem::HasDecoration)
            area.setLeft(area.left() + item.decorationSize.width() + 2 * margin);
        // A column dragged narrower than its picture and margins leaves no room for text.
        if (area.width() <= 0)
            return;
        // Disabled wins over active, so a disabled row looks the same whether or not its window is
        // in front.
        const QPalette::ColorGroup group =
            !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                  : QPalette::Inactive;
        const QPalette::ColorRole role =
            (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        // One painter serves all cells of a paint event, so font and pen must be put back before
        // the next cell.
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(group, role));
        // visualAlignment swaps left and right for right-to-left layouts; the elision mode is the
        // one the view put in the option.
        painter->drawText(area,
                          int(QStyle::visualAlignment(item.direction, item.displayAlignment))
                              | Qt::TextSingleLine,
                          item.fontMetrics.elidedText(text, item.textElideMode, area.width()));
        painter->restore();
    }

private:
    RowLooks m_looks;
};

// The vertical scroll bar of a long list: rows coming and going change its
// range at every event-loop turn of an add or a batch rename, but with
// thousands of rows the handle neither moves nor changes size by a pixel.
// It repaints only when what it shows changes: the handle's place, whether
// it stands at either end, and the state it is drawn in.
class RowScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        // Compares with what was last painted, not with the last range. Many small changes, each
        // too slight to move the handle, therefore still cause a repaint once their sum shows.
        // Before the first paint there is nothing to compare with, and changes other than those of
        // the range go straight to the base.
        if (change == SliderRangeChange && m_painted && Look() == *m_painted)
            return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override
    {
        // Recorded at each paint, so that sliderChange measures against what is really on screen.
        m_painted = Look();
        QScrollBar::paintEvent(event);
    }

private:
    // The ends are kept apart from the handle's place: rows added below can take the value off the
    // maximum while the handle stays on the same pixel.
    struct Looks {
        QRect handle;
        bool atStart;
        bool atEnd;
        QStyle::State state;
        bool operator==(const Looks& other) const
        {
            return handle == other.handle && atStart == other.atStart && atEnd == other.atEnd
                   && state == other.state;
        }
    };
    // Asks the style for the handle's rectangle with the same option the bar is drawn from, so the
    // comparison follows the style in use.
    Looks Look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum(), option.state};
    }

    // Empty until the first paint.
    std::optional<Looks> m_painted;
};

}  // namespace

ListView::ListView(QWidget* parent)
    : QAbstractItemView(parent), m_header(new QHeaderView(Qt::Horizontal, this))
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideMiddle);
    setAlternatingRowColors(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
    // The delegate finds RowMark through its parent, so the parent must be this view.
    setItemDelegate(new RowDelegate(this));
    setVerticalScrollBar(new RowScrollBar(Qt::Vertical, this));

    m_header->setStretchLastSection(true);
    m_header->setSectionsMovable(false);
    // A click on a column's header sorts the list by it (the window's doing).
    m_header->setSectionsClickable(true);
    m_header->setSortIndicatorShown(true);
    // Section -1 means no column carries the sort arrow until one is set.
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    m_header->setHighlightSections(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Column changes alter both the horizontal range and the place of the cells, so the layout is
    // redone and the whole viewport repainted.
    auto relayout = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(m_header, &QHeaderView::sectionResized, this, relayout);
    connect(m_header, &QHeaderView::sectionMoved, this, relayout);
    connect(m_header, &QHeaderView::sectionCountChanged, this, relayout);
    // Should this signal come while updateGeometries is running, m_inGeometries ends the nested
    // call at once.
    connect(m_header, &QHeaderView::geometriesChanged, this, [this] { updateGeometries(); });

    updateRowHeight();
    InstallListViewAccessibility();
    // The row height is measured with the icon size, so a new size needs a new measurement.
    connect(this, &QAbstractItemView::iconSizeChanged, this, [this] { updateRowHeight(); });
}

ListView::~ListView()
{
    // The header goes with the widget's children, after this object has
    // stopped being a ListView; it must not call back into it on its way.
    disconnect(m_header, nullptr, this, nullptr);
}

// Besides the base's own connections, the view listens to rowsRemoved, because the base offers an
// override only for the moment before rows go. The old connection is cut first, or a former model
// would go on calling this view. A filter set earlier stays in force until setShownRows is called.
void ListView::setModel(QAbstractItemModel* model)
{
    if (m_rowsRemoved)
        disconnect(m_rowsRemoved);
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
    if (model)
        m_rowsRemoved =
            connect(model, &QAbstractItemModel::rowsRemoved, this, &ListView::rowsRemovedFromModel);
    // The base has already laid the view out through reset, but at that time the header still had
    // the former model.
    updateGeometries();
}

// The header alone keeps the columns' widths and whether they are hidden. A change made here comes
// back through its sectionResized signal, which redoes the layout. Columns are model columns,
// whatever their order on screen.
void ListView::setColumnHidden(int column, bool hide)
{
    m_header->setSectionHidden(column, hide);
}

bool ListView::isColumnHidden(int column) const
{
    return m_header->isSectionHidden(column);
}

void ListView::setColumnWidth(int column, int width)
{
    m_header->resizeSection(column, width);
}

int ListView::columnWidth(int column) const
{
    return m_header->sectionSize(column);
}

// Measures one sample cell and uses the result for all rows. Must be called again whenever the
// font, the style or the icon size changes.
void ListView::updateRowHeight()
{
    // The height the style gives an item with a picture and a line of text.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.text = QStringLiteral("Xg");
    // Stands in while no icon size has been set on the view.
    option.decorationSize = iconSize().isValid() ? iconSize() : QSize(16, 16);
    const QSize item = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    // At least 1, because positions are found by dividing by the row height.
    const int height = std::max(1, item.height());
    if (height == m_rowHeight)
        return;
    m_rowHeight = height;
    // Page sizes and scroll ranges are worked out from the row height.
    updateGeometries();
    viewport()->update();
}

// Counts the rows shown, not those of the model: with a filter on, it is the length of m_shown.
// Valid positions run from 0 to this number less one.
int ListView::rowCount() const
{
    if (!model())
        return 0;
    return m_filtered ? int(m_shown.size()) : model()->rowCount(rootIndex());
}

// Turns a position into a model row, or -1 when it is out of range. Callers with an empty list get
// -1 even for position 0.
int ListView::rowAtPosition(int position) const
{
    if (position < 0 || position >= rowCount())
        return -1;
    return m_filtered ? m_shown[std::size_t(position)] : position;
}

// The way back, from model row to position, by binary search; m_shown must therefore be ascending.
// With rows 2, 5 and 9 shown, row 5 gives 1, while row 6 lands on the entry 9 and gives -1. An
// invalid index, whose row is -1, gives -1 too.
int ListView::positionOfRow(int row) const
{
    if (!m_filtered)
        return row >= 0 && row < rowCount() ? row : -1;
    const auto at = std::lower_bound(m_shown.begin(), m_shown.end(), row);
    return at != m_shown.end() && *at == row ? int(at - m_shown.begin()) : -1;
}

// Null takes the filter off; an empty list is a filter that shows nothing. The rows must be
// ascending and valid in the model. They are copied, so a later change to the caller's list has no
// effect until this is called again.
void ListView::setShownRows(const std::vector<int>* rows)
{
    m_filtered = rows != nullptr;
    if (rows)
        m_shown = *rows;
    else
        std::vector<int>().swap(m_shown);
    // The number of rows has changed, so the range must follow before the repaint and before
    // anything below scrolls.
    updateScrollRange();
    viewport()->update();
    NotifyAccessibleRowsShown(this);
    // The current row stays current while it shows; else the first shown.
    QItemSelectionModel* selection = selectionModel();
    if (selection && model() && rowCount() > 0
        && positionOfRow(selection->currentIndex().row()) < 0) {
        // An invalid current index has column -1, which would make another invalid index.
        const int column = std::max(0, selection->currentIndex().column());
        // NoUpdate moves the current row without touching the selection, so selected rows that the
        // filter hides stay selected.
        selection->setCurrentIndex(model()->index(rowAtPosition(0), column, rootIndex()),
                                   QItemSelectionModel::NoUpdate);
    }
}

// With a filter on, selects the rows shown and drops the rest from the selection; without one, the
// base does the work.
void ListView::selectAll()
{
    QItemSelectionModel* selection = selectionModel();
    if (!selection || !model())
        return;
    if (!m_filtered) {
        QAbstractItemView::selectAll();
        return;
    }
    // The rows shown, in runs of rows that follow each other.
    const int lastColumn = std::max(0, model()->columnCount(rootIndex()) - 1);
    QItemSelection rows;
    // Rows 3, 4, 5 and 9 become two ranges, 3 to 5 and 9 alone. One range from 3 to 9 would also
    // select the hidden rows between.
    for (std::size_t i = 0; i < m_shown.size();) {
        std::size_t end = i + 1;
        while (end < m_shown.size() && m_shown[end] == m_shown[end - 1] + 1)
            ++end;
        rows.append(QItemSelectionRange(model()->index(m_shown[i], 0, rootIndex()),
                                        model()->index(m_shown[end - 1], lastColumn, rootIndex())));
        i = end;
    }
    // The ranges already reach from the first column to the last, so whole rows are selected
    // without the Rows flag.
    selection->select(rows, QItemSelectionModel::ClearAndSelect);
}

// Always in pixels. In ScrollPerItem mode the bar counts rows, so a value of 3 with rows 20 high
// gives 60.
int ListView::verticalOffset() const
{
    const int value = verticalScrollBar()->value();
    return verticalScrollMode() == ScrollPerItem ? value * m_rowHeight : value;
}

int ListView::horizontalOffset() const
{
    return m_header->offset();
}

// Takes a position, not a model row. The result is in viewport coordinates and negative for rows
// scrolled off the top: position 2 with rows 20 high and an offset of 60 gives -20.
int ListView::rowTop(int row) const
{
    return row * m_rowHeight - verticalOffset();
}

int ListView::positionAt(int y) const
{
    const int content = y + verticalOffset();
    // Tested before the division, which rounds towards zero: -5 / 20 would be 0 and name the first
    // row.
    if (content < 0)
        return -1;
    const int row = content / m_rowHeight;
    return row < rowCount() ? row : -1;
}

int ListView::rowAt(int y) const
{
    return rowAtPosition(positionAt(y));
}

int ListView::firstVisibleRow() const
{
    return verticalOffset() / m_rowHeight;
}

// A position, or -1 for an empty list. The last pixel inside the viewport is used, so a row
// starting just under the edge does not count: offset 60, height 100 and rows of 20 give (60 + 99)
// / 20 = 7, not 8. A row shown only in part does count.
int ListView::lastVisibleRow() const
{
    const int rows = rowCount();
    if (rows == 0)
        return -1;
    const int bottom = verticalOffset() + std::max(0, viewport()->height() - 1);
    return std::min(rows - 1, bottom / m_rowHeight);
}

// Whole rows only, but at least one, so that paging moves even in a viewport lower than a row.
int ListView::rowsPerPage() const
{
    return std::max(1, viewport()->height() / m_rowHeight);
}

// Empty for an index of another model or parent, in a hidden column, or in a row the filter leaves
// out. The rectangle may lie outside the viewport; callers who need it on screen must test that
// themselves.
QRect ListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()
        || isIndexHidden(index))
        return {};
    const int position = positionOfRow(index.row());
    if (position < 0)
        return {};
    return QRect(m_header->sectionViewportPosition(index.column()), rowTop(position),
                 m_header->sectionSize(index.column()), m_rowHeight);
}

QModelIndex ListView::indexAt(const QPoint& point) const
{
    const int row = rowAt(point.y());
    const int column = m_header->logicalIndexAt(point.x());
    if (row < 0 || column < 0)
        return {};
    return model()->index(row, column, rootIndex());
}

// Speaks of columns only. Whether the filter hides the row is told by positionOfRow.
bool ListView::isIndexHidden(const QModelIndex& index) const
{
    return m_header->isSectionHidden(index.column());
}

// Moves the vertical bar only; columns stay where they are. A row the filter hides is ignored.
// Values out of range need no care here, since the bar clamps what it is given.
void ListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return;
    QScrollBar* bar = verticalScrollBar();
    // A position from here on, in both scroll modes.
    const int row = positionOfRow(index.row());
    if (row < 0)
        return;
    if (verticalScrollMode() == ScrollPerItem) {
        const int first = bar->value();
        const int page = rowsPerPage();
        // Here the bar counts rows. With the first at 10 and a page of 5, position 17 sets the bar
        // to 17 - 5 + 1 = 13, so 13 to 17 show; position 12 moves nothing.
        switch (hint) {
        case EnsureVisible:
            if (row < first)
                bar->setValue(row);
            else if (row >= first + page)
                bar->setValue(row - page + 1);
            break;
        case PositionAtTop: bar->setValue(row); break;
        case PositionAtBottom: bar->setValue(row - page + 1); break;
        case PositionAtCenter: bar->setValue(row - page / 2); break;
        }
        return;
    }
    const int top = row * m_rowHeight;
    const int height = viewport()->height();
    // Here the bar counts pixels. With rows 20 high and a viewport of 110, position 17 has its top
    // at 340 and sets the bar to 340 + 20 - 110 = 250, which puts its lower edge on the
    // viewport's.
    switch (hint) {
    case EnsureVisible:
        if (top < bar->value())
            bar->setValue(top);
        else if (top + m_rowHeight > bar->value() + height)
            bar->setValue(top + m_rowHeight - height);
        break;
    case PositionAtTop: bar->setValue(top); break;
    case PositionAtBottom: bar->setValue(top + m_rowHeight - height); break;
    case PositionAtCenter: bar->setValue(top - (height - m_rowHeight) / 2); break;
    }
}

// Only works out where a key leads; the base moves the current index and the selection to the
// result. Steps are taken in positions, so rows hidden by the filter are skipped.
QModelIndex ListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0 || !model())
        return {};
    const QModelIndex current = currentIndex();
    int column = current.isValid() ? current.column() : 0;
    // Moves on from hidden columns, but stops at the last one in any case.
    while (column < m_header->count() - 1 && m_header->isSectionHidden(column))
        ++column;
    int row = positionOfRow(current.row());
    if (!current.isValid() || row < 0)
        return model()->index(rowAtPosition(0), column, rootIndex());

    // The row may run past either end here and is clamped at the return: page up by 10 from
    // position 2 gives -8, which becomes 0.
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: --row; break;
    case MoveDown:
    case MoveNext: ++row; break;
    case MovePageUp: row -= rowsPerPage(); break;
    case MovePageDown: row += rowsPerPage(); break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    case MoveLeft:
        // Rows are selected whole: sideways keys scroll the columns.
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return current;
    case MoveRight:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return current;
    }
    return model()->index(rowAtPosition(std::clamp(row, 0, rows - 1)), column, rootIndex());
}

// Turns a rectangle in viewport coordinates into selected rows. The command flags are passed on
// unchanged, so the caller decides whether rows are added, toggled or replaced.
void ListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    QItemSelectionModel* selection = selectionModel();
    const int rows = rowCount();
    if (!selection || rect.isNull() || rows == 0)
        return;
    // Rows are selected whole, so only the heights of the rectangle count.
    const QRect area = rect.normalized();
    int top = positionAt(area.top());
    int bottom = positionAt(area.bottom());
    // positionAt gives -1 both above and below the rows, so two misses mean either a rectangle
    // around all rows or one beside them. With three rows of 20 and no offset, -10 to 80 covers
    // them all, while 70 to 90 touches none and at most clears the selection.
    if (top < 0 && bottom < 0) {
        const bool covers = area.top() + verticalOffset() < 0 && area.bottom() >= rowTop(rows - 1);
        if (!covers) {
            if (command & QItemSelectionModel::Clear)
                selection->clear();
            return;
        }
    }
    if (top < 0)
        top = area.top() + verticalOffset() < 0 ? 0 : rows - 1;
    // The rectangle is normalized, so a lower edge off the rows lies below the last one.
    if (bottom < 0)
        bottom = rows - 1;
    const int lastColumn = std::max(0, model()->columnCount(rootIndex()) - 1);
    if (!m_filtered) {
        selection->select(QItemSelection(model()->index(top, 0, rootIndex()),
                                         model()->index(bottom, lastColumn, rootIndex())),
                          command);
        return;
    }
    // The shown rows between, in runs of rows that follow each other.
    QItemSelection shownRows;
    // A filtered stretch is cut wherever the model rows jump, as in selectAll, so that hidden rows
    // between are not selected with it.
    for (int position = top; position <= bottom;) {
        int end = position + 1;
        while (end <= bottom && m_shown[std::size_t(end)] == m_shown[std::size_t(end - 1)] + 1)
            ++end;
        shownRows.append(QItemSelectionRange(
            model()->index(m_shown[std::size_t(position)], 0, rootIndex()),
            model()->index(m_shown[std::size_t(end - 1)], lastColumn, rootIndex())));
        position = end;
    }
    selection->select(shownRows, command);
}

// Position of the first shown row at or after the given model row. Together with PositionUpTo it
// turns a range of model rows into positions. With 2, 5 and 9 shown, rows 3 to 8 give 1 and 1;
// rows 6 to 8 give 2 and 1, and a start beyond the end means none is shown. The result can equal
// the number of rows shown, so it is no index until checked.
int ListView::PositionFrom(int row) const
{
    if (!m_filtered)
        return row;
    return int(std::lower_bound(m_shown.begin(), m_shown.end(), row) - m_shown.begin());
}

// Position of the last shown row at or before the given one, or -1 when all rows shown come later.
int ListView::PositionUpTo(int row) const
{
    if (!m_filtered)
        return row;
    return int(std::upper_bound(m_shown.begin(), m_shown.end(), row) - m_shown.begin()) - 1;
}

QRegion ListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int first = firstVisibleRow();
    const int last = lastVisibleRow();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        // Clipped to the rows on screen, so a range of thousands of rows still makes one small
        // rectangle. An empty list has -1 as its last position and yields nothing.
        const int top = std::max(PositionFrom(range.top()), first);
        const int bottom = std::min(PositionUpTo(range.bottom()), last);
        if (top <= bottom)
            region += QRect(0, rowTop(top), viewport()->width(), (bottom - top + 1) * m_rowHeight);
    }
    return region;
}

void ListView::updateGeometries()
{
    // Setting the margins can resize the viewport, and the resize calls back in here.
    if (m_inGeometries)
        return;
    m_inGeometries = true;

    const int headerHeight = m_header->isHidden() ? 0 : m_header->sizeHint().height();
    // The margin comes first: it moves the viewport, whose geometry is then read to place the
    // header in the strip left free above it.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    // Called by name because the slot is protected in QHeaderView.
    QMetaObject::invokeMethod(m_header, "updateGeometries");

    updateScrollRange();
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    horizontal->setSingleStep(std::max(1, width / 20));
    horizontal->setPageStep(width);
    // Columns 900 wide in a viewport of 600 give a range of 0 to 300; columns that fit give 0 to
    // 0.
    horizontal->setRange(0, std::max(0, m_header->length() - width));

    m_inGeometries = false;
    QAbstractItemView::updateGeometries();
}

// Must run whenever the row count, the row height or the viewport's height changes. 100 rows with
// a page of 10 give 0 to 90 by item; with rows 20 high in a viewport of 210 they give 0 to 2000 -
// 210 = 1790 by pixel. A shrinking range can pull the value down and so scroll the view.
void ListView::updateScrollRange()
{
    const int rows = rowCount();
    QScrollBar* vertical = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerItem) {
        const int page = rowsPerPage();
        vertical->setSingleStep(1);
        vertical->setPageStep(page);
        vertical->setRange(0, std::max(0, rows - page));
    } else {
        const int height = viewport()->height();
        vertical->setSingleStep(m_rowHeight);
        vertical->setPageStep(height);
        vertical->setRange(0, std::max(0, rows * m_rowHeight - height));
    }
}

void ListView::scrollContentsBy(int dx, int dy)
{
    // The header must have the new offset before the uncovered strip is painted, as the cells take
    // their places from it.
    if (dx)
        m_header->setOffset(horizontalScrollBar()->value());
    // The bar's steps are rows in this mode, while the viewport scrolls in pixels: -2 with rows 20
    // high becomes -40.
    if (verticalScrollMode() == ScrollPerItem)
        dy *= m_rowHeight;
    viewport()->scroll(isRightToLeft() ? -dx : dx, dy);
}

void ListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    // Rows added below the last one the viewport can show change nothing
    // on screen but the scroll bar.
    const bool shows =
        m_filtered || start <= firstVisibleRow() + viewport()->height() / m_rowHeight;
    updateScrollRange();
    if (shows)
        viewport()->update();
    // The first rows to arrive in an empty list bring a current row with them.
    ensureCurrentRow();
}

// Gives the keyboard a row to start from when there is none. The row becomes current but is not
// selected, and a valid current index is left alone.
void ListView::ensureCurrentRow()
{
    QItemSelectionModel* selection = selectionModel();
    if (!selection || selection->currentIndex().isValid() || rowCount() == 0)
        return;
    int column = 0;
    while (column < m_header->count() - 1 && m_header->isSectionHidden(column))
        ++column;
    selection->setCurrentIndex(model()->index(rowAtPosition(0), column, rootIndex()),
                               QItemSelectionModel::NoUpdate);
}

void ListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // Decided before the rows go, while the visible positions still belong to them; the flag
    // carries the answer to rowsRemovedFromModel. With a filter on, model rows cannot be compared
    // with positions, so a repaint is simply asked for.
    if (parent == rootIndex() && (m_filtered || start <= lastVisibleRow()))
        m_removalShows = true;
}

// Runs once the model has dropped the rows, so the range is set from the new count.
void ListView::rowsRemovedFromModel(const QModelIndex& parent, int, int)
{
    if (parent != rootIndex())
        return;
    updateScrollRange();
    // A last position of -1 means the list is now empty, and the old rows must be wiped from the
    // screen.
    if (m_removalShows || lastVisibleRow() < 0)
        viewport()->update();
    m_removalShows = false;
}

void ListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    NotifyAccessibleFocus(this, current);
}

void ListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    NotifyAccessibleSelection(this);
}

// A reset leaves no current index, so after the new layout the first row shown is made current
// again.
void ListView::reset()
{
    QAbstractItemView::reset();
    updateGeometries();
    viewport()->update();
    ensureCurrentRow();
}

void ListView::paintEvent(QPaintEvent* event)
{
    const int rows = rowCount();
    if (rows == 0)
        return;
    const QRect area = event->rect();
    // Only the rows the event touches are drawn. An area from 45 to 84 with an offset of 60 and
    // rows 20 high gives 105 / 20 = 5 to 144 / 20 = 7.
    const int first = std::max(0, (area.top() + verticalOffset()) / m_rowHeight);
    const int last = std::min(rows - 1, (area.bottom() + verticalOffset()) / m_rowHeight);
    if (first > last)
        return;

    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Without this each cell would get a focus frame of its own besides the row's.
    option.state &= ~QStyle::State_HasFocus;
    const QItemSelectionModel* selection = selectionModel();
    const QModelIndex current = currentIndex();
    const bool showFocus = hasFocus() && current.isValid();
    const QModelIndex root = rootIndex();
    const int columns = m_header->count();
    QStyle* painterStyle = style();

    for (int position = first; position <= last; ++position) {
        const int row = rowAtPosition(position);
        const int top = rowTop(position);
        // Stripes follow the position, not the model row; with only rows 2, 4 and 6 shown they
        // still alternate.
        const bool alternate = alternatingRowColors() && (position & 1);
        bool rowSelected = false;
        for (int visual = 0; visual < columns; ++visual) {
            // Walks the columns in screen order; the model is asked by logical number.
            const int column = m_header->logicalIndex(visual);
            if (m_header->isSectionHidden(column))
                continue;
            const int left = m_header->sectionViewportPosition(column);
            const int width = m_header->sectionSize(column);
            if (left + width <= area.left() || left > area.right())
                continue;
            const QModelIndex index = model()->index(row, column, root);
            QStyleOptionViewItem cell = option;
            cell.rect = QRect(left, top, width, m_rowHeight);
            if (alternate)
                cell.features |= QStyleOptionViewItem::Alternate;
            if (selection && selection->isSelected(index)) {
                cell.state |= QStyle::State_Selected;
                rowSelected = true;
            }
            if (!(index.flags() & Qt::ItemIsEnabled))
                cell.state &= ~QStyle::State_Enabled;
            // The row's background comes first, as the delegate paints over it.
            painterStyle->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, cell, index);
        }
        // The current row shows one focus frame across all its columns.
        if (showFocus && current.row() == row && current.parent() == root) {
            QStyleOptionFocusRect focus;
            // Copies just the part shared by all style options, such as state, palette and
            // direction.
            focus.QStyleOption::operator=(option);
            // Some styles draw the frame only when this state is set.
            focus.state |= QStyle::State_KeyboardFocusChange;
            const QPalette::ColorGroup group =
                (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
            focus.backgroundColor =
                option.palette.color(group, rowSelected ? QPalette::Highlight : QPalette::Window);
            // Begins at the negative header offset, so the frame spans all columns and scrolls
            // sideways with them.
            focus.rect = QRect(-m_header->offset(), top, m_header->length(), m_rowHeight);
            painterStyle->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void ListView::changeEvent(QEvent* event)
{
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateRowHeight();
}

// One local file among the URLs is enough. The others may be of any kind, so whoever handles
// filesDropped has to sort them out.
bool ListView::CarriesLocalFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

// The function is asked with a model row each time a first-column cell is painted, and its answer
// is not kept. It should be quick, and when its answer changes the row needs a repaint to show it.
void ListView::SetRowMark(const QIcon& mark, std::function<bool(int row)> marked)
{
    m_rowMark = mark;
    m_rowMarked = std::move(marked);
    viewport()->update();
}

QIcon ListView::RowMark(int row) const
{
    return m_rowMarked && m_rowMarked(row) ? m_rowMark : QIcon();
}

// True while a further key would lengthen the word being typed, that is, within the platform's
// keyboard input interval since the last one.
bool ListView::TypeAheadActive() const
{
    return !m_typed.isEmpty() && m_typedAt.isValid()
           && m_typedAt.elapsed() < QApplication::keyboardInputInterval();
}

void ListView::keyboardSearch(const QString& search)
{
    QAbstractItemModel* list = model();
    if (!list || search.isEmpty())
        return;
    // Asked before the timer restarts below, or each key would seem to continue the search.
    const bool adding = TypeAheadActive();
    m_typed = adding ? m_typed + search : search;
    m_typedAt.start();
    // Through the rows shown, in the order shown.
    const int rows = rowCount();
    if (rows == 0)
        return;
    const QModelIndex current = currentIndex();
    const int at = current.isValid() ? positionOfRow(current.row()) : -1;
    // A new search starts after the current row; one that grows keeps it
    // while it still matches.
    const int first = at < 0 ? 0 : (adding ? at : at + 1);
    // Goes once round the rows shown. With five rows and the current one at position 4, a new
    // search starts at 5 % 5 = 0 and comes to the current row last. Without a match, the current
    // row and the selection stay as they are.
    for (int step = 0; step < rows; ++step) {
        const int row = rowAtPosition((first + step) % rows);
        const QModelIndex found = list->index(row, 0);
        if (found.data(Qt::DisplayRole).toString().startsWith(m_typed, Qt::CaseInsensitive)) {
            selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect
                                                         | QItemSelectionModel::Rows);
            scrollTo(found);
            return;
        }
    }
}

// Return and Enter, with or without Shift, are kept from the base and reported by returnPressed.
// Repeats of a held key are swallowed, so one press gives one signal.
void ListView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        if (!event->isAutoRepeat())
            emit returnPressed();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void ListView::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint place = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // Under the current row where it shows, else at the list's top.
        const QRect row = visualRect(currentIndex());
        // A current row that is scrolled away or filtered out has no rectangle on screen, hence
        // the fallback.
        const QPoint local = row.isValid() && viewport()->rect().intersects(row)
                                 ? QPoint(row.left() + m_rowHeight, row.bottom())
                                 : QPoint(m_rowHeight, m_rowHeight);
        place = viewport()->mapToGlobal(local);
    }
    event->accept();
    emit menuRequested(place);
}

void ListView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key sends repeated releases too; only the real one is reported as keyUp.
    if (event->isAutoRepeat()) {
        QAbstractItemView::keyReleaseEvent(event);
        return;
    }
    emit keyUp(event->key());
    QAbstractItemView::keyReleaseEvent(event);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QAbstractItemView::mouseDoubleClickEvent(event);
    // Emitted wherever in the viewport the double click falls, also below the last row.
    emit listDoubleClicked();
}

// The model's rows are turned into positions first, so the test holds with a filter too: a change
// to positions 500 to 600 is dropped while 20 to 45 show. A range that only touches the visible
// rows goes to the base whole.
void ListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles)
{
    // Changed rows out of sight need no repaint: a long refresh tells of
    // its rows a range at a time, mostly below the rows shown.
    if (topLeft.isValid() && bottomRight.isValid()
        && (PositionUpTo(bottomRight.row()) < firstVisibleRow()
            || PositionFrom(topLeft.row()) > lastVisibleRow()))
        return;
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

namespace {

// The list only reads the files it is given and leaves them where they are:
// every drop it takes is a copy, whatever the source proposed, so that a
// source offering to move never deletes its originals. A source that offers
// nothing but a move cannot be told "copied", so its drop is refused.
bool TakesDrop(const QDropEvent* event)
{
    return (event->possibleActions() & Qt::CopyAction)
           && ListView::CarriesLocalFiles(event->mimeData());
}

}  // namespace

void ListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (isEnabled() && TakesDrop(event)) {
        // Set before accept, which then confirms a copy instead of the action the source proposed.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ListView::dragMoveEvent(QDragMoveEvent* event)
{
    // The test is repeated for each move, so a list disabled during a drag stops taking it.
    if (isEnabled() && TakesDrop(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ListView::dropEvent(QDropEvent* event)
{
    // Drops reach a disabled widget too; a disabled list takes none.
    if (!isEnabled() || !TakesDrop(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The data belongs to the drop event, so receivers must read it before this call returns.
    emit filesDropped(event->mimeData());
}

}  // namespace chiplore
