// Faults injected through the file-system layer: reads and writes that fail
// part way, a full disk, refused renames, files that vanish or appear while a
// batch runs. For each: what the user is told, what the list holds
// afterwards, and every file's bytes on disk.

#include "common/filesystem.h"
#include "common/paths.h"
#include "filelist/filelist.h"
#include "filelist/renamer.h"
#include "nsf/nsfheader.h"
#include "settings/appsettings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QMap>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <optional>

using namespace chiplore;
using namespace chiplore::test;

namespace {

// Puts the real file system behind a layer that breaks operations on one chosen file, then runs
// header reads, header writes and rename batches against it. A test names the victim and picks a
// fault; reads meet it in the FaultyHandle that Open returns, while saves and renames meet it in
// BeforeSaveStep, WriteCall and RenameEntry. The layer also counts the victim's open handles and
// records its writes, so a test can check these beside the list, the messages and the bytes on
// disk. batchFaults lists its files before it names the victim, so there the fault strikes the
// rename run and not the adding.
enum class ReadFault { None, FailsHalfWay, EndsEarly };
// The first two faults let the same number of bytes through and differ in what they report: one
// leaves an error behind, the other is a plain short write. DiskFull writes nothing at all.
enum class WriteFault {
    None,
    FailsAfterSomeBytes,
    StopsAfterSomeBytes,
    DiskFull,
    SyncFails,
    CloseFails
};

// The real file system with one file, the victim, made to fail. Every fault
// hits only the victim's handles and the victim's rename, so the other files
// of a batch show that the batch goes on normally.
class FaultyFileSystem final : public FileSystem {
public:
    // Compared byte for byte with the paths the layer is given, so it must be the full path as
    // QFile::encodeName gives it. While it is empty, an ordinary path does not match and the layer
    // passes everything on.
    QByteArray victim;
    ReadFault readFault = ReadFault::None;
    WriteFault writeFault = WriteFault::None;
    // Upper limit on what a partial write lets through: a write of 96 bytes puts 40 on disk, one
    // of 10 bytes puts all 10.
    qint64 bytesBeforeFault = 40;
    FsError openError = FsError::None;
    FsError renameError = FsError::None;
    // The victim's folder cannot be listed (the batch then asks for each
    // name it needs).
    bool listingFails = false;
    // Run once, just before the batch renames the victim.
    std::function<void()> atRename;

    // Raised and lowered by FaultyHandle alone, so it counts the victim's handles only. A test
    // that ends with a value other than 0 has found a handle that was never released.
    int liveHandles = 0;
    QList<QPair<qint64, qint64>> writes;  // offset and size of each write to the victim

    bool ReadFolder(const QByteArray& folder, FolderInfo& info,
                    const std::function<void(QByteArrayView)>& onName) override
    {
        // Returns before onName is called even once, so the caller sees a failed listing and not
        // an empty or partial folder.
        if (listingFails && victim.startsWith(folder))
            return false;
        return FileSystem::ReadFolder(folder, info, onName);
    }

    std::unique_ptr<FileHandle> Open(const QByteArray& path, Access access,
                                     FsError* error) override;

    // A save of the victim: the step that fails, and with what; a write
    // fault hits the first write of the victim's save alone, so that the
    // bytes put back after it reach the file.
    std::optional<SaveStep> failingStep;
    FsError stepError = FsError::Io;
    // Set by the first faulted write of the victim. Later writes then go to the real file, which
    // is what lets the old bytes be put back.
    bool writeFaultSpent = false;
    QByteArray announced;  // the file of the save's last step

    FsError BeforeSaveStep(SaveStep step, const QByteArray& path) override
    {
        // WriteCall is given a descriptor and no path, so the path noted here is its only means of
        // telling whose bytes are being written. It is noted before the early return, so a step
        // that fails still counts as the latest one.
        announced = path;
        if (path == victim && failingStep && *failingStep == step)
            return stepError;
        return FileSystem::BeforeSaveStep(step, path);
    }

    qint64 WriteCall(int fd, const char* data, qint64 size, qint64 offset) override
    {
        if (announced != victim)
            return FileSystem::WriteCall(fd, data, size, offset);
        // Recorded before the fault is chosen, so the list holds what was asked for, not what
        // reached the disk, and includes the writes that restore the old bytes.
        writes.append({offset, size});
        // The exchange hands back the old flag and sets it in one go: the first write sees false
        // and meets the fault, the next sees true and is real. With no fault chosen the test stops
        // at the left side and the flag stays false.
        if (writeFault == WriteFault::None || std::exchange(writeFaultSpent, true))
            return FileSystem::WriteCall(fd, data, size, offset);
        const qint64 some = std::min(size, bytesBeforeFault);
        switch (writeFault) {
        case WriteFault::FailsAfterSomeBytes:
            FileSystem::WriteCall(fd, data, some, offset);
            // Set after the real write, which might change errno itself. The caller gets a short
            // count together with EIO.
            errno = EIO;
            return some;
        case WriteFault::StopsAfterSomeBytes:
            // Cleared so that no error left from an earlier call can be taken for the cause of the
            // short count.
            errno = 0;
            return FileSystem::WriteCall(fd, data, some, offset);
        case WriteFault::DiskFull: errno = ENOSPC; return -1;
        default: return FileSystem::WriteCall(fd, data, size, offset);
        }
    }

    FsError RenameEntry(const QByteArray& from, const QByteArray& to) override
    {
        if (from == victim) {
            if (atRename)
                std::exchange(atRename, nullptr)();
            // A chosen error is returned without touching the disk. With none chosen the real
            // rename runs after the hook and fails, or not, on what the hook left there.
            if (renameError != FsError::None)
                return renameError;
        }
        return FileSystem::RenameEntry(from, to);
    }
};

// Wraps the victim's real handle and falsifies its results. It holds a reference to the file
// system for the fault settings and the counter, so the file system must outlive it.
class FaultyHandle final : public FileHandle {
public:
    FaultyHandle(std::unique_ptr<FileHandle> real, FaultyFileSystem& fs)
        : m_real(std::move(real)), m_fs(fs)
    {
        ++m_fs.liveHandles;
    }
    ~FaultyHandle() override { --m_fs.liveHandles; }

    qint64 ReadAt(qint64 offset, char* buffer, qint64 size) override
    {
        switch (m_fs.readFault) {
        // Half the bytes do land in the buffer before -1 is returned, so a caller that ignored the
        // result would find believable data there.
        case ReadFault::FailsHalfWay: m_real->ReadAt(offset, buffer, size / 2); return -1;
        case ReadFault::EndsEarly:
            // The cap of 60 applies to one call, wherever it starts. A request for a 128-byte
            // header gets 60 bytes, too few for a header.
            return m_real->ReadAt(offset, buffer, std::min<qint64>(size, 60));
        case ReadFault::None: break;
        }
        return m_real->ReadAt(offset, buffer, size);
    }

    qint64 WriteAt(qint64 offset, const char* buffer, qint64 size) override
    {
        m_fs.writes.append({offset, size});
        const qint64 some = std::min(size, m_fs.bytesBeforeFault);
        // Unlike WriteCall, this has no spent flag: the fault meets every write made through the
        // handle.
        switch (m_fs.writeFault) {
        case WriteFault::FailsAfterSomeBytes: m_real->WriteAt(offset, buffer, some); return -1;
        case WriteFault::StopsAfterSomeBytes: return m_real->WriteAt(offset, buffer, some);
        case WriteFault::DiskFull: return -1;
        default: return m_real->WriteAt(offset, buffer, size);
        }
    }

    // The real sync runs first and only its result is changed, so the bytes may well be on disk
    // although failure is reported.
    bool Sync() override { return m_real->Sync() && m_fs.writeFault != WriteFault::SyncFails; }
    // The real handle is closed before the failure is reported, so the fault leaves no descriptor
    // open.
    bool Close() override { return m_real->Close() && m_fs.writeFault != WriteFault::CloseFails; }

private:
    std::unique_ptr<FileHandle> m_real;
    FaultyFileSystem& m_fs;
};

std::unique_ptr<FileHandle> FaultyFileSystem::Open(const QByteArray& path, Access access,
                                                   FsError* error)
{
    if (path != victim)
        return FileSystem::Open(path, access, error);
    // An open error is reported without opening the real file, so no handle is made and the
    // counter does not move. The error pointer may be null.
    if (openError != FsError::None) {
        if (error)
            *error = openError;
        return nullptr;
    }
    // When the real open fails, its own error has gone to the caller and null is passed on;
    // wrapping null would crash at the first read.
    std::unique_ptr<FileHandle> real = FileSystem::Open(path, access, error);
    if (!real)
        return nullptr;
    return std::make_unique<FaultyHandle>(std::move(real), *this);
}

// The title goes into the artist as well, so files made with different titles differ in more than
// one field and swapped contents would show in a byte comparison.
NsfFields LargeTitled(const QByteArray& title)
{
    NsfFields fields;
    fields.title = title;
    fields.artist = "Artist of " + title;
    fields.size = 600;
    return fields;
}

// The tests compare the whole message, so this wording must match the renamer's to the letter.
QString RenameFailedText(const QString& name)
{
    return QStringLiteral("The file '%1' could not be renamed! Skipping...").arg(name);
}

// Every file in a folder, hidden ones included, with its bytes.
QMap<QString, QByteArray> Disk(const QString& folder)
{
    // Keyed by name, so comparing two of these maps finds a lost file, a stray temporary file and
    // a changed byte alike.
    QMap<QString, QByteArray> files;
    for (const QString& name : FileNames(folder))
        files.insert(name, ReadFile(folder + QLatin1Char('/') + name));
    return files;
}

// What a batch needs, with the real settings and list but a scripted prompter in place of a user.
// Members are built in the order they are declared, and the list is given the settings, so
// settings must stay above list.
struct Batch {
    explicit Batch(FileSystem& fs) : list(settings, fs) {}

    void Add(const QStringList& paths) { DropFiles(jobs, list, paths); }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names.append(list.CurrentNameAt(i));
        return names;
    }

    AppSettings settings;
    TestListJobs jobs;
    ScriptedPrompter prompter;
    FileList list;
};

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    QString at(const QString& name) const { return m_dir->path() + QLatin1Char('/') + name; }

private slots:
    // Qt Test runs init and cleanup around every test function and every data row, so each row
    // starts in an empty folder of its own.
    void init() { m_dir = new QTemporaryDir; }
    void cleanup()
    {
        // Deleting the QTemporaryDir also removes the folder with what the test left in it.
        delete m_dir;
        m_dir = nullptr;
    }

    // ---- reading a header ----

    void readerFaults_data()
    {
        // The enums travel as plain ints and are cast back in readerFaults.
        QTest::addColumn<int>("readFault");
        QTest::addColumn<int>("openError");
        QTest::newRow("read fails half way") << int(ReadFault::FailsHalfWay) << int(FsError::None);
        QTest::newRow("file ends early") << int(ReadFault::EndsEarly) << int(FsError::None);
        QTest::newRow("open: permission denied")
            << int(ReadFault::None) << int(FsError::AccessDenied);
        QTest::newRow("open: input/output error") << int(ReadFault::None) << int(FsError::Io);
    }
    void readerFaults()
    {
        QFETCH(int, readFault);
        QFETCH(int, openError);
        const QString file =
            MakeNsfFile(m_dir->path(), QStringLiteral("tune.nsf"), LargeTitled("Tune"));
        const QByteArray bytes = ReadFile(file);
        FaultyFileSystem fs;
        fs.victim = QFile::encodeName(file);
        fs.readFault = ReadFault(readFault);
        fs.openError = FsError(openError);

        NsfHeader header;
        header.FilePath = QFile::encodeName(file);
        // Stale values are put in first, so the checks below can tell a header that was cleared
        // from one that was never touched. After a failed read the title is empty and the song
        // count 0, while the path is kept.
        header.Title = QStringLiteral("stale");
        header.Songs = 9;
        QVERIFY(!ReadHeader(header, fs));
        QCOMPARE(header.FilePath, QFile::encodeName(file));
        QVERIFY(header.Title.isEmpty());
        QCOMPARE(header.Songs, qint16(0));
        QCOMPARE(fs.liveHandles, 0);

        // Adding such a file lists nothing and says nothing.
        Batch batch(fs);
        // The same faulty file system serves the list, so adding the file meets the very fault
        // that ReadHeader met.
        batch.Add({file});
        QCOMPARE(batch.list.Count(), 0);
        QVERIFY(batch.prompter.messages.isEmpty());
        QCOMPARE(fs.liveHandles, 0);
        QCOMPARE(ReadFile(file), bytes);
    }

    // ---- writing a header ----

    void writerFaults_data()
    {
        QTest::addColumn<int>("writeFault");
        // The two ways to fail are exclusive in these rows. With -1 the step stays unset and the
        // third value is never returned; a first value of 0 is WriteFault::None.
        QTest::addColumn<int>("failingStep");  // -1: none
        QTest::addColumn<int>("stepError");
        const int none = -1;
        QTest::newRow("write fails after 40 bytes")
            << int(WriteFault::FailsAfterSomeBytes) << none << 0;
        QTest::newRow("write stops after 40 bytes")
            << int(WriteFault::StopsAfterSomeBytes) << none << 0;
        QTest::newRow("disk full on write") << int(WriteFault::DiskFull) << none << 0;
        QTest::newRow("sync fails") << 0 << int(SaveStep::SyncInPlace) << int(FsError::Io);
        QTest::newRow("read fails") << 0 << int(SaveStep::Read) << int(FsError::Io);
        QTest::newRow("lock fails") << 0 << int(SaveStep::Lock) << int(FsError::Other);
        QTest::newRow("open: read-only file system")
            << 0 << int(SaveStep::Open) << int(FsError::ReadOnlyFileSystem);
        QTest::newRow("open: permission denied")
            << 0 << int(SaveStep::Open) << int(FsError::AccessDenied);
    }
    void writerFaults()
    {
        QFETCH(int, writeFault);
        QFETCH(int, failingStep);
        QFETCH(int, stepError);
        const QString file =
            MakeNsfFile(m_dir->path(), QStringLiteral("tune.nsf"), LargeTitled("Old title"));
        const QByteArray before = ReadFile(file);
        FaultyFileSystem fs;
        fs.victim = QFile::encodeName(file);
        fs.writeFault = WriteFault(writeFault);
        // Left empty for -1, so BeforeSaveStep lets each step through and only the write fault
        // acts.
        if (failingStep >= 0)
            fs.failingStep = SaveStep(failingStep);
        fs.stepError = FsError(stepError);

        NsfHeader header;
        header.FilePath = QFile::encodeName(file);
        header.Title = QStringLiteral("New title");
        header.Artist = QStringLiteral("New artist");
        header.Copyright = QStringLiteral("2025 New");
        QVERIFY(!WriteHeader(header, fs));
        QCOMPARE(header.FilePath, QFile::encodeName(file));
        QCOMPARE(fs.liveHandles, 0);

        // Only the text fields are ever written, and what got through
        // before the fault is put back: the file is as it was.
        for (const auto& write : fs.writes) {
            // The restoring writes are in this list too, so they must keep to the same range. For
            // a fault that strikes before the first write, the list is empty and the loop checks
            // nothing.
            QVERIFY(write.first >= NsfLayout::TitleOffset);
            QVERIFY(write.first + write.second
                    <= NsfLayout::TitleOffset + NsfLayout::TextBlockSize);
        }
        // With the 40-byte faults the new title is already on disk when the write goes wrong, so
        // this holds only if the old bytes are written back.
        QCOMPARE(ReadFile(file), before);
        // No temporary or backup file may stay behind after a failed save.
        QCOMPARE(FileNames(m_dir->path()), QStringList{QStringLiteral("tune.nsf")});
    }

    void writerWritesOnceAndOnlyTheTextFields()
    {
        const QString file =
            MakeNsfFile(m_dir->path(), QStringLiteral("tune.nsf"), LargeTitled("Old title"));
        const QByteArray before = ReadFile(file);
        FaultyFileSystem fs;
        fs.victim = QFile::encodeName(file);
        NsfHeader header;
        header.FilePath = QFile::encodeName(file);
        header.Title = QStringLiteral("New title");
        QVERIFY(WriteHeader(header, fs));
        QCOMPARE(fs.writes, (QList<QPair<qint64, qint64>>{{14, 96}}));
        QCOMPARE(fs.liveHandles, 0);
        const QByteArray after = ReadFile(file);
        QCOMPARE(after.left(14), before.left(14));
        QCOMPARE(after.mid(110), before.mid(110));
    }

    // ---- a batch in which one file meets a fault ----

    void batchFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("failedMessage");   // else no message at all
        QTest::addColumn<QString>("victimAfter");  // the victim's name on disk afterwards, or empty
        // Tells whether the victim is still in the list after the batch. A failed rename keeps it
        // there; a successful rename, or a header that cannot be read, takes it out.
        QTest::addColumn<bool>("victimListed");

        QTest::newRow("read fails half way")
            << "read fails half way" << false << false << "b.nsf" << false;
        QTest::newRow("file ends early") << "file ends early" << false << false << "b.nsf" << false;
        QTest::newRow("open refused") << "open refused" << false << false << "b.nsf" << false;
        // Rename faults run with and without the confirming box, since the outcome must be the
        // same by either way.
        for (const bool confirm : {false, true}) {
            const char* how = confirm ? ", confirming" : "";
            for (const char* error : {"permission denied", "exists", "name too long",
                                      "read-only file system", "no space left"})
                QTest::addRow("rename: %s%s", error, how)
                    << QString::fromLatin1(error) << confirm << true << "b.nsf" << true;
            QTest::addRow("vanishes after the header read%s", how)
                << "vanishes after the header read" << confirm << true << "" << true;
            QTest::addRow("target appears after the folder was listed%s", how)
                << "target appears after the folder was listed" << confirm << true << "b.nsf"
                << true;
            // Asked name by name, and guarded by the no-replace rename.
            QTest::addRow("folder cannot be listed%s", how)
                << "folder cannot be listed" << confirm << false << "Beta.nsf" << false;
        }
        // These rows need confirm to be true: the fault is set off from the answer to the box.
        QTest::newRow("vanishes while the box is open")
            << "vanishes while the box is open" << true << true << "" << true;
        QTest::newRow("target appears while the box is open")
            << "target appears while the box is open" << true << true << "b.nsf" << true;
        QTest::newRow("name longer than the file system takes")
            << "name longer than the file system takes" << false << true << "b.nsf" << true;
    }
    void batchFaults()
    {
        QFETCH(QString, fault);
        QFETCH(bool, confirm);
        QFETCH(bool, failedMessage);
        QFETCH(QString, victimAfter);
        QFETCH(bool, victimListed);

        const QString a = MakeNsfFile(m_dir->path(), QStringLiteral("a.nsf"), LargeTitled("Alpha"));
        const QString b = MakeNsfFile(m_dir->path(), QStringLiteral("b.nsf"), LargeTitled("Beta"));
        const QString c = MakeNsfFile(m_dir->path(), QStringLiteral("c.nsf"), LargeTitled("Gamma"));
        const QByteArray alpha = ReadFile(a);
        const QByteArray gamma = ReadFile(c);
        const QString target = at(QStringLiteral("Beta.nsf"));
        const QByteArray intruder("another program's file");

        FaultyFileSystem fs;
        Batch batch(fs);
        batch.settings.Format = QStringLiteral("%T");
        batch.settings.ConfirmRename = confirm;
        // Added while no victim is named, so all three headers are read normally and the count of
        // 3 holds for every fault, the read faults included.
        batch.Add({a, b, c});
        QCOMPARE(batch.list.Count(), 3);

        fs.victim = QFile::encodeName(b);
        // A QVERIFY inside a lambda returns from the lambda only. The failure is recorded, but the
        // batch goes on.
        auto vanish = [&] { QVERIFY(QFile::remove(b)); };
        auto appear = [&] { QVERIFY(WriteFile(target, intruder)); };
        static const QMap<QString, FsError> renameErrors = {
            {QStringLiteral("permission denied"), FsError::AccessDenied},
            {QStringLiteral("exists"), FsError::Exists},
            {QStringLiteral("name too long"), FsError::NameTooLong},
            {QStringLiteral("read-only file system"), FsError::ReadOnlyFileSystem},
            {QStringLiteral("no space left"), FsError::NoSpace},
        };
        if (renameErrors.contains(fault)) {
            fs.renameError = renameErrors.value(fault);
            // Ties the row's text to the error's own name, so a row cannot quietly test a
            // different error from the one it names.
            QCOMPARE(QString::fromLatin1(FsErrorName(fs.renameError)), fault);
        } else if (fault == QLatin1String("read fails half way")) {
            fs.readFault = ReadFault::FailsHalfWay;
        } else if (fault == QLatin1String("file ends early")) {
            fs.readFault = ReadFault::EndsEarly;
        } else if (fault == QLatin1String("open refused")) {
            fs.openError = FsError::AccessDenied;
        } else if (fault == QLatin1String("vanishes after the header read")) {
            fs.atRename = vanish;
        } else if (fault == QLatin1String("target appears after the folder was listed")) {
            fs.atRename = appear;
        } else if (fault == QLatin1String("folder cannot be listed")) {
            fs.listingFails = true;
        } else if (fault.endsWith(QLatin1String("while the box is open"))) {
            // Gives each question its own default as the answer, so the names are unchanged. The
            // victim's box is known by its default, Beta.nsf, and the file vanishes or appears
            // just before that answer is returned, after the name was proposed.
            batch.prompter.textAnswerer = [&](const ScriptedPrompter::Question& question) {
                if (question.defaultText == QLatin1String("Beta.nsf"))
                    fault.startsWith(QLatin1String("vanishes")) ? vanish() : appear();
                return question.defaultText;
            };
        } else if (fault == QLatin1String("name longer than the file system takes")) {
            // The kernel refuses a name longer than 255 bytes.
            QVERIFY(WriteFile(b, MakeNsf(LargeTitled("?"))));
            batch.settings.UnknownTitle = QString(300, QLatin1Char('x'));
        } else {
            QFAIL("unknown fault");
        }
        // Read after the rewrite above and before the batch starts, so it holds the right bytes
        // for the long-name row and the file still exists in the rows where it vanishes later.
        const QByteArray victimBytes = ReadFile(b);

        batch.jobs.RenameFiles(batch.list, batch.settings, batch.prompter, fs);

        // The message, if any, names the victim, and only it.
        if (failedMessage) {
            // The size is checked first because a failed QCOMPARE leaves the function, and the
            // lines below index the first message.
            QCOMPARE(batch.prompter.messages.size(), 1);
            QCOMPARE(batch.prompter.messages[0].title, QStringLiteral("Error!"));
            QCOMPARE(batch.prompter.messages[0].text, RenameFailedText(QStringLiteral("b.nsf")));
        } else {
            QVERIFY(batch.prompter.messages.isEmpty());
        }
        // a.nsf and c.nsf must have left the list whatever befell the victim, so at most b.nsf
        // remains.
        QCOMPARE(batch.Names(), victimListed ? QStringList{"b.nsf"} : QStringList{});
        // The last status and the last enabled state show that the window is usable again after a
        // fault as well.
        QCOMPARE(batch.jobs.statusTexts.last(), QStringLiteral("Ready"));
        QCOMPARE(batch.jobs.toolbarAndListEnabled.last(), true);

        // Every file on disk, byte for byte: the others renamed, the victim
        // untouched (or gone, when something else deleted it), and a file
        // that appeared at the victim's new name left as it was.
        QMap<QString, QByteArray> expected = {{QStringLiteral("Alpha.nsf"), alpha},
                                              {QStringLiteral("Gamma.nsf"), gamma}};
        // An empty victimAfter means the file is gone, so nothing is expected for it.
        if (!victimAfter.isEmpty())
            expected.insert(victimAfter, victimBytes);
        // Here the victim is still b.nsf and the other file holds Beta.nsf, so four files are
        // expected. Had the rename replaced the target, one of them would be missing.
        if (fault.startsWith(QLatin1String("target appears")))
            expected.insert(QStringLiteral("Beta.nsf"), intruder);
        QCOMPARE(Disk(m_dir->path()), expected);
        QCOMPARE(fs.liveHandles, 0);
    }

    // ---- a case-only rename through a temporary name ----

    // On a file system that ignores letter case the new name "exists" as the
    // file itself, so the rename goes through a temporary name. The file's
    // name may already be as long as a name can be.
    void caseOnlyRenameOfALongName_data()
    {
        // Length of the whole file name in encoded bytes, extension included, because that is what
        // the limit of 255 counts. At 255 a temporary name cannot be made by adding to the old
        // one.
        QTest::addColumn<int>("length");
        QTest::newRow("short") << 8;
        QTest::newRow("longest name there can be") << 255;
        QTest::newRow("long, with two-byte characters") << 250;
    }
    void caseOnlyRenameOfALongName()
    {
        QFETCH(int, length);
        class CaseBlind final : public FileSystem {
        public:
            FsError RenameEntry(const QByteArray& from, const QByteArray& to) override
            {
                // Refuses a rename between two spellings of one name, as if the target existed.
                // Equal paths go through to the real call, and so does a temporary name that
                // differs by more than case.
                if (from != to
                    && QFile::decodeName(from).compare(QFile::decodeName(to), Qt::CaseInsensitive)
                           == 0)
                    return FsError::Exists;
                return FileSystem::RenameEntry(from, to);
            }
            FileLookup FindOrdinaryFile(const QByteArray& path) override
            {
                // Lookups go through the spelling StoredSpelling gives, so that a question about
                // the new name can be answered with the file's own entry.
                return FileSystem::FindOrdinaryFile(StoredSpelling(path));
            }
        } fs;
        QString stem =
            length == 250 ? QString(61, QChar(0xE9)) : QString(length - 4, QLatin1Char('a'));
        // Fills the name up to 250 bytes: 61 characters of two bytes make 122, the extension takes
        // 4, and 250 - 4 - 122 = 124 letters remain.
        if (length == 250)
            stem += QString(250 - 4 - 2 * 61, QLatin1Char('a'));
        const QString from = at(stem + QStringLiteral(".nsf"));
        // Confirms the arithmetic under the encoding in use; it holds when names are encoded as
        // UTF-8, where U+00E9 takes two bytes.
        QCOMPARE(QFile::encodeName(FileNameOf(from)).size(), length);
        QVERIFY(WriteFile(from, MakeNsf(LargeTitled("x"))));
        const QByteArray bytes = ReadFile(from);
        // Upper case keeps the byte length, as U+00C9 also takes two bytes in UTF-8, so the new
        // name is within the limit whenever the old one is.
        const QString to = at(stem.toUpper() + QStringLiteral(".NSF"));

        QCOMPARE(fs.RenameFile(QFile::encodeName(from), QFile::encodeName(to)), FsError::None);
        // The file must be alone in the folder under its new spelling, which also shows that the
        // temporary name is gone.
        QCOMPARE(Disk(m_dir->path()), (QMap<QString, QByteArray>{{FileNameOf(to), bytes}}));
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
