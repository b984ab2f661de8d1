/*
 * Checks reading and writing the NSF header, both from bytes in memory and through files in a
 * temporary folder. The reading tests usually begin with a header full of old values, so a refused
 * input must be seen to clear them. The writing tests keep the file's bytes from before the call
 * and compare them afterwards: a success may change only the three text fields, bytes 14 to 109,
 * and a refusal may change nothing. Two tests also compare the number of open descriptors before
 * and after failed reads.
 */
#include "nsf/nsfheader.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Counts through the Linux /proc folder. The System flag is needed because descriptors can lead to
// pipes, sockets or devices, which are not ordinary files. Only the difference between two calls
// means anything, since the test program has descriptors of its own.
int OpenFileDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// No field here holds the value that VerifyReset expects, so a field the reader forgets to clear
// is noticed.
NsfHeader Dirty()
{
    NsfHeader header;
    header.Title = QStringLiteral("old title");
    header.Artist = QStringLiteral("old artist");
    header.Copyright = QStringLiteral("old copyright");
    header.Songs = 9;
    header.ExtraChips = 9;
    return header;
}

// A failed check leaves only this helper: the calling test is marked as failed but runs on.
// FilePath is not looked at, because the reader must keep it.
void VerifyReset(const NsfHeader& header)
{
    QVERIFY(header.Title.isEmpty());
    QVERIFY(header.Artist.isEmpty());
    QVERIFY(header.Copyright.isEmpty());
    QCOMPARE(header.Songs, qint16(0));
    QCOMPARE(header.ExtraChips, qint16(0));
}

}  // namespace

class TestNsfHeader : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole run, so files from earlier tests and rows are still there. A new
    // test needs its own file names or must be able to overwrite; folder.nsf and fifo.nsf can be
    // created only once.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

private slots:
    void signature_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QByteArray valid = MakeNsf({});
        QTest::newRow("valid") << valid << true;
        QByteArray lower = valid;
        lower.replace(0, 4, "nesm");
        QTest::newRow("lower-case nesm") << lower << false;
        QByteArray nesn = valid;
        nesn[3] = 'N';
        QTest::newRow("NESN") << nesn << false;
        QByteArray fifth = valid;
        fifth[4] = 0x1B;
        QTest::newRow("fifth byte not 0x1A") << fifth << false;
        // This row and the next two are shorter than the signature itself, so the reader must
        // check the length before it compares bytes.
        QTest::newRow("one byte") << QByteArray("X") << false;
        QTest::newRow("NES only") << QByteArray("NES") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // The limit from both sides: 124 bytes are enough for a header, 123 are refused even
        // though the signature is right.
        QTest::newRow("124 bytes") << valid.left(124) << true;
        QTest::newRow("123 bytes") << valid.left(123) << false;
        NsfFields v0;
        v0.version = 0;
        QTest::newRow("version 0") << MakeNsf(v0) << true;
        NsfFields v255;
        v255.version = 255;
        QTest::newRow("version 255") << MakeNsf(v255) << true;
    }
    void signature()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        NsfHeader header = Dirty();
        QCOMPARE(ReadHeaderBytes(bytes, header), accepted);
        if (!accepted)
            VerifyReset(header);

        // The same answer from a file on disk.
        const QString file = path(QStringLiteral("sig.nsf"));
        // The same file is rewritten for every row, including the empty one. The path must survive
        // both a success and a refusal.
        QVERIFY(WriteFile(file, bytes));
        NsfHeader fromFile;
        fromFile.FilePath = QFile::encodeName(file);
        QCOMPARE(ReadHeader(fromFile), accepted);
        QCOMPARE(fromFile.FilePath, QFile::encodeName(file));
    }

    void textFields_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero padded") << Field("Abc") << "Abc";
        // The length is passed because the literal holds a zero, at which the plain constructor
        // would stop. Zeros inside the text become blanks: Abc, zero, def reads as Abc def.
        QTest::newRow("zero inside") << Field(QByteArray("Abc\0def", 7)) << "Abc def";
        QTest::newRow("zero, blank, zero") << Field(QByteArray("Abc\0 \0x", 7)) << "Abc   x";
        QTest::newRow("leading zeros") << Field(QByteArray("\0\0Abc", 5)) << "  Abc";
        // Only blanks and zeros are trimmed from the end. A general whitespace trim would take the
        // tab as well.
        QTest::newRow("tab stays") << QByteArray("Abc\t") + QByteArray(28, ' ') << "Abc\t";
        QTest::newRow("blanks and zeros only")
            << QByteArray("  \0 \0", 5) + QByteArray(27, ' ') << "";
        // A full field has no closing zero, so the reader must stop after 32 bytes and not run on
        // into the next field.
        QTest::newRow("32 letters") << QByteArray(32, 'x') << QString(32, QLatin1Char('x'));
        QTest::newRow("leading blank kept") << Field(" a") << " a";
        // Byte 0x80 is the euro sign in windows-1252 but a control character in Latin-1, so this
        // row tells the two encodings apart.
        QTest::newRow("windows-1252") << Field("\x80 caf\xE9") << QStringLiteral("€ café");
    }
    void textFields()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, text);
        QByteArray bytes = MakeNsf({});
        // The three fields lie end to end, 32 bytes each, from 14, 46 and 78. The replacement must
        // be exactly 32 bytes long, or everything after it would shift.
        bytes.replace(14, 32, field);
        bytes.replace(46, 32, field);
        bytes.replace(78, 32, field);
        NsfHeader header;
        QVERIFY(ReadHeaderBytes(bytes, header));
        QCOMPARE(header.Title, text);
        QCOMPARE(header.Artist, text);
        QCOMPARE(header.Copyright, text);
    }

    void countBytes_data()
    {
        QTest::addColumn<int>("songs");
        QTest::addColumn<int>("chips");
        QTest::newRow("zero") << 0 << 0;
        // Both counts use the full byte: 255 must not turn into -1, and chip bits 6 and 7 are kept
        // on reading although they have no text.
        QTest::newRow("255 songs, upper chip bits") << 255 << 0xC0;
        QTest::newRow("all chips") << 7 << 0xFF;
    }
    void countBytes()
    {
        QFETCH(int, songs);
        QFETCH(int, chips);
        NsfFields fields;
        fields.songs = static_cast<unsigned char>(songs);
        fields.chips = static_cast<unsigned char>(chips);
        NsfHeader header;
        QVERIFY(ReadHeaderBytes(MakeNsf(fields), header));
        QCOMPARE(int(header.Songs), songs);
        QCOMPARE(int(header.ExtraChips), chips);
    }

    void missingFileResetsFields()
    {
        NsfHeader header = Dirty();
        header.FilePath = QFile::encodeName(path(QStringLiteral("nothing-here.nsf")));
        QVERIFY(!ReadHeader(header));
        VerifyReset(header);
    }

    void notOrdinaryFiles()
    {
        NsfFields fields;
        fields.title = "Hidden";
        // The content is valid, so the hidden file can be refused only for its name.
        const QByteArray valid = MakeNsf(fields);
        QVERIFY(WriteFile(path(QStringLiteral(".hidden.nsf")), valid));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.nsf")));
        const QString fifo = path(QStringLiteral("fifo.nsf"));
        // A plain blocking open of a FIFO for reading waits for a writer. None exists here, so a
        // reader that opened it that way would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        const QStringList refused = {path(QStringLiteral(".hidden.nsf")),
                                     path(QStringLiteral("folder.nsf")), fifo,
                                     QStringLiteral("/dev/null"), QString()};
        // Taken after the setup, so that the loop alone can change the number.
        const int descriptors = OpenFileDescriptors();
        for (const QString& candidate : refused) {
            NsfHeader header = Dirty();
            header.FilePath = QFile::encodeName(candidate);
            QVERIFY2(!ReadHeader(header), qPrintable(candidate));
            VerifyReset(header);
        }
        QCOMPARE(OpenFileDescriptors(), descriptors);
    }

    void symlinkToFileCounts()
    {
        NsfFields fields;
        fields.title = "Linked";
        const QString target = MakeNsfFile(m_dir.path(), QStringLiteral("target.nsf"), fields);
        const QString link = path(QStringLiteral("link.nsf"));
        // The check for an ordinary file must look at the target of the link, not at the link.
        QVERIFY(QFile::link(target, link));
        NsfHeader header;
        header.FilePath = QFile::encodeName(link);
        QVERIFY(ReadHeader(header));
        QCOMPARE(header.Title, QStringLiteral("Linked"));
    }

    void failedFileIsClosedAndNextReads()
    {
        const QString bad = path(QStringLiteral("bad.nsf"));
        // 204 bytes is long enough for a header, so the refusal comes from the fourth letter
        // alone.
        QVERIFY(WriteFile(bad, QByteArray("NESN") + QByteArray(200, 'x')));
        NsfFields fields;
        fields.title = "Good";
        const QString good = MakeNsfFile(m_dir.path(), QStringLiteral("good.nsf"), fields);
        const int descriptors = OpenFileDescriptors();
        NsfHeader header;
        header.FilePath = QFile::encodeName(bad);
        QVERIFY(!ReadHeader(header));
        QCOMPARE(OpenFileDescriptors(), descriptors);
        // The same header object is used again, so the failed read must leave nothing behind that
        // disturbs the next one.
        header.FilePath = QFile::encodeName(good);
        QVERIFY(ReadHeader(header));
        QCOMPARE(header.Title, QStringLiteral("Good"));
        QCOMPARE(OpenFileDescriptors(), descriptors);
    }

    // ---- the writer ----

    void writeHello()
    {
        NsfFields fields;
        fields.title = "Old title that is long";
        fields.artist = "Someone";
        fields.copyright = "1987 Somebody";
        fields.size = 4096;  // music data and trailing metadata after the header
        const QString file = MakeNsfFile(m_dir.path(), QStringLiteral("hello.nsf"), fields);
        const QByteArray before = ReadFile(file);

        // Songs and ExtraChips keep their defaults. The comparisons of the bytes outside the text
        // fields show that they are not written to the file.
        NsfHeader header;
        header.FilePath = QFile::encodeName(file);
        header.Title = QStringLiteral("Hello");
        header.Artist = QStringLiteral("Artist");
        header.Copyright = QStringLiteral("2024 Me");
        QVERIFY(WriteHeader(header));
        QCOMPARE(header.FilePath, QFile::encodeName(file));

        const QByteArray after = ReadFile(file);
        QCOMPARE(after.size(), before.size());
        // The old title had 22 characters. All 27 bytes after Hello must be zero, or the rest of
        // the old title would show up again on reading.
        QCOMPARE(after.mid(14, 32), QByteArray("Hello") + QByteArray(27, '\0'));
        QCOMPARE(after.mid(46, 32), Field("Artist"));
        QCOMPARE(after.mid(78, 32), Field("2024 Me"));
        QCOMPARE(after.left(14), before.left(14));
        QCOMPARE(after.mid(110), before.mid(110));

        NsfHeader back;
        back.FilePath = QFile::encodeName(file);
        QVERIFY(ReadHeader(back));
        QCOMPARE(back.Title, QStringLiteral("Hello"));
        QCOMPARE(back.Artist, QStringLiteral("Artist"));
        QCOMPARE(back.Copyright, QStringLiteral("2024 Me"));
    }

    void writeLengths_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("31 characters")
            << QString(31, QLatin1Char('a')) << QByteArray(31, 'a') + QByteArray(1, '\0');
        // Text of exactly 32 bytes fills the field with no closing zero, and longer text is cut at
        // the same point.
        QTest::newRow("32 characters") << QString(32, QLatin1Char('b')) << QByteArray(32, 'b');
        QTest::newRow("40 characters are cut")
            << QString(40, QLatin1Char('c')) << QByteArray(32, 'c');
        QTest::newRow("empty") << QString() << QByteArray(32, '\0');
        QTest::newRow("windows-1252") << QStringLiteral("€ café") << Field("\x80 caf\xE9");
        // Each character that windows-1252 lacks becomes one question mark, so two characters give
        // two bytes.
        QTest::newRow("no byte for it") << QStringLiteral("日本") << Field("??");
    }
    void writeLengths()
    {
        QFETCH(QString, title);
        QFETCH(QByteArray, field);
        const QString file = MakeNsfFile(m_dir.path(), QStringLiteral("len.nsf"), NsfFields{});
        const QByteArray before = ReadFile(file);
        NsfHeader header;
        header.FilePath = QFile::encodeName(file);
        header.Title = title;
        header.Artist = QStringLiteral("A");
        header.Copyright = QStringLiteral("C");
        QVERIFY(WriteHeader(header));
        const QByteArray after = ReadFile(file);
        QCOMPARE(after.mid(14, 32), field);
        QCOMPARE(after.mid(46, 32), Field("A"));  // the artist still starts at 46
        QCOMPARE(after.left(14), before.left(14));
        QCOMPARE(after.mid(110), before.mid(110));
    }

    void writeRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("signature lost") << "lost.nsf";
        QTest::newRow("vanished") << "vanished.nsf";
        QTest::newRow("letter case differs") << "case.nsf";
        QTest::newRow("read-only") << "readonly.nsf";
        QTest::newRow("shorter than the text fields") << "short.nsf";
        QTest::newRow("hidden") << ".hidden.nsf";
    }
    void writeRefusals()
    {
        QFETCH(QString, name);
        const QString file = MakeNsfFile(m_dir.path(), name, NsfFields{});
        QString target = file;
        if (name == QLatin1String("lost.nsf")) {
            QByteArray bytes = ReadFile(file);
            // Breaks the signature after the file was made, so the writer has to check the file
            // again before it writes.
            bytes[0] = 'X';
            QVERIFY(WriteFile(file, bytes));
        } else if (name == QLatin1String("vanished.nsf")) {
            QVERIFY(QFile::remove(file));
        } else if (name == QLatin1String("case.nsf")) {
            // The disk holds case.nsf while the header asks for CASE.nsf. The writer must refuse,
            // and the existing file must stay as it was.
            target = path(QStringLiteral("CASE.nsf"));
        } else if (name == QLatin1String("readonly.nsf")) {
            QVERIFY(QFile::setPermissions(file,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else if (name == QLatin1String("short.nsf")) {
            // The signature is intact, but 60 bytes end inside the artist field, which covers 46
            // to 77. Writing the full block would make the file longer.
            QVERIFY(WriteFile(file, ReadFile(file).left(60)));
        }
        // Read after the row's own damage, so the comparison shows only what WriteHeader did.
        const QByteArray before = ReadFile(file);
        NsfHeader header;
        header.FilePath = QFile::encodeName(target);
        header.Title = QStringLiteral("New");
        QVERIFY(!WriteHeader(header));
        QCOMPARE(ReadFile(file), before);
        // Makes the read-only file writable again. The result is not checked because the vanished
        // row has no file to change.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }

    void encodeTextFieldsIsExactly96Bytes()
    {
        NsfHeader header;
        header.Title = QString(100, QLatin1Char('t'));
        header.Artist = QStringLiteral("a");
        const QByteArray block = EncodeTextFields(header);
        QCOMPARE(block.size(), 96);
        QCOMPARE(block.left(32), QByteArray(32, 't'));
        QCOMPARE(block.mid(32), Field("a") + QByteArray(32, '\0'));
    }
};

QTEST_APPLESS_MAIN(TestNsfHeader)
#include "tst_nsfheader.moc"
