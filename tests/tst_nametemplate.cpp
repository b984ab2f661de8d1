/*
 * Checks how a format with %{...} fields becomes a file name, and the helpers that supply some of
 * the values. Most tests put a format in an AppSettings, adjust a copy of one sample header and
 * compare what BuildNewName returns. Data-driven tests come in pairs: Qt Test runs the slot ending
 * in _data first, then calls its partner once for each row. The last test drives NameTemplate
 * directly, parsing with a check for known names and then expanding with a callback for the
 * values.
 */
#include "nsf/nsfheader.h"
#include "rename/nametemplate.h"
#include "rename/newname.h"
#include "settings/appsettings.h"

#include <QtTest>

using namespace chiplore;

namespace {

// Returned by value, so a test can change its copy without touching another test's. Ripper is left
// unset, which ripper() relies on.
NsfHeader Akumajou()
{
    NsfHeader header;
    header.FilePath = QByteArrayLiteral("/music/Konami/akumajou.nsf");
    header.Title = QStringLiteral("Akumajou Densetsu");
    header.Artist = QStringLiteral("Konami Kukeiha Club");
    header.Copyright = QStringLiteral("(C)1990 Konami");
    // A single digit, so that padding shows: a width of 2 gives 05.
    header.Songs = 5;
    header.ExtraChips = ChipVrc6 | ChipFds;
    return header;
}

}  // namespace

class TestNameTemplate : public QObject {
    Q_OBJECT
private slots:
    // Columns: the format, the artist and copyright ("-" keeps the
    // fixture's), the expected name.
    void fields_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("copyright");
        QTest::addColumn<QString>("result");
        // Empty text can't mean "unchanged", because a row below sets the artist to empty on
        // purpose.
        const QString keep = QStringLiteral("-");

        QTest::newRow("title and artist") << "%{title} (%{artist})" << keep << keep
                                          << "Akumajou Densetsu (Konami Kukeiha Club).nsf";
        QTest::newRow("names match in any case")
            << "%{Title}" << keep << keep << "Akumajou Densetsu.nsf";
        QTest::newRow("year and company")
            << "%{year} %{company}" << keep << keep << "1990 Konami.nsf";
        QTest::newRow("chip names")
            << "%{title} [%{chips}]" << keep << keep << "Akumajou Densetsu [VRC6+FDS].nsf";
        QTest::newRow("songs padded") << "%{songs.2}" << keep << keep << "05.nsf";
        QTest::newRow("padding shorter than the text") << "%{songs.1}" << keep << "-"
                                                       << "5.nsf";
        // 98 zeros and the digit 5 make 99 characters, the widest padding accepted; the next row
        // goes one past it and gets the whole field copied as text.
        QTest::newRow("padding of 99")
            << "%{songs.99}" << keep << keep << QString(98, QLatin1Char('0')) + "5.nsf";
        QTest::newRow("padding of 100 is no field")
            << "%{songs.100}" << keep << keep << "%{songs.100}.nsf";
        QTest::newRow("padding of 0 is no field")
            << "%{songs.0}" << keep << keep << "%{songs.0}.nsf";
        QTest::newRow("padding leaves words alone")
            << "%{title.3}" << keep << keep << "Akumajou Densetsu.nsf";
        QTest::newRow("kind and folder")
            << "%{folder} - %{kind}" << keep << keep << "Konami - nsf.nsf";
        QTest::newRow("upper") << "%{title.upper}" << keep << keep << "AKUMAJOU DENSETSU.nsf";
        QTest::newRow("lower") << "%{artist.lower}" << keep << keep << "konami kukeiha club.nsf";
        // A letter is raised at the start and after a blank or hyphen, but not after an
        // apostrophe: o'neil-band becomes O'neil-Band. Capitals already there, as in HAMMER,
        // aren't lowered.
        QTest::newRow("title case keeps the other letters")
            << "%{artist.title}"
            << "mc HAMMER's o'neil-band" << keep << "Mc HAMMER's O'neil-Band.nsf";
        QTest::newRow("modifiers together") << "%{songs.upper.3}" << keep << keep << "005.nsf";
        // The quoted pieces depend on the field between them: they appear when it has text and
        // vanish with it. The next three rows make the artist unknown or empty and expect neither
        // bracket.
        QTest::newRow("conditional, known") << "%{title}%{' ('artist')'}" << keep << keep
                                            << "Akumajou Densetsu (Konami Kukeiha Club).nsf";
        QTest::newRow("conditional, unknown marker") << "%{title}%{' ('artist')'}"
                                                     << "<?>" << keep << "Akumajou Densetsu.nsf";
        QTest::newRow("conditional, question mark") << "%{title}%{' ('artist')'}"
                                                    << "?" << keep << "Akumajou Densetsu.nsf";
        QTest::newRow("conditional, empty") << "%{title}%{' ('artist')'}"
                                            << "" << keep << "Akumajou Densetsu.nsf";
        // Blanks outside the quotes are skipped and those inside are kept. The name then begins
        // with a blank, which isn't trimmed.
        QTest::newRow("conditional with modifiers and blanks")
            << "%{ ' - ' artist.upper ' !' }" << keep << keep << " - KONAMI KUKEIHA CLUB !.nsf";
        // Inside quotes a doubled quote stands for one, so '''' is an opening quote, one literal
        // quote and a closing quote.
        QTest::newRow("quote inside quotes")
            << "%{'''' artist ''''}" << keep << keep << "'Konami Kukeiha Club'.nsf";
        // The search for the closing brace has to respect quotes; stopping at the first } would
        // cut the field off inside '}'.
        QTest::newRow("brace inside quotes") << "%{'{'songs'}'}" << keep << keep << "{5}.nsf";
        QTest::newRow("unknown field copied")
            << "%{foo} %T" << keep << keep << "%{foo} Akumajou Densetsu.nsf";
        QTest::newRow("open brace copied, codes after it read")
            << "%T %{title" << keep << keep << "Akumajou Densetsu %{title.nsf";
        QTest::newRow("bad modifier") << "%{title.bold}" << keep << keep << "%{title.bold}.nsf";
        QTest::newRow("unclosed quote") << "%{'x title}" << keep << keep << "%{'x title}.nsf";
        QTest::newRow("empty braces") << "%{}" << keep << keep << "%{}.nsf";
        // %A turns the marker into the settings' text while %{artist} gives nothing. The two bars
        // are dropped as characters not allowed in names.
        QTest::newRow("unknown artist is empty, the code's text is not")
            << "%A|%{artist}|"
            << "<?>" << keep << "Unknown Artist.nsf";
        QTest::newRow("codes mixed in") << "%t %{year} %F" << keep << keep
                                        << "Akumajou Densetsu 1990 - (Konami VRCVI)- (FDS "
                                           "Sound).nsf";
        QTest::newRow("removed characters inside a field")
            << "%{artist}"
            << "AC/DC: \"Live?\"" << keep << "ACDC Live.nsf";
        QTest::newRow("removed characters in conditional text")
            << "%{'<'artist'>'}" << keep << keep << "Konami Kukeiha Club.nsf";
        // Filling in the field puts two blanks on each side of the x. Each run shrinks to one
        // because collapsing comes after the fields are expanded.
        QTest::newRow("blanks collapse across a field") << "a %{' 'artist' '} b"
                                                        << "x" << keep << "a x b.nsf";
        QTest::newRow("no year in the copyright") << "%{year}|%{company}" << keep << "Konami"
                                                  << "Konami.nsf";
        QTest::newRow("unknown copyright") << "[%{year}%{company}]" << keep << "<?>"
                                           << "[].nsf";
        QTest::newRow("percent at the end")
            << "%{title}%" << keep << keep << "Akumajou Densetsu%.nsf";
    }
    void fields()
    {
        QFETCH(QString, format);
        QFETCH(QString, artist);
        QFETCH(QString, copyright);
        QFETCH(QString, result);
        AppSettings settings;
        settings.Format = format;
        NsfHeader header = Akumajou();
        if (artist != QLatin1String("-"))
            header.Artist = artist;
        if (copyright != QLatin1String("-"))
            header.Copyright = copyright;
        QCOMPARE(BuildNewName(header, settings), result);
    }

    // The kinds, and an NSFe file's extension after a field.
    void kinds()
    {
        AppSettings settings;
        settings.Format = QStringLiteral("%{kind}");
        NsfHeader header = Akumajou();
        // An NSF2 file keeps the .nsf ending although its kind reads nsf2; the NSFe kind below
        // changes both.
        header.Kind = FileKind::Nsf2;
        QCOMPARE(BuildNewName(header, settings), QStringLiteral("nsf2.nsf"));
        header.Kind = FileKind::Nsfe;
        QCOMPARE(BuildNewName(header, settings), QStringLiteral("nsfe.nsfe"));
    }

    // A folder named in Shift-JIS by an old archive reads as the header's
    // texts are read.
    void folderNotUtf8()
    {
        AppSettings settings;
        settings.Format = QStringLiteral("%{folder} - %{title}");
        NsfHeader header = Akumajou();
        // Each katakana letter takes two bytes, 83 52 being the first. Read as Windows-1252, the
        // same pair becomes two characters, U+0192 and R.
        header.FilePath = QByteArrayLiteral("/music/\x83\x52\x83\x69\x83\x7E/a.nsf");
        header.Reading = HeaderEncoding::ShiftJis;
        QCOMPARE(BuildNewName(header, settings),
                 QStringLiteral("\u30B3\u30CA\u30DF - Akumajou Densetsu.nsf"));
        header.Reading = HeaderEncoding::Windows1252;
        QCOMPARE(BuildNewName(header, settings),
                 QStringLiteral("\u0192R\u0192i\u0192~ - Akumajou Densetsu.nsf"));
    }

    void ripper()
    {
        AppSettings settings;
        settings.Format = QStringLiteral("%{title}%{' by 'ripper}");
        NsfHeader header = Akumajou();
        QCOMPARE(BuildNewName(header, settings), QStringLiteral("Akumajou Densetsu.nsf"));
        header.Ripper = QStringLiteral("Kev");
        QCOMPARE(BuildNewName(header, settings), QStringLiteral("Akumajou Densetsu by Kev.nsf"));
    }

    // The last format is kept parsed per thread; a change of format must
    // not reuse it.
    void formatChangeBetweenCalls()
    {
        AppSettings settings;
        const NsfHeader header = Akumajou();
        settings.Format = QStringLiteral("%{songs.2}");
        QCOMPARE(BuildNewName(header, settings), QStringLiteral("05.nsf"));
        // Just the width changes. Reusing the parsed %{songs.2} would give 05 again instead of
        // 005.
        settings.Format = QStringLiteral("%{songs.3}");
        QCOMPARE(BuildNewName(header, settings), QStringLiteral("005.nsf"));
    }

    void unknownFields()
    {
        QCOMPARE(UnknownNameFields(QStringLiteral("%T %F.nsf")), QStringList());
        // The result lists fields as written and in order. %{title} is known and left out, a known
        // name with a bad modifier is reported whole, and so is a brace left open.
        QCOMPARE(UnknownNameFields(QStringLiteral("%{title} %{foo} %{songs.x} %{")),
                 QStringList({QStringLiteral("%{foo}"), QStringLiteral("%{songs.x}"),
                              QStringLiteral("%{")}));
    }

    void chipNames_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("names");
        QTest::newRow("none") << 0 << "";
        // 0xC0 is 64 + 128, the two bits above the six chips; they give no name and no stray plus
        // sign.
        QTest::newRow("upper bits only") << 0xC0 << "";
        QTest::newRow("vrc6 and fds") << 5 << "VRC6+FDS";
        // 63 sets all six chip bits, which fixes the order of the names from the lowest bit, VRC6,
        // to the highest, 5B.
        QTest::newRow("all") << 63 << "VRC6+VRC7+FDS+MMC5+N163+5B";
    }
    void chipNames()
    {
        QFETCH(int, bits);
        QFETCH(QString, names);
        QCOMPARE(ChipNames(qint16(bits)), names);
    }

    void copyright_data()
    {
        QTest::addColumn<QString>("copyright");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("company");
        QTest::newRow("sign then year") << "(C)1990 Konami"
                                        << "1990"
                                        << "Konami";
        QTest::newRow("small c, comma") << "Konami, (c) 1990"
                                        << "1990"
                                        << "Konami";
        QTest::newRow("copyright sign") << "\u00A9 1987 Nintendo"
                                        << "1987"
                                        << "Nintendo";
        // The first year wins. The hyphen that joined it goes, and the second year stays in the
        // company text.
        QTest::newRow("range") << "1990-1991 Sunsoft"
                               << "1990"
                               << "1991 Sunsoft";
        // Years run from 1970 to 2099; this row and the next three test both ends. A number
        // outside them stays part of the company.
        QTest::newRow("1969 is no year") << "1969 Atari"
                                         << ""
                                         << "1969 Atari";
        QTest::newRow("1970 is") << "1970 Atari"
                                 << "1970"
                                 << "Atari";
        QTest::newRow("2099 is") << "2099 Future"
                                 << "2099"
                                 << "Future";
        QTest::newRow("2100 is not") << "2100 Future"
                                     << ""
                                     << "2100 Future";
        // 19901 starts with 1990, but a year must not be followed by another digit.
        QTest::newRow("five digits are no year") << "19901 X"
                                                 << ""
                                                 << "19901 X";
        QTest::newRow("year between words") << "Hudson Soft 1986 Japan"
                                            << "1986"
                                            << "Hudson Soft Japan";
        QTest::newRow("hyphen inside the name stays") << "Sun-Soft 1990"
                                                      << "1990"
                                                      << "Sun-Soft";
        QTest::newRow("marker") << "<?>"
                                << ""
                                << "";
    }
    void copyright()
    {
        QFETCH(QString, copyright);
        QFETCH(QString, year);
        QFETCH(QString, company);
        // Two separate calls read the same text, so a row also shows that they agree on which part
        // is the year.
        QCOMPARE(CopyrightYear(copyright), year);
        QCOMPARE(CopyrightCompany(copyright), company);
    }

    // Other callers bring fields of their own and no codes.
    void ownFieldsAndNoCodes()
    {
        // The callback tells the parser which names are fields. No codes are supplied, so %T is
        // plain text here.
        const NameTemplate parsed(
            QStringLiteral("%T %{track.2}%{' - 'tracktitle} %{title}"), [](QStringView name) {
                return name == QLatin1String("track") || name == QLatin1String("tracktitle");
            });
        QCOMPARE(parsed.unknownFields(), QStringList(QStringLiteral("%{title}")));
        // The callback returns a bare 7 and Expand pads it to 07. The empty tracktitle takes its '
        // - ' with it, and %{title} is copied as written.
        const QString text = parsed.Expand([](QStringView name) {
            return name == QLatin1String("track") ? QStringLiteral("7") : QString();
        });
        QCOMPARE(text, QStringLiteral("%T 07 %{title}"));
    }
};

// These tests need no application object. The class has Q_OBJECT inside a .cpp file, so the moc
// include below is needed for linking.
QTEST_APPLESS_MAIN(TestNameTemplate)
#include "tst_nametemplate.moc"
