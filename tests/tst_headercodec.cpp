// The header codec: which reading Automatic finds for real-looking titles of
// both kinds, each reading of a field, and writing with byte counting.

#include "common/codepage.h"
#include "common/headercodec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

using namespace chiplore;

// Checks the header codec from both sides: bytes are laid into a zero-padded field and decoded,
// and texts are encoded and compared byte for byte. The table-driven tests get their rows from a
// slot with the same name plus _data, and the helpers turn a row's text into the bytes a file
// would hold. No state passes from one test to the next. FieldEncoding is declared as a metatype
// here because it serves as a data column, while HeaderEncoding and HeaderTextError travel through
// the tables as int and are cast back.
Q_DECLARE_METATYPE(FieldEncoding)

namespace {

// The text's bytes as a file written in that encoding holds them.
QByteArray BytesIn(const QString& text, FieldEncoding encoding)
{
    // Windows1252 and Ascii both leave the switch and share the character loop below, so a row
    // written as either one goes through HeaderCharToByte.
    switch (encoding) {
    case FieldEncoding::Utf8: return text.toUtf8();
    case FieldEncoding::ShiftJis: {
        QStringEncoder encoder("Shift_JIS");
        // Assigning to a QByteArray is what runs the conversion, so hasError() has to be asked
        // after this line. A text that Shift-JIS lacks ends the whole program through qFatal,
        // since a wrong table row must not pass for a codec result.
        const QByteArray bytes = encoder(text);
        if (encoder.hasError())
            qFatal("no Shift-JIS bytes for a test text");
        return bytes;
    }
    case FieldEncoding::Windows1252:
    case FieldEncoding::Ascii: break;
    }
    QByteArray bytes;
    for (QChar ch : text) {
        unsigned char byte = 0;
        if (!HeaderCharToByte(ch, byte))
            qFatal("no Windows-1252 byte for a test text");
        bytes += char(byte);
    }
    return bytes;
}

// A 32-byte field holding the bytes, padded with zero bytes.
QByteArray Field(const QByteArray& bytes)
{
    // The last argument lets leftJustified cut as well as pad: 8 bytes get 24 zeros behind them,
    // while anything past 32 bytes is dropped. An input of exactly 32 bytes leaves no zero at the
    // end, which the rows about a field's last byte depend on.
    return bytes.leftJustified(HeaderCodec::FieldSize, '\0', true);
}

// One repeated character makes byte counts easy to work out: Kana(15) is 30 bytes in Shift-JIS,
// and Kana(10) is 30 bytes in UTF-8. With one ASCII letter in front, both come to 31.
QString Kana(int count)
{
    return QString(count, QChar(0x30AB));  // カ: two bytes in Shift-JIS, three in UTF-8
}

}  // namespace

// Qt Test runs the private slots as tests, and calls a slot ending in _data first to fill the
// table for its partner. Because this Q_OBJECT class lives in a .cpp file, the .moc include at the
// end is needed to link.
class TestHeaderCodec : public QObject {
    Q_OBJECT
private slots:
    void automaticReading_data();
    void automaticReading();
    void fixedReadings_data();
    void fixedReadings();
    void encodeCountsBytes_data();
    void encodeCountsBytes();
    void lossyWriteNeverCutsACharacter();
    void names();
};

// Titles, artists and copyright lines as collections hold them, with the
// encoding their bytes were written in and the reading Automatic must
// find. The Western ones marked "is Shift-JIS" are well-formed Shift-JIS
// bytes all the same.
void TestHeaderCodec::automaticReading_data()
{
    // Column names and types must match the QFETCH lines in automaticReading(), which look them up
    // by name at run time. A mismatch is not found by the compiler.
    QTest::addColumn<QString>("text");
    QTest::addColumn<FieldEncoding>("written");
    QTest::addColumn<FieldEncoding>("read");
    const auto sjis = FieldEncoding::ShiftJis;
    const auto western = FieldEncoding::Windows1252;
    const auto utf8 = FieldEncoding::Utf8;
    struct Row {
        // More than a label: automaticReading() looks at the end of the name, and "is Shift-JIS"
        // switches on an extra check. Renaming a row can therefore drop that check or add it.
        const char* name;
        const char* text;  // UTF-8
        FieldEncoding written;
        FieldEncoding read;
    };
    // A new row must fit the 32-byte field in its written encoding, or Field() cuts it and the
    // decoded text no longer matches. The row with the ellipsis comes close: fifteen two-byte
    // characters and one blank make 31 bytes. The ASCII row shows why written and read are
    // separate columns: its bytes are the same in these encodings, and Ascii is what must be
    // found.
    const Row rows[] = {
        // Japanese rips.
        {"katakana and Latin", "ドラゴンクエストIII", sjis, sjis},
        {"Roman numeral, kanji, ellipsis", "ドラゴンクエストⅢ そして伝説…", sjis, sjis},
        {"katakana and a digit", "スーパーマリオブラザーズ3", sjis, sjis},
        {"kanji and katakana", "悪魔城ドラキュラ", sjis, sjis},
        {"full-width exclamation", "がんばれゴエモン！からくり道中", sjis, sjis},
        {"Latin inside", "ロックマン2 Dr.ワイリーの謎", sjis, sjis},
        {"kanji and hiragana", "熱血硬派くにおくん", sjis, sjis},
        {"Latin letters before katakana", "SDガンダムワールド", sjis, sjis},
        {"Latin letter between kanji and kana", "機動戦士Zガンダム", sjis, sjis},
        {"Latin letters before kanji", "RPG人生ゲーム", sjis, sjis},
        {"kanji only", "魂斗羅", sjis, sjis},
        {"long title", "星のカービィ 夢の泉の物語", sjis, sjis},
        {"full-width Latin", "ＭＯＴＨＥＲ", sjis, sjis},
        {"half-width katakana", "ﾄﾞﾗｺﾞﾝｸｴｽﾄ", sjis, sjis},
        {"half-width after a blank", "DQ ｽｰﾊﾟｰﾏﾘｵ", sjis, sjis},
        {"artist in kanji", "植松伸夫", sjis, sjis},
        {"artist in hiragana", "すぎやまこういち", sjis, sjis},
        {"copyright with kanji", "1986 任天堂", sjis, sjis},
        {"kanji with letter bytes after Latin", "FC任天堂", sjis, sjis},
        {"copyright with katakana", "(C)1987 コナミ", sjis, sjis},
        {"group name", "KONAMI 矩形波倶楽部", sjis, sjis},
        {"kanji of the second level", "魍魎戦記MADARA", sjis, sjis},
        {"second-level kanji with a letter byte", "麒麟の翼", sjis, sjis},
        {"Greek letter", "ゼルダの伝説 Ω", sjis, sjis},
        {"Cyrillic letters", "テトリス ПРО", sjis, sjis},
        {"box drawing", "┌メニュー┐", sjis, sjis},
        // Western titles whose bytes are not Shift-JIS at all.
        {"ASCII", "Super Mario Bros. 3", western, FieldEncoding::Ascii},
        {"accent before a letter", "Pokémon", western, western},
        {"accent before a blank", "Café del Mar", western, western},
        {"umlauts", "Mötley Crüe", western, western},
        {"tilde", "Señor Jefe", western, western},
        {"accents at the end", "Déjà Vu", western, western},
        {"euro sign", "Price 10€", western, western},
        // Western titles whose bytes are Shift-JIS too.
        {"apostrophes is Shift-JIS", "Rock’n’Roll Racing", western, western},
        {"apostrophe is Shift-JIS", "Don’t Stop", western, western},
        {"possessive is Shift-JIS", "Mike Tyson’s Punch-Out!!", western, western},
        {"contraction is Shift-JIS", "Ghosts’n Goblins", western, western},
        {"en dash is Shift-JIS", "A–Z Quiz", western, western},
        {"capital accent between letters is Shift-JIS", "BJÖRK", western, western},
        {"capital accent at the end is Shift-JIS", "CAFÉ", western, western},
        {"starts with a capital accent is Shift-JIS", "Éric Chahi", western, western},
        {"starts with a ligature is Shift-JIS", "Æon Flux", western, western},
        {"starts with a caron is Shift-JIS", "Škoda Rally", western, western},
        {"umlaut capital first is Shift-JIS", "Über Alles", western, western},
        {"copyright sign is Shift-JIS", "© 1988 Nintendo", western, western},
        {"registered sign is Shift-JIS", "Nintendo®", western, western},
        {"degree sign is Shift-JIS", "Level 5°", western, western},
        {"bullet between letters is Shift-JIS", "Mega•Man", western, western},
        {"ligature inside a title is Shift-JIS", "Lodz Œil", western, western},
        {"small ligature inside a word is Shift-JIS", "Cœur de Lion", western, western},
        {"carons inside words is Shift-JIS", "Žižek Šašek", western, western},
        {"caron after a letter is Shift-JIS", "Lešek", western, western},
        // Newer files in UTF-8.
        {"UTF-8 Japanese", "ドラゴンクエスト", utf8, utf8},
        {"UTF-8 accent", "Pokémon", utf8, utf8},
        {"UTF-8 mixed", "Mötley Crüe — 東京", utf8, utf8},
    };
    for (const Row& row : rows)
        QTest::newRow(row.name) << QString::fromUtf8(row.text) << row.written << row.read;
}

void TestHeaderCodec::automaticReading()
{
    QFETCH(QString, text);
    QFETCH(FieldEncoding, written);
    QFETCH(FieldEncoding, read);
    const QByteArray field = Field(BytesIn(text, written));
    // The rows that say so are Western bytes that Shift-JIS reads without a
    // fault: only the look of the text tells them apart.
    if (QByteArray(QTest::currentDataTag()).endsWith("is Shift-JIS"))
        QVERIFY(!HeaderCodec::Decode(field.constData(), HeaderEncoding::ShiftJis)
                     .contains(QChar(QChar::ReplacementCharacter)));
    QCOMPARE(HeaderCodec::Detect(field.constData()), read);
    // Decode reports the reading it settled on through the pointer, and that has to agree with
    // what Detect said for the same bytes. For rows that expect something other than Ascii, the
    // start value also shows that Decode really set it.
    FieldEncoding used = FieldEncoding::Ascii;
    QCOMPARE(HeaderCodec::Decode(field.constData(), HeaderEncoding::Auto, &used), text);
    QCOMPARE(used, read);
}

void TestHeaderCodec::fixedReadings_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("reading");
    QTest::addColumn<QString>("text");
    // Four kana in eight bytes: 83 68, 83 89, 83 53, 83 93. Read one byte at a time as
    // Windows-1252, 0x83 is "ƒ" and the second bytes are "h", "‰", "S" and "“", which gives the
    // text of the first row.
    const QByteArray dq = BytesIn(QStringLiteral("ドラゴン"), FieldEncoding::ShiftJis);
    QTest::newRow("Shift-JIS as Western")
        << dq << int(HeaderEncoding::Windows1252) << QStringLiteral("ƒhƒ‰ƒSƒ“");
    QTest::newRow("Shift-JIS as Japanese")
        << dq << int(HeaderEncoding::ShiftJis) << QStringLiteral("ドラゴン");
    // The zero byte does not end the text here: more bytes follow it, so it reads as a blank. The
    // three blanks at the end and the zero padding behind them are dropped.
    QTest::newRow("zero byte inside, blanks at the end")
        << QByteArray(dq + '\0' + dq + "   ") << int(HeaderEncoding::ShiftJis)
        << QStringLiteral("ドラゴン ドラゴン");
    // 0xE9 is a lead byte in Shift-JIS, and the padding zero after it is no valid second byte. The
    // result is one replacement character, with the letters before it untouched.
    QTest::newRow("Western read as Japanese: bad bytes show")
        << QByteArray("Caf\xE9") << int(HeaderEncoding::ShiftJis) << QStringLiteral("Caf\uFFFD");
    // The two bytes have the form of a pair but stand for no character. They must give a single
    // U+FFFD; treating only 0x85 as bad would leave an "@" (0x40) behind it.
    QTest::newRow("unassigned pair")
        << QByteArray("A\x85\x40") << int(HeaderEncoding::ShiftJis) << QStringLiteral("A\uFFFD");
    // In UTF-8, 0xE9 announces two more bytes, and "!" is not one of them. Only the broken start
    // is replaced, and the "!" is still read as itself.
    QTest::newRow("Western read as UTF-8")
        << QByteArray("Caf\xE9!") << int(HeaderEncoding::Utf8) << QStringLiteral("Caf\uFFFD!");
    QTest::newRow("UTF-8") << QByteArray("Pok\xC3\xA9mon") << int(HeaderEncoding::Utf8)
                           << QStringLiteral("Pokémon");
    // A field filled to its last byte, the last character cut by its end:
    // the part is left out, the rest reads.
    QTest::newRow("Shift-JIS cut by the field's end")
        << QByteArray("A" + BytesIn(Kana(16), FieldEncoding::ShiftJis).left(31))
        << int(HeaderEncoding::ShiftJis) << QString(QLatin1Char('A') + Kana(15));
    QTest::newRow("UTF-8 cut by the field's end")
        << QByteArray("ab" + Kana(10).toUtf8() + "\xE3\x82") << int(HeaderEncoding::Utf8)
        << QString(QLatin1String("ab") + Kana(10));
    // The same bytes with the choice left to Automatic. The lone lead byte at the field's end must
    // not count against Shift-JIS, though such a byte elsewhere is a fault.
    QTest::newRow("Automatic, Shift-JIS cut")
        << QByteArray("A" + BytesIn(Kana(16), FieldEncoding::ShiftJis).left(31))
        << int(HeaderEncoding::Auto) << QString(QLatin1Char('A') + Kana(15));
    QTest::newRow("Automatic, UTF-8 cut")
        << QByteArray("ab" + Kana(10).toUtf8() + "\xE3\x82") << int(HeaderEncoding::Auto)
        << QString(QLatin1String("ab") + Kana(10));
    // 5 letters, 26 blanks and one lead byte make 32. The cut byte has to go before the blanks at
    // the end are trimmed; in the other order the blanks would not be at the end yet and would
    // stay in the text.
    QTest::newRow("blanks before a cut character")
        << QByteArray("Title" + QByteArray(26, ' ') + "\x83") << int(HeaderEncoding::ShiftJis)
        << QStringLiteral("Title");
    // A lead byte before the terminator is no cut: it is a bad byte.
    QTest::newRow("lead byte before the end")
        << QByteArray(BytesIn(Kana(3), FieldEncoding::ShiftJis) + "\x83")
        << int(HeaderEncoding::ShiftJis) << QString(Kana(3) + QChar(0xFFFD));
}

void TestHeaderCodec::fixedReadings()
{
    QFETCH(QByteArray, field);
    QFETCH(int, reading);
    QFETCH(QString, text);
    // The field is a temporary, but it lives until the full expression ends, so the pointer from
    // constData() holds for the whole Decode call.
    QCOMPARE(HeaderCodec::Decode(Field(field).constData(), HeaderEncoding(reading)), text);
}

void TestHeaderCodec::encodeCountsBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<FieldEncoding>("encoding");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("bytes");
    const auto none = int(HeaderTextError::None);
    const auto noByte = int(HeaderTextError::NoByte);
    const auto tooLong = int(HeaderTextError::TooLong);
    const auto sjis = FieldEncoding::ShiftJis;
    const auto utf8 = FieldEncoding::Utf8;
    const auto western = FieldEncoding::Windows1252;
    // The bytes column matters only in rows that expect None. Rows that expect an error leave it
    // empty, and encodeCountsBytes() returns before comparing it.
    QTest::newRow("Shift-JIS") << QStringLiteral("ドラゴン") << sjis << none
                               << QByteArray("\x83\x68\x83\x89\x83\x53\x83\x93");
    QTest::newRow("Shift-JIS half-width")
        << QStringLiteral("ﾄﾞ") << sjis << none << QByteArray("\xC4\xDE");
    // The rows come in pairs around the limit of 31 bytes: 1 + 15 × 2 = 31 fits, 16 × 2 = 32 does
    // not. The UTF-8 pair does the same with 1 + 10 × 3 = 31 and 11 × 3 = 33. Counting characters
    // instead of bytes would let both long texts through.
    QTest::newRow("Shift-JIS 31 bytes") << QString(QLatin1Char('A') + Kana(15)) << sjis << none
                                        << QByteArray("A" + BytesIn(Kana(15), sjis));
    QTest::newRow("Shift-JIS 32 bytes") << Kana(16) << sjis << tooLong << QByteArray();
    QTest::newRow("Shift-JIS euro sign") << QStringLiteral("10€") << sjis << noByte << QByteArray();
    QTest::newRow("Shift-JIS accent") << QStringLiteral("Café") << sjis << noByte << QByteArray();
    QTest::newRow("UTF-8 31 bytes") << QString(QLatin1Char('a') + Kana(10)) << utf8 << none
                                    << QByteArray("a" + Kana(10).toUtf8());
    QTest::newRow("UTF-8 33 bytes") << Kana(11) << utf8 << tooLong << QByteArray();
    // This character takes two UTF-16 units in the QString but is one character of four bytes.
    // Encoding the units one by one would find two surrogates, and the next row shows that a
    // surrogate alone is refused.
    QTest::newRow("UTF-8 beyond the first plane")
        << QStringLiteral("🎮") << utf8 << none << QByteArray("\xF0\x9F\x8E\xAE");
    QTest::newRow("UTF-8 lone surrogate")
        << QString(QChar(0xD800)) << utf8 << noByte << QByteArray();
    // A zero is refused even though UTF-8 has a byte for it, because zero bytes are the field's
    // padding and would not read back as the same text.
    QTest::newRow("zero character") << QString(QChar(0)) << utf8 << noByte << QByteArray();
    QTest::newRow("Western") << QStringLiteral("Café €") << western << none
                             << QByteArray("Caf\xE9 \x80");
    QTest::newRow("Western kana") << QStringLiteral("ドラ") << western << noByte << QByteArray();
    QTest::newRow("Western 32 characters")
        << QString(32, QLatin1Char('x')) << western << tooLong << QByteArray();
}

void TestHeaderCodec::encodeCountsBytes()
{
    QFETCH(QString, text);
    QFETCH(FieldEncoding, encoding);
    QFETCH(int, error);
    QFETCH(QByteArray, bytes);
    // A value that no row expects, so the check below can tell that a failed Encode leaves its
    // output alone.
    QByteArray out = "untouched";
    // The limit is one less than the field size, so at least one zero byte remains after the text.
    QCOMPARE(int(HeaderCodec::Encode(text, encoding, 31, out)), error);
    if (error != int(HeaderTextError::None)) {
        QCOMPARE(out, QByteArray("untouched"));
        return;
    }
    QCOMPARE(out, bytes);
    // What is written reads back as the text.
    QCOMPARE(HeaderCodec::Decode(Field(out).constData(), ReadingOf(encoding)), text);
}

void TestHeaderCodec::lossyWriteNeverCutsACharacter()
{
    // "A" and sixteen kana are 33 bytes: the writer stops after the
    // fifteenth kana, at 31 bytes, rather than writing half of the next.
    const QString text = QLatin1Char('A') + Kana(16);
    // The limit here is the full 32 bytes, yet 31 come back: one byte is left over and a kana
    // needs two.
    const QByteArray sjis = HeaderCodec::EncodeLossy(text, FieldEncoding::ShiftJis, 32);
    QCOMPARE(sjis, QByteArray("A" + BytesIn(Kana(15), FieldEncoding::ShiftJis)));
    // Fit applies the same rule but returns text instead of bytes. For one limit the result
    // depends on the encoding: after the "A", 30 bytes hold fifteen kana in Shift-JIS but only ten
    // in UTF-8.
    QCOMPARE(HeaderCodec::Fit(text, FieldEncoding::ShiftJis, 31), QLatin1Char('A') + Kana(15));
    QCOMPARE(HeaderCodec::Fit(text, FieldEncoding::Utf8, 31), QLatin1Char('A') + Kana(10));
    // A character the encoding lacks becomes one "?" and writing goes on, where Encode would
    // report NoByte for the euro sign and write nothing.
    QCOMPARE(HeaderCodec::EncodeLossy(QStringLiteral("a€b"), FieldEncoding::ShiftJis, 32),
             QByteArray("a?b"));
    const QString emoji = QStringLiteral("a🎮");
    // "a" and the four-byte character need 5 bytes, one over the limit, so the character goes as a
    // whole. Fit must likewise drop both of its UTF-16 units, or a lone surrogate would stay in
    // the text.
    QCOMPARE(HeaderCodec::EncodeLossy(emoji, FieldEncoding::Utf8, 4), QByteArray("a"));
    QCOMPARE(HeaderCodec::Fit(emoji, FieldEncoding::Utf8, 4), QStringLiteral("a"));
}

void TestHeaderCodec::names()
{
    for (HeaderEncoding e : {HeaderEncoding::Windows1252, HeaderEncoding::ShiftJis,
                             HeaderEncoding::Utf8, HeaderEncoding::Auto}) {
        HeaderEncoding back = HeaderEncoding::Windows1252;
        // A name that is written must be found again by the lookup, or a stored setting would not
        // survive being saved and loaded.
        QVERIFY(HeaderEncodingFromName(HeaderEncodingName(e), back));
        QCOMPARE(back, e);
    }
    HeaderEncoding back = HeaderEncoding::Auto;
    // The lookup ignores case and the blanks around a name. Starting from Auto shows that the
    // value really changes.
    QVERIFY(HeaderEncodingFromName(u" Shift-JIS ", back));
    QCOMPARE(back, HeaderEncoding::ShiftJis);
    // Names that are not known, the empty one included, return false and leave the variable as it
    // was, so a caller can put its default there first.
    QVERIFY(!HeaderEncodingFromName(u"latin-1", back));
    QVERIFY(!HeaderEncodingFromName(u"", back));
    QCOMPARE(back, HeaderEncoding::ShiftJis);
}

// No application object is created: the codec calls here need neither an event loop nor
// application paths.
QTEST_APPLESS_MAIN(TestHeaderCodec)
#include "tst_headercodec.moc"
