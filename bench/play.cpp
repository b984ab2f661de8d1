/*
 * Takes the benchmark's exporting and playing figures. Exports run first, each as a separate
 * process pinned to one core and timed from outside. Then a real main window in this process is
 * driven with key presses and seeks, playing to a sound server started here. The two halves report
 * trouble separately: a failed export fills exportSkipped and the playing half still runs, while a
 * sound server that does not start returns the export figures gathered so far. The server's
 * address must be in the environment before the window first plays.
 */
#include "play.h"

#include "benchprompter.h"
#include "procinfo.h"

#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/player.h"
#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"
#include "support/soundserver.h"
#include "support/testsupport.h"
#include "support/tune.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace chiplore::bench {

namespace {

double MsBetween(std::chrono::steady_clock::time_point from,
                 std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One play: Space on the row, then the time until the first sample went to
// the sink; -1 when none went within ten seconds.
double TimeOnePlay(frmMain& window)
{
    ListView* list = window.listView();
    // The clock starts before the key press, so the work done while the key is handled counts too.
    const auto start = std::chrono::steady_clock::now();
    QTest::keyClick(list, Qt::Key_Space);
    const QDeadlineTimer deadline(10000);
    // The window lives in this thread, so its events must be handled while waiting. The polling
    // adds nothing to the figure, because the player supplies the time of the sample itself. A
    // time left from an earlier play would end the loop at once, so this counts on it being
    // cleared when a play starts.
    while (!window.player().FirstSampleTime() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const auto first = window.player().FirstSampleTime();
    window.player().Stop();  // Space again would pause
    QCoreApplication::processEvents();
    return first ? MsBetween(start, *first) : -1;
}

// A whole process pinned to the first core this process may use: its wall
// time and the processor time it and its children took, in seconds; false
// when it failed.
bool RunPinned(const QString& program, const QStringList& args, double& wall, double& cpu,
               QString& why)
{
    // The core has to come from the allowed set, since pinning to one outside it would be refused.
    // With cores 2 and 3 allowed, the loop stops at 2.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    int core = 0;
    while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed))
        ++core;
    QProcess process;
    // Runs in the child between fork and exec, so this process keeps all its cores. The program
    // and whatever it starts inherit the mask.
    process.setChildProcessModifier([core] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        sched_setaffinity(0, sizeof one, &one);
    });
    // RUSAGE_CHILDREN counts only children that have ended and been waited for. A reading before
    // the start and one after the end therefore differ by this child alone, as long as no other
    // child is reaped in between.
    auto childCpu = [] {
        struct rusage usage {};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double cpuBefore = childCpu();
    const long long start = MonotonicNs();
    process.start(program, args);
    // Also true when the program could not be started or is still running after two minutes. wall
    // and cpu are then left as the caller set them.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        why = QFileInfo(program).fileName() + QStringLiteral(" failed: ")
              + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    wall = double(MonotonicNs() - start) / 1e9;
    cpu = childCpu() - cpuBefore;
    return true;
}

// chiplore-cli export of the tune's 150 s and 8 s fade, pinned to one core:
// real time over the wall time it takes.
double ExportSpeed(const QString& tune, const QString& wav, QString& why)
{
    // The format follows the output's ending.
    QFile::remove(wav);
    double wall = 0, cpu = 0;
    if (!RunPinned(QStringLiteral(CHIPLORE_CLI),
                   {QStringLiteral("export"), QStringLiteral("--output"), wav, tune}, wall, cpu,
                   why))
        return -1;
    QFile::remove(wav);
    // 158 is the 150 s and the 8 s fade, so an export that takes 2 s gives 79. The number must
    // follow if the exported length changes.
    return 158.0 / wall;
}

}  // namespace

// Entries gathered before a failure stay in the result next to the reason, so a caller can find
// both. runs sets the plain export runs exactly; the comparison with libgme and the seeks take at
// least 5 rounds, the repeated plays at least 10.
PlayFigures MeasurePlay(int runs, const std::string& work)
{
    PlayFigures figures;
    const QString folder = QString::fromStdString(work);
    std::filesystem::create_directories(work);
    const QString tone = folder + QStringLiteral("/tone.nsf");
    const QString busy = folder + QStringLiteral("/busy.nsf");
    test::WriteFile(tone, test::ToneNsf({253}, "Tone"));
    test::WriteFile(busy, test::BusyNsf());

    QString why;
    for (int run = 0; run < runs; ++run) {
        const double t = ExportSpeed(tone, folder + QStringLiteral("/out.wav"), why);
        const double b = ExportSpeed(busy, folder + QStringLiteral("/out.wav"), why);
        // Checked only after both exports, so a tone figure is never stored without its busy
        // partner. The FLAC export comes later and can leave its list one entry shorter.
        if (t < 0 || b < 0) {
            figures.exportSkipped = why.toStdString();
            break;
        }
        figures.exportTone.push_back(t);
        figures.exportBusy.push_back(b);
        const double f = ExportSpeed(busy, folder + QStringLiteral("/out.flac"), why);
        if (f < 0) {
            figures.exportSkipped = why.toStdString();
            break;
        }
        figures.exportFlac.push_back(f);
    }
    // The whole export of five minutes of the busy tune and its 8 s fade
    // against the least libgme program writing the same file, in turn.
    const QString wav = folder + QStringLiteral("/out.wav");
    // The break further down leaves only the inner loop; the test of exportSkipped here is what
    // ends the outer one.
    for (int run = 0; run < std::max(runs, 5) && figures.exportSkipped.empty(); ++run) {
        for (int side = 0; side < 2; ++side) {
            // Swaps who goes first: run 0 does chiplore-cli then libgme, run 1 libgme then
            // chiplore-cli. Neither side always gets the place after the other.
            const bool cli = (run + side) % 2 == 0;
            QFile::remove(wav);
            double wall = 0, cpu = 0;
            const bool ok =
                cli ? RunPinned(QStringLiteral(CHIPLORE_CLI),
                                {QStringLiteral("export"), QStringLiteral("--seconds"),
                                 QStringLiteral("300"), QStringLiteral("--fade"),
                                 QStringLiteral("8"), QStringLiteral("--output"), wav, busy},
                                wall, cpu, why)
                    : RunPinned(QStringLiteral(CHIPLORE_BENCH_GME),
                                {busy, wav, QStringLiteral("300")}, wall, cpu, why);
            if (!ok) {
                figures.exportSkipped = why.toStdString();
                break;
            }
            (cli ? figures.cliExportWall : figures.gmeExportWall).push_back(wall * 1000);
            (cli ? figures.cliExportCpu : figures.gmeExportCpu).push_back(cpu * 1000);
        }
    }
    QFile::remove(wav);

    // Declared outside the window's block, so the server outlives the window that plays to it.
    test::SoundServer server;
    if (!server.Start(why)) {
        figures.playSkipped = "no sound server of the benchmark's own: " + why.toStdString();
        return figures;
    }
    // Before the first use of the sound output, which connects once.
    qputenv("PULSE_SERVER", server.Address());
    {
        // Locals go in reverse order, so the store and the prompter outlive the window that was
        // given them.
        QSettingsStore store;
        BenchPrompter prompter;
        frmMain window(prompter, store, RealFileSystem());
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowExposed(&window))
            figures.playSkipped = "the window was not shown";
        window.AddPaths({QFile::encodeName(busy)});
        window.listView()->setFocus();
        window.listView()->selectionModel()->select(window.fileList().index(0, 0),
                                                    QItemSelectionModel::ClearAndSelect
                                                        | QItemSelectionModel::Rows);
        // Kept apart from playMs because it includes connecting to the server. A play without a
        // sample returns -1, which is also the field's mark for a missing figure.
        figures.firstPlayMs = TimeOnePlay(window);
        for (int run = 0; run < std::max(runs, 10); ++run) {
            // Keeps handling events for 50 ms, so that what the last Stop left behind falls
            // outside the next timing.
            QTest::qWait(50);
            const double ms = TimeOnePlay(window);
            if (ms < 0) {
                figures.playSkipped = "a play sent no sample within 10 s";
                break;
            }
            figures.playMs.push_back(ms);
        }
        window.player().Stop();

        // A seek far into a track of five minutes, and the processor time
        // while it plays on.
        const QString longTune = folder + QStringLiteral("/long.nsf");
        test::WriteFile(longTune, test::BusyNsf());
        // Gives the track 5:00 and an 8 s fade, which puts the 4:00 seek target inside it with a
        // minute left to play.
        test::WriteFile(folder + QStringLiteral("/long.m3u"), "long.nsf::NSF,1,Long,5:00,,0:08\n");
        window.AddPaths({QFile::encodeName(longTune)});
        // The new tune is expected in the second row, below the busy one.
        window.listView()->selectionModel()->select(window.fileList().index(1, 0),
                                                    QItemSelectionModel::ClearAndSelect
                                                        | QItemSelectionModel::Rows);
        window.listView()->setCurrentIndex(window.fileList().index(1, 0));
        TrackPlayer& player = window.player();
        QTest::keyClick(window.listView(), Qt::Key_Space);
        QDeadlineTimer started(10000);
        while (!player.FirstSampleTime() && !started.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // Any reason noted in playSkipped so far skips the seeks, leaving seekMs empty and
        // playCpuPercent at -1.
        for (int run = 0; run < std::max(runs, 5) && figures.playSkipped.empty(); ++run) {
            QTest::qWait(100);
            const auto start = std::chrono::steady_clock::now();
            player.Seek(240000);
            QDeadlineTimer deadline(10000);
            while (!player.FirstSampleTime() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const auto first = player.FirstSampleTime();
            // The position test keeps out a sample from before the jump. A seek that fails it adds
            // no entry, so seekMs can hold fewer values than there were runs.
            if (first && player.PositionMs() >= 240000)
                figures.seekMs.push_back(MsBetween(start, *first));
            // Measured once, right after the first seek: the three seconds from 4:00 fit easily
            // before the track's end.
            if (run == 0) {
                // Three seconds of playing: the window's process and the helper.
                const auto cpuNow = [&player] {
                    struct rusage self {};
                    ::getrusage(RUSAGE_SELF, &self);
                    double seconds = double(self.ru_utime.tv_sec + self.ru_stime.tv_sec)
                                     + double(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
                    // The helper is still running, so the children's usage would not include it
                    // yet; its times are read from /proc instead.
                    QFile stat(QStringLiteral("/proc/%1/stat").arg(player.HelperPid()));
                    if (player.HelperPid() > 0 && stat.open(QIODevice::ReadOnly)) {
                        const QByteArray line = stat.readAll();
                        // The process name stands in parentheses and may itself hold blanks or a
                        // parenthesis, so splitting starts after the last one. Item 0 is then the
                        // state, and items 11 and 12 are user and system time in clock ticks: 250
                        // ticks at 100 a second are 2.5 s.
                        const QList<QByteArray> fields =
                            line.mid(line.lastIndexOf(')') + 2).split(' ');
                        if (fields.size() > 13)
                            seconds += double(fields[11].toLongLong() + fields[12].toLongLong())
                                       / double(::sysconf(_SC_CLK_TCK));
                    }
                    return seconds;
                };
                const double before = cpuNow();
                const long long wallStart = MonotonicNs();
                QTest::qWait(3000);
                const double used = cpuNow() - before;
                // Seconds used over nanoseconds passed: 0.15 s within 3 s gives 5 %. Two processes
                // on several cores can exceed 100.
                figures.playCpuPercent = used * 1e9 / double(MonotonicNs() - wallStart) * 100;
            }
            // Back to the start for the next seek.
            player.Seek(0);
            QTest::qWait(300);
        }
        player.Stop();
    }
    qunsetenv("PULSE_SERVER");
    return figures;
}

}  // namespace chiplore::bench
