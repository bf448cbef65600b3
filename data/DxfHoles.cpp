/*
 * Finds holes in a flattened DXF drawing and reports them with their outline, origin and unused
 * entities. Run takes visible entities through a fixed pipeline: it flattens them into circles,
 * arcs, lines and closed loops, closes full-turn arc groups into circles, trims overshooting
 * corners, joins ends into loops, classifies each loop, then pairs circles with concentric arcs,
 * keeps lone arcs, merges duplicates and moves enclosing shapes to the large contours. The arcs'
 * used flags are shared state, and each later step only takes arcs no earlier step claimed, so the
 * order of steps matters. Every Grid search and containment test draws on one comparison budget.
 * When the budget is spent, searches find nothing and the result is marked incomplete.
 * RecogniseHoles then ranks the large contours by area, finds the smallest contour around each
 * candidate, picks the outline and origin, numbers the holes and counts what went unused.
 */
#include "data/DxfHoles.h"

#include "data/HoleTable.h"
#include "data/NumberText.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

namespace Dxf {

namespace {

constexpr double Pi = std::numbers::pi;
// Centres closer than this are one centre (the arcs of one circle).
constexpr double Snap = 0.01;
// A line that runs on past a corner by up to this much is trimmed at the crossing.
constexpr double CornerReach = 2.0;
// Degrees of its circle a thread's arc covers, however many pieces it is drawn in.
constexpr double ThreadArcLeast = 200;
constexpr double ThreadArcMost = 330;
// Arcs covering this much of their circle close it.
constexpr double FullTurn = 359.9;

// The sizes of a kind of hole, from the hole type table.
std::vector<double> TableSizes(HoleKind kind) {
    // Rows of one size give one entry. The ascending sort makes back() the largest size, which
    // RoundHole and RecognitionRules rely on, and lets SizeOf try the smallest size first.
    std::vector<double> sizes;
    for (const HoleTypeRow &row : HoleTypeTable) {
        if (row.Kind == kind && std::find(sizes.begin(), sizes.end(), row.Size) == sizes.end())
            sizes.push_back(row.Size);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

const std::vector<double> &PlainSizes() {
    // A function-local static, built once at the first call with the initialisation C++ guarantees
    // to run only once.
    static const std::vector<double> sizes = TableSizes(HoleKind::Plain);
    return sizes;
}

const std::vector<double> &ThreadSizes() {
    static const std::vector<double> sizes = TableSizes(HoleKind::Thread);
    return sizes;
}

double Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

Point Mid(Point a, Point b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

bool Near(double a, double b, double tolerance = SizeTolerance) {
    return std::abs(a - b) <= tolerance;
}

// "3.300": a size to the record's 0.001 mm.
QString Mm3(double value) {
    return QString::number(FromThousandths(ToThousandths(value)), 'f', 3);
}

// "200", "12.5": a length as the operator writes it.
QString MmShort(double value) {
    return FormatNumber(FromThousandths(ToThousandths(value)));
}

// Sizes are compared as the record keeps them, to 0.001 mm, so that the
// tolerance's own edge counts in spite of the drawing's rounding.
std::optional<double> SizeOf(double diameter, const std::vector<double> &sizes) {
    // Sizes are tried smallest first, so if the tolerance reaches two table sizes, the smaller one
    // is taken.
    for (double size : sizes) {
        if (std::abs(ToThousandths(diameter) - ToThousandths(size)) <= ToThousandths(SizeTolerance))
            return size;
    }
    return std::nullopt;
}

double Sweep(const Arc &arc) {
    // The difference may be negative, so it is wrapped. Start 350 and end 10 give fmod(-340, 360)
    // = -340, plus 360 = 20 degrees. Equal start and end give 0, which becomes 360: a full circle.
    double sweep = std::fmod(arc.end - arc.start, 360.0);
    if (sweep <= 1e-9)
        sweep += 360;
    return sweep;
}

Point OnCircle(Point centre, double radius, double degrees) {
    const double r = degrees * Pi / 180;
    return {centre.x + radius * std::cos(r), centre.y + radius * std::sin(r)};
}

double Degrees(Point centre, Point p) {
    // atan2 gives degrees in (-180, 180], measured anticlockwise from +X.
    return std::atan2(p.y - centre.y, p.x - centre.x) * 180 / Pi;
}

// Points by place: each point falls into a square cell, and a search looks at
// the cells its box touches. The points are kept sorted by cell (sorted at
// the first search), far cheaper than a table of cells for the hundreds of
// thousands of ends of a large drawing. Every entry and cell looked at is
// taken from the budget; none is once it is spent.
class Grid {
  public:
    // The budget is held by reference, so every Grid of a Recogniser draws from the one pool. An
    // empty grid counts as sorted.
    Grid(double cell, qint64 &budget) : m_cell(cell), m_budget(budget) {}

    void Add(Point p, int id) {
        // The key is fixed when a point is added, but sorting waits for the next search. Adding
        // after a search sorts again then.
        m_entries.push_back({Key(Cell(p.x), Cell(p.y)), p, id});
        m_sorted = false;
    }

    // Every point whose cell the box from low to high touches: visit(id, point).
    template <typename Visit> void Within(Point low, Point high, Visit visit) {
        if (!m_sorted) {
            // Ties within a cell are broken by id, so the points of a cell are visited in id
            // order.
            std::sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
                return std::pair(a.key, a.id) < std::pair(b.key, b.id);
            });
            m_sorted = true;
        }
        // A column's keys run contiguously from Key(cx, y0) to Key(cx, y1), because x fills the
        // key's high half. One lower bound per column is therefore enough.
        const qint64 x0 = Cell(low.x), x1 = Cell(high.x), y0 = Cell(low.y), y1 = Cell(high.y);
        // Cells of one column lie side by side in the order: one search a column.
        for (qint64 cx = x0; cx <= x1 && m_budget > 0; ++cx) {
            // Each column costs one unit even when it is empty, and each entry visited costs one
            // more. Once the budget reaches 0, both loops stop and the remaining points are
            // silently not visited.
            --m_budget;
            const quint64 last = Key(cx, y1);
            auto at = m_entries.begin() + qsizetype(LowerBound(Key(cx, y0)));
            for (; at != m_entries.end() && at->key <= last && m_budget > 0; ++at) {
                --m_budget;
                visit(at->id, at->point);
            }
        }
    }

    template <typename Visit> void Near(Point p, double tolerance, Visit visit) {
        // The square box selects cells, and then the exact distance filters the points. Points in
        // touched cells but outside the circle still use budget.
        Within({p.x - tolerance, p.y - tolerance}, {p.x + tolerance, p.y + tolerance}, [&](int id, Point q) {
            if (Distance(p, q) <= tolerance)
                visit(id);
        });
    }

  private:
    struct Entry {
        quint64 key;
        Point point;
        int id;
    };
    // The first entry of a key or after it. Searches come in drawing order, and
    // shapes drawn one after the other mostly lie near each other, so the
    // search gallops out from where the last one ended instead of halving
    // the whole table (which misses the cache at every step).
    std::size_t LowerBound(quint64 key) {
        // Gallops from the last result. For example, with hint 10 and the key first at 17: entries
        // 11 and 13 are below the key, so low becomes 14 with step 4. Entry 17 is not below it, so
        // high = 18, and lower_bound over [14, 18) returns 17.
        const std::size_t n = m_entries.size();
        std::size_t low = 0, high = n;
        std::size_t at = std::min(m_hint, n);
        if (at < n && m_entries[at].key < key) {
            std::size_t step = 1;
            low = at + 1;
            while (low + step < n && m_entries[low + step - 1].key < key) {
                low += step;
                step *= 2;
            }
            high = std::min(n, low + step);
        } else {
            std::size_t step = 1;
            high = at;
            while (high >= step && m_entries[high - step].key >= key) {
                high -= step;
                step *= 2;
            }
            low = high >= step ? high - step : 0;
        }
        const auto found =
            std::lower_bound(m_entries.begin() + qsizetype(low), m_entries.begin() + qsizetype(high), key,
                             [](const Entry &e, quint64 k) { return e.key < k; });
        // Kept for the next search. A re-sort after Add may leave it pointing anywhere, and the
        // galloping stays correct from any starting point.
        m_hint = std::size_t(found - m_entries.begin());
        return m_hint;
    }

    // Cells beyond 2^30 either way (coordinates no plate has) share the edge cells.
    qint64 Cell(double v) const {
        // floor, not truncation, so negative coordinates get their own cells. With cell 0.05, v =
        // -0.01 falls in cell -1, not in cell 0 with the small positive ones.
        return qint64(std::clamp(std::floor(v / m_cell), -double(1LL << 30), double(1LL << 30)));
    }
    // Ordered as (x, y): the cells of a column are one run.
    static quint64 Key(qint64 x, qint64 y) {
        // Offsetting by 2^31 makes both clamped coordinates non-negative 32-bit values. Because x
        // sits in the high half, key order is x first, then y. For example, x = 0 and y = -1 give
        // (2^31 << 32) | (2^31 - 1).
        return (quint64(x + (1LL << 31)) << 32) | quint64(y + (1LL << 31));
    }
    double m_cell;
    std::vector<Entry> m_entries;
    bool m_sorted = true;
    std::size_t m_hint = 0;
    qint64 &m_budget;
};

// Shoelace formula: positive for an anticlockwise polygon, 0 for an empty one. The square (0,0),
// (1,0), (1,1), (0,1) gives 1.
double SignedArea(const std::vector<Point> &polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

// Even-odd ray casting to +X. The first condition ensures the edge spans p.y, so b.y differs from
// a.y and the division is defined. An empty polygon never enters the loop and gives false.
bool Inside(const std::vector<Point> &polygon, Point p) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point a = polygon[i], b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Which entity of the drawing a shape was made of.
struct Ref {
    // KindCount sizes the per-kind arrays (KindName's table and usedRefs), whose orders must
    // follow this enum.
    enum Kind : quint8 { Circle, Arc, Line, Polyline, Ellipse, Spline, KindCount };
    Kind kind;
    int index;
};

// Where a shape came from: its entities, its first place in the drawing's
// order and how far its numbers may be off.
struct Origins {
    std::vector<Ref> refs;
    int order = 0;
    double uncertainty = 0;

    // The first entity sets order outright; otherwise the default 0 would always win the min.
    // Later entities only lower it. The uncertainty is the worst of all the entities.
    void Add(Ref ref, const Source &source) {
        order = refs.empty() ? source.order : std::min(order, source.order);
        uncertainty = std::max(uncertainty, source.uncertainty);
        refs.push_back(ref);
    }
    // Same rule when two shapes combine: the earliest drawing place and the largest uncertainty.
    void Add(const Origins &other) {
        order = refs.empty() ? other.order : std::min(order, other.order);
        uncertainty = std::max(uncertainty, other.uncertainty);
        refs.insert(refs.end(), other.refs.begin(), other.refs.end());
    }
};

struct RoundShape {
    Point centre;
    double radius = 0;
    Origins from;
};

// An arc anticlockwise from start over sweep degrees; a and b its ends.
struct ArcPiece {
    Point centre;
    double radius = 0;
    double start = 0;
    double sweep = 0;
    Point a, b;
    Origins from;
    bool used = false;
};

struct LinePiece {
    Point a, b;
    Origins from;
    bool used = false;
};

// One straight or circular run of a closed contour, in the direction walked.
struct Piece {
    Point a, b;
    bool round = false;
    Point centre;
    double radius = 0;
    double sweep = 0; // degrees, positive anticlockwise
};

struct Loop {
    std::vector<Piece> pieces;  // empty for a curve given as points only
    std::vector<Point> polygon; // filled from the pieces when empty
    QString drawnAs;
    Origins from;
};

// A piece of a polyline from one vertex to the next.
Piece BulgedPiece(Point from, Point to, double bulge) {
    // A bulge is the tangent of a quarter of the arc angle. The centre lies on the chord's left
    // normal (-dy, dx), scaled by k = (1 - b²)/(4b), so a negative bulge puts it on the right. For
    // example, (0,0) to (2,0) with bulge 0.5 gives k = 0.375, centre (1, 0.75), radius 1.25 and
    // sweep 4·atan(0.5) ≈ 106.26°. Bulge 1 gives a half circle around (1, 0).
    Piece piece{from, to, false, {}, 0, 0};
    if (std::abs(bulge) < 1e-9)
        return piece;
    const Point mid = Mid(from, to);
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double k = (1 - bulge * bulge) / (4 * bulge);
    piece.round = true;
    piece.centre = {mid.x - dy * k, mid.y + dx * k};
    piece.radius = Distance(piece.centre, from);
    piece.sweep = 4 * std::atan(bulge) * 180 / Pi;
    return piece;
}

// Only the start point and the interior points are added. The next piece supplies the end point.
// Arcs are cut into steps of at most 11.25° and at least 2, so a 180° piece adds 15 interior
// points.
void AppendPiece(std::vector<Point> &out, const Piece &piece) {
    out.push_back(piece.a);
    if (!piece.round)
        return;
    const double start = Degrees(piece.centre, piece.a);
    const int steps = std::max(2, int(std::ceil(std::abs(piece.sweep) / 11.25)));
    for (int i = 1; i < steps; ++i)
        out.push_back(OnCircle(piece.centre, piece.radius, start + piece.sweep * i / steps));
}

// 64 vertices, one every 5.625°, starting at angle 0.
std::vector<Point> CirclePolygon(Point centre, double radius) {
    std::vector<Point> polygon;
    for (int i = 0; i < 64; ++i)
        polygon.push_back(OnCircle(centre, radius, i * 360.0 / 64));
    return polygon;
}

// Degrees of the circle that arcs of one centre and radius cover together.
double Coverage(const std::vector<const ArcPiece *> &arcs) {
    // Each start is normalised into [0, 360), each sweep is capped at one turn, and a span past
    // 360 is split in two. The union is then summed over the sorted spans. For example, arcs
    // 350°+20° and 0°+100° give spans (0,10), (0,100), (350,360), which cover 100 + 10 = 110°.
    // Spans that only touch are joined. The -1 start makes the first span add nothing.
    std::vector<std::pair<double, double>> spans;
    for (const ArcPiece *arc : arcs) {
        const double start = std::fmod(std::fmod(arc->start, 360.0) + 360.0, 360.0);
        const double end = start + std::min(arc->sweep, 360.0);
        if (end > 360) {
            spans.push_back({start, 360});
            spans.push_back({0, end - 360});
        } else {
            spans.push_back({start, end});
        }
    }
    std::sort(spans.begin(), spans.end());
    double covered = 0, from = -1, to = -1;
    for (const auto &[a, b] : spans) {
        if (a > to) {
            covered += to - from;
            from = a;
            to = b;
        } else {
            to = std::max(to, b);
        }
    }
    return covered + (to - from);
}

// A straight run and a half circle, merged where a drawing splits them:
// collinear straight pieces are one, arcs of one circle turning one way are one.
std::vector<Piece> Simplify(std::vector<Piece> pieces) {
    // Straight pieces p and q merge when p's end lies within half the size tolerance of the line
    // from p's start to q's end, and points towards it (along > 0). A run that doubles back is
    // therefore kept apart. Arcs merge on the same centre and radius and the same turning sense.
    auto mergeable = [](const Piece &p, const Piece &q) {
        if (p.round != q.round)
            return false;
        if (!p.round) {
            const double dx = q.b.x - p.a.x, dy = q.b.y - p.a.y, length = std::hypot(dx, dy);
            if (length <= Snap)
                return false;
            const double off = std::abs((p.b.x - p.a.x) * dy - (p.b.y - p.a.y) * dx) / length;
            const double along = (p.b.x - p.a.x) * dx + (p.b.y - p.a.y) * dy;
            return off <= SizeTolerance / 2 && along > 0;
        }
        return Distance(p.centre, q.centre) <= Snap && Near(p.radius, q.radius) &&
               (p.sweep > 0) == (q.sweep > 0);
    };
    auto merge = [](Piece &p, const Piece &q) {
        p.b = q.b;
        p.sweep += q.sweep;
    };
    std::vector<Piece> out;
    for (const Piece &piece : pieces) {
        // Zero-length straights, from a vertex repeated, are dropped before merging.
        if (!piece.round && Distance(piece.a, piece.b) <= Snap)
            continue;
        if (!out.empty() && mergeable(out.back(), piece))
            merge(out.back(), piece);
        else
            out.push_back(piece);
    }
    // The walk may start in the middle of a run, so the last piece can continue into the first.
    // They are joined around the seam. Two half arcs of one circle thereby become a single piece
    // of 360°, which ClassifyLoop then takes as a circle.
    while (out.size() > 1 && mergeable(out.back(), out.front())) {
        merge(out.back(), out.front());
        out.back().b = out.front().b;
        out.erase(out.begin());
    }
    return out;
}

struct Candidate {
    Hole hole;
    Origins from;
    bool ring = false; // drawn round: encloses what lies within hole.reach of its centre
};

struct Recogniser {
    // The budget grows with every entity of the drawing, hidden ones included. It is
    // MaxComparisons plus ComparisonsPerShape for each entity.
    Recogniser(const Drawing &d, const std::vector<bool> &u)
        : drawing(d), used(u),
          budget(MaxComparisons +
                 ComparisonsPerShape * qint64(d.circles.size() + d.arcs.size() + d.lines.size() +
                                              d.polylines.size() + d.ellipses.size() + d.splines.size())) {}

    const Drawing &drawing;
    const std::vector<bool> &used;
    qint64 budget;

    std::vector<RoundShape> circles;
    std::vector<ArcPiece> arcs;
    std::vector<LinePiece> lines;
    std::vector<Loop> loops;
    std::vector<Candidate> candidates;
    std::vector<Loop> large; // closed contours that are no candidate
    std::map<qint64, QString> circleTexts;

    // A layer index outside the used flags, including a negative one, counts as hidden.
    bool Shown(const Source &source) const {
        return source.layer >= 0 && std::size_t(source.layer) < used.size() &&
               used[std::size_t(source.layer)];
    }

    // The order is required. Closing arc groups must become circles before lines and arcs are
    // joined, so that their arcs are already claimed. ClassifyLoop can add circles, so it must run
    // before RoundHoles. RoundHoles claims concentric arcs before LoneArcs takes what is left.
    // Duplicates are merged before enclosures are tested.
    void Run() {
        Flatten();
        candidates.reserve(circles.size() + loops.size());
        ArcsThatClose();
        TrimOvershoots();
        JoinLoops();
        for (Loop &loop : loops)
            ClassifyLoop(loop);
        RoundHoles();
        LoneArcs();
        MergeDuplicates();
        Enclosures();
    }

    // ---- the drawing as circles, arcs, lines and closed loops ----

    void Flatten() {
        for (std::size_t i = 0; i < drawing.circles.size(); ++i) {
            const Circle &c = drawing.circles[i];
            if (Shown(c.source))
                AddCircle(c.centre, c.radius, {Ref::Circle, int(i)}, c.source);
        }
        for (std::size_t i = 0; i < drawing.arcs.size(); ++i) {
            const Arc &a = drawing.arcs[i];
            if (!Shown(a.source))
                continue;
            const double sweep = Sweep(a);
            // An arc covering at least FullTurn degrees is drawn as a circle and becomes one
            // directly. It never enters the arc pieces.
            if (sweep >= FullTurn)
                AddCircle(a.centre, a.radius, {Ref::Arc, int(i)}, a.source);
            else
                AddArc(a.centre, a.radius, a.start, sweep, {Ref::Arc, int(i)}, a.source);
        }
        for (std::size_t i = 0; i < drawing.lines.size(); ++i) {
            const Line &l = drawing.lines[i];
            // Lines no longer than Snap are dropped, so they neither join loops nor count as loose
            // ends.
            if (Shown(l.source) && Distance(l.a, l.b) > Snap) {
                LinePiece line{l.a, l.b, {}};
                line.from.Add({Ref::Line, int(i)}, l.source);
                lines.push_back(std::move(line));
            }
        }
        for (std::size_t i = 0; i < drawing.polylines.size(); ++i)
            FlattenPolyline(drawing.polylines[i], int(i));
        for (std::size_t i = 0; i < drawing.ellipses.size(); ++i)
            FlattenEllipse(drawing.ellipses[i], int(i));
        for (std::size_t i = 0; i < drawing.splines.size(); ++i) {
            const Spline &s = drawing.splines[i];
            // A spline is a loop when it is flagged closed or its ends meet within the join
            // tolerance, given at least 3 points. Its points become the polygon with no pieces, so
            // it can never be taken as a circle or a slot.
            const bool closed = s.points.size() >= 3 &&
                                (s.closed || Distance(s.points.front(), s.points.back()) <= JoinTolerance);
            if (!Shown(s.source) || !closed)
                continue;
            Loop loop;
            loop.polygon = s.points;
            loop.drawnAs = QStringLiteral("閉じたスプライン");
            loop.from.Add({Ref::Spline, int(i)}, s.source);
            loops.push_back(std::move(loop));
        }
    }

    void AddCircle(Point centre, double radius, Ref ref, const Source &source) {
        RoundShape c{centre, radius, {}};
        c.from.Add(ref, source);
        circles.push_back(std::move(c));
    }

    // Callers always pass a positive sweep, so every arc piece runs anticlockwise from a to b.
    void AddArc(Point centre, double radius, double start, double sweep, Ref ref, const Source &source) {
        ArcPiece arc{centre,
                     radius,
                     start,
                     sweep,
                     OnCircle(centre, radius, start),
                     OnCircle(centre, radius, start + sweep),
                     {}};
        arc.from.Add(ref, source);
        arcs.push_back(std::move(arc));
    }

    // A closed polyline is a loop; an open one gives its lines and arcs.
    void FlattenPolyline(const Polyline &poly, int index) {
        if (!Shown(poly.source) || poly.points.size() < 2)
            return;
        std::vector<Point> points = poly.points;
        std::vector<double> bulges = poly.bulges;
        // Gives exactly one bulge per vertex: missing bulges count as straight, and extra ones are
        // cut off.
        bulges.resize(points.size(), 0);
        bool closed = poly.closed;
        // A last vertex on top of the first closes the polyline. It is dropped together with its
        // bulge, which belonged to a zero-length segment.
        if (points.size() >= 3 && Distance(points.front(), points.back()) <= JoinTolerance) {
            points.pop_back();
            bulges.pop_back();
            closed = true;
        }
        const Ref ref{Ref::Polyline, index};
        if (closed) {
            Loop loop;
            for (std::size_t k = 0; k < points.size(); ++k)
                loop.pieces.push_back(BulgedPiece(points[k], points[(k + 1) % points.size()], bulges[k]));
            loop.drawnAs = QStringLiteral("閉じたポリライン");
            loop.from.Add(ref, poly.source);
            loops.push_back(std::move(loop));
            return;
        }
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const Piece piece = BulgedPiece(points[k], points[k + 1], bulges[k]);
            if (!piece.round) {
                if (Distance(piece.a, piece.b) > Snap) {
                    LinePiece line{piece.a, piece.b, {}};
                    line.from.Add(ref, poly.source);
                    lines.push_back(std::move(line));
                }
                continue;
            }
            // A clockwise piece is stored as the same arc run anticlockwise from its end. For
            // example, -90° from a to b becomes +90° starting at b's angle.
            const double from = Degrees(piece.centre, piece.sweep > 0 ? piece.a : piece.b);
            AddArc(piece.centre, piece.radius, from, std::abs(piece.sweep), ref, poly.source);
        }
    }

    // A circle seen through a scaled block reference is an ellipse whose axes
    // differ by a hair: that is the circle.
    void FlattenEllipse(const Ellipse &e, int index) {
        if (!Shown(e.source))
            return;
        // The minor axis is the major axis length times the ratio.
        const double major = std::hypot(e.major.x, e.major.y), minor = major * e.ratio;
        const double turn = e.end - e.start;
        // A parameter range that is a whole number of turns, zero included, or that reaches a full
        // turn counts as the full ellipse.
        const bool full =
            std::abs(std::fmod(std::abs(turn), 2 * Pi)) < 1e-6 || std::abs(turn) >= 2 * Pi - 1e-6;
        const Ref ref{Ref::Ellipse, index};
        // Ellipse parameters are measured from the major axis. A near-circle arc therefore starts
        // at the axis angle plus the start parameter, in degrees.
        const double axis = std::atan2(e.major.y, e.major.x) * 180 / Pi;
        if (std::abs(major - minor) < SizeTolerance) {
            const double radius = (major + minor) / 2;
            if (full)
                AddCircle(e.centre, radius, ref, e.source);
            else {
                // Wrapped like Sweep, so a non-positive difference becomes a positive sweep.
                double sweep = std::fmod(turn * 180 / Pi, 360.0);
                if (sweep <= 0)
                    sweep += 360;
                AddArc(e.centre, radius, axis + e.start * 180 / Pi, sweep, ref, e.source);
            }
            return;
        }
        // A partial true ellipse makes no shape here. It stays out of every Origins and is counted
        // unused later.
        if (!full)
            return;
        Loop loop;
        // The minor axis vector is the major one turned +90° and scaled by ratio. The 64 samples
        // trace the ellipse anticlockwise.
        const Point minorAxis{-e.major.y * e.ratio, e.major.x * e.ratio};
        for (int i = 0; i < 64; ++i) {
            const double t = i * 2 * Pi / 64;
            loop.polygon.push_back({e.centre.x + e.major.x * std::cos(t) + minorAxis.x * std::sin(t),
                                    e.centre.y + e.major.y * std::cos(t) + minorAxis.y * std::sin(t)});
        }
        loop.drawnAs = QStringLiteral("楕円 %1×%2").arg(Mm3(2 * major), Mm3(2 * minor));
        loop.from.Add(ref, e.source);
        loops.push_back(std::move(loop));
    }

    // Arcs of one centre and radius, visited as groups: visit(group).
    template <typename Visit> void ArcGroups(Visit visit) {
        // The grid is built anew on each call from the arcs still unused, so arcs claimed by
        // earlier steps are left out. A group is seeded by the first unused arc. It takes every
        // ungrouped arc whose centre lies within Snap and whose radius lies within the size
        // tolerance of the seed's, so membership is relative to the seed, not transitive. The seed
        // normally finds itself. With the budget spent, the group is empty and is not visited.
        Grid centres(0.05, budget);
        for (std::size_t i = 0; i < arcs.size(); ++i) {
            if (!arcs[i].used)
                centres.Add(arcs[i].centre, int(i));
        }
        std::vector<bool> grouped(arcs.size(), false);
        std::vector<int> group;
        for (std::size_t i = 0; i < arcs.size(); ++i) {
            if (arcs[i].used || grouped[i])
                continue;
            group.clear();
            centres.Near(arcs[i].centre, Snap, [&](int id) {
                if (!grouped[std::size_t(id)] && Near(arcs[std::size_t(id)].radius, arcs[i].radius)) {
                    grouped[std::size_t(id)] = true;
                    group.push_back(id);
                }
            });
            if (!group.empty())
                visit(group);
        }
    }

    // Arcs that together go all the way round are that circle (two half
    // circles, pieces of any size, one arc drawn as two).
    void ArcsThatClose() {
        ArcGroups([&](const std::vector<int> &group) {
            std::vector<const ArcPiece *> pieces;
            for (int id : group)
                pieces.push_back(&arcs[std::size_t(id)]);
            // Coverage counts overlaps once, so two arcs that both cover one half do not close a
            // circle.
            if (Coverage(pieces) < FullTurn)
                return;
            // The circle takes the centre and radius of the group's first arc found. The other
            // arcs differ from it by at most Snap and the size tolerance.
            RoundShape c{pieces.front()->centre, pieces.front()->radius, {}};
            for (int id : group) {
                arcs[std::size_t(id)].used = true;
                c.from.Add(arcs[std::size_t(id)].from);
            }
            circles.push_back(std::move(c));
        });
    }

    // Two lines that run past their common corner (a draughtsman's overshoot)
    // are cut back to where they cross, so that the corner closes.
    void TrimOvershoots() {
        // Ends that no other end meets.
        Grid ends(JoinTolerance, budget);
        // Line i's ends get ids 2i and 2i+1. Unused arc ends are added as -1, so an end meeting an
        // arc is not loose, but the arc is never trimmed.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ends.Add(lines[i].a, int(2 * i));
            ends.Add(lines[i].b, int(2 * i + 1));
        }
        for (std::size_t i = 0; i < arcs.size(); ++i) {
            if (!arcs[i].used) {
                ends.Add(arcs[i].a, -1);
                ends.Add(arcs[i].b, -1);
            }
        }
        auto endOf = [&](int id) -> Point & {
            return id % 2 ? lines[std::size_t(id / 2)].b : lines[std::size_t(id / 2)].a;
        };
        std::vector<int> loose;
        // A loose end meets no other end within the join tolerance, its own id excepted.
        for (int id = 0; id < int(2 * lines.size()); ++id) {
            int met = 0;
            ends.Near(endOf(id), JoinTolerance, [&](int other) { met += other != id; });
            if (met == 0)
                loose.push_back(id);
        }
        // Two overshoots of up to CornerReach each can leave ends up to 2·CornerReach apart.
        Grid looseEnds(2 * CornerReach, budget);
        for (int id : loose)
            looseEnds.Add(endOf(id), id);
        std::vector<bool> trimmed(2 * lines.size(), false);
        for (int id : loose) {
            if (trimmed[std::size_t(id)])
                continue;
            const Point e = endOf(id);
            looseEnds.Near(e, 2 * CornerReach, [&](int other) {
                // Skips ends already trimmed and the two ends of one line.
                if (trimmed[std::size_t(id)] || trimmed[std::size_t(other)] || other / 2 == id / 2)
                    return;
                const LinePiece &l = lines[std::size_t(id / 2)], &m = lines[std::size_t(other / 2)];
                // Solves p + t·r = q + u·s. cross is r × s.
                const Point p = l.a, r{l.b.x - l.a.x, l.b.y - l.a.y};
                const Point q = m.a, s{m.b.x - m.a.x, m.b.y - m.a.y};
                const double cross = r.x * s.y - r.y * s.x;
                // Lines within about 1.15° of parallel, where the sine of the angle is below 0.02,
                // have no usable crossing.
                if (std::abs(cross) < 0.02 * std::hypot(r.x, r.y) * std::hypot(s.x, s.y))
                    return;
                const double t = ((q.x - p.x) * s.y - (q.y - p.y) * s.x) / cross;
                const double u = ((q.x - p.x) * r.y - (q.y - p.y) * r.x) / cross;
                const Point x{p.x + t * r.x, p.y + t * r.y};
                // The crossing must lie on both segments, which makes it an overshoot rather than
                // a gap, and within CornerReach of both loose ends. For example, (0,0)-(11,0) and
                // (10,-1)-(10,10) give t = 10/11 and u = 1/11, crossing at (10,0), 1 mm from each
                // loose end.
                if (t < 0 || t > 1 || u < 0 || u > 1 || Distance(x, e) > CornerReach ||
                    Distance(x, endOf(other)) > CornerReach)
                    return;
                // endOf returns a reference, so the line itself moves. The grids keep the old
                // positions, but the trimmed flags keep these ends out of later pairs.
                endOf(id) = x;
                endOf(other) = x;
                trimmed[std::size_t(id)] = trimmed[std::size_t(other)] = true;
            });
        }
    }

    // A line or an arc between two joined ends.
    struct Edge {
        int from, to;
        int arc;  // index into arcs, or -1
        int line; // index into lines, or -1
    };

    // Ends closer than the join tolerance are one node: the node of each end.
    std::vector<int> NodesOf(const std::vector<Point> &ends, int &nodes) {
        // Greedy clustering: each end not yet placed starts a node and takes every unplaced end
        // within the tolerance of it, so chains of near ends may split into several nodes. With
        // the budget spent, each end becomes its own node.
        Grid endIndex(JoinTolerance, budget);
        for (std::size_t i = 0; i < ends.size(); ++i)
            endIndex.Add(ends[i], int(i));
        std::vector<int> nodeOf(ends.size(), -1);
        nodes = 0;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            if (nodeOf[i] >= 0)
                continue;
            const int node = nodes++;
            nodeOf[i] = node;
            endIndex.Near(ends[i], JoinTolerance, [&](int id) {
                if (nodeOf[std::size_t(id)] < 0)
                    nodeOf[std::size_t(id)] = node;
            });
        }
        return nodeOf;
    }

    // Lines and arcs that join end to end into a loop: every end on the walk
    // meets exactly one other within the join tolerance.
    void JoinLoops() {
        // Edges are the lines, then the unused arcs. The ends of edge e sit at 2e and 2e+1 in
        // ends.
        std::vector<Edge> edges;
        std::vector<Point> ends; // two per edge, in edge order
        for (std::size_t i = 0; i < lines.size(); ++i) {
            edges.push_back({0, 0, -1, int(i)});
            ends.push_back(lines[i].a);
            ends.push_back(lines[i].b);
        }
        for (std::size_t i = 0; i < arcs.size(); ++i) {
            if (!arcs[i].used) {
                edges.push_back({0, 0, int(i), -1});
                ends.push_back(arcs[i].a);
                ends.push_back(arcs[i].b);
            }
        }
        int nodes = 0;
        const std::vector<int> nodeOf = NodesOf(ends, nodes);
        std::vector<int> degree(std::size_t(nodes), 0);
        // Only the first two edges at each node are recorded, but degree counts every edge. A node
        // with any other degree ends a walk. A line with both ends in one node counts twice there.
        std::vector<std::array<int, 2>> at(std::size_t(nodes), {-1, -1});
        for (std::size_t e = 0; e < edges.size(); ++e) {
            edges[e].from = nodeOf[2 * e];
            edges[e].to = nodeOf[2 * e + 1];
            for (const int node : {edges[e].from, edges[e].to}) {
                if (degree[std::size_t(node)] < 2)
                    at[std::size_t(node)][std::size_t(degree[std::size_t(node)])] = int(e);
                ++degree[std::size_t(node)];
            }
        }
        std::vector<bool> walked(edges.size(), false);
        std::vector<std::pair<int, bool>> walk; // edge, walked from its start
        // Walks from each unwalked edge through nodes of degree 2. A dead end or a branch stops
        // the walk with no loop. Every node of a cycle has degree 2, so a walk started on a cycle
        // returns to its first edge, and a walk from outside a cycle can never enter it. Each
        // cycle is taken once.
        for (std::size_t start = 0; start < edges.size(); ++start) {
            if (walked[start])
                continue;
            walk.clear();
            int edge = int(start);
            int from = edges[start].from;
            bool loop = true;
            do {
                walked[std::size_t(edge)] = true;
                const Edge &e = edges[std::size_t(edge)];
                // An edge entered at its from node is walked forward. Otherwise its ends and, for
                // an arc, its sweep are reversed.
                const bool forward = e.from == from;
                walk.push_back({edge, forward});
                const int to = forward ? e.to : e.from;
                if (degree[std::size_t(to)] != 2) {
                    loop = false;
                    break;
                }
                const auto &pair = at[std::size_t(to)];
                from = to;
                edge = pair[0] == edge ? pair[1] : pair[0];
            } while (!walked[std::size_t(edge)]);
            if (loop && edge == int(start))
                loops.push_back(LoopOf(walk, edges));
        }
    }

    // The pieces of a walk that closed, in the direction walked.
    Loop LoopOf(const std::vector<std::pair<int, bool>> &walk, const std::vector<Edge> &edges) {
        // Every edge of the loop is marked used here, so later arc groups and lone-arc checks skip
        // it.
        Loop found;
        int lineCount = 0, arcCount = 0;
        for (const auto &[index, forward] : walk) {
            const Edge &e = edges[std::size_t(index)];
            Piece piece;
            if (e.arc >= 0) {
                ArcPiece &arc = arcs[std::size_t(e.arc)];
                arc.used = true;
                piece = {
                    forward ? arc.a : arc.b,         forward ? arc.b : arc.a, true, arc.centre, arc.radius,
                    forward ? arc.sweep : -arc.sweep};
                found.from.Add(arc.from);
                ++arcCount;
            } else {
                LinePiece &line = lines[std::size_t(e.line)];
                line.used = true;
                piece = {forward ? line.a : line.b, forward ? line.b : line.a, false, {}, 0, 0};
                found.from.Add(line.from);
                ++lineCount;
            }
            found.pieces.push_back(piece);
        }
        // Ends met within the join tolerance: each piece starts where the one before ended.
        for (std::size_t k = 0; k < found.pieces.size(); ++k)
            found.pieces[k].a = found.pieces[(k + found.pieces.size() - 1) % found.pieces.size()].b;
        found.drawnAs = arcCount == 0 ? QStringLiteral("線 %1 本").arg(lineCount)
                        : lineCount == 0
                            ? QStringLiteral("円弧 %1 本").arg(arcCount)
                            : QStringLiteral("線 %1 本と円弧 %2 本").arg(lineCount).arg(arcCount);
        return found;
    }

    // ---- what each closed loop is ----

    void ClassifyLoop(Loop &loop) {
        // The shape tests use the merged pieces. The polygon is traced from the unmerged ones,
        // which give the same outline.
        const std::vector<Piece> pieces = Simplify(loop.pieces);
        if (loop.polygon.empty()) {
            for (const Piece &piece : loop.pieces)
                AppendPiece(loop.polygon, piece);
        }
        // A loop that merges to one full-turn arc is a circle, for example a polyline of two
        // bulge-1 halves or two half arcs joined end to end.
        if (pieces.size() == 1 && pieces[0].round && std::abs(pieces[0].sweep) >= FullTurn) {
            circles.push_back({pieces[0].centre, pieces[0].radius, loop.from});
            return;
        }
        // A line drawn there and back encloses nothing: its shapes stay unused.
        if (loop.polygon.size() < 3 || std::abs(SignedArea(loop.polygon)) <= Snap * Snap)
            return;
        Point low = loop.polygon.front(), high = low;
        for (const Point &p : loop.polygon) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y)};
        }
        // The centre is the middle of the bounding box, and reach is the farthest vertex from it.
        // A square of side 10 has reach 5√2 ≈ 7.07, so it is hole-sized only if 14.14 fits within
        // the limit plus tolerance.
        const Point middle = Mid(low, high);
        double reach = 0;
        for (const Point &p : loop.polygon)
            reach = std::max(reach, Distance(middle, p));
        if (2 * reach > HoleSizeLimit + SizeTolerance) {
            large.push_back(std::move(loop));
            return;
        }
        Candidate c;
        c.from = loop.from;
        c.hole.centre = middle;
        c.hole.reach = reach;
        c.hole.drawn = loop.polygon;
        // Only loops made of pieces can be slots. Spline and ellipse polygons go straight to the
        // unknown shapes.
        if (!pieces.empty() && Slot(pieces, loop.drawnAs, c.hole)) {
            candidates.push_back(std::move(c));
            return;
        }
        // Every unknown shape gets a reason. An all-straight loop is named by its merged piece
        // count, so a rectangle drawn with an extra mid-side vertex is still named with 4.
        if (!loop.pieces.empty() &&
            std::none_of(pieces.begin(), pieces.end(), [](const Piece &p) { return p.round; }))
            c.hole.seen = QStringLiteral("%1 角形（%2）").arg(pieces.size()).arg(loop.drawnAs);
        else
            c.hole.seen = QStringLiteral("閉じた図形（%1）").arg(loop.drawnAs);
        c.hole.reason = QStringLiteral("穴の形（円、ねじ、長穴）ではありません");
        candidates.push_back(std::move(c));
    }

    // Two opposite half circles of one radius joined by two straight runs
    // that stand square on them; anything else is no slot.
    static bool Slot(const std::vector<Piece> &pieces, const QString &drawnAs, Hole &hole) {
        // A slot merges to exactly four pieces: straight, arc, straight, arc. Since the loop may
        // start on either kind, offsets 0 and 1 are tried.
        if (pieces.size() != 4)
            return false;
        for (std::size_t first = 0; first < 2; ++first) {
            const Piece &s1 = pieces[first], &a1 = pieces[first + 1], &s2 = pieces[first + 2],
                        &a2 = pieces[(first + 3) % 4];
            if (s1.round || s2.round || !a1.round || !a2.round)
                continue;
            // With equal radii, this is the diameter of the end circles and the slot's width.
            const double width = a1.radius + a2.radius;
            const double side1 = Distance(s1.a, s1.b), side2 = Distance(s2.a, s2.b);
            // Each arc must turn 180° within 0.1°, with its chord equal to the width, as a true
            // half circle's is.
            const bool halves = Near(std::abs(a1.sweep), 180, 0.1) && Near(std::abs(a2.sweep), 180, 0.1) &&
                                Near(Distance(a1.a, a1.b), width) && Near(Distance(a2.a, a2.b), width);
            // Both half circles turn the way the loop turns: they bulge outwards.
            const bool outward = (a1.sweep > 0) == (a2.sweep > 0);
            // The dot product of the straight and the arc's chord must be near 0 relative to their
            // lengths, which keeps the cosine of the angle within 0.001.
            const double square =
                (s1.b.x - s1.a.x) * (a1.b.x - a1.a.x) + (s1.b.y - s1.a.y) * (a1.b.y - a1.a.y);
            if (!halves || !outward || !Near(a1.radius, a2.radius) || !Near(side1, side2) || side1 <= Snap ||
                std::abs(square) > 1e-3 * side1 * width)
                return false;
            // The loop turns with its arcs: a bone shape with arcs bulging in turns against them.
            const double cross =
                (s1.b.x - s1.a.x) * (a1.b.y - s1.b.y) - (s1.b.y - s1.a.y) * (a1.b.x - s1.b.x);
            if ((cross > 0) != (a1.sweep > 0))
                return false;
            hole.kind = HoleKind::Elongated;
            // The centre is the mean of the four straight ends, the middle of the slot.
            hole.centre = {(s1.a.x + s1.b.x + s2.a.x + s2.b.x) / 4, (s1.a.y + s1.b.y + s2.a.y + s2.b.y) / 4};
            // For example, straights of 14 and half circles of radius 3 give an overall length of
            // 20 and a width of 6.
            const double length = side1 + width;
            hole.length = ToThousandths(length);
            hole.diameter = ToThousandths(width);
            // The direction of the first straight, rounded to whole degrees and folded into 0–179.
            // -30 becomes 150, and ±180 becomes 0.
            int degrees = int(std::lround(std::atan2(s1.b.y - s1.a.y, s1.b.x - s1.a.x) * 180 / Pi)) % 180;
            hole.angle = degrees < 0 ? degrees + 180 : degrees;
            hole.reach = length / 2;
            hole.seen = QStringLiteral("長穴 %1×%2（%3）").arg(Mm3(length), Mm3(width), drawnAs);
            return true;
        }
        return false;
    }

    // ---- round holes: circles, and threads around them ----

    // Circles and arc groups at one place (within the duplicate tolerance)
    // are one hole: a circle, a thread, or unknown.
    void RoundHoles() {
        std::vector<RoundShape> round;
        for (RoundShape &c : circles) {
            // Circles too big for a hole become large contours, traced as 64-gons, so they can
            // still be picked as the outline.
            if (2 * c.radius > HoleSizeLimit + SizeTolerance) {
                Loop loop;
                loop.polygon = CirclePolygon(c.centre, c.radius);
                loop.drawnAs = QStringLiteral("円 Φ%1").arg(Mm3(2 * c.radius));
                loop.from = c.from;
                large.push_back(std::move(loop));
            } else {
                round.push_back(std::move(c));
            }
        }
        struct Group {
            Point centre;
            double radius;
            double coverage;
            std::vector<int> arcs;
        };
        std::vector<Group> groups;
        // Only arcs no loop or closed group took are grouped here.
        ArcGroups([&](const std::vector<int> &ids) {
            std::vector<const ArcPiece *> pieces;
            for (int id : ids)
                pieces.push_back(&arcs[std::size_t(id)]);
            groups.push_back({pieces.front()->centre, pieces.front()->radius, Coverage(pieces), ids});
        });
        // Circles and arc groups share one grid so that one search finds both. Groups take
        // negative ids -1 - g: group 0 is -1, group 2 is -3.
        Grid places(DuplicateTolerance, budget);
        for (std::size_t i = 0; i < round.size(); ++i)
            places.Add(round[i].centre, int(i));
        for (std::size_t g = 0; g < groups.size(); ++g)
            places.Add(groups[g].centre, -1 - int(g));
        std::vector<bool> circleDone(round.size(), false), groupDone(groups.size(), false);
        for (std::size_t i = 0; i < round.size(); ++i) {
            if (circleDone[i])
                continue;
            std::vector<const RoundShape *> here;
            std::vector<const Group *> around;
            Candidate c;
            c.ring = true;
            c.hole.centre = round[i].centre;
            // Each remaining circle gathers every circle and group centred within the duplicate
            // tolerance of it. Groups gathered here have their arcs marked used, so LoneArcs does
            // not see them again.
            places.Near(round[i].centre, DuplicateTolerance, [&](int id) {
                if (id >= 0 && !circleDone[std::size_t(id)]) {
                    circleDone[std::size_t(id)] = true;
                    here.push_back(&round[std::size_t(id)]);
                    c.from.Add(round[std::size_t(id)].from);
                } else if (id < 0 && !groupDone[std::size_t(-1 - id)]) {
                    groupDone[std::size_t(-1 - id)] = true;
                    around.push_back(&groups[std::size_t(-1 - id)]);
                    for (int a : groups[std::size_t(-1 - id)].arcs) {
                        arcs[std::size_t(a)].used = true;
                        c.from.Add(arcs[std::size_t(a)].from);
                    }
                }
            });
            // With the comparison budget spent the search finds nothing, not
            // even the circle itself; the recognition is incomplete then.
            if (!circleDone[i]) {
                circleDone[i] = true;
                here.push_back(&round[i]);
                c.from.Add(round[i].from);
            }
            RoundHole(here, around, c.hole);
            candidates.push_back(std::move(c));
        }
    }

    template <typename Round>
    void RoundHole(const std::vector<const RoundShape *> &here, const std::vector<Round> &around,
                   Hole &hole) {
        // Diameters drawn at this place, each with how often.
        std::vector<std::pair<double, int>> diameters;
        // Diameters within the duplicate tolerance of one already seen add to its count instead of
        // making a new entry.
        for (const RoundShape *c : here) {
            const double d = 2 * c->radius;
            auto same = std::find_if(diameters.begin(), diameters.end(),
                                     [d](const auto &e) { return Near(d, e.first, DuplicateTolerance); });
            if (same == diameters.end())
                diameters.push_back({d, 1});
            else
                ++same->second;
        }
        // Ascending order: the first entry is the smallest diameter and the last the largest.
        std::sort(diameters.begin(), diameters.end());
        // copies becomes at least the largest count of one diameter, so a circle drawn twice gives
        // 2.
        for (const auto &[d, n] : diameters)
            hole.copies = std::max(hole.copies, n);
        const double d = diameters.front().first;
        // reach covers the largest circle and any larger concentric arc, which Enclosures uses as
        // the hole's extent.
        hole.reach = diameters.back().first / 2;
        for (const auto *g : around)
            hole.reach = std::max(hole.reach, g->radius);
        // Different diameters at one centre, for example Φ3.3 and Φ5 together, make no single
        // hole, whether or not there are arcs.
        if (diameters.size() > 1) {
            QStringList sizes;
            for (const auto &e : diameters)
                sizes << QStringLiteral("Φ%1").arg(Mm3(e.first));
            hole.seen = QStringLiteral("同じ位置に径の違う円（%1）").arg(sizes.join(QStringLiteral("、")));
            hole.reason = QStringLiteral("一つの穴の形ではありません");
            return;
        }
        if (!around.empty()) {
            ThreadHole(d, around, hole);
            return;
        }
        // One text for each size, shared by every circle of it.
        QString &seen = circleTexts[ToThousandths(d)];
        if (seen.isEmpty())
            seen = QStringLiteral("円 Φ%1").arg(Mm3(d));
        hole.seen = seen;
        // Within the tolerance of a plain size, the hole is plain. Beyond the largest plain size
        // plus the tolerance, it is a large hole keeping its own diameter. Anything else is
        // unknown.
        if (const auto size = SizeOf(d, PlainSizes())) {
            hole.kind = HoleKind::Plain;
            hole.nominal = *size;
        } else if (ToThousandths(d) > ToThousandths(PlainSizes().back() + SizeTolerance)) {
            hole.kind = HoleKind::Large;
            hole.diameter = ToThousandths(d);
        } else {
            hole.reason = QStringLiteral("下穴の径ではありません");
        }
    }

    // A circle with concentric arcs around it.
    template <typename Round>
    static void ThreadHole(double drill, const std::vector<Round> &around, Hole &hole) {
        // The first group's radius is the reference, and every group must match it within the
        // duplicate tolerance. The coverage taken is that of the best single group, not the sum.
        double radius = around.front()->radius, coverage = 0;
        bool oneRadius = true;
        for (const auto *g : around) {
            oneRadius = oneRadius && Near(g->radius, radius, DuplicateTolerance);
            coverage = std::max(coverage, g->coverage);
        }
        const double diameter = 2 * radius;
        hole.seen = QStringLiteral("円 Φ%1 と円弧 Φ%2（%3°）")
                        .arg(Mm3(drill), Mm3(diameter))
                        .arg(std::lround(coverage));
        // The reasons are tested in order, and only the first failing one is kept. A thread needs
        // no reason at all.
        const auto size = SizeOf(diameter, ThreadSizes());
        if (!oneRadius)
            hole.reason = QStringLiteral("径の違う円弧が重なっています");
        else if (diameter <= drill)
            hole.reason = QStringLiteral("円弧が円の内側にあります");
        else if (!size)
            hole.reason = QStringLiteral("円弧の径がねじの径ではありません");
        else if (coverage < ThreadArcLeast || coverage > ThreadArcMost)
            hole.reason = QStringLiteral("ねじの円弧は %1°～%2° です").arg(ThreadArcLeast).arg(ThreadArcMost);
        if (!hole.reason.isEmpty())
            return;
        hole.kind = HoleKind::Thread;
        hole.nominal = *size;
        hole.seen = QStringLiteral("ねじ M%1（%2）").arg(*size).arg(hole.seen);
    }

    // Arcs of hole size with no circle inside: never a hole by themselves,
    // but never dropped either. Short arcs (fillets, rounded corners) are
    // left unused.
    void LoneArcs() {
        // Groups still unused here have no circle at their centre. Those covering at least half a
        // turn and fitting the size limit become unknown candidates. Shorter ones stay unused and
        // are counted unused later.
        ArcGroups([&](const std::vector<int> &ids) {
            std::vector<const ArcPiece *> pieces;
            for (int id : ids)
                pieces.push_back(&arcs[std::size_t(id)]);
            const double coverage = Coverage(pieces);
            const double diameter = 2 * pieces.front()->radius;
            if (coverage < 180 || diameter > HoleSizeLimit + SizeTolerance)
                return;
            Candidate c;
            c.ring = true;
            c.hole.centre = pieces.front()->centre;
            c.hole.reach = pieces.front()->radius;
            c.hole.seen = QStringLiteral("円弧 Φ%1（%2°）").arg(Mm3(diameter)).arg(std::lround(coverage));
            c.hole.reason = QStringLiteral("内側に円がありません");
            for (int id : ids) {
                arcs[std::size_t(id)].used = true;
                c.from.Add(arcs[std::size_t(id)].from);
            }
            candidates.push_back(std::move(c));
        });
    }

    // The same slot or shape drawn twice is one hole, said so.
    void MergeDuplicates() {
        // Only drawn shapes (loops and slots) are merged here. Ring candidates were already
        // gathered by place in RoundHoles.
        Grid places(DuplicateTolerance, budget);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!candidates[i].ring)
                places.Add(candidates[i].hole.centre, int(i));
        }
        std::vector<bool> gone(candidates.size(), false);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].ring || gone[i])
                continue;
            Hole &hole = candidates[i].hole;
            places.Near(hole.centre, DuplicateTolerance, [&](int id) {
                Candidate &other = candidates[std::size_t(id)];
                // Two shapes are one when their kind matches and their reach, length and diameter
                // agree within the duplicate tolerance.
                if (std::size_t(id) == i || gone[std::size_t(id)] || other.hole.kind != hole.kind ||
                    !Near(other.hole.reach, hole.reach, DuplicateTolerance) ||
                    std::abs(other.hole.length - hole.length) > ToThousandths(DuplicateTolerance) ||
                    std::abs(other.hole.diameter - hole.diameter) > ToThousandths(DuplicateTolerance))
                    return;
                gone[std::size_t(id)] = true;
                // The kept candidate sums the copies and takes the other's entities, so both are
                // marked used later.
                hole.copies += other.hole.copies;
                candidates[i].from.Add(other.from);
            });
        }
        // Compacts in place and keeps the order. A candidate is moved only once a gap lies before
        // it.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!gone[i] && kept++ != i)
                candidates[kept - 1] = std::move(candidates[i]);
        }
        candidates.resize(kept);
    }

    // A closed shape of hole size that wholly holds another candidate is a
    // small plate or a cut-out, not a hole.
    void Enclosures() {
        // The cell is a tenth of the hole size limit, while each search reaches outer.reach.
        Grid places(HoleSizeLimit / 10, budget);
        for (std::size_t i = 0; i < candidates.size(); ++i)
            places.Add(candidates[i].hole.centre, int(i));
        std::vector<bool> holds(candidates.size(), false);
        for (std::size_t i = 0; i < candidates.size() && budget > 0; ++i) {
            const Hole &outer = candidates[i].hole;
            // Candidates reaching no more than 1 mm are never tested as enclosures.
            if (outer.reach <= 1)
                continue;
            places.Near(outer.centre, outer.reach, [&](int id) {
                const Hole &inner = candidates[std::size_t(id)].hole;
                // Only strictly smaller candidates count, and not concentric ones such as a
                // thread's own circle, whose centre lies within the duplicate tolerance.
                if (holds[i] || std::size_t(id) == i || inner.reach >= outer.reach ||
                    Distance(inner.centre, outer.centre) <= DuplicateTolerance)
                    return;
                // A ring must hold the inner candidate's whole circle of reach. A drawn shape need
                // only hold the inner candidate's centre inside its polygon.
                holds[i] = candidates[i].ring
                               ? Distance(inner.centre, outer.centre) + inner.reach <= outer.reach
                               : Inside(outer.drawn, inner.centre);
            });
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!holds[i]) {
                if (kept++ != i)
                    candidates[kept - 1] = std::move(candidates[i]);
                continue;
            }
            // An enclosing candidate becomes a large contour, traced as a circle of its reach when
            // it is a ring.
            Loop loop;
            loop.polygon = candidates[i].ring
                               ? CirclePolygon(candidates[i].hole.centre, candidates[i].hole.reach)
                               : candidates[i].hole.drawn;
            loop.drawnAs = candidates[i].hole.seen;
            loop.from = candidates[i].from;
            large.push_back(std::move(loop));
        }
        candidates.resize(kept);
    }
};

// "980,082": a count as a list's tail says it.
QString Count(qsizetype n) {
    // Commas are inserted every three digits from the right: 980082 gets one at 3, giving 980,082.
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}

const char16_t *KindName(Ref::Kind kind) {
    // Indexed by Ref::Kind, so the order must follow the enum.
    static constexpr std::array<const char16_t *, Ref::KindCount> names = {
        u"円", u"円弧", u"線", u"ポリライン", u"楕円", u"スプライン"};
    return names[kind];
}

} // namespace

Recognition RecogniseHoles(const Drawing &drawing, const RecognitionChoices &choices) {
    // The caller's layer flags are used only when there is one per layer. Otherwise each layer's
    // own visibility decides.
    std::vector<bool> used = choices.layersUsed;
    if (used.size() != drawing.layers.size()) {
        used.clear();
        for (const Layer &layer : drawing.layers)
            used.push_back(layer.Shown());
    }
    Recogniser recogniser(drawing, used);
    recogniser.Run();
    // A reference, so containment tests below draw from the same budget, and complete reflects the
    // whole run.
    qint64 &budget = recogniser.budget;

    Recognition result;
    // The contours, largest first, and which is each candidate's home: the
    // smallest that holds its centre.
    std::vector<Loop> &large = recogniser.large;
    std::vector<std::size_t> byArea(large.size());
    std::vector<double> areas(large.size());
    for (std::size_t i = 0; i < large.size(); ++i) {
        byArea[i] = i;
        areas[i] = std::abs(SignedArea(large[i].polygon));
    }
    // Largest first, with ties kept in the recogniser's order. byArea[k] maps result contour k
    // back to its loop in large.
    std::stable_sort(byArea.begin(), byArea.end(),
                     [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
    for (std::size_t i : byArea) {
        Contour contour;
        contour.polygon = large[i].polygon;
        contour.low = contour.high = contour.polygon.front();
        for (const Point &p : contour.polygon) {
            contour.low = {std::min(contour.low.x, p.x), std::min(contour.low.y, p.y)};
            contour.high = {std::max(contour.high.x, p.x), std::max(contour.high.y, p.y)};
        }
        contour.area = areas[i];
        contour.seen = large[i].drawnAs;
        result.contours.push_back(std::move(contour));
    }
    std::vector<Candidate> &candidates = recogniser.candidates;
    // Bounding box first, then the polygon test, which costs one unit per vertex.
    auto contains = [&](const Contour &c, Point p) {
        budget -= qint64(c.polygon.size());
        return p.x >= c.low.x && p.x <= c.high.x && p.y >= c.low.y && p.y <= c.high.y && Inside(c.polygon, p);
    };
    for (const Candidate &candidate : candidates) {
        // Smaller contours come later, so scanning from the end finds the smallest contour holding
        // the centre. Only that one counts the candidate.
        for (std::size_t k = result.contours.size(); k-- > 0 && budget > 0;) {
            --budget;
            const Contour &c = result.contours[k];
            const Point p = candidate.hole.centre;
            if (p.x < c.low.x || p.x > c.high.x || p.y < c.low.y || p.y > c.high.y)
                continue;
            if (contains(c, p)) {
                ++result.contours[k].homeTo;
                break;
            }
        }
    }
    // A valid chosen index wins. Otherwise the contour home to the most candidates is taken, and
    // >= lets a later, smaller one win a tie. Since a candidate counts only in its smallest
    // holder, a frame around the plate is home only to what lies outside the plate, such as a
    // title-block circle.
    if (choices.outline >= 0 && std::size_t(choices.outline) < result.contours.size()) {
        result.outlineIndex = choices.outline;
    } else {
        // Of two contours home to as many, the smaller: a frame drawn around the
        // plate with a circle in its title block is not the plate.
        int most = 0;
        for (std::size_t k = 0; k < result.contours.size(); ++k) {
            if (result.contours[k].homeTo > 0 && result.contours[k].homeTo >= most) {
                most = result.contours[k].homeTo;
                result.outlineIndex = int(k);
            }
        }
    }
    const Contour *outline =
        result.outlineIndex >= 0 ? &result.contours[std::size_t(result.outlineIndex)] : nullptr;
    if (outline)
        result.outline = outline->polygon;
    double originUncertainty = 0;
    // The origin moves to the outline's lower-left corner only when the choice asks for it. Its
    // own uncertainty then adds to every hole's.
    if (choices.origin == Origin::Outline && outline) {
        result.origin = outline->low;
        originUncertainty = recogniser.large[byArea[std::size_t(result.outlineIndex)]].from.uncertainty;
    }
    result.located = outline || choices.origin == Origin::Drawing;

    // What is used: the candidates, the outline and the contours inside it.
    std::array<std::vector<bool>, Ref::KindCount> usedRefs = {
        std::vector<bool>(drawing.circles.size()),  std::vector<bool>(drawing.arcs.size()),
        std::vector<bool>(drawing.lines.size()),    std::vector<bool>(drawing.polylines.size()),
        std::vector<bool>(drawing.ellipses.size()), std::vector<bool>(drawing.splines.size())};
    auto markUsed = [&](const Origins &from) {
        for (const Ref &ref : from.refs)
            usedRefs[ref.kind][std::size_t(ref.index)] = true;
    };
    if (outline) {
        markUsed(large[byArea[std::size_t(result.outlineIndex)]].from);
        for (std::size_t k = 0; k < result.contours.size(); ++k) {
            const Contour &c = result.contours[k];
            // A smaller contour lies inside the outline when both its bounding-box middle and its
            // first vertex do. It is listed as not taken and its entities count as used.
            if (int(k) != result.outlineIndex && c.area < outline->area &&
                contains(*outline, Mid(c.low, c.high)) && contains(*outline, c.polygon.front())) {
                result.notTaken.push_back(int(k));
                markUsed(large[byArea[k]].from);
            }
        }
    }

    std::vector<std::size_t> inside, beyond;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        Candidate &candidate = candidates[i];
        Hole &hole = candidate.hole;
        markUsed(candidate.from);
        hole.order = candidate.from.order;
        // Positions relative to the origin, in the record's thousandths.
        hole.x = ToThousandths(hole.centre.x - result.origin.x);
        hole.y = ToThousandths(hole.centre.y - result.origin.y);
        hole.uncertainty = candidate.from.uncertainty + originUncertainty;
        // A hole that Known() accepts but whose position is too uncertain is turned back into an
        // unknown, with a reason.
        if (hole.uncertainty > MaxUncertainty && hole.Known()) {
            hole.reason = QStringLiteral("座標が原点から遠すぎて 0.001mm まで読めません");
            hole.kind = HoleKind::None;
        }
        (outline && !contains(*outline, hole.centre) ? beyond : inside).push_back(i);
    }
    // Numbered in the drawing's order, or by place. A drawing may hold a
    // million candidates: they are sorted as indices and moved once.
    auto number = [&](std::vector<std::size_t> &at, std::vector<Hole> &holes) {
        // By position means x, then y, then drawing order. Otherwise it is drawing order alone.
        // The stable sort keeps candidate order for equal keys.
        std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
            const Hole &p = candidates[a].hole, &q = candidates[b].hole;
            if (choices.order == Order::ByPosition && std::pair(p.x, p.y) != std::pair(q.x, q.y))
                return std::pair(p.x, p.y) < std::pair(q.x, q.y);
            return p.order < q.order;
        });
        holes.reserve(at.size());
        for (std::size_t i : at)
            holes.push_back(std::move(candidates[i].hole));
    };
    number(inside, result.holes);
    number(beyond, result.outside);
    // The holes were moved out above. This frees the candidates' remaining storage.
    candidates = {};

    result.unused = drawing.ignored;
    int hidden = 0;
    // An entity on a layer not in use counts as hidden whatever its kind. A negative layer index
    // cast to size_t is out of range and counts as hidden too. A visible entity that no kept shape
    // refers to is counted under its kind's name.
    auto countUnused = [&](const auto &entities, Ref::Kind kind) {
        int count = 0;
        for (std::size_t i = 0; i < entities.size(); ++i) {
            if (!(std::size_t(entities[i].source.layer) < used.size() &&
                  used[std::size_t(entities[i].source.layer)]))
                ++hidden;
            else if (!usedRefs[kind][i])
                ++count;
        }
        if (count > 0)
            result.unused[QString::fromUtf16(KindName(kind))] += count;
    };
    countUnused(drawing.circles, Ref::Circle);
    countUnused(drawing.arcs, Ref::Arc);
    countUnused(drawing.lines, Ref::Line);
    countUnused(drawing.polylines, Ref::Polyline);
    countUnused(drawing.ellipses, Ref::Ellipse);
    countUnused(drawing.splines, Ref::Spline);
    if (hidden > 0)
        result.unused[QStringLiteral("非表示の画層")] += hidden;
    // Budget spent anywhere, in a grid search or a containment test, marks the result incomplete.
    result.complete = budget > 0;
    return result;
}

// QString::arg fills the lowest-numbered placeholder left, so the two lists fill %1 and %2, and
// the four numbers fill %3 to %6 in turn, wherever they stand in the text.
QString RecognitionRules() {
    QStringList plain, threads;
    for (double size : PlainSizes())
        plain << QString::number(size, 'f', 1);
    for (double size : ThreadSizes())
        threads << QStringLiteral("M%1").arg(size);
    return QStringLiteral(
               "・穴の大きさの図形とは、Φ%5 mm の円に収まる閉じた図形です。\n"
               "・下穴の径（Φ%1 mm、±0.01）の円は、その下穴です。一つの円弧で一周するもの、"
               "円弧をつないで一周するもの、ふくらみのあるポリラインで一周するもの、"
               "軸の差が 0.01 mm 未満の楕円も円です。\n"
               "・円と、その外側に同心の円弧があり、円弧の径がねじの径（%2）で、円弧が合わせて %3°～%4° を"
               "覆うなら、そのねじ穴です（円弧は何本に分かれていても、ふくらみのあるポリラインでも同じです）"
               "。"
               "ねじにならない同心の円弧があれば、その穴は「不明」です。\n"
               "・二つの半円を二本の直線でつないだ閉じた形は長穴です。途中の頂点や、半円を分けた円弧があって"
               "も"
               "同じです。そのほかの長穴に似た形は「不明」です。"
               "長さは全長、径は幅、角度は長い向きの X 軸から左回りの角度（0～179 度）です。\n"
               "・%6 mm より大きい円は大穴で、その径を取ります。\n"
               "・そのほかの穴の大きさの閉じた図形（多角形、楕円、スプライン、内側に円のない円弧）は"
               "「不明」として理由とともに表に出し、そのままでは取り込みません。\n"
               "・中心と径が 0.05 mm 以内で重なる図形は一つの穴で、二重に描かれていると知らせます。\n"
               "・線と円弧の端は 0.1 mm 以内ならつながります。角で少し行き過ぎた線は交点で切ります。\n"
               "・穴の大きさより大きい閉じた輪郭のうち、いちばん多くの穴を囲む（穴にいちばん近い輪郭として）"
               "ものが板の外形です。図枠や表題欄が外形になることはありません。外形は画面でクリックして"
               "選び直せます。外形の左下が原点で、外形の内側の穴だけを数えます。外形の内側のより大きい閉じた"
               "輪郭は「取らない図形」として大きさとともに示します。\n"
               "・穴を囲む輪郭がなければ外形はなく、原点に図面の原点を選ぶまで何も取り込みません。\n"
               "・取り込む穴は、図と同じ点検（作業範囲、大きさ、同じ位置の穴）を通ったものだけです。\n"
               "・位置と大きさは 0.001 mm に丸めます。穴の番号は X の小さい順、X が同じなら Y の小さい順です"
               "（図面順も選べます）。\n"
               "・文字、寸法、ハッチング、中心線など、上のどれでもない図形は種類ごとに数えて示し、使いません"
               "。"
               "非表示・凍結の画層の図形も使いません。")
        .arg(plain.join(QStringLiteral(", ")), threads.join(QStringLiteral(", ")))
        .arg(ThreadArcLeast)
        .arg(ThreadArcMost)
        .arg(HoleSizeLimit)
        .arg(PlainSizes().back());
}

// Plain holes show their nominal size to one decimal, threads an M followed by their nominal size.
// None falls through to the unknown name.
QString ShapeName(const Hole &hole) {
    switch (hole.kind) {
    case HoleKind::Thread:
        return QStringLiteral("M%1").arg(hole.nominal);
    case HoleKind::Plain:
        return QStringLiteral("Φ%1").arg(hole.nominal, 0, 'f', 1);
    case HoleKind::Elongated:
        return QStringLiteral("長穴");
    case HoleKind::Large:
        return QStringLiteral("大穴");
    case HoleKind::None:
        break;
    }
    return QStringLiteral("不明");
}

// Three cases: an outline with its size and the origin, an origin with no outline, or neither,
// with a request to choose one.
QString OutlineLine(const Recognition &recognition) {
    const QString origin = QStringLiteral("原点は図面の (%1, %2)")
                               .arg(MmShort(recognition.origin.x), MmShort(recognition.origin.y));
    if (recognition.outlineIndex >= 0) {
        const Contour &c = recognition.contours[std::size_t(recognition.outlineIndex)];
        return QStringLiteral("外形 %1 × %2 mm、%3").arg(MmShort(c.Width()), MmShort(c.Height()), origin);
    }
    if (recognition.located)
        return QStringLiteral("外形なし、%1").arg(origin);
    return QStringLiteral("外形が見つかりません（穴を囲む閉じた輪郭がありません）。外形を選ぶか、"
                          "原点に図面の原点を選んで下さい（コマンドでは --origin drawing）。");
}

// A negative total means the names are the whole list. At most MaxNamed names are shown, followed
// by the count of the rest: with 20 shown of 1,000, that count reads 980.
QString BoundedList(const QStringList &names, qsizetype total) {
    if (total < 0)
        total = names.size();
    const qsizetype shown = std::min<qsizetype>({names.size(), total, MaxNamed});
    QString text = names.mid(0, shown).join(QStringLiteral("、"));
    if (total > shown)
        text += QStringLiteral(" ほか %1 個").arg(Count(total - shown));
    return text;
}

} // namespace Dxf
