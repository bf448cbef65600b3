#include "data/SafeFileIo.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <QDateTime>
#include <QSaveFile>
#else
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#endif

namespace SafeFileIo {

namespace {

std::atomic<qint64> g_limitMs{5000};
std::mutex g_stallMutex;
std::optional<Step> g_stall;

std::mutex g_workersMutex;
std::condition_variable g_workersDone;
int g_workers = 0;

// Shared by the waiting caller and one worker. The worker reports each step
// it begins; the caller gives up when a step takes longer than the limit,
// and the worker then stops at its next step and undoes what it can.
class Watch {
  public:
    // False once the caller has given up: the worker must not go on.
    bool begin(Step step) {
        std::unique_lock lock(m_mutex);
        if (m_abandoned)
            return false;
        ++m_progress;
        m_changed.notify_all();
        if (StallFor(step)) {
            m_changed.wait(lock, [this] { return m_abandoned; });
            return false;
        }
        return true;
    }
    void setBackup(const QString &name) {
        const std::lock_guard lock(m_mutex);
        m_backup = name;
    }
    void finish() {
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }
    // True when the worker finished; false when a step overran the limit.
    bool wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        quint64 seen = m_progress;
        while (!m_done) {
            if (!m_changed.wait_for(lock, limit, [&] { return m_done || m_progress != seen; })) {
                m_abandoned = true;
                m_changed.notify_all();
                return false;
            }
            seen = m_progress;
        }
        return true;
    }
    QString backup() {
        const std::lock_guard lock(m_mutex);
        return m_backup;
    }

  private:
    static bool StallFor(Step step) {
        const std::lock_guard lock(g_stallMutex);
        return g_stall == step;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    quint64 m_progress = 0;
    bool m_done = false;
    bool m_abandoned = false;
    QString m_backup;
};

// Runs work on its own thread. A worker that is given up on is left to end
// by itself (a stuck medium can hold a call for minutes) and its result is
// dropped; the shared state lives until then.
template <class Result>
std::optional<Result> RunWithLimit(std::function<Result(Watch &)> work, std::shared_ptr<Watch> &watch) {
    watch = std::make_shared<Watch>();
    auto result = std::make_shared<std::optional<Result>>();
    {
        const std::lock_guard lock(g_workersMutex);
        ++g_workers;
    }
    std::thread([watch, result, work = std::move(work)] {
        *result = work(*watch);
        watch->finish();
        const std::lock_guard lock(g_workersMutex);
        --g_workers;
        g_workersDone.notify_all();
    }).detach();
    if (!watch->wait(StepLimit()))
        return std::nullopt;
    return std::move(*result);
}

Failure TimedOut(const QString &backup = QString()) {
    return Failure{Fault::TimedOut, 0, QString(), backup};
}

} // namespace

std::chrono::milliseconds StepLimit() {
    return std::chrono::milliseconds(g_limitMs.load());
}

void SetStepLimit(std::chrono::milliseconds limit) {
    g_limitMs.store(limit.count());
}

void SetStallForTest(std::optional<Step> step) {
    const std::lock_guard lock(g_stallMutex);
    g_stall = step;
}

bool WaitForWorkers(std::chrono::milliseconds limit) {
    std::unique_lock lock(g_workersMutex);
    return g_workersDone.wait_for(lock, limit, [] { return g_workers == 0; });
}

#ifndef Q_OS_WIN

namespace {

Failure SystemFailure(int error) {
    return Failure{Fault::System, error, QString::fromLocal8Bit(std::strerror(error)), QString()};
}

FileIdentity IdentityOf(const QString &path, const struct stat &st) {
    FileIdentity id;
    id.Path = path;
    id.Device = std::uint64_t(st.st_dev);
    id.Inode = std::uint64_t(st.st_ino);
    id.Size = std::int64_t(st.st_size);
    id.ModifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

// Closes a descriptor when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

  private:
    int m_fd;
};

bool WriteAll(int fd, const char *data, qint64 size, qint64 offset, Watch &watch, Step step, int &error) {
    qint64 done = 0;
    while (done < size) {
        if (!watch.begin(step)) {
            error = EIO;
            return false;
        }
        const ssize_t count = ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            error = count < 0 ? errno : EIO;
            return false;
        }
        done += count;
    }
    return true;
}

// Reads up to size bytes from offset; fewer only at the end of the file.
bool ReadAll(int fd, QByteArray &into, qint64 size, qint64 offset, int &error) {
    into.resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t count = ::pread(fd, into.data() + done, size_t(size - done), off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            error = errno;
            return false;
        }
        if (count == 0)
            break;
        done += count;
    }
    into.resize(done);
    return true;
}

// A name beside the file for a temporary or a backup: hidden, so the file
// list never offers it, and never longer than the folder allows, however
// long the file's own name is (a long Japanese name fills 255 bytes alone).
QByteArray SiblingName(int folder, const QByteArray &name, const char *suffix) {
    long limit = ::fpathconf(folder, _PC_NAME_MAX);
    if (limit <= 0 || limit > 255)
        limit = 255;
    static thread_local std::mt19937 random{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray tail = ".";
    for (int i = 0; i < 6; ++i)
        tail += letters[random() % (sizeof letters - 1)];
    tail += suffix;
    const qsizetype room = qsizetype(limit) - 1 - tail.size();
    qsizetype keep = std::min(name.size(), room);
    // Never cut a UTF-8 character in two.
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + name.left(keep) + tail;
}

// Creates a new sibling file; O_EXCL so that nothing present is ever reused.
int CreateSibling(int folder, const QByteArray &name, const char *suffix, mode_t mode, QByteArray &created) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = SiblingName(folder, name, suffix);
        const int fd = ::openat(folder, created.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool InGroup(gid_t gid) {
    if (gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(std::size_t(count), 0);
    const int got = ::getgroups(count, groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) !=
           groups.begin() + std::max(got, 0);
}

// Gives a new file the owner, group, mode, ACLs and extended attributes of
// the old one. False when one of them cannot be set by this user.
bool CopyMetadata(int from, int to, const struct stat &st) {
    if (::fchown(to, st.st_uid, st.st_gid) != 0)
        return false;
    if (::fchmod(to, st.st_mode & 07777) != 0)
        return false;
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    std::vector<char> names(std::size_t(size) + 1, '\0');
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0)
        return false;
    std::vector<char> value;
    for (const char *name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0)
            return false;
        value.resize(std::size_t(length) + 1);
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name, value.data(), std::size_t(got), 0) != 0)
            return false;
    }
    return true;
}

// The folder no longer exists: its medium went away when the nearest folder
// above it that exists lies on another device than the file did.
Failure MissingFolder(const QByteArray &folder, const FileIdentity *expected) {
    if (!expected)
        return Failure{Fault::FolderMissing, ENOENT, QString(), QString()};
    QByteArray above = folder;
    struct stat st {};
    while (!above.isEmpty()) {
        const qsizetype slash = above.lastIndexOf('/');
        above = slash <= 0 ? QByteArray("/") : above.left(slash);
        if (::stat(above.constData(), &st) == 0)
            break;
        if (above == "/")
            break;
    }
    if (std::uint64_t(st.st_dev) != expected->Device)
        return Failure{Fault::MediumGone, ENOENT, QString(), QString()};
    return Failure{Fault::FolderMissing, ENOENT, QString(), QString()};
}

ReadResult ReadWorker(const QString &qpath, qint64 cap, Watch &watch) {
    const QByteArray path = QFile::encodeName(qpath);
    ReadResult result;
    if (!watch.begin(Step::Open))
        return result;
    // Non-blocking, so that a FIFO or device slipped in by name cannot hold the open.
    const Fd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        result.failure = SystemFailure(errno);
        return result;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        result.failure = SystemFailure(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.failure = Failure{Fault::NotRegular, 0, QString(), QString()};
        return result;
    }
    result.identity = IdentityOf(qpath, st);
    constexpr qint64 chunk = 64 * 1024;
    qint64 done = 0;
    // One byte past the cap tells whether the file holds more.
    while (done <= cap) {
        if (!watch.begin(Step::Read))
            return result;
        const qint64 want = std::min(chunk, cap + 1 - done);
        result.bytes.resize(done + want);
        const ssize_t count = ::read(fd.get(), result.bytes.data() + done, size_t(want));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // A regular file that would block (/proc/kmsg) is no data file.
            result.failure =
                errno == EAGAIN ? Failure{Fault::NotRegular, 0, QString(), QString()} : SystemFailure(errno);
            result.bytes.clear();
            return result;
        }
        done += count;
        if (count == 0)
            break;
    }
    result.complete = done <= cap;
    result.bytes.resize(std::min(done, cap));
    return result;
}

struct Target {
    QByteArray folder;
    QByteArray name;
};

Target SplitPath(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {".", path};
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

// Writes content into a new sibling with the old file's metadata and
// renames it over the name. Returns false, with nothing left behind, when
// the metadata cannot be kept and the caller must write in place instead.
bool SaveByRename(int folder, const Target &target, const QByteArray &content, const struct stat *old,
                  int oldFd, Watch &watch, SaveResult &result, const QString &qpath) {
    QByteArray temp;
    if (!watch.begin(Step::Open)) {
        result.failure = TimedOut();
        return true;
    }
    const Fd fd(CreateSibling(folder, target.name, ".tmp", 0666, temp));
    if (!fd) {
        result.failure = SystemFailure(errno);
        return true;
    }
    const auto fail = [&](const Failure &failure) {
        ::unlinkat(folder, temp.constData(), 0);
        result.failure = failure;
        return true;
    };
    if (old && !CopyMetadata(oldFd, fd.get(), *old)) {
        ::unlinkat(folder, temp.constData(), 0);
        return false;
    }
    int error = 0;
    if (!WriteAll(fd.get(), content.constData(), content.size(), 0, watch, Step::Write, error))
        return fail(SystemFailure(error));
    if (!watch.begin(Step::Sync))
        return fail(TimedOut());
    if (::fsync(fd.get()) != 0)
        return fail(SystemFailure(errno));
    if (!watch.begin(Step::Rename))
        return fail(TimedOut());
    if (::renameat(folder, temp.constData(), folder, target.name.constData()) != 0)
        return fail(SystemFailure(errno));
    ::fsync(folder); // the rename itself; not every file system can sync a folder
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0)
        result.identity = IdentityOf(qpath, st);
    result.way = old ? SaveWay::Replaced : SaveWay::Created;
    return true;
}

// Copies size bytes from the start of one file over another and cuts the
// target to that size. Without a watch (putting the old bytes back after a
// failure) nothing can stop it half way.
bool CopyBytes(int from, int to, qint64 size, Watch *watch, Step step, int &error) {
    constexpr qint64 chunk = 64 * 1024;
    QByteArray buffer;
    for (qint64 offset = 0; offset < size; offset += chunk) {
        if (watch && !watch->begin(step)) {
            error = EIO;
            return false;
        }
        if (!ReadAll(from, buffer, std::min(chunk, size - offset), offset, error))
            return false;
        if (buffer.isEmpty())
            break;
        for (qint64 done = 0; done < buffer.size();) {
            const ssize_t count =
                ::pwrite(to, buffer.constData() + done, size_t(buffer.size() - done), off_t(offset + done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                error = count < 0 ? errno : EIO;
                return false;
            }
            done += count;
        }
    }
    if (::ftruncate(to, off_t(size)) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// Rewrites the file itself, so that its owner, links and attributes stay as
// they are. The old bytes go to a backup beside it first; it is removed only
// after the new bytes read back right, and used to put the old ones back
// when the write fails.
void SaveInPlace(int folder, const Target &target, const QByteArray &content, const struct stat &old,
                 Watch &watch, SaveResult &result, const QString &qpath) {
    result.way = SaveWay::InPlace;
    if (!watch.begin(Step::Open)) {
        result.failure = TimedOut();
        return;
    }
    const Fd fd(::openat(folder, target.name.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        result.failure = SystemFailure(errno);
        return;
    }
    if (!watch.begin(Step::Backup)) {
        result.failure = TimedOut();
        return;
    }
    QByteArray backupName;
    const Fd backup(CreateSibling(folder, target.name, ".bak", 0600, backupName));
    if (!backup) {
        result.failure = SystemFailure(errno);
        return;
    }
    watch.setBackup(QFile::decodeName(backupName));
    int error = 0;
    if (!CopyBytes(fd.get(), backup.get(), old.st_size, &watch, Step::Backup, error) ||
        ::fsync(backup.get()) != 0) {
        ::unlinkat(folder, backupName.constData(), 0);
        result.failure = error ? SystemFailure(error) : SystemFailure(errno);
        return;
    }

    std::optional<Failure> failure;
    if (!WriteAll(fd.get(), content.constData(), content.size(), 0, watch, Step::Write, error) ||
        ::ftruncate(fd.get(), off_t(content.size())) != 0) {
        failure = SystemFailure(error ? error : errno);
    } else if (!watch.begin(Step::Sync)) {
        failure = TimedOut();
    } else if (::fsync(fd.get()) != 0) {
        failure = SystemFailure(errno);
    } else if (!watch.begin(Step::Verify)) {
        failure = TimedOut();
    } else {
        QByteArray back;
        if (!ReadAll(fd.get(), back, content.size() + 1, 0, error))
            failure = SystemFailure(error);
        else if (back != content)
            failure = Failure{Fault::Unverified, 0, QString(), QString()};
    }
    if (!failure) {
        ::unlinkat(folder, backupName.constData(), 0);
        ::fsync(folder);
        struct stat st {};
        if (::fstat(fd.get(), &st) == 0)
            result.identity = IdentityOf(qpath, st);
        return;
    }
    // Put the old bytes back; the backup stays only when that fails too.
    int restoreError = 0;
    if (CopyBytes(backup.get(), fd.get(), old.st_size, nullptr, Step::Write, restoreError) &&
        ::fsync(fd.get()) == 0)
        ::unlinkat(folder, backupName.constData(), 0);
    else
        failure->backupLeft = QFile::decodeName(backupName);
    result.failure = failure;
}

SaveResult SaveWorker(const QString &qpath, const QByteArray &content, const FileIdentity *expected,
                      bool overwriteChanged, Watch &watch) {
    SaveResult result;
    if (!watch.begin(Step::Check)) {
        result.failure = TimedOut();
        return result;
    }
    QByteArray path = QFile::encodeName(qpath);
    // A link is saved through to its file, which keeps the link.
    struct stat link {};
    if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char *real = ::realpath(path.constData(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    const Target target = SplitPath(path);
    const Fd folder(::open(target.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        const int error = errno;
        result.failure = error == ENOENT || error == ENOTDIR ? MissingFolder(target.folder, expected)
                                                             : SystemFailure(error);
        return result;
    }
    struct stat folderStat {};
    if (::fstat(folder.get(), &folderStat) != 0) {
        result.failure = SystemFailure(errno);
        return result;
    }
    // An unmounted stick leaves its bare mount point behind, on the internal disk.
    if (expected && std::uint64_t(folderStat.st_dev) != expected->Device) {
        result.failure = Failure{Fault::MediumGone, 0, QString(), QString()};
        return result;
    }
    struct stat old {};
    const bool exists = ::fstatat(folder.get(), target.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        result.failure = SystemFailure(errno);
        return result;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        result.failure = Failure{Fault::NotRegular, 0, QString(), QString()};
        return result;
    }
    if (expected && !overwriteChanged && (!exists || !IdentityOf(qpath, old).SameFileAs(*expected))) {
        result.failure = Failure{Fault::ChangedOnDisk, 0, QString(), QString()};
        return result;
    }
    // Root could write it, but a file made read-only says it must not change.
    if (exists && (old.st_mode & S_IWUSR) == 0) {
        result.failure = Failure{Fault::ReadOnlyFile, 0, QString(), QString()};
        return result;
    }
    if (exists && ::faccessat(folder.get(), target.name.constData(), W_OK, AT_EACCESS) != 0) {
        result.failure = SystemFailure(errno);
        return result;
    }
    // Both ways need a new file beside the old one: a temporary or a backup.
    if (::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        result.failure = error == EACCES || error == EPERM
                             ? Failure{Fault::FolderNotWritable, error, QString(), QString()}
                             : SystemFailure(error);
        return result;
    }
    if (!exists) {
        SaveByRename(folder.get(), target, content, nullptr, -1, watch, result, qpath);
        return result;
    }
    // Another link to the file must see the new bytes, and an owner or group
    // that this user cannot give away must stay: both need the file itself.
    const bool mayChown = ::geteuid() == 0 || (old.st_uid == ::geteuid() && InGroup(old.st_gid));
    if (old.st_nlink == 1 && mayChown) {
        const Fd oldFd(
            ::openat(folder.get(), target.name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (oldFd && SaveByRename(folder.get(), target, content, &old, oldFd.get(), watch, result, qpath))
            return result;
    }
    SaveInPlace(folder.get(), target, content, old, watch, result, qpath);
    return result;
}

} // namespace

#else // Windows: no device numbers or inodes; size and time still tell a replaced file.

namespace {

FileIdentity IdentityOf(const QString &path) {
    const QFileInfo info(path);
    FileIdentity id;
    id.Path = path;
    id.Size = info.size();
    id.ModifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    return id;
}

ReadResult ReadWorker(const QString &path, qint64 cap, Watch &w) {
    ReadResult r;
    if (!w.begin(Step::Open))
        return r;
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        r.failure = Failure{QFileInfo::exists(path) ? Fault::NotRegular : Fault::System, 2, QString(), QString()};
        return r;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        r.failure = Failure{Fault::System, 13, file.errorString(), QString()};
        return r;
    }
    r.identity = IdentityOf(path);
    r.bytes = file.read(cap + 1);
    r.complete = r.bytes.size() <= cap;
    r.bytes.truncate(cap);
    return r;
}

SaveResult SaveWorker(const QString &path, const QByteArray &content, const FileIdentity *expected,
                      bool overwrite, Watch &w) {
    SaveResult r;
    r.way = QFileInfo::exists(path) ? SaveWay::Replaced : SaveWay::Created;
    if (!w.begin(Step::Check))
        return r;
    if (expected && !overwrite && !IdentityOf(path).SameFileAs(*expected)) {
        r.failure = Failure{Fault::ChangedOnDisk, 0, QString(), QString()};
        return r;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        r.failure = Failure{Fault::System, 5, file.errorString(), QString()};
        return r;
    }
    r.identity = IdentityOf(path);
    return r;
}

} // namespace

#endif

// The platform's ReadWorker and SaveWorker run on a worker thread, each step within the limit.
ReadResult ReadFile(const QString &path, qint64 cap) {
    std::shared_ptr<Watch> watch;
    std::optional<ReadResult> result =
        RunWithLimit<ReadResult>([path, cap](Watch &w) { return ReadWorker(path, cap, w); }, watch);
    if (!result) {
        ReadResult timedOut;
        timedOut.failure = TimedOut();
        return timedOut;
    }
    return std::move(*result);
}

SaveResult SaveFile(const QString &path, const QByteArray &content, const SaveOptions &options) {
    std::optional<FileIdentity> expected;
    if (options.expected && options.expected->Known() && options.expected->Path == path)
        expected = *options.expected;
    const bool overwrite = options.overwriteChanged;
    std::shared_ptr<Watch> watch;
    std::optional<SaveResult> result = RunWithLimit<SaveResult>(
        [path, content, expected, overwrite](Watch &w) {
            return SaveWorker(path, content, expected ? &*expected : nullptr, overwrite, w);
        },
        watch);
    if (!result) {
        SaveResult timedOut;
        timedOut.failure = TimedOut(watch->backup());
        return timedOut;
    }
    return std::move(*result);
}

} // namespace SafeFileIo
