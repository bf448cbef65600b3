#pragma once

#include "data/DxfHoles.h"
#include "data/HoleTypeCodes.h"
#include "data/SlotMap.h"

#include <QString>
#include <QStringList>

#include <array>
#include <variant>
#include <vector>

// Taking the holes of a drawing into a record: what the drawing cannot say
// (material, material height, chamfer) the operator chooses, and which of
// the candidates are taken.
namespace Dxf {

using Material = HoleMaterial;

struct TakeChoices {
    Material material = Material::Sus;
    QString height; // material height in millimetres, as typed
    bool chamfer = false;
};

struct TakeRefusal {
    QString message;        // Japanese, one reason a line, at most MaxNamed holes named in each
    std::vector<int> holes; // numbers (1..) of the candidates that stop it, all of them
};

using Values = SlotTexts;

// One switch per candidate of recognition.holes: taken or left out.
using TakeSwitches = std::vector<bool>;

// On for every recognised candidate, off for the unknown ones: the window's start.
TakeSwitches DefaultTake(const Recognition &recognition);
// On for every candidate: the command line, where an unknown one stops the take.
TakeSwitches TakeAll(const Recognition &recognition);

// The record's values with the hole rows replaced: rows 1..n the switched-on
// candidates in their numbering, the rest unused; the title and every other
// slot as they were. Refused as a whole, every reason named: the drawing not
// recognised completely, no outline and no chosen origin, no candidate
// switched on, more than 20, an unknown one switched on, a height or size the
// file cannot carry, or any finding of the hole checks (work area, sizes,
// two holes at one place). Holes are named by their candidate number.
std::variant<Values, TakeRefusal> TakeHoles(const Values &values, const Recognition &recognition,
                                            const TakeSwitches &take, const TakeChoices &choices);
// The same with every candidate switched on.
std::variant<Values, TakeRefusal> TakeHoles(const Values &values, const Recognition &recognition,
                                            const TakeChoices &choices);

// The hole type code of a recognised hole in a material; 0 for an unknown one.
HoleTypeCode CodeFor(const Hole &hole, Material material);

// The material most holes of the record use; SUS when none says.
Material DefaultMaterial(const Values &values);

// What the import says about a recognition, a line each, every list bounded
// to MaxNamed names: the outline and origin, the duplicates ("穴 3 は二重に
// 描かれています"), the candidates outside the outline, the contours not
// taken ("取らない図形") with their size, and the shapes left unused by kind.
// The window shows them as its verdict; the command line prints them.
QStringList RecognitionReport(const Recognition &recognition);

// "中心線 1、寸法 1、ハッチング 1、文字 2": the shapes left unused by the names
// the rules text uses, never a drawing's entity type; empty for none.
QString UnusedShapes(const std::map<QString, int> &unused);
// One line per switched-on candidate as the command line prints it:
// "穴1\tM6(SUS)\tX 20\tY 20", numbered as the record will hold them.
QStringList TakenHoleLines(const Recognition &recognition, const TakeSwitches &take, Material material);
// What the command line prints after a take: the outline and origin line,
// the holes taken, then the rest of RecognitionReport().
QStringList TakenReport(const Recognition &recognition, const TakeSwitches &take, Material material);

} // namespace Dxf
