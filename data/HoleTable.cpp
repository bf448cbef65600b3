/*
 * Lays out the hole table's eight columns and maps slots to columns and holes. Each column keeps
 * its first slot, its name, a bit set of the hole kinds that use it and the HoleRowTexts member
 * that holds its text. ColumnOf indexes the table by HoleField value, so the rows must stay in
 * enum order.
 */
#include "data/HoleTable.h"

#include <cmath>

namespace {

// A kind's enum value is its bit position, as UsedBy tests it: Elongated (3) is 1u << 3 = 8.
constexpr unsigned Bit(HoleKind kind) {
    return 1u << unsigned(kind);
}
// None is included so that a row with no hole type still uses these columns.
constexpr unsigned EveryKind = Bit(HoleKind::None) | Bit(HoleKind::Thread) | Bit(HoleKind::Plain) |
                               Bit(HoleKind::Elongated) | Bit(HoleKind::Large);
// Threads and plain holes are drilled at a size of their own and may be
// chamfered; elongated and large holes take the size typed for them.
constexpr unsigned Drilled = Bit(HoleKind::None) | Bit(HoleKind::Thread) | Bit(HoleKind::Plain);

} // namespace

// clang-format off
const std::array<HoleColumn, 8> HoleColumns = {{
    {HoleField::Tool,     SlotMap::ToolSlots,     u"工具",     EveryKind,                                      &HoleRowTexts::Tool},
    {HoleField::X,        SlotMap::XSlots,        u"Ｘ軸",     EveryKind,                                      &HoleRowTexts::X},
    {HoleField::Y,        SlotMap::YSlots,        u"Ｙ軸",     EveryKind,                                      &HoleRowTexts::Y},
    {HoleField::Height,   SlotMap::HeightSlots,   u"材料高さ", EveryKind,                                      &HoleRowTexts::Height},
    {HoleField::Length,   SlotMap::LengthSlots,   u"長穴長さ", Bit(HoleKind::Elongated),                       &HoleRowTexts::Length},
    {HoleField::Diameter, SlotMap::DiameterSlots, u"径Φ",      Bit(HoleKind::Elongated) | Bit(HoleKind::Large), &HoleRowTexts::Diameter},
    {HoleField::Angle,    SlotMap::AngleSlots,    u"角度",     Bit(HoleKind::Elongated),                       &HoleRowTexts::Angle},
    {HoleField::Chamfer,  SlotMap::ChamferSlots,  u"面取り",   Drilled,                                        &HoleRowTexts::Chamfer},
}};
// clang-format on

const QString &HoleRowTexts::operator[](HoleField field) const {
    // Reaches the member through the column's pointer, so a field finds its own text only while
    // the column rows follow the enum order.
    return this->*ColumnOf(field).Text;
}

QString &HoleRowTexts::operator[](HoleField field) {
    return this->*ColumnOf(field).Text;
}

const HoleColumn &ColumnOf(HoleField field) {
    return HoleColumns[std::size_t(field)];
}

const HoleColumn *ColumnOfSlot(int slot) {
    for (const HoleColumn &column : HoleColumns) {
        // Each column covers a half-open range: with 20 holes, FirstSlot + 19 is its last slot.
        // The first column whose range holds the slot is returned.
        if (slot >= column.FirstSlot && slot < column.FirstSlot + SlotMap::HoleCount)
            return &column;
    }
    return nullptr;
}

int HoleOfSlot(int slot) {
    const HoleColumn *column = ColumnOfSlot(slot);
    return column ? slot - column->FirstSlot : -1;
}

QString HoleFieldName(HoleField field) {
    return ColumnOf(field).NameText();
}

qint64 ToThousandths(double millimetres) {
    // llround rounds halves away from zero, so a product of 12.5 gives 13 and one of -12.5 gives
    // -13.
    return std::llround(millimetres * 1000);
}

double FromThousandths(qint64 thousandths) {
    return double(thousandths) / 1000;
}
