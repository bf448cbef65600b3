#pragma once

#include "data/DxfDrawing.h"
#include "data/HoleTypeCodes.h"

#include <QString>

#include <map>
#include <vector>

// Which holes a drawing of a plate shows, by the rules of RecognitionRules().
namespace Dxf {

// A candidate: anything of hole size the drawing shows. Its kind is that of
// the hole type table; HoleKind::None is a candidate whose kind is not known
// (reason says why), never taken as it is.
struct Hole {
    HoleKind kind = HoleKind::None;
    double nominal = 0; // thread size (M8: 8) or plain hole diameter in mm
    Point centre;       // in the drawing, mm
    // From the origin, in thousandths of a millimetre, as the record keeps them.
    qint64 x = 0;
    qint64 y = 0;
    qint64 length = 0;   // elongated hole: overall length
    qint64 diameter = 0; // elongated hole: width; large hole: diameter
    int angle = 0;       // elongated hole: long axis, whole degrees 0..179 anticlockwise from X
    int order = 0;       // place in the drawing's own order
    QString seen;   // what the drawing shows there ("円 Φ3.000", "ねじ M6（円弧 3 本、270°）")
    QString reason; // why its kind is not known; empty for a recognised hole
    double uncertainty = 0; // mm the drawing's single-precision numbers may be off by
    double reach = 0;       // radius in mm of the smallest circle around it at its centre
    // How many times it is drawn at one place (within DuplicateTolerance): 2 or
    // more is said as "穴 3 は二重に描かれています".
    int copies = 1;
    // Its outline in the drawing when it is drawn as a closed contour other
    // than a circle (slot, polygon, ellipse, spline); empty for circles and threads.
    std::vector<Point> drawn;

    bool Known() const { return kind != HoleKind::None; }
};

// A closed contour that is no candidate: larger than a hole, or holding
// candidates. One of them may be the plate's outline.
struct Contour {
    std::vector<Point> polygon; // in the drawing, mm (arcs drawn as short chords)
    Point low;                  // lower left corner of its bounding box
    Point high;                 // upper right corner
    double area = 0;            // mm²
    int homeTo = 0;             // candidates for which it is the smallest contour around them
    QString seen;               // what it is drawn as ("閉じたポリライン", "線 4 本")

    double Width() const { return high.x - low.x; }
    double Height() const { return high.y - low.y; }
};

enum class Origin { Outline, Drawing };
enum class Order { ByPosition, AsDrawn };

struct RecognitionChoices {
    Origin origin = Origin::Outline;
    Order order = Order::ByPosition;
    // One switch per layer of the drawing; empty: the drawing's own (off and
    // frozen layers left out).
    std::vector<bool> layersUsed;
    // The contour (index into Recognition::contours) the operator made the
    // outline; -1: the contour that is home to the most candidates. The
    // contours and their order depend only on the drawing and layersUsed.
    int outline = -1;
};

struct Recognition {
    std::vector<Hole> holes;       // candidates inside the outline, in their numbering: holes[0] is hole 1
    std::vector<Hole> outside;     // candidates beyond the outline, never taken
    std::vector<Contour> contours; // every closed contour that is no candidate, largest first
    int outlineIndex = -1;         // index into contours of the outline; -1 when there is none
    std::vector<Point> outline;    // the outline's polygon; empty when there is none
    Point origin;                  // in the drawing, mm
    // Where the holes are measured from is settled: there is an outline, or
    // the operator chose the drawing's origin. When false nothing may be taken.
    bool located = false;
    // Contours inside the outline that are larger than a hole (cut-outs,
    // windows): indices into contours, listed as "取らない図形" with their size.
    std::vector<int> notTaken;
    // Shapes not used for any candidate, the outline or a listed contour, by
    // kind ("線", "円弧", "ポリライン", "楕円", "スプライン", "TEXT",
    // "非表示の画層" ...).
    std::map<QString, int> unused;
    // False when the drawing heaps so many shapes on one spot that looking
    // at them all would take too long: then nothing may be taken.
    bool complete = true;
};

// Size tolerance of the rules, in millimetres.
inline constexpr double SizeTolerance = 0.01;
// Two drawn holes whose centres and sizes agree within this are one hole drawn twice.
inline constexpr double DuplicateTolerance = 0.05;
// Ends of lines and arcs closer than this join into one contour.
inline constexpr double JoinTolerance = 0.1;
// "Of hole size": a closed shape that fits within a circle of this diameter
// in millimetres (the largest large hole recognition takes).
inline constexpr double HoleSizeLimit = 100;
// How many shape-to-shape comparisons recognition makes at most: this many,
// and ComparisonsPerShape for each shape drawn, so that the work grows with
// the drawing and never with the square of it. A drawing that needs more is
// not recognised completely.
inline constexpr qint64 MaxComparisons = 20'000'000;
inline constexpr qint64 ComparisonsPerShape = 100;
// Coordinates the drawing cannot give to 0.001 mm make a hole unknown.
inline constexpr double MaxUncertainty = 0.0004;
// A message names at most this many holes or shapes, then says how many more.
inline constexpr int MaxNamed = 20;

Recognition RecogniseHoles(const Drawing &drawing, const RecognitionChoices &choices = {});

// The rules above in Japanese, for the import window's help text.
QString RecognitionRules();
// "M6", "Φ6.6", "長穴", "大穴" or "不明": the kind of a hole as the table shows it.
QString ShapeName(const Hole &hole);
// "外形 200 × 100 mm、原点は図面の (50, 30)", or why there is no outline.
QString OutlineLine(const Recognition &recognition);
// A list of names bounded to MaxNamed entries, then "ほか 980,082 個":
// "穴 1、穴 2、… ほか 3 個".
QString BoundedList(const QStringList &names, qsizetype total = -1);

} // namespace Dxf
