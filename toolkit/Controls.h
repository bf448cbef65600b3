#pragma once

#include "toolkit/Fonts.h"
#include "toolkit/Geometry.h"
#include "toolkit/Program.h"

#include <QComboBox>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <optional>

namespace tk {

class Form;

// Setting the property to the value it has is harmless and cheap: Qt would
// otherwise run its whole show or hide path for a child that was never
// explicitly shown.
inline void SetOwnVisibility(QWidget *control, bool value) {
    if (control->isHidden() == value)
        control->setVisible(value);
}

// Qt closes an open drop-down list while it checks the Escape key for
// shortcuts, and then still delivers the key press to the box, from where
// it would go on to the form and close that too. A box keeps the key press
// that closed its list.
class ListEscapeGuard {
  public:
    // Called as the list closes; holds until the events of this moment are done.
    void ListClosed(QObject *owner);
    // True for the Escape press that closed the list: the box takes it.
    bool TakesKey(QKeyEvent *event);

  private:
    bool m_justClosed = false;
};

// Every control is a direct child of its form, placed in twips.
// Properties as the screens use them: Text, Caption, Visible, Enabled.
// Visible is the control's own flag, also while its form is hidden.

class TextBox : public QLineEdit {
    Q_OBJECT
  public:
    TextBox(Form *form, const Twips &place, std::optional<FontSpec> font = {},
            Qt::Alignment align = Qt::AlignLeft);
    // For a window whose layout places its controls.
    TextBox(QWidget *parent, const QString &accessibleName);

    QString Text() const { return text(); }
    void SetText(const QString &value);
    bool Visible() const { return !isHidden(); }
    void SetVisible(bool value) { SetOwnVisibility(this, value); }

    std::function<void()> GotFocus;

  protected:
    void focusInEvent(QFocusEvent *event) override;
};

// A drop-down combo box with an editable text field: any text may be typed or set.
class ComboBox : public QComboBox {
    Q_OBJECT
  public:
    ComboBox(Form *form, const Twips &place, const QStringList &items, std::optional<FontSpec> font = {});

    QString Text() const { return currentText(); }
    void SetText(const QString &value);
    bool Visible() const { return !isHidden(); }
    void SetVisible(bool value) { SetOwnVisibility(this, value); }

    std::function<void()> GotFocus;

    void hidePopup() override;

  protected:
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    ListEscapeGuard m_listEscape;
};

// A drop-down of fixed choices for a window whose layout places it: known to
// a screen reader by its name, with the chosen item as its value and
// description; a choice changed with the arrow keys on the closed list is
// told to the screen reader as a change of value.
class ChoiceBox : public QComboBox {
    Q_OBJECT
  public:
    ChoiceBox(QWidget *parent, const QString &accessibleName, const QStringList &items);
};

class Button : public QPushButton {
    Q_OBJECT
  public:
    Button(Form *form, const Twips &place, const QString &caption, std::optional<FontSpec> font = {});

    // A screen reader hears the caption without its layout spaces.
    QString Caption() const { return text(); }
    void SetCaption(const QString &value);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool value) { setEnabled(value); }

    // A key that presses the button from anywhere in its form, as a click
    // would: only while the button is shown and enabled. It is named in the
    // tooltip and to a screen reader; the caption stays as it is.
    void SetShortcutKey(const QKeySequence &key);

    std::function<void()> Click;

  protected:
    // Return presses the focused button as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
};

// Painted on the form's own surface; transparent unless made opaque.
class Label : public QLabel {
    Q_OBJECT
  public:
    Label(Form *form, const Twips &place, const QString &caption, std::optional<FontSpec> font = {},
          Qt::Alignment align = Qt::AlignLeft, bool opaque = false);

    QString Caption() const { return text(); }
    void SetCaption(const QString &value) { setText(value); }
};

// An empty frame without a caption: only its etched border is drawn.
class Frame : public QFrame {
    Q_OBJECT
  public:
    Frame(Form *form, const Twips &place);
};

// Shows a picture at its natural size from the top-left corner; clickable.
class Image : public QLabel {
    Q_OBJECT
  public:
    Image(Form *form, const Twips &place, const QPixmap &picture);

    bool Visible() const { return !isHidden(); }
    void SetVisible(bool value) { SetOwnVisibility(this, value); }

    std::function<void()> Click;

  protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A picture box without a border that works as a button: a tab stop that
// Space or Return presses, and a button to a screen reader.
class PictureBox : public Image {
    Q_OBJECT
  public:
    PictureBox(Form *form, const Twips &place, const QPixmap &picture);

    // What a click, a key or a screen reader's press action does.
    void Press() { Raise(Click); }

    // A key that presses the picture from anywhere in its form while it is
    // shown and enabled; added to the tooltip set before.
    void SetShortcutKey(const QKeySequence &key);
    QKeySequence ShortcutKey() const { return m_shortcutKey; }

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

  private:
    QKeySequence m_shortcutKey;
    int m_shortcutId = 0;
};

} // namespace tk
