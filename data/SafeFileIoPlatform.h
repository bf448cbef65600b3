#pragma once

// Inside the safe file access: what the common part and each platform's
// file system work share.

#include "base/OffThread.h"
#include "data/SafeFileIo.h"

#include <mutex>

namespace SafeFileIo {

// What one worker and its waiting caller share. The worker reports each step
// it begins and stops at the first one after the caller gave up.
class Watch {
  public:
    // The worker's task, given as the worker starts.
    void attach(OffThread::Task &task) {
        const std::lock_guard lock(m_mutex);
        m_task = &task;
    }
    // False once the caller has given up: the worker must change nothing more.
    bool begin(Step step);
    bool wanted() const {
        const std::lock_guard lock(m_mutex);
        return m_task && m_task->Wanted();
    }
    void setBackup(const QString &name) {
        const std::lock_guard lock(m_mutex);
        m_backup = name;
    }
    QString backup() const {
        const std::lock_guard lock(m_mutex);
        return m_backup;
    }

  private:
    OffThread::Task *m_task = nullptr;
    mutable std::mutex m_mutex;
    QString m_backup;
};

inline Failure GivenUp(const QString &backup = QString()) {
    return Failure{Fault::TimedOut, 0, QString(), backup};
}

// The platform's file system work, run on a worker thread. A failed save
// that put the old bytes back gives the file's identity after that.
ReadResult ReadWorker(const QString &path, qint64 cap, Watch &watch);
SaveResult SaveWorker(const QString &path, const QByteArray &content, const FileIdentity *expected,
                      bool overwriteChanged, Watch &watch);

} // namespace SafeFileIo
