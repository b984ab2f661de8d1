#pragma once

// Real file systems mounted for a test: an exFAT image through FUSE, as a
// flash cartridge's SD card is, a small ext4 or btrfs image, and a
// read-only bind mount. Each needs root
// and its tools; where something is missing the object is not mounted and
// skipReason() says what. Whatever was set up is taken down again in the
// destructor, in reverse order, also when a test fails half way.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace chiplore::test {

// Runs a system tool (looked up in the sbin and bin folders); true when it
// ran and exited with 0.
bool RunTool(const char* tool, const QStringList& arguments, QString* output = nullptr);

// An exFAT image (16 MiB unless told) on a loop device of its own,
// mounted through FUSE.
class ExfatMount {
public:
    explicit ExfatMount(int mebibytes = 16);
    ~ExfatMount();
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    bool mounted() const { return !m_mountPoint.isEmpty(); }
    QString skipReason() const { return m_skipReason; }
    // The mounted folder, with a trailing separator.
    QByteArray folder() const;
    // Unmounts and mounts the card again, as when it is taken out and put
    // back: the kernel forgets every name it had looked up.
    bool Remount();

private:
    QTemporaryDir m_dir;
    QString m_device;
    QString m_mountPoint;
    QString m_skipReason;
};

// A small ext4 or btrfs image (sparse) on a loop device of its own, or a
// tmpfs of that size ("tmpfs", no device).
class LoopImage {
public:
    LoopImage(const QString& type, int mebibytes);
    ~LoopImage();
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;

    bool mounted() const { return !m_mountPoint.isEmpty(); }
    QString skipReason() const { return m_skipReason; }
    // The mounted folder, without a trailing separator.
    QByteArray folder() const;
    // Mounts it again in the same place, read-only or writable.
    bool Remount(bool readOnly);

private:
    QTemporaryDir m_dir;
    QString m_device;
    QString m_mountPoint;
    QString m_skipReason;
};

// A folder of its own (source(), writable) shown read-only at folder().
class ReadOnlyBind {
public:
    ReadOnlyBind();
    ~ReadOnlyBind();
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;

    bool mounted() const { return !m_mountPoint.isEmpty(); }
    QString skipReason() const { return m_skipReason; }
    // Both with a trailing separator.
    QByteArray source() const;
    QByteArray folder() const;

private:
    QTemporaryDir m_dir;
    QString m_mountPoint;
    QString m_skipReason;
};

}  // namespace chiplore::test
