#include "toolkit/Controls.h"

#include "toolkit/Accessibility.h"
#include "toolkit/Form.h"
#include "toolkit/Program.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace tk {

namespace {

// Return or the keypad's Enter, without Shift, Ctrl or Alt.
bool IsReturn(const QKeyEvent *event) {
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Only ever held for a moment by a new combo box's line edit; one serves
// every combo box, as a completer costs more than the line edit itself.
QCompleter *PlaceholderCompleter() {
    static QPointer<QCompleter> completer;
    if (!completer)
        completer = new QCompleter(QCoreApplication::instance());
    return completer;
}

void Place(QWidget *w, const Twips &place, const std::optional<FontSpec> &font) {
    w->setGeometry(place.ToPixels());
    if (font)
        w->setFont(FormFont(*font));
}

} // namespace

void ListEscapeGuard::ListClosed(QObject *owner) {
    m_justClosed = true;
    QTimer::singleShot(0, owner, [this] { m_justClosed = false; });
}

bool ListEscapeGuard::TakesKey(QKeyEvent *event) {
    if (!m_justClosed || event->key() != Qt::Key_Escape)
        return false;
    m_justClosed = false;
    event->accept();
    return true;
}

TextBox::TextBox(Form *form, const Twips &place, std::optional<FontSpec> font, Qt::Alignment align)
    : QLineEdit(form) {
    Place(this, place, font);
    setAlignment(align | Qt::AlignVCenter);
}

TextBox::TextBox(QWidget *parent, const QString &accessibleName) : QLineEdit(parent) {
    InstallAccessibleInterfaces();
    setAccessibleName(accessibleName);
}

void TextBox::SetText(const QString &value) {
    if (value == text())
        return;
    // QLineEdit cuts text at maxLength (32767 by default); a value from the
    // file must reach the record whole. Only typing is held to the limit.
    if (value.size() > maxLength())
        setMaxLength(int(std::min<qsizetype>(value.size(), std::numeric_limits<int>::max())));
    setText(value);
    // A long value set from code shows from its start, where its meaning is.
    setCursorPosition(0);
}

void TextBox::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    Raise(GotFocus);
}

ComboBox::ComboBox(Form *form, const Twips &place, const QStringList &items, std::optional<FontSpec> font)
    : QComboBox(form) {
    // The font before anything else, while nothing depends on it yet (see changeEvent).
    Place(this, place, font);
    // Made editable through its own line edit, as setEditable does, but
    // without its measuring of the items for a size that Place replaces.
    auto *edit = new QLineEdit(this);
    edit->setPalette(palette());
    // Typed text must stay as typed: no completion into list items. A line
    // edit that comes with a completer spares the combo box building its
    // default one over the items, which would only be thrown away here.
    edit->setCompleter(PlaceholderCompleter());
    setLineEdit(edit);
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(30);
    addItems(items);
    setCurrentIndex(-1);
    setEditText(QString());
}

void ComboBox::SetText(const QString &value) {
    if (value == currentText())
        return;
    const int item = findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    setCurrentIndex(item);
    setEditText(value);
    lineEdit()->setCursorPosition(0);
}

void ComboBox::focusInEvent(QFocusEvent *event) {
    QComboBox::focusInEvent(event);
    Raise(GotFocus);
}

void ComboBox::hidePopup() {
    QComboBox::hidePopup();
    m_listEscape.ListClosed(this);
}

void ComboBox::keyPressEvent(QKeyEvent *event) {
    if (!m_listEscape.TakesKey(event))
        QComboBox::keyPressEvent(event);
}

void ComboBox::changeEvent(QEvent *event) {
    // QComboBox builds its whole drop-down list (a popup window with a list
    // view and scroll bars) only to hand it a new font: two thirds of what a
    // combo box costs at start-up, for a list most are never opened. Until
    // the list exists the font needs no handing on: the line edit inherits
    // it, and the list takes it from the combo box when it is built.
    if (event->type() == QEvent::FontChange && !findChild<QAbstractItemView *>()) {
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

ChoiceBox::ChoiceBox(QWidget *parent, const QString &accessibleName, const QStringList &items)
    : QComboBox(parent) {
    InstallAccessibleInterfaces();
    setAccessibleName(accessibleName);
    addItems(items);
}

Button::Button(Form *form, const Twips &place, const QString &caption, std::optional<FontSpec> font)
    : QPushButton(caption, form) {
    Place(this, place, font);
    setAccessibleName(SpokenCaption(caption));
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Raise(Click); });
}

void Button::SetCaption(const QString &value) {
    setText(value);
    setAccessibleName(SpokenCaption(value));
}

void Button::SetShortcutKey(const QKeySequence &key) {
    setShortcut(key);
    setToolTip(QStringLiteral("%1 (%2)").arg(accessibleName(), key.toString(QKeySequence::NativeText)));
}

bool Button::event(QEvent *e) {
    // Pressed at once rather than after Qt's animated press: a key typed
    // right after it must find the press done.
    if (e->type() == QEvent::Shortcut && !static_cast<QShortcutEvent *>(e)->isAmbiguous()) {
        e->accept();
        click();
        return true;
    }
    return QPushButton::event(e);
}

void Button::keyPressEvent(QKeyEvent *event) {
    // Qt presses on Return only the default button of a dialog; these forms have none.
    if (IsReturn(event)) {
        event->accept();
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

Label::Label(Form *form, const Twips &place, const QString &caption, std::optional<FontSpec> font,
             Qt::Alignment align, bool opaque)
    : QLabel(caption, form) {
    Place(this, place, font);
    setAlignment(align | Qt::AlignTop);
    setAutoFillBackground(opaque);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setTextFormat(Qt::PlainText);
}

Frame::Frame(Form *form, const Twips &place) : QFrame(form) {
    Place(this, place, std::nullopt);
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
}

Image::Image(Form *form, const Twips &place, const QPixmap &picture) : QLabel(form) {
    Place(this, place, std::nullopt);
    setPixmap(picture);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScaledContents(false);
}

void Image::mouseReleaseEvent(QMouseEvent *event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Raise(Click);
}

PictureBox::PictureBox(Form *form, const Twips &place, const QPixmap &picture) : Image(form, place, picture) {
    // A pressable picture (the help icon) must be reachable with Tab.
    setFocusPolicy(Qt::TabFocus);
}

void PictureBox::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) || IsReturn(event)) {
        event->accept();
        if (!event->isAutoRepeat())
            Press();
        return;
    }
    Image::keyPressEvent(event);
}

void PictureBox::SetShortcutKey(const QKeySequence &key) {
    if (m_shortcutId)
        releaseShortcut(m_shortcutId);
    m_shortcutKey = key;
    m_shortcutId = key.isEmpty() ? 0 : grabShortcut(key, Qt::WindowShortcut);
    const QString name = key.toString(QKeySequence::NativeText);
    setToolTip(toolTip().isEmpty() ? name : QStringLiteral("%1 (%2)").arg(toolTip(), name));
}

bool PictureBox::event(QEvent *e) {
    if (e->type() == QEvent::Shortcut) {
        const auto *shortcut = static_cast<QShortcutEvent *>(e);
        if (shortcut->shortcutId() == m_shortcutId && !shortcut->isAmbiguous()) {
            e->accept();
            Press();
            return true;
        }
    }
    return Image::event(e);
}

void PictureBox::paintEvent(QPaintEvent *event) {
    Image::paintEvent(event);
    if (!hasFocus())
        return;
    // Around the picture, so that the keyboard user sees where the focus is.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // It takes the focus only from the keyboard, so the mark always shows.
    option.state |= QStyle::State_KeyboardFocusChange;
    option.rect = QRect(QPoint(0, 0), pixmap().size() + QSize(1, 1)) & rect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace tk
