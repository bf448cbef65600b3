// The drive source's platform part for Windows: drive letters, folders read
// through Qt.
#include "toolkit/DriveSourcePlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <windows.h>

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

QString CurrentFolderOf(const QString &drive) {
    // "c:" alone names the current folder of drive c:.
    const std::wstring name = QDir::toNativeSeparators(drive).toStdWString();
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(name.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return QString::fromWCharArray(full, int(length));
}

RawListing ReadFolder(const QString &folder) {
    RawListing listing;
    const QDir dir(folder);
    if (!dir.exists()) {
        // Why it cannot be read: a removable drive without a medium says "not
        // ready", or only that its root cannot be found.
        const std::wstring name = QDir::toNativeSeparators(folder).toStdWString();
        const DWORD attributes = GetFileAttributesW(name.c_str());
        const DWORD error =
            attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : DWORD(ERROR_PATH_NOT_FOUND);
        static const QRegularExpression root(QStringLiteral("^[A-Za-z]:[\\\\/]?$"));
        listing.SystemError = NumberForWindowsError(error, root.match(folder).hasMatch());
        listing.Reason = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND
                             ? QStringLiteral("フォルダが見つかりません。")
                             : qt_error_string(int(error));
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
