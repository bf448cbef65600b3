/*
 * Builds the hole map window, a resizable companion form that holds a HoleMapView, a read-only
 * notes box, a row of buttons and the path switch. The editing screen pushes holes in through
 * ShowHoles, which hands them to the view and refreshes the notes. The view's MarksChanged
 * callback drives ShowMarks, which writes the path length and any measured distance into the
 * label. Print and PDF first ask SheetRefusal, then paint a sheet built from the stored record
 * rather than the typed fields. Hole choices and DXF import requests leave as signals for whoever
 * owns the window.
 */
#include "screens/map/Form4.h"
#include "screens/OpenDataFile.h"
#include "screens/map/MapAccessible.h"

#include "data/HoleSheet.h"
#include "data/OperationDataFile.h"
#include "printing/PrintPreview.h"
#include "resources/Pictures.h"
#include "store/ProgramStore.h"
#include "toolkit/Fonts.h"
#include "toolkit/Program.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// Indices into Command1 in the order the captions are added below; Command1_Click switches on
// them, so that caption list must stay in this order.
enum Command : std::int16_t { Print = 0, SavePdf = 1, FitHoles = 2, WholeArea = 3 };

// PrintSheet and SaveSheetPdf both pass this family, so the printed page and the PDF are drawn in
// the same font.
QString MapFontFamily() {
    return tk::ResolvedFamily(tk::GothicFixed);
}

} // namespace

// Built from the open file's record and its path, not from the editing screen's fields;
// SheetRefusal exists because the two can differ.
SetupSheet StoredSetupSheet() {
    return SetupSheetOf(Program().File.Data, Program().File.Path());
}

// Empty when no callback is set or it reports nothing pending; otherwise the message, with the
// pressed button's caption put in for %1.
QString Form4::SheetRefusal(const QString &command) const {
    if (!EditsNotTakenIn || !EditsNotTakenIn())
        return {};
    return QStringLiteral("編集中の内容がまだ取り込まれていないため、段取り表は図と違ってしまいます。"
                          "「② 更　新」を押してから、もう一度「%1」を押して下さい。")
        .arg(command);
}

Form4::Form4() : tk::Form(QStringLiteral("穴位置図"), 15600, 6600, Pictures::ProgramIcon()) {
    // Unlike the other screens, whose controls have fixed places, this window scales with its size.
    setMinimumSize(480, 300);
    // Lifting the maximum, dropping the fixed-size hint and adding a maximize button together let
    // the window grow freely.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Looking at the map is not leaving the editing screen: its typed edits stay.
    SetCompanion(true);

    // Each hole becomes an item a screen reader can reach.
    InstallHoleMapAccessibility();
    Picture1 = new HoleMapView(this);
    Picture1->HoleClick = [this](int hole) { Picture1_Click(hole); };
    Text1 = new QPlainTextEdit(this);
    Text1->setReadOnly(true);
    Text1->setAccessibleName(QStringLiteral("図にない穴と指摘"));
    // Five lines tall plus a 10 pixel margin; the height is fixed so that resizing goes to the map
    // alone.
    Text1->setFixedHeight(Text1->fontMetrics().lineSpacing() * 5 + 10);
    // Added in Command order, so Command1(Print) is index 0 and Command1(WholeArea) index 3.
    for (const char16_t *caption : {u"印刷", u"PDF保存", u"穴に合わせる", u"全体"}) {
        auto *button = new tk::Button(this, {0, 0, 1500, 400}, QString::fromUtf16(caption));
        button->setAccessibleName(button->Caption());
        Command1.Add(button);
    }
    Command1.On(&tk::Button::Click, [this](std::int16_t i) { Command1_Click(i); });
    Command1(FitHoles).setToolTip(QStringLiteral("すべての穴が入るように拡大します (0)"));
    Command1(WholeArea).setToolTip(QStringLiteral("作業範囲 2000 × 300 mm の全体を表示します (1)"));
    Check1 = new QCheckBox(QStringLiteral("経路"), this);
    Check1->setChecked(true);
    Check1->setAccessibleName(QStringLiteral("経路を表示"));
    Check1->setToolTip(QStringLiteral("原点から穴番号順に機械が移動する経路を表示します"));
    connect(Check1, &QCheckBox::toggled, this, [this](bool on) { Picture1->SetPathShown(on); });
    Label1 = new QLabel(this);
    Label1->setAccessibleName(QStringLiteral("経路の長さと穴の間の距離"));
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Set only after Label1 exists, because ShowMarks writes into it.
    Picture1->MarksChanged = [this] { ShowMarks(); };
    Command1(Print).SetShortcutKey(QKeySequence(Qt::CTRL | Qt::Key_P));
    CloseOnEscape();
    // Holes taken from the plate's drawing: whoever shows the map takes them in.
    Command2 = new tk::Button(this, {0, 0, 1500, 400}, QStringLiteral("DXF読込…"));
    Command2->setAccessibleName(QStringLiteral("DXF読込"));
    // An empty path means no drawing has been chosen yet; the receiver decides what to do with it.
    Command2->Click = [this] { emit DrawingImportAsked(QString()); };
    ShowDrawingImportState();
    // The button is re-enabled or disabled whenever the open file's record is replaced.
    connect(&Program().File, &OpenFile::RecordReplaced, this, [this] { ShowDrawingImportState(); });
    AcceptDataFileDrops(this, {}, [this](const QString &drawing) { emit DrawingImportAsked(drawing); });

    // The views and the path switch on the left, the sheet's buttons on the right.
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(&Command1(FitHoles));
    buttons->addWidget(&Command1(WholeArea));
    buttons->addWidget(Check1);
    buttons->addSpacing(12);
    // Stretch factor 1 lets the label take the free width, pushing Command2, Print and SavePdf to
    // the right edge.
    buttons->addWidget(Label1, 1);
    buttons->addWidget(Command2);
    buttons->addWidget(&Command1(Print));
    buttons->addWidget(&Command1(SavePdf));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Picture1, 1);
    layout->addWidget(Text1);
    // Positions 0 to 7 follow the button row, then the map and the notes; Label1 gets no tab
    // position.
    int position = 0;
    for (QWidget *control :
         std::initializer_list<QWidget *>{&Command1(FitHoles), &Command1(WholeArea), Check1, Command2,
                                          &Command1(Print), &Command1(SavePdf), Picture1, Text1})
        SetTabPosition(control, position++);
    ApplyTabOrder();
}

void Form4::ShowDrawingImportState() {
    const bool open = Program().File.IsOpen();
    Command2->SetEnabled(open);
    Command2->setToolTip(
        open ? QStringLiteral("DXF 図面の穴を取り込みます（.dxf をこの窓にドロップしても同じです）")
             : QStringLiteral("運転データファイルを開いてから使えます"));
}

void Form4::keyPressEvent(QKeyEvent *event) {
    // Reached by a key the focused control left alone: the view's keys work
    // from the buttons and the notes as they do on the map itself.
    const Qt::KeyboardModifiers plain = Qt::ShiftModifier | Qt::KeypadModifier;
    // Any modifier other than Shift or keypad sends the key on to the base, so shortcuts such as
    // Ctrl+P still work; Shift is allowed so that a Shift-typed plus still zooms.
    if ((event->modifiers() & ~plain) == Qt::NoModifier && Picture1->ViewKey(event->key())) {
        event->accept();
        return;
    }
    tk::Form::keyPressEvent(event);
}

void Form4::ShowMarks() {
    // The length comes from the machine's path through the view's current holes; the distance is
    // added only when the view reports one.
    const QString length =
        QStringLiteral("経路の長さ %1 mm").arg(MmText(PathLength(MachinePath(Picture1->Holes()))));
    const QString distance = Picture1->Distance();
    Label1->setText(distance.isEmpty() ? length : length + QStringLiteral("　｜　") + distance);
}

void Form4::ShowHoles(const HoleCheckResult &holes) {
    Picture1->SetHoles(holes);
    const QStringList notes = MapNotes(holes);
    const QString text =
        notes.isEmpty() ? QStringLiteral("図にない穴も、指摘もありません。") : notes.join(u'\n');
    // Setting identical text would reset the box's scroll position and selection on every field
    // change, so it is only replaced when it differs.
    if (Text1->toPlainText() != text)
        Text1->setPlainText(text);
}

void Form4::Command1_Click(std::int16_t Index) {
    // Only the two sheet commands can be refused; the view commands always work.
    if (Index == Print || Index == SavePdf) {
        if (const QString refusal = SheetRefusal(Command1(Index).Caption()); !refusal.isEmpty()) {
            tk::MsgBox(refusal);
            return;
        }
    }
    switch (Index) {
    case Print:
        PrintWithDialog();
        break;
    case SavePdf:
        SavePdfWithDialog();
        break;
    case FitHoles:
        Picture1->ShowHolesView();
        break;
    case WholeArea:
        Picture1->ShowWholeArea();
        break;
    default:
        break;
    }
}

void Form4::Picture1_Click(int hole) {
    emit HoleChosen(hole);
}

void Form4::PrintWithDialog() {
    PrintPreviewRequest request;
    request.Parent = this;
    request.Title = QStringLiteral("段取り表の印刷");
    request.Layout = SetupSheetPageLayout();
    request.Paint = [this](QPagedPaintDevice &device, int resolution) {
        return PrintSheet(device, resolution);
    };
    // A returned text means the print parts could not be loaded; the operator is pointed to the
    // PDF route instead.
    if (const std::optional<QString> failed = ShowPrintPreview(request))
        tk::MsgBox(
            QStringLiteral("印刷の部品を読み込めなかったため、印刷できません。プログラムを入れ直して下さい。"
                           "それまでは「PDF保存」で保存したPDFを印刷できます。\n%1")
                .arg(*failed));
}

// Returns false after telling the operator, so the caller needs no message of its own.
bool Form4::PrintSheet(QPagedPaintDevice &device, int resolution) {
    if (PaintSetupSheetOn(device, resolution, StoredSetupSheet(), MapFontFamily()))
        return true;
    tk::MsgBox(QStringLiteral("段取り表を印刷できませんでした。プリンターの接続と設定を確かめてから、もう一度"
                              "「印刷」を押して下さい。"));
    return false;
}

QString Form4::SuggestedPdfPath() {
    // completeBaseName drops only the last suffix: "a.b.dat" gives "a.b.pdf"; with no file name
    // the fixed default name is used.
    const QString base = QFileInfo(Program().File.Name()).completeBaseName();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder).filePath((base.isEmpty() ? QStringLiteral("穴位置図") : base) +
                                 QStringLiteral(".pdf"));
}

void Form4::SavePdfWithDialog() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("段取り表をPDFで保存"),
                                                      SuggestedPdfPath(), QStringLiteral("PDF (*.pdf)"));
    // An empty path means the dialog was cancelled, so nothing is written.
    if (!path.isEmpty())
        SaveSheetPdf(path);
}

bool Form4::SaveSheetPdf(const QString &path) {
    // WriteSetupSheetPdf returns no value on success, otherwise an error text that is shown under
    // the message.
    const std::optional<QString> failed = WriteSetupSheetPdf(StoredSetupSheet(), path, MapFontFamily());
    if (!failed)
        return true;
    tk::MsgBox(QStringLiteral(
                   "段取り表をPDFファイル「%1」に保存できませんでした。保存先のフォルダと空き容量を確かめて、"
                   "別の場所を選んで下さい。\n%2")
                   .arg(QDir::toNativeSeparators(path), *failed));
    return false;
}
