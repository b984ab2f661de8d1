// File information beyond one fixed window: a track table that takes the
// room of a dialog made larger, "Previous file" and "Next file" through the
// rows the list shows, and "Add track titles…" for an NSF file without an
// M3U list. Driven through the real main window on real files.

#include "app/filterbar.h"
#include "app/listview.h"
#include "app/mainwindow.h"
#include "dialogs/frminfo.h"
#include "filelist/filelist.h"
#include "support/chunkwriter.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

template <typename T> T* Child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

// A key pressed in the dialog, made the active window as a window manager
// makes a new one (the offscreen platform does not).
void Press(frmInfo* dialog, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QApplication::setActiveWindow(dialog);
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : dialog, key, modifiers);
}

QString FileNameShown(frmInfo* dialog)
{
    return Child<QLabel>(dialog, "lblFilename")->text();
}

void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An NSFe file with a title for each of its tracks.
QByteArray NsfeWithTracks(int count, const QByteArray& longest = QByteArray())
{
    QList<QByteArray> titles;
    for (int track = 1; track <= count; ++track)
        titles.append("Track " + QByteArray::number(track));
    if (!longest.isEmpty())
        titles.last() = longest;
    return MakeNsfeWith(count, {ChunkBytes("auth", NulTexts({"Game", "Artist", "", "Rip"})),
                                ChunkBytes("tlbl", NulTexts(titles))});
}

NsfFields Songs(const QByteArray& title, int songs)
{
    NsfFields fields = {title, "Artist", "Maker"};
    fields.songs = static_cast<unsigned char>(songs);
    return fields;
}

QString Add(Desk& desk, const QString& name, const QByteArray& bytes)
{
    const QString path = desk.dir.path() + QLatin1Char('/') + name;
    if (!WriteFile(path, bytes))
        return QString();
    DropFiles(desk.program, {path});
    return path;
}

}  // namespace

class TestInfoBrowse : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { FlushDeletes(); }

    // With a track table the dialog can be made larger and maximised; the
    // table takes the room, every track shows and each column can be read.
    void theTrackTableTakesTheRoom()
    {
        Desk desk;
        const QByteArray longTitle = "A title long enough to need a wide column";
        Add(desk, QStringLiteral("tune.nsfe"), NsfeWithTracks(14, longTitle));
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        auto* table = Child<QTableWidget>(dialog, "tblTracks");
        QVERIFY(table);
        QVERIFY(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
        QCOMPARE(dialog->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        const QSize least = dialog->minimumSize();

        // Opened high enough for all fourteen tracks.
        QCOMPARE(table->rowCount(), 14);
        QVERIFY2(table->visualItemRect(table->item(13, 0)).bottom() < table->viewport()->height(),
                 "the last track is not in sight");

        const QRect before = table->geometry();
        const int authorBefore = table->columnWidth(2);
        dialog->resize(dialog->size() + QSize(600, 200));
        QCOMPARE(table->width(), before.width() + 600);
        QCOMPARE(table->height(), before.height() + 200);
        QVERIFY(table->columnWidth(2) > authorBefore);
        // Each column wide enough for its widest text.
        for (int column = 0; column < table->columnCount(); ++column) {
            if (table->isColumnHidden(column))
                continue;
            int widest =
                table->fontMetrics().horizontalAdvance(table->horizontalHeaderItem(column)->text());
            for (int row = 0; row < table->rowCount(); ++row)
                widest = std::max(widest, table->fontMetrics().horizontalAdvance(
                                              table->item(row, column)->text()));
            QVERIFY2(table->columnWidth(column) >= widest,
                     qPrintable(QStringLiteral("column %1 is %2 wide, its texts %3")
                                    .arg(column)
                                    .arg(table->columnWidth(column))
                                    .arg(widest)));
        }
        // The note under the table stays at the bottom, inside the dialog.
        auto* note = Child<QLabel>(dialog, "lblNotWritable");
        QVERIFY(note->geometry().top() >= table->geometry().bottom());
        QVERIFY(dialog->rect().contains(note->geometry()));
        // Never smaller than it was first laid out.
        dialog->resize(100, 100);
        QCOMPARE(dialog->size(), least);
    }

    // More tracks than the screen has room for: the dialog stays on the
    // screen and the table scrolls to the last one.
    void aLongTrackListScrolls()
    {
        Desk desk;
        Add(desk, QStringLiteral("long.nsfe"), NsfeWithTracks(120));
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        auto* table = Child<QTableWidget>(dialog, "tblTracks");
        QVERIFY(dialog->height() <= dialog->screen()->availableGeometry().height());
        QVERIFY(dialog->height() > dialog->minimumHeight());
        QVERIFY(table->verticalScrollBar()->maximum() > 0);
        table->scrollToBottom();
        QVERIFY(table->visualItemRect(table->item(119, 0)).bottom() < table->viewport()->height());
    }

    // Previous and Next go through the rows the list shows, in its order,
    // in one dialog that takes each file's form, and the list's current
    // row follows.
    void previousAndNextGoThroughTheRowsShown()
    {
        Desk desk;
        const QString folder = desk.dir.path();
        DropFiles(desk.program, {MakeNsfFile(folder, "a.nsf", Titled("Alpha"))});
        Add(desk, QStringLiteral("b.nsfe"), NsfeWithTracks(3));
        DropFiles(desk.program, {MakeNsfFile(folder, "c.nsf", Titled("Hidden")),
                                 MakeNsfFile(folder, "d.nsf", Titled("Delta"))});
        desk.window.filterBar()->Open();
        desk.window.filterBar()->SetText(QStringLiteral("a"));  // all but c.nsf
        QCOMPARE(desk.window.filterBar()->ShownRows(), std::vector<int>({0, 1, 3}));

        QPointer<frmInfo> dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        const QSize plain = dialog->size();
        auto* previous = Child<QPushButton>(dialog, "cmdPrevious");
        auto* next = Child<QPushButton>(dialog, "cmdNext");
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());
        QCOMPARE(next->toolTip(), QStringLiteral("Next file (Alt+Down)"));
        QCOMPARE(previous->accessibleName(), QStringLiteral("Previous file"));

        Press(dialog, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(FileNameShown(dialog), QStringLiteral("b.nsfe"));
        QVERIFY(Child<QTableWidget>(dialog, "tblTracks"));
        QCOMPARE(Child<QLineEdit>(dialog, "txtRipper")->text(), QStringLiteral("Rip"));
        QVERIFY(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
        QCOMPARE(desk.window.listView()->currentIndex().row(), 1);
        QVERIFY(previous->isEnabled() && next->isEnabled());

        // Past the hidden row, to a plain file again: the fixed dialog.
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(FileNameShown(dialog), QStringLiteral("d.nsf"));
        QCOMPARE(Child<QLineEdit>(dialog, "txtTitle")->text(), QStringLiteral("Delta"));
        QVERIFY(!Child<QTableWidget>(dialog, "tblTracks"));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(dialog->size(), plain);
        QCOMPARE(dialog->maximumSize(), plain);
        QVERIFY(!next->isEnabled());
        QVERIFY(!Child<QPushButton>(dialog, "cmdSave")->isEnabled());
        QVERIFY(!desk.window.isEnabled());

        Press(dialog, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(FileNameShown(dialog), QStringLiteral("b.nsfe"));
        QCOMPARE(desk.prompter.messages.size(), 0);
        dialog->close();
        QVERIFY(desk.window.isEnabled());
        QCOMPARE(desk.window.listView()->currentIndex().row(), 1);
    }

    // Edits not saved: Save (the default) saves them into the file shown,
    // and its row, before going on; Discard goes on without; Cancel stays.
    void leavingEditsAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<QByteArray>("titleOnDisk");
        QTest::newRow("save") << int(frmInfo::Unsaved::Save) << true << QByteArray("Edited");
        QTest::newRow("discard") << int(frmInfo::Unsaved::Discard) << true << QByteArray("Alpha");
        QTest::newRow("cancel") << int(frmInfo::Unsaved::Cancel) << false << QByteArray("Alpha");
    }
    void leavingEditsAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        QFETCH(QByteArray, titleOnDisk);
        Desk desk;
        const QString folder = desk.dir.path();
        const QString first = MakeNsfFile(folder, "a.nsf", Titled("Alpha"));
        DropFiles(desk.program, {first, MakeNsfFile(folder, "b.nsf", Titled("Bravo"))});
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QStringList asked;
        dialog->askUnsaved = [&](const QString& name) {
            asked.append(name);
            return frmInfo::Unsaved(answer);
        };
        Child<QLineEdit>(dialog, "txtTitle")->setText(QStringLiteral("Edited"));
        Press(dialog, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(asked, QStringList({"a.nsf"}));
        QCOMPARE(FileNameShown(dialog), goesOn ? QStringLiteral("b.nsf") : QStringLiteral("a.nsf"));
        QCOMPARE(ReadFile(first).mid(14, 32), Field(titleOnDisk));
        QCOMPARE(desk.program.list().PreviewAt(0), QString::fromLatin1(titleOnDisk) + " .nsf");
        if (!goesOn)
            QCOMPARE(Child<QLineEdit>(dialog, "txtTitle")->text(), QStringLiteral("Edited"));
        // Back on the file left: no edits, no question.
        if (goesOn) {
            Press(dialog, Qt::Key_Up, Qt::AltModifier);
            QCOMPARE(asked.size(), 1);
            QCOMPARE(Child<QLineEdit>(dialog, "txtTitle")->text(),
                     QString::fromLatin1(titleOnDisk));
        }
    }

    // A file that no longer reads: told, and the dialog keeps the file it had.
    void aNextFileThatDoesNotReadKeepsTheFileShown()
    {
        Desk desk;
        const QString folder = desk.dir.path();
        const QString gone = MakeNsfFile(folder, "b.nsf", Titled("Bravo"));
        DropFiles(desk.program, {MakeNsfFile(folder, "a.nsf", Titled("Alpha")), gone});
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QVERIFY(QFile::remove(gone));
        Press(dialog, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(desk.prompter.messages.size(), 1);
        QCOMPARE(desk.prompter.messages[0].text, QStringLiteral("Unable to show info..."));
        QCOMPARE(FileNameShown(dialog), QStringLiteral("a.nsf"));
        QCOMPARE(Child<QLineEdit>(dialog, "txtTitle")->text(), QStringLiteral("Alpha"));
        QCOMPARE(desk.program.list().Count(), 2);
    }

    // Only a plain NSF file without an M3U list offers track titles.
    void addTrackTitlesIsOfferedWhereNoListIs()
    {
        Desk desk;
        const QString folder = desk.dir.path();
        DropFiles(desk.program, {MakeNsfFile(folder, "plain.nsf", Songs("Plain", 3)),
                                 MakeNsfFile(folder, "listed.nsf", Songs("Listed", 2))});
        QVERIFY(WriteFile(folder + "/listed.m3u", "listed.nsf::NSF,1,One,,,\n"));
        Add(desk, QStringLiteral("chunked.nsfe"), NsfeWithTracks(2));
        const bool offered[] = {true, false, false};
        for (int row = 0; row < 3; ++row) {
            frmInfo* dialog = desk.OpenInfo(row);
            QVERIFY(dialog);
            QCOMPARE(Child<QPushButton>(dialog, "cmdAddTitles")->isVisible(), offered[row]);
            dialog->close();
            FlushDeletes();
        }
    }

    // "Add track titles…" gives a table of the songs; Save makes STEM.m3u
    // through the journal, and undo takes the list away again while it is
    // as the save made it, but keeps it once someone changed it.
    void addTrackTitlesMakesTheList_data()
    {
        QTest::addColumn<bool>("changedAfter");
        QTest::newRow("unchanged") << false;
        QTest::newRow("changed after the save") << true;
    }
    void addTrackTitlesMakesTheList()
    {
        QFETCH(bool, changedAfter);
        Desk desk;
        const QString folder = desk.dir.path();
        const QString path = MakeNsfFile(folder, "game.nsf", Songs("Game", 3));
        const QByteArray nsf = ReadFile(path);
        DropFiles(desk.program, {path});
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        const QSize plain = dialog->size();
        auto* add = Child<QPushButton>(dialog, "cmdAddTitles");
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(!add->isVisible());
        auto* table = Child<QTableWidget>(dialog, "tblTracks");
        QVERIFY(table);
        QVERIFY(table->isVisible());
        QVERIFY(dialog->width() > plain.width());
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->currentColumn(), 1);
        QVERIFY(table->item(1, 1)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(table->item(1, 2)->flags() & Qt::ItemIsEditable));  // no author in a list

        table->item(1, 1)->setText(QStringLiteral("Second"));
        QTest::mouseClick(Child<QPushButton>(dialog, "cmdSave"), Qt::LeftButton);
        QVERIFY2(desk.prompter.messages.isEmpty(),
                 qPrintable(desk.prompter.messages.value(0).details));
        const QString list = folder + QStringLiteral("/game.m3u");
        const QByteArray made(
            "game.nsf::NSF,1,,,,\ngame.nsf::NSF,2,Second,,,\ngame.nsf::NSF,3,,,,\n");
        QCOMPARE(ReadFile(list), made);
        QCOMPARE(ReadFile(path), nsf);
        dialog->close();
        FlushDeletes();

        if (changedAfter)
            QVERIFY(WriteFile(list, "game.nsf::NSF,2,Changed,,,\n"));
        desk.window.ButtonClick(frmMain::ButtonUndo);
        QCOMPARE(QFile::exists(list), changedAfter);
        QCOMPARE(ReadFile(path), nsf);
    }

    // The list made, the next save writes into it; a table left empty
    // makes none.
    void theListMadeTakesTheNextSave()
    {
        Desk desk;
        const QString folder = desk.dir.path();
        const QString path = MakeNsfFile(folder, "game.nsf", Songs("Game", 2));
        DropFiles(desk.program, {path});
        frmInfo* dialog = desk.OpenInfo(0);
        QVERIFY(dialog);
        QTest::mouseClick(Child<QPushButton>(dialog, "cmdAddTitles"), Qt::LeftButton);
        auto* table = Child<QTableWidget>(dialog, "tblTracks");
        auto* save = Child<QPushButton>(dialog, "cmdSave");
        Child<QLineEdit>(dialog, "txtTitle")->setText(QStringLiteral("Renamed"));
        QTest::mouseClick(save, Qt::LeftButton);
        const QString list = folder + QStringLiteral("/game.m3u");
        QVERIFY(!QFile::exists(list));
        QCOMPARE(ReadFile(path).mid(14, 32), Field("Renamed"));

        table->item(0, 1)->setText(QStringLiteral("First"));
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(ReadFile(list), QByteArray("game.nsf::NSF,1,First,,,\ngame.nsf::NSF,2,,,,\n"));
        table->item(1, 1)->setText(QStringLiteral("Second"));
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY2(desk.prompter.messages.isEmpty(),
                 qPrintable(desk.prompter.messages.value(0).details));
        QCOMPARE(ReadFile(list),
                 QByteArray("game.nsf::NSF,1,First,,,\ngame.nsf::NSF,2,Second,,,\n"));
    }
};

QTEST_MAIN(TestInfoBrowse)

#include "tst_ui_infobrowse.moc"
