#include "data/HoleTypeCodes.h"

#include <algorithm>

const std::array<HoleTypeRow, 30> HoleTypeTable = {{
    {1, u"M3(SUS)"},     {2, u"M4(SUS)"},   {3, u"M5(SUS)"},    {6, u"M3(SS)"},     {7, u"M4(SS)"},
    {8, u"M5(SS)"},      {11, u"M6(SUS)"},  {12, u"M8(SUS)"},   {13, u"M10(SUS)"},  {16, u"M6(SS)"},
    {17, u"M8(SS)"},     {18, u"M10(SS)"},  {21, u"Φ2.6(SUS)"}, {22, u"Φ3.3(SUS)"}, {23, u"Φ4.2(SUS)"},
    {26, u"Φ2.6(SS)"},   {27, u"Φ3.3(SS)"}, {28, u"Φ4.2(SS)"},  {31, u"Φ5.0(SUS)"}, {32, u"Φ6.6(SUS)"},
    {33, u"Φ8.5(SUS)"},  {36, u"Φ5.0(SS)"}, {37, u"Φ6.6(SS)"},  {38, u"Φ8.5(SS)"},  {41, u"Φ7.0(SUS)"},
    {42, u"Φ10.0(SUS)"}, {46, u"Φ7.0(SS)"}, {47, u"Φ10.0(SS)"}, {51, u"長穴"},      {52, u"大穴"},
}};

const std::array<HoleTypeCode, 30> HoleTypeSelectorOrder = {
    1, 2, 3, 11, 12, 13, 21, 22, 23, 31, 32, 33, 41, 42, // SUS
    6, 7, 8, 16, 17, 18, 26, 27, 28, 36, 37, 38, 46, 47, // SS
    51, 52,
};

QString HoleTypeLabelFor(HoleTypeCode code) {
    const auto row = std::find_if(HoleTypeTable.begin(), HoleTypeTable.end(),
                                  [code](const HoleTypeRow &r) { return r.Code == code; });
    return row == HoleTypeTable.end() ? QString() : QString::fromUtf16(row->Label);
}

HoleTypeCode HoleTypeCodeFor(const QString &label) {
    for (const HoleTypeRow &row : HoleTypeTable) {
        if (label == QStringView(row.Label))
            return row.Code;
    }
    return 0;
}

namespace {
constexpr HoleTypeCode ElongatedCode = 51;
constexpr HoleTypeCode LargeCode = 52;
} // namespace

HoleKind HoleKindFor(HoleTypeCode code) {
    if (code == ElongatedCode)
        return HoleKind::Elongated;
    if (code == LargeCode)
        return HoleKind::Large;
    const QString label = HoleTypeLabelFor(code);
    if (label.startsWith(u'M'))
        return HoleKind::Thread;
    if (label.startsWith(u'\u03A6'))
        return HoleKind::Plain;
    return HoleKind::None;
}

double HoleNominalSize(HoleTypeCode code) {
    const HoleKind kind = HoleKindFor(code);
    if (kind != HoleKind::Thread && kind != HoleKind::Plain)
        return 0;
    // The size stands between the leading "M" or "Φ" and the material in brackets.
    const QString label = HoleTypeLabelFor(code);
    return label.mid(1, label.indexOf(u'(') - 1).toDouble();
}
