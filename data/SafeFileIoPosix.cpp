#include "data/SafeFileIoPlatform.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

// Reading and saving on POSIX systems: descriptors, so that every check is
// made on the file that is then used.
namespace SafeFileIo {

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
    id.ChangedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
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

bool WriteAll(int fd, const char *data, qint64 size, qint64 offset, Watch *watch, Step step, int &error) {
    qint64 done = 0;
    while (done < size) {
        if (watch && !watch->begin(step)) {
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
// the old one. False when one of them cannot be set by this user. A medium
// that refuses owner changes (FAT, exFAT) gives every file the same owner:
// there the new file already has what the old one had.
bool CopyMetadata(int from, int to, const struct stat &st) {
    struct stat made {};
    if (::fstat(to, &made) != 0)
        return false;
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) && ::fchown(to, st.st_uid, st.st_gid) != 0)
        return false;
    if ((made.st_mode & 07777) != (st.st_mode & 07777) && ::fchmod(to, st.st_mode & 07777) != 0)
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

// Whether entry is head followed by "." six of SiblingName's letters and ".tmp".
bool IsTemporaryOf(const QByteArray &entry, const QByteArray &head) {
    constexpr qsizetype Tail = 1 + 6 + 4; // ".xxxxxx.tmp"
    if (entry.size() != head.size() + Tail || !entry.startsWith(head) || !entry.endsWith(".tmp") ||
        entry[head.size()] != '.')
        return false;
    for (qsizetype i = head.size() + 1; i < head.size() + 7; ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::uint64_t FolderDeviceOf(const FileIdentity &id) {
    return id.FolderDevice != 0 ? id.FolderDevice : id.Device;
}

// Removes hidden temporaries of this name that an earlier save left when it
// was interrupted (the program ended, the medium was pulled). A temporary in
// use is locked by its save and stays. Only the exact shape SiblingName gives
// counts: the operator's own ".t.backup.tmp" beside "t.csv" is not ours.
void RemoveLeftovers(int folder, const QByteArray &name) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const QByteArray ours = SiblingName(folder, name, ".tmp");
    const QByteArray head = ours.left(ours.size() - 11); // "." and the name, maybe cut short
    std::vector<QByteArray> leftovers;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (IsTemporaryOf(entryName, head))
            leftovers.push_back(entryName);
    }
    for (const QByteArray &leftover : leftovers) {
        const Fd candidate(
            ::openat(folder, leftover.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (candidate && ::fstat(candidate.get(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::flock(candidate.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, leftover.constData(), 0);
    }
    ::closedir(dir);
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
    if (std::uint64_t(st.st_dev) != FolderDeviceOf(*expected))
        return Failure{Fault::MediumGone, ENOENT, QString(), QString()};
    return Failure{Fault::FolderMissing, ENOENT, QString(), QString()};
}

} // namespace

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
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    struct stat folderStat {};
    if (::stat(folder.constData(), &folderStat) == 0)
        result.identity.FolderDevice = std::uint64_t(folderStat.st_dev);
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

namespace {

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
        result.failure = GivenUp();
        return true;
    }
    const Fd fd(CreateSibling(folder, target.name, ".tmp", 0666, temp));
    if (!fd) {
        result.failure = SystemFailure(errno);
        return true;
    }
    // Marks it as in use for a save that clears away leftovers meanwhile.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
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
    if (!WriteAll(fd.get(), content.constData(), content.size(), 0, &watch, Step::Write, error))
        return fail(watch.wanted() ? SystemFailure(error) : GivenUp());
    if (!watch.begin(Step::Sync))
        return fail(GivenUp());
    if (::fsync(fd.get()) != 0)
        return fail(SystemFailure(errno));
    if (!watch.begin(Step::Rename))
        return fail(GivenUp());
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
bool CopyBytes(int from, int to, qint64 size, Watch *watch, Step step, int &error, bool fresh = false) {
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
        // The step was begun above for the whole chunk.
        if (!WriteAll(to, buffer.constData(), buffer.size(), offset, nullptr, step, error))
            return false;
    }
    // A fresh file holds exactly what was copied; some media refuse to size one.
    if (!fresh && ::ftruncate(to, off_t(size)) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// The old bytes of a file rewritten in place, to put back if the write fails:
// in a backup file beside it, or where the folder takes no new file, in memory.
class OldBytes {
  public:
    OldBytes(int folder, const Target &target, Watch &watch)
        : m_folder(folder), m_target(target), m_watch(watch) {}
    ~OldBytes() = default;
    OldBytes(const OldBytes &) = delete;
    OldBytes &operator=(const OldBytes &) = delete;

    std::optional<Failure> keep(int fd, qint64 size) {
        m_size = size;
        m_fd.reset(CreateSibling(m_folder, m_target.name, ".bak", 0600, m_name));
        int error = 0;
        if (!m_fd) {
            if (errno != EACCES && errno != EPERM && errno != EROFS)
                return SystemFailure(errno);
            if (!ReadAll(fd, m_memory, size, 0, error))
                return SystemFailure(error);
            m_inMemory = true;
            return std::nullopt;
        }
        m_watch.setBackup(QFile::decodeName(m_name));
        if (!CopyBytes(fd, m_fd.get(), size, &m_watch, Step::Backup, error, true) ||
            ::fsync(m_fd.get()) != 0) {
            const int failed = error ? error : errno;
            drop();
            return SystemFailure(failed);
        }
        return std::nullopt;
    }
    bool putBack(int fd) {
        int error = 0;
        if (m_inMemory)
            return WriteAll(fd, m_memory.constData(), m_memory.size(), 0, nullptr, Step::Write, error) &&
                   ::ftruncate(fd, off_t(m_memory.size())) == 0 && ::fsync(fd) == 0;
        return CopyBytes(m_fd.get(), fd, m_size, nullptr, Step::Write, error) && ::fsync(fd) == 0;
    }
    void drop() {
        if (!m_inMemory && m_fd)
            ::unlinkat(m_folder, m_name.constData(), 0);
        m_fd.reset();
    }
    // Where the old bytes are left when they could not be put back.
    QString left() const { return m_inMemory ? QString() : QFile::decodeName(m_name); }

  private:
    int m_folder;
    const Target &m_target;
    Watch &m_watch;
    Fd m_fd;
    QByteArray m_name;
    QByteArray m_memory;
    bool m_inMemory = false;
    qint64 m_size = 0;
};

// Rewrites the file itself, so that its owner, links and attributes stay as
// they are. The old bytes are kept first and put back when the write fails
// or is given up on, but only while the file still holds exactly what this
// worker wrote: a later change by anyone else is never undone.
void SaveInPlace(int folder, const Target &target, const QByteArray &content, const struct stat &old,
                 Watch &watch, SaveResult &result, const QString &qpath) {
    result.way = SaveWay::InPlace;
    if (!watch.begin(Step::Open)) {
        result.failure = GivenUp();
        return;
    }
    const Fd fd(::openat(folder, target.name.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        result.failure = SystemFailure(errno);
        return;
    }
    if (!watch.begin(Step::Backup)) {
        result.failure = GivenUp();
        return;
    }
    OldBytes kept(folder, target, watch);
    if (std::optional<Failure> failure = kept.keep(fd.get(), old.st_size)) {
        result.failure = failure;
        return;
    }

    std::optional<Failure> failure;
    int error = 0;
    if (!WriteAll(fd.get(), content.constData(), content.size(), 0, &watch, Step::Write, error) ||
        ::ftruncate(fd.get(), off_t(content.size())) != 0) {
        failure = watch.wanted() ? SystemFailure(error ? error : errno) : GivenUp();
    } else if (!watch.begin(Step::Sync)) {
        failure = GivenUp();
    } else if (::fsync(fd.get()) != 0) {
        failure = SystemFailure(errno);
    } else if (!watch.begin(Step::Verify)) {
        failure = GivenUp();
    } else {
        QByteArray back;
        if (!ReadAll(fd.get(), back, content.size() + 1, 0, error))
            failure = SystemFailure(error);
        else if (back != content)
            failure = Failure{Fault::Unverified, 0, QString(), QString()};
    }
    struct stat written {};
    const bool known = ::fstat(fd.get(), &written) == 0;
    if (!failure) {
        kept.drop();
        ::fsync(folder);
        if (known)
            result.identity = IdentityOf(qpath, written);
        return;
    }
    // Put the old bytes back while the file is still this worker's writing;
    // the backup stays, and is named, when that is not so or fails.
    struct stat now {};
    const bool untouched = known && ::fstat(fd.get(), &now) == 0 &&
                           IdentityOf(qpath, now).SameFileAs(IdentityOf(qpath, written));
    if (untouched && kept.putBack(fd.get())) {
        kept.drop();
        // The old bytes again, under a new change time: told to the caller so
        // that the next save does not take it for another program's change.
        if (::fstat(fd.get(), &now) == 0)
            result.identity = IdentityOf(qpath, now);
    } else
        failure->backupLeft = kept.left();
    result.failure = failure;
}

} // namespace

SaveResult SaveWorker(const QString &qpath, const QByteArray &content, const FileIdentity *expected,
                      bool overwriteChanged, Watch &watch) {
    SaveResult result;
    if (!watch.begin(Step::Check)) {
        result.failure = GivenUp();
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
    if (expected && std::uint64_t(folderStat.st_dev) != FolderDeviceOf(*expected)) {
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
    // A folder that takes no new file (a shared folder of data files) still
    // lets a writable file be rewritten in place, its old bytes kept in memory.
    if (::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        if (exists && (error == EACCES || error == EPERM)) {
            SaveInPlace(folder.get(), target, content, old, watch, result, qpath);
            return result;
        }
        result.failure = error == EACCES || error == EPERM
                             ? Failure{Fault::FolderNotWritable, error, QString(), QString()}
                             : SystemFailure(error);
        return result;
    }
    RemoveLeftovers(folder.get(), target.name);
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

} // namespace SafeFileIo
