#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

namespace chiplore::test {

// How a child process starts: its working folder, what of this process's
// environment it gets changed, and where its standard streams go (its input
// is always /dev/null).
struct ChildSetup {
    QByteArray workDir;  // empty: this process's
    // "NAME=value" entries that replace this process's NAME, and "NAME"
    // entries that remove it.
    QList<QByteArray> environment;
    QByteArray outPath;  // its output, written anew; empty: this process's
    QByteArray errPath;  // its errors, written anew; empty: this process's
};

// A program run as a child process with its arguments as bytes (QProcess
// would re-encode them); killed and reaped if it still runs when the
// object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts arguments[0] (a path, not looked up on PATH); false when it
    // could not start.
    bool Start(const QList<QByteArray>& arguments, const ChildSetup& setup = {});
    pid_t pid() const { return m_pid; }
    // Waits for its end.
    void Wait();
    // True once it has ended; does not wait.
    bool Ended();
    // Ends it with SIGKILL and waits for that.
    void Kill();
    // Its exit status once it ended, or -1 when it did not exit normally.
    int status() const { return m_status; }

private:
    void Reaped(int waitStatus);
    pid_t m_pid = -1;
    int m_status = -1;
};

// Runs a program to its end; its exit status, or -1 when it could not start
// or did not exit normally.
int RunToEnd(const QList<QByteArray>& arguments, const ChildSetup& setup = {});

// The file's bytes, or empty when it cannot be read.
QByteArray ReadAllOf(const QByteArray& path);

}  // namespace chiplore::test
