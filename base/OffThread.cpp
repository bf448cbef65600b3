/*
 * Runs file work on detached threads and lets the caller wait for it with a time limit. One mutex
 * guards both the count of running workers and the installed waiter. Detail::Start raises the
 * count before a thread starts and lowers it after the work returns, waking WaitForWorkers.
 * Detail::Wait copies the waiter and calls it outside the lock, or uses the plain wait when none
 * is set. The limit is an atomic that defaults to 10000 ms.
 */
#include "base/OffThread.h"

#include <atomic>
#include <thread>

namespace OffThread {

namespace {

std::mutex g_mutex;
std::condition_variable g_workersDone;
int g_workers = 0;
Waiter g_waiter;
// This is read and set without the mutex, so changing the limit never waits on a worker.
std::atomic<qint64> g_limitMs{10000};

Outcome PlainWait(Job &job, std::chrono::steady_clock::time_point deadline, const QString &) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline that has already passed is clamped to zero, so the job is only checked once and
    // not waited on.
    return job.WaitFinished(std::max(left, std::chrono::milliseconds(0))) ? Outcome::Finished
                                                                          : Outcome::TimedOut;
}

} // namespace

class TaskJob : public Job {
  public:
    explicit TaskJob(std::shared_ptr<Task> task) : m_task(std::move(task)) {}
    bool WaitFinished(std::chrono::milliseconds wait) override { return m_task->WaitDone(wait); }

  private:
    std::shared_ptr<Task> m_task;
};

std::chrono::milliseconds OperationLimit() {
    return std::chrono::milliseconds(g_limitMs.load());
}

void SetOperationLimit(std::chrono::milliseconds limit) {
    g_limitMs.store(limit.count());
}

void SetWaiter(Waiter waiter) {
    const std::lock_guard lock(g_mutex);
    g_waiter = std::move(waiter);
}

int RunningWorkers() {
    const std::lock_guard lock(g_mutex);
    return g_workers;
}

bool WaitForWorkers(std::chrono::milliseconds limit) {
    std::unique_lock lock(g_mutex);
    return g_workersDone.wait_for(lock, limit, [] { return g_workers == 0; });
}

namespace Detail {

void Start(std::function<void()> work) {
    {
        const std::lock_guard lock(g_mutex);
        // The count is raised before the thread exists, so RunningWorkers never misses work that
        // has just been started.
        ++g_workers;
    }
    std::thread([work = std::move(work)] {
        work();
        // The count is lowered only after the work returns, so a worker that was given up on still
        // counts until it truly ends.
        const std::lock_guard lock(g_mutex);
        --g_workers;
        g_workersDone.notify_all();
    }).detach();
}

Outcome Wait(const std::shared_ptr<Task> &task, std::chrono::milliseconds limit, const QString &activity) {
    Waiter waiter;
    {
        const std::lock_guard lock(g_mutex);
        // The waiter is copied so that it runs without holding g_mutex, which finishing workers
        // need in order to lower the count.
        waiter = g_waiter;
    }
    TaskJob job(task);
    // The deadline is fixed once and passed as a point in time, so the waiter's own time spent
    // counts against the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    return waiter ? waiter(job, deadline, activity) : PlainWait(job, deadline, activity);
}

} // namespace Detail

} // namespace OffThread
