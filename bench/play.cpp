/*
 * Measures two things with generated tunes: how much faster than real time chiplore-cli exports
 * them, and how long a key press in the real main window takes to bring the first sample to the
 * sink. Exports run first and need no sound server, so their figures survive when the play part
 * cannot start. A failure is returned as text in the figures, beside whatever was measured before
 * it.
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
#include <QProcess>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <sched.h>

namespace chiplore::bench {

namespace {

double MsBetween(std::chrono::steady_clock::time_point from,
                 std::chrono::steady_clock::time_point to)
{
    // The floating-point duration keeps fractions: 1500 microseconds give 1.5.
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
    // Polls without sleeping, because the player needs the event loop to run. The end time is the
    // player's own time stamp, so a late poll does not lengthen the result.
    while (!window.player().FirstSampleTime() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Copied before the second Space, so stopping cannot change the value that is returned.
    const auto first = window.player().FirstSampleTime();
    QTest::keyClick(list, Qt::Key_Space);  // stops
    QCoreApplication::processEvents();
    return first ? MsBetween(start, *first) : -1;
}

// chiplore-cli export of the tune's 150 s and 8 s fade, on the first core
// this process may use: real time over the wall time it takes.
double ExportSpeed(const QString& tune, const QString& wav, QString& why)
{
    QFile::remove(wav);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    // With cores 2 to 5 allowed, this ends at 2.
    int core = 0;
    while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed))
        ++core;
    QProcess process;
    // Runs in the child between fork and exec, so only the export is pinned and this process keeps
    // its own cores.
    process.setChildProcessModifier([core] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        sched_setaffinity(0, sizeof one, &one);
    });
    // Taken before the start, so the figure includes launching the process.
    const long long start = MonotonicNs();
    process.start(QStringLiteral(CHIPLORE_CLI),
                  {QStringLiteral("export"), QStringLiteral("--output"), wav, tune});
    // Also false when the program could not be started at all, not just after 120 s.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        why = QStringLiteral("chiplore-cli export failed: ")
              + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return -1;
    }
    const double seconds = double(MonotonicNs() - start) / 1e9;
    QFile::remove(wav);
    // 150 s plus the 8 s fade: an export that takes 2 s gives 79.
    return 158.0 / seconds;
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
        // Both figures of a run are stored or neither, so the two lists stay equally long.
        if (t < 0 || b < 0) {
            figures.exportSkipped = why.toStdString();
            break;
        }
        figures.exportTone.push_back(t);
        figures.exportBusy.push_back(b);
    }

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
        // Kept apart from the later plays, since this one also pays for connecting to the server.
        figures.firstPlayMs = TimeOnePlay(window);
        // At least ten plays, even when runs is 3 and only three exports were timed.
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
