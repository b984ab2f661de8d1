/*
 * Lets a job run on a second thread while the caller turns an event loop, and carries the job's
 * calls over to the window's thread. Run starts the thread and waits for it; meanwhile the nested
 * Progress and Questions objects pass their calls through OnWindow, which blocks the job until the
 * window has dealt with them. Steps take a longer way and wait for a further turn of the loop,
 * while the stop flag is read directly from the job's thread.
 */
#include "app/jobrunner.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

namespace chiplore {

// Keeps the pointer and references as they are, so the window, its progress and its prompter must
// outlive the runner. The window also decides which thread OnWindow delivers to.
JobRunner::JobRunner(QObject* window, JobProgress& windowProgress, Prompter& windowPrompter)
    : m_window(window), m_windowProgress(windowProgress), m_windowPrompter(windowPrompter)
{}

// Call this on the window's thread: the loop here is what delivers the job's blocking calls while
// it runs.
void JobRunner::Run(const std::function<void()>& work)
{
    QEventLoop loop;
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        work();
        // Set before the quit is posted, so a loop that this quit ends finds the flag already
        // true. The quit is queued because a direct one would be lost if the job ended before exec
        // had begun.
        ended = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A quit of the whole program ends a loop that runs at the time; the job
    // is waited for all the same, since it may still ask the window.
    while (!ended)
        loop.exec();
    // The worker may still be inside invokeMethod when ended is seen as true. Joining here, before
    // loop goes out of scope, keeps the object it posts to alive.
    worker.join();
}

void JobRunner::OnWindow(const std::function<void()>& piece)
{
    // A blocking queued call to one's own thread would deadlock, so a caller already on the
    // window's thread runs the piece directly.
    if (QThread::currentThread() == m_window->thread()) {
        piece();
        return;
    }
    // Blocks until piece has run. That is why callers may capture their locals by reference and
    // read an answer from them afterwards.
    QMetaObject::invokeMethod(m_window, piece, Qt::BlockingQueuedConnection);
}

void JobRunner::Progress::BeginProgress(qsizetype total)
{
    m_runner.OnWindow([&] { m_runner.m_windowProgress.BeginProgress(total); });
}

void JobRunner::Progress::StepProgress(qsizetype done)
{
    // Waiting for the semaphore on this thread would stop the very loop that has to release it.
    if (QThread::currentThread() == m_runner.m_window->thread()) {
        m_runner.m_windowProgress.StepProgress(done);
        return;
    }
    // The job goes on once the window has shown the step and had a whole
    // turn of its event loop after it: what the user saw when pressing Stop
    // is where the job stops.
    QSemaphore turned;
    QObject* window = m_runner.m_window;
    QMetaObject::invokeMethod(
        window,
        [&, window] {
            m_runner.m_windowProgress.StepProgress(done);
            // The zero timer fires from the event loop after this call has returned, and its
            // release is what lets the job go on. It can refer to turned because the job's stack
            // frame stays in place until then.
            QTimer::singleShot(0, window, [&turned] { turned.release(); });
        },
        Qt::QueuedConnection);
    turned.acquire();
}

void JobRunner::Progress::EndProgress()
{
    m_runner.OnWindow([&] { m_runner.m_windowProgress.EndProgress(); });
}

// Reads the window's progress without changing threads, so its StopRequested has to bear a call
// from the job's thread while the window is at work.
bool JobRunner::Progress::StopRequested() const
{
    return m_runner.m_windowProgress.StopRequested();
}

void JobRunner::Questions::ShowError(const QString& title, const QString& text)
{
    m_runner.OnWindow([&] { m_runner.m_windowPrompter.ShowError(title, text); });
}

bool JobRunner::Questions::ShowBatchError(const QString& title, const QString& text)
{
    // The window's thread writes answer while this thread is blocked, so it needs no lock. The
    // other questions that return a value work the same way.
    bool answer = false;
    m_runner.OnWindow([&] { answer = m_runner.m_windowPrompter.ShowBatchError(title, text); });
    return answer;
}

void JobRunner::Questions::ShowInformation(const QString& title, const QString& text)
{
    m_runner.OnWindow([&] { m_runner.m_windowPrompter.ShowInformation(title, text); });
}

bool JobRunner::Questions::AskYesNo(const QString& title, const QString& text,
                                    const QString& details)
{
    bool answer = false;
    m_runner.OnWindow([&] { answer = m_runner.m_windowPrompter.AskYesNo(title, text, details); });
    return answer;
}

bool JobRunner::Questions::AskGoOnOrStop(const QString& title, const QString& text,
                                         const QString& goOn, const QString& stop)
{
    bool answer = false;
    m_runner.OnWindow(
        [&] { answer = m_runner.m_windowPrompter.AskGoOnOrStop(title, text, goOn, stop); });
    return answer;
}

QString JobRunner::Questions::AskText(const QString& title, const QString& prompt,
                                      const QString& defaultText)
{
    QString answer;
    m_runner.OnWindow(
        [&] { answer = m_runner.m_windowPrompter.AskText(title, prompt, defaultText); });
    return answer;
}

QString JobRunner::Questions::AskTextAbout(const QString& title, const QString& subject,
                                           const QString& prompt, const QString& defaultText)
{
    QString answer;
    m_runner.OnWindow([&] {
        answer = m_runner.m_windowPrompter.AskTextAbout(title, subject, prompt, defaultText);
    });
    return answer;
}

QString JobRunner::Questions::AskTextOrStop(const QString& title, const QString& subject,
                                            const QString& prompt, const QString& defaultText,
                                            bool& stop)
{
    QString answer;
    m_runner.OnWindow([&] {
        // stop is the caller's own variable, written on the window's thread before OnWindow
        // returns.
        answer = m_runner.m_windowPrompter.AskTextOrStop(title, subject, prompt, defaultText, stop);
    });
    return answer;
}

QString JobRunner::Questions::AskFolder(const QString& title, const QString& startFolder)
{
    QString answer;
    m_runner.OnWindow([&] { answer = m_runner.m_windowPrompter.AskFolder(title, startFolder); });
    return answer;
}

QStringList JobRunner::Questions::AskOpenFiles(const QString& title, const QString& filter,
                                               const QString& startFolder)
{
    QStringList answer;
    m_runner.OnWindow(
        [&] { answer = m_runner.m_windowPrompter.AskOpenFiles(title, filter, startFolder); });
    return answer;
}

}  // namespace chiplore
