#pragma once

#include "filelist/rowfilter.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace chiplore {

class FileList;
class ListView;

// The search field above the list (Ctrl+F): the list shows the rows that
// hold the typed text (see RowFilter) and a label beside the field says
// how many of all ("3 of 33"). Down or Return takes the keys to the list;
// the field hides again once it is empty and left. While it is hidden the
// filter keeps nothing.
class FilterBar final : public QWidget {
    Q_OBJECT

public:
    FilterBar(FileList& list, ListView& view, QWidget* parent = nullptr);

    // Shows the field, with the keys in it.
    void Open();
    // Whether some rows are left out.
    bool IsFiltering() const { return m_filter.IsActive(); }
    // The rows shown, in list order (all of them without a filter).
    const std::vector<int>& ShownRows() const { return m_filter.Rows(); }
    QString Text() const;
    void SetText(const QString& text);
    QLineEdit* Field() const { return m_field; }
    QLabel* CountLabel() const { return m_count; }

signals:
    // The rows shown changed.
    void shownChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();
    void Close();

    FileList& m_list;
    ListView& m_view;
    RowFilter m_filter;
    QLineEdit* m_field = nullptr;
    QLabel* m_count = nullptr;
    bool m_keys = false;  // the filter holds the rows' keys (the field shows)
};

// A count with its thousands grouped: "1,234".
QString GroupedCount(qint64 count);

}  // namespace chiplore
