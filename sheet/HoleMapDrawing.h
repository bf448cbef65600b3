#pragma once

#include "data/HoleChecks.h"
#include "data/OperationData.h"
#include "sheet/MapView.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <array>
#include <optional>

class QPageLayout;
class QPagedPaintDevice;
class QPainter;

// The placed hole drawn at a point of the view (the nearest one when they
// overlap), if any.
std::optional<int> HoleAt(const MapGeometry &geometry, const HoleCheckResult &holes, const QPointF &point);

// What the map shows besides the holes.
struct MapMarks {
    std::optional<int> Selected;    // the hole the keyboard or a click stands on
    std::optional<int> Anchor;      // the hole a distance is measured from
    bool Path = true;               // the machine's path from the origin
    std::optional<QPointF> Pointer; // the millimetres under the mouse pointer
};

// The pointer's place as the map shows it: "Ｘ 123.4 mm　Ｙ 56.7 mm".
QString PointerText(const QPointF &mm);

// One hole's symbol as the map draws it: a tapped hole as a circle with a
// three-quarter arc, a slot as a rounded bar, a plain or large hole as a circle.
void PaintHoleSymbol(QPainter &painter, const MapGeometry &geometry, const CheckedHole &hole, bool flagged);

// The hole a legend draws for a kind, at the origin of its own geometry.
CheckedHole LegendSample(HoleKind kind);

// Draws, inside view (in the painter's coordinates), the work area with a
// grid and scale that follow the zoom, the axes, the machine's path, every
// placed hole with its number, the marks and the legend.
void PaintHoleMap(QPainter &painter, const QRectF &view, const MapGeometry &geometry,
                  const HoleCheckResult &holes, const QString &fontFamily, const MapMarks &marks = {});

// Where the numbers of the placed holes are drawn inside plot (none for a
// hole that is not placed or whose number fits nowhere), in the view's units.
std::array<std::optional<LabelPlace>, SlotMap::HoleCount> HoleLabelRects(const MapGeometry &geometry,
                                                                         const HoleCheckResult &holes,
                                                                         const QString &fontFamily,
                                                                         const QRectF &plot);

// The radius of the circle around a drawn hole, in view units.
double DrawnRadius(const MapGeometry &geometry, const CheckedHole &hole);

// The lines shown under the map: holes that are not drawn, then every finding.
QStringList MapNotes(const HoleCheckResult &holes);
QString MapNoteText(const MapNote &note);

// One page for the machine operator: the title, the file, the 20 holes as
// stored in the record, and the map of them with its notes.
struct SetupSheet {
    QString Title;
    QString Path;
    HoleTableTexts Rows;
    HoleCheckResult Holes;
};

// The sheet of a record as it is stored: what the editing screen shows when
// it is filled from it.
SetupSheet SetupSheetOf(const OperationData &data, const QString &path);

// What the sheet's table shows of a hole's column: the record's text, or
// nothing where the editing screen hides the column for the hole's type
// (a slot's or a large hole's 面取り, a thread's 径Φ).
QString SheetCellText(const SetupSheet &sheet, int hole, HoleField field);

// Paints the sheet into page (in the painter's coordinates), whatever the
// device's resolution.
void PaintSetupSheet(QPainter &painter, const QRectF &page, const SetupSheet &sheet,
                     const QString &fontFamily);

// Writes the sheet as a one-page PDF, whole or not at all: an existing file
// at path is replaced only by a complete sheet. The reason when it fails.
QPageLayout SetupSheetPageLayout();
// Paints the sheet as one page on a printer or PDF writer; false when the
// device cannot be painted on.
bool PaintSetupSheetOn(QPagedPaintDevice &device, int resolution, const SetupSheet &sheet,
                       const QString &fontFamily);
std::optional<QString> WriteSetupSheetPdf(const SetupSheet &sheet, const QString &path,
                                          const QString &fontFamily);
