/*
 * Keeps the one drive source the list controls share, and the path helpers above the platform
 * layer. TheDriveSource builds the system source on first call unless SetDriveSource has put one
 * in, both under one mutex. The system source remembers every root it has offered, reads a folder
 * on a worker through OffThread, and keeps either the folders or the files of the result. A read
 * that times out counts as a disk not ready. A system error is numbered by the platform's
 * ReadError, which asks back whether the folder is an offered volume root.
 */
#include "toolkit/DriveSource.h"

#include "toolkit/DriveSourcePlatform.h"

#include "base/OffThread.h"

#include <QDir>
#include <QSet>

#include <mutex>

namespace tk {

namespace {

using platform::RawEntry;
using platform::RawListing;

std::mutex g_sourceMutex;
std::shared_ptr<DriveSource> g_source;

// A root ending in a separator or colon holds any path starting with it; otherwise the next
// character must be a separator, so "/media/op/USB" holds "/media/op/USB/a" but not
// "/media/op/USB2".
bool RootHolds(const QString &root, const QString &path) {
    if (!path.startsWith(root, platform::PathCase()))
        return false;
    if (path.size() == root.size() || root.endsWith(u'/') || root.endsWith(u'\\') || root.endsWith(u':'))
        return true;
    const QChar next = path.at(root.size());
    return next == u'/' || next == u'\\';
}

class SystemDriveSource : public DriveSource {
  public:
    // Every root returned goes into m_volumesSeen and the set only grows, so a stick since gone
    // from the mount table is still known as a former volume root.
    std::vector<DriveInfo> Drives() override {
        std::vector<DriveInfo> drives = platform::Drives();
        for (const DriveInfo &drive : drives)
            m_volumesSeen.insert(drive.Root);
        return drives;
    }

    QString SystemDrive() override { return platform::SystemDrive(); }

    Listing SubFolders(const QString &folder) override { return Read(folder, true); }
    Listing Files(const QString &folder) override { return Read(folder, false); }

  private:
    Listing Read(const QString &folder, bool folders) {
        Listing listing;
        // A stuck medium can hold a read for minutes: the caller waits only
        // as long as for any file work, and the worker's late result is dropped.
        const std::optional<RawListing> raw = OffThread::Run<RawListing>(
            QStringLiteral("フォルダを読み込んでいます…"), OffThread::OperationLimit(),
            [folder](OffThread::Task &) { return platform::ReadFolder(folder); });
        if (!raw) {
            listing.Error = DriveError{ErrDiskNotReady, QStringLiteral("ドライブが応答しません。")};
            return listing;
        }
        if (raw->SystemError != 0) {
            // A stick pulled out is unmounted and its mount point removed,
            // while the drive list still offers it.
            listing.Error = platform::ReadError(*raw, [&] {
                // The drive list is refreshed first so that a volume mounted since the last
                // listing is known too; the system drive never counts as a vanished volume.
                Drives();
                return folder != SystemDrive() && m_volumesSeen.contains(QDir::cleanPath(folder));
            });
            return listing;
        }
        for (const RawEntry &entry : raw->Entries) {
            if (folders ? entry.IsFolder : entry.IsFile)
                listing.Entries.push_back({entry.Name, entry.Hidden});
        }
        return listing;
    }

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

bool SamePath(const QString &a, const QString &b) {
    return a.compare(b, platform::PathCase()) == 0;
}

QString DriveOfPath(const std::vector<DriveInfo> &drives, const QString &path) {
    QString best;
    for (const DriveInfo &drive : drives) {
        // The longest holding root wins: with "/" and "/media/op/USB", the path "/media/op/USB/a"
        // gives the latter. No holding root gives an empty string.
        if (RootHolds(drive.Root, path) && drive.Root.size() > best.size())
            best = drive.Root;
    }
    return best;
}

QString CurrentFolderOn(DriveSource &source, const QString &drive) {
    const QString current = platform::CurrentFolderOf(drive);
    // The platform's folder is kept only when it lies on the drive asked for: with the program in
    // /home/op, asking for "/media/op/USB" gives that drive itself.
    if (!current.isEmpty() && SamePath(DriveOfPath(source.Drives(), current), drive))
        return QDir::toNativeSeparators(current);
    return drive;
}

int NumberForWindowsError(unsigned long error, bool atDriveRoot) {
    // The numbers of Windows' error codes, so that the mapping is tested
    // where there is no Windows header.
    constexpr unsigned long kFileNotFound = 2;
    constexpr unsigned long kPathNotFound = 3;
    constexpr unsigned long kInvalidDrive = 15;
    constexpr unsigned long kNotReady = 21;
    constexpr unsigned long kDeviceNotExist = 55;
    constexpr unsigned long kNoMediaInDrive = 1112;
    switch (error) {
    case kNotReady:
    case kNoMediaInDrive:
        return ErrDiskNotReady;
    case kFileNotFound:
    case kPathNotFound:
        return atDriveRoot ? ErrDiskNotReady : ErrPathNotFound;
    case kInvalidDrive:
    case kDeviceNotExist:
        return ErrDeviceUnavailable;
    default:
        return ErrPathFileAccess;
    }
}

std::shared_ptr<DriveSource> MakeSystemDriveSource() {
    return std::make_shared<SystemDriveSource>();
}

} // namespace tk
