#include "store/OpenFile.h"

#include <QFileInfo>

std::variant<OperationData, FileError> OpenFile::Open(const QString &path) {
    std::variant<ReadDataFile, FileError> read = ReadOperationDataFile(path);
    if (auto *error = std::get_if<FileError>(&read))
        return std::move(*error);
    ReadDataFile &file = std::get<ReadDataFile>(read);
    Data = std::move(file.Record);
    SetCurrentFile(path, file.Identity);
    emit RecordReplaced();
    return Data;
}

std::optional<FileError> OpenFile::Save(const std::function<bool(const FileError &)> &overwriteChanged) {
    WriteOptions options;
    options.expected = &m_identity;
    FileIdentity saved;
    options.savedAs = &saved;
    std::optional<FileError> error = WriteOperationDataFile(Data, m_path, options);
    if (error && error->kind == FileError::Kind::ChangedOnDisk) {
        if (!overwriteChanged || !overwriteChanged(*error))
            return std::nullopt;
        options.overwriteChanged = true;
        error = WriteOperationDataFile(Data, m_path, options);
    }
    if (!error)
        SetCurrentFile(m_path, saved);
    return error;
}

void OpenFile::SetCurrentFile(const QString &path, const FileIdentity &identity) {
    m_path = path;
    m_name = QFileInfo(path).fileName();
    m_identity = identity;
}

void OpenFile::Reset() {
    Data = OperationData{};
    SetCurrentFile(QString());
}
