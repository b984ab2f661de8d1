/*
 * Runs a private PulseAudio server that plays into a null sink, and records what arrives there.
 * Start launches it with its own folders and socket, then polls with pactl until it answers.
 * Clients reach it only through Address(), since the environment of the test process itself is not
 * changed. Record reads the sink's monitor with parec and returns raw samples.
 */
#include "support/soundserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace chiplore::test {

SoundServer::~SoundServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        // Asks politely first and kills only after 5 seconds without an end.
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

// Ends the server without letting it shut down, so clients see it vanish.
void SoundServer::Kill()
{
    m_server.kill();
    m_server.waitForFinished(5000);
}

// Must match the socket= argument given to the server in Start.
QByteArray SoundServer::Address() const
{
    return "unix:" + QFile::encodeName(m_dir.path()) + "/native";
}

bool SoundServer::Start(QString& why)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    // parec is needed only by Record, but a test should learn that it is missing before it begins.
    if (program.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
        why = QStringLiteral("pulseaudio or parec is not installed (packages pulseaudio, "
                             "pulseaudio-utils)");
        return false;
    }
    if (!m_dir.isValid()) {
        why = QStringLiteral("no temporary folder");
        return false;
    }
    // Its own runtime and home folders, so that it meets no other server,
    // and -n: no configuration file, only the two modules named here. Run
    // as root it needs no --system when it has folders of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    // These two could lead to the user's own server or session bus.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // Not daemonizing keeps the server our child process, so that m_server can end it. An idle
    // time of -1 keeps it up while no client is connected. The sink's name gives the monitor that
    // Record opens.
    m_server.start(program,
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                    QStringLiteral("--log-target=stderr"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                        + m_dir.path() + QStringLiteral("/native"),
                    QStringLiteral("--load=module-null-sink sink_name=chiplore_test "
                                   "rate=44100 channels=2")});
    if (!m_server.waitForStarted(5000)) {
        why = QStringLiteral("pulseaudio did not start: ") + m_server.errorString();
        return false;
    }
    // Up once pactl reaches it.
    const QDeadlineTimer deadline(15000);
    // A started process need not have its socket open yet, so pactl may fail at first; it is tried
    // again every 50 ms.
    while (!deadline.hasExpired()) {
        if (m_server.state() == QProcess::NotRunning) {
            why = QStringLiteral("pulseaudio ended at once: ")
                  + QString::fromLocal8Bit(m_server.readAll()).simplified().right(300);
            return false;
        }
        QProcess info;
        info.start(QStringLiteral("pactl"),
                   {QStringLiteral("--server=") + QString::fromLocal8Bit(Address()),
                    QStringLiteral("info")});
        if (info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit
            && info.exitCode() == 0)
            return true;
        QThread::msleep(50);
    }
    why = QStringLiteral("pulseaudio did not answer: ")
          + QString::fromLocal8Bit(m_server.readAll()).simplified().right(300);
    return false;
}

// Returns interleaved 16-bit little-endian stereo at 44100 Hz. The result is empty when parec does
// not start, and shorter than asked when it ends early or time runs out.
QByteArray SoundServer::Record(int ms)
{
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--server=") + QString::fromLocal8Bit(Address()),
                    QStringLiteral("--device=chiplore_test.monitor"), QStringLiteral("--raw"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                    QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
    if (!recorder.waitForStarted(5000))
        return QByteArray();
    QByteArray samples;
    // A frame is 4 bytes, two channels of 2 bytes. 500 ms gives 22050 frames, 88200 bytes.
    // Dividing before the 4 keeps whole frames: 1 ms gives 44 frames, 176 bytes.
    const qint64 wanted = qint64(ms) * 44100 / 1000 * 4;
    // The 10 seconds on top allow for a slow start of the stream.
    const QDeadlineTimer deadline(ms + 10000);
    while (samples.size() < wanted && !deadline.hasExpired()
           && recorder.state() == QProcess::Running) {
        // The window's player runs on this thread's event loop: it turns.
        QTest::qWait(10);
        samples += recorder.readAllStandardOutput();
    }
    recorder.kill();
    recorder.waitForFinished(5000);
    // The last read can bring more than was wanted; the cut falls between frames.
    return samples.left(wanted);
}

}  // namespace chiplore::test
