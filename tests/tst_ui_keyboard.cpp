// The rename journey by the keys alone: the real main window and its
// dialogs, driven with key events sent to whichever widget has the focus.

#include "app/listview.h"
#include "app/mainwindow.h"
#include "dialogs/frmabout.h"
#include "dialogs/frminfo.h"
#include "dialogs/frmsettings.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Presses a key where the focus is, as the user's keyboard would.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The focus is looked up afresh on each press, so a key goes wherever the key before it left
    // the focus. Tests that check the tab order rely on this.
    QWidget* target = QApplication::focusWidget();
    // With no active window Qt reports no focus widget. The check stops the null pointer before
    // keyClick uses it; it returns from this helper, not from the test that called it.
    QVERIFY2(target, "no widget has the focus");
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// Finds a dialog by type among all descendants of the window. Visibility decides, since a closed
// dialog object can live on until it is deleted; a null result therefore also serves the tests as
// proof that a dialog is gone.
template <typename Dialog> Dialog* Shown(QWidget* window)
{
    for (Dialog* dialog : window->findChildren<Dialog*>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The dialog on screen, made the active window as a window manager makes
// a new one (the offscreen platform does not).
template <typename Dialog> Dialog* Active(QWidget* window)
{
    Dialog* dialog = Shown<Dialog>(window);
    if (dialog) {
        QApplication::setActiveWindow(dialog);
        // Null when the activation did not take, so the caller's QVERIFY fails there instead of
        // the next keys going to another window.
        if (QApplication::activeWindow() != dialog)
            return nullptr;
    }
    return dialog;
}

// The store's values as they are on disk now, read by a Qt of its own.
QString StoredValue(const QString& iniFile, const QString& key)
{
    QSettings raw(iniFile, QSettings::IniFormat);
    // "Format" is looked up as "Quavermill/Format", the entry Format in the section [Quavermill].
    // A key that is not in the file gives an empty string, which fails a comparison with any of
    // the values expected below.
    return raw.value(QStringLiteral("Quavermill/") + key).toString();
}

// Receives the URLs the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in the order of opening, which aboutByKeys compares as well as the addresses.
    QList<QUrl> urls;
public slots:
    // Has to stay a slot of this name taking a QUrl: QDesktopServices calls it through the name
    // "open" given at registration.
    void open(const QUrl& url) { urls.append(url); }
};

}  // namespace

// Each test builds its own desk or program, so rows, edits and rename batches do not carry over
// from one to the next. The static UrlCatcher in aboutByKeys is the exception and is cleared
// before use.
class TestKeyboard : public QObject {
    Q_OBJECT

    // A desk with three files listed, the window active and the list focused.
    struct ListedDesk : Desk {
        // Paths in the order they were dropped, so files[0] is alpha.nsf in row 0 and files[2] is
        // gamma.nsf in row 2.
        QStringList files;
        ListedDesk()
        {
            // The file name is the title in lower case, "Alpha" in alpha.nsf, so a rename that
            // builds the name from the title shows in the folder.
            for (const char* title : {"Alpha", "Beta", "Gamma"})
                files.append(MakeNsfFile(dir.path(), QString::fromLatin1(title).toLower() + ".nsf",
                                         Titled(title)));
            DropFiles(program, files);
            window.activateWindow();
            // The window has to be active before the focus is of use: QApplication::focusWidget()
            // answers only for the active window, and Press depends on it.
            QVERIFY(QTest::qWaitForWindowActive(&window));
            window.listView()->setFocus();
        }
    };

private slots:
    void keysRunTheirActions_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("fromToolbar");  // the focus on a toolbar button, not the list
        // Picks the branch of checks in keysRunTheirActions; a new word here needs a branch there.
        QTest::addColumn<QString>("effect");
        // The modifiers are held as int because a value streamed into a row must have exactly the
        // type its column was declared with.
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << ctrl << false << "open dialog";
        QTest::newRow("Ctrl+Shift+O") << int(Qt::Key_O) << ctrlShift << false << "folder dialog";
        QTest::newRow("Return") << int(Qt::Key_Return) << none << false << "information";
        QTest::newRow("Enter") << int(Qt::Key_Enter) << none << false << "information";
        QTest::newRow("Ctrl+I") << int(Qt::Key_I) << ctrl << false << "information";
        QTest::newRow("Ctrl+I, toolbar") << int(Qt::Key_I) << ctrl << true << "information";
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << false << "renamed";
        QTest::newRow("Ctrl+R, toolbar") << int(Qt::Key_R) << ctrl << true << "renamed";
        QTest::newRow("Ctrl+,") << int(Qt::Key_Comma) << ctrl << false << "settings";
        QTest::newRow("F1") << int(Qt::Key_F1) << none << false << "about";
        QTest::newRow("F1, toolbar") << int(Qt::Key_F1) << none << true << "about";
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << false << "undo";
        QTest::newRow("Ctrl+Z, toolbar") << int(Qt::Key_Z) << ctrl << true << "undo";
        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << false << "removed";
    }
    void keysRunTheirActions()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, fromToolbar);
        QFETCH(QString, effect);
        ListedDesk desk;
        // The rename comes before the key and turns alpha.nsf into "Alpha .nsf", so the lower-case
        // names checked at the end show that the key undid it.
        if (effect == QLatin1String("undo"))
            desk.window.ButtonClick(frmMain::ButtonRename);  // a batch to undo
        // The middle row, beta.nsf. An action that fell back to the first or the last row would
        // show the wrong file or remove the wrong path.
        desk.Select(1);
        if (fromToolbar) {
            // One Tab takes the focus from the list to a toolbar button while row 1 stays chosen.
            // The check makes sure the key is not sent to the list after all.
            Press(Qt::Key_Tab);
            QVERIFY(qobject_cast<QToolButton*>(QApplication::focusWidget()));
        }
        Press(key, Qt::KeyboardModifiers(modifiers));
        QWidget* window = &desk.window;
        if (effect == QLatin1String("open dialog")) {
            // The prompter notes the title of each dialog asked for. Comparing with a list of one
            // also catches a key that runs its action twice.
            QCOMPARE(desk.prompter.openTitles, QStringList{"Add NSF Files"});
        } else if (effect == QLatin1String("folder dialog")) {
            QCOMPARE(desk.prompter.folderTitles, QStringList{"Add NSF Folder"});
        } else if (effect == QLatin1String("information")) {
            frmInfo* info = Shown<frmInfo>(window);
            QVERIFY(info);
            // The row the user is on.
            QVERIFY(info->findChild<QLabel*>(QStringLiteral("lblFilename"))
                        ->text()
                        .contains(QStringLiteral("beta.nsf")));
        } else if (effect == QLatin1String("renamed")) {
            // All three files are renamed although one row is selected: the rename works on the
            // whole list, not on the selection.
            QCOMPARE(FileNames(desk.dir.path()),
                     QStringList({"Alpha .nsf", "Beta .nsf", "Gamma .nsf"}));
        } else if (effect == QLatin1String("settings")) {
            QVERIFY(Shown<frmSettings>(window));
        } else if (effect == QLatin1String("about")) {
            QVERIFY(Shown<frmAbout>(window));
        } else if (effect == QLatin1String("undo")) {
            QCOMPARE(FileNames(desk.dir.path()),
                     QStringList({"alpha.nsf", "beta.nsf", "gamma.nsf"}));
        } else if (effect == QLatin1String("removed")) {
            // Rows 0 and 2 are left, in their old order.
            QCOMPARE(desk.program.paths(), QStringList({desk.files[0], desk.files[2]}));
        }
    }

    void keysDoNothingWhileADialogIsOpen()
    {
        // Settings is opened first by its key. The keys that follow go straight to named widgets
        // rather than through Press, which would follow the focus.
        ListedDesk desk;
        Press(Qt::Key_Comma, Qt::ControlModifier);
        frmSettings* settings = Shown<frmSettings>(&desk.window);
        QVERIFY(settings);
        // Sent to the main window itself: it is disabled and takes none.
        QTest::keyClick(&desk.window, Qt::Key_R, Qt::ControlModifier);
        // In the list this key opens the information of the current row when no dialog is in the
        // way, so the absence of a frmInfo below shows that it was not taken.
        QTest::keyClick(desk.window.listView(), Qt::Key_Return);
        QCOMPARE(desk.program.list().Count(), 3);
        QVERIFY(!Shown<frmInfo>(&desk.window));
    }

    void tooltipsNameTheKeys()
    {
        Program program;
        // Whole texts are compared, key names included, so a changed shortcut or label has to be
        // changed here too. An action with two keys names both.
        const QList<QPair<int, QString>> expected = {
            {frmMain::ButtonAddFiles, "Add files (Ctrl+O)"},
            {frmMain::ButtonRemoveSelected, "Remove selected (Del)"},
            {frmMain::ButtonViewInformation, "View information (Return, Ctrl+I)"},
            {frmMain::ButtonRename, "Rename (Ctrl+R)"},
            {frmMain::ButtonSettings, "Settings (Ctrl+,)"},
            {frmMain::ButtonAbout, "About (F1)"},
            {frmMain::ButtonPlay, "Play (Space)"},
        };
        for (const auto& [index, tooltip] : expected) {
            QAction* action = program.window->toolbarAction(index);
            QCOMPARE(action->toolTip(), tooltip);
            // The tool button shows the action's tooltip.
            QCOMPARE(program.window->toolbar()->widgetForAction(action)->toolTip(), tooltip);
        }
        // Undo names the batch it would undo, then its key.
        QVERIFY(program.window->toolbarAction(frmMain::ButtonUndo)
                    ->toolTip()
                    .endsWith(QStringLiteral(" (Ctrl+Z)")));
        // The folder action is checked by its shortcut instead of a tooltip; it is the same
        // Ctrl+Shift+O that keysRunTheirActions presses.
        QCOMPARE(program.window->addFolderAction()->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    }

    void tabGoesBetweenTheListAndTheToolbar()
    {
        ListedDesk desk;
        QToolBar* toolbar = desk.window.toolbar();
        // Every button shows (the offscreen screen is narrower than the
        // window would be at a first start).
        desk.window.resize(toolbar->sizeHint().width() + 40, desk.window.height());
        // The layout may follow the resize only after events are handled, hence the waiting check.
        // A button that did not fit would be hidden and Tab would pass it by.
        QTRY_VERIFY(toolbar->width() >= toolbar->sizeHint().width());
        // Every button that is enabled (Undo is not, with nothing to undo).
        QList<int> buttons;
        // Indexes start at 1 and the loop ends at the first one without an action. Separators have
        // an index of their own, so they are skipped rather than ending the loop.
        for (int index = 1; desk.window.toolbarAction(index); ++index) {
            QAction* action = desk.window.toolbarAction(index);
            if (!action->isSeparator() && action->isEnabled())
                buttons.append(index);
        }
        // Guards the loops below: with an empty or short list they would check next to nothing,
        // and the walk back to Settings needs that button to be among them.
        QVERIFY(buttons.contains(frmMain::ButtonSettings) && buttons.size() >= 7);
        QCOMPARE(QApplication::focusWidget(), desk.window.listView());
        for (int index : buttons) {
            Press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(),
                     toolbar->widgetForAction(desk.window.toolbarAction(index)));
        }
        // One Tab past the last button closes the circle at the list; Shift+Tab from there must
        // land on that last button again.
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), desk.window.listView());
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(),
                 toolbar->widgetForAction(desk.window.toolbarAction(buttons.last())));
        // Space on a focused button presses it.
        while (QApplication::focusWidget()
               != toolbar->widgetForAction(desk.window.toolbarAction(frmMain::ButtonSettings)))
            Press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(),
                 toolbar->widgetForAction(desk.window.toolbarAction(frmMain::ButtonSettings)));
        // Goes to the focused button, so the dialog that appears is the one of the button reached
        // by the walk back.
        Press(Qt::Key_Space);
        QVERIFY(Shown<frmSettings>(&desk.window));
    }

    void theListHasACurrentRowFromItsFirstFile()
    {
        // A plain Desk, not a ListedDesk: the list has to start empty, and no test code may set
        // the focus that is checked further down.
        Desk desk;
        ListView* view = desk.window.listView();
        QVERIFY(!view->currentIndex().isValid());
        const QString first = MakeNsfFile(desk.dir.path(), "one.nsf", Titled("One"));
        const QString second = MakeNsfFile(desk.dir.path(), "two.nsf", Titled("Two"));
        DropFiles(desk.program, {first, second});
        // The first row is current, not selected, and the list has the focus.
        QCOMPARE(view->currentIndex().row(), 0);
        // Current and selected are separate states in a Qt view. Return works on the current row,
        // so it can open a file's information with nothing selected.
        QVERIFY(view->selectionModel()->selectedRows().isEmpty());
        desk.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&desk.window));
        QCOMPARE(QApplication::focusWidget(), view);

        // The user moves it; Return opens that row's information.
        Press(Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);
        Press(Qt::Key_Return);
        // Active rather than Shown, because the Escape below is sent to the focus and must reach
        // this dialog.
        frmInfo* info = Active<frmInfo>(&desk.window);
        QVERIFY(info);
        QVERIFY(info->findChild<QLabel*>(QStringLiteral("lblFilename"))
                    ->text()
                    .contains(QStringLiteral("two.nsf")));
        Press(Qt::Key_Escape);
        QVERIFY(!Shown<frmInfo>(&desk.window));
        // The main window is disabled while a dialog is open, so closing the dialog has to enable
        // it again before keys can work there.
        QVERIFY(desk.window.isEnabled());
        // Back in the main window (as a window manager makes it active), the
        // keys go to the list again.
        QApplication::setActiveWindow(&desk.window);
        QCOMPARE(QApplication::focusWidget(), view);

        // Emptied and filled again: the first row is current again.
        view->selectAll();
        Press(Qt::Key_Delete);
        QCOMPARE(desk.program.list().Count(), 0);
        // An empty model has no row to be current, so the index must become invalid and be set
        // anew when files arrive.
        QVERIFY(!view->currentIndex().isValid());
        DropFiles(desk.program, {second, first});
        QCOMPARE(view->currentIndex().row(), 0);
    }

    void settingsByKeysAreOnDiskAtOk()
    {
        ListedDesk desk;
        Press(Qt::Key_Comma, Qt::ControlModifier);
        frmSettings* dialog = Active<frmSettings>(&desk.window);
        QVERIFY(dialog);
        auto* format = dialog->findChild<QLineEdit*>(QStringLiteral("txtFormat"));
        QCOMPARE(QApplication::focusWidget(), format);
        // Selects the old text so that the typed format replaces it instead of being added to it.
        Press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(format, QStringLiteral("%A - %T.nsf"));
        // The tab order: format, the drop-down, its text, the check box,
        // the header text drop-down, Ok, Cancel.
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->findChild<QComboBox*>("cmbReplace"));
        Press(Qt::Key_Down);  // "Konami VRCVII"
        Press(Qt::Key_Tab);
        // This field holds the replacement for the entry chosen in the drop-down. The step down
        // before it is why "VRC7" is later found under the key VRCVII.
        auto* replace = dialog->findChild<QLineEdit*>(QStringLiteral("txtReplace"));
        QCOMPARE(QApplication::focusWidget(), replace);
        Press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(replace, QStringLiteral("VRC7"));
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->findChild<QCheckBox*>("chkConfirm"));
        Press(Qt::Key_Space);
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->findChild<QComboBox*>("cmbNameInUse"));
        // End picks the last entry, so the value "number" expected on disk depends on that entry
        // staying last. The same goes for "auto" and the encoding drop-down.
        Press(Qt::Key_End);  // "number it"
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->findChild<QCheckBox*>("chkPlainAscii"));
        Press(Qt::Key_Space);
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->findChild<QComboBox*>("cmbEncoding"));
        Press(Qt::Key_End);  // "Automatic"
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->findChild<QPushButton*>("cmdOk"));
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->findChild<QPushButton*>("cmdCancel"));
        // Back from Cancel to Ok, so that Return accepts the dialog and the values are stored.
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        Press(Qt::Key_Return);
        QVERIFY(!Shown<frmSettings>(&desk.window));

        // On disk now, while the program runs.
        const QString ini = desk.sandbox.iniFile();
        QCOMPARE(StoredValue(ini, "Format"), QStringLiteral("%A - %T.nsf"));
        QCOMPARE(StoredValue(ini, "ConfirmRename"), QStringLiteral("True"));
        QCOMPARE(StoredValue(ini, "VRCVII"), QStringLiteral("VRC7"));
        QCOMPARE(StoredValue(ini, "HeaderEncoding"), QStringLiteral("auto"));
        QCOMPARE(StoredValue(ini, "NameInUse"), QStringLiteral("number"));
        QCOMPARE(StoredValue(ini, "PlainAsciiNames"), QStringLiteral("True"));
        QVERIFY(desk.prompter.messages.isEmpty());
        QVERIFY(desk.window.isVisible());
        // The list already uses the new format: "%A - %T.nsf" with the title Alpha ends in " -
        // Alpha.nsf". Only the end is compared, which leaves the artist part out of the check.
        QVERIFY(desk.program.list().PreviewAt(0).endsWith(QStringLiteral(" - Alpha.nsf")));
    }

    void okLeavesAStoreThatFailedItsChecksAsItIs()
    {
        // Made before the Program, since the file must be in place when the program starts and
        // reads its settings.
        ConfigSandbox sandbox;
        // More "@Variant(" values than the store reads.
        QByteArray text = "[Quavermill]\nFormat=%T.nsf\n[Other]\n";
        // Runs from 0 up to and including MaxVariantMarkers, which writes one value more than the
        // limit.
        for (int i = 0; i < QSettingsStore::MaxVariantMarkers + 1; ++i)
            text += "v" + QByteArray::number(i) + "=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\0)\n";
        QVERIFY(WriteFile(sandbox.iniFile(), text));
        Program program;
        program.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(program.window.get()));
        program.window->listView()->setFocus();
        Press(Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(Active<frmSettings>(program.window.get()));
        Press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("%A.nsf"));
        Press(Qt::Key_Return);
        QVERIFY(!Shown<frmSettings>(program.window.get()));
        // Ok still takes effect for the running program: the new format is in its settings while
        // the file, compared next, keeps every byte it had.
        QCOMPARE(program.window->settings().Format, QStringLiteral("%A.nsf"));
        QCOMPARE(ReadFile(sandbox.iniFile()), text);
        // The user was told once, beside the status line, and not again.
        QVERIFY(program.prompter.messages.isEmpty());
    }

    void aboutByKeys()
    {
        ListedDesk desk;
        static UrlCatcher catcher;  // outlives the handlers' registration
        // Being static, the catcher would keep addresses from an earlier run of this test in the
        // same process.
        catcher.urls.clear();
        // Handlers are set per scheme, one for the mail link and one for the homepage, so the test
        // starts no mail program or browser.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        Press(Qt::Key_F1);
        frmAbout* about = Active<frmAbout>(&desk.window);
        QVERIFY(about);
        QCOMPARE(QApplication::focusWidget(), about->findChild<QPushButton*>("Command1"));
        // Tab reaches the two links; Return opens the one with the focus.
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), about->findChild<QLabel*>("Label10"));
        Press(Qt::Key_Return);
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), about->findChild<QLabel*>("Label9"));
        Press(Qt::Key_Space);
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Mail first, then the homepage: Return was pressed on Label10 and Space on Label9, so
        // both keys are shown to open a link.
        QCOMPARE(catcher.urls, QList<QUrl>({frmAbout::MailUrl(), frmAbout::HomepageUrl()}));
        // Opening a link leaves the dialog up; it goes only with the Escape that follows.
        QVERIFY(Shown<frmAbout>(&desk.window));
        Press(Qt::Key_Escape);
        QVERIFY(!Shown<frmAbout>(&desk.window));
        QVERIFY(desk.window.isEnabled());
    }

    void informationByKeysSaves()
    {
        ListedDesk desk;
        Press(Qt::Key_Return);
        frmInfo* info = Active<frmInfo>(&desk.window);
        QVERIFY(info);
        // The title has the focus from the start, so the user can type at once; Ctrl+A then makes
        // the typing replace "Alpha".
        QCOMPARE(QApplication::focusWidget(), info->findChild<QLineEdit*>("txtTitle"));
        Press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Omega"));
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), info->findChild<QLineEdit*>("txtArtist"));
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), info->findChild<QLineEdit*>("txtCopyright"));
        Press(Qt::Key_Tab);
        // The title is edited before the tabbing because Tab passes over a disabled button, and
        // Save is disabled while there is nothing to save.
        QCOMPARE(QApplication::focusWidget(), info->findChild<QPushButton*>("cmdSave"));
        Press(Qt::Key_Space);
        // The title field starts at byte 0x0E, that is 14, of the NSF header. Its first five bytes
        // held "Alpha" and must now read "Omega".
        QCOMPARE(ReadFile(desk.files[0]).mid(0x0E, 5), QByteArray("Omega"));
        // The row in the list follows the save without the file being added again.
        QCOMPARE(desk.program.list().PreviewAt(0), QStringLiteral("Omega .nsf"));
        Press(Qt::Key_Escape);
        QVERIFY(!Shown<frmInfo>(&desk.window));
    }
};

// Supplies main() with a QApplication and runs the private slots. The .moc include below is needed
// because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestKeyboard)
#include "tst_ui_keyboard.moc"
