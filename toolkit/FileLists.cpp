/*
 * Fills the three lists of a file selection screen from TheDriveSource(), each read running under
 * a wait cursor because media can be slow. DriveListBox keeps the chosen root in m_drive and
 * raises Change only when that root differs from the one before. DirListBox reads before it
 * touches its items, so a failed read leaves the tree as it was; FileListBox clears first, so a
 * failed read leaves it empty. Errors go back to the caller as DriveError; only a folder the
 * operator opens with a double-click or Enter becomes a message box.
 */
#include "toolkit/FileLists.h"

#include "toolkit/Form.h"
#include "toolkit/Program.h"

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>

namespace tk {

namespace {

// Each item keeps its full path under this role, apart from its shown text: a drive's root in
// DriveListBox and a "/"-form folder in DirListBox.
constexpr int PathRole = Qt::UserRole;

void Place(QWidget *w, const Twips &place, const std::optional<FontSpec> &font) {
    w->setGeometry(place.ToPixels());
    if (font)
        w->setFont(FormFont(*font));
}

// A slow stick can take seconds to answer; the operator sees that we wait.
class WaitCursor {
  public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Leaves out hidden entries, then sorts without regard to case, with case order breaking ties so
// that equal names keep a fixed order: {"b", "a", "A"} gives "A", "a", "b".
QStringList SortedNames(const std::vector<FolderEntry> &entries) {
    QStringList names;
    for (const FolderEntry &entry : entries) {
        if (!entry.Hidden)
            names << entry.Name;
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

// Paths are handled with "/" inside and shown with the platform's separator.
QString Clean(const QString &path) {
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // A bare "c:" names the drive's current folder, not its root, so it becomes "c:/".
    if (clean.size() == 2 && clean.at(1) == u':')
        clean += u'/';
    return clean;
}

QString ChildPath(const QString &parent, const QString &name) {
    // Roots such as "/" or "c:/" already end in "/", so no doubled separator is made.
    return parent.endsWith(u'/') ? parent + name : parent + u'/' + name;
}

// From the root down to path itself: "/a/b" gives "/", "/a", "/a/b".
QStringList Ancestors(const QString &clean) {
    // The root runs up to and including the first "/": "/a/b" gives a root of "/" and "c:/x/y"
    // gives "c:/".
    const qsizetype rootLength = clean.indexOf(u'/') + 1;
    QStringList chain{clean.left(rootLength)};
    for (const QString &part : clean.mid(rootLength).split(u'/', Qt::SkipEmptyParts))
        chain << ChildPath(chain.last(), part);
    return chain;
}

QString FolderMessage(const QString &path, const DriveError &error) {
    const QString name = QDir::toNativeSeparators(path);
    // A missing medium gets a hint to insert the stick or disc instead of the system's reason.
    if (error.MediumMissing())
        return QStringLiteral(
                   "フォルダ「%"
                   "1」を開けません。\nUSBメモリまたはディスクがセットされているか確かめて下さい。")
            .arg(name);
    return QStringLiteral("フォルダ「%1」を開けません。\n%2").arg(name, error.Reason);
}

} // namespace

DriveListBox::DriveListBox(Form *form, const Twips &place, std::optional<FontSpec> font) : QComboBox(form) {
    setEditable(false);
    Place(this, place, font);
    Refill();
    // Only the operator's choice emits activated; choosing the drive that is already current
    // raises nothing.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString root = itemData(index, PathRole).toString();
        if (root == m_drive)
            return;
        m_drive = root;
        Raise(Change);
    });
}

void DriveListBox::Refill() {
    m_drives = TheDriveSource().Drives();
    // Blocks the index signals that clear() and addItem would emit while the list is rebuilt;
    // ShowCurrent then puts the current drive back even if it has vanished.
    const QSignalBlocker blocker(this);
    clear();
    for (const DriveInfo &drive : m_drives)
        addItem(drive.DisplayText(), drive.Root);
    ShowCurrent();
}

int DriveListBox::IndexOf(const QString &text) const {
    for (int i = 0; i < count(); ++i) {
        // A match by root or by shown text, so SetDrive accepts either form.
        if (SamePath(itemData(i, PathRole).toString(), text) || itemText(i) == text)
            return i;
    }
    return -1;
}

// The current drive stays in the list even while its volume is gone, so
// that the list never jumps to another drive by itself.
void DriveListBox::ShowCurrent() {
    if (m_drive.isEmpty()) {
        setCurrentIndex(-1);
        return;
    }
    int index = IndexOf(m_drive);
    if (index < 0) {
        // A drive that has gone shows its root as its text.
        addItem(m_drive, m_drive);
        index = count() - 1;
    }
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
}

void DriveListBox::SetDrive(const QString &text) {
    int index = IndexOf(text);
    // The drive may have appeared since the last drop-down, so the list is read again before the
    // text is taken as it stands.
    if (index < 0) {
        Refill();
        index = IndexOf(text);
    }
    const QString root = index >= 0 ? itemData(index, PathRole).toString() : text;
    if (root == m_drive)
        return;
    m_drive = root;
    ShowCurrent();
    // Change is raised only after the list shows the new drive, so the handler sees a consistent
    // Drive().
    Raise(Change);
}

void DriveListBox::RevertTo(const QString &drive) {
    m_drive = drive;
    ShowCurrent();
}

QString DriveListBox::DriveFor(const QString &path) const {
    return DriveOfPath(m_drives, path);
}

void DriveListBox::showPopup() {
    Refill();
    QComboBox::showPopup();
}

void DriveListBox::hidePopup() {
    QComboBox::hidePopup();
    // The guard learns that the list has closed; keys it does not take go on to the combo box.
    m_listEscape.ListClosed(this);
}

void DriveListBox::keyPressEvent(QKeyEvent *event) {
    if (!m_listEscape.TakesKey(event))
        QComboBox::keyPressEvent(event);
}

DirListBox::DirListBox(Form *form, const Twips &place, std::optional<FontSpec> font) : QTreeWidget(form) {
    Place(this, place, font);
    setHeaderHidden(true);
    setColumnCount(1);
    // A screen reader still reads the hidden header; Qt's default there is "1".
    setHeaderLabels({QStringLiteral("フォルダ名")});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(Px(180));
}

std::optional<DriveError> DirListBox::SetPath(const QString &path) {
    // Reads before clearing, so on failure the tree and m_path stay as they were and no Change is
    // raised.
    const QString clean = Clean(path);
    Listing listing;
    {
        const WaitCursor wait;
        listing = TheDriveSource().SubFolders(QDir::toNativeSeparators(clean));
    }
    if (listing.Error)
        return listing.Error;

    const QStyle *st = style();
    clear();
    QTreeWidgetItem *parent = nullptr;
    for (const QString &folder : Ancestors(clean)) {
        // The root item shows its whole native text, deeper ones only their last name: "/a/b"
        // shows as "/", "a", "b", each nested one level deeper.
        const QString text = parent ? folder.section(u'/', -1) : QDir::toNativeSeparators(folder);
        auto *item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(this, {text});
        item->setData(0, PathRole, folder);
        item->setIcon(0, st->standardIcon(QStyle::SP_DirOpenIcon));
        parent = item;
    }
    QTreeWidgetItem *current = parent;
    // The sorted visible subfolders hang under the open folder, each item holding its full path.
    for (const QString &name : SortedNames(listing.Entries)) {
        auto *item = new QTreeWidgetItem(current, {name});
        item->setData(0, PathRole, ChildPath(clean, name));
        item->setIcon(0, st->standardIcon(QStyle::SP_DirClosedIcon));
    }
    expandAll();
    setCurrentItem(current);
    // The folders above stay in view, so that the operator sees where the
    // list stands; the open folder is shown in any case.
    scrollToTop();
    scrollToItem(current, QAbstractItemView::EnsureVisible);

    const QString native = QDir::toNativeSeparators(clean);
    // Opening the same folder again refreshes the tree without raising Change.
    if (native == m_path)
        return std::nullopt;
    m_path = native;
    Raise(Change);
    return std::nullopt;
}

void DirListBox::OpenByOperator(const QString &path) {
    // Only the operator's opening shows a message; SetPath called from code hands the error back
    // instead.
    if (const std::optional<DriveError> error = SetPath(path))
        MsgBox(FolderMessage(path, *error));
}

void DirListBox::mouseDoubleClickEvent(QMouseEvent *event) {
    // Accepted in every case so the tree's own double-click handling never runs; only the left
    // button on an item opens it.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    if (const QTreeWidgetItem *item = itemAt(event->position().toPoint()))
        OpenByOperator(item->data(0, PathRole).toString());
}

void DirListBox::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        event->accept();
        OpenByOperator(currentItem()->data(0, PathRole).toString());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

FileListBox::FileListBox(Form *form, const Twips &place, std::optional<FontSpec> font) : QListWidget(form) {
    Place(this, place, font);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

std::optional<DriveError> FileListBox::SetPath(const QString &path) {
    // The path is stored before reading, so after a failed read the empty list still stands on it.
    m_path = path;
    return Refill();
}

void FileListBox::SetPattern(const QString &pattern) {
    m_pattern = pattern;
    // Before any path is set there is nothing to filter, so no read is made.
    if (!m_path.isEmpty())
        Refill();
}

QString FileListBox::FileName() const {
    const QList<QListWidgetItem *> selected = selectedItems();
    // With single selection the first selected item is the only one.
    return selected.isEmpty() ? QString() : selected.first()->text();
}

std::optional<DriveError> FileListBox::Refill() {
    clear();
    Listing listing;
    {
        const WaitCursor wait;
        listing = TheDriveSource().Files(m_path);
    }
    if (listing.Error)
        return listing.Error;
    std::vector<QRegularExpression> patterns;
    // Each ";"-separated part is trimmed and turned into a wildcard expression matched without
    // regard to case: "*.txt; *.csv" gives two. A pattern of only separators gives none, so no
    // name is listed.
    for (const QString &part : m_pattern.split(u';', Qt::SkipEmptyParts))
        patterns.emplace_back(QRegularExpression::wildcardToRegularExpression(part.trimmed()),
                              QRegularExpression::CaseInsensitiveOption);
    for (const QString &name : SortedNames(listing.Entries)) {
        const bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const QRegularExpression &re) {
            return re.match(name, 0, QRegularExpression::NormalMatch).hasMatch();
        });
        if (matches)
            addItem(name);
    }
    // No row is current after a refill, so FileName returns "" until the operator picks one.
    setCurrentRow(-1);
    return std::nullopt;
}

} // namespace tk
