#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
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
// which takes some 44 MiB of stack: far more than a thread has. Everything
// Qt does with the store file runs on a thread of its own with room for
// several times that; the room is reserved, and only what is used is ever
// given memory.
constexpr uint QtReaderStackSize = 256u << 20;

// Runs work on a thread with QtReaderStackSize of stack and waits for it;
// false when no such thread could be had.
bool RunWithRoomToRecurse(const std::function<void()>& work)
{
    bool ran = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        work();
        ran = true;
    }));
    thread->setStackSize(QtReaderStackSize);
    thread->start();
    thread->wait();
    return ran;
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What the checks made of the store file before Qt may touch it.
struct FileCheck {
    bool usable = true;  // absent, or a file Qt may read
    bool exists = false;
    QString reason;  // why it is not usable, in words that follow the file's name ("is ...")
};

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
        return {
            false, false,
            QStringLiteral("is in a folder that cannot be looked into (%1)").arg(ErrnoText(error))};
    }
    check.exists = true;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return {false, true, QStringLiteral("is not a regular file")};

    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ELOOP)
            return {false, true, QStringLiteral("is a symbolic link that leads to no file")};
        if (error == EACCES)
            return {false, true, QStringLiteral("cannot be read (no permission)")};
        return {false, true, QStringLiteral("cannot be opened (%1)").arg(ErrnoText(error))};
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return {false, true, QStringLiteral("is not a regular file")};
    if (info.st_size > QSettingsStore::MaxFileSize)
        return {false, true, QStringLiteral("is larger than 1 MiB")};

    QByteArray data;
    data.resize(QSettingsStore::MaxFileSize + 1);
    qsizetype size = 0;
    while (size < data.size()) {
        const ssize_t got = ::read(fd, data.data() + size, size_t(data.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {false, true, QStringLiteral("cannot be read (%1)").arg(ErrnoText(errno))};
        if (got == 0)
            break;
        size += got;
    }
    if (size > QSettingsStore::MaxFileSize)
        return {false, true, QStringLiteral("is larger than 1 MiB")};
    if (QByteArrayView(data.constData(), size).count("@Variant(")
        > QSettingsStore::MaxVariantMarkers)
        return {false, true,
                QStringLiteral("holds more than %1 @Variant values")
                    .arg(QSettingsStore::MaxVariantMarkers)};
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
        return QStringLiteral("%1 cannot be looked at (%2)").arg(LockName(lock), ErrnoText(error));
    }
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 is a symbolic link, not a regular file").arg(LockName(lock));
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(LockName(lock));
    return QString();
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

QString FullKey(const QString& key)
{
    return QString::fromLatin1(SettingsSection) + QLatin1Char('/') + key;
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

    QMap<QString, QString> values;
    QSettings::Status status = QSettings::NoError;
    const bool ran = RunWithRoomToRecurse([&] {
        QSettings settings(m_file, QSettings::IniFormat);
        settings.setFallbacksEnabled(false);
        // Qt reads each section when it is first asked for; a save reads
        // them all, so they are all read now.
        settings.allKeys();
        status = settings.status();
        settings.beginGroup(QString::fromLatin1(SettingsSection));
        const QStringList keys = settings.childKeys();
        for (const QString& key : keys) {
            QString text;
            if (TextOf(settings.value(key), text))
                values.insert(key, text);
        }
    });
    if (!ran) {
        leaveAlone(QStringLiteral("could not be read for want of memory"));
        return;
    }
    if (status == QSettings::FormatError) {
        // Qt would drop the lines it cannot read at the next save.
        leaveAlone(QStringLiteral("is not in the INI form Qt reads"));
        return;
    }
    m_values = values;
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
        m_problem = QStringLiteral("Settings not saved: %1. %2 is left as it was.")
                        .arg(clause, QDir::toNativeSeparators(m_file));
    };
    const QString name = QFileInfo(m_file).fileName();
    // Another program may have changed the file since it was read.
    const FileCheck check = CheckStoreFile(m_file);
    if (!check.usable)
        return fail(name + QLatin1Char(' ') + check.reason);
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(
            QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)));
    const QString lock = m_file + QStringLiteral(".lock");
    if (const QString reason = CheckLockPath(lock); !reason.isEmpty())
        return fail(reason);
    {
        // Qt's own lock waits for as long as it takes; this one gives up.
        QLockFile lockFile(lock);
        if (!lockFile.tryLock(LockWaitMs)) {
            switch (lockFile.error()) {
            case QLockFile::LockFailedError:
                return fail(
                    QStringLiteral("%1 stayed taken by another program").arg(LockName(lock)));
            case QLockFile::PermissionError:
                return fail(QStringLiteral("%1 cannot be made in that folder").arg(LockName(lock)));
            default: return fail(QStringLiteral("%1 cannot be taken").arg(LockName(lock)));
            }
        }
        lockFile.unlock();  // just before Qt takes it for its own write
    }

    QSettings::Status status = QSettings::NoError;
    const bool ran = RunWithRoomToRecurse([&] {
        QSettings settings(m_file, QSettings::IniFormat);
        settings.setFallbacksEnabled(false);
        settings.allKeys();
        status = settings.status();
        if (status != QSettings::NoError)
            return;  // nothing is set, so nothing is written over what Qt cannot read
        for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
            settings.setValue(FullKey(it.key()), it.value());
        settings.sync();
        status = settings.status();
    });
    if (!ran)
        return fail(name + QStringLiteral(" could not be written for want of memory"));
    if (status == QSettings::FormatError)
        return fail(name + QStringLiteral(" is not in the INI form Qt reads"));
    if (status != QSettings::NoError)
        return fail(name + QStringLiteral(" or its folder cannot be written"));
    m_problem.clear();
}

}  // namespace chiplore
