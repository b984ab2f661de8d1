/*
 * Checks how text in many scripts is turned into plain ASCII and how the name builder uses the
 * result. A table of rows goes straight through ToPlainAscii; newNames then sets the AppSettings
 * switch and goes through BuildNewName, which also cleans up what the folding leaves; a last test
 * calls the conversion from four threads. The Japanese rows need KAKASI's dictionary, so its
 * presence is settled before any of them runs.
 */
#include "nsf/nsfheader.h"
#include "rename/asciiname.h"
#include "rename/newname.h"
#include "settings/appsettings.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace chiplore;

class TestAsciiName : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before the first test; a failure here keeps the others from running, so a
    // missing dictionary gives one clear message.
    void initTestCase()
    {
        if (!KakasiAvailable())
            QFAIL("KAKASI's dictionary (Debian kakasi-dic) is not installed");
    }

    void plainAscii_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ascii");
        QTest::newRow("ASCII as it is") << "Mega Man ^_^ 2"
                                        << "Mega Man ^_^ 2";
        QTest::newRow("accents") << "Café Crème"
                                 << "Cafe Creme";
        QTest::newRow("ligature") << "Æther"
                                  << "AEther";
        QTest::newRow("sharp s") << "Straße"
                                 << "Strasse";
        QTest::newRow("Polish and French") << "Łódź Œil"
                                           << "Lodz OEil";
        QTest::newRow("kanji and katakana") << "悪魔城ドラキュラ"
                                            << "Akumajou Dorakyura";
        // The long vowel marks are dropped, the whole katakana run stays one word, and the
        // full-width digit starts a new one.
        QTest::newRow("katakana, long vowels") << "スーパーマリオブラザーズ３"
                                               << "Supamarioburazazu 3";
        QTest::newRow("mixed with ASCII") << "ロックマン2 Dr.ワイリーの謎"
                                          << "Rokkuman 2 Dr. Wairi No Nazo";
        QTest::newRow("in brackets") << "(ドラキュラ)"
                                     << "(Dorakyura)";
        QTest::newRow("half-width kana") << "ｶﾀｶﾅ"
                                         << "Katakana";
        QTest::newRow("full-width letters") << "Ｄｒ．マリオ"
                                            << "Dr. Mario";
        QTest::newRow("Greek") << "Καλημέρα"
                               << "Kalemera";
        QTest::newRow("Cyrillic") << "Привет мир"
                                  << "Privet mir";
        // The blank before the sign stays: the conversion itself trims nothing.
        QTest::newRow("a sign without letters goes") << "Tune ♪"
                                                     << "Tune ";
    }
    void plainAscii()
    {
        QFETCH(QString, text);
        QFETCH(QString, ascii);
        QCOMPARE(ToPlainAscii(text), ascii);
    }

    // Through the name builder: the switch, and the cleanup after folding.
    void newNames()
    {
        AppSettings settings;
        settings.Format = QStringLiteral("%T%{' - 'artist}");
        NsfHeader header;
        header.Title = QStringLiteral("悪魔城ドラキュラ");
        // An ideographic blank beside a blank: two blanks once folded, one
        // in the name.
        header.Artist = QStringLiteral("Ｋｏｎａｍｉ\u3000 Ｋｕｋｅｉｈａ");
        // With the switch at its default nothing is folded, and both blanks stay.
        QCOMPARE(BuildNewName(header, settings),
                 QStringLiteral("悪魔城ドラキュラ - Ｋｏｎａｍｉ\u3000 Ｋｕｋｅｉｈａ.nsf"));
        settings.PlainAsciiNames = true;
        QCOMPARE(BuildNewName(header, settings),
                 QStringLiteral("Akumajou Dorakyura - Konami Kukeiha.nsf"));
        // A fraction slash folds to "/", which no name may hold.
        header.Title = QStringLiteral("1\u20442 Step");
        // With no artist, the quoted ' - ' of the format goes too, which leaves "12 Step" alone.
        header.Artist.clear();
        QCOMPARE(BuildNewName(header, settings), QStringLiteral("12 Step.nsf"));
        // The header's kind decides the extension, here .nsfe.
        header.Kind = FileKind::Nsfe;
        header.Title = QStringLiteral("Ωmega");
        QCOMPARE(BuildNewName(header, settings), QStringLiteral("Omega.nsfe"));
    }

    // The planner builds names on several threads at once; KAKASI keeps
    // global state, so its readings must not mix.
    void severalThreadsAtOnce()
    {
        const QString texts[2] = {QStringLiteral("悪魔城ドラキュラ"),
                                  QStringLiteral("ロックマン2 Dr.ワイリーの謎")};
        // Worked out on one thread before the others start, so they are compared with undisturbed
        // readings.
        const QString expected[2] = {ToPlainAscii(texts[0]), ToPlainAscii(texts[1])};
        std::atomic<int> wrong{0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back(QThread::create([&, t] {
                for (int i = 0; i < 300; ++i) {
                    // Threads with an even and an odd t take opposite texts in the same round, so
                    // both conversions overlap.
                    const int k = (i + t) % 2;
                    if (ToPlainAscii(texts[k]) != expected[k])
                        ++wrong;
                }
            }));
            threads.back()->start();
        }
        // The threads use texts, expected and wrong by reference, so all must end before these
        // leave scope.
        for (auto& thread : threads)
            thread->wait();
        QCOMPARE(wrong.load(), 0);
    }
};

QTEST_APPLESS_MAIN(TestAsciiName)
#include "tst_asciiname.moc"
