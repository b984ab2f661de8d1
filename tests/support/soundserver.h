#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace chiplore::test {

// A PulseAudio server of the test's own: one null sink, reached through a
// socket in a private runtime folder; the programs of this process reach it
// through PULSE_SERVER. Stopped when the object goes.
class SoundServer {
public:
    SoundServer() = default;
    ~SoundServer();
    // Starts the server and waits until it answers. False with the reason
    // when it cannot start here.
    bool Start(QString& why);
    // The server's address, as PULSE_SERVER takes it.
    QByteArray Address() const;
    // Records the null sink's monitor for about ms milliseconds: 44,100 Hz
    // 16-bit stereo, little-endian.
    QByteArray Record(int ms);
    // Ends the server at once, as a crash of it would.
    void Kill();

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};

}  // namespace chiplore::test
