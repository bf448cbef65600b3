// Filling the editing screen on activation and the
// hole-type field switching, through real window activation and focus.
#include "app/ProgramStore.h"
#include "data/OperationDataFile.h"
#include "screens/Forms.h"
#include "screens/edit/Form1.h"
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
    if (slot >= 4 && slot < 24)
        return f.Combo1(slot - 4).Text();
    if (slot >= 144)
        return f.Combo2(slot - 144).Text();
    return f.Text1(slot).Text();
}

void SetShown(Form1 &f, int slot, const QString &text) {
    if (slot >= 4 && slot < 24)
        f.Combo1(slot - 4).SetText(text);
    else if (slot >= 144)
        f.Combo2(slot - 144).SetText(text);
    else
        f.Text1(slot).SetText(text);
}

// Shows the form and waits until its activation has filled it.
void Activate(Form1 &f) {
    f.Show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QTRY_COMPARE(tk::Form::LastActive(), &f);
}

QString SamplePath() {
    return QStringLiteral(TM_EXAMPLES_DIR "/sample.csv");
}

} // namespace

class TestForm1Fill : public QObject {
    Q_OBJECT
  private slots:
    void init() { StartWithQuietHooks(); }
    void cleanup() { ResetScreensAndRecord(); }

    void slotText_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("before"); // what the control shows before the activation
        QTest::addColumn<QString>("shown");
        QTest::newRow("elongated tool") << 4 << "51"
                                        << ""
                                        << "長穴";
        QTest::newRow("large tool") << 23 << "52"
                                    << ""
                                    << "大穴";
        QTest::newRow("tool 0") << 4 << "0"
                                << "M3(SUS)"
                                << "";
        QTest::newRow("tool without label") << 5 << "4"
                                            << "M3(SUS)"
                                            << "";
        QTest::newRow("empty tool") << 5 << ""
                                    << "M3(SUS)"
                                    << "";
        // Slot text that does not convert is shown as stored, so the operator sees it.
        QTest::newRow("tool not integer text") << 6 << "abc"
                                               << "M3(SUS)"
                                               << "abc";
        QTest::newRow("tool beyond 16 bits") << 6 << "70000"
                                             << "M3(SUS)"
                                             << "70000";
        QTest::newRow("tool with blanks") << 7 << " 1 "
                                          << ""
                                          << "M3(SUS)";
        QTest::newRow("chamfer 1") << 144 << "1"
                                   << "OFF"
                                   << "ON";
        QTest::newRow("chamfer 0") << 163 << "0"
                                   << "ON"
                                   << "OFF";
        QTest::newRow("empty chamfer") << 150 << ""
                                       << "ON"
                                       << "OFF";
        QTest::newRow("chamfer 2 keeps the switch") << 150 << "2"
                                                    << "ON"
                                                    << "ON";
        QTest::newRow("chamfer not integer text") << 150 << "1.0"
                                                  << "ON"
                                                  << "1.0";
        QTest::newRow("X 12500") << 24 << "12500"
                                 << ""
                                 << "12.5";
        QTest::newRow("Y 500") << 44 << "500"
                               << ""
                               << "0.5";
        QTest::newRow("height 1") << 64 << "1"
                                  << ""
                                  << "0.001";
        QTest::newRow("length -2000") << 84 << "-2000"
                                      << ""
                                      << "-2";
        QTest::newRow("diameter 3000000") << 123 << "3000000"
                                          << ""
                                          << "3000";
        QTest::newRow("height 65000") << 83 << "65000"
                                      << ""
                                      << "65";
        QTest::newRow("tiny quotient") << 25 << "0.01"
                                       << ""
                                       << "0.00001";
        QTest::newRow("huge quotient") << 25 << "1000000000000000000"
                                       << ""
                                       << "1000000000000000";
        QTest::newRow("full-width digits") << 25 << "１２５００"
                                           << ""
                                           << "12.5";
        QTest::newRow("blanks around a number") << 26 << " 1500 "
                                                << ""
                                                << "1.5";
        QTest::newRow("empty number slot empties the field") << 27 << ""
                                                             << "5"
                                                             << "";
        QTest::newRow("number slot not a number shown as stored") << 28 << "12,5"
                                                                  << ""
                                                                  << "12,5";
        QTest::newRow("angle not divided") << 124 << "12500"
                                           << ""
                                           << "12500";
        QTest::newRow("empty angle") << 124 << ""
                                     << "90"
                                     << "";
        QTest::newRow("title") << 2 << "制御盤取付板（左）"
                               << "x"
                               << "制御盤取付板（左）";
        QTest::newRow("header slot") << 0 << "1024"
                                     << ""
                                     << "1024";
    }
    void slotText() {
        QFETCH(int, slot);
        QFETCH(QString, stored);
        QFETCH(QString, before);
        QFETCH(QString, shown);
        Program().Data.DataFilePath = QStringLiteral("/media/usb/a.csv");
        Program().Data.SlotValues[slot] = stored;
        Form1 &f = TheForm1();
        SetShown(f, slot, before);
        Activate(f);
        QCOMPARE(Shown(f, slot), shown);
    }

    void codesAndFlagsKept() {
        OperationData &d = Program().Data;
        d.SlotValues[4 + 2] = QStringLiteral("4");
        d.SlotValues[144 + 2] = QStringLiteral("2");
        d.SlotValues[4 + 3] = QStringLiteral("abc");
        Activate(TheForm1());
        QCOMPARE(d.HoleCodes[2], 4);
        QCOMPARE(d.HoleFlags[2], 2);
        QCOMPARE(d.HoleCodes[3], 0);
    }

    void noFileState() {
        Form1 &f = TheForm1();
        Activate(f);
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
        for (int i = 24; i < 144; ++i)
            QVERIFY(!f.Text1(i).Visible());
        QVERIFY(!f.Text1(2).Visible());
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
        OperationData &d = Program().Data;
        QVERIFY(!ReadOperationDataFile(d, path));
        d.DataFilePath = path;
        d.DataFileName = QFileInfo(path).fileName();
        Form1 &f = TheForm1();
        Activate(f);
        for (int n : {1, 2, 4})
            QVERIFY(f.Command1(n).Enabled());
        QCOMPARE(f.Text2->Text(), path);
        QCOMPARE(f.Text3->Text(), QStringLiteral("sample.csv"));
        QCOMPARE(f.Text1(2).Text(), QStringLiteral("制御盤取付板（左）"));
        QVERIFY(f.Text1(2).Visible());
        QCOMPARE(f.Combo1(0).Text(), QStringLiteral("M5(SUS)"));
        QCOMPARE(f.Text1(24).Text(), QStringLiteral("15"));
        // Hole 13 is elongated, hole 15 large, hole 1 a thread.
        QCOMPARE(f.Combo1(12).Text(), QStringLiteral("長穴"));
        QVERIFY(f.Text1(84 + 12).Visible() && f.Text1(104 + 12).Visible() && f.Text1(124 + 12).Visible());
        QVERIFY(!f.Combo2(12).Visible());
        QCOMPARE(f.Combo1(14).Text(), QStringLiteral("大穴"));
        QCOMPARE(f.Text1(104 + 14).Text(), QStringLiteral("32"));
        QVERIFY(f.Text1(104 + 14).Visible() && !f.Text1(84 + 14).Visible() && !f.Combo2(14).Visible());
        QVERIFY(f.Combo2(0).Visible() && !f.Text1(104).Visible());
        QCOMPARE(f.Combo2(0).Text(), QStringLiteral("ON"));
        QCOMPARE(f.Combo2(6).Text(), QStringLiteral("OFF"));
    }

    void reactivationRefillsFromRecord() {
        OperationData &d = Program().Data;
        d.DataFilePath = QStringLiteral("/media/usb/a.csv");
        d.SlotValues[24] = QStringLiteral("15000");
        Form1 &f = TheForm1();
        Activate(f);
        f.Text1(24).SetText(QStringLiteral("99"));
        f.Combo1(0).SetText(QStringLiteral("大穴"));
        tk::Form other(QStringLiteral("other"), 3000, 1500);
        other.Show();
        QTRY_COMPARE(tk::Form::LastActive(), &other);
        QCOMPARE(f.Text1(24).Text(), QStringLiteral("99")); // not refilled while inactive
        Activate(f);
        QCOMPARE(f.Text1(24).Text(), QStringLiteral("15"));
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
        f.ApplyHoleTypeFields();
        QCOMPARE(f.Text1(84 + k).Visible(), length);
        QCOMPARE(f.Text1(104 + k).Visible(), diameter);
        QCOMPARE(f.Text1(124 + k).Visible(), angle);
        QCOMPARE(f.Combo2(k).Visible(), chamfer);
        // The other fields of the row are never touched.
        QVERIFY(f.Combo1(k).Visible() && f.Text1(24 + k).Visible() && f.Text1(44 + k).Visible() &&
                f.Text1(64 + k).Visible());
    }

    void hiddenFieldKeepsItsText() {
        Form1 &f = TheForm1();
        f.Combo1(0).SetText(QStringLiteral("長穴"));
        f.ApplyHoleTypeFields();
        f.Text1(84).SetText(QStringLiteral("12"));
        f.Combo1(0).SetText(QStringLiteral("M3(SUS)"));
        f.ApplyHoleTypeFields();
        QVERIFY(!f.Text1(84).Visible());
        QCOMPARE(f.Text1(84).Text(), QStringLiteral("12"));
        f.Combo1(0).SetText(QStringLiteral("長穴"));
        f.ApplyHoleTypeFields();
        QVERIFY(f.Text1(84).Visible());
        QCOMPARE(f.Text1(84).Text(), QStringLiteral("12"));
    }

    void switchingOnlyWhenAFieldGetsFocus() {
        Program().Data.DataFilePath = QStringLiteral("/media/usb/a.csv");
        Form1 &f = TheForm1();
        Activate(f);
        QVERIFY(f.Combo2(3).Visible() && !f.Text1(107).Visible());
        // The operator picks "大穴" from the list of Combo1(3): nothing switches yet.
        f.Combo1(3).setFocus();
        QTRY_VERIFY(f.Combo1(3).hasFocus());
        f.Combo1(3).setCurrentIndex(29);
        QCOMPARE(f.Combo1(3).Text(), QStringLiteral("大穴"));
        QVERIFY(f.Combo2(3).Visible() && !f.Text1(107).Visible());
        // A button taking the focus does not switch either.
        f.Command1(0).setFocus();
        QTRY_VERIFY(f.Command1(0).hasFocus());
        QVERIFY(f.Combo2(3).Visible());
        // Entering the X field of hole 1 does.
        f.Text1(24).setFocus();
        QTRY_VERIFY(f.Text1(107).Visible());
        QVERIFY(!f.Combo2(3).Visible());
    }

    void selectorFocusSwitches() {
        Program().Data.DataFilePath = QStringLiteral("/media/usb/a.csv");
        Form1 &f = TheForm1();
        Activate(f);
        f.Combo1(5).SetText(QStringLiteral("長穴"));
        QVERIFY(!f.Text1(89).Visible());
        f.Combo1(0).setFocus();
        QTRY_VERIFY(f.Text1(89).Visible());
    }

    // Not a check: writes the screenshots that the developer looks at, when asked to.
    void screenshots() {
        const QByteArray dir = qgetenv("FORM1_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set FORM1_SCREENSHOT_DIR to write screenshots");
        Form1 &f = TheForm1();
        Activate(f);
        QVERIFY(f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/form1-start.png")));
        OperationData &d = Program().Data;
        QVERIFY(!ReadOperationDataFile(d, SamplePath()));
        d.DataFilePath = SamplePath();
        d.DataFileName = QFileInfo(SamplePath()).fileName();
        f.Hide();
        Activate(f);
        QVERIFY(f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/form1-filled.png")));
    }
};

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestForm1Fill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form1_fill.moc"
