// The command line in the user's language: the lines people read and the
// reasons of the core follow the translation for LANG; the lines scripts read
// (tab-separated states and code words, JSON) stay as they are. The program
// run is chiplore-cli built with the test's small German translation
// (tests/translations) in place of its own.

#include "support/childprocess.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#ifndef CHIPLORE_CLI_TEST_LANGUAGE
#error "CHIPLORE_CLI_TEST_LANGUAGE must name chiplore-cli built with the test's translation"
#endif

using namespace chiplore;
using namespace chiplore::test;

namespace {

struct Output {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

}  // namespace

class TestCliTranslation : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QByteArray m_files;

    // A run in the folder of files, in the language lang ("" for none).
    Output Run(const QList<QByteArray>& args, const QByteArray& lang) const
    {
        const QByteArray home = QFile::encodeName(m_home.path());
        ChildSetup setup;
        setup.workDir = m_files;
        setup.outPath = home + "/out.txt";
        setup.errPath = home + "/err.txt";
        setup.environment = {"XDG_CONFIG_HOME=" + home + "/config",
                             "XDG_STATE_HOME=" + home + "/state",
                             "HOME=" + home,
                             "LANGUAGE",
                             "LC_ALL",
                             "LC_MESSAGES"};
        setup.environment.append(lang.isEmpty() ? QByteArray("LANG") : "LANG=" + lang);
        Output output;
        output.status =
            RunToEnd(QList<QByteArray>{QByteArray(CHIPLORE_CLI_TEST_LANGUAGE)} + args, setup);
        output.out = ReadAllOf(setup.outPath);
        output.err = ReadAllOf(setup.errPath);
        return output;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_files = QFile::encodeName(m_home.path()) + "/files";
        const QString files = QFile::decodeName(m_files);
        QVERIFY(QDir().mkpath(files));
        MakeNsfFile(files, QStringLiteral("a.nsf"), Titled("Alpha"));
        // Marked read-only by its owner: a save refuses it.
        const QString locked = MakeNsfFile(files, QStringLiteral("ro.nsf"), Titled("Locked"));
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0444) == 0);
        NsfFields none = Titled("None");
        none.songs = 0;
        MakeNsfFile(files, QStringLiteral("z.nsf"), none);
        QVERIFY(WriteFile(files + QStringLiteral("/tone.nsf"), ToneNsf({253})));
        QVERIFY(WriteFile(files + QStringLiteral("/short.nsf"), "NESM\x1a\x01"));
    }

    void linesForPeopleFollowTheLanguage_data()
    {
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QByteArray>("nothingToUndo");
        QTest::addColumn<QByteArray>("notTagged");
        QTest::newRow("German, translated")
            << QByteArray("de_DE.UTF-8")
            << QByteArray("chiplore-cli: es gibt keinen Stapel zum R\xc3\xbc"
                          "ckg\xc3\xa4ngigmachen\n")
            << QByteArray("chiplore-cli: ro.nsf: could not be tagged: Zugriff verweigert\n");
        QTest::newRow("French, no translation")
            << QByteArray("fr_FR.UTF-8") << QByteArray("chiplore-cli: there is no batch to undo\n")
            << QByteArray("chiplore-cli: ro.nsf: could not be tagged: permission denied\n");
        QTest::newRow("no language")
            << QByteArray() << QByteArray("chiplore-cli: there is no batch to undo\n")
            << QByteArray("chiplore-cli: ro.nsf: could not be tagged: permission denied\n");
    }

    // A line of the command line's own, and a write's reason from the core
    // inside one of its lines.
    void linesForPeopleFollowTheLanguage()
    {
        QFETCH(QByteArray, lang);
        QFETCH(QByteArray, nothingToUndo);
        QFETCH(QByteArray, notTagged);
        const Output undo = Run({"undo"}, lang);
        QCOMPARE(undo.status, 0);
        QCOMPARE(undo.err, nothingToUndo);
        const Output tag = Run({"tag", "--title", "New", "ro.nsf"}, lang);
        QCOMPARE(tag.status, 1);
        QCOMPARE(tag.err, notTagged);
    }

    // The player helper sends its reasons in English; the program says them
    // in the user's language, a reason within a reason too.
    void theHelpersReasonsFollowTheLanguage_data()
    {
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QByteArray>("noTrack");
        QTest::addColumn<QByteArray>("noTune");
        QTest::newRow("German, translated")
            << QByteArray("de_DE.UTF-8")
            << QByteArray("chiplore-cli: tone.nsf: could not be listened to: St\xc3\xbc"
                          "ck 9 fehlt (es hat 1)\n")
            << QByteArray("chiplore-cli: short.nsf: could not be listened to: keine Melodie, die "
                          "das Programm anh\xc3\xb6ren kann: keine NSF- oder NSFe-Datei\n");
        QTest::newRow("no language")
            << QByteArray()
            << QByteArray("chiplore-cli: tone.nsf: could not be listened to: it has no track 9 "
                          "(it has 1)\n")
            << QByteArray("chiplore-cli: short.nsf: could not be listened to: it is not a tune "
                          "the program can listen to: it is not an NSF or NSFe file\n");
    }

    void theHelpersReasonsFollowTheLanguage()
    {
        QFETCH(QByteArray, lang);
        QFETCH(QByteArray, noTrack);
        QFETCH(QByteArray, noTune);
        const Output track = Run({"lengths", "--track", "9", "tone.nsf"}, lang);
        QCOMPARE(track.status, 1);
        QCOMPARE(track.err, noTrack);
        const Output tune = Run({"lengths", "short.nsf"}, lang);
        QCOMPARE(tune.status, 1);
        QCOMPARE(tune.err, noTune);
    }

    // What scripts read is the same in German as without a language, byte
    // for byte; in a check line only the words after the code are German.
    void linesForScriptsStayAsTheyAre()
    {
        const QList<QList<QByteArray>> runs = {
            {"rename", "--dry-run", "--format", "%T.nsf", "a.nsf", "z.nsf"},
            {"info", "--json", "a.nsf"},
            {"check", "--json", "a.nsf"},
        };
        for (const QList<QByteArray>& args : runs) {
            const Output german = Run(args, "de_DE.UTF-8");
            const Output plain = Run(args, QByteArray());
            QVERIFY2(!plain.out.isEmpty(), args.first().constData());
            QCOMPARE(german.out, plain.out);
            QCOMPARE(german.status, plain.status);
        }
        QCOMPARE(Run({"rename", "--dry-run", "--format", "%T.nsf", "a.nsf"}, "de_DE.UTF-8").out,
                 QByteArray("rename\ta.nsf\tAlpha.nsf\n"));

        const Output check = Run({"check", "z.nsf"}, "de_DE.UTF-8");
        QCOMPARE(check.status, 1);
        QVERIFY2(check.out.contains("PROBLEM\tz.nsf\tsongs-zero\that keine St\xc3\xbc"
                                    "cke\n"),
                 check.out.constData());
        QVERIFY2(Run({"check", "z.nsf"}, QByteArray())
                     .out.contains("PROBLEM\tz.nsf\tsongs-zero\thas no songs\n"),
                 check.out.constData());
    }
};

QTEST_GUILESS_MAIN(TestCliTranslation)
#include "tst_clitranslation.moc"
