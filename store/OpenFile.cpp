/*
 * Opens and saves the single operation data file behind the shared record. Open reads the file,
 * lets the caller veto the record, then replaces Data and calls SetCurrentFile, which stores the
 * path, name and disk identity and snapshots the slot values and labels. Modified compares Data
 * against that snapshot. Save asks the operator before rewriting a file that was read short or
 * that changed on disk since it was read, and retries the write once with overwriteChanged. After
 * a successful write it snapshots the file again.
 */
#include "store/OpenFile.h"

#include <QFileInfo>

std::variant<OperationData, FileError>
OpenFile::Open(const QString &path, const std::function<bool(const OperationData &)> &accept) {
    std::variant<ReadDataFile, FileError> read = ReadOperationDataFile(path);
    if (auto *error = std::get_if<FileError>(&read))
        return std::move(*error);
    // Holds no error here, because the error alternative has already returned.
    ReadDataFile &file = std::get<ReadDataFile>(read);
    if (accept && !accept(file.Record))
        return FileError{FileError::Kind::Declined, QString(), QString(), -1, false, QString()};
    // Data must be replaced before SetCurrentFile, which copies Data's values and labels as the
    // file's own text.
    Data = std::move(file.Record);
    SetCurrentFile(path, file.Identity);
    // Must come after SetCurrentFile, which resets the count to SlotCount; swapped, a short file
    // would never trigger the rewrite question in Save.
    m_recordsRead = Data.RecordsRead;
    emit RecordReplaced();
    return Data;
}

std::optional<FileError> OpenFile::Save(const std::function<bool(const QString &question)> &ask) {
    // A count below SlotCount means the file was read short, so saving rewrites it as a full file
    // and needs consent first.
    if (m_recordsRead < SlotMap::SlotCount) {
        const QString question =
            QStringLiteral("「%1」は%2行しかなく、運転データファイル（164行）ではないかもしれません。\n"
                           "保存すると164行の運転データファイルとして書き換えます。保存しますか？")
                .arg(m_name)
                .arg(m_recordsRead);
        if (!ask || !ask(question))
            return std::nullopt;
    }
    WriteOptions options;
    // The identity from the last read or save lets the write notice that the file changed on disk
    // since then.
    options.expected = &m_identity;
    FileIdentity saved;
    options.savedAs = &saved;
    std::optional<FileError> error = WriteOperationDataFile(Data, m_path, options);
    if (error && error->kind == FileError::Kind::ChangedOnDisk) {
        if (!ask || !ask(error->message))
            return std::nullopt;
        options.overwriteChanged = true;
        error = WriteOperationDataFile(Data, m_path, options);
    }
    // Only on success does the saved identity become the current one, so Modified turns false; on
    // failure the old snapshot stays.
    if (!error)
        SetCurrentFile(m_path, saved);
    return error;
}

bool OpenFile::Modified() const {
    return IsOpen() && (Data.SlotValues != m_fileValues || Data.SlotLabels != m_fileLabels);
}

void OpenFile::SetCurrentFile(const QString &path, const FileIdentity &identity) {
    m_path = path;
    m_name = QFileInfo(path).fileName();
    m_identity = identity;
    // Known to be whole again once saved; a file given by a test is taken as whole.
    m_recordsRead = SlotMap::SlotCount;
    m_fileValues = Data.SlotValues;
    m_fileLabels = Data.SlotLabels;
}

void OpenFile::Reset() {
    Data = OperationData{};
    SetCurrentFile(QString());
}
