// Rename and Save changes in the real main window while the filter hides
// rows: they take the rows shown only and say so, and without a filter (or
// with one that hides nothing) they act and speak as before.

#include "app/filterbar.h"
#include "app/mainwindow.h"
#include "app/tagediting.h"
#include "filelist/filelist.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QLabel>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Five files, two of them with "Dungeon" in their titles, listed in this
// order.
QStringList ListFive(Desk& desk)
{
    const QString folder = desk.dir.path();
    const QStringList files = {MakeNsfFile(folder, "01.nsf", Titled("Dungeon One")),
                               MakeNsfFile(folder, "02.nsf", Titled("Castle")),
                               MakeNsfFile(folder, "03.nsf", Titled("Dungeon Two")),
                               MakeNsfFile(folder, "04.nsf", Titled("Ending")),
                               MakeNsfFile(folder, "05.nsf", Titled("Field"))};
    DropFiles(desk.program, files);
    return files;
}

QString Title(const QString& path)
{
    return QString::fromLatin1(ReadFile(path).mid(14, 32)).section(QChar(0), 0, 0);
}

}  // namespace

class TestFiltered : public QObject {
    Q_OBJECT

private slots:
    void renameTakesTheShownRowsOnly()
    {
        Desk desk;
        ListFive(desk);
        desk.window.filterBar()->Open();
        desk.window.filterBar()->SetText(QStringLiteral("dungeon"));
        QCOMPARE(desk.window.filterBar()->ShownRows(), std::vector<int>({0, 2}));

        desk.window.ButtonClick(frmMain::ButtonRename);
        QCOMPARE(desk.prompter.messages.size(), 1);
        QCOMPARE(desk.prompter.messages[0].title, QStringLiteral("Rename"));
        QCOMPARE(desk.prompter.messages[0].text,
                 QStringLiteral("Rename the 2 files shown? The filter hides 3 files, which keep "
                                "their names."));
        QCOMPARE(FileNames(desk.dir.path()), QStringList({"02.nsf", "04.nsf", "05.nsf",
                                                          "Dungeon One .nsf", "Dungeon Two .nsf"}));
        // The renamed rows left the list; the hidden ones stay, in order.
        QCOMPARE(desk.program.list().Count(), 3);
        QCOMPARE(desk.program.list().CurrentNameAt(0), QByteArray("02.nsf"));
        QCOMPARE(desk.program.list().CurrentNameAt(2), QByteArray("05.nsf"));
        QCOMPARE(desk.window.planLabel()->text(),
                 QStringLiteral("Renamed 2 \u00b7 shown rows only: 3 not shown"));
    }

    void renameOfTheShownRowsCanBeCancelled()
    {
        Desk desk;
        ListFive(desk);
        desk.window.filterBar()->Open();
        desk.window.filterBar()->SetText(QStringLiteral("dungeon"));
        desk.prompter.yesNoAnswers = {false};
        desk.window.ButtonClick(frmMain::ButtonRename);
        QCOMPARE(FileNames(desk.dir.path()),
                 QStringList({"01.nsf", "02.nsf", "03.nsf", "04.nsf", "05.nsf"}));
        QCOMPARE(desk.program.list().Count(), 5);
    }

    // Between the shown rows lie hidden ones: each renamed row leaves the
    // list, and the rows between keep their places and files.
    void renameOfShownRowsApartAndOneThatStays()
    {
        Desk desk;
        ListFive(desk);
        // 03's new name is taken by a file that is not listed.
        QVERIFY(WriteFile(desk.dir.path() + "/Dungeon Two .nsf", "not listed"));
        desk.window.filterBar()->Open();
        desk.window.filterBar()->SetText(QStringLiteral("ng"));  // Dungeon, Ending
        QCOMPARE(desk.window.filterBar()->ShownRows(), std::vector<int>({0, 2, 3}));
        desk.window.ButtonClick(frmMain::ButtonRename);
        QCOMPARE(FileNames(desk.dir.path()),
                 QStringList({"02.nsf", "03.nsf", "05.nsf", "Dungeon One .nsf", "Dungeon Two .nsf",
                              "Ending .nsf"}));
        FileList& list = desk.program.list();
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.CurrentNameAt(0), QByteArray("02.nsf"));
        QCOMPARE(list.CurrentNameAt(1), QByteArray("03.nsf"));
        QCOMPARE(list.CurrentNameAt(2), QByteArray("05.nsf"));
        QCOMPARE(desk.window.planLabel()->text(),
                 QStringLiteral("Renamed 2 \u00b7 1 stay \u00b7 shown rows only: 2 not shown"));
    }

    // A filter that hides nothing, and none at all: the whole list, no
    // question, the summary as it always was.
    void renameWithoutHiddenRowsIsTheWholeList_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("no filter") << QString();
        QTest::newRow("a filter that keeps every row") << QStringLiteral(".nsf");
    }
    void renameWithoutHiddenRowsIsTheWholeList()
    {
        QFETCH(QString, filter);
        Desk desk;
        ListFive(desk);
        if (!filter.isEmpty()) {
            desk.window.filterBar()->Open();
            desk.window.filterBar()->SetText(filter);
            QCOMPARE(desk.window.filterBar()->ShownRows().size(), std::size_t(5));
        }
        desk.window.ButtonClick(frmMain::ButtonRename);
        QVERIFY(desk.prompter.messages.isEmpty());
        QCOMPARE(desk.program.list().Count(), 0);
        QCOMPARE(desk.window.planLabel()->text(), QStringLiteral("Renamed 5"));
    }

    void saveWithHiddenStagedRowsAsksAndSavesTheShown()
    {
        Desk desk;
        const QStringList files = ListFive(desk);
        FileList& list = desk.program.list();
        list.StageText({0, 1, 2}, TagField::Artist, QStringLiteral("Someone"));
        desk.window.filterBar()->Open();
        desk.window.filterBar()->SetText(QStringLiteral("dungeon"));

        // Said no: nothing written, all still staged.
        desk.prompter.yesNoAnswers = {false};
        desk.window.tagEditing()->SaveAction()->trigger();
        QCOMPARE(desk.prompter.messages.size(), 1);
        QCOMPARE(desk.prompter.messages[0].title, QStringLiteral("Save changes"));
        QCOMPARE(desk.prompter.messages[0].text,
                 QStringLiteral("Save the changes of the 2 files shown? The filter hides 1 file "
                                "with changes, which stay staged."));
        QCOMPARE(list.StagedCount(), 3);
        QVERIFY(!ReadFile(files[0]).contains("Someone"));

        desk.window.tagEditing()->SaveAction()->trigger();
        QVERIFY(ReadFile(files[0]).contains("Someone"));
        QVERIFY(ReadFile(files[2]).contains("Someone"));
        QVERIFY(!ReadFile(files[1]).contains("Someone"));
        QCOMPARE(list.StagedCount(), 1);
        QVERIFY(list.IsStaged(1));
        QCOMPARE(desk.window.planLabel()->text(),
                 QStringLiteral("Saved 2 \u00b7 shown rows only: 1 file not shown still staged"));
    }

    // Every staged row shown (or no filter): no question, and the summary
    // as it always was.
    void saveWithEveryStagedRowShownDoesNotAsk_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("no filter") << QString();
        QTest::newRow("a filter that shows the staged rows") << QStringLiteral("dungeon");
    }
    void saveWithEveryStagedRowShownDoesNotAsk()
    {
        QFETCH(QString, filter);
        Desk desk;
        const QStringList files = ListFive(desk);
        desk.program.list().StageText({0, 2}, TagField::Artist, QStringLiteral("Someone"));
        if (!filter.isEmpty()) {
            desk.window.filterBar()->Open();
            desk.window.filterBar()->SetText(filter);
        }
        desk.window.tagEditing()->SaveAction()->trigger();
        QVERIFY(desk.prompter.messages.isEmpty());
        QVERIFY(ReadFile(files[0]).contains("Someone") && ReadFile(files[2]).contains("Someone"));
        QVERIFY(!desk.program.list().HasStaged());
        QCOMPARE(desk.window.planLabel()->text(), QStringLiteral("Saved 2"));
    }

    // The close's question counts every staged row, and its Save writes
    // them all, those the filter hides too, without a further question.
    void closeSavesTheHiddenStagedRowsToo()
    {
        Desk desk;
        const QStringList files = ListFive(desk);
        desk.program.list().StageText({0, 1, 2}, TagField::Artist, QStringLiteral("Someone"));
        desk.window.filterBar()->Open();
        desk.window.filterBar()->SetText(QStringLiteral("dungeon"));
        QStringList asked;
        desk.window.tagEditing()->ask = [&](const QString&, const QString& text, bool) {
            asked.append(text);
            return TagEditing::Choice::Save;
        };
        desk.program.close();
        QCOMPARE(asked, QStringList({"3 files have changes not saved. Save them?"}));
        QVERIFY(desk.prompter.messages.isEmpty());
        for (int file = 0; file < 3; ++file)
            QVERIFY2(ReadFile(files[file]).contains("Someone"), qPrintable(files[file]));
        QVERIFY(!ReadFile(files[3]).contains("Someone"));
    }

    // Staged rows the filter hides do not stand in the way of renaming the
    // rows shown; those shown are saved first, and a save that changes
    // what the filter shows leaves the rename with the rows asked about.
    void renameSavesTheShownStagedRowsFirst()
    {
        Desk desk;
        ListFive(desk);
        FileList& list = desk.program.list();
        list.StageText({0}, TagField::Title, QStringLiteral("Tower"));
        list.StageText({3}, TagField::Title, QStringLiteral("Finale"));
        desk.window.filterBar()->Open();
        desk.window.filterBar()->SetText(QStringLiteral("dungeon"));
        QStringList asked;
        desk.window.tagEditing()->ask = [&](const QString&, const QString& text, bool) {
            asked.append(text);
            return TagEditing::Choice::Save;
        };
        desk.window.ButtonClick(frmMain::ButtonRename);
        QCOMPARE(asked, QStringList({"Of the files shown, 1 file has changes not saved. Save "
                                     "them before the rename?"}));
        QCOMPARE(Title(desk.dir.path() + "/Tower .nsf"), QStringLiteral("Tower"));
        QCOMPARE(FileNames(desk.dir.path()),
                 QStringList({"02.nsf", "04.nsf", "05.nsf", "Dungeon Two .nsf", "Tower .nsf"}));
        // The hidden row keeps its staged change.
        QCOMPARE(list.Count(), 3);
        QVERIFY(list.IsStaged(1));
        QCOMPARE(list.CurrentNameAt(1), QByteArray("04.nsf"));
    }
};

QTEST_MAIN(TestFiltered)

#include "tst_ui_filtered.moc"
