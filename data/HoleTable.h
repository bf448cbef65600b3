#pragma once

#include "data/HoleTypeCodes.h"
#include "data/SlotMap.h"

#include <QString>

#include <array>

// Lengths of a hole row are stored as whole thousandths of a millimetre; the
// file carries at most this many.
inline constexpr qint64 LargestStoredLength = 3'000'000;
// Millimetres to stored thousandths (rounded to the nearest) and back.
qint64 ToThousandths(double millimetres);
double FromThousandths(qint64 thousandths);

// The columns of the hole table, in the editing screen's order.
enum class HoleField { Tool, X, Y, Height, Length, Diameter, Angle, Chamfer };

// One hole row as the editing screen shows it: the tool and chamfer
// selectors' texts and the typed texts of the six number fields.
struct HoleRowTexts {
    QString Tool;
    QString X;
    QString Y;
    QString Height;
    QString Length;
    QString Diameter;
    QString Angle;
    QString Chamfer;

    const QString &operator[](HoleField field) const;
    QString &operator[](HoleField field);
};
using HoleTableTexts = std::array<HoleRowTexts, SlotMap::HoleCount>;

// One column of the hole table: where its 20 slots start, what the operator
// calls it, and the hole kinds whose rows use it (the others hide it).
struct HoleColumn {
    HoleField Field;
    int FirstSlot;
    const char16_t *Name;
    unsigned Kinds; // bit 1 << int(HoleKind) for each kind
    QString HoleRowTexts::*Text;

    QString NameText() const { return QString::fromUtf16(Name); }
    int SlotOf(int hole) const { return FirstSlot + hole; }
    bool UsedBy(HoleKind kind) const { return (Kinds & (1u << unsigned(kind))) != 0; }
};

extern const std::array<HoleColumn, 8> HoleColumns;

// The column of a field, and the column a per-hole slot belongs to (nullptr
// for the header slots).
const HoleColumn &ColumnOf(HoleField field);
const HoleColumn *ColumnOfSlot(int slot);
// The hole (0..19) of a per-hole slot; -1 for the header slots.
int HoleOfSlot(int slot);

// The column as the operator knows it ("Ｘ軸", "径Φ").
QString HoleFieldName(HoleField field);
