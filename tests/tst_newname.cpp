/*
 * Checks whole file names built from one-letter codes, and the helpers that add an ending or a
 * number to a name. The long table drives BuildNewName with a format, a title and chip bits. Its
 * rows pin the order of the work: codes are filled in, runs of blanks shrink to one, and then
 * characters not allowed in names are dropped. NumberedName and DuplicateNumber are tested as a
 * pair, one writing a number that the other reads back.
 */
#include "nsf/nsfheader.h"
#include "rename/newname.h"
#include "settings/appsettings.h"

#include <QtTest>

using namespace chiplore;

namespace {

NsfHeader MegaTune()
{
    NsfHeader header;
    header.Title = QStringLiteral("Mega Tune");
    // The marker for an unknown value, which %A replaces with the settings' text.
    header.Artist = QStringLiteral("<?>");
    // More than the bare marker, so %C doesn't use the replacement text. Its <, ? and > are
    // dropped as characters, leaving "1990 " with the blank.
    header.Copyright = QStringLiteral("1990 <?>");
    header.Songs = 12;
    header.ExtraChips = 5;
    return header;
}

}  // namespace

class TestNewName : public QObject {
    Q_OBJECT
private slots:
    // Columns: the format, changes to the header, the expected name.
    void buildNewName_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("title");  // "-" keeps the default title
        QTest::addColumn<int>("chips");      // -1 keeps the default chips
        QTest::addColumn<QString>("result");

        const QString keep = QStringLiteral("-");
        QTest::newRow("default format")
            << "%T %F.nsf" << keep << -1 << "Mega Tune - (Konami VRCVI)- (FDS Sound).nsf";
        QTest::newRow("no chips, blank stays") << "%T %F.nsf" << keep << 0 << "Mega Tune .nsf";
        QTest::newRow("lower-case codes, unknown artist")
            << "%a - %t (%S)" << keep << -1 << "Unknown Artist - Mega Tune (12).nsf";
        // Filling in gives "Mega Tune: 1990 <?>%". The colon and the marker's three characters go,
        // while the blank before the marker and the last percent stay.
        QTest::newRow("colon, no marker, final percent")
            << "%T: %C%" << keep << -1 << "Mega Tune 1990 %.nsf";
        QTest::newRow("unknown code") << "%T  %X" << keep << -1 << "Mega Tune %X.nsf";
        QTest::newRow("collapse before removal") << "%T"
                                                 << "What?  Now" << -1 << "What Now.nsf";
        // The title has no run of blanks at the time they are collapsed. Dropping the ? afterwards
        // brings two together, and they stay.
        QTest::newRow("removal leaves two blanks") << "%T"
                                                   << "A ? B" << -1 << "A  B.nsf";
        QTest::newRow("question mark title, double percent") << "%T %%"
                                                             << "?" << -1 << "Unknown Title %%.nsf";
        QTest::newRow("upper-case extension kept") << "%T.NSF" << keep << -1 << "Mega Tune.NSF";
        QTest::newRow("only upper chip bits") << "%F" << keep << 192 << ".nsf";
        QTest::newRow("empty format") << "" << keep << -1 << ".nsf";
        QTest::newRow("format without codes") << "Tune" << keep << -1 << "Tune.nsf";
        QTest::newRow("marker title") << "%T"
                                      << "<?>" << -1 << "Unknown Title.nsf";
        // A marker inside longer text doesn't make the title unknown. It is cleaned like other
        // text, which leaves the blank in front.
        QTest::newRow("marker among other text") << "%T"
                                                 << "<?> Remix" << -1 << " Remix.nsf";
        QTest::newRow("empty title inserts nothing") << "[%T]"
                                                     << "" << -1 << "[].nsf";
        QTest::newRow("unknown digit code") << "%1x" << keep << -1 << "%1x.nsf";
        // The two percents are copied as a pair. Copying just the first would leave %T to be read
        // as the title.
        QTest::newRow("code letter not reread") << "%%T" << keep << -1 << "%%T.nsf";
        // The ending has to be the last four characters, so the blank after it makes the name
        // count as having none.
        QTest::newRow("trailing blank after extension") << "a.nsf " << keep << -1 << "a.nsf .nsf";
        QTest::newRow("mixed-case extension") << "x.Nsf" << keep << -1 << "x.Nsf";
        QTest::newRow("three characters") << "nsf" << keep << -1 << "nsf.nsf";
        // Format and title together put four blanks on each side of the a; collapsing after the
        // title is filled in leaves one.
        QTest::newRow("blank runs across the join") << "  %T  "
                                                    << "  a  " << -1 << " a .nsf";
        QTest::newRow("tabs are removed, not blanks") << "a\t\tb" << keep << -1 << "ab.nsf";
        QTest::newRow("newline and escape sequence")
            << "%T %F.nsf"
            << "Line1\nLine2\x1b[31m" << 0 << "Line1Line2[31m .nsf";
        // Covers 01 to 1F and 7F. The b is a separate literal because it is a hex digit and would
        // otherwise be read as part of \x7f.
        QTest::newRow("every control character")
            << "%T"
            << QString::fromLatin1(
                   "a\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                   "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f"
                   "b")
            << -1 << "ab.nsf";
        // Built from pieces, since a string literal converted whole would end at the NUL.
        QTest::newRow("NUL") << "%T" << QString(QLatin1String("a")) + QChar(0) + QLatin1String("b")
                             << -1 << "ab.nsf";
        QTest::newRow("removed control leaves two blanks") << "%T"
                                                           << "A \x01 B" << -1 << "A  B.nsf";
        QTest::newRow("C1 characters and no-break space are kept")
            << "%T"
            << "a \u0080\u00A0b" << -1 << "a \u0080\u00A0b.nsf";
        QTest::newRow("all chips") << "%F" << keep << 63
                                   << "- (Konami VRCVI)- (Konami VRCVII)- (FDS Sound)- (MMC5 "
                                      "Audio)- (Namco 106)- (Sunsoft FME-07).nsf";
        // U+017F equals s under Unicode case folding. It must not match here, so .nsf is added.
        QTest::newRow("long s is not an extension")
            << "a.n\u017Ff" << keep << -1 << "a.n\u017Ff.nsf";
    }
    void buildNewName()
    {
        QFETCH(QString, format);
        QFETCH(QString, title);
        QFETCH(int, chips);
        QFETCH(QString, result);
        AppSettings settings;
        settings.Format = format;
        NsfHeader header = MegaTune();
        if (title != QLatin1String("-"))
            header.Title = title;
        // Zero is a real value, a header without chips, so the marker for "unchanged" is negative.
        if (chips >= 0)
            header.ExtraChips = qint16(chips);
        QCOMPARE(BuildNewName(header, settings), result);
    }

    // The extension a typed name gets, as the confirmation box adds it.
    void withExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("nsfe");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nsf bare") << "Song" << false << "Song.nsf";
        QTest::newRow("nsf kept") << "Song.NSF" << false << "Song.NSF";
        QTest::newRow("nsf empty") << "" << false << ".nsf";
        QTest::newRow("nsfe bare") << "Song" << true << "Song.nsfe";
        // An .nsf ending gains one letter instead of being followed by .nsfe. In the next row the
        // added letter follows the case, so .NSF becomes .NSFE.
        QTest::newRow("nsfe from nsf") << "Song.nsf" << true << "Song.nsfe";
        QTest::newRow("nsfe capitals") << "Song.NSF" << true << "Song.NSFE";
        QTest::newRow("nsfe kept") << "Song.nsfe" << true << "Song.nsfe";
        QTest::newRow("nsfe empty") << "" << true << ".nsfe";
        // An ending such as .mp3 is kept as part of the name.
        QTest::newRow("nsfe other") << "Song.mp3" << true << "Song.mp3.nsfe";
    }
    void withExtension()
    {
        QFETCH(QString, name);
        QFETCH(bool, nsfe);
        QFETCH(QString, expected);
        QCOMPARE(WithExtension(name, nsfe ? FileKind::Nsfe : FileKind::Nsf), expected);
    }

    void songCounts_data()
    {
        QTest::addColumn<int>("songs");
        QTest::addColumn<QString>("result");
        QTest::newRow("0") << 0 << "0.nsf";
        QTest::newRow("7") << 7 << "7.nsf";
        QTest::newRow("255") << 255 << "255.nsf";
    }
    void songCounts()
    {
        QFETCH(int, songs);
        QFETCH(QString, result);
        AppSettings settings;
        settings.Format = QStringLiteral("%S");
        NsfHeader header = MegaTune();
        header.Songs = qint16(songs);
        QCOMPARE(BuildNewName(header, settings), result);
    }

    void replacementTextsAreCleanedToo()
    {
        AppSettings settings;
        settings.Format = QStringLiteral("%F %A %C");
        // The codes insert the settings' texts before cleaning, so a/b loses its slash, who? its
        // question mark and c:d its colon.
        settings.Vrc6Text = QStringLiteral("a/b");
        settings.UnknownArtist = QStringLiteral("who?");
        settings.UnknownCopyright = QStringLiteral("c:d");
        NsfHeader header = MegaTune();
        header.ExtraChips = ChipVrc6;
        header.Copyright = QStringLiteral("?");
        QCOMPARE(BuildNewName(header, settings), QStringLiteral("ab who cd.nsf"));
        settings.Vrc6Text = QStringLiteral("x\ny\r");
        // The escape character alone is a control; the [0m after it is ordinary text and stays.
        settings.UnknownArtist = QStringLiteral("\x1b[0m");
        QCOMPARE(BuildNewName(header, settings), QStringLiteral("xy [0m cd.nsf"));
    }

    // The number goes before the ending, and reads back from the name.
    void numberedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("numbered");
        QTest::newRow("nsf") << "Song.nsf" << 2 << "Song (2).nsf";
        QTest::newRow("capitals") << "Song.NSF" << 3 << "Song (3).NSF";
        QTest::newRow("nsfe") << "Song.nsfe" << 2 << "Song (2).nsfe";
        QTest::newRow("no ending") << "Song" << 12 << "Song (12)";
        // Nothing stands before the ending, so the name starts with the blank that precedes the
        // number.
        QTest::newRow("only the ending") << ".nsf" << 2 << " (2).nsf";
        // An existing number isn't counted up; a second one is added. Compared with "Song
        // (2).nsf", the result still reads back as 2.
        QTest::newRow("numbered again") << "Song (2).nsf" << 2 << "Song (2) (2).nsf";
    }
    void numberedNames()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(QString, numbered);
        QCOMPARE(NumberedName(name, number), numbered);
        // The UTF-8 form must give the same name as the QString form, and DuplicateNumber must
        // recover the number from it.
        QCOMPARE(NumberedName(name.toUtf8(), number), numbered.toUtf8());
        QCOMPARE(DuplicateNumber(name.toUtf8(), numbered.toUtf8()), number);
    }
    void notNumbered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("other");
        QTest::newRow("same") << "Song.nsf"
                              << "Song.nsf";
        // A 1 isn't accepted as a duplicate's number, although 2 is. The result 0 means no number
        // was found.
        QTest::newRow("one") << "Song.nsf"
                             << "Song (1).nsf";
        // NumberedName writes 2 without a leading zero, so 02 can't be one of its numbers.
        QTest::newRow("leading zero") << "Song.nsf"
                                      << "Song (02).nsf";
        QTest::newRow("no blank") << "Song.nsf"
                                  << "Song(2).nsf";
        QTest::newRow("letters") << "Song.nsf"
                                 << "Song (x).nsf";
        QTest::newRow("other stem") << "Song.nsf"
                                    << "Tune (2).nsf";
        // The number doesn't fit in a 32-bit int; it has to give 0, not a wrapped value.
        QTest::newRow("too large") << "Song.nsf"
                                   << "Song (99999999999).nsf";
    }
    void notNumbered()
    {
        QFETCH(QString, name);
        QFETCH(QString, other);
        QCOMPARE(DuplicateNumber(name.toUtf8(), other.toUtf8()), 0);
    }

    void chipTextInBitOrder()
    {
        AppSettings settings;
        NsfHeader header;
        // FDS is written first here, but the texts follow the bits from the lowest up, so VRC6
        // leads.
        header.ExtraChips = ChipFds | ChipVrc6;
        QCOMPARE(ChipText(header, settings), QStringLiteral("- (Konami VRCVI)- (FDS Sound)"));
        header.ExtraChips = 0xC0;
        QCOMPARE(ChipText(header, settings), QString());
    }
};

QTEST_APPLESS_MAIN(TestNewName)
#include "tst_newname.moc"
