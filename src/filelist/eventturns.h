#pragma once

#include <QElapsedTimer>

#include <functional>

namespace chiplore {

// Gives the event loop a turn after an item of work, but at most one per
// 16 ms of work (the first item always gets one): the window repaints as
// often as the eye can tell, without a repaint per file of a long batch.
class EventTurns {
public:
    explicit EventTurns(std::function<void()> turn) : m_turn(std::move(turn)) {}

    void AfterItem()
    {
        if (m_timer.isValid() && m_timer.elapsed() < PaceMs)
            return;
        m_turn();
        m_timer.start();
    }

    static constexpr qint64 PaceMs = 16;

private:
    std::function<void()> m_turn;
    QElapsedTimer m_timer;
};

}  // namespace chiplore
