#include "common/compacttext.h"

#include <QtTest>

using namespace chiplore;

// The file list keeps its paths and previews in this form and finds listed
// paths by it, so it must give back every text exactly and tell any two
// different texts apart.
class TestCompactText : public QObject {
    Q_OBJECT

    static QList<QString> Samples()
    {
        return {
            QString(),
            QStringLiteral("/music/Lantern Harbour.nsf"),
            QStringLiteral("/music/Caf\u00e9 \u00ff.nsf"),        // Latin-1 above ASCII
            QStringLiteral("/music/Caf\u00c9 \u00ff.nsf"),        // differs only in letter case
            QStringLiteral("/music/\u0100.nsf"),                  // just past Latin-1
            QStringLiteral("/\u97f3\u697d/\u66f2.nsf"),           // CJK
            QStringLiteral("/music/\U0001F3B5.nsf"),              // a surrogate pair
            QString(QChar(0xD800)) + QStringLiteral("lone.nsf"),  // a lone surrogate
            QString(QChar(0)) + QStringLiteral("abc"),            // Latin-1, but begins with U+0000
            QString(QChar(0)),
            QStringLiteral("ab") + QChar(0) + QStringLiteral("c"),
            QStringLiteral("\u00ff\u00ff"),
            QString::fromLatin1("\xff\xfe", 2),
        };
    }

private slots:
    void givesTextBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        const QList<QString> samples = Samples();
        for (int i = 0; i < samples.size(); ++i)
            QTest::addRow("sample %d", i) << samples[i];
    }
    void givesTextBackExactly()
    {
        QFETCH(QString, text);
        const QString back = CompactText(text).toString();
        QCOMPARE(back.size(), text.size());
        QCOMPARE(back, text);
    }

    void equalExactlyWhenTextsAre()
    {
        const QList<QString> samples = Samples();
        for (const QString& a : samples) {
            for (const QString& b : samples) {
                const CompactText ca(a);
                const CompactText cb(b);
                QCOMPARE(ca == cb, a == b);
                QCOMPARE(ca != cb, a != b);
                if (a == b)
                    QCOMPARE(qHash(ca, 7), qHash(cb, 7));
            }
        }
        // A default one reads back as an empty text and equals one made
        // from an empty text.
        QCOMPARE(CompactText().toString(), QString());
        QVERIFY(CompactText() == CompactText(QString()));
    }

    void copiesOutliveTheTextTheyCameFrom()
    {
        // Copies share one block of bytes: each keeps the text when the
        // others go, assigned over, moved from or assigned to themselves.
        const QString wide = QStringLiteral("/\u97f3\u697d/\u66f2.nsf");
        const QString plain = QStringLiteral("/music/Lantern Harbour.nsf");
        CompactText kept;
        {
            const CompactText first(wide);
            CompactText second = first;
            kept = second;
            second = CompactText(plain);
            QCOMPARE(second.toString(), plain);
            QCOMPARE(first.toString(), wide);
        }
        QCOMPARE(kept.toString(), wide);
        const CompactText& self = kept;
        kept = self;
        QCOMPARE(kept.toString(), wide);
        CompactText moved = std::move(kept);
        QCOMPARE(moved.toString(), wide);
        QCOMPARE(kept.toString(), QString());  // NOLINT(bugprone-use-after-move)
        kept = moved;
        moved = CompactText();
        QCOMPARE(kept.toString(), wide);
        QVERIFY(kept == CompactText(wide));
        QVERIFY(kept != moved);
        QByteArray native;
        CompactText(plain).ToNativeBytes(native);
        QCOMPARE(native, plain.toUtf8());
        CompactText().ToNativeBytes(native);
        QVERIFY(native.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestCompactText)
#include "tst_compacttext.moc"
