#include "app/listview.h"

#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace chiplore;

namespace {

// A list like the program's: a name, a preview and a hidden third column.
std::unique_ptr<QStandardItemModel> MakeModel(int rows)
{
    auto model = std::make_unique<QStandardItemModel>(0, 3);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("Current Filename"), QStringLiteral("Preview"), QStringLiteral("Path")});
    for (int row = 0; row < rows; ++row) {
        QList<QStandardItem*> items;
        items << new QStandardItem(QStringLiteral("file%1.nsf").arg(row))
              << new QStandardItem(QStringLiteral("Tune %1 .nsf").arg(row))
              << new QStandardItem(QStringLiteral("/music/file%1.nsf").arg(row));
        for (QStandardItem* item : items)
            item->setEditable(false);
        model->appendRow(items);
    }
    return model;
}

QList<int> SelectedRows(const ListView& view)
{
    QList<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<int> Range(int first, int last)
{
    QList<int> rows;
    for (int row = first; row <= last; ++row)
        rows.append(row);
    return rows;
}

struct Fixture {
    explicit Fixture(int rows) : model(MakeModel(rows))
    {
        view.setModel(model.get());
        view.setColumnHidden(2, true);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    QPoint centreOf(int row) const { return view.visualRect(model->index(row, 1)).center(); }
    QModelIndex at(int row) const { return model->index(row, 0); }

    std::unique_ptr<QStandardItemModel> model;
    ListView view;
};

}  // namespace

class TestListView : public QObject {
    Q_OBJECT

private slots:
    // Where each visible cell is drawn and what a point there hits must
    // agree at every scroll position, and the hidden column takes no room.
    void cellsAndPointsAgree_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("scroll");  // -1: to the end
        QTest::newRow("short list") << 3 << 0;
        QTest::newRow("long list, top") << 500 << 0;
        QTest::newRow("long list, middle") << 500 << 217;
        QTest::newRow("long list, end") << 500 << -1;
    }
    void cellsAndPointsAgree()
    {
        QFETCH(int, rows);
        QFETCH(int, scroll);
        Fixture f(rows);
        QScrollBar* bar = f.view.verticalScrollBar();
        bar->setValue(scroll < 0 ? bar->maximum() : scroll);
        QCoreApplication::processEvents();

        const QRect viewport = f.view.viewport()->rect();
        int shown = 0;
        for (int row = 0; row < rows; ++row) {
            const QRect name = f.view.visualRect(f.model->index(row, 0));
            const QRect preview = f.view.visualRect(f.model->index(row, 1));
            QCOMPARE(name.height(), f.view.rowHeight());
            QCOMPARE(preview.top(), name.top());
            QCOMPARE(preview.left(), name.right() + 1);
            QVERIFY(f.view.visualRect(f.model->index(row, 2)).isEmpty());
            if (row > 0)
                QCOMPARE(name.top(), f.view.visualRect(f.model->index(row - 1, 0)).bottom() + 1);
            if (!viewport.contains(name.center()))
                continue;
            ++shown;
            QCOMPARE(f.view.indexAt(name.center()), f.model->index(row, 0));
            QCOMPARE(f.view.indexAt(preview.center()), f.model->index(row, 1));
            QCOMPARE(f.view.rowAt(name.top()), row);
            QCOMPARE(f.view.rowAt(name.bottom()), row);
        }
        QVERIFY(shown >= std::min(rows, viewport.height() / f.view.rowHeight()));
        // Below the last row there is no row.
        const QRect last = f.view.visualRect(f.model->index(rows - 1, 0));
        if (viewport.contains(QPoint(5, last.bottom() + 2)))
            QVERIFY(!f.view.indexAt(QPoint(5, last.bottom() + 2)).isValid());
        // The two visible columns fill the width.
        QCOMPARE(f.view.header()->sectionSize(0) + f.view.header()->sectionSize(1),
                 viewport.width());
    }

    void mouseSelectsWholeRows()
    {
        Fixture f(20);
        QWidget* viewport = f.view.viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, f.centreOf(1));
        QCOMPARE(SelectedRows(f.view), QList<int>({1}));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, f.centreOf(4));
        QCOMPARE(SelectedRows(f.view), Range(1, 4));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, f.centreOf(2));
        QCOMPARE(SelectedRows(f.view), QList<int>({1, 3, 4}));
        QCOMPARE(f.view.currentIndex().row(), 2);
        // Every column of a selected row is selected, the hidden one too.
        QVERIFY(f.view.selectionModel()->isRowSelected(3, QModelIndex()));
        // A click below the last row clears the selection.
        const QRect last = f.view.visualRect(f.model->index(19, 0));
        if (last.bottom() + 5 < viewport->height()) {
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                              QPoint(10, last.bottom() + 5));
            QVERIFY(SelectedRows(f.view).isEmpty());
        }
    }

    void keysMoveTheCurrentRowAndKeepItInView()
    {
        Fixture f(300);
        f.view.setFocus();
        f.view.setCurrentIndex(f.at(0));
        const int page = f.view.viewport()->height() / f.view.rowHeight();
        QTest::keyClick(&f.view, Qt::Key_Down);
        QCOMPARE(f.view.currentIndex().row(), 1);
        QTest::keyClick(&f.view, Qt::Key_PageDown);
        QCOMPARE(f.view.currentIndex().row(), 1 + page);
        QTest::keyClick(&f.view, Qt::Key_End);
        QCOMPARE(f.view.currentIndex().row(), 299);
        QCOMPARE(SelectedRows(f.view), QList<int>({299}));
        QVERIFY(f.view.viewport()->rect().contains(f.view.visualRect(f.at(299))));
        QTest::keyClick(&f.view, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(&f.view, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(SelectedRows(f.view), Range(297, 299));
        QTest::keyClick(&f.view, Qt::Key_Home);
        QCOMPARE(f.view.currentIndex().row(), 0);
        QCOMPARE(SelectedRows(f.view), QList<int>({0}));
        QVERIFY(f.view.viewport()->rect().contains(f.view.visualRect(f.at(0))));
        QTest::keyClick(&f.view, Qt::Key_Up);
        QCOMPARE(f.view.currentIndex().row(), 0);
    }

    // Rows come and go at the front, in the middle and at the end: the
    // scroll range follows the count, and the selection stays on the same
    // rows of the model.
    void rowsComingAndGoing_data()
    {
        QTest::addColumn<int>("removeAt");
        QTest::newRow("front") << 0;
        QTest::newRow("middle") << 50;
        QTest::newRow("end") << 190;
    }
    void rowsComingAndGoing()
    {
        QFETCH(int, removeAt);
        Fixture f(200);
        const int page = f.view.viewport()->height() / f.view.rowHeight();
        QCOMPARE(f.view.verticalScrollBar()->maximum(), 200 - page);

        const QItemSelection chosen(f.model->index(100, 0), f.model->index(102, 2));
        f.view.selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        f.model->removeRows(removeAt, 10);
        QCoreApplication::processEvents();
        QCOMPARE(f.view.verticalScrollBar()->maximum(), 190 - page);
        const int shift = removeAt < 100 ? 10 : 0;
        QCOMPARE(SelectedRows(f.view), Range(100 - shift, 102 - shift));
        for (int row : SelectedRows(f.view))
            QVERIFY(f.model->item(row, 0)->text().startsWith(QStringLiteral("file10")));

        f.model->appendRow({new QStandardItem(QStringLiteral("new.nsf")),
                            new QStandardItem(QStringLiteral("New .nsf")),
                            new QStandardItem(QStringLiteral("/music/new.nsf"))});
        QCoreApplication::processEvents();
        QCOMPARE(f.view.verticalScrollBar()->maximum(), 191 - page);
        f.model->removeRows(0, f.model->rowCount());
        QCoreApplication::processEvents();
        QCOMPARE(f.view.verticalScrollBar()->maximum(), 0);
        QVERIFY(!f.view.indexAt(QPoint(10, 5)).isValid());
    }

    // What is on screen after rows arrive or leave: a row appended to a short
    // list is painted, and after rows above it leave, a selected row is
    // painted where it now is.
    void screenFollowsTheRows()
    {
        Fixture f(1);
        // No focus frame over the current row, so each row shows its own
        // background.
        f.view.clearFocus();
        QCoreApplication::processEvents();
        const QColor base = f.view.palette().color(QPalette::Active, QPalette::Base);
        const QColor alternate = f.view.palette().color(QPalette::Active, QPalette::AlternateBase);
        const QColor highlight = f.view.palette().color(QPalette::Active, QPalette::Highlight);
        QVERIFY(base != alternate);
        // What the window shows, not a fresh rendering: a row the view
        // failed to repaint shows as it was.
        auto colourAt = [&](int row) {
            const QImage image = f.view.screen()->grabWindow(f.view.winId()).toImage();
            const QRect cell = f.view.visualRect(f.model->index(row, 1));
            const QPoint point =
                f.view.viewport()->mapTo(&f.view, QPoint(cell.right() - 2, cell.center().y()));
            return QColor(image.pixel(point * image.devicePixelRatio()));
        };
        QCOMPARE(colourAt(0), base);
        f.model->appendRow({new QStandardItem(QStringLiteral("b.nsf")),
                            new QStandardItem(QStringLiteral("B .nsf")),
                            new QStandardItem(QStringLiteral("/music/b.nsf"))});
        f.model->appendRow({new QStandardItem(QStringLiteral("c.nsf")),
                            new QStandardItem(QStringLiteral("C .nsf")),
                            new QStandardItem(QStringLiteral("/music/c.nsf"))});
        QCoreApplication::processEvents();
        QCOMPARE(colourAt(1), alternate);

        f.view.selectionModel()->select(f.at(2), QItemSelectionModel::ClearAndSelect
                                                     | QItemSelectionModel::Rows);
        f.model->removeRows(0, 2);
        QCoreApplication::processEvents();
        QCOMPARE(SelectedRows(f.view), QList<int>({0}));
        QCOMPARE(colourAt(0), highlight);
    }

    // A row that arrives at the partly visible last row of the viewport is
    // painted there: the view repaints for rows up to and including that one.
    void rowAtThePartlyVisibleLastRowIsPainted()
    {
        Fixture f(1);
        f.view.clearFocus();
        const int rowHeight = f.view.rowHeight();
        // Seven whole rows and half of an eighth; the eighth row's place is
        // an odd row, drawn in the alternate colour.
        const int visible = 7;
        const int wanted = visible * rowHeight + rowHeight / 2;
        f.view.resize(f.view.width(), f.view.height() + wanted - f.view.viewport()->height());
        QCoreApplication::processEvents();
        QCOMPARE(f.view.viewport()->height(), wanted);
        auto append = [&](int row) {
            f.model->appendRow({new QStandardItem(QStringLiteral("f%1.nsf").arg(row)),
                                new QStandardItem(QStringLiteral("F%1 .nsf").arg(row)),
                                new QStandardItem(QStringLiteral("/music/f%1.nsf").arg(row))});
        };
        for (int row = 1; row < visible; ++row)
            append(row);
        QCoreApplication::processEvents();
        const QColor base = f.view.palette().color(QPalette::Active, QPalette::Base);
        const QColor alternate = f.view.palette().color(QPalette::Active, QPalette::AlternateBase);
        QVERIFY(base != alternate);
        // What the window shows, in the visible part of the last row's place.
        auto colourAtLastPlace = [&] {
            const QImage image = f.view.screen()->grabWindow(f.view.winId()).toImage();
            const QRect cell =
                f.view.visualRect(f.model->index(visible - 1, 1)).translated(0, rowHeight);
            const QPoint point =
                f.view.viewport()->mapTo(&f.view, QPoint(cell.right() - 2, cell.top() + 2));
            return QColor(image.pixel(point * image.devicePixelRatio()));
        };
        QCOMPARE(colourAtLastPlace(), base);
        append(visible);
        QCoreApplication::processEvents();
        QCOMPARE(f.model->rowCount(), visible + 1);
        QCOMPARE(colourAtLastPlace(), alternate);
    }

    // The scroll bar's handle on screen follows the number of rows, through
    // changes that move it and changes too small to move it by a pixel.
    void scrollBarOnScreenFollowsTheRows()
    {
        Fixture f(30);
        QScrollBar* bar = f.view.verticalScrollBar();
        auto onScreen = [&] {
            const QImage window = f.view.screen()->grabWindow(f.view.winId()).toImage();
            const QRect area(bar->mapTo(&f.view, QPoint(0, 0)) * window.devicePixelRatio(),
                             bar->size() * window.devicePixelRatio());
            return window.copy(area);
        };
        auto drawnNow = [&] { return bar->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        auto append = [&](int count) {
            for (int i = 0; i < count; ++i)
                f.model->appendRow({new QStandardItem(QStringLiteral("x.nsf")),
                                    new QStandardItem(QStringLiteral("X .nsf")),
                                    new QStandardItem(QStringLiteral("/music/x.nsf"))});
        };
        QCoreApplication::processEvents();
        const QImage first = onScreen();
        QCOMPARE(first.convertToFormat(QImage::Format_RGB32), drawnNow());

        const QList<std::function<void()>> steps = {
            [&] { append(1); },
            [&] { append(2000); },
            [&] { append(1); },
            [&] { f.model->removeRows(0, 1); },
            [&] { f.model->removeRows(0, 1500); },
            [&] { f.model->removeRows(10, f.model->rowCount() - 40); },
        };
        for (int step = 0; step < steps.size(); ++step) {
            steps[step]();
            QCoreApplication::processEvents();
            QVERIFY2(onScreen().convertToFormat(QImage::Format_RGB32) == drawnNow(),
                     qPrintable(QString::number(step)));
        }
        // The handle did change between a short and a long list.
        f.model->removeRows(0, f.model->rowCount() - 30);
        QCoreApplication::processEvents();
        append(5000);
        QCoreApplication::processEvents();
        QVERIFY(onScreen().convertToFormat(QImage::Format_RGB32)
                != first.convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_MAIN(TestListView)
#include "tst_ui_listview.moc"
