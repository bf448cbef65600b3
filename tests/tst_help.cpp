/*
 * Tests the help screen: its two step guides, its drawing that swaps on click, stacking, tab
 * order, and what survives leaving and coming back. Command2 buttons 0 and 1 page the left guide
 * forward and back, and 3 and 2 page the right guide; the steps live in Program().PcGuideStep and
 * MachineGuideStep rather than in the form. Each test starts with ResetProgram and DestroyForms,
 * so TheForm3 builds a fresh screen. OpenHelp zeroes both steps before showing, which mirrors what
 * the help icon does.
 */
#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "screens/help/Form3.h"
#include "store/ProgramStore.h"
#include "toolkit/Program.h"

#include <QApplication>
#include <QtTest>

namespace {

// The right guide's caption right after construction, before any opening replaces it with the step
// 0 caption.
const QString Layout5Caption = QStringLiteral("機 械 操 作");

// Works for any control array with Count() and an index call; an opened guide is expected to yield
// exactly one index, while a freshly built screen yields all of them.
template <class Array> QList<int> VisibleIndices(const Array &controls) {
    QList<int> shown;
    for (int i = 0; i < controls.Count(); ++i) {
        if (controls(i).Visible())
            shown << i;
    }
    return shown;
}

// Opens the help screen the way the help icon does and waits for its activation.
bool OpenHelp() {
    // Zeroing both counters makes the first picture and caption show no matter what an earlier
    // test paged to.
    Program().PcGuideStep = 0;
    Program().MachineGuideStep = 0;
    Form3 &help = TheForm3();
    help.Show();
    // qWaitFor keeps the event loop running until the help form reports itself last active, and
    // returns false on timeout so callers can QVERIFY it.
    return QTest::qWaitFor([&] { return tk::Form::LastActive() == &help; });
}

// Each click goes to one paging button; index follows the guide mapping in the overview, so
// Press(help, 3, 2) moves the right guide two steps forward.
void Press(Form3 &help, int index, int times = 1) {
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(&help.Command2(index), Qt::LeftButton);
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        // Empty end hook and message sink keep program end and message boxes from stopping or
        // blocking the run.
        tk::SetEndHook([] {});
        tk::SetMessageSink([](const QString &) {});
    }
    void init() {
        tk::ResetProgramEnd();
        // Destroying the forms here, and again in cleanup, means no test sees steps, pictures or
        // focus left by another.
        ResetProgram();
        DestroyForms();
    }
    void cleanup() {
        DestroyForms();
        tk::ResetProgramEnd();
    }

    // Runs without showing the form: until the first opening, every one of the 12 step pictures is
    // visible, and Image2 sits hidden exactly over Image1.
    void createdWithPlainDrawingAndAllPictures() {
        Form3 &help = TheForm3();
        QVERIFY(help.Image1->Visible());
        QVERIFY(!help.Image2->Visible());
        QCOMPARE(help.Image2->geometry(), help.Image1->geometry());
        QCOMPARE(VisibleIndices(help.Image3).size(), 12);
        QCOMPARE(help.Label5->Caption(), Layout5Caption);
    }

    void firstOpeningShowsStepZero() {
        QVERIFY(OpenHelp());
        Form3 &help = TheForm3();
        QCOMPARE(VisibleIndices(help.Image3), QList<int>{0});
        QCOMPARE(VisibleIndices(help.Image5), QList<int>{0});
        QCOMPARE(help.Label3->Caption(), QStringLiteral("手　順"));
        QCOMPARE(help.Label5->Caption(), QStringLiteral("タッピングマシン"));
        QVERIFY(help.Image1->Visible());
        QVERIFY(!help.Image2->Visible());
        // The example entry starts with a fixed sample value; the activation test relies on it
        // coming back.
        QCOMPARE(help.Text1->Text(), QStringLiteral("111.111"));
    }

    // Each guide's caption and picture at each step, reached with "▲".
    void stepCaptionAndPicture_data() {
        // forward is the ▲ button of the guide under test (0 for the PC guide, 3 for the machine
        // guide) and presses equals the expected step, so the 12 and 8 captions cover steps 0 to
        // 11 and 0 to 7.
        QTest::addColumn<int>("forward");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("caption");
        const QStringList pc = {
            QStringLiteral("手　順"),
            QStringLiteral("①『ファイル選択』"),
            QStringLiteral("② 選択画面表示"),
            QStringLiteral("③ USBメモリ選択"),
            QStringLiteral("④ \\File\\フォルダ内ファイル選択"),
            QStringLiteral("⑤ 確認メッセージ表示"),
            QStringLiteral("⑥ 『ＯＫ』"),
            QStringLiteral("⑦ 編集画面"),
            QStringLiteral("⑧ 運転データを編集"),
            QStringLiteral("⑨ 編集後、更新"),
            QStringLiteral("⑩ ファイル保存"),
            QStringLiteral("⑪ 終　了"),
        };
        const QStringList machine = {
            QStringLiteral("タッピングマシン"),     QStringLiteral("①『ＵＳＢ運転』選択"),
            QStringLiteral("② 運転データ選択画面"), QStringLiteral("③ 運転データ選択"),
            QStringLiteral("④ 『確定』選択"),       QStringLiteral("⑤ 『計算開始』選択"),
            QStringLiteral("⑥ 運転画面表示"),       QStringLiteral("⑦ 運転開始"),
        };
        for (int step = 0; step < pc.size(); ++step)
            QTest::addRow("PC step %d", step) << 0 << step << pc[step];
        for (int step = 0; step < machine.size(); ++step)
            QTest::addRow("machine step %d", step) << 3 << step << machine[step];
    }
    // Pressing ▲ n times from step 0 must land on step n, with its caption and only picture n
    // shown; the other guide is left at step 0.
    void stepCaptionAndPicture() {
        QFETCH(int, forward);
        QFETCH(int, presses);
        QFETCH(QString, caption);
        QVERIFY(OpenHelp());
        Form3 &help = TheForm3();
        Press(help, forward, presses);
        if (forward == 0) {
            QCOMPARE(Program().PcGuideStep, presses);
            QCOMPARE(help.Label3->Caption(), caption);
            QCOMPARE(VisibleIndices(help.Image3), QList<int>{presses});
        } else {
            QCOMPARE(Program().MachineGuideStep, presses);
            QCOMPARE(help.Label5->Caption(), caption);
            QCOMPARE(VisibleIndices(help.Image5), QList<int>{presses});
        }
    }

    // Presses (button indices) against both guides' steps and pictures.
    void paging_data() {
        QTest::addColumn<QList<int>>("presses");
        QTest::addColumn<int>("pcStep");
        QTest::addColumn<int>("machineStep");
        // Builds n copies of one button index, so times(0, 12) is twelve presses of the left ▲.
        const auto times = [](int index, int n) { return QList<int>(n, index); };
        // Twelve presses from step 0 would reach 12, but the left guide stops at 11, its last
        // step.
        QTest::newRow("left ▲ at the last step stays") << times(0, 12) << 11 << 0;
        QTest::newRow("left ▼ at step 0 stays") << QList<int>{1} << 0 << 0;
        QTest::newRow("left ▼ goes back") << QList<int>{0, 0, 0, 1} << 2 << 0;
        // Eleven presses reach step 11, one ▼ returns to 10, so going back works from the very
        // end.
        QTest::newRow("left ▼ from the end") << times(0, 11) + QList<int>{1} << 10 << 0;
        QTest::newRow("right ▲ (index 3) at the last step stays") << times(3, 8) << 0 << 7;
        QTest::newRow("right ▼ (index 2) at step 0 stays") << QList<int>{2} << 0 << 0;
        QTest::newRow("right ▼ (index 2) goes back") << QList<int>{3, 3, 3, 2} << 0 << 2;
        // Traced: 3,3 puts the right guide at 2, four 0 presses put the left at 4, and the final 1
        // brings it back to 3 while the right stays at 2.
        QTest::newRow("left pair leaves the right guide") << QList<int>{3, 3, 0, 0, 0, 0, 1} << 3 << 2;
        // Traced: five 0 presses give left step 5, 3,3 give right step 2, and 2 brings the right
        // back to 1.
        QTest::newRow("right pair leaves the left guide") << QList<int>{0, 0, 0, 0, 0, 3, 3, 2} << 5 << 1;
    }
    void paging() {
        QFETCH(QList<int>, presses);
        QFETCH(int, pcStep);
        QFETCH(int, machineStep);
        QVERIFY(OpenHelp());
        Form3 &help = TheForm3();
        for (int index : presses)
            Press(help, index);
        QCOMPARE(Program().PcGuideStep, pcStep);
        QCOMPARE(Program().MachineGuideStep, machineStep);
        QCOMPARE(VisibleIndices(help.Image3), QList<int>{pcStep});
        QCOMPARE(VisibleIndices(help.Image5), QList<int>{machineStep});
        // Paging either guide never hides the plain drawing.
        QVERIFY(help.Image1->Visible());
    }

    void drawingSwitchesOnClick() {
        QVERIFY(OpenHelp());
        Form3 &help = TheForm3();
        // The click point lies inside the drawing; a click on Image1 swaps it for Image2, and
        // paging afterwards leaves the swap in place until Image2 is clicked.
        QTest::mouseClick(help.Image1, Qt::LeftButton, {}, QPoint(600, 150));
        QVERIFY(!help.Image1->Visible());
        QVERIFY(help.Image2->Visible());
        Press(help, 0);
        Press(help, 3);
        QVERIFY(help.Image2->Visible());
        QTest::mouseClick(help.Image2, Qt::LeftButton, {}, QPoint(600, 150));
        QVERIFY(help.Image1->Visible());
        QVERIFY(!help.Image2->Visible());
    }

    // Labels, the logo and the step pictures take clicks without acting on them.
    void clicksBesideTheDrawingDoNothing_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("note over the drawing") << QStringLiteral("Label1");
        QTest::newRow("Y range label over the drawing") << QStringLiteral("Label2(3)");
        QTest::newRow("logo over the drawing") << QStringLiteral("Image4");
        QTest::newRow("step picture") << QStringLiteral("Image3(0)");
    }
    void clicksBesideTheDrawingDoNothing() {
        QFETCH(QString, control);
        QVERIFY(OpenHelp());
        Form3 &help = TheForm3();
        // Maps the row's name to its widget; any name not matched falls through to the first step
        // picture.
        QWidget *target = control == QLatin1String("Label1")      ? static_cast<QWidget *>(help.Label1)
                          : control == QLatin1String("Label2(3)") ? &help.Label2(3)
                          : control == QLatin1String("Image4")    ? static_cast<QWidget *>(help.Image4)
                                                                  : &help.Image3(0);
        // Clicking near the top-left corner hits the widget itself, and the drawing, the step and
        // the pictures must all stay as opened.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(help.Image1->Visible());
        QVERIFY(!help.Image2->Visible());
        QCOMPARE(Program().PcGuideStep, 0);
        QCOMPARE(VisibleIndices(help.Image3), QList<int>{0});
    }

    // What lies on top where controls overlap: the labels and the logo above
    // the drawing, the step caption above its pictures.
    void stacking_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("topmost");
        QTest::newRow("note over the drawing") << QPoint(165, 45) << QStringLiteral("Label1");
        QTest::newRow("logo over the drawing") << QPoint(260, 30) << QStringLiteral("Image4");
        QTest::newRow("Y label over the drawing") << QPoint(104, 205) << QStringLiteral("Label2(3)");
        QTest::newRow("step caption over the pictures") << QPoint(150, 420) << QStringLiteral("Label3");
    }
    void stacking() {
        QFETCH(QPoint, point);
        QFETCH(QString, topmost);
        QVERIFY(OpenHelp());
        Form3 &help = TheForm3();
        const QHash<QString, QWidget *> names = {{QStringLiteral("Label1"), help.Label1},
                                                 {QStringLiteral("Image4"), help.Image4},
                                                 {QStringLiteral("Label2(3)"), &help.Label2(3)},
                                                 {QStringLiteral("Label3"), help.Label3}};
        // childAt returns the topmost widget under the point in the form's coordinates, so the row
        // only passes if the named control lies above the drawing or the pictures there.
        QCOMPARE(help.childAt(point), names.value(topmost));
    }

    // Every picture's widget must equal its pixmap's size, so nothing is scaled; the form is never
    // shown here.
    void stepPicturesAtNaturalSize() {
        Form3 &help = TheForm3();
        for (tk::Image *picture : help.Image3) {
            QVERIFY(!picture->pixmap().isNull());
            QCOMPARE(picture->size(), picture->pixmap().size());
        }
        for (tk::Image *picture : help.Image5) {
            QVERIFY(!picture->pixmap().isNull());
            QCOMPARE(picture->size(), picture->pixmap().size());
        }
        QCOMPARE(help.Image1->size(), help.Image1->pixmap().size());
        QCOMPARE(help.Image2->size(), help.Image2->pixmap().size());
        QCOMPARE(help.Image4->size(), help.Image4->pixmap().size());
    }

    void tabWalksButtonsAndExampleBox() {
        QVERIFY(OpenHelp());
        Form3 &help = TheForm3();
        QVERIFY(QTest::qWaitForWindowActive(&help));
        // After activation the back button has focus; QTRY waits because focus arrives through the
        // event loop.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(help.Command1));
        // Tab visits the four paging buttons in index order, then the example box, and wraps back
        // to the back button.
        const QList<QWidget *> expected = {&help.Command2(0), &help.Command2(1), &help.Command2(2),
                                           &help.Command2(3), help.Text1,        help.Command1};
        for (QWidget *next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // Coming back to the open help screen: pictures follow the kept steps,
    // the drawing and the example entry start over.
    void activationKeepsStepsAndResetsDrawing() {
        QVERIFY(OpenHelp());
        Form3 &help = TheForm3();
        Press(help, 0, 3);
        Press(help, 3, 2);
        QTest::mouseClick(help.Image1, Qt::LeftButton, {}, QPoint(600, 150));
        help.Text1->SetText(QStringLiteral("2.5"));

        // A second form takes activation so that reactivating help goes through its activation
        // path again.
        tk::Form other(QStringLiteral("other"), 3000, 1500);
        other.Show();
        QTRY_COMPARE(tk::Form::LastActive(), &other);
        help.activateWindow();
        // The example entry reset is polled because activation is delivered asynchronously; after
        // it, the drawing is plain again but both guides keep steps 3 and 2.
        QTRY_COMPARE(help.Text1->Text(), QStringLiteral("111.111"));

        QVERIFY(help.Image1->Visible());
        QVERIFY(!help.Image2->Visible());
        QCOMPARE(Program().PcGuideStep, 3);
        QCOMPARE(Program().MachineGuideStep, 2);
        QCOMPARE(help.Label3->Caption(), QStringLiteral("③ USBメモリ選択"));
        QCOMPARE(help.Label5->Caption(), QStringLiteral("② 運転データ選択画面"));
        QCOMPARE(VisibleIndices(help.Image3), QList<int>{3});
        QCOMPARE(VisibleIndices(help.Image5), QList<int>{2});
    }

    void backButtonShowsEditingScreen() {
        QVERIFY(OpenHelp());
        Form3 &help = TheForm3();
        Press(help, 0, 2);
        // The back button hides help and shows the editing screen, yet the steps are not cleared
        // until the next opening.
        QTest::mouseClick(help.Command1, Qt::LeftButton);
        QVERIFY(help.isHidden());
        QVERIFY(TheForm1().isVisible());
        QTRY_COMPARE(tk::Form::LastActive(), static_cast<tk::Form *>(&TheForm1()));
        QCOMPARE(Program().PcGuideStep, 2);
        QCOMPARE(VisibleIndices(help.Image3), QList<int>{2});
    }

    void helpIconReopensAtStepZero_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("after 戻る") << false;
        QTest::newRow("after the close box") << true;
    }
    // Both ways out, the back button and the close box, must only hide the screen; close()
    // returning false means the close was refused and Form3 still exists.
    void helpIconReopensAtStepZero() {
        QFETCH(bool, closeBox);
        QVERIFY(OpenHelp());
        Form3 &help = TheForm3();
        Press(help, 0, 5);
        Press(help, 3, 4);
        QTest::mouseClick(help.Image1, Qt::LeftButton, {}, QPoint(600, 150));
        if (closeBox) {
            QVERIFY(!help.close());
        } else {
            QTest::mouseClick(help.Command1, Qt::LeftButton);
            QTRY_COMPARE(tk::Form::LastActive(), static_cast<tk::Form *>(&TheForm1()));
        }
        QVERIFY(help.isHidden());
        QVERIFY(Form3Exists());

        TheForm1().Show();
        QTRY_COMPARE(tk::Form::LastActive(), static_cast<tk::Form *>(&TheForm1()));
        // The click lands inside the help icon on the editing screen, which must reopen the same
        // Form3 instance with both guides and the drawing back at their start.
        QTest::mouseClick(TheForm1().Picture1, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_COMPARE(tk::Form::LastActive(), static_cast<tk::Form *>(&help));
        QCOMPARE(&TheForm3(), &help);
        QCOMPARE(Program().PcGuideStep, 0);
        QCOMPARE(Program().MachineGuideStep, 0);
        QCOMPARE(help.Label3->Caption(), QStringLiteral("手　順"));
        QCOMPARE(help.Label5->Caption(), QStringLiteral("タッピングマシン"));
        QCOMPARE(VisibleIndices(help.Image3), QList<int>{0});
        QCOMPARE(VisibleIndices(help.Image5), QList<int>{0});
        QVERIFY(help.Image1->Visible());
        // One ▲ after reopening reaches step 1, so the reset counters still page normally.
        Press(help, 0);
        QCOMPARE(help.Label3->Caption(), QStringLiteral("①『ファイル選択』"));
    }
};

QTEST_MAIN(TestHelp)

#include "tst_help.moc"
