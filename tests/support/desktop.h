#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

namespace chiplore::test {

// A program started before the application exists (QProcess needs one),
// ended with SIGTERM when the object goes.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Starts the program arguments[0], found on PATH.
    bool Start(const QList<QByteArray>& arguments);
    // True while it runs.
    bool Running();

private:
    pid_t m_pid = -1;
};

// An X display of the test's own (Xvfb on a free display number) with
// openbox managing it, both ended when the object goes. The tools named
// must be installed too; without them it starts nothing and says why.
class Desktop {
public:
    Desktop() = default;
    // Starts it at this screen size ("1280x800x24"), with the X server's
    // further options given ({"-dpi", "96"}), and points DISPLAY at it;
    // false with skipReason set when it cannot start here.
    bool Start(const char* screen, const QList<const char*>& tools,
               const QList<QByteArray>& serverOptions = {});
    QByteArray display() const { return m_display; }
    // True while the window manager runs.
    bool managerRunning() { return m_manager.Running(); }
    QByteArray skipReason() const { return m_skipReason; }

private:
    Child m_server;
    Child m_manager;
    QByteArray m_display;
    QByteArray m_skipReason;
};

}  // namespace chiplore::test
