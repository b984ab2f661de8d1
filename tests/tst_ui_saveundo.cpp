// Undo of a save in the real main window: the rows of the files it put
// back show their old texts at once, in the tag columns and the preview,
// with what is still staged left as it was.

#include "app/mainwindow.h"
#include "app/tagediting.h"
#include "filelist/filelist.h"
#include "filelist/tagcolumns.h"
#include "nsf/metadata.h"
#include "support/chunkwriter.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QAction>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

QString Cell(FileList& list, int row, TagColumn column)
{
    return list.data(list.index(row, FileList::FirstTagColumn + int(column))).toString();
}

QString Preview(FileList& list, int row)
{
    return list.data(list.index(row, FileList::PreviewColumn)).toString();
}

}  // namespace

class TestSaveUndo : public QObject {
    Q_OBJECT

private slots:
    void undoneSaveShowsTheOldTextsAtOnce()
    {
        Desk desk;
        const QString folder = desk.dir.path();
        const QString nsf = MakeNsfFile(folder, QStringLiteral("a.nsf"), Titled("Alpha"));
        const QString nsfe = folder + QStringLiteral("/b.nsfe");
        QVERIFY(WriteFile(nsfe, MakeNsfeWith(2, {ChunkBytes("auth", NulTexts({"Beta", "Old "
                                                                                      "composer"})),
                                                 ChunkBytes("tlbl", NulTexts({"One", ""}))})));
        // An NSF file whose track titles are in its M3U list.
        NsfFields three = Titled("Gamma");
        three.songs = 3;
        const QString listed = MakeNsfFile(folder, QStringLiteral("c.nsf"), three);
        QVERIFY(WriteFile(folder + QStringLiteral("/c.m3u"), "c.nsf::NSF,1,First,,,\n"));
        const QString untouched = MakeNsfFile(folder, QStringLiteral("d.nsf"), Titled("Delta"));
        DropFiles(desk.program, {nsf, nsfe, listed, untouched});
        FileList& list = desk.program.list();
        QCOMPARE(list.Count(), 4);
        QCOMPARE(Preview(list, 0), QStringLiteral("Alpha .nsf"));
        QCOMPARE(Cell(list, 2, TagColumn::TracksTitled), QStringLiteral("1 of 3"));

        list.StageText({0}, TagField::Title, QStringLiteral("Omega"));
        list.StageText({1}, TagField::Artist, QStringLiteral("New composer"));
        TrackEdit second;
        second.number = 2;
        second.title = QStringLiteral("Second");
        list.StageTrack(2, second);
        desk.window.tagEditing()->SaveAction()->trigger();
        QVERIFY(!list.HasStaged());
        QCOMPARE(Preview(list, 0), QStringLiteral("Omega .nsf"));
        QCOMPARE(Cell(list, 1, TagColumn::Artist), QStringLiteral("New composer"));
        QCOMPARE(Cell(list, 2, TagColumn::TracksTitled), QStringLiteral("2 of 3"));

        // A change staged after the save stays staged through its undo.
        list.StageText({3}, TagField::Title, QStringLiteral("Staged"));
        // The undo button comes on once the journal was read after the save.
        QTRY_VERIFY(desk.window.toolbarAction(frmMain::ButtonUndo)->isEnabled());
        QTest::keyClick(&desk.window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(desk.prompter.messages.size(), 1);
        QCOMPARE(desk.prompter.messages[0].text,
                 QStringLiteral("Undo tag changes: 3 files get their old texts back"));
        QVERIFY(ReadFile(nsf).contains("Alpha"));

        QCOMPARE(Cell(list, 0, TagColumn::Title), QStringLiteral("Alpha"));
        QCOMPARE(Preview(list, 0), QStringLiteral("Alpha .nsf"));
        QCOMPARE(Cell(list, 1, TagColumn::Artist), QStringLiteral("Old composer"));
        QCOMPARE(Cell(list, 2, TagColumn::TracksTitled), QStringLiteral("1 of 3"));
        QCOMPARE(list.Count(), 4);
        QVERIFY(list.IsStaged(3));
        QCOMPARE(Cell(list, 3, TagColumn::Title), QStringLiteral("Staged"));
        QCOMPARE(Preview(list, 3), QStringLiteral("Staged .nsf"));
    }

    // A list a save made for an NSF file, replaced by a second save: two
    // undos give it its first bytes back and then remove it; the question
    // says so. A list changed since cannot go: the button stays on, and
    // says why rather than that nothing is left to undo.
    void madeListSavedAgainUndoUndo_data()
    {
        QTest::addColumn<bool>("changedSince");
        QTest::newRow("as the first undo left it") << false;
        QTest::newRow("changed after the first undo") << true;
    }
    void madeListSavedAgainUndoUndo()
    {
        QFETCH(bool, changedSince);
        Desk desk;
        const QString folder = desk.dir.path();
        NsfFields fields = Titled("Alpha");
        fields.songs = 2;
        const QString nsf = MakeNsfFile(folder, QStringLiteral("a.nsf"), fields);
        const QString m3u = folder + QStringLiteral("/a.m3u");
        DropFiles(desk.program, {nsf});
        FileList& list = desk.program.list();
        QAction* undo = desk.window.toolbarAction(frmMain::ButtonUndo);
        for (const char* title : {"First", "Again"}) {
            TrackEdit track;
            track.number = 1;
            track.title = QString::fromLatin1(title);
            list.StageTrack(0, track);
            desk.window.tagEditing()->SaveAction()->trigger();
            QVERIFY(!list.HasStaged());
            QVERIFY(ReadFile(m3u).contains(title));
        }
        QTRY_VERIFY(undo->isEnabled());
        QTest::keyClick(&desk.window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(desk.prompter.messages.size(), 1);
        QVERIFY(ReadFile(m3u).contains("First"));
        if (changedSince)
            QVERIFY(WriteFile(m3u, ReadFile(m3u) + "# mine\n"));
        const QByteArray before = ReadFile(m3u);
        QTRY_VERIFY(undo->isEnabled());
        QTest::keyClick(&desk.window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(desk.prompter.messages.size(), 2);
        if (changedSince) {
            QCOMPARE(desk.prompter.messages[1].text,
                     QStringLiteral("The last tag changes cannot be undone: 1 file cannot"));
            QCOMPARE(desk.prompter.messages[1].details,
                     QStringLiteral("'%1': It changed since it was made: it is kept.\n").arg(m3u));
            QCOMPARE(ReadFile(m3u), before);
            QVERIFY(undo->isEnabled());
            QVERIFY(undo->toolTip().startsWith(
                QStringLiteral("Undo tag changes: the last save cannot be undone")));
        } else {
            QCOMPARE(desk.prompter.messages[1].text,
                     QStringLiteral("Undo tag changes: 1 list it made is removed"));
            QVERIFY(!QFile::exists(m3u));
        }
    }
};

QTEST_MAIN(TestSaveUndo)

#include "tst_ui_saveundo.moc"
