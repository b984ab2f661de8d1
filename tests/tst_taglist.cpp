// The list's tag columns and its filter, on real files in a temporary
// folder.

#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "filelist/rowfilter.h"
#include "filelist/tagcolumns.h"
#include "filelist/tagsave.h"
#include "rename/changeset.h"
#include "rename/undo.h"
#include "settings/appsettings.h"
#include "support/chunkwriter.h"
#include "support/testsupport.h"

#include <QCollator>
#include <QDir>
#include <QEventLoop>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// What the tests share: a real-file list and the things it works with. The tests change settings
// after construction, such as Format, and the list's results follow them.
struct Fixture {
    Fixture() : list(settings, RealFileSystem()) {}

    // Tag columns stand in one run from FirstTagColumn, in the order of TagColumn's values, so
    // adding the enum's value gives the model column.
    QString Cell(int row, TagColumn column) const
    {
        return list.data(list.index(row, FileList::FirstTagColumn + int(column))).toString();
    }
    // Looks a row up by its decoded file name, since a test should not lean on the order in which
    // files were dropped. Gives -1 when no row has the name, so check the result before using it
    // as a row.
    int RowOf(const QString& name) const
    {
        for (int row = 0; row < list.Count(); ++row) {
            if (QFile::decodeName(list.CurrentNameAt(row)) == name)
                return row;
        }
        return -1;
    }
    // Keeps the order of rows, so comparing the result checks the order as well as which files are
    // there.
    QStringList Names(const std::vector<int>& rows) const
    {
        QStringList names;
        for (int row : rows)
            names.append(list.data(list.index(row, FileList::CurrentFilenameColumn)).toString());
        return names;
    }

    // settings, jobs and prompter are declared before list, so they exist when it is constructed
    // and are destroyed after it.
    AppSettings settings;
    TestListJobs jobs;
    ScriptedPrompter prompter;
    FileList list;
};

// Returns the path in the file system's own bytes, ready for link, chmod or ReadMetadata. A failed
// write aborts the whole run, as a test without its file would only fail later and less clearly.
QByteArray Write(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    if (!WriteFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return QFile::encodeName(path);
}

NsfFields Tune(const QByteArray& title, unsigned char songs, unsigned char chips = 0)
{
    NsfFields fields = Titled(title);
    fields.artist = "Someone";
    fields.copyright = "1990 Moonbit";
    fields.songs = songs;
    fields.chips = chips;
    return fields;
}

// Runs work on a thread of its own while this thread's event loop turns,
// as the window runs a job; work gets the way to run a piece on this thread
// and wait for it. The piece is handed over under a mutex of ours, which
// ThreadSanitizer sees (Debian's Qt is not built for it).
class PiecesHere final : public QObject {
    Q_OBJECT

public:
    // Returns once work has ended and its thread is joined. Call it on the thread this object
    // lives on, since RunPiece is queued to that thread and runs only while the loop below turns.
    void Run(const std::function<void(const OnListThread& onList)>& work)
    {
        const OnListThread onHere = [this](const std::function<void()>& piece) {
            // The lock is held from before m_piece is set until wait releases it, so RunPiece
            // cannot start the piece early and its notification cannot be missed.
            std::unique_lock<std::mutex> lock(m_mutex);
            m_piece = &piece;
            QMetaObject::invokeMethod(this, "RunPiece", Qt::QueuedConnection);
            // A null m_piece means the piece has run; testing it also covers spurious wakeups.
            // Because the worker stays here until then, the pointer to the caller's function
            // remains valid throughout.
            m_ran.wait(lock, [this] { return m_piece == nullptr; });
        };
        QEventLoop loop;
        // Set before quit is posted. If the worker ends before exec starts, either the while loop
        // sees the flag and never enters, or the queued quit is delivered inside exec; neither way
        // can it hang.
        std::atomic<bool> ended{false};
        std::thread worker([&] {
            work(onHere);
            ended = true;
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        while (!ended)
            loop.exec();
        // Joining before loop goes out of scope keeps the loop alive while the worker may still be
        // posting quit to it.
        worker.join();
    }

private slots:
    void RunPiece()
    {
        // Held while the piece runs. A piece must therefore not hand over another one: that would
        // lock this same non-recursive mutex again on the same thread.
        const std::lock_guard<std::mutex> lock(m_mutex);
        (*m_piece)();
        // Cleared before the notification, since the waiting worker goes on only when it finds
        // null here.
        m_piece = nullptr;
        m_ran.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ran;
    // Guarded by m_mutex. Points at the caller's function and is set only from the handing over
    // until the piece has run; there is room for one piece at a time.
    const std::function<void()>* m_piece = nullptr;
};

// A job's steps shown by a host on the list's thread.
class StepsOnList final : public JobProgress {
public:
    // Keeps references to both arguments, so the host and the function must outlive this object; a
    // temporary function passed here would dangle.
    StepsOnList(JobProgress& host, const OnListThread& onList) : m_host(host), m_onList(onList) {}
    void BeginProgress(qsizetype total) override
    {
        // Capturing by reference is sound only because onList returns after the piece has run;
        // total is gone once this call returns.
        m_onList([&] { m_host.BeginProgress(total); });
    }
    void StepProgress(qsizetype done) override
    {
        m_onList([&] { m_host.StepProgress(done); });
    }
    void EndProgress() override
    {
        m_onList([&] { m_host.EndProgress(); });
    }
    bool StopRequested() const override
    {
        // The answer comes back through this local, written on the list's thread and read here
        // after onList returns. With an onList that did not wait, stop would be read before it was
        // set.
        bool stop = false;
        m_onList([&] { stop = m_host.StopRequested(); });
        return stop;
    }

private:
    JobProgress& m_host;
    const OnListThread& m_onList;
};

}  // namespace

// Qt Test calls init and cleanup around each test function and again for each data row, so every
// run starts with an empty folder of its own and may reuse names such as a.nsf.
class TestTagList : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    QString folder() const { return m_dir->path(); }

private slots:
    void init() { m_dir = new QTemporaryDir; }
    void cleanup()
    {
        // A name that is not UTF-8 is more than the temporary folder's own
        // removal takes.
        ::unlink((QFile::encodeName(folder()) + "/caf\xE9.nsf").constData());
        // Deleting the QTemporaryDir removes the folder with what is left in it. Files a test made
        // read-only or hard linked need no extra step, as removal depends on the folder's
        // permissions.
        delete m_dir;
        m_dir = nullptr;
    }

    void columnsShowWhatEachKindHolds()
    {
        // An NSF file with an M3U list beside it, one without, an NSFe
        // file with its own parts, an NSF2 file.
        Write(folder(), "listed.nsf", MakeNsf(Tune("Listed", 3, 0x01 | 0x04)));
        // Two of the three songs have an entry, giving "2 of 3", and their times 1:30 and 0:45 add
        // up to the expected 2:15. Song 2 has neither title nor time and adds nothing.
        Write(folder(), "listed.m3u",
              "listed.nsf::NSF,1,Opening,1:30,,5\n"
              "listed.nsf::NSF,3,Boss Theme,0:45,,5\n");
        Write(folder(), "bare.nsf", MakeNsf(Tune("Bare", 14)));
        // The time chunk holds milliseconds: 3723000 is 3723 seconds, or 3600 + 120 + 3, shown as
        // 1:02:03. The -1 stands for an unknown length and is left out of the sum. The empty
        // second label does not count as a title, hence "1 of 2".
        Write(folder(), "rich.nsfe",
              MakeNsfeWith(2, {ChunkBytes("auth", NulTexts({"Rich", "Her", "1991 X", "Me"})),
                               ChunkBytes("tlbl", NulTexts({"One", ""})),
                               ChunkBytes("time", Int32s({3723000, -1}))}));
        Write(folder(), "two.nsf", MakeNsf2(Tune("Two", 1), 64, {}));
        Fixture f;
        DropFiles(f.jobs, f.list,
                  {folder() + "/listed.nsf", folder() + "/bare.nsf", folder() + "/rich.nsfe",
                   folder() + "/two.nsf"});
        QCOMPARE(f.list.Count(), 4);

        struct Expected {
            const char* name;
            QStringList cells;  // Title, Artist, Copyright, Ripper, Songs, Chips, Kind,
                                // Length, Tracks titled, Header text
        };
        // A file with no known length shows a dash rather than 0:00, and one without expansion
        // chips shows an empty cell.
        const Expected expected[] = {
            {"listed.nsf",
             {"Listed", "Someone", "1990 Moonbit", "", "3", "VRC6+FDS", "NSF", "2:15", "2 of 3",
              "Windows-1252"}},
            {"bare.nsf",
             {"Bare", "Someone", "1990 Moonbit", "", "14", "", "NSF", "\u2014", "0 of 14",
              "Windows-1252"}},
            {"rich.nsfe",
             {"Rich", "Her", "1991 X", "Me", "2", "", "NSFe", "1:02:03", "1 of 2", "UTF-8"}},
            {"two.nsf",
             {"Two", "Someone", "1990 Moonbit", "", "1", "", "NSF2", "\u2014", "0 of 1",
              "Windows-1252"}},
        };
        for (const Expected& file : expected) {
            const int row = f.RowOf(QString::fromLatin1(file.name));
            QVERIFY2(row >= 0, file.name);
            QStringList cells;
            // Goes through every column up to TagColumnCount, so a column added to the enum fails
            // this test until each expected list has a cell for it.
            for (int column = 0; column < TagColumnCount; ++column)
                cells.append(f.Cell(row, TagColumn(column)));
            QCOMPARE(cells, file.cells);
        }
        for (int column = 0; column < TagColumnCount; ++column)
            QCOMPARE(
                f.list.headerData(FileList::FirstTagColumn + column, Qt::Horizontal).toString(),
                TagColumnCaption(TagColumn(column)));
    }

    void headerTextTellsHowTheTextsWereRead()
    {
        QStringEncoder sjis("Shift_JIS");
        NsfFields fields = Tune("", 1);
        fields.title = sjis.encode(QStringLiteral("ロックマン"));
        Write(folder(), "jp.nsf", MakeNsf(fields));
        Fixture f;
        f.settings.TextEncoding = HeaderEncoding::Auto;
        DropFiles(f.jobs, f.list, {folder() + "/jp.nsf"});
        QCOMPARE(f.Cell(0, TagColumn::Title), QStringLiteral("ロックマン"));
        QCOMPARE(f.Cell(0, TagColumn::HeaderText), QStringLiteral("Shift-JIS, ASCII"));
    }

    // The rows vary which texts are empty and which go beyond Latin-1, in the tags or in the
    // preview alone, so that text and name do not always need the same width.
    void tagsKeepEveryText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("ripper");
        QTest::addColumn<QString>("preview");
        const QString name = QStringLiteral("Caf\u00e9 Theme.nsf");
        QTest::newRow("empty first text") << QString() << QStringLiteral("R") << name;
        QTest::newRow("all empty") << QString() << QString() << QString();
        QTest::newRow("beyond Latin-1")
            << QStringLiteral("ロックマン") << QStringLiteral("é") << name;
        QTest::newRow("a name beyond Latin-1")
            << QStringLiteral("Title") << QStringLiteral("é") << QStringLiteral("ロックマン.nsf");
        // The character is built with QChar(0) because a zero inside a literal is easily lost. The
        // text is expected back with a space in its place: "a b".
        QTest::newRow("a zero character")
            << QStringLiteral("a") + QChar(0) + "b" << QStringLiteral("x") << name;
    }

    void tagsKeepEveryText()
    {
        QFETCH(QString, title);
        QFETCH(QString, ripper);
        QFETCH(QString, preview);
        NsfHeader header;
        header.Title = title;
        header.Artist = QStringLiteral("Artist");
        header.Ripper = ripper;
        header.TrackTitles = QStringLiteral("One\nTwo");
        // The row's preview shares the block: the texts read as they would
        // without it, and it reads back whole, in either form of the block.
        const RowTags tags(header, preview);
        const RowTags renamed = tags.WithPreview(QStringLiteral("Other.nsf"));
        // Runs the same checks on tags with a preview, with that preview exchanged, and with none,
        // so a preview that shifted or cut a neighbouring text would show.
        for (const RowTags& t : {tags, renamed, RowTags(header)}) {
            QCOMPARE(t.text(RowTags::Title), QString(title).replace(QChar(0), QLatin1Char(' ')));
            QCOMPARE(t.text(RowTags::Artist), QStringLiteral("Artist"));
            QCOMPARE(t.text(RowTags::Copyright), QString());
            QCOMPARE(t.text(RowTags::Ripper), ripper);
            QCOMPARE(t.text(RowTags::TrackTitles), QStringLiteral("One\nTwo"));
            // texts() reads them all together and text() one at a time; the two must agree.
            QCOMPARE(t.texts()[RowTags::Ripper], ripper);
            QCOMPARE(t.texts()[RowTags::Title], t.text(RowTags::Title));
        }
        QCOMPARE(tags.preview(), preview);
        QCOMPARE(renamed.preview(), QStringLiteral("Other.nsf"));
        QCOMPARE(RowTags(header).preview(), QString());
        QByteArray native;
        // The native bytes are taken straight from the block and must equal what encodeName gives
        // for the same name, for a Latin-1 name as well as a wider one.
        RowTags::PreviewToNativeBytes(tags.Block(), native);
        QCOMPARE(native, QFile::encodeName(preview));
        // The same name is the same, whatever else the blocks hold.
        NsfHeader wide;
        wide.Title = QStringLiteral("ロックマン");
        QVERIFY(tags.SamePreview(RowTags(wide, preview)));
        QVERIFY(tags.SamePreview(RowTags().WithPreview(preview)));
        QVERIFY(!tags.SamePreview(renamed));
        // A name that is longer by one character but begins the same must not count as equal.
        QVERIFY(!tags.SamePreview(RowTags(wide, preview + QLatin1Char('x'))));
    }

    void sortsNumbersByValueAndTextsAsRead()
    {
        // The song counts 10, 9 and 100 tell numbers from text: by value they order as 9, 10, 100,
        // while as text "10" and "100" would both come before "9".
        Write(folder(), "a.nsf", MakeNsf(Tune("beta", 10)));
        Write(folder(), "b.nsf", MakeNsf(Tune("Alpha", 9)));
        Write(folder(), "c.nsf", MakeNsf(Tune("gamma", 100)));
        Write(folder(), "c.m3u", "c.nsf::NSF,1,One,0:10,,\n");
        Fixture f;
        DropFiles(f.jobs, f.list, {folder() + "/a.nsf", folder() + "/b.nsf", folder() + "/c.nsf"});
        auto sorted = [&](TagColumn column, bool descending) {
            return f.Names(f.list.SortedOrder(FileList::FirstTagColumn + int(column), descending));
        };
        QCOMPARE(sorted(TagColumn::Songs, false), QStringList({"b.nsf", "a.nsf", "c.nsf"}));
        QCOMPARE(sorted(TagColumn::Songs, true), QStringList({"c.nsf", "a.nsf", "b.nsf"}));
        QCOMPARE(sorted(TagColumn::Title, false), QStringList({"b.nsf", "a.nsf", "c.nsf"}));
        // Unknown lengths first, then by value; equal ones by their paths.
        QCOMPARE(sorted(TagColumn::Length, false), QStringList({"a.nsf", "b.nsf", "c.nsf"}));
        // Descending, c leads with one title. a and b have none, and a still comes before b, in
        // line with their totals of 10 and 9; reversed paths alone would put b first.
        QCOMPARE(sorted(TagColumn::TracksTitled, true), QStringList({"c.nsf", "a.nsf", "b.nsf"}));
    }

    // A long list is sorted on several threads, each making the keys of a
    // share of the rows and sorting it, the shares then merged: the order
    // is the one a plain sort on one thread gives, on each side of the
    // length from which the threads are used.
    void longListSortsAsOneThreadWould_data()
    {
        // The two row counts stand on either side of the length at which several threads take
        // over. If that length changes, these must move with it, or one of the two ways goes
        // untested.
        QTest::addColumn<int>("rows");
        QTest::newRow("one thread") << 19999;
        QTest::newRow("several threads") << 20001;
    }
    void longListSortsAsOneThreadWould()
    {
        QFETCH(int, rows);
        // 37 tunes whose titles sort by number and letter case, each file
        // a hard link of one of them.
        QList<QByteArray> tunes;
        // As 7 and 37 share no factor, i * 7 % 37 gives each number from 0 to 36 once, in mixed
        // order: i = 1 gives "tune 7", i = 6 gives 42 % 37, "Tune 5". With some 540 rows to a
        // title, most comparisons within a share end in ties that the path must settle.
        for (int i = 0; i < 37; ++i)
            tunes.append(Write(
                folder(), QStringLiteral("tune%1.nsf").arg(i),
                MakeNsf(Tune(QByteArray(i % 2 ? "tune " : "Tune ") + QByteArray::number(i * 7 % 37),
                             1))));
        const QString many = folder() + QStringLiteral("/many");
        QVERIFY(QDir().mkpath(many));
        QStringList paths;
        for (int i = 0; i < rows; ++i) {
            // Names in an order of their own: neither the titles' nor the rows'.
            const QString path = many + QStringLiteral("/%1.nsf").arg((i * 7919) % rows);
            QCOMPARE(::link(tunes[i % 37].constData(), QFile::encodeName(path).constData()), 0);
            paths.append(path);
        }
        Fixture f;
        DropFiles(f.jobs, f.list, paths);
        QCOMPARE(f.list.Count(), rows);
        // Set up to match the order expected of the list: letter case ignored and digits compared
        // as numbers, so "Tune 9" comes before "tune 10".
        QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        // The title column is full of equal texts and the file name column has none, so the tie
        // rule and the plain order are both exercised.
        for (int column : {FileList::FirstTagColumn + int(TagColumn::Title),
                           int(FileList::CurrentFilenameColumn)}) {
            std::vector<QString> texts;
            for (int row = 0; row < rows; ++row)
                texts.push_back(f.list.data(f.list.index(row, column)).toString());
            std::vector<int> expected(static_cast<std::size_t>(rows));
            std::iota(expected.begin(), expected.end(), 0);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const int byText = collator.compare(texts[std::size_t(a)], texts[std::size_t(b)]);
                // Paths are unique, so this order has no ties left. That makes the descending
                // order the exact reverse of the ascending one, equal titles included, as checked
                // below.
                return byText != 0 ? byText < 0 : f.list.PathAt(a) < f.list.PathAt(b);
            });
            QVERIFY(f.list.SortedOrder(column, false) == expected);
            std::reverse(expected.begin(), expected.end());
            QVERIFY(f.list.SortedOrder(column, true) == expected);
        }
    }

    void storedColumnNames()
    {
        // Spaces and letter case do not matter, an unknown name is dropped and a repeated one
        // counts once, at its first place. Stored settings with stray names thus still give a
        // usable list.
        QCOMPARE(ParseTagColumns(u"Title, artist,Songs,Nonsense,Title,TracksTitled"),
                 (QList<TagColumn>{TagColumn::Title, TagColumn::Artist, TagColumn::Songs,
                                   TagColumn::TracksTitled}));
        // The order of the list is kept, not that of the enum, since it is the order of the
        // columns.
        QCOMPARE(TagColumnsText({TagColumn::HeaderText, TagColumn::Title}),
                 QStringLiteral("HeaderText,Title"));
        QVERIFY(ParseTagColumns(u"").isEmpty());
    }

    void foldingIgnoresCaseWidthAndKana_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::newRow("letter case") << "ROCK"
                                     << "Rockman" << true;
        QTest::newRow("halfwidth katakana") << "ロックマン"
                                            << "ﾛｯｸﾏﾝ" << true;
        QTest::newRow("hiragana") << "ロックマン"
                                  << "ろっくまん" << true;
        QTest::newRow("hiragana typed") << "ろっくまん"
                                        << "ロックマン 2" << true;
        QTest::newRow("fullwidth latin") << "mega"
                                         << "ＭＥＧＡ" << true;
        // The sharp s folds to two letters, so the folded text can be longer than the original;
        // positions in it do not map back one to one.
        QTest::newRow("sharp s") << "STRASSE"
                                 << "Straße" << true;
        QTest::newRow("other text") << "zelda"
                                    << "Rockman" << false;
        // Folding must not go as far as stripping the voicing mark, or different words would match
        // each other.
        QTest::newRow("voiced kana stays apart") << "ガ"
                                                 << "カ" << false;
    }

    void foldingIgnoresCaseWidthAndKana()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(bool, found);
        // Both sides go through the same folding before the search. Folding only one of them would
        // miss whatever the other still holds in its own form.
        QCOMPARE(FoldForFilter(text).contains(FoldForFilter(typed)), found);
    }

    void filterFindsEveryText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // With nothing typed every row is found, in the list's order, and the filter reports
        // itself inactive.
        QTest::newRow("nothing typed")
            << QString() << QStringList({"rock.nsf", "jp.nsfe", "caf\u00E9.nsf", "quiet.nsf"});
        QTest::newRow("title, letter case") << "ROCKMAN" << QStringList({"rock.nsf"});
        QTest::newRow("kana") << "ろっくまん" << QStringList({"jp.nsfe"});
        QTest::newRow("track title in the m3u") << "boss" << QStringList({"rock.nsf"});
        QTest::newRow("track title in a part") << "ending" << QStringList({"jp.nsfe"});
        QTest::newRow("ripper") << "kevtris" << QStringList({"jp.nsfe"});
        QTest::newRow("copyright") << "1990" << QStringList({"rock.nsf", "caf\u00E9.nsf"});
        QTest::newRow("a name that is not UTF-8") << "caf" << QStringList({"caf\u00E9.nsf"});
        QTest::newRow("that name as it is shown") << "caf\u00E9" << QStringList({"caf\u00E9.nsf"});
        QTest::newRow("the file name") << "quiet" << QStringList({"quiet.nsf"});
        QTest::newRow("none") << "zelda" << QStringList();
    }

    void filterFindsEveryText()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        Write(folder(), "rock.nsf", MakeNsf(Tune("Rockman", 3)));
        Write(folder(), "rock.m3u", "rock.nsf::NSF,2,Boss Theme,,,\n");
        Write(folder(), "jp.nsfe",
              MakeNsfeWith(2, {ChunkBytes("auth", NulTexts({"ロックマン", "", "", "kevtris"})),
                               ChunkBytes("tlbl", NulTexts({"Opening", "Ending"}))}));
        // The name is put together from raw bytes because encodeName would write the letter as
        // UTF-8. It goes to the native-path helpers WriteFileAt and DropFileAt, as a round trip
        // through QString could lose the byte.
        const QByteArray odd = QFile::encodeName(folder()) + "/caf\xE9.nsf";
        QVERIFY(WriteFileAt(odd, MakeNsf(Tune("Other", 1))));
        NsfFields quiet = Tune("Silence", 1);
        quiet.copyright = "2001";
        Write(folder(), "quiet.nsf", MakeNsf(quiet));
        Fixture f;
        // Dropped in three steps to fix the row order, which the expected lists rely on.
        DropFiles(f.jobs, f.list, {folder() + "/rock.nsf", folder() + "/jp.nsfe"});
        DropFileAt(f.jobs, f.list, odd);
        DropFiles(f.jobs, f.list, {folder() + "/quiet.nsf"});
        QCOMPARE(f.list.Count(), 4);

        // On this thread and on several: the same rows.
        for (int threads : {0, 4}) {
            RowFilter filter(f.list);
            filter.SetThreads(threads);
            filter.Rebuild();
            filter.SetText(typed);
            QCOMPARE(f.Names(filter.Rows()), found);
            QCOMPARE(filter.IsActive(), !typed.isEmpty());
        }
    }

    void filterFollowsTheList()
    {
        QStringList files;
        for (int i = 0; i < 6; ++i)
            files.append(QFile::decodeName(
                Write(folder(), QStringLiteral("f%1.nsf").arg(i),
                      MakeNsf(Tune(i % 2 ? "Odd tune" : "Even tune", quint8(i + 1))))));
        Fixture f;
        DropFiles(f.jobs, f.list, files.mid(0, 4));
        // The filter is told of each change by hand here, after the list has made it: it reads the
        // rows' texts from the list, so telling it first would have it judge the old rows.
        RowFilter filter(f.list);
        filter.Rebuild();
        filter.SetText(QStringLiteral("odd"));
        QCOMPARE(filter.Rows(), (std::vector<int>{1, 3}));
        // Typing on narrows what was found; back to a shorter text finds all
        // again.
        filter.SetText(QStringLiteral("odd t"));
        QCOMPARE(filter.Rows(), (std::vector<int>{1, 3}));
        filter.SetText(QStringLiteral("tune"));
        QCOMPARE(filter.Rows(), (std::vector<int>{0, 1, 2, 3}));
        filter.SetText(QStringLiteral("odd"));

        // Rows appended are judged as they come.
        DropFiles(f.jobs, f.list, files.mid(4));
        // The filter takes the first and last row, both included, while RemoveRows below takes a
        // first row and a count. RemoveRows(0, 2) and RowsRemoved(0, 1) name the same two rows.
        filter.RowsAppended(4, 5);
        QCOMPARE(filter.Rows(), (std::vector<int>{1, 3, 5}));
        // A removal moves the rows after it up.
        f.list.RemoveRows(0, 2);
        filter.RowsRemoved(0, 1);
        // With f0 and f1 gone, f2 to f5 are rows 0 to 3, so the matches f3 and f5 move from 3 and
        // 5 to 1 and 3.
        QCOMPARE(filter.Rows(), (std::vector<int>{1, 3}));
        QCOMPARE(f.Names(filter.Rows()), QStringList({"f3.nsf", "f5.nsf"}));
        // A row whose texts changed is judged anew.
        NsfHeader header;
        header.FilePath = f.list.PathAt(0);
        QVERIFY(ReadHeader(header, RealFileSystem()));
        header.Title = QStringLiteral("Odd now");
        // Row 0 is f2 by now, an "Even tune" that did not match; its new title makes it the third
        // hit.
        f.list.SetPreview(0, header);
        filter.RowsChanged(0, 0);
        QCOMPARE(filter.Rows(), (std::vector<int>{0, 1, 3}));
        // After a sort every key is made anew.
        f.list.Reorder(f.list.SortedOrder(FileList::CurrentFilenameColumn, true));
        filter.Rebuild();
        // Descending by name the list is f5, f4, f3, f2. f4 is still an "Even tune" and drops out,
        // while f2 stays through its changed title.
        QCOMPARE(f.Names(filter.Rows()), QStringList({"f5.nsf", "f3.nsf", "f2.nsf"}));
        filter.SetText(QString());
        QCOMPARE(int(filter.Rows().size()), f.list.Count());
    }

    void stagingChangesNothingUntilSave()
    {
        QStringList files;
        QList<QByteArray> before;
        for (int i = 0; i < 5; ++i) {
            const QByteArray bytes = MakeNsf(Tune(QByteArray("Tune ") + char('A' + i), 2));
            before.append(bytes);
            files.append(
                QFile::decodeName(Write(folder(), QStringLiteral("t%1.nsf").arg(i), bytes)));
        }
        Fixture f;
        f.settings.Format = QStringLiteral("%A - %T.nsf");
        DropFiles(f.jobs, f.list, files);
        QCOMPARE(f.list.PreviewAt(1), QStringLiteral("Someone - Tune B.nsf"));
        QSignalSpy staged(&f.list, &FileList::stagingChanged);

        // Three of five rows get an artist: they show it, bold, and their
        // previews follow; the files stay as they were.
        f.list.StageText({1, 2, 4}, TagField::Artist, QStringLiteral("New Artist  "));
        // The two trailing spaces are deliberate: the cell shows the text as typed until the save,
        // while the preview and the saved header come without them. One call sends one signal,
        // however many rows it touches.
        QCOMPARE(staged.count(), 1);
        QCOMPARE(f.list.StagedCount(), 3);
        QVERIFY(f.list.IsStaged(1) && !f.list.IsStaged(3));
        const QModelIndex artist =
            f.list.index(1, FileList::FirstTagColumn + int(TagColumn::Artist));
        QCOMPARE(f.list.data(artist).toString(), QStringLiteral("New Artist  "));
        // StagedRole answers for a single cell, RowStagedRole for the row as a whole, asked here
        // through column 0. The title cell of the same row must not be marked.
        QVERIFY(f.list.data(artist, FileList::StagedRole).toBool());
        QVERIFY(
            !f.list.data(f.list.index(1, FileList::FirstTagColumn), FileList::StagedRole).toBool());
        QVERIFY(f.list.data(f.list.index(1, 0), FileList::RowStagedRole).toBool());
        QVERIFY(!f.list.data(f.list.index(3, 0), FileList::RowStagedRole).toBool());
        QCOMPARE(f.list.PreviewAt(1), QStringLiteral("New Artist - Tune B.nsf"));
        QCOMPARE(f.list.PreviewAt(3), QStringLiteral("Someone - Tune D.nsf"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(ReadFile(files[i]), before[i]);

        // Revert gives a row its own text and preview back.
        f.list.RevertStaged({4});
        QVERIFY(!f.list.IsStaged(4));
        QCOMPARE(f.list.PreviewAt(4), QStringLiteral("Someone - Tune E.nsf"));
        // The file's own text unstages a field.
        f.list.StageText({2}, TagField::Artist, QStringLiteral("Someone"));
        QVERIFY(!f.list.IsStaged(2));

        // Save writes exactly the staged field, as the header keeps it.
        const StagedSaveOutcome outcome =
            SaveStaged(f.list, nullptr, RealFileSystem(), nullptr, f.jobs);
        QCOMPARE(outcome.saved, 1);
        QVERIFY(outcome.failed.isEmpty());
        QCOMPARE(SaveSummary(outcome), QStringLiteral("Saved 1"));
        QVERIFY(!f.list.HasStaged());
        QByteArray expected = before[1];
        // The artist field of an NSF header is 32 bytes from offset 46, right after the title's 32
        // from offset 14. Replacing just these and comparing the whole file proves that no other
        // byte changed.
        expected.replace(46, 32, Field("New Artist"));
        QCOMPARE(ReadFile(files[1]), expected);
        for (int i : {0, 2, 3, 4})
            QCOMPARE(ReadFile(files[i]), before[i]);
        QCOMPARE(f.list.data(artist).toString(), QStringLiteral("New Artist"));
        QVERIFY(!f.list.data(artist, FileList::StagedRole).toBool());
    }

    // Staged on many rows at once, the names are built on several threads:
    // each row still gets its own preview and only the rows whose file
    // holds another text are staged; a revert gives each its own back.
    void manyRowsStagedAndRevertedAtOnce_data()
    {
        QTest::addColumn<int>("rows");
        // One count on each side of the length from which names are built on several threads, as
        // with the long sort.
        QTest::newRow("one thread") << 1999;
        QTest::newRow("several threads") << 2001;
    }
    void manyRowsStagedAndRevertedAtOnce()
    {
        QFETCH(int, rows);
        NsfFields held = Tune("Held", 1);
        held.artist = "New";
        const QByteArray tunes[] = {Write(folder(), "other.nsf", MakeNsf(Tune("Other", 1))),
                                    Write(folder(), "held.nsf", MakeNsf(held))};
        const QString many = folder() + QStringLiteral("/many");
        QVERIFY(QDir().mkpath(many));
        QStringList paths;
        for (int i = 0; i < rows; ++i) {
            paths.append(many + QStringLiteral("/%1.nsf").arg(i));
            // The bool serves as the index: i divisible by 3 gives 1, the "Held" tune, and any
            // other i gives 0, the "Other" one.
            QCOMPARE(
                ::link(tunes[i % 3 == 0].constData(), QFile::encodeName(paths.back()).constData()),
                0);
        }
        Fixture f;
        f.settings.Format = QStringLiteral("%A - %T %{folder}.nsf");
        DropFiles(f.jobs, f.list, paths);
        QCOMPARE(f.list.Count(), rows);
        std::vector<int> all(static_cast<std::size_t>(rows));
        std::iota(all.begin(), all.end(), 0);
        // The held tune's artist is already "New", so its rows stay unstaged. Of 1999 rows 667 are
        // held and 1332 staged; of 2001, 667 and 1334.
        f.list.StageText(all, TagField::Artist, QStringLiteral("New"));
        int other = 0;
        for (int row = 0; row < rows; ++row) {
            const bool held = row % 3 == 0;
            other += !held;
            QCOMPARE(f.list.IsStaged(row), !held);
            QCOMPARE(f.list.PreviewAt(row), held ? QStringLiteral("New - Held many.nsf")
                                                 : QStringLiteral("New - Other many.nsf"));
        }
        QCOMPARE(f.list.StagedCount(), other);
        f.list.RevertAllStaged();
        QVERIFY(!f.list.HasStaged());
        // Starting at 1 in steps of 3 touches only rows of the "Other" tune, whose artist had been
        // staged and must read "Someone" again.
        for (int row = 1; row < rows; row += 3)
            QCOMPARE(f.list.PreviewAt(row), QStringLiteral("Someone - Other many.nsf"));
    }

    void aSaveIsOneChangeSetThatOneUndoTakesBack()
    {
        const QByteArray a = MakeNsf(Tune("First", 1));
        const QByteArray b = MakeNsf(Tune("Second", 1));
        const QString first = QFile::decodeName(Write(folder(), "a.nsf", a));
        const QString second = QFile::decodeName(Write(folder(), "b.nsf", b));
        Fixture f;
        DropFiles(f.jobs, f.list, {first, second});
        f.list.StageText({0, 1}, TagField::Title, QStringLiteral("Castle"));
        const QByteArray journal = QFile::encodeName(folder()) + "/journal";
        ChangeSet changes(journal);
        // Given a ChangeSet, the save records its changes in the journal; the other tests pass
        // null there and keep none.
        QCOMPARE(SaveStaged(f.list, nullptr, RealFileSystem(), &changes, f.jobs).saved, 2);
        // The change set is ended before the journal is read back, so that the plan below covers
        // the finished save.
        QVERIFY(changes.End());
        QCOMPARE(ReadFile(first).mid(14, 32), Field("Castle"));
        UndoPlan plan = PlanUndo(journal, RealFileSystem());
        QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
        QVERIFY(!plan.IsEmpty());
        ExecuteUndo(plan, RealFileSystem());
        // Compared byte for byte with the original files, so the undo must bring back more than
        // the title.
        QCOMPARE(ReadFile(first), a);
        QCOMPARE(ReadFile(second), b);
    }

    void aFieldLeftAloneKeepsEachFilesText()
    {
        Write(folder(), "a.nsf", MakeNsf(Tune("First", 1)));
        Write(folder(), "b.nsf", MakeNsf(Tune("Second", 1)));
        Write(folder(), "c.nsfe", MakeNsfeWith(1, {ChunkBytes("auth", NulTexts({"Third", "X"}))}));
        Fixture f;
        DropFiles(f.jobs, f.list, {folder() + "/a.nsf", folder() + "/b.nsf", folder() + "/c.nsfe"});
        // Only the copyright is given: every title and artist stays each
        // file's own; an NSFe file keeps its texts in its chunks, and a long
        // one whole.
        const QString longText(40, QLatin1Char('c'));
        f.list.StageText({0, 1, 2}, TagField::Copyright, longText);
        const StagedSaveOutcome outcome =
            SaveStaged(f.list, nullptr, RealFileSystem(), nullptr, f.jobs);
        QCOMPARE(outcome.saved, 3);
        const FileMetadata a =
            ReadMetadata(QFile::encodeName(folder() + "/a.nsf"), RealFileSystem());
        const FileMetadata c =
            ReadMetadata(QFile::encodeName(folder() + "/c.nsfe"), RealFileSystem());
        QCOMPARE(a.Title.text, QStringLiteral("First"));
        QCOMPARE(a.Artist.text, QStringLiteral("Someone"));
        QCOMPARE(a.Copyright.text, QString(31, QLatin1Char('c')));
        QCOMPARE(c.Title.text, QStringLiteral("Third"));
        QCOMPARE(c.Artist.text, QStringLiteral("X"));
        QCOMPARE(c.Copyright.text, longText);
        QCOMPARE(ReadMetadata(QFile::encodeName(folder() + "/b.nsf"), RealFileSystem()).Title.text,
                 QStringLiteral("Second"));
    }

    void aSaveRefusedForOneFileSavesTheOthers()
    {
        const QByteArray locked = MakeNsf(Tune("Locked", 1));
        Write(folder(), "a.nsf", MakeNsf(Tune("A", 1)));
        const QByteArray lockedPath = Write(folder(), "b.nsf", locked);
        Write(folder(), "c.nsf", MakeNsf(Tune("C", 1)));
        // No write bit: read-only for root too.
        QVERIFY(::chmod(lockedPath.constData(), 0444) == 0);
        Fixture f;
        DropFiles(f.jobs, f.list, {folder() + "/a.nsf", folder() + "/b.nsf", folder() + "/c.nsf"});
        f.list.StageText({0, 1, 2}, TagField::Title, QStringLiteral("Same"));
        const StagedSaveOutcome outcome =
            SaveStaged(f.list, nullptr, RealFileSystem(), nullptr, f.jobs);
        QCOMPARE(outcome.saved, 2);
        QCOMPARE(outcome.failed.size(), 1);
        // A failure is a pair of the file's native path and a message. The message's wording is
        // left open; it just must not be empty.
        QCOMPARE(outcome.failed[0].first, lockedPath);
        QVERIFY(!outcome.failed[0].second.isEmpty());
        QCOMPARE(SaveSummary(outcome), QStringLiteral("Saved 2 \u00B7 1 failed"));
        QCOMPARE(ReadFile(QFile::decodeName(lockedPath)), locked);
        // The refused row keeps its staged text, so the user's change is not lost and can be saved
        // later. The saved rows are no longer staged.
        QVERIFY(f.list.IsStaged(1));
        QVERIFY(!f.list.IsStaged(0) && !f.list.IsStaged(2));
        QCOMPARE(f.Cell(0, TagColumn::Title), QStringLiteral("Same"));
        QCOMPARE(f.Cell(1, TagColumn::Title), QStringLiteral("Same"));  // still staged
    }

    // A row that leaves the list while a save runs, before the save took
    // its change: its file is left alone, and every file saved still shows
    // in its own row, the rows after the one gone too. The save runs on this
    // thread, or on a thread of its own as the window runs it, the list's
    // pieces on this one.
    void rowsThatMoveMidSaveKeepTheirOwnFiles_data()
    {
        QTest::addColumn<bool>("onAThread");
        QTest::newRow("on the list's thread") << false;
        QTest::newRow("on a thread of its own") << true;
    }
    void rowsThatMoveMidSaveKeepTheirOwnFiles()
    {
        QFETCH(bool, onAThread);
        const int count = 600;
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            NsfFields fields = Tune("Tune", 1);
            // Each file has its own artist while all get the same staged title, so the artist
            // tells which file a row really shows after the rows have moved.
            fields.artist = "Artist " + QByteArray::number(i);
            paths.append(QFile::decodeName(
                Write(folder(), QStringLiteral("%1.nsf").arg(i), MakeNsf(fields))));
        }
        Fixture f;
        DropFiles(f.jobs, f.list, paths);
        QCOMPARE(f.list.Count(), count);
        std::vector<int> all(static_cast<std::size_t>(count));
        std::iota(all.begin(), all.end(), 0);
        f.list.StageText(all, TagField::Title, QStringLiteral("Saved"));
        bool removed = false;
        // Runs during the save and takes row 450 out the first time only. The flag also proves
        // afterwards that the hook ran at all; without that check the test could pass with nothing
        // removed.
        f.jobs.onTurn = [&] {
            if (!removed)
                f.list.RemoveRows(450, 1);
            removed = true;
        };
        StagedSaveOutcome outcome;
        if (onAThread) {
            PiecesHere here;
            here.Run([&](const OnListThread& onList) {
                // Progress goes through StepsOnList, so f.jobs and the hook it calls, which alters
                // the list, stay on the list's thread. outcome is written by the worker and read
                // only after Run has joined it.
                StepsOnList steps(f.jobs, onList);
                outcome = SaveStaged(f.list, nullptr, RealFileSystem(), nullptr, steps, onList);
            });
        } else {
            outcome = SaveStaged(f.list, nullptr, RealFileSystem(), nullptr, f.jobs);
        }
        QVERIFY(removed);
        QCOMPARE(outcome.saved, count - 1);
        QCOMPARE(f.list.Count(), count - 1);
        // The removed row took its staged text along, so nothing is left staged although its file
        // was never written.
        QVERIFY(!f.list.HasStaged());
        QCOMPARE(ReadFile(paths[450]).mid(14, 32), Field("Tune"));
        for (int row = 0; row < f.list.Count(); ++row) {
            // Rows before the gap keep their number and later ones are one behind: row 449 is file
            // 449, row 450 is file 451.
            const int file = row < 450 ? row : row + 1;
            QCOMPARE(f.list.PathAt(row), QFile::encodeName(paths[file]));
            QCOMPARE(f.Cell(row, TagColumn::Artist), QStringLiteral("Artist %1").arg(file));
            QCOMPARE(f.Cell(row, TagColumn::Title), QStringLiteral("Saved"));
            QCOMPARE(ReadFile(paths[file]).mid(14, 32), Field("Saved"));
        }
    }

    void saveSummaryGroupsThousands()
    {
        StagedSaveOutcome outcome;
        outcome.saved = 1234;
        outcome.failed = {{"a", "x"}, {"b", "y"}};
        QCOMPARE(SaveSummary(outcome), QStringLiteral("Saved 1,234 \u00B7 2 failed"));
        // Parts that count zero are left out of the summary: no failures means no "failed" part.
        // Files not reached because of a stop are told apart from failed ones.
        outcome.failed.clear();
        outcome.saved = 999;
        outcome.notReached = 1000;
        QCOMPARE(SaveSummary(outcome),
                 QStringLiteral("Saved 999 \u00B7 1,000 not saved (stopped)"));
    }
};

// Runs the tests on a QCoreApplication, which gives the event loop PiecesHere needs without a
// display. The moc file is included because classes with Q_OBJECT are defined in this source file
// itself.
QTEST_GUILESS_MAIN(TestTagList)
#include "tst_taglist.moc"
