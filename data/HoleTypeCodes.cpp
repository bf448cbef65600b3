/*
 * Holds the table of labelled hole types and the lookups between a code, its label and its
 * properties. Codes are sparse. Within each ten, codes ending in 1 to 3 are SUS and 6 to 8 are SS,
 * and 51 and 52 are the typed-size types; other codes, 0 included, have no row. Each lookup by
 * code scans the table through RowFor and falls back to an empty label, HoleKind::None, size 0 or
 * HoleMaterial::None.
 */
#include "data/HoleTypeCodes.h"

#include <algorithm>

// clang-format off
const std::array<HoleTypeRow, 30> HoleTypeTable = {{
//   code  label          kind                 size  material
    {1,   u"M3(SUS)",    HoleKind::Thread,    3,    HoleMaterial::Sus},
    {2,   u"M4(SUS)",    HoleKind::Thread,    4,    HoleMaterial::Sus},
    {3,   u"M5(SUS)",    HoleKind::Thread,    5,    HoleMaterial::Sus},
    {6,   u"M3(SS)",     HoleKind::Thread,    3,    HoleMaterial::Ss},
    {7,   u"M4(SS)",     HoleKind::Thread,    4,    HoleMaterial::Ss},
    {8,   u"M5(SS)",     HoleKind::Thread,    5,    HoleMaterial::Ss},
    {11,  u"M6(SUS)",    HoleKind::Thread,    6,    HoleMaterial::Sus},
    {12,  u"M8(SUS)",    HoleKind::Thread,    8,    HoleMaterial::Sus},
    {13,  u"M10(SUS)",   HoleKind::Thread,    10,   HoleMaterial::Sus},
    {16,  u"M6(SS)",     HoleKind::Thread,    6,    HoleMaterial::Ss},
    {17,  u"M8(SS)",     HoleKind::Thread,    8,    HoleMaterial::Ss},
    {18,  u"M10(SS)",    HoleKind::Thread,    10,   HoleMaterial::Ss},
    {21,  u"Φ2.6(SUS)",  HoleKind::Plain,     2.6,  HoleMaterial::Sus},
    {22,  u"Φ3.3(SUS)",  HoleKind::Plain,     3.3,  HoleMaterial::Sus},
    {23,  u"Φ4.2(SUS)",  HoleKind::Plain,     4.2,  HoleMaterial::Sus},
    {26,  u"Φ2.6(SS)",   HoleKind::Plain,     2.6,  HoleMaterial::Ss},
    {27,  u"Φ3.3(SS)",   HoleKind::Plain,     3.3,  HoleMaterial::Ss},
    {28,  u"Φ4.2(SS)",   HoleKind::Plain,     4.2,  HoleMaterial::Ss},
    {31,  u"Φ5.0(SUS)",  HoleKind::Plain,     5.0,  HoleMaterial::Sus},
    {32,  u"Φ6.6(SUS)",  HoleKind::Plain,     6.6,  HoleMaterial::Sus},
    {33,  u"Φ8.5(SUS)",  HoleKind::Plain,     8.5,  HoleMaterial::Sus},
    {36,  u"Φ5.0(SS)",   HoleKind::Plain,     5.0,  HoleMaterial::Ss},
    {37,  u"Φ6.6(SS)",   HoleKind::Plain,     6.6,  HoleMaterial::Ss},
    {38,  u"Φ8.5(SS)",   HoleKind::Plain,     8.5,  HoleMaterial::Ss},
    {41,  u"Φ7.0(SUS)",  HoleKind::Plain,     7.0,  HoleMaterial::Sus},
    {42,  u"Φ10.0(SUS)", HoleKind::Plain,     10.0, HoleMaterial::Sus},
    {46,  u"Φ7.0(SS)",   HoleKind::Plain,     7.0,  HoleMaterial::Ss},
    {47,  u"Φ10.0(SS)",  HoleKind::Plain,     10.0, HoleMaterial::Ss},
    {51,  u"長穴",         HoleKind::Elongated, 0,    HoleMaterial::None},
    {52,  u"大穴",         HoleKind::Large,     0,    HoleMaterial::None},
}};
// clang-format on

const std::array<HoleTypeCode, 30> HoleTypeSelectorOrder = {
    1,  2,  3, 11, 12, 13, 21, 22, 23, 31, 32, 33, 41, 42, // SUS
    6,  7,  8, 16, 17, 18, 26, 27, 28, 36, 37, 38, 46, 47, // SS
    51, 52,
};

namespace {
// Scans all 30 rows in turn. Codes are unique in the table, so the first match is the only one,
// and the pointer points into the static table.
const HoleTypeRow *RowFor(HoleTypeCode code) {
    const auto row = std::find_if(HoleTypeTable.begin(), HoleTypeTable.end(),
                                  [code](const HoleTypeRow &r) { return r.Code == code; });
    return row == HoleTypeTable.end() ? nullptr : &*row;
}
} // namespace

QString HoleTypeLabelFor(HoleTypeCode code) {
    const HoleTypeRow *row = RowFor(code);
    return row ? QString::fromUtf16(row->Label) : QString();
}

HoleTypeCode HoleTypeCodeFor(const QString &label) {
    for (const HoleTypeRow &row : HoleTypeTable) {
        // Labels are unique in the table, so a label maps back to exactly one code, and
        // HoleTypeCodeFor(HoleTypeLabelFor(c)) == c for each code with a row.
        if (label == QStringView(row.Label))
            return row.Code;
    }
    // 0 belongs to no row, so a label that matches nothing reads as no hole type: kind None, size
    // 0 and an empty label.
    return 0;
}

HoleKind HoleKindFor(HoleTypeCode code) {
    const HoleTypeRow *row = RowFor(code);
    return row ? row->Kind : HoleKind::None;
}

double HoleNominalSize(HoleTypeCode code) {
    // The size is read from the row as written: code 13 gives 10 and code 32 gives 6.6. The
    // typed-size codes 51 and 52 give 0, as a code with no row does, so 0 alone does not tell
    // these cases apart.
    const HoleTypeRow *row = RowFor(code);
    return row ? row->Size : 0;
}

HoleMaterial HoleMaterialFor(HoleTypeCode code) {
    const HoleTypeRow *row = RowFor(code);
    // Code 51 gives None here, the same as a code with no row.
    return row ? row->Material : HoleMaterial::None;
}
