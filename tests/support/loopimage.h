#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace chiplore::test {

// A small file system made in an image file, on a loop device of its own,
// mounted for the lifetime of the object. Whatever was set up is taken down
// again in the destructor, in reverse order, also when a test fails half
// way. Needs root, a free loop device and the file system's mkfs; skips,
// saying which is missing, where any of them is not there.
class LoopImage {
public:
    // type: "ext4" or "btrfs"; the image is sparse.
    LoopImage(const QString& type, int mebibytes);
    ~LoopImage();
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;

    bool mounted() const { return !m_mountPoint.isEmpty(); }
    QString skipReason() const { return m_skipReason; }
    // The mounted folder, without a trailing separator.
    QByteArray folder() const;
    // Mounts it again, read-only or writable, in the same place.
    bool Remount(bool readOnly);

    // Runs a system tool (found in the sbin and bin folders); true when it
    // exits with 0. output, when given, gets what it printed.
    static bool Run(const char* tool, const QStringList& arguments, QString* output = nullptr);
    static QString Tool(const char* name);

private:
    QTemporaryDir m_dir;
    QString m_device;
    QString m_mountPoint;
    QString m_skipReason;
};

}  // namespace chiplore::test
