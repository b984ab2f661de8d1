// The benchmark: the real main window, on the offscreen platform with its
// real file list and view, against a bare loop in plain C++ that does the
// same file-system work, over generated NSF files.
//
//   chiplore_bench [--files N] [--runs R] [--work DIR] [--report FILE]
//                  [--no-scaling] [--no-million] [--no-cold]
//
// Sub-modes, run by the benchmark itself in fresh processes:
//   --start-probe main|stock|same|bare|text --t0 NS --config DIR [--size W H]
//       prints the time from the parent's CLOCK_MONOTONIC stamp NS (taken
//       just before the process was spawned) to the first painted frame of
//       the empty main window (and its size), of a window of the same shape
//       from stock Qt widgets, of a bare QMainWindow with the same toolbar,
//       list view and status bar as the program's, of a bare one with
//       nothing in it, or of a bare one with one line of text.
//   --memory-probe --root DIR --files N --folders F --config DIR
//       prints the resident size of the empty main window and its peak after
//       a drop of the N files (in F folders).

#include "baseline.h"
#include "benchprompter.h"
#include "coldcache.h"
#include "convert.h"
#include "cputime.h"
#include "lengths.h"
#include "nsfset.h"
#include "play.h"
#include "procinfo.h"
#include "report.h"
#include "saves.h"
#include "taglist.h"

#include "app/icons.h"
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/tagediting.h"
#include "common/allocator.h"
#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "nsf/nsfheader.h"
#include "rename/newname.h"
#include "settings/appsettings.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QSettings>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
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
#include <numeric>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process's environment. RunSelf hands it on unchanged; RunProgram copies it with two
// variables replaced.
extern char** environ;

using namespace chiplore;
using namespace chiplore::bench;

namespace {

// ---------------------------------------------------------------- helpers

double MsSince(long long startNs)
{
    // The stamps are whole nanoseconds; dividing as a double keeps the fraction, so 1,500,000 ns
    // give 1.5 ms.
    return double(MonotonicNs() - startNs) / 1e6;
}

// Takes its own copy, since it sorts, and leaves the caller's runs in the order they were made,
// which the pairing of program and baseline needs. An even count gives the mean of the middle two:
// 1, 2, 3, 4 give 2.5. No values give 0, so a caller that divides by a median needs at least one
// run.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The running program's file by way of /proc, which holds whatever the current folder or argv[0]
// is. When the link cannot be read the result is empty, and the spawn in RunSelf then fails.
std::string SelfPath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// Runs this program again with the arguments and returns what it printed.
bool RunSelf(const std::vector<std::string>& args, std::string& output, bool stamp = false)
{
    int pipeFds[2];
    // Both ends close themselves on exec, while the copy made by adddup2 stays open as the child's
    // standard output. The child thus starts with no other descriptor of this pipe.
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
    // These pointers lead into the strings of all, so the list must be complete, the stamp
    // included, before they are taken: a later push_back could move the strings.
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent gives up its write end right after the spawn. The read below sees the end of the
    // output only when no process holds that end, so keeping it open would leave the loop waiting
    // for ever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    output.clear();
    char buffer[4096];
    ssize_t n;
    // Reads until the child has closed its output, trying again when a signal interrupts. This
    // must come before the wait: a child that prints more than the pipe holds would otherwise
    // block on its write while the parent waits for its exit.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            output.append(buffer, std::size_t(n));
    }
    ::close(pipeFds[0]);
    // Success needs a normal exit with status 0. After a failure output may still hold what the
    // probe printed, so callers test the result before they parse it.
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The processor time of the program RunProgram ran last.
CpuTime g_childCpu;

// Runs a program with the arguments, its settings and journal in the
// benchmark's folders and its output in a file; returns the wall time from
// the spawn to its exit in ms, or -1 when it could not run. status gets its
// exit status, g_childCpu its processor time.
double RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& config, const std::string& state, const std::string& outFile,
                  int& status)
{
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The old values of the two folders are left out before the new ones go in, so each name
    // stands once in the child's environment and no reader can pick up the user's own folder.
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
    // Output goes to a file emptied at each run, so CountLines sees this run's lines alone, and no
    // reader in this process takes time while the child runs.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (outFile + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Arguments, environment and file actions are ready by now; the clock covers the spawn, the
    // child's run and the wait for it.
    const long long start = MonotonicNs();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // status and g_childCpu keep their earlier values here, so a caller must look at the -1 before
    // it believes either.
    if (spawned != 0)
        return -1;
    int wait = 0;
    rusage usage{};
    ::wait4(child, &wait, 0, &usage);
    const double ms = MsSince(start);
    // A child ended by a signal has no exit status and is given -1, which differs from the
    // statuses the callers accept.
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    // Seconds and microseconds become ms: 1 s and 250,000 us make 1,250. The value is overwritten
    // by the next RunProgram, so callers copy it at once.
    g_childCpu = {double(usage.ru_utime.tv_sec) * 1000.0 + double(usage.ru_utime.tv_usec) / 1000.0,
                  double(usage.ru_stime.tv_sec) * 1000.0 + double(usage.ru_stime.tv_usec) / 1000.0};
    return ms;
}

// How many lines of a file begin with the word and a tab.
int CountLines(const std::string& file, const std::string& word)
{
    // The tab after the word matters: the dry run's lines start with "rename" and the real run's
    // with "renamed", and without the tab a count of the first would take in the second. A file
    // that cannot be opened counts as 0 lines.
    std::ifstream in(file);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        count += line.rfind(word + "\t", 0) == 0 ? 1 : 0;
    return count;
}

// "key=value" pairs of a probe's answer.
std::map<std::string, double> ParsePairs(const std::string& text)
{
    // Splits at white space, so the two lines a start probe prints end up in one map. Words
    // without "=" are passed over and a key seen twice keeps its last value. "frame_ms=12.5" gives
    // 12.5 under frame_ms. Callers look keys up with [], so a missing one reads as 0.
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

// Tells the file system from the type number the kernel reports for the path, for the report's
// text and the reasons for skipping. A type not listed is given as its number in hex, so two
// unknown ones can still be told apart.
std::string FileSystemName(const std::string& path)
{
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return "unknown";
    // The cast makes the signed field comparable with constants such as 0x9123683E, whose top bit
    // is set in 32 bits.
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

// Points the settings and the state folder of this process away from the user's own. It must run
// before a QSettingsStore or a main window is made. Measure later reads XDG_STATE_HOME back to put
// the bare loop's journal on the same file system as the program's.
void UseSettingsIn(const QString& folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // The rename journal of the measured batches stays beside the settings.
    qputenv("XDG_STATE_HOME", QFile::encodeName(folder + QStringLiteral("/state")));
}

// Needs the QApplication to exist, as the window icon does, and comes before any window is built.
// A figure taken without it would describe a process set up differently from the one users start.
void SetUpApplication()
{
    // As the program's own main does.
    KeepLargeBlocksMapped();
    QApplication::setApplicationName(QStringLiteral("Chiplore"));
    QApplication::setApplicationVersion(QStringLiteral(CHIPLORE_VERSION));
    QApplication::setWindowIcon(icons::WindowIcon());
}

// Turns the event loop until the platform reports the window as exposed, or 5,000 ms have gone by;
// then it goes on without an error. The window handle is tested first because a widget has none
// until it is created.
void WaitExposed(QWidget& window)
{
    const long long start = MonotonicNs();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && MsSince(start) < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A few more turns let the layout and first paint that follow the exposure run now, so they do
    // not fall into the first timed operation.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Lets the window finish what an operation left for the event loop: the
// delayed layout of the view and the repaint.
void Settle()
{
    // The second call takes up events that handlers in the first one may have posted, such as a
    // repaint after a layout.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Settle, and then until the plan the list makes on its own thread is in:
// an operation is over once its rows show their marks.
void Settle(FileList& list)
{
    // The wait sleeps until an event comes instead of spinning. Around Rename the process's
    // processor time is measured too, and a spinning wait would be counted as the program's work.
    Settle();
    while (list.PlanPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The first n files of the set as a list of local URLs; the set must hold at least n. The caller
// owns the result. It is built once per measurement and used for each run, so the cost of making
// URLs stays out of the times.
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
    // An item view takes drops on its viewport, not on the view itself. The enter event goes
    // first, as in a real drag. sendEvent delivers at once, so the drop has been handled when this
    // returns, and it leaves mime with the caller for the next run.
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
    // Installed on the application, so it sees events of the window's children as well. t0 is the
    // parent's stamp; CLOCK_MONOTONIC counts alike in both processes, which lets the two be
    // subtracted.
    FirstFrame(QWidget& window, long long t0) : m_window(window), m_t0(t0) {}

    bool eventFilter(QObject* object, QEvent* event) override
    {
        // An application-wide filter also sees objects that are no widgets, so the type is tested
        // before the cast. Paints of any other top-level window are left out by the comparison
        // with m_window.
        if (event->type() == QEvent::Paint && object->isWidgetType()
            && static_cast<QWidget*>(object)->window() == &m_window) {
            // Moves on with each paint event, so after the frame it holds the stamp of the last
            // widget painted. Filters run before delivery: the stamp is taken as that widget's
            // painting begins.
            m_last = MonotonicNs();
            if (!m_first) {
                m_first = m_last;
                // Runs once the whole frame, children included, is painted.
                QTimer::singleShot(0, this, [this] {
                    // Both figures count from the spawn. first_paint_ms ends at the first widget,
                    // frame_ms at the last; the report uses frame_ms. With a t0 of 1,000,000 ns
                    // and a last paint at 31,500,000 ns it is 30.5.
                    std::printf("first_paint_ms=%.3f frame_ms=%.3f\n", double(m_first - m_t0) / 1e6,
                                double(m_last - m_t0) / 1e6);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            }
        }
        // The event goes on to its widget. Returning true would swallow the paint that is being
        // timed.
        return false;
    }

private:
    QWidget& m_window;
    long long m_t0;
    // 0 means that no paint has been seen yet; the first one sets it and starts the timer, once.
    long long m_first = 0;
    long long m_last = 0;
};

// The main window's toolbar, list view and status bar, built the way the
// main window builds them, with nothing of the program behind them: no
// file list, no settings, no plan.
void BuildLikeTheMainWindow(QMainWindow& window)
{
    window.setWindowTitle(QStringLiteral("Chiplore"));
    QToolBar* toolbar = window.addToolBar(QStringLiteral("Toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(20, 20));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // An entry without a caption stands for a separator, and its picture is not used. There are
    // seven actions and two separators here and in BuildStockWindow; a button added to one list
    // belongs in the other too, or the two windows no longer have the same shape.
    const std::pair<const char*, icons::Toolbar> buttons[] = {
        {"Add files", icons::Toolbar::AddFiles},
        {"Remove selected", icons::Toolbar::RemoveSelected},
        {"View information", icons::Toolbar::ViewInformation},
        {nullptr, icons::Toolbar::AddFiles},
        {"Rename", icons::Toolbar::Rename},
        {nullptr, icons::Toolbar::AddFiles},
        {"Settings", icons::Toolbar::Settings},
        {"About", icons::Toolbar::About},
        {"Undo rename", icons::Toolbar::Undo},
    };
    for (const auto& [caption, picture] : buttons) {
        if (caption)
            toolbar->addAction(icons::ThemedToolbarIcon(picture), QString::fromLatin1(caption));
        else
            toolbar->addSeparator();
    }
    // setModel does not take the model over, so the window is made its parent and deletes it. The
    // model has headers and no rows, like the main window before a drop.
    auto* model = new QStandardItemModel(0, 3, &window);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("Current Filename"), QStringLiteral("Preview"), QStringLiteral("Path")});
    auto* view = new ListView(&window);
    view->setModel(model);
    view->setColumnHidden(2, true);
    view->setIconSize(QSize(16, 16));
    window.setCentralWidget(view);
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Ready")), 1);
    window.statusBar()->addPermanentWidget(new QLabel);
    window.statusBar()->setSizeGripEnabled(true);
}

// A window of the same shape from stock Qt widgets alone: a toolbar of
// actions with the style's own icons, a tree view over a standard item
// model with the same header, a status bar with the same labels.
void BuildStockWindow(QMainWindow& window)
{
    // Follows BuildLikeTheMainWindow step by step but takes icons from the style and a plain
    // QTreeView. The gap between the two start times is then the cost of the program's own icons
    // and list view.
    window.setWindowTitle(QStringLiteral("Chiplore"));
    QToolBar* toolbar = window.addToolBar(QStringLiteral("Toolbar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* style = window.style();
    const std::pair<const char*, QStyle::StandardPixmap> buttons[] = {
        {"Add files", QStyle::SP_DialogOpenButton},
        {"Remove selected", QStyle::SP_TrashIcon},
        {"View information", QStyle::SP_FileDialogInfoView},
        {nullptr, QStyle::SP_CustomBase},
        {"Rename", QStyle::SP_DialogApplyButton},
        {nullptr, QStyle::SP_CustomBase},
        {"Settings", QStyle::SP_FileDialogDetailedView},
        {"About", QStyle::SP_MessageBoxInformation},
        {"Undo rename", QStyle::SP_ArrowBack},
    };
    for (const auto& [caption, picture] : buttons) {
        if (caption)
            toolbar->addAction(style->standardIcon(picture), QString::fromLatin1(caption));
        else
            toolbar->addSeparator();
    }
    auto* model = new QStandardItemModel(0, 3, &window);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("Current Filename"), QStringLiteral("Preview"), QStringLiteral("Path")});
    auto* view = new QTreeView(&window);
    // Without branch marks the tree shows as a flat list with columns, the shape of the program's
    // list.
    view->setRootIsDecorated(false);
    view->setModel(model);
    view->setColumnHidden(2, true);
    window.setCentralWidget(view);
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Ready")), 1);
    window.statusBar()->addPermanentWidget(new QLabel);
}

// Starts one window of the given kind, prints when its first frame was painted and ends. The time
// runs from t0, before the process existed, so it includes loading the program and making the
// QApplication. A kind not named below, "bare" among them, gets an empty QMainWindow.
int StartProbe(int argc, char** argv, const std::string& kind, long long t0, const QString& config,
               QSize size)
{
    QApplication app(argc, argv);
    if (kind == "main") {
        SetUpApplication();
        UseSettingsIn(config);
        QSettingsStore store;
        BenchPrompter prompter;
        frmMain window(prompter, store, RealFileSystem());
        FirstFrame watch(window, t0);
        // The filter is in place before show, so the first paint cannot slip past it.
        app.installEventFilter(&watch);
        window.show();
        const int status = app.exec();
        // Printed after the event loop has ended, so it adds nothing to the time. MainRun reads
        // the size from its first start and passes it to the bare windows with --size.
        std::printf("width=%d height=%d\n", window.width(), window.height());
        return status;
    }
    QMainWindow window;
    // Of the windows built here, this one alone runs the program's set-up, since it shows the
    // program's icons. The stock, text and bare ones start as plain Qt programs.
    if (kind == "same") {
        SetUpApplication();
        BuildLikeTheMainWindow(window);
    } else if (kind == "stock") {
        BuildStockWindow(window);
    } else if (kind == "text") {
        // For comparison only: a bare window with one line of text, which
        // needs the font database that any text on screen needs.
        window.statusBar()->addWidget(new QLabel(QStringLiteral("Ready")), 1);
    }
    // The size the main window takes at its first start.
    window.resize(size.isValid() ? size : QSize(333, 267));
    // From here on the path is that of the main window: watch, show, and run until FirstFrame ends
    // the loop with status 0.
    FirstFrame watch(window, t0);
    app.installEventFilter(&watch);
    window.show();
    return app.exec();
}

// ---------------------------------------------------------- memory probe

int MemoryProbe(int argc, char** argv, const std::string& root, int files, int folders,
                const QString& config)
{
    // Runs in a process of its own, since a process that had already held other lists would start
    // with their freed memory and their peak. The order is fixed: window shown, drop made, freed
    // memory returned, peak restarted, empty figures read, then the drop.
    QApplication app(argc, argv);
    SetUpApplication();
    UseSettingsIn(config);
    QSettingsStore store;
    BenchPrompter prompter;
    frmMain window(prompter, store, RealFileSystem());
    // The window is fully shown before the empty figures are read, so what its first layout and
    // paint allocate is not charged to the files.
    window.show();
    WaitExposed(window);

    // The drop's data is what the file manager hands over, not part of the
    // list: it is made before the empty window is measured.
    std::unique_ptr<QMimeData> mime;
    {
        // Serves to rebuild the paths alone, so root, files and folders must be those the files
        // were written with. It is gone at the end of the block, before the empty window is
        // measured.
        const NsfSet set(root, files, folders);
        mime.reset(DropDataFor(set, files));
    }
    // Freed memory is given back, so that whatever the list later puts
    // there counts as new, and the peak starts again from here.
    malloc_trim(0);
    bool peakReset = false;
    {
        // Writing 5 to clear_refs makes Linux set the process's peak resident size back to its
        // current one. The flush comes before the test, because a refused write shows only once
        // the buffer has gone to the kernel.
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        peakReset = bool(clear);
    }
    const long emptyRss = StatusKb("VmRSS");
    // Bytes handed out by the allocator's arenas, without blocks mapped on their own. Next to the
    // resident size it tells the rows' own small allocations from pages.
    const std::size_t emptyHeap = mallinfo2().uordblks;
    // Where the kernel cannot start the peak again, the resident size
    // stands in for it.
    const long emptyHwm = peakReset ? StatusKb("VmHWM") : emptyRss;
    // The plan is part of the measured memory: Settle returns once it is in, and the peak covers
    // whatever the reading and planning held for a while.
    Drop(window, *mime);
    Settle(window.fileList());
    const long rss = StatusKb("VmRSS");
    const long hwm = peakReset ? StatusKb("VmHWM") : rss;
    const std::size_t heap = mallinfo2().uordblks;
    // The keys are what MeasureMemory and RowsRun look up, so a change of name must be made there
    // too. rows lets the parent refuse the figures of a drop that did not list each file.
    std::printf("empty_hwm_kb=%ld empty_rss_kb=%ld hwm_kb=%ld rss_kb=%ld rows=%d peak_reset=%d "
                "heap_growth_b=%zu\n",
                emptyHwm, emptyRss, hwm, rss, window.fileList().Count(), peakReset ? 1 : 0,
                heap - emptyHeap);
    return 0;
}

// ------------------------------------------------------------- main run

struct Times {
    // In ms, one entry a run. Where both vectors are filled, entry i of each comes from the same
    // run, and the paired ratios divide them by index; a run that added to one side alone would
    // shift the pairs.
    std::vector<double> program;
    std::vector<double> baseline;
};

// What Measure finds at one list size. addInTurn stays empty unless it was asked for, which the
// report tests before it writes that row.
struct SizeResult {
    int n = 0;
    Times add, refresh, rename;
    // The earlier baselines, kept as informative rows: the read on one
    // thread by full paths (a stat before each open), the rename by full
    // paths after it.
    std::vector<double> addOneThread, renameByPaths;
    Times addInTurn;           // the add with each header read in turn (the full N only)
    // Taken just before each rename, on the full list.
    std::vector<double> plan;  // the program's plan of the whole list alone
    // The processor time of each rename, all the process's threads.
    std::vector<CpuTime> renameCpu, renameBaseCpu;
};

// When the list last told its views of changed rows, and when the plan
// made after that was done: the time between is the replanning of an
// operation that replans once its rows are settled.
class PlanClock final : public QObject {
public:
    // Follows the list's signals, so it must be made after the list and go before it. The stamps
    // are overwritten at each signal, which leaves the last change of rows and the last plan.
    explicit PlanClock(FileList& list)
    {
        auto rows = [this] { m_rowsAt = MonotonicNs(); };
        connect(&list, &QAbstractItemModel::rowsInserted, this, rows);
        connect(&list, &QAbstractItemModel::rowsRemoved, this, rows);
        connect(&list, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex&) {
                    // A change that begins in another column does not move the stamp; the time
                    // counts from the last change of the current names.
                    if (topLeft.column() == FileList::CurrentFilenameColumn)
                        m_rowsAt = MonotonicNs();
                });
        connect(&list, &FileList::planChanged, this, [this] { m_planAt = MonotonicNs(); });
    }
    // Call it before each operation that is to be read with ReplanMs. Clearing both stamps keeps a
    // plan of an earlier operation from being taken for this one's.
    void Start()
    {
        m_start = MonotonicNs();
        m_rowsAt = m_planAt = 0;
    }
    // -1 when the operation did not replan after its rows were settled.
    double ReplanMs() const
    {
        // Rows last changed at 5.0 ms and a plan done at 7.5 ms give 2.5. A plan done before the
        // last change of rows, or none at all, gives -1.
        return m_rowsAt >= m_start && m_planAt > m_rowsAt ? double(m_planAt - m_rowsAt) / 1e6 : -1;
    }

private:
    long long m_start = 0;
    long long m_rowsAt = 0;
    long long m_planAt = 0;
};

// The longest time the window's event loop went without a turn while an
// operation ran: a timer of no delay fires once in every turn, so the gap
// between two of its firings (and those from the start and to the end of
// the operation) is how long the window could not repaint or take a click.
class StallWatch final : public QObject {
public:
    // The timer is set up here but started by Start, so it takes no turns between operations. An
    // interval of 0 makes it fire whenever the event loop comes round.
    StallWatch()
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { Mark(); });
    }
    // Sets the mark as well as the timer: the time up to the first firing counts as a gap too.
    void Start()
    {
        m_longest = 0;
        m_last = MonotonicNs();
        m_timer.start();
    }
    // The last Mark closes the gap from the latest firing to now. Without it an operation that
    // blocked from start to end, with no firing at all, would show a stall of 0.
    double StopMs()
    {
        Mark();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    // Keeps the longest gap. Firings 4 ms and 30 ms after the start and a stop at 35 ms have gaps
    // of 4, 26 and 5, and leave 26.
    void Mark()
    {
        const long long now = MonotonicNs();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    long long m_last = 0;
    long long m_longest = 0;
};

// The real program: a fresh main window per run.
class ProgramRun {
public:
    // The window is shown and exposed before the constructor returns, so opening it is in none of
    // the times below. A new object gives an empty list and an operation history without earlier
    // runs.
    ProgramRun() : m_window(m_prompter, m_store, RealFileSystem()), m_clock(m_window.fileList())
    {
        m_window.show();
        WaitExposed(m_window);
    }

    // Wall time from the drop until the files are listed and the plan is in. The clock for
    // ReplanMs is started along with it, so the plan's share can be read afterwards.
    double Add(const QMimeData& mime)
    {
        m_clock.Start();
        const long long start = MonotonicNs();
        Drop(m_window, mime);
        Settle(m_window.fileList());
        return MsSince(start);
    }
    // Reads the listed files again and replans; the list must have been filled by Add first.
    double Refresh()
    {
        m_clock.Start();
        const long long start = MonotonicNs();
        m_window.RefreshPreviews();
        Settle(m_window.fileList());
        return MsSince(start);
    }
    double Plan()
    {
        // Plans the whole list with no file read and no row added. It leaves the clock of ReplanMs
        // alone.
        const long long start = MonotonicNs();
        m_window.fileList().ReplanAll();
        Settle(m_window.fileList());
        return MsSince(start);
    }
    double Rename()
    {
        // Presses the button as a user would. The questions and messages go to BenchPrompter,
        // which counts them, so no dialog waits for an answer; Measure compares the counts before
        // and after.
        const long long start = MonotonicNs();
        m_window.ButtonClick(frmMain::ButtonRename);
        Settle(m_window.fileList());
        return MsSince(start);
    }
    // Selects one row, as a click does, then presses Delete.
    double Undo()
    {
        // The one button takes back a rename as well as a save of tags; MeasureStalls uses it for
        // both, each time right after the operation it is to undo.
        const long long start = MonotonicNs();
        m_window.ButtonClick(frmMain::ButtonUndo);
        Settle(m_window.fileList());
        return MsSince(start);
    }
    double RemoveRow(int row)
    {
        QAbstractItemView* view = m_window.listView();
        // ClearAndSelect drops an earlier selection, so the Delete takes this one row. Selecting
        // and its repaint are settled before the clock starts and are not part of the time.
        view->selectionModel()->select(m_window.fileList().index(row, 0),
                                       QItemSelectionModel::ClearAndSelect
                                           | QItemSelectionModel::Rows);
        Settle();
        m_clock.Start();
        const long long start = MonotonicNs();
        m_window.ButtonClick(frmMain::ButtonRemoveSelected);
        Settle(m_window.fileList());
        return MsSince(start);
    }
    // One text staged on every row, as Edit tags stages it.
    void StageArtist(const QString& artist)
    {
        // Stages on each row by number, 0 to Count() - 1. Nothing is written to the files until
        // Save.
        FileList& list = m_window.fileList();
        std::vector<int> all(static_cast<std::size_t>(list.Count()));
        std::iota(all.begin(), all.end(), 0);
        list.StageText(all, TagField::Artist, artist);
        Settle(list);
    }
    // Save changes, as its button does.
    double Save()
    {
        // Timed until the plan is in, like the other operations. HasStaged tells afterwards
        // whether a row was left unsaved.
        const long long start = MonotonicNs();
        m_window.tagEditing()->SaveAction()->trigger();
        Settle(m_window.fileList());
        return MsSince(start);
    }
    bool HasStaged() { return m_window.fileList().HasStaged(); }
    double ReplanMs() const { return m_clock.ReplanMs(); }
    AppSettings& settings() { return m_window.settings(); }
    // Turns off the reading ahead for this window. Call it before Add, whose reads it is meant to
    // change.
    void ReadInTurn() { m_window.fileList().SetReadThreads(0); }

    int rows() { return m_window.fileList().Count(); }
    QString status() const { return m_window.statusLabel()->text(); }
    int errors() const { return m_prompter.errors; }
    int informations() const { return m_prompter.informations; }

private:
    // The order of these members matters. The window is built from the prompter and the store, and
    // the clock from the window's list; destruction goes the other way, so the clock is gone
    // before the list it listens to.
    BenchPrompter m_prompter;
    QSettingsStore m_store;
    frmMain m_window;
    PlanClock m_clock;
};

// The previews under three naming formats: the default, a long one of
// fields (conditional parts, padding, letter case), and that one in plain
// ASCII. Each is timed as a refresh of the whole list and as the names
// alone, built from headers read beforehand.
struct NameFormatResult {
    // Indexed by variant as NameFormatSettings takes it: 0 the default format, 1 the long one, 2
    // the long one in plain ASCII.
    std::vector<double> refresh[3];
    std::vector<double> build[3];
};

const char* const LongNameFormat =
    "%{title.title}%{' ('artist')'}%{' - 'company}%{' 'year} [%{songs.3}]%{' 'chips.lower}"
    "%{' - 'kind.upper}.nsf";

// Variant 2 differs from 1 by the ASCII switch alone, so the gap between their times is the price
// of that conversion. Variant 0 keeps the settings as they are by default.
AppSettings NameFormatSettings(int variant)
{
    AppSettings settings;
    if (variant > 0)
        settings.Format = QString::fromLatin1(LongNameFormat);
    settings.PlainAsciiNames = variant == 2;
    return settings;
}

// The longest stall of the window during each operation, one per run.
struct StallResult {
    // MeasureStalls adds an entry to each of the four vectors in a run. The report judges the
    // largest, because one long freeze is what a user notices.
    std::vector<double> add, rename, undo;
    std::vector<double> save;  // the first run only: an edit staged on every row saved
};

// Runs the measurements over one set of files and gathers what went wrong. It keeps a reference,
// so the set must outlive it. MeasureMillion and MeasureCold borrow it just for Check and
// failures, with sets of their own.
class Bench {
public:
    Bench(const NsfSet& set) : m_set(set) {}

    SizeResult Measure(int n, int runs, bool inTurn);
    NameFormatResult MeasureNameFormats(int n, int runs);
    StallResult MeasureStalls(int n, int runs);
    std::vector<std::string> failures;

    // Records a failed check and lets the run go on, so one report can show several. Callers turn
    // a non-empty failures into exit status 1: a time is worth nothing if the work behind it was
    // not done.
    void Check(bool ok, const std::string& what)
    {
        if (!ok) {
            failures.push_back(what);
            std::fprintf(stderr, "CHECK FAILED: %s\n", what.c_str());
        }
    }

private:
    // After the files were renamed back: the first read of a renamed file
    // writes its access time (its change time is newer), so one untimed read
    // of every file and a sync keep that from whichever side reads next.
    void Rewarm(int n)
    {
        // Settled before the read as well as after, so that the renames are on the disk first and
        // the access times the read causes do not wait for the next timed step.
        m_set.Settle();
        BaselineRead(m_set, n);
        m_set.Settle();
    }

    const NsfSet& m_set;
};

// Times add, refresh and rename for the first n files, program against bare loop, in runs that
// each start with a new window. With inTurn the add without reading ahead is timed too.
SizeResult Bench::Measure(int n, int runs, bool inTurn)
{
    SizeResult result;
    result.n = n;
    // Files whose new name is already in use. They cannot be renamed and stay in the list: of 100
    // files with 5 taken, 95 must be renamed and 5 rows remain.
    int taken = 0;
    for (int i = 0; i < n; ++i)
        taken += m_set.files()[std::size_t(i)].nameTaken ? 1 : 0;
    const std::unique_ptr<QMimeData> mime(DropDataFor(m_set, n));
    const std::string at = " (N=" + std::to_string(n) + ")";
    const QString added = QStringLiteral("Showing %1 file(s)").arg(n);
    const QString refreshed = QStringLiteral("Showing %1 files").arg(n);

    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "  N=%d run %d/%d\n", n, run + 1, runs);
        // One window serves the whole run: the refresh needs the rows of this run's add, and the
        // rename needs them both.
        ProgramRun program;
        // Alternate which side goes first, so neither always meets the
        // caches the other has just warmed.
        const bool programFirst = run % 2 == 0;

        // The status text is compared as well as the row count, which shows that the add came to
        // its normal end.
        auto add = [&] {
            result.add.program.push_back(program.Add(*mime));
            Check(program.rows() == n && program.status() == added, "program add" + at);
        };
        auto addBase = [&] {
            long long start = MonotonicNs();
            // The baseline of the pair reads on as many threads as the program does. The
            // one-thread read comes after it and goes to a vector of its own, so it does not enter
            // the ratios.
            const BaselineResult r = FairRead(m_set, n, ProgramReadThreads());
            result.add.baseline.push_back(MsSince(start));
            Check(r.read == n, "baseline add" + at);
            start = MonotonicNs();
            const BaselineResult old = BaselineRead(m_set, n);
            result.addOneThread.push_back(MsSince(start));
            Check(old.read == n, "one-thread baseline add" + at);
        };
        auto refresh = [&] {
            result.refresh.program.push_back(program.Refresh());
            Check(program.rows() == n && program.status() == refreshed, "program refresh" + at);
        };
        // The same bare read as for the add: a refresh has the same files to read, but its rows
        // are there already.
        auto refreshBase = [&] {
            const long long start = MonotonicNs();
            const BaselineResult r = FairRead(m_set, n, ProgramReadThreads());
            result.refresh.baseline.push_back(MsSince(start));
            Check(r.read == n, "baseline refresh" + at);
        };
        auto rename = [&] {
            // Timed while the list is still whole. After the rename just the taken files remain,
            // and a plan of those would say nothing about n rows.
            result.plan.push_back(program.Plan());
            const int errorsBefore = program.errors();
            const int informationsBefore = program.informations();
            // Read close around the rename, for the report's part on where the time goes. It
            // covers the threads of this process, the wait for the plan included.
            const CpuTime before = SelfCpuTime();
            result.rename.program.push_back(program.Rename());
            result.renameCpu.push_back(SelfCpuTime() - before);
            // One failure message, ticked, and the summary at the end.
            const int shown = taken > 0 ? 1 : 0;
            Check(program.rows() == taken && program.errors() - errorsBefore == shown
                      && program.informations() - informationsBefore == shown
                      && program.status() == QLatin1String("Ready"),
                  "program rename" + at);
            // Restore gives the old names back and returns how many files it moved. The count
            // proves that the renames reached the disk, and the next side needs the old names to
            // start from.
            Check(m_set.Restore(n) == n - taken, "program rename: files at their new names" + at);
            Rewarm(n);
        };
        auto renameBase = [&] {
            // The processor time is read outside the wall clock's span, so reading it does not
            // lengthen the baseline.
            const CpuTime before = SelfCpuTime();
            const long long start = MonotonicNs();
            // Its journal beside the program's (UseSettingsIn).
            const BaselineResult r = FairRename(m_set, n,
                                                qEnvironmentVariable("XDG_STATE_HOME").toStdString()
                                                    + "/bare-renames.journal");
            result.rename.baseline.push_back(MsSince(start));
            result.renameBaseCpu.push_back(SelfCpuTime() - before);
            Check(r.renamed == n - taken && r.taken == taken,
                  "baseline rename" + at + ": " + std::to_string(r.renamed) + " renamed, "
                      + std::to_string(r.taken) + " taken of " + std::to_string(taken));
            Check(m_set.Restore(n) == n - taken, "baseline rename: files at their new names" + at);
            Rewarm(n);
            // The older way, by full paths, starts from the same restored and read files as the
            // pair above, but in its own vector.
            const long long oldStart = MonotonicNs();
            const BaselineResult old = BaselineRename(m_set, n);
            result.renameByPaths.push_back(MsSince(oldStart));
            Check(old.renamed == n - taken, "rename by full paths" + at);
            Check(m_set.Restore(n) == n - taken, "rename by full paths: files put back" + at);
            Rewarm(n);
        };
        // The same add with every header read in turn on the window's
        // thread, as before the reads ahead: on warm files the reads ahead
        // must not be slower.
        auto addInTurn = [&] {
            // A window of its own, so that the run's main one keeps its rows for the refresh and
            // rename still to come. Inside this lambda the name hides the bool parameter.
            ProgramRun inTurn;
            inTurn.ReadInTurn();
            result.addInTurn.program.push_back(inTurn.Add(*mime));
            Check(inTurn.rows() == n, "program add, read in turn" + at);
        };
        // Whichever side goes first, the program's refresh follows its add and its rename comes
        // last, since the rename empties the list of all but the taken files.
        if (programFirst) {
            add();
            addBase();
            if (inTurn)
                addInTurn();
            refresh();
            refreshBase();
            rename();
            renameBase();
        } else {
            addBase();
            if (inTurn)
                addInTurn();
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

// One window and one add serve all runs here, as no file is renamed and the list keeps its n rows.
// What is timed is the refresh and, apart from it, the making of the names.
NameFormatResult Bench::MeasureNameFormats(int n, int runs)
{
    NameFormatResult result;
    const std::unique_ptr<QMimeData> mime(DropDataFor(m_set, n));
    const QString refreshed = QStringLiteral("Showing %1 files").arg(n);
    ProgramRun program;
    program.Add(*mime);
    Check(program.rows() == n, "name formats: add");
    // Read once before the runs, so that the second figure has no file access in it: just
    // BuildNewName over headers in memory.
    std::vector<NsfHeader> headers(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        headers[std::size_t(i)].FilePath =
            QFile::encodeName(QString::fromStdString(m_set.files()[std::size_t(i)].path));
        Check(ReadHeader(headers[std::size_t(i)]), "name formats: header read");
    }
    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "  name formats run %d/%d\n", run + 1, runs);
        // Each format goes first in turn.
        for (int k = 0; k < 3; ++k) {
            // Run 0 goes 0, 1, 2, run 1 goes 1, 2, 0 and run 2 goes 2, 0, 1, so no format is
            // favoured by its place.
            const int variant = (run + k) % 3;
            program.settings() = NameFormatSettings(variant);
            // Once untimed, so that the timed refresh finds the previews as
            // this format makes them: each is timed at the same work, not
            // by how many previews the format before it left different.
            program.Refresh();
            result.refresh[variant].push_back(program.Refresh());
            Check(program.rows() == n && program.status() == refreshed, "name formats: refresh");
            const AppSettings settings = NameFormatSettings(variant);
            const long long start = MonotonicNs();
            // The sum uses each name's size, so the compiler cannot drop the work as unused, and a
            // total of 0 shows that no names were made.
            std::size_t length = 0;
            for (const NsfHeader& header : headers)
                length += std::size_t(BuildNewName(header, settings).size());
            result.build[variant].push_back(MsSince(start));
            Check(length > 0, "name formats: names built");
        }
    }
    // Puts the defaults back once the last timed refresh is done.
    program.settings() = AppSettings();
    return result;
}

// Takes a new window through add, rename, undo, save and undo, and notes the longest gap between
// two turns of its event loop in each of the first four. The steps build on one another, so their
// order must stay.
StallResult Bench::MeasureStalls(int n, int runs)
{
    StallResult result;
    int taken = 0;
    for (int i = 0; i < n; ++i)
        taken += m_set.files()[std::size_t(i)].nameTaken ? 1 : 0;
    const std::unique_ptr<QMimeData> mime(DropDataFor(m_set, n));
    const std::string at = " (N=" + std::to_string(n) + ")";
    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "  stalls N=%d run %d/%d\n", n, run + 1, runs);
        ProgramRun program;
        StallWatch watch;
        // Started before and stopped right after the operation; the checks come later, so the time
        // they take is not counted as a stall.
        watch.Start();
        program.Add(*mime);
        result.add.push_back(watch.StopMs());
        Check(program.rows() == n, "stalls: add" + at);
        watch.Start();
        program.Rename();
        result.rename.push_back(watch.StopMs());
        Check(program.rows() == taken, "stalls: rename" + at);
        // The undo puts every file back under its old name and lists it again.
        watch.Start();
        program.Undo();
        result.undo.push_back(watch.StopMs());
        Check(program.rows() == n, "stalls: undo" + at);
        // Nothing may be left for Restore to move. A count above 0 would mean that the window's
        // undo left files under their new names.
        Check(m_set.Restore(n) == 0, "stalls: undo put every file back" + at);
        {
            // Save changes of one text staged on every row, then its undo,
            // which puts every header back as it was.
            program.StageArtist(QStringLiteral("Stall Artist"));
            // The staging is done and settled before the watch starts, so this stall belongs to
            // the writing of the files alone.
            watch.Start();
            const double saveMs = program.Save();
            result.save.push_back(watch.StopMs());
            Check(!program.HasStaged(), "stalls: the save wrote every staged row" + at);
            // Undoes the save outside the watch. It leaves the files with their old contents for
            // the next run, which expects the set as it was written.
            program.Undo();
            Check(program.rows() == n, "stalls: the save's undo" + at);
            std::fprintf(stderr, "    longest stall: save %.1f ms (the save took %.0f ms)\n",
                         result.save.back(), saveMs);
        }
        Rewarm(n);
        std::fprintf(stderr, "    longest stall: add %.1f, rename %.1f, undo %.1f ms\n",
                     result.add.back(), result.rename.back(), result.undo.back());
    }
    return result;
}

// The two refresh rows carry limits against the default format's refresh, 1.2 and 2.0 times. The
// row of names alone has no limit and puts two formats in one cell.
void AddNameFormatRows(Report& report, const NameFormatResult& formats, long long n)
{
    report.AddRatio("preview (a refresh) under a long format of fields, against the default "
                    "format",
                    n, Median(formats.refresh[1]), Median(formats.refresh[0]), 1.2);
    report.AddRatio("preview (a refresh) under that format in plain ASCII, against the default "
                    "format",
                    n, Median(formats.refresh[2]), Median(formats.refresh[0]), 2.0);
    report.AddInformative(
        "the names alone (default, long format, plain ASCII)", n,
        Format("%.1f ms", Median(formats.build[1])) + " / "
            + Format("%.1f ms", Median(formats.build[2])),
        Format("%.1f ms", Median(formats.build[0])),
        Format("%.2f x", Median(formats.build[1]) / Median(formats.build[0])) + " / "
            + Format("%.2f x", Median(formats.build[2]) / Median(formats.build[0])));
}

// The defaults of a full run. The modes that measure one part compare files with this default to
// tell whether --files was given.
struct Options {
    int files = 100000;
    int runs = 5;
    std::string work;
    std::string report;
    bool scaling = true;
    bool million = true;
    bool cold = true;
    bool stallsOnly = false;  // the event loop's longest waits alone
    bool windowOnly = false;  // the window's add, refresh and rename against their baselines
};

// Folders of earlier runs that were stopped before they cleaned up.
void RemoveStaleFolders(const std::string& parent)
{
    // With the error code, a parent folder that cannot be listed gives an empty loop instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("bench-files-", 0) != 0)
            continue;
        // 12 is the length of "bench-files-", after which the process number stands. atol stops at
        // the first character that is no digit, so "bench-files-4711-million" gives 4711 too.
        const long pid = std::atol(name.c_str() + 12);
        // Signal 0 is not delivered; it asks whether the process exists. Just the answer "no such
        // process" permits the removal: a benchmark running at the same time, even another user's,
        // keeps its folder. Numbers from 0 down mean process groups to kill and are left out.
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(entry.path(), error);
    }
}

// The memory probe over n files under root, in a fresh process: the peak
// and the resident size after the drop, per file, or -1.
struct MemoryFigures {
    // In bytes. -1 says that the probe failed or listed another number of rows, and callers test
    // for it.
    double peakPerFile = -1;
    double residentPerFile = -1;
    bool peakReset = true;
};

// folders must be the number the set at root was written with, because the probe makes up the
// paths again from root, files and folders.
MemoryFigures MeasureMemory(const std::string& root, int n, int folders, const std::string& config)
{
    MemoryFigures figures;
    std::string output;
    if (RunSelf({"--memory-probe", "--root", root, "--files", std::to_string(n), "--folders",
                 std::to_string(folders), "--config", config},
                output)) {
        auto m = ParsePairs(output);
        // Figures of a list that is short of files would look better than they are, so they are
        // dropped.
        if (int(m["rows"]) == n) {
            // KiB to bytes, shared among the files: a growth of 39,063 KiB over 100,000 files is
            // about 400 B a file.
            figures.peakPerFile = (m["hwm_kb"] - m["empty_hwm_kb"]) * 1024 / n;
            figures.residentPerFile = (m["rss_kb"] - m["empty_rss_kb"]) * 1024 / n;
            figures.peakReset = m["peak_reset"] > 0;
        }
    }
    return figures;
}

// ------------------------------------------------------ a million files

struct MillionResult {
    std::string skipped;  // why not, when it did not run
    std::string where;    // the folder and its file system
    int n = 0;
    Times add, refresh;
    // The Whole vectors are wall times until the plan is in; the Replan ones are the part after
    // the last change of rows, or -1 where no plan followed it.
    std::vector<double> removeReplan, removeWhole, addOneWhole, addOneReplan, refreshReplan;
    MemoryFigures memory;
};

// Whether a folder's file system holds files more files of the set's
// size; why not, when it does not.
bool HasRoomFor(const std::string& folder, long long files, std::string& why)
{
    // Answers before anything is written, so that a full disk is not found out halfway through a
    // million files.
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) {
        why = folder + ": " + std::strerror(errno);
        return false;
    }
    // Each file takes a block of its own and an inode; a tenth more for
    // the folders and the journal.
    const long long bytes = files * std::max<long long>(4096, (long long)fs.f_frsize) * 11 / 10;
    // f_bavail counts the blocks open to ordinary users, without the reserve kept for root. For a
    // million files at 4,096 bytes each, with a tenth on top, about 4.5 GB must be free.
    const long long freeBytes = (long long)fs.f_bavail * (long long)fs.f_frsize;
    const long long freeInodes = (long long)fs.f_favail;
    // A file system that reports no total of inodes makes them as needed, so the inode test is
    // passed over there.
    if (freeBytes < bytes || (fs.f_files > 0 && freeInodes < files * 11 / 10)) {
        why = folder + " (" + FileSystemName(folder) + ") has "
              + Format("%.1f", double(freeBytes) / 1e9) + " GB and " + WithSeparators(freeInodes)
              + " inodes free, " + Format("%.1f", double(bytes) / 1e9) + " GB needed";
        return false;
    }
    return true;
}

// Reads name, value and unit in turn; MemAvailable stands among the first lines, which have all
// three. -1 when it is not found fails the caller's comparison, so memory of unknown size is not
// used.
long long MemAvailableKb()
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long value = 0;
    std::string unit;
    while (in >> key >> value >> unit) {
        if (key == "MemAvailable:")
            return value;
    }
    return -1;
}

// Also named in the report's text, which follows it when it changes.
constexpr int MillionFolders = 1000;

// Chooses a place, writes the files, times add and refresh in each run and the one-row operations
// in the last, then measures the memory. With no room or a failed write it returns with skipped
// set, and the report says why.
MillionResult MeasureMillion(const std::string& parent, const std::string& config, int runs,
                             Bench& bench)
{
    MillionResult result;
    result.n = 1000000;
    const int n = result.n;
    // The disk the other figures use first; tmpfs where the disk has no
    // room and memory has, with the list's own memory to spare beside it.
    std::string folder;
    std::string whyDisk;
    std::string whyTmpfs;
    if (HasRoomFor(parent, n, whyDisk)) {
        folder = parent;
    } else if (HasRoomFor("/dev/shm", n, whyTmpfs)) {
        // 6 KiB a file, so about 6,000,000 KiB for the million.
        const long long neededKb = (long long)n * 6;  // the files, the list, the drop
        if (MemAvailableKb() > neededKb)
            folder = "/dev/shm";
        else
            whyTmpfs = "/dev/shm: not enough memory free for the files and the list";
    }
    if (folder.empty()) {
        result.skipped =
            "no room for 1,000,000 files: " + whyDisk + (whyTmpfs.empty() ? "" : "; " + whyTmpfs);
        return result;
    }
    // Starts like the main folder and carries the process number, so RemoveStaleFolders can
    // recognise it after a run that was stopped.
    const std::string base = folder + "/bench-files-" + std::to_string(::getpid()) + "-million";
    result.where = folder + " (" + FileSystemName(folder) + ")";
    std::fprintf(stderr, "A million files under %s...\n", base.c_str());
    // A collection this size is kept in many folders (by game, by
    // composer): a thousand folders of a thousand files. A change to one
    // row then replans one folder's thousand rows, not a tenth of the list.
    const NsfSet set(base, n, MillionFolders);
    long long start = MonotonicNs();
    if (!set.Write()) {
        // What was written before the failure is removed, since it may fill the very disk that ran
        // out.
        set.Remove();
        result.skipped = "the files could not be written under " + folder;
        return result;
    }
    std::fprintf(stderr, "  written in %.1f s\n", MsSince(start) / 1000);
    set.Settle();
    // One read of the files before the first timed one, so that the first run does not pay for a
    // cold cache.
    BaselineRead(set, n);

    // The extra files the one-file adds bring, one folder each.
    std::vector<std::string> extras;
    for (int i = 0; i < 5; ++i) {
        // Each extra is a copy beside one of the first five files: the path up to its last slash,
        // then "extra-0.nsf" and so on. They are not in the set and so not in the big drop.
        const std::string& model = set.files()[std::size_t(i)].path;
        const std::string path =
            model.substr(0, model.rfind('/') + 1) + "extra-" + std::to_string(i) + ".nsf";
        std::filesystem::copy_file(model, path);
        extras.push_back(path);
    }

    const std::unique_ptr<QMimeData> mime(DropDataFor(set, n));
    const QString added = QStringLiteral("Showing %1 file(s)").arg(n);
    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "  N=%d run %d/%d\n", n, run + 1, runs);
        // The bare side of both pairs. times is the add's or the refresh's, so each of them gets a
        // read made next to the program's own.
        auto bareRead = [&](Times& times) {
            const long long at = MonotonicNs();
            const BaselineResult r = FairRead(set, n, ProgramReadThreads());
            times.baseline.push_back(MsSince(at));
            bench.Check(r.read == n, "baseline read (N=1,000,000)");
        };
        ProgramRun program;
        // Odd runs read bare before the program, even ones after it, for the add and again for the
        // refresh.
        if (run % 2)
            bareRead(result.add);
        result.add.program.push_back(program.Add(*mime));
        bench.Check(program.rows() == n && program.status() == added, "program add (N=1,000,000)");
        if (run % 2 == 0)
            bareRead(result.add);
        if (run % 2)
            bareRead(result.refresh);
        result.refresh.program.push_back(program.Refresh());
        // Must be read before the next operation, which starts the clock afresh.
        result.refreshReplan.push_back(program.ReplanMs());
        bench.Check(program.rows() == n, "program refresh (N=1,000,000)");
        if (run % 2 == 0)
            bareRead(result.refresh);
        std::fprintf(stderr, "    add %.0f / %.0f, refresh %.0f / %.0f ms\n",
                     result.add.program.back(), result.add.baseline.back(),
                     result.refresh.program.back(), result.refresh.baseline.back());
        // The one-row operations change the list, so they wait until the last run has its add and
        // refresh.
        if (run + 1 < runs)
            continue;
        // One Delete of one row, and one drop of one file, each a few times.
        for (int i = 0; i < 5; ++i) {
            // Rows 500,000, 501,000 and so on, five in all. The list shrinks by one each time,
            // which leaves these numbers well inside it.
            result.removeWhole.push_back(program.RemoveRow(n / 2 + i * 1000));
            result.removeReplan.push_back(program.ReplanMs());
        }
        bench.Check(program.rows() == n - 5, "program removal (N=1,000,000)");
        for (const std::string& extra : extras) {
            QList<QUrl> urls = {QUrl::fromLocalFile(QString::fromStdString(extra))};
            QMimeData one;
            one.setUrls(urls);
            // The drop of one file is timed whole. The five extras bring the list from n - 5 back
            // to n, which the check below relies on.
            result.addOneWhole.push_back(program.Add(one));
            result.addOneReplan.push_back(program.ReplanMs());
        }
        bench.Check(program.rows() == n, "program add of one file (N=1,000,000)");
        std::fprintf(stderr, "    removal %.1f ms, add of one %.1f ms\n",
                     Median(result.removeWhole), Median(result.addOneWhole));
    }
    // The extra files go before the memory probe, whose folders then hold what the set wrote.
    for (const std::string& extra : extras)
        ::unlink(extra.c_str());
    std::fprintf(stderr, "  memory...\n");
    // The windows of the runs are closed by now, and the probe is a process of its own, so their
    // lists do not count in it.
    result.memory = MeasureMemory(base, n, set.folders(), config);
    if (result.memory.peakPerFile < 0)
        bench.failures.push_back("memory probe (N=1,000,000)");
    std::fprintf(stderr, "  removing the files...\n");
    set.Remove();
    return result;
}

// ---------------------------------------------------------- cold cache

struct ColdResult {
    // When this is set, the report shows it in place of the figures. The vectors hold -1 for a
    // measurement whose mount failed.
    std::string skipped;
    int n = 20000;
    Times add;                      // the program's add and the bare read on the program's threads
    std::vector<double> oneThread;  // the bare read one file after another, by full paths
};

// Keeps the files on an image that is mounted for each measurement and unmounted after it.
// Unmounting makes the kernel drop what it cached of that file system, so a measurement has to
// read from the device.
ColdResult MeasureCold(const std::string& parent, int runs, Bench& bench)
{
    ColdResult result;
    const int n = result.n;
    const std::string stem = parent + "/bench-cold-" + std::to_string(::getpid());
    ColdImage image(stem + ".img", stem + ".mnt");
    std::string why;
    // 20,000 files of 320 bytes, a block and an inode each, in 10 folders.
    if (!image.Create(512LL << 20, why) || !image.Mount(why)) {
        result.skipped = why;
        return result;
    }
    std::fprintf(stderr, "Cold cache: %d files on an ext4 image on a loop device...\n", n);
    // The files' paths lie under the mount point and lead to files just while the image is
    // mounted.
    const NsfSet set(image.mountPoint() + "/nsf", n);
    if (!set.Write()) {
        result.skipped = "the files could not be written to the image";
        return result;
    }
    set.Settle();
    // Takes away the cache left by writing the files, so the first measurement starts as cold as
    // the later ones.
    if (!image.Unmount(why)) {
        result.skipped = why;
        return result;
    }
    // Made while the image is unmounted, which works because the URLs come from the set's paths
    // and no file is touched.
    const std::unique_ptr<QMimeData> mime(DropDataFor(set, n));
    // Mounts, measures and unmounts. A failed mount is noted and gives -1.0, so the vectors keep
    // one entry a run and the pairs stay in step. Mounting and unmounting are outside the time,
    // which measure takes itself.
    auto cold = [&](const char* what, const std::function<double()>& measure) {
        if (!image.Mount(why)) {
            bench.failures.push_back(std::string("cold cache mount for ") + what + ": " + why);
            return -1.0;
        }
        const double ms = measure();
        if (!image.Unmount(why))
            bench.failures.push_back(std::string("cold cache unmount: ") + why);
        return ms;
    };
    auto bare = [&] {
        result.add.baseline.push_back(cold("the bare read", [&] {
            const long long start = MonotonicNs();
            const BaselineResult r = FairRead(set, n, ProgramReadThreads());
            bench.Check(r.read == n, "cold bare read");
            return MsSince(start);
        }));
    };
    auto program = [&] {
        result.add.program.push_back(cold("the add", [&] {
            // The window lives inside this lambda and is destroyed before the unmount, which the
            // kernel refuses while a file on the image is open. Opening the window is not part of
            // Add's time.
            ProgramRun run;
            const double ms = run.Add(*mime);
            bench.Check(run.rows() == n, "cold program add");
            return ms;
        }));
    };
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            bare();
            program();
        } else {
            program();
            bare();
        }
        // Third in each run. It has its own mount, so the two before it have not warmed anything
        // for it.
        result.oneThread.push_back(cold("the bare read on one thread", [&] {
            const long long start = MonotonicNs();
            const BaselineResult r = BaselineRead(set, n);
            bench.Check(r.read == n, "cold bare read on one thread");
            return MsSince(start);
        }));
        std::fprintf(stderr, "  run %d/%d: add %.0f ms, bare read %.0f ms, on one thread %.0f ms\n",
                     run + 1, runs, result.add.program.back(), result.add.baseline.back(),
                     result.oneThread.back());
    }
    return result;
}

// ------------------------------------------------------------- the run

void AddLengthRows(Report& report, const LengthFigures& lengths);
// Defined below MainRun, which calls both.
std::string LengthMisses(const LengthFigures& lengths);

// One row with the reason stands for the whole group when the list was not measured. Times until
// the window takes input again carry limits; the plans that follow on their own thread are given
// for information.
void AddTagListRows(Report& report, const TagListFigures& tags)
{
    const std::string keystroke = "filter keystroke, a word typed letter by letter (the slowest)";
    if (!tags.skipped.empty()) {
        report.AddSkipped(keystroke, "<= 50 ms", tags.skipped);
        return;
    }
    report.AddLimit(keystroke, tags.rows, tags.keystrokeMs, "ms", 50);
    report.AddInformative("filter: a text that narrows nothing found before", tags.rows,
                          Format("%.1f ms", tags.freshSearchMs), "", "");
    report.AddInformative("filter: the keys made when the field opens", tags.rows,
                          Format("%.0f ms", tags.indexMs), "", "");
    report.AddLimit("sort by Title (until the list shows the order and takes input again)",
                    tags.rows, tags.sortMs, "ms", 1000);
    report.AddInformative("sort by Title, until the plan made after it on its thread is in",
                          tags.rows, Format("%.0f ms", tags.sortPlanMs), "", "");
    report.AddLimit("one edit staged on the selected rows (until the window takes input again)",
                    tags.stagedRows, tags.stageMs, "ms", 200);
    report.AddInformative("one edit staged, until the plan made after it on its thread is in",
                          tags.stagedRows, Format("%.0f ms", tags.stagePlanMs), "", "");
    report.AddRatio("Save changes of staged files, recorded for undo, against a bare loop of the "
                    "same writes and syncs (the median of paired runs)",
                    tags.savedFiles, tags.saveMs, tags.bareMs, 1.3);
    report.AddInformative("Save changes: the lowest ratio of the pairs", tags.savedFiles, "", "",
                          Format("%.2f", tags.lowestSaveRatio));
}

void AddSaveRows(Report& report, const SaveFigures& saves)
{
    const std::string figure = "chiplore-cli tag --artist over NSF and NSFe files mixed, against "
                               "a bare loop of the same writes and syncs (the median of paired "
                               "runs)";
    // A negative tagMs means that no time was taken, even if no reason was given; the row then
    // says "not measured".
    if (!saves.skipped.empty() || saves.tagMs < 0) {
        report.AddSkipped(figure, "<= 1.30 x",
                          saves.skipped.empty() ? "not measured" : saves.skipped);
        return;
    }
    report.AddRatio(figure, saves.files, saves.tagMs, saves.bareMs, 1.3);
    report.AddInformative("chiplore-cli tag: the lowest ratio of the pairs; the best of each side",
                          saves.files, Format("%.1f ms", saves.bestTagMs),
                          Format("%.1f ms", saves.bestBareMs), Format("%.2f", saves.lowestRatio));
    // The two number columns hold two figures of one kind here, not a program and its baseline, as
    // the name of the row says.
    report.AddInformative("bytes kept for undo per save (per NSFe file replaced)", saves.files,
                          Format("%.0f", saves.keptBytesPerSave),
                          Format("%.0f", saves.keptBytesPerReplacement), "");
    report.AddInformative(
        "a save's checks, microseconds per file: rights / links / lock / status "
        "/ bytes read again / journal",
        saves.files,
        Format("%.1f", saves.rightsUs) + " / " + Format("%.1f", saves.linksUs) + " / "
            + Format("%.1f", saves.lockUs) + " / " + Format("%.1f", saves.statusUs),
        Format("%.1f", saves.contentUs) + " / " + Format("%.1f", saves.journalUs), "");
}

// The player's and the export's rows.
void AddPlayRows(Report& report, const PlayFigures& play)
{
    // Each figure has a vector of runs or a single value; where that is empty or negative a
    // skipped row takes its place, with the reason if there is one. The count column is 0, since
    // these rows are not about a number of files.
    const char* const playFigure = "play: Space to the first sample at the sound output";
    if (!play.playMs.empty())
        report.AddLimit(playFigure, 0, Median(play.playMs), "ms", 50);
    else
        report.AddSkipped(playFigure, "<= 50 ms",
                          play.playSkipped.empty() ? "not measured" : play.playSkipped);
    // 0 is the steady tone and 1 the busy tune; both must reach 50 times real time, so five
    // minutes of sound take at most 6 s.
    for (int busy = 0; busy < 2; ++busy) {
        const std::vector<double>& speeds = busy ? play.exportBusy : play.exportTone;
        const char* figure = busy ? "WAV export, one core: a busy tune (times real time)"
                                  : "WAV export, one core: a steady tone (times real time)";
        if (!speeds.empty())
            report.AddAtLeast(figure, 0, Median(speeds), "x", 50);
        else
            report.AddSkipped(figure, ">= 50 x",
                              play.exportSkipped.empty() ? "not measured" : play.exportSkipped);
    }

    const char* const flacFigure = "FLAC export, one core: a busy tune (times real time)";
    if (!play.exportFlac.empty())
        report.AddAtLeast(flacFigure, 0, Median(play.exportFlac), "x", 100);
    else
        report.AddSkipped(flacFigure, ">= 100 x",
                          play.exportSkipped.empty() ? "not measured" : play.exportSkipped);
    const char* const seekFigure = "player: a seek to 4:00 to its first sample at the sound output";
    if (!play.seekMs.empty())
        report.AddLimit(seekFigure, 0, Median(play.seekMs), "ms", 300);
    else
        report.AddSkipped(seekFigure, "<= 300 ms",
                          play.playSkipped.empty() ? "not measured" : play.playSkipped);
    const char* const cpuFigure = "player: processor time while a busy tune plays (% of a core)";
    if (play.playCpuPercent >= 0)
        report.AddLimit(cpuFigure, 0, play.playCpuPercent, "%", 5);
    else
        report.AddSkipped(cpuFigure, "<= 5 %",
                          play.playSkipped.empty() ? "not measured" : play.playSkipped);

    if (!play.cliExportWall.empty()) {
        report.AddRatio("export of a busy 5:08 track, whole process, wall time (against the least "
                        "libgme program writing the same file)",
                        0, Median(play.cliExportWall), Median(play.gmeExportWall), 1.1);
        report.AddRatio("export of a busy 5:08 track, whole process, processor time (the same)", 0,
                        Median(play.cliExportCpu), Median(play.gmeExportCpu), 1.1);
        // Each run against the baseline's run beside it.
        for (int cpu = 0; cpu < 2; ++cpu) {
            const std::vector<double>& program = cpu ? play.cliExportCpu : play.cliExportWall;
            const std::vector<double>& baseline = cpu ? play.gmeExportCpu : play.gmeExportWall;
            std::vector<double> ratios;
            // Runs pair up by index as far as both vectors go, and a baseline of 0 is left out of
            // the division.
            for (size_t i = 0; i < program.size() && i < baseline.size(); ++i)
                if (baseline[i] > 0)
                    ratios.push_back(program[i] / baseline[i]);
            if (ratios.empty())
                continue;
            report.AddInformative(
                cpu ? "export of a busy 5:08 track, processor time: each run "
                      "against the baseline's beside it, min / median"
                    : "export of a busy 5:08 track, wall time: each run against "
                      "the baseline's beside it, min / median",
                0, Format("%.3f", *std::min_element(ratios.begin(), ratios.end())),
                Format("%.3f", Median(ratios)), std::to_string(ratios.size()) + " pairs");
        }
    } else {
        report.AddSkipped("export against the least libgme program", "<= 1.10 x",
                          play.exportSkipped.empty() ? "not measured" : play.exportSkipped);
    }
}

// The command line's rows: chiplore-cli rename and its dry run against the
// bare process, the conversion of 10,000 files against a bare loop writing
// the same bytes, and chiplore-cli check against adding the files to the
// list. Each pair is run one after the other, the side that goes first
// taking turns.
struct CliFigures {
    // Each pair is in Times, program first. With no chiplore-cli built, rename and dryRun stay
    // empty, and AddCommandLineRows takes that as the sign to write a skipped row.
    Times rename, dryRun;
    std::vector<double> dryRunInProcess;  // the earlier baseline: the bare read in this process
    std::vector<CpuTime> cliCpu, bareCpu;
    SyscallCount cliCalls, bareCalls;
    int convertN = 0;
    ConvertTimes converted;
    Times check;  // the check's process against the window's add of the same files
    std::string checkSkipped;
};

// The pairs' ratios, lowest first.
std::vector<double> PairRatios(const Times& times)
{
    // A baseline of 0 gives a ratio of 0 rather than a division by it. Sorted, so front() is the
    // lowest; the order of the runs is lost.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < times.program.size() && i < times.baseline.size(); ++i)
        ratios.push_back(times.baseline[i] > 0 ? times.program[i] / times.baseline[i] : 0);
    std::sort(ratios.begin(), ratios.end());
    return ratios;
}

// Starts with the conversion, which needs no command-line program, then times check, rename and
// dry run as processes of their own. The set must have its old names on entry and has them again
// on return, provided each Restore succeeds.
CliFigures MeasureCommandLine(const NsfSet& set, Bench& bench, const std::string& base,
                              const std::string& config, int runs)
{
    CliFigures f;
    const std::string& root = set.root();
    const int all = set.count();
    std::fprintf(stderr, "Convert and check...\n");
    // At most 10,000 files are converted and at most five runs made, whatever was asked for: each
    // file costs several syncs.
    f.convertN = std::min(all, 10000);
    f.converted =
        MeasureConvert(set, f.convertN, std::max(1, std::min(runs, 5)), base + "/convert");
    // The reasons that hold when the code below is not compiled in. It clears or replaces them
    // once it has the program to run.
    f.checkSkipped = "chiplore-cli is not built";
    f.cliCalls.skipped = f.bareCalls.skipped = "chiplore-cli is not built";
#ifdef CHIPLORE_CLI
    f.checkSkipped.clear();
    {
        const std::unique_ptr<QMimeData> mime(DropDataFor(set, all));
        const QString added = QStringLiteral("Showing %1 file(s)").arg(all);
        // Ends after the first run in which the check failed; the reason is then in checkSkipped
        // and the report shows it instead of a ratio.
        for (int run = 0; run < runs && f.checkSkipped.empty(); ++run) {
            // Statuses 0 and 1 are both accepted as a finished check; a higher one or a failed
            // start is not. The time is stored either way, which keeps the vectors of the pair
            // equally long.
            auto check = [&] {
                int status = 0;
                const double ms =
                    RunProgram(CHIPLORE_CLI, {"check", "--recursive", root}, config,
                               base + "/check-state", base + "/check-out.txt", status);
                if (ms < 0 || status > 1)
                    f.checkSkipped = "chiplore-cli check failed";
                f.check.program.push_back(ms);
            };
            auto add = [&] {
                // A new window each time, so the check's process is set against an add into an
                // empty list. Opening the window is not in the time.
                ProgramRun program;
                f.check.baseline.push_back(program.Add(*mime));
                bench.Check(program.rows() == all && program.status() == added,
                            "program add for the check");
            };
            if (run % 2 == 0) {
                check();
                add();
            } else {
                add();
                check();
            }
            std::fprintf(stderr, "  run %d/%d: check %.1f / add %.1f ms\n", run + 1, runs,
                         f.check.program.back(), f.check.baseline.back());
        }
    }

    // chiplore-cli over the same files, a fresh process per run: its rename
    // against the bare process that walks, reads, renames and prints, its
    // dry run against the bare process's.
    int cliTaken = 0;
    // As in Measure: the files that keep their names because the new one is in use.
    for (const BenchFile& file : set.files())
        cliTaken += file.nameTaken ? 1 : 0;
    std::fprintf(stderr, "chiplore-cli...\n");
    const std::string state = base + "/state";
    const std::string cliOut = base + "/cli-out.txt";
    // Puts the old names back and then settles, reads and settles again, the same care as
    // Bench::Rewarm, so the next process meets files with no access time left to write.
    auto putBack = [&](const char* who) {
        if (set.Restore(all) != all - cliTaken)
            bench.failures.push_back(std::string(who) + ": files at their new names");
        set.Settle();
        BaselineRead(set, all);
        set.Settle();
    };
    for (int run = 0; run < runs; ++run) {
        // Each run begins with an empty state folder, so a journal does not grow from run to run
        // and slow the later ones.
        std::filesystem::remove_all(state);
        std::filesystem::create_directories(state);
        int status = 0;
        // Runs the real program once, keeps its wall and processor time, and counts its "renamed"
        // lines. The exit status must be 1 and the count that of the files not taken; anything
        // else is a failure.
        auto cli = [&] {
            const double ms = RunProgram(CHIPLORE_CLI, {"rename", "--recursive", root}, config,
                                         state, cliOut, status);
            f.rename.program.push_back(ms);
            f.cliCpu.push_back(g_childCpu);
            const int renamed = CountLines(cliOut, "renamed");
            if (ms < 0 || status != 1 || renamed != all - cliTaken)
                bench.failures.push_back("chiplore-cli rename: status " + std::to_string(status)
                                         + ", " + std::to_string(renamed) + " renamed of "
                                         + std::to_string(all - cliTaken));
            putBack("chiplore-cli rename");
        };
        // The same folder, output file and tests as for the program, so the two processes are held
        // to the same result.
        auto bare = [&] {
            const double ms =
                RunProgram(CHIPLORE_BENCH_BARE, {root}, config, state, cliOut, status);
            f.rename.baseline.push_back(ms);
            f.bareCpu.push_back(g_childCpu);
            const int renamed = CountLines(cliOut, "renamed");
            if (ms < 0 || status != 1 || renamed != all - cliTaken)
                bench.failures.push_back("bare rename process: status " + std::to_string(status)
                                         + ", " + std::to_string(renamed) + " renamed of "
                                         + std::to_string(all - cliTaken));
            putBack("bare rename process");
        };
        if (run % 2 == 0) {
            cli();
            bare();
        } else {
            bare();
            cli();
        }
        // A dry run changes no names, so no putBack follows. Its lines start with "rename", and
        // there must be one for each file that could be renamed.
        auto dry = [&] {
            const double ms = RunProgram(CHIPLORE_CLI, {"rename", "--dry-run", "--recursive", root},
                                         config, state, cliOut, status);
            f.dryRun.program.push_back(ms);
            if (ms < 0 || status != 1 || CountLines(cliOut, "rename") != all - cliTaken)
                bench.failures.push_back("chiplore-cli dry run");
        };
        // Two baselines: the bare process, which has the cost of starting a process like the
        // program, and the read inside this one, which does not have it.
        auto read = [&] {
            const double ms =
                RunProgram(CHIPLORE_BENCH_BARE, {"--dry-run", root}, config, state, cliOut, status);
            f.dryRun.baseline.push_back(ms);
            if (ms < 0 || status != 1 || CountLines(cliOut, "rename") != all - cliTaken)
                bench.failures.push_back("bare dry-run process");
            const long long at = MonotonicNs();
            const BaselineResult r = BaselineRead(set, all);
            f.dryRunInProcess.push_back(MsSince(at));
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
                     runs, f.rename.program.back(), f.rename.baseline.back(),
                     f.dryRun.program.back(), f.dryRun.baseline.back());
    }
    // One more run of each under strace -c -f: the system calls they make
    // (not timed; strace slows every call down).
    const std::string strace = StraceProgram();
    // A missing strace leaves a reason in both counts and is no failure of the run.
    if (strace.empty()) {
        f.cliCalls.skipped = f.bareCalls.skipped = "strace is not installed";
    } else {
        std::fprintf(stderr, "  system calls...\n");
        // Runs a command under strace in a fresh state folder and returns what its summary says.
        auto count = [&](const std::vector<std::string>& command, const char* who) {
            const std::string summary = base + "/strace.txt";
            // -f follows threads and children, -c counts in place of listing, -o sends the summary
            // to a file away from the program's output, and "--" ends strace's own options so that
            // the command's are left to the command.
            std::vector<std::string> args = {"-f", "-c", "-q", "-o", summary, "--"};
            args.insert(args.end(), command.begin(), command.end());
            std::filesystem::remove_all(state);
            std::filesystem::create_directories(state);
            int status = 0;
            RunProgram(strace, args, config, state, cliOut, status);
            // The traced command really renames the files, so they are put back before the other
            // one is counted.
            putBack(who);
            return ParseStraceSummary(summary);
        };
        f.cliCalls = count({CHIPLORE_CLI, "rename", "--recursive", root}, "chiplore-cli rename");
        f.bareCalls = count({CHIPLORE_BENCH_BARE, root}, "bare rename process");
    }
#else
    (void)config;
    (void)bench;
#endif
    return f;
}

// The pairs' lowest and middle ratios, for a row's baseline column.
std::string PairsText(const Times& times)
{
    // Ratios of 1.02, 1.05 and 1.10 give " (pairs min/median 1.02/1.05 x)"; no pairs give nothing,
    // so the text can be added to a row's name as it is.
    const std::vector<double> ratios = PairRatios(times);
    if (ratios.empty())
        return std::string();
    return " (pairs min/median " + Format("%.2f", ratios.front()) + "/"
           + Format("%.2f", Median(ratios)) + " x)";
}

void AddCommandLineRows(Report& report, const CliFigures& f, int n)
{
    if (!f.rename.program.empty()) {
        report.AddRatio("chiplore-cli rename, whole process (against a bare process that walks, "
                        "reads, journals, renames and prints)"
                            + PairsText(f.rename),
                        n, Median(f.rename.program), Median(f.rename.baseline), 1.1);
        report.AddRatio("chiplore-cli rename --dry-run, whole process (against the bare process's "
                        "dry run)"
                            + PairsText(f.dryRun),
                        n, Median(f.dryRun.program), Median(f.dryRun.baseline), 1.1);
        // The in-process read is shown without a limit, since the program's time includes starting
        // a process and this baseline's does not.
        const double p = Median(f.dryRun.program);
        const double b = Median(f.dryRunInProcess);
        report.AddInformative("chiplore-cli rename --dry-run against the bare read in one process",
                              n, Format("%.1f ms", p), Format("%.1f ms", b),
                              Format("%.2f", b > 0 ? p / b : 0));
    } else {
        report.AddSkipped("chiplore-cli rename, whole process", "<= 1.10 x",
                          "chiplore-cli is not built");
    }
}

void AddConvertAndCheckRows(Report& report, const CliFigures& f, int n)
{
    const std::string convertFigure =
        "convert to NSFe (against a bare loop writing the same bytes, O_EXCL and fsync)";
    if (f.converted.skipped.empty()) {
        // ConvertTimes has its own vectors; they are put into a Times so that PairsText can take
        // them.
        Times pairs{f.converted.program, f.converted.baseline};
        report.AddRatio(convertFigure + PairsText(pairs), f.convertN, Median(f.converted.program),
                        Median(f.converted.baseline), 1.3);
        const double p = Median(f.converted.program);
        // The loop with the same promise about crashes is shown beside the judged one. It tells
        // how much of the ratio above is the price of that promise.
        const double b = Median(f.converted.wholeOrAbsent);
        report.AddInformative("convert to NSFe against a bare loop that gives each file the "
                              "program's whole-or-absent: written under a name of its own, "
                              "synced, renamed without replacing, the folder synced",
                              f.convertN, Format("%.1f ms", p), Format("%.1f ms", b),
                              Format("%.2f", b > 0 ? p / b : 0));
    } else {
        report.AddSkipped(convertFigure, "<= 1.30 x", f.converted.skipped);
    }
    const std::string checkFigure =
        "chiplore-cli check --recursive, whole process (against adding the files to the list, "
        "in turn with it)";
    if (f.checkSkipped.empty() && !f.check.program.empty())
        report.AddRatio(checkFigure + PairsText(f.check), n, Median(f.check.program),
                        Median(f.check.baseline), 1.2);
    else
        report.AddSkipped(checkFigure, "<= 1.20 x", f.checkSkipped);
}

// The command line's rows alone, over --files N generated files.
int CliRun(int argc, char** argv, const Options& options)
{
    // A full QApplication, because the check is set against an add in a real main window.
    QApplication app(argc, argv);
    SetUpApplication();
    const std::string parent = options.work.empty() ? "/tmp" : options.work;
    const std::string base = parent + "/bench-cli-" + std::to_string(::getpid());
    const std::string config = base + "/config";
    // Makes base along with config, so the files and the output files below it have a folder to go
    // to.
    std::filesystem::create_directories(config);
    UseSettingsIn(QString::fromStdString(config));
    const NsfSet set(base + "/nsf", options.files);
    if (!set.Write()) {
        std::filesystem::remove_all(base);
        return 1;
    }
    // Settled and read once, as in MainRun, so both modes give figures from warm files.
    set.Settle();
    BaselineRead(set, set.count());
    Bench bench(set);
    const CliFigures figures = MeasureCommandLine(set, bench, base, config, options.runs);
    set.Remove();
    std::filesystem::remove_all(base);
    Report report;
    AddCommandLineRows(report, figures, options.files);
    AddConvertAndCheckRows(report, figures, options.files);
    std::fputs(report.Table().c_str(), stdout);
    // The status tells whether the work was done right. A ratio above its limit shows in the table
    // and does not change it.
    return bench.failures.empty() ? 0 : 1;
}

// The conversion's rows alone, over --files N generated files (10,000 at most).
int ConvertRun(int argc, char** argv, const Options& options)
{
    // No window is opened in this mode, so the application without a GUI is enough.
    QCoreApplication app(argc, argv);
    const std::string parent = options.work.empty() ? "/tmp" : options.work;
    const std::string base = parent + "/bench-convert-" + std::to_string(::getpid());
    const NsfSet set(base + "/nsf", options.files);
    if (!set.Write()) {
        std::filesystem::remove_all(base);
        return 1;
    }
    set.Settle();
    CliFigures f;
    f.convertN = std::min(set.count(), 10000);
    f.converted = MeasureConvert(set, f.convertN, options.runs, base + "/convert");
    // Gives the check's row its reason, since this mode writes both rows through the shared
    // function.
    f.checkSkipped = "not asked for (--convert-only)";
    set.Remove();
    std::filesystem::remove_all(base);
    Report report;
    AddConvertAndCheckRows(report, f, options.files);
    std::fputs(report.Table().c_str(), stdout);
    return f.converted.skipped.empty() ? 0 : 1;
}

// The whole benchmark: it writes one set, takes all measurements that share it, removes it, then
// makes the million and cold sets in turn, and writes the report at the end. Nothing else should
// run beside the timed parts, so they follow one another.
int MainRun(int argc, char** argv, const Options& options)
{
    QApplication app(argc, argv);
    SetUpApplication();

    const std::string benchDir = QCoreApplication::applicationDirPath().toStdString();
    const std::string parent = options.work.empty() ? benchDir : options.work;
    // Before the new files are written, so that space left in use by a stopped run is free again.
    RemoveStaleFolders(parent);
    // The process number keeps two benchmarks apart and lets a later one see whether this one
    // still runs.
    const std::string base = parent + "/bench-files-" + std::to_string(::getpid());
    const std::string root = base + "/nsf";
    const std::string config = base + "/config";
    std::filesystem::create_directories(config);
    UseSettingsIn(QString::fromStdString(config));
    // Beside the build folder unless --report names a file, so it stays after base is removed.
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
    // A short mode: the three pairs alone, printed as lines. It leaves before the report is made
    // and removes its files first.
    if (options.windowOnly) {
        const SizeResult r = bench.Measure(options.files, options.runs, false);
        auto pairs = [](const char* name, const Times& t) {
            std::vector<double> ratios;
            // Divided run by run. The lowest of these shows what the program can do on a machine
            // where other work disturbs some runs.
            for (std::size_t i = 0; i < t.program.size() && i < t.baseline.size(); ++i)
                ratios.push_back(t.program[i] / t.baseline[i]);
            std::printf("%s: program %.1f ms, baseline %.1f ms (medians), ratio min %.2f median "
                        "%.2f\n",
                        name, Median(t.program), Median(t.baseline),
                        ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()),
                        Median(ratios));
        };
        pairs("add", r.add);
        pairs("refresh", r.refresh);
        pairs("rename in the window", r.rename);
        std::filesystem::remove_all(base);
        return bench.failures.empty() ? 0 : 1;
    }
    // The second short mode. Its output lists each run's longest wait, where the full report gives
    // the largest alone.
    if (options.stallsOnly) {
        const StallResult stalls = bench.MeasureStalls(options.files, options.runs);
        for (auto [name, values] :
             {std::pair<const char*, const std::vector<double>*>{"add (a drop)", &stalls.add},
              {"rename", &stalls.rename},
              {"undo", &stalls.undo},
              {"Save changes of one text staged on every row", &stalls.save}}) {
            std::printf("longest wait of the window's event loop: %s, N=%d:", name, options.files);
            for (double ms : *values)
                std::printf(" %.1f", ms);
            std::printf(" ms\n");
        }
        std::filesystem::remove_all(base);
        return bench.failures.empty() ? 0 : 1;
    }
    // For 100,000 files the sizes are 1,000, 10,000 and 100,000. The comparison is strict, so for
    // --files 10000 they are 1,000 and 10,000, with the full size once.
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
        // The add without reading ahead is asked for at the full size alone.
        results.push_back(bench.Measure(n, runs, n == options.files));
    }
    // The full size was pushed last, so it is at the back. This is a reference into results, which
    // must not grow from here on.
    const SizeResult& full = results.back();
    std::fprintf(stderr, "Stalls...\n");
    const StallResult stalls = bench.MeasureStalls(options.files, std::min(options.runs, 3));

    std::fprintf(stderr, "Naming formats...\n");
    const NameFormatResult formats = bench.MeasureNameFormats(options.files, options.runs);

    std::fprintf(stderr, "Start...\n");
    // One start of the main window first, untimed, for the size every
    // bare window then takes.
    QSize mainSize;
    {
        // The window chooses its size at its first start with these settings. Should the probe
        // fail, mainSize stays invalid and the bare windows fall back to the size in StartProbe.
        std::string output;
        if (RunSelf({"--start-probe", "main", "--config", config}, output, true)) {
            auto m = ParsePairs(output);
            mainSize = QSize(int(m["width"]), int(m["height"]));
        }
    }
    // The stock window is the goal's baseline; the others are for
    // comparison: the same shape with the program's own icons and list view,
    // a window with nothing in it, one with a line of text.
    const char* const kinds[5] = {"main", "stock", "same", "bare", "text"};
    std::vector<double> startTimes[5];
    // A start takes tens of milliseconds, so many are cheap and steady the
    // median on a busy machine.
    const int startRuns = std::max(options.runs, 11);
    for (int run = 0; run < startRuns; ++run) {
        for (int side = 0; side < 5; ++side) {
            // The kinds take turns at going first: run 0 begins with main, run 1 with stock. A
            // disturbance that comes in a fixed rhythm then does not fall on one kind.
            const int kind = (run + side) % 5;
            std::vector<std::string> args = {"--start-probe", kinds[kind], "--config", config};
            // The main window is left to take its own size; the others are given it, since a
            // larger window takes longer to paint.
            if (mainSize.isValid() && kind != 0) {
                args.insert(args.end(), {"--size", std::to_string(mainSize.width()),
                                         std::to_string(mainSize.height())});
            }
            std::string output;
            if (!RunSelf(args, output, true)) {
                // A failed start is noted and leaves that kind one value short. The medians do not
                // need equal counts.
                bench.failures.push_back(std::string("start probe ") + kinds[kind]);
                continue;
            }
            startTimes[kind].push_back(ParsePairs(output)["frame_ms"]);
        }
    }

    std::fprintf(stderr, "Play and export...\n");
    // The four measurements that follow make files of their own under base, with sizes fixed here
    // and not by --files.
    const PlayFigures play = MeasurePlay(options.runs, base + "/play");

    std::fprintf(stderr, "Track lengths...\n");
    const LengthFigures lengths = MeasureLengths(base, 5000);

    std::fprintf(stderr, "Saves...\n");
    const SaveFigures saves = MeasureSaves(base, 10000, std::min(options.runs, 5));

    std::fprintf(stderr, "The tagger's list...\n");
    const TagListFigures tagList = MeasureTagList(base, 1000000, 10000);

    std::fprintf(stderr, "Memory...\n");
    // Taken while the set is still on the disk with its old names, because the probe builds the
    // same paths and drops them.
    const MemoryFigures memory = MeasureMemory(root, options.files, set.folders(), config);
    if (memory.peakPerFile < 0)
        bench.failures.push_back("memory probe");
    // The first 10,000 files of the set are the set of 10,000.
    MemoryFigures memorySmall;
    if (options.files > 10000) {
        memorySmall = MeasureMemory(root, 10000, set.folders(), config);
        if (memorySmall.peakPerFile < 0)
            bench.failures.push_back("memory probe (N=10,000)");
    }

    const CliFigures cli = MeasureCommandLine(set, bench, base, config, options.runs);

    std::fprintf(stderr, "Removing the files...\n");
    // The first set goes before the million is written, so that both do not need room at once.
    set.Remove();
    std::filesystem::remove_all(base);

    MillionResult million;
    if (options.million) {
        // The settings folder went with base, but UseSettingsIn still points there and the memory
        // probe is given it too, so it is made again.
        std::filesystem::create_directories(config);
        // Two runs at least, so that each side goes first once, and three at most, since a run
        // over a million files is long.
        million = MeasureMillion(parent, config, std::max(2, std::min(options.runs, 3)), bench);
        std::filesystem::remove_all(base);
    } else {
        million.skipped = "not asked for (--no-million)";
    }
    ColdResult cold;
    // Three to five runs, each with three mounts.
    if (options.cold)
        cold = MeasureCold(parent, std::max(3, std::min(options.runs, 5)), bench);
    else
        cold.skipped = "not asked for (--no-cold)";

    // ------------------------------------------------------------ report
    Report report;
    const long long n = options.files;
    // Every baseline reads relative to each folder's descriptor, opens
    // without a stat before, and reads on the program's threads where the
    // program uses threads.
    const std::string threads = std::to_string(ProgramReadThreads());
    // One judged row for each size, the smaller ones included; the other operations are judged at
    // the full size.
    for (const SizeResult& r : results)
        report.AddRatio("add (against the bare read on " + threads + " threads, as the program's)",
                        r.n, Median(r.add.program), Median(r.add.baseline), 1.3);
    if (million.skipped.empty())
        report.AddRatio("add (against the bare read on " + threads + " threads, as the program's)",
                        million.n, Median(million.add.program), Median(million.add.baseline), 1.3);
    report.AddInformative("add against the earlier baseline: one thread, a stat and a full path "
                          "before each open",
                          n, Format("%.1f ms", Median(full.add.program)),
                          Format("%.1f ms", Median(full.addOneThread)),
                          Format("%.2f", Median(full.add.program) / Median(full.addOneThread)));
    report.AddRatio("refresh (against the bare read on " + threads + " threads)", n,
                    Median(full.refresh.program), Median(full.refresh.baseline), 1.15);
    report.AddRatio("rename in the window (against a rename relative to each folder, journalled)",
                    n, Median(full.rename.program), Median(full.rename.baseline), 1.2);
    report.AddInformative("rename against the earlier baseline by full paths", n,
                          Format("%.1f ms", Median(full.rename.program)),
                          Format("%.1f ms", Median(full.renameByPaths)),
                          Format("%.2f", Median(full.rename.program) / Median(full.renameByPaths)));
    AddNameFormatRows(report, formats, n);
    for (auto [name, values] :
         {std::pair<const char*, const std::vector<double>*>{"add (a drop)", &stalls.add},
          {"rename", &stalls.rename},
          {"undo", &stalls.undo},
          {"Save changes of one text staged on every row", &stalls.save}}) {
        // The largest wait of the runs and not their median: one freeze of more than 50 ms is felt
        // even if the other runs had none. No values give -1.
        report.AddLimit(std::string("longest wait of the window's event loop: ") + name, n,
                        values->empty() ? -1 : *std::max_element(values->begin(), values->end()),
                        "ms", 50);
    }
    AddCommandLineRows(report, cli, n);
    report.AddRatio("start, to the first frame (against a window of the same shape from stock "
                    "Qt widgets)",
                    0, Median(startTimes[0]), Median(startTimes[1]), 1.1);
    const char* const startAgainst[3] = {
        "start against a bare QMainWindow with the program's own toolbar icons and list view",
        "start against a bare QMainWindow with nothing in it",
        "start against a bare QMainWindow with one line of text"};
    // The texts start at the third kind, so kind 2 takes startAgainst[0] and kind 4 takes
    // startAgainst[2].
    for (int kind = 2; kind < 5; ++kind)
        report.AddInformative(startAgainst[kind - 2], 0, Format("%.1f ms", Median(startTimes[0])),
                              Format("%.1f ms", Median(startTimes[kind])),
                              Format("%.2f", Median(startTimes[0]) / Median(startTimes[kind])));
    // Here the program stands on both sides: the add in turn is the first column, the add that
    // reads ahead the second, and a ratio above 1 says that reading ahead pays.
    if (!full.addInTurn.program.empty()) {
        const double inTurn = Median(full.addInTurn.program);
        const double pooled = Median(full.add.program);
        report.AddInformative("add with each header read in turn (warm files; the add above "
                              "reads ahead on the pool)",
                              n, Format("%.1f ms", inTurn), Format("%.1f ms", pooled),
                              Format("%.2f", pooled > 0 ? inTurn / pooled : 0));
    }
    if (cold.skipped.empty()) {
        report.AddRatio("add on a cold cache (against the bare read on " + threads + " threads)",
                        cold.n, Median(cold.add.program), Median(cold.add.baseline), 1.3);
        report.AddInformative("add on a cold cache against the bare read one file after another",
                              cold.n, Format("%.1f ms", Median(cold.add.program)),
                              Format("%.1f ms", Median(cold.oneThread)),
                              Format("%.2f", Median(cold.add.program) / Median(cold.oneThread)));
    } else {
        report.AddSkipped("add on a cold cache", "<= 1.30 x", cold.skipped);
    }
    const long long m = million.n;
    if (million.skipped.empty()) {
        report.AddLimit("replanning after one removal", m, Median(million.removeReplan), "ms", 20);
        // The whole add of one file is held to the limit, not its plan alone, so reading the file
        // and one turn of the event loop must fit in the 20 ms as well.
        report.AddLimit("replanning after one add (the whole add of one file)", m,
                        Median(million.addOneWhole), "ms", 20);
        report.AddLimit("replanning after a refresh", m, Median(million.refreshReplan), "ms", 20);
        report.AddInformative("one removal, the whole Delete", m,
                              Format("%.1f ms", Median(million.removeWhole)), "-", "-");
        report.AddLimit("memory per listed file", m, million.memory.peakPerFile, "B", 400);
        // The program's growth in time per file from the full N to the
        // million, over the baseline's own growth between the same sizes.
        for (auto [name, times] : {std::pair<const char*, const Times*>{"add", &million.add},
                                   {"refresh", &million.refresh}}) {
            // Picks the full-size times of the same operation, so that an add is compared with an
            // add.
            const Times& atFull = std::string(name) == "add" ? full.add : full.refresh;
            // The time per file at a million over that at the full size. If the program goes from
            // 2.0 to 2.2 us a file and the baseline from 1.00 to 1.05, the growths are 1.10 and
            // 1.05 and the row shows 1.05.
            const double programGrowth =
                (Median(times->program) / m) / (Median(atFull.program) / full.n);
            const double baselineGrowth =
                (Median(times->baseline) / m) / (Median(atFull.baseline) / full.n);
            report.AddLimit(std::string("growth: ") + name + " time per file from "
                                + WithSeparators(full.n) + " to " + WithSeparators(m)
                                + ", over the baseline's own growth",
                            m, baselineGrowth > 0 ? programGrowth / baselineGrowth : -1, "x", 1.1);
        }
    } else {
        for (const char* figure : {"replanning after one removal, refresh or add"})
            report.AddSkipped(std::string(figure) + " at 1,000,000 rows", "<= 20 ms",
                              million.skipped);
        report.AddSkipped("memory per listed file at 1,000,000", "<= 400 B", million.skipped);
        report.AddSkipped("growth to 1,000,000", "<= 1.1 x", million.skipped);
    }
    report.AddLimit("memory per listed file", n, memory.peakPerFile, "B", 400);
    // Absent when the set has no more than 10,000 files, since the second probe was then not run.
    if (memorySmall.peakPerFile >= 0)
        report.AddLimit("memory per listed file", 10000, memorySmall.peakPerFile, "B", 400);
    AddConvertAndCheckRows(report, cli, options.files);
    AddPlayRows(report, play);

    AddLengthRows(report, lengths);
    AddSaveRows(report, saves);
    AddTagListRows(report, tagList);

    std::string table;
    table += "Chiplore benchmark: " + WithSeparators(options.files) + " NSF files in "
             + std::to_string(NsfSet::DefaultFolders) + " folders on " + FileSystemName(parent)
             + ", " + std::to_string(cores) + " cores, median of " + std::to_string(options.runs)
             + " runs (at least 11 for the start, 5 for N up to 10,000).\n\n";
    table += report.Table();

    // A table of growth needs two sizes at least; with --no-scaling there is one, and this part is
    // left out.
    if (results.size() > 1) {
        table += "\nTime per file, microseconds (program / baseline):\n\n";
        const bool withMillion = million.skipped.empty();
        std::vector<std::string> header = {"operation"};
        std::vector<std::string> rule = {"---"};
        for (const SizeResult& r : results) {
            header.push_back(WithSeparators(r.n));
            rule.push_back("---:");
        }
        if (withMillion) {
            header.push_back(WithSeparators(million.n));
            rule.push_back("---:");
        }
        header.push_back("rise");
        rule.push_back("---:");
        // Makes one row of a Markdown table. Header, rule and rows must have the same number of
        // cells, so a column added to one belongs in the others.
        auto line = [](const std::vector<std::string>& cells) {
            std::string row = "|";
            for (const std::string& cell : cells)
                row += " " + cell + " |";
            return row + "\n";
        };
        table += line(header) + line(rule);
        // times is a pointer to a member of SizeResult and picks add, refresh or rename from each
        // size. atMillion is null for the rename, which was not measured there; its cell gets a
        // "-".
        auto scaleRow = [&](const char* name, Times SizeResult::*times, const Times* atMillion) {
            std::vector<std::string> cells = {name};
            // The program's ms per file at the smallest size, to which the other sizes are
            // compared in the last column.
            const double first = Median((results.front().*times).program) / results.front().n;
            double worst = 0;
            auto cell = [&](const Times& t, int count) {
                // ms to microseconds per file: 1,200 ms over 100,000 files are 12.00.
                const double p = Median(t.program) / count * 1000;
                const double b = Median(t.baseline) / count * 1000;
                cells.push_back(Format("%.2f", p) + " / " + Format("%.2f", b));
                // p goes back to ms before the division. With 0.010 ms at the smallest size, 12 us
                // give 1.20. The smallest size is compared with itself too, so the result is not
                // below 1.
                worst = std::max(worst, p / 1000 / first);
            };
            for (const SizeResult& r : results)
                cell(r.*times, r.n);
            if (withMillion)
                atMillion ? cell(*atMillion, million.n) : cells.push_back("-");
            cells.push_back(Format("%.2f", worst));
            table += line(cells);
        };
        scaleRow("add", &SizeResult::add, &million.add);
        scaleRow("refresh", &SizeResult::refresh, &million.refresh);
        scaleRow("rename", &SizeResult::rename, nullptr);
        table +=
            "\nrise: the program's largest time per file at a larger N over its time per file at "
            + WithSeparators(results.front().n)
            + " (informative: fixed costs dominate the smallest N; growth is judged above, from "
            + WithSeparators(options.files) + " to 1,000,000, against the baseline's own).\n";
    }
    table +=
        "\nPlan: the whole list planned once (each folder listed once, every row given its state), "
        "called on its own: ";
    // The address tells the first entry, which goes without a comma before it.
    for (const SizeResult& r : results)
        table += (&r == &results.front() ? "" : ", ") + WithSeparators(r.n) + " rows "
                 + Format("%.1f ms", Median(r.plan));
    table += ".\n";
    {
        // Where a rename's time goes: processor time in user space and in
        // the kernel per file, medians of the runs, and the system calls of
        // the command line.
        auto perFile = [](const std::vector<CpuTime>& runs, long long files) {
            // User and kernel time get a median each, so the two may come from different runs. A
            // user median of 450 ms over 100,000 files gives 4.5 us a file.
            std::vector<double> user, system;
            for (const CpuTime& t : runs) {
                user.push_back(t.userMs);
                system.push_back(t.systemMs);
            }
            return Format("%.1f", Median(user) * 1000.0 / double(files)) + " + "
                   + Format("%.1f", Median(system) * 1000.0 / double(files));
        };
        table += "\nWhere a rename's time goes, processor time per file in microseconds, user + "
                 "kernel: the window's batch "
                 + perFile(full.renameCpu, full.n) + " (all its threads), the bare loop "
                 + perFile(full.renameBaseCpu, full.n);
        if (!cli.cliCpu.empty())
            table += "; chiplore-cli rename " + perFile(cli.cliCpu, n) + ", the bare process "
                     + perFile(cli.bareCpu, n)
                     + ". System calls (strace -c -f, one run each): " + "chiplore-cli rename "
                     + PerFile(cli.cliCalls, n) + "; the bare process " + PerFile(cli.bareCalls, n);
        table += ".\n";
    }
    table += "\nStart: from the spawn of the process to the end of its first painted frame; "
             "each bare window is given the main window's size at its first start.\n";
    // The peak itself is judged in the table; this text adds the size that stays resident, and
    // says when both are the same because the kernel did not restart the peak.
    table += "\nMemory: peak resident size after the drop minus that of the empty window, per "
             "file; resident size after the drop: "
             + Format("%.0f B", memory.residentPerFile) + " per file at "
             + WithSeparators(options.files)
             + (million.skipped.empty() ? ", " + Format("%.0f B", million.memory.residentPerFile)
                                              + " at " + WithSeparators(million.n)
                                        : std::string())
             + "."
             + (memory.peakReset ? ""
                                 : " (This kernel cannot start the peak again: both figures are "
                                   "the resident size.)")
             + "\n";
    if (million.skipped.empty())
        table += "\nA million files: on " + million.where + ", in " + WithSeparators(MillionFolders)
                 + " folders"
                 + "; replanning is the time from the operation's last change of rows to the end "
                   "of the plan made after it; the add of one file is timed whole (its one read, "
                   "its event-loop turn and its plan).\n";
    if (cold.skipped.empty())
        table += "\nCold cache: " + WithSeparators(cold.n)
                 + " files on an ext4 image on a loop device with direct I/O, mounted (noatime) "
                   "before each figure and unmounted after it.\n";
    table += "\nPlay: from the Space key on a listed row (the main window, offscreen, on a "
             "PulseAudio server of the benchmark's own with a null sink) to the moment the "
             "first of the track's samples is handed to Qt Multimedia's sink, which the "
             "player feeds silence until then; median of the plays after the first";
    // The first play is named apart, as it includes the connection to the sound server and would
    // pull the median up.
    if (play.firstPlayMs >= 0)
        table += Format(" (the first, which also connects to the sound server: %.1f ms)",
                        play.firstPlayMs);
    table += ". Export: chiplore-cli export of 2:30 and an 8 s fade, the command line and "
             "its player pinned to one core, wall time of the whole process; against the least "
             "libgme program, 5:00 and an 8 s fade, the two run in turn on one core, at least "
             "five pairs.";
    if (!play.playSkipped.empty())
        table += " Play not measured: " + play.playSkipped + ".";
    if (!play.exportSkipped.empty())
        table += " Export not measured: " + play.exportSkipped + ".";
    table += "\n";
    table += LengthMisses(lengths);
    // The failures are in the report as well as on the error output, so a table kept on its own
    // still shows that a figure cannot be relied on.
    for (const std::string& failure : bench.failures)
        table += "\nCHECK FAILED: " + failure + "\n";

    // The same text goes to standard output and to the file; progress went to the error output, so
    // the table can be redirected by itself.
    std::fputs(table.c_str(), stdout);
    std::ofstream out(reportPath);
    out << table;
    std::error_code ignored;
    std::fprintf(stderr, "\nReport written to %s\n",
                 std::filesystem::weakly_canonical(reportPath, ignored).c_str());
    // Status 1 stands for failed checks. A figure beyond its limit is marked by the report and
    // does not change the status.
    return bench.failures.empty() ? 0 : 1;
}

void AddLengthRows(Report& report, const LengthFigures& lengths)
{
    // The share in percent must be 100, so one wrong track fails the row. With no tracks it is 0
    // rather than a division by zero.
    report.AddAtLeast("track lengths found to the play call, of a set with known answers (%)",
                      lengths.tracks, lengths.tracks ? 100.0 * lengths.exact / lengths.tracks : 0,
                      " %", 100);
    for (const auto& [figure, seconds] :
         {std::pair<const char*, double>{"length finder, one core, a tune that never repeats "
                                         "(x real time over a 10-minute horizon)",
                                         lengths.countingSeconds},
          {"length finder, one core, a busy tune (the same)", lengths.busySeconds},
          {"length finder, one core, a play routine of 8,000 cycles a call (the same)",
           lengths.heavySeconds}}) {
        // The horizon is 600 s of music: a search of 1.2 s is 500 times real time, just at the
        // limit. A time of -1 means that the tune did not load.
        if (seconds > 0)
            report.AddAtLeast(figure, 0, 600.0 / seconds, "x", 500);
        else
            report.AddSkipped(figure, ">= 500 x", "not measured");
    }
    if (lengths.folderSeconds > 0)
        report.AddInformative("track lengths of a folder (files a second, every core: "
                                  + std::to_string(lengths.threads) + ")",
                              lengths.folderFiles, Format("%.1f s", lengths.folderSeconds),
                              WithSeparators(lengths.folderTracks) + " tracks",
                              Format("%.0f files/s", lengths.folderFiles / lengths.folderSeconds));
    else
        report.AddSkipped("track lengths of a folder", "(informative)",
                          lengths.skipped.empty() ? "not measured" : lengths.skipped);
    // Both sizes are needed, since the judged figure is their difference, from KiB to MiB. It
    // leaves out what the helper takes just to start.
    if (lengths.helperPeakKb > 0 && lengths.helperBaseKb > 0) {
        report.AddLimit("length helper's memory for one 10-minute track (peak resident size "
                        "over that of a 1-second one)",
                        0, double(lengths.helperPeakKb - lengths.helperBaseKb) / 1024.0, " MiB", 4);
        report.AddInformative("length helper's peak resident size, one 10-minute track", 0,
                              Format("%.1f MiB", double(lengths.helperPeakKb) / 1024.0),
                              Format("%.1f MiB", double(lengths.helperBaseKb) / 1024.0), "-");
    } else {
        report.AddSkipped("length helper's memory for one track", "<= 4 MiB", "not measured");
    }
    if (lengths.checked > 0)
        report.AddInformative("the set's findings checked on the rendered sound: borne out / "
                              "not / cannot tell (no end; a chip the emulator leaves silent or an "
                              "NSFe play rate it ignores)",
                              lengths.checked,
                              std::to_string(lengths.confirmed) + " / "
                                  + std::to_string(lengths.contradicted) + " / "
                                  + std::to_string(lengths.cannotTell),
                              "", "");
    if (lengths.checkPairs > 0)
        report.AddInformative(
            "listening to the set with the check against without (wall time, every core; min / "
            "median of "
                + std::to_string(lengths.checkPairs) + " pairs)",
            lengths.checked, Format("%.2fx", lengths.checkMinRatio),
            Format("%.2fx", lengths.checkMedianRatio), "");
}

std::string LengthMisses(const LengthFigures& lengths)
{
    // Text for below the table: the tunes found wrong, then the findings the rendered sound speaks
    // against. It is empty when there are none, so it can be added without a test.
    std::string table;
    if (!lengths.misses.empty()) {
        table += "\nTrack lengths found wrong (found intro/loop/end in play calls):";
        for (const std::string& miss : lengths.misses)
            table += "\n- " + miss;
        table += "\n";
    }
    if (!lengths.contradictions.empty()) {
        table += "\nFindings the rendered sound does not bear out:";
        for (const std::string& miss : lengths.contradictions)
            table += "\n- " + miss;
        table += "\n";
    }
    return table;
}

// The offscreen platform's notes about what it cannot do say nothing about
// the figures; everything else goes through.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Matches on parts of the text. These messages come from a screen, a runtime folder or a sound
    // server that is absent or made for the benchmark.
    if (message.contains(QLatin1String("propagateSizeHints"))
        || message.contains(QLatin1String("XDG_RUNTIME_DIR"))
        || message.contains(QLatin1String("pa_context_connect")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

// The list's own rows alone (--rows-only): the add and refresh against the
// bare read in paired runs, the longest stall of an add, and the memory of
// the rows, at --files N in --folders F.
int RowsRun(int argc, char** argv, const Options& options, int folders)
{
    // A shorter way to judge a change to the list: the same steps as in Bench::Measure without the
    // rename, so the files need no restoring between runs.
    QApplication app(argc, argv);
    SetUpApplication();
    const std::string parent = options.work.empty() ? "/tmp" : options.work;
    const std::string base = parent + "/bench-rows-" + std::to_string(::getpid());
    const std::string config = base + "/config";
    std::filesystem::create_directories(config);
    UseSettingsIn(QString::fromStdString(config));
    const int n = options.files;
    // The number of folders can be chosen here, as a change of one row replans the rows of its
    // folder.
    const NsfSet set(base + "/nsf", n, folders);
    if (!set.Write()) {
        std::filesystem::remove_all(base);
        return 1;
    }
    set.Settle();
    Bench bench(set);
    const std::unique_ptr<QMimeData> mime(DropDataFor(set, n));
    std::vector<double> add, addBase, refresh, refreshBase, stall, replan;
    for (int run = 0; run < options.runs; ++run) {
        ProgramRun program;
        StallWatch watch;
        // Stall, add and replan come from the same drop, so the three figures of a run belong
        // together.
        auto programAdd = [&] {
            watch.Start();
            add.push_back(program.Add(*mime));
            stall.push_back(watch.StopMs());
            replan.push_back(program.ReplanMs());
            bench.Check(program.rows() == n, "rows: add");
        };
        // into says whether the read counts for the add or the refresh, so each has a bare read of
        // its own next to it.
        auto bare = [&](std::vector<double>& into) {
            const long long start = MonotonicNs();
            const BaselineResult r = FairRead(set, n, ProgramReadThreads());
            into.push_back(MsSince(start));
            bench.Check(r.read == n, "rows: bare read");
        };
        // In both orders the refresh comes after the add that filled this run's list.
        if (run % 2 == 0) {
            programAdd();
            bare(addBase);
            refresh.push_back(program.Refresh());
            bare(refreshBase);
        } else {
            bare(addBase);
            programAdd();
            bare(refreshBase);
            refresh.push_back(program.Refresh());
        }
        std::fprintf(stderr,
                     "  run %d: add %.1f / %.1f (its plan %.1f), refresh %.1f / %.1f ms, "
                     "stall %.1f ms\n",
                     run + 1, add.back(), addBase.back(), replan.back(), refresh.back(),
                     refreshBase.back(), stall.back());
    }
    auto ratios = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> r;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            r.push_back(a[i] / b[i]);
        std::sort(r.begin(), r.end());
        return r;
    };
    // Not empty, since main sets runs to 1 at least; front() below depends on that.
    const std::vector<double> addRatios = ratios(add, addBase);
    const std::vector<double> refreshRatios = ratios(refresh, refreshBase);
    std::printf("N=%d add min/median %.2f/%.2f x, refresh min/median %.2f/%.2f x, "
                "longest stall median %.1f ms\n",
                n, addRatios.front(), Median(addRatios), refreshRatios.front(),
                Median(refreshRatios), Median(stall));
    // The probe's figures: the peak and the resident size over the empty
    // window, and the allocator's bytes in use (large blocks aside).
    std::string output;
    // Runs while the files are still there, with the folders the set really has.
    if (RunSelf({"--memory-probe", "--root", base + "/nsf", "--files", std::to_string(n),
                 "--folders", std::to_string(set.folders()), "--config", config},
                output)) {
        auto m = ParsePairs(output);
        // The first two figures come in KiB and are turned into bytes; the heap's growth is in
        // bytes already.
        std::printf("N=%d memory per file: peak %.0f B, resident %.0f B, heap %.0f B\n", n,
                    (m["hwm_kb"] - m["empty_hwm_kb"]) * 1024 / n,
                    (m["rss_kb"] - m["empty_rss_kb"]) * 1024 / n, m["heap_growth_b"] / n);
    } else {
        bench.failures.push_back("rows: memory probe");
    }
    set.Remove();
    std::filesystem::remove_all(base);
    return bench.failures.empty() ? 0 : 1;
}

int main(int argc, char** argv)
{
    // Set before a QApplication is made, as Qt reads it then. A value from outside is kept, so the
    // benchmark can also be run on a real screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed ahead of the application object, so messages from its start are filtered as well.
    qInstallMessageHandler(QuietMessages);

    Options options;
    std::string probe;
    std::string root;
    std::string config;
    long long t0 = 0;
    bool memoryProbe = false;
    bool lengthsOnly = false;
    bool namesOnly = false;
    bool savesOnly = false;
    bool tagListOnly = false;
    bool playOnly = false;
    bool rowsOnly = false;
    bool cliOnly = false;
    bool convertOnly = false;
    QSize size;
    int folders = NsfSet::DefaultFolders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Gives the argument after the current one and moves i past it. At the end of the line it
        // gives an empty string, which atoi turns into 0 and the counts then raise to 1.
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
        else if (arg == "--no-million")
            options.million = false;
        else if (arg == "--no-cold")
            options.cold = false;
        else if (arg == "--stalls-only")
            options.stallsOnly = true;
        else if (arg == "--window-only")
            options.windowOnly = true;
        else if (arg == "--size") {
            // Takes two arguments, width first, in two statements so that their order is certain.
            size.setWidth(std::atoi(next().c_str()));
            size.setHeight(std::atoi(next().c_str()));
        } else if (arg == "--start-probe")
            probe = next();
        else if (arg == "--t0")
            t0 = std::atoll(next().c_str());
        else if (arg == "--config")
            config = next();
        else if (arg == "--folders")
            folders = std::max(1, std::atoi(next().c_str()));
        else if (arg == "--memory-probe")
            memoryProbe = true;
        else if (arg == "--root")
            root = next();
        else if (arg == "--lengths-only")
            lengthsOnly = true;
        else if (arg == "--names-only")
            namesOnly = true;
        else if (arg == "--saves-only")
            savesOnly = true;
        else if (arg == "--taglist-only")
            tagListOnly = true;
        else if (arg == "--play-only")
            playOnly = true;
        else if (arg == "--cli-only")
            cliOnly = true;
        else if (arg == "--convert-only")
            convertOnly = true;
        else if (arg == "--rows-only")
            rowsOnly = true;
        else {
            // An argument that is not known ends the program before any file is made. The
            // sub-modes for the program's own child processes are not listed.
            std::fprintf(
                stderr,
                "usage: %s [--files N] [--runs R] [--work DIR] [--report FILE] [--no-scaling]"
                " [--no-million] [--no-cold] [--lengths-only] [--play-only] [--saves-only]"
                " [--stalls-only] [--window-only]"
                " [--names-only] [--rows-only] [--cli-only] [--convert-only]\n",
                argv[0]);
            return 2;
        }
    }
    // The start probe goes first and with as little work before it as possible, because its clock
    // has been running since before the spawn. If several modes are given, the first one tested
    // below is run.
    if (!probe.empty())
        return StartProbe(argc, argv, probe, t0, QString::fromStdString(config), size);
    if (tagListOnly) {
        // The tagger's list rows alone.
        QCoreApplication app(argc, argv);
        const std::string work = options.work.empty() ? "/tmp" : options.work;
        // A count equal to the default of Options is taken as not given and becomes 1,000,000 rows
        // here; --files 100000 therefore has the same effect as leaving it out.
        const TagListFigures tags =
            MeasureTagList(work, options.files == Options().files ? 1000000 : options.files, 10000);
        Report report;
        AddTagListRows(report, tags);
        std::fputs(report.Table().c_str(), stdout);
        return tags.skipped.empty() ? 0 : 1;
    }
    if (savesOnly) {
        // The save rows alone.
        QCoreApplication app(argc, argv);
        const std::string work = options.work.empty() ? "/tmp" : options.work;
        // The same rule as for the tagger's list, with 10,000 files in place of the default. All
        // the runs asked for are made, where MainRun stops at five.
        const SaveFigures saves = MeasureSaves(
            work, options.files == Options().files ? 10000 : options.files, options.runs);
        Report report;
        AddSaveRows(report, saves);
        std::fputs(report.Table().c_str(), stdout);
        return saves.skipped.empty() ? 0 : 1;
    }
    if (lengthsOnly) {
        // The length finder's rows alone.
        QCoreApplication app(argc, argv);
        const std::string work = options.work.empty() ? "/tmp" : options.work;
        // 5,000 files in the folder part unless --files gives another count; the known set is the
        // same whatever the count.
        const LengthFigures lengths =
            MeasureLengths(work, options.files == Options().files ? 5000 : options.files);
        Report report;
        AddLengthRows(report, lengths);
        std::fputs((report.Table() + LengthMisses(lengths)).c_str(), stdout);
        // Judged by the answers: one wrong length gives status 1. Slow searches and findings that
        // the sound contradicts do not change it.
        return lengths.misses.empty() ? 0 : 1;
    }
    if (namesOnly) {
        // The naming formats' rows alone.
        QApplication app(argc, argv);
        // The previews belong to a real main window, so this mode needs the full set-up, a
        // settings folder and files, like CliRun.
        SetUpApplication();
        const std::string parent = options.work.empty() ? "/tmp" : options.work;
        const std::string base = parent + "/bench-names-" + std::to_string(::getpid());
        std::filesystem::create_directories(base + "/config");
        UseSettingsIn(QString::fromStdString(base + "/config"));
        const NsfSet set(base + "/nsf", options.files);
        if (!set.Write()) {
            std::filesystem::remove_all(base);
            return 1;
        }
        set.Settle();
        Bench bench(set);
        const NameFormatResult formats = bench.MeasureNameFormats(options.files, options.runs);
        set.Remove();
        std::filesystem::remove_all(base);
        Report report;
        AddNameFormatRows(report, formats, options.files);
        std::fputs(report.Table().c_str(), stdout);
        return bench.failures.empty() ? 0 : 1;
    }
    if (rowsOnly)
        return RowsRun(argc, argv, options, folders);
    if (cliOnly)
        return CliRun(argc, argv, options);
    if (convertOnly)
        return ConvertRun(argc, argv, options);
    if (playOnly) {
        // The player's and the export's rows alone.
        QApplication app(argc, argv);
        // The default is a folder of its own. Just "play" below it is removed at the end, so other
        // things in a folder given with --work stay.
        const std::string work = options.work.empty() ? "/tmp/chiplore-bench-play" : options.work;
        const PlayFigures play = MeasurePlay(options.runs, work + "/play");
        std::filesystem::remove_all(work + "/play");
        Report report;
        AddPlayRows(report, play);
        std::fputs(report.Table().c_str(), stdout);
        return 0;
    }
    // Takes the same --files and --folders as a normal run, but here they describe files that are
    // already under root.
    if (memoryProbe)
        return MemoryProbe(argc, argv, root, options.files, folders,
                           QString::fromStdString(config));
    // Reached when no single part was asked for; --stalls-only and --window-only are sorted out
    // inside it, as they need the same set.
    return MainRun(argc, argv, options);
}
