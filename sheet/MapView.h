#pragma once

#include "data/HoleChecks.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

// The arithmetic of the hole map without any drawing: which millimetres a
// view shows, how it zooms and pans, the grid's steps, where the hole
// numbers go, the machine's path and what is said about a hole.

// Where the work area lies in a view, and how millimetres map onto it. The
// origin is the bottom-left corner of the work area, X to the right, Y up,
// one scale for both axes so that the drawing keeps its proportions. Zoomed
// in, the area reaches beyond the view.
struct MapGeometry {
    QRectF Area;      // the 2000 × 300 mm work area in view units
    double Scale = 0; // view units per millimetre

    QPointF ToView(double xMm, double yMm) const {
        return {Area.left() + xMm * Scale, Area.bottom() - yMm * Scale};
    }
    QPointF ToMm(const QPointF &view) const {
        return {(view.x() - Area.left()) / Scale, (Area.bottom() - view.y()) / Scale};
    }
    MapGeometry Moved(const QPointF &by) const { return {Area.translated(by), Scale}; }
    // The centre of a placed hole; one outside the work area is pinned to a
    // band just outside its edge, so that it stays in sight and clickable.
    QPointF HoleCentre(const CheckedHole &hole) const;
};

// Room around the drawing for the scale labels, the axis names and the legend.
namespace MapRoom {
inline constexpr double Left = 46;
inline constexpr double Right = 22;
inline constexpr double Top = 22;
inline constexpr double Bottom = 40;
} // namespace MapRoom

// The part of a view inside the room for the labels.
QRectF DrawingRect(const QSizeF &view);

// Where holes, their numbers, the marks and the path may be drawn, inside a
// view whose drawing rect is drawing: that rect, and beyond an edge of the
// work area that is in sight, the band where holes beyond it are pinned.
// Never over the scale numbers along an edge the work area reaches past.
QRectF PlotRect(const QRectF &drawing, const MapGeometry &geometry);
// Where the holes' numbers may go: the plot, short of the scale numbers
// that stand left of and below the work area.
QRectF NumberRect(const QRectF &drawing, const MapGeometry &geometry);

// A size as drawn: one larger than the work area (a finding of its own) is
// drawn as large as the work area, so that it neither vanishes nor
// overflows the painter.
double DrawnMm(double mm);
// The radius of the circle around a drawn hole, in millimetres.
double ReachMm(const CheckedHole &hole);

// "全体": the largest work area that fits into a view of this size, centred.
MapGeometry MapGeometryFor(const QSizeF &view);

// A view of this size showing the rectangle mm (X from left(), Y from top()
// upward, width() and height() in mm) as large as it fits, centred.
MapGeometry FitView(const QSizeF &view, const QRectF &mm);

// The millimetres the placed holes take, their drawn size and a margin
// around them included; none without a placed hole.
std::optional<QRectF> HolesExtent(const HoleCheckResult &holes);

// "穴に合わせる": all placed holes with a margin; the whole area without any.
// Where the view is wider (or taller) than the holes need, it shows more of
// the work area rather than the blank beyond its edges.
MapGeometry HolesView(const QSizeF &view, const HoleCheckResult &holes);

// Whether the map opens on the holes rather than the whole area: their
// extent covers less than half of the work area.
bool HolesPreferFit(const HoleCheckResult &holes);

// A view of this size with the point mm in the middle of its drawing rect.
MapGeometry CentredOn(const QSizeF &view, const QPointF &mm, double scale);

// Zoomed by factor about point (view units): the millimetre under the point
// stays under it. The scale stays within [minScale, maxScale].
MapGeometry ZoomedAbout(const MapGeometry &g, const QPointF &point, double factor, double minScale,
                        double maxScale);

// Moved by view units.
MapGeometry Panned(const MapGeometry &g, const QPointF &by);

// The finest round step (1, 2 or 5 × 10ⁿ mm) whose lines lie at least
// minSpacing view units apart.
double GridStep(double scale, double minSpacing);

// Where each hole's number goes: beside its symbol, or moved aside where it
// would cover a symbol or another number, never out of bounds and never
// nearer another hole than its own (a reader takes a number for the nearest
// hole). A number moved more than its own height gets a leader line; one
// that fits nowhere is left out.
struct LabelSpot {
    QPointF Centre;
    double Radius = 0; // of the symbol, in view units
    QSizeF Label;      // of the number's text
};
struct LabelPlace {
    QRectF Rect;
    bool Leader = false; // drawn with a line to its hole
};
// bounds: where numbers may go (an empty rect: anywhere).
std::vector<std::optional<LabelPlace>> PlaceLabels(const std::vector<LabelSpot> &spots,
                                                   const QRectF &bounds = {});
// How far a number's rect is from the edge of its symbol: more than its
// own height, and it is drawn with a leader line.
double SymbolGap(const QRectF &rect, const LabelSpot &spot);
// The point of rect where a leader line from a symbol at centre ends.
QPointF LeaderEnd(const QRectF &rect, const QPointF &centre);

// Whether a rectangle covers any part of a circle.
bool RectMeetsCircle(const QRectF &rect, const QPointF &centre, double radius);

// The machine's path: from the origin through the placed holes in hole
// number order, in millimetres.
std::vector<QPointF> MachinePath(const HoleCheckResult &holes);
double PathLength(const std::vector<QPointF> &path);

// "穴3 M5(SUS)"
QString HoleName(const HoleCheckResult &holes, int hole);
// The values its type uses and its findings:
// "Ｘ軸 100 mm、Ｙ軸 20 mm、材料高さ 6 mm。指摘: …"
QString HoleDescription(const HoleCheckResult &holes, int hole);
// ΔX, ΔY and the distance from one placed hole to another:
// "穴1 → 穴2: ΔX 170 mm　ΔY 0 mm　距離 170 mm"
QString DistanceText(const HoleCheckResult &holes, int from, int to);
// The same as a screen reader hears it at the end of the measured hole's
// description: "穴3から ΔX 125 mm、ΔY -95 mm、距離 157.003 mm".
QString DistanceFromText(const HoleCheckResult &holes, int from, int to);
// A length in millimetres as shown on the map: at most three decimals.
QString MmText(double mm);

// MapNote and MapNoteItems, the findings the map lists, live in data/HoleChecks.h.
