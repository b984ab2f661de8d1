/*
 * Runs the prompter's text question against a real window and checks the box it puts up, for
 * short, markup-like and very long file names. Each check queues a step first and then makes the
 * blocking call; the step runs while the box is up, copies out what it shows and closes it. The
 * comparisons follow once the call has returned.
 */
#include "app/widgetprompter.h"
#include "filelist/renamer.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace chiplore;

namespace {

// Runs a step on the input box once it is up.
void WhenTheBoxShows(std::function<void(QInputDialog*)> step)
{
    // The timer fires only when an event loop runs, here the one that keeps the box open, so this
    // must be called before the prompter. The step is captured by copy because this function
    // returns before it runs.
    QTimer::singleShot(0, qApp, [step] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        step(box);
    });
}

}  // namespace

// The confirmation box as the user meets it: the toolkit's input box with
// the file's name on its own line above the prompt.
class TestPrompter : public QObject {
    Q_OBJECT

private slots:
    void confirmationNamesTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("short") << QStringLiteral("Tune.nsf");
        QTest::newRow("markup") << QStringLiteral("<b>Bold</b> &amp; <i>x</i>.nsf");
        QString longName;
        // The piece is 20 characters, so ten rounds give 200; cutting to 196 and adding ".nsf"
        // makes exactly 200.
        while (longName.size() < 196)
            longName += QStringLiteral("Overture And Finale ");
        longName = longName.left(196) + QStringLiteral(".nsf");
        QTest::newRow("200 characters") << longName;
        QTest::newRow("no blanks") << QString(196, QLatin1Char('W')) + QStringLiteral(".nsf");
    }
    void confirmationNamesTheFile()
    {
        QFETCH(QString, name);
        QWidget main;
        main.resize(300, 200);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        WidgetPrompter prompter(&main);
        const QString title = QString::fromLatin1(RenameMessages::ConfirmTitle);
        const QString prompt = QString::fromLatin1(RenameMessages::ConfirmPrompt);

        QString labelText;
        // Starts at a value other than the expected one, so the later comparison cannot pass
        // unless the step ran.
        Qt::TextFormat format = Qt::AutoText;
        QString boxTitle;
        QString defaultText;
        int boxWidth = 0;
        int labelWidth = 0;
        int nameAdvance = 0;
        QString toolTip;
        WhenTheBoxShows([&](QInputDialog* box) {
            const auto* label = box->findChild<QLabel*>();
            labelText = label->text();
            format = label->textFormat();
            boxTitle = box->windowTitle();
            defaultText = box->findChild<QLineEdit*>()->text();
            boxWidth = box->width();
            labelWidth = label->width();
            nameAdvance =
                label->fontMetrics().horizontalAdvance(labelText.section(QLatin1Char('\n'), 0, 0));
            toolTip = box->toolTip();
            // Differs from the default text, which shows that the edited text is what comes back.
            box->findChild<QLineEdit*>()->setText(QStringLiteral("Answer.nsf"));
            box->accept();
        });
        const QString answer =
            prompter.AskTextAbout(title, name, prompt, QStringLiteral("New name.nsf"));
        QCOMPARE(answer, QStringLiteral("Answer.nsf"));
        QCOMPARE(boxTitle, title);
        QCOMPARE(defaultText, QStringLiteral("New name.nsf"));
        QCOMPARE(format, Qt::PlainText);
        const QStringList lines = labelText.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], prompt);
        // The whole name shows where the screen has room for it; else its
        // start and end, with the whole name in the tooltip.
        const int room = main.screen()->availableGeometry().width() * 9 / 10;
        if (lines[0] == name) {
            QVERIFY(toolTip.isEmpty());
        } else {
            // With 1000 pixels available, room is 900: a shortened name is accepted only in a box
            // 899 or 900 wide.
            QVERIFY2(boxWidth >= room - 1, qPrintable(QString::number(boxWidth)));
            QVERIFY(lines[0].contains(QChar(0x2026)));
            // For "Over…Fin.nsf" the name must start with "Over" and, by the next check, end with
            // "Fin.nsf".
            QVERIFY(name.startsWith(lines[0].section(QChar(0x2026), 0, 0)));
            QVERIFY(name.endsWith(lines[0].section(QChar(0x2026), 1)));
            QCOMPARE(toolTip, name);
        }
        QVERIFY2(labelWidth >= nameAdvance,
                 qPrintable(QStringLiteral("%1 < %2").arg(labelWidth).arg(nameAdvance)));
        QVERIFY(boxWidth <= room);

        // Cancel gives the empty text.
        WhenTheBoxShows([](QInputDialog* box) { box->reject(); });
        // A null and an empty QString compare equal, so either passes.
        QCOMPARE(prompter.AskTextAbout(title, name, prompt, QStringLiteral("New name.nsf")),
                 QString());
    }
};

QTEST_MAIN(TestPrompter)
#include "tst_ui_prompter.moc"
