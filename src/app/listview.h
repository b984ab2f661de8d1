#pragma once

#include <QMimeData>
#include <QTreeView>

class QMimeData;

namespace chiplore {

// The visible file list: a flat report view of the file-list model that
// takes files dropped from a file manager and reports key releases and
// double-clicks wherever they fall.
class ListView final : public QTreeView {
    Q_OBJECT

public:
    explicit ListView(QWidget* parent = nullptr);

    // True when the data carries at least one local file.
    static bool CarriesLocalFiles(const QMimeData* data);

signals:
    void keyUp(int key);
    void listDoubleClicked();
    void filesDropped(const QMimeData* data);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace chiplore
