#pragma once

#include <QRunnable>

#include <utility>

// Qt's thread pool, semaphores and waits hand work and results between
// threads through synchronisation inside Qt. Debian's Qt is not built for
// ThreadSanitizer, which therefore cannot see that hand-over and reports it as
// races in our code. Handed() and Received() tell it what Qt guarantees: what
// a thread wrote before handing a task to a pool is seen by the task, and what
// tasks wrote is seen by a thread that waited for them to finish. Outside a
// ThreadSanitizer build they cost nothing.

#if defined(__SANITIZE_THREAD__)
#define CHIPLORE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CHIPLORE_TSAN 1
#endif
#endif

#ifdef CHIPLORE_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace chiplore {

namespace pool_detail {
#ifdef CHIPLORE_TSAN
inline char HandOverToken;
inline void Release()
{
    __tsan_release(&HandOverToken);
}
inline void Acquire()
{
    __tsan_acquire(&HandOverToken);
}
#else
inline void Release() {}
inline void Acquire() {}
#endif
}  // namespace pool_detail

// Called just before handing data to another thread through Qt (releasing a
// QSemaphore the other thread waits on).
inline void HandingOver()
{
    pool_detail::Release();
}

template <typename Task> class HandedTask final : public QRunnable {
public:
    explicit HandedTask(Task task) : m_task(std::move(task)) {}
    void run() override
    {
        pool_detail::Acquire();
        m_task();
        pool_detail::Release();
    }

private:
    Task m_task;
};

// The runnable to give to QThreadPool::start or tryStart for task. The pool
// deletes it once it has run; one that tryStart refused is the caller's to
// delete. (A std::function would be read by code of ours inside the pool's
// thread before the task could say it had been handed over.)
template <typename Task> QRunnable* Handed(Task task)
{
    QRunnable* runnable = new HandedTask<Task>(std::move(task));
    pool_detail::Release();
    return runnable;
}

// Called after waiting for a pool's tasks (waitForDone) or for a hand-over
// through Qt (acquiring a QSemaphore).
inline void Received()
{
    pool_detail::Acquire();
}

}  // namespace chiplore
