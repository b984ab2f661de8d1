/*
 * Drives the settings dialog with simulated clicks and keys and checks what it shows, what it
 * applies and when. Each test opens the dialog through the main window's toolbar button, and a
 * Dialog object then finds the controls by object name. Results are read back from the live
 * AppSettings, the prompter's recorded messages, the previews in the file list and, in places, the
 * stored ini file. Seed and Values cover the same eleven values, so one comparison also shows a
 * write to a wrong field. A closed dialog is only queued for deletion, so the helpers run queued
 * deletions before they look for dialogs or count them.
 */
#include "app/listview.h"
#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "dialogs/frmsettings.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStringEncoder>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// The settings the drop-down's items edit, in the order of its items.
QString AppSettings::*const ItemFields[frmSettings::ReplacementCount] = {
    &AppSettings::Vrc6Text,     &AppSettings::Vrc7Text,      &AppSettings::FdsText,
    &AppSettings::Mmc5Text,     &AppSettings::Namco106Text,  &AppSettings::SunsoftText,
    &AppSettings::UnknownTitle, &AppSettings::UnknownArtist, &AppSettings::UnknownCopyright,
};

// Distinct values in every field, so a text that lands in the wrong field
// shows.
void Seed(AppSettings& settings)
{
    // Every code and character here passes the dialog's format check unchanged, so a test that
    // leaves the format box alone can press Ok without a message.
    settings.Format = QStringLiteral("%A - %T.nsf");
    // A single click on the confirm box therefore turns it on, which the tests rely on when they
    // expect true after Ok.
    settings.ConfirmRename = false;
    for (int i = 0; i < frmSettings::ReplacementCount; ++i)
        settings.*ItemFields[i] = QStringLiteral("old %1").arg(i);
}

// Flattens the fields Seed fills into eleven strings: the format, the switch as text, then the
// nine replacement texts in drop-down order. A failed QCOMPARE of two such lists names the first
// index that differs, so index 2 + i points at ItemFields[i]. Settings outside Seed, such as
// TextEncoding or PlainAsciiNames, are not compared.
QStringList Values(const AppSettings& settings)
{
    QStringList values{settings.Format,
                       settings.ConfirmRename ? QStringLiteral("True") : QStringLiteral("False")};
    for (QString AppSettings::*field : ItemFields)
        values.append(settings.*field);
    return values;
}

// Runs the deletions that closed dialogs have asked for.
void FlushDeletes()
{
    // A null receiver means the queued deletions of all objects in this thread. Without this call
    // a closed dialog would stay a child of the main window until an event loop got round to it,
    // and would still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The open settings dialog and its controls; all null unless exactly one
// dialog is open.
struct Dialog {
    // Takes a snapshot of the controls at the moment of construction, so it has to be made after
    // the click that opens the dialog. It does not follow a dialog opened later; a test that opens
    // a second one makes a second Dialog.
    explicit Dialog(frmMain& window)
    {
        // A dialog closed earlier in the same test must be gone first, or the search below would
        // find two and leave all the pointers null.
        FlushDeletes();
        const QList<frmSettings*> open = window.findChildren<frmSettings*>();
        if (open.size() != 1)
            return;
        dialog = open.first();
        txtFormat = dialog->findChild<QLineEdit*>(QStringLiteral("txtFormat"));
        lblInfo = dialog->findChild<QLabel*>(QStringLiteral("lblInfo"));
        cmbReplace = dialog->findChild<QComboBox*>(QStringLiteral("cmbReplace"));
        txtReplace = dialog->findChild<QLineEdit*>(QStringLiteral("txtReplace"));
        chkConfirm = dialog->findChild<QCheckBox*>(QStringLiteral("chkConfirm"));
        cmdOk = dialog->findChild<QPushButton*>(QStringLiteral("cmdOk"));
        cmdCancel = dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel"));
    }
    // Has to be checked before a control is used: it is false when no dialog or more than one was
    // open, and also when a single control is missing or has another object name.
    bool found() const
    {
        return dialog && txtFormat && lblInfo && cmbReplace && txtReplace && chkConfirm && cmdOk
               && cmdCancel;
    }

    // These pointers own nothing. The dialog deletes itself after closing, so from the next
    // FlushDeletes on, which OpenSettingsCount and a new Dialog also run, they dangle and must not
    // be followed. The null defaults matter because the constructor can return before it sets
    // them.
    frmSettings* dialog = nullptr;
    QLineEdit* txtFormat = nullptr;
    QLabel* lblInfo = nullptr;
    QComboBox* cmbReplace = nullptr;
    QLineEdit* txtReplace = nullptr;
    QCheckBox* chkConfirm = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};

// A click on the toolbar's Settings button, which does nothing while the
// main window is disabled.
void ClickSettingsButton(frmMain& window)
{
    // The button is looked up from its action because the toolbar creates the widget itself; the
    // result is null if the action is not in the toolbar.
    QWidget* button =
        window.toolbar()->widgetForAction(window.toolbarAction(frmMain::ButtonSettings));
    // A failure here returns from this helper only, not from the test that called it. The caller
    // stops at its own check of found() when no dialog has opened.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Replaces the text of a box the way a user does: select all, then type.
void Type(QLineEdit* box, const QString& text)
{
    box->selectAll();
    // The Backspace is needed for an empty text: keyClicks then sends nothing, and the old text
    // would merely stay selected. Going through key events also makes the box apply its length
    // limit and send its edit signals as it would for a user.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// Counts the dialogs that still exist, not the visible ones, so 0 after closing also proves that
// the dialog was deleted and not just hidden. Dialog pointers to a closed dialog are invalid after
// this call.
int OpenSettingsCount(frmMain& window)
{
    FlushDeletes();
    return int(window.findChildren<frmSettings*>().size());
}

// Reads the preview column through the view's model, one entry per row from top to bottom, so it
// returns what the user sees and not what the file list holds internally.
QStringList Previews(frmMain& window)
{
    const QAbstractItemModel* model = window.listView()->model();
    QStringList previews;
    for (int row = 0; row < model->rowCount(); ++row)
        previews.append(model->index(row, FileList::PreviewColumn).data().toString());
    return previews;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and runs a slot once per row when
// a slot of the same name ending in _data exists. In each test the ConfigSandbox is declared
// before the Program, because locals are destroyed in reverse order and the sandbox has to outlive
// the program that uses its configuration.
class TestSettingsDialog : public QObject {
    Q_OBJECT

    QString m_startDir;

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    // Runs after each test and after each data row, so a change of the working directory in one
    // does not reach the next.
    void cleanup() { QDir::setCurrent(m_startDir); }

    void opensWithCurrentSettings_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirming") << true;
        QTest::newRow("not confirming") << false;
    }
    void opensWithCurrentSettings()
    {
        QFETCH(bool, confirm);
        ConfigSandbox sandbox;
        Program program;
        Seed(program.window->settings());
        // Comes after Seed, which sets the switch to false and would undo it. All values must be
        // in place before the click, since the dialog fills its controls from the settings when it
        // opens.
        program.window->settings().ConfirmRename = confirm;
        program.window->settings().Vrc6Text = QStringLiteral("- six -");

        ClickSettingsButton(*program.window);
        const Dialog d(*program.window);
        QVERIFY(d.found());
        QCOMPARE(d.dialog->windowTitle(), QStringLiteral("Settings"));
        // Item 0 is the one selected at the start, and ItemFields[0] is Vrc6Text, hence the text
        // expected in the next check but one. Other tests type into txtReplace straight after
        // opening and count on this.
        QCOMPARE(d.cmbReplace->currentIndex(), 0);
        QCOMPARE(d.cmbReplace->currentText(), QStringLiteral("Konami VRCVI"));
        QCOMPARE(d.txtReplace->text(), QStringLiteral("- six -"));
        QCOMPARE(d.txtFormat->text(), QStringLiteral("%A - %T.nsf"));
        QCOMPARE(d.chkConfirm->isChecked(), confirm);
        QCOMPARE(d.chkConfirm->text(), QStringLiteral("Manually confirm each renaming"));
        QCOMPARE(d.lblInfo->text(),
                 QStringLiteral("%T = Title\n%A = Artist\n%C = Copyright Holder\n"
                                "%S = Number Of Songs\n%F = Extra Sound Chip Features"));
        // All five lines show whole, whatever the system font.
        QVERIFY(d.lblInfo->width() >= d.lblInfo->sizeHint().width());
        QVERIFY(d.lblInfo->height() >= d.lblInfo->sizeHint().height());
        QStringList items;
        for (int i = 0; i < d.cmbReplace->count(); ++i)
            items.append(d.cmbReplace->itemText(i));
        // The order must match ItemFields, since the other tests choose an item by number and look
        // for its text in the field of the same number.
        QCOMPARE(items, QStringList({"Konami VRCVI", "Konami VRCVII", "FDS Sound", "MMC5 Audio",
                                     "Namco 106", "Sunsoft FME - 7", "Unknown Title",
                                     "Unknown Artist", "Unknown Copyright"}));
        QVERIFY(!d.cmbReplace->isEditable());
        QCOMPARE(d.cmdOk->text(), QStringLiteral("Ok"));
        QVERIFY(d.cmdOk->isDefault());
        QCOMPARE(d.cmdCancel->text(), QStringLiteral("Cancel"));
        QVERIFY(!d.cmdCancel->isDefault());

        // Only the dialog takes input.
        QVERIFY(!program.window->isEnabled());
        QVERIFY(d.dialog->isEnabled());
        QVERIFY(d.cmdOk->isEnabled());
        // The main window is disabled while the dialog is open, so this second click must be
        // swallowed. If it got through, the count below would be 2.
        ClickSettingsButton(*program.window);
        QCOMPARE(OpenSettingsCount(*program.window), 1);

        // A fixed dialog of 6180 x 4275 twips without minimize or maximize,
        // 960 twips higher for the header text frame below the others and
        // 900 for the preview and the two naming switches.
        const double tpp = program.window->TwipsPerPixel();
        // Twips are converted with the window's own factor, so the test holds at other screen
        // resolutions. At 15 twips per pixel, for example, the width is 6180 / 15 = 412 and the
        // height 6135 / 15 = 409.
        const QSize size(qRound(6180 / tpp), qRound((4275 + 960 + 900) / tpp));
        // Equal minimum, maximum and current sizes are what keep the user from resizing the
        // dialog.
        QCOMPARE(d.dialog->size(), size);
        QCOMPARE(d.dialog->minimumSize(), size);
        QCOMPARE(d.dialog->maximumSize(), size);
        QVERIFY(!(d.dialog->windowFlags()
                  & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Deletion on close is what makes the count of open dialogs fall to 0 and lets a later
        // Dialog find just the new one.
        QVERIFY(d.dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(program.prompter.messages.isEmpty());
    }

    // Each item shows and edits its own setting, and nothing else.
    void eachItemEditsItsSetting_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("item");
        const char* items[] = {"Konami VRCVI",  "Konami VRCVII",  "FDS Sound",
                               "MMC5 Audio",    "Namco 106",      "Sunsoft FME - 7",
                               "Unknown Title", "Unknown Artist", "Unknown Copyright"};
        // The rows carry the index as well as the name, so the test can check both that the item
        // stands at that place and that it edits the field at that place.
        for (int i = 0; i < frmSettings::ReplacementCount; ++i)
            QTest::newRow(items[i]) << i << QString::fromLatin1(items[i]);
    }
    void eachItemEditsItsSetting()
    {
        QFETCH(int, index);
        QFETCH(QString, item);
        ConfigSandbox sandbox;
        Program program;
        AppSettings& settings = program.window->settings();
        Seed(settings);
        ClickSettingsButton(*program.window);
        const Dialog d(*program.window);
        QVERIFY(d.found());

        d.cmbReplace->setCurrentIndex(index);
        QCOMPARE(d.cmbReplace->currentText(), item);
        // With the seeded values this is "old 0" to "old 8", so showing a neighbour's setting
        // fails at once.
        QCOMPARE(d.txtReplace->text(), settings.*ItemFields[index]);
        Type(d.txtReplace, QStringLiteral("edited"));
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);

        // The expectation is built from a fresh seeded object with one field changed, and then all
        // eleven values are compared. For index 4, Namco106Text must read "edited" while the other
        // eight texts, the format and the switch keep their seeded values.
        AppSettings expected;
        Seed(expected);
        expected.*ItemFields[index] = QStringLiteral("edited");
        QCOMPARE(Values(settings), Values(expected));
        QCOMPARE(OpenSettingsCount(*program.window), 0);
    }

    void editsSurviveSwitchingItems()
    {
        ConfigSandbox sandbox;
        Program program;
        AppSettings& settings = program.window->settings();
        Seed(settings);
        ClickSettingsButton(*program.window);
        const Dialog d(*program.window);
        QVERIFY(d.found());

        // Setting the index from code emits currentIndexChanged but not activated, so the dialog
        // has to react to the former for these tests to see the text change.
        d.cmbReplace->setCurrentIndex(2);  // FDS Sound
        Type(d.txtReplace, QStringLiteral("[fds]"));
        d.cmbReplace->setCurrentIndex(3);  // MMC5 Audio
        QCOMPARE(d.txtReplace->text(), QStringLiteral("old 3"));
        Type(d.txtReplace, QStringLiteral("[mmc5]"));
        // Coming back to an item must show its pending edit and not the stored setting. The dialog
        // therefore has to hold an unsaved text for each item, here "[fds]" for 2 and "[mmc5]" for
        // 3 at the same time.
        d.cmbReplace->setCurrentIndex(2);
        QCOMPARE(d.txtReplace->text(), QStringLiteral("[fds]"));
        d.cmbReplace->setCurrentIndex(3);
        QCOMPARE(d.txtReplace->text(), QStringLiteral("[mmc5]"));
        QCOMPARE(settings.FdsText, QStringLiteral("old 2"));  // nothing applied before Ok

        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        QCOMPARE(settings.FdsText, QStringLiteral("[fds]"));
        QCOMPARE(settings.Mmc5Text, QStringLiteral("[mmc5]"));
        // The two items that were never opened keep their seeded texts: Ok must not write an empty
        // or shared text over them.
        QCOMPARE(settings.Vrc6Text, QStringLiteral("old 0"));
        QCOMPARE(settings.Vrc7Text, QStringLiteral("old 1"));
    }

    void formatWithoutCodeIsRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain letters") << QStringLiteral("Title Artist.nsf");
        // Both characters would be removed by the cleaning, which leaves no percent sign. This
        // must be reported as an invalid format alone, without the warning about removed
        // characters as well.
        QTest::newRow("only removed characters") << QStringLiteral("::");
    }
    void formatWithoutCodeIsRefused()
    {
        QFETCH(QString, format);
        ConfigSandbox sandbox;
        Program program;
        AppSettings& settings = program.window->settings();
        Seed(settings);
        const QStringList before = Values(settings);
        ClickSettingsButton(*program.window);
        const Dialog d(*program.window);
        QVERIFY(d.found());

        // The other edits are made before the bad format so that the test can show a refusal holds
        // back everything, not just the format.
        d.cmbReplace->setCurrentIndex(4);
        Type(d.txtReplace, QStringLiteral("[namco]"));
        QTest::mouseClick(d.chkConfirm, Qt::LeftButton);
        QVERIFY(d.chkConfirm->isChecked());
        Type(d.txtFormat, format);
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);

        // One message in total: for "::" a second one would mean that the cleaning warning had
        // been shown too.
        QCOMPARE(program.prompter.messages.size(), 1);
        QCOMPARE(program.prompter.messages[0].title, QStringLiteral("Error"));
        QCOMPARE(program.prompter.messages[0].text, QStringLiteral("Not a valid format..."));
        QCOMPARE(Values(settings), before);
        // After a refusal the dialog stays open with the main window still disabled, so the user
        // can correct the format.
        QCOMPARE(OpenSettingsCount(*program.window), 1);
        QVERIFY(d.dialog->isVisible());
        QVERIFY(!program.window->isEnabled());
        // The box keeps what was typed. "::" stays "::" here, whereas an accepted format is
        // replaced by its cleaned text.
        QCOMPARE(d.txtFormat->text(), format);
        QCOMPARE(d.txtReplace->text(), QStringLiteral("[namco]"));
        QVERIFY(d.chkConfirm->isChecked());

        // The edits are still there to apply once the format is mended.
        Type(d.txtFormat, QStringLiteral("%T"));
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        // Still the one message from the first attempt; the second Ok must add none.
        QCOMPARE(program.prompter.messages.size(), 1);
        QCOMPARE(settings.Format, QStringLiteral("%T"));
        QCOMPARE(settings.Namco106Text, QStringLiteral("[namco]"));
        QCOMPARE(settings.ConfirmRename, true);
        QCOMPARE(OpenSettingsCount(*program.window), 0);
        QVERIFY(program.window->isEnabled());
    }

    void formatIsCleaned_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<bool>("warned");
        // A percent sign is all the check asks for. Whether a known code letter follows does not
        // matter, so "%" and "%Q" are accepted as they stand.
        QTest::newRow("percent alone") << "%"
                                       << "%" << false;
        QTest::newRow("unknown code letter") << "%Q-%T"
                                             << "%Q-%T" << false;
        QTest::newRow("every code") << "%S. %A - %T (%C)%F.nsf"
                                    << "%S. %A - %T (%C)%F.nsf" << false;
        // Only the character itself goes: the space after the colon stays, which gives "%T %F.nsf"
        // with one space.
        QTest::newRow("colon after title") << "%T: %F.nsf"
                                           << "%T %F.nsf" << true;
        QTest::newRow("double quotes") << "\"%T\" by %A"
                                       << "%T by %A" << true;
        // The nine forbidden characters stand between the letters a to j, so a character left in,
        // or a letter lost with it, shows in the result. However many are removed, there is one
        // warning.
        QTest::newRow("all nine, one warning") << "a\\b/c:d*e?f<g>h|i\"j %T"
                                               << "abcdefghij %T" << true;
        QTest::newRow("percent left alone") << "%:"
                                            << "%" << true;
    }
    void formatIsCleaned()
    {
        QFETCH(QString, typed);
        QFETCH(QString, applied);
        QFETCH(bool, warned);
        ConfigSandbox sandbox;
        Program program;
        AppSettings& settings = program.window->settings();
        Seed(settings);
        ClickSettingsButton(*program.window);
        const Dialog d(*program.window);
        QVERIFY(d.found());

        QStringList boxAtMessage;
        QStringList formatAtMessage;
        // Called while a message is being shown, before the dialog carries on. It records the
        // state the user would see behind the warning, which can no longer be told apart once Ok
        // has finished. The captures are references, so the values are those of that moment.
        program.prompter.onMessage = [&](const ScriptedPrompter::Message&) {
            boxAtMessage.append(d.txtFormat->text());
            formatAtMessage.append(settings.Format);
        };
        Type(d.txtReplace, QStringLiteral("[six]"));
        QTest::mouseClick(d.chkConfirm, Qt::LeftButton);
        Type(d.txtFormat, typed);
        // The box itself takes the forbidden characters without complaint; the cleaning happens at
        // Ok and not while typing.
        QCOMPARE(d.txtFormat->text(), typed);
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);

        if (warned) {
            QCOMPARE(program.prompter.messages.size(), 1);
            QCOMPARE(program.prompter.messages[0].title, QStringLiteral("Warning"));
            QCOMPARE(
                program.prompter.messages[0].text,
                QStringLiteral("One or more charachters were invalid and have been removed..."));
            // The box shows the cleaned text behind the warning; nothing is
            // applied until the warning is dismissed.
            QCOMPARE(boxAtMessage, QStringList{applied});
            // The seeded format must still be in force at this point, so the format is written
            // only after the message returns.
            QCOMPARE(formatAtMessage, QStringList{QStringLiteral("%A - %T.nsf")});
        } else {
            QVERIFY(program.prompter.messages.isEmpty());
        }
        QCOMPARE(settings.Format, applied);
        QCOMPARE(settings.Vrc6Text, QStringLiteral("[six]"));
        QCOMPARE(settings.ConfirmRename, true);
        QCOMPARE(OpenSettingsCount(*program.window), 0);
        QVERIFY(program.window->isEnabled());
    }

    // The name builder keeps such characters out of every name; the texts
    // themselves are stored as typed.
    void replacementTextsAreKeptAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("slash") << QStringLiteral("AC/DC");
        QTest::newRow("colon") << QStringLiteral("Disk: 2");
        QTest::newRow("all nine") << QStringLiteral("\\/:*?<>|\"");
        QTest::newRow("empty") << QString();
    }
    void replacementTextsAreKeptAsTyped()
    {
        QFETCH(QString, text);
        ConfigSandbox sandbox;
        Program program;
        AppSettings& settings = program.window->settings();
        Seed(settings);
        ClickSettingsButton(*program.window);
        const Dialog d(*program.window);
        QVERIFY(d.found());

        // Two items are edited because their texts reach the settings by different routes: item 6
        // is kept when the selection moves on, while item 0 is still in the box when Ok is
        // pressed.
        d.cmbReplace->setCurrentIndex(6);  // Unknown Title
        Type(d.txtReplace, text);
        d.cmbReplace->setCurrentIndex(0);
        Type(d.txtReplace, text);
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);

        // The same characters in the format box would bring up the warning; in the replacement
        // texts they must pass in silence.
        QVERIFY(program.prompter.messages.isEmpty());
        QCOMPARE(settings.UnknownTitle, text);
        QCOMPARE(settings.Vrc6Text, text);
        QCOMPARE(settings.Format, QStringLiteral("%A - %T.nsf"));
    }

    // Control characters (a pasted newline or tab, an escape sequence) go
    // from the format, with the warning, and quietly from the texts.
    void controlCharactersAreRemoved()
    {
        ConfigSandbox sandbox;
        Program program;
        AppSettings& settings = program.window->settings();
        Seed(settings);
        ClickSettingsButton(*program.window);
        const Dialog d(*program.window);
        QVERIFY(d.found());

        d.cmbReplace->setCurrentIndex(0);
        // Set directly, because these characters cannot be typed as ordinary keys. The newline,
        // escape, tab and delete characters go, but "[1m" is plain text once the escape is gone,
        // so the result is "sixlines[1m".
        d.txtReplace->setText(QStringLiteral("six\nlines\x1b[1m\t\x7f"));
        d.cmbReplace->setCurrentIndex(6);  // Unknown Title
        // Nothing but control characters: the text ends up empty, which is a valid replacement
        // text.
        d.txtReplace->setText(QStringLiteral("\r\n"));
        d.txtFormat->setText(QStringLiteral("%T\t-\x01%A\n.nsf"));
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);

        // Three characters go from the format and more from the texts, yet there is a single
        // message, and it is for the format alone.
        QCOMPARE(program.prompter.messages.size(), 1);
        QCOMPARE(program.prompter.messages[0].text,
                 QStringLiteral("One or more charachters were invalid and have been removed..."));
        QCOMPARE(settings.Format, QStringLiteral("%T-%A.nsf"));
        QCOMPARE(settings.Vrc6Text, QStringLiteral("sixlines[1m"));
        QCOMPARE(settings.UnknownTitle, QString());
        QCOMPARE(OpenSettingsCount(*program.window), 0);
    }

    // The boxes stop at the longest text the settings keep, so what the
    // dialog accepts is what the next start loads.
    void boxesStopAtTheLongestKeptText()
    {
        QString format;
        {
            ConfigSandbox sandbox;
            Program program;
            ClickSettingsButton(*program.window);
            const Dialog d(*program.window);
            QVERIFY(d.found());
            QCOMPARE(d.txtFormat->maxLength(), MaxTextLength);
            QCOMPARE(d.txtReplace->maxLength(), MaxTextLength);
            // Three characters more than the box takes, so the last three letters are dropped. The
            // code comes first so that it survives the cut and the format stays valid.
            Type(d.txtFormat, QStringLiteral("%T ") + QString(MaxTextLength, QLatin1Char('f')));
            QCOMPARE(d.txtFormat->text().size(), MaxTextLength);
            // The default text has to be selected first. insert() then replaces it; otherwise it
            // would take up part of the limit and the result would not be all the same letter.
            d.txtReplace->selectAll();
            d.txtReplace->insert(QString(1100000, QLatin1Char('r')));  // a paste of 1.1 MB
            QCOMPARE(d.txtReplace->text().size(), MaxTextLength);
            QTest::mouseClick(d.cmdOk, Qt::LeftButton);
            QVERIFY(program.prompter.messages.isEmpty());
            // Copied before the window is closed, so that the comparison with the reloaded value
            // does not depend on the window afterwards.
            format = program.window->settings().Format;
            QVERIFY(format.size() <= MaxTextLength);
            QCOMPARE(program.window->settings().Vrc6Text, QString(MaxTextLength, QLatin1Char('r')));
            program.window->close();

            AppSettings next;
            QSettingsStore store;
            // Loads through a new store, as the next start would, and inside the scope of the
            // sandbox. If the loader's limit were shorter than the boxes', a text accepted by the
            // dialog would be lost here.
            LoadSettings(store, next);
            QCOMPARE(next.Format, format);
            QCOMPARE(next.Vrc6Text, QString(MaxTextLength, QLatin1Char('r')));
        }
    }

    void everyWayOfClosing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("applies");
        QTest::newRow("Ok button") << "ok" << true;
        QTest::newRow("Enter in the format box") << "enter" << true;
        QTest::newRow("Cancel button") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("close box") << "close box" << false;
    }
    void everyWayOfClosing()
    {
        QFETCH(QString, way);
        QFETCH(bool, applies);
        ConfigSandbox sandbox;
        Program program;
        AppSettings& settings = program.window->settings();
        Seed(settings);
        const QStringList before = Values(settings);
        ClickSettingsButton(*program.window);
        {
            // The inner scope ends the life of these pointers before the count below deletes the
            // dialog they point into.
            const Dialog d(*program.window);
            QVERIFY(d.found());
            Type(d.txtFormat, QStringLiteral("%T [%S]"));
            Type(d.txtReplace, QStringLiteral("new six"));
            // Changing the item leaves one edit pending and the next one in the box, so each way
            // of closing is tried with both kinds.
            d.cmbReplace->setCurrentIndex(8);
            Type(d.txtReplace, QStringLiteral("new copyright"));
            QTest::mouseClick(d.chkConfirm, Qt::LeftButton);

            if (way == QLatin1String("ok"))
                QTest::mouseClick(d.cmdOk, Qt::LeftButton);
            else if (way == QLatin1String("enter"))
                QTest::keyClick(d.txtFormat, Qt::Key_Return);
            else if (way == QLatin1String("cancel"))
                QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
            else if (way == QLatin1String("escape"))
                QTest::keyClick(d.txtReplace, Qt::Key_Escape);
            else
                d.dialog->windowHandle()->close();
        }

        // Comes first because it also runs the deletion; the checks after it see the main window
        // as it is once the dialog is really gone.
        QCOMPARE(OpenSettingsCount(*program.window), 0);
        QVERIFY(program.window->isEnabled());
        QVERIFY(program.window->isVisible());
        // The format "%T [%S]" holds a code and no forbidden character, so neither the error nor
        // the warning may appear, and closing without Ok asks no question.
        QVERIFY(program.prompter.messages.isEmpty());
        AppSettings expected;
        Seed(expected);
        if (applies) {
            expected.Format = QStringLiteral("%T [%S]");
            expected.Vrc6Text = QStringLiteral("new six");
            expected.UnknownCopyright = QStringLiteral("new copyright");
            expected.ConfirmRename = true;
        }
        QCOMPARE(Values(settings), Values(expected));
        if (!applies)
            QCOMPARE(Values(settings), before);

        // The main window takes clicks again, and the next dialog starts
        // afresh from the settings.
        ClickSettingsButton(*program.window);
        // A cancelled dialog must leave nothing behind: this one shows the seeded texts after
        // Cancel, Escape or the close box, and the new ones after Ok.
        const Dialog again(*program.window);
        QVERIFY(again.found());
        QCOMPARE(again.txtFormat->text(), expected.Format);
        QCOMPARE(again.txtReplace->text(), expected.Vrc6Text);
        QCOMPARE(again.chkConfirm->isChecked(), expected.ConfirmRename);
        again.cmbReplace->setCurrentIndex(8);
        QCOMPARE(again.txtReplace->text(), expected.UnknownCopyright);
        QTest::mouseClick(again.cmdCancel, Qt::LeftButton);
        QCOMPARE(OpenSettingsCount(*program.window), 0);
        QVERIFY(program.window->isEnabled());
    }

    void previewsFollowOk()
    {
        QTemporaryDir files;
        NsfFields alpha;
        alpha.title = "Alpha";
        alpha.artist = "Ann";
        // The three files differ in what %F and the unknown-title text give: alpha has a title and
        // a chip, beta a title but no chip, and the last one a chip but "<?>" for a title.
        alpha.chips = 0x01;  // VRC6
        NsfFields beta;
        beta.title = "Beta";
        beta.artist = "Bob";
        NsfFields untitled;
        untitled.title = "<?>";
        untitled.artist = "Cy";
        untitled.chips = 0x04;  // FDS
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(MakeNsfFile(files.path(), "a.nsf", alpha)),
                      QUrl::fromLocalFile(MakeNsfFile(files.path(), "b.nsf", beta)),
                      QUrl::fromLocalFile(MakeNsfFile(files.path(), "c.nsf", untitled))});

        ConfigSandbox sandbox;

        Program program;
        program.window->AddDroppedFiles(&mime);
        const QStringList initial = Previews(*program.window);
        QCOMPARE(initial.size(), 3);
        // The settings are not seeded here, so this name also shows the default format and chip
        // text at work.
        QCOMPARE(initial[0], QStringLiteral("Alpha - (Konami VRCVI).nsf"));

        // The same edits are made for Cancel and for Ok, so the button is the only difference
        // between the two outcomes. The chip texts begin with a space because %F follows %T
        // directly in the format; a file without a chip then gets no stray space.
        auto edit = [&](const Dialog& d) {
            Type(d.txtFormat, QStringLiteral("%A - %T%F"));
            Type(d.txtReplace, QStringLiteral(" [VRC6]"));
            d.cmbReplace->setCurrentIndex(2);
            Type(d.txtReplace, QStringLiteral(" [FDS]"));
            d.cmbReplace->setCurrentIndex(6);
            Type(d.txtReplace, QStringLiteral("Untitled"));
        };

        ClickSettingsButton(*program.window);
        {
            const Dialog d(*program.window);
            QVERIFY(d.found());
            edit(d);
            QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
        }
        QCOMPARE(Previews(*program.window), initial);

        ClickSettingsButton(*program.window);
        {
            const Dialog d(*program.window);
            QVERIFY(d.found());
            edit(d);
            QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        }
        // The format has no extension, yet each name ends in ".nsf". Beta has no chip, so %F gives
        // nothing and the name is "Bob - Beta.nsf"; the third file shows both the new
        // unknown-title text and the FDS text.
        QCOMPARE(Previews(*program.window), QStringList({"Ann - Alpha [VRC6].nsf", "Bob - Beta.nsf",
                                                         "Cy - Untitled [FDS].nsf"}));
        // The rows are renamed in place: applying the settings must neither drop files nor add
        // them a second time.
        QCOMPARE(program.window->fileList().Count(), 3);
    }

    // The name the selected file would get follows every keystroke in the
    // format box, and an unknown field is told under it; Ok applies it all
    // the same.
    void previewFollowsTyping()
    {
        QTemporaryDir files;
        NsfFields alpha = Titled("Alpha");
        alpha.artist = "Ann";
        NsfFields beta = Titled("Caf\xe9");  // "Café" in Windows-1252
        beta.artist = "<?>";
        ConfigSandbox sandbox;
        Program program;
        DropFiles(*program.window, {MakeNsfFile(files.path(), "a.nsf", alpha),
                                    MakeNsfFile(files.path(), "b.nsf", beta)});
        QItemSelectionModel* selection = program.window->listView()->selectionModel();
        // Selects the second row, so a preview that simply used the first file would show "Alpha"
        // and fail. This is done before the dialog opens and disables the main window.
        selection->setCurrentIndex(program.window->listView()->model()->index(1, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        ClickSettingsButton(*program.window);
        const Dialog d(*program.window);
        QVERIFY(d.found());
        // These controls are not among those Dialog looks up, so found() says nothing about them
        // and they need their own null check.
        auto* preview = d.dialog->findChild<QLabel*>(QStringLiteral("lblPreview"));
        auto* warning = d.dialog->findChild<QLabel*>(QStringLiteral("lblFormatWarning"));
        auto* ascii = d.dialog->findChild<QCheckBox*>(QStringLiteral("chkPlainAscii"));
        auto* inUse = d.dialog->findChild<QComboBox*>(QStringLiteral("cmbNameInUse"));
        QVERIFY(preview && warning && ascii && inUse);
        // The selected row's file, under the stored format.
        QCOMPARE(preview->text(), QStringLiteral("Preview: Café .nsf"));
        QCOMPARE(warning->text(), QString());
        QCOMPARE(inUse->currentText(), QStringLiteral("skip it"));
        QVERIFY(!ascii->isChecked());

        d.txtFormat->selectAll();
        // Cleared by hand rather than with Type, because the preview of an empty format is checked
        // before the first letter: just the extension.
        QTest::keyClick(d.txtFormat, Qt::Key_Backspace);
        QCOMPARE(preview->text(), QStringLiteral("Preview: .nsf"));
        const QString typed = QStringLiteral("%{title}%{' ('artist')'}");
        // The preview after each of the first 14 keystrokes. An unfinished field is shown as
        // typed, and the eighth key, the closing brace, turns "%{title" into the title.
        const QStringList shown = {
            "%.nsf",       "%{.nsf",       "%{t.nsf",       "%{ti.nsf",       "%{tit.nsf",
            "%{titl.nsf",  "%{title.nsf",  "Café.nsf",      "Café%.nsf",      "Café%{.nsf",
            "Café%{'.nsf", "Café%{' .nsf", "Café%{' (.nsf", "Café%{' ('.nsf",
        };
        // All 24 characters are typed but only the first 14 are compared one by one; the rest
        // complete the conditional part, whose result is checked after the loop.
        for (int i = 0; i < typed.size(); ++i) {
            QTest::keyClick(d.txtFormat, typed.at(i).toLatin1());
            if (i < shown.size())
                QCOMPARE(preview->text(), QStringLiteral("Preview: ") + shown[i]);
        }
        // The artist is unknown: the conditional part gives nothing.
        QCOMPARE(preview->text(), QStringLiteral("Preview: Café.nsf"));
        QCOMPARE(warning->text(), QString());
        // An unknown field is left in the name as it was typed and named in the warning label. It
        // does not make the format invalid, as the Ok below shows.
        QTest::keyClicks(d.txtFormat, QStringLiteral(" %{foo}"));
        QCOMPARE(warning->text(), QStringLiteral("unknown field %{foo}"));
        QCOMPARE(preview->text(), QStringLiteral("Preview: Café %{foo}.nsf"));
        // Ticking the box must refresh the preview by itself, without another key in the format
        // box: "é" becomes "e".
        QTest::mouseClick(ascii, Qt::LeftButton);
        QCOMPARE(preview->text(), QStringLiteral("Preview: Cafe %{foo}.nsf"));
        // Item 1 is the choice that sets NumberDuplicates and is stored as "number"; item 0 is
        // "skip it".
        inUse->setCurrentIndex(1);

        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        QVERIFY(program.prompter.messages.isEmpty());
        const AppSettings& settings = program.window->settings();
        QCOMPARE(settings.Format, QStringLiteral("%{title}%{' ('artist')'} %{foo}"));
        QVERIFY(settings.PlainAsciiNames);
        QVERIFY(settings.NumberDuplicates);
        // The conditional part gives " (Ann)" for the first file and nothing for the second, whose
        // artist is "<?>". Both rows change, although the dialog previewed only the selected one.
        QCOMPARE(Previews(*program.window),
                 QStringList({"Alpha (Ann) %{foo}.nsf", "Cafe %{foo}.nsf"}));
        // Read while the program is still running, so Ok itself has to store the choices and not
        // leave them for the closing of the window.
        QSettings raw(sandbox.iniFile(), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Quavermill/NameInUse")).toString(),
                 QStringLiteral("number"));
        QCOMPARE(raw.value(QStringLiteral("Quavermill/PlainAsciiNames")).toString(),
                 QStringLiteral("True"));
    }

    // With no file listed the preview says so.
    void previewWithoutFiles()
    {
        ConfigSandbox sandbox;
        Program program;
        ClickSettingsButton(*program.window);
        const Dialog d(*program.window);
        QVERIFY(d.found());
        auto* preview = d.dialog->findChild<QLabel*>(QStringLiteral("lblPreview"));
        QVERIFY(preview);
        QCOMPARE(preview->text(), QStringLiteral("Preview: no file is listed"));
        // A changed format must not replace the message with a name made from nothing.
        QTest::keyClicks(d.txtFormat, QStringLiteral("x"));
        QCOMPARE(preview->text(), QStringLiteral("Preview: no file is listed"));
    }

    // The header text drop-down shows the setting, Ok applies a choice and
    // replans the list with it, Cancel does not, and the store keeps it.
    void headerTextChoice()
    {
        QTemporaryDir files;
        NsfFields dq;
        // Shift_JIS is not one of the encodings built into QStringConverter, so this line depends
        // on what the Qt build in use supports.
        QStringEncoder sjis("Shift_JIS");
        // The header holds the title as Shift-JIS bytes. Its first character is 0x83 0x68, which
        // Windows-1252 reads as "ƒh"; that is how the garbled name expected below comes about.
        dq.title = sjis(QStringLiteral("ドラゴン"));
        const QString path = MakeNsfFile(files.path(), "dq.nsf", dq);
        // This file is only put in the folder, not dropped on the list. It occupies the name that
        // the listed file gets once its title is read as Japanese.
        MakeNsfFile(files.path(), "ドラゴン.nsf", NsfFields());
        ConfigSandbox sandbox;
        {
            Program program;
            program.window->settings().Format = QStringLiteral("%T.nsf");
            DropFiles(*program.window, {path});
            // The outcome counts are meaningful only once the plan is finished, and a change of
            // encoding starts a new one, so the wait is repeated after Ok.
            QVERIFY(WaitForPlan(program.window->fileList()));
            QCOMPARE(Previews(*program.window), QStringList{"ƒhƒ‰ƒSƒ“.nsf"});
            // The garbled Western name belongs to no other file, so nothing stands in the way of
            // the renaming yet.
            QCOMPARE(program.window->fileList().NotRenamedCount(), 0);

            // The button is passed as a pointer to member because its widget does not exist until
            // the dialog has been opened inside. A failed check in here leaves the lambda only;
            // the comparisons after each call then show the missing effect.
            auto choose = [&](int item, QPushButton* Dialog::*button) {
                ClickSettingsButton(*program.window);
                const Dialog d(*program.window);
                QVERIFY(d.found());
                auto* combo = d.dialog->findChild<QComboBox*>(QStringLiteral("cmbEncoding"));
                QVERIFY(combo);
                QStringList items;
                for (int i = 0; i < combo->count(); ++i)
                    items.append(combo->itemText(i));
                QCOMPARE(items, (QStringList{"Western (Windows-1252)", "Japanese (Shift-JIS)",
                                             "Unicode (UTF-8)", "Automatic"}));
                // The index is compared with the number of the enum value, so the items and
                // HeaderEncoding have to stay in the same order. It is also checked again on the
                // second opening, which shows that Cancel did not keep the choice.
                QCOMPARE(combo->currentIndex(), int(program.window->settings().TextEncoding));
                QVERIFY(!combo->isEditable());
                combo->setCurrentIndex(item);
                QTest::mouseClick(d.*button, Qt::LeftButton);
            };
            choose(1, &Dialog::cmdCancel);
            QCOMPARE(program.window->settings().TextEncoding, HeaderEncoding::Windows1252);
            QCOMPARE(Previews(*program.window), QStringList{"ƒhƒ‰ƒSƒ“.nsf"});
            choose(1, &Dialog::cmdOk);
            QCOMPARE(program.window->settings().TextEncoding, HeaderEncoding::ShiftJis);
            QCOMPARE(Previews(*program.window), QStringList{"ドラゴン.nsf"});
            QVERIFY(WaitForPlan(program.window->fileList()));
            // Read as Japanese, the name is another file's: the plan says so.
            QCOMPARE(program.window->fileList().PlanAt(0), Outcome::Taken);
            // The listed file now counts as not renamed, where the count was 0 under the Western
            // reading.
            QCOMPARE(program.window->fileList().NotRenamedCount(), 1);
            // The program is closed and destroyed before the ini file is read, while the sandbox
            // lives on outside this block, so the file is still there for the checks and for the
            // second start.
            program.close();
        }
        QSettings raw(sandbox.iniFile(), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Quavermill/HeaderEncoding")).toString(),
                 QStringLiteral("shift-jis"));
        // A second start on the same configuration: the stored "shift-jis" has to be turned back
        // into the enum value.
        Program again;
        QCOMPARE(again.window->settings().TextEncoding, HeaderEncoding::ShiftJis);
    }
};

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is declared
// in a source file and not in a header, so the generated moc file has to be included after it, or
// the test would not link.
QTEST_MAIN(TestSettingsDialog)
#include "tst_ui_settingsdialog.moc"
