#include "toolkit/Accessibility.h"

#include "toolkit/Controls.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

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

  private:
    QComboBox *Combo() const { return static_cast<QComboBox *>(widget()); }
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
};

QAccessibleInterface *Factory(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("tk::ComboBox") || className == QLatin1String("tk::DriveListBox"))
        return new ComboBoxAccessible(static_cast<QComboBox *>(object));
    if (className == QLatin1String("tk::PictureBox"))
        return new PictureBoxAccessible(static_cast<PictureBox *>(object));
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tk
