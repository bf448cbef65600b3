#pragma once

#include "data/DxfDrawing.h"
#include "data/DxfHoles.h"
#include "data/DxfImport.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// The drawing drawn faintly, its outline and origin marked, and the
// recognised holes over it in colour with their numbers.
class DxfDrawingView : public QWidget {
    Q_OBJECT
  public:
    explicit DxfDrawingView(QWidget *parent);
    void Show(const Dxf::Drawing *drawing, const Dxf::Recognition *recognition,
              const std::vector<bool> &layersUsed);
    QSize sizeHint() const override { return {560, 360}; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    const Dxf::Drawing *m_drawing = nullptr;
    const Dxf::Recognition *m_recognition = nullptr;
    std::vector<bool> m_layersUsed;
};

// The window "DXF読込": the drawing's holes as candidates, the choices the
// drawing cannot make (material, height, chamfer, origin, order, layers),
// and "取り込む" / "キャンセル". It changes nothing itself: Taken() holds the
// record's new values once "取り込む" was pressed.
class DxfImportWindow : public QDialog {
    Q_OBJECT
  public:
    DxfImportWindow(QWidget *parent, const QString &drawingPath, Dxf::Drawing drawing,
                    const Dxf::Values &current, const QString &height);

    QComboBox *Material = nullptr;  // "SUS", "SS"
    QLineEdit *Height = nullptr;    // "材料高さ"
    QComboBox *Chamfer = nullptr;   // "OFF", "ON"
    QComboBox *Origin = nullptr;    // "外形の左下", "図面の原点"
    QComboBox *Order = nullptr;     // "X→Y", "図面順"
    QListWidget *Layers = nullptr;  // one switch per layer
    QTableWidget *Holes = nullptr;  // the candidates
    QLabel *Ignored = nullptr;      // what the drawing has that is not a hole
    QLabel *Verdict = nullptr;      // why nothing can be taken, or how many holes will be
    QPushButton *Take = nullptr;    // "取り込む"
    QPushButton *Cancel = nullptr;  // "キャンセル"
    DxfDrawingView *View = nullptr; // the drawing

    const Dxf::Recognition &Recognised() const { return m_recognition; }
    // The record's new values, once "取り込む" took the holes.
    const std::optional<Dxf::Values> &Taken() const { return m_taken; }

  private:
    void Recognise();
    void Judge();
    void TakeClicked();
    Dxf::TakeChoices Choices() const;

    Dxf::Drawing m_drawing;
    Dxf::Values m_current;
    Dxf::Recognition m_recognition;
    std::optional<Dxf::Values> m_taken;
};

// Reads the drawing and shows the import window over parent, modal. Returns
// the record's new values when the operator took the holes; nothing when the
// drawing cannot be read (said in a message box) or the window was cancelled.
// height is the material height the window starts with (the bulk-height box).
std::optional<Dxf::Values> ShowDxfImport(QWidget *parent, const QString &drawingPath,
                                         const Dxf::Values &current, const QString &height);

// "DXF読込…": asks for a drawing with Qt's file dialog (DXF files, starting in
// the folder of the last drawing shown in this run, else the data file's),
// then shows the import window for it. Returns what ShowDxfImport returns.
std::optional<Dxf::Values> ChooseDxfAndImport(QWidget *parent, const QString &dataFilePath,
                                              const Dxf::Values &current, const QString &height);
// The folder the file dialog of ChooseDxfAndImport starts in.
QString DrawingFolder(const QString &dataFilePath);
