#pragma once

#include "data/DxfDrawing.h"
#include "data/DxfHoles.h"
#include "data/DxfImport.h"

#include <QDialog>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QTableWidgetItem;

namespace tk {
class ChoiceBox;
class TextBox;
} // namespace tk

// The drawing drawn faintly, its outline and origin marked, and the
// candidates over it as the hole map draws holes, with a legend.
class DxfDrawingView : public QWidget {
    Q_OBJECT
  public:
    explicit DxfDrawingView(QWidget *parent);
    void Show(std::shared_ptr<const Dxf::Drawing> drawing, const Dxf::Recognition *recognition,
              const std::vector<bool> &layersUsed);
    QSize sizeHint() const override { return {560, 360}; }

    // The millimetres of the drawing shown at a point of the view.
    QPointF ToDrawing(const QPointF &view) const { return m_toView.inverted().map(view); }
    QPointF ToView(const QPointF &drawing) const { return m_toView.map(drawing); }
    // The smallest closed contour around a point of the view (index into the
    // recognition's contours), if any.
    std::optional<int> ContourAt(const QPointF &view) const;
    // The contour the keyboard stands on (arrow keys), drawn highlighted.
    std::optional<int> Marked() const { return m_marked; }

    // The operator chose a contour as the plate's outline: a click on it, or
    // Return on the one the arrow keys marked.
    std::function<void(int contour)> OutlineChosen;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    QTransform ViewTransform() const;
    void Describe();
    bool Shown(const Dxf::Source &source) const;
    void PaintShapes(QPainter &painter) const;
    void PaintOutline(QPainter &painter) const;
    void PaintContour(QPainter &painter, int contour, const QColor &ink, Qt::PenStyle style) const;
    void PaintCandidates(QPainter &painter) const;
    void PaintOrigin(QPainter &painter) const;
    void PaintLegend(QPainter &painter) const;

    std::shared_ptr<const Dxf::Drawing> m_drawing;
    const Dxf::Recognition *m_recognition = nullptr;
    std::vector<bool> m_layersUsed;
    QTransform m_toView;
    std::optional<int> m_marked;
};

// The window "DXF読込": the drawing's holes as candidates, the choices the
// drawing cannot make (material, height, chamfer, origin, order, layers),
// and "取り込む" / "キャンセル". It changes nothing itself: Taken() holds the
// record's new values once "取り込む" was pressed. Recognition runs off the
// window's thread, through the program's waiter for file work.
class DxfImportWindow : public QDialog {
    Q_OBJECT
  public:
    DxfImportWindow(QWidget *parent, const QString &drawingPath, Dxf::Drawing drawing,
                    const Dxf::Values &current, const QString &height);

    tk::ChoiceBox *Material = nullptr; // "SUS", "SS"
    tk::TextBox *Height = nullptr;     // "材料高さ"
    QLabel *HeightUnit = nullptr;      // "mm"
    tk::ChoiceBox *Chamfer = nullptr;  // "OFF", "ON"
    tk::ChoiceBox *Origin = nullptr;   // "外形の左下", "図面の原点"
    tk::ChoiceBox *Order = nullptr;    // "X→Y", "図面順"
    QListWidget *Layers = nullptr;     // one switch per layer
    QTableWidget *Holes = nullptr;     // the candidates, each with its switch "取る"
    QLabel *Ignored = nullptr;         // what the drawing has that is not a hole
    QScrollArea *Rules = nullptr;      // "穴の読み取り方"
    QLabel *Verdict = nullptr;         // why nothing can be taken, or how many holes will be
    QPushButton *Take = nullptr;       // "取り込む"
    QPushButton *Cancel = nullptr;     // "キャンセル"
    DxfDrawingView *View = nullptr;    // the drawing

    const Dxf::Recognition &Recognised() const { return m_recognition; }
    // One switch per candidate: taken or left out.
    const Dxf::TakeSwitches &Switches() const { return m_take; }
    // The table's columns.
    enum Column {
        TakeColumn,
        NumberColumn,
        KindColumn,
        XColumn,
        YColumn,
        LengthColumn,
        DiameterColumn,
        AngleColumn,
        SeenColumn,
        ColumnCount
    };
    // False when the operator gave up the first recognition: nothing to show.
    bool HasRecognition() const { return m_hasRecognition; }
    // The record's new values, once "取り込む" took the holes.
    const std::optional<Dxf::Values> &Taken() const { return m_taken; }

    // The window's first size: as large as it was designed, within the
    // screen's room; the size the operator gives it later is kept for the run.
    static QSize FirstSize(const QSize &room, const QSize &minimum);

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void Recognise();
    void ShowCandidates();
    void SwitchChanged(QTableWidgetItem *item);
    void ChooseOutline(int contour);
    void Judge();
    void TakeClicked();
    void FitToScreen();
    Dxf::RecognitionChoices ChosenRecognition() const;
    void ShowChoices(const Dxf::RecognitionChoices &choices);
    Dxf::TakeChoices Choices() const;

    std::shared_ptr<const Dxf::Drawing> m_drawing;
    Dxf::Values m_current;
    Dxf::Recognition m_recognition;
    Dxf::RecognitionChoices m_recognitionChoices; // what m_recognition was made with
    Dxf::TakeSwitches m_take;
    int m_outline = -1; // the contour the operator made the outline; -1 automatic
    QString m_drawingPath;
    bool m_hasRecognition = false;
    bool m_fitted = false;
    std::optional<Dxf::Values> m_taken;
};

// Reads the drawing off the window's thread (the progress box with "中止"
// after a moment) and shows the import window over parent, modal. Returns
// the record's new values when the operator took the holes; nothing when the
// drawing cannot be read (said in a message box), the operator gave up the
// reading, or the window was cancelled. height is the material height the
// window starts with (the bulk-height box).
std::optional<Dxf::Values> ShowDxfImport(QWidget *parent, const QString &drawingPath,
                                         const Dxf::Values &current, const QString &height);

// "DXF読込…": asks for a drawing with Qt's file dialog (DXF files, starting in
// the folder of the last drawing shown in this run, else the data file's),
// then shows the import window for it. Returns what ShowDxfImport returns.
std::optional<Dxf::Values> ChooseDxfAndImport(QWidget *parent, const QString &dataFilePath,
                                              const Dxf::Values &current, const QString &height);
// The folder the file dialog of ChooseDxfAndImport starts in.
QString DrawingFolder(const QString &dataFilePath);
