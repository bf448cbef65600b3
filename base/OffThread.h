#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Runs a piece of file work on a thread of its own, so that a medium that
// stops answering holds that thread and never the caller's. The caller waits
// at most a limit for the whole of it, through a waiter: by default a plain
// wait; the program's windows install one that keeps the event loop running
// and lets the operator give up ("中止").
namespace OffThread {

enum class Outcome { Finished, TimedOut, Cancelled };

// How long one piece of file work may take in all (a read, a save, a folder
// listing, the drive list): a real one takes milliseconds, a slow stick a
// second or two. Tests shorten it.
std::chrono::milliseconds OperationLimit();
void SetOperationLimit(std::chrono::milliseconds limit);

// What a waiter sees of the running work.
class Job {
  public:
    virtual ~Job() = default;
    // True as soon as the work finished, false when it did not within wait.
    virtual bool WaitFinished(std::chrono::milliseconds wait) = 0;
};

using Waiter =
    std::function<Outcome(Job &job, std::chrono::steady_clock::time_point deadline, const QString &activity)>;
// An empty waiter restores the plain wait.
void SetWaiter(Waiter waiter);

// Work that runs on after its caller gave up, counted so that the program
// can tell at its end, and tests can wait for them.
int RunningWorkers();
bool WaitForWorkers(std::chrono::milliseconds limit);

// Shared by the caller and the work: whether the result is still wanted.
class Task {
  public:
    // False once the caller gave up; the work must not change anything more.
    bool Wanted() const {
        const std::lock_guard lock(m_mutex);
        return !m_abandoned;
    }
    // Blocks until the caller gives up (for tests that imitate a medium that never answers).
    void WaitUntilAbandoned() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_abandoned; });
    }
    // The work is over.
    void MarkDone() {
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }
    bool WaitDone(std::chrono::milliseconds wait) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, wait, [this] { return m_done; });
    }
    // The caller gives up; false when the work had finished after all.
    bool Abandon() {
        const std::lock_guard lock(m_mutex);
        if (m_done)
            return false;
        m_abandoned = true;
        m_changed.notify_all();
        return true;
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_abandoned = false;
};

namespace Detail {
void Start(std::function<void()> work);
Outcome Wait(const std::shared_ptr<Task> &task, std::chrono::milliseconds limit, const QString &activity);
} // namespace Detail

// Runs work off the caller's thread and waits at most limit for it. The
// result, or nullopt when the caller gave up (outcome says why); work that
// was given up on runs on until it returns and its result is dropped.
template <class R>
std::optional<R> Run(const QString &activity, std::chrono::milliseconds limit, std::function<R(Task &)> work,
                     Outcome *outcome = nullptr) {
    auto task = std::make_shared<Task>();
    auto result = std::make_shared<std::optional<R>>();
    Detail::Start([task, result, work = std::move(work)] {
        // Written before MarkDone, read only after it: the task's lock orders both.
        *result = work(*task);
        task->MarkDone();
    });
    const Outcome got = Detail::Wait(task, limit, activity);
    if (outcome)
        *outcome = got;
    if (got != Outcome::Finished && task->Abandon())
        return std::nullopt;
    return std::move(*result);
}

} // namespace OffThread
