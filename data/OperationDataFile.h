#pragma once

#include "data/OperationData.h"
#include "data/SafeFileIo.h"

#include <QString>

#include <optional>
#include <variant>

// What went wrong with a data file, ready to show to the operator.
struct FileError {
    enum class Kind {
        NotFound,         // no such file (or folder on the way)
        NoPermission,     // read-only file or medium, access denied
        NotReady,         // medium missing, removed or failing
        NotOperationData, // not an operation data file (binary, bad encoding, truncated record ...)
        NotAFile,         // a folder, FIFO or device in place of the file
        DiskFull,         // no space left while saving
        Unencodable,      // a slot holds a character code page 932 cannot represent
        Uncarriable,      // a field no form of the file can carry (needs quotes, holds a double quote)
        TooLarge,         // more bytes than any data file holds
        FolderReadOnly,   // the folder refuses new files, so nothing can be saved there
        ChangedOnDisk,    // the file is no longer the one the record was read from
        Busy,             // an earlier save of the file is still waiting for the medium
        Cancelled,        // the operator gave up waiting for the medium
        Declined,         // the operator chose not to open it (no message)
        Other,
    };
    Kind kind = Kind::Other;
    QString message;      // short Japanese text naming the file and what went wrong
    QString systemReason; // the system's own reason, where there is one
    int slot = -1;        // for Unencodable and Uncarriable: the slot that cannot be written
    bool inLabel = false; // ... in its label (else in its value)
    QString character;    // ... and the first character that stops it
};

// A data file as read: its record, and which file it was on disk.
struct ReadDataFile {
    OperationData Record;
    FileIdentity Identity;
};

// Reads the file whole: its record, or why it cannot be read. Slots beyond a
// short file's end are empty. A medium that does not answer fails the read
// after SafeFileIo::OperationLimit().
std::variant<ReadDataFile, FileError> ReadOperationDataFile(const QString &path);

// The message for a failed read: the short message, and the system's own
// reason on a second line where there is one.
QString ReadErrorMessage(const FileError &error);

// What the operator should know about the file just read (it was UTF-8 and
// will be saved as code page 932; which lines hold characters that cannot be
// saved), or empty when nothing.
QString ReadNotice(const OperationData &data, const QString &fileName);

// The reading of ReadOperationDataFile on bytes already in memory (complete:
// false when they are only the start of a longer file); path only names the
// file in messages.
std::variant<OperationData, FileError> ParseOperationData(QByteArrayView bytes, bool complete,
                                                          const QString &path);

struct WriteOptions {
    // The file the record was read from: refuse when path's folder is no
    // longer on its medium, and answer ChangedOnDisk when the file is not it.
    const FileIdentity *expected = nullptr;
    bool overwriteChanged = false;      // the operator agreed to overwrite a changed file
    FileIdentity *savedAs = nullptr;    // receives the saved file's identity
    SafeFileIo::SaveWay *way = nullptr; // receives how the file's metadata was kept
};

// Writes all 164 slots as "label,value" CR LF lines in code page 932. On
// failure the old file stays as it was. The saved file keeps the old one's
// owner, group, mode, ACLs and extended attributes. A medium that does not
// answer fails the save after SafeFileIo::OperationLimit().
std::optional<FileError> WriteOperationDataFile(const OperationData &data, const QString &path,
                                                const WriteOptions &options = {});

// Whether a record read from a file has the shape of operation data: about
// 164 records, whose tool and chamfer slots hold whole numbers and whose
// length slots hold numbers (or nothing). A household list saved as CSV does
// not; the program then asks before taking it for the machine's data.
bool LooksLikeOperationData(const OperationData &record);

// Saves any other file the program writes (the setup sheet's PDF) by the
// same rules: whole or not at all, within the time limit, nothing left behind.
std::optional<FileError> SaveWholeFile(const QString &path, const QByteArray &content);
