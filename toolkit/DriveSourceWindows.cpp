// The drive source's platform part for Windows: drive letters, folders read
// through Qt.
#include "toolkit/DriveSourcePlatform.h"

#include <QDir>
#include <QFileInfo>

namespace tk {

QChar PathSeparator() {
    return u'\\';
}

namespace platform {

Qt::CaseSensitivity PathCase() {
    return Qt::CaseInsensitive;
}

std::vector<DriveInfo> Drives() {
    std::vector<DriveInfo> drives;
    for (const QFileInfo &drive : QDir::drives())
        drives.push_back({drive.filePath().left(2).toLower(), {}});
    return drives;
}

QString SystemDrive() {
    return QStringLiteral("c:");
}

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

DriveError ReadError(const RawListing &failed, const std::function<bool()> &) {
    return DriveError{failed.SystemError, failed.Reason};
}

} // namespace platform

} // namespace tk
