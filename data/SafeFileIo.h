#pragma once

#include "data/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// The file system work of reading and saving a file. It runs off the
// caller's thread (OffThread), and the caller waits at most OperationLimit()
// for the whole of it, so a medium that stops answering or answers slowly
// cannot freeze the window.
namespace SafeFileIo {

// How long a whole read or save of a data file may take: OffThread's one
// limit for all file work.
std::chrono::milliseconds OperationLimit();
// Tests shorten the limit.
void SetOperationLimit(std::chrono::milliseconds limit);

enum class Step { Check, Open, Read, Backup, Write, Sync, Rename, Verify };
// Tests make one step hang as a medium that stops answering would:
// GivingUp ends the step once the caller has given up (nothing more is done);
// LateAnswer holds the step until ReleaseStallForTest() and then lets it
// complete, as a late answer from the medium does. std::nullopt for none.
enum class Stall { GivingUp, LateAnswer };
void SetStallForTest(std::optional<Step> step, Stall how = Stall::GivingUp);
void ReleaseStallForTest();
// Waits until a worker is held in the LateAnswer step; false when none got there within limit.
bool WaitUntilStalledForTest(std::chrono::milliseconds limit);
// Waits until every worker, also those given up on, has finished; for tests
// that look at the folder afterwards. False when some are still running.
bool WaitForWorkers(std::chrono::milliseconds limit);

enum class Fault {
    TimedOut,          // the operation did not finish within the limit
    Cancelled,         // the operator gave up waiting
    Busy,              // an earlier operation on the same file still runs
    System,            // a call failed; error holds errno
    NotRegular,        // a folder, device, FIFO or other special file
    TooLarge,          // more bytes than the reader's cap
    ReadOnlyFile,      // the file has no owner-write bit
    FolderNotWritable, // the folder refuses new files
    FolderMissing,     // the folder does not exist (on the same medium)
    MediumGone,        // the folder is no longer on the medium the file was read from
    ChangedOnDisk,     // the file is not the one that was read
    Unverified,        // what was written did not read back the same
};

struct Failure {
    Fault fault = Fault::System;
    int error = 0;      // errno where fault is System
    QString reason;     // the system's own words, where there are some
    QString backupLeft; // name of a backup of the old bytes left in the folder
};

struct ReadResult {
    std::optional<Failure> failure;
    QByteArray bytes;      // the file's bytes, at most cap of them
    bool complete = false; // false when the file holds more than cap bytes
    FileIdentity identity;
};

// Opens without blocking, refuses anything but a regular file (checked on
// the open descriptor) and reads at most cap bytes.
ReadResult ReadFile(const QString &path, qint64 cap);

// How a save went about keeping the file's owner, mode, ACLs and attributes.
enum class SaveWay {
    Created,  // there was no file: a new one
    Replaced, // a new file with the old one's owner, mode and attributes, renamed over it
    InPlace,  // the old file rewritten, after a backup of its bytes beside it
};

struct SaveOptions {
    // The file the record was read from; a save first checks that the folder
    // is still on its medium and that the file is still that one.
    const FileIdentity *expected = nullptr;
    // The operator agreed to overwrite a file that changed since it was read.
    bool overwriteChanged = false;
};

struct SaveResult {
    std::optional<Failure> failure;
    SaveWay way = SaveWay::Created;
    FileIdentity identity; // of the saved file
};

SaveResult SaveFile(const QString &path, const QByteArray &content, const SaveOptions &options = {});

// What the waiting operator is told while a read or a save takes long.
inline const QString ReadingActivity = QStringLiteral("USBメモリから読み込んでいます…");
inline const QString SavingActivity = QStringLiteral("保存しています…");

} // namespace SafeFileIo
