/*
 * Turns a recognised drawing into a record's hole rows and into the lines the import reports.
 * TakeHoles collects every reason to refuse before it builds anything: recognition state, the
 * typed height, the switched-on candidates and their sizes. Only when there is none does it build
 * each chosen candidate's row twice through RowOf: the stored texts for the record and the shown
 * texts that CheckHoleTable reads. It then maps any finding back to candidate numbers. CodeFor
 * picks the hole type code for both the rows and TakenHoleLines, so the printed label and the
 * stored tool agree, and every named list is cut at MaxNamed through NamedHoles and BoundedList.
 */
#include "data/DxfImport.h"

#include "data/HoleChecks.h"
#include "data/HoleTable.h"
#include "data/NumberText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Dxf {

namespace {

// Lengths are kept as integer thousandths of a millimetre; this converts them back to millimetres
// and formats them for display.
QString Mm(qint64 thousandths) {
    return FormatNumber(FromThousandths(thousandths));
}

QString Position(const Hole &hole) {
    return QStringLiteral("X %1, Y %2").arg(Mm(hole.x), Mm(hole.y));
}

// "穴 3", "穴 4" ... for the first MaxNamed numbers, then how many more.
QString NamedHoles(const std::vector<int> &numbers) {
    QStringList names;
    for (std::size_t i = 0; i < numbers.size() && i < std::size_t(MaxNamed); ++i)
        names << QStringLiteral("穴 %1").arg(numbers[i]);
    // BoundedList gets the full count, not just the named ones, so it can say how many were left
    // unnamed beyond MaxNamed.
    return BoundedList(names, qsizetype(numbers.size()));
}

// One hole as the record holds it (stored) and as the editing screen shows
// it (shown, which the checks read).
struct RowPair {
    HoleRowTexts stored;
    HoleRowTexts shown;
};

// Builds both texts of one row. The tool is stored as its numeric code but shown as its label. X,
// Y and height are stored as thousandths and shown in millimetres through Mm. Length, diameter and
// angle are filled only when the kind's column uses them, so fields a type does not use stay as
// HoleRowTexts leaves them.
RowPair RowOf(const Hole &hole, Material material, qint64 height, bool chamfer) {
    RowPair row;
    const HoleTypeCode code = CodeFor(hole, material);
    auto set = [&](HoleField field, const QString &stored, const QString &shown) {
        row.stored[field] = stored;
        row.shown[field] = shown;
    };
    auto length = [&](HoleField field, qint64 thousandths) {
        set(field, QString::number(thousandths), Mm(thousandths));
    };
    set(HoleField::Tool, QString::number(code), HoleTypeLabelFor(code));
    length(HoleField::X, hole.x);
    length(HoleField::Y, hole.y);
    length(HoleField::Height, height);
    const HoleKind kind = HoleKindFor(code);
    // The kind != None test keeps a hole without a type from filling the size columns, whatever
    // UsedBy says for None.
    if (ColumnOf(HoleField::Length).UsedBy(kind) && kind != HoleKind::None)
        length(HoleField::Length, hole.length);
    if (ColumnOf(HoleField::Diameter).UsedBy(kind) && kind != HoleKind::None)
        length(HoleField::Diameter, hole.diameter);
    if (ColumnOf(HoleField::Angle).UsedBy(kind) && kind != HoleKind::None)
        set(HoleField::Angle, QString::number(hole.angle), QString::number(hole.angle));
    // Chamfer is always written: "1"/"ON" only when the operator chose it and the type's column
    // accepts it, otherwise "0"/"OFF".
    const bool chamfered = chamfer && ColumnOf(HoleField::Chamfer).UsedBy(kind);
    set(HoleField::Chamfer, chamfered ? QStringLiteral("1") : QStringLiteral("0"),
        chamfered ? QStringLiteral("ON") : QStringLiteral("OFF"));
    return row;
}

} // namespace

// The switches follow recognition.holes index for index, so switch i belongs to candidate number i
// + 1.
TakeSwitches DefaultTake(const Recognition &recognition) {
    TakeSwitches take;
    take.reserve(recognition.holes.size());
    for (const Hole &hole : recognition.holes)
        take.push_back(hole.Known());
    return take;
}

TakeSwitches TakeAll(const Recognition &recognition) {
    return TakeSwitches(recognition.holes.size(), true);
}

// Unknown holes get 0. Table rows are scanned in order and the first match wins. For elongated and
// large holes, the first row of that kind is taken whatever its size and material, since their
// size is carried by the row's length and diameter fields. Other kinds need the table size to
// equal the nominal size within 1e-9 and the material to match. No match also gives 0.
HoleTypeCode CodeFor(const Hole &hole, Material material) {
    if (!hole.Known())
        return 0;
    for (const HoleTypeRow &row : HoleTypeTable) {
        if (row.Kind != hole.kind)
            continue;
        if (row.Kind == HoleKind::Elongated || row.Kind == HoleKind::Large)
            return row.Code;
        if (std::abs(row.Size - hole.nominal) < 1e-9 && row.Material == material)
            return row.Code;
    }
    return 0;
}

Material DefaultMaterial(const Values &values) {
    // Counts the material of every slot's tool code; a code whose material is neither counts for
    // neither. SUS wins ties, including 0 against 0, so 3 SUS and 3 SS gives SUS.
    int sus = 0, ss = 0;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const HoleMaterial material =
            HoleMaterialFor(HoleTypeCode(values[ColumnOf(HoleField::Tool).SlotOf(k)].toShort()));
        sus += material == HoleMaterial::Sus;
        ss += material == HoleMaterial::Ss;
    }
    return ss > sus ? Material::Ss : Material::Sus;
}

std::variant<Values, TakeRefusal> TakeHoles(const Values &values, const Recognition &recognition,
                                            const TakeSwitches &take, const TakeChoices &choices) {
    // Every check below adds to reasons instead of returning early, so one refusal names every
    // problem. refusal.holes gathers the candidate numbers from each check, and a number can
    // appear under more than one reason.
    TakeRefusal refusal;
    QStringList reasons;
    auto refuse = [&](const std::vector<int> &numbers) {
        refusal.holes.insert(refusal.holes.end(), numbers.begin(), numbers.end());
    };
    if (!recognition.complete)
        reasons << QStringLiteral("図面の同じ場所に図形が多すぎて、穴を読み取りきれません。"
                                  "穴の画層だけを残した図面で読み込んで下さい。");
    if (!recognition.located)
        reasons << OutlineLine(recognition);
    // The typed height must parse and, in thousandths, lie in (0, LargestStoredLength]. A failed
    // parse leaves heightStored at 0, which the same test refuses.
    const std::optional<double> height = ParseNumber(choices.height, true);
    const qint64 heightStored = height ? ToThousandths(*height) : 0;
    if (!height || heightStored <= 0 || heightStored > LargestStoredLength)
        reasons << QStringLiteral("材料高さ「%1」は 0 より大きく %2 以下の数値（mm）で入れて下さい。")
                       .arg(choices.height, Mm(LargestStoredLength));

    std::vector<int> chosen, unknown, tooLong;
    QStringList unknownNames;
    // Candidates are numbered from 1 by their place in recognition.holes, not by the slot they
    // would fill. A take shorter than the candidate list leaves the remaining candidates switched
    // off.
    for (std::size_t i = 0; i < recognition.holes.size(); ++i) {
        if (i >= take.size() || !take[i])
            continue;
        const Hole &hole = recognition.holes[i];
        const int number = int(i + 1);
        chosen.push_back(number);
        if (!hole.Known()) {
            unknown.push_back(number);
            // Only the first MaxNamed unknown holes get a name with their position and why they
            // were not recognised; the full count still goes to BoundedList.
            if (unknownNames.size() < MaxNamed)
                unknownNames << QStringLiteral("穴 %1（%2、%3: %4）")
                                    .arg(number)
                                    .arg(Position(hole), hole.seen, hole.reason);
        } else if (std::max({hole.x, hole.y, hole.length, hole.diameter}) > LargestStoredLength) {
            // Only the upper bound is tested here; negative positions and the work area are left
            // to CheckHoleTable below.
            tooLong.push_back(number);
        }
    }
    // An empty drawing and a drawing with nothing switched on get different messages; the second
    // is reported only when candidates exist.
    if (recognition.holes.empty())
        reasons << QStringLiteral("図面に穴が見つかりません。");
    else if (chosen.empty())
        reasons << QStringLiteral("取る穴が選ばれていません。");
    // The chosen candidates past the first HoleCount are named and refused, while the first
    // HoleCount would fit. For example, with 23 chosen and a HoleCount of 20, the 21st to 23rd
    // chosen are refused.
    if (chosen.size() > std::size_t(SlotMap::HoleCount)) {
        const std::vector<int> beyond(chosen.begin() + SlotMap::HoleCount, chosen.end());
        reasons << QStringLiteral("取る穴は %1 個です。取り込めるのは %2 個までなので、%3 が入りません。"
                                  "%4 個ずつ選んで下さい。")
                       .arg(chosen.size())
                       .arg(SlotMap::HoleCount)
                       .arg(NamedHoles(beyond))
                       .arg(SlotMap::HoleCount);
        refuse(beyond);
    }
    if (!unknown.empty()) {
        reasons << QStringLiteral("種類の分からない穴があります: %1。取らないか、図面を直して下さい。")
                       .arg(BoundedList(unknownNames, qsizetype(unknown.size())));
        refuse(unknown);
    }
    if (!tooLong.empty()) {
        reasons << QStringLiteral("%1 は %2 mm を超えていて、運転データに書けません。")
                       .arg(NamedHoles(tooLong), Mm(LargestStoredLength));
        refuse(tooLong);
    }
    // Any reason so far ends the take before rows are built. The code below may therefore assume
    // that the chosen candidates fit in HoleCount slots and that each one is known and within
    // LargestStoredLength.
    if (!reasons.isEmpty()) {
        refusal.message = reasons.join(u'\n');
        return refusal;
    }

    // The rows to be taken pass the checks the map and --check make.
    HoleTableTexts shown;
    // Every slot starts as an unused row with tool and chamfer "0". Slots past the chosen ones
    // keep this and replace whatever the record held there.
    std::array<HoleRowTexts, SlotMap::HoleCount> stored;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        stored[std::size_t(k)][HoleField::Tool] = QStringLiteral("0");
        stored[std::size_t(k)][HoleField::Chamfer] = QStringLiteral("0");
    }
    // Chosen candidate k goes to slot k, so the slots follow candidate numbering with the gaps
    // closed.
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const RowPair row = RowOf(recognition.holes[std::size_t(chosen[k] - 1)], choices.material,
                                  heightStored, choices.chamfer);
        stored[k] = row.stored;
        shown[k] = row.shown;
    }
    // Only the shown texts are checked, in the form the editing screen would hold them.
    const HoleCheckResult checked = CheckHoleTable(shown);
    if (!checked.Findings.empty()) {
        std::vector<int> found;
        for (const HoleFinding &finding : checked.Findings) {
            // finding.Hole is a slot index; chosen maps it back to the candidate number.
            const int number = chosen[std::size_t(finding.Hole)];
            QString reason = finding.Reason;
            // "穴2 と同じ位置です" names a row; the operator knows the candidate's number.
            for (std::size_t k = 0; k < chosen.size(); ++k) {
                // Matches the reason as CheckHoleTable words it for each slot. For example, with
                // chosen {3, 5}, a finding "穴2 と同じ位置です" becomes "穴5 と同じ位置です".
                if (finding.Reason == HoleReason::SamePlaceAs.arg(k + 1))
                    reason = HoleReason::SamePlaceAs.arg(chosen[k]);
            }
            const QString line = QStringLiteral("穴 %1（%2）: %3")
                                     .arg(number)
                                     .arg(Position(recognition.holes[std::size_t(number - 1)]), reason);
            // reasons is empty here. A same-place finding comes once for X and once for Y with the
            // same reason, so the identical line is kept once.
            if (!reasons.contains(line))
                reasons << line;
            // Findings come grouped by slot, so comparing with the last number adds each refused
            // candidate once.
            if (found.empty() || found.back() != number)
                found.push_back(number);
        }
        refuse(found);
        refusal.message = QStringLiteral("取る穴が機械の点検を通りません:\n") + reasons.join(u'\n');
        return refusal;
    }

    // Only hole slots are written; every other slot of the record keeps its value.
    Values taken = values;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        for (const HoleColumn &column : HoleColumns)
            taken[column.SlotOf(k)] = stored[std::size_t(k)][column.Field];
    }
    return taken;
}

std::variant<Values, TakeRefusal> TakeHoles(const Values &values, const Recognition &recognition,
                                            const TakeChoices &choices) {
    return TakeHoles(values, recognition, TakeAll(recognition), choices);
}

namespace {

// The shapes recognition left unused, by the names the rules text uses; a
// drawing's entity type never reaches the operator.
// clang-format off
struct ShapeKindName {
    const char *Kind;
    const char16_t *Name;
};
constexpr ShapeKindName ShapeKindNames[] = {
    {"LINE", u"線"},                 {"ARC", u"円弧"},            {"CIRCLE", u"円"},
    {"LWPOLYLINE", u"ポリライン"},   {"POLYLINE", u"ポリライン"}, {"POLYLINE(MESH)", u"メッシュ"},
    {"ELLIPSE", u"楕円"},            {"SPLINE", u"スプライン"},   {"CENTERLINE", u"中心線"},
    {"DIMENSION", u"寸法"},          {"HATCH", u"ハッチング"},    {"TEXT", u"文字"},
    {"MTEXT", u"文字"},              {"ATTRIB", u"文字"},         {"ATTDEF", u"文字"},
    {"LEADER", u"引出線"},           {"MLEADER", u"引出線"},      {"MULTILEADER", u"引出線"},
    {"SOLID", u"塗りつぶし"},        {"TRACE", u"塗りつぶし"},    {"POINT", u"点"},
    {"INSERT", u"ブロック"},         {"VIEWPORT", u"ビューポート"}, {"3DFACE", u"面"},
    {"IMAGE", u"画像"},              {"OUT_OF_RANGE", u"範囲外の図形"},
};
// clang-format on

// "中心線 1、寸法 1、ハッチング 1、文字 2": each kind once, in the table's
// order, names recognition already gives in Japanese as they are.
} // namespace

// Merges counts by display name, so TEXT, MTEXT, ATTRIB and ATTDEF add into one 文字 entry. Kinds in
// the table come first, in table order. Kinds outside the table follow in the map's key order: one
// with any non-ASCII character is kept as it is, and all the others are summed into その他の図形. For
// example, {TEXT 1, MTEXT 1, DIMENSION 1} gives "寸法 1、文字 2". An empty map gives an empty string.
QString UnusedShapes(const std::map<QString, int> &unused) {
    std::vector<std::pair<QString, int>> named;
    auto add = [&named](const QString &name, int count) {
        // A later kind with a name already listed adds to that entry and keeps the entry's first
        // position.
        for (auto &[known, total] : named) {
            if (known == name) {
                total += count;
                return;
            }
        }
        named.emplace_back(name, count);
    };
    for (const ShapeKindName &entry : ShapeKindNames) {
        const auto found = unused.find(QLatin1String(entry.Kind));
        if (found != unused.end())
            add(QString::fromUtf16(entry.Name), found->second);
    }
    for (const auto &entry : unused) {
        const QString &kind = entry.first;
        const bool listed =
            std::any_of(std::begin(ShapeKindNames), std::end(ShapeKindNames),
                        [&kind](const ShapeKindName &e) { return kind == QLatin1String(e.Kind); });
        if (listed)
            continue;
        const bool japanese =
            std::any_of(kind.begin(), kind.end(), [](QChar c) { return c.unicode() > 0x7F; });
        add(japanese ? kind : QStringLiteral("その他の図形"), entry.second);
    }
    QStringList parts;
    for (const auto &[name, count] : named)
        parts << QStringLiteral("%1 %2").arg(name).arg(count);
    return parts.join(QStringLiteral("、"));
}

QStringList RecognitionReport(const Recognition &recognition) {
    // The outline line is always first; TakenReport relies on this when it takes that line off the
    // front.
    QStringList lines{OutlineLine(recognition)};
    std::vector<int> twice;
    for (std::size_t i = 0; i < recognition.holes.size(); ++i) {
        // copies > 1 marks a hole drawn more than once; it is named by its single candidate
        // number.
        if (recognition.holes[i].copies > 1)
            twice.push_back(int(i + 1));
    }
    if (!twice.empty())
        lines
            << QStringLiteral("%1 は二重に描かれています（一つの穴として数えます）。").arg(NamedHoles(twice));
    if (!recognition.outside.empty()) {
        QStringList names;
        // Outside candidates have no candidate number, so they are named by shape and by drawing
        // coordinates rounded to thousandths through ToThousandths.
        for (std::size_t i = 0; i < recognition.outside.size() && i < std::size_t(MaxNamed); ++i) {
            const Hole &hole = recognition.outside[i];
            names << QStringLiteral("%1（図面の X %2, Y %3）")
                         .arg(ShapeName(hole), FormatNumber(FromThousandths(ToThousandths(hole.centre.x))),
                              FormatNumber(FromThousandths(ToThousandths(hole.centre.y))));
        }
        lines << QStringLiteral("外形の外（取りません）: %1")
                     .arg(BoundedList(names, qsizetype(recognition.outside.size())));
    }
    if (!recognition.notTaken.empty()) {
        QStringList names;
        for (std::size_t i = 0; i < recognition.notTaken.size() && i < std::size_t(MaxNamed); ++i) {
            // notTaken holds indices into recognition.contours.
            const Contour &c = recognition.contours[std::size_t(recognition.notTaken[i])];
            names << QStringLiteral("%1 %2 × %3 mm")
                         .arg(c.seen, FormatNumber(FromThousandths(ToThousandths(c.Width()))),
                              FormatNumber(FromThousandths(ToThousandths(c.Height()))));
        }
        lines << QStringLiteral("取らない図形: %1")
                     .arg(BoundedList(names, qsizetype(recognition.notTaken.size())));
    }
    const QString unused = UnusedShapes(recognition.unused);
    lines << QStringLiteral("使わなかった図形: %1").arg(unused.isEmpty() ? QStringLiteral("なし") : unused);
    return lines;
}

QStringList TakenHoleLines(const Recognition &recognition, const TakeSwitches &take, Material material) {
    QStringList lines;
    int number = 0;
    // number counts only switched-on candidates, so 穴1 onward match the slots TakeHoles fills; the
    // loop stops at the shorter of holes and take.
    for (std::size_t i = 0; i < recognition.holes.size() && i < take.size(); ++i) {
        if (!take[i])
            continue;
        const Hole &hole = recognition.holes[i];
        const HoleTypeCode code = CodeFor(hole, material);
        QString line = QStringLiteral("穴%1\t%2\tX %3\tY %4")
                           .arg(++number)
                           .arg(code ? HoleTypeLabelFor(code) : ShapeName(hole), Mm(hole.x), Mm(hole.y));
        if (hole.kind == HoleKind::Elongated)
            line += QStringLiteral("\t長さ %1\t径 %2\t角度 %3")
                        .arg(Mm(hole.length), Mm(hole.diameter))
                        .arg(hole.angle);
        else if (hole.kind == HoleKind::Large)
            line += QStringLiteral("\t径 %1").arg(Mm(hole.diameter));
        lines << line;
    }
    return lines;
}

QStringList TakenReport(const Recognition &recognition, const TakeSwitches &take, Material material) {
    QStringList report = RecognitionReport(recognition);
    // takeFirst moves the outline line ahead of the hole lines; the rest of the report follows
    // them.
    QStringList lines{report.takeFirst()};
    return lines + TakenHoleLines(recognition, take, material) + report;
}

} // namespace Dxf
