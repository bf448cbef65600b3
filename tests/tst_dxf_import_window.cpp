// The window "DXF読込": its candidates follow the choices, "取り込む" gives
// what the data layer gives for the same choices, and everything works from
// the keyboard with every control named for a screen reader. The program
// runs on a 1366 × 768 laptop screen (see main below).
#include "base/OffThread.h"
#include "data/NumberText.h"
#include "data/OperationDataFile.h"
#include "data/RecordText.h"
#include "data/SafeFileIo.h"
#include "screens/Forms.h"
#include "screens/OpenDataFile.h"
#include "screens/edit/Form1.h"
#include "screens/import/DxfImportWindow.h"
#include "screens/map/Form4.h"
#include "store/ProgramStore.h"
#include "tests/ScreenTestSupport.h"
#include "tests/TestFiles.h"
#include "toolkit/Controls.h"
#include "toolkit/Program.h"
#include "toolkit/Progress.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

namespace {

QString Drawing(const char *name) {
    return QStringLiteral(TM_TEST_DATA_DIR "/dxf/") + QLatin1String(name);
}

Dxf::Values SampleValues() {
    OperationData data;
    if (ReadInto(data, QStringLiteral(TM_EXAMPLES_DIR "/sample.csv")))
        qFatal("sample.csv unreadable");
    return data.SlotValues;
}

std::unique_ptr<DxfImportWindow> Open(const char *name, const QString &height = QStringLiteral("6")) {
    auto read = Dxf::ReadDrawing(Drawing(name));
    if (!std::holds_alternative<Dxf::Drawing>(read))
        qFatal("%s unreadable", name);
    auto window = std::make_unique<DxfImportWindow>(
        nullptr, Drawing(name), std::move(std::get<Dxf::Drawing>(read)), SampleValues(), height);
    window->show();
    window->activateWindow();
    return window;
}

QString Cell(const QTableWidget *table, int row, int column) {
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

QString AccessibleName(QWidget *widget) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

class TestDxfImportWindow : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void candidates();
    void choices_data();
    void choices();
    void takeGivesTheDataLayersValues();
    void refusalDisablesTake();
    void namedForScreenReaders();
    void keyboardOnly();
    void fitsTheLaptopScreen();
    void keepsTheOperatorsSize();
    void heightReadsWhole();
    void choiceChangeIsAValueChange_data();
    void choiceChangeIsAValueChange();
    void takeDescribesTheVerdict();
    void rowsSpeakTheirHole();
    void unusedShapesInWords();
    void readsOffTheWindowsThread();
    void switchesStartAsRecognised();
    void anyCandidateMayBeLeftOut();
    void takenBeforeIsMarked();
    void clickedContourBecomesTheOutline();
    void contourChosenFromTheKeyboard();
    void verdictStaysWithinAScreen();
    void showAndCancel();
    void unreadableDrawing();
    void chooseInTheFileDialog();
    void droppedOnTheMapFillsTheScreenAndSaves();
};

void TestDxfImportWindow::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestDxfImportWindow::init() {
    StartWithQuietHooks();
    // Each case starts with no holes taken before: the window remembers
    // them for the drawing shown last only.
    Open("thread_pieces.dxf")->reject();
}

void TestDxfImportWindow::cleanup() {
    ResetScreensAndRecord();
}

void TestDxfImportWindow::candidates() {
    const auto window = Open("plate_r2018.dxf");
    QCOMPARE(window->windowTitle(), QStringLiteral("DXF読込"));
    QCOMPARE(window->Holes->rowCount(), 7);
    const QStringList first = {"1", "M6", "20", "20", "", "", ""};
    for (int column = 0; column < first.size(); ++column)
        QCOMPARE(Cell(window->Holes, 0, DxfImportWindow::NumberColumn + column), first[column]);
    QCOMPARE(Cell(window->Holes, 3, DxfImportWindow::KindColumn), QStringLiteral("長穴"));
    QCOMPARE(Cell(window->Holes, 3, DxfImportWindow::AngleColumn), QStringLiteral("30"));
    QVERIFY(Cell(window->Holes, 6, DxfImportWindow::SeenColumn).startsWith(QStringLiteral("外形の外")));
    QVERIFY(window->Ignored->text().contains(QStringLiteral("寸法")));
    QVERIFY(window->Take->isEnabled());
    if (qEnvironmentVariableIsSet("TM_DXF_WINDOW_PNG"))
        window->grab().save(qEnvironmentVariable("TM_DXF_WINDOW_PNG"));
}

// A choice changed by the operator, and what hole 1's row then shows.
void TestDxfImportWindow::choices_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("index"); // combo index, or layer row to switch
    QTest::addColumn<QString>("firstX");
    QTest::addColumn<int>("rows");
    QTest::newRow("drawing origin") << "origin" << 1 << "70" << 7;
    QTest::newRow("drawing order keeps the first drawn first") << "order" << 1 << "20" << 7;
    QTest::newRow("off layer switched on") << "layer HIDDEN" << 0 << "20" << 8;
}

void TestDxfImportWindow::choices() {
    QFETCH(QString, control);
    QFETCH(int, index);
    QFETCH(QString, firstX);
    QFETCH(int, rows);
    const auto window = Open("plate_r2018.dxf");
    if (control == QLatin1String("origin")) {
        window->Origin->setCurrentIndex(index);
    } else if (control == QLatin1String("order")) {
        window->Order->setCurrentIndex(index);
    } else {
        const auto items = window->Layers->findItems(control.section(u' ', 1), Qt::MatchStartsWith);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->checkState(), Qt::Unchecked);
        items[0]->setCheckState(Qt::Checked);
    }
    QCOMPARE(Cell(window->Holes, 0, DxfImportWindow::XColumn), firstX);
    QCOMPARE(window->Holes->rowCount(), rows);
}

// The window takes the holes by the same rules as the command line: its
// values are the data layer's for the same choices.
void TestDxfImportWindow::takeGivesTheDataLayersValues() {
    const auto window = Open("plate_r2018.dxf");
    window->Material->setCurrentIndex(1);
    window->Height->setText(QStringLiteral("12.5"));
    window->Chamfer->setCurrentIndex(1);
    QTest::mouseClick(window->Take, Qt::LeftButton);
    QCOMPARE(window->result(), int(QDialog::Accepted));
    QVERIFY(window->Taken().has_value());

    const auto read = Dxf::ReadDrawing(Drawing("plate_r2018.dxf"));
    const Dxf::Recognition recognised = Dxf::RecogniseHoles(std::get<Dxf::Drawing>(read));
    const auto expected = Dxf::TakeHoles(SampleValues(), recognised, Dxf::DefaultTake(recognised),
                                         {Dxf::Material::Ss, QStringLiteral("12.5"), true});
    QVERIFY(std::holds_alternative<Dxf::Values>(expected));
    QVERIFY(*window->Taken() == std::get<Dxf::Values>(expected));
}

void TestDxfImportWindow::refusalDisablesTake() {
    const auto window = Open("too_many.dxf");
    QVERIFY(!window->Take->isEnabled());
    // One hole over the limit is named alone, never as a range ("穴 21～21").
    QVERIFY2(window->Verdict->text().contains(QStringLiteral("穴 21 が入りません")),
             qPrintable(window->Verdict->text()));
    QVERIFY2(!window->Verdict->text().contains(QStringLiteral("～")), qPrintable(window->Verdict->text()));
    QCOMPARE(AccessibleName(window->Take), QStringLiteral("取り込む"));

    const auto plate = Open("plate_r2018.dxf");
    plate->Height->setText(QStringLiteral("abc"));
    QVERIFY(!plate->Take->isEnabled());
    QVERIFY(plate->Take->toolTip().contains(QStringLiteral("材料高さ")));
    plate->Height->setText(QStringLiteral("6"));
    QVERIFY(plate->Take->isEnabled());
}

void TestDxfImportWindow::namedForScreenReaders() {
    const auto window = Open("plate_r2018.dxf");
    const QList<std::pair<QWidget *, QString>> named = {
        {window->Material, "材質"},        {window->Height, "材料高さ"},
        {window->Chamfer, "面取り"},       {window->Origin, "原点"},
        {window->Order, "並び順"},         {window->Layers, "画層"},
        {window->Holes, "穴の候補"},       {window->View, "図面"},
        {window->Take, "取り込む"},        {window->Cancel, "キャンセル"},
        {window->Rules, "穴の読み取り方"},
    };
    for (const auto &[widget, name] : named)
        QCOMPARE(AccessibleName(widget), name);
}

// Tab walks the choices, the layers, the table and the buttons in the order
// they stand; the keyboard alone changes a choice and takes the holes.
void TestDxfImportWindow::keyboardOnly() {
    const auto window = Open("plate_r2018.dxf");
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->Material->setFocus();
    QList<QWidget *> walked;
    for (int i = 0; i < 11; ++i) {
        walked << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QList<QWidget *> expected = {window->Material, window->Height, window->Chamfer, window->Origin,
                                       window->Order,    window->Layers, window->View,    window->Holes,
                                       window->Rules,    window->Take,   window->Cancel};
    QCOMPARE(walked, expected);
    QCOMPARE(QApplication::focusWidget(), window->Material);

    window->Origin->setFocus();
    QTest::keyClick(window->Origin, Qt::Key_Down);
    QCOMPARE(Cell(window->Holes, 0, DxfImportWindow::XColumn), QStringLiteral("70"));
    window->Take->setFocus();
    QTest::keyClick(window->Take, Qt::Key_Space);
    QCOMPARE(window->result(), int(QDialog::Accepted));
    QVERIFY(window->Taken().has_value());
    QCOMPARE((*window->Taken())[SlotMap::XSlots], QStringLiteral("70000"));
}

// The real modal window, closed by Escape as the operator would.
void TestDxfImportWindow::showAndCancel() {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        QWidget *modal = QApplication::activeModalWidget();
        seen = modal->windowTitle() == QStringLiteral("DXF読込");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    const auto taken =
        ShowDxfImport(nullptr, Drawing("plate_r2018.dxf"), SampleValues(), QStringLiteral("6"));
    QVERIFY(seen);
    QVERIFY(!taken);
}

void TestDxfImportWindow::unreadableDrawing() {
    QStringList said;
    tk::SetMessageSink([&said](const QString &text) { said << text; });
    QVERIFY(!ShowDxfImport(nullptr, Drawing("cut.dxf"), SampleValues(), QStringLiteral("6")));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(QStringLiteral("cut.dxf")) && said[0].contains(QStringLiteral("途切れ")),
             qPrintable(said[0]));
}

// "DXF読込…" asks for a DXF file in the folder of the drawing shown last,
// or in the data file's folder once that one is gone.
void TestDxfImportWindow::chooseInTheFileDialog() {
    const QString dataFile = QStringLiteral(TM_EXAMPLES_DIR "/sample.csv");
    auto dialogFolder = [&] {
        QStringList filters;
        QString directory;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                filters = dialog->nameFilters();
                directory = dialog->directory().absolutePath();
                QMetaObject::invokeMethod(dialog, "reject");
            }
        });
        poll.start(20);
        const bool taken =
            ChooseDxfAndImport(nullptr, dataFile, SampleValues(), QStringLiteral("6")).has_value();
        return taken || !filters.join(u' ').contains(QStringLiteral("*.dxf")) ? QString() : directory;
    };
    auto elsewhere = std::make_unique<QTemporaryDir>();
    const QString drawing = elsewhere->filePath(QStringLiteral("図面.dxf"));
    QVERIFY(QFile::copy(Drawing("cut.dxf"), drawing));
    // Shown, as a drop would show it; unreadable, so it ends at once.
    QVERIFY(!ShowDxfImport(nullptr, drawing, SampleValues(), QStringLiteral("6")));
    QCOMPARE(dialogFolder(), QFileInfo(drawing).absolutePath());
    elsewhere.reset();
    QCOMPARE(dialogFolder(), QFileInfo(dataFile).absolutePath());
}

// A drawing dropped on the hole map: the import window shows its candidates,
// "取り込む" fills the editing screen from the record, and "③ ファイル保存"
// writes exactly what the data layer makes of the same drawing and choices
// (what the command line writes too, as its own test shows).
void TestDxfImportWindow::droppedOnTheMapFillsTheScreenAndSaves() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plate.csv"));
    QVERIFY(QFile::copy(QStringLiteral(TM_EXAMPLES_DIR "/sample.csv"), path));
    QVERIFY(!OpenInto(path));
    const Dxf::Values before = Program().File.Data.SlotValues;
    Form1 &edit = TheForm1();
    edit.Show();
    QVERIFY(QTest::qWaitForWindowActive(&edit));
    edit.Text4->SetText(QStringLiteral("6"));
    edit.Command2_Click();
    Form4 &map = TheForm4();
    QVERIFY(map.Command2->isEnabled());

    int candidates = -1;
    QTimer take;
    QObject::connect(&take, &QTimer::timeout, [&] {
        if (auto *window = qobject_cast<DxfImportWindow *>(QApplication::activeModalWidget())) {
            take.stop();
            candidates = window->Holes->rowCount();
            window->Take->click();
        }
    });
    take.start(20);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Drawing("plate_r2018.dxf"))});
    const QPoint at = map.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&map, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&map, &drop);
    QTRY_VERIFY(candidates >= 0);

    auto read = Dxf::ReadDrawing(Drawing("plate_r2018.dxf"));
    QVERIFY(std::holds_alternative<Dxf::Drawing>(read));
    const Dxf::Recognition recognised = Dxf::RecogniseHoles(std::get<Dxf::Drawing>(read), {});
    const auto expected =
        Dxf::TakeHoles(before, recognised, {Dxf::DefaultMaterial(before), QStringLiteral("6"), false});
    QVERIFY(std::holds_alternative<Dxf::Values>(expected));
    const Dxf::Values &values = std::get<Dxf::Values>(expected);
    QVERIFY(candidates >= int(recognised.holes.size())); // and what lies outside the outline
    QTRY_COMPARE(Program().File.Data.SlotValues, values);
    // The screen shows the record it was filled from.
    QCOMPARE(edit.Text1(SlotMap::XSlots).Text(), FormatNumber(values[SlotMap::XSlots].toDouble() / 1000));

    if (const QByteArray shots = qgetenv("FORM1_SCREENSHOT_DIR"); !shots.isEmpty()) {
        edit.HoleChecks();
        map.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/map-after-drawing.png"));
    }
    edit.Command1_Click(2);
    const auto bytes = RecordText::Encode(Program().File.Data.SlotLabels, values);
    QVERIFY(std::holds_alternative<QByteArray>(bytes));
    QCOMPARE(ReadBytes(path), std::get<QByteArray>(bytes));
}

// The laptop screen an operator's shop often has: the window must fit its
// room, frame included.
void TestDxfImportWindow::fitsTheLaptopScreen() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->size(), QSize(1366, 768));
    const auto window = Open("plate_r2018.dxf");
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect area = screen->availableGeometry();
    QVERIFY2(area.contains(window->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                                    .arg(window->frameGeometry().x())
                                                                    .arg(window->frameGeometry().y())
                                                                    .arg(window->frameGeometry().width())
                                                                    .arg(window->frameGeometry().height())));
    QVERIFY(window->Take->isVisible() && window->Cancel->isVisible());
    QVERIFY(area.contains(window->Take->mapToGlobal(window->Take->rect().bottomRight())));
    QVERIFY(window->width() >= window->minimumSizeHint().width());
    QVERIFY(window->height() >= window->minimumSizeHint().height());
}

void TestDxfImportWindow::keepsTheOperatorsSize() {
    QSize given;
    {
        const auto first = Open("plate_r2018.dxf");
        QVERIFY(QTest::qWaitForWindowExposed(first.get()));
        given = first->minimumSizeHint() + QSize(40, 20);
        first->resize(given);
        first->close();
    }
    const auto second = Open("plate_r2018.dxf");
    QCOMPARE(second->size(), given);
    // The first size on a screen of any room: the design's size where it fits.
    QCOMPARE(DxfImportWindow::FirstSize(QSize(1920, 1040), QSize(550, 555)), QSize(980, 820));
    QCOMPARE(DxfImportWindow::FirstSize(QSize(1350, 700), QSize(550, 555)), QSize(980, 700));
    QCOMPARE(DxfImportWindow::FirstSize(QSize(500, 500), QSize(550, 555)), QSize(550, 555));
}

// "材料高さ" as a screen reader reads it: the whole value by line and as one
// attribute run, with its unit beside it.
void TestDxfImportWindow::heightReadsWhole() {
    const auto window = Open("plate_r2018.dxf", QStringLiteral("65"));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(window->Height);
    QVERIFY(face && face->textInterface());
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("材料高さ"));
    QCOMPARE(face->text(QAccessible::Value), QStringLiteral("65"));
    int start = -1;
    int end = -1;
    face->textInterface()->attributes(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(0, 2));
    QCOMPARE(face->text(QAccessible::Description), QStringLiteral("mm"));
    QCOMPARE(window->HeightUnit->text(), QStringLiteral("mm"));
    QVERIFY(window->HeightUnit->isVisible());
}

// ↓ on a closed list changes the choice; the list has a value, so that
// Qt's bridge carries the change to the bus as a change of value (the
// end-to-end session hears it there), and reads the choice as its description.
void TestDxfImportWindow::choiceChangeIsAValueChange_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("面取り OFF to ON") << "面取り"
                                      << "ON";
    QTest::newRow("並び順 X→Y to 図面順") << "並び順"
                                          << "図面順";
}

void TestDxfImportWindow::choiceChangeIsAValueChange() {
    QFETCH(QString, list);
    QFETCH(QString, chosen);
    const auto window = Open("plate_r2018.dxf");
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QComboBox *box =
        list == QStringLiteral("面取り") ? static_cast<QComboBox *>(window->Chamfer) : window->Order;
    box->setFocus();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(box);
    QVERIFY(face->valueInterface());
    QCOMPARE(face->valueInterface()->currentValue().toInt(), 0);
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(face->valueInterface()->currentValue().toInt(), 1);
    QCOMPARE(face->text(QAccessible::Name), list);
    QCOMPARE(face->text(QAccessible::Description), chosen);
    QCOMPARE(face->text(QAccessible::Value), chosen);
    QVERIFY(!face->state().expanded);
}

// "取り込む" says what it will do, or why it cannot.
void TestDxfImportWindow::takeDescribesTheVerdict() {
    const auto plate = Open("plate_r2018.dxf");
    QAccessibleInterface *take = QAccessible::queryAccessibleInterface(plate->Take);
    QVERIFY(plate->Verdict->text().startsWith(QStringLiteral("6 個の穴を取り込みます")));
    QCOMPARE(take->text(QAccessible::Description), plate->Verdict->text());
    plate->Height->setText(QStringLiteral("abc"));
    QVERIFY(take->text(QAccessible::Description).startsWith(QStringLiteral("取り込めません")));
    QCOMPARE(take->text(QAccessible::Description), plate->Verdict->text());
}

// A screen reader on a cell of the candidates hears which hole the row is;
// on a layer, what it holds.
void TestDxfImportWindow::rowsSpeakTheirHole() {
    const auto window = Open("plate_r2018.dxf");
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(window->Holes);
    QVERIFY(table && table->tableInterface());
    QAccessibleInterface *cell = table->tableInterface()->cellAt(0, DxfImportWindow::XColumn);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("20"));
    const QString said = cell->text(QAccessible::Description);
    QVERIFY2(said.startsWith(QStringLiteral("穴 1、M6、Ｘ軸 20、Ｙ軸 20")), qPrintable(said));
    QAccessibleInterface *layers = QAccessible::queryAccessibleInterface(window->Layers);
    QVERIFY(layers && layers->childCount() > 0);
    QVERIFY(layers->child(0)->text(QAccessible::Description).startsWith(QStringLiteral("図形 ")));
}

// The operator reads the unused shapes by the rules' words, never a
// drawing's entity type.
void TestDxfImportWindow::unusedShapesInWords() {
    const auto window = Open("plate_r2018.dxf");
    const QString unused = window->Ignored->text();
    QVERIFY2(!unused.contains(QRegularExpression(QStringLiteral("[A-Z]{3,}"))), qPrintable(unused));
    for (const char16_t *word : {u"中心線", u"寸法", u"ハッチング", u"文字"})
        QVERIFY2(unused.contains(QString::fromUtf16(word)), qPrintable(unused));
}

// The drawing is read off the window's thread through the program's waiter:
// a drawing that does not come shows the progress box, and "中止" ends the
// wait with no window and no message.
void TestDxfImportWindow::readsOffTheWindowsThread() {
    QStringList said;
    tk::SetMessageSink([&said](const QString &text) { said << text; });
    const Dxf::Values sample = SampleValues();
    const auto limit = SafeFileIo::OperationLimit();
    SafeFileIo::SetOperationLimit(std::chrono::seconds(2));
    SafeFileIo::SetStallForTest(SafeFileIo::Step::Read);
    WaitForFileWorkWithProgress();
    QString boxText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog *box = tk::ProgressBox();
        if (!box || !box->isVisible())
            return;
        poll.stop();
        boxText = box->findChild<QLabel *>()->text();
        box->findChild<QPushButton *>()->click();
    });
    poll.start(20);
    const auto taken = ShowDxfImport(nullptr, Drawing("plate_r2018.dxf"), sample, QStringLiteral("6"));
    OffThread::SetWaiter({});
    SafeFileIo::SetStallForTest(std::nullopt);
    QVERIFY(SafeFileIo::WaitForWorkers(std::chrono::seconds(20)));
    SafeFileIo::SetOperationLimit(limit);
    QVERIFY(!taken);
    QCOMPARE(boxText, QStringLiteral("図面を読み込んでいます…"));
    QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
    QCOMPARE(tk::ProgressBox(), nullptr);
}

bool SwitchedOn(const DxfImportWindow &window, int row) {
    const QTableWidgetItem *take = window.Holes->item(row, DxfImportWindow::TakeColumn);
    return take && take->checkState() == Qt::Checked;
}

// Each candidate has its switch "取る": on for a recognised hole, off for an
// unknown one; an unknown one switched on stops the take with its reason.
void TestDxfImportWindow::switchesStartAsRecognised() {
    const auto window = Open("vanishing.dxf");
    const Dxf::Recognition &r = window->Recognised();
    QCOMPARE(r.holes.size(), std::size_t(8));
    for (int row = 0; row < int(r.holes.size()); ++row)
        QCOMPARE(SwitchedOn(*window, row), r.holes[std::size_t(row)].Known());
    QVERIFY2(window->Take->isEnabled(), qPrintable(window->Verdict->text()));
    QVERIFY(window->Verdict->text().startsWith(QStringLiteral("6 個の穴を取り込みます")));
    QVERIFY(window->Verdict->text().contains(QStringLiteral("取らない図形")));
    window->Holes->item(3, DxfImportWindow::TakeColumn)->setCheckState(Qt::Checked);
    QVERIFY(!window->Take->isEnabled());
    QVERIFY2(window->Verdict->text().contains(QStringLiteral("種類の分からない穴があります: 穴 4")),
             qPrintable(window->Verdict->text()));
    QCOMPARE(QAccessible::queryAccessibleInterface(window->Take)->text(QAccessible::Description),
             window->Verdict->text());
}

// Space on a row leaves its hole out; the take holds the others in their order.
void TestDxfImportWindow::anyCandidateMayBeLeftOut() {
    const auto window = Open("plate_r2018.dxf");
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->Holes->setFocus();
    window->Holes->setCurrentCell(0, DxfImportWindow::XColumn);
    QTest::keyClick(window->Holes, Qt::Key_Space);
    QVERIFY(!SwitchedOn(*window, 0));
    QVERIFY(window->Verdict->text().startsWith(QStringLiteral("5 個の穴を取り込みます")));
    window->Take->click();
    QVERIFY(window->Taken().has_value());
    // Hole 2 of the drawing (Φ4.2 at X 20, Y 70) is the first row now.
    QCOMPARE((*window->Taken())[SlotMap::XSlots], QStringLiteral("20000"));
    QCOMPARE((*window->Taken())[SlotMap::YSlots], QStringLiteral("70000"));
}

// A drawing of many holes taken a part at a time: the window remembers, for
// the drawing shown last, what was taken and starts those switched off.
void TestDxfImportWindow::takenBeforeIsMarked() {
    {
        const auto first = Open("plate_r2018.dxf");
        for (int row = 3; row < 6; ++row)
            first->Holes->item(row, DxfImportWindow::TakeColumn)->setCheckState(Qt::Unchecked);
        first->Take->click();
        QVERIFY(first->Taken().has_value());
    }
    const auto again = Open("plate_r2018.dxf");
    for (int row = 0; row < 6; ++row) {
        const bool before = row < 3;
        QCOMPARE(SwitchedOn(*again, row), !before);
        QCOMPARE(Cell(again->Holes, row, DxfImportWindow::TakeColumn),
                 before ? QStringLiteral("取り込み済み") : QString());
    }
    QVERIFY(again->Take->isEnabled());
    again->reject();
    // Another drawing shown in between: the plate is new again.
    Open("thread_pieces.dxf")->reject();
    const auto later = Open("plate_r2018.dxf");
    QVERIFY(SwitchedOn(*later, 0));
    QCOMPARE(Cell(later->Holes, 0, DxfImportWindow::TakeColumn), QString());
}

// A click on a closed contour makes it the outline; the origin follows, and
// the verdict says both.
void TestDxfImportWindow::clickedContourBecomesTheOutline() {
    const auto window = Open("outline_framed.dxf");
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const Dxf::Recognition &r = window->Recognised();
    QVERIFY(window->Verdict->text().contains(QStringLiteral("外形 200 × 100 mm、原点は図面の (50, 30)")));
    QVERIFY(r.contours.size() >= 2 && r.outlineIndex > 0);
    window->Origin->setCurrentIndex(1);
    const Dxf::Contour frame = r.contours[0]; // the largest: the drawing's frame
    const QPointF inFrame = window->View->ToView(QPointF(frame.low.x + 2, frame.low.y + 2));
    QTest::mouseClick(window->View, Qt::LeftButton, {}, inFrame.toPoint());
    QCOMPARE(window->Recognised().outlineIndex, 0);
    QCOMPARE(window->Origin->currentIndex(), 0);
    const QString said = QStringLiteral("外形 %1 × %2 mm、原点は図面の (%3, %4)")
                             .arg(FormatNumber(frame.Width()), FormatNumber(frame.Height()),
                                  FormatNumber(frame.low.x), FormatNumber(frame.low.y));
    QVERIFY2(window->Verdict->text().contains(said), qPrintable(window->Verdict->text() + " / " + said));
    // A layer switched changes the contours: the choice goes back to the automatic one.
    window->Layers->item(0)->setCheckState(Qt::Unchecked);
    window->Layers->item(0)->setCheckState(Qt::Checked);
    QVERIFY(window->Verdict->text().contains(QStringLiteral("外形 200 × 100 mm")));
}

// The same from the keyboard: the arrow keys walk the contours on the
// drawing, Return takes the one marked.
void TestDxfImportWindow::contourChosenFromTheKeyboard() {
    const auto window = Open("outline_framed.dxf");
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->View->setFocus();
    const int automatic = window->Recognised().outlineIndex;
    const int count = int(window->Recognised().contours.size());
    QTest::keyClick(window->View, Qt::Key_Right);
    QCOMPARE(window->View->Marked(), std::optional<int>((automatic + 1) % count));
    QVERIFY(window->View->accessibleDescription().contains(QStringLiteral("選んでいる輪郭")));
    QTest::keyClick(window->View, Qt::Key_Return);
    QCOMPARE(window->Recognised().outlineIndex, (automatic + 1) % count);
}

// A drawing of a million candidates: the verdict says it in a few lines.
void TestDxfImportWindow::verdictStaysWithinAScreen() {
    const auto window = Open("array_990.dxf");
    QVERIFY(!window->Take->isEnabled());
    const QStringList lines = window->Verdict->text().split(u'\n');
    QVERIFY2(lines.size() <= 6, qPrintable(window->Verdict->text()));
    for (const QString &line : lines)
        QVERIFY(line.size() <= 240);
    QVERIFY(window->Verdict->sizeHint().height() < window->height() / 4);
}

// Every window of this test runs on a 1366 × 768 screen: the offscreen
// platform is given the laptop's screen.
int main(int argc, char **argv) {
    std::vector<char *> args(argv, argv + argc);
    QByteArray laptop = QByteArrayLiteral("offscreen:configfile=" TM_TEST_DATA_DIR "/laptop_screen.json");
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (qstrcmp(args[i], "-platform") == 0 && qstrcmp(args[i + 1], "offscreen") == 0)
            args[i + 1] = laptop.data();
    }
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", laptop);
    int count = int(args.size());
    QApplication app(count, args.data());
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestDxfImportWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, count, args.data());
}
#include "tst_dxf_import_window.moc"
