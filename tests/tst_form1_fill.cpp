// Filling the editing screen on activation and the
// hole-type field switching, through real window activation and focus.
#include "TestFiles.h"
#include "data/OperationDataFile.h"
#include "data/SlotMap.h"
#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "store/ProgramStore.h"
#include "tests/ScreenTestSupport.h"
#include "toolkit/Form.h"
#include "toolkit/Program.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Which control shows a slot, and its text.
QString Shown(Form1 &f, int slot) {
    // Tool slots are shown by Combo1 and chamfer slots by Combo2, both indexed by hole (the slot
    // minus the first slot of its group). Every other slot is shown by Text1 at the slot number
    // itself.
    if (SlotMap::IsToolSlot(slot))
        return f.Combo1(slot - SlotMap::ToolSlots).Text();
    if (SlotMap::IsChamferSlot(slot))
        return f.Combo2(slot - SlotMap::ChamferSlots).Text();
    return f.Text1(slot).Text();
}

// Writes into whichever control Shown reads, so a row can preset what the control shows before
// activation.
void SetShown(Form1 &f, int slot, const QString &text) {
    if (SlotMap::IsToolSlot(slot))
        f.Combo1(slot - SlotMap::ToolSlots).SetText(text);
    else if (SlotMap::IsChamferSlot(slot))
        f.Combo2(slot - SlotMap::ChamferSlots).SetText(text);
    else
        f.Text1(slot).SetText(text);
}

// Shows the form and waits until its activation has filled it.
void Activate(Form1 &f) {
    f.Show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    // The wait on LastActive covers the activation handling that fills the controls from the
    // record.
    QTRY_COMPARE(tk::Form::LastActive(), &f);
}

QString SamplePath() {
    // The example file itself. fileStateFromSample copies it before opening; screenshots opens it
    // in place and never saves.
    return QStringLiteral(TM_EXAMPLES_DIR "/sample.csv");
}

} // namespace

// Each test checks what activation puts into the controls and which fields a hole type shows,
// using real showing, activation and focus.
class TestForm1Fill : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { StartWithQuietHooks(); }
    void cleanup() { ResetScreensAndRecord(); }

    // The conversions themselves are the hole sheet's (its fillText table);
    // one row of each kind proves that the screen shows what it makes.
    void slotText_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("before"); // what the control shows before the activation
        QTest::addColumn<QString>("shown");
        // Each row stores one slot, sets the control to the before text, and activates the form:
        // code 51 shows as the elongated type, and X 12500 shows as 12500 / 1000 = 12.5.
        QTest::newRow("elongated tool") << SlotMap::ToolSlots << "51"
                                        << ""
                                        << "長穴";
        // The chamfer control shows "ON" before activation and still "ON" after it with stored
        // "2", so activation keeps the switch for this code.
        QTest::newRow("chamfer 2 keeps the switch") << SlotMap::ChamferSlots + 6 << "2"
                                                    << "ON"
                                                    << "ON";
        QTest::newRow("X 12500") << SlotMap::XSlots << "12500"
                                 << ""
                                 << "12.5";
        QTest::newRow("title") << SlotMap::TitleSlot << "制御盤取付板（左）"
                               << "x"
                               << "制御盤取付板（左）";
    }
    void slotText() {
        QFETCH(int, slot);
        QFETCH(QString, stored);
        QFETCH(QString, before);
        QFETCH(QString, shown);
        // A current file is named so that activation treats the record as loaded, not as the
        // no-file state.
        Program().File.SetCurrentFile(QStringLiteral("/media/usb/a.csv"));
        Program().File.Data.SlotValues[slot] = stored;
        Form1 &f = TheForm1();
        SetShown(f, slot, before);
        Activate(f);
        QCOMPARE(Shown(f, slot), shown);
    }

    void codesAndFlagsKept() {
        OperationData &d = Program().File.Data;
        d.SlotValues[SlotMap::ToolSlots + 2] = QStringLiteral("4");
        d.SlotValues[SlotMap::ChamferSlots + 2] = QStringLiteral("2");
        d.SlotValues[SlotMap::ToolSlots + 3] = QStringLiteral("abc");
        Activate(TheForm1());
        // Activation also turns the tool and chamfer slots into the record's HoleCodes and
        // HoleFlags. A tool text that is not a number, "abc", gives code 0.
        QCOMPARE(d.HoleCodes[2], 4);
        QCOMPARE(d.HoleFlags[2], 2);
        QCOMPARE(d.HoleCodes[3], 0);
    }

    void noFileState() {
        Form1 &f = TheForm1();
        Activate(f);
        // Without a file only file selection (0) and exit (3) are enabled; update, save and bulk
        // set are not.
        for (int n : {1, 2, 4})
            QVERIFY(!f.Command1(n).Enabled());
        for (int n : {0, 3})
            QVERIFY(f.Command1(n).Enabled());
        for (int k = 0; k < 20; ++k) {
            QVERIFY(!f.Combo1(k).Visible());
            QVERIFY(!f.Combo2(k).Visible());
            QCOMPARE(f.Combo1(k).Text(), QString());
            QCOMPARE(f.Combo2(k).Text(), QStringLiteral("OFF"));
        }
        // Slots 24 to 143 and the title are hidden, while the path box stays visible and empty.
        // The bulk height starts at 65.
        for (int i = 24; i < 144; ++i)
            QVERIFY(!f.Text1(i).Visible());
        QVERIFY(!f.Text1(SlotMap::TitleSlot).Visible());
        QVERIFY(f.Text2->Visible());
        QCOMPARE(f.Text2->Text(), QString());
        QCOMPARE(f.Text3->Text(), QString());
        QCOMPARE(f.Text4->Text(), QStringLiteral("65"));
        QVERIFY(f.Picture1->isVisible());
    }

    void fileStateFromSample() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sample.csv"));
        QVERIFY(QFile::copy(SamplePath(), path));
        QVERIFY(!OpenInto(path));
        Form1 &f = TheForm1();
        Activate(f);
        for (int n : {1, 2, 4})
            QVERIFY(f.Command1(n).Enabled());
        // Text2 shows the full path, while Text3 shows only the file name.
        QCOMPARE(f.Text2->Text(), path);
        QCOMPARE(f.Text3->Text(), QStringLiteral("sample.csv"));
        QCOMPARE(f.Text1(SlotMap::TitleSlot).Text(), QStringLiteral("制御盤取付板（左）"));
        QVERIFY(f.Text1(SlotMap::TitleSlot).Visible());
        QCOMPARE(f.Combo1(0).Text(), QStringLiteral("M5(SUS)"));
        QCOMPARE(f.Text1(SlotMap::XSlots).Text(), QStringLiteral("15"));
        // Hole 13 is elongated, hole 15 large, hole 1 a thread.
        QCOMPARE(f.Combo1(12).Text(), QStringLiteral("長穴"));
        QVERIFY(f.Text1(SlotMap::LengthSlots + 12).Visible() &&
                f.Text1(SlotMap::DiameterSlots + 12).Visible() &&
                f.Text1(SlotMap::AngleSlots + 12).Visible());
        QVERIFY(!f.Combo2(12).Visible());
        QCOMPARE(f.Combo1(14).Text(), QStringLiteral("大穴"));
        QCOMPARE(f.Text1(SlotMap::DiameterSlots + 14).Text(), QStringLiteral("32"));
        QVERIFY(f.Text1(SlotMap::DiameterSlots + 14).Visible() &&
                !f.Text1(SlotMap::LengthSlots + 14).Visible() && !f.Combo2(14).Visible());
        // Hole 1 is a thread hole: its chamfer selector is shown and its diameter box is hidden.
        QVERIFY(f.Combo2(0).Visible() && !f.Text1(SlotMap::DiameterSlots).Visible());
        QCOMPARE(f.Combo2(0).Text(), QStringLiteral("ON"));
        QCOMPARE(f.Combo2(6).Text(), QStringLiteral("OFF"));
    }

    void reactivationRefillsFromRecord() {
        OperationData &d = Program().File.Data;
        Program().File.SetCurrentFile(QStringLiteral("/media/usb/a.csv"));
        d.SlotValues[SlotMap::XSlots] = QStringLiteral("15000");
        Form1 &f = TheForm1();
        Activate(f);
        f.Text1(SlotMap::XSlots).SetText(QStringLiteral("99"));
        f.Combo1(0).SetText(QStringLiteral("大穴"));
        tk::Form other(QStringLiteral("other"), 3000, 1500);
        other.Show();
        QTRY_COMPARE(tk::Form::LastActive(), &other);
        // While another form is active the typed text stays as it is.
        QCOMPARE(f.Text1(SlotMap::XSlots).Text(), QStringLiteral("99")); // not refilled while inactive
        Activate(f);
        // Reactivation refills every control from the record and drops unsaved typing: X 15000
        // shows 15, and the selector of hole 1, which has no stored tool, is empty again.
        QCOMPARE(f.Text1(SlotMap::XSlots).Text(), QStringLiteral("15"));
        QCOMPARE(f.Combo1(0).Text(), QString());
        other.Hide();
    }

    void holeTypeFields_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("length");
        QTest::addColumn<bool>("diameter");
        QTest::addColumn<bool>("angle");
        QTest::addColumn<bool>("chamfer");
        QTest::newRow("elongated") << "長穴" << true << true << true << false;
        QTest::newRow("large") << "大穴" << false << true << false << false;
        QTest::newRow("thread") << "M3(SUS)" << false << false << false << true;
        // Only the exact texts of the elongated and large types show extra fields. An empty text,
        // a trailing blank or unknown text is handled like a thread hole: chamfer only.
        QTest::newRow("empty") << "" << false << false << false << true;
        QTest::newRow("elongated with a blank") << "長穴 " << false << false << false << true;
        QTest::newRow("typed unknown text") << "xyz" << false << false << false << true;
    }
    void holeTypeFields() {
        QFETCH(QString, tool);
        QFETCH(bool, length);
        QFETCH(bool, diameter);
        QFETCH(bool, angle);
        QFETCH(bool, chamfer);
        Form1 &f = TheForm1();
        const int k = 7;
        f.Combo1(k).SetText(tool);
        // Called directly, without showing the form, so it is checked apart from the focus that
        // triggers it on screen.
        f.ApplyHoleTypeFields();
        QCOMPARE(f.Text1(SlotMap::LengthSlots + k).Visible(), length);
        QCOMPARE(f.Text1(SlotMap::DiameterSlots + k).Visible(), diameter);
        QCOMPARE(f.Text1(SlotMap::AngleSlots + k).Visible(), angle);
        QCOMPARE(f.Combo2(k).Visible(), chamfer);
        // The other fields of the row are never touched.
        QVERIFY(f.Combo1(k).Visible() && f.Text1(SlotMap::XSlots + k).Visible() &&
                f.Text1(SlotMap::YSlots + k).Visible() && f.Text1(SlotMap::HeightSlots + k).Visible());
    }

    void hiddenFieldKeepsItsText() {
        Form1 &f = TheForm1();
        f.Combo1(0).SetText(QStringLiteral("長穴"));
        f.ApplyHoleTypeFields();
        f.Text1(SlotMap::LengthSlots).SetText(QStringLiteral("12"));
        f.Combo1(0).SetText(QStringLiteral("M3(SUS)"));
        f.ApplyHoleTypeFields();
        QVERIFY(!f.Text1(SlotMap::LengthSlots).Visible());
        // Hiding a field keeps its text, so switching back shows the 12 typed earlier.
        QCOMPARE(f.Text1(SlotMap::LengthSlots).Text(), QStringLiteral("12"));
        f.Combo1(0).SetText(QStringLiteral("長穴"));
        f.ApplyHoleTypeFields();
        QVERIFY(f.Text1(SlotMap::LengthSlots).Visible());
        QCOMPARE(f.Text1(SlotMap::LengthSlots).Text(), QStringLiteral("12"));
    }

    void switchingOnlyWhenAFieldGetsFocus() {
        Program().File.SetCurrentFile(QStringLiteral("/media/usb/a.csv"));
        Form1 &f = TheForm1();
        Activate(f);
        QVERIFY(f.Combo2(3).Visible() && !f.Text1(SlotMap::DiameterSlots + 3).Visible());
        // The operator picks "大穴" from the list of Combo1(3): nothing switches yet.
        f.Combo1(3).setFocus();
        QTRY_VERIFY(f.Combo1(3).hasFocus());
        // Index 29 of the list is the large type, as the next check confirms. A list choice alone
        // switches no fields.
        f.Combo1(3).setCurrentIndex(29);
        QCOMPARE(f.Combo1(3).Text(), QStringLiteral("大穴"));
        QVERIFY(f.Combo2(3).Visible() && !f.Text1(SlotMap::DiameterSlots + 3).Visible());
        // A button taking the focus does not switch either.
        f.Command1(0).setFocus();
        QTRY_VERIFY(f.Command1(0).hasFocus());
        QVERIFY(f.Combo2(3).Visible());
        // Entering the X field of hole 1 does.
        f.Text1(SlotMap::XSlots).setFocus();
        QTRY_VERIFY(f.Text1(SlotMap::DiameterSlots + 3).Visible());
        QVERIFY(!f.Combo2(3).Visible());
    }

    void selectorFocusSwitches() {
        Program().File.SetCurrentFile(QStringLiteral("/media/usb/a.csv"));
        Form1 &f = TheForm1();
        Activate(f);
        f.Combo1(5).SetText(QStringLiteral("長穴"));
        QVERIFY(!f.Text1(SlotMap::LengthSlots + 5).Visible());
        // Focus entering a selector also switches, and it switches every row: focus on hole 1's
        // selector shows hole 6's length field.
        f.Combo1(0).setFocus();
        QTRY_VERIFY(f.Text1(SlotMap::LengthSlots + 5).Visible());
    }

    // Not a check: writes the screenshots that the developer looks at, when asked to.
    void screenshots() {
        const QByteArray dir = qgetenv("FORM1_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set FORM1_SCREENSHOT_DIR to write screenshots");
        Form1 &f = TheForm1();
        Activate(f);
        QVERIFY(f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/form1-start.png")));
        // Opening does not refill an active form, so it is hidden and activated again to show the
        // sample.
        QVERIFY(!OpenInto(SamplePath()));
        f.Hide();
        Activate(f);
        QVERIFY(f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/form1-filled.png")));
    }
};

// Creates the application and runs each private slot as a test between init and cleanup.
QTEST_MAIN(TestForm1Fill)

#include "tst_form1_fill.moc"
