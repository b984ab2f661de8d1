/*
 * Times the tagger's list over a large set of generated tunes, then a real save of staged edits
 * against the same writes done bare. Both parts work inside one temporary folder, and each fills
 * its own share of a single figures struct. The filter, sort and staging steps share one list and
 * one clock, so the plan of one step is waited for before the next is timed. A setup step that
 * fails returns early with the reason in skipped, and figures not reached keep their -1.
 */
#include "taglist.h"

#include "common/filesystem.h"
#include "filelist/filelist.h"
#include "filelist/rowfilter.h"
#include "filelist/tagsave.h"
#include "nsf/metadata.h"
#include "rename/changeset.h"
#include "saves.h"
#include "settings/appsettings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <utility>
#include <vector>

namespace chiplore::bench {

namespace {

using namespace chiplore::test;

// Reads the clock without stopping it, so one start can give two figures, the second including the
// first.
double Ms(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// MakeRows takes its indexes modulo 14, the number of words here, so the two must change together.
const char* const Words[] = {"Rockman", "Castle", "Quest",  "Dungeon", "Ninja",  "Star", "Dragon",
                             "Metal",   "Force",  "Legend", "Battle",  "Island", "Sky",  "Ocean"};

// count files, each a hard link of one of 1,000 distinct tunes, 1,000 to a
// folder.
QList<QByteArray> MakeRows(const QString& root, int count)
{
    QList<QByteArray> paths;
    paths.reserve(count);
    QList<QByteArray> originals;
    QDir().mkpath(root + "/originals");
    for (int i = 0; i < 1000; ++i) {
        NsfFields fields;
        // The number keeps titles distinct, as the word pairs come round again after 196 tunes.
        // Tune 174 is "Dragon Sky 174" (174 % 14 = 6, 174 / 14 = 12), and so "dragon sky" typed
        // into the filter has titles to find.
        fields.title =
            QByteArray(Words[i % 14]) + ' ' + Words[(i / 14) % 14] + ' ' + QByteArray::number(i);
        fields.artist = QByteArray("Composer ") + QByteArray::number(i % 37);
        fields.copyright = "1990 Moonbit";
        fields.songs = quint8(1 + i % 30);
        originals.append(QFile::encodeName(
            MakeNsfFile(root + "/originals", QStringLiteral("%1.nsf").arg(i), fields)));
    }
    for (int i = 0; i < count; ++i) {
        // Row 2500 goes to folder f2 as t2500.nsf and is a link of original 500.
        const QString folder = root + QStringLiteral("/f%1").arg(i / 1000);
        if (i % 1000 == 0)
            QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder) + "/t" + QByteArray::number(i) + ".nsf";
        // An empty list tells the caller that a link failed, since its size then differs from the
        // rows asked for.
        if (::link(originals[i % 1000].constData(), path.constData()) != 0)
            return {};
        paths.append(path);
    }
    return paths;
}

}  // namespace

TagListFigures MeasureTagList(const std::string& work, int rows, int savedFiles, int saveRuns)
{
    TagListFigures figures;
    figures.rows = rows;
    // Declared before the lists, so it is destroyed, and the folder removed, after them.
    QTemporaryDir dir(QString::fromStdString(work) + "/chiplore-taglist-XXXXXX");
    if (!dir.isValid()) {
        figures.skipped = "no folder to work in";
        return figures;
    }
    const QList<QByteArray> paths = MakeRows(dir.path() + "/list", rows);
    if (paths.size() != rows) {
        figures.skipped = "the files could not be made";
        return figures;
    }
    AppSettings settings;
    settings.Format = QStringLiteral("%A - %T.nsf");
    TestListJobs jobs;
    FileList list(settings, RealFileSystem());
    // As the window's list: plans are made on a thread of their own.
    list.SetPlansOnThread(true);
    jobs.AddPaths(list, paths);
    WaitForPlan(list);
    if (list.Count() != rows) {
        figures.skipped = "the list did not take every file";
        return figures;
    }

    // The filter: the keys made once, then a word typed letter by letter.
    RowFilter filter(list);
    QElapsedTimer clock;
    clock.start();
    filter.Rebuild();
    figures.indexMs = Ms(clock);
    double slowest = 0;
    QString typed;
    for (QChar ch : QStringLiteral("dragon sky")) {
        typed += ch;
        clock.start();
        filter.SetText(typed);
        // Only the worst keystroke counts, as an average would hide one slow letter.
        slowest = std::max(slowest, Ms(clock));
    }
    figures.keystrokeMs = slowest;
    // Cleared outside the timing, so that the next search cannot start from the rows "dragon sky"
    // left.
    filter.SetText(QString());
    clock.start();
    filter.SetText(QStringLiteral("composer 3"));
    figures.freshSearchMs = Ms(clock);

    // Sort by Title, the order computed and applied.
    clock.start();
    list.Reorder(list.SortedOrder(FileList::FirstTagColumn + int(TagColumn::Title), false));
    figures.sortMs = Ms(clock);
    WaitForPlan(list);
    // The clock was not restarted: if the sort takes 40 ms and its plan 300 more, this is 340.
    figures.sortPlanMs = Ms(clock);

    // One edit staged on 100,000 selected rows.
    figures.stagedRows = std::min(rows, 100000);
    std::vector<int> selected(static_cast<std::size_t>(figures.stagedRows));
    for (int i = 0; i < figures.stagedRows; ++i)
        selected[std::size_t(i)] = i;
    clock.start();
    list.StageText(selected, TagField::Artist, QStringLiteral("Staged Artist"));
    figures.stageMs = Ms(clock);
    WaitForPlan(list);
    figures.stagePlanMs = Ms(clock);
    // The edit is dropped and the plan settled here, so that no planning of this list runs on
    // beside the saves.
    list.RevertAllStaged();
    WaitForPlan(list);

    // A save of savedFiles staged files, each a file of its own, recorded in
    // a journal as the window records it, against a bare loop of the same
    // writes and syncs over as many files of the same kind: pairs of runs,
    // the disk synced before each side.
    const QString saves = dir.path() + "/saves";
    QDir().mkpath(saves);
    const QString state = dir.path() + "/state";
    QDir().mkpath(state);
    QFile::setPermissions(state,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStringList files;
    for (int i = 0; i < savedFiles; ++i)
        files.append(MakeNsfFile(saves, QStringLiteral("%1.nsf").arg(i), Titled("Tune")));
    std::vector<std::string> bare;
    for (int i = 0; i < savedFiles; ++i)
        bare.push_back(QFile::encodeName(
                           MakeNsfFile(saves, QStringLiteral("bare %1.nsf").arg(i), Titled("Tune")))
                           .toStdString());
    FileList saved(settings, RealFileSystem());
    DropFiles(jobs, saved, files);
    std::vector<int> all(static_cast<std::size_t>(saved.Count()));
    for (int i = 0; i < saved.Count(); ++i)
        all[std::size_t(i)] = i;
    std::vector<std::pair<double, double>> pairs;  // save, bare loop
    for (int run = 0; run < saveRuns; ++run) {
        // A new text for each run, so that both sides have changed bytes to write.
        const QString artist = QStringLiteral("Saved Artist %1").arg(run);
        saved.StageText(all, TagField::Artist, artist);
        ::sync();
        clock.start();
        {
            // The journal is opened, ended and closed within the timed block, so its cost is part
            // of the save.
            ChangeSet changes(QFile::encodeName(state) + "/renames.journal");
            const StagedSaveOutcome outcome =
                SaveStaged(saved, nullptr, RealFileSystem(), &changes, jobs);
            changes.End();
            figures.savedFiles = outcome.saved;
        }
        const double saveMs = Ms(clock);
        ::sync();
        clock.start();
        if (!BareSaveLoop(bare, artist.toUtf8())) {
            figures.skipped = "the bare loop failed";
            return figures;
        }
        pairs.emplace_back(saveMs, Ms(clock));
        std::fprintf(stderr, "  save %d/%d: %.0f ms, bare loop %.0f ms\n", run + 1, saveRuns,
                     pairs.back().first, pairs.back().second);
    }
    // Sorted by ratio, not by time, so a slow disk that delays both sides of a pair moves it
    // little.
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first / a.second < b.first / b.second; });
    if (!pairs.empty()) {
        // Both times come from the same pair, so their quotient is a ratio really measured. Ratios
        // of 1.3, 1.1 and 1.2 sort to 1.1, 1.2 and 1.3: index 1 gives 1.2, and the front 1.1. An
        // even count takes the upper of the middle two.
        figures.saveMs = pairs[pairs.size() / 2].first;
        figures.bareMs = pairs[pairs.size() / 2].second;
        figures.lowestSaveRatio = pairs.front().first / pairs.front().second;
    }
    return figures;
}

}  // namespace chiplore::bench
