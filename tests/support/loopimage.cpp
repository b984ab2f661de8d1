/*
 * Makes a file system inside an image file and mounts it through a loop device, calling the
 * system's own tools by way of Run. The constructor goes step by step (checks, image, mkfs,
 * losetup, mount) and stops at the first failure with m_skipReason set. m_device and m_mountPoint
 * are filled only once their step has worked, and the destructor undoes just what they record.
 */
#include "support/loopimage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace chiplore::test {

// Searches these fixed folders and not PATH, which often lacks the sbin ones for an ordinary user.
// Empty when the tool is in none of them.
QString LoopImage::Tool(const char* name)
{
    return QStandardPaths::findExecutable(QLatin1String(name),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

bool LoopImage::Run(const char* tool, const QStringList& arguments, QString* output)
{
    const QString path = Tool(tool);
    if (path.isEmpty())
        return false;
    QProcess process;
    // Error messages land in output too, and so in the skip reasons.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    const bool ran = process.waitForFinished(60000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // A tool that cannot start, crashes or takes longer than 60 seconds counts as failed, like one
    // with a non-zero exit code.
    return ran && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

LoopImage::LoopImage(const QString& type, int mebibytes)
{
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("mounting needs root");
        return;
    }
    const QByteArray mkfs = "mkfs." + type.toLatin1();
    for (const char* tool : {mkfs.constData(), "losetup", "mount", "umount"}) {
        if (Tool(tool).isEmpty()) {
            m_skipReason = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
            return;
        }
    }
    if (!m_dir.isValid()) {
        m_skipReason = QStringLiteral("no temporary folder");
        return;
    }
    const QString image = m_dir.filePath(QStringLiteral("disk.img"));
    const QString mountPoint = m_dir.filePath(QStringLiteral("mnt"));
    QFile file(image);
    // Shifting by 20 turns mebibytes into bytes: 64 gives 67108864. The cast comes first so that
    // large sizes do not overflow an int.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(mebibytes) << 20)) {
        m_skipReason = QStringLiteral("cannot make the image file");
        return;
    }
    file.close();
    QString output;
    // The ext4 mkfs needs -F to format a regular file without objecting that it is no block
    // device; here btrfs gets only -q.
    const QStringList quiet = type == QLatin1String("btrfs")
                                  ? QStringList{QStringLiteral("-q")}
                                  : QStringList{QStringLiteral("-q"), QStringLiteral("-F")};
    if (!Run(mkfs.constData(), quiet + QStringList{image}, &output)) {
        m_skipReason = QStringLiteral("%1 failed: %2").arg(QLatin1String(mkfs), output);
        return;
    }
    if (!Run("losetup", {QStringLiteral("-f"), QStringLiteral("--show"), image}, &output)) {
        m_skipReason = QStringLiteral("no loop device: ") + output;
        return;
    }
    // losetup --show prints the device it picked with a line end, which must go before the name is
    // used as an argument.
    m_device = output.trimmed();
    if (!QDir().mkdir(mountPoint) || !Run("mount", {m_device, mountPoint}, &output)) {
        m_skipReason = QStringLiteral("%1 cannot be mounted here: %2").arg(type, output);
        return;
    }
    m_mountPoint = mountPoint;
}

LoopImage::~LoopImage()
{
    // A busy mount refuses a plain umount, so the lazy one takes it out of the tree. The device is
    // detached after that, and m_dir removes the image last, when the members are destroyed.
    if (!m_mountPoint.isEmpty() && !Run("umount", {m_mountPoint}))
        Run("umount", {QStringLiteral("-l"), m_mountPoint});
    if (!m_device.isEmpty())
        Run("losetup", {QStringLiteral("-d"), m_device});
}

QByteArray LoopImage::folder() const
{
    return QFile::encodeName(m_mountPoint);
}

bool LoopImage::Remount(bool readOnly)
{
    return mounted()
           && Run("mount", {QStringLiteral("-o"),
                            readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"),
                            m_mountPoint});
}

}  // namespace chiplore::test
