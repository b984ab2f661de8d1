/*
 * Runs a program through posix_spawn and collects its exit status. Start turns the byte lists into
 * null-terminated arrays, applies the redirections and records the pid; Wait, Ended and Kill later
 * reap the child with waitpid, and Reaped turns the result into m_status. A positive m_pid means a
 * child not yet reaped, and it drops to -1 with the reaping, so no later call signals a pid the
 * system may have reused.
 */
#include "support/childprocess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace chiplore::test {

namespace {

QByteArray NameOf(const QByteArray& entry)
{
    const qsizetype equals = entry.indexOf('=');
    return equals < 0 ? entry : entry.left(equals);
}

// Drops each inherited entry that a change names, then appends the changes that have a value. With
// A=0, B=2 and C=3 inherited, the changes "A=1" and "B" give C=3, A=1.
QList<QByteArray> Environment(const QList<QByteArray>& changes)
{
    QList<QByteArray> names;
    for (const QByteArray& change : changes)
        names.append(NameOf(change));
    QList<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!names.contains(NameOf(entry)))
            env.append(entry);
    }
    for (const QByteArray& change : changes) {
        if (change.contains('='))
            env.append(change);
    }
    return env;
}

// The pointers lead into the strings' own buffers, so the list must outlive the result and stay
// unmodified. The null at the end is how posix_spawn finds the end of an array.
std::vector<char*> Pointers(QList<QByteArray>& strings)
{
    std::vector<char*> pointers;
    for (QByteArray& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::~ChildProcess()
{
    if (m_pid > 0)
        Kill();
}

bool ChildProcess::Start(const QList<QByteArray>& arguments, const ChildSetup& setup)
{
    // A second start would overwrite the pid of a child that still has to be reaped.
    if (arguments.isEmpty() || m_pid > 0)
        return false;
    QList<QByteArray> args = arguments;
    QList<QByteArray> env = Environment(setup.environment);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!setup.outPath.isEmpty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, setup.outPath.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!setup.errPath.isEmpty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, setup.errPath.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order added: relative outPath and errPath are opened from this
    // process's folder, before the change, while a relative argv[0] is resolved from workDir.
    if (!setup.workDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, setup.workDir.constData());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    m_pid = child;
    // Clears the status an earlier run of the same object may have left.
    m_status = -1;
    return true;
}

void ChildProcess::Reaped(int waitStatus)
{
    // An exit with 3 gives 3; death by a signal has no exit code and gives -1.
    m_status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    m_pid = -1;
}

void ChildProcess::Wait()
{
    if (m_pid <= 0)
        return;
    int waitStatus = 0;
    pid_t done;
    while ((done = ::waitpid(m_pid, &waitStatus, 0)) < 0 && errno == EINTR) {}
    // When waitpid fails for another reason than a signal, there is no status to take, so the pid
    // is forgotten and m_status stays -1.
    if (done == m_pid)
        Reaped(waitStatus);
    else
        m_pid = -1;
}

bool ChildProcess::Ended()
{
    if (m_pid <= 0)
        return true;
    int waitStatus = 0;
    const pid_t done = ::waitpid(m_pid, &waitStatus, WNOHANG);
    if (done == 0)
        return false;
    if (done == m_pid)
        Reaped(waitStatus);
    else
        m_pid = -1;
    return true;
}

void ChildProcess::Kill()
{
    // The guard matters: kill with pid -1 would signal every process this one may signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    Wait();
}

int RunToEnd(const QList<QByteArray>& arguments, const ChildSetup& setup)
{
    ChildProcess child;
    if (!child.Start(arguments, setup))
        return -1;
    child.Wait();
    return child.status();
}

QByteArray ReadAllOf(const QByteArray& path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

}  // namespace chiplore::test
