/*
 * Sets up throwaway mounts for tests by running the system's mount tools as root. Each constructor
 * checks what it needs, then builds up in steps, and a step that fails leaves its reason in
 * m_skipReason. m_device and m_mountPoint record how far it got, and the destructors hand them to
 * Dismount, which undoes just that much. The destructor bodies run before the temporary folder
 * member is destroyed, so the mount is taken down before the folder is deleted.
 */
#include "support/mounts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace chiplore::test {

namespace {

// Searches fixed folders instead of PATH, which for many accounts leaves out the sbin folders
// where mkfs and losetup live. The result is empty when the tool is not found.
QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QLatin1String(name),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// The first absent tool in the order given, or an empty text when all are there.
QString MissingTool(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools) {
        if (Tool(tool).isEmpty())
            return QLatin1String(tool);
    }
    return QString();
}

}  // namespace

namespace {

// Makes a sparse image of the size in dir, formats it with mkfs and the
// options given and attaches it to a free loop device; the reason it could
// not, or an empty text.
QString MakeLoopImage(const QTemporaryDir& dir, int mebibytes, const char* mkfs,
                      const QStringList& options, QString& device)
{
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    const QString image = dir.filePath(QStringLiteral("disk.img"));
    QFile file(image);
    // The cast comes before the shift because 2048 MiB is 2147483648 bytes, one more than a 32-bit
    // int holds.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(mebibytes) << 20))
        return QStringLiteral("cannot make the image file");
    file.close();
    QString output;
    if (!RunTool(mkfs, options + QStringList{image}, &output))
        return QStringLiteral("%1 failed: %2").arg(QLatin1String(mkfs), output);
    // With --show, losetup prints the name of the device it picked, such as /dev/loop3 and a
    // newline, hence the trimming below. device is set on success alone, so a failure leaves
    // nothing to detach.
    if (!RunTool("losetup", {QStringLiteral("-f"), QStringLiteral("--show"), image}, &output))
        return QStringLiteral("no loop device: ") + output;
    device = output.trimmed();
    return QString();
}

// Unmounts what is mounted (lazily when it is busy) and detaches the loop
// device.
void Dismount(const QString& mountPoint, const QString& device)
{
    // The mount goes first because it keeps the device in use. An empty text skips its step, which
    // suits a constructor that stopped half way and mounts that have no loop device.
    if (!mountPoint.isEmpty() && !RunTool("umount", {mountPoint}))
        RunTool("umount", {QStringLiteral("-l"), mountPoint});
    if (!device.isEmpty())
        RunTool("losetup", {QStringLiteral("-d"), device});
}

}  // namespace

// A tool that is not found, does not start, crashes, exits with another code than 0 or runs longer
// than 60 seconds gives false. The two output channels are merged so that the tool's error message
// reaches output and, from there, the skip reasons.
bool RunTool(const char* tool, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Tool(tool), arguments);
    const bool ran = process.waitForFinished(60000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // The exit code has a meaning only after a normal exit, so both are tested.
    return ran && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

ExfatMount::ExfatMount(int mebibytes)
{
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("mounting needs root");
        return;
    }
    // The exFAT driver used here runs as an ordinary process and serves the file system through
    // this device.
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
        m_skipReason = QStringLiteral("no /dev/fuse");
        return;
    }
    const QString missing = MissingTool({"mkfs.exfat", "mount.exfat-fuse", "losetup", "umount"});
    if (!missing.isEmpty()) {
        m_skipReason =
            QStringLiteral("%1 is not installed (packages exfatprogs, exfat-fuse)").arg(missing);
        return;
    }
    // An empty result is success, so the text can go straight into m_skipReason.
    m_skipReason = MakeLoopImage(m_dir, mebibytes, "mkfs.exfat", {}, m_device);
    if (!m_skipReason.isEmpty())
        return;
    const QString mountPoint = m_dir.filePath(QStringLiteral("card"));
    QString output;
    if (!QDir().mkdir(mountPoint)
        || !RunTool("mount.exfat-fuse", {m_device, mountPoint}, &output)) {
        m_skipReason = QStringLiteral("FUSE cannot mount here: ") + output;
        return;
    }
    // Set last: if the mount fails, m_mountPoint stays empty while m_device is already filled, and
    // the destructor detaches the device without unmounting anything.
    m_mountPoint = mountPoint;
}

ExfatMount::~ExfatMount()
{
    Dismount(m_mountPoint, m_device);
}

// Takes the file system down completely and mounts it anew, so no file in it may be open. If the
// unmount fails, the old mount stays and is still recorded.
bool ExfatMount::Remount()
{
    if (m_mountPoint.isEmpty() || !RunTool("umount", {m_mountPoint}))
        return false;
    QString output;
    if (!RunTool("mount.exfat-fuse", {m_device, m_mountPoint}, &output)) {
        // Nothing is mounted now, so the destructor must not try to unmount; m_device stays for it
        // to detach.
        m_mountPoint.clear();
        return false;
    }
    return true;
}

// Ends in a slash, so a file name can be appended directly. It names the mounted folder only after
// a successful mount; with an empty m_mountPoint it is just "/".
QByteArray ExfatMount::folder() const
{
    return QFile::encodeName(m_mountPoint) + '/';
}

ReadOnlyBind::ReadOnlyBind()
{
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("mounting needs root");
        return;
    }
    const QString missing = MissingTool({"mount", "umount"});
    if (!missing.isEmpty()) {
        m_skipReason = QStringLiteral("%1 is not installed").arg(missing);
        return;
    }
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("source"))
        || !QDir(m_dir.path()).mkpath(QStringLiteral("shown"))) {
        m_skipReason = QStringLiteral("no temporary folder");
        return;
    }
    const QString source = m_dir.filePath(QStringLiteral("source"));
    const QString shown = m_dir.filePath(QStringLiteral("shown"));
    QString output;
    // Two calls are needed because the kernel ignores a read-only flag while it creates a bind
    // mount. The remount below applies to this mount alone, so files can still be changed through
    // source and show up read-only in shown.
    if (!RunTool("mount", {QStringLiteral("--bind"), source, shown}, &output)) {
        m_skipReason = QStringLiteral("cannot bind-mount here: ") + output;
        return;
    }
    // Recorded before the remount because the bind mount already exists; the failure path below
    // unmounts it and clears this again.
    m_mountPoint = shown;
    if (!RunTool("mount", {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), shown},
                 &output)) {
        m_skipReason = QStringLiteral("cannot make the bind mount read-only: ") + output;
        RunTool("umount", {shown});
        m_mountPoint.clear();
    }
}

ReadOnlyBind::~ReadOnlyBind()
{
    Dismount(m_mountPoint, QString());
}

QByteArray ReadOnlyBind::source() const
{
    return QFile::encodeName(m_dir.filePath(QStringLiteral("source"))) + '/';
}

QByteArray ReadOnlyBind::folder() const
{
    return QFile::encodeName(m_mountPoint) + '/';
}

LoopImage::LoopImage(const QString& type, int mebibytes)
{
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("mounting needs root");
        return;
    }
    if (type == QLatin1String("tmpfs")) {
        // Memory, no image: a full disk that is full at once.
        const QString mountPoint = m_dir.filePath(QStringLiteral("mnt"));
        QString output;
        // For 8 MiB the options read "size=8m,mode=0700". tmpfs has no device, so type is given a
        // second time to fill the source argument mount expects.
        if (!QDir().mkdir(mountPoint)
            || !RunTool("mount",
                        {QStringLiteral("-t"), type, QStringLiteral("-o"),
                         QStringLiteral("size=%1m,mode=0700").arg(mebibytes), type, mountPoint},
                        &output)) {
            m_skipReason = QStringLiteral("tmpfs cannot be mounted here: %1").arg(output);
            return;
        }
        m_mountPoint = mountPoint;
        return;
    }
    // Kept in a variable because the tool list and MakeLoopImage use pointers into its buffer.
    const QByteArray mkfs = "mkfs." + type.toLatin1();
    for (const char* tool : {mkfs.constData(), "losetup", "mount", "umount"}) {
        if (Tool(tool).isEmpty()) {
            m_skipReason = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
            return;
        }
    }
    // -F makes mkfs.ext4 accept a target that is not a block device, here the image file. It is
    // left out for btrfs, whose mkfs gets -q alone.
    const QStringList quiet = type == QLatin1String("btrfs")
                                  ? QStringList{QStringLiteral("-q")}
                                  : QStringList{QStringLiteral("-q"), QStringLiteral("-F")};
    m_skipReason = MakeLoopImage(m_dir, mebibytes, mkfs.constData(), quiet, m_device);
    if (!m_skipReason.isEmpty())
        return;
    const QString mountPoint = m_dir.filePath(QStringLiteral("mnt"));
    QString output;
    if (!QDir().mkdir(mountPoint) || !RunTool("mount", {m_device, mountPoint}, &output)) {
        m_skipReason = QStringLiteral("%1 cannot be mounted here: %2").arg(type, output);
        return;
    }
    m_mountPoint = mountPoint;
}

LoopImage::~LoopImage()
{
    Dismount(m_mountPoint, m_device);
}

QByteArray LoopImage::folder() const
{
    return QFile::encodeName(m_mountPoint);
}

// Changes the flags of the live mount, unlike ExfatMount::Remount, which unmounts first. Going
// read-only fails while a file in it is open for writing, and the result is then false.
bool LoopImage::Remount(bool readOnly)
{
    return mounted()
           && RunTool("mount",
                      {QStringLiteral("-o"),
                       readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"),
                       m_mountPoint});
}

}  // namespace chiplore::test
