#pragma once

#include "common/listhost.h"

#include <QElapsedTimer>

#include <functional>

namespace chiplore {

// Gives the event loop a turn after an item of work, but at most one per
// 16 ms of work (the first item always gets one): the window repaints as
// often as the eye can tell, without a repaint per file of a long batch.
//
// Made with a host and the number of items, the turns also tell the host
// how far the operation is (its progress bar) and ask it whether the user
// wants to stop; Stopped() then says so until the operation ends. Per item
// this costs a count and the clock test it already had.
class EventTurns {
public:
    explicit EventTurns(std::function<void()> turn) : m_turn(std::move(turn)) {}
    EventTurns(ListHost& host, qsizetype total, std::function<void()> turn)
        : m_turn(std::move(turn)), m_host(&host)
    {
        m_host->BeginProgress(total);
    }
    ~EventTurns()
    {
        if (m_host)
            m_host->EndProgress();
    }
    EventTurns(const EventTurns&) = delete;
    EventTurns& operator=(const EventTurns&) = delete;

    void AfterItem()
    {
        ++m_done;
        if (m_timer.isValid() && m_timer.elapsed() < PaceMs)
            return;
        if (m_host)
            m_host->StepProgress(m_done);
        m_turn();
        if (m_host && m_host->StopRequested())
            m_stopped = true;
        m_timer.start();
    }

    // True once the user asked to stop in one of the turns so far.
    bool Stopped() const { return m_stopped; }

    static constexpr qint64 PaceMs = 16;

private:
    std::function<void()> m_turn;
    ListHost* m_host = nullptr;
    QElapsedTimer m_timer;
    qsizetype m_done = 0;
    bool m_stopped = false;
};

}  // namespace chiplore
