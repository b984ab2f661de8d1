#pragma once

#include "filelist/tagcolumns.h"

#include <QList>
#include <QObject>
#include <QString>

class QMenu;

namespace chiplore {

class ListView;

// The list's tag columns as the user chose them: hidden at first, shown,
// hidden and moved from the header's menu, always after the file's name and
// its preview, which stay first and second. Keeps nothing of its own: the
// header holds what is shown, in which order and how wide.
class ColumnChooser final : public QObject {
    Q_OBJECT

public:
    explicit ColumnChooser(ListView& view, QObject* parent = nullptr);

    // Shows the stored columns in their order with their widths (twips;
    // a width not stored gives the column's typical width), hides the rest.
    void Restore(const QString& columns, const QString& widths, double twipsPerPixel);
    // What to store: the shown columns' names and their widths in twips.
    QString StoredColumns() const;
    QString StoredWidths(double twipsPerPixel) const;

    // The shown tag columns, in the order shown.
    QList<TagColumn> Shown() const;
    void SetShown(TagColumn column, bool shown);
    // Moves a shown column one place towards the front (-1) or the end (1)
    // among the shown tag columns.
    void Move(TagColumn column, int step);
    // The room the shown tag columns take, in pixels.
    int ShownWidth() const;

    // The menu's entries: one checkable entry a column, and, for a shown
    // tag column the menu was opened on (a model column), moving it.
    void AddEntries(QMenu* menu, int clickedColumn);

signals:
    // A column was shown, hidden or moved.
    void changed();

private:
    int TypicalWidth(TagColumn column) const;
    ListView& m_view;
};

}  // namespace chiplore
