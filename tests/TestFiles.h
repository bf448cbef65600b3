#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The bytes of a file as they are on disk; a marker when it cannot be opened,
// so that a missing file never compares equal to an empty one.
inline QByteArray ReadBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot open>");
    return file.readAll();
}

inline bool WriteBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

#include "data/OperationDataFile.h"

// Reads a data file into a record the way the tests compare records: the
// record replaced on success, untouched on failure.
inline std::optional<FileError> ReadInto(OperationData &data, const QString &path) {
    std::variant<ReadDataFile, FileError> read = ReadOperationDataFile(path);
    if (auto *error = std::get_if<FileError>(&read))
        return *error;
    data = std::get<ReadDataFile>(std::move(read)).Record;
    return std::nullopt;
}
