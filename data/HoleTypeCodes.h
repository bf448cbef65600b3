#pragma once

#include <QString>

#include <array>
#include <cstdint>

using HoleTypeCode = std::int16_t;

// What a code drills: a tapped thread, a plain drilled hole, or one of the two
// hole types whose size the operator types.
enum class HoleKind { None, Thread, Plain, Elongated, Large };

// The material a code is for; None for the hole types whose size is typed.
enum class HoleMaterial { None, Sus, Ss };

struct HoleTypeRow {
    HoleTypeCode Code;
    const char16_t *Label;
    HoleKind Kind;
    // Nominal diameter in millimetres of a thread (M8: 8) or a plain hole
    // (Φ6.6: 6.6); 0 where the operator types the size.
    double Size;
    HoleMaterial Material;
};

// The 30 hole types that have a label, in code order.
extern const std::array<HoleTypeRow, 30> HoleTypeTable;

// The order in which the tool selector offers the 30 hole types: threads of
// the SUS variant, then its plain holes, then the same for SS, then the two
// hole types with fields of their own.
extern const std::array<HoleTypeCode, 30> HoleTypeSelectorOrder;

// Label of a code; empty for a code without a row.
QString HoleTypeLabelFor(HoleTypeCode code);
// Code of an exactly equal label (no trimming, no case or width folding); 0 otherwise.
HoleTypeCode HoleTypeCodeFor(const QString &label);

// The kind and nominal size of a code's row; None and 0 for a code without one.
HoleKind HoleKindFor(HoleTypeCode code);
double HoleNominalSize(HoleTypeCode code);
HoleMaterial HoleMaterialFor(HoleTypeCode code);
