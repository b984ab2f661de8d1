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
    const auto start = std::chrono::steady_clock::now();
    QTest::keyClick(list, Qt::Key_Space);
    const QDeadlineTimer deadline(10000);
    while (!window.player().FirstSampleTime() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const auto first = window.player().FirstSampleTime();
    QTest::keyClick(list, Qt::Key_Space);  // stops
    QCoreApplication::processEvents();
    return first ? MsBetween(start, *first) : -1;
}

// A whole process pinned to the first core this process may use: its wall
// time and the processor time it and its children took, in seconds; false
// when it failed.
bool RunPinned(const QString& program, const QStringList& args, double& wall, double& cpu,
               QString& why)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    int core = 0;
    while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed))
        ++core;
    QProcess process;
    process.setChildProcessModifier([core] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        sched_setaffinity(0, sizeof one, &one);
    });
    auto childCpu = [] {
        struct rusage usage {};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double cpuBefore = childCpu();
    const long long start = MonotonicNs();
    process.start(program, args);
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
    QFile::remove(wav);
    double wall = 0, cpu = 0;
    if (!RunPinned(QStringLiteral(CHIPLORE_CLI),
                   {QStringLiteral("export"), QStringLiteral("--output"), wav, tune}, wall, cpu,
                   why))
        return -1;
    QFile::remove(wav);
    return 158.0 / wall;
}

}  // namespace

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
        if (t < 0 || b < 0) {
            figures.exportSkipped = why.toStdString();
            break;
        }
        figures.exportTone.push_back(t);
        figures.exportBusy.push_back(b);
    }
    // The whole export of the busy tune against the least libgme program
    // writing the same file, in turn.
    const QString wav = folder + QStringLiteral("/out.wav");
    for (int run = 0; run < runs && figures.exportSkipped.empty(); ++run) {
        for (int side = 0; side < 2; ++side) {
            const bool cli = (run + side) % 2 == 0;
            QFile::remove(wav);
            double wall = 0, cpu = 0;
            const bool ok =
                cli ? RunPinned(QStringLiteral(CHIPLORE_CLI),
                                {QStringLiteral("export"), QStringLiteral("--output"), wav, busy},
                                wall, cpu, why)
                    : RunPinned(QStringLiteral(CHIPLORE_BENCH_GME),
                                {busy, wav, QStringLiteral("150")}, wall, cpu, why);
            if (!ok) {
                figures.exportSkipped = why.toStdString();
                break;
            }
            (cli ? figures.cliExportWall : figures.gmeExportWall).push_back(wall * 1000);
            (cli ? figures.cliExportCpu : figures.gmeExportCpu).push_back(cpu * 1000);
        }
    }
    QFile::remove(wav);

    test::SoundServer server;
    if (!server.Start(why)) {
        figures.playSkipped = "no sound server of the benchmark's own: " + why.toStdString();
        return figures;
    }
    // Before the first use of the sound output, which connects once.
    qputenv("PULSE_SERVER", server.Address());
    {
        QSettingsStore store;
        BenchPrompter prompter;
        frmMain window(prompter, store, RealFileSystem());
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowExposed(&window))
            figures.playSkipped = "the window was not shown";
        window.fileList().AddPaths({QFile::encodeName(busy)});
        window.listView()->setFocus();
        window.listView()->selectionModel()->select(window.fileList().index(0, 0),
                                                    QItemSelectionModel::ClearAndSelect
                                                        | QItemSelectionModel::Rows);
        figures.firstPlayMs = TimeOnePlay(window);
        for (int run = 0; run < std::max(runs, 10); ++run) {
            QTest::qWait(50);
            const double ms = TimeOnePlay(window);
            if (ms < 0) {
                figures.playSkipped = "a play sent no sample within 10 s";
                break;
            }
            figures.playMs.push_back(ms);
        }
        window.player().Stop();
    }
    qunsetenv("PULSE_SERVER");
    return figures;
}

}  // namespace chiplore::bench
