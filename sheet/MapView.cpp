/*
 * Turns work-area millimetres into view placement for the hole map, and supplies the measures and
 * texts the drawing relies on. A MapGeometry is made by fitting (FitView, MapGeometryFor,
 * HolesView) and then changed by ZoomedAbout and Panned. Each one holds the work area as a
 * rectangle in view units, with a scale in view units per millimetre. Holes outside the area are
 * pinned just beyond its edge, and PlotRect and NumberRect widen the drawing so those pinned
 * symbols and their numbers stay in view. PlaceLabels takes the hole circles as LabelSpots and
 * greedily picks a place for each number; the remaining functions build the machine path,
 * distances and descriptions as text.
 */
#include "sheet/MapView.h"

#include "data/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How far outside the work area a hole beyond its edge is pinned, and the
// band that holds such a hole's symbol.
constexpr double PinBand = 10;
// A pinned hole's symbol may reach 6 view units past the pin band, so PlotRect keeps 16 units
// beyond an area edge.
constexpr double PinnedReach = PinBand + 6;
// Around the holes' extent: a tenth of its side, at least this much.
constexpr double SmallestMargin = 10;
// A single hole is not blown up to fill the view.
constexpr double SmallestExtent = 40;

// The whole work area in millimetres, from the origin; MapGeometryFor fits it and HolesPreferFit
// compares the holes' extent against it.
const QRectF WholeArea(0, 0, WorkArea::Width, WorkArea::Depth);

} // namespace

// A size larger than the work area's width is drawn at that width, so a symbol is never drawn
// wider than the area.
double DrawnMm(double mm) {
    return std::min(mm, WorkArea::Width);
}

// Half the drawn size, or, for an elongated hole with a length, half the drawn length when that is
// larger; a negative size gives 0. HolesExtent uses this as the hole's radius in millimetres.
double ReachMm(const CheckedHole &hole) {
    double mm = DrawnMm(hole.Size) / 2;
    if (hole.Kind == HoleKind::Elongated && hole.Length)
        mm = std::max(mm, DrawnMm(*hole.Length) / 2);
    return std::max(mm, 0.0);
}

// A missing X or Y counts as 0. The view point is then held within PinBand (10 view units) of the
// area, so a hole at X −500 is drawn 10 units left of the area's left edge whatever the zoom.
QPointF MapGeometry::HoleCentre(const CheckedHole &hole) const {
    const QPointF at = ToView(hole.X.value_or(0), hole.Y.value_or(0));
    return {std::clamp(at.x(), Area.left() - PinBand, Area.right() + PinBand),
            std::clamp(at.y(), Area.top() - PinBand, Area.bottom() + PinBand)};
}

// The view less the MapRoom margins, never negative in width or height, so a view smaller than the
// margins gives an empty rect.
QRectF DrawingRect(const QSizeF &view) {
    return QRectF(MapRoom::Left, MapRoom::Top, std::max(0.0, view.width() - MapRoom::Left - MapRoom::Right),
                  std::max(0.0, view.height() - MapRoom::Top - MapRoom::Bottom));
}

// Each side is handled on its own: when the area's edge lies inside the drawing or less than
// PinnedReach outside it, the plot grows to PinnedReach beyond that edge but never shrinks.
// Example: with drawing left 40 and area left 50, 50 > 24, so the plot's left becomes min(40, 34)
// = 34. An area edge far outside the drawing leaves that side as drawn.
QRectF PlotRect(const QRectF &drawing, const MapGeometry &g) {
    // An edge of the work area within reach of the drawing's edge: the band
    // beyond it stays in the plot.
    constexpr double Near = PinnedReach;
    QRectF plot = drawing;
    if (g.Area.left() > drawing.left() - Near)
        plot.setLeft(std::min(drawing.left(), g.Area.left() - PinnedReach));
    if (g.Area.right() < drawing.right() + Near)
        plot.setRight(std::max(drawing.right(), g.Area.right() + PinnedReach));
    if (g.Area.top() > drawing.top() - Near)
        plot.setTop(std::min(drawing.top(), g.Area.top() - PinnedReach));
    if (g.Area.bottom() < drawing.bottom() + Near)
        plot.setBottom(std::max(drawing.bottom(), g.Area.bottom() + PinnedReach));
    return plot;
}

// The plot with its left side moved in to the greater of the area's and the drawing's left edges,
// and its bottom moved up to the lesser of their bottom edges, so numbers stay out of the band
// left of and below the area.
QRectF NumberRect(const QRectF &drawing, const MapGeometry &g) {
    QRectF numbers = PlotRect(drawing, g);
    numbers.setLeft(std::max(numbers.left(), std::max(g.Area.left(), drawing.left())));
    numbers.setBottom(std::min(numbers.bottom(), std::min(g.Area.bottom(), drawing.bottom())));
    return numbers;
}

// The area is laid out so that the point mm lands on the drawing rect's middle. Y grows upward:
// the area's bottom edge sits mm.y × scale below that middle.
MapGeometry CentredOn(const QSizeF &view, const QPointF &mm, double scale) {
    const QPointF middle = DrawingRect(view).center();
    const double left = middle.x() - mm.x() * scale;
    const double bottom = middle.y() + mm.y() * scale;
    const double height = WorkArea::Depth * scale;
    return {QRectF(left, bottom - height, WorkArea::Width * scale, height), scale};
}

// The largest scale at which the whole mm rect fits in the drawing rect, centred on it. An empty
// or inverted mm rect yields a default-constructed geometry, and an empty drawing rect gives scale
// 0.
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

// Each placed hole counts at its coordinates clamped into the area, as a square of its reach; with
// no placed hole the result is empty.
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
    // Example: one hole at (100, 50) with reach 5 gives a 10 × 10 mm extent. Margins of max(10, 1)
    // = 10 make it 30 × 30, and it then widens to 40 × 40 about the same centre, (80, 30)–(120,
    // 70).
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
    // With no placed hole the whole area is fitted.
    if (!extent)
        return MapGeometryFor(view);
    const MapGeometry fitted = FitView(view, *extent);
    // A drawing too small to hold anything returns the fitted geometry unchanged.
    if (!(fitted.Scale > 0))
        return fitted;
    // Centred, a plate near the origin would leave the view's spare room
    // beyond the work area's edge: the view moves into the area as far as
    // it still holds every hole.
    const QRectF room = DrawingRect(view);
    // The room's size in millimetres at the fitted scale, and the millimetre point at its
    // bottom-left, which holds the lowest X and Y in view.
    const double width = room.width() / fitted.Scale;
    const double height = room.height() / fitted.Scale;
    const QPointF lowest = fitted.ToMm(room.bottomLeft());
    // A hole beyond an edge is pinned a few view units outside it, which the
    // millimetres of the extent do not hold: on that side the view stays centred.
    bool beyond[4] = {};
    for (const CheckedHole &hole : holes.Holes) {
        if (!hole.Placed)
            continue;
        beyond[0] = beyond[0] || *hole.X < 0;
        beyond[1] = beyond[1] || *hole.X > WorkArea::Width;
        beyond[2] = beyond[2] || *hole.Y < 0;
        beyond[3] = beyond[3] || *hole.Y > WorkArea::Depth;
    }
    constexpr double Free = std::numeric_limits<double>::infinity();
    // Clamps the view's lower edge so that [from, from + span] stays within [low, high]; when the
    // span is wider than that range, the edge is left where it is. The limits include the extent,
    // so the view only moves when the centred view already reaches past them, and after moving it
    // still covers the extent.
    const auto inside = [](double from, double span, double low, double high) {
        return low <= high - span ? std::clamp(from, low, high - span) : from;
    };
    // A side with a hole beyond it gets no limit, so on that side the view keeps its centred
    // position.
    const double x = inside(lowest.x(), width, beyond[0] ? -Free : std::min(0.0, extent->left()),
                            beyond[1] ? Free : std::max(WorkArea::Width, extent->right()));
    const double y = inside(lowest.y(), height, beyond[2] ? -Free : std::min(0.0, extent->top()),
                            beyond[3] ? Free : std::max(WorkArea::Depth, extent->bottom()));
    return CentredOn(view, QPointF(x + width / 2, y + height / 2), fitted.Scale);
}

// True when the part of the holes' extent inside the work area covers less than half of the area's
// surface; with no placed hole it is false.
bool HolesPreferFit(const HoleCheckResult &holes) {
    const std::optional<QRectF> extent = HolesExtent(holes);
    if (!extent)
        return false;
    const QRectF inside = extent->intersected(WholeArea);
    return inside.width() * inside.height() < WholeArea.width() * WholeArea.height() / 2;
}

// The scale is clamped into [minScale, maxScale], and minScale wins when maxScale is below it. The
// area is rescaled about point, so the millimetre under point stays there. Example: left 0,
// point.x 100, scale 1 to 2 gives left = 100 − 100 × 2 = −100, and point still shows (100 −
// (−100)) / 2 = 100 mm.
MapGeometry ZoomedAbout(const MapGeometry &g, const QPointF &point, double factor, double minScale,
                        double maxScale) {
    const double scale = std::clamp(g.Scale * factor, minScale, std::max(minScale, maxScale));
    const double f = scale / g.Scale;
    const double left = point.x() - (point.x() - g.Area.left()) * f;
    const double bottom = point.y() + (g.Area.bottom() - point.y()) * f;
    const double height = WorkArea::Depth * scale;
    return {QRectF(left, bottom - height, WorkArea::Width * scale, height), scale};
}

// by is in view units; the scale stays as it was.
MapGeometry Panned(const MapGeometry &g, const QPointF &by) {
    return {g.Area.translated(by), g.Scale};
}

// The smallest step, in millimetres, of the 1-2-5 series whose spacing in view is at least
// minSpacing. A scale or spacing that is not positive gives a single step of the work area's
// width. Example: scale 3 and minSpacing 40 need 13.3 mm; 10 is too small, so the step is 20.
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
        // Each pass tries a ten times larger decade, so the loop ends once a decade's 1, 2 or 5
        // reaches the needed step.
        decade *= 10;
    }
}

// The rect's nearest point to the centre must lie strictly inside the radius: a rect that only
// touches the circle does not meet it, and a zero radius meets nothing.
bool RectMeetsCircle(const QRectF &rect, const QPointF &centre, double radius) {
    const double nx = std::clamp(centre.x(), rect.left(), rect.right());
    const double ny = std::clamp(centre.y(), rect.top(), rect.bottom());
    return std::hypot(nx - centre.x(), ny - centre.y()) < radius;
}

// The rect's point nearest the hole's centre, where a leader line from the hole ends.
QPointF LeaderEnd(const QRectF &rect, const QPointF &centre) {
    return {std::clamp(centre.x(), rect.left(), rect.right()),
            std::clamp(centre.y(), rect.top(), rect.bottom())};
}

namespace {

// How far a number is from a hole as a reader sees it: from the number's
// middle to the hole's drawn edge.
double SeenDistance(const QRectF &rect, const LabelSpot &spot) {
    const QPointF d = rect.center() - spot.Centre;
    return std::max(0.0, std::hypot(d.x(), d.y()) - spot.Radius);
}

} // namespace

// Unlike SeenDistance, this is measured from the rect's nearest point, so it is the empty space
// between the number and the hole's circle. PlaceLabels draws a leader when it exceeds the
// number's height.
double SymbolGap(const QRectF &rect, const LabelSpot &spot) {
    const QPointF d = LeaderEnd(rect, spot.Centre) - spot.Centre;
    return std::max(0.0, std::hypot(d.x(), d.y()) - spot.Radius);
}

// Greedy, in the order of the spots: each number takes the first candidate that fits, and a taken
// rect never moves, so earlier holes get the nearer places. A number with no fitting candidate
// stays empty.
std::vector<std::optional<LabelPlace>> PlaceLabels(const std::vector<LabelSpot> &spots,
                                                   const QRectF &bounds) {
    std::vector<std::optional<LabelPlace>> placed(spots.size());
    std::vector<QRectF> taken;
    taken.reserve(spots.size());
    const auto fits = [&](const QRectF &rect, std::size_t own) {
        // An empty bounds puts no limit on where a number goes.
        if (!bounds.isEmpty() && !bounds.contains(rect))
            return false;
        for (const QRectF &other : taken) {
            if (rect.intersects(other))
                return false;
        }
        // A number may not meet any hole's circle, its own included, and must be strictly nearer,
        // as seen, to its own hole than to every other one; a tie with another hole rejects the
        // place.
        const double ownDistance = SeenDistance(rect, spots[own]);
        for (std::size_t j = 0; j < spots.size(); ++j) {
            if (RectMeetsCircle(rect, spots[j].Centre, spots[j].Radius))
                return false;
            if (j != own && SeenDistance(rect, spots[j]) <= ownDistance)
                return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const LabelSpot &s = spots[i];
        const double w = s.Label.width();
        const double h = s.Label.height();
        // Up and to the right first, as a drawing numbers its holes; then the
        // other sides; then the same further out, with a leader line once the
        // number has moved more than its own height.
        for (const double away : {1.0, 1.0 + h / 2, 1.0 + h, 1.0 + 1.5 * h, 1.0 + 2 * h, 1.0 + 3 * h}) {
            // d steps out diagonally by 0.7 of the radius, near the circle's point at 45°; e steps
            // straight out by the full radius. Example: radius 10, away 1, height 12, width 20
            // give d = 8, so the first rect spans x c+8…c+28 and y c−20…c−8. Its nearest point
            // lies 11.3 from the centre, clear of the circle.
            const double d = s.Radius * 0.7 + away;
            const double e = s.Radius + away;
            const QPointF c = s.Centre;
            // Eight places for each distance: upper right, right, lower right, the same three on
            // the left, then above and below. View y grows downward, so subtracting h puts a
            // number above the hole.
            const QPointF corners[] = {
                {c.x() + d, c.y() - d - h},     {c.x() + e, c.y() - h / 2},     {c.x() + d, c.y() + d},
                {c.x() - d - w, c.y() - d - h}, {c.x() - e - w, c.y() - h / 2}, {c.x() - d - w, c.y() + d},
                {c.x() - w / 2, c.y() - e - h}, {c.x() - w / 2, c.y() + e},
            };
            for (const QPointF &corner : corners) {
                const QRectF rect(corner, s.Label);
                if (fits(rect, i)) {
                    placed[i] = LabelPlace{rect, SymbolGap(rect, s) > h};
                    taken.push_back(rect);
                    break;
                }
            }
            if (placed[i])
                break;
        }
    }
    return placed;
}

// The origin, then each placed hole in stored order; holes that are not placed are skipped.
std::vector<QPointF> MachinePath(const HoleCheckResult &holes) {
    std::vector<QPointF> path{QPointF(0, 0)};
    for (const CheckedHole &hole : holes.Holes) {
        if (hole.Placed)
            path.emplace_back(*hole.X, *hole.Y);
    }
    return path;
}

// The sum of the straight segment lengths; a path of one point or none gives 0.
double PathLength(const std::vector<QPointF> &path) {
    double length = 0;
    for (std::size_t i = 1; i < path.size(); ++i)
        length += std::hypot(path[i].x() - path[i - 1].x(), path[i].y() - path[i - 1].y());
    return length;
}

QString MmText(double mm) {
    // Rounded to a thousandth of a millimetre, and a result of zero is written as plain 0, so
    // −0.0004 does not show as −0.
    const double rounded = std::round(mm * 1000) / 1000;
    return FormatNumber(rounded == 0 ? 0.0 : rounded);
}

// Numbers are 1-based, so index 0 is 穴1, followed by a space and the type label when the code has
// one.
QString HoleName(const HoleCheckResult &holes, int hole) {
    const QString label = HoleTypeLabelFor(holes.Holes[std::size_t(hole)].Code);
    const QString number = QStringLiteral("穴%1").arg(hole + 1);
    return label.isEmpty() ? number : number + u' ' + label;
}

// The values of the columns the hole's kind uses, in this table's order, with なし for an empty one.
// Then come this hole's findings with duplicates dropped, or 指摘なし when it has none.
QString HoleDescription(const HoleCheckResult &holes, int hole) {
    struct Value {
        HoleField Field;
        // Pointer to the member that holds the field's value, read below as h.*v.Of.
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

namespace {

// ΔX and ΔY from one placed hole to another; nothing when either is not placed.
std::optional<QPointF> Offset(const HoleCheckResult &holes, int from, int to) {
    const CheckedHole &a = holes.Holes[std::size_t(from)];
    const CheckedHole &b = holes.Holes[std::size_t(to)];
    if (!a.Placed || !b.Placed)
        return std::nullopt;
    return QPointF(*b.X - *a.X, *b.Y - *a.Y);
}

} // namespace

// Empty when either hole is not placed. ΔX and ΔY run from the first hole to the second, the
// distance is their hypotenuse, and all three are written through MmText.
QString DistanceText(const HoleCheckResult &holes, int from, int to) {
    const std::optional<QPointF> d = Offset(holes, from, to);
    if (!d)
        return {};
    return QStringLiteral("穴%1 → 穴%2: ΔX %3 mm　ΔY %4 mm　距離 %5 mm")
        .arg(from + 1)
        .arg(to + 1)
        .arg(MmText(d->x()), MmText(d->y()), MmText(std::hypot(d->x(), d->y())));
}

// The same measures as DistanceText, phrased from the first hole only; it is also empty when
// either hole is not placed.
QString DistanceFromText(const HoleCheckResult &holes, int from, int to) {
    const std::optional<QPointF> d = Offset(holes, from, to);
    if (!d)
        return {};
    return QStringLiteral("穴%1から ΔX %2 mm、ΔY %3 mm、距離 %4 mm")
        .arg(from + 1)
        .arg(MmText(d->x()), MmText(d->y()), MmText(std::hypot(d->x(), d->y())));
}
