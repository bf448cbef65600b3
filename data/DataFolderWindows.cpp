/*
 * Lists a folder through QDir on Windows, where names need no byte checks. Each *.csv entry
 * becomes a path inside the folder, and a link whose target is gone gets a problem instead of
 * being read.
 */
#include "data/DataFolderPlatform.h"

#include <QDir>
#include <QFileInfo>

namespace DataFolder {

// Names are UTF-16 on Windows: every name is text. A shortcut to nothing is reported.
Listing ListNow(const QString &path) {
    Listing listing;
    const QFileInfo info(path);
    if (!info.isDir())
        return listing;
    listing.IsFolder = true;
    const QDir dir(path);
    if (!dir.isReadable()) {
        listing.Failure = QStringLiteral("フォルダを読めません");
        return listing;
    }
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.csv")}, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        if (file.isSymLink() && !file.exists())
            listing.Entries.push_back(
                {dir.filePath(file.fileName()), QStringLiteral("リンク先がありません")});
        else
            listing.Entries.push_back({dir.filePath(file.fileName()), QString()});
    }
    return listing;
}

} // namespace DataFolder
