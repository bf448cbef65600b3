#include "data/DxfHoles.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <unordered_map>

namespace Dxf {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr std::array<double, 8> PlainSizes = {2.6, 3.3, 4.2, 5.0, 6.6, 7.0, 8.5, 10.0};
constexpr std::array<double, 6> ThreadSizes = {3, 4, 5, 6, 8, 10};
constexpr double LargestPlain = 10.0;
// Points closer than this are one point (ends of lines and arcs, centres).
constexpr double Snap = 0.01;

double Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

Point Mid(Point a, Point b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

bool Near(double a, double b, double tolerance = SizeTolerance) {
    return std::abs(a - b) <= tolerance;
}

qint64 Thousandths(double millimetres) {
    return std::llround(millimetres * 1000);
}

QString Millimetres(double value) {
    return QString::number(double(Thousandths(value)) / 1000, 'f', 3);
}

// Sizes are compared as the record keeps them, to 0.001 mm, so that the
// tolerance's own edge counts in spite of the drawing's rounding.
template <std::size_t N> std::optional<double> SizeOf(double diameter, const std::array<double, N> &sizes) {
    for (double size : sizes) {
        if (std::abs(Thousandths(diameter) - Thousandths(size)) <= Thousandths(SizeTolerance))
            return size;
    }
    return std::nullopt;
}

// Degrees an arc sweeps anticlockwise from its start to its end, in (0, 360].
double Sweep(const Arc &arc) {
    double sweep = std::fmod(arc.end - arc.start, 360.0);
    if (sweep <= 1e-9)
        sweep += 360;
    return sweep;
}

Point ArcPoint(const Arc &arc, double degrees) {
    const double r = degrees * Pi / 180;
    return {arc.centre.x + arc.radius * std::cos(r), arc.centre.y + arc.radius * std::sin(r)};
}

// Points by place: each point falls into a cell of a grid, and a search looks
// at the cells around it, so that points on either side of a cell edge meet.
// The points are kept sorted by cell (sorted at the first search), which is
// far cheaper than a table of cells for the tens of thousands of ends of a
// large drawing.
class PointIndex {
  public:
    // Every entry looked at is taken from budget; none is once it is spent.
    explicit PointIndex(qint64 &budget) : m_budget(budget) {}

    void Add(Point p, int id) {
        m_entries.push_back({Key(Cell(p.x), Cell(p.y)), p, id});
        m_sorted = false;
    }

    template <typename Visit> void Near(Point p, double tolerance, Visit visit) {
        if (!m_sorted) {
            std::sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
                return std::pair(a.key, a.id) < std::pair(b.key, b.id);
            });
            m_sorted = true;
        }
        const qint64 cx = Cell(p.x), cy = Cell(p.y);
        for (qint64 dx = -1; dx <= 1; ++dx) {
            for (qint64 dy = -1; dy <= 1; ++dy) {
                const quint64 key = Key(cx + dx, cy + dy);
                auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                           [](const Entry &e, quint64 k) { return e.key < k; });
                for (; at != m_entries.end() && at->key == key && m_budget > 0; ++at) {
                    --m_budget;
                    if (Distance(at->point, p) <= tolerance)
                        visit(at->id);
                }
            }
        }
    }

  private:
    struct Entry {
        quint64 key;
        Point point;
        int id;
    };
    static constexpr double CellSize = 0.05;
    static qint64 Cell(double v) { return qint64(std::floor(v / CellSize)); }
    static quint64 Key(qint64 x, qint64 y) { return (quint64(x) << 32) ^ (quint64(y) & 0xFFFFFFFFu); }
    std::vector<Entry> m_entries;
    bool m_sorted = true;
    qint64 &m_budget;
};

// Points along a bulged polyline segment, the end excluded.
void AppendSegment(std::vector<Point> &out, Point from, Point to, double bulge) {
    out.push_back(from);
    if (std::abs(bulge) < 1e-9)
        return;
    const double sweep = 4 * std::atan(bulge);
    const Point mid = Mid(from, to);
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double k = (1 - bulge * bulge) / (4 * bulge);
    const Point centre{mid.x - dy * k, mid.y + dx * k};
    const double radius = Distance(centre, from);
    const double start = std::atan2(from.y - centre.y, from.x - centre.x);
    const int steps = std::max(2, int(std::ceil(std::abs(sweep) / (Pi / 16))));
    for (int i = 1; i < steps; ++i) {
        const double a = start + sweep * i / steps;
        out.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
}

double Area(const std::vector<Point> &polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2;
}

bool Inside(const std::vector<Point> &polygon, Point p) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point a = polygon[i], b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

struct Recogniser {
    Recogniser(const Drawing &d, const std::vector<bool> &u) : drawing(d), used(u) {}

    const Drawing &drawing;
    const std::vector<bool> &used;
    qint64 budget = MaxComparisons;
    std::vector<Hole> holes;
    std::vector<std::vector<Point>> contours;
    std::vector<double> contourUncertainty;

    std::vector<bool> circleTaken, arcTaken, lineTaken, polylineTaken;
    std::vector<Point> arcStart, arcEnd; // each arc's end points, worked out once
    std::vector<Circle> extraCircles;    // circles drawn as closed polylines of two half circles

    bool Shown(const Source &source) const {
        return source.layer >= 0 && std::size_t(source.layer) < used.size() && used[source.layer];
    }

    void Run() {
        circleTaken.assign(drawing.circles.size(), false);
        arcTaken.assign(drawing.arcs.size(), false);
        lineTaken.assign(drawing.lines.size(), false);
        polylineTaken.assign(drawing.polylines.size(), false);
        for (const Arc &arc : drawing.arcs) {
            arcStart.push_back(ArcPoint(arc, arc.start));
            arcEnd.push_back(ArcPoint(arc, arc.end));
        }
        for (std::size_t i = 0; i < drawing.circles.size(); ++i)
            circleTaken[i] = !Shown(drawing.circles[i].source);
        for (std::size_t i = 0; i < drawing.arcs.size(); ++i)
            arcTaken[i] = !Shown(drawing.arcs[i].source);
        for (std::size_t i = 0; i < drawing.lines.size(); ++i)
            lineTaken[i] = !Shown(drawing.lines[i].source);
        for (std::size_t i = 0; i < drawing.polylines.size(); ++i)
            polylineTaken[i] = !Shown(drawing.polylines[i].source);

        PolylineShapes();
        ArcAndLineSlots();
        std::vector<Circle> circles;
        for (std::size_t i = 0; i < drawing.circles.size(); ++i) {
            if (!circleTaken[i])
                circles.push_back(drawing.circles[i]);
        }
        circles.insert(circles.end(), extraCircles.begin(), extraCircles.end());
        CirclesAndThreads(circles);
        Contours();
    }

    // A closed polyline of four segments, straight and half circle in turn.
    void PolylineShapes() {
        for (std::size_t i = 0; i < drawing.polylines.size(); ++i) {
            if (polylineTaken[i])
                continue;
            const Polyline &poly = drawing.polylines[i];
            std::vector<Point> points = poly.points;
            bool closed = poly.closed;
            if (points.size() >= 3 && Distance(points.front(), points.back()) <= Snap) {
                points.pop_back();
                closed = true;
            }
            if (!closed)
                continue;
            auto half = [&](std::size_t k) { return Near(std::abs(poly.bulges[k]), 1, 0.001); };
            if (points.size() == 2 && half(0) && half(1) && poly.bulges[0] * poly.bulges[1] > 0) {
                extraCircles.push_back(
                    {Mid(points[0], points[1]), Distance(points[0], points[1]) / 2, poly.source});
                polylineTaken[i] = true;
                continue;
            }
            if (points.size() != 4)
                continue;
            for (std::size_t first = 0; first < 2; ++first) {
                // Segments first and first+2 straight, the other two half circles.
                const std::size_t s1 = first, a1 = first + 1, s2 = first + 2, a2 = (first + 3) % 4;
                if (std::abs(poly.bulges[s1]) > 1e-6 || std::abs(poly.bulges[s2]) > 1e-6 || !half(a1) ||
                    !half(a2))
                    continue;
                const Point p0 = points[s1], p1 = points[a1], p2 = points[s2], p3 = points[a2];
                // p0→p1 straight, p1→p2 half circle, p2→p3 straight, p3→p0 half circle.
                const double side1 = Distance(p0, p1), side2 = Distance(p2, p3);
                const double width1 = Distance(p1, p2), width2 = Distance(p3, p0);
                if (!Near(side1, side2) || !Near(width1, width2) || side1 <= Snap)
                    continue;
                const Point centre{(p0.x + p1.x + p2.x + p3.x) / 4, (p0.y + p1.y + p2.y + p3.y) / 4};
                // Both half circles bulge away from the centre.
                auto outward = [&](Point from, Point to, double bulge) {
                    const Point m = Mid(from, to);
                    const Point apex{m.x + bulge / 2 * (to.y - from.y), m.y - bulge / 2 * (to.x - from.x)};
                    return Distance(apex, centre) > Distance(m, centre);
                };
                if (!outward(p1, p2, poly.bulges[a1]) || !outward(p3, p0, poly.bulges[a2]))
                    continue;
                AddSlot(centre, side1 + width1, width1, std::atan2(p1.y - p0.y, p1.x - p0.x), poly.source,
                        QStringLiteral("ポリライン"));
                polylineTaken[i] = true;
                break;
            }
        }
    }

    // Two half circles of one radius whose ends two lines join.
    void ArcAndLineSlots() {
        PointIndex lineEnds(budget), arcStarts(budget);
        for (std::size_t i = 0; i < drawing.lines.size(); ++i) {
            if (lineTaken[i])
                continue;
            lineEnds.Add(drawing.lines[i].a, int(2 * i));
            lineEnds.Add(drawing.lines[i].b, int(2 * i + 1));
        }
        auto halfCircle = [&](std::size_t i) {
            return !arcTaken[i] && Near(Sweep(drawing.arcs[i]), 180, 0.05);
        };
        for (std::size_t i = 0; i < drawing.arcs.size(); ++i) {
            if (halfCircle(i))
                arcStarts.Add(arcStart[i], int(i));
        }
        auto otherEnd = [&](Point at, int except) {
            int found = -1;
            lineEnds.Near(at, Snap, [&](int id) {
                if (found < 0 && id / 2 != except && !lineTaken[std::size_t(id / 2)])
                    found = id;
            });
            return found;
        };
        for (std::size_t i = 0; i < drawing.arcs.size(); ++i) {
            if (!halfCircle(i))
                continue;
            const Arc &a = drawing.arcs[i];
            const Point p = arcStart[i], q = arcEnd[i];
            const int l1 = otherEnd(q, -1);
            if (l1 < 0)
                continue;
            const int l2 = otherEnd(p, l1 / 2);
            if (l2 < 0)
                continue;
            const Line &line1 = drawing.lines[std::size_t(l1 / 2)],
                       &line2 = drawing.lines[std::size_t(l2 / 2)];
            const Point q2 = l1 % 2 ? line1.a : line1.b, p2 = l2 % 2 ? line2.a : line2.b;
            int partner = -1;
            arcStarts.Near(q2, Snap, [&](int id) {
                const Arc &b = drawing.arcs[std::size_t(id)];
                if (partner < 0 && std::size_t(id) != i && halfCircle(std::size_t(id)) &&
                    Near(b.radius, a.radius) && Distance(ArcPoint(b, b.end), p2) <= Snap)
                    partner = id;
            });
            if (partner < 0)
                continue;
            const Arc &b = drawing.arcs[std::size_t(partner)];
            const double straight = Distance(a.centre, b.centre);
            // The sides stand square on the half circles' chords, and the half
            // circles bulge away from each other.
            const double dot = (q2.x - q.x) * (q.x - p.x) + (q2.y - q.y) * (q.y - p.y);
            const Point apexA = ArcPoint(a, a.start + 90);
            if (straight <= Snap || std::abs(dot) > 1e-3 * straight * 2 * a.radius ||
                Distance(apexA, b.centre) < Distance(a.centre, b.centre))
                continue;
            arcTaken[i] = arcTaken[std::size_t(partner)] = true;
            lineTaken[std::size_t(l1 / 2)] = lineTaken[std::size_t(l2 / 2)] = true;
            Source source = a.source;
            source.order = std::min({a.source.order, b.source.order, line1.source.order, line2.source.order});
            source.uncertainty = std::max(a.source.uncertainty, b.source.uncertainty);
            AddSlot(Mid(a.centre, b.centre), straight + 2 * a.radius, 2 * a.radius,
                    std::atan2(b.centre.y - a.centre.y, b.centre.x - a.centre.x), source,
                    QStringLiteral("円弧と線"));
        }
    }

    void AddSlot(Point centre, double length, double width, double radians, const Source &source,
                 const QString &drawnAs) {
        Hole hole;
        hole.shape = HoleShape::Elongated;
        hole.centre = centre;
        hole.length = Thousandths(length);
        hole.diameter = Thousandths(width);
        int degrees = int(std::lround(radians * 180 / Pi)) % 180;
        hole.angle = degrees < 0 ? degrees + 180 : degrees;
        hole.order = source.order;
        hole.uncertainty = source.uncertainty;
        hole.seen = QStringLiteral("長穴 %1×%2（%3）").arg(Millimetres(length), Millimetres(width), drawnAs);
        holes.push_back(hole);
    }

    // Full circles, alone or with a concentric open arc around them.
    void CirclesAndThreads(const std::vector<Circle> &circles) {
        PointIndex centres(budget);
        for (std::size_t i = 0; i < circles.size(); ++i)
            centres.Add(circles[i].centre, int(i));
        std::vector<bool> taken(circles.size(), false);

        PointIndex arcCentres(budget);
        for (std::size_t i = 0; i < drawing.arcs.size(); ++i) {
            if (!arcTaken[i])
                arcCentres.Add(drawing.arcs[i].centre, int(i));
        }
        for (std::size_t i = 0; i < drawing.arcs.size(); ++i) {
            const Arc &arc = drawing.arcs[i];
            const double sweep = Sweep(arc);
            if (arcTaken[i] || sweep < 180 || sweep > 359.9)
                continue;
            std::vector<int> inner;
            centres.Near(arc.centre, Snap, [&](int id) {
                if (!taken[std::size_t(id)] &&
                    circles[std::size_t(id)].radius < arc.radius - SizeTolerance / 2)
                    inner.push_back(id);
            });
            if (inner.empty())
                continue;
            Hole hole;
            hole.centre = arc.centre;
            hole.order = arc.source.order;
            hole.uncertainty = arc.source.uncertainty;
            for (int id : inner) {
                taken[std::size_t(id)] = true;
                hole.order = std::min(hole.order, circles[std::size_t(id)].source.order);
            }
            // The same arc drawn twice is one.
            arcCentres.Near(arc.centre, Snap, [&](int id) {
                if (Near(drawing.arcs[std::size_t(id)].radius, arc.radius))
                    arcTaken[std::size_t(id)] = true;
            });
            const double diameter = 2 * arc.radius;
            if (const auto size = SizeOf(diameter, ThreadSizes)) {
                hole.shape = HoleShape::Thread;
                hole.nominal = *size;
                hole.seen = QStringLiteral("ねじ M%1（円弧 Φ%2）").arg(*size).arg(Millimetres(diameter));
            } else {
                hole.seen =
                    QStringLiteral("円と円弧（Φ%1）: ねじの径ではありません").arg(Millimetres(diameter));
            }
            holes.push_back(hole);
        }

        for (std::size_t i = 0; i < circles.size(); ++i) {
            if (taken[i])
                continue;
            // Every circle at this place; drawn twice at one size they are one hole.
            std::vector<double> diameters;
            Hole hole;
            hole.centre = circles[i].centre;
            hole.order = circles[i].source.order;
            hole.uncertainty = circles[i].source.uncertainty;
            centres.Near(circles[i].centre, Snap, [&](int id) {
                if (taken[std::size_t(id)])
                    return;
                taken[std::size_t(id)] = true;
                const Circle &c = circles[std::size_t(id)];
                hole.order = std::min(hole.order, c.source.order);
                hole.uncertainty = std::max(hole.uncertainty, c.source.uncertainty);
                const double d = 2 * c.radius;
                if (std::none_of(diameters.begin(), diameters.end(), [d](double e) { return Near(d, e); }))
                    diameters.push_back(d);
            });
            std::sort(diameters.begin(), diameters.end());
            if (diameters.size() > 1) {
                QStringList sizes;
                for (double d : diameters)
                    sizes << QStringLiteral("Φ%1").arg(Millimetres(d));
                hole.seen =
                    QStringLiteral("同じ位置に径の違う円（%1）").arg(sizes.join(QStringLiteral("、")));
            } else if (const auto size = SizeOf(diameters[0], PlainSizes)) {
                hole.shape = HoleShape::Plain;
                hole.nominal = *size;
                hole.seen = QStringLiteral("円 Φ%1").arg(Millimetres(diameters[0]));
            } else if (Thousandths(diameters[0]) > Thousandths(LargestPlain + SizeTolerance)) {
                hole.shape = HoleShape::Large;
                hole.diameter = Thousandths(diameters[0]);
                hole.seen = QStringLiteral("円 Φ%1").arg(Millimetres(diameters[0]));
            } else {
                hole.seen = QStringLiteral("円 Φ%1: 下穴の径ではありません").arg(Millimetres(diameters[0]));
            }
            holes.push_back(hole);
        }

        // An open arc of hole size with no circle inside it.
        for (std::size_t i = 0; i < drawing.arcs.size(); ++i) {
            const Arc &arc = drawing.arcs[i];
            if (arcTaken[i] || Sweep(arc) < 180 || 2 * arc.radius > LargestPlain + SizeTolerance)
                continue;
            arcTaken[i] = true;
            Hole hole;
            hole.centre = arc.centre;
            hole.order = arc.source.order;
            hole.uncertainty = arc.source.uncertainty;
            hole.seen =
                QStringLiteral("円弧 Φ%1 だけで内側の円がありません").arg(Millimetres(2 * arc.radius));
            holes.push_back(hole);
        }
    }

    // Closed polylines, and lines and arcs that join end to end into loops.
    void Contours() {
        for (std::size_t i = 0; i < drawing.polylines.size(); ++i) {
            const Polyline &poly = drawing.polylines[i];
            if (polylineTaken[i] || poly.points.size() < 2)
                continue;
            const bool closed = poly.closed || Distance(poly.points.front(), poly.points.back()) <= Snap;
            if (!closed)
                continue;
            std::vector<Point> polygon;
            for (std::size_t k = 0; k < poly.points.size(); ++k)
                AppendSegment(polygon, poly.points[k], poly.points[(k + 1) % poly.points.size()],
                              poly.bulges[k]);
            AddContour(std::move(polygon), poly.source.uncertainty);
        }

        // Edges of a graph whose nodes are the snapped ends.
        struct Edge {
            int from, to;
            int arc; // index of the arc, or -1 for a line
            int line;
        };
        std::vector<Edge> edges;
        std::vector<Point> ends; // two per edge, in edge order
        for (std::size_t i = 0; i < drawing.lines.size(); ++i) {
            if (!lineTaken[i] && Distance(drawing.lines[i].a, drawing.lines[i].b) > Snap) {
                edges.push_back({0, 0, -1, int(i)});
                ends.push_back(drawing.lines[i].a);
                ends.push_back(drawing.lines[i].b);
            }
        }
        for (std::size_t i = 0; i < drawing.arcs.size(); ++i) {
            if (!arcTaken[i] && Sweep(drawing.arcs[i]) < 359.9) {
                edges.push_back({0, 0, int(i), -1});
                ends.push_back(arcStart[i]);
                ends.push_back(arcEnd[i]);
            }
        }
        // Ends closer than the snap are one node.
        PointIndex endIndex(budget);
        for (std::size_t i = 0; i < ends.size(); ++i)
            endIndex.Add(ends[i], int(i));
        std::vector<int> nodeOf(ends.size(), -1);
        std::vector<Point> nodes;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            if (nodeOf[i] >= 0)
                continue;
            const int node = int(nodes.size());
            nodes.push_back(ends[i]);
            nodeOf[i] = node;
            endIndex.Near(ends[i], Snap, [&](int id) {
                if (nodeOf[std::size_t(id)] < 0)
                    nodeOf[std::size_t(id)] = node;
            });
        }
        for (std::size_t e = 0; e < edges.size(); ++e) {
            edges[e].from = nodeOf[2 * e];
            edges[e].to = nodeOf[2 * e + 1];
        }
        std::vector<int> degree(nodes.size(), 0);
        std::vector<std::array<int, 2>> at(nodes.size(), {-1, -1});
        for (std::size_t e = 0; e < edges.size(); ++e) {
            for (const int node : {edges[e].from, edges[e].to}) {
                if (degree[std::size_t(node)] < 2)
                    at[std::size_t(node)][std::size_t(degree[std::size_t(node)])] = int(e);
                ++degree[std::size_t(node)];
            }
        }
        // A loop: every node on the walk joins exactly two edges. The walk
        // first finds the edges; only a loop is drawn out as a polygon.
        std::vector<bool> walked(edges.size(), false);
        std::vector<std::pair<int, bool>> walk; // edge, walked from its start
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
            if (!loop || edge != int(start))
                continue;
            std::vector<Point> polygon;
            double uncertainty = 0;
            for (const auto &[index, forward] : walk) {
                const Edge &e = edges[std::size_t(index)];
                if (e.arc >= 0) {
                    const Arc &arc = drawing.arcs[std::size_t(e.arc)];
                    uncertainty = std::max(uncertainty, arc.source.uncertainty);
                    const double sweep = Sweep(arc);
                    const int steps = std::max(2, int(std::ceil(sweep / 11.25)));
                    for (int k = 0; k < steps; ++k) {
                        const double t = forward ? double(k) / steps : 1 - double(k) / steps;
                        polygon.push_back(ArcPoint(arc, arc.start + sweep * t));
                    }
                } else {
                    const Line &line = drawing.lines[std::size_t(e.line)];
                    uncertainty = std::max(uncertainty, line.source.uncertainty);
                    polygon.push_back(forward ? line.a : line.b);
                }
            }
            if (polygon.size() >= 3)
                AddContour(std::move(polygon), uncertainty);
        }
    }

    void AddContour(std::vector<Point> polygon, double uncertainty) {
        contours.push_back(std::move(polygon));
        contourUncertainty.push_back(uncertainty);
    }
};

} // namespace

Recognition RecogniseHoles(const Drawing &drawing, const RecognitionChoices &choices) {
    std::vector<bool> used = choices.layersUsed;
    if (used.size() != drawing.layers.size()) {
        used.clear();
        for (const Layer &layer : drawing.layers)
            used.push_back(layer.Shown());
    }
    Recogniser recogniser(drawing, used);
    recogniser.Run();

    Recognition result;
    result.ignored = drawing.ignored;
    result.complete = recogniser.budget > 0;
    double originUncertainty = 0;
    std::size_t largest = recogniser.contours.size();
    double largestArea = 0;
    for (std::size_t i = 0; i < recogniser.contours.size(); ++i) {
        const double area = Area(recogniser.contours[i]);
        if (area > largestArea) {
            largestArea = area;
            largest = i;
        }
    }
    if (largest < recogniser.contours.size()) {
        result.outline = recogniser.contours[largest];
        if (choices.origin == Origin::Outline) {
            result.origin = result.outline.front();
            for (const Point &p : result.outline) {
                result.origin.x = std::min(result.origin.x, p.x);
                result.origin.y = std::min(result.origin.y, p.y);
            }
            originUncertainty = recogniser.contourUncertainty[largest];
        }
    }

    for (Hole &hole : recogniser.holes) {
        hole.x = Thousandths(hole.centre.x - result.origin.x);
        hole.y = Thousandths(hole.centre.y - result.origin.y);
        hole.uncertainty += originUncertainty;
        if (hole.uncertainty > MaxUncertainty && hole.shape != HoleShape::Unknown) {
            hole.seen += QStringLiteral(": 座標が原点から遠すぎて 0.001mm まで読めません");
            hole.shape = HoleShape::Unknown;
        }
        if (!result.outline.empty() && !Inside(result.outline, hole.centre))
            result.outside.push_back(hole);
        else
            result.holes.push_back(hole);
    }
    auto byOrder = [](const Hole &a, const Hole &b) { return a.order < b.order; };
    std::sort(result.holes.begin(), result.holes.end(), byOrder);
    std::sort(result.outside.begin(), result.outside.end(), byOrder);
    if (choices.order == Order::ByPosition) {
        auto byPosition = [](const Hole &a, const Hole &b) {
            return std::pair(a.x, a.y) < std::pair(b.x, b.y);
        };
        std::stable_sort(result.holes.begin(), result.holes.end(), byPosition);
        std::stable_sort(result.outside.begin(), result.outside.end(), byPosition);
    }
    int hidden = 0;
    auto countHidden = [&](const auto &entities) {
        for (const auto &e : entities)
            hidden += !(std::size_t(e.source.layer) < used.size() && used[std::size_t(e.source.layer)]);
    };
    countHidden(drawing.circles);
    countHidden(drawing.arcs);
    countHidden(drawing.lines);
    countHidden(drawing.polylines);
    if (hidden > 0)
        result.ignored[QStringLiteral("非表示の画層")] = hidden;
    return result;
}

QString RecognitionRules() {
    return QStringLiteral(
        "・下穴の径（Φ2.6, 3.3, 4.2, 5.0, 6.6, 7.0, 8.5, 10.0 mm、±0.01）の円は、その下穴です。\n"
        "・円と、その外側に同心の開いた円弧（4分の3円）があり、円弧の径がねじの径（M3, M4, M5, M6, M8, "
        "M10）なら、そのねじ穴です。内側の円はねじ穴の一部です。\n"
        "・二つの半円を二本の直線でつないだ形（ふくらみのある閉じたポリライン、または円弧2つと線2本）は長穴で"
        "す。"
        "長さは全長、径は幅、角度は長い向きの X 軸から左回りの角度（0～179 度）です。\n"
        "・10 mm より大きい円は大穴で、その径を取ります。\n"
        "・そのほかの穴の大きさの図形は「不明」として表に出し、そのままでは取り込みません。\n"
        "・同じ位置に二重に描かれた円は一つの穴です。\n"
        "・いちばん大きな閉じた輪郭（閉じたポリライン、またはつながって閉じる線）を板の外形とし、"
        "その左下を原点にして、外形の内側の穴だけを数えます。外形がなければ図面の原点を使います。\n"
        "・位置と大きさは 0.001 mm に丸めます。穴の番号は X の小さい順、X が同じなら Y の小さい順です"
        "（図面順も選べます）。\n"
        "・文字、寸法、ハッチング、中心線など、上のどれでもない図形は数えるだけで使いません。"
        "非表示・凍結の画層の図形も使いません。");
}

QString ShapeName(const Hole &hole) {
    switch (hole.shape) {
    case HoleShape::Thread:
        return QStringLiteral("M%1").arg(hole.nominal);
    case HoleShape::Plain:
        return QStringLiteral("Φ%1").arg(hole.nominal, 0, 'f', 1);
    case HoleShape::Elongated:
        return QStringLiteral("長穴");
    case HoleShape::Large:
        return QStringLiteral("大穴");
    case HoleShape::Unknown:
        break;
    }
    return QStringLiteral("不明");
}

} // namespace Dxf
