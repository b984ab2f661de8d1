#pragma once

#include <QElapsedTimer>
#include <QIcon>

#include <functional>

#include <QAbstractItemView>
#include <QMimeData>

#include <vector>

class QHeaderView;
class QMimeData;

namespace chiplore {

// The visible file list: a flat report view of the file-list model, one
// line per file under a header of columns, whole rows selected, that takes
// files dropped from a file manager and reports key releases and
// double-clicks wherever they fall.
//
// Every row has the same height and rows are never hidden, so where a row
// is follows from its number alone: the view keeps nothing per row. Adding
// or removing rows anywhere costs it the same at any length of the list,
// and it repaints only when rows it shows have changed. Assistive
// technologies see it as a table (app/listaccessible.h). (The toolkit's
// tree and table views keep an entry per row, which they rebuild or shift
// after every change.)
class ListView final : public QAbstractItemView {
    Q_OBJECT

public:
    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    void setModel(QAbstractItemModel* model) override;

    // The column header.
    QHeaderView* header() const { return m_header; }
    void setColumnHidden(int column, bool hide);
    bool isColumnHidden(int column) const;
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;

    // The height of every row, in pixels.
    int rowHeight() const { return m_rowHeight; }
    // The row at a height in the viewport, or -1 where there is none.
    int rowAt(int y) const;

    // Shows only the given rows of the model (in ascending order), one
    // after the other, or with null every row again: what the filter
    // leaves. Selections and the current row stay model rows; Ctrl+A
    // selects the rows shown.
    void setShownRows(const std::vector<int>* rows);
    bool showsAllRows() const { return !m_filtered; }
    // The rows the list shows.
    int shownRowCount() const { return rowCount(); }
    // The model row at a place among the rows shown, and a model row's
    // place (-1 when it is not shown).
    int rowAtPosition(int position) const;
    int positionOfRow(int row) const;
    void selectAll() override;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;

    // True when the data carries at least one local file.
    static bool CarriesLocalFiles(const QMimeData* data);

    // A mark drawn in place of a row's picture in the first column, on the
    // rows marked says (the playing row's speaker). An empty marked
    // clears it.
    void SetRowMark(const QIcon& mark, std::function<bool(int row)> marked);
    // The mark for a row, or null.
    QIcon RowMark(int row) const;

    // Typed letters go to the row whose shown name begins with them (letter
    // case aside), from the current row on; the letters typed within the
    // key interval add up. Whether such a search is going on, so that a
    // space typed now belongs to it.
    void keyboardSearch(const QString& search) override;
    bool TypeAheadActive() const;

signals:
    void keyUp(int key);
    // Return or Enter on the list.
    void returnPressed();
    // A context menu asked for at a place on the screen, with the mouse or
    // with the keyboard (then under the current row).
    void menuRequested(const QPoint& globalPos);
    void listDoubleClicked();
    void filesDropped(const QMimeData* data);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The rows shown; the private row numbers below are places among them.
    int rowCount() const;
    // The place at a height in the viewport, or -1.
    int positionAt(int y) const;
    // The place of the first shown row at or after a model row, and of
    // the last at or before it.
    int PositionFrom(int row) const;
    int PositionUpTo(int row) const;
    // The first row whose top is at or below the top of the viewport.
    int firstVisibleRow() const;
    // The last row that shows at least in part, or -1.
    int lastVisibleRow() const;
    // Rows that fit into the viewport in full (at least one).
    int rowsPerPage() const;
    // The top of a row in viewport coordinates.
    int rowTop(int row) const;
    void rowsRemovedFromModel(const QModelIndex& parent, int start, int end);
    // Without a current row, the first becomes current (not selected).
    void ensureCurrentRow();
    // The vertical scroll bar's range and steps for the rows there are now.
    void updateScrollRange();
    // One line of text or the row picture, whichever is higher, with the
    // margins the style gives an item.
    void updateRowHeight();

    QHeaderView* m_header = nullptr;
    int m_rowHeight = 18;
    bool m_inGeometries = false;
    bool m_removalShows = false;  // rows going away are on screen or above it
    QMetaObject::Connection m_rowsRemoved;
    QIcon m_rowMark;
    std::function<bool(int)> m_rowMarked;
    QString m_typed;
    QElapsedTimer m_typedAt;
    bool m_filtered = false;
    std::vector<int> m_shown;  // the model rows shown, while filtered
};

}  // namespace chiplore
