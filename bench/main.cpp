// The benchmark: the real main window, on the offscreen platform with its
// real file list and view, against a bare loop in plain C++ that does the
// same file-system work, over generated NSF files.
//
//   chiplore_bench [--files N] [--runs R] [--work DIR] [--report FILE] [--no-scaling]
//
// Sub-modes, run by the benchmark itself in fresh processes:
//   --start-probe main|bare|text --t0 NS --config DIR
//       prints the time from the parent's CLOCK_MONOTONIC stamp NS (taken
//       just before the process was spawned) to the first painted frame of
//       the empty main window, of a bare QMainWindow, or of a bare one with
//       one line of text.
//   --memory-probe --root DIR --files N --config DIR
//       prints the resident size of the empty main window and its peak after
//       a drop of the N files.

#include "baseline.h"
#include "benchprompter.h"
#include "nsfset.h"
#include "play.h"
#include "procinfo.h"

#include "app/icons.h"
#include "app/listview.h"
#include "app/mainwindow.h"
#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace chiplore;
using namespace chiplore::bench;

namespace {

// ---------------------------------------------------------------- helpers

double MsSince(long long startNs)
{
    return double(MonotonicNs() - startNs) / 1e6;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string WithSeparators(long long value)
{
    std::string digits = std::to_string(value);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(std::size_t(i), ",");
    return digits;
}

std::string SelfPath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// Runs this program again with the arguments and returns what it printed.
bool RunSelf(const std::vector<std::string>& args, std::string& output, bool stamp = false)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const std::string self = SelfPath();
    std::vector<std::string> all = {self};
    all.insert(all.end(), args.begin(), args.end());
    if (stamp) {
        // The probe's own clock starts here, so it must see the stamp.
        all.push_back("--t0");
        all.push_back(std::to_string(MonotonicNs()));
    }
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    output.clear();
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            output.append(buffer, std::size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#ifdef CHIPLORE_CLI
// Runs chiplore-cli with the arguments, its settings and journal in the
// benchmark's folders and its output in a file; returns the wall time from
// the spawn to its exit in ms, or -1 when it could not run. status gets its
// exit status.
double RunCli(const std::vector<std::string>& args, const std::string& config,
              const std::string& state, const std::string& outFile, int& status)
{
    std::vector<std::string> all = {CHIPLORE_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_STATE_HOME=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + config);
    env.push_back("XDG_STATE_HOME=" + state);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (outFile + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const long long start = MonotonicNs();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int wait = 0;
    ::waitpid(child, &wait, 0);
    const double ms = MsSince(start);
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return ms;
}

// How many lines of a file begin with the word and a tab.
int CountLines(const std::string& file, const std::string& word)
{
    std::ifstream in(file);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        count += line.rfind(word + "\t", 0) == 0 ? 1 : 0;
    return count;
}
#endif

// "key=value" pairs of a probe's answer.
std::map<std::string, double> ParsePairs(const std::string& text)
{
    std::map<std::string, double> pairs;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        const std::size_t eq = word.find('=');
        if (eq != std::string::npos)
            pairs[word.substr(0, eq)] = std::atof(word.c_str() + eq + 1);
    }
    return pairs;
}

std::string FileSystemName(const std::string& path)
{
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return "unknown";
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x01021994: return "tmpfs";
    case 0x794C7630: return "overlayfs";
    case 0x2FC12FC1: return "zfs";
    default: {
        char hex[32];
        std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(fs.f_type));
        return hex;
    }
    }
}

void UseSettingsIn(const QString& folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // The rename journal of the measured batches stays beside the settings.
    qputenv("XDG_STATE_HOME", QFile::encodeName(folder + QStringLiteral("/state")));
}

void SetUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Chiplore"));
    QApplication::setApplicationVersion(QStringLiteral(CHIPLORE_VERSION));
    QApplication::setWindowIcon(icons::WindowIcon());
}

void WaitExposed(QWidget& window)
{
    const long long start = MonotonicNs();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && MsSince(start) < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Lets the window finish what an operation left for the event loop: the
// delayed layout of the view and the repaint.
void Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

QMimeData* DropDataFor(const NsfSet& set, int n)
{
    QList<QUrl> urls;
    urls.reserve(n);
    for (int i = 0; i < n; ++i)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(set.files()[std::size_t(i)].path)));
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

// A drop on the list, as a file manager makes it.
void Drop(frmMain& window, const QMimeData& mime)
{
    QWidget* target = window.listView()->viewport();
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// ----------------------------------------------------------- start probe

class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget& window, long long t0) : m_window(window), m_t0(t0) {}

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType()
            && static_cast<QWidget*>(object)->window() == &m_window) {
            m_last = MonotonicNs();
            if (!m_first) {
                m_first = m_last;
                // Runs once the whole frame, children included, is painted.
                QTimer::singleShot(0, this, [this] {
                    std::printf("first_paint_ms=%.3f frame_ms=%.3f\n", double(m_first - m_t0) / 1e6,
                                double(m_last - m_t0) / 1e6);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            }
        }
        return false;
    }

private:
    QWidget& m_window;
    long long m_t0;
    long long m_first = 0;
    long long m_last = 0;
};

int StartProbe(int argc, char** argv, const std::string& kind, long long t0, const QString& config)
{
    QApplication app(argc, argv);
    if (kind == "main") {
        SetUpApplication();
        UseSettingsIn(config);
        QSettingsStore store;
        BenchPrompter prompter;
        frmMain window(prompter, store, RealFileSystem());
        FirstFrame watch(window, t0);
        app.installEventFilter(&watch);
        window.show();
        return app.exec();
    }
    QMainWindow window;
    // The size the main window takes at its first start: 5000 by 4000 twips.
    window.resize(333, 267);
    if (kind == "text") {
        // For comparison only: the same bare window with one line of text,
        // which needs the font database that any text on screen needs.
        window.statusBar()->addWidget(new QLabel(QStringLiteral("Ready")), 1);
    }
    FirstFrame watch(window, t0);
    app.installEventFilter(&watch);
    window.show();
    return app.exec();
}

// ---------------------------------------------------------- memory probe

int MemoryProbe(int argc, char** argv, const std::string& root, int files, const QString& config)
{
    QApplication app(argc, argv);
    SetUpApplication();
    UseSettingsIn(config);
    QSettingsStore store;
    BenchPrompter prompter;
    frmMain window(prompter, store, RealFileSystem());
    window.show();
    WaitExposed(window);

    // The drop's data is what the file manager hands over, not part of the
    // list: it is made before the empty window is measured.
    std::unique_ptr<QMimeData> mime;
    {
        const NsfSet set(root, files);
        mime.reset(DropDataFor(set, files));
    }
    // Freed memory is given back, so that whatever the list later puts
    // there counts as new, and the peak starts again from here.
    malloc_trim(0);
    bool peakReset = false;
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        peakReset = bool(clear);
    }
    const long emptyRss = StatusKb("VmRSS");
    // Where the kernel cannot start the peak again, the resident size
    // stands in for it.
    const long emptyHwm = peakReset ? StatusKb("VmHWM") : emptyRss;
    Drop(window, *mime);
    Settle();
    const long rss = StatusKb("VmRSS");
    const long hwm = peakReset ? StatusKb("VmHWM") : rss;
    std::printf("empty_hwm_kb=%ld empty_rss_kb=%ld hwm_kb=%ld rss_kb=%ld rows=%d peak_reset=%d\n",
                emptyHwm, emptyRss, hwm, rss, window.fileList().Count(), peakReset ? 1 : 0);
    return 0;
}

// ------------------------------------------------------------- main run

struct Times {
    std::vector<double> program;
    std::vector<double> baseline;
};

struct SizeResult {
    int n = 0;
    Times add, refresh, rename;
    std::vector<double> plan;  // the program's plan of the whole list alone
};

// The real program: a fresh main window per run.
class ProgramRun {
public:
    ProgramRun() : m_window(m_prompter, m_store, RealFileSystem())
    {
        m_window.show();
        WaitExposed(m_window);
    }

    double Add(const QMimeData& mime)
    {
        const long long start = MonotonicNs();
        Drop(m_window, mime);
        Settle();
        return MsSince(start);
    }
    double Refresh()
    {
        const long long start = MonotonicNs();
        m_window.fileList().RefreshPreviews();
        Settle();
        return MsSince(start);
    }
    double Plan()
    {
        const long long start = MonotonicNs();
        m_window.fileList().Replan();
        return MsSince(start);
    }
    double Rename()
    {
        const long long start = MonotonicNs();
        m_window.ButtonClick(frmMain::ButtonRename);
        Settle();
        return MsSince(start);
    }

    int rows() { return m_window.fileList().Count(); }
    QString status() const { return m_window.statusLabel()->text(); }
    int messages() const { return m_prompter.messages; }

private:
    BenchPrompter m_prompter;
    QSettingsStore m_store;
    frmMain m_window;
};

class Bench {
public:
    Bench(const NsfSet& set) : m_set(set) {}

    SizeResult Measure(int n, int runs);
    std::vector<std::string> failures;

private:
    void Check(bool ok, const std::string& what)
    {
        if (!ok) {
            failures.push_back(what);
            std::fprintf(stderr, "CHECK FAILED: %s\n", what.c_str());
        }
    }

    // After the files were renamed back: the first read of a renamed file
    // writes its access time (its change time is newer), so one untimed read
    // of every file and a sync keep that from whichever side reads next.
    void Rewarm(int n)
    {
        m_set.Settle();
        BaselineRead(m_set, n);
        m_set.Settle();
    }

    const NsfSet& m_set;
};

SizeResult Bench::Measure(int n, int runs)
{
    SizeResult result;
    result.n = n;
    int taken = 0;
    for (int i = 0; i < n; ++i)
        taken += m_set.files()[std::size_t(i)].nameTaken ? 1 : 0;
    const std::unique_ptr<QMimeData> mime(DropDataFor(m_set, n));
    const std::string at = " (N=" + std::to_string(n) + ")";
    const QString added = QStringLiteral("Showing %1 file(s)").arg(n);
    const QString refreshed = QStringLiteral("Showing %1 files").arg(n);

    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "  N=%d run %d/%d\n", n, run + 1, runs);
        ProgramRun program;
        // Alternate which side goes first, so neither always meets the
        // caches the other has just warmed.
        const bool programFirst = run % 2 == 0;

        auto add = [&] {
            result.add.program.push_back(program.Add(*mime));
            Check(program.rows() == n && program.status() == added, "program add" + at);
        };
        auto addBase = [&] {
            const long long start = MonotonicNs();
            const BaselineResult r = BaselineRead(m_set, n);
            result.add.baseline.push_back(MsSince(start));
            Check(r.read == n, "baseline add" + at);
        };
        auto refresh = [&] {
            result.refresh.program.push_back(program.Refresh());
            Check(program.rows() == n && program.status() == refreshed, "program refresh" + at);
        };
        auto refreshBase = [&] {
            const long long start = MonotonicNs();
            const BaselineResult r = BaselineRead(m_set, n);
            result.refresh.baseline.push_back(MsSince(start));
            Check(r.read == n, "baseline refresh" + at);
        };
        auto rename = [&] {
            result.plan.push_back(program.Plan());
            const int messagesBefore = program.messages();
            result.rename.program.push_back(program.Rename());
            Check(program.rows() == taken && program.messages() - messagesBefore == taken
                      && program.status() == QLatin1String("Ready"),
                  "program rename" + at);
            Check(m_set.Restore(n) == n - taken, "program rename: files at their new names" + at);
            Rewarm(n);
        };
        auto renameBase = [&] {
            const long long start = MonotonicNs();
            const BaselineResult r = BaselineRename(m_set, n);
            result.rename.baseline.push_back(MsSince(start));
            Check(r.renamed == n - taken && r.taken == taken,
                  "baseline rename" + at + ": " + std::to_string(r.renamed) + " renamed, "
                      + std::to_string(r.taken) + " taken of " + std::to_string(taken));
            Check(m_set.Restore(n) == n - taken, "baseline rename: files at their new names" + at);
            Rewarm(n);
        };
        if (programFirst) {
            add();
            addBase();
            refresh();
            refreshBase();
            rename();
            renameBase();
        } else {
            addBase();
            add();
            refreshBase();
            refresh();
            renameBase();
            rename();
        }
        std::fprintf(stderr, "    add %.1f / %.1f, refresh %.1f / %.1f, rename %.1f / %.1f ms\n",
                     result.add.program.back(), result.add.baseline.back(),
                     result.refresh.program.back(), result.refresh.baseline.back(),
                     result.rename.program.back(), result.rename.baseline.back());
    }
    return result;
}

struct Options {
    int files = 100000;
    int runs = 5;
    std::string work;
    std::string report;
    bool scaling = true;
};

// Folders of earlier runs that were stopped before they cleaned up.
void RemoveStaleFolders(const std::string& parent)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("bench-files-", 0) != 0)
            continue;
        const long pid = std::atol(name.c_str() + 12);
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(entry.path(), error);
    }
}

std::string Row(const std::vector<std::string>& cells)
{
    std::string row = "|";
    for (const std::string& cell : cells)
        row += " " + cell + " |";
    return row + "\n";
}

int MainRun(int argc, char** argv, const Options& options)
{
    QApplication app(argc, argv);
    SetUpApplication();

    const std::string benchDir = QCoreApplication::applicationDirPath().toStdString();
    const std::string parent = options.work.empty() ? benchDir : options.work;
    RemoveStaleFolders(parent);
    const std::string base = parent + "/bench-files-" + std::to_string(::getpid());
    const std::string root = base + "/nsf";
    const std::string config = base + "/config";
    std::filesystem::create_directories(config);
    UseSettingsIn(QString::fromStdString(config));
    const std::string reportPath =
        options.report.empty() ? benchDir + "/../bench-report.md" : options.report;
    const unsigned cores = std::thread::hardware_concurrency();

    std::fprintf(stderr, "Generating %d NSF files under %s (%s)...\n", options.files, root.c_str(),
                 FileSystemName(parent).c_str());
    const NsfSet set(root, options.files);
    long long start = MonotonicNs();
    if (!set.Write()) {
        std::filesystem::remove_all(base);
        return 1;
    }
    std::fprintf(stderr, "  written in %.1f s\n", MsSince(start) / 1000);
    // Every side then meets the same warm files, with nothing left to write.
    set.Settle();
    BaselineRead(set, set.count());

    Bench bench(set);
    std::vector<int> sizes;
    if (options.scaling) {
        for (int n : {1000, 10000})
            if (n < options.files)
                sizes.push_back(n);
    }
    sizes.push_back(options.files);
    std::vector<SizeResult> results;
    for (int n : sizes) {
        // Small lists take little time; more runs steady their median.
        const int runs = n <= 10000 ? std::max(options.runs, 5) : options.runs;
        results.push_back(bench.Measure(n, runs));
    }
    const SizeResult& full = results.back();

    std::fprintf(stderr, "Start...\n");
    Times startTimes;
    std::vector<double> textStart;
    const int startRuns = std::max(options.runs, 5);
    const char* const kinds[3] = {"main", "bare", "text"};
    for (int run = 0; run < startRuns; ++run) {
        for (int side = 0; side < 3; ++side) {
            const int kind = (run + side) % 3;
            std::string output;
            if (!RunSelf({"--start-probe", kinds[kind], "--config", config}, output, true)) {
                bench.failures.push_back(std::string("start probe ") + kinds[kind]);
                continue;
            }
            const double ms = ParsePairs(output)["frame_ms"];
            (kind == 0   ? startTimes.program
             : kind == 1 ? startTimes.baseline
                         : textStart)
                .push_back(ms);
        }
    }

    std::fprintf(stderr, "Play and export...\n");
    const PlayFigures play = MeasurePlay(options.runs, base + "/play");

    std::fprintf(stderr, "Memory...\n");
    std::string memoryOutput;
    double bytesPerFile = -1;
    double rssPerFile = -1;
    bool peakReset = true;
    if (RunSelf({"--memory-probe", "--root", root, "--files", std::to_string(options.files),
                 "--config", config},
                memoryOutput)) {
        auto m = ParsePairs(memoryOutput);
        if (int(m["rows"]) == options.files) {
            bytesPerFile = (m["hwm_kb"] - m["empty_hwm_kb"]) * 1024 / options.files;
            rssPerFile = (m["rss_kb"] - m["empty_rss_kb"]) * 1024 / options.files;
            peakReset = m["peak_reset"] > 0;
        }
    }
    if (bytesPerFile < 0)
        bench.failures.push_back("memory probe");

    // chiplore-cli over the same files, a fresh process per run, against
    // the bare loops: its rename against the bare rename, its dry run
    // against the bare read.
    Times cliRename, cliDryRun;
    int cliTaken = 0;
    for (const BenchFile& file : set.files())
        cliTaken += file.nameTaken ? 1 : 0;
#ifdef CHIPLORE_CLI
    std::fprintf(stderr, "chiplore-cli...\n");
    const std::string state = base + "/state";
    const std::string cliOut = base + "/cli-out.txt";
    const int all = set.count();
    for (int run = 0; run < options.runs; ++run) {
        std::filesystem::remove_all(state);
        std::filesystem::create_directories(state);
        int status = 0;
        auto cli = [&] {
            const double ms =
                RunCli({"rename", "--recursive", root}, config, state, cliOut, status);
            cliRename.program.push_back(ms);
            const int renamed = CountLines(cliOut, "renamed");
            if (ms < 0 || status != 1 || renamed != all - cliTaken)
                bench.failures.push_back("chiplore-cli rename: status " + std::to_string(status)
                                         + ", " + std::to_string(renamed) + " renamed of "
                                         + std::to_string(all - cliTaken));
            if (set.Restore(all) != all - cliTaken)
                bench.failures.push_back("chiplore-cli rename: files at their new names");
            set.Settle();
            BaselineRead(set, all);
            set.Settle();
        };
        auto bare = [&] {
            const long long start = MonotonicNs();
            const BaselineResult r = BaselineRename(set, all);
            cliRename.baseline.push_back(MsSince(start));
            if (r.renamed != all - cliTaken)
                bench.failures.push_back("baseline rename for chiplore-cli");
            set.Restore(all);
            set.Settle();
            BaselineRead(set, all);
            set.Settle();
        };
        if (run % 2 == 0) {
            cli();
            bare();
        } else {
            bare();
            cli();
        }
        auto dry = [&] {
            const double ms =
                RunCli({"rename", "--dry-run", "--recursive", root}, config, state, cliOut, status);
            cliDryRun.program.push_back(ms);
            if (ms < 0 || status != 1 || CountLines(cliOut, "rename") != all - cliTaken)
                bench.failures.push_back("chiplore-cli dry run");
        };
        auto read = [&] {
            const long long start = MonotonicNs();
            const BaselineResult r = BaselineRead(set, all);
            cliDryRun.baseline.push_back(MsSince(start));
            if (r.read != all)
                bench.failures.push_back("baseline read for the dry run");
        };
        if (run % 2 == 0) {
            dry();
            read();
        } else {
            read();
            dry();
        }
        std::fprintf(stderr, "  run %d/%d: rename %.1f / %.1f, dry run %.1f / %.1f ms\n", run + 1,
                     options.runs, cliRename.program.back(), cliRename.baseline.back(),
                     cliDryRun.program.back(), cliDryRun.baseline.back());
    }
#endif

    std::fprintf(stderr, "Removing the files...\n");
    set.Remove();
    std::filesystem::remove_all(base);

    // ------------------------------------------------------------ report
    std::string table;
    table += "Chiplore benchmark: " + WithSeparators(options.files) + " NSF files in "
             + std::to_string(NsfSet::Folders) + " folders on " + FileSystemName(parent) + ", "
             + std::to_string(cores) + " cores, median of " + std::to_string(options.runs)
             + " runs (at least 5 for the start and for N up to 10,000).\n\n";
    table += Row({"figure", "N", "program", "baseline", "ratio", "goal", "met"});
    table += Row({"---", "---:", "---:", "---:", "---:", "---", "---"});
    auto timeRow = [&](const char* name, int n, const Times& t, double goal) {
        const double p = Median(t.program);
        const double b = Median(t.baseline);
        const double ratio = b > 0 ? p / b : 0;
        table +=
            Row({name, n ? WithSeparators(n) : "-", Format("%.1f ms", p), Format("%.1f ms", b),
                 Format("%.2f", ratio), Format("<= %.1f x", goal), ratio <= goal ? "yes" : "no"});
    };
    timeRow("add", full.n, full.add, 1.5);
    timeRow("refresh", full.n, full.refresh, 1.3);
    timeRow("rename", full.n, full.rename, 1.5);
    timeRow("start (to the first frame)", 0, startTimes, 1.2);
    if (!cliRename.program.empty()) {
        timeRow("chiplore-cli rename (whole process)", options.files, cliRename, 1.2);
        const double p = Median(cliDryRun.program);
        const double b = Median(cliDryRun.baseline);
        table += Row({"chiplore-cli rename --dry-run (against the bare read)",
                      WithSeparators(options.files), Format("%.1f ms", p), Format("%.1f ms", b),
                      Format("%.2f", b > 0 ? p / b : 0), "-", "-"});
    }

    table += Row({"memory per listed file", WithSeparators(options.files),
                  Format("%.0f B", bytesPerFile), "-", "-", "<= 400 B",
                  bytesPerFile >= 0 && bytesPerFile <= 400 ? "yes" : "no"});

    if (!play.playMs.empty()) {
        const double ms = Median(play.playMs);
        table += Row({"play: Space to the first sample at the sound output", "-",
                      Format("%.1f ms", ms), "-", "-", "<= 100 ms", ms <= 100 ? "yes" : "no"});
    } else {
        table += Row({"play: Space to the first sample at the sound output", "-", "not measured",
                      "-", "-", "<= 100 ms", "-"});
    }
    for (int busy = 0; busy < 2; ++busy) {
        const std::vector<double>& speeds = busy ? play.exportBusy : play.exportTone;
        const double x = Median(speeds);
        table +=
            Row({busy ? "WAV export, one core: a busy tune (times real time)"
                      : "WAV export, one core: a steady tone (times real time)",
                 "-", speeds.empty() ? "not measured" : Format("%.0f x", x), "-", "-", ">= 50 x",
                 speeds.empty() ? "-"
                 : x >= 50      ? "yes"
                                : "no"});
    }

    if (results.size() > 1) {
        table += "\nTime per file, microseconds (program / baseline):\n\n";
        std::vector<std::string> header = {"operation"};
        std::vector<std::string> rule = {"---"};
        for (const SizeResult& r : results) {
            header.push_back(WithSeparators(r.n));
            rule.push_back("---:");
        }
        header.insert(header.end(), {"rise", "goal", "met"});
        rule.insert(rule.end(), {"---:", "---", "---"});
        table += Row(header) + Row(rule);
        auto scaleRow = [&](const char* name, Times SizeResult::*times) {
            std::vector<std::string> cells = {name};
            const double first = Median((results.front().*times).program) / results.front().n;
            double worst = 0;
            for (const SizeResult& r : results) {
                const double p = Median((r.*times).program) / r.n * 1000;
                const double b = Median((r.*times).baseline) / r.n * 1000;
                cells.push_back(Format("%.2f", p) + " / " + Format("%.2f", b));
                if (&r != &results.front())
                    worst = std::max(worst, p / 1000 / first);
            }
            cells.push_back(Format("%.2f", worst));
            cells.push_back("<= 1.3 x");
            cells.push_back(worst <= 1.3 ? "yes" : "no");
            table += Row(cells);
        };
        scaleRow("add", &SizeResult::add);
        scaleRow("refresh", &SizeResult::refresh);
        scaleRow("rename", &SizeResult::rename);
        table +=
            "\nrise: the program's largest time per file at a larger N over its time per file at "
            + WithSeparators(results.front().n) + ".\n";
    }
    table +=
        "\nPlan: the whole list planned once (each folder listed once, every row given its state), "
        "as after every add, removal, refresh and rename, and inside those figures: ";
    for (const SizeResult& r : results)
        table += (&r == &results.front() ? "" : ", ") + WithSeparators(r.n) + " rows "
                 + Format("%.1f ms", Median(r.plan));
    table += ".\n";
    table += "\nStart: from the spawn of the process to the end of its first painted frame. The "
             "same bare "
             "QMainWindow with one line of text in its status bar takes "
             + Format("%.1f ms", Median(textStart))
             + ": the font database that any text needs is in that figure, "
               "not in the bare one.\n";
    table += "\nPlay: from the Space key on a listed row (the main window, offscreen, on a "
             "PulseAudio server of the benchmark's own with a null sink) to the moment the "
             "first of the track's samples is handed to Qt Multimedia's sink, which the "
             "player feeds silence until then; median of the plays after the first";
    if (play.firstPlayMs >= 0)
        table += Format(" (the first, which also connects to the sound server: %.1f ms)",
                        play.firstPlayMs);
    table += ". Export: chiplore-cli export of 2:30 and an 8 s fade, the command line and "
             "its player pinned to one core, wall time of the whole process.";
    if (!play.playSkipped.empty())
        table += " Play not measured: " + play.playSkipped + ".";
    if (!play.exportSkipped.empty())
        table += " Export not measured: " + play.exportSkipped + ".";
    table += "\n";
    table +=
        "\nMemory: peak resident size after the drop minus that of the empty window, per file; "
        "resident size after the drop: "
        + Format("%.0f B", rssPerFile) + " per file."
        + (peakReset
               ? ""
               : " (This kernel cannot start the peak again: both figures are the resident size.)")
        + "\n";
    for (const std::string& failure : bench.failures)
        table += "\nCHECK FAILED: " + failure + "\n";

    std::fputs(table.c_str(), stdout);
    std::ofstream report(reportPath);
    report << table;
    std::error_code ignored;
    std::fprintf(stderr, "\nReport written to %s\n",
                 std::filesystem::weakly_canonical(reportPath, ignored).c_str());
    return bench.failures.empty() ? 0 : 1;
}

// The offscreen platform's notes about what it cannot do say nothing about
// the figures; everything else goes through.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints"))
        || message.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);

    Options options;
    std::string probe;
    std::string root;
    std::string config;
    long long t0 = 0;
    bool memoryProbe = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--files")
            options.files = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--runs")
            options.runs = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--work")
            options.work = next();
        else if (arg == "--report")
            options.report = next();
        else if (arg == "--no-scaling")
            options.scaling = false;
        else if (arg == "--start-probe")
            probe = next();
        else if (arg == "--t0")
            t0 = std::atoll(next().c_str());
        else if (arg == "--config")
            config = next();
        else if (arg == "--memory-probe")
            memoryProbe = true;
        else if (arg == "--root")
            root = next();
        else {
            std::fprintf(
                stderr,
                "usage: %s [--files N] [--runs R] [--work DIR] [--report FILE] [--no-scaling]\n",
                argv[0]);
            return 2;
        }
    }
    if (!probe.empty())
        return StartProbe(argc, argv, probe, t0, QString::fromStdString(config));
    if (memoryProbe)
        return MemoryProbe(argc, argv, root, options.files, QString::fromStdString(config));
    return MainRun(argc, argv, options);
}
