#pragma once

#include "data/DxfDrawing.h"

#include <QString>

#include <vector>

// Which holes a drawing of a plate shows, by the rules of RecognitionRules().
namespace Dxf {

enum class HoleShape { Thread, Plain, Elongated, Large, Unknown };

struct Hole {
    HoleShape shape = HoleShape::Unknown;
    double nominal = 0; // thread size (M8: 8) or plain hole diameter in mm
    Point centre;       // in the drawing, mm
    // From the origin, in thousandths of a millimetre, as the record keeps them.
    qint64 x = 0;
    qint64 y = 0;
    qint64 length = 0;      // elongated hole: overall length
    qint64 diameter = 0;    // elongated hole: width; large hole: diameter
    int angle = 0;          // elongated hole: long axis, whole degrees 0..179 anticlockwise from X
    int order = 0;          // place in the drawing's own order
    QString seen;           // what the drawing shows there, for the table ("Φ3.000 の円")
    double uncertainty = 0; // mm the drawing's single-precision numbers may be off by
};

enum class Origin { Outline, Drawing };
enum class Order { ByPosition, AsDrawn };

struct RecognitionChoices {
    Origin origin = Origin::Outline;
    Order order = Order::ByPosition;
    // One switch per layer of the drawing; empty: the drawing's own (off and
    // frozen layers left out).
    std::vector<bool> layersUsed;
};

struct Recognition {
    std::vector<Hole> holes;        // in their numbering: holes[0] is hole 1
    std::vector<Hole> outside;      // beyond the outline, never taken
    std::vector<Point> outline;     // the plate's outline; empty when there is none
    Point origin;                   // in the drawing, mm
    std::map<QString, int> ignored; // what was not looked at, by kind
    // False when the drawing heaps so many shapes on one spot that looking
    // at them all would take too long: then nothing may be taken.
    bool complete = true;
};

// Size tolerance of the rules, in millimetres.
inline constexpr double SizeTolerance = 0.01;
// How many shape-to-shape comparisons recognition makes at most (well under
// a second); a drawing that needs more is not recognised completely.
inline constexpr qint64 MaxComparisons = 20'000'000;
// Coordinates the drawing cannot give to 0.001 mm make a hole unknown.
inline constexpr double MaxUncertainty = 0.0004;

Recognition RecogniseHoles(const Drawing &drawing, const RecognitionChoices &choices = {});

// The rules above in Japanese, for the import window's help text.
QString RecognitionRules();
// "M6", "Φ6.6", "長穴", "大穴" or "不明": the kind of a hole as the table shows it.
QString ShapeName(const Hole &hole);

} // namespace Dxf
