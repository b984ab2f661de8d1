// The program's translations: the one for the user's language, installed at
// start, changes the window's texts; a language without one leaves them as
// written. The translation here is a small one the build makes for the test
// (tests/translations).

#include "app/mainwindow.h"
#include "common/translation.h"
#include "support/program.h"
#include "support/testsupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QPushButton>
#include <QtTest>

#ifndef CHIPLORE_TEST_TRANSLATIONS
#error "CHIPLORE_TEST_TRANSLATIONS must name the folder of the test's translation"
#endif

using namespace chiplore;
using namespace chiplore::test;

class TestTranslation : public QObject {
    Q_OBJECT

    static QString ExitCaption(Program& program)
    {
        auto* exit = program.window->findChild<QPushButton*>(QStringLiteral("Command1"));
        return exit ? exit->text() : QString();
    }

private slots:
    // Runs first: nothing is installed yet.
    void aLanguageWithoutATranslationKeepsTheTexts()
    {
        QVERIFY(!InstallTranslation(QLocale(QLocale::French, QLocale::France),
                                    QStringLiteral(CHIPLORE_TEST_TRANSLATIONS)));
        // The program's own translations hold none for it either.
        QVERIFY(!InstallTranslation(QLocale(QLocale::French, QLocale::France)));
        ConfigSandbox config;
        Program program;
        QCOMPARE(program.window->toolbarAction(frmMain::ButtonAddFiles)->text(),
                 QStringLiteral("Add files"));
        QCOMPARE(ExitCaption(program), QStringLiteral("Exit"));
    }

    void theTranslationOfTheLanguageChangesTheTexts()
    {
        QVERIFY(InstallTranslation(QLocale(QLocale::German, QLocale::Germany),
                                   QStringLiteral(CHIPLORE_TEST_TRANSLATIONS)));
        ConfigSandbox config;
        Program program;
        QAction* addFiles = program.window->toolbarAction(frmMain::ButtonAddFiles);
        QCOMPARE(addFiles->text(), QStringLiteral("Dateien hinzuf\u00fcgen"));
        // Its tooltip's form comes from the translation too (and the key's
        // name from Qt's own, where Debian's qt6-translations-l10n has it).
        QCOMPARE(addFiles->toolTip(),
                 QStringLiteral("Dateien hinzuf\u00fcgen [%1]")
                     .arg(QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText)));
        QCOMPARE(ExitCaption(program), QStringLiteral("Beenden"));
        // A text the translation does not hold stays as written.
        QCOMPARE(program.window->toolbarAction(frmMain::ButtonRename)->text(),
                 QStringLiteral("Rename"));
    }
};

QTEST_MAIN(TestTranslation)
#include "tst_ui_translation.moc"
