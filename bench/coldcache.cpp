/*
 * Runs outside commands and uses them to keep an ext4 image on a loop device that can be mounted
 * afresh for each figure. RunCommand spawns a program and collects its output; Run turns a
 * non-zero status into a one-line reason. ColdImage is used in the order Create, Mount, Unmount,
 * with the last two repeated as needed. Each step that succeeds sets a flag or the device name,
 * and the destructor undoes just those steps, in reverse.
 */
#include "coldcache.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace chiplore::bench {

int RunCommand(const std::vector<std::string>& args, std::string& output)
{
    output.clear();
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies dup2 makes on
    // stdout and stderr stay open there.
    if (args.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    // posix_spawnp wants writable char pointers, so they point into a copy, which has to outlive
    // the call.
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        output = args[0] + ": " + std::strerror(spawned);
        return -1;
    }
    char buffer[4096];
    ssize_t n;
    // Read to the end before waiting: a child that fills the pipe would otherwise block while this
    // process waits for it. The loop ends because the parent's write end is closed by now.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            output.append(buffer, std::size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again; otherwise the child would
    // stay a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// The first line of a command's words, for a reason.
std::string FirstLine(const std::string& text)
{
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

bool Run(const std::vector<std::string>& args, std::string& why, std::string* out = nullptr)
{
    std::string output;
    const int status = RunCommand(args, output);
    if (out)
        *out = output;
    if (status == 0)
        return true;
    why = args[0] + " failed: " + FirstLine(output);
    return false;
}

}  // namespace

ColdImage::ColdImage(std::string image, std::string mountPoint)
    : m_image(std::move(image)), m_mountPoint(std::move(mountPoint))
{}

ColdImage::~ColdImage()
{
    std::string ignored;
    if (m_mounted)
        Unmount(ignored);
    // The device is detached only after the unmount above, since a mounted file system keeps it in
    // use.
    if (!m_device.empty())
        Run({"losetup", "-d", m_device}, ignored);
    if (m_madeMountPoint)
        ::rmdir(m_mountPoint.c_str());
    if (m_madeImage)
        ::unlink(m_image.c_str());
}

bool ColdImage::Create(long long bytes, std::string& why)
{
    if (::geteuid() != 0) {
        why = "mounting an image needs root";
        return false;
    }
    // O_EXCL refuses a path that already exists, so the destructor unlinks only an image made
    // here.
    const int fd = ::open(m_image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "cannot create " + m_image + ": " + std::strerror(errno);
        return false;
    }
    m_madeImage = true;
    const bool sized = ::ftruncate(fd, bytes) == 0;
    ::close(fd);
    if (!sized) {
        why = "cannot size the image: " + std::string(std::strerror(errno));
        return false;
    }
    std::string device;
    if (!Run({"losetup", "--find", "--show", "--direct-io=on", m_image}, why, &device))
        return false;
    // losetup --show prints the device it picked; the line end has to go before the name serves as
    // an argument.
    m_device = FirstLine(device);
    // Initialised in full now, so that no background work of the file
    // system's own runs while a figure is taken.
    if (!Run({"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", m_device},
             why))
        return false;
    if (::mkdir(m_mountPoint.c_str(), 0700) != 0) {
        why = "cannot make " + m_mountPoint + ": " + std::strerror(errno);
        return false;
    }
    m_madeMountPoint = true;
    return true;
}

bool ColdImage::Mount(std::string& why)
{
    // noatime: a read writes nothing back, so an unmount has nothing to
    // write out that the next figure would wait for.
    if (!Run({"mount", "-t", "ext4", "-o", "noatime", m_device, m_mountPoint}, why))
        return false;
    m_mounted = true;
    return true;
}

bool ColdImage::Unmount(std::string& why)
{
    // Unmounting twice counts as success, and the destructor relies on m_mounted being true only
    // while a mount stands.
    if (!m_mounted)
        return true;
    if (!Run({"umount", m_mountPoint}, why))
        return false;
    m_mounted = false;
    return true;
}

}  // namespace chiplore::bench
