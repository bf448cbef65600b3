// Every screen without a mouse: the whole Tab cycle of each screen pressed
// with the real Tab key, Return on buttons, Escape on the secondary screens,
// and the help drawing's switch.
#include "data/HoleTypeCodes.h"
#include "data/OperationDataFile.h"
#include "data/SlotMap.h"
#include "screens/Forms.h"
#include "screens/OpenDataFile.h"
#include "screens/edit/Form1.h"
#include "screens/fileselect/Form2.h"
#include "screens/help/Form3.h"
#include "screens/map/Form4.h"
#include "store/ProgramStore.h"
#include "tests/FormTestSupport.h"
#include "tests/ScreenTestSupport.h"
#include "tests/TestFiles.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Program.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Takes the list by value and returns it reversed, so the caller's list is unchanged.
QList<QWidget *> Reversed(QList<QWidget *> list) {
    std::reverse(list.begin(), list.end());
    return list;
}

// What Tab should reach: the controls in tab position order, keeping only
// what the operator can see and use.
QList<QWidget *> Reachable(const QList<QWidget *> &byPosition) {
    // A control counts as a Tab stop only if it is visible, enabled and has the TabFocus bit in
    // its focus policy. Labels and frames in the full list are therefore dropped when they cannot
    // take Tab focus.
    QList<QWidget *> reachable;
    for (QWidget *w : byPosition) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            reachable << w;
    }
    return reachable;
}

// Used only in failure messages: each control is named by its accessible name, or by its class
// name when it has none.
QString Names(const QList<QWidget *> &widgets) {
    QStringList names;
    for (QWidget *w : widgets)
        names << (w->accessibleName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->accessibleName());
    return names.join(QStringLiteral(" → "));
}

// The editing screen's controls by tab position, written out here rather than
// read from the screen's own table, so that a slip in that table shows.
QList<QWidget *> Form1ByPosition(Form1 &f) {
    // The slots from XSlots up to YSlots are listed in descending order, while the slot ranges
    // before and after run ascending. Labels and frames are listed at their positions and left for
    // Reachable to filter out.
    QList<QWidget *> order{&f.Command1(0)};
    for (int i = SlotMap::HeaderSlots; i < SlotMap::XSlots; ++i)
        order << &f.Text1(i);
    for (int i = SlotMap::YSlots - 1; i >= SlotMap::XSlots; --i)
        order << &f.Text1(i);
    for (int i = SlotMap::YSlots; i <= SlotMap::DiameterSlots; ++i)
        order << &f.Text1(i);
    for (int c = 0; c <= 5; ++c)
        order << &f.Label1(c);
    for (int i = SlotMap::DiameterSlots + 1; i < SlotMap::AngleSlots; ++i)
        order << &f.Text1(i);
    order << &f.Label1(6);
    for (int i = SlotMap::AngleSlots; i < SlotMap::ChamferSlots; ++i)
        order << &f.Text1(i);
    order << &f.Label1(7);
    for (int i = SlotMap::ChamferSlots; i < SlotMap::SlotCount; ++i)
        order << &f.Text1(i);
    order << &f.Command1(1) << f.Label2 << f.Text2 << &f.Command1(2);
    // Twenty entries, one per hole, as LoadMixedHoles fills holes 0 to 19.
    for (int k = 0; k < 20; ++k)
        order << &f.Combo1(k);
    order << f.Picture1 << &f.Command1(3);
    for (int k = 0; k < 20; ++k)
        order << &f.Combo2(k);
    for (int c = 0; c <= 5; ++c)
        order << &f.Frame1(c);
    order << f.Text3 << &f.Command1(4) << f.Text4 << f.Label3;
    // The hole map's button comes after every control of the laid-out table.
    order << f.Command2;
    return order;
}

// A loaded file whose holes mix the types that show different fields:
// elongated (length, diameter, angle), large (diameter), threads (chamfer).
void LoadMixedHoles() {
    // The five tools repeat every five holes. Hole 1 is elongated, hole 2 is M5, hole 3 is large,
    // hole 4 is Φ3.3 and hole 5 is elongated again; the visibility checks in
    // editingScreenWholeTabCycle rely on this pattern.
    OperationData &data = Program().File.Data;
    const QStringList tools = {QStringLiteral("長穴"), QStringLiteral("M5(SUS)"), QStringLiteral("大穴"),
                               QStringLiteral("Φ3.3(SS)"), QStringLiteral("長穴")};
    for (int k = 0; k < 20; ++k) {
        const QString &tool = tools[k % tools.size()];
        // Hole k gets X = 1000 × (k + 1), so the 20 holes take X values 1000, 2000, … 20000, and
        // every hole gets chamfer value 1.
        data.SlotValues[std::size_t(SlotMap::ToolSlots + k)] = QString::number(HoleTypeCodeFor(tool));
        data.SlotValues[std::size_t(SlotMap::XSlots + k)] = QString::number(1000 * (k + 1));
        data.SlotValues[std::size_t(SlotMap::ChamferSlots + k)] = QStringLiteral("1");
    }
    data.SlotValues[SlotMap::TitleSlot] = QStringLiteral("タイトル");
    // Names a current file. The editing screen's update button stays disabled without one, as
    // returnOnDisabledButtonDoesNothing relies on.
    Program().File.SetCurrentFile(QStringLiteral("/media/usb/mixed.csv"));
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
  private slots:
    // Hiding a screen between tests must not quit the application when no window is left visible.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Each test runs in a fresh temporary directory whose data folder holds a single empty A.csv
    // and becomes the current directory. The escape test expects the file list to show that file.
    void init() {
        StartWithQuietHooks();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("data")));
        QFile csv(m_dir->path() + QStringLiteral("/data/A.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.close();
        QVERIFY(QDir::setCurrent(m_dir->path() + QStringLiteral("/data")));
    }
    // Leaves the temporary directory before it is removed, since it is still the current
    // directory.
    void cleanup() {
        ResetScreensAndRecord();
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }

    // With the mixed holes loaded, every column shows some fields and hides others. Tab and
    // Backtab must visit exactly the reachable controls, in position order.
    void editingScreenWholeTabCycle() {
        LoadMixedHoles();
        Form1 &f = TheForm1();
        QVERIFY(ShowAndWait(f));
        // The mix shows fields of every kind, and hides some of each column.
        QVERIFY(f.Text1(SlotMap::LengthSlots).Visible() &&
                !f.Text1(SlotMap::LengthSlots + 1).Visible()); // length: elongated only
        // Diameter: hole 3 is large, so its field shows; hole 2's field is hidden.
        QVERIFY(f.Text1(SlotMap::DiameterSlots + 2).Visible() &&
                !f.Text1(SlotMap::DiameterSlots + 1).Visible());  // diameter: elongated and large
        // Chamfer: hole 2 (M5) shows its selector; hole 3 (large) hides it.
        QVERIFY(f.Combo2(1).Visible() && !f.Combo2(2).Visible()); // chamfer: not for those two
        f.Command1(0).setFocus();
        // Computed after the screen is shown, because visibility depends on the loaded holes.
        const QList<QWidget *> expected = Reachable(Form1ByPosition(f));
        const QList<QWidget *> forward = WalkCycle(&f.Command1(0), Qt::Key_Tab);
        qInfo("Tab cycle of the filled editing screen: %d stops", int(forward.size()));
        QCOMPARE(forward.size(), expected.size());
        // WalkCycle's list ends where the walk started, so a cycle that never returns to the first
        // button fails here.
        QVERIFY2(forward.last() == &f.Command1(0), qPrintable(Names(forward)));
        // The walk as positions: rotate so that the start comes first.
        QList<QWidget *> walked{forward.last()};
        walked << forward.mid(0, forward.size() - 1);
        QVERIFY2(walked == expected, qPrintable(Names(walked) + QStringLiteral("\n") + Names(expected)));

        // Backward, the stops are the same controls in reverse. The trailing start is dropped, the
        // rest is reversed and the start is put back in front, which must again equal the expected
        // order.
        const QList<QWidget *> backward = WalkCycle(&f.Command1(0), Qt::Key_Backtab);
        QList<QWidget *> back = Reversed(backward.mid(0, backward.size() - 1));
        back.prepend(&f.Command1(0));
        QCOMPARE(back, expected);
    }

    // The places where the walk used to go wrong, each checked by name.
    void editingScreenTabSteps_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("last length field to the first shown diameter") << "穴20 長穴長さ"
                                                                       << "穴1 径Φ";
        QTest::newRow("diameters skip the hidden ones") << "穴1 径Φ"
                                                        << "穴3 径Φ";
        QTest::newRow("last diameter to the first angle") << "穴20 径Φ"
                                                          << "穴1 角度";
        QTest::newRow("last angle to the update button") << "穴20 角度"
                                                         << "② 更新";
        QTest::newRow("save button to the first tool") << "③ ファイル保存"
                                                       << "穴1 工具";
        QTest::newRow("last tool to the help icon") << "穴20 工具"
                                                    << "ヘルプ";
        QTest::newRow("exit to the first shown chamfer") << "終了"
                                                         << "穴2 面取り";
        QTest::newRow("bulk height to the hole map button") << "一括セットする材料高さ (mm)"
                                                            << "穴位置図";
        QTest::newRow("hole map button back to the file selection") << "穴位置図"
                                                                    << "① ファイル選択";
    }
    // Steps once with Tab from a named control and checks which control gets the focus.
    void editingScreenTabSteps() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        LoadMixedHoles();
        Form1 &f = TheForm1();
        QVERIFY(ShowAndWait(f));
        QWidget *start = nullptr;
        for (QWidget *w : f.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Only visible controls match, because a hidden field with the same name is no Tab
            // stop. If several visible controls share the name, the last one found is used.
            if (w->accessibleName() == from && w->isVisible())
                start = w;
        }
        QVERIFY2(start, qPrintable(from));
        // TabFocusReason makes the starting focus look as if Tab had put it there.
        start->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QCOMPARE(Focused()->accessibleName(), to);
    }

    void fileSelectionWholeTabCycle() {
        Form2 &form = TheForm2();
        QVERIFY(ShowAndWait(form));
        // The file selection screen opens with the focus on its button; the cycle runs drive, file
        // list, folder list, then back to the button.
        QCOMPARE(Focused(), static_cast<QWidget *>(form.Command1));
        QCOMPARE(WalkCycle(form.Command1, Qt::Key_Tab),
                 (QList<QWidget *>{form.Drive1, form.File1, form.Dir1, form.Command1}));
        QCOMPARE(WalkCycle(form.Command1, Qt::Key_Backtab),
                 (QList<QWidget *>{form.Dir1, form.File1, form.Drive1, form.Command1}));
    }

    void helpWholeTabCycle() {
        Form3 &help = TheForm3();
        QVERIFY(ShowAndWait(help));
        // Retried because the help screen's initial focus may arrive after the show returns.
        QTRY_COMPARE(Focused(), static_cast<QWidget *>(help.Command1));
        const QList<QWidget *> forward = {&help.Command2(0), &help.Command2(1), &help.Command2(2),
                                          &help.Command2(3), help.Text1,        help.Command1};
        QCOMPARE(WalkCycle(help.Command1, Qt::Key_Tab), forward);
        // Backtab visits the same controls in reverse order, ending again at the back button.
        QList<QWidget *> backward = Reversed(forward.mid(0, forward.size() - 1));
        backward << help.Command1;
        QCOMPARE(WalkCycle(help.Command1, Qt::Key_Backtab), backward);
    }

    void returnPressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("presses");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        QTest::newRow("Space as before") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
        // Ctrl+Return must not count as a press, so the guide step and caption keep their starting
        // values.
        QTest::newRow("Ctrl+Return is no press") << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
    }
    void returnPressesTheFocusedButton() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, presses);
        Form3 &help = TheForm3();
        QVERIFY(ShowAndWait(help));
        help.Command2(0).setFocus();
        QTest::keyClick(Focused(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Pressing the first step button once sets the PC guide step to 1 and changes the caption
        // shown in Label3.
        QCOMPARE(int(Program().PcGuideStep), presses);
        QCOMPARE(help.Label3->Caption(),
                 presses ? QStringLiteral("①『ファイル選択』") : QStringLiteral("手　順"));
    }

    void returnOnDisabledButtonDoesNothing() {
        Form1 &f = TheForm1(); // no file: update is disabled
        QVERIFY(ShowAndWait(f));
        int messages = 0;
        // Counts every message the program would show. A disabled button must neither change the
        // record nor show a message.
        tk::SetMessageSink([&](const QString &) { ++messages; });
        const auto before = Program().File.Data.SlotValues;
        QVERIFY(!f.Command1(1).Enabled());
        QTest::keyClick(&f.Command1(1), Qt::Key_Return);
        QCOMPARE(Program().File.Data.SlotValues, before);
        QCOMPARE(messages, 0);
    }

    void returnOnBackButtonGoesBackToEditing() {
        Form3 &help = TheForm3();
        QVERIFY(ShowAndWait(help));
        help.Command1->setFocus();
        QTest::keyClick(Focused(), Qt::Key_Return);
        QVERIFY(help.isHidden());
        QVERIFY(TheForm1().isVisible());
    }

    void helpIconOpensHelpFromKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }
    void helpIconOpensHelpFromKeyboard() {
        QFETCH(int, key);
        Form1 &f = TheForm1();
        QVERIFY(ShowAndWait(f));
        // Set to 4 first, so that the reset to 0 proves the help was opened by the key.
        Program().PcGuideStep = 4;
        // Reached with the Tab key like any control: from the exit button backwards.
        f.Command1(3).setFocus();
        // In the tab order the help icon comes just before the exit button, so one Backtab from
        // the exit button reaches it.
        QTest::keyClick(Focused(), Qt::Key_Backtab);
        QCOMPARE(Focused(), static_cast<QWidget *>(f.Picture1));
        QTest::keyClick(Focused(), Qt::Key(key));
        QVERIFY(Form3Exists());
        QVERIFY(TheForm3().isVisible());
        QCOMPARE(int(Program().PcGuideStep), 0);
    }

    void escapeHidesSecondaryScreensAndKeepsThem_data() {
        QTest::addColumn<bool>("help");
        QTest::newRow("file selection") << false;
        QTest::newRow("help") << true;
    }
    // Escape hides a secondary screen but keeps the screen object and its state: the guide steps
    // set by the two presses survive, and so does the file list's selection. The program keeps
    // running.
    void escapeHidesSecondaryScreensAndKeepsThem() {
        QFETCH(bool, help);
        tk::Form *form = nullptr;
        if (help) {
            Form3 &h = TheForm3();
            QVERIFY(ShowAndWait(h));
            QTest::keyClick(&h.Command2(0), Qt::Key_Space);
            QTest::keyClick(&h.Command2(3), Qt::Key_Space);
            // Escape is pressed with a text field focused, so the text field must not consume the
            // key.
            h.Text1->setFocus();
            form = &h;
        } else {
            Form2 &s = TheForm2();
            QVERIFY(ShowAndWait(s));
            s.File1->setFocus();
            // Focus puts the list on its first file; Space selects it.
            QTest::keyClick(Focused(), Qt::Key_Space);
            QCOMPARE(s.File1->FileName(), QStringLiteral("A.csv"));
            form = &s;
        }
        QTest::keyClick(Focused(), Qt::Key_Escape);
        QVERIFY(form->isHidden());
        QVERIFY(!tk::ProgramEnded());
        if (help) {
            QCOMPARE(int(Program().PcGuideStep), 1);
            QCOMPARE(int(Program().MachineGuideStep), 1);
            QCOMPARE(TheForm3().Label3->Caption(), QStringLiteral("①『ファイル選択』"));
        } else {
            QCOMPARE(TheForm2().File1->FileName(), QStringLiteral("A.csv"));
            // Selecting a file in the list opens nothing; only the selection is kept.
            QVERIFY(Program().File.Path().isEmpty()); // nothing was opened
        }
        QVERIFY(help ? Form3Exists() : Form2Exists());
    }

    void escapeDoesNotEndTheEditingScreen() {
        Form1 &f = TheForm1();
        QVERIFY(ShowAndWait(f));
        f.Command1(0).setFocus();
        QTest::keyClick(Focused(), Qt::Key_Escape);
        QVERIFY(f.isVisible());
        QVERIFY(!tk::ProgramEnded());
    }

    // The keys a desktop program has, by window and focus: what each does.
    void keysByWindow_data() {
        QTest::addColumn<QString>("window"); // edit, select, map
        QTest::addColumn<QString>("focus");  // accessible name of the focused control
        QTest::addColumn<bool>("openList");  // the focused selector's list is dropped down first
        QTest::addColumn<bool>("withFile");  // a data file is open
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("outcome");
        // clang-format off
        QTest::newRow("Ctrl+O opens the file selection")
            << "edit" << "穴1 Ｘ軸" << false << true << QKeySequence(Qt::CTRL | Qt::Key_O) << "file selection shown";
        QTest::newRow("Ctrl+O without a file")
            << "edit" << "① ファイル選択" << false << false << QKeySequence(Qt::CTRL | Qt::Key_O) << "file selection shown";
        QTest::newRow("Ctrl+S saves the record")
            << "edit" << "タイトル" << false << true << QKeySequence(Qt::CTRL | Qt::Key_S) << "saved";
        QTest::newRow("Ctrl+S from an open tool list")
            << "edit" << "穴1 工具" << true << true << QKeySequence(Qt::CTRL | Qt::Key_S) << "nothing";
        QTest::newRow("Ctrl+S without a file does nothing")
            << "edit" << "① ファイル選択" << false << false << QKeySequence(Qt::CTRL | Qt::Key_S) << "nothing";
        QTest::newRow("F1 opens the help at step 0")
            << "edit" << "穴3 Ｙ軸" << false << true << QKeySequence(Qt::Key_F1) << "help at step 0";
        QTest::newRow("F1 without a file")
            << "edit" << "終了" << false << false << QKeySequence(Qt::Key_F1) << "help at step 0";
        QTest::newRow("Ctrl+P prints the setup sheet")
            << "edit" << "穴1 Ｘ軸" << false << true << QKeySequence(Qt::CTRL | Qt::Key_P) << "print dialog";
        QTest::newRow("Ctrl+P on the hole map")
            << "map" << "印刷" << false << true << QKeySequence(Qt::CTRL | Qt::Key_P) << "print dialog";
        QTest::newRow("Escape closes the hole map")
            << "map" << "PDF保存" << false << true << QKeySequence(Qt::Key_Escape) << "window closed";
        QTest::newRow("Escape leaves the editing screen open")
            << "edit" << "穴1 Ｘ軸" << false << true << QKeySequence(Qt::Key_Escape) << "nothing";
        QTest::newRow("Escape in the open drive list closes only the list")
            << "select" << "ドライブ" << true << false << QKeySequence(Qt::Key_Escape) << "list closed";
        QTest::newRow("Escape in the open tool list closes only the list")
            << "edit" << "穴1 工具" << true << true << QKeySequence(Qt::Key_Escape) << "list closed";
        QTest::newRow("Escape on the closed drive list closes the window")
            << "select" << "ドライブ" << false << false << QKeySequence(Qt::Key_Escape) << "window closed";
        // clang-format on
    }
    void keysByWindow() {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        QFETCH(bool, openList);
        QFETCH(bool, withFile);
        QFETCH(QKeySequence, key);
        QFETCH(QString, outcome);
        QString path;
        if (withFile) {
            // The sample is copied into the temporary directory itself, not its data folder, and
            // opened through the program's own open path.
            path = m_dir->filePath(QStringLiteral("sample.csv"));
            QVERIFY(QFile::copy(QStringLiteral(TM_EXAMPLES_DIR "/sample.csv"), path));
            QVERIFY(OpenDataFile(path));
        }
        QStringList messages;
        tk::SetMessageSink([&](const QString &text) { messages << text; });
        Form1 &edit = TheForm1();
        QVERIFY(ShowAndWait(edit));
        tk::Form *form = &edit;
        if (window == QLatin1String("select"))
            form = &TheForm2();
        else if (window == QLatin1String("map"))
            form = &TheForm4();
        // A secondary screen is shown over the editing screen and must be the active window,
        // because the key goes to that window's handle.
        if (form != &edit) {
            form->Show();
            QVERIFY(QTest::qWaitForWindowActive(form));
        }
        QWidget *control = nullptr;
        // Searches all descendants, not only direct children, and takes the last visible control
        // with the name.
        for (QWidget *w : form->findChildren<QWidget *>())
            if (w->accessibleName() == focus && w->isVisible())
                control = w;
        QVERIFY2(control, qPrintable(focus));
        control->setFocus(Qt::TabFocusReason);
        // When a control delegates its focus to a proxy, the proxy is what becomes the focus
        // widget.
        QTRY_COMPARE(Focused(), control->focusProxy() ? control->focusProxy() : control);
        if (openList) {
            auto *combo = qobject_cast<QComboBox *>(control);
            QVERIFY(combo);
            combo->showPopup();
            QTRY_VERIFY(QApplication::activePopupWidget());
        }
        // The record differs from the file, so that a save shows in its bytes
        // (not for printing: a sheet of a record that differs from the screen
        // is refused, as it would disagree with the map).
        if (outcome != QLatin1String("print dialog"))
            Program().File.Data.SlotValues[SlotMap::TitleSlot] = QStringLiteral("キーで保存");
        const QByteArray before = withFile ? ReadBytes(path) : QByteArray();
        // Set to 3 so that the F1 rows can see the reset to 0.
        Program().PcGuideStep = 3;
        // A modal dialog is answered as soon as it shows; the timer goes with this case.
        QString dialogTitle;
        // A modal dialog runs its own event loop and would block keySequence until it closed. The
        // timer fires inside that loop, records the dialog's title and rejects it. Being local,
        // the timer stops when this function returns.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&dialogTitle] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                dialogTitle = modal->windowTitle();
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
            }
        });
        answer.start(10);
        // As the window system delivers it: to the form's window, which keeps
        // the keyboard focus while its drop-down list is open.
        QTest::keySequence(form->windowHandle(), key);
        QApplication::processEvents();

        // Visibility is read right after the key, before the cross-checks below.
        const bool formOpen = form->isVisible();
        if (outcome == QLatin1String("file selection shown")) {
            QVERIFY(Form2Exists() && TheForm2().isVisible());
        } else if (outcome == QLatin1String("saved")) {
            OperationData saved;
            // ReadInto returns a false value on success; the saved title must be the changed one,
            // with no message shown.
            QVERIFY(!ReadInto(saved, path));
            QCOMPARE(saved.SlotValues[SlotMap::TitleSlot], QStringLiteral("キーで保存"));
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        } else if (outcome == QLatin1String("help at step 0")) {
            QVERIFY(Form3Exists() && TheForm3().isVisible());
            QCOMPARE(int(Program().PcGuideStep), 0);
        } else if (outcome == QLatin1String("print dialog")) {
            QTRY_COMPARE(dialogTitle, QStringLiteral("段取り表の印刷"));
        } else if (outcome == QLatin1String("window closed")) {
            QVERIFY(!formOpen);
            QVERIFY(!tk::ProgramEnded());
        } else if (outcome == QLatin1String("list closed")) {
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QVERIFY(formOpen);
            QVERIFY(!tk::ProgramEnded());
        } else {
            QCOMPARE(outcome, QStringLiteral("nothing"));
        }
        // Cross-checks for the other outcomes: the file's bytes are unchanged unless a save was
        // expected, and no dialog appeared unless printing was expected.
        if (outcome != QLatin1String("saved") && withFile)
            QCOMPARE(ReadBytes(path), before);
        if (outcome != QLatin1String("print dialog"))
            QCOMPARE(dialogTitle, QString());
        // The file selection and help screens must stay hidden unless the row expected them,
        // except that a select row has the file selection open to begin with.
        if (outcome != QLatin1String("file selection shown") && window != QLatin1String("select"))
            QVERIFY(!Form2Exists() || !TheForm2().isVisible());
        if (outcome != QLatin1String("help at step 0"))
            QVERIFY(!Form3Exists() || !TheForm3().isVisible());
        if (outcome == QLatin1String("nothing"))
            QVERIFY(formOpen);
    }

    // F2 swaps the two help pictures and back from whichever control has the focus, and the focus
    // stays where it was.
    void drawingSwitchesFromKeyboardWithoutTabStop() {
        Form3 &help = TheForm3();
        QVERIFY(ShowAndWait(help));
        for (QWidget *from : QList<QWidget *>{help.Command1, &help.Command2(2), help.Text1}) {
            from->setFocus();
            QTest::keyClick(Focused(), Qt::Key_F2);
            QVERIFY(!help.Image1->Visible());
            QVERIFY(help.Image2->Visible());
            QTest::keyClick(Focused(), Qt::Key_F2);
            QVERIFY(help.Image1->Visible());
            QVERIFY(!help.Image2->Visible());
            QCOMPARE(Focused(), from);
        }
        // The pictures never take the focus.
        QCOMPARE(help.Image1->focusPolicy(), Qt::NoFocus);
        QCOMPARE(help.Image2->focusPolicy(), Qt::NoFocus);
    }

  private:
    // Created in init and released in cleanup, so each test gets its own directory.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Needs a QApplication because the screens are widgets.
QTEST_MAIN(TestKeyboard)

#include "tst_keyboard.moc"
