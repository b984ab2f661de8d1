/*
 * Drives the About dialog through a real main window: it is opened by a toolbar click or by
 * frmAbout::Open, then read, clicked and closed as a user would do it. Every test builds its own
 * ConfigSandbox and then a Program, whose window is disabled while the dialog is up and must be
 * enabled again afterwards. Where links matter, a RecordingOpener is passed to Open and collects
 * the addresses. Dialogs are counted through OpenDialogs, which first carries out pending
 * deletions, since a closed dialog stays a child of the window until then.
 */
#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "dialogs/frmabout.h"
#include "settings/settingsstore.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Stands in for the desktop: records every address it is handed.
struct RecordingOpener {
    // Handed back to the dialog as the outcome of opening; false plays a desktop on which nothing
    // opens the address.
    bool result = true;
    QList<QUrl> calls;

    // The returned function captures this, so the recorder must stay alive and in place while the
    // dialog can still be clicked. It reads result at the time of the call, not when the function
    // is made.
    UrlOpener opener()
    {
        return [this](const QUrl& url) {
            calls.append(url);
            return result;
        };
    }
};

// deleteLater only posts an event, which normally waits for control to return to the event loop. A
// test function that runs straight through has to send it by hand; the null receiver covers all
// objects.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<frmAbout*> OpenDialogs(frmMain& window)
{
    // Without this, a dialog that is closed but not yet destroyed would still be found and
    // counted.
    FlushDeletes();
    return window.findChildren<frmAbout*>();
}

// Clicks the button's widget instead of triggering its action, so a disabled window swallows the
// click as it would for a user. showsNameVersionAndLinks relies on that for its second click.
void ClickAboutButton(frmMain& window)
{
    QWidget* button = window.toolbar()->widgetForAction(window.toolbarAction(frmMain::ButtonAbout));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Searches by object name at any depth and gives null when no label has it.
QLabel* Label(QWidget* dialog, const char* name)
{
    return dialog->findChild<QLabel*>(QLatin1String(name));
}

}  // namespace

class TestAbout : public QObject {
    Q_OBJECT

    QString m_startDir;

private slots:
    // The working directory belongs to the whole process, so it is noted once here and put back by
    // cleanup after every test function and data row.
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(m_startDir); }

    void showsNameVersionAndLinks()
    {
        ConfigSandbox sandbox;
        Program program;
        ClickAboutButton(*program.window);
        const QList<frmAbout*> open = OpenDialogs(*program.window);
        QCOMPARE(open.size(), 1);
        frmAbout* dialog = open.first();

        QVERIFY(dialog->windowTitle().isEmpty());
        const struct {
            const char* name;
            const char* text;
        } labels[] = {
            {"Label16", "Chiplore"},
            {"Label11", "version 1.11"},
            {"Label14", "Email:"},
            {"Label10", "chiplore@harrowfen.net"},
            {"Label13", "Homepage:"},
            {"Label9", "https://harrowfen.net/chiplore"},
            {"Label12", "This program is freeware"},
        };
        for (const auto& expected : labels) {
            QLabel* label = Label(dialog, expected.name);
            QVERIFY2(label, expected.name);
            QCOMPARE(label->text(), QString::fromLatin1(expected.text));
            // Whole and inside the window, whatever the system font.
            QVERIFY2(label->width() >= label->sizeHint().width(), expected.name);
            // A label's position is relative to its parent, which need not be the dialog, so it is
            // mapped to dialog coordinates before the containment check.
            const QRect inDialog(label->mapTo(dialog, QPoint(0, 0)), label->size());
            QVERIFY2(dialog->rect().contains(inDialog), expected.name);
        }
        QCOMPARE(Label(dialog, "Label16")->font().family(), QStringLiteral("Arial"));
        QCOMPARE(Label(dialog, "Label16")->font().pointSize(), 18);
        // QRect::right() is left + width - 1: a caption at x 10 and 50 wide ends at 59, so its
        // link may start at 59 or later.
        QVERIFY(Label(dialog, "Label10")->x() >= Label(dialog, "Label14")->geometry().right());
        QVERIFY(Label(dialog, "Label9")->x() >= Label(dialog, "Label13")->geometry().right());

        for (const char* name : {"Label10", "Label9"}) {
            QLabel* link = Label(dialog, name);
            QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 128));
            QVERIFY(link->font().underline());
            QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        }
        // The counter-check: a plain label must have neither the hand cursor nor the underline of
        // the two links.
        QCOMPARE(Label(dialog, "Label12")->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!Label(dialog, "Label12")->font().underline());

        auto* close = dialog->findChild<QPushButton*>(QStringLiteral("Command1"));
        QVERIFY(close);
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QVERIFY(close->isDefault());

        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(!(dialog->windowFlags()
                  & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));

        // Disabling a widget also disables its child widgets, but not a child that is a window of
        // its own. The dialog must therefore stay usable, or nobody could close it.
        QVERIFY(!program.window->isEnabled());
        QVERIFY(dialog->isEnabled());
        QVERIFY(close->isEnabled());
        // This click lands on the disabled window, so the count stays at 1 and no second dialog
        // appears.
        ClickAboutButton(*program.window);
        QCOMPARE(OpenDialogs(*program.window).size(), 1);
    }

    // Both links run once with an opener that succeeds and once with one that fails; the dialog
    // must behave the same in either case.
    void linkClickHandsAddressToDesktop_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        const QString mail = QStringLiteral("mailto:chiplore@harrowfen.net?Subject=Chiplore");
        const QString homepage = QStringLiteral("https://harrowfen.net/chiplore");
        QTest::newRow("mail") << "Label10" << mail << true;
        QTest::newRow("mail, nothing opens it") << "Label10" << mail << false;
        QTest::newRow("homepage") << "Label9" << homepage << true;
        QTest::newRow("homepage, nothing opens it") << "Label9" << homepage << false;
    }
    void linkClickHandsAddressToDesktop()
    {
        QFETCH(QString, label);
        QFETCH(QString, address);
        QFETCH(bool, opens);
        ConfigSandbox sandbox;
        Program program;
        RecordingOpener desktop;
        desktop.result = opens;
        // Opened directly and not by the toolbar, so that the recorder can be passed in.
        frmAbout* dialog = frmAbout::Open(program.window.get(), desktop.opener());
        QVERIFY(dialog);
        // Turns null when the dialog is destroyed, which the raw pointer cannot show.
        QPointer<frmAbout> alive(dialog);

        // The captions beside the links are no links.
        QTest::mouseClick(Label(dialog, "Label14"), Qt::LeftButton);
        QTest::mouseClick(Label(dialog, "Label13"), Qt::LeftButton);
        QVERIFY(desktop.calls.isEmpty());

        QLabel* link = dialog->findChild<QLabel*>(label);
        QVERIFY(link);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(desktop.calls.size(), 1);
        // The first click must not use up the link, not even when the opener returned false.
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(desktop.calls.size(), 2);
        for (const QUrl& url : desktop.calls) {
            QCOMPARE(url.toString(), address);
            QCOMPARE(url, QUrl(address));
        }

        // The dialog deletes itself on close, so if a link click had closed it, this would destroy
        // it and clear alive.
        FlushDeletes();
        QVERIFY(alive);
        QVERIFY(dialog->isVisible());
        QVERIFY(!program.window->isEnabled());
        // No message appears even in the rows where nothing opens the address.
        QVERIFY(program.prompter.messages.isEmpty());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Command1")),
                          Qt::LeftButton);
        QVERIFY(program.window->isEnabled());
        QCOMPARE(desktop.calls.size(), 2);
    }

    void everyWayOfClosing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Close button") << "close";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close box";
    }
    void everyWayOfClosing()
    {
        QFETCH(QString, way);
        ConfigSandbox sandbox;
        Program program;
        RecordingOpener desktop;
        frmAbout* dialog = frmAbout::Open(program.window.get(), desktop.opener());
        QVERIFY(dialog);
        QVERIFY(!program.window->isEnabled());

        // The ways that are not named here end in the last branch, which closes the native window
        // as the title bar's close box does.
        if (way == QLatin1String("close"))
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Command1")),
                              Qt::LeftButton);
        else if (way == QLatin1String("enter"))
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (way == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->windowHandle()->close();

        // OpenDialogs flushes deletions first, so an empty list means that the dialog is destroyed
        // and not merely hidden.
        QVERIFY(OpenDialogs(*program.window).isEmpty());
        QVERIFY(program.window->isEnabled());
        QVERIFY(program.window->isVisible());
        QVERIFY(desktop.calls.isEmpty());

        // The toolbar takes clicks again and opens a new dialog.
        ClickAboutButton(*program.window);
        const QList<frmAbout*> again = OpenDialogs(*program.window);
        QCOMPARE(again.size(), 1);
        QVERIFY(!program.window->isEnabled());
        QTest::keyClick(again.first(), Qt::Key_Escape);
        QVERIFY(OpenDialogs(*program.window).isEmpty());
        QVERIFY(program.window->isEnabled());
    }
};

QTEST_MAIN(TestAbout)
#include "tst_ui_about.moc"
