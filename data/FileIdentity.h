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
    // Status change time: unlike the modification time, no program can set it
    // back, so a file rewritten in place with its size and time restored still
    // shows the change. 0 where the platform has none.
    std::int64_t ChangedNs = 0;
    // The device of the file's folder when it was read: an overlay mount
    // gives the file and its folder different devices, and a save compares
    // folder with folder. 0 when unknown.
    std::uint64_t FolderDevice = 0;

    bool Known() const { return !Path.isEmpty(); }
    // The same file with the same contents, as far as the file system tells.
    bool SameFileAs(const FileIdentity &other) const {
        return Device == other.Device && Inode == other.Inode && Size == other.Size &&
               ModifiedNs == other.ModifiedNs && ChangedNs == other.ChangedNs;
    }
};
