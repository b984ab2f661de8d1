#include "settings/settingsstore.h"

#include "common/pooltasks.h"
#include "settings/inilines.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chiplore {

namespace {

// Qt's INI reader turns each "@Variant(...)" value into objects through
// QDataStream and recurses once per nested list. Eight bytes make one level,
// so a file within MaxFileSize can nest about 131,000 lists in one value,
// which takes some 44 MiB of stack: far more than a thread has. Qt reads a
// file with such values on a thread of its own with room for several
// times that; the room is reserved, and only what is used is ever given
// memory. "@DateTime(" values go through QDataStream the same way.
constexpr uint QtReaderStackSize = 256u << 20;

// Up to this size a file nests at most 2,048 lists, which takes well under
// a megabyte of stack: it is read right where it is asked for.
constexpr qsizetype ShallowFileSize = 16 << 10;

bool MayRecurseDeeply(QByteArrayView data)
{
    return data.size() > ShallowFileSize
           && (data.contains("@Variant(") || data.contains("@DateTime("));
}

// One thread with QtReaderStackSize of stack for the whole run, made at the
// first store file that needs it: a thread made anew for every read would
// cost more than the read.
class RoomyThread final : public QThread {
public:
    RoomyThread() { setStackSize(QtReaderStackSize); }
    ~RoomyThread() override
    {
        if (!isRunning())
            return;
        m_work = nullptr;  // the thread ends at a task without work
        HandingOver();
        m_tasks.release();
        wait();
    }

    // Runs work there and waits for it; false when the thread cannot be had.
    bool Run(const std::function<void()>& work)
    {
        const QMutexLocker caller(&m_callMutex);  // one task at a time
        if (!isRunning()) {
            start();
            if (!isRunning())
                return false;
        }
        m_work = &work;
        HandingOver();
        m_tasks.release();
        m_done.acquire();
        Received();
        return true;
    }

protected:
    void run() override
    {
        for (;;) {
            m_tasks.acquire();
            Received();
            if (!m_work)
                return;
            (*m_work)();
            HandingOver();
            m_done.release();
        }
    }

private:
    QMutex m_callMutex;
    QSemaphore m_tasks;  // released once for each task handed over
    QSemaphore m_done;   // released once for each task done
    const std::function<void()>* m_work = nullptr;
};

Q_GLOBAL_STATIC(RoomyThread, g_roomyThread)

// Runs work on the thread with room to recurse and waits for it, or right
// here when data cannot make Qt's reader recurse deeply; false when no such
// thread could be had.
bool RunWithRoomToRecurse(QByteArrayView data, const std::function<void()>& work)
{
    if (!MayRecurseDeeply(data)) {
        work();
        return true;
    }
    return g_roomyThread->Run(work);
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

qsizetype VariantMarkers(QByteArrayView data)
{
    return data.count("@Variant(");
}

// What the checks made of the store file before Qt may touch it.
struct FileCheck {
    bool usable = true;  // absent, or a file Qt may read
    bool exists = false;
    QString reason;   // why it is not usable, in words that follow the file's name ("is ...")
    QByteArray data;  // what the file holds, when it is usable
};

FileCheck Refused(bool exists, const QString& reason)
{
    FileCheck check;
    check.usable = false;
    check.exists = exists;
    check.reason = reason;
    return check;
}

// The store file must be absent or a regular file (a link to one will do,
// since Qt writes through links), readable, at most MaxFileSize bytes and
// hold at most MaxVariantMarkers values Qt would build objects from. It is
// opened without blocking, so a FIFO cannot stop the program, and read
// through the descriptor that was checked.
FileCheck CheckStoreFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    FileCheck check;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return check;  // nothing there yet
        return Refused(false,
                       QCoreApplication::translate("chiplore::SettingsStore",
                                                   "is in a folder that cannot be looked into (%1)")
                           .arg(ErrnoText(error)));
    }
    check.exists = true;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return Refused(
            true, QCoreApplication::translate("chiplore::SettingsStore", "is not a regular file"));

    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ELOOP)
            return Refused(true,
                           QCoreApplication::translate("chiplore::SettingsStore",
                                                       "is a symbolic link that leads to no file"));
        if (error == EACCES)
            return Refused(true, QCoreApplication::translate("chiplore::SettingsStore",
                                                             "cannot be read (no permission)"));
        return Refused(
            true, QCoreApplication::translate("chiplore::SettingsStore", "cannot be opened (%1)")
                      .arg(ErrnoText(error)));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Refused(
            true, QCoreApplication::translate("chiplore::SettingsStore", "is not a regular file"));
    if (info.st_size > QSettingsStore::MaxFileSize)
        return Refused(
            true, QCoreApplication::translate("chiplore::SettingsStore", "is larger than 1 MiB"));

    // Room for what the file holds and one byte more, to see it grow while
    // it is read; a file that grows gets room for a byte over the limit.
    QByteArray data;
    data.resize(qsizetype(info.st_size) + 1);
    qsizetype size = 0;
    for (;;) {
        if (size == data.size()) {
            if (size > QSettingsStore::MaxFileSize)
                break;
            data.resize(QSettingsStore::MaxFileSize + 1);
        }
        const ssize_t got = ::read(fd, data.data() + size, size_t(data.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Refused(
                true, QCoreApplication::translate("chiplore::SettingsStore", "cannot be read (%1)")
                          .arg(ErrnoText(errno)));
        if (got == 0)
            break;
        size += got;
    }
    if (size > QSettingsStore::MaxFileSize)
        return Refused(
            true, QCoreApplication::translate("chiplore::SettingsStore", "is larger than 1 MiB"));
    data.truncate(size);
    if (VariantMarkers(data) > QSettingsStore::MaxVariantMarkers)
        return Refused(true, QCoreApplication::translate("chiplore::SettingsStore",
                                                         "holds more than %1 @Variant values")
                                 .arg(QSettingsStore::MaxVariantMarkers));
    check.data = data;
    return check;
}

// The lock file's name, as the user is told it.
QString LockName(const QString& lock)
{
    return QFileInfo(lock).fileName();
}

// Qt's lock follows links and waits for good on a lock file it cannot
// create, read or remove; only an absent lock or a regular file is taken.
QString CheckLockPath(const QString& lock)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(lock).constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return QString();
        return QCoreApplication::translate("chiplore::SettingsStore", "%1 cannot be looked at (%2)")
            .arg(LockName(lock), ErrnoText(error));
    }
    if (S_ISLNK(info.st_mode))
        return QCoreApplication::translate("chiplore::SettingsStore",
                                           "%1 is a symbolic link, not a regular file")
            .arg(LockName(lock));
    if (!S_ISREG(info.st_mode))
        return QCoreApplication::translate("chiplore::SettingsStore", "%1 is not a regular file")
            .arg(LockName(lock));
    return QString();
}

// Takes the lock, trying again every few milliseconds for at most
// LockWaitMs while another program holds it: another program saving over
// and over takes it again at once, and QLockFile's own waits grow to
// seconds between two tries.
bool TakeLock(QLockFile& lock)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError
            || waited.elapsed() >= QSettingsStore::LockWaitMs)
            return false;
        QThread::msleep(5);
    }
}

// The text a stored value stands for, as Qt's reader gives it: a text, a
// hand-edited list with unquoted commas (joined again), or bytes. Any other
// type of value is not one of this program's texts.
bool TextOf(const QVariant& value, QString& text)
{
    switch (value.typeId()) {
    case QMetaType::QString: text = value.toString(); return true;
    case QMetaType::QByteArray: text = QString::fromUtf8(value.toByteArray()); return true;
    case QMetaType::QStringList: {
        // A value Qt splits at its commas has two parts or more; a shorter
        // list is a typed value.
        const QStringList parts = value.toStringList();
        if (parts.size() < 2)
            return false;
        text = parts.join(QLatin1Char(','));
        return true;
    }
    case QMetaType::QVariantList: {
        // A list with an element written as "@String(...)".
        QStringList parts;
        for (const QVariant& item : value.toList()) {
            if (item.typeId() != QMetaType::QString)
                return false;
            parts.append(item.toString());
        }
        text = parts.join(QLatin1Char(','));
        return true;
    }
    default: return false;
    }
}

// A key as Qt looks it up: no "/" at its ends, none twice in a row.
QString NormalKey(const QString& key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QString FullKey(const QString& key)
{
    return QString::fromLatin1(SettingsSection) + QLatin1Char('/') + key;
}

// What Qt's reader makes of a store file's bytes.
struct ParsedStore {
    bool ran = false;  // false: no thread or no scratch file could be had
    QSettings::Status status = QSettings::NoError;
    QMap<QString, QByteArray>
        values;  // every key as Qt looks it up, its value as QDataStream writes it
    QMap<QString, QString> texts;  // the program's own section's texts
};

// Qt parses and writes the store's bytes in files of a scratch folder of
// its own (in $TMPDIR, made at the first use, removed at exit), never in
// the store file itself, so that Qt reads exactly the bytes that were
// checked. Qt keeps every file it parsed in a cache that it trusts while the
// file's size and modification time are unchanged, and a time is only as
// fine as the kernel's clock tick: each scratch file is given a time of its
// own, so Qt never reads one from that cache.
class ScratchFiles {
public:
    // A scratch file's name, or empty when no scratch folder can be had.
    QString Path(const char* name)
    {
        if (!m_folder)
            m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                       + QStringLiteral("/chiplore-XXXXXX"));
        if (!m_folder->isValid())
            return QString();
        return m_folder->filePath(QLatin1String(name));
    }
    // Writes a scratch file whole and gives it a time no other had.
    bool Write(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && file.write(data) == data.size() && file.flush() && Stamp(file);
    }
    bool Stamp(QFile& file)
    {
        return file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++m_stamps),
                                QFileDevice::FileModificationTime);
    }
    QMutex& mutex() { return m_mutex; }

private:
    QMutex m_mutex;
    std::unique_ptr<QTemporaryDir> m_folder;
    qint64 m_stamps = 0;
};

Q_GLOBAL_STATIC(ScratchFiles, g_scratch)

ParsedStore ParseWithQt(const QByteArray& data)
{
    ParsedStore parsed;
    const QMutexLocker locker(&g_scratch->mutex());
    const QString name = g_scratch->Path("read.ini");
    if (name.isEmpty() || !g_scratch->Write(name, data))
        return parsed;
    parsed.ran = RunWithRoomToRecurse(data, [&] {
        QSettings settings(name, QSettings::IniFormat);
        settings.setFallbacksEnabled(false);
        const QStringList keys = settings.allKeys();
        parsed.status = settings.status();
        const QString own = FullKey(QString());
        for (const QString& spelled : keys) {
            // Qt looks a key up by its normal form, so a key read as "a/"
            // gives the value of "a".
            const QString key = NormalKey(spelled);
            if (key.isEmpty())
                continue;
            const QVariant value = settings.value(key);
            QByteArray bytes;
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream << value;
            parsed.values.insert(key, bytes);
            QString text;
            if (key.startsWith(own) && !QStringView(key).sliced(own.size()).contains(u'/')
                && TextOf(value, text))
                parsed.texts.insert(key.sliced(own.size()), text);
        }
    });
    return parsed;
}

// The line Qt's writer gives each key of the program's section, as its
// text "key=value"; empty when Qt could not write them.
QMap<QString, QByteArray> QtLines(const QMap<QString, QString>& values)
{
    const QMutexLocker locker(&g_scratch->mutex());
    const QString name = g_scratch->Path("lines.ini");
    if (name.isEmpty() || !g_scratch->Write(name, QByteArray()))
        return {};
    {
        QSettings settings(name, QSettings::IniFormat);
        settings.setFallbacksEnabled(false);
        settings.clear();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            settings.setValue(FullKey(it.key()), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return {};
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadWrite))
        return {};
    const QByteArray written = file.readAll();
    // What Qt wrote is not what its cache holds for this name any more.
    if (!g_scratch->Stamp(file))
        return {};
    const QString section = QString::fromLatin1(SettingsSection);
    const QString own = FullKey(QString());
    QMap<QString, QByteArray> lines;
    for (const IniKeyLine& line : ReadIniLayout(written, section).keys) {
        if (line.inOwnSection && line.key.startsWith(own))
            lines.insert(line.key.sliced(own.size()),
                         written.sliced(line.textStart, line.textEnd - line.textStart));
    }
    if (lines.size() != values.size())
        return {};
    return lines;
}

}  // namespace

SettingsStore::~SettingsStore() = default;

QString QSettingsStore::UserStoreFile()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QLatin1Char('/') + QLatin1String(SettingsOrganization) + QStringLiteral(".ini");
}

QSettingsStore::QSettingsStore() : QSettingsStore(UserStoreFile()) {}

QSettingsStore::QSettingsStore(const QString& iniFile) : m_file(iniFile)
{
    Load();
}

QSettingsStore::~QSettingsStore()
{
    if (!m_pending.isEmpty())
        Sync();
}

void QSettingsStore::Load()
{
    // The first sentence is what the status line has room for.
    auto leaveAlone = [this](const QString& reason) {
        m_leftAlone = true;
        m_unreadReason = reason;
        m_problem =
            QStringLiteral(
                "Settings not read: %1 %2. The defaults are in use and %3 is left as it is.")
                .arg(QFileInfo(m_file).fileName(), reason, QDir::toNativeSeparators(m_file));
    };
    const FileCheck check = CheckStoreFile(m_file);
    if (!check.usable) {
        leaveAlone(check.reason);
        return;
    }
    if (!check.exists)
        return;

    const ParsedStore parsed = ParseWithQt(check.data);
    if (!parsed.ran) {
        leaveAlone(QCoreApplication::translate(
            "chiplore::SettingsStore", "could not be read for want of memory or temporary space"));
        return;
    }
    if (parsed.status == QSettings::FormatError) {
        // Qt would drop the lines it cannot read at the next save.
        leaveAlone(QCoreApplication::translate("chiplore::SettingsStore",
                                               "is not in the INI form Qt reads"));
        return;
    }
    m_values = parsed.texts;
    m_read = true;
    m_readBytes = check.data;
    m_readValues = parsed.values;
}

QString QSettingsStore::Read(const QString& key, const QString& defaultText)
{
    const auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? defaultText : it.value();
}

void QSettingsStore::Write(const QString& key, const QString& text)
{
    if (m_leftAlone)
        return;
    m_values.insert(key, text);
    m_pending.insert(key, text);
}

void QSettingsStore::Sync()
{
    if (m_leftAlone || m_pending.isEmpty())
        return;
    const QMap<QString, QString> pending = m_pending;
    m_pending.clear();  // one attempt: a failed save is not tried again at the end

    auto fail = [this](const QString& clause) {
        m_problem = QCoreApplication::translate("chiplore::SettingsStore",
                                                "Settings not saved: %1. %2 is left as it was.")
                        .arg(clause, QDir::toNativeSeparators(m_file));
    };
    const QString name = QFileInfo(m_file).fileName();
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(
            QCoreApplication::translate("chiplore::SettingsStore", "the folder %1 cannot be made")
                .arg(QDir::toNativeSeparators(folder)));
    const QString lock = m_file + QStringLiteral(".lock");
    if (const QString reason = CheckLockPath(lock); !reason.isEmpty())
        return fail(reason);
    // The lock every Qt program takes to write this file, held from the
    // read to the replace. Qt's own lock waits for as long as it takes; this
    // one gives up.
    QLockFile lockFile(lock);
    if (!TakeLock(lockFile)) {
        switch (lockFile.error()) {
        case QLockFile::LockFailedError:
            return fail(QCoreApplication::translate("chiplore::SettingsStore",
                                                    "%1 stayed taken by another program")
                            .arg(LockName(lock)));
        case QLockFile::PermissionError:
            return fail(QCoreApplication::translate("chiplore::SettingsStore",
                                                    "%1 cannot be made in that folder")
                            .arg(LockName(lock)));
        default:
            return fail(QCoreApplication::translate("chiplore::SettingsStore", "%1 cannot be taken")
                            .arg(LockName(lock)));
        }
    }

    // Another program may have changed the file since it was read.
    const FileCheck check = CheckStoreFile(m_file);
    if (!check.usable)
        return fail(name + QLatin1Char(' ') + check.reason);
    ParsedStore before;
    if (m_read && check.data == m_readBytes) {
        before.ran = true;
        before.values = m_readValues;
    } else if (check.exists) {
        before = ParseWithQt(check.data);
        if (!before.ran)
            return fail(name
                        + QCoreApplication::translate(
                            "chiplore::SettingsStore",
                            " could not be read for want of memory or temporary space"));
        if (before.status == QSettings::FormatError)
            return fail(name
                        + QCoreApplication::translate("chiplore::SettingsStore",
                                                      " is not in the INI form Qt reads"));
    } else {
        before.ran = true;
    }

    // Only the lines of the keys written change; every other byte of the
    // file, other programs' sections and keys of this section the program
    // does not know among them, stays as it is.
    const QMap<QString, QByteArray> lines = QtLines(pending);
    if (lines.isEmpty())
        return fail(
            name
            + QCoreApplication::translate("chiplore::SettingsStore",
                                          " could not be written for want of temporary space"));
    const QByteArray after = SetIniLines(check.data, QString::fromLatin1(SettingsSection), lines);

    // The file is replaced only by one the next start reads: the checks the
    // reader makes, and what Qt reads from it is what it read before, with
    // the written texts.
    if (after.size() > MaxFileSize)
        return fail(name
                    + QCoreApplication::translate("chiplore::SettingsStore",
                                                  " would grow larger than 1 MiB"));
    if (VariantMarkers(after) > MaxVariantMarkers)
        return fail(name
                    + QCoreApplication::translate("chiplore::SettingsStore",
                                                  " would hold more than %1 @Variant values")
                          .arg(MaxVariantMarkers));
    const ParsedStore reread = ParseWithQt(after);
    if (!reread.ran)
        return fail(name
                    + QCoreApplication::translate(
                        "chiplore::SettingsStore",
                        " could not be checked for want of memory or temporary space"));
    QMap<QString, QByteArray> expected = before.values;
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        expected.remove(FullKey(it.key()));
    QMap<QString, QByteArray> others = reread.values;
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        others.remove(FullKey(it.key()));
    bool same = reread.status == QSettings::NoError && others == expected;
    for (auto it = pending.constBegin(); same && it != pending.constEnd(); ++it) {
        const auto text = reread.texts.constFind(it.key());
        same = text != reread.texts.constEnd() && text.value() == it.value();
    }
    if (!same)
        return fail(name
                    + QCoreApplication::translate("chiplore::SettingsStore",
                                                  " would not read back as it was written"));

    // Qt's own way to replace it: a new file beside it (beside the file a
    // link leads to), flushed to the disk, renamed over it.
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(after) != after.size() || !file.commit())
        return fail(name
                    + QCoreApplication::translate("chiplore::SettingsStore",
                                                  " or its folder cannot be written"));
    m_readBytes = after;
    m_readValues = reread.values;
    m_read = true;
    m_problem.clear();
}

}  // namespace chiplore
