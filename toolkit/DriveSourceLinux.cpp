// The drive source's platform part for Linux and other Unix systems: drives
// from the mount table, folders read with the system's own calls.
#include "toolkit/DriveSourcePlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace tk {

namespace {

// Undoes the kernel's escapes in a mount field: a backslash and three digits become the one
// character of that octal value, so "My\040Disk" gives "My Disk"; a backslash without three digits
// after it is kept.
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
    // Works on the UTF-8 bytes so that the escaped bytes of one character join again before
    // decoding: "My\x20Disk" gives "My Disk". A backslash not followed by x and two hex digits is
    // copied as it is.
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
    // Each pair is a resolved device path and its label; cleanPath makes the link's target match a
    // mountinfo source such as "/dev/sdb1".
    for (const QFileInfo &link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (link.isSymLink())
            labels.emplace_back(QDir::cleanPath(link.symLinkTarget()), UnescapeLabel(link.fileName()));
    }
    return labels;
}

// The reason a folder read failed, as a list error number; driveRoot changes the answer only for
// ENOENT.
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

} // namespace

QChar PathSeparator() {
    return u'/';
}

std::vector<MountEntry> ParseMountInfo(const QString &text) {
    std::vector<MountEntry> mounts;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype separator = fields.indexOf(QStringLiteral("-"), 6);
        // Fewer than five fields leave no mount point, so the line is skipped.
        if (fields.size() < 5)
            continue;
        MountEntry mount;
        mount.DeviceNumber = fields.at(2);
        mount.Root = UnescapeMountField(fields.at(3));
        mount.MountPoint = UnescapeMountField(fields.at(4));
        if (separator >= 0 && separator + 2 < fields.size()) {
            mount.FileSystemType = fields.at(separator + 1);
            mount.Device = UnescapeMountField(fields.at(separator + 2));
        }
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
    // The file systems already offered, by device number: a bind mount of one is no new drive.
    QStringList offered;
    // The system volume's label and device number are taken first, so that a bind mount of it
    // elsewhere is not offered as a drive; "/" leads the list even when no entry mounts it.
    for (const MountEntry &mount : mounts) {
        if (mount.MountPoint == u'/') {
            rootLabel = labelOf(mount.Device);
            offered << mount.DeviceNumber;
        }
    }
    drives.push_back({QStringLiteral("/"), rootLabel});
    for (const MountEntry &mount : mounts) {
        const QString &point = mount.MountPoint;
        const bool removableArea =
            point == u"/media" || point == u"/mnt" || point.startsWith(QStringLiteral("/media/")) ||
            point.startsWith(QStringLiteral("/run/media/")) || point.startsWith(QStringLiteral("/mnt/"));
        // No medium behind it: memory, the kernel's own, or an automounter's stand-in.
        static const QStringList NoMedium = {QStringLiteral("tmpfs"),  QStringLiteral("ramfs"),
                                             QStringLiteral("autofs"), QStringLiteral("proc"),
                                             QStringLiteral("sysfs"),  QStringLiteral("devtmpfs"),
                                             QStringLiteral("overlay")};
        // A bind mount of a subfolder has a root other than "/" and is dropped here.
        if (!removableArea || mount.Root != u'/' || NoMedium.contains(mount.FileSystemType))
            continue;
        // A mount point already listed, or a device number already offered, is the same volume
        // again: a stick mounted at "/media/op/USB" and at "/mnt/usb" is offered once. An empty
        // device number never matches.
        const bool listed =
            std::any_of(drives.begin(), drives.end(), [&](const DriveInfo &d) { return d.Root == point; }) ||
            (!mount.DeviceNumber.isEmpty() && offered.contains(mount.DeviceNumber));
        if (listed)
            continue;
        offered << mount.DeviceNumber;
        QString name = labelOf(mount.Device);
        if (name.isEmpty())
            name = point.section(u'/', -1);
        drives.push_back({point, name});
    }
    return drives;
}

namespace platform {

Qt::CaseSensitivity PathCase() {
    return Qt::CaseSensitive;
}

std::vector<DriveInfo> Drives() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    // Without a mount table only the system drive is offered, unnamed.
    if (!file.open(QIODevice::ReadOnly))
        return {{QStringLiteral("/"), {}}};
    return DrivesFromMounts(ParseMountInfo(QString::fromUtf8(file.readAll())), LabelsByDevice());
}

QString SystemDrive() {
    return QStringLiteral("/");
}

// The drive is not consulted: CurrentFolderOn checks that this folder lies on the drive asked for.
QString CurrentFolderOf(const QString &) {
    return QDir::currentPath();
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
    // The folder's own device, compared with that of each linked file below; if it cannot be read,
    // no linked file is offered.
    const bool folderKnown = fstat(fd, &folderInfo) == 0;
    // readdir returns null both at the end and on failure and sets errno only on failure, so errno
    // is cleared before each call.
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
        // Devices, pipes and sockets set neither flag and are dropped below.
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
    // A failure midway drops everything read so far: the caller gets an error, never a partial
    // listing.
    if (errno != 0) {
        listing.SystemError = errno;
        listing.Reason = QString::fromLocal8Bit(std::strerror(listing.SystemError));
        listing.Entries.clear();
    }
    closedir(dir);
    return listing;
}

// isVolumeRoot is called once for every failure, whatever the error.
DriveError ReadError(const RawListing &failed, const std::function<bool()> &isVolumeRoot) {
    return DriveError{NumberForErrno(failed.SystemError, isVolumeRoot()), failed.Reason};
}

} // namespace platform

} // namespace tk
