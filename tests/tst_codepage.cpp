/*
 * Checks that the header codec maps all 256 byte values to distinct characters and back, follows
 * Windows-1252 for the sampled bytes, and replaces a character it cannot encode with '?'.
 */
#include "common/codepage.h"

#include <QtTest>

using namespace chiplore;

class TestCodepage : public QObject {
    Q_OBJECT
private slots:
    void everyByteRoundTrips()
    {
        QSet<char16_t> seen;
        // The counter is an int because an unsigned char would wrap from 255 to 0 and never end
        // the loop.
        for (int b = 0; b < 256; ++b) {
            const QChar ch = HeaderByteToChar(static_cast<unsigned char>(b));
            QVERIFY2(!seen.contains(ch.unicode()), qPrintable(QString::number(b)));
            seen.insert(ch.unicode());
            unsigned char back = 0;
            QVERIFY(HeaderCharToByte(ch, back));
            // QCOMPARE needs both sides to have the same type, hence the cast.
            QCOMPARE(int(back), b);
        }
    }
    void windows1252Letters()
    {
        QCOMPARE(HeaderByteToChar(0x80), QChar(0x20AC));  // euro sign
        QCOMPARE(HeaderByteToChar(0x9F), QChar(0x0178));
        QCOMPARE(HeaderByteToChar(0x81), QChar(0x0081));  // unassigned: control character
        QCOMPARE(HeaderByteToChar(0xE9), QChar(0x00E9));
        QCOMPARE(HeaderByteToChar('A'), QChar('A'));
    }
    void unmappableCharacters()
    {
        QVERIFY(!IsHeaderEncodable(QStringLiteral("日本")));
        QVERIFY(IsHeaderEncodable(QStringLiteral("Café €")));
        // The substitute keeps the length: three characters in, three bytes out.
        QCOMPARE(EncodeHeaderText(QStringLiteral("a日b")), QByteArray("a?b"));
        QCOMPARE(EncodeHeaderText(QStringLiteral("€é")), QByteArray("\x80\xE9"));
    }
};

QTEST_APPLESS_MAIN(TestCodepage)
#include "tst_codepage.moc"
