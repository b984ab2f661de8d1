// chiplore-cli lengths, run as the built program (and its sandboxed helper)
// on tunes built here, in temporary folders with a settings folder of
// their own.

#include "common/filesystem.h"
#include "rename/undo.h"
#include "support/chunkwriter.h"
#include "support/tune.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifndef CHIPLORE_CLI
#error "CHIPLORE_CLI must name the chiplore-cli binary"
#endif

using namespace chiplore;
using namespace chiplore::test;

namespace {

// What one run of the program gave. The status stays -1 when the run timed out, failed to start or
// crashed, so a check against 0, 1 or 2 fails instead of passing by chance.
struct Result {
    int status = -1;
    QByteArray out, err;
};

// What the two songs give with 2 loops and a fade of 8 s: 185 calls of
// 16,639 us; 90 calls.
const QByteArray LoopLine = "\t1\t0:03.078\t0:08.000";
// 90 calls come to 1,497,510 us, which rounds up to 1.498 s. Both texts begin at the tab after the
// path, so each test puts its own outcome word and file name in front.
const QByteArray JingleLine = "\t2\t0:01.498\t0:00.000";

// A file that cannot be opened gives "(missing)" and not an empty array, so a test can tell a lost
// file from one that was emptied.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Every file of a folder, hidden ones too, with its bytes.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    // The map is keyed by name, so comparing two snapshots finds a file added or removed as well
    // as one whose bytes differ.
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, ReadAll(folder + '/' + name));
    return files;
}

// Serves the JSON of both info and lengths, since each is an array of files that hold "tracks".
// The index counts from 0 in the order of that array, while the "number" of a track counts from 1.
QJsonArray InfoTracks(const QByteArray& out, int file)
{
    return QJsonDocument::fromJson(out).array()[file].toObject().value("tracks").toArray();
}

}  // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after. A test first puts its files in place with Write and then starts the
// program with Run, as often as it needs: the runs of one row share their folders, so an undo
// finds what an earlier run recorded.
class TestLengthsCli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void lines();
    void json();
    void loopsAndFade_data();
    void loopsAndFade();
    void noEndFound_data();
    void noEndFound();
    void oneTrack();
    void usage_data();
    void usage();
    void writeChunked_data();
    void writeChunked();
    void writeNewM3u();
    void writeKeepsLengths();
    void writeIsUndone();
    void checkedOnTheSound_data();
    void checkedOnTheSound();
    void undoLeavesAChangedList();
    void madeListSavedAgainUndoUndo_data();
    void madeListSavedAgainUndoUndo();

private:
    Result Run(const QStringList& args);
    void Write(const QString& name, const QByteArray& bytes);
    // Gives the absolute path for the test's own reads and writes. Run changes the working
    // directory of the program it starts, not of the test, so a bare name would mean another
    // folder here.
    QString Path(const QString& name) const { return m_dir->filePath(name); }

    // Held by pointer because a QTemporaryDir makes its folder when constructed: a fresh folder
    // takes a new object, and dropping the old one deletes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_config;
};

// QtTest calls this before every test and every data row, so no settings, lists or undo journal
// carry over from one row to the next.
void TestLengthsCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_config->isValid());
}

Result TestLengthsCli::Run(const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables lead to the same temporary folder, which keeps the settings and the journal
    // of whoever runs the tests out of the results. The rest of the environment is passed on as it
    // is.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config->path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_config->path());
    process.setProcessEnvironment(env);
    // Tests name files without a folder, and the program prints those names back as given, so the
    // expected lines need no temporary path in them.
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral(CHIPLORE_CLI), args);
    Result result;
    // False after 50 seconds and also when the program did not start. The result then goes back
    // untouched, and the QProcess destructor kills whatever is still running.
    if (!process.waitForFinished(50000))
        return result;
    // An exit code means something only after a normal exit, so a crash is reported as -1.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestLengthsCli::Write(const QString& name, const QByteArray& bytes)
{
    // WriteOnly truncates, so writing to a name again replaces the file, which the tests of
    // changed lists rely on. The file closes at the end of this function, so its bytes are in
    // place before the next Run.
    QFile file(Path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestLengthsCli::lines()
{
    Write(QStringLiteral("two.nsf"), DriverNsf(LoopAndJingle()));
    const Result r = Run({"lengths", "two.nsf"});
    QCOMPARE(r.err, QByteArray());
    // The fields are the outcome, the path as given, the track, the play time and the fade, with
    // tabs between them.
    QCOMPARE(r.out, "loop\ttwo.nsf" + LoopLine + "\nsilence\ttwo.nsf" + JingleLine + "\n");
    QCOMPARE(r.status, 0);
}

void TestLengthsCli::json()
{
    Write(QStringLiteral("two.nsfe"), DriverNsfe(LoopAndJingle()));
    Write(QStringLiteral("count.nsf"), CountingNsf());
    const Result r = Run({"lengths", "--json", "--max-seconds", "30", "two.nsfe", "count.nsf"});
    // One track without an end is enough for status 1, yet both files are still expected in the
    // output, in the order of the arguments.
    QCOMPARE(r.status, 1);
    const QJsonArray files = QJsonDocument::fromJson(r.out).array();
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0].toObject().value("path").toString(), QStringLiteral("two.nsfe"));
    const QJsonArray tracks = files[0].toObject().value("tracks").toArray();
    QCOMPARE(tracks.size(), 2);
    const QJsonObject loop = tracks[0].toObject(), jingle = tracks[1].toObject();
    QCOMPARE(loop.value("number").toInt(), 1);
    QCOMPARE(loop.value("found").toString(), QStringLiteral("loop"));
    QCOMPARE(loop.value("introMs").toInt(), 749);
    QCOMPARE(loop.value("loopMs").toInt(), 1165);
    // A missing key would read as undefined, for which isNull() is false: the field has to be
    // there and hold null.
    QVERIFY(loop.value("endMs").isNull());
    // The time comes from the calls, not from the rounded parts: 185 x 16,639 us is 3,078 ms,
    // while 749 + 2 x 1165 would give 3079.
    QCOMPARE(loop.value("timeMs").toInt(), 3078);
    QCOMPARE(loop.value("fadeMs").toInt(), 8000);
    QCOMPARE(jingle.value("found").toString(), QStringLiteral("silence"));
    QVERIFY(jingle.value("introMs").isNull());
    QVERIFY(jingle.value("loopMs").isNull());
    QCOMPARE(jingle.value("endMs").toInt(), 1498);
    QCOMPARE(jingle.value("timeMs").toInt(), 1498);
    QCOMPARE(jingle.value("fadeMs").toInt(), 0);
    const QJsonObject none = files[1].toObject().value("tracks").toArray()[0].toObject();
    QCOMPARE(none.value("found").toString(), QStringLiteral("none"));
    // Without an end, even the time and the fade are null, so that no reader takes a 0 for a
    // length.
    for (const char* field : {"introMs", "loopMs", "endMs", "timeMs", "fadeMs"})
        QVERIFY2(none.value(field).isNull(), field);
    QCOMPARE(none.value("reason").toString(),
             QStringLiteral("it neither repeats nor falls silent within 0:30"));
    QVERIFY2(r.err.contains("count.nsf: track 1: no end found in 0:30"), r.err);
}

void TestLengthsCli::loopsAndFade_data()
{
    QTest::addColumn<QByteArray>("stored");  // the settings file's lines
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("line");
    // Nothing stored means that no settings file is written at all, so this row covers a first
    // start.
    QTest::newRow("the defaults") << QByteArray() << QStringList() << LoopLine;
    // 45 + 70 calls; 45 + 210 calls.
    QTest::newRow("the settings") << QByteArray("Loops=1\nFadeSeconds=3\n") << QStringList()
                                  << QByteArray("\t1\t0:01.913\t0:03.000");
    // Both options differ from the stored values, so the line shows which of the two won. The time
    // is 255 calls x 16,639 us, or 4.243 s.
    QTest::newRow("options before the settings")
        << QByteArray("Loops=1\nFadeSeconds=3\n") << QStringList{"--loops", "3", "--fade", "2.5"}
        << QByteArray("\t1\t0:04.243\t0:02.500");
    // Bad stored values fall back to the defaults, whereas the same 0 given as --loops is a usage
    // error (see usage_data).
    QTest::newRow("a setting out of range")
        << QByteArray("Loops=0\nFadeSeconds=-1\n") << QStringList() << LoopLine;
}

void TestLengthsCli::loopsAndFade()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, line);
    // The file has to be complete before the program starts: it closes at the end of this block,
    // ahead of Run.
    if (!stored.isEmpty()) {
        QFile settings(m_config->filePath(QStringLiteral("Harrowfen.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Quavermill]\n" + stored);
    }
    Write(QStringLiteral("two.nsf"), DriverNsf(LoopAndJingle()));
    // Track 1 alone, because a jingle has no loop for the number of loops to change.
    const Result r = Run(QStringList{"lengths", "--track", "1"} + options + QStringList{"two.nsf"});
    QCOMPARE(r.out, "loop\ttwo.nsf" + line + "\n");
    QCOMPARE(r.status, 0);
}

void TestLengthsCli::noEndFound_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("said");
    // Init and play have separate cycle limits, 30,000,000 and 1,000,000, and each row must name
    // its own. The program has to give up by itself, well before the timeout in Run.
    QTest::newRow("hangs in init")
        << HangingInitNsf()
        << QByteArray("t.nsf: track 1: no end found: the init routine did not return within "
                      "30,000,000 cycles");
    QTest::newRow("hangs in play")
        << HangingPlayNsf()
        << QByteArray("t.nsf: track 1: no end found: play call 1 did not return within "
                      "1,000,000 cycles");
    // Starts with the NSF signature but has 20 bytes, the literal's closing NUL among them, where
    // the header alone takes 128.
    QTest::newRow("not a tune") << QByteArray("NESM\x1a but cut short", 20)
                                << QByteArray("t.nsf: could not be listened to: it is not a tune");
}

void TestLengthsCli::noEndFound()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, said);
    Write(QStringLiteral("t.nsf"), file);
    const Result r = Run({"lengths", "t.nsf"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(said), r.err);
    // The line of output is checked for the tunes that hang: they did load, so their track is
    // listed, with a dash for the time and for the fade.
    if (!said.contains("listened"))
        QCOMPARE(r.out, QByteArray("none\tt.nsf\t1\t-\t-\n"));
}

void TestLengthsCli::oneTrack()
{
    Write(QStringLiteral("two.nsf"), DriverNsf(LoopAndJingle()));
    const Result r = Run({"lengths", "--track", "2", "two.nsf"});
    QCOMPARE(r.out, "silence\ttwo.nsf" + JingleLine + "\n");
    QCOMPARE(r.status, 0);
    // The number of tracks is known only once the file is read, so this is a failure with status 1
    // and not a usage error with status 2.
    const Result beyond = Run({"lengths", "--track", "3", "two.nsf"});
    QCOMPARE(beyond.status, 1);
    QVERIFY2(beyond.err.contains("it has no track 3 (it has 2)"), beyond.err);
}

void TestLengthsCli::usage_data()
{
    QTest::addColumn<QStringList>("args");
    // Each row breaks one rule: --overwrite needs --write, there is at least one loop, 601 seconds
    // is beyond the longest fade, the horizon is at least a second, and a path is required.
    QTest::newRow("--overwrite alone") << QStringList{"lengths", "--overwrite", "a.nsf"};
    QTest::newRow("no loops") << QStringList{"lengths", "--loops", "0", "a.nsf"};
    QTest::newRow("a fade too long") << QStringList{"lengths", "--fade", "601", "a.nsf"};
    QTest::newRow("a horizon under a second")
        << QStringList{"lengths", "--max-seconds", "0.5", "a.nsf"};
    QTest::newRow("no path") << QStringList{"lengths"};
}

void TestLengthsCli::usage()
{
    QFETCH(QStringList, args);
    // The file exists and is a good tune, so the refusal can only come from the arguments.
    Write(QStringLiteral("a.nsf"), DriverNsf(LoopAndJingle()));
    const Result r = Run(args);
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QByteArray());
}

void TestLengthsCli::writeChunked_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("NSFe") << DriverNsfe(LoopAndJingle());
    // This row is saved as t.nsfe too, so here the extension does not match the format of the
    // bytes.
    QTest::newRow("NSF2") << DriverNsf(LoopAndJingle(), 2,
                                       {ChunkBytes("tlbl", NulTexts({"A", "B"}))});
}

void TestLengthsCli::writeChunked()
{
    QFETCH(QByteArray, file);
    Write(QStringLiteral("t.nsfe"), file);
    const Result r = Run({"lengths", "--write", "t.nsfe"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QByteArray());
    // A second process reads the lengths back, so they must have reached the file itself.
    const Result info = Run({"info", "--json", "t.nsfe"});
    const QJsonArray tracks =
        QJsonDocument::fromJson(info.out).array()[0].toObject().value("tracks").toArray();
    QCOMPARE(tracks.size(), 2);
    QCOMPARE(tracks[0].toObject().value("durationMs").toInt(), 3078);
    QCOMPARE(tracks[0].toObject().value("fadeMs").toInt(), 8000);
    QCOMPARE(tracks[1].toObject().value("durationMs").toInt(), 1498);
    QCOMPARE(tracks[1].toObject().value("fadeMs").toInt(), 0);
    QCOMPARE(tracks[0].toObject().value("source").toString(), QStringLiteral("chunk"));
    // The tune itself is untouched: the same lengths are found again.
    const Result again = Run({"lengths", "t.nsfe"});
    QCOMPARE(again.out, "loop\tt.nsfe" + LoopLine + "\nsilence\tt.nsfe" + JingleLine + "\n");
    // No list was made beside the file, and no temporary file of the save is left, hidden or not.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"t.nsfe"});
}

void TestLengthsCli::writeNewM3u()
{
    const QByteArray tune = DriverNsf(LoopAndJingle());
    Write(QStringLiteral("two.nsf"), tune);
    const Result r = Run({"lengths", "--write", "two.nsf"});
    QCOMPARE(r.status, 0);
    // After the track come the title, the time, the loop and the fade. The loop is the length of
    // one turn, 70 calls or 1.165 s; the jingle has none, so its field stays empty.
    QCOMPARE(ReadAll(Path("two.m3u")), QByteArray("two.nsf::NSF,1,,0:03.078,0:01.165,0:08.000\n"
                                                  "two.nsf::NSF,2,,0:01.498,,0:00.000\n"));
    // A plain NSF file gets its lengths through the list alone, so its own bytes must not change.
    QCOMPARE(ReadAll(Path("two.nsf")), tune);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"two.m3u", "two.nsf"}));
    const Result info = Run({"info", "--json", "two.nsf"});
    const QJsonArray tracks =
        QJsonDocument::fromJson(info.out).array()[0].toObject().value("tracks").toArray();
    QCOMPARE(tracks[0].toObject().value("durationMs").toInt(), 3078);
    QCOMPARE(tracks[0].toObject().value("source").toString(), QStringLiteral("m3u"));
    QCOMPARE(tracks[1].toObject().value("durationMs").toInt(), 1498);
}

void TestLengthsCli::writeKeepsLengths()
{
    // A list with a length for track 1 and a comment: track 1 keeps its
    // length unless --overwrite, track 2 gets a line, the rest stays.
    Write(QStringLiteral("two.nsf"), DriverNsf(LoopAndJingle()));
    const QByteArray list = "# mine\ntwo.nsf::NSF,1,Title One,2:00,,5\n";
    Write(QStringLiteral("two.m3u"), list);
    QCOMPARE(Run({"lengths", "--write", "two.nsf"}).status, 0);
    QCOMPARE(ReadAll(Path("two.m3u")), list + "two.nsf::NSF,2,,0:01.498,,0:00.000\n");
    // Track 1 gets a new time, loop and fade but keeps its title, and the comment stays. Track 2
    // already has a line from the first run, which must not be added twice.
    QCOMPARE(Run({"lengths", "--write", "--overwrite", "two.nsf"}).status, 0);
    QCOMPARE(ReadAll(Path("two.m3u")),
             QByteArray("# mine\ntwo.nsf::NSF,1,Title One,0:03.078,0:01.165,0:08.000\n"
                        "two.nsf::NSF,2,,0:01.498,,0:00.000\n"));
}

void TestLengthsCli::writeIsUndone()
{
    // One run writes an NSFe file's chunks, an NSF2 file's, a new list
    // beside an NSF file and a line into an NSF file's own list: one
    // change set, which one undo takes back byte for byte.
    Write(QStringLiteral("a.nsfe"), DriverNsfe(LoopAndJingle()));
    Write(QStringLiteral("b.nsf"),
          DriverNsf(LoopAndJingle(), 2, {ChunkBytes("tlbl", NulTexts({"A", "B"}))}));
    Write(QStringLiteral("c.nsf"), DriverNsf(LoopAndJingle()));
    Write(QStringLiteral("d.nsf"), DriverNsf(LoopAndJingle()));
    // The CRLF line ends are deliberate: an undo that rebuilt the text with plain newlines would
    // fail the comparison of bytes.
    Write(QStringLiteral("d.m3u"), "# mine\r\nd.nsf::NSF,1,Title One,2:00,,5\r\n");
    const QMap<QString, QByteArray> before = Snapshot(m_dir->path());

    const QStringList files{"a.nsfe", "b.nsf", "c.nsf", "d.nsf"};
    const Result r = Run(QStringList{"lengths", "--write"} + files);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.status, 0);
    const Result info = Run(QStringList{"info", "--json"} + files);
    // The first three files had no lengths, so both of their tracks show the new ones. The fourth
    // is checked on its own below, since its track 1 keeps the 2:00 from its list, 120,000 ms.
    for (int file = 0; file < 3; ++file) {
        const QJsonArray tracks = InfoTracks(info.out, file);
        QCOMPARE(tracks[0].toObject().value("durationMs").toInt(), 3078);
        QCOMPARE(tracks[1].toObject().value("durationMs").toInt(), 1498);
    }
    QCOMPARE(InfoTracks(info.out, 3)[0].toObject().value("durationMs").toInt(), 120000);
    QCOMPARE(InfoTracks(info.out, 3)[1].toObject().value("durationMs").toInt(), 1498);

    // The undo lists absolute paths, although the files were given to the write by name alone.
    const QString at = m_dir->path() + '/';
    const Result dry = Run({"undo", "--dry-run"});
    QCOMPARE(dry.status, 0);
    // The order is the reverse of the write: d, c, b, a. Only c.m3u is removed, since the run made
    // it; the other three existed before and get their old bytes back.
    QCOMPARE(QString::fromUtf8(dry.out), "restore-tags\t" + at + "d.m3u\n" + "remove\t" + at
                                             + "c.m3u\t\n" + "restore-tags\t" + at + "b.nsf\n"
                                             + "restore-tags\t" + at + "a.nsfe\n");
    // The dry run must not have undone anything: the folder still differs from its state before
    // the write.
    QVERIFY(Snapshot(m_dir->path()) != before);
    const Result undo = Run({"undo"});
    QCOMPARE(undo.err, QByteArray());
    QCOMPARE(undo.status, 0);
    QCOMPARE(Snapshot(m_dir->path()), before);
    // Four files were changed, but one undo used up the whole run, so nothing is left for another.
    QVERIFY(Run({"undo"}).err.endsWith("there is no batch to undo\n"));
}

void TestLengthsCli::undoLeavesAChangedList()
{
    // A list the write made and the user changed since is theirs: undo
    // leaves it as it is and says so, and takes back the rest of the run.
    Write(QStringLiteral("a.nsfe"), DriverNsfe(LoopAndJingle()));
    Write(QStringLiteral("c.nsf"), DriverNsf(LoopAndJingle()));
    // Taken before the write, to prove below that the NSFe file went back even though the list
    // beside it was refused.
    const QByteArray nsfe = ReadAll(Path("a.nsfe"));
    QCOMPARE(Run({"lengths", "--write", "a.nsfe", "c.nsf"}).status, 0);
    const QByteArray mine = ReadAll(Path("c.m3u")) + "# my own line\n";
    Write(QStringLiteral("c.m3u"), mine);
    const Result undo = Run({"undo"});
    // A file left alone makes the status 1, even though the rest was undone.
    QCOMPARE(undo.status, 1);
    QVERIFY2(undo.err.contains("c.m3u: left alone:"), undo.err);
    QCOMPARE(ReadAll(Path("c.m3u")), mine);
    QCOMPARE(ReadAll(Path("a.nsfe")), nsfe);
}

void TestLengthsCli::madeListSavedAgainUndoUndo_data()
{
    QTest::addColumn<QString>("since");  // what became of the list after the first undo
    // The only row in which the second undo goes through; in the other two it must refuse.
    QTest::newRow("as the first undo left it") << "";
    QTest::newRow("changed after the first undo") << "changed";
    // Its bytes and time, under another name that its name links to.
    QTest::newRow("a link to its bytes") << "link";
}

void TestLengthsCli::madeListSavedAgainUndoUndo()
{
    // A list the write made, replaced by a later save: the first undo
    // gives it the bytes it was made with again (a new file, as every
    // replacement is), and the second removes it, for it holds just those.
    QFETCH(QString, since);
    Write(QStringLiteral("two.nsf"), DriverNsf(LoopAndJingle()));
    QCOMPARE(Run({"lengths", "--write", "two.nsf"}).status, 0);
    const QByteArray made = ReadAll(Path("two.m3u"));
    const Result tag = Run({"tag", "--track", "1", "--track-title", "Theme", "two.nsf"});
    QVERIFY2(tag.status == 0, tag.err);
    // Proves that the tag went into the list. Otherwise the newest change would still be the write
    // of the lengths, and the first undo would take back the wrong one.
    QVERIFY(ReadAll(Path("two.m3u")).contains("Theme"));

    const Result back = Run({"undo"});
    QVERIFY2(back.status == 0, back.err);
    QCOMPARE(ReadAll(Path("two.m3u")), made);
    const QString list = Path("two.m3u");
    if (since == QLatin1String("changed"))
        Write(QStringLiteral("two.m3u"), made + "# mine\n");
    if (since == QLatin1String("link")) {
        // Renaming keeps the bytes and the time, and the link's target is relative to the folder
        // of the list. Reading the list therefore still gives the bytes it was made with, and only
        // the link itself can be the ground for refusing.
        QVERIFY(QFile::rename(list, Path("kept.m3u")));
        QVERIFY(QFile::link(QStringLiteral("kept.m3u"), list));
    }
    const QByteArray after = ReadAll(list);
    const QByteArray journal = QFile::encodeName(m_config->path()) + "/chiplore/renames.journal";
    // Planned before the undo runs, because afterwards the list and the journal are no longer in
    // the state that the question describes.
    const UndoPlan plan = PlanUndo(journal, RealFileSystem());
    const Result gone = Run({"undo"});
    if (!since.isEmpty()) {
        QCOMPARE(gone.status, 1);
        // Not "nothing to undo": the newest change cannot be undone, and why.
        QCOMPARE(gone.err, "chiplore-cli: " + QFile::encodeName(list)
                               + ": left alone: It changed since it was made: it is kept.\n"
                                 "chiplore-cli: The last tag changes cannot be undone: 1 file "
                                 "cannot\n");
        // The refusal changes nothing: the bytes stay, and in the link row the name is still a
        // link and not a plain file put in its place.
        QCOMPARE(ReadAll(list), after);
        QCOMPARE(QFileInfo(list).isSymLink(), since == QLatin1String("link"));
        return;
    }
    // The question says what the undo does: the list goes.
    QCOMPARE(UndoMessages::Question(plan),
             QStringLiteral("Undo tag changes: 1 list it made is removed"));
    QVERIFY2(gone.status == 0, gone.err);
    QCOMPARE(gone.out, "removed\t" + QFile::encodeName(list) + '\n');
    // The list is gone and nothing is left in its place; only the tune remains.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"two.nsf"});
}

void TestLengthsCli::checkedOnTheSound_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("checked");  // track by track
    QTest::newRow("a loop and a jingle") << DriverNsf(LoopAndJingle()) << QStringList{"yes", "yes"};
    QTest::newRow("NSFe") << DriverNsfe(LoopAndJingle()) << QStringList{"yes", "yes"};
    // The emulator has no FDS sound: it cannot tell.
    DriverTune fds = LoopAndJingle();
    fds.chips = 0x04;
    QTest::newRow("a chip the emulator leaves silent")
        << DriverNsf(fds) << QStringList{"unknown", "unknown"};
    // With no end there is nothing to hold against the sound, so the answer is "unknown" and not a
    // failed check.
    QTest::newRow("no end found") << CountingNsf() << QStringList{"unknown"};
}

void TestLengthsCli::checkedOnTheSound()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, checked);
    Write(QStringLiteral("t.nsf"), file);
    // The 30 seconds keep the row that never repeats short. That row ends without a length, so the
    // status is not compared here.
    const Result r = Run({"lengths", "--json", "--check", "--max-seconds", "30", "t.nsf"});
    QVERIFY2(!r.err.contains("does not bear out"), r.err);
    const QJsonArray tracks = InfoTracks(r.out, 0);
    // Ends the test on a mismatch, so the loop below stays within both lists.
    QCOMPARE(tracks.size(), checked.size());
    for (int i = 0; i < checked.size(); ++i)
        QCOMPARE(tracks[i].toObject().value("checked").toString(), checked[i]);
    // Not asked, not said.
    const Result plain = Run({"lengths", "--json", "--max-seconds", "30", "t.nsf"});
    // Without --check the key is absent altogether, not null or "unknown".
    QVERIFY(!InfoTracks(plain.out, 0)[0].toObject().contains("checked"));
}

// Runs on a QCoreApplication, so no display is needed. The .moc file has to be included after the
// class, since Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TestLengthsCli)
#include "tst_lengthscli.moc"
