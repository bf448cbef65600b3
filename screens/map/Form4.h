#pragma once

#include "data/HoleChecks.h"
#include "screens/map/HoleMapView.h"
#include "sheet/HoleMapDrawing.h"
#include "toolkit/ControlArray.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QPagedPaintDevice;

// The hole map window: the work area and the holes as the editing screen's
// fields hold them while they are typed, what the machine would run
// differently, and a one-page setup sheet to print or keep as PDF.
class Form4 : public tk::Form {
    Q_OBJECT
  public:
    Form4();

    HoleMapView *Picture1 = nullptr;       // the map
    QPlainTextEdit *Text1 = nullptr;       // holes not drawn, and the findings
    tk::ControlArray<tk::Button> Command1; // 0 "印刷", 1 "PDF保存", 2 "穴に合わせる", 3 "全体"
    QCheckBox *Check1 = nullptr;           // "経路": the machine's path shown
    QLabel *Label1 = nullptr;              // the path's length, and a measured distance

    // Shows these holes; called by the editing screen as its fields change.
    void ShowHoles(const HoleCheckResult &holes);
    // Whether the editing screen holds edits that "② 更　新" has not taken
    // in: the editing screen decides, and tells the map how to ask it.
    std::function<bool()> EditsNotTakenIn;

    // Why the sheet may not be printed now, or empty: while the editing screen
    // holds edits not taken in, the map shows them and a sheet of the record
    // would silently disagree with it.
    QString SheetRefusal(const QString &command) const;

    void Command1_Click(std::int16_t Index);
    // A hole chosen on the map (click or Return): tells whoever listens.
    tk::Button *Command2 = nullptr; // "DXF読込…", in the free space of the button row
    void Picture1_Click(int hole);

  signals:
    // The operator chose this hole (0..19) to edit it.
    void HoleChosen(int hole);
    // "DXF読込…" was pressed (drawing empty) or a drawing was dropped on the map.
    void DrawingImportAsked(const QString &drawing);

  public:
    // The sheet of the record as it is stored, painted onto a printer or PDF.
    // Both report a failure to the operator and return false.
    bool PrintSheet(QPagedPaintDevice &device, int resolution);
    bool SaveSheetPdf(const QString &path);
    // Suggested file for "PDF保存": the data file's name in the documents folder.
    static QString SuggestedPdfPath();

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void ShowDrawingImportState();
    void ShowMarks();
    void PrintWithDialog();
    void SavePdfWithDialog();
};

// The sheet's content from the record: what is stored, not what is typed.
SetupSheet StoredSetupSheet();
