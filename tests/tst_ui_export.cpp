// "Export audio…" from the main window: the dialog writes the chosen files'
// tracks with the player's helper into a folder it makes, and never
// replaces a file.

#include "app/exportdialog.h"
#include "app/listview.h"
#include "app/mainwindow.h"
#include "dialogs/frminfo.h"
#include "filelist/filelist.h"
#include "support/chunkwriter.h"
#include "support/program.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

// Three of the tests run a real export and wait for exportFinished before they look at the files;
// the one about unknown fields checks only whether the export button is enabled. Expected file
// names follow from the track titles each test gives its files.
class TestUiExport : public QObject {
    Q_OBJECT

private slots:
    void exportsTheSelectedFilesIntoAFolderItMakes();
    void anUnknownFieldHoldsTheExportBack();
    void theTracksSelectedInFileInformation();
    void foundLengthsNotSavedYet();
};

namespace {

// The shortcut goes to the list, so the caller selects rows there first. Hidden dialogs are passed
// over, since a closed one can still be a child of the window. Returns null when none is showing.
ExportDialog* OpenByKey(Desk& desk)
{
    QTest::keyClick(desk.window.listView(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    for (ExportDialog* dialog : desk.window.findChildren<ExportDialog*>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Hidden files are included so that anything left behind under a dot name would break the
// comparison. Subfolders are not, and the order is by name, so lists can be compared as they are.
QStringList Names(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

void TestUiExport::exportsTheSelectedFilesIntoAFolderItMakes()
{
    Desk desk;
    desk.window.show();
    for (const char* name : {"One.nsf", "Two.nsf"}) {
        const QString path = desk.dir.path() + QLatin1Char('/') + QLatin1String(name);
        QVERIFY(WriteFile(path, ToneNsf({253, 126}, "Title")));
        // chopped(4) cuts ".nsf", so One.m3u lies beside One.nsf. It names the two tracks and
        // gives each 0.3 seconds with no fade, which keeps the export short. It is written before
        // AddPaths so that it is there when the file is read.
        QVERIFY(WriteFile(desk.dir.path() + QLatin1Char('/') + QString::fromLatin1(name).chopped(4)
                              + QStringLiteral(".m3u"),
                          QByteArray(name) + "::NSF,1,First,0:00.3,,0\n" + name
                              + "::NSF,2,Second,0:00.3,,0\n"));
        desk.program.window->AddPaths({QFile::encodeName(path)});
    }
    desk.window.listView()->selectAll();
    desk.window.listView()->setFocus();
    ExportDialog* dialog = OpenByKey(desk);
    QVERIFY(dialog);
    // Neither "made" nor "here" exists yet, so the dialog has to make both, and a folder for each
    // file inside them.
    const QString out = desk.dir.path() + QStringLiteral("/made/here");
    dialog->findChild<QLineEdit*>(QStringLiteral("txtFolder"))->setText(out);
    auto* format = dialog->findChild<QComboBox*>(QStringLiteral("cboFormat"));
    format->setCurrentIndex(format->findText(QStringLiteral("Opus")));
    // The spy is set up before the click so that it sees the signal. Its wait() returns true only
    // for a signal that arrives while it waits, so the same spy serves the second export too.
    QSignalSpy finished(dialog, &ExportDialog::exportFinished);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdExport")), Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    // Two files of two tracks each.
    QCOMPARE(dialog->Exported(), 4);
    QCOMPARE(dialog->Failed(), 0);
    const QStringList names{QStringLiteral("01 First.opus"), QStringLiteral("02 Second.opus")};
    // With more than one file chosen, each file's tracks go into a subfolder named after it, so
    // the equal track names do not collide.
    QCOMPARE(Names(out + QStringLiteral("/One")), names);
    QCOMPARE(Names(out + QStringLiteral("/Two")), names);
    const Audio audio = ReadAudio(out + QStringLiteral("/Two/02 Second.opus"));
    // Opus is decoded at 48000 Hz.
    QCOMPARE(audio.rate, 48000);
    QCOMPARE(audio.title, QStringLiteral("Second"));
    // Kept to show that the second export leaves the file's bytes alone.
    const QByteArray before = ReadFile(out + QStringLiteral("/One/01 First.opus"));

    // Again: every name is taken, nothing is replaced, the summary says so.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdExport")), Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    QCOMPARE(dialog->Exported(), 0);
    // A track whose name is taken counts as failed, so all four do.
    QCOMPARE(dialog->Failed(), 4);
    const QString summary = dialog->findChild<QLabel*>(QStringLiteral("lblSummary"))->text();
    QVERIFY2(summary.startsWith(QStringLiteral("Exported 0 tracks; 4 not:")), qPrintable(summary));
    QVERIFY(summary.contains(QStringLiteral("exists already")));
    QCOMPARE(ReadFile(out + QStringLiteral("/One/01 First.opus")), before);
    QCOMPARE(Names(out + QStringLiteral("/One")), names);
    dialog->close();
}

void TestUiExport::anUnknownFieldHoldsTheExportBack()
{
    Desk desk;
    desk.window.show();
    const QString path = desk.dir.path() + QStringLiteral("/a.nsf");
    QVERIFY(WriteFile(path, ToneNsf({253})));
    desk.program.window->AddPaths({QFile::encodeName(path)});
    desk.Select(0);
    desk.window.listView()->setFocus();
    ExportDialog* dialog = OpenByKey(desk);
    QVERIFY(dialog);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("txtName"));
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("cmdExport"));
    name->setText(QStringLiteral("%{track} %{nonsense}"));
    // The button has to follow the text at once: nothing here runs the event loop between setText
    // and the check.
    QVERIFY(!button->isEnabled());
    // A known field with a modifier is accepted, and the button comes back without the dialog
    // being reopened.
    name->setText(QStringLiteral("%{track} %{tracktitle.upper}"));
    QVERIFY(button->isEnabled());
    dialog->close();
}

// Two of three tracks picked in the file information's table: only those
// are written, straight into the folder.
void TestUiExport::theTracksSelectedInFileInformation()
{
    Desk desk;
    desk.window.show();
    const QString path = desk.dir.path() + QStringLiteral("/three.nsfe");
    // The time and fade chunks are in milliseconds: each track plays for 0.3 seconds and does not
    // fade.
    QVERIFY(WriteFile(
        path, ToneNsfe({253, 126, 200}, {ChunkBytes("tlbl", NulTexts({"Uno", "Dos", "Tres"})),
                                         ChunkBytes("time", Int32s({300, 300, 300})),
                                         ChunkBytes("fade", Int32s({0, 0, 0}))})));
    desk.program.window->AddPaths({QFile::encodeName(path)});
    frmInfo* info = desk.OpenInfo(0);
    QVERIFY(info);
    auto* table = info->findChild<QTableWidget*>(QStringLiteral("tblTracks"));
    QVERIFY(table && table->rowCount() == 3);
    // Select without Clear adds to the selection, so the second call keeps row 0 and rows 0 and 2
    // end up chosen together.
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    info->findChild<QAction*>(QStringLiteral("actionExportTracks"))->trigger();
    // The dialog is looked for under the file information, whose action opened it.
    ExportDialog* dialog = info->findChild<ExportDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    const QString out = desk.dir.path() + QStringLiteral("/picked");
    dialog->findChild<QLineEdit*>(QStringLiteral("txtFolder"))->setText(out);
    QSignalSpy finished(dialog, &ExportDialog::exportFinished);
    dialog->Start();
    QVERIFY(finished.wait(60000));
    // The numbers are those the tracks have in the file: the third keeps 03 although it is the
    // second one written. FLAC is what the dialog writes when no format is chosen.
    QCOMPARE(Names(out),
             (QStringList{QStringLiteral("01 Uno.flac"), QStringLiteral("03 Tres.flac")}));
    dialog->close();
    info->close();
}

// Lengths found and staged, not saved: the export plays each track for
// them at once (a loop's two loops and the fade, a jingle to its end), not
// for the 2:30 and fade a track without a length gets.
void TestUiExport::foundLengthsNotSavedYet()
{
    Desk desk;
    desk.window.show();
    const DriverTune tune = LoopAndJingle();
    const QString path = desk.dir.path() + QStringLiteral("/two.nsf");
    QVERIFY(WriteFile(path, DriverNsf(tune)));
    desk.program.window->AddPaths({QFile::encodeName(path)});
    desk.Select(0);
    desk.window.listView()->setFocus();
    QTest::keyClick(desk.window.listView(), Qt::Key_L, Qt::ControlModifier);
    // Checked straight after the key, so the lengths must be found and staged by the time keyClick
    // returns.
    QVERIFY(desk.program.list().HasStaged());
    // No playlist beside the file means that the lengths exist only as staged changes when the
    // export starts.
    QVERIFY(!QFile::exists(desk.dir.path() + QStringLiteral("/two.m3u")));

    ExportDialog* dialog = OpenByKey(desk);
    QVERIFY(dialog);
    const QString out = desk.dir.path() + QStringLiteral("/out");
    dialog->findChild<QLineEdit*>(QStringLiteral("txtFolder"))->setText(out);
    QSignalSpy finished(dialog, &ExportDialog::exportFinished);
    dialog->Start();
    QVERIFY(finished.wait(60000));
    QCOMPARE(dialog->Exported(), 2);
    const QStringList names = Names(out);
    QCOMPARE(names.size(), 2);
    // In track order, which is also the order of Names() as the file names begin with the track
    // number. The loop plays 3078 ms and then fades for 8000, 11078 in all; the jingle ends after
    // 1498.
    const qint64 lengthsMs[2] = {3078 + 8000, 1498};
    for (int i = 0; i < 2; ++i) {
        const Audio audio = ReadAudio(out + QLatin1Char('/') + names[i]);
        QVERIFY(audio.ok && audio.rate > 0);
        const qint64 expected = lengthsMs[i] * audio.rate / 1000;
        // A hundredth of the rate allows 10 ms either way. At 48000 Hz, for example, the jingle
        // should have 71904 frames, give or take 480.
        QVERIFY2(std::abs(audio.frames - expected) <= audio.rate / 100,
                 qPrintable(QStringLiteral("%1: %2 frames").arg(names[i]).arg(audio.frames)));
    }
    dialog->close();
}

QTEST_MAIN(TestUiExport)
#include "tst_ui_export.moc"
