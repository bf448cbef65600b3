#pragma once

#include "toolkit/Controls.h"
#include "toolkit/DriveSource.h"
#include "toolkit/Fonts.h"
#include "toolkit/Geometry.h"

#include <QComboBox>
#include <QListWidget>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace tk {

class Form;

// The three lists of a file selection screen. They read the machine through
// TheDriveSource(). A change made from code raises Change at once, nested
// inside the assignment, exactly as the operator's choice does.

// A drop-down of the machine's drives.
class DriveListBox : public QComboBox {
    Q_OBJECT
  public:
    DriveListBox(Form *form, const Twips &place, std::optional<FontSpec> font = {});

    // The root of the current drive: "/", "/media/op/USB" ("c:" on Windows).
    QString Drive() const { return m_drive; }
    // Takes a root or a drive's shown text. A drive not in the list is added,
    // so that the change handler can try it and report what it finds.
    void SetDrive(const QString &text);

    // Puts the list back on a drive without raising Change: for undoing a
    // choice that the other lists could not follow.
    void RevertTo(const QString &drive);

    // The drive that holds path.
    QString DriveFor(const QString &path) const;

    // Sticks come and go while the screen is open: the list is read afresh
    // each time it drops down.
    void showPopup() override;
    void hidePopup() override;

    std::function<void()> Change;

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    ListEscapeGuard m_listEscape;
    void Refill();
    int IndexOf(const QString &text) const;
    void ShowCurrent();

    QString m_drive;
    std::vector<DriveInfo> m_drives;
};

// The open folder, the folders above it and the folders inside it, indented.
// A double-click (or Enter) opens a folder.
class DirListBox : public QTreeWidget {
    Q_OBJECT
  public:
    DirListBox(Form *form, const Twips &place, std::optional<FontSpec> font = {});

    QString Path() const { return m_path; }
    // On failure the list stays as it was and Change is not raised.
    std::optional<DriveError> SetPath(const QString &path);

    std::function<void()> Change;

  protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Every folder shown is open: no expand or collapse marks.
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}

  private:
    void OpenByOperator(const QString &path);

    QString m_path;
};

// The names of a folder's files that match Pattern, without hidden files; at
// most one selected. A double-click only selects.
class FileListBox : public QListWidget {
    Q_OBJECT
  public:
    FileListBox(Form *form, const Twips &place, std::optional<FontSpec> font = {});

    QString Path() const { return m_path; }
    // On failure the list is empty and stands on path, so it never shows
    // another folder's names.
    std::optional<DriveError> SetPath(const QString &path);

    // Wildcards, several separated by ";", matched without regard to case.
    QString Pattern() const { return m_pattern; }
    void SetPattern(const QString &pattern);

    // The selected name without its folder, or "" when none is selected.
    QString FileName() const;

  private:
    std::optional<DriveError> Refill();

    QString m_path;
    QString m_pattern = QStringLiteral("*");
};

} // namespace tk
