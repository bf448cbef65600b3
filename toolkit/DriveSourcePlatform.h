#pragma once

#include "toolkit/DriveSource.h"

#include <QString>

#include <functional>
#include <vector>

// What each platform's file gives the system drive source; the screens never
// include this.
namespace tk::platform {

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

Qt::CaseSensitivity PathCase();
// Must not touch the media: a dead stick may not block the list.
std::vector<DriveInfo> Drives();
QString SystemDrive();
// The folder the system calls current on drive (Windows keeps one per
// drive); may lie on another drive where the system keeps only one.
QString CurrentFolderOf(const QString &drive);
// Runs on a worker thread, since a stuck medium can hold it for minutes.
RawListing ReadFolder(const QString &folder);
// The error shown for a read that failed. isVolumeRoot asks, from the drives
// as they are now, whether folder is the root of a removable volume.
DriveError ReadError(const RawListing &failed, const std::function<bool()> &isVolumeRoot);

} // namespace tk::platform
