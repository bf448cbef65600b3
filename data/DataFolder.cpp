/*
 * Runs the platform listing on a worker thread within SafeFileIo's operation limit and sorts its
 * entries by path, ignoring letter case. When no listing comes back, it reports the path as a
 * folder that could not be listed.
 */
#include "data/DataFolder.h"

#include "base/OffThread.h"
#include "data/DataFolderPlatform.h"
#include "data/SafeFileIo.h"

#include <algorithm>

namespace DataFolder {

Listing List(const QString &path) {
    const std::optional<Listing> listed = OffThread::Run<Listing>(
        SafeFileIo::ReadingActivity, SafeFileIo::OperationLimit(), [path](OffThread::Task &) {
            Listing listing = ListNow(path);
            std::sort(listing.Entries.begin(), listing.Entries.end(), [](const Entry &a, const Entry &b) {
                return a.Path.compare(b.Path, Qt::CaseInsensitive) < 0;
            });
            return listing;
        });
    if (listed)
        return *listed;
    Listing late;
    late.IsFolder = true;
    // The limit's count is divided by 1000, so a count of 2500 shows as 2.5.
    late.Failure = QStringLiteral("%1 秒待っても一覧が読めませんでした。USBメモリなどを確かめて下さい")
                       .arg(SafeFileIo::OperationLimit().count() / 1000.0);
    return late;
}

} // namespace DataFolder
