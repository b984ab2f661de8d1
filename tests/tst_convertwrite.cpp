// How a conversion puts its new files on the disk: batches of files written
// together, each file whole or absent and every one in the journal before
// it has its name, a name taken at the last moment, a file that cannot be
// made, a full journal, a file system without unnamed files, and a real
// kill of chiplore-cli part way.

#include "common/filesystem.h"
#include "common/paths.h"
#include "filelist/converter.h"
#include "nsf/conversion.h"
#include "rename/journal.h"
#include "rename/undo.h"
#include "support/childprocess.h"
#include "support/mounts.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef CHIPLORE_CLI
#error "CHIPLORE_CLI must name the chiplore-cli binary"
#endif

using namespace chiplore;
using namespace chiplore::test;

namespace {

// A tune of its own for each number, so that no two made files are alike.
QByteArray NumberedNsf(int i)
{
    return ToneNsf({200 + i % 400}, "Tune " + QByteArray::number(i));
}

QByteArray NumberedNsfe(int i)
{
    return ToneNsfe({200 + i % 400}, {});
}

// What the program's conversion makes of a source file.
Conversion Expected(const QByteArray& path, TuneForm target)
{
    ConversionSource source;
    source.bytes = ReadFileAt(path);
    source.fileName = path.mid(path.lastIndexOf('/') + 1);
    return ConvertTune(source, target);
}

QList<QByteArray> Hidden(const QByteArray& folder)
{
    QList<QByteArray> hidden;
    for (const QByteArray& name : EntryNames(folder)) {
        if (name.startsWith('.'))
            hidden.append(name);
    }
    return hidden;
}

QList<ConvertItem> RunJob(FileSystem& fs, TuneForm target, const QList<QByteArray>& paths,
                          bool* ok = nullptr, QString* journalError = nullptr)
{
    RenameJournal journal;
    ConvertJob job({target, HeaderEncoding::Windows1252, false}, fs, &journal);
    QList<ConvertItem> items;
    const bool ran = job.Run(paths, [&items](const ConvertItem& item) {
        items.append(item);
        return true;
    });
    if (ok)
        *ok = ran;
    if (journalError)
        *journalError = job.JournalError();
    return items;
}

// Makes a step of one file's write fail, or runs something just before it.
struct SteppingFileSystem : FileSystem {
    QByteArray victim;
    SaveStep step = SaveStep::Link;
    FsError error = FsError::None;
    std::function<void()> before;

    FsError BeforeSaveStep(SaveStep s, const QByteArray& path) override
    {
        if (path == victim && s == step) {
            if (before)
                before();
            if (error != FsError::None)
                return error;
        }
        return FileSystem::BeforeSaveStep(s, path);
    }
};

}  // namespace

class TestConvertWrite : public QObject {
    Q_OBJECT

private slots:
    void everyFileOfEveryBatchIsMadeAndRecorded_data();
    void everyFileOfEveryBatchIsMadeAndRecorded();
    void aStopTellsEveryFileMade();
    void aNameTakenAtTheLastMomentIsNotUndoneLater_data();
    void aNameTakenAtTheLastMomentIsNotUndoneLater();
    void aFileThatCannotBeMadeLeavesTheOthers();
    void aFullJournalStopsTheRun();
    void aFileSystemWithoutUnnamedFiles();
    void aKillPartWayLeavesWholeFilesAndNothingElse();
};

void TestConvertWrite::everyFileOfEveryBatchIsMadeAndRecorded_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("fromNsfe");  // to NSF + M3U: two files each
    QTest::newRow("one file") << 1 << false;
    QTest::newRow("a batch less one") << ConvertBatchFiles - 1 << false;
    QTest::newRow("a full batch") << ConvertBatchFiles << false;
    QTest::newRow("one past a batch") << ConvertBatchFiles + 1 << false;
    // 17 pairs: the first batch is full with 16 of them; the seventeenth's
    // two files go together into the next.
    QTest::newRow("pairs across a batch's end") << ConvertBatchFiles / 2 + 1 << true;
}

void TestConvertWrite::everyFileOfEveryBatchIsMadeAndRecorded()
{
    QFETCH(int, count);
    QFETCH(bool, fromNsfe);
    ConfigSandbox sandbox;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const TuneForm target = fromNsfe ? TuneForm::Nsf : TuneForm::Nsfe;
    QList<QByteArray> paths;
    for (int i = 0; i < count; ++i) {
        const QByteArray path =
            folder + "t" + QByteArray::number(i) + (fromNsfe ? ".nsfe" : ".nsf");
        QVERIFY(WriteFileAt(path, fromNsfe ? NumberedNsfe(i) : NumberedNsf(i)));
        paths.append(path);
    }
    const QList<ConvertItem> items = RunJob(RealFileSystem(), target, paths);
    QCOMPARE(items.size(), count);
    int made = 0;
    for (int i = 0; i < count; ++i) {
        QCOMPARE(items[i].path, paths[i]);  // in the order given
        QCOMPARE(items[i].outcome, ConvertItem::Outcome::Converted);
        const Conversion expected = Expected(paths[i], target);
        QCOMPARE(items[i].made.size(), expected.files.size());
        for (qsizetype f = 0; f < expected.files.size(); ++f) {
            QCOMPARE(items[i].made[f], folder + expected.files[f].name);
            QCOMPARE(ReadFileAt(items[i].made[f]), expected.files[f].bytes);
            ++made;
        }
    }
    QCOMPARE(Hidden(folder), QList<QByteArray>());
    // Undo knows every one of them, and only those.
    UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
    QCOMPARE(int(plan.steps.size()), made);
    QCOMPARE(plan.RestoreCount(), made);
    QCOMPARE(ExecuteUndo(plan, RealFileSystem()).removed.size(), made);
    QCOMPARE(EntryNames(folder).size(), count);
}

void TestConvertWrite::aStopTellsEveryFileMade()
{
    // Stop asked for at the first file told: the run ends, and every file
    // that is on the disk by then is told as made (the window lists what it
    // is told), none made untold.
    ConfigSandbox sandbox;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    QList<QByteArray> paths;
    for (int i = 0; i < 2 * ConvertBatchFiles + 5; ++i) {
        paths.append(folder + "t" + QByteArray::number(i) + ".nsf");
        QVERIFY(WriteFileAt(paths.back(), NumberedNsf(i)));
    }
    RenameJournal journal;
    ConvertJob job({TuneForm::Nsfe, HeaderEncoding::Windows1252, false}, RealFileSystem(),
                   &journal);
    QSet<QByteArray> told;
    QVERIFY(job.Run(paths, [&told](const ConvertItem& item) {
        if (item.outcome == ConvertItem::Outcome::Converted)
            told.insert(item.made.first());
        return false;
    }));
    QSet<QByteArray> made;
    for (const QByteArray& name : EntryNames(folder)) {
        if (name.endsWith(".nsfe"))
            made.insert(folder + name);
    }
    QVERIFY(!made.isEmpty());
    QVERIFY(made.size() < paths.size());
    QCOMPARE(told, made);
    QCOMPARE(PlanUndo(RenameJournal::DefaultPath(), RealFileSystem()).RestoreCount(),
             int(made.size()));
}

void TestConvertWrite::aNameTakenAtTheLastMomentIsNotUndoneLater_data()
{
    QTest::addColumn<bool>("secondFile");  // the M3U list's name, not the tune's
    QTest::newRow("the tune's name") << false;
    QTest::newRow("the list's name") << true;
}

void TestConvertWrite::aNameTakenAtTheLastMomentIsNotUndoneLater()
{
    // Another program makes a file under one of the new names after the
    // conversion looked: that file is kept as it is, its source is not
    // converted (none of its files stay), and an undo later neither
    // removes that file nor counts it as one it cannot remove.
    QFETCH(bool, secondFile);
    ConfigSandbox sandbox;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    QList<QByteArray> paths;
    for (int i = 0; i < 3; ++i) {
        paths.append(folder + "t" + QByteArray::number(i) + ".nsfe");
        QVERIFY(WriteFileAt(paths.back(), NumberedNsfe(i)));
    }
    SteppingFileSystem fs;
    fs.victim = folder + (secondFile ? "t1.m3u" : "t1.nsf");
    fs.step = SaveStep::Link;
    fs.before = [&fs] { QVERIFY(WriteFileAt(fs.victim, "theirs\n")); };
    const QList<ConvertItem> items = RunJob(fs, TuneForm::Nsf, paths);
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].outcome, ConvertItem::Outcome::Converted);
    QCOMPARE(items[1].outcome, ConvertItem::Outcome::Skipped);
    QCOMPARE(items[1].reason, QStringLiteral("%1 is in use: not converted")
                                  .arg(QString::fromUtf8(FileNameOf(fs.victim))));
    QCOMPARE(items[2].outcome, ConvertItem::Outcome::Converted);
    QCOMPARE(ReadFileAt(fs.victim), QByteArray("theirs\n"));
    QCOMPARE(QFile::exists(dir.path() + (secondFile ? "/t1.nsf" : "/t1.m3u")), false);
    QCOMPARE(Hidden(folder), QList<QByteArray>());

    UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
    QCOMPARE(UndoMessages::Question(plan),
             QStringLiteral("Undo conversion: 4 files it made are removed"));
    ExecuteUndo(plan, RealFileSystem());
    QCOMPARE(ReadFileAt(fs.victim), QByteArray("theirs\n"));
    QCOMPARE(EntryNames(folder),
             (QList<QByteArray>{"t0.nsfe", FileNameOf(fs.victim), "t1.nsfe", "t2.nsfe"}));
}

void TestConvertWrite::aFileThatCannotBeMadeLeavesTheOthers()
{
    // The new copy of one file does not reach the disk: that file fails
    // with the reason, nothing of it is left, and the files before and
    // after it in the same batch are made and recorded.
    ConfigSandbox sandbox;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    QList<QByteArray> paths;
    for (int i = 0; i < 3; ++i) {
        paths.append(folder + "t" + QByteArray::number(i) + ".nsf");
        QVERIFY(WriteFileAt(paths.back(), NumberedNsf(i)));
    }
    SteppingFileSystem fs;
    fs.victim = folder + "t1.nsfe";
    fs.step = SaveStep::SyncTemporary;
    fs.error = FsError::Io;
    bool ok = false;
    const QList<ConvertItem> items = RunJob(fs, TuneForm::Nsfe, paths, &ok);
    QVERIFY(ok);
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].outcome, ConvertItem::Outcome::Converted);
    QCOMPARE(items[1].outcome, ConvertItem::Outcome::Failed);
    QVERIFY2(items[1].reason.contains(QLatin1String(FsErrorName(FsError::Io))),
             qPrintable(items[1].reason));
    QCOMPARE(items[2].outcome, ConvertItem::Outcome::Converted);
    QCOMPARE(EntryNames(folder),
             (QList<QByteArray>{"t0.nsf", "t0.nsfe", "t1.nsf", "t2.nsf", "t2.nsfe"}));
    UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
    QCOMPARE(UndoMessages::Question(plan),
             QStringLiteral("Undo conversion: 2 files it made are removed"));
}

void TestConvertWrite::aFullJournalStopsTheRun()
{
    // The journal's disk fills part way: the run stops and says so, and
    // every file on the disk that the run made is one undo knows.
    ConfigSandbox sandbox;
    LoopImage state(QStringLiteral("tmpfs"), 1);
    if (!state.mounted())
        QSKIP(qPrintable(state.skipReason()));
    QVERIFY(::chmod(state.folder().constData(), 0700) == 0);
    const QByteArray journalPath = state.folder() + "/journal";
    {
        RenameJournal journal(journalPath);
        QVERIFY(journal.BeginBatch());
        QVERIFY(journal.EndBatch());
    }
    // The rest of the disk filled: the journal grows only within the block
    // it has.
    const int filler =
        ::open((state.folder() + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(filler >= 0);
    const QByteArray block(4096, 'x');
    while (::write(filler, block.constData(), std::size_t(block.size())) > 0) {}
    ::close(filler);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    QList<QByteArray> paths;
    for (int i = 0; i < 2 * ConvertBatchFiles; ++i) {
        paths.append(folder + "a tune with a long name to fill the journal " + QByteArray::number(i)
                     + ".nsf");
        QVERIFY(WriteFileAt(paths.back(), NumberedNsf(i)));
    }
    RenameJournal journal(journalPath);
    ConvertJob job({TuneForm::Nsfe, HeaderEncoding::Windows1252, false}, RealFileSystem(),
                   &journal);
    QList<ConvertItem> items;
    QVERIFY(!job.Run(paths, [&items](const ConvertItem& item) {
        items.append(item);
        return true;
    }));
    QVERIFY2(job.JournalError().contains(QLatin1String("full")), qPrintable(job.JournalError()));
    QVERIFY(items.size() < paths.size());
    int made = 0;
    for (const ConvertItem& item : items)
        made += item.outcome == ConvertItem::Outcome::Converted ? 1 : 0;
    QCOMPARE(EntryNames(folder).size(), paths.size() + made);
    QCOMPARE(Hidden(folder), QList<QByteArray>());
    QCOMPARE(PlanUndo(journalPath, RealFileSystem()).RestoreCount(), made);
}

void TestConvertWrite::aFileSystemWithoutUnnamedFiles()
{
    // An SD card through FUSE makes no unnamed files: the new files are
    // written under a hidden name of their own and renamed, all the same
    // whole, recorded, and nothing hidden left.
    ConfigSandbox sandbox;
    ExfatMount card;
    if (!card.mounted())
        QSKIP(qPrintable(card.skipReason()));
    const QByteArray folder = card.folder();
    QList<QByteArray> paths;
    for (int i = 0; i < 3; ++i) {
        paths.append(folder + "t" + QByteArray::number(i) + ".nsfe");
        QVERIFY(WriteFileAt(paths.back(), NumberedNsfe(i)));
    }
    const QList<ConvertItem> items = RunJob(RealFileSystem(), TuneForm::Nsf, paths);
    QCOMPARE(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(items[i].outcome, ConvertItem::Outcome::Converted);
        const Conversion expected = Expected(paths[i], TuneForm::Nsf);
        for (qsizetype f = 0; f < expected.files.size(); ++f)
            QCOMPARE(ReadFileAt(folder + expected.files[f].name), expected.files[f].bytes);
    }
    QCOMPARE(Hidden(folder), QList<QByteArray>());
    UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
    QCOMPARE(plan.RestoreCount(), 6);
    QCOMPARE(ExecuteUndo(plan, RealFileSystem()).removed.size(), 6);
    QCOMPARE(EntryNames(folder).size(), 3);
}

void TestConvertWrite::aKillPartWayLeavesWholeFilesAndNothingElse()
{
    // chiplore-cli killed (SIGKILL, no handler runs) while it converts:
    // every new file there is whole, no copy under a hidden name is left
    // behind, and undo removes every file made.
    ConfigSandbox sandbox;
    QTemporaryDir dir;
    QTemporaryDir outputs;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    constexpr int Files = 400;
    QList<QByteArray> sources;
    for (int i = 0; i < Files; ++i) {
        sources.append("t" + QByteArray::number(i) + ".nsf");
        QVERIFY(WriteFileAt(folder + sources.back(), NumberedNsf(i)));
    }
    QHash<QByteArray, QByteArray> expected;  // made name: bytes
    for (const QByteArray& name : sources) {
        const Conversion c = Expected(folder + name, TuneForm::Nsfe);
        expected.insert(c.files[0].name, c.files[0].bytes);
    }
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folderFd >= 0);
    auto madeCount = [&] {
        int made = 0;
        for (const QByteArray& name : EntryNamesAt(folderFd))
            made += name.endsWith(".nsfe") ? 1 : 0;
        return made;
    };
    int partWay = 0;
    for (int after : {0, 1, 30, 70, 150, 250, 330}) {
        ChildProcess cli;
        ChildSetup setup;
        setup.workDir = folder;
        setup.outPath = QFile::encodeName(outputs.path()) + "/out";
        setup.errPath = QFile::encodeName(outputs.path()) + "/err";
        QList<QByteArray> arguments{CHIPLORE_CLI, "convert", "--to", "nsfe"};
        arguments += sources;
        QVERIFY(cli.Start(arguments, setup));
        // Killed as soon as that many files are made.
        while (!cli.Ended() && madeCount() < after)
            ::usleep(200);
        cli.Kill();
        const int made = madeCount();
        partWay += made > 0 && made < Files ? 1 : 0;
        for (const QByteArray& name : EntryNames(folder)) {
            QVERIFY2(!name.startsWith('.'), name.constData());
            if (name.endsWith(".nsfe"))
                QVERIFY2(ReadFileAt(folder + name) == expected.value(name), name.constData());
        }
        UndoPlan plan = PlanUndo(RenameJournal::DefaultPath(), RealFileSystem());
        QCOMPARE(plan.RestoreCount(), made);
        ExecuteUndo(plan, RealFileSystem());
        QCOMPARE(madeCount(), 0);
    }
    ::close(folderFd);
    // At least some of the kills came while files were being made.
    QVERIFY(partWay > 0);
}

QTEST_GUILESS_MAIN(TestConvertWrite)
#include "tst_convertwrite.moc"
