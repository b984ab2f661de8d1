#pragma once

#include <string>
#include <vector>

namespace chiplore::bench {

// Runs a program found on PATH and waits for it; returns its exit status
// (-1 when it could not run) and what it printed, stdout and stderr
// together.
int RunCommand(const std::vector<std::string>& args, std::string& output);

// An ext4 file system in an image file, on a loop device with direct I/O:
// the loop device reads the image past the page cache, and an unmount
// drops what the file system itself cached, so after every mount each
// file is read from the disk again, as from a collection nobody touched
// since the machine started. Needs root; everything made is taken down
// again by the destructor, also after a failure.
class ColdImage {
public:
    ColdImage(std::string image, std::string mountPoint);
    ~ColdImage();
    ColdImage(const ColdImage&) = delete;
    ColdImage& operator=(const ColdImage&) = delete;

    // Makes the image of the given size, attaches it and makes the file
    // system; false with the reason when that cannot be done here.
    bool Create(long long bytes, std::string& why);
    bool Mount(std::string& why);
    bool Unmount(std::string& why);
    const std::string& mountPoint() const { return m_mountPoint; }

private:
    std::string m_image;
    std::string m_mountPoint;
    std::string m_device;
    bool m_madeImage = false;
    bool m_madeMountPoint = false;
    bool m_mounted = false;
};

}  // namespace chiplore::bench
