#pragma once

#include "data/DxfHoles.h"
#include "data/HoleTypeCodes.h"
#include "data/SlotMap.h"

#include <QString>

#include <array>
#include <variant>
#include <vector>

// Taking the holes of a drawing into a record: what the drawing cannot say
// (material, material height, chamfer) the operator chooses.
namespace Dxf {

enum class Material { Sus, Ss };

struct TakeChoices {
    Material material = Material::Sus;
    QString height; // material height in millimetres, as typed
    bool chamfer = false;
};

struct TakeRefusal {
    QString message;        // Japanese, one reason a line, naming the holes
    std::vector<int> holes; // numbers (1..) of the holes that stop it
};

using Values = SlotTexts;

// The record's values with the hole rows replaced: rows 1..n the drawing's
// holes in their numbering, the rest unused; the title and every other slot
// as they were. Refused as a whole for more than 20 holes, an unknown hole,
// no hole at all, or a height or size the file cannot carry.
std::variant<Values, TakeRefusal> TakeHoles(const Values &values, const std::vector<Hole> &holes,
                                            const TakeChoices &choices);

// The same for the holes of a recognition; refused as a whole when the
// drawing could not be recognised completely.
std::variant<Values, TakeRefusal> TakeHoles(const Values &values, const Recognition &recognition,
                                            const TakeChoices &choices);

// The hole type code of a recognised hole in a material; 0 for an unknown one.
HoleTypeCode CodeFor(const Hole &hole, Material material);

// The material most holes of the record use; SUS when none says.
Material DefaultMaterial(const Values &values);

} // namespace Dxf
