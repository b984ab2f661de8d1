#include "support/mounts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace chiplore::test {

namespace {

QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QLatin1String(name),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

QString MissingTool(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools) {
        if (Tool(tool).isEmpty())
            return QLatin1String(tool);
    }
    return QString();
}

}  // namespace

bool RunTool(const char* tool, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Tool(tool), arguments);
    const bool ran = process.waitForFinished(60000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return ran && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

ExfatMount::ExfatMount(int mebibytes)
{
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("mounting needs root");
        return;
    }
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
    if (!m_dir.isValid()) {
        m_skipReason = QStringLiteral("no temporary folder");
        return;
    }
    const QString image = m_dir.filePath(QStringLiteral("card.img"));
    const QString mountPoint = m_dir.filePath(QStringLiteral("card"));
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(mebibytes) << 20)) {
        m_skipReason = QStringLiteral("cannot make the image file");
        return;
    }
    file.close();
    QString output;
    if (!RunTool("mkfs.exfat", {image}, &output)) {
        m_skipReason = QStringLiteral("mkfs.exfat failed: ") + output;
        return;
    }
    if (!RunTool("losetup", {QStringLiteral("-f"), QStringLiteral("--show"), image}, &output)) {
        m_skipReason = QStringLiteral("no loop device: ") + output;
        return;
    }
    m_device = output.trimmed();
    if (!QDir().mkdir(mountPoint)
        || !RunTool("mount.exfat-fuse", {m_device, mountPoint}, &output)) {
        m_skipReason = QStringLiteral("FUSE cannot mount here: ") + output;
        return;
    }
    m_mountPoint = mountPoint;
}

ExfatMount::~ExfatMount()
{
    if (!m_mountPoint.isEmpty() && !RunTool("umount", {m_mountPoint}))
        RunTool("umount", {QStringLiteral("-l"), m_mountPoint});
    if (!m_device.isEmpty())
        RunTool("losetup", {QStringLiteral("-d"), m_device});
}

bool ExfatMount::Remount()
{
    if (m_mountPoint.isEmpty() || !RunTool("umount", {m_mountPoint}))
        return false;
    QString output;
    if (!RunTool("mount.exfat-fuse", {m_device, m_mountPoint}, &output)) {
        m_mountPoint.clear();
        return false;
    }
    return true;
}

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
    if (!RunTool("mount", {QStringLiteral("--bind"), source, shown}, &output)) {
        m_skipReason = QStringLiteral("cannot bind-mount here: ") + output;
        return;
    }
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
    if (!m_mountPoint.isEmpty() && !RunTool("umount", {m_mountPoint}))
        RunTool("umount", {QStringLiteral("-l"), m_mountPoint});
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
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(mebibytes) << 20)) {
        m_skipReason = QStringLiteral("cannot make the image file");
        return;
    }
    file.close();
    QString output;
    const QStringList quiet = type == QLatin1String("btrfs")
                                  ? QStringList{QStringLiteral("-q")}
                                  : QStringList{QStringLiteral("-q"), QStringLiteral("-F")};
    if (!RunTool(mkfs.constData(), quiet + QStringList{image}, &output)) {
        m_skipReason = QStringLiteral("%1 failed: %2").arg(QLatin1String(mkfs), output);
        return;
    }
    if (!RunTool("losetup", {QStringLiteral("-f"), QStringLiteral("--show"), image}, &output)) {
        m_skipReason = QStringLiteral("no loop device: ") + output;
        return;
    }
    m_device = output.trimmed();
    if (!QDir().mkdir(mountPoint) || !RunTool("mount", {m_device, mountPoint}, &output)) {
        m_skipReason = QStringLiteral("%1 cannot be mounted here: %2").arg(type, output);
        return;
    }
    m_mountPoint = mountPoint;
}

LoopImage::~LoopImage()
{
    if (!m_mountPoint.isEmpty() && !RunTool("umount", {m_mountPoint}))
        RunTool("umount", {QStringLiteral("-l"), m_mountPoint});
    if (!m_device.isEmpty())
        RunTool("losetup", {QStringLiteral("-d"), m_device});
}

QByteArray LoopImage::folder() const
{
    return QFile::encodeName(m_mountPoint);
}

bool LoopImage::Remount(bool readOnly)
{
    return mounted()
           && RunTool("mount",
                      {QStringLiteral("-o"),
                       readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"),
                       m_mountPoint});
}

}  // namespace chiplore::test
