#pragma once

#include <QMimeData>
#include <QTableView>

class QHeaderView;
class QMimeData;

namespace chiplore {

// The visible file list: a flat report view of the file-list model, one
// line per file, whole rows selected, that takes files dropped from a file
// manager and reports key releases and double-clicks wherever they fall.
//
// It is a table view with its row header hidden rather than a tree view:
// rows of a table have a fixed height and need no layout of their own, so
// adding or removing rows costs the view the same at any length of the
// list, where a tree view lays every row out again after each change.
class ListView final : public QTableView {
    Q_OBJECT

public:
    explicit ListView(QWidget* parent = nullptr);

    // The column header.
    QHeaderView* header() const { return horizontalHeader(); }

    // True when the data carries at least one local file.
    static bool CarriesLocalFiles(const QMimeData* data);

signals:
    void keyUp(int key);
    void listDoubleClicked();
    void filesDropped(const QMimeData* data);

protected:
    void changeEvent(QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // One line of text or the row picture, whichever is higher, with the
    // margins a report list gives its rows.
    void UpdateRowHeight();
};

}  // namespace chiplore
