// The editing screen's static make-up: representative controls,
// lists, tab walk, stacking and accessible names.
#include "data/SlotMap.h"
#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "store/ProgramStore.h"
#include "tests/ScreenTestSupport.h"
#include "toolkit/Fonts.h"
#include "toolkit/Program.h"

#include <QApplication>
#include <QtTest>

namespace {

// The name of the text box that shows slot, as Control() takes it.
QString Text1Name(int slot) {
    return QStringLiteral("Text1(%1)").arg(slot);
}

// A control of Form1 by its member name and index, "Text1(24)" or "Label2".
QWidget *Control(Form1 &f, const QString &name) {
    // Splits "Text1(24)" at the parenthesis: open is 5, base is "Text1", and mid(6) gives "24)"
    // which chopped(1) turns into 24. A name without parentheses gives index -1 and is only looked
    // up among the single controls.
    const qsizetype open = name.indexOf(QLatin1Char('('));
    const QString base = open < 0 ? name : name.left(open);
    const int i = open < 0 ? -1 : name.mid(open + 1).chopped(1).toInt();
    if (base == u"Text1")
        return &f.Text1(i);
    if (base == u"Combo1")
        return &f.Combo1(i);
    if (base == u"Combo2")
        return &f.Combo2(i);
    if (base == u"Command1")
        return &f.Command1(i);
    if (base == u"Label1")
        return &f.Label1(i);
    if (base == u"Frame1")
        return &f.Frame1(i);
    const std::map<QString, QWidget *> singles = {
        {QStringLiteral("Text2"), f.Text2},   {QStringLiteral("Text3"), f.Text3},
        {QStringLiteral("Text4"), f.Text4},   {QStringLiteral("Label2"), f.Label2},
        {QStringLiteral("Label3"), f.Label3}, {QStringLiteral("Picture1"), f.Picture1},
        {QStringLiteral("Image4"), f.Image4},
    };
    // at() throws for an unknown base name, so a misspelt row fails loudly instead of yielding a
    // null widget.
    return singles.at(base);
}

// Reads the shown text for the widget types tried in turn; frames, pictures and any other type
// give an empty string, which the rows expect for them.
QString Caption(QWidget *w) {
    if (auto *box = qobject_cast<tk::TextBox *>(w))
        return box->Text();
    if (auto *combo = qobject_cast<tk::ComboBox *>(w))
        return combo->Text();
    if (auto *button = qobject_cast<tk::Button *>(w))
        return button->Caption();
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    return {};
}

} // namespace

class TestForm1Layout : public QObject {
    Q_OBJECT
  private slots:
    // Keeps the application alive when a shown form is closed between test functions.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Every test function starts from fresh screens and quiet hooks and leaves them reset
    // afterwards, so shown state such as focus does not leak between rows.
    void init() { StartWithQuietHooks(); }
    void cleanup() { ResetScreensAndRecord(); }

    void window() {
        Form1 &f = TheForm1();
        QCOMPARE(f.windowTitle(), QStringLiteral("タッピングマシン設定ソフト"));
        QCOMPARE(f.size(), QSize(657, 648));
        QVERIFY(!f.windowIcon().isNull());
        QVERIFY(f.windowIcon().availableSizes().contains(QSize(32, 32)));
        QCOMPARE(f.Picture1->pixmap().size(), QSize(32, 32));
        QCOMPARE(f.Image4->pixmap().size(), QSize(246, 36));
        // These counts bound every index used below, e.g. Combo1(19) is the last of 20 combos.
        QCOMPARE(f.Text1.Count(), 164);
        QCOMPARE(f.Combo1.Count(), 20);
        QCOMPARE(f.Combo2.Count(), 20);
        QCOMPARE(f.Command1.Count(), 5);
        QCOMPARE(f.Label1.Count(), 8);
        QCOMPARE(f.Frame1.Count(), 6);
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");  // left, top, width, height
        // With an empty face the row's points value is not used, since the expected font then
        // comes from DefaultFormFont; bold is still compared against the row.
        QTest::addColumn<QString>("face"); // empty: the window's default font
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("visible");
        const QString gothic = tk::GothicFixed;
        // Hole rows are 360 twips apart: hole 1 at top 960, hole 2 at 1320, and hole 20 at 960 +
        // 19 × 360 = 7800.
        QTest::newRow("tool of hole 1 sits 15 twips left")
            << "Combo1(0)" << QRect(120, 960, 1800, 345) << gothic << 11.25 << false << "" << true;
        QTest::newRow("tool of hole 2")
            << "Combo1(1)" << QRect(135, 1320, 1800, 345) << gothic << 11.25 << false << "" << true;
        QTest::newRow("tool of hole 20")
            << "Combo1(19)" << QRect(135, 7800, 1800, 345) << gothic << 11.25 << false << "" << true;
        // Text box indices are a column's SlotMap base plus the hole number minus one, so YSlots +
        // 19 is hole 20's Y box.
        QTest::newRow("X of hole 1") << Text1Name(SlotMap::XSlots) << QRect(2040, 960, 1125, 345) << gothic
                                     << 11.25 << false << "" << true;
        QTest::newRow("Y of hole 20") << Text1Name(SlotMap::YSlots + 19) << QRect(3240, 7800, 1000, 345)
                                      << gothic << 11.25 << false << "" << true;
        QTest::newRow("angle of hole 20")
            << Text1Name(SlotMap::AngleSlots + 19) << QRect(7560, 7800, 1000, 345) << gothic << 11.25 << false
            << "" << true;
        QTest::newRow("chamfer of hole 20")
            << "Combo2(19)" << QRect(8640, 7800, 1095, 345) << gothic << 11.25 << false << "" << true;
        QTest::newRow("title") << Text1Name(SlotMap::TitleSlot) << QRect(600, 0, 6975, 375) << gothic << 14.25
                               << true << "" << true;
        // Hidden rows may sit at a negative left, outside the window; they are still children of
        // the form and must be hidden.
        QTest::newRow("hidden header left of the window")
            << Text1Name(SlotMap::HeaderSlots) << QRect(-1080, 1320, 1335, 270) << "" << 9.0 << false << ""
            << false;
        QTest::newRow("hidden header 3") << Text1Name(SlotMap::HeaderSlots + 3)
                                         << QRect(-1920, 360, 1815, 270) << "" << 9.0 << false << "" << false;
        QTest::newRow("hidden tool code of hole 1")
            << Text1Name(SlotMap::ToolSlots) << QRect(9600, 960, 1000, 270) << gothic << 9.0 << false << ""
            << false;
        QTest::newRow("hidden chamfer code of hole 20")
            << Text1Name(SlotMap::ChamferSlots + 19) << QRect(10200, 7800, 1000, 270) << "" << 9.0 << false
            << "" << false;
        QTest::newRow("tool header") << "Label1(0)" << QRect(720, 600, 615, 255) << gothic << 9.0 << false
                                     << "工　具" << true;
        QTest::newRow("diameter header")
            << "Label1(5)" << QRect(6720, 600, 735, 255) << gothic << 9.0 << false << "径Φ" << true;
        QTest::newRow("chamfer header")
            << "Label1(7)" << QRect(8880, 600, 735, 255) << gothic << 9.0 << false << "面取り" << true;
        QTest::newRow("X frame") << "Frame1(0)" << QRect(2000, 840, 1215, 7350) << "" << 9.0 << false << ""
                                 << true;
        QTest::newRow("angle frame") << "Frame1(5)" << QRect(7500, 840, 1100, 7350) << "" << 9.0 << false
                                     << "" << true;
        QTest::newRow("file selection") << "Command1(0)" << QRect(7800, 0, 2055, 400) << gothic << 11.25
                                        << false << "① ファイル選択" << true;
        QTest::newRow("update") << "Command1(1)" << QRect(7680, 8280, 2055, 495) << gothic << 11.25 << false
                                << "② 更　新" << true;
        QTest::newRow("save") << "Command1(2)" << QRect(7680, 9000, 2055, 495) << gothic << 11.25 << false
                              << "③ ファイル保存" << true;
        QTest::newRow("exit") << "Command1(3)" << QRect(120, 9000, 1815, 495) << gothic << 11.25 << false
                              << "終　　了" << true;
        QTest::newRow("bulk set") << "Command1(4)" << QRect(2040, 8800, 1935, 285) << gothic << 8.25 << false
                                  << "材料高さ一括セット" << true;
        QTest::newRow("file label") << "Label2" << QRect(1440, 8200, 1815, 255) << gothic << 11.25 << false
                                    << "編集中ファイル" << true;
        QTest::newRow("path") << "Text2" << QRect(2160, 8450, 5415, 285) << tk::UiGothic << 9.0 << false << ""
                              << true;
        QTest::newRow("file name") << "Text3" << QRect(5160, 8750, 2415, 270) << "" << 9.0 << false << ""
                                   << true;
        QTest::newRow("bulk height") << "Text4" << QRect(2040, 9120, 1095, 270) << "" << 9.0 << false << "65"
                                     << true;
        QTest::newRow("mm") << "Label3" << QRect(3240, 9240, 375, 255) << tk::GothicProportional << 9.75
                            << false << "mm" << true;
        QTest::newRow("help icon") << "Picture1" << QRect(240, 8280, 495, 495) << "" << 9.0 << false << ""
                                   << true;
        QTest::newRow("logo") << "Image4" << QRect(3720, 9120, 3690, 540) << "" << 9.0 << false << "" << true;
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        QFETCH(QString, face);
        QFETCH(double, points);
        QFETCH(bool, bold);
        QFETCH(QString, caption);
        QFETCH(bool, visible);
        QWidget *w = Control(TheForm1(), name);
        QCOMPARE(w->parentWidget(), &TheForm1());
        // Rows hold positions in twips, so the expected pixel geometry goes through the same Twips
        // conversion the form uses.
        QCOMPARE(w->geometry(), (tk::Twips{twips.x(), twips.y(), twips.width(), twips.height()}.ToPixels()));
        const QFont expected = face.isEmpty() ? tk::DefaultFormFont() : tk::FormFont({face, points, bold});
        QCOMPARE(w->font().family(), expected.family());
        QCOMPARE(w->font().pointSizeF(), expected.pointSizeF());
        QCOMPARE(w->font().bold(), bold);
        QCOMPARE(Caption(w), caption);
        // isHidden is used rather than isVisible because the form is never shown here, so
        // isVisible would be false for every control.
        QCOMPARE(!w->isHidden(), visible);
        QVERIFY(w->isEnabled());
    }

    // Number fields align right and the title left; the two file labels paint their own background
    // while the column header labels do not.
    void alignment() {
        Form1 &f = TheForm1();
        QVERIFY(f.Text1(SlotMap::XSlots).alignment() & Qt::AlignRight);
        QVERIFY(f.Text1(SlotMap::AngleSlots + 19).alignment() & Qt::AlignRight);
        QVERIFY(f.Text4->alignment() & Qt::AlignRight);
        QVERIFY(f.Text1(SlotMap::TitleSlot).alignment() & Qt::AlignLeft);
        QVERIFY(f.Label2->autoFillBackground());
        QVERIFY(f.Label3->autoFillBackground());
        QVERIFY(!f.Label1(0).autoFillBackground());
    }

    void lists() {
        Form1 &f = TheForm1();
        // Only the first and last holes are sampled; each tool list has 30 entries, can be typed
        // into and starts with nothing chosen.
        for (int k : {0, 19}) {
            tk::ComboBox &tool = f.Combo1(k);
            QCOMPARE(tool.count(), 30);
            QVERIFY(tool.isEditable());
            QCOMPARE(tool.itemText(0), QStringLiteral("M3(SUS)"));
            QCOMPARE(tool.itemText(11), QStringLiteral("Φ8.5(SUS)"));
            QCOMPARE(tool.itemText(12), QStringLiteral("Φ7.0(SUS)"));
            QCOMPARE(tool.itemText(14), QStringLiteral("M3(SS)"));
            QCOMPARE(tool.itemText(28), QStringLiteral("長穴"));
            QCOMPARE(tool.itemText(29), QStringLiteral("大穴"));
            QCOMPARE(tool.currentIndex(), -1);
            QCOMPARE(f.Combo2(k).count(), 2);
            QCOMPARE(f.Combo2(k).itemText(0), QStringLiteral("ON"));
            QCOMPARE(f.Combo2(k).itemText(1), QStringLiteral("OFF"));
            QCOMPARE(f.Combo2(k).currentIndex(), -1);
        }
    }

    void tabWalkFromFileSelection() {
        // Setting a current file puts the form in the state where the hole table is shown, which
        // the tab walk needs.
        Program().File.SetCurrentFile(QStringLiteral("/media/usb/a.csv")); // file state: the table is shown
        Form1 &f = TheForm1();
        f.Show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // Visibility arrives through the event loop after showing, so it is polled before focus is
        // placed.
        QTRY_VERIFY(f.Text1(SlotMap::XSlots).Visible());
        f.Command1(0).setFocus();
        QCOMPARE(QApplication::focusWidget(), &f.Command1(0));
        // From the file-selection button Tab goes to the title, then down the X column from the
        // last hole to the first, then to the first two Y boxes.
        QList<QWidget *> expected{&f.Text1(SlotMap::TitleSlot)};
        for (int i = SlotMap::XSlots + SlotMap::HoleCount - 1; i >= SlotMap::XSlots; --i)
            expected << &f.Text1(i);
        expected << &f.Text1(SlotMap::YSlots) << &f.Text1(SlotMap::YSlots + 1);
        for (QWidget *next : expected) {
            // Each Tab is sent to whatever widget currently has focus, so one wrong stop shifts
            // every later comparison.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void stacking() {
        Form1 &f = TheForm1();
        // Sibling widgets are listed in children() from back to front, so a lower index means
        // drawn underneath.
        const QObjectList order = f.children(); // back to front
        // A widget that is not a direct child gets index -1 and so counts as lowest.
        const auto below = [&order](QObject *a, QObject *b) { return order.indexOf(a) < order.indexOf(b); };
        // Header label c lies under frame c - 1, and the logo lies under the first frame.
        for (int c = 1; c <= 6; ++c)
            QVERIFY2(below(&f.Label1(c), &f.Frame1(c - 1)), "header label above its frame");
        QVERIFY(below(f.Image4, &f.Frame1(0)));
        for (int c = 0; c < 6; ++c) {
            // The six columns use consecutive blocks of HoleCount slots from XSlots, so this is
            // column c's first hole and first + HoleCount - 1 its last; each frame must lie under
            // both.
            const int first = SlotMap::XSlots + SlotMap::HoleCount * c;
            QVERIFY(below(&f.Frame1(c), &f.Text1(first)));
            QVERIFY(below(&f.Frame1(c), &f.Text1(first + SlotMap::HoleCount - 1)));
        }
        QVERIFY(below(&f.Frame1(5), &f.Combo1(0)));
        QVERIFY(below(&f.Frame1(5), &f.Combo2(19)));
    }

    // Table fields are named by hole number plus column header; buttons use their caption with the
    // layout spaces removed, and the help icon has its own name.
    void accessibleNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("X of hole 1") << Text1Name(SlotMap::XSlots) << "穴1 Ｘ軸";
        QTest::newRow("tool of hole 20") << "Combo1(19)"
                                         << "穴20 工具";
        QTest::newRow("chamfer of hole 3") << "Combo2(2)"
                                           << "穴3 面取り";
        QTest::newRow("diameter of hole 20") << Text1Name(SlotMap::DiameterSlots + 19) << "穴20 径Φ";
        QTest::newRow("title") << Text1Name(SlotMap::TitleSlot) << "タイトル";
        QTest::newRow("button by its caption without layout spaces") << "Command1(1)"
                                                                     << "② 更新";
        QTest::newRow("help icon") << "Picture1"
                                   << "ヘルプ";
    }
    void accessibleNames() {
        QFETCH(QString, name);
        QFETCH(QString, accessible);
        QCOMPARE(Control(TheForm1(), name)->accessibleName(), accessible);
    }

    void everyFocusableControlIsNamed() {
        // Every direct child that can take focus must carry an accessible name; a failure reports
        // the widget's class.
        for (QWidget *w : TheForm1().findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (w->focusPolicy() != Qt::NoFocus)
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->metaObject()->className()));
        }
    }

    // Number fields ask input methods for formatted digits, while the free-text title does not.
    void numberFieldsAskForDigits() {
        Form1 &f = TheForm1();
        for (int i :
             {SlotMap::XSlots, SlotMap::YSlots + 19, SlotMap::DiameterSlots + 19, SlotMap::AngleSlots + 19})
            QVERIFY(f.Text1(i).inputMethodHints() & Qt::ImhFormattedNumbersOnly);
        QVERIFY(f.Text4->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
        QVERIFY(!(f.Text1(SlotMap::TitleSlot).inputMethodHints() & Qt::ImhFormattedNumbersOnly));
    }
};

QTEST_MAIN(TestForm1Layout)

#include "tst_form1_layout.moc"
