#pragma once

#include "common/jobprogress.h"
#include "common/prompter.h"

#include <QObject>

#include <functional>

namespace chiplore {

// Runs a job on a thread of its own while the window's event loop goes on,
// and carries what the job says back to the window's thread.
//
// The job gets progress(), which hands each step to the window's progress
// and asks it whether to stop, and prompter(), which puts each question to
// the window's prompter and waits for the answer. OnWindow runs a piece of
// the job's work that touches the window's data (the rows a batch hands
// over) on the window's thread and waits for it. Each of these waits for the
// window, and a step waits for a whole turn of the window's event loop after
// it, so a job is never more than one paced step ahead of what the window
// shows, and a Stop pressed at a step ends the job right there, between two
// files.
class JobRunner final : public QObject {
public:
    JobRunner(QObject* window, JobProgress& windowProgress, Prompter& windowPrompter);

    // Runs work on a new thread and returns when it has ended; the event loop
    // turns meanwhile.
    void Run(const std::function<void()>& work);

    JobProgress& progress() { return m_progress; }
    Prompter& prompter() { return m_prompter; }
    void OnWindow(const std::function<void()>& piece);

private:
    class Progress final : public JobProgress {
    public:
        explicit Progress(JobRunner& runner) : m_runner(runner) {}
        void BeginProgress(qsizetype total) override;
        void StepProgress(qsizetype done) override;
        void EndProgress() override;
        bool StopRequested() const override;

    private:
        JobRunner& m_runner;
    };
    class Questions final : public Prompter {
    public:
        explicit Questions(JobRunner& runner) : m_runner(runner) {}
        void ShowError(const QString& title, const QString& text) override;
        bool ShowBatchError(const QString& title, const QString& text) override;
        void ShowInformation(const QString& title, const QString& text) override;
        bool AskYesNo(const QString& title, const QString& text, const QString& details) override;
        bool AskGoOnOrStop(const QString& title, const QString& text, const QString& goOn,
                           const QString& stop) override;
        QString AskText(const QString& title, const QString& prompt,
                        const QString& defaultText) override;
        QString AskTextAbout(const QString& title, const QString& subject, const QString& prompt,
                             const QString& defaultText) override;
        QString AskTextOrStop(const QString& title, const QString& subject, const QString& prompt,
                              const QString& defaultText, bool& stop) override;
        QString AskFolder(const QString& title, const QString& startFolder) override;
        QStringList AskOpenFiles(const QString& title, const QString& filter,
                                 const QString& startFolder) override;

    private:
        JobRunner& m_runner;
    };

    QObject* m_window;
    JobProgress& m_windowProgress;
    Prompter& m_windowPrompter;
    Progress m_progress{*this};
    Questions m_prompter{*this};
};

}  // namespace chiplore
