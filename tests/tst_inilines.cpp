// Setting the program's keys in a file in Qt's INI form changes the lines
// of those keys and no other byte, whatever way a person or another program
// wrote the file; and Qt reads from the result the new values and every
// other key as it read it before.

#include "settings/inilines.h"
#include "support/testsupport.h"

#include <QDataStream>
#include <QDateTime>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Every key Qt reads from the bytes, with its value as QDataStream writes it.
QMap<QString, QByteArray> QtReads(const QByteArray& bytes, QSettings::Status& status)
{
    // QSettings caches parsed files by path within a process, so each call uses a fresh name and
    // cannot be handed the contents of an earlier one.
    static int files = 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read%1.ini").arg(++files));
    WriteFile(path, bytes);
    QSettings settings(path, QSettings::IniFormat);
    QMap<QString, QByteArray> keys;
    for (const QString& key : settings.allKeys()) {
        // The serialised form holds the type as well as the value, so a number that turned into a
        // string of the same digits would show as a difference.
        QByteArray value;
        QDataStream stream(&value, QIODevice::WriteOnly);
        stream << settings.value(key);
        keys.insert(key, value);
    }
    // Taken after the keys were read, so that a format error met on the way reaches the caller.
    status = settings.status();
    return keys;
}

}  // namespace

// A row is checked twice: the result of SetIniLines byte for byte, then what QSettings reads from
// the text before and after.
class TestIniLines : public QObject {
    Q_OBJECT

private slots:
    // Each row sets the same thing, Format in section Quavermill to the line "Format=new"; only
    // the text around it varies.
    void setLines_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("in place") << QByteArray("[Quavermill]\nA=1\nFormat=old\nZ=2\n")
                                  << QByteArray("[Quavermill]\nA=1\nFormat=new\nZ=2\n");
        // The new line follows the last line with content, A=1, so the blank line still parts the
        // two sections.
        QTest::newRow("added at the end of the section")
            << QByteArray("[Quavermill]\nA=1\n\n[Other]\nB=2\n")
            << QByteArray("[Quavermill]\nA=1\nFormat=new\n\n[Other]\nB=2\n");
        QTest::newRow("added after a header with a comment")
            << QByteArray("[Quavermill] ; mine\n[Other]\nB=2\n")
            << QByteArray("[Quavermill] ; mine\nFormat=new\n[Other]\nB=2\n");
        // Format in [Other] is a different key and stays. The new section is set off by a blank
        // line, which an empty file does not get.
        QTest::newRow("a section of its own at the end")
            << QByteArray("[Other]\nFormat=old\n")
            << QByteArray("[Other]\nFormat=old\n\n[Quavermill]\nFormat=new\n");
        // The missing line break is supplied first; otherwise the new text would run on from B=2.
        QTest::newRow("no line break at the end")
            << QByteArray("[Other]\nB=2")
            << QByteArray("[Other]\nB=2\n\n[Quavermill]\nFormat=new\n");
        QTest::newRow("empty file") << QByteArray() << QByteArray("[Quavermill]\nFormat=new\n");
        // The first Format line takes the new value and the second goes, as two lines would leave
        // two values for one key. C=3 keeps the second header in use.
        QTest::newRow("the section twice: the later line removed")
            << QByteArray(
                   "[Quavermill]\nFormat=old\n[Other]\nB=2\n[Quavermill]\nFormat=older\nC=3\n")
            << QByteArray("[Quavermill]\nFormat=new\n[Other]\nB=2\n[Quavermill]\nC=3\n");
        // Lines before the first header belong to [General], and a backslash in a key parts
        // groups, so Qt reads this line as Quavermill/Format too. It is removed and the key
        // written in its own section.
        QTest::newRow("the key set from [General]")
            << QByteArray("Quavermill\\Format=old\n[Quavermill]\nA=1\n")
            << QByteArray("[Quavermill]\nA=1\nFormat=new\n");
        // %51 is Q and %46 is F, so names have to be compared decoded. The header keeps its
        // spelling; the key's line is written as given.
        QTest::newRow("the key spelled with escapes")
            << QByteArray("[%51uavermill]\n%46ormat=old\n")
            << QByteArray("[%51uavermill]\nFormat=new\n");
        // The indent and the text from the semicolon on are kept. The spaces around the equals
        // sign and after the old value go with the value.
        QTest::newRow("indent, spaces and a comment")
            << QByteArray("[Quavermill]\n  Format = old ; note\nA=1\n")
            << QByteArray("[Quavermill]\n  Format=new; note\nA=1\n");
        QTest::newRow("a value continued over a line break")
            << QByteArray("[Quavermill]\nFormat=a\\\nb\nC=1\n")
            << QByteArray("[Quavermill]\nFormat=new\nC=1\n");
        // Inside the quotes [Other] is part of the value, not a header, so all three lines are
        // replaced as one.
        QTest::newRow("a quoted value over a line break")
            << QByteArray("[Quavermill]\nFormat=\"a\n[Other]\nb\"\nC=1\n")
            << QByteArray("[Quavermill]\nFormat=new\nC=1\n");
        // Such a line takes in everything after it, so nothing is added there.
        QTest::newRow("a quote left open at the end of the section")
            << QByteArray("[Quavermill]\nA=1\nnote=\"open\n")
            << QByteArray("[Quavermill]\nA=1\nFormat=new\nnote=\"open\n");
        // Here a new section cannot go at the end of the file, where the open backslash would join
        // it to note. It goes before [Last] instead.
        QTest::newRow("a backslash left open at the end of another section")
            << QByteArray("[Other]\nB=2\n[Last]\nnote=x\\")
            << QByteArray("[Other]\nB=2\n[Quavermill]\nFormat=new\n\n[Last]\nnote=x\\");
        QTest::newRow("CR LF line breaks")
            << QByteArray("[Quavermill]\r\nA=1\r\n[Other]\r\nB=2\r\n")
            << QByteArray("[Quavermill]\r\nA=1\r\nFormat=new\r\n[Other]\r\nB=2\r\n");
        QTest::newRow("comments and a key Qt cannot write back")
            << QByteArray("; notes\n[Quavermill]\n; mine\nLeft/=1\nFormat=old\n[Other]\na/=2\n")
            << QByteArray("; notes\n[Quavermill]\n; mine\nLeft/=1\nFormat=new\n[Other]\na/=2\n");
        // Qt reads these as Quavermill2/Format, Quavermill/Sub/Format and Other/Quavermill/Format.
        // None is Quavermill/Format, so a new section is added.
        QTest::newRow("look-alike keys elsewhere")
            << QByteArray("[Quavermill2]\nFormat=x\n[Quavermill\\Sub]\nFormat=y\n[Other]\n"
                          "Quavermill\\Format=z\n")
            << QByteArray("[Quavermill2]\nFormat=x\n[Quavermill\\Sub]\nFormat=y\n[Other]\n"
                          "Quavermill\\Format=z\n\n[Quavermill]\nFormat=new\n");
        QTest::newRow("another key of the section in Qt's types")
            << QByteArray("[Quavermill]\nFormat=old\nExtra=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\n"
                          "List=a, \"b, c\"\n")
            << QByteArray("[Quavermill]\nFormat=new\nExtra=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\n"
                          "List=a, \"b, c\"\n");
    }
    void setLines()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QByteArray result =
            SetIniLines(before, QStringLiteral("Quavermill"), {{"Format", "Format=new"}});
        QCOMPARE(result, after);

        // Qt agrees: the new value, and every other key as it was.
        QSettings::Status status = QSettings::NoError;
        QMap<QString, QByteArray> expected = QtReads(before, status);
        QCOMPARE(status, QSettings::NoError);
        QMap<QString, QByteArray> read = QtReads(result, status);
        QCOMPARE(status, QSettings::NoError);
        QByteArray format;
        QDataStream stream(&format, QIODevice::WriteOnly);
        // Serialised the same way as in QtReads, so the new value must come back as a string.
        stream << QVariant(QStringLiteral("new"));
        // take() also removes the key, and the next line removes it from the old reading, where it
        // may be missing. What is left on both sides must match.
        QCOMPARE(read.take(QStringLiteral("Quavermill/Format")), format);
        expected.remove(QStringLiteral("Quavermill/Format"));
        // Compared first because a failure here reports more than the plain true or false of the
        // map comparison after it.
        QCOMPARE(read.keys(), expected.keys());
        QVERIFY(read == expected);
    }

    // Several keys: those the section has change where they are, the others
    // follow its last line in the order given.
    void severalKeys()
    {
        const QByteArray before("[Quavermill]\nTop=1\nA=x\n\n[Other]\nB=2\n");
        // Top is changed where it stands; Format and Left go after A=x and before the blank line,
        // not at the end of the file.
        const QByteArray result =
            SetIniLines(before, QStringLiteral("Quavermill"),
                        {{"Top", "Top=5"}, {"Format", "Format=%T"}, {"Left", "Left=7"}});
        QCOMPARE(result,
                 QByteArray("[Quavermill]\nTop=5\nA=x\nFormat=%T\nLeft=7\n\n[Other]\nB=2\n"));
    }
};

QTEST_GUILESS_MAIN(TestIniLines)

#include "tst_inilines.moc"
