/*
 * Runs the player helper to listen for where tracks loop or fall silent, and turns its
 * line-by-line answers into findings that can be shown or saved as lengths. FindTrackLengths
 * drives one helper for one file, and FindLengthsOfFiles runs it from a pool of threads, giving
 * the results back in path order on the calling thread. LengthFrom then makes a finding into a
 * time, fade and loop, which WriteFoundLengths merges with the file's metadata. The pool shares
 * its result slots under a mutex, and a single flag tells its workers to stop.
 */
#include "play/lengthsearch.h"

#include "common/filesystem.h"
#include "nsf/m3u.h"
#include "nsf/metadata.h"
#include "play/playhelper.h"

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace chiplore {

namespace {

// A track of ten minutes takes the helper well under a second; one that
// burns its whole cycle budget a few seconds.
constexpr int LengthsWatchdogMs = 60000;

// On false the finding may be half filled, so the caller must drop it.
bool ParseFound(const QByteArray& line, TrackFinding& finding)
{
    // found NUMBER KIND INTRO LOOP END INTRO_MS LOOP_MS END_MS REASON
    const QList<QByteArray> words = line.split(' ');
    // The reason may be missing: eight spaces make the nine words up to END_MS, which is all the
    // indexes below need.
    if (words.size() < 9 || words[0] != "found")
        return false;
    bool ok = true;
    // A failed conversion is remembered in ok while parsing goes on, so one bad number makes the
    // whole line fail at the end.
    const auto number = [&](int i) {
        bool good = false;
        const qint64 value = words[i].toLongLong(&good);
        ok = ok && good;
        return value;
    };
    finding.number = int(number(1));
    if (words[2] == "loop")
        finding.found = LengthFound::Loop;
    else if (words[2] == "silence")
        finding.found = LengthFound::Silence;
    else if (words[2] == "none")
        finding.found = LengthFound::None;
    else
        return false;
    finding.introCalls = number(3);
    finding.loopCalls = number(4);
    finding.endCalls = number(5);
    finding.introMs = number(6);
    finding.loopMs = number(7);
    finding.endMs = number(8);
    // Steps to the ninth space, the one after END_MS, because the reason holds spaces of its own.
    // Without a ninth space at becomes -1 and the reason stays empty.
    qsizetype at = 0;
    for (int i = 0; i < 9 && at >= 0; ++i)
        at = line.indexOf(' ', at + (i == 0 ? 0 : 1));
    const QString said = at < 0 ? QString() : QString::fromUtf8(line.mid(at + 1)).trimmed();
    // The horizon is recognised in the helper's own wording, since the text kept as the reason is
    // translated.
    finding.reachedHorizon = ReachedHorizon(said);
    finding.reason = HelperReasonText(said);
    return ok;
}

QString Minutes(qint64 ms)
{
    // Part seconds are cut off: 600000 gives 10:00, 59999 gives 0:59.
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// m:ss.t, to the tenth.
QString Tenths(qint64 ms)
{
    // Rounding comes before the split so that it carries into the minutes: 59960 becomes 600
    // tenths and so 1:00.0.
    const qint64 tenths = (ms + 50) / 100;
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

}  // namespace

int UsableCores()
{
    // The cores this process may run on, which a container or taskset may
    // hold below the machine's.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    // hardware_concurrency may answer 0 when it does not know, hence the floor of one.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

const char* LengthFoundName(LengthFound found)
{
    switch (found) {
    case LengthFound::Loop: return "loop";
    case LengthFound::Silence: return "silence";
    case LengthFound::None: break;
    }
    return "none";
}

bool FindTrackLengths(const QByteArray& path, const LengthSearch& search,
                      QList<TrackFinding>& findings, QString& reason,
                      const std::function<bool()>& stop)
{
    QList<QByteArray> arguments{"--lengths"};
    // Track 0 is passed on as it is; only a negative number leaves the option out, which asks for
    // every track.
    if (search.track >= 0)
        arguments << "--track" << QByteArray::number(search.track);
    arguments << "--horizon" << QByteArray::number(search.horizonMs);
    if (search.check)
        arguments << "--check";
    HelperRun run;
    if (!run.Start(path, arguments, reason))
        return false;
    // Holds what has been read but not yet split off, as a read can end in the middle of a line.
    QByteArray pending;
    bool signature = false, broken = false, stopped = false;
    qint64 callUs = 0;
    char buffer[4096];
    for (;;) {
        // Asked once before each read, so a stop that comes during a wait takes effect at the next
        // output or when the watchdog runs out.
        if (stop && stop()) {
            stopped = true;
            run.Kill(QString());
            break;
        }
        const qint64 got = run.ReadWaiting(buffer, sizeof buffer, LengthsWatchdogMs);
        // Negative means the watchdog ran out; zero, below, means the output has ended.
        if (got < 0) {
            run.Kill(QCoreApplication::translate("chiplore::LengthSearch", "it stopped answering"));
            break;
        }
        if (got == 0)
            break;
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (!signature) {
                // The first line must be exactly this, or nothing after it is believed.
                signature = line == "CHIPLORE-LENGTHS 1";
                broken = !signature;
            } else if (line.startsWith("speed ")) {
                // Applies to the findings that follow it. An unreadable number gives 0, which
                // makes LengthFrom fall back to milliseconds.
                callUs = line.mid(6).toLongLong();
            } else if (line.startsWith("checked ")) {
                // checked NUMBER yes|no|unknown, after its track's finding.
                const QList<QByteArray> words = line.split(' ');
                if (words.size() != 3 || findings.isEmpty()
                    || words[1] != QByteArray::number(findings.last().number))
                    broken = true;
                else if (words[2] == "yes")
                    findings.last().checked = TrackFinding::Check::Confirmed;
                else if (words[2] == "no")
                    findings.last().checked = TrackFinding::Check::Contradicted;
                else if (words[2] == "unknown")
                    findings.last().checked = TrackFinding::Check::CannotTell;
                else
                    broken = true;
            } else if (line.startsWith("found ")) {
                TrackFinding finding;
                finding.callUs = callUs;
                if (ParseFound(line, finding))
                    findings.append(finding);
                else
                    broken = true;
            }
            // Lines of other kinds, once the signature has been seen, are passed over without an
            // error.
            if (broken)
                break;
        }
        // Whole lines are already gone from pending here, so the limit bears on one unfinished
        // line only.
        if (broken || pending.size() > 64 * 1024) {
            run.Kill(QCoreApplication::translate("chiplore::LengthSearch",
                                                 "the player sent what it should not"));
            break;
        }
    }
    const QString failed = run.Finish();
    // Must come before the look at failed: the kill for a stop carries an empty reason, which
    // would otherwise pass for success.
    if (stopped) {
        reason = QCoreApplication::translate("chiplore::LengthSearch", "stopped");
        return false;
    }
    if (!failed.isEmpty()) {
        reason = failed;
        return false;
    }
    if (!signature) {
        reason = QCoreApplication::translate("chiplore::LengthSearch", "the player sent nothing");
        return false;
    }
    return true;
}

qsizetype FindLengthsOfFiles(const QList<QByteArray>& paths, const LengthSearch& search,
                             int threads,
                             const std::function<void(qsizetype, const FileFindings&)>& done,
                             const std::function<bool()>& stop)
{
    // No more workers than files, and at least one: 8 threads for 3 paths make 3. With no paths
    // the one worker returns at once.
    const int workers =
        std::max(1, std::min<int>(threads > 0 ? threads : int(std::thread::hardware_concurrency()),
                                  int(std::max<qsizetype>(paths.size(), 1))));
    // Sized once and never grown, so a slot's index stays good; the mutex guards both vectors.
    std::vector<FileFindings> results(size_t(paths.size()));
    std::vector<char> finished(size_t(paths.size()), 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stopping{false};
    std::vector<std::thread> pool;
    pool.reserve(std::size_t(workers));
    for (int w = 0; w < workers; ++w) {
        pool.emplace_back([&]() {
            for (;;) {
                if (stopping)
                    return;
                // The atomic step gives each index to one worker only.
                const qsizetype index = next++;
                if (index >= paths.size())
                    return;
                FileFindings result;
                // The search runs without the lock, which is taken just to store the result.
                result.ok = FindTrackLengths(paths[index], search, result.findings, result.reason,
                                             [&]() { return bool(stopping); });
                std::lock_guard<std::mutex> lock(mutex);
                results[size_t(index)] = std::move(result);
                finished[size_t(index)] = 1;
                changed.notify_all();
            }
        });
    }
    qsizetype handed = 0;
    while (handed < paths.size()) {
        std::unique_lock<std::mutex> lock(mutex);
        // The wait is cut to 50 ms so that stop is still asked while a long file runs.
        changed.wait_for(lock, std::chrono::milliseconds(50),
                         [&]() { return finished[size_t(handed)] != 0; });
        if (finished[size_t(handed)]) {
            // Moved out under the lock, then released, so a slow done does not hold up the
            // workers.
            const FileFindings result = std::move(results[size_t(handed)]);
            lock.unlock();
            done(handed, result);
            ++handed;
            continue;
        }
        lock.unlock();
        if (stop && stop()) {
            // The files running end at their next track; nothing more is
            // handed on.
            stopping = true;
            break;
        }
    }
    // The workers use this function's locals by reference, so they must all have ended before it
    // returns, after a stop too.
    for (std::thread& worker : pool)
        worker.join();
    // After a stop this can be less than the number of files finished, as results behind an
    // unfinished one are dropped.
    return handed;
}

FoundLength LengthFrom(const TrackFinding& finding, int loops, qint32 fadeMs)
{
    FoundLength length;
    if (finding.found == LengthFound::Loop) {
        // Counted in play calls, then rounded once, so that the time is the
        // very call the fade begins at.
        const qint64 calls = finding.introCalls + qint64(std::max(loops, 1)) * finding.loopCalls;
        // With 100 intro calls, a loop of 1000, two loops and 16639 microseconds a call, 2100
        // calls give 34942 ms. Loops below 1 count as 1.
        length.timeMs = finding.callUs > 0
                            ? qint32((calls * finding.callUs + 500) / 1000)
                            : qint32(finding.introMs + qint64(std::max(loops, 1)) * finding.loopMs);
        length.loopMs = qint32(finding.loopMs);
        length.fadeMs = std::max(fadeMs, 0);
    } else if (finding.found == LengthFound::Silence) {
        // loopMs stays -1 here, and for None all three fields do, so that Found() is false.
        length.timeMs = qint32(finding.endMs);
        length.fadeMs = 0;
    }
    return length;
}

QString FindingText(const TrackFinding& finding, qint64 horizonMs)
{
    switch (finding.found) {
    case LengthFound::Loop:
        return QCoreApplication::translate("chiplore::LengthSearch", "loop: intro %1, loop %2")
            .arg(Tenths(finding.introMs), Tenths(finding.loopMs));
    case LengthFound::Silence:
        return QCoreApplication::translate("chiplore::LengthSearch", "falls silent at %1")
            .arg(Tenths(finding.endMs));
    case LengthFound::None: break;
    }
    if (finding.reachedHorizon)
        return QCoreApplication::translate("chiplore::LengthSearch", "no end found in %1")
            .arg(Minutes(horizonMs));
    return QCoreApplication::translate("chiplore::LengthSearch", "no end found: %1")
        .arg(finding.reason);
}

QString LengthClock(qint64 ms)
{
    if (ms < 0)
        return QString();
    return QString::fromLatin1(FormatM3uClock(qint32(ms)));
}

bool WriteFoundLengths(const QByteArray& path, const QList<QPair<int, FoundLength>>& lengths,
                       bool overwrite, FileSystem& fs, QString& reason, int* written,
                       SaveRecorder* recorder)
{
    if (written)
        *written = 0;
    // Read first to learn which tracks have a length already.
    const FileMetadata meta = ReadMetadata(path, fs);
    if (!meta.Read) {
        reason = meta.Error;
        return false;
    }
    MetadataEdit edit;
    for (const auto& [number, length] : lengths) {
        if (!length.Found())
            continue;
        const TrackMeta* track = meta.Track(number);
        // A stored duration of 0 counts as a length too; only a negative one means there is none.
        if (!overwrite && track && track->duration.ms >= 0)
            continue;
        TrackEdit change;
        change.number = number;
        change.durationMs = length.timeMs;
        change.fadeMs = length.fadeMs;
        edit.tracks.append(change);
        edit.trackLoopsMs.insert(number, length.loopMs);
    }
    // Nothing to change is a success: the file is left alone and written stays 0.
    if (edit.tracks.isEmpty())
        return true;
    // An NSF file without a list gets a new one beside it. A length written
    // since it was read above stays, unless overwrite.
    edit.createM3u = true;
    edit.keepFoundLengths = !overwrite;
    const bool done = WriteMetadata(path, edit, fs, &reason, recorder);
    // After a failed save written keeps the 0 set at the start.
    if (done && written)
        *written = int(edit.tracks.size());
    return done;
}

}  // namespace chiplore
