#pragma once

#include <QString>

#include <optional>
#include <vector>

// A folder named where data files are wanted (--check FOLDER): its "*.csv"
// files by name, and every one that cannot be checked with the reason. The
// names are read as the bytes the file system holds, so a name that is no
// text of this system is reported, never replaced by a lookalike.
namespace DataFolder {

struct Entry {
    QString Path;    // folder/name, as the reader takes it (shown escaped when Problem is set)
    QString Problem; // empty: a file to read; else why it cannot be checked
};

struct Listing {
    bool IsFolder = false;          // false: path names no folder (a file, or nothing)
    std::vector<Entry> Entries;     // by name, letter case ignored
    std::optional<QString> Failure; // the folder could not be listed
};

// Looks at path within SafeFileIo::OperationLimit(), as every file operation does.
Listing List(const QString &path);

} // namespace DataFolder
