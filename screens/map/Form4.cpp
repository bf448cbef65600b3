#include "screens/map/Form4.h"

#include "store/ProgramStore.h"
#include "data/HoleSheet.h"
#include "screens/Forms.h"
#include "resources/Pictures.h"
#include "screens/edit/Form1.h"
#include "toolkit/Fonts.h"
#include "toolkit/Program.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

enum Command : std::int16_t { Print = 0, SavePdf = 1 };

QString MapFontFamily() {
    return tk::ResolvedFamily(tk::GothicFixed);
}

QPageLayout SheetPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                       QPageLayout::Millimeter);
}

// Paints the sheet on any paged device; false when the device cannot be painted on.
bool PaintSheetOn(QPagedPaintDevice &device, int resolution) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRect page = device.pageLayout().paintRectPixels(resolution);
    PaintSetupSheet(painter, QRectF(0, 0, page.width(), page.height()), StoredSetupSheet(), MapFontFamily());
    return painter.end();
}

} // namespace

SetupSheet StoredSetupSheet() {
    const OperationData &data = Program().Data;
    SetupSheet sheet;
    sheet.Title = data.SlotValues[SlotMap::TitleSlot];
    sheet.Path = data.DataFilePath;
    // The record as the editing screen shows it when filled from it.
    const HoleSheet::Texts shown = HoleSheet::Fill(data.SlotValues, HoleSheet::Texts{}).Shown;
    const HoleTableTexts texts = HoleRowsOf(shown);
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const HoleRowTexts &row = texts[std::size_t(k)];
        sheet.Rows[std::size_t(k)] = {row.Tool,   row.X,        row.Y,     row.Height,
                                      row.Length, row.Diameter, row.Angle, shown.Chamfers[std::size_t(k)]};
    }
    sheet.Holes = CheckHoleTable(texts);
    return sheet;
}

HoleMapView::HoleMapView(QWidget *parent) : QWidget(parent) {
    setMinimumSize(300, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("穴位置図"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void HoleMapView::SetHoles(const HoleCheckResult &holes) {
    m_holes = holes;
    int placed = 0;
    for (const CheckedHole &hole : m_holes.Holes)
        placed += hole.Placed ? 1 : 0;
    setAccessibleDescription(QStringLiteral("作業範囲 2000 × 300 mm に %1 個の穴").arg(placed));
    update();
}

void HoleMapView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    PaintHoleMap(painter, Geometry(), m_holes, MapFontFamily());
}

void HoleMapView::mouseMoveEvent(QMouseEvent *event) {
    const std::optional<int> hole = HoleAt(Geometry(), m_holes, event->position());
    setCursor(hole ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void HoleMapView::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<int> hole = HoleAt(Geometry(), m_holes, event->position());
    if (hole && HoleClick && !tk::ProgramEnded())
        HoleClick(*hole);
}

Form4::Form4() : tk::Form(QStringLiteral("穴位置図"), 15600, 6600, Pictures::ProgramIcon()) {
    // Unlike the other screens, whose controls have fixed places, this window scales with its size.
    setMinimumSize(480, 300);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Looking at the map is not leaving the editing screen: its typed edits stay.
    SetCompanion(true);

    Picture1 = new HoleMapView(this);
    Picture1->HoleClick = [this](int hole) { Picture1_Click(hole); };
    Text1 = new QPlainTextEdit(this);
    Text1->setReadOnly(true);
    Text1->setAccessibleName(QStringLiteral("図にない穴と指摘"));
    Text1->setFixedHeight(Text1->fontMetrics().lineSpacing() * 5 + 10);
    for (const char16_t *caption : {u"印刷", u"PDF保存"}) {
        auto *button = new tk::Button(this, {0, 0, 1500, 400}, QString::fromUtf16(caption));
        button->setAccessibleName(button->Caption());
        Command1.Add(button);
    }
    Command1.On(&tk::Button::Click, [this](std::int16_t i) { Command1_Click(i); });
    Command1(Print).SetShortcutKey(QKeySequence(Qt::CTRL | Qt::Key_P));
    CloseOnEscape();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (tk::Button *button : Command1)
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Picture1, 1);
    layout->addWidget(Text1);
    SetTabPosition(&Command1(Print), 0);
    SetTabPosition(&Command1(SavePdf), 1);
    SetTabPosition(Text1, 2);
    ApplyTabOrder();
}

void Form4::ShowHoles(const HoleCheckResult &holes) {
    Picture1->SetHoles(holes);
    const QStringList notes = MapNotes(holes);
    const QString text =
        notes.isEmpty() ? QStringLiteral("図にない穴も、指摘もありません。") : notes.join(u'\n');
    if (Text1->toPlainText() != text)
        Text1->setPlainText(text);
}

void Form4::Command1_Click(std::int16_t Index) {
    switch (Index) {
    case Print:
        PrintWithDialog();
        break;
    case SavePdf:
        SavePdfWithDialog();
        break;
    default:
        break;
    }
}

void Form4::Picture1_Click(int hole) {
    TheForm1().FocusHoleX(hole);
}

void Form4::PrintWithDialog() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(SheetPageLayout());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("段取り表の印刷"));
    if (dialog.exec() == QDialog::Accepted)
        PrintSheet(printer);
}

bool Form4::PrintSheet(QPrinter &printer) {
    if (PaintSheetOn(printer, printer.resolution()))
        return true;
    tk::MsgBox(QStringLiteral("段取り表を印刷できませんでした。プリンターの接続と設定を確かめてから、もう一度"
                              "「印刷」を押して下さい。"));
    return false;
}

QString Form4::SuggestedPdfPath() {
    const QString base = QFileInfo(Program().Data.DataFileName).completeBaseName();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder).filePath((base.isEmpty() ? QStringLiteral("穴位置図") : base) +
                                 QStringLiteral(".pdf"));
}

void Form4::SavePdfWithDialog() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("段取り表をPDFで保存"),
                                                      SuggestedPdfPath(), QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty())
        SaveSheetPdf(path);
}

bool Form4::SaveSheetPdf(const QString &path) {
    // Written whole or not at all: a failed write leaves no half file behind.
    QSaveFile file(path);
    QString reason;
    if (file.open(QIODevice::WriteOnly)) {
        bool painted = false;
        {
            QPdfWriter writer(&file);
            writer.setPageLayout(SheetPageLayout());
            writer.setResolution(300);
            writer.setCreator(tk::ProgramTitle);
            writer.setTitle(QStringLiteral("段取り表"));
            painted = PaintSheetOn(writer, writer.resolution());
        }
        if (painted && file.commit())
            return true;
        reason = file.errorString();
        file.cancelWriting();
    } else {
        reason = file.errorString();
    }
    tk::MsgBox(
        QStringLiteral(
            "段取り表をPDFファイル「%1」に保存できませんでした。保存先のフォルダーと空き容量を確かめて、"
            "別の場所を選んで下さい。\n%2")
            .arg(QDir::toNativeSeparators(path), reason));
    return false;
}
