#include "screens/edit/Form1.h"

#include "app/ProgramStore.h"
#include "data/Cp932.h"
#include "data/HoleTypeCodes.h"
#include "data/NumberText.h"
#include "data/OperationDataFile.h"
#include "data/SlotMap.h"
#include "resources/Pictures.h"
#include "screens/Forms.h"
#include "screens/OpenDataFile.h"
#include "screens/fileselect/Form2.h"
#include "screens/help/Form3.h"
#include "toolkit/Program.h"

#include <QKeyEvent>

#include <array>
#include <cmath>
#include <optional>

namespace {

using tk::FontSpec;
using tk::Twips;

// One column of the hole table. Both combo columns have no frame.
struct Column {
    const char16_t *Header; // caption of Label1
    int HeaderLeft;
    int HeaderWidth;
    int Left; // of the cells
    int Width;
    int FrameLeft; // FrameWidth 0: no frame behind the column
    int FrameWidth;
    int FirstSlot;        // slot of hole 0
    const char16_t *Name; // the column in messages and accessible names
};

constexpr std::array<Column, 8> Columns = {{
    {u"工　具", 720, 615, 135, 1800, 0, 0, SlotMap::ToolSlots, u"工具"},
    {u"Ｘ　軸", 2280, 615, 2040, 1125, 2000, 1215, SlotMap::XSlots, u"Ｘ軸"},
    {u"Ｙ　軸", 3480, 615, 3240, 1000, 3200, 1100, SlotMap::YSlots, u"Ｙ軸"},
    {u"材料高さ", 4440, 735, 4320, 1000, 4270, 1100, SlotMap::HeightSlots, u"材料高さ"},
    {u"長穴長さ", 5520, 735, 5400, 1000, 5350, 1100, SlotMap::LengthSlots, u"長穴長さ"},
    {u"径Φ", 6720, 735, 6480, 1000, 6440, 1100, SlotMap::DiameterSlots, u"径Φ"},
    {u"角　度", 7680, 735, 7560, 1000, 7500, 1100, SlotMap::AngleSlots, u"角度"},
    {u"面取り", 8880, 735, 8640, 1095, 0, 0, SlotMap::ChamferSlots, u"面取り"},
}};
constexpr int ToolColumn = 0;
constexpr int ChamferColumn = 7;

constexpr int HeaderTop = 600;
constexpr int HeaderHeight = 255;
constexpr int FrameTop = 840;
constexpr int FrameHeight = 7350;
constexpr int FirstRowTop = 960;
constexpr int RowPitch = 360;
constexpr int CellHeight = 345;
constexpr int FirstToolLeft = 120; // Combo1(0) sits 15 twips left of the others

constexpr int RowTop(int hole) {
    return FirstRowTop + RowPitch * hole;
}

// The hidden boxes that carry the code of each tool and chamfer.
constexpr int ToolCodeLeft = 9600;
constexpr int ChamferCodeLeft = 10200;
constexpr int CodeWidth = 1000;
constexpr int CodeHeight = 270;

const FontSpec HeaderFont{tk::GothicFixed, 9};
const FontSpec CellFont{tk::GothicFixed, 11.25};
const FontSpec ButtonFont{tk::GothicFixed, 11.25};

struct HeaderBox {
    int Slot;
    Twips Place;
    std::optional<FontSpec> Font;
    bool Visible;
    const char16_t *Name;
};

const std::array<HeaderBox, 4> HeaderBoxes = {{
    {0, {-1080, 1320, 1335, 270}, std::nullopt, false, nullptr},
    {1, {-1560, 840, 1815, 270}, std::nullopt, false, nullptr},
    {2, {600, 0, 6975, 375}, FontSpec{tk::GothicFixed, 14.25, true}, true, u"タイトル"},
    {3, {-1920, 360, 1815, 270}, std::nullopt, false, nullptr},
}};

struct ButtonRow {
    Twips Place;
    const char16_t *Caption;
    double Points;
};

const std::array<ButtonRow, 5> Buttons = {{
    {{7800, 0, 2055, 400}, u"① ファイル選択", 11.25},
    {{7680, 8280, 2055, 495}, u"② 更　新", 11.25},
    {{7680, 9000, 2055, 495}, u"③ ファイル保存", 11.25},
    {{120, 9000, 1815, 495}, u"終　　了", 11.25},
    {{2040, 8800, 1935, 285}, u"材料高さ一括セット", 8.25},
}};

enum Command : std::int16_t { FileSelect = 0, Update = 1, Save = 2, Exit = 3, BulkSet = 4 };

// The list of every tool selector, in screen order (not code order).
const QStringList &ToolItems() {
    static const QStringList items = {
        QStringLiteral("M3(SUS)"),   QStringLiteral("M4(SUS)"),    QStringLiteral("M5(SUS)"),
        QStringLiteral("M6(SUS)"),   QStringLiteral("M8(SUS)"),    QStringLiteral("M10(SUS)"),
        QStringLiteral("Φ2.6(SUS)"), QStringLiteral("Φ3.3(SUS)"),  QStringLiteral("Φ4.2(SUS)"),
        QStringLiteral("Φ5.0(SUS)"), QStringLiteral("Φ6.6(SUS)"),  QStringLiteral("Φ8.5(SUS)"),
        QStringLiteral("Φ7.0(SUS)"), QStringLiteral("Φ10.0(SUS)"), QStringLiteral("M3(SS)"),
        QStringLiteral("M4(SS)"),    QStringLiteral("M5(SS)"),     QStringLiteral("M6(SS)"),
        QStringLiteral("M8(SS)"),    QStringLiteral("M10(SS)"),    QStringLiteral("Φ2.6(SS)"),
        QStringLiteral("Φ3.3(SS)"),  QStringLiteral("Φ4.2(SS)"),   QStringLiteral("Φ5.0(SS)"),
        QStringLiteral("Φ6.6(SS)"),  QStringLiteral("Φ8.5(SS)"),   QStringLiteral("Φ7.0(SS)"),
        QStringLiteral("Φ10.0(SS)"), QStringLiteral("長穴"),       QStringLiteral("大穴"),
    };
    return items;
}

const QString On = QStringLiteral("ON");
const QString Off = QStringLiteral("OFF");
const QString Elongated = QStringLiteral("長穴");
const QString Large = QStringLiteral("大穴");

// "穴3 Ｘ軸" for a per-hole slot; the separator lets messages read "穴3 の Ｘ軸".
QString HoleColumnName(int slot, const QString &separator = QStringLiteral(" ")) {
    for (const Column &column : Columns) {
        if (slot >= column.FirstSlot && slot < column.FirstSlot + SlotMap::HoleCount)
            return QStringLiteral("穴%1").arg(slot - column.FirstSlot + 1) + separator +
                   QString::fromUtf16(column.Name);
    }
    return {};
}

// What the operator knows a slot by: the title, a hole's column, or, for the
// pass-through header slots, the label the file gives them.
QString SlotDescription(int slot) {
    if (slot == SlotMap::TitleSlot)
        return QStringLiteral("タイトル");
    if (slot < SlotMap::ToolSlots) {
        const QString &label = Program().Data.SlotLabels[std::size_t(slot)];
        return label.isEmpty() ? QStringLiteral("ファイル%1行目の値").arg(slot + 1)
                               : QStringLiteral("「%1」").arg(label);
    }
    return HoleColumnName(slot, QStringLiteral(" の "));
}

// Decimal integer text within the 16-bit range; anything else counts as an
// empty slot.
std::int16_t Int16OrZero(const QString &text) {
    bool ok = false;
    const short value = text.trimmed().toShort(&ok, 10);
    return ok ? std::int16_t(value) : std::int16_t(0);
}

// The first character of text that code page 932 cannot hold.
QString FirstUnencodable(const QString &text) {
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (!Cp932::Encode(one))
            return one;
    }
    return {};
}

} // namespace

Form1::Form1() : tk::Form(tk::ProgramTitle, 9855, 9720, Pictures::ProgramIcon()) {
    CreateControls();
    ConnectHandlers();
    SetTabOrder();
    // A data file dropped from a file manager opens as "開   く" opens it;
    // the record changed under the screen, so it is shown as on activation.
    AcceptDataFileDrops(this, [this] {
        Show();
        if (LastActive() == this)
            Form_Activate();
    });
}

void Form1::CreateControls() {
    // Creation order is stacking order: what the classic form paints on its
    // own surface (labels, logo) first, then the frames, then the boxes.
    for (int c = 0; c < int(Columns.size()); ++c) {
        const Column &column = Columns[std::size_t(c)];
        Label1.Add(new tk::Label(this, {column.HeaderLeft, HeaderTop, column.HeaderWidth, HeaderHeight},
                                 QString::fromUtf16(column.Header), HeaderFont));
    }
    Label2 = new tk::Label(this, {1440, 8200, 1815, 255}, QStringLiteral("編集中ファイル"), ButtonFont,
                           Qt::AlignLeft, true);
    Label3 = new tk::Label(this, {3240, 9240, 375, 255}, QStringLiteral("mm"),
                           FontSpec{tk::GothicProportional, 9.75}, Qt::AlignLeft, true);
    Image4 = new tk::Image(this, {3720, 9120, 3690, 540}, Pictures::Logo());

    for (const Column &column : Columns) {
        if (column.FrameWidth > 0)
            Frame1.Add(new tk::Frame(this, {column.FrameLeft, FrameTop, column.FrameWidth, FrameHeight}));
    }

    for (const HeaderBox &header : HeaderBoxes) {
        auto *box = new tk::TextBox(this, header.Place, header.Font);
        box->SetVisible(header.Visible);
        // The pass-through header slots have no meaning to the program; name them by their line.
        box->setAccessibleName(header.Name ? QString::fromUtf16(header.Name)
                                           : QStringLiteral("ファイル%1行目の値").arg(header.Slot + 1));
        Text1.Set(header.Slot, box);
    }

    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const int top = RowTop(k);
        for (int c = 0; c < int(Columns.size()); ++c) {
            const Column &column = Columns[std::size_t(c)];
            const int slot = column.FirstSlot + k;
            const QString name = HoleColumnName(slot);
            if (c == ToolColumn || c == ChamferColumn) {
                const int left = (c == ToolColumn && k == 0) ? FirstToolLeft : column.Left;
                auto *combo =
                    new tk::ComboBox(this, {left, top, column.Width, CellHeight},
                                     c == ToolColumn ? ToolItems() : QStringList{On, Off}, CellFont);
                combo->setAccessibleName(name);
                (c == ToolColumn ? Combo1 : Combo2).Set(k, combo);
                // The hidden box that the update command writes the stored code into.
                const bool tool = c == ToolColumn;
                auto *code =
                    new tk::TextBox(this, {tool ? ToolCodeLeft : ChamferCodeLeft, top, CodeWidth, CodeHeight},
                                    tool ? std::optional<FontSpec>(HeaderFont) : std::nullopt);
                code->SetVisible(false);
                code->setAccessibleName(name + QStringLiteral(" コード"));
                Text1.Set(slot, code);
                continue;
            }
            auto *cell =
                new tk::TextBox(this, {column.Left, top, column.Width, CellHeight}, CellFont, Qt::AlignRight);
            cell->setAccessibleName(name);
            // Positions, sizes and angles are typed as digits: ask the input method for them.
            cell->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            Text1.Set(slot, cell);
        }
    }

    for (std::size_t n = 0; n < Buttons.size(); ++n) {
        const ButtonRow &row = Buttons[n];
        auto *button = new tk::Button(this, row.Place, QString::fromUtf16(row.Caption),
                                      FontSpec{tk::GothicFixed, row.Points});
        button->setAccessibleName(button->Caption());
        Command1.Add(button);
    }

    Text2 = new tk::TextBox(this, {2160, 8450, 5415, 285}, FontSpec{tk::UiGothic, 9});
    Text2->setAccessibleName(QStringLiteral("編集中ファイル"));
    Label2->setBuddy(Text2);
    Text3 = new tk::TextBox(this, {5160, 8750, 2415, 270});
    Text3->setAccessibleName(QStringLiteral("ファイル名"));

    Picture1 = new tk::PictureBox(this, {240, 8280, 495, 495}, Pictures::HelpIcon());
    Picture1->setAccessibleName(QStringLiteral("ヘルプ"));
    Picture1->setToolTip(QStringLiteral("ヘルプ"));
    // The classic picture box is a tab stop; let Space or Enter open the help from it.
    Picture1->setFocusPolicy(Qt::TabFocus);
    Picture1->setStyleSheet(QStringLiteral("QLabel:focus { border: 1px dotted black; }"));
    Picture1->installEventFilter(this);

    Text4 = new tk::TextBox(this, {2040, 9120, 1095, 270}, std::nullopt, Qt::AlignRight);
    Text4->SetText(QStringLiteral("65"));
    Text4->setAccessibleName(QStringLiteral("一括セットする材料高さ (mm)"));
    Text4->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    Label3->setBuddy(Text4);
}

void Form1::ConnectHandlers() {
    Text1.On(&tk::TextBox::GotFocus, [this](std::int16_t i) { Text1_GotFocus(i); });
    Combo1.On(&tk::ComboBox::GotFocus, [this](std::int16_t i) { Combo1_GotFocus(i); });
    Command1.On(&tk::Button::Click, [this](std::int16_t i) { Command1_Click(i); });
    Picture1->Click = [this] { Picture1_Click(); };
}

void Form1::SetTabOrder() {
    // The tab table of the layout as runs of controls; positions count up from 0.
    int position = 0;
    const auto put = [this, &position](QWidget *control) { SetTabPosition(control, position++); };
    const auto text1 = [&put, this](int from, int to) {
        for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
            put(&Text1(i));
    };
    const auto label1 = [&put, this](int from, int to) {
        for (int i = from; i <= to; ++i)
            put(&Label1(i));
    };
    put(&Command1(FileSelect));
    text1(0, 23);
    text1(43, 24); // the X column from hole 20 up to hole 1
    text1(44, 104);
    label1(0, 5);
    text1(105, 123);
    label1(6, 6);
    text1(124, 143);
    label1(7, 7);
    text1(144, 163);
    put(&Command1(Update));
    put(Label2);
    put(Text2);
    put(&Command1(Save));
    for (tk::ComboBox *combo : Combo1)
        put(combo);
    put(Picture1);
    put(&Command1(Exit));
    for (tk::ComboBox *combo : Combo2)
        put(combo);
    for (tk::Frame *frame : Frame1)
        put(frame);
    put(Text3);
    put(&Command1(BulkSet));
    put(Text4);
    put(Label3);
    Q_ASSERT(position == 229);
    ApplyTabOrder();
}

void Form1::Form_Activate() {
    OperationData &data = Program().Data;
    for (int i = 0; i < SlotMap::SlotCount; ++i) {
        const QString &v = data.SlotValues[std::size_t(i)];
        if (SlotMap::IsToolSlot(i)) {
            const int k = i - SlotMap::ToolSlots;
            const std::int16_t code = Int16OrZero(v);
            data.HoleCodes[std::size_t(k)] = code;
            Combo1(k).SetText(HoleTypeLabelFor(code));
        } else if (SlotMap::IsChamferSlot(i)) {
            const int k = i - SlotMap::ChamferSlots;
            const std::int16_t flag = Int16OrZero(v);
            data.HoleFlags[std::size_t(k)] = flag;
            if (flag == 0)
                Combo2(k).SetText(Off);
            else if (flag == 1)
                Combo2(k).SetText(On);
        } else if (SlotMap::IsNumberSlot(i)) {
            // An empty slot empties its field, and text that is no
            // number is shown as stored so that the operator sees it.
            const std::optional<double> stored = v.isEmpty() ? std::nullopt : ParseNumber(v);
            Text1(i).SetText(stored ? FormatNumber(*stored / 1000) : v);
        } else {
            Text1(i).SetText(v);
        }
    }
    Text2->SetText(data.DataFilePath);
    Text3->SetText(data.DataFileName);
    if (Text2->Text().isEmpty())
        ShowNoFileState();
    else
        ShowFileState();
}

void Form1::ShowNoFileState() {
    for (Command n : {Update, Save, BulkSet})
        Command1(n).SetEnabled(false);
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        Combo1(k).SetVisible(false);
        Combo2(k).SetVisible(false);
    }
    for (int i = SlotMap::XSlots; i < SlotMap::ChamferSlots; ++i)
        Text1(i).SetVisible(false);
    Text1(SlotMap::TitleSlot).SetVisible(false);
}

void Form1::ShowFileState() {
    for (Command n : {Update, Save, BulkSet})
        Command1(n).SetEnabled(true);
    for (int k = 0; k < SlotMap::HoleCount; ++k)
        Combo1(k).SetVisible(true);
    for (int i = SlotMap::XSlots; i < SlotMap::LengthSlots; ++i)
        Text1(i).SetVisible(true);
    Text1(SlotMap::TitleSlot).SetVisible(true);
    // The length, diameter and angle fields and the chamfer switches are shown
    // and then partly hidden again by the field rule in the same handler;
    // leaving both to the rule gives the same screen without hiding and
    // showing dozens of widgets on every activation.
    ApplyHoleTypeFields();
}

void Form1::ApplyHoleTypeFields() {
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const QString t = Combo1(k).Text();
        const bool elongated = t == Elongated;
        const bool large = t == Large;
        Text1(SlotMap::DiameterSlots + k).SetVisible(elongated || large);
        Combo2(k).SetVisible(!elongated && !large);
        Text1(SlotMap::LengthSlots + k).SetVisible(elongated);
        Text1(SlotMap::AngleSlots + k).SetVisible(elongated);
    }
}

void Form1::Text1_GotFocus(std::int16_t) {
    ApplyHoleTypeFields();
}

void Form1::Combo1_GotFocus(std::int16_t) {
    ApplyHoleTypeFields();
}

void Form1::Command1_Click(std::int16_t Index) {
    switch (Index) {
    case FileSelect:
        TheForm2().Show();
        break;
    case Update:
        UpdateRecord();
        break;
    case Save:
        SaveFile();
        break;
    case Exit:
        tk::EndProgram();
        break;
    case BulkSet:
        BulkSetHeight();
        break;
    default:
        break;
    }
}

void Form1::UpdateRecord() {
    // All or nothing. Every number is read before anything is
    // written, so a refused field leaves the record and the code boxes as they were.
    OperationData &data = Program().Data;
    std::array<QString, SlotMap::SlotCount> values = data.SlotValues;
    for (int i = SlotMap::XSlots; i < SlotMap::AngleSlots; ++i) {
        if (values[std::size_t(i)].isEmpty())
            continue; // a hole the file does not use stays unused
        const std::optional<double> typed = ParseNumber(Text1(i).Text(), true);
        const double product = typed ? *typed * 1000 : 0;
        if (!typed || !std::isfinite(product)) {
            tk::MsgBox(QStringLiteral("%1 の値が数値ではありません。")
                           .arg(HoleColumnName(i, QStringLiteral(" の "))));
            Text1(i).setFocus(Qt::OtherFocusReason);
            return;
        }
        values[std::size_t(i)] = FormatNumber(std::min(product, 3000000.0));
    }
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const QString tool = QString::number(HoleTypeCodeFor(Combo1(k).Text()));
        const QString chamfer = Combo2(k).Text() == Off ? QStringLiteral("0") : QStringLiteral("1");
        values[std::size_t(SlotMap::ToolSlots + k)] = tool;
        values[std::size_t(SlotMap::ChamferSlots + k)] = chamfer;
    }
    for (int i = SlotMap::HeaderSlots; i < SlotMap::ToolSlots; ++i)
        values[std::size_t(i)] = Text1(i).Text();
    for (int i = SlotMap::AngleSlots; i < SlotMap::ChamferSlots; ++i)
        values[std::size_t(i)] = Text1(i).Text();

    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        Text1(SlotMap::ToolSlots + k).SetText(values[std::size_t(SlotMap::ToolSlots + k)]);
        Text1(SlotMap::ChamferSlots + k).SetText(values[std::size_t(SlotMap::ChamferSlots + k)]);
    }
    data.SlotValues = std::move(values);
}

void Form1::SaveFile() {
    const OperationData &data = Program().Data;
    const std::optional<FileError> error = WriteOperationDataFile(data, data.DataFilePath);
    if (!error)
        return; // a successful save shows nothing
    QString text = error->message;
    if (error->kind == FileError::Kind::Unencodable && error->slot >= 0) {
        const std::size_t slot = std::size_t(error->slot);
        const QString &value = data.SlotValues[slot];
        const QString bad = FirstUnencodable(value);
        // Labels come from the file and so always encode; the value is the usual culprit.
        const QString where = bad.isEmpty() ? QStringLiteral("ファイル%1行目の項目名").arg(error->slot + 1)
                                            : SlotDescription(error->slot);
        const QString character = bad.isEmpty() ? FirstUnencodable(data.SlotLabels[slot]) : bad;
        text =
            QStringLiteral(
                "%1 に運転データファイルで使えない文字「%2」があるため「%3」を保存できませんでした。")
                .arg(where, character, data.DataFileName.isEmpty() ? data.DataFilePath : data.DataFileName);
    } else if (error->kind == FileError::Kind::Other && !error->systemReason.isEmpty()) {
        text += QLatin1Char('\n') + error->systemReason;
    }
    tk::MsgBox(text);
}

void Form1::BulkSetHeight() {
    const QString height = Text4->Text();
    for (int i = SlotMap::HeightSlots; i < SlotMap::HeightSlots + SlotMap::HoleCount; ++i)
        Text1(i).SetText(height);
}

void Form1::Picture1_Click() {
    // Reset before showing, so the help screen's activation reads step 0
    // whether it runs inside Show() or after it.
    Program().PcGuideStep = 0;
    Program().MachineGuideStep = 0;
    TheForm3().Show();
}

void Form1::CloseBox() {
    tk::EndProgram();
}

bool Form1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Picture1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            tk::Raise(Picture1->Click);
            return true;
        }
    }
    return tk::Form::eventFilter(watched, event);
}
