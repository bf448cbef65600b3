#pragma once

#include "data/OperationData.h"

#include <QString>

#include <optional>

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
        Other,
    };
    Kind kind = Kind::Other;
    QString message;      // short Japanese text naming the file and what went wrong
    QString systemReason; // the system's own reason, where there is one
    int slot = -1;        // for Unencodable and Uncarriable: the slot that cannot be written
    bool inLabel = false; // ... in its label (else in its value)
    QString character;    // ... and the first character that stops it
};

// Reads the file into data's labels and values. All or nothing: on failure
// the record is exactly as before. Slots beyond a short file's end are emptied.
std::optional<FileError> ReadOperationDataFile(OperationData &data, const QString &path);

// Writes all 164 slots as "label,value" CR LF lines in code page 932,
// atomically: on failure the old file stays as it was.
std::optional<FileError> WriteOperationDataFile(const OperationData &data, const QString &path);
