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
    // returned; on failure nothing changes and the error says why.
    std::variant<OperationData, FileError> Open(const QString &path);

    // Writes the record to the open file. When the file is no longer the one
    // that was read, overwriteChanged is asked with the question to put to
    // the operator; false keeps the file as it is (and returns nullopt).
    std::optional<FileError> Save(const std::function<bool(const FileError &)> &overwriteChanged);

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
};
