/*
 * Connects a text field, a RowFilter and the list view: typing or a change in the list model
 * updates the filter, and Apply then hands its rows to the view and refreshes the count. One flag,
 * m_keys, governs it all. Open sets it after which the model's signals are followed, and Close
 * clears it, so that they are ignored and the filter is emptied. Because changes are missed while
 * it is off, Open has to rebuild the keys from the whole list.
 */
#include "app/filterbar.h"

#include "app/listview.h"
#include "filelist/filelist.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace chiplore {

// Commas go in from the right, so the earlier positions stay valid: 1234567 becomes "1234,567" at
// 4, then "1,234,567" at 1. With three digits the loop starts at 0 and adds none. The sign is put
// on last, so it is not counted as a digit.
QString GroupedCount(qint64 count)
{
    QString digits = QString::number(count < 0 ? -count : count);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return count < 0 ? QLatin1Char('-') + digits : digits;
}

FilterBar::FilterBar(FileList& list, ListView& view, QWidget* parent)
    : QWidget(parent), m_list(list), m_view(view), m_filter(list)
{
    setObjectName(QStringLiteral("FilterBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("FilterField"));
    m_field->setClearButtonEnabled(true);
    m_field->setPlaceholderText(tr("Filter by name, title, artist, ..."));
    // Lets eventFilter see the field's keys and loss of focus before the field does.
    m_field->installEventFilter(this);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("FilterCount"));
    layout->addWidget(m_field, 1);
    layout->addWidget(m_count);
    hide();

    connect(m_field, &QLineEdit::textChanged, this, [this] { Apply(); });
    // The keys follow the list while the field shows.
    connect(&m_list, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (!m_keys)
                    return;
                // The filter's keys go by row number, so they must be brought up to date before
                // Apply uses them.
                m_filter.RowsAppended(first, last);
                Apply();
            });
    connect(&m_list, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (!m_keys)
                    return;
                m_filter.RowsRemoved(first, last);
                Apply();
            });
    connect(&m_list, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // A change of the plan's marks alone leaves the texts as they were.
                if (!m_keys
                    || (topLeft.column() > FileList::CurrentFilenameColumn
                        && bottomRight.column() < FileList::FirstTagColumn))
                    return;
                m_filter.RowsChanged(topLeft.row(), bottomRight.row());
                Apply();
            });
    // A sort or a reset: every key anew.
    auto rebuild = [this] {
        if (!m_keys)
            return;
        m_filter.Rebuild();
        Apply();
    };
    connect(&m_list, &QAbstractItemModel::modelReset, this, rebuild);
    connect(&m_list, &QAbstractItemModel::layoutChanged, this, rebuild);
}

QString FilterBar::Text() const
{
    return m_field->text();
}

void FilterBar::SetText(const QString& text)
{
    m_field->setText(text);
}

void FilterBar::Open()
{
    // Opening it again while it shows keeps the keys and only selects the text for retyping.
    if (!m_keys) {
        m_keys = true;
        m_filter.Rebuild();
    }
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    Apply();
}

void FilterBar::Close()
{
    hide();
    m_keys = false;
    m_filter.SetText(QString());
    m_filter.Clear();
    m_view.setShownRows(nullptr);
    emit shownChanged();
}

void FilterBar::Apply()
{
    if (!m_keys)
        return;
    m_filter.SetText(m_field->text());
    // The view gets the address of the filter's own rows, or null when no filter is active, which
    // lifts the restriction.
    m_view.setShownRows(m_filter.IsActive() ? &m_filter.Rows() : nullptr);
    m_count->setText(
        tr("%1 of %2")
            .arg(GroupedCount(qint64(m_filter.Rows().size())), GroupedCount(m_list.Count())));
    emit shownChanged();
}

bool FilterBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return
            || key->key() == Qt::Key_Enter) {
            // The keys go to the list, onto its first row shown when the
            // current one is not.
            QItemSelectionModel* selection = m_view.selectionModel();
            // With no row shown there is nowhere to go, and a current row that is still shown is
            // kept. NoUpdate moves the current row without altering the selection.
            if (selection && m_view.shownRowCount() > 0
                && m_view.positionOfRow(selection->currentIndex().row()) < 0)
                selection->setCurrentIndex(m_list.index(m_view.rowAtPosition(0), 0),
                                           QItemSelectionModel::NoUpdate);
            // This takes the focus from the field, so if it is empty the FocusOut branch below
            // closes the bar.
            m_view.setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    // No return here: the field still needs the event for its own handling.
    if (watched == m_field && event->type() == QEvent::FocusOut && m_field->text().isEmpty())
        Close();
    return QWidget::eventFilter(watched, event);
}

}  // namespace chiplore
