#include "screens/edit/Form1.h"

#include "data/HoleSheet.h"
#include "data/HoleTable.h"
#include "data/OperationDataFile.h"
#include "data/SlotMap.h"
#include "resources/Pictures.h"
#include "screens/Forms.h"
#include "screens/OpenDataFile.h"
#include "screens/fileselect/Form2.h"
#include "screens/help/Form3.h"
#include "screens/import/DxfImportWindow.h"
#include "screens/map/Form4.h"
#include "store/ProgramStore.h"
#include "toolkit/Program.h"

#include <QShortcut>

#include <array>
#include <optional>
#include <variant>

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
    HoleField Field;
};

constexpr std::array<Column, 8> Columns = {{
    {u"工　具", 720, 615, 135, 1800, 0, 0, HoleField::Tool},
    {u"Ｘ　軸", 2280, 615, 2040, 1125, 2000, 1215, HoleField::X},
    {u"Ｙ　軸", 3480, 615, 3240, 1000, 3200, 1100, HoleField::Y},
    {u"材料高さ", 4440, 735, 4320, 1000, 4270, 1100, HoleField::Height},
    {u"長穴長さ", 5520, 735, 5400, 1000, 5350, 1100, HoleField::Length},
    {u"径Φ", 6720, 735, 6480, 1000, 6440, 1100, HoleField::Diameter},
    {u"角　度", 7680, 735, 7560, 1000, 7500, 1100, HoleField::Angle},
    {u"面取り", 8880, 735, 8640, 1095, 0, 0, HoleField::Chamfer},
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

using HoleSheet::HoleColumnName;
using HoleSheet::Off;
using HoleSheet::On;

} // namespace

Form1::Form1() : tk::Form(tk::ProgramTitle, 9855, 9720, Pictures::ProgramIcon()) {
    CreateControls();
    CreateHoleMapControls();
    ConnectHandlers();
    SetTabOrder();
    // A data file dropped from a file manager opens as "開   く" opens it;
    // the record changed under the screen, so it is shown as on activation.
    AcceptDataFileDrops(
        this, [this] { Show(); }, [this](const QString &drawing) { ImportDrawing(drawing); });
    // A file opened while this screen is the active one (a drop, the map's
    // drawing import) brings no activation: it is shown anew here.
    connect(&Program().File, &OpenFile::RecordReplaced, this, [this] {
        if (LastActive() == this && isVisible())
            Form_Activate();
    });
}

void Form1::CreateControls() {
    // Creation order is stacking order: what is painted on the window's own
    // surface (labels, logo) first, then the frames, then the boxes.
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

    // The boxes that are never shown only carry a value (the pass-through
    // header lines, the stored codes of tools and chamfers): each gets its
    // widget only when something asks for the box itself.
    for (const HeaderBox &header : HeaderBoxes) {
        const auto make = [this, header] {
            auto *box = new tk::TextBox(this, header.Place, header.Font);
            box->SetVisible(header.Visible);
            // The pass-through header slots have no meaning to the program; name them by their line.
            box->setAccessibleName(header.Name ? QString::fromUtf16(header.Name)
                                               : QStringLiteral("ファイル%1行目の値").arg(header.Slot + 1));
            return box;
        };
        if (header.Visible)
            Text1.Set(header.Slot, make());
        else
            Text1.Defer(header.Slot, make);
    }

    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const int top = RowTop(k);
        for (int c = 0; c < int(Columns.size()); ++c) {
            const Column &column = Columns[std::size_t(c)];
            const int slot = ColumnOf(column.Field).SlotOf(k);
            const QString name = HoleColumnName(slot);
            if (c == ToolColumn || c == ChamferColumn) {
                const int left = (c == ToolColumn && k == 0) ? FirstToolLeft : column.Left;
                auto *combo = new tk::ComboBox(
                    this, {left, top, column.Width, CellHeight},
                    c == ToolColumn ? HoleSheet::ToolSelectorItems() : QStringList{On, Off}, CellFont);
                combo->setAccessibleName(name);
                (c == ToolColumn ? Combo1 : Combo2).Set(k, combo);
                // The hidden box that the update command writes the stored code into.
                const bool tool = c == ToolColumn;
                Text1.Defer(slot, [this, tool, top, name] {
                    auto *code = new tk::TextBox(
                        this, {tool ? ToolCodeLeft : ChamferCodeLeft, top, CodeWidth, CodeHeight},
                        tool ? std::optional<FontSpec>(HeaderFont) : std::nullopt);
                    code->SetVisible(false);
                    code->setAccessibleName(name + QStringLiteral(" コード"));
                    return code;
                });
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
        Command1.Add(button);
    }
    Command1(FileSelect).SetShortcutKey(QKeySequence(Qt::CTRL | Qt::Key_O));
    Command1(Save).SetShortcutKey(QKeySequence(Qt::CTRL | Qt::Key_S));

    Text2 = new tk::TextBox(this, {2160, 8450, 5415, 285}, FontSpec{tk::UiGothic, 9});
    Text2->setAccessibleName(QStringLiteral("編集中ファイル"));
    Label2->setBuddy(Text2);
    Text3 = new tk::TextBox(this, {5160, 8750, 2415, 270});
    Text3->setAccessibleName(QStringLiteral("ファイル名"));

    Picture1 = new tk::PictureBox(this, {240, 8280, 495, 495}, Pictures::HelpIcon());
    Picture1->setAccessibleName(QStringLiteral("ヘルプ"));
    Picture1->setToolTip(QStringLiteral("ヘルプ"));
    Picture1->setAccessibleDescription(QStringLiteral("作業の手順と機械の作業領域を表示します"));
    Picture1->SetShortcutKey(QKeySequence(Qt::Key_F1));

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
    // Tab positions from 0, as runs of controls: the file button, the header
    // boxes and tools' code boxes, the X column from hole 20 up, then the other
    // columns with their headers, and the buttons, selectors and boxes below.
    int position = 0;
    const auto put = [this, &position](QWidget *control) { SetTabPosition(control, position++); };
    // A box that is never shown holds its place here but takes no stop.
    const auto text1 = [&put, &position, this](int from, int to) {
        for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) {
            if (Text1.Built(i))
                put(&Text1(i));
            else
                ++position;
        }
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
    put(Command2); // the hole map's button, after every control of the table
    Q_ASSERT(position == 230);
    ApplyTabOrder();
}

HoleSheet::Texts Form1::ScreenTexts() const {
    HoleSheet::Texts texts;
    for (int i = 0; i < SlotMap::SlotCount; ++i)
        texts.Fields[std::size_t(i)] = Text1.Text(i);
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        texts.Tools[std::size_t(k)] = Combo1(k).Text();
        texts.Chamfers[std::size_t(k)] = Combo2(k).Text();
    }
    return texts;
}

void Form1::Form_Activate() {
    OperationData &data = Program().File.Data;
    m_filled = HoleSheet::Fill(data.SlotValues, ScreenTexts());
    std::copy(m_filled.HoleCodes.begin(), m_filled.HoleCodes.end(), data.HoleCodes.begin());
    std::copy(m_filled.HoleFlags.begin(), m_filled.HoleFlags.end(), data.HoleFlags.begin());
    const HoleSheet::Texts &shown = m_filled.Shown;
    for (int i = 0; i < SlotMap::SlotCount; ++i) {
        if (SlotMap::IsToolSlot(i))
            Combo1(i - SlotMap::ToolSlots).SetText(shown.Tools[std::size_t(i - SlotMap::ToolSlots)]);
        else if (SlotMap::IsChamferSlot(i))
            Combo2(i - SlotMap::ChamferSlots).SetText(shown.Chamfers[std::size_t(i - SlotMap::ChamferSlots)]);
        else
            Text1.SetText(i, shown.Fields[std::size_t(i)]);
    }
    Text2->SetText(Program().File.Path());
    Text3->SetText(Program().File.Name());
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
    // The length, diameter and angle fields and the chamfer switches are left
    // to ApplyHoleTypeFields, which shows each row's from its hole type:
    // showing all first and hiding most again would give the same screen at
    // the cost of dozens of widgets shown and hidden on every activation.
    ApplyHoleTypeFields();
}

void Form1::ApplyHoleTypeFields() {
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const HoleKind kind = HoleKindFor(HoleTypeCodeFor(Combo1(k).Text()));
        for (const HoleField field : {HoleField::Diameter, HoleField::Length, HoleField::Angle})
            Text1(ColumnOf(field).SlotOf(k)).SetVisible(ColumnOf(field).UsedBy(kind));
        Combo2(k).SetVisible(ColumnOf(HoleField::Chamfer).UsedBy(kind));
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
    // All or nothing: a refused field leaves the record and the code boxes as they were.
    OperationData &data = Program().File.Data;
    std::variant<SlotTexts, HoleSheet::Refusal> taken = TakeScreen();
    if (const auto *refusal = std::get_if<HoleSheet::Refusal>(&taken)) {
        tk::MsgBox(refusal->Message);
        Text1(refusal->Slot).setFocus(Qt::OtherFocusReason);
        return;
    }
    SlotTexts values = std::get<SlotTexts>(std::move(taken));
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        Text1.SetText(SlotMap::ToolSlots + k, values[std::size_t(SlotMap::ToolSlots + k)]);
        Text1.SetText(SlotMap::ChamferSlots + k, values[std::size_t(SlotMap::ChamferSlots + k)]);
    }
    data.SlotValues = std::move(values);
}

std::variant<SlotTexts, HoleSheet::Refusal> Form1::TakeScreen() const {
    std::bitset<SlotMap::SlotCount> visible;
    for (int i = 0; i < SlotMap::SlotCount; ++i)
        visible[std::size_t(i)] = Text1.Visible(i);
    return HoleSheet::Take(Program().File.Data, m_filled, ScreenTexts(), visible);
}

void Form1::ImportDrawing(const QString &drawing) {
    OpenFile &file = Program().File;
    if (!file.IsOpen()) {
        tk::MsgBox(
            QStringLiteral("図面の穴を取り込む運転データファイルを、先に「① ファイル選択」で開いて下さい。"));
        return;
    }
    // The drawing replaces the hole rows of the record: typed edits not yet
    // taken in would be lost without a word.
    if (EditsPending() &&
        !tk::AskYesNo(QStringLiteral("編集中の内容がまだ「② 更　新」で取り込まれていません。\n"
                                     "図面の穴で置き換えると、その内容は失われます。続けますか？")))
        return;
    QWidget *parent = Form4Exists() && TheForm4().isVisible() ? static_cast<QWidget *>(&TheForm4()) : this;
    const std::optional<Dxf::Values> values =
        drawing.isEmpty() ? ChooseDxfAndImport(parent, file.Path(), file.Data.SlotValues, Text4->Text())
                          : ShowDxfImport(parent, drawing, file.Data.SlotValues, Text4->Text());
    if (!values)
        return;
    // As opening a file would: the screen is filled again from the record,
    // and "③ ファイル保存" writes it as usual.
    file.Data.SlotValues = *values;
    Form_Activate();
    CheckHoleFields();
}

bool Form1::EditsPending() const {
    // By the update's own rule: what "② 更　新" would store now differs from
    // the record, or it would refuse a field. "123.0" typed over 123 is no edit.
    const std::variant<SlotTexts, HoleSheet::Refusal> typed = TakeScreen();
    return std::holds_alternative<HoleSheet::Refusal>(typed) ||
           std::get<SlotTexts>(typed) != Program().File.Data.SlotValues;
}

void Form1::SaveFile() {
    OpenFile &file = Program().File;
    // Saved only where the record came from: a file another program changed
    // is overwritten only when the operator says so.
    const std::optional<FileError> error =
        file.Save([](const QString &question) { return tk::AskYesNo(question); });
    if (error) // a successful save shows nothing
        tk::MsgBox(HoleSheet::SaveErrorMessage(*error, file.Data.SlotLabels, file.Name()));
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

void Form1::CreateHoleMapControls() {
    // Free space between the help icon, "編集中ファイル", the path and the bulk-set button.
    Command2 = new tk::Button(this, {795, 8520, 1200, 420}, QStringLiteral("穴位置図"),
                              FontSpec{tk::GothicFixed, 9});
    Command2->setAccessibleName(QStringLiteral("穴位置図"));
    Command2->setToolTip(QStringLiteral("穴位置図を開きます (F2)"));
    Command2->Click = [this] { Command2_Click(); };
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, [this] { tk::Raise(Command2->Click); });
    // The setup sheet is printed from the map, which shows what the sheet holds.
    OnKey(QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        Command2_Click();
        TheForm4().Command1(0).click();
    });

    m_holeCheckTimer.setSingleShot(true);
    m_holeCheckTimer.setInterval(0);
    connect(&m_holeCheckTimer, &QTimer::timeout, this, [this] { CheckHoleFields(); });
    for (int k = 0; k < SlotMap::HoleCount; ++k)
        connect(&Combo1(k), &QComboBox::editTextChanged, &m_holeCheckTimer, qOverload<>(&QTimer::start));
    for (int i = SlotMap::XSlots; i < SlotMap::ChamferSlots; ++i)
        connect(&Text1(i), &QLineEdit::textChanged, &m_holeCheckTimer, qOverload<>(&QTimer::start));
    for (int k = 0; k < SlotMap::HoleCount; ++k)
        connect(&Combo2(k), &QComboBox::editTextChanged, &m_holeCheckTimer, qOverload<>(&QTimer::start));
    connect(&Text1(SlotMap::TitleSlot), &QLineEdit::textChanged, &m_holeCheckTimer,
            qOverload<>(&QTimer::start));
}

HoleTableTexts Form1::HoleTexts() const {
    return HoleSheet::HoleRowsOf(ScreenTexts());
}

const HoleCheckResult &Form1::HoleChecks() {
    if (m_holeCheckTimer.isActive())
        CheckHoleFields();
    return m_holeChecks;
}

void Form1::CheckHoleFields() {
    m_holeCheckTimer.stop();
    m_holeChecks = CheckHoleTable(HoleTexts());
    // A marked field: light red, with the reasons as tooltip and for screen readers.
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        for (const HoleColumn &column : HoleColumns) {
            // The selectors' columns are never marked.
            const HoleField field = column.Field;
            if (field == HoleField::Tool || field == HoleField::Chamfer)
                continue;
            tk::TextBox &box = Text1(column.SlotOf(k));
            const QString reasons = m_holeChecks.ReasonsFor(k, field).join(u'\n');
            if (box.toolTip() == reasons)
                continue;
            box.setToolTip(reasons);
            box.setAccessibleDescription(reasons);
            if (reasons.isEmpty()) {
                box.setPalette(QPalette());
            } else {
                QPalette marked = box.palette();
                marked.setColor(QPalette::Base, QColor(0xFF, 0xD6, 0xD6));
                box.setPalette(marked);
            }
        }
    }
    // A hidden map is brought up to date when it is shown again.
    if (Form4Exists() && TheForm4().isVisible())
        TheForm4().ShowHoles(m_holeChecks);
}

void Form1::Command2_Click() {
    Form4 &map = TheForm4();
    // A hole chosen on the map is edited here, and holes taken from a drawing come here.
    connect(&map, &Form4::HoleChosen, this, &Form1::FocusHoleX, Qt::UniqueConnection);
    connect(&map, &Form4::DrawingImportAsked, this, &Form1::ImportDrawing, Qt::UniqueConnection);
    // Whether the sheet may be printed is this screen's to say.
    map.EditsNotTakenIn = [this] { return EditsPending(); };
    map.ShowHoles(HoleChecks());
    map.Show();
}

void Form1::FocusHoleX(int hole) {
    Show();
    Text1(SlotMap::XSlots + hole).setFocus(Qt::MouseFocusReason);
}
