// The file list as assistive technologies see it: a table of the visible
// columns, header texts, cell texts and the selected rows, reached through
// QAccessible as a screen reader reaches it.

#include "app/filterbar.h"
#include "app/listview.h"
#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"
#include "support/testsupport.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QtTest>

#include <memory>

using namespace chiplore;
using namespace chiplore::test;

// Checks that what the list view tells assistive technologies agrees with what the window shows.
// init() gives each test a fresh window listing three generated files, and cleanup() takes it down
// again. The tests start from table(), go through its table interface to headers and cells, and
// compare these with the window. Changes run both ways: clicks, sorting, filtering and removal in
// the window are read back through the interface, and rows selected through the interface are
// looked up in the window. Rows and columns asked of the interface count only what is shown, so
// they can differ from the model's.
class TestAccessible : public QObject {
    Q_OBJECT

    std::unique_ptr<ConfigSandbox> m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettingsStore> m_store;
    // Lives as long as the test object, unlike the other members, which init() makes anew for each
    // test.
    ScriptedPrompter m_prompter;
    std::unique_ptr<frmMain> m_window;

    ListView* view() const { return m_window->listView(); }
    // QAccessible keeps one interface per object, so repeated calls return the same pointer while
    // the view lives. The tests compare against table() directly and rely on this.
    QAccessibleInterface* table() const { return QAccessible::queryAccessibleInterface(view()); }

private slots:
    void init()
    {
        m_config = std::make_unique<ConfigSandbox>();
        m_dir = std::make_unique<QTemporaryDir>();
        QList<QByteArray> paths;
        for (const char* title : {"Alpha", "Bravo", "Charlie"}) {
            // The file name is the title in lower case: "Bravo" is stored in bravo.nsf. The case
            // tells a text taken from the file name from one taken from the title inside the file.
            paths.append(QFile::encodeName(
                MakeNsfFile(m_dir->path(), QString::fromLatin1(title).toLower() + ".nsf",
                            {title, "Artist", "Holder"})));
        }
        m_store = std::make_unique<QSettingsStore>();
        m_window = std::make_unique<frmMain>(m_prompter, *m_store, RealFileSystem());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->AddPaths(paths);
        // The tests address alpha, bravo and charlie as rows 0, 1 and 2, so all three must be
        // listed before any of them starts.
        QCOMPARE(m_window->fileList().Count(), 3);
    }
    void cleanup()
    {
        // Reverse order of init(): the window goes before the store it was given, and the sandbox
        // goes last.
        m_window.reset();
        m_store.reset();
        m_dir.reset();
        m_config.reset();
    }

    void isATableOfTheVisibleColumns()
    {
        QAccessibleInterface* iface = table();
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Table);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Files"));
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Drop your NSF files here"));
        QAccessibleTableInterface* t = iface->tableInterface();
        QVERIFY(t);
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->columnCount(), 2);  // the path column is hidden
        QCOMPARE(t->columnDescription(0), QStringLiteral("Current Filename"));
        QCOMPARE(t->columnDescription(1), QStringLiteral("Preview"));
        // The header row counts as a row of children: (3 + 1) * 2 = 8. Children 0 and 1 are the
        // headers, and the cells follow row by row.
        QCOMPARE(iface->childCount(), (3 + 1) * 2);

        QAccessibleInterface* header = iface->child(1);
        QVERIFY(header);
        QCOMPARE(header->role(), QAccessible::ColumnHeader);
        QCOMPARE(header->text(QAccessible::Name), QStringLiteral("Preview"));
        QCOMPARE(header->parent(), iface);
    }

    void cellsHoldTheirTexts()
    {
        QAccessibleTableInterface* t = table()->tableInterface();
        QAccessibleInterface* name = t->cellAt(1, 0);
        QAccessibleInterface* preview = t->cellAt(1, 1);
        QVERIFY(name && preview);
        QCOMPARE(name->role(), QAccessible::Cell);
        QCOMPARE(name->text(QAccessible::Name), QStringLiteral("bravo.nsf"));
        QCOMPARE(preview->text(QAccessible::Name), QStringLiteral("Bravo .nsf"));
        // Valid places are rows 0 to 2 and columns 0 to 1. One past either end gives null, and the
        // hidden path column cannot be reached as column 2.
        QVERIFY(!t->cellAt(3, 0));
        QVERIFY(!t->cellAt(0, 2));

        // The same cell each time, found again by index and by place.
        QCOMPARE(t->cellAt(1, 1), preview);
        // Row 1, column 1 is child (1 + 1) * 2 + 1 = 5, the extra row being the headers. Both
        // directions of the mapping must agree.
        QCOMPARE(table()->indexOfChild(preview), 2 * 2 + 1);
        QCOMPARE(table()->child(2 * 2 + 1), preview);
        QAccessibleTableCellInterface* cell = preview->tableCellInterface();
        QVERIFY(cell);
        QCOMPARE(cell->rowIndex(), 1);
        QCOMPARE(cell->columnIndex(), 1);
        QCOMPARE(cell->table(), table());
        QCOMPARE(cell->columnHeaderCells().value(0)->text(QAccessible::Name),
                 QStringLiteral("Preview"));
        // rect() and childAt() both use screen coordinates, so the centre of a cell's rectangle
        // must lead back to that cell.
        QCOMPARE(table()->childAt(name->rect().center().x(), name->rect().center().y()), name);
        QCOMPARE(name->rect().size(), QSize(view()->columnWidth(0), view()->rowHeight()));
    }

    void selectedRowsAreTheViewsSelection()
    {
        QAccessibleTableInterface* t = table()->tableInterface();
        QCOMPARE(t->selectedRowCount(), 0);
        // Click the first row, control-click the third: what a user does.
        const int rowHeight = view()->rowHeight();
        // Half a row height down is the middle of row 0, and two and a half is the middle of row
        // 2. With rows 20 pixels high, the clicks land at y = 10 and y = 50.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(20, rowHeight / 2));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          QPoint(20, 2 * rowHeight + rowHeight / 2));
        QCOMPARE(t->selectedRows(), (QList<int>{0, 2}));
        QCOMPARE(t->selectedRowCount(), 2);
        // Cells are counted over visible columns only: 2 rows * 2 columns = 4.
        QCOMPARE(t->selectedCellCount(), 4);
        QVERIFY(t->isRowSelected(2));
        QVERIFY(!t->isRowSelected(1));
        QVERIFY(t->cellAt(2, 1)->state().selected);
        QVERIFY(!t->cellAt(1, 1)->state().selected);
        QVERIFY(t->cellAt(2, 0)->tableCellInterface()->isSelected());

        // Selecting through the interface selects in the window.
        QVERIFY(t->selectRow(1));
        // selectRow() adds to the selection instead of replacing it: rows 0 and 2 were selected,
        // and row 1 makes three.
        QCOMPARE(m_window->SelectedRows().size(), 3);
        QVERIFY(t->unselectRow(0));
        QCOMPARE(t->selectedRows(), (QList<int>{1, 2}));
        // A row past the end is refused, and so is selecting a column, even one that exists.
        QVERIFY(!t->selectRow(7));
        QVERIFY(!t->selectColumn(0));
    }

    void followsRowsThatGo()
    {
        QAccessibleTableInterface* t = table()->tableInterface();
        // Asking for the cell before the removal makes sure that one already handed out for this
        // place does not keep the old text.
        QCOMPARE(t->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("alpha.nsf"));
        QVERIFY(t->selectRow(0));
        // Row 0 was selected through the interface, yet the window's own command removes it. Bravo
        // moves up to row 0, and row 2 is now past the end.
        m_window->RemoveSelected();
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("bravo.nsf"));
        QVERIFY(!t->cellAt(2, 0));
    }

    void followsASortAndTheFolderColumn()
    {
        QAccessibleTableInterface* t = table()->tableInterface();
        QCOMPARE(t->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("alpha.nsf"));
        // The first call sorts ascending, which is the order already there; the second reverses it
        // to charlie, bravo, alpha.
        m_window->SortByColumn(FileList::CurrentFilenameColumn);
        m_window->SortByColumn(FileList::CurrentFilenameColumn);  // descending
        QCOMPARE(t->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("charlie.nsf"));
        QCOMPARE(t->cellAt(2, 1)->text(QAccessible::Name), QStringLiteral("Alpha .nsf"));
        QCOMPARE(t->columnCount(), 2);
        // Triggering the menu's action shows the third column as a user would, which makes column
        // index 2 valid.
        m_window->BuildHeaderMenu()->actions().last()->trigger();  // "Folder"
        QCOMPARE(t->columnCount(), 3);
        QCOMPARE(t->columnDescription(2), QStringLiteral("Folder"));
        QCOMPARE(t->cellAt(1, 2)->text(QAccessible::Name), QDir::cleanPath(m_dir->path()));
    }

    // With a filter in force the table is the rows shown: its count, each
    // cell's text, the selection and the focus are those of the shown rows,
    // counted among them.
    void isTheRowsTheFilterShows()
    {
        QAccessibleTableInterface* t = table()->tableInterface();
        QCOMPARE(t->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("bravo.nsf"));
        // Every row selected, the current one the third.
        view()->setFocus();
        // NoUpdate moves the current index without touching the selection. The index is a model
        // row: 2 is charlie.
        view()->selectionModel()->setCurrentIndex(m_window->fileList().index(2, 0),
                                                  QItemSelectionModel::NoUpdate);
        view()->selectAll();
        m_window->filterBar()->Open();
        m_window->filterBar()->SetText(QStringLiteral("ha"));  // alpha, charlie
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(table()->childCount(), (2 + 1) * 2);
        // The cell made before now stands for the second row shown.
        QCOMPARE(t->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("charlie.nsf"));
        QCOMPARE(t->cellAt(1, 1)->text(QAccessible::Name), QStringLiteral("Charlie .nsf"));
        QVERIFY(!t->cellAt(2, 0));
        // Bravo is still selected in the model, but it is hidden and so not reported. Shown rows 0
        // and 1 are model rows 0 and 2.
        QCOMPARE(t->selectedRows(), (QList<int>{0, 1}));
        QVERIFY(t->isRowSelected(1));
        QVERIFY(t->cellAt(1, 0)->state().selected);
        QVERIFY(t->unselectRow(1));
        // The third model row, the second shown, is no longer selected.
        QVERIFY(!view()->selectionModel()->isRowSelected(2, QModelIndex()));
        // Unselecting shown row 1 must reach model row 2. Had the number been used unmapped,
        // hidden bravo would have lost its selection instead.
        QVERIFY(view()->selectionModel()->isRowSelected(1, QModelIndex()));
        // Row 2 exists in the model but not among the two rows shown, so it is refused.
        QVERIFY(!t->selectRow(2));
        view()->setFocus();
        QAccessibleInterface* focus = table()->focusChild();
        QVERIFY(focus);
        // The current row is model row 2, reported as 1 because charlie is the second row shown.
        QCOMPARE(focus->tableCellInterface()->rowIndex(), 1);
        QCOMPARE(focus->text(QAccessible::Name), QStringLiteral("charlie.nsf"));
        QAccessibleInterface* first = t->cellAt(0, 0);
        QCOMPARE(table()->childAt(first->rect().center().x(), first->rect().center().y()), first);

        // Cleared: every row again.
        m_window->filterBar()->SetText(QString());
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("bravo.nsf"));
    }
};

QTEST_MAIN(TestAccessible)
#include "tst_ui_accessible.moc"
