#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

// Error numbers of the drive and folder lists, as the screens read them.
inline constexpr int ErrDeviceUnavailable = 68;
inline constexpr int ErrDiskNotReady = 71;
inline constexpr int ErrPathFileAccess = 75;
inline constexpr int ErrPathNotFound = 76;

struct DriveError {
    int Number = ErrPathFileAccess;
    QString Reason; // the system's own words, for a second line of a message

    // A removable drive without a medium, or one that stopped answering.
    bool MediumMissing() const { return Number == ErrDeviceUnavailable || Number == ErrDiskNotReady; }
};

struct DriveInfo {
    QString Root; // what Drive() gives and SetDrive() takes: "/", "/media/op/USB" ("c:" on Windows)
    QString Name; // volume name, may be empty

    QString DisplayText() const { return Name.isEmpty() ? Root : Root + QStringLiteral(" [") + Name + u']'; }
};

struct FolderEntry {
    QString Name;
    bool Hidden = false;
};

struct Listing {
    std::vector<FolderEntry> Entries;
    std::optional<DriveError> Error;
};

// The machine's drives and folders as the three list controls see them.
// Every platform difference of drives and paths stays behind this interface.
class DriveSource {
  public:
    virtual ~DriveSource() = default;
    // Must not touch the media: a dead stick may not block the list.
    virtual std::vector<DriveInfo> Drives() = 0;
    virtual QString SystemDrive() = 0;
    virtual Listing SubFolders(const QString &folder) = 0;
    // Ordinary files only; folders, devices and pipes are left out.
    virtual Listing Files(const QString &folder) = 0;
};

// The source the list controls use; the real one unless a test put in its own.
DriveSource &TheDriveSource();
void SetDriveSource(std::shared_ptr<DriveSource> source);

QChar PathSeparator();
// Case matters in paths except on Windows.
bool SamePath(const QString &a, const QString &b);

// The drive among drives whose root holds path (the longest matching root).
QString DriveOfPath(const std::vector<DriveInfo> &drives, const QString &path);

// The current folder of drive, as setting a folder list to a bare drive
// means it: Windows keeps one per drive; elsewhere it is the program's
// current folder when that lies on drive. The drive itself otherwise.
QString CurrentFolderOn(DriveSource &source, const QString &drive);

// How Windows' reason for a folder that cannot be read becomes the lists'
// error number. A drive without a medium answers "not ready" or "no medium",
// or just that its root cannot be found: at a root all of these mean that
// the medium is missing.
int NumberForWindowsError(unsigned long error, bool atDriveRoot);

#ifndef Q_OS_WIN
struct MountEntry {
    QString MountPoint;
    QString Device;
    QString DeviceNumber;               // "major:minor" of the mounted file system
    QString Root = QStringLiteral("/"); // the folder of that file system seen at the mount point
    QString FileSystemType;
};

// The mounts of a /proc/self/mountinfo text, in order, with octal escapes undone.
std::vector<MountEntry> ParseMountInfo(const QString &text);

// "/" first, then every volume mounted at /media or /mnt or under them or
// /run/media. A bind mount is no drive of its own: one that shows a folder
// rather than a file system's root, or a file system already listed (the
// system volume, a stick mounted twice), and neither is a file system kept
// in memory or by the kernel (tmpfs, autofs, ...). A volume is named by its file
// system label where labels knows its device, else by the last part of its
// mount point.
std::vector<DriveInfo> DrivesFromMounts(const std::vector<MountEntry> &mounts,
                                        const std::vector<std::pair<QString, QString>> &labelsByDevice);
#endif

// The real source. Reading a folder runs off the caller's thread (OffThread);
// one that has not answered within OffThread::OperationLimit(), the limit of
// every file operation, counts as a disk that is not ready.
std::shared_ptr<DriveSource> MakeSystemDriveSource();

} // namespace tk
