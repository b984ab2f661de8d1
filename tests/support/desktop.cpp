/*
 * Gives a test its own X display: Desktop::Start checks the tools, starts Xvfb, learns the display
 * number through a pipe, sets DISPLAY and then starts openbox, which inherits it. Child members
 * end the programs, and since m_manager is declared after m_server, openbox is ended before its
 * display goes.
 */
#include "support/desktop.h"

#include <QStandardPaths>
#include <QString>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace chiplore::test {

Child::~Child()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool Child::Start(const QList<QByteArray>& arguments)
{
    QList<QByteArray> copy = arguments;
    std::vector<char*> argv;
    for (QByteArray& argument : copy)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
}

bool Child::Running()
{
    if (m_pid <= 0)
        return false;
    // Zero means the child has not ended. Otherwise it is reaped or gone, and dropping the pid
    // keeps the destructor from signalling a reused number.
    if (::waitpid(m_pid, nullptr, WNOHANG) == 0)
        return true;
    m_pid = -1;
    return false;
}

bool Desktop::Start(const char* screen, const QList<const char*>& tools,
                    const QList<QByteArray>& serverOptions)
{
    for (const char* tool : tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            m_skipReason = QByteArray(tool) + " is not installed";
            return false;
        }
    }
    int fds[2];
    // A plain pipe is not close-on-exec, so Xvfb inherits the write end under the number passed to
    // it.
    if (::pipe(fds) != 0) {
        m_skipReason = "no pipe for Xvfb's display number";
        return false;
    }
    // Xvfb writes the number of the display it took to the descriptor given.
    const bool started =
        m_server.Start(QList<QByteArray>{"Xvfb", "-displayfd", QByteArray::number(fds[1]),
                                         "-screen", "0", screen, "-nolisten", "tcp"}
                       + serverOptions);
    ::close(fds[1]);
    // With this process's write end closed, the read ends with 0 if Xvfb exits without writing,
    // instead of blocking forever.
    char number[32] = {};
    const ssize_t got = started ? ::read(fds[0], number, sizeof number - 1) : -1;
    ::close(fds[0]);
    if (got <= 0) {
        m_skipReason = "Xvfb did not start";
        return false;
    }
    // "99" and a newline become ":99".
    m_display = ":" + QByteArray(number, int(got)).trimmed();
    qputenv("DISPLAY", m_display);
    qunsetenv("WAYLAND_DISPLAY");
    if (!m_manager.Start({"openbox", "--sm-disable"})) {
        m_skipReason = "openbox did not start";
        return false;
    }
    return true;
}

}  // namespace chiplore::test
