#include "toolkit/DriveSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace tk {

namespace {

std::mutex g_sourceMutex;
std::shared_ptr<DriveSource> g_source;

Qt::CaseSensitivity PathCase() {
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

bool RootHolds(const QString &root, const QString &path) {
    if (!path.startsWith(root, PathCase()))
        return false;
    if (path.size() == root.size() || root.endsWith(u'/') || root.endsWith(u'\\') || root.endsWith(u':'))
        return true;
    const QChar next = path.at(root.size());
    return next == u'/' || next == u'\\';
}

// What one read of a folder found, before it is split into folders and files.
struct RawEntry {
    QString Name;
    bool IsFolder = false;
    bool IsFile = false;
    bool Hidden = false;
};
struct RawListing {
    std::vector<RawEntry> Entries;
    int SystemError = 0;
    QString Reason;
};

// A stuck medium can hold a read for minutes, so the caller waits only so
// long; the worker is left to finish on its own and its result is dropped.
std::optional<RawListing> ReadWithTimeout(std::function<RawListing()> work,
                                          std::chrono::milliseconds timeout) {
    auto task = std::make_shared<std::packaged_task<RawListing()>>(std::move(work));
    std::future<RawListing> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(timeout) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

#ifndef Q_OS_WIN

QString UnescapeMountField(const QString &field) {
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == u'\\' && i + 3 < field.size() && field.at(i + 1).isDigit() &&
            field.at(i + 2).isDigit() && field.at(i + 3).isDigit()) {
            out += QChar(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            out += field.at(i);
        }
    }
    return out;
}

// udev writes unsafe characters of a label as \xHH.
QString UnescapeLabel(const QString &name) {
    QByteArray bytes;
    const QByteArray raw = name.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == '\\' && i + 3 < raw.size() && raw.at(i + 1) == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        bytes += raw.at(i);
    }
    return QString::fromUtf8(bytes);
}

// Reading the links under /dev/disk/by-label never touches a medium.
std::vector<std::pair<QString, QString>> LabelsByDevice() {
    std::vector<std::pair<QString, QString>> labels;
    const QDir dir(QStringLiteral("/dev/disk/by-label"));
    for (const QFileInfo &link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (link.isSymLink())
            labels.emplace_back(QDir::cleanPath(link.symLinkTarget()), UnescapeLabel(link.fileName()));
    }
    return labels;
}

int NumberForErrno(int error, bool driveRoot) {
    switch (error) {
    case EIO:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return ErrDiskNotReady;
    case ENODEV:
    case ENXIO:
        return ErrDeviceUnavailable;
    case ENOENT:
        // A mount point that has gone is a stick pulled out under us.
        return driveRoot ? ErrDeviceUnavailable : ErrPathNotFound;
    case ENOTDIR:
        return ErrPathNotFound;
    default:
        return ErrPathFileAccess;
    }
}

RawListing ReadFolder(const QString &folder) {
    RawListing listing;
    const QByteArray path = QFile::encodeName(folder);
    DIR *dir = opendir(path.constData());
    if (!dir) {
        listing.SystemError = errno;
        listing.Reason = QString::fromLocal8Bit(std::strerror(listing.SystemError));
        return listing;
    }
    const int fd = dirfd(dir);
    struct stat folderInfo {};
    const bool folderKnown = fstat(fd, &folderInfo) == 0;
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        RawEntry raw;
        raw.Name = QFile::decodeName(name);
        // A name that is not valid in the system's encoding would come back as
        // other bytes, and open another file or none: it is left out.
        if (QFile::encodeName(raw.Name) != QByteArrayView(name, qsizetype(std::strlen(name)))) {
            errno = 0;
            continue;
        }
        raw.Hidden = name[0] == '.';
        if (entry->d_type == DT_DIR) {
            raw.IsFolder = true;
        } else if (entry->d_type == DT_REG) {
            raw.IsFile = true;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(fd, name, &st, 0) == 0) {
                raw.IsFolder = S_ISDIR(st.st_mode);
                // A link may lead to a file of the kernel (/proc/kmsg blocks a
                // reader) or of another medium: files only from this folder's.
                raw.IsFile = S_ISREG(st.st_mode) && folderKnown && st.st_dev == folderInfo.st_dev;
            }
        }
        if (raw.IsFolder || raw.IsFile)
            listing.Entries.push_back(std::move(raw));
        errno = 0;
    }
    if (errno != 0) {
        listing.SystemError = errno;
        listing.Reason = QString::fromLocal8Bit(std::strerror(listing.SystemError));
        listing.Entries.clear();
    }
    closedir(dir);
    return listing;
}

#else

RawListing ReadFolder(const QString &folder) {
    RawListing listing;
    const QDir dir(folder);
    if (!dir.exists()) {
        listing.SystemError = ErrPathNotFound;
        listing.Reason = QStringLiteral("フォルダが見つかりません。");
        return listing;
    }
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        RawEntry raw;
        raw.Name = info.fileName();
        raw.IsFolder = info.isDir();
        raw.IsFile = info.isFile();
        raw.Hidden = info.isHidden();
        listing.Entries.push_back(std::move(raw));
    }
    return listing;
}

#endif

class SystemDriveSource : public DriveSource {
  public:
    explicit SystemDriveSource(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

    std::vector<DriveInfo> Drives() override {
#ifndef Q_OS_WIN
        QFile file(QStringLiteral("/proc/self/mountinfo"));
        if (!file.open(QIODevice::ReadOnly))
            return {{ QStringLiteral("/"), {} }};
        std::vector<DriveInfo> drives =
            DrivesFromMounts(ParseMountInfo(QString::fromUtf8(file.readAll())), LabelsByDevice());
        for (const DriveInfo &drive : drives)
            m_volumesSeen.insert(drive.Root);
        return drives;
#else
        std::vector<DriveInfo> drives;
        for (const QFileInfo &drive : QDir::drives())
            drives.push_back({drive.filePath().left(2).toLower(), {}});
        return drives;
#endif
    }

    QString SystemDrive() override {
#ifdef Q_OS_WIN
        return QStringLiteral("c:");
#else
        return QStringLiteral("/");
#endif
    }

    Listing SubFolders(const QString &folder) override {
        return Read(folder, true);
    }
    Listing Files(const QString &folder) override {
        return Read(folder, false);
    }

  private:
    Listing Read(const QString &folder, bool folders) {
        Listing listing;
        const std::optional<RawListing> raw =
            ReadWithTimeout([folder] { return ReadFolder(folder); }, m_timeout);
        if (!raw) {
            listing.Error = DriveError{ErrDiskNotReady, QStringLiteral("ドライブが応答しません。")};
            return listing;
        }
        if (raw->SystemError != 0) {
#ifndef Q_OS_WIN
            // A stick pulled out is unmounted and its mount point removed,
            // while the drive list still offers it.
            Drives();
            const bool driveRoot = folder != SystemDrive() && m_volumesSeen.contains(QDir::cleanPath(folder));
            listing.Error = DriveError{NumberForErrno(raw->SystemError, driveRoot), raw->Reason};
#else
            listing.Error = DriveError{raw->SystemError, raw->Reason};
#endif
            return listing;
        }
        for (const RawEntry &entry : raw->Entries) {
            if (folders ? entry.IsFolder : entry.IsFile)
                listing.Entries.push_back({entry.Name, entry.Hidden});
        }
        return listing;
    }

    std::chrono::milliseconds m_timeout;
    QSet<QString> m_volumesSeen;
};

} // namespace

DriveSource &TheDriveSource() {
    const std::lock_guard lock(g_sourceMutex);
    if (!g_source)
        g_source = MakeSystemDriveSource();
    return *g_source;
}

void SetDriveSource(std::shared_ptr<DriveSource> source) {
    const std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

QChar PathSeparator() {
#ifdef Q_OS_WIN
    return u'\\';
#else
    return u'/';
#endif
}

bool SamePath(const QString &a, const QString &b) {
    return a.compare(b, PathCase()) == 0;
}

QString DriveOfPath(const std::vector<DriveInfo> &drives, const QString &path) {
    QString best;
    for (const DriveInfo &drive : drives) {
        if (RootHolds(drive.Root, path) && drive.Root.size() > best.size())
            best = drive.Root;
    }
    return best;
}

#ifndef Q_OS_WIN

std::vector<MountEntry> ParseMountInfo(const QString &text) {
    std::vector<MountEntry> mounts;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype separator = fields.indexOf(QStringLiteral("-"), 6);
        if (fields.size() < 5)
            continue;
        MountEntry mount;
        mount.MountPoint = UnescapeMountField(fields.at(4));
        if (separator >= 0 && separator + 2 < fields.size())
            mount.Device = UnescapeMountField(fields.at(separator + 2));
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<DriveInfo> DrivesFromMounts(const std::vector<MountEntry> &mounts,
                                        const std::vector<std::pair<QString, QString>> &labelsByDevice) {
    const auto labelOf = [&](const QString &device) {
        for (const auto &[labelDevice, label] : labelsByDevice) {
            if (labelDevice == device)
                return label;
        }
        return QString();
    };
    std::vector<DriveInfo> drives;
    QString rootLabel;
    for (const MountEntry &mount : mounts) {
        if (mount.MountPoint == u'/')
            rootLabel = labelOf(mount.Device);
    }
    drives.push_back({QStringLiteral("/"), rootLabel});
    for (const MountEntry &mount : mounts) {
        const QString &point = mount.MountPoint;
        const bool removableArea = point.startsWith(QStringLiteral("/media/")) ||
                                   point.startsWith(QStringLiteral("/run/media/")) ||
                                   point.startsWith(QStringLiteral("/mnt/"));
        if (!removableArea)
            continue;
        const bool listed =
            std::any_of(drives.begin(), drives.end(), [&](const DriveInfo &d) { return d.Root == point; });
        if (listed)
            continue;
        QString name = labelOf(mount.Device);
        if (name.isEmpty())
            name = point.section(u'/', -1);
        drives.push_back({point, name});
    }
    return drives;
}

#endif

std::shared_ptr<DriveSource> MakeSystemDriveSource(std::chrono::milliseconds timeout) {
    return std::make_shared<SystemDriveSource>(timeout);
}

} // namespace tk
