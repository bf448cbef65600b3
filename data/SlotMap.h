#pragma once

#include <QString>

#include <array>

// Which slot of the 164-slot record holds what. A hole k (0..19) uses the
// group's first slot plus k in each per-hole group.
namespace SlotMap {
inline constexpr int SlotCount = 164;
inline constexpr int HoleCount = 20;

inline constexpr int HeaderSlots = 0; // 0..3, carried as text; 2 is the title
inline constexpr int TitleSlot = 2;
inline constexpr int ToolSlots = 4; // HoleTypeCode as decimal text
inline constexpr int XSlots = 24;   // thousandths of a millimetre
inline constexpr int YSlots = 44;
inline constexpr int HeightSlots = 64;
inline constexpr int LengthSlots = 84;
inline constexpr int DiameterSlots = 104;
inline constexpr int AngleSlots = 124;   // text
inline constexpr int ChamferSlots = 144; // "1" on, "0" off

constexpr bool IsToolSlot(int i) {
    return i >= ToolSlots && i < XSlots;
}
constexpr bool IsNumberSlot(int i) {
    return i >= XSlots && i < AngleSlots;
}
constexpr bool IsChamferSlot(int i) {
    return i >= ChamferSlots && i < SlotCount;
}
} // namespace SlotMap

// One text per slot of a record: its labels or its values, or what the
// editing screen shows for each.
using SlotTexts = std::array<QString, SlotMap::SlotCount>;
