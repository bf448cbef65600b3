#include "data/SafeFileIo.h"

#include "data/SafeFileIoPlatform.h"

#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace SafeFileIo {

namespace {

std::mutex g_stallMutex;
std::condition_variable g_stallReleased;
std::optional<Step> g_stall;
Stall g_stallHow = Stall::GivingUp;
bool g_released = false;
bool g_reached = false; // a worker is held in the stalled step

// The files that a worker is reading or saving now, also one given up on:
// a second operation on one of them waits for nothing and is refused.
std::mutex g_busyMutex;
std::set<QString> g_busy;
// Files whose old bytes a failed save put back: the identity they were read
// with, and the one they have since. The bytes are the same.
std::map<QString, std::pair<FileIdentity, FileIdentity>> g_putBack;

QString BusyKey(const QString &path) {
    return QFileInfo(path).absoluteFilePath();
}

bool Claim(const QString &key) {
    const std::lock_guard lock(g_busyMutex);
    return g_busy.insert(key).second;
}

void Release(const QString &key) {
    const std::lock_guard lock(g_busyMutex);
    g_busy.erase(key);
}

// Runs one worker on the file at path, at most one per file at a time.
template <class Result>
std::optional<Result> RunOnFile(const QString &path, const QString &activity,
                                std::function<Result(Watch &)> work, std::shared_ptr<Watch> &watch,
                                std::optional<Failure> &refused) {
    const QString key = BusyKey(path);
    if (!Claim(key)) {
        refused = Failure{Fault::Busy, 0, QString(), QString()};
        return std::nullopt;
    }
    watch = std::make_shared<Watch>();
    OffThread::Outcome outcome = OffThread::Outcome::Finished;
    std::optional<Result> result = OffThread::Run<Result>(
        activity, OperationLimit(),
        [work = std::move(work), watch, key](OffThread::Task &task) {
            watch->attach(task);
            Result r = work(*watch);
            Release(key);
            return r;
        },
        &outcome);
    if (!result)
        refused = Failure{outcome == OffThread::Outcome::Cancelled ? Fault::Cancelled : Fault::TimedOut, 0,
                          QString(), watch->backup()};
    return result;
}

} // namespace

bool Watch::begin(Step step) {
    if (!wanted())
        return false;
    std::unique_lock lock(g_stallMutex);
    if (g_stall != step)
        return true;
    if (g_stallHow == Stall::GivingUp) {
        lock.unlock();
        OffThread::Task *task = nullptr;
        {
            const std::lock_guard own(m_mutex);
            task = m_task;
        }
        task->WaitUntilAbandoned();
        return false;
    }
    // The medium answers late: the step it was in completes.
    g_reached = true;
    g_stallReleased.notify_all();
    g_stallReleased.wait(lock, [] { return g_released; });
    return true;
}

std::chrono::milliseconds OperationLimit() {
    return OffThread::OperationLimit();
}

void SetOperationLimit(std::chrono::milliseconds limit) {
    OffThread::SetOperationLimit(limit);
}

void SetStallForTest(std::optional<Step> step, Stall how) {
    const std::lock_guard lock(g_stallMutex);
    g_stall = step;
    g_stallHow = how;
    g_released = false;
    g_reached = false;
}

bool WaitUntilStalledForTest(std::chrono::milliseconds limit) {
    std::unique_lock lock(g_stallMutex);
    return g_stallReleased.wait_for(lock, limit, [] { return g_reached; });
}

void ReleaseStallForTest() {
    const std::lock_guard lock(g_stallMutex);
    g_released = true;
    g_stallReleased.notify_all();
}

bool WaitForWorkers(std::chrono::milliseconds limit) {
    return OffThread::WaitForWorkers(limit);
}

ReadResult ReadFile(const QString &path, qint64 cap) {
    std::shared_ptr<Watch> watch;
    std::optional<Failure> refused;
    std::optional<ReadResult> result = RunOnFile<ReadResult>(
        path, ReadingActivity, [path, cap](Watch &w) { return ReadWorker(path, cap, w); }, watch, refused);
    if (!result) {
        ReadResult failed;
        failed.failure = refused;
        return failed;
    }
    return std::move(*result);
}

SaveResult SaveFile(const QString &path, const QByteArray &content, const SaveOptions &options) {
    std::optional<FileIdentity> expected;
    if (options.expected && options.expected->Known())
        expected = *options.expected;
    const QString key = BusyKey(path);
    if (expected) {
        const std::lock_guard lock(g_busyMutex);
        const auto restored = g_putBack.find(key);
        if (restored != g_putBack.end() && restored->second.first.SameFileAs(*expected))
            expected = restored->second.second;
    }
    const bool overwrite = options.overwriteChanged;
    std::shared_ptr<Watch> watch;
    std::optional<Failure> refused;
    std::optional<SaveResult> result = RunOnFile<SaveResult>(
        path, SavingActivity,
        [path, content, expected, overwrite, key](Watch &w) {
            SaveResult saved = SaveWorker(path, content, expected ? &*expected : nullptr, overwrite, w);
            // Saved into the folder it was read from: the folder keeps its device.
            if (saved.identity.Known() && expected && saved.identity.FolderDevice == 0)
                saved.identity.FolderDevice = expected->FolderDevice;
            const std::lock_guard lock(g_busyMutex);
            if (saved.failure && saved.identity.Known() && expected)
                g_putBack[key] = {*expected, saved.identity};
            else if (!saved.failure)
                g_putBack.erase(key);
            return saved;
        },
        watch, refused);
    if (!result) {
        SaveResult failed;
        failed.failure = refused;
        return failed;
    }
    return std::move(*result);
}

} // namespace SafeFileIo
