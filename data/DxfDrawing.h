#pragma once

#include <QByteArrayView>
#include <QString>

#include <map>
#include <variant>
#include <vector>

// The model space of a DXF drawing flattened to what hole recognition looks
// at: circles, arcs, lines and polylines in millimetres, with every block
// reference expanded into them. Everything else is only counted.
namespace Dxf {

struct Point {
    double x = 0;
    double y = 0;
};

// Where an entity came from: its layer (index into Drawing::layers) and its
// place in the drawing's own order, counted over every entity kept.
struct Source {
    int layer = 0;
    int order = 0;
    // Millimetres its position may be off by; the reader keeps every number
    // in double precision, so within any plate's reach this stays 0.
    double uncertainty = 0;
};

struct Circle {
    Point centre;
    double radius = 0;
    Source source;
};

// Anticlockwise from start to end, in degrees.
struct Arc {
    Point centre;
    double radius = 0;
    double start = 0;
    double end = 0;
    Source source;
};

struct Line {
    Point a;
    Point b;
    Source source;
};

// bulges[i] belongs to the segment from points[i] to the next point
// (tangent of a quarter of the segment's arc angle, positive anticlockwise).
struct Polyline {
    std::vector<Point> points;
    std::vector<double> bulges;
    bool closed = false;
    Source source;
};

// Anticlockwise from the start parameter to the end one, in radians; a full
// ellipse runs from 0 to 2π. major is the end of the major axis relative to
// the centre, ratio the minor axis over the major.
struct Ellipse {
    Point centre;
    Point major;
    double ratio = 1;
    double start = 0;
    double end = 0;
    Source source;
};

// Kept only so that recognition can see a closed curve where one is drawn:
// the control points (or the fit points when there are none) in order.
struct Spline {
    std::vector<Point> points;
    bool closed = false;
    Source source;
};

struct Layer {
    QString name;
    bool off = false;
    bool frozen = false;
    bool Shown() const { return !off && !frozen; }
};

struct Drawing {
    QString version;   // $ACADVER, e.g. AC1009 (R12), AC1032 (R2018)
    QString codePage;  // $DWGCODEPAGE as written, e.g. ANSI_932
    int unitsCode = 0; // $INSUNITS
    double millimetresPerUnit = 1;
    std::vector<Layer> layers;
    std::vector<Circle> circles;
    std::vector<Arc> arcs;
    std::vector<Line> lines;
    std::vector<Polyline> polylines;
    std::vector<Ellipse> ellipses;
    std::vector<Spline> splines;
    // Entities hole recognition does not look at, by DXF kind ("TEXT",
    // "DIMENSION", "HATCH", centre lines as "CENTERLINE" ...), with block
    // references expanded; entities on hidden layers are counted apart.
    std::map<QString, int> ignored;
    int onHiddenLayers = 0;
};

struct ReadError {
    enum class Kind {
        Unreadable, // no such file, no permission, medium gone
        NotDxf,     // not a DXF drawing, or broken at a line
        Cut,        // ends before the end of the drawing
        TooLarge,   // more bytes than any drawing of a plate holds
        TooComplex, // block references expand beyond the bound
        Units,      // a unit of length the reader does not know
    };
    Kind kind = Kind::NotDxf;
    QString message; // Japanese, names the file and, where known, the line
    int line = 0;
};

// Bounds on what one drawing may cost: its size in bytes, the number of
// entities (and polyline vertices) its block references may expand into, and
// how deep references may nest.
inline constexpr qsizetype MaxDrawingBytes = 64 * 1024 * 1024;
inline constexpr int MaxExpandedEntities = 2'000'000;
inline constexpr int MaxBlockDepth = 32;

// Reads a drawing from bytes already in memory; name only names it in messages.
std::variant<Drawing, ReadError> ParseDrawing(QByteArrayView bytes, const QString &name);
// Reads the drawing file at path, never waiting on a medium that stops answering.
std::variant<Drawing, ReadError> ReadDrawing(const QString &path);

// Millimetres per unit of a $INSUNITS code; 0 for a code without a length.
double MillimetresPerUnit(int insunits);
// The text of a name or string as the drawing wrote it: code page 932 when the
// drawing says so (before R2007), UTF-8 from R2007 on, \U+XXXX escapes decoded.
QString DecodeText(QByteArrayView bytes, const QString &codePage, const QString &version);

} // namespace Dxf
