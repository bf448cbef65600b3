#pragma once

#include "data/HoleChecks.h"
#include "data/HoleSheet.h"
#include "toolkit/ControlArray.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"

#include <QTimer>

#include <cstdint>

// The editing screen: the hole table of the open
// operation data file, filled from the record on every activation, and the
// commands that open, take in, save, end and bulk-set, with the hole map beside.
class Form1 : public tk::Form {
    Q_OBJECT
  public:
    Form1();

    // Control arrays by index; Text1(i) shows slot i of the record. The boxes
    // that are never shown (header lines 1, 2 and 4, the tool and chamfer
    // codes) are built when first asked for; the screen itself reads and
    // writes every slot through Text1.Text(i) and Text1.SetText(i, ...).
    tk::ControlArray<tk::TextBox> Text1;   // 0..163
    tk::ControlArray<tk::ComboBox> Combo1; // 0..19, tool of hole k
    tk::ControlArray<tk::ComboBox> Combo2; // 0..19, chamfer of hole k
    tk::ControlArray<tk::Button> Command1; // 0..4
    tk::ControlArray<tk::Label> Label1;    // 0..7, column headers
    tk::ControlArray<tk::Frame> Frame1;    // 0..5, behind the numeric columns
    tk::TextBox *Text2 = nullptr;          // path of the open file
    tk::TextBox *Text3 = nullptr;          // its name
    tk::TextBox *Text4 = nullptr;          // the bulk material height
    tk::Label *Label2 = nullptr;           // "編集中ファイル"
    tk::Label *Label3 = nullptr;           // "mm"
    tk::PictureBox *Picture1 = nullptr;    // the help icon
    tk::Image *Image4 = nullptr;           // the logo
    tk::Button *Command2 = nullptr;        // "穴位置図", in free space below the help icon

    // Shows the length, diameter, angle and chamfer fields that each
    // row's tool selector text calls for.
    void ApplyHoleTypeFields();
    void Text1_GotFocus(std::int16_t Index);
    void Combo1_GotFocus(std::int16_t Index);
    // 0 file selection, 1 update, 2 save, 3 exit, 4 bulk set.
    void Command1_Click(std::int16_t Index);
    // Opens the help screen at step 0 of both guides.
    void Picture1_Click();
    // Opens the hole map window (also F2).
    void Command2_Click();

    // The hole rows as the fields hold them now, and what the machine would
    // run differently from them (the fields are marked with the same).
    HoleTableTexts HoleTexts() const;
    const HoleCheckResult &HoleChecks();
    // Brings this screen forward with the focus on the X field of a hole.
    void FocusHoleX(int hole);
    // Takes the holes of a DXF drawing into the record ("DXF読込…" on the map,
    // or a drawing dropped here or on the map; drawing empty: ask for one).
    void ImportDrawing(const QString &drawing);
    // Whether the fields hold edits that "② 更　新" has not taken in: the
    // one rule for every window that must not act on the record past them.
    bool EditsPending() const;

  protected:
    // Refills every control from the record.
    void Form_Activate() override;
    // The close box ends the program like "終　　了".
    void CloseBox() override;

  private:
    // What the controls show now, for the hole sheet's conversions.
    HoleSheet::Texts ScreenTexts() const;
    // The record's values as the update would take them from the screen now.
    std::variant<SlotTexts, HoleSheet::Refusal> TakeScreen() const;
    void CreateControls();
    void ConnectHandlers();
    void SetTabOrder();
    void ShowNoFileState();
    void ShowFileState();
    void UpdateRecord();
    void SaveFile();
    void BulkSetHeight();

    // What the last activation showed and from what, so that the update
    // can tell the operator's edits from what was filled in.
    HoleSheet::Filling m_filled;
    void CreateHoleMapControls();
    void CheckHoleFields();

    // Field changes come in bursts (a refill sets 160 of them); one check
    // runs once the burst is over.
    QTimer m_holeCheckTimer;
    HoleCheckResult m_holeChecks;
};
