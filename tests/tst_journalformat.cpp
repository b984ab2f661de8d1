// The journal's lines: every kind written and read back as it was, paths
// with any bytes; lines this program's earlier releases wrote still read;
// and the short reading undo's summary uses agrees with the full one on
// every line, good or bad.

#include "common/filesystem.h"
#include "rename/journalformat.h"
#include "rename/undo.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace chiplore;
using namespace chiplore::test;

// Needed for roundTrip's table: QTest keeps the values of a column as metatypes, so
// addColumn<Line> and QFETCH(Line, ...) don't compile without it. It has to stand outside every
// namespace and ahead of the first use.
Q_DECLARE_METATYPE(chiplore::journal::Line)

namespace {

using journal::Kind;
using journal::Line;

// linesOfEarlierReleases spells these same bytes in its first line of text, so the two have to
// change together.
const QByteArray Batch = "1766589000000-abc";

Line Make(Kind kind, quint32 number = 0)
{
    Line line;
    line.kind = kind;
    line.batch = Batch;
    line.number = number;
    return line;
}

// Used where all fields matter. The values run in JournalEntry's order: both paths, device, inode,
// born, size, modified, head. The negative born makes the sign part of the test; the content hash
// stays at its default.
Line Rename(const QByteArray& from, const QByteArray& to)
{
    Line line = Make(Kind::Rename, 7);
    line.entry = {from, to, 2049, 1234567, -5, 128, 1766589000123456789, 0x1f2e3d4c5b6a7988};
    return line;
}

// What the short reading says of a line, as the full reading would say it.
bool HeadAgrees(const QByteArray& text)
{
    const Line full = journal::Decode(text);
    Kind kind = Kind::Other;
    QByteArrayView batch;
    quint32 number = 0;
    const bool numbered = journal::DecodeHead(text, kind, batch, number);
    // Both readings must first agree on whether the line is numbered at all. A line Decode turns
    // down has Kind::Other, so DecodeHead can't answer from the first fields alone: "entry 1-1 0
    // ..." with one path too many starts well and is still no line.
    if (numbered != journal::IsNumbered(full.kind))
        return false;
    // For a line without a number the shared "no" is the whole answer. Kind, batch and number are
    // then not compared, so DecodeHead may leave them in any state.
    return !numbered || (kind == full.kind && batch == full.batch && number == full.number);
}

}  // namespace

class TestJournalFormat : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<Line>("line");
        // Every byte a file name may hold, in one name.
        QByteArray every;
        // Gives 254 bytes: 1 to 255 less the slash, as a NUL and a slash are the two bytes no file
        // name can hold. The counter is an int because one of a byte's width could never reach
        // 256.
        for (int b = 1; b < 256; ++b) {
            if (b != '/')
                every.append(char(b));
        }
        QTest::newRow("begin") << Make(Kind::Begin);
        QTest::newRow("end") << Make(Kind::End);
        QTest::newRow("undone") << Make(Kind::Undone);
        QTest::newRow("rename plain") << Rename("/m/a.nsf", "/m/b.nsf");
        QTest::newRow("rename newline tab space") << Rename("/m/a\nb\tc d.nsf", "/m/x\r\ny .nsf");
        // A percent sign in the name itself has to be escaped too. Were it written raw, the "%2F"
        // here would come back as a slash and "%rf" would make the line unreadable.
        QTest::newRow("rename percent") << Rename("/m/100%.nsf", "/m/%2F%rf%%.nsf");
        QTest::newRow("rename not UTF-8") << Rename("/m/\xff\xfe\x80.nsf", "/m/\xc3(\xa0.nsf");
        QTest::newRow("rename every byte") << Rename("/m/" + every, "/" + every + "/" + every);
        // Values at or near the ends of their ranges. Device and head have all 64 bits set, which
        // a signed reading couldn't hold, while born, size and modified need signed ones.
        Line limits = Rename("/", "/");
        limits.number = 0xFFFFFFFFu;
        limits.entry.device = ~0ull;
        limits.entry.inode = 0;
        limits.entry.born = LLONG_MIN + 1;
        limits.entry.size = -1;
        limits.entry.modified = LLONG_MAX;
        limits.entry.head = ~0ull;
        QTest::newRow("rename limits") << limits;
        // This kind has no number, size, time of change or head, so those keep their defaults;
        // setting one here would make the comparison after reading fail.
        Line old = Make(Kind::OldRename);
        old.entry.from = "/m/old name.nsf";
        old.entry.to = "/m/new\nname.nsf";
        old.entry.device = 1;
        old.entry.inode = 2;
        old.entry.born = 3;
        QTest::newRow("older rename") << old;
        // A made file had no earlier name, so from stays empty and only to is set.
        Line created = Make(Kind::Created);
        created.number = 7;
        created.entry.to = "/m/" + every + ".nsfe";
        created.entry.device = 9;
        created.entry.inode = 10;
        created.entry.size = 300;
        created.entry.modified = 11;
        created.entry.head = 0x1234;
        QTest::newRow("created") << created;
        // The row above already holds its own copy of the line, so changing the variable now adds
        // a second form and leaves the first, with content at 0, as it was.
        created.entry.content = 0xfedcba9876543210ull;
        QTest::newRow("created with its content's hash") << created;
        Line restored = Make(Kind::Restored);
        // Both ends belong to a range: {0, 0} is the single number 0, and the last one reaches the
        // highest number 32 bits hold.
        restored.ranges = {{0, 0}, {2, 5}, {9, 0xFFFFFFFFu}};
        QTest::newRow("restored") << restored;
        Line companion = Make(Kind::Companion, 8);
        companion.entry.from = "/m/Old, Tune:\n\xff.m3u";
        companion.entry.to = "/m/New %2C Tune.m3u";
        companion.companion.tune = 7;
        companion.companion.size = 4 * 1024 * 1024;
        companion.companion.hash = 0x8000000000000001ull;
        // In the text a rewrite is "line:name" and commas part the list, as in
        // "0:a.nsf,3:A%2C.nsf". These names hold a comma, a colon and a newline, which must be
        // escaped or they would split the list or the line.
        companion.companion.rewrites = {{0, "Old, Tune:\n\xff.nsf"}, {41, "old,,tune.NSF"}};
        QTest::newRow("companion") << companion;
        // An empty list can't be written as nothing between two spaces, since notLines_data has
        // that form refused. Encode needs some other form for it, and Decode must turn that back
        // into an empty list.
        Line bare = Make(Kind::Companion, 0);
        bare.entry.from = "/a.m3u";
        bare.entry.to = "/b.m3u";
        QTest::newRow("companion without a line to rewrite") << bare;
        Line saved = Make(Kind::Saved);
        saved.number = 3;
        saved.saved.path = "/m/" + every;
        saved.saved.device = ~0ull;
        saved.saved.inode = 7;
        saved.saved.size = 16400;
        saved.saved.modified = LLONG_MAX;
        saved.saved.offset = 14;
        // The first 96 of those bytes are 1 to 97 without the slash, so newline, space and percent
        // are all among them. The new bytes are all NUL, which roundTrip forbids in the written
        // line.
        saved.saved.oldBytes = every.left(96);
        saved.saved.newBytes = QByteArray(96, '\0');
        QTest::newRow("saved, any bytes") << saved;
        Line replaced = Make(Kind::Replaced);
        replaced.saved.path = "/m/a b\n.m3u";
        replaced.saved.size = 0;
        replaced.saved.oldHash = ~0ull;
        replaced.saved.modified = -1;
        replaced.saved.newHash = 1;
        replaced.saved.copy = "1766589000000-abc-0";
        QTest::newRow("replaced") << replaced;
        // With no copy the name is empty, and it must come back empty without shifting the fields
        // around it.
        Line uncopied = replaced;
        uncopied.saved.copy.clear();
        QTest::newRow("replaced, no copy kept") << uncopied;
        Line batchLimit = Make(Kind::Begin);
        // The longest batch name that reads; notLines_data has the same line with 65 bytes
        // refused.
        batchLimit.batch = QByteArray(64, '~');
        QTest::newRow("batch of 64 bytes") << batchLimit;
    }
    void roundTrip()
    {
        QFETCH(Line, line);
        std::string out;
        journal::Encode(out, line);
        // One line, and nothing in it that ends a line for the reader.
        QVERIFY(!out.empty() && out.back() == '\n');
        // Decode takes a line without its line end, so the last byte, checked just above to be the
        // newline, is left off.
        const QByteArray text(out.data(), qsizetype(out.size()) - 1);
        QVERIFY(!text.contains('\n') && !text.contains('\0'));
        QCOMPARE(journal::Decode(text), line);
        QVERIFY(HeadAgrees(text));
    }

    // Lines as this program's releases have written them: each reads as
    // what it said, so that an undo from before an update still works.
    void linesOfEarlierReleases()
    {
        // The word "entry" stands for Kind::Rename, while "rename" is the older form's word. After
        // the batch come number, device, inode, born, size, modified, head in hex and both paths;
        // %C3%A9 gives the two bytes of one UTF-8 letter.
        const Line entry = journal::Decode("entry 1766589000000-abc 3 2049 12 0 128 "
                                           "1766589000000000000 1f2e3d4c5b6a7988 "
                                           "/m/A%20Tune%0A.nsf /m/%C3%A9t%C3%A9.nsf");
        QCOMPARE(entry.kind, Kind::Rename);
        QCOMPARE(entry.batch, Batch);
        QCOMPARE(entry.number, 3u);
        QCOMPARE(entry.entry, (JournalEntry{"/m/A Tune\n.nsf", "/m/\xc3\xa9t\xc3\xa9.nsf", 2049, 12,
                                            0, 128, 1766589000000000000, 0x1f2e3d4c5b6a7988}));
        // The older form goes from the batch straight to device and inode. What it can't say reads
        // as size -1 and as 0 for the rest; born may follow the paths, as the 77 below does.
        const Line old = journal::Decode("rename 1-1 5 6 /m/a.nsf /m/b%25.nsf");
        QCOMPARE(old.kind, Kind::OldRename);
        QCOMPARE(old.entry, (JournalEntry{"/m/a.nsf", "/m/b%.nsf", 5, 6, 0, -1, 0, 0}));
        QCOMPARE(journal::Decode("rename 1-1 5 6 /m/a.nsf /m/b.nsf 77").entry.born, 77);
        // A number alone is a range of one: "5" reads as {5, 5}, just as "7-7" reads as {7, 7}.
        const Line restored = journal::Decode("restored 1-1 0-3,5,7-7");
        QCOMPARE(restored.kind, Kind::Restored);
        QCOMPARE(restored.ranges,
                 (std::vector<std::pair<quint32, quint32>>{{0, 3}, {5, 5}, {7, 7}}));
        QCOMPARE(journal::Decode("undone 1-1").kind, Kind::Undone);
        // A made file's line without the hash of its whole content.
        const Line created = journal::Decode("created 1-1 2 5 6 0 40 77 1f /m/t.m3u");
        QCOMPARE(created.kind, Kind::Created);
        QCOMPARE(created.entry, (JournalEntry{"", "/m/t.m3u", 5, 6, 0, 40, 77, 0x1f}));
        // A content of 0 therefore means that the line gave no hash.
        QCOMPARE(created.entry.content, 0ull);
    }

    // Anything else is no line of the journal, for both readings alike.
    void notLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("reads");
        // What follows the number in a good entry, beginning with its own space. The rows spoil
        // one thing at a time, so a refusal can be put down to that one thing.
        const QByteArray tail = " 2049 12 0 128 5 1f /m/a.nsf /m/b.nsf";
        QTest::newRow("a valid entry, for contrast") << QByteArray("entry 1-1 0" + tail) << true;
        QTest::newRow("escape of letters")
            << QByteArray("entry 1-1 0 2049 12 0 128 5 1f /m/a.nsf %rfm/b.nsf") << false;
        QTest::newRow("escape cut short")
            << QByteArray("entry 1-1 0 2049 12 0 128 5 1f /m/a.nsf /m/b%2") << false;
        QTest::newRow("escape of a NUL")
            << QByteArray("entry 1-1 0 2049 12 0 128 5 1f /m/a.nsf /m/b%00") << false;
        // Whether a path is full is judged after unescaping: %2Fm/a.nsf becomes /m/a.nsf and
        // reads, while the plain m/a.nsf of the next row doesn't.
        QTest::newRow("an escaped slash begins the path")
            << QByteArray("entry 1-1 0 2049 12 0 128 5 1f %2Fm/a.nsf /m/b.nsf") << true;
        QTest::newRow("no full path")
            << QByteArray("entry 1-1 0 2049 12 0 128 5 1f m/a.nsf /m/b.nsf") << false;
        QTest::newRow("number past 32 bits") << QByteArray("entry 1-1 4294967296" + tail) << false;
        QTest::newRow("number at 32 bits") << QByteArray("entry 1-1 4294967295" + tail) << true;
        // Hex numbers read in lower case only. Path escapes differ: the upper-case %C3 and %2C in
        // other lines are accepted.
        QTest::newRow("upper-case fingerprint")
            << QByteArray("entry 1-1 0 2049 12 0 128 5 1F /m/a.nsf /m/b.nsf") << false;
        QTest::newRow("a field too many")
            << QByteArray("entry 1-1 0" + tail + " /m/c.nsf") << false;
        QTest::newRow("a field too few")
            << QByteArray("entry 1-1 0 2049 12 0 128 5 1f /m/a.nsf") << false;
        // Each single space parts two fields, so a second one makes an empty field, and the line
        // is refused instead of the gap being skipped.
        QTest::newRow("two spaces")
            << QByteArray("entry 1-1 0 2049  12 0 128 5 1f /m/a.nsf /m/b.nsf") << false;
        QTest::newRow("trailing space") << QByteArray("entry 1-1 0" + tail + " ") << false;
        QTest::newRow("batch of 65 bytes") << QByteArray("begin " + QByteArray(65, 'x')) << false;
        QTest::newRow("batch with a control byte") << QByteArray("begin 1\x01") << false;
        QTest::newRow("unknown word") << QByteArray("entree 1-1 0" + tail) << false;
        QTest::newRow("word alone") << QByteArray("begin") << false;
        QTest::newRow("ranges backwards") << QByteArray("restored 1-1 5-3") << false;
        QTest::newRow("ranges empty part") << QByteArray("restored 1-1 1,,2") << false;
        QTest::newRow("companion, a rewrite without its line number")
            << QByteArray("companion 1-1 1 0 5 1f :a.nsf /m/a.m3u /m/b.m3u") << false;
        QTest::newRow("companion, an empty list of rewrites")
            << QByteArray("companion 1-1 1 0 5 1f  /m/a.m3u /m/b.m3u") << false;
        QTest::newRow("companion, two rewrites")
            << QByteArray("companion 1-1 1 0 5 1f 0:a.nsf,3:A%2C.nsf /m/a.m3u /m/b.m3u") << true;
        QTest::newRow("older rename, a field too many")
            << QByteArray("rename 1-1 5 6 /m/a.nsf /m/b.nsf 7 8") << false;
        // Lists of parts hold MaxRanges at the most.
        const auto list = [](std::size_t count, const QByteArray& part) {
            // For a count of 3 and ":a.nsf" this gives "0:a.nsf,2:a.nsf,4:a.nsf". The numbers go
            // up in twos so that no two are neighbours that could count as one range.
            QByteArrayList parts;
            for (std::size_t i = 0; i < count; ++i)
                parts.append(QByteArray::number(qulonglong(2 * i)) + part);
            return parts.join(',');
        };
        QTest::newRow("ranges, as many as may be")
            << "restored 1-1 " + list(journal::MaxRanges, "") << true;
        // One part past the limit makes the whole line unreadable; it isn't cut down to the parts
        // that fit.
        QTest::newRow("ranges, one too many")
            << "restored 1-1 " + list(journal::MaxRanges + 1, "") << false;
        QTest::newRow("rewrites, as many as may be")
            << "companion 1-1 1 0 5 1f " + list(journal::MaxRanges, ":a.nsf") + " /m/a.m3u /m/b.m3u"
            << true;
        QTest::newRow("rewrites, one too many")
            << "companion 1-1 1 0 5 1f " + list(journal::MaxRanges + 1, ":a.nsf")
                   + " /m/a.m3u /m/b.m3u"
            << false;
    }
    void notLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, reads);
        // Checked for good and bad rows alike, since the short reading must turn down the same
        // lines as the full one.
        QVERIFY(HeadAgrees(text));
        QCOMPARE(journal::Decode(text).kind != Kind::Other, reads);
    }

    // Marks are split into lines of a limited number of ranges; read back
    // they name exactly the numbers given, in any order given.
    void restoredLines()
    {
        std::vector<quint32> numbers;
        for (quint32 n = 0; n < 3000; n += 2)
            numbers.push_back(n);  // 1,500 ranges of one
        // Added last, so the numbers are out of order. It turns 0 and 2 into 0-2, which leaves
        // 1,499 ranges: lines of 512, 512 and 475.
        numbers.push_back(1);      // joins 0-2 into one range
        std::string out;
        journal::EncodeRestored(out, Batch, numbers, 512);
        const QList<QByteArray> lines = QByteArray(out.data(), qsizetype(out.size())).split('\n');
        QCOMPARE(lines.size(), 4);  // three lines and what follows the last newline
        std::vector<quint32> read;
        for (const QByteArray& text : lines.first(3)) {
            const Line line = journal::Decode(text);
            QCOMPARE(line.kind, Kind::Restored);
            QVERIFY(line.ranges.size() <= 512);
            for (const auto& [first, last] : line.ranges) {
                for (quint32 n = first; n <= last; ++n)
                    read.push_back(n);
            }
        }
        // The lines name the numbers in rising order, so the given ones are sorted to match.
        // Comparing whole lists also catches a number lost or named twice.
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(read, numbers);
    }

    // A journal with lines in every form above, written by hand into a
    // real journal file: undo plans the newest batch from it.
    void undoReadsAHandWrittenJournal()
    {
        QTemporaryDir state;
        QTemporaryDir dir;
        // Only the owner may enter, as the program turns down a journal whose folder is open to
        // others.
        QVERIFY(QFile::setPermissions(state.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ExeOwner));
        const QString tune = MakeNsfFile(dir.path(), QStringLiteral("new\nname.nsf"), Titled("A"));
        EntryIdentity id;
        // The entry must carry the identity of the file really on disk, as undo has to know the
        // file at the new name for the one that was renamed.
        QVERIFY(RealFileSystem().EntryId(QFile::encodeName(tune), id, true));
        const QByteArray folder = QFile::encodeName(dir.path());
        Line entry = Make(Kind::Rename, 0);
        entry.entry = {folder + "/old%name.nsf", QFile::encodeName(tune), id.device, id.inode,
                       id.born};
        const QByteArray path = QFile::encodeName(state.path()) + "/renames.journal";
        // Encoded gives a line without its end, so each newline is added here; the header brings
        // its own.
        WriteFile(QFile::decodeName(path),
                  QByteArray(journal::Header) + journal::Encoded(Make(Kind::Begin)) + '\n'
                      + journal::Encoded(entry) + '\n' + journal::Encoded(Make(Kind::End)) + '\n');
        QVERIFY(QFile::setPermissions(QFile::decodeName(path),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const UndoPlan plan = PlanUndo(path, RealFileSystem());
        QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
        QCOMPARE(plan.batch, Batch);
        QCOMPARE(plan.steps.size(), std::size_t(1));
        QCOMPARE(plan.steps[0].entry.from, folder + "/old%name.nsf");
        // The file stands at its new name with the recorded identity and nothing is at the old
        // name, so the step is one to carry out. PlanUndo itself moves nothing.
        QCOMPARE(plan.steps[0].state, UndoState::Restore);
    }
};

QTEST_GUILESS_MAIN(TestJournalFormat)
#include "tst_journalformat.moc"
