#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

namespace chiplore {

// What a job that works through items (an add, a refresh, a rename batch, an
// undo) tells whoever runs it, and how it learns that the user wants it to
// stop. The job calls these on the thread it runs on: BeginProgress once,
// StepProgress at paced points between two items, EndProgress once. Jobs can
// nest (an add may start another), each with its own begin and end. The
// defaults show nothing and never stop, which is what a run without a
// window wants.
class JobProgress {
public:
    virtual ~JobProgress();

    virtual void BeginProgress(qsizetype total);
    // done items of the job are through; whatever the job had to hand over
    // for them has been handed over.
    virtual void StepProgress(qsizetype done);
    virtual void EndProgress();
    // True once the user asked the running jobs to stop; asked after each
    // step, and the job then ends before its next item. Any thread may ask.
    virtual bool StopRequested() const;
};

// Paces a job's steps: a step after an item of work, but at most one per
// 16 ms of work (the first item always gets one), so that a runner that
// repaints at each step does so as often as the eye can tell, without a
// repaint per file of a long batch. Before each step, handOver gives what the
// job has to show so far (rows added, rows renamed). Stopped() says whether
// the user asked to stop at one of the steps so far. Per item this costs a
// count and a clock test.
class PacedSteps {
public:
    PacedSteps(JobProgress& progress, qsizetype total, std::function<void()> handOver = {})
        : m_handOver(std::move(handOver)), m_progress(progress)
    {
        m_progress.BeginProgress(total);
    }
    ~PacedSteps() { m_progress.EndProgress(); }
    PacedSteps(const PacedSteps&) = delete;
    PacedSteps& operator=(const PacedSteps&) = delete;

    void AfterItem()
    {
        ++m_done;
        if (m_timer.isValid() && m_timer.elapsed() < PaceMs)
            return;
        if (m_handOver)
            m_handOver();
        m_progress.StepProgress(m_done);
        if (m_progress.StopRequested())
            m_stopped = true;
        m_timer.start();
    }

    bool Stopped() const { return m_stopped; }

    static constexpr qint64 PaceMs = 16;

private:
    std::function<void()> m_handOver;
    JobProgress& m_progress;
    QElapsedTimer m_timer;
    qsizetype m_done = 0;
    bool m_stopped = false;
};

}  // namespace chiplore
