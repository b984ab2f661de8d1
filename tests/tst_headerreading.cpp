// How header texts are read, from the stored setting through the list's
// previews and tooltips to the batch's new names on disk, on real files in
// temporary folders and the real settings store.

#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "filelist/renamer.h"
#include "nsf/nsfheader.h"
#include "settings/appsettings.h"
#include "settings/settingsstore.h"
#include "support/chunkwriter.h"
#include "support/testsupport.h"

#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

QByteArray ShiftJis(const char* utf8)
{
    QStringEncoder encoder("Shift_JIS");
    return encoder(QString::fromUtf8(utf8));
}

NsfFields Fields(const QByteArray& title, const QByteArray& artist = "Someone",
                 const QByteArray& copyright = "1990")
{
    NsfFields fields;
    fields.title = title;
    fields.artist = artist;
    fields.copyright = copyright;
    return fields;
}

// What a list needs, made anew for a test or for one pass of its loop, so no files or settings
// carry over.
struct ListFixture {
    AppSettings settings;
    ScriptedPrompter prompter;
    TestListJobs jobs;
    // Must stay below settings: members are built in the order they are declared, and the list is
    // handed the settings when it is built. It keeps seeing them afterwards, as
    // settingChangeReplans() relies on by changing settings after the list exists.
    FileList list{settings, RealFileSystem()};

    QString Tooltip(int row, int column = FileList::PreviewColumn) const
    {
        return list.data(list.index(row, column), Qt::ToolTipRole).toString();
    }
};

}  // namespace

class TestHeaderReading : public QObject {
    Q_OBJECT
private slots:
    void storedSetting_data();
    void storedSetting();
    void defaultStoreKeepsItsKeys();
    void eachReadingThroughListAndRename_data();
    void eachReadingThroughListAndRename();
    void tooltipNamesTheFieldsReadOtherwise();
    void settingChangeReplans();
    void chunkTextsAreUtf8WhateverTheReading();
};

void TestHeaderReading::storedSetting_data()
{
    // The null string stands for a missing key, because a row has no other way to say that nothing
    // is stored.
    QTest::addColumn<QString>("stored");  // empty: the key is absent
    QTest::addColumn<int>("loaded");
    QTest::newRow("absent") << QString() << int(HeaderEncoding::Windows1252);
    QTest::newRow("windows-1252") << "windows-1252" << int(HeaderEncoding::Windows1252);
    QTest::newRow("shift-jis") << "shift-jis" << int(HeaderEncoding::ShiftJis);
    QTest::newRow("utf-8") << "utf-8" << int(HeaderEncoding::Utf8);
    QTest::newRow("auto") << "auto" << int(HeaderEncoding::Auto);
    // A name the program does not know loads as the default. As the key is present, saving then
    // replaces "latin-9" with "windows-1252".
    QTest::newRow("unknown name") << "latin-9" << int(HeaderEncoding::Windows1252);
}

void TestHeaderReading::storedSetting()
{
    QFETCH(QString, stored);
    QFETCH(int, loaded);
    ConfigSandbox sandbox;
    QList<QPair<QString, QString>> keys = {{QStringLiteral("Format"), QStringLiteral("%T.nsf")}};
    // The key is added only for rows that store something. Writing an empty value instead would
    // test an empty name, not a missing key.
    if (!stored.isEmpty())
        keys.append({QStringLiteral("HeaderEncoding"), stored});
    QVERIFY(sandbox.writeStore(keys));
    AppSettings settings;
    {
        // The inner block ends the store's life before the file is opened directly, so that the
        // checks below see what it left behind and not what it may still hold.
        QSettingsStore store;
        LoadSettings(store, settings);
        QCOMPARE(int(settings.TextEncoding), loaded);
        // Saved again, a known name stays as it was.
        SaveSettings(store, settings, WindowSettings());
    }
    QSettings raw(sandbox.iniFile(), QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("Quavermill"));
    // A missing key loads as the default and must still be missing after the save. In the other
    // rows the key holds the name of the loaded reading, even where that is the default.
    if (stored.isEmpty())
        QVERIFY(!raw.contains(QStringLiteral("HeaderEncoding")));
    else
        QCOMPARE(raw.value(QStringLiteral("HeaderEncoding")).toString(),
                 HeaderEncodingName(HeaderEncoding(loaded)));
}

void TestHeaderReading::defaultStoreKeepsItsKeys()
{
    // A store that never had the key gets it only once the setting is not
    // the default; set back, it is written as the default, not dropped.
    ConfigSandbox sandbox;
    AppSettings settings;
    // Saves the settings as they are at the moment of the call, with a fresh store each time, and
    // returns what the file then holds. An invalid QVariant means that the key is absent, which an
    // empty string would not tell apart from an empty value.
    auto saved = [&]() {
        {
            QSettingsStore store;
            SaveSettings(store, settings, WindowSettings());
        }
        QSettings raw(sandbox.iniFile(), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("Quavermill"));
        return raw.value(QStringLiteral("HeaderEncoding"));
    };
    QVERIFY(!saved().isValid());
    settings.TextEncoding = HeaderEncoding::Auto;
    QCOMPARE(saved().toString(), QStringLiteral("auto"));
    settings.TextEncoding = HeaderEncoding::Windows1252;
    QCOMPARE(saved().toString(), QStringLiteral("windows-1252"));
}

void TestHeaderReading::eachReadingThroughListAndRename_data()
{
    QTest::addColumn<int>("reading");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("tooltip");  // the line the Preview tooltip ends with
    const QByteArray sjis = ShiftJis("ドラゴンクエストIII");
    // An empty tooltip column means that no line about a reading may appear at all. Windows-1252
    // is the reading that goes without mention, whether it was fixed or found.
    QTest::newRow("Shift-JIS read as Western")
        << int(HeaderEncoding::Windows1252) << sjis << QStringLiteral("ƒhƒ‰ƒSƒ“ƒNƒGƒXƒgIII.nsf")
        << QString();
    QTest::newRow("Shift-JIS read as Japanese")
        << int(HeaderEncoding::ShiftJis) << sjis << QStringLiteral("ドラゴンクエストIII.nsf")
        << QStringLiteral("Header text read as Japanese (Shift-JIS).");
    // The wording depends on how the reading came about: a fixed one speaks of "Header text" as a
    // whole, while Automatic decides field by field and names the fields concerned, here the
    // title.
    QTest::newRow("Shift-JIS found out")
        << int(HeaderEncoding::Auto) << sjis << QStringLiteral("ドラゴンクエストIII.nsf")
        << QStringLiteral("Title read as Japanese (Shift-JIS).");
    // The title decodes to "Pokémon: 東京". The colon cannot stand in a file name and is taken out,
    // while the blank after it stays.
    QTest::newRow("UTF-8 read as UTF-8")
        << int(HeaderEncoding::Utf8) << QByteArray("Pok\xC3\xA9mon: \xE6\x9D\xB1\xE4\xBA\xAC")
        << QStringLiteral("Pokémon 東京.nsf")
        << QStringLiteral("Header text read as Unicode (UTF-8).");
    QTest::newRow("UTF-8 found out")
        << int(HeaderEncoding::Auto) << QByteArray("Pok\xC3\xA9mon")
        << QStringLiteral("Pokémon.nsf") << QStringLiteral("Title read as Unicode (UTF-8).");
    // 0x92 is the curly apostrophe in Windows-1252, but it is a Shift-JIS lead byte too, and "n"
    // and "R" can both follow one. Automatic has to choose the Western reading although the bytes
    // allow the other.
    QTest::newRow("Western found out")
        << int(HeaderEncoding::Auto) << QByteArray("Rock\x92n\x92Roll")
        << QStringLiteral("Rock’n’Roll.nsf") << QString();
    // Characters no file name holds go, full-width ones stay.
    QTest::newRow("full-width stays, slash goes")
        << int(HeaderEncoding::ShiftJis) << ShiftJis("ＡＢ／Ｃ: A/B")
        << QStringLiteral("ＡＢ／Ｃ AB.nsf")
        << QStringLiteral("Header text read as Japanese (Shift-JIS).");
}

void TestHeaderReading::eachReadingThroughListAndRename()
{
    QFETCH(int, reading);
    QFETCH(QByteArray, title);
    QFETCH(QString, newName);
    QFETCH(QString, tooltip);
    ConfigSandbox sandbox;
    QTemporaryDir dir;
    const QString path = MakeNsfFile(dir.path(), QStringLiteral("a.nsf"), Fields(title));
    // Kept from before the drop, so that the comparison after the rename shows that the contents
    // did not change with the name.
    const QByteArray before = ReadFile(path);
    ListFixture f;
    // With %T alone the new name comes from the title only, so the name shows directly how the
    // title's bytes were read.
    f.settings.Format = QStringLiteral("%T.nsf");
    f.settings.TextEncoding = HeaderEncoding(reading);
    DropFiles(f.jobs, f.list, {path});
    QCOMPARE(f.list.Count(), 1);
    QCOMPARE(f.list.PreviewAt(0), newName);
    const QString tip = f.Tooltip(0);
    // The expected line must be the last one and stand on a line of its own, hence the line feed
    // in front of it. What comes before it in the tooltip is left open.
    if (tooltip.isEmpty())
        QVERIFY2(!tip.contains(QLatin1String(" read as ")), qPrintable(tip));
    else
        QVERIFY2(tip.endsWith(QLatin1Char('\n') + tooltip), qPrintable(tip));

    // A renamed file leaves the list, so a count of zero afterwards means that the rename went
    // through.
    f.jobs.RenameFiles(f.list, f.settings, f.prompter, RealFileSystem());
    QCOMPARE(f.list.Count(), 0);
    // The name on disk is the UTF-8 of the text; the file is the same file.
    const QByteArray renamed = QFile::encodeName(dir.path()) + '/' + newName.toUtf8();
    QCOMPARE(ReadFileAt(renamed), before);
    // One name in the folder: the old a.nsf is gone and nothing else was left beside the new file.
    QCOMPARE(FileNames(dir.path()), QStringList{newName});
}

void TestHeaderReading::tooltipNamesTheFieldsReadOtherwise()
{
    QTemporaryDir dir;
    ListFixture f;
    f.settings.TextEncoding = HeaderEncoding::Auto;
    const QString mixed = MakeNsfFile(
        dir.path(), QStringLiteral("m.nsf"),
        Fields(ShiftJis("悪魔城ドラキュラ"), ShiftJis("山根ミチル"), "\xC2\xA9 Konami"));
    const QString plain = MakeNsfFile(dir.path(), QStringLiteral("p.nsf"), Fields("Plain"));
    DropFiles(f.jobs, f.list, {mixed, plain});
    QCOMPARE(f.list.Count(), 2);
    const QString line = QStringLiteral(
        "Title and artist read as Japanese (Shift-JIS). Copyright read as Unicode (UTF-8).");
    QVERIFY2(f.Tooltip(0).endsWith(QLatin1Char('\n') + line), qPrintable(f.Tooltip(0)));
    QVERIFY(f.Tooltip(0, FileList::CurrentFilenameColumn).endsWith(QLatin1Char('\n') + line));
    // The second file has ASCII in its three fields. That gives nothing to report, even though
    // Automatic is on.
    QVERIFY(!f.Tooltip(1).contains(QLatin1String(" read as ")));
    QVERIFY(!f.Tooltip(1, FileList::CurrentFilenameColumn).contains(QLatin1String(" read as ")));
}

void TestHeaderReading::settingChangeReplans()
{
    // Read as Western, the title's name is taken by another file; read as
    // Japanese, it is free. The refresh that a settings change makes
    // replans the whole list.
    QTemporaryDir dir;
    const QByteArray sjis = ShiftJis("ドラゴン");
    const QString path = MakeNsfFile(dir.path(), QStringLiteral("a.nsf"), Fields(sjis));
    // This file lies in the folder but is not dropped on the list, so the clash is with a name on
    // disk and not with another row.
    MakeNsfFile(dir.path(), QStringLiteral("ƒhƒ‰ƒSƒ“.nsf"), Fields("Other"));
    ListFixture f;
    f.settings.Format = QStringLiteral("%T.nsf");
    DropFiles(f.jobs, f.list, {path});
    QCOMPARE(f.list.PlanAt(0), Outcome::Taken);
    // Changing the setting does not by itself replan; the refresh after it does. Both the preview
    // and the outcome must follow, since a new name with the old Taken plan would keep the file
    // from being renamed.
    f.settings.TextEncoding = HeaderEncoding::ShiftJis;
    f.jobs.RefreshPreviews(f.list);
    QCOMPARE(f.list.PreviewAt(0), QStringLiteral("ドラゴン.nsf"));
    QCOMPARE(f.list.PlanAt(0), Outcome::Renamed);
    QCOMPARE(f.list.NotRenamedCount(), 0);
}

void TestHeaderReading::chunkTextsAreUtf8WhateverTheReading()
{
    // An NSF2 file's header texts go through the reading; its chunk texts,
    // and an NSFe file's, are UTF-8 whatever it is.
    QTemporaryDir dir;
    const QByteArray sjis = ShiftJis("ドラゴン");
    const QString headerOnly = dir.path() + QStringLiteral("/h.nsf");
    QVERIFY(WriteFile(headerOnly, MakeNsf2(Fields(sjis), 64, {ChunkBytes("NEND", {})})));
    // This file holds two titles, Shift-JIS bytes in the header and UTF-8 in its auth chunk. The
    // chunk's title is the one used, so the preview is the same under both readings.
    const QString withAuth = dir.path() + QStringLiteral("/a.nsf");
    QVERIFY(WriteFile(withAuth,
                      MakeNsf2(Fields(sjis), 64,
                               {ChunkBytes("auth", NulTexts({"\xE6\x9D\xB1\xE4\xBA\xAC", "X"})),
                                ChunkBytes("NEND", {})})));
    const QString nsfe = dir.path() + QStringLiteral("/e.nsfe");
    QVERIFY(WriteFile(nsfe, MakeNsfeWith(1, {ChunkBytes("auth", NulTexts({"Pok\xC3\xA9mon"}))})));
    // Both passes use the same three files with a new list. Only the file without an auth chunk
    // may change its preview between them, and neither reading is UTF-8, so chunk texts sent
    // through the setting by mistake would come out wrong.
    for (HeaderEncoding reading : {HeaderEncoding::ShiftJis, HeaderEncoding::Windows1252}) {
        ListFixture f;
        f.settings.Format = QStringLiteral("%T.nsf");
        f.settings.TextEncoding = reading;
        DropFiles(f.jobs, f.list, {headerOnly, withAuth, nsfe});
        QCOMPARE(f.list.Count(), 3);
        QCOMPARE(f.list.PreviewAt(0), reading == HeaderEncoding::ShiftJis
                                          ? QStringLiteral("ドラゴン.nsf")
                                          : QStringLiteral("ƒhƒ‰ƒSƒ“.nsf"));
        QCOMPARE(f.list.PreviewAt(1), QStringLiteral("東京.nsf"));
        QVERIFY(f.list.PreviewAt(2).startsWith(QStringLiteral("Pokémon")));
    }
}

// Creates a QCoreApplication but no GUI application, so these list tests run without a display.
QTEST_GUILESS_MAIN(TestHeaderReading)
#include "tst_headerreading.moc"
