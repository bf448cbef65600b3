#pragma once

#include "data/FileIdentity.h"
#include "data/OperationData.h"
#include "data/OperationDataFile.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// The open operation data file: the record, the one path it was read from
// and will be saved to, and which file that was on disk. Opening replaces
// all three together and tells the windows; nothing else sets the path.
class OpenFile : public QObject {
    Q_OBJECT
  public:
    // The record. The update writes its values into it; only Open replaces it.
    OperationData Data;

    const QString &Path() const { return m_path; }
    // The file's name without its folder ("A.csv").
    const QString &Name() const { return m_name; }
    const FileIdentity &Identity() const { return m_identity; }
    bool IsOpen() const { return !m_path.isEmpty(); }

    // Reads the file at path. On success the record, the path and the
    // identity become the file's, RecordReplaced is sent and the new record
    // returned; on failure nothing changes and the error says why. accept,
    // when given, sees the record read first; false leaves everything as it
    // was (a Declined error without a message).
    std::variant<OperationData, FileError>
    Open(const QString &path, const std::function<bool(const OperationData &)> &accept = {});

    // Writes the record to the open file. Where the operator must decide
    // first (the file changed since it was read; it was read with fewer
    // than 164 lines and would be rewritten whole), ask gets the question;
    // false keeps the file as it is (and returns nullopt).
    std::optional<FileError> Save(const std::function<bool(const QString &question)> &ask);

    // The record holds updates that the file does not have yet.
    bool Modified() const;

    // The one place the open file is set: by Open and Save, and by tests
    // that give the screens a file without reading one.
    void SetCurrentFile(const QString &path, const FileIdentity &identity = {});

    // Back to no file and an empty record (program start; used by tests).
    void Reset();

  signals:
    // The record was replaced by another file's: every window shows it anew.
    void RecordReplaced();

  private:
    QString m_path;
    QString m_name;
    FileIdentity m_identity;
    // The file's own text as last read or saved, to tell updates not yet saved.
    SlotTexts m_fileValues;
    SlotTexts m_fileLabels;
    int m_recordsRead = SlotMap::SlotCount;
};
