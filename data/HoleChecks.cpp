/*
 * Reads each hole row's texts into numbers and collects what the machine would run differently
 * from what is typed, then turns the result into the notes the map and the command line show.
 * CheckHoleTable fills one CheckedHole per slot and gathers findings per slot. It adds same-place
 * findings by comparing positions as the machine truncates them, then sorts each slot's findings
 * by field before joining them. MapNoteItems reads that result: first a note for each row that has
 * text but cannot be drawn, then every finding, skipping those the first notes already cover.
 */
#include "data/HoleChecks.h"

#include "data/NumberText.h"

#include <algorithm>
#include <map>

namespace {

// Decimals that carry a value: "1.2340" has three, "45.0" none. The machine
// cuts off what lies beyond the decimals it keeps, so only non-zero digits matter.
int SignificantDecimals(const QString &ascii) {
    // For example, "1.2340" trims to "1.234" and gives 3; "45.0" and "45." give 0; text without a
    // point gives 0.
    const qsizetype point = ascii.indexOf(u'.');
    if (point < 0)
        return 0;
    qsizetype end = ascii.size();
    while (end > point + 1 && ascii[end - 1] == u'0')
        --end;
    return int(end - point - 1);
}

// The place the machine goes to, in whole thousandths as it keeps them:
// "100.0004" and "100" are the same place, "-0" and "0" too.
QString MachinePlace(const QString &ascii) {
    QString text = ascii;
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(u'.');
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    // Leading zeros are dropped so that "007.5" and "7.5" match; at least one digit stays, and an
    // empty whole part becomes "0".
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // The fraction is cut to three digits and padded: "100.0004" becomes "100.000" and "7.5"
    // becomes "7.500".
    fraction = fraction.left(3).leftJustified(3, u'0');
    // A zero place loses its sign, so "-0.0004" becomes "0.000" and meets a hole typed at 0.
    if (whole == u"0" && fraction == u"000")
        negative = false;
    return (negative ? QStringLiteral("-") : QString()) + whole + u'.' + fraction;
}

// Where a number field's value goes in a checked hole.
std::optional<double> CheckedHole::*ValueOf(HoleField field) {
    // A pointer to member lets one loop store any number field. Tool and chamfer give nullptr and
    // are skipped by the caller.
    switch (field) {
    case HoleField::X:
        return &CheckedHole::X;
    case HoleField::Y:
        return &CheckedHole::Y;
    case HoleField::Height:
        return &CheckedHole::Height;
    case HoleField::Length:
        return &CheckedHole::Length;
    case HoleField::Diameter:
        return &CheckedHole::Diameter;
    case HoleField::Angle:
        return &CheckedHole::Angle;
    default:
        return nullptr;
    }
}

// Blank text, or a parsed value of zero or less, counts as missing. Text that does not parse
// leaves value empty and returns false.
bool Missing(const std::optional<double> &value, const QString &text) {
    // A field with text that is no number is reported as such, not as missing.
    return text.trimmed().isEmpty() || (value && *value <= 0);
}

} // namespace

QStringList HoleCheckResult::ReasonsFor(int hole, HoleField field) const {
    QStringList reasons;
    for (const HoleFinding &f : Findings) {
        if (f.Hole == hole && f.Field == field)
            reasons << f.Reason;
    }
    return reasons;
}

bool HoleCheckResult::HasFindings(int hole) const {
    for (const HoleFinding &f : Findings) {
        if (f.Hole == hole)
            return true;
    }
    return false;
}

HoleCheckResult CheckHoleTable(const HoleTableTexts &rows) {
    HoleCheckResult result;
    // Findings are gathered per slot, so the same-place findings added after this loop still sort
    // with the slot's other findings.
    std::array<std::vector<HoleFinding>, SlotMap::HoleCount> found;
    std::array<QString, SlotMap::HoleCount> places;

    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const HoleRowTexts &row = rows[std::size_t(k)];
        CheckedHole &hole = result.Holes[std::size_t(k)];
        std::vector<HoleFinding> &out = found[std::size_t(k)];
        hole.Code = HoleTypeCodeFor(row.Tool);
        hole.Kind = HoleKindFor(hole.Code);
        // Blank looks only at tool, X and Y; other fields may still hold text.
        hole.Blank = row.Tool.trimmed().isEmpty() && row.X.trimmed().isEmpty() && row.Y.trimmed().isEmpty();

        for (const HoleColumn &column : HoleColumns) {
            const HoleField field = column.Field;
            const auto value_of = ValueOf(field);
            const QString &text = row[field];
            // Only number fields that the hole's type uses count.
            if (!value_of || text.trimmed().isEmpty() || !column.UsedBy(hole.Kind))
                continue;
            const std::optional<double> value = ParseNumber(text, true);
            // Stored even when empty, so a field that fails to parse reads as absent in
            // CheckedHole.
            hole.*value_of = value;
            if (!value) {
                out.push_back({k, field, HoleReason::NotNumber});
                continue;
            }
            // Decimals are counted on the text that AsciiNumberText gives, not on the parsed
            // double, so "1.2340" passes while "1.2345" is reported.
            const int decimals = SignificantDecimals(AsciiNumberText(text));
            // The angle gets only the whole-degree check; the range and three-decimal checks do
            // not apply to it.
            if (field == HoleField::Angle) {
                if (decimals > 0)
                    out.push_back({k, field, HoleReason::AngleDecimals});
                continue;
            }
            // Both ends of each range are inside: X 0 and X equal to Width pass.
            if (field == HoleField::X && (*value < 0 || *value > WorkArea::Width))
                out.push_back({k, field, HoleReason::OutsideX});
            if (field == HoleField::Y && (*value < 0 || *value > WorkArea::Depth))
                out.push_back({k, field, HoleReason::OutsideY});
            // Length and diameter are bounded only by the work area's width; the three-decimal
            // check still follows.
            if ((field == HoleField::Length || field == HoleField::Diameter) && *value > WorkArea::Width)
                out.push_back({k, field, HoleReason::LargerThanArea});
            if (decimals > 3)
                out.push_back({k, field, HoleReason::TooManyDecimals});
        }

        if (hole.Kind == HoleKind::Elongated) {
            // Missing needs the text as well as the value: a length that does not parse was
            // already reported as NotNumber and is not also called missing.
            if (Missing(hole.Length, row.Length))
                out.push_back({k, HoleField::Length, HoleReason::ElongatedWithoutLength});
            if (Missing(hole.Diameter, row.Diameter))
                out.push_back({k, HoleField::Diameter, HoleReason::ElongatedWithoutDiameter});
        } else if (hole.Kind == HoleKind::Large) {
            if (Missing(hole.Diameter, row.Diameter))
                out.push_back({k, HoleField::Diameter, HoleReason::LargeWithoutDiameter});
        }

        if (hole.Kind == HoleKind::Elongated || hole.Kind == HoleKind::Large)
            hole.Size = hole.Diameter && *hole.Diameter > 0 ? *hole.Diameter : 0;
        else
            hole.Size = HoleNominalSize(hole.Code);
        // A placed hole needs both coordinates parsed. A hole outside the work area is still
        // placed and still takes part in the same-place check.
        hole.Placed = hole.Kind != HoleKind::None && hole.X && hole.Y;
        if (hole.Placed)
            places[std::size_t(k)] =
                MachinePlace(AsciiNumberText(row.X)) + u',' + MachinePlace(AsciiNumberText(row.Y));
    }

    // Two placed holes that the machine would drill at one place: both are
    // marked, each naming the first other hole there.
    std::map<QString, std::vector<int>> byPlace;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        if (result.Holes[std::size_t(k)].Placed)
            byPlace[places[std::size_t(k)]].push_back(k);
    }
    // Groups are visited in key order, but each finding goes into its slot's own list, so the
    // final order is by slot. For a group of slots 2, 6 and 8 (穴3, 7, 9), slot 2 names 穴7, and
    // slots 6 and 8 name 穴3.
    for (const auto &[place, holes] : byPlace) {
        if (holes.size() < 2)
            continue;
        for (int k : holes) {
            const int other = k == holes.front() ? holes[1] : holes.front();
            const QString reason = HoleReason::SamePlaceAs.arg(other + 1);
            // Both X and Y carry the finding, so either field shows it.
            found[std::size_t(k)].push_back({k, HoleField::X, reason});
            found[std::size_t(k)].push_back({k, HoleField::Y, reason});
        }
    }

    for (std::vector<HoleFinding> &list : found) {
        // stable_sort keeps findings of one field in the order they were added, so OutsideX comes
        // before the same-place finding on X.
        std::stable_sort(list.begin(), list.end(),
                         [](const HoleFinding &a, const HoleFinding &b) { return a.Field < b.Field; });
        result.Findings.insert(result.Findings.end(), list.begin(), list.end());
    }
    return result;
}

std::vector<MapNote> MapNoteItems(const HoleCheckResult &holes) {
    std::vector<MapNote> notes;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const CheckedHole &hole = holes.Holes[std::size_t(k)];
        // Blank rows get no note and placed rows are drawn; only rows with something typed but no
        // position get a not-drawn note.
        if (hole.Blank || hole.Placed)
            continue;
        if (hole.Kind == HoleKind::None) {
            notes.push_back({k, HoleField::Tool, QStringLiteral("工具が選ばれていません"), false});
            continue;
        }
        // A field that holds text that is no number is not called missing.
        const auto state = [&](HoleField field, const std::optional<double> &value) {
            // 0 means the value was read, 1 means it is missing, and 2 means the text is not a
            // number, known from its NotNumber finding.
            if (value)
                return 0;
            return holes.ReasonsFor(k, field).contains(HoleReason::NotNumber) ? 2 : 1;
        };
        const int x = state(HoleField::X, hole.X);
        const int y = state(HoleField::Y, hole.Y);
        const auto said = [](const QString &axis, int s) {
            return axis +
                   (s == 1 ? QStringLiteral("の値がありません") : QStringLiteral("の値が数値ではありません"));
        };
        // x equals y only when both are 1 or both are 2, because both 0 would have made the hole
        // placed.
        if (x == y)
            notes.push_back({k, HoleField::X, said(QStringLiteral("Ｘ軸とＹ軸"), x), false});
        else if (x != 0 && y != 0)
            notes.push_back(
                {k, HoleField::X,
                 said(QStringLiteral("Ｘ軸"), x) + QStringLiteral("、") + said(QStringLiteral("Ｙ軸"), y),
                 false});
        else if (x != 0)
            notes.push_back({k, HoleField::X, said(QStringLiteral("Ｘ軸"), x), false});
        else
            notes.push_back({k, HoleField::Y, said(QStringLiteral("Ｙ軸"), y), false});
    }
    for (const HoleFinding &f : holes.Findings) {
        // Said already by the line of the hole that is not drawn.
        const CheckedHole &hole = holes.Holes[std::size_t(f.Hole)];
        // Such a NotNumber finding is already part of the not-drawn note; the row's other findings
        // still follow.
        if (!hole.Placed && hole.Kind != HoleKind::None && f.Reason == HoleReason::NotNumber &&
            (f.Field == HoleField::X || f.Field == HoleField::Y))
            continue;
        notes.push_back({f.Hole, f.Field, f.Reason, true});
    }
    return notes;
}
