/*
 * Builds the help screen and drives its two step-by-step picture guides. The constructor creates
 * every picture and label in the bottom-to-top order of StackFromBottom, then adds the text box
 * and the buttons. It then names the controls for screen readers, wires the clicks and the F2
 * shortcut, and sets the tab order. The current step of each guide is kept in Program() as
 * PcGuideStep and MachineGuideStep, so it outlasts the screen being hidden. The arrow buttons
 * change those steps, and UpdateGuideCaptions and ShowGuidePictures redraw the caption and the
 * picture from them. Image1 and Image2 are two versions of one drawing at the same place; one is
 * shown at a time, and a click or F2 swaps them.
 */
#include "screens/help/Form3.h"

#include "resources/Pictures.h"
#include "screens/Forms.h"
#include "screens/help/GuidePictures.h"
#include "store/ProgramStore.h"
#include "toolkit/Fonts.h"
#include "toolkit/Program.h"
#include "toolkit/VerticalLabel.h"

#include <QShortcut>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// One caption per PC guide step, indexed by PcGuideStep. Its size of PcGuideLast + 1 matches
// PcGuidePictures and the twelve Image3 pictures that StackFromBottom creates, so a step always
// has both a caption and a picture.
const std::array<const char16_t *, PcGuideLast + 1> PcGuideCaptions = {
    u"手　順",
    u"①『ファイル選択』",
    u"② 選択画面表示",
    u"③ USBメモリ選択",
    u"④ \\File\\フォルダ内ファイル選択",
    u"⑤ 確認メッセージ表示",
    u"⑥ 『ＯＫ』",
    u"⑦ 編集画面",
    u"⑧ 運転データを編集",
    u"⑨ 編集後、更新",
    u"⑩ ファイル保存",
    u"⑪ 終　了",
};

// clang-format off
const std::array<const char16_t *, MachineGuideLast + 1> MachineGuideCaptions = {
    u"タッピングマシン",
    u"①『ＵＳＢ運転』選択",
    u"② 運転データ選択画面",
    u"③ 運転データ選択",
    u"④ 『確定』選択",
    u"⑤ 『計算開始』選択",
    u"⑥ 運転画面表示",
    u"⑦ 運転開始",
};
// clang-format on

const tk::FontSpec Gothic9 = {tk::GothicFixed, 9};
const tk::FontSpec Gothic9Bold = {tk::GothicFixed, 9, true};
const tk::FontSpec Gothic11 = {tk::GothicFixed, 11.25};
const tk::FontSpec Gothic11Bold = {tk::GothicFixed, 11.25, true};
const tk::FontSpec Gothic11BoldUnderlined = {tk::GothicFixed, 11.25, true, true};
const tk::FontSpec Gothic12Bold = {tk::GothicFixed, 12, true};
const tk::FontSpec Gothic12BoldUnderlined = {tk::GothicFixed, 12, true, true};
const tk::FontSpec GothicVertical9 = {tk::GothicVertical, 9};

// One label's place in twips as left, top, width and height, with its caption and font. Align is
// left unless a row names another alignment.
struct LabelRow {
    tk::Twips Place;
    const char16_t *Caption;
    tk::FontSpec Font;
    Qt::Alignment Align = Qt::AlignLeft;
};

// Indexed as the Label2 control array. Each row in the vertical face holds one character in a
// 255-twip cell, and those cells stack in two columns; the constructor makes a VerticalLabel for
// them.
const std::array<LabelRow, 10> Label2Rows = {{
    {{4440, 4560, 1695, 255}, u"Ｘ軸 作業範囲", Gothic9Bold},
    {{1200, 2760, 255, 255}, u"Ｙ", GothicVertical9},
    {{1200, 2520, 255, 255}, u"軸", GothicVertical9},
    {{1440, 3000, 255, 255}, u"作", GothicVertical9},
    {{1440, 2760, 255, 255}, u"業", GothicVertical9},
    {{1440, 2520, 255, 255}, u"範", GothicVertical9},
    {{1440, 2280, 255, 255}, u"囲", GothicVertical9},
    {{510, 4890, 7575, 255},
     u"※入力は小数点３桁までが有効です（以降は切捨てられます）",
     Gothic11BoldUnderlined},
    {{960, 5160, 495, 255}, u"例）", Gothic11Bold},
    {{3000, 5160, 3975, 255}, u"角度は小数点は切捨てられます", Gothic11BoldUnderlined},
}};

// The two headings of the guides, one over each half and centred, indexed as Label4.
const std::array<LabelRow, 2> Label4Rows = {{
    {{840, 5640, 4095, 375}, u"【運転データ作成ソフト】手順", Gothic12BoldUnderlined, Qt::AlignHCenter},
    {{5640, 5640, 3855, 375}, u"【ＵＳＢメモリ運転】手順", Gothic12BoldUnderlined, Qt::AlignHCenter},
}};

// Label3 and Label5 start with the first caption of each guide; UpdateGuideCaptions replaces it on
// every activation and every arrow click.
const LabelRow Label1Row = {
    {2400, 600, 5535, 255}, u"画面をクリックすると作業領域が表示されます。", Gothic11};
const LabelRow Label3Row = {{720, 6000, 4215, 375}, u"手　順", Gothic12Bold, Qt::AlignHCenter};
const LabelRow Label5Row = {{6120, 6000, 3255, 255}, u"機 械 操 作", Gothic12Bold, Qt::AlignHCenter};

// Index order, not screen order: the right pair's indices run upward.
const std::array<LabelRow, 4> Command2Rows = {{
    {{720, 6240, 375, 375}, u"▲", Gothic9},
    {{720, 6720, 375, 375}, u"▼", Gothic9},
    {{5280, 6720, 375, 375}, u"▼", Gothic9},
    {{5280, 6240, 375, 375}, u"▲", Gothic9},
}};

// What each arrow button does, for a screen reader; index order as above.
const std::array<const char16_t *, 4> Command2Names = {
    u"ＰＣ操作 次の手順",
    u"ＰＣ操作 前の手順",
    u"機械操作 前の手順",
    u"機械操作 次の手順",
};

// The drawing's switch from the keyboard, without a tab stop of its own.
const QKeySequence DrawingSwitchKey(Qt::Key_F2);

// Image1 and Image2 share this place, so swapping their visibility looks like one drawing changing
// in place.
const tk::Twips DrawingPlace = {240, 360, 10275, 4260};
const tk::Twips LogoPlace = {3240, 0, 3690, 540};

// Labels and images are painted on the window's surface; the later one
// created lies on top, so this list runs from the bottom of the pile upward.
enum class Kind { Image1, Image2, Image3, Image4, Image5, Label1, Label2, Label3, Label4, Label5 };
// Index picks the element of a control array; single controls leave it at 0, which nothing reads.
struct Layer {
    Kind What;
    int Index = 0;
};
// Every picture and label appears exactly once: Image5 0 to 7, Image3 0 to 11, Label2 0 to 9,
// Label4 0 and 1, and each single control. Image3 and Image5 elements are created out of index
// order, so the control arrays are filled by index through Set rather than appended.
const Layer StackFromBottom[] = {
    {Kind::Image5, 1}, {Kind::Image5, 2}, {Kind::Image5, 3},  {Kind::Image5, 4},  {Kind::Image5, 5},
    {Kind::Image5, 6}, {Kind::Image5, 7}, {Kind::Image3, 5},  {Kind::Image3, 6},  {Kind::Image3, 7},
    {Kind::Image3, 8}, {Kind::Image3, 9}, {Kind::Image3, 10}, {Kind::Image3, 11}, {Kind::Image2},
    {Kind::Image1},    {Kind::Label1},    {Kind::Label2, 0},  {Kind::Label2, 1},  {Kind::Label2, 2},
    {Kind::Label2, 3}, {Kind::Label2, 4}, {Kind::Label2, 5},  {Kind::Label2, 6},  {Kind::Image3, 0},
    {Kind::Image3, 1}, {Kind::Image3, 2}, {Kind::Image3, 3},  {Kind::Image3, 4},  {Kind::Label3},
    {Kind::Image4},    {Kind::Label4, 0}, {Kind::Image5, 0},  {Kind::Label4, 1},  {Kind::Label5},
    {Kind::Label2, 7}, {Kind::Label2, 8}, {Kind::Label2, 9},
};

// Makes a plain, non-vertical label from a row.
tk::Label *MakeLabel(tk::Form *form, const LabelRow &row) {
    return new tk::Label(form, row.Place, QString::fromUtf16(row.Caption), row.Font, row.Align);
}

} // namespace

Form3::Form3() : tk::Form(QStringLiteral("HELP"), 10665, 9900, Pictures::HelpFormIcon()) {
    // Creation order is stacking order, so reordering StackFromBottom changes which picture or
    // label covers which.
    for (const Layer &layer : StackFromBottom) {
        const int i = layer.Index;
        switch (layer.What) {
        case Kind::Image1:
            Image1 = new tk::Image(this, DrawingPlace, Pictures::Drawing(false));
            break;
        case Kind::Image2:
            Image2 = new tk::Image(this, DrawingPlace, Pictures::Drawing(true));
            // Image2 starts hidden, so the drawing first shows without its working area;
            // Form_Activate restores the same state each time the screen is shown.
            Image2->SetVisible(false);
            break;
        case Kind::Image4:
            Image4 = new tk::Image(this, LogoPlace, Pictures::Logo());
            break;
        case Kind::Image3: {
            const GuidePicturePlace &p = PcGuidePictures[static_cast<std::size_t>(i)];
            // Picture sizes are given in pixels and converted at 15 twips per pixel: a 229 by 240
            // picture takes 3435 by 3600 twips, drawn from its own Left at GuidePictureTop.
            Image3.Set(i, new tk::Image(this, {p.Left, GuidePictureTop, p.WidthPx * 15, p.HeightPx * 15},
                                        Pictures::PcGuide(i)));
            break;
        }
        case Kind::Image5: {
            const GuidePicturePlace &p = MachineGuidePicture;
            Image5.Set(i, new tk::Image(this, {p.Left, GuidePictureTop, p.WidthPx * 15, p.HeightPx * 15},
                                        Pictures::MachineGuide(i)));
            break;
        }
        case Kind::Label1:
            Label1 = MakeLabel(this, Label1Row);
            break;
        case Kind::Label2: {
            const LabelRow &row = Label2Rows[static_cast<std::size_t>(i)];
            // The row's font face chooses the control class, so giving a row the vertical face
            // turns it into a VerticalLabel.
            if (row.Font.Face == tk::GothicVertical)
                Label2.Set(i,
                           new tk::VerticalLabel(this, row.Place, QString::fromUtf16(row.Caption), row.Font));
            else
                Label2.Set(i, MakeLabel(this, row));
            break;
        }
        case Kind::Label3:
            Label3 = MakeLabel(this, Label3Row);
            break;
        case Kind::Label4:
            Label4.Set(i, MakeLabel(this, Label4Rows[static_cast<std::size_t>(i)]));
            break;
        case Kind::Label5:
            Label5 = MakeLabel(this, Label5Row);
            break;
        }
    }

    // The text box and the buttons are windows of their own and lie above every picture.
    Text1 = new tk::TextBox(this, {1320, 5160, 855, 270}, std::nullopt, Qt::AlignRight);
    // A fixed sample value; Form_Activate puts it back each time, so anything typed here is lost
    // on return.
    Text1->SetText(QStringLiteral("111.111"));
    Command1 = new tk::Button(this, {9720, 9360, 735, 375}, QStringLiteral("戻る"), Gothic9);
    for (const LabelRow &row : Command2Rows)
        Command2.Add(new tk::Button(this, row.Place, QString::fromUtf16(row.Caption), row.Font));

    // Runs after every array is filled, because it indexes every element of Command2, Image3 and
    // Image5.
    NameControls();
    auto *drawingSwitch = new QShortcut(DrawingSwitchKey, this);
    drawingSwitch->setContext(Qt::WindowShortcut);
    // The handler is read when the key is pressed, so it calls the Click handlers assigned just
    // below, and only the visible version's handler.
    connect(drawingSwitch, &QShortcut::activated, this, [this] {
        // Whichever version is shown handles it, exactly as a click on it would.
        tk::Raise(Image1->Visible() ? Image1->Click : Image2->Click);
    });
    CloseOnEscape();

    Command1->Click = [this] { Command1_Click(); };
    // The array passes the index of the pressed button, in Command2Rows order, to Command2_Click.
    Command2.On(&tk::Button::Click, [this](std::int16_t index) { Command2_Click(index); });
    Image1->Click = [this] { Image1_Click(); };
    Image2->Click = [this] { Image2_Click(); };

    // Positions 0 to 20 follow reading order and include the labels, so a screen reader reaches
    // them. They take effect only when ApplyTabOrder runs after all are set.
    SetTabPosition(Command1, 0);
    SetTabPosition(Label1, 1);
    for (int i = 0; i <= 6; ++i)
        SetTabPosition(&Label2(i), 2 + i);
    SetTabPosition(&Command2(0), 9);
    SetTabPosition(&Command2(1), 10);
    SetTabPosition(Label3, 11);
    SetTabPosition(&Label4(0), 12);
    SetTabPosition(&Label4(1), 13);
    SetTabPosition(&Command2(2), 14);
    SetTabPosition(&Command2(3), 15);
    SetTabPosition(Label5, 16);
    SetTabPosition(&Label2(7), 17);
    SetTabPosition(&Label2(8), 18);
    SetTabPosition(Text1, 19);
    SetTabPosition(&Label2(9), 20);
    ApplyTabOrder();
    Command1->setFocus();
}

// The step values are only read here, so the guides reopen at the steps the operator left them on.
void Form3::Form_Activate() {
    Text1->SetText(QStringLiteral("111.111"));
    // The pictures follow the kept steps, so picture and caption never disagree
    // after the operator clicks back here from the editing screen.
    ShowGuidePictures();
    Image1->SetVisible(true);
    Image2->SetVisible(false);
    UpdateGuideCaptions();
}

// Buttons 0 and 1 step the PC guide forward and back; buttons 2 and 3 step the machine guide back
// and forward. Steps are clamped: the PC guide at step 11 stays at 11 on another forward step, and
// the machine guide at 0 stays at 0 on another back step. Any other index changes nothing but
// still redraws.
void Form3::Command2_Click(std::int16_t Index) {
    std::int16_t &pc = Program().PcGuideStep;
    std::int16_t &machine = Program().MachineGuideStep;
    switch (Index) {
    case 0:
        pc = static_cast<std::int16_t>(std::min(pc + 1, PcGuideLast));
        break;
    case 1:
        pc = static_cast<std::int16_t>(std::max(pc - 1, 0));
        break;
    case 2:
        machine = static_cast<std::int16_t>(std::max(machine - 1, 0));
        break;
    case 3:
        machine = static_cast<std::int16_t>(std::min(machine + 1, MachineGuideLast));
        break;
    default:
        break;
    }
    UpdateGuideCaptions();
    ShowGuidePictures();
}

// A call while Image1 is hidden does nothing, so only the version on screen can start a swap.
void Form3::Image1_Click() {
    if (!Image1->Visible())
        return;
    Image1->SetVisible(false);
    Image2->SetVisible(true);
}

void Form3::Image2_Click() {
    if (!Image2->Visible())
        return;
    Image1->SetVisible(true);
    Image2->SetVisible(false);
}

// The editing screen is shown before this one hides, so some screen is always open.
void Form3::Command1_Click() {
    ShowEditingScreen();
    Hide();
}

// A step outside the captions' range, as stored in Program(), leaves the caption as it was instead
// of indexing past the table.
void Form3::UpdateGuideCaptions() {
    const int pc = Program().PcGuideStep;
    const int machine = Program().MachineGuideStep;
    if (pc >= 0 && pc <= PcGuideLast)
        Label3->SetCaption(QString::fromUtf16(PcGuideCaptions[static_cast<std::size_t>(pc)]));
    if (machine >= 0 && machine <= MachineGuideLast)
        Label5->SetCaption(QString::fromUtf16(MachineGuideCaptions[static_cast<std::size_t>(machine)]));
}

// All pictures are hidden first, then at most one per guide is shown. A step outside the array's
// count shows no picture for that guide.
void Form3::ShowGuidePictures() {
    const int pc = Program().PcGuideStep;
    const int machine = Program().MachineGuideStep;
    for (tk::Image *picture : Image3)
        picture->SetVisible(false);
    if (pc >= 0 && pc < Image3.Count())
        Image3(pc).SetVisible(true);
    for (tk::Image *picture : Image5)
        picture->SetVisible(false);
    if (machine >= 0 && machine < Image5.Count())
        Image5(machine).SetVisible(true);
}

// Button names come from Command2Names by the same index as Command2Rows. Each step picture's
// description is its step caption, indexed alike.
void Form3::NameControls() {
    for (int i = 0; i < Command2.Count(); ++i)
        Command2(i).setAccessibleName(QString::fromUtf16(Command2Names[static_cast<std::size_t>(i)]));
    // Each step picture is described by the caption of its step.
    for (int i = 0; i < Image3.Count(); ++i) {
        Image3(i).setAccessibleName(QStringLiteral("ＰＣ操作の手順の図"));
        Image3(i).setAccessibleDescription(QString::fromUtf16(PcGuideCaptions[static_cast<std::size_t>(i)]));
    }
    for (int i = 0; i < Image5.Count(); ++i) {
        Image5(i).setAccessibleName(QStringLiteral("機械操作の手順の図"));
        Image5(i).setAccessibleDescription(
            QString::fromUtf16(MachineGuideCaptions[static_cast<std::size_t>(i)]));
    }
    // The key is written in the platform's native form, so the hint names the same key the
    // shortcut listens for.
    const QString switchHint = QStringLiteral("クリックまたは %1 キーで切り替えます")
                                   .arg(DrawingSwitchKey.toString(QKeySequence::NativeText));
    Image1->setAccessibleName(QStringLiteral("機械の図面"));
    Image1->setAccessibleDescription(QStringLiteral("作業領域なし。") + switchHint);
    Image2->setAccessibleName(QStringLiteral("機械の図面"));
    Image2->setAccessibleDescription(QStringLiteral("作業領域を表示。") + switchHint);
    Image1->setToolTip(switchHint);
    Image2->setToolTip(switchHint);
    Image4->setAccessibleName(QStringLiteral("ロゴ"));
    Text1->setAccessibleName(QStringLiteral("入力例"));
}
