/*
 * Reads and saves one file at a time through Qt, recording a FileIdentity of path, size and
 * modification time so that a later save can tell whether the file on disk changed after it was
 * read. Each worker asks the Watch before a step and, if refused, returns its result as it stands.
 * Saving writes through QSaveFile, which replaces the target only on commit.
 */
#include "data/SafeFileIoPlatform.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Reading and saving on Windows: no device numbers or inodes; size and time
// still tell a replaced file.
namespace SafeFileIo {

namespace {

FileIdentity IdentityOf(const QString &path) {
    const QFileInfo info(path);
    FileIdentity id;
    id.Path = path;
    id.Size = info.size();
    // Milliseconds are scaled to nanoseconds: 1500 ms becomes 1,500,000,000, so two times here
    // never differ below a millisecond.
    id.ModifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    return id;
}

} // namespace

ReadResult ReadWorker(const QString &path, qint64 cap, Watch &w) {
    ReadResult r;
    if (!w.begin(Step::Open))
        return r;
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        r.failure =
            Failure{QFileInfo::exists(path) ? Fault::NotRegular : Fault::System, 2, QString(), QString()};
        return r;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        r.failure = Failure{Fault::System, 13, file.errorString(), QString()};
        return r;
    }
    r.identity = IdentityOf(path);
    // Reading one byte past the cap reveals an oversized file: with cap 10, an 11-byte file reads
    // 11 bytes, is marked incomplete and is cut back to 10.
    r.bytes = file.read(cap + 1);
    r.complete = r.bytes.size() <= cap;
    r.bytes.truncate(cap);
    return r;
}

SaveResult SaveWorker(const QString &path, const QByteArray &content, const FileIdentity *expected,
                      bool overwrite, Watch &w) {
    SaveResult r;
    r.way = QFileInfo::exists(path) ? SaveWay::Replaced : SaveWay::Created;
    if (!w.begin(Step::Check))
        return r;
    if (expected && !overwrite && !IdentityOf(path).SameFileAs(*expected)) {
        r.failure = Failure{Fault::ChangedOnDisk, 0, QString(), QString()};
        return r;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        r.failure = Failure{Fault::System, 5, file.errorString(), QString()};
        return r;
    }
    // A save given up on meanwhile never replaces the file.
    if (!w.begin(Step::Rename)) {
        file.cancelWriting();
        r.failure = GivenUp();
        return r;
    }
    if (!file.commit()) {
        r.failure = Failure{Fault::System, 5, file.errorString(), QString()};
        return r;
    }
    r.identity = IdentityOf(path);
    return r;
}

} // namespace SafeFileIo
