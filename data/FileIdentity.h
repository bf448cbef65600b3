#pragma once

#include <QString>

#include <cstdint>

// Which file a record was read from, as the file system names it: a save
// compares it with what is on disk now, to notice a medium that was swapped
// or unmounted and a file that another program replaced.
struct FileIdentity {
    QString Path; // the path the identity was taken at; empty when unknown
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = -1;
    std::int64_t ModifiedNs = 0; // modification time in nanoseconds since the epoch

    bool Known() const { return !Path.isEmpty(); }
    // The same file with the same contents, as far as the file system tells.
    bool SameFileAs(const FileIdentity &other) const {
        return Device == other.Device && Inode == other.Inode && Size == other.Size &&
               ModifiedNs == other.ModifiedNs;
    }
};
