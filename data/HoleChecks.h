#pragma once

#include "data/HoleTable.h"
#include "data/HoleTypeCodes.h"
#include "data/SlotMap.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// The area the machine's head reaches, seen from above, in millimetres from
// the origin: X along the long side, Y along the short side.
namespace WorkArea {
inline constexpr double Width = 2000;
inline constexpr double Depth = 300;
} // namespace WorkArea

// Something in a field that the machine will not run as typed.
struct HoleFinding {
    int Hole; // 0..19
    HoleField Field;
    QString Reason;
};

// One hole as read from its row, in millimetres (the angle in degrees).
// A number is empty when its field is empty or holds no number.
struct CheckedHole {
    HoleTypeCode Code = 0;
    HoleKind Kind = HoleKind::None;
    std::optional<double> X, Y, Height, Length, Diameter, Angle;
    // Outer diameter of the drawn hole: the nominal size of a thread or plain
    // hole, the typed diameter of an elongated or large hole (0 when missing).
    double Size = 0;
    // It has a hole type and both X and Y.
    bool Placed = false;
    // Nothing is chosen or typed in its tool, X and Y fields.
    bool Blank = true;
};

struct HoleCheckResult {
    std::array<CheckedHole, SlotMap::HoleCount> Holes;
    std::vector<HoleFinding> Findings; // by hole, then by field

    QStringList ReasonsFor(int hole, HoleField field) const;
    bool HasFindings(int hole) const;
};

// Reads every row and finds what the machine would run differently from
// what is typed: positions outside the work area, decimals the machine cuts
// off, two holes at one place, elongated and large holes without their size
// or with a size larger than the work area.
HoleCheckResult CheckHoleTable(const HoleTableTexts &rows);

// What is said of a record, by the map under its drawing and by --check: first
// the holes that cannot be drawn (a row with something typed but no hole type,
// X or Y), then every finding.
struct MapNote {
    int Hole; // 0..19
    HoleField Field;
    QString Reason;
    bool Drawn; // false: the hole is not on the map for this reason
};
std::vector<MapNote> MapNoteItems(const HoleCheckResult &holes);

namespace HoleReason {
inline const QString NotNumber = QStringLiteral("数値ではありません");
inline const QString OutsideX = QStringLiteral("Ｘ軸が作業範囲（0～2000mm）の外です");
inline const QString OutsideY = QStringLiteral("Ｙ軸が作業範囲（0～300mm）の外です");
inline const QString TooManyDecimals =
    QStringLiteral("※入力は小数点３桁までが有効です（以降は切捨てられます）");
inline const QString AngleDecimals = QStringLiteral("角度は小数点は切捨てられます");
inline const QString SamePlaceAs = QStringLiteral("穴%1 と同じ位置です");
inline const QString ElongatedWithoutLength = QStringLiteral("長穴の長さがありません");
inline const QString ElongatedWithoutDiameter = QStringLiteral("長穴の径がありません");
inline const QString LargeWithoutDiameter = QStringLiteral("大穴の径がありません");
inline const QString LargerThanArea = QStringLiteral("作業範囲（2000mm）より大きな値です");
} // namespace HoleReason
