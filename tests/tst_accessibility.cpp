// What a screen reader receives: names, values, descriptions, roles and
// actions read through QAccessible, and Qt's own texts in Japanese.
#include "data/SlotMap.h"
#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "screens/fileselect/Form2.h"
#include "screens/help/Form3.h"
#include "store/ProgramStore.h"
#include "tests/FormTestSupport.h"
#include "tests/ScreenTestSupport.h"
#include "toolkit/Accessibility.h"
#include "toolkit/Controls.h"
#include "toolkit/Program.h"
#include "toolkit/Translation.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Qt's accessibility interface for a widget, the object a screen reader's bridge reads; it may be
// null.
QAccessibleInterface *Accessible(QWidget *w) {
    return QAccessible::queryAccessibleInterface(w);
}

// Yields a marker rather than an empty string when there is no interface, so a missing interface
// never passes a comparison with an expected empty text.
QString Read(QWidget *w, QAccessible::Text t) {
    QAccessibleInterface *iface = Accessible(w);
    return iface ? iface->text(t) : QStringLiteral("<no interface>");
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
  private slots:
    // The cases show and hide windows again and again; without this, hiding the last visible one
    // could end the application mid-run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Each case starts from an empty record with hooks that swallow messages and questions, and
    // ends with the screens destroyed, so no case sees another's state.
    void init() { StartWithQuietHooks(); }
    void cleanup() { ResetScreensAndRecord(); }

    // Each selector says its hole and column, and its value separately; its
    // list of items is on the bus before it was ever opened, though it is
    // built only when asked for.
    void selectorsSayHoleColumnAndValue_data() {
        QTest::addColumn<int>("column"); // 0 tool, 1 chamfer
        QTest::addColumn<int>("hole");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("items");
        // The tool list has 30 items and the chamfer list 2. "M7(特注)" is not among the tool items,
        // so the selected-item check at the end expects no item to be selected.
        QTest::newRow("tool with a thread") << 0 << 3 << "M5(SUS)"
                                            << "穴3 工具" << 30;
        QTest::newRow("tool elongated") << 0 << 20 << "長穴"
                                        << "穴20 工具" << 30;
        QTest::newRow("tool typed, not in the list") << 0 << 1 << "M7(特注)"
                                                     << "穴1 工具" << 30;
        QTest::newRow("chamfer ON") << 1 << 3 << "ON"
                                    << "穴3 面取り" << 2;
        QTest::newRow("chamfer OFF") << 1 << 11 << "OFF"
                                     << "穴11 面取り" << 2;
    }
    void selectorsSayHoleColumnAndValue() {
        QFETCH(int, column);
        QFETCH(int, hole);
        QFETCH(QString, value);
        QFETCH(QString, name);
        QFETCH(int, items);
        Form1 &f = TheForm1();
        // hole is 1-based in the rows, while the combo arrays are 0-based.
        tk::ComboBox &combo = column == 0 ? f.Combo1(hole - 1) : f.Combo2(hole - 1);
        combo.SetText(value);
        // Checked before any accessibility query, so that it is the query itself that must expose
        // the list.
        QVERIFY2(!combo.findChild<QAbstractItemView *>(), "the list is not built before it is asked for");
        QAccessibleInterface *iface = Accessible(&combo);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Value), value);
        // The description repeats the value, so it is read even by readers that skip the value.
        QCOMPARE(iface->text(QAccessible::Description), value);
        QVERIFY(
            iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        // The typed text itself stays readable as the text of the box inside.
        bool found = false;
        // Any child with a text interface counts, so this does not depend on where the editable
        // box sits among the children.
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (child->textInterface() && child->text(QAccessible::Value) == value)
                found = true;
        }
        QVERIFY(found);
        // The list with every item, the value among them where it is one.
        QAccessibleInterface *list = iface->child(0);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(iface->indexOfChild(list), 0);
        QCOMPARE(list->childCount(), items);
        QStringList names;
        int selected = -1;
        for (int i = 0; i < list->childCount(); ++i) {
            names << list->child(i)->text(QAccessible::Name);
            if (list->child(i)->state().selected)
                selected = i;
        }
        // For a typed value outside the list, indexOf gives -1 and no item may be selected, so
        // both sides are -1.
        QCOMPARE(selected, names.indexOf(value));
    }

    // A list of fixed choices in a laid-out window: its value is the chosen
    // item's place (so that Qt's bridge tells a change of choice as a change
    // of value), its description the choice, and a value set through the
    // interface chooses within the list only.
    void choiceBoxHasAValue() {
        // The box gets a parent window so that it sits in a laid-out window, as the test case
        // describes.
        QWidget window;
        tk::ChoiceBox box(&window, QStringLiteral("面取り"), {QStringLiteral("OFF"), QStringLiteral("ON")});
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&box);
        QVERIFY(face && face->valueInterface());
        QCOMPARE(face->role(), QAccessible::ComboBox);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("面取り"));
        QCOMPARE(face->valueInterface()->minimumValue().toInt(), 0);
        QCOMPARE(face->valueInterface()->maximumValue().toInt(), 1);
        // Value 1 is the second item, "ON", which the description then reports.
        face->valueInterface()->setCurrentValue(1);
        QCOMPARE(box.currentIndex(), 1);
        QCOMPARE(face->text(QAccessible::Description), QStringLiteral("ON"));
        // 5 lies beyond the maximum of 1, so the choice must stay at index 1 rather than clamp or
        // wrap.
        face->valueInterface()->setCurrentValue(5);
        QCOMPARE(box.currentIndex(), 1);
    }

    // Whatever text a selector holds, the name stays the hole's and the value follows.
    void anyTextKeepsTheNameProperty() {
        Form1 &f = TheForm1();
        // A fixed seed makes every run draw the same 400 cases, so a failure can be repeated.
        QRandomGenerator random(20240611);
        const QStringList pool = {QStringLiteral("M3(SUS)"),
                                  QStringLiteral("大穴"),
                                  QStringLiteral("ON"),
                                  QStringLiteral("OFF"),
                                  QString(),
                                  QStringLiteral("穴1 工具"),
                                  QStringLiteral(" "),
                                  QStringLiteral("Φ10.0(SS)")};
        // Each round picks one of the 20 holes and one of the two columns. The pool includes an
        // empty text, a blank, and "穴1 工具", which equals a name, to show the name never follows
        // the text.
        for (int round = 0; round < 400; ++round) {
            const int k = int(random.bounded(20));
            const bool tool = random.bounded(2) == 0;
            tk::ComboBox &combo = tool ? f.Combo1(k) : f.Combo2(k);
            const QString text = pool[int(random.bounded(pool.size()))];
            combo.SetText(text);
            const QString name = QStringLiteral("穴%1 %2").arg(k + 1).arg(tool ? QStringLiteral("工具")
                                                                               : QStringLiteral("面取り"));
            QCOMPARE(Read(&combo, QAccessible::Name), name);
            QCOMPARE(Read(&combo, QAccessible::Value), text);
            // An empty selector is described as 未入力, while its value stays empty.
            QCOMPARE(Read(&combo, QAccessible::Description),
                     text.isEmpty() ? QStringLiteral("未入力") : text);
        }
    }

    // A screen reader reads a field by its text, by line and by attribute run:
    // each of them must give the whole value.
    void textBoxReadsWholeValue_data() {
        QTest::addColumn<QString>("field"); // accessible name
        QTest::addColumn<QString>("value");
        QTest::newRow("two digits") << "穴1 Ｘ軸"
                                    << "15";
        QTest::newRow("one digit") << "穴20 角度"
                                   << "7";
        QTest::newRow("decimal") << "穴3 Ｙ軸"
                                 << "123.456";
        QTest::newRow("title with kanji") << "タイトル"
                                          << "ブラケット Ａ－１２";
        // QString counts UTF-16 units, so the surrogate pair counts as two in both characterCount
        // and value.size().
        QTest::newRow("title ending in a surrogate pair") << "タイトル"
                                                          << "𠮷野家";
        QTest::newRow("bulk height, right-aligned") << "一括セットする材料高さ (mm)"
                                                    << "65";
        QTest::newRow("empty") << "穴2 材料高さ"
                               << "";
        QTest::newRow("selector's own text box") << "穴1 工具"
                                                 << "M10(SUS)";
    }
    void textBoxReadsWholeValue() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        Form1 &f = TheForm1();
        QWidget *control = nullptr;
        // Only Form1's direct children are searched, and the last one with the matching accessible
        // name wins.
        for (QWidget *w : f.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->accessibleName() == field)
                control = w;
        QVERIFY2(control, qPrintable(field));
        QAccessibleInterface *iface = Accessible(control);
        // For a selector, the interface under test is that of its inner line edit, not of the
        // combo itself.
        if (auto *combo = qobject_cast<tk::ComboBox *>(control)) {
            combo->SetText(value);
            iface = Accessible(combo->lineEdit());
        } else {
            static_cast<tk::TextBox *>(control)->SetText(value);
        }
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QCOMPARE(iface->text(QAccessible::Value), value);
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        QVERIFY(iface->editableTextInterface());
        QCOMPARE(text->characterCount(), int(value.size()));
        QCOMPARE(text->text(0, text->characterCount()), value);
        // From any offset the line is the whole value, and so is the attribute run.
        for (int offset = 0; offset <= value.size(); ++offset) {
            int start = -1;
            int end = -1;
            const QString line = text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
            // For an empty value only the attribute run is checked; it must be the empty run 0 to
            // 0.
            if (!value.isEmpty()) {
                QCOMPARE(line, value);
                QCOMPARE(start, 0);
                QCOMPARE(end, int(value.size()));
            }
            start = end = -1;
            const QString attributes = text->attributes(offset, &start, &end);
            QCOMPARE(start, 0);
            QCOMPARE(end, int(value.size()));
            QVERIFY2(attributes.contains(QStringLiteral("font-size:")), qPrintable(attributes));
        }
        // Outside the text there is no run.
        int start = 0;
        int end = 0;
        // One past the end lies outside the text, so both bounds must come back as -1.
        text->attributes(int(value.size()) + 1, &start, &end);
        QCOMPARE(start, -1);
        QCOMPARE(end, -1);
    }

    // Typed and edited through the screen reader's interface, the text box
    // holds what was typed, as the operator's keys would leave it.
    void textBoxEditsThroughTheInterface() {
        Form1 &f = TheForm1();
        // The form must be shown and active so that the edits act on a live box, as the operator's
        // keys would.
        QVERIFY(ShowAndWait(f));
        tk::TextBox &x = f.Text1(SlotMap::XSlots);
        x.SetText(QStringLiteral("15"));
        QAccessibleInterface *iface = Accessible(&x);
        QAccessibleEditableTextInterface *edit = iface->editableTextInterface();
        // Traced: "15" with ".5" inserted at 2 becomes "15.5"; replacing 0 to 2 with "2" gives
        // "2.5"; deleting 1 to 3 leaves "2".
        edit->insertText(2, QStringLiteral(".5"));
        QCOMPARE(x.Text(), QStringLiteral("15.5"));
        edit->replaceText(0, 2, QStringLiteral("2"));
        QCOMPARE(x.Text(), QStringLiteral("2.5"));
        edit->deleteText(1, 3);
        QCOMPARE(x.Text(), QStringLiteral("2"));
        // Selection 0 is set to cover the first character, then read back.
        iface->textInterface()->setSelection(0, 0, 1);
        int start = -1;
        int end = -1;
        iface->textInterface()->selection(0, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, 1);
        // The first character is drawn inside the box, at the place a click would put the caret.
        x.SetText(QStringLiteral("1234"));
        const QRect first = iface->textInterface()->characterRect(0);
        const QRect last = iface->textInterface()->characterRect(3);
        // The character rect is in global coordinates, so the box's rect is mapped to global
        // before the check.
        QVERIFY(QRect(x.mapToGlobal(QPoint(0, 0)), x.size()).contains(first));
        QVERIFY(last.left() > first.left());
        // A point more than half a character past the centre of the fourth character falls after
        // it, so the caret offset is 4.
        QCOMPARE(iface->textInterface()->offsetAtPoint(last.center() + QPoint(last.width() / 2 + 1, 0)), 4);
    }

    // Captions spread with spaces for the layout are spoken as words; the
    // screen keeps them as laid out.
    void buttonNamesWithoutLayoutSpaces_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("name");
        QTest::newRow("two ideographic spaces") << "終　　了"
                                                << "終了";
        // A space after a circled digit is kept; ideographic spaces inside the word are removed.
        QTest::newRow("circled digit keeps its space") << "② 更　新"
                                                       << "② 更新";
        QTest::newRow("nothing to take out") << "① ファイル選択"
                                             << "① ファイル選択";
        QTest::newRow("three ordinary spaces") << "開   く"
                                               << "開く";
        // A space between Latin and Japanese words is a real word break and stays.
        QTest::newRow("between Latin words") << "PDF 保存"
                                             << "PDF 保存";
    }
    void buttonNamesWithoutLayoutSpaces() {
        QFETCH(QString, caption);
        QFETCH(QString, name);
        QCOMPARE(tk::SpokenCaption(caption), name);
        Form1 &f = TheForm1();
        // Only the buttons whose caption matches the row are checked: the on-screen text keeps the
        // spaces and only the spoken name drops them.
        for (tk::Button *button : f.Command1) {
            if (button->Caption() != caption)
                continue;
            QCOMPARE(button->text(), caption);
            QCOMPARE(Read(button, QAccessible::Name), name);
        }
    }

    void helpIconIsAPressableButton() {
        Form1 &f = TheForm1();
        QVERIFY(ShowAndWait(f));
        // A nonzero machine step is set first, so that the press shows its effect by resetting it
        // to 0.
        Program().MachineGuideStep = 5;
        QAccessibleInterface *iface = Accessible(f.Picture1);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("ヘルプ"));
        QVERIFY(iface->state().focusable);
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(Form3Exists());
        QVERIFY(TheForm3().isVisible());
        QCOMPARE(int(Program().MachineGuideStep), 0);
    }

    void helpArrowButtonsSayWhatTheyDo_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pcStep");
        QTest::addColumn<int>("machineStep");
        // Both steps start at 2 and each button moves one of them by one, e.g. the left upper
        // button gives ＰＣ 3 with the machine step left at 2.
        QTest::newRow("left upper") << 0 << "ＰＣ操作 次の手順" << 3 << 2;
        QTest::newRow("left lower") << 1 << "ＰＣ操作 前の手順" << 1 << 2;
        QTest::newRow("right lower") << 2 << "機械操作 前の手順" << 2 << 1;
        QTest::newRow("right upper") << 3 << "機械操作 次の手順" << 2 << 3;
    }
    void helpArrowButtonsSayWhatTheyDo() {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(int, pcStep);
        QFETCH(int, machineStep);
        Program().PcGuideStep = 2;
        Program().MachineGuideStep = 2;
        Form3 &help = TheForm3();
        QAccessibleInterface *iface = Accessible(&help.Command2(index));
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), name);
        // Pressed through the screen reader's action (Qt animates the press), the
        // button does what its name says.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // QTRY waits because the press action animates the button and the click arrives later.
        QTRY_COMPARE(int(Program().PcGuideStep), pcStep);
        QTRY_COMPARE(int(Program().MachineGuideStep), machineStep);
    }

    // Paged to any step, the picture shown is described by the caption shown.
    void shownGuidePictureIsDescribedByItsCaption() {
        Form3 &help = TheForm3();
        QVERIFY(ShowAndWait(help));
        const auto shown = [](const tk::ControlArray<tk::Image> &pictures) {
            QList<tk::Image *> list;
            for (tk::Image *p : pictures)
                if (p->Visible())
                    list << p;
            return list;
        };
        // Forward to the last step and one press beyond, then back to the first.
        for (int press = 0; press <= 24; ++press) {
            const QList<tk::Image *> pc = shown(help.Image3);
            const QList<tk::Image *> machine = shown(help.Image5);
            QCOMPARE(pc.size(), 1);
            QCOMPARE(machine.size(), 1);
            QCOMPARE(Read(pc.first(), QAccessible::Description), help.Label3->Caption());
            QCOMPARE(Read(machine.first(), QAccessible::Description), help.Label5->Caption());
            QCOMPARE(Read(pc.first(), QAccessible::Name), QStringLiteral("ＰＣ操作の手順の図"));
            QCOMPARE(Read(machine.first(), QAccessible::Name), QStringLiteral("機械操作の手順の図"));
            help.Command2(press < 12 ? 0 : 1).click();
            help.Command2(press < 12 ? 3 : 2).click();
        }
    }

    void drawingIsDescribed() {
        Form3 &help = TheForm3();
        // Both machine drawings share a name and mention F2; their descriptions differ in how they
        // start.
        for (tk::Image *drawing : {help.Image1, help.Image2}) {
            QCOMPARE(Read(drawing, QAccessible::Name), QStringLiteral("機械の図面"));
            QVERIFY(Read(drawing, QAccessible::Description).contains(QStringLiteral("F2")));
        }
        QVERIFY(Read(help.Image1, QAccessible::Description).startsWith(QStringLiteral("作業領域なし")));
        QVERIFY(Read(help.Image2, QAccessible::Description).startsWith(QStringLiteral("作業領域を表示")));
    }

    void fileSelectionListsHaveJapaneseNames() {
        // A temporary folder with a subfolder becomes the current folder, so the folder list has
        // something to show.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        QVERIFY(QDir::setCurrent(dir.path()));
        Form2 &form = TheForm2();
        QCOMPARE(Read(form.Drive1, QAccessible::Name), QStringLiteral("ドライブ"));
        QCOMPARE(Read(form.Drive1, QAccessible::Value), form.Drive1->currentText());
        QCOMPARE(Read(form.Dir1, QAccessible::Name), QStringLiteral("フォルダ"));
        QCOMPARE(Read(form.File1, QAccessible::Name), QStringLiteral("運転データファイル"));
        QCOMPARE(Read(form.Command1, QAccessible::Name), QStringLiteral("開く"));
        // The folder list's header is hidden on screen; what the bus still
        // carries of it names the column instead of Qt's "1".
        QAccessibleInterface *tree = Accessible(form.Dir1);
        QStringList headers;
        // Only column header children are collected; they must carry exactly one Japanese column
        // name.
        for (int i = 0; i < tree->childCount(); ++i) {
            QAccessibleInterface *child = tree->child(i);
            if (child && child->role() == QAccessible::ColumnHeader)
                headers << child->text(QAccessible::Name);
        }
        QCOMPARE(headers, QStringList{QStringLiteral("フォルダ名")});
        // Leaves the temporary folder before it is deleted at the end of the case.
        QDir::setCurrent(QDir::tempPath());
    }

    void qtTextsAreJapanese() {
        // The translation must be installed, otherwise the menu texts below stay in English.
        QVERIFY2(tk::InstallQtTranslation(),
                 "Qt's Japanese translation (qt6-translations-l10n) is not installed");
        Form1 &f = TheForm1();
        // The standard context menu is created on demand and owned here, so it is deleted at the
        // end of the case.
        std::unique_ptr<QMenu> menu(f.Text4->createStandardContextMenu());
        QStringList texts;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section(u'\t', 0, 0); // without the shortcut
        QVERIFY2(texts.contains(QStringLiteral("コピー(&C)")), qPrintable(texts.join(u',')));
        QVERIFY2(texts.contains(QStringLiteral("貼り付け(&P)")), qPrintable(texts.join(u',')));
    }
};

// QTEST_MAIN creates the QApplication before any case runs, which Program()'s QObject needs on its
// first use.
QTEST_MAIN(TestAccessibility)

#include "tst_accessibility.moc"
