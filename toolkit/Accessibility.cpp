#include "toolkit/Accessibility.h"

#include "toolkit/Controls.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>

namespace tk {

namespace {

class ComboBoxAccessible : public QAccessibleWidget {
  public:
    explicit ComboBoxAccessible(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Value:
            return Combo()->currentText();
        case QAccessible::Description:
            // The value in words as well: the bus carries no text value for a
            // combo box, and a screen reader reads the description with the name.
            return Combo()->currentText().isEmpty() ? QStringLiteral("未入力") : Combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // The list is built on first use; asking the combo box for it would build it.
        const auto *list = Combo()->findChild<QAbstractItemView *>();
        s.expanded = list && list->isVisible();
        s.collapsed = !s.expanded;
        s.editable = Combo()->isEditable();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override {
        if (action == showMenuAction())
            Combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

    // The drop-down list first, as Qt's own combo box interface has it, then
    // the text field. The list is built on first use to keep start-up fast;
    // an assistive technology asking for it is such a use, so that a screen
    // reader can browse the items and tell "3 of 30" before it is opened.
    int childCount() const override { return Combo()->lineEdit() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override {
        if (index == 0) {
            // The combo box marks its item in the list only when it drops
            // down; a reader browsing the closed list finds it marked too.
            QAbstractItemView *list = Combo()->view();
            const QModelIndex current = Combo()->model()->index(
                Combo()->currentIndex(), Combo()->modelColumn(), Combo()->rootModelIndex());
            if (list->selectionModel()->currentIndex() != current ||
                !list->selectionModel()->isSelected(current))
                list->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
            return QAccessible::queryAccessibleInterface(list);
        }
        if (index == 1 && Combo()->lineEdit())
            return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child)
            return -1;
        // Compared without building the list: a list not yet built is no child asked about.
        const QAbstractItemView *list = Combo()->findChild<QAbstractItemView *>();
        if (list && child->object() == list)
            return 0;
        if (Combo()->lineEdit() && child->object() == Combo()->lineEdit())
            return 1;
        return -1;
    }

  protected:
    QComboBox *Combo() const { return static_cast<QComboBox *>(widget()); }
};

// A list of fixed choices. The chosen item's place is its value: Qt's bridge
// carries a change of choice to the bus as a change of value only for an
// interface that has one (for a combo box without it, only a name change and
// an empty selection change arrive, and a screen reader says nothing).
class ChoiceBoxAccessible : public ComboBoxAccessible, public QAccessibleValueInterface {
  public:
    using ComboBoxAccessible::ComboBoxAccessible;

    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return ComboBoxAccessible::interface_cast(t);
    }

    QVariant currentValue() const override { return Combo()->currentIndex(); }
    void setCurrentValue(const QVariant &value) override {
        const int index = value.toInt();
        if (Combo()->isEnabled() && index >= 0 && index < Combo()->count())
            Combo()->setCurrentIndex(index);
    }
    QVariant maximumValue() const override { return std::max(0, Combo()->count() - 1); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

class PictureBoxAccessible : public QAccessibleWidget {
  public:
    explicit PictureBoxAccessible(PictureBox *picture) : QAccessibleWidget(picture, QAccessible::Button) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override {
        if (action == pressAction()) {
            if (widget()->isEnabled())
                static_cast<PictureBox *>(widget())->Press();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    QStringList keyBindingsForAction(const QString &action) const override {
        const QKeySequence key = static_cast<PictureBox *>(widget())->ShortcutKey();
        if (action == pressAction() && !key.isEmpty())
            return {key.toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

// A single-line text box. Qt's own interface reports the text's attribute
// runs as empty, and a screen reader that reads a line run by run (Orca 43)
// then drops the last character of every field: "1" for 15. Here one run
// covers the whole text; everything else is read as Qt reads a line edit.
class TextBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
  public:
    explicit TextBoxAccessible(QLineEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return Edit()->echoMode() == QLineEdit::Normal ? Edit()->text() : Edit()->displayText();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString &value) override {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, value);
            return;
        }
        if (!Edit()->isReadOnly() && Edit()->isEnabled())
            Edit()->setText(value);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !Edit()->isReadOnly();
        s.readOnly = Edit()->isReadOnly();
        s.selectableText = true;
        s.passwordEdit = Edit()->echoMode() != QLineEdit::Normal;
        return s;
    }

    // QAccessibleTextInterface
    QString text(int startOffset, int endOffset) const override {
        if (startOffset > endOffset)
            return {};
        return Shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Shown().size()); }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override {
        if (offset == -2) // the caret
            offset = cursorPosition();
        return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override {
        if (offset == -2)
            offset = cursorPosition();
        return QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override {
        if (offset == -2)
            offset = cursorPosition();
        return QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset, endOffset);
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override {
        const int count = characterCount();
        if (offset == -2)
            offset = cursorPosition();
        if (offset < 0 || offset > count) {
            *startOffset = *endOffset = -1;
            return {};
        }
        // One font and one alignment for the whole line: one run from start to end.
        *startOffset = 0;
        *endOffset = count;
        const QFontInfo font(Edit()->font());
        const Qt::Alignment horizontal = Edit()->alignment() & Qt::AlignHorizontal_Mask;
        return QStringLiteral("font-family:\"%1\";font-size:%2pt;font-weight:%3;text-align:%4;")
            .arg(font.family())
            .arg(font.pointSizeF())
            .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"))
            .arg(horizontal & Qt::AlignRight     ? QStringLiteral("right")
                 : horizontal & Qt::AlignHCenter ? QStringLiteral("center")
                                                 : QStringLiteral("left"));
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !Edit()->hasSelectedText())
            return;
        *startOffset = Edit()->selectionStart();
        *endOffset = Edit()->selectionEnd();
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            Edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            Edit()->setSelection(startOffset, endOffset - startOffset);
    }

    // Measured from the caret, which the line edit places itself (alignment
    // and horizontal scrolling included).
    QRect characterRect(int offset) const override {
        const QString shown = Shown();
        if (offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics(Edit()->font());
        const int caret = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        const int x = caret + metrics.horizontalAdvance(shown.left(offset)) -
                      metrics.horizontalAdvance(shown.left(Edit()->cursorPosition()));
        const QRect local(x, (Edit()->height() - metrics.height()) / 2,
                          metrics.horizontalAdvance(shown.mid(offset, 1)), metrics.height());
        return QRect(Edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override {
        const QPoint local = Edit()->mapFromGlobal(point);
        return Edit()->rect().contains(local) ? Edit()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        Edit()->setCursorPosition(endIndex);
        Edit()->setCursorPosition(startIndex);
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override {
        if (Edit()->isReadOnly() || !Edit()->isEnabled())
            return;
        QString value = Edit()->text();
        startOffset = std::clamp(startOffset, 0, int(value.size()));
        endOffset = std::clamp(endOffset, startOffset, int(value.size()));
        value.replace(startOffset, endOffset - startOffset, text);
        Edit()->setText(value);
    }

  private:
    QLineEdit *Edit() const { return static_cast<QLineEdit *>(widget()); }
    QString Shown() const { return text(QAccessible::Value); }
};

QAccessibleInterface *Factory(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("tk::ComboBox") || className == QLatin1String("tk::DriveListBox"))
        return new ComboBoxAccessible(static_cast<QComboBox *>(object));
    if (className == QLatin1String("tk::ChoiceBox"))
        return new ChoiceBoxAccessible(static_cast<QComboBox *>(object));
    // Our text boxes, and the text box inside each editable selector.
    if (className == QLatin1String("tk::TextBox") ||
        (className == QLatin1String("QLineEdit") && qobject_cast<ComboBox *>(object->parent())))
        return new TextBoxAccessible(static_cast<QLineEdit *>(object));
    if (className == QLatin1String("tk::PictureBox"))
        return new PictureBoxAccessible(static_cast<PictureBox *>(object));
    return nullptr;
}

} // namespace

namespace {

// Kana, ideographs and the full-width forms: letters that a caption spreads with spaces.
bool IsJapaneseLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3041 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF01 && u <= 0xFF9F);
}

} // namespace

QString SpokenCaption(const QString &caption) {
    QString spoken;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (!caption.at(i).isSpace()) {
            spoken += caption.at(i);
            continue;
        }
        qsizetype end = i;
        while (end < caption.size() && caption.at(end).isSpace())
            ++end;
        const bool between = i > 0 && end < caption.size() && IsJapaneseLetter(caption.at(i - 1)) &&
                             IsJapaneseLetter(caption.at(end));
        if (!between)
            spoken += caption.mid(i, end - i);
        i = end - 1;
    }
    return spoken;
}

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tk
