#pragma once

#include <QString>

#include <array>
#include <cstdint>

using HoleTypeCode = std::int16_t;

struct HoleTypeRow {
    HoleTypeCode Code;
    const char16_t *Label;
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
