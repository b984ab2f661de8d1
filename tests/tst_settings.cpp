/*
 * Checks that the program's settings and window placement get through the INI store and back, and
 * that missing or unreadable values load as defaults. A test sets up a ConfigSandbox first,
 * because a QSettingsStore built without a path uses the sandbox's INI file. It then seeds that
 * file or saves through the store, loads with LoadSettings, and compares the result with what was
 * saved or with default-constructed settings. Where the stored form itself matters, the test reads
 * the file with plain QSettings, past the program's own conversions. Methods ending in _data
 * supply the rows that Qt Test feeds to the method of the same name.
 */
#include "settings/appsettings.h"
#include "settings/settingsstore.h"
#include "support/testsupport.h"

#include <QDir>
#include <QSettings>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Opens the sandbox's file directly, so a check sees the stored text and not what LoadSettings
// makes of it. The caller still has to enter the "Quavermill" group before it asks for a key.
QSettings RawStore(const ConfigSandbox& sandbox)
{
    // QSettings can be neither copied nor moved. This compiles because C++17 builds the returned
    // temporary straight in the caller's variable; returning a named local would not.
    return QSettings(sandbox.iniFile(), QSettings::IniFormat);
}

}  // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:

    void firstRunDefaults()
    {
        ConfigSandbox sandbox;
        AppSettings settings;
        // Start values that differ from the defaults show that loading assigns a default for a
        // missing key instead of leaving the caller's value in place.
        settings.Format = QStringLiteral("junk");
        settings.Vrc7Text = QStringLiteral("junk");
        WindowSettings window;
        {
            // The store is destroyed at the end of this block, so the last check of the test also
            // covers anything written on destruction.
            QSettingsStore store;
            window = LoadSettings(store, settings);
        }
        QCOMPARE(settings.Format, QStringLiteral("%T %F.nsf"));
        QCOMPARE(settings.ConfirmRename, false);
        QCOMPARE(settings.Vrc6Text, QStringLiteral("- (Konami VRCVI)"));
        QCOMPARE(settings.Vrc7Text, QStringLiteral("- (Konami VRCVII)"));
        QCOMPARE(settings.FdsText, QStringLiteral("- (FDS Sound)"));
        QCOMPARE(settings.Mmc5Text, QStringLiteral("- (MMC5 Audio)"));
        QCOMPARE(settings.Namco106Text, QStringLiteral("- (Namco 106)"));
        QCOMPARE(settings.SunsoftText, QStringLiteral("- (Sunsoft FME-07)"));
        QCOMPARE(settings.UnknownArtist, QStringLiteral("Unknown Artist"));
        QCOMPARE(settings.UnknownTitle, QStringLiteral("Unknown Title"));
        QCOMPARE(settings.UnknownCopyright, QStringLiteral("Unknown Copyright"));
        QCOMPARE(window.Left, 500.f);
        QCOMPARE(window.Top, 500.f);
        QCOMPARE(window.Width, 5000.f);
        QCOMPARE(window.Height, 4000.f);
        // QCOMPARE wants both sides to have the same type, hence the cast here and the f suffixes
        // on the numbers above.
        QCOMPARE(window.WindowState, qint16(WindowSettings::Normal));
        QCOMPARE(window.FirstColumnWidth, -1.f);
        // With no LastDir key at all the start folder is the home folder. A key that is present
        // but unusable gives the working directory instead, as
        // unusableLastDirFallsBackToWorkingDirectory checks.
        QCOMPARE(window.LastFolder, QDir::homePath());
        QVERIFY(!QFile::exists(sandbox.iniFile()));  // loading writes nothing
    }

    void fullRoundTrip()
    {
        ConfigSandbox sandbox;
        // This has to be a real folder: a LastDir that cannot be entered would load as the working
        // directory and the round trip would fail.
        QTemporaryDir lastDir;
        AppSettings saved;
        saved.Format = QStringLiteral("%A - %T");
        saved.ConfirmRename = true;
        // Every text is different, so two keys swapped in saving or loading would show up as a
        // mismatch.
        saved.Vrc6Text = QStringLiteral("v6");
        saved.Vrc7Text = QStringLiteral("v7");
        saved.FdsText = QStringLiteral("fds");
        saved.Mmc5Text = QStringLiteral("mmc5");
        saved.Namco106Text = QStringLiteral("namco");
        saved.SunsoftText = QStringLiteral("sun");
        saved.UnknownArtist = QStringLiteral("ua");
        saved.UnknownTitle = QStringLiteral("ut");
        saved.UnknownCopyright = QStringLiteral("uc");
        WindowSettings window;
        window.Left = 1234;
        // A fraction that a float holds exactly, so the stored text can be expected to be "99.5"
        // to the digit.
        window.Top = 99.5f;
        window.Width = 7000;
        window.Height = 6000;
        window.FirstColumnWidth = 2500;
        window.FolderColumnWidth = 3100;
        window.FolderColumnShown = true;
        window.LastFolder = lastDir.path();
        const QString workingFolder = QDir::currentPath();
        {
            // The block ends the store before the file is opened a second time below, so the save
            // is finished by then.
            QSettingsStore store;
            SaveSettings(store, saved, window);
        }
        QSettings raw = RawStore(sandbox);
        raw.beginGroup(QStringLiteral("Quavermill"));
        // Eleven keys come from AppSettings (the format, the rename switch, six chip texts, three
        // unknown texts) and nine from WindowSettings. NameInUse and PlainAsciiNames are missing
        // from the count because both switches are still at their defaults. A new key that is
        // always saved changes this number.
        QCOMPARE(raw.childKeys().size(), 20);
        QCOMPARE(raw.value(QStringLiteral("ConfirmRename")).toString(), QStringLiteral("True"));
        QCOMPARE(raw.value(QStringLiteral("Width")).toString(), QStringLiteral("7000"));
        QCOMPARE(raw.value(QStringLiteral("Top")).toString(), QStringLiteral("99.5"));
        QCOMPARE(raw.value(QStringLiteral("WindowState")).toString(), QStringLiteral("0"));
        // This key is spelled with a space, and the stored name must stay exactly so for existing
        // files to be read.
        QCOMPARE(raw.value(QStringLiteral("UNKNOWN COPYRIGHT")).toString(), QStringLiteral("uc"));

        QCOMPARE(raw.value(QStringLiteral("LastDir")).toString(), lastDir.path());
        AppSettings loaded;
        WindowSettings back;
        {
            QSettingsStore store;
            back = LoadSettings(store, loaded);
        }
        QCOMPARE(loaded.ConfirmRename, true);
        CompareSettings(loaded, saved);
        // A failing QCOMPARE inside CompareSettings returns from that helper alone, so the test
        // has to ask for the failure itself or it would run on.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(back.Left, 1234.f);
        QCOMPARE(back.Top, 99.5f);
        QCOMPARE(back.Width, 7000.f);
        QCOMPARE(back.Height, 6000.f);
        QCOMPARE(back.FirstColumnWidth, 2500.f);
        QCOMPARE(back.FolderColumnWidth, 3100.f);
        QCOMPARE(back.FolderColumnShown, true);
        QCOMPARE(back.LastFolder, lastDir.path());
        // Loading and saving leave the process where it was.
        QCOMPARE(QDir::currentPath(), workingFolder);
    }

    // The two naming switches: stored once they leave their defaults, read
    // back, and a stored value the program does not know is the default.
    void namingSwitches_data()
    {
        // The column names and types must match the QFETCH lines of namingSwitches, which look the
        // values up by name at run time.
        QTest::addColumn<QString>("nameInUse");
        QTest::addColumn<QString>("plainAscii");
        QTest::addColumn<bool>("number");
        QTest::addColumn<bool>("ascii");
        QTest::newRow("number, True") << "number"
                                      << "True" << true << true;
        QTest::newRow("skip, False") << "skip"
                                     << "False" << false << false;
        // The name is matched without regard to case or surrounding blanks, and a nonzero number
        // counts as true for the ASCII switch.
        QTest::newRow("letter case and blanks") << " Number "
                                                << "1" << true << true;
        QTest::newRow("unknown values") << "rename"
                                        << "maybe" << false << false;
    }
    void namingSwitches()
    {
        QFETCH(QString, nameInUse);
        QFETCH(QString, plainAscii);
        QFETCH(bool, number);
        QFETCH(bool, ascii);
        ConfigSandbox sandbox;
        // The file must be filled before the store is constructed below, so that the store finds
        // these values.
        QVERIFY(sandbox.writeStore({{"NameInUse", nameInUse}, {"PlainAsciiNames", plainAscii}}));
        AppSettings loaded;
        QSettingsStore store;
        LoadSettings(store, loaded);
        QCOMPARE(loaded.NumberDuplicates, number);
        QCOMPARE(loaded.PlainAsciiNames, ascii);
    }
    // Saves three times into one file: with the defaults, with both switches set, and with the
    // defaults again, looking at the raw keys after each save.
    void namingSwitchesWrittenOnlyWhenSet()
    {
        ConfigSandbox sandbox;
        AppSettings settings;
        {
            QSettingsStore store;
            SaveAppSettings(store, settings);
        }
        {
            QSettings raw = RawStore(sandbox);
            raw.beginGroup(QStringLiteral("Quavermill"));
            // A missing key already loads as the default, so a first save with default switches
            // leaves both keys out.
            QVERIFY(!raw.contains(QStringLiteral("NameInUse")));
            QVERIFY(!raw.contains(QStringLiteral("PlainAsciiNames")));
        }
        settings.NumberDuplicates = true;
        settings.PlainAsciiNames = true;
        {
            QSettingsStore store;
            SaveAppSettings(store, settings);
        }
        {
            QSettings raw = RawStore(sandbox);
            raw.beginGroup(QStringLiteral("Quavermill"));
            QCOMPARE(raw.value(QStringLiteral("NameInUse")).toString(), QStringLiteral("number"));
            QCOMPARE(raw.value(QStringLiteral("PlainAsciiNames")).toString(),
                     QStringLiteral("True"));
        }
        // Back to the defaults: the keys stay, with the default values.
        settings.NumberDuplicates = false;
        // Leaving a default out is right only while the key is absent. Here the file holds
        // "number" and "True" from the save before, and skipping the write would bring the old
        // choice back at the next load.
        settings.PlainAsciiNames = false;
        {
            QSettingsStore store;
            SaveAppSettings(store, settings);
        }
        QSettings raw = RawStore(sandbox);
        raw.beginGroup(QStringLiteral("Quavermill"));
        QCOMPARE(raw.value(QStringLiteral("NameInUse")).toString(), QStringLiteral("skip"));
        QCOMPARE(raw.value(QStringLiteral("PlainAsciiNames")).toString(), QStringLiteral("False"));
    }

    void windowStateRules_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("placementWritten");
        QTest::newRow("normal") << int(WindowSettings::Normal) << "0" << true;
        // A minimized window is stored as state 0, so it comes back as a normal one, and its
        // placement is not stored.
        QTest::newRow("minimized") << int(WindowSettings::Minimized) << "0" << false;
        QTest::newRow("maximized") << int(WindowSettings::Maximized) << "2" << false;
    }
    void windowStateRules()
    {
        QFETCH(int, state);
        QFETCH(QString, written);
        QFETCH(bool, placementWritten);
        ConfigSandbox sandbox;
        // The seeded placement differs from the window's in all four values, so the load shows
        // whether the save replaced it or left it alone.
        QVERIFY(sandbox.writeStore(
            {{"Left", "111"}, {"Top", "222"}, {"Width", "3333"}, {"Height", "4444"}}));
        WindowSettings window;
        window.Left = 10;
        window.Top = 20;
        window.Width = 3000;
        window.Height = 2000;
        window.WindowState = qint16(state);
        {
            QSettingsStore store;
            SaveSettings(store, AppSettings{}, window);
        }
        AppSettings loaded;
        QSettingsStore store;
        const WindowSettings back = LoadSettings(store, loaded);
        QCOMPARE(store.Read(QStringLiteral("WindowState"), QString()), written);
        // The expected state comes from the written text, not from the state saved: the minimized
        // row writes "0" and therefore loads as Normal.
        QCOMPARE(back.WindowState, qint16(written.toInt()));
        if (placementWritten) {
            QCOMPARE(back.Left, 10.f);
            QCOMPARE(back.Top, 20.f);
            QCOMPARE(back.Width, 3000.f);
            QCOMPARE(back.Height, 2000.f);
        } else {
            // For the minimized and maximized rows the window's 10, 20, 3000 and 2000 never reach
            // the file, so the earlier normal placement of 111, 222, 3333 and 4444 is what loads.
            QCOMPARE(back.Left, 111.f);
            QCOMPARE(back.Top, 222.f);
            QCOMPARE(back.Width, 3333.f);
            QCOMPARE(back.Height, 4444.f);
        }
    }

    void textsComeBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        // A stored empty text is a value of its own and must not be taken for a missing key, which
        // would load as the default.
        QTest::newRow("empty") << "";
        QTest::newRow("comma") << "a, b,c";
        QTest::newRow("quotes") << "say \"hi\" 'there'";
        QTest::newRow("equals and semicolon") << "a=b; c=d";
        // In Qt's INI form a leading @ marks a typed value, so a plain text that starts with one
        // has to be escaped on writing and restored on reading.
        QTest::newRow("at sign first") << "@Variant(x)";
        QTest::newRow("leading and trailing blanks") << "  padded  ";
        QTest::newRow("non-ASCII") << QStringLiteral("Ærø – ß – 日本 – ünïcödé");
        QTest::newRow("backslash and percent") << "C:\\x %T %%";
        QTest::newRow("brackets") << "[Quavermill]";
        QTest::newRow("hash") << "# not a comment";
        QTest::newRow("typed-looking texts") << "@String(x) @ByteArray(y) @@ @Invalid()";
        QTest::newRow("escapes as text") << "\\x41 \\0 \\n";
        QTest::newRow("control characters") << QStringLiteral("tab\there\nline\r\x01");
        QTest::newRow("only blanks") << "   ";
        // Both characters need a surrogate pair in UTF-16, so this text of three code points is
        // five QChars long.
        QTest::newRow("outside the BMP") << QString::fromUcs4(U"\U0001F3B5 \U00020BB7");
        QTest::newRow("longest kept") << QString(MaxTextLength, QLatin1Char('x'));
    }
    void textsComeBackUnchanged()
    {
        QFETCH(QString, text);
        ConfigSandbox sandbox;
        AppSettings saved;
        saved.Format = text;
        // The same text goes into three keys, and Vrc7Text keeps its default so that the last
        // check can show a neighbouring key was not disturbed.
        saved.Vrc6Text = text;
        saved.UnknownCopyright = text;
        {
            QSettingsStore store;
            SaveSettings(store, saved, WindowSettings{});
        }
        AppSettings loaded;
        QSettingsStore store;
        LoadSettings(store, loaded);
        QCOMPARE(loaded.Format, text);
        QCOMPARE(loaded.Vrc6Text, text);
        QCOMPARE(loaded.UnknownCopyright, text);
        QCOMPARE(loaded.Vrc7Text, AppSettings{}.Vrc7Text);
    }

    // The format and the replacement texts keep at most MaxTextLength
    // characters; a longer stored text loads as the key's default.
    void overlongTextsLoadAsDefaults()
    {
        ConfigSandbox sandbox;
        const QString longest(MaxTextLength, QLatin1Char('k'));
        // One character past the limit, so together with the text above the test pins both sides
        // of the boundary: MaxTextLength characters load, one more does not.
        const QString tooLong(MaxTextLength + 1, QLatin1Char('t'));
        QVERIFY(sandbox.writeStore({{"Format", tooLong},
                                    {"VRCVI", tooLong},
                                    {"UNKNOWN COPYRIGHT", tooLong},
                                    {"FDS", longest},
                                    {"LastDir", "/"}}));
        AppSettings loaded;
        QSettingsStore store;
        LoadSettings(store, loaded);
        QCOMPARE(loaded.Format, AppSettings{}.Format);
        QCOMPARE(loaded.Vrc6Text, AppSettings{}.Vrc6Text);
        QCOMPARE(loaded.UnknownCopyright, AppSettings{}.UnknownCopyright);
        QCOMPARE(loaded.FdsText, longest);
    }

    // Each row spoils a single key and leaves the others out of the file, so the test can compare
    // the same full list of fields with the defaults for all rows.
    void unconvertibleValuesFallBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Left abc") << "Left"
                                  << "abc";
        QTest::newRow("Top empty") << "Top"
                                   << "";
        // Qt converts "nan" and "inf" to floats without an error, so a check for a failed
        // conversion alone would let them through as a window size.
        QTest::newRow("Width nan") << "Width"
                                   << "nan";
        QTest::newRow("Height inf") << "Height"
                                    << "inf";
        QTest::newRow("Columns words") << "Columns"
                                       << "wide";
        // 7 and -1 are valid integers but no window state, so they test the range and not the
        // conversion.
        QTest::newRow("WindowState 7") << "WindowState"
                                       << "7";
        QTest::newRow("WindowState -1") << "WindowState"
                                        << "-1";
        QTest::newRow("WindowState text") << "WindowState"
                                          << "max";
        QTest::newRow("ConfirmRename maybe") << "ConfirmRename"
                                             << "maybe";
        QTest::newRow("ConfirmRename empty") << "ConfirmRename"
                                             << "";
    }
    void unconvertibleValuesFallBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        ConfigSandbox sandbox;
        QVERIFY(sandbox.writeStore({{key, stored}}));
        AppSettings loaded;
        // Set to the opposite of the default, so that the last check passes only if loading really
        // assigned false, also in the rows where ConfirmRename is not in the file.
        loaded.ConfirmRename = true;
        QSettingsStore store;
        const WindowSettings window = LoadSettings(store, loaded);
        const WindowSettings defaults;
        QCOMPARE(window.Left, defaults.Left);
        QCOMPARE(window.Top, defaults.Top);
        QCOMPARE(window.Width, defaults.Width);
        QCOMPARE(window.Height, defaults.Height);
        QCOMPARE(window.FirstColumnWidth, defaults.FirstColumnWidth);
        QCOMPARE(window.WindowState, defaults.WindowState);
        QCOMPARE(loaded.ConfirmRename, false);
    }

    void confirmRenameConversions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("value");
        QTest::newRow("True") << "True" << true;
        QTest::newRow("False") << "False" << false;
        // Numbers are accepted besides the words: zero is false and another number, here -1, is
        // true.
        QTest::newRow("nonzero number") << "-1" << true;
        QTest::newRow("zero") << "0" << false;
    }
    void confirmRenameConversions()
    {
        QFETCH(QString, stored);
        QFETCH(bool, value);
        ConfigSandbox sandbox;
        QVERIFY(sandbox.writeStore({{"ConfirmRename", stored}}));
        AppSettings loaded;
        QSettingsStore store;
        LoadSettings(store, loaded);
        QCOMPARE(loaded.ConfirmRename, value);
    }

    void unusableLastDirFallsBackToWorkingDirectory_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("no such folder") << QStringLiteral("/no/such/folder/anywhere");
        // A marker, not the path itself: the test swaps it for the full path of a file it creates,
        // which exists but cannot be entered as a folder.
        QTest::newRow("a file") << QStringLiteral("file.nsf");
        // On a Unix system this is just a relative name that leads to no folder.
        QTest::newRow("drive letter") << QStringLiteral("c:\\");
    }

    void unusableLastDirFallsBackToWorkingDirectory()
    {
        // A stored folder that cannot be entered leaves the dialogs where
        // the program started, and that is what is stored at exit.
        QFETCH(QString, stored);
        ConfigSandbox sandbox;
        QTemporaryDir here;
        const QString file = here.filePath(QStringLiteral("file.nsf"));
        QVERIFY(WriteFile(file, "NESM"));
        QVERIFY(
            sandbox.writeStore({{"LastDir", stored == QLatin1String("file.nsf") ? file : stored}}));
        const QString before = QDir::currentPath();
        AppSettings loaded;
        QSettingsStore store;
        const WindowSettings window = LoadSettings(store, loaded);
        QCOMPARE(window.LastFolder, before);
        QCOMPARE(QDir::currentPath(), before);
        // Saving the loaded window replaces the unusable entry, so the file afterwards names the
        // folder the program was started in.
        SaveSettings(store, loaded, window);
        QCOMPARE(store.Read(QStringLiteral("LastDir"), QString()), before);
    }

    void lastDirIsTakenAsStored()
    {
        // A folder the program may enter is the dialogs' start folder as
        // stored, a relative one taken against the working directory.
        ConfigSandbox sandbox;
        QTemporaryDir there;
        QVERIFY(QDir(there.path()).mkdir(QStringLiteral("sub")));
        // Two spellings of one folder, absolute with a trailing slash and relative to the working
        // directory. Both must load as the same absolute path without the slash.
        for (const QString& stored : {there.path() + QStringLiteral("/sub/"),
                                      QDir::current().relativeFilePath(there.path() + "/sub")}) {
            QVERIFY(sandbox.writeStore({{"LastDir", stored}}));
            AppSettings loaded;
            QSettingsStore store;
            QCOMPARE(LoadSettings(store, loaded).LastFolder, there.path() + QStringLiteral("/sub"));
        }
    }

    void twipsTexts_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 5000.f << "5000";
        QTest::newRow("minus one") << -1.f << "-1";
        QTest::newRow("half") << 1234.5f << "1234.5";
        // Default formatting with six significant digits would give "1.23457e+06" and lose the
        // last digit. The value is below 2^24, so a float holds it exactly and it can be compared
        // after the way back.
        QTest::newRow("large") << 1234567.f << "1234567";
    }
    void twipsTexts()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(TwipsToText(value), text);
        // Zero is not among the row values, so the comparison below fails if TextToTwips returns
        // true without setting its output.
        float back = 0;
        QVERIFY(TextToTwips(text, back));
        QCOMPARE(back, value);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
