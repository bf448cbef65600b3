/*
 * Turns work-area millimetres into view positions and back into texts for the hole map. A
 * MapGeometry pairs the work area's rectangle in view units with its scale; the functions here
 * derive new ones that fit the whole area or the placed holes, zoom about a point or pan, and
 * never change one in place. Millimetre Y runs up while view Y runs down, so positions are built
 * from the area's bottom edge. The remaining helpers choose grid steps, place hole numbers clear
 * of the symbols and write the texts a screen reader and the sheet show for holes and distances.
 */
#include "screens/map/MapView.h"

#include "data/NumberText.h"

#include <algorithm>
#include <cmath>

namespace {

// How far outside the work area a hole beyond its edge is pinned.
constexpr double PinBand = 10;
// Around the holes' extent: a tenth of its side, at least this much.
constexpr double SmallestMargin = 10;
// A single hole is not blown up to fill the view.
constexpr double SmallestExtent = 40;

// The work area in millimetres, with the origin at its corner.
const QRectF WholeArea(0, 0, WorkArea::Width, WorkArea::Depth);

// Area of the overlap of two rectangles.
double Overlap(const QRectF &a, const QRectF &b) {
    // Disjoint rectangles give an invalid intersection, counted as no area.
    const QRectF both = a.intersected(b);
    return both.isValid() ? both.width() * both.height() : 0;
}

} // namespace

// A size wider than the work area is drawn as wide as the area.
double DrawnMm(double mm) {
    return std::min(mm, WorkArea::Width);
}

// Half the size, or half the length of an elongated hole when that is larger; a negative size
// counts as 0. Example: size 8 and length 20 give 10.
double ReachMm(const CheckedHole &hole) {
    double mm = DrawnMm(hole.Size) / 2;
    if (hole.Kind == HoleKind::Elongated && hole.Length)
        mm = std::max(mm, DrawnMm(*hole.Length) / 2);
    return std::max(mm, 0.0);
}

// A missing coordinate counts as 0. The clamp is in view units, so a hole beyond the edge is drawn
// at most PinBand units outside the area at any zoom.
QPointF MapGeometry::HoleCentre(const CheckedHole &hole) const {
    const QPointF at = ToView(hole.X.value_or(0), hole.Y.value_or(0));
    return {std::clamp(at.x(), Area.left() - PinBand, Area.right() + PinBand),
            std::clamp(at.y(), Area.top() - PinBand, Area.bottom() + PinBand)};
}

// The view less the room for scales, names and legend; never negative in either direction.
QRectF DrawingRect(const QSizeF &view) {
    return QRectF(MapRoom::Left, MapRoom::Top, std::max(0.0, view.width() - MapRoom::Left - MapRoom::Right),
                  std::max(0.0, view.height() - MapRoom::Top - MapRoom::Bottom));
}

// The given millimetre point lands in the middle of the drawing rectangle. Example: middle (500,
// 100), point (50, 20), scale 2 give left 400 and bottom 140.
MapGeometry CentredOn(const QSizeF &view, const QPointF &mm, double scale) {
    const QPointF middle = DrawingRect(view).center();
    const double left = middle.x() - mm.x() * scale;
    const double bottom = middle.y() + mm.y() * scale;
    const double height = WorkArea::Depth * scale;
    return {QRectF(left, bottom - height, WorkArea::Width * scale, height), scale};
}

// An empty or inverted rectangle gives a default geometry; otherwise the smaller ratio, so the
// whole rectangle fits both ways.
MapGeometry FitView(const QSizeF &view, const QRectF &mm) {
    const QRectF room = DrawingRect(view);
    if (mm.width() <= 0 || mm.height() <= 0)
        return {};
    const double scale = std::min(room.width() / mm.width(), room.height() / mm.height());
    return CentredOn(view, mm.center(), scale);
}

MapGeometry MapGeometryFor(const QSizeF &view) {
    return FitView(view, WholeArea);
}

// Empty when no hole is placed. Example: holes spanning 200 by 30 mm get margins 20 and 10, giving
// 240 by 50; a single hole of reach 4 grows from 8 to 28 and then to 40 about its centre.
std::optional<QRectF> HolesExtent(const HoleCheckResult &holes) {
    std::optional<QRectF> extent;
    for (const CheckedHole &hole : holes.Holes) {
        if (!hole.Placed)
            continue;
        // A hole beyond the area is drawn at its edge, so it counts there.
        const double x = std::clamp(*hole.X, 0.0, WorkArea::Width);
        const double y = std::clamp(*hole.Y, 0.0, WorkArea::Depth);
        const double r = ReachMm(hole);
        const QRectF around(x - r, y - r, 2 * r, 2 * r);
        extent = extent ? extent->united(around) : around;
    }
    if (!extent)
        return std::nullopt;
    const double marginX = std::max(SmallestMargin, extent->width() / 10);
    const double marginY = std::max(SmallestMargin, extent->height() / 10);
    QRectF out = extent->adjusted(-marginX, -marginY, marginX, marginY);
    const QPointF centre = out.center();
    out.setWidth(std::max(out.width(), SmallestExtent));
    out.setHeight(std::max(out.height(), SmallestExtent));
    out.moveCenter(centre);
    return out;
}

MapGeometry HolesView(const QSizeF &view, const HoleCheckResult &holes) {
    const std::optional<QRectF> extent = HolesExtent(holes);
    return extent ? FitView(view, *extent) : MapGeometryFor(view);
}

// The extent is clipped to the area first, since its margins may reach beyond it; fitting wins
// when it covers under half the area.
bool HolesPreferFit(const HoleCheckResult &holes) {
    const std::optional<QRectF> extent = HolesExtent(holes);
    if (!extent)
        return false;
    const QRectF inside = extent->intersected(WholeArea);
    return inside.width() * inside.height() < WholeArea.width() * WholeArea.height() / 2;
}

// The millimetre point under the given view point stays put. The max keeps the upper limit at
// least the lower, as std::clamp requires. Example: scale 2, factor 1.5, point x 300, left 100
// give scale 3 and left 0.
MapGeometry ZoomedAbout(const MapGeometry &g, const QPointF &point, double factor, double minScale,
                        double maxScale) {
    const double scale = std::clamp(g.Scale * factor, minScale, std::max(minScale, maxScale));
    const double f = scale / g.Scale;
    const double left = point.x() - (point.x() - g.Area.left()) * f;
    const double bottom = point.y() + (g.Area.bottom() - point.y()) * f;
    const double height = WorkArea::Depth * scale;
    return {QRectF(left, bottom - height, WorkArea::Width * scale, height), scale};
}

MapGeometry Panned(const MapGeometry &g, const QPointF &by) {
    return {g.Area.translated(by), g.Scale};
}

// The smallest step of 1, 2 or 5 times a power of ten millimetres whose view length reaches
// minSpacing. Example: spacing 9 at scale 0.5 needs 18 mm, so 20. A zero, negative or NaN input
// gives the area's width.
double GridStep(double scale, double minSpacing) {
    if (!(scale > 0) || !(minSpacing > 0))
        return WorkArea::Width;
    const double needed = minSpacing / scale;
    double decade = std::pow(10.0, std::floor(std::log10(needed)));
    for (;;) {
        for (const double m : {1.0, 2.0, 5.0}) {
            // A step that is the needed one up to rounding counts as wide enough.
            if (m * decade >= needed * (1 - 1e-9))
                return m * decade;
        }
        decade *= 10;
    }
}

// Uses the rectangle's point nearest the centre; merely touching the circle does not count.
bool RectMeetsCircle(const QRectF &rect, const QPointF &centre, double radius) {
    const double nx = std::clamp(centre.x(), rect.left(), rect.right());
    const double ny = std::clamp(centre.y(), rect.top(), rect.bottom());
    return std::hypot(nx - centre.x(), ny - centre.y()) < radius;
}

// Greedy in the order given: earlier labels keep their places and later ones avoid them. A
// candidate costs 1e6 for each circle it meets, its own hole's included, and 1e3 plus the area
// covered for each placed label. The first free candidate is taken at once; otherwise the cheapest
// of all 16, the earlier one winning a tie.
std::vector<QRectF> PlaceLabels(const std::vector<LabelSpot> &spots) {
    std::vector<QRectF> placed;
    placed.reserve(spots.size());
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const LabelSpot &s = spots[i];
        const double w = s.Label.width();
        const double h = s.Label.height();
        std::optional<QRectF> best;
        double bestCost = 0;
        // Up and to the right first, as a drawing numbers its holes; then the
        // other sides; then the same a label's height further out.
        for (const double away : {1.0, 1.0 + h}) {
            // 0.7 of the radius puts the diagonal candidates near the circle's 45° point.
            const double d = s.Radius * 0.7 + away;
            const double e = s.Radius + away;
            const QPointF c = s.Centre;
            const QPointF corners[] = {
                {c.x() + d, c.y() - d - h},     {c.x() + e, c.y() - h / 2},     {c.x() + d, c.y() + d},
                {c.x() - d - w, c.y() - d - h}, {c.x() - e - w, c.y() - h / 2}, {c.x() - d - w, c.y() + d},
                {c.x() - w / 2, c.y() - e - h}, {c.x() - w / 2, c.y() + e},
            };
            for (const QPointF &corner : corners) {
                const QRectF rect(corner, s.Label);
                double cost = 0;
                for (std::size_t j = 0; j < spots.size(); ++j) {
                    if (RectMeetsCircle(rect, spots[j].Centre, spots[j].Radius))
                        cost += 1e6;
                }
                // Covering a symbol is worse than covering another number.
                for (const QRectF &other : placed) {
                    if (const double covered = Overlap(rect, other); covered > 0)
                        cost += 1e3 + covered;
                }
                if (!best || cost < bestCost) {
                    best = rect;
                    bestCost = cost;
                }
                if (cost == 0)
                    break;
            }
            if (bestCost == 0)
                break;
        }
        placed.push_back(*best);
    }
    return placed;
}

// Starts at the origin and visits the placed holes in number order, at their true coordinates
// rather than pinned to the edge as drawn.
std::vector<QPointF> MachinePath(const HoleCheckResult &holes) {
    std::vector<QPointF> path{QPointF(0, 0)};
    for (const CheckedHole &hole : holes.Holes) {
        if (hole.Placed)
            path.emplace_back(*hole.X, *hole.Y);
    }
    return path;
}

// The sum of the straight legs; fewer than two points give 0.
double PathLength(const std::vector<QPointF> &path) {
    double length = 0;
    for (std::size_t i = 1; i < path.size(); ++i)
        length += std::hypot(path[i].x() - path[i - 1].x(), path[i].y() - path[i - 1].y());
    return length;
}

QString MmText(double mm) {
    // Rounding to a thousandth can give -0, which equals 0 and is written as 0 rather than with a
    // sign.
    const double rounded = std::round(mm * 1000) / 1000;
    return FormatNumber(rounded == 0 ? 0.0 : rounded);
}

// Holes are counted from 0 here and numbered from 1 in the text.
QString HoleName(const HoleCheckResult &holes, int hole) {
    const QString label = HoleTypeLabelFor(holes.Holes[std::size_t(hole)].Code);
    const QString number = QStringLiteral("穴%1").arg(hole + 1);
    return label.isEmpty() ? number : number + u' ' + label;
}

// Lists only the values the hole's type uses, "なし" for one not entered, then this hole's findings
// with repeats dropped, or "指摘なし" when there are none.
QString HoleDescription(const HoleCheckResult &holes, int hole) {
    struct Value {
        HoleField Field;
        std::optional<double> CheckedHole::*Of;
        const char16_t *Unit;
    };
    static constexpr Value Values[] = {
        {HoleField::X, &CheckedHole::X, u" mm"},
        {HoleField::Y, &CheckedHole::Y, u" mm"},
        {HoleField::Height, &CheckedHole::Height, u" mm"},
        {HoleField::Length, &CheckedHole::Length, u" mm"},
        {HoleField::Diameter, &CheckedHole::Diameter, u" mm"},
        {HoleField::Angle, &CheckedHole::Angle, u"°"},
    };
    const CheckedHole &h = holes.Holes[std::size_t(hole)];
    QStringList parts;
    for (const Value &v : Values) {
        if (!ColumnOf(v.Field).UsedBy(h.Kind))
            continue;
        const std::optional<double> &value = h.*v.Of;
        parts << HoleFieldName(v.Field) + u' ' +
                     (value ? MmText(*value) + QString::fromUtf16(v.Unit) : QStringLiteral("なし"));
    }
    QStringList findings;
    for (const HoleFinding &f : holes.Findings) {
        if (f.Hole == hole)
            findings << HoleFieldName(f.Field) + QStringLiteral(": ") + f.Reason;
    }
    findings.removeDuplicates();
    const QString said = findings.isEmpty() ? QStringLiteral("指摘なし")
                                            : QStringLiteral("指摘: ") + findings.join(QStringLiteral("、"));
    return parts.join(QStringLiteral("、")) + QStringLiteral("。") + said;
}

// Empty unless both holes are placed; the deltas run from the first hole to the second. Example:
// (10, 20) to (40, 60) gives ΔX 30, ΔY 40 and a distance of 50.
QString DistanceText(const HoleCheckResult &holes, int from, int to) {
    const CheckedHole &a = holes.Holes[std::size_t(from)];
    const CheckedHole &b = holes.Holes[std::size_t(to)];
    if (!a.Placed || !b.Placed)
        return {};
    const double dx = *b.X - *a.X;
    const double dy = *b.Y - *a.Y;
    return QStringLiteral("穴%1 → 穴%2: ΔX %3 mm　ΔY %4 mm　距離 %5 mm")
        .arg(from + 1)
        .arg(to + 1)
        .arg(MmText(dx), MmText(dy), MmText(std::hypot(dx, dy)));
}
