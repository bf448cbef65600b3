#pragma once

#include "data/HoleSheet.h"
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

// The columns of a hole row that hold something the machine runs.
enum class HoleField { Tool, X, Y, Height, Length, Diameter, Angle };

// The length, diameter and angle fields count only where the hole type shows them.
bool HoleFieldApplies(HoleKind kind, HoleField field);

// One hole row as the editing screen shows it: the tool selector's text and
// the typed texts of the six number fields.
struct HoleRowTexts {
    QString Tool;
    QString X;
    QString Y;
    QString Height;
    QString Length;
    QString Diameter;
    QString Angle;
};
using HoleTableTexts = std::array<HoleRowTexts, SlotMap::HoleCount>;

// The hole rows of the editing screen's texts.
HoleTableTexts HoleRowsOf(const HoleSheet::Texts &texts);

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
// off, two holes at one place, elongated and large holes without their size.
HoleCheckResult CheckHoleTable(const HoleTableTexts &rows);

// The column as the operator knows it ("Ｘ軸", "径Φ").
QString HoleFieldName(HoleField field);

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
} // namespace HoleReason
