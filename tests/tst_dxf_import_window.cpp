// The window "DXF読込": its candidates follow the choices, "取り込む" gives
// what the data layer gives for the same choices, and everything works from
// the keyboard with every control named for a screen reader.
#include "data/NumberText.h"
#include "data/OperationDataFile.h"
#include "data/RecordText.h"
#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "screens/import/DxfImportWindow.h"
#include "screens/map/Form4.h"
#include "store/ProgramStore.h"
#include "tests/ScreenTestSupport.h"
#include "tests/TestFiles.h"
#include "toolkit/Program.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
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
        QCOMPARE(Cell(window->Holes, 0, column), first[column]);
    QCOMPARE(Cell(window->Holes, 3, 1), QStringLiteral("長穴"));
    QCOMPARE(Cell(window->Holes, 3, 6), QStringLiteral("30"));
    QVERIFY(Cell(window->Holes, 6, 7).startsWith(QStringLiteral("外形の外")));
    QVERIFY(window->Ignored->text().contains(QStringLiteral("DIMENSION")));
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
    QCOMPARE(Cell(window->Holes, 0, 2), firstX);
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
    const auto expected = Dxf::TakeHoles(SampleValues(), Dxf::RecogniseHoles(std::get<Dxf::Drawing>(read)),
                                         {Dxf::Material::Ss, QStringLiteral("12.5"), true});
    QVERIFY(std::holds_alternative<Dxf::Values>(expected));
    QVERIFY(*window->Taken() == std::get<Dxf::Values>(expected));
}

void TestDxfImportWindow::refusalDisablesTake() {
    const auto window = Open("too_many.dxf");
    QVERIFY(!window->Take->isEnabled());
    QVERIFY2(window->Verdict->text().contains(QStringLiteral("21")), qPrintable(window->Verdict->text()));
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
        {window->Material, "材質"},     {window->Height, "材料高さ"}, {window->Chamfer, "面取り"},
        {window->Origin, "原点"},       {window->Order, "並び順"},    {window->Layers, "画層"},
        {window->Holes, "穴の候補"},    {window->View, "図面"},       {window->Take, "取り込む"},
        {window->Cancel, "キャンセル"},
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
    for (int i = 0; i < 9; ++i) {
        walked << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QList<QWidget *> expected = {window->Material, window->Height, window->Chamfer,
                                       window->Origin,   window->Order,  window->Layers,
                                       window->Holes,    window->Take,   window->Cancel};
    QCOMPARE(walked, expected);
    QCOMPARE(QApplication::focusWidget(), window->Material);

    window->Origin->setFocus();
    QTest::keyClick(window->Origin, Qt::Key_Down);
    QCOMPARE(Cell(window->Holes, 0, 2), QStringLiteral("70"));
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

QTEST_MAIN(TestDxfImportWindow)
#include "tst_dxf_import_window.moc"
