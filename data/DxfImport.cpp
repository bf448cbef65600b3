#include "data/DxfImport.h"

#include "data/NumberText.h"

#include <QStringList>

#include <cmath>

namespace Dxf {

namespace {

// The largest number the file carries in a length slot, in thousandths.
constexpr qint64 MaxStored = 3000000;

QString MaterialSuffix(Material material) {
    return material == Material::Sus ? QStringLiteral("(SUS)") : QStringLiteral("(SS)");
}

QString Position(const Hole &hole) {
    return QStringLiteral("X %1, Y %2")
        .arg(FormatNumber(double(hole.x) / 1000), FormatNumber(double(hole.y) / 1000));
}

} // namespace

HoleTypeCode CodeFor(const Hole &hole, Material material) {
    HoleKind kind = HoleKind::None;
    switch (hole.shape) {
    case HoleShape::Thread:
        kind = HoleKind::Thread;
        break;
    case HoleShape::Plain:
        kind = HoleKind::Plain;
        break;
    case HoleShape::Elongated:
        kind = HoleKind::Elongated;
        break;
    case HoleShape::Large:
        kind = HoleKind::Large;
        break;
    case HoleShape::Unknown:
        return 0;
    }
    for (const HoleTypeRow &row : HoleTypeTable) {
        if (HoleKindFor(row.Code) != kind)
            continue;
        if (kind == HoleKind::Elongated || kind == HoleKind::Large)
            return row.Code;
        if (std::abs(HoleNominalSize(row.Code) - hole.nominal) < 1e-9 &&
            QStringView(row.Label).endsWith(MaterialSuffix(material)))
            return row.Code;
    }
    return 0;
}

Material DefaultMaterial(const Values &values) {
    int sus = 0, ss = 0;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const QString label = HoleTypeLabelFor(HoleTypeCode(values[SlotMap::ToolSlots + k].toShort()));
        sus += label.endsWith(MaterialSuffix(Material::Sus));
        ss += label.endsWith(MaterialSuffix(Material::Ss));
    }
    return ss > sus ? Material::Ss : Material::Sus;
}

std::variant<Values, TakeRefusal> TakeHoles(const Values &values, const std::vector<Hole> &holes,
                                            const TakeChoices &choices) {
    TakeRefusal refusal;
    QStringList reasons;
    const std::optional<double> height = ParseNumber(choices.height, true);
    const qint64 heightStored = height ? std::llround(*height * 1000) : 0;
    if (!height || heightStored <= 0 || heightStored > MaxStored)
        reasons << QStringLiteral("材料高さ「%1」は 0 より大きく 3000 以下の数値（mm）で入れてください。")
                       .arg(choices.height);
    if (holes.empty())
        reasons << QStringLiteral("図面に穴が見つかりません。");
    if (holes.size() > std::size_t(SlotMap::HoleCount)) {
        reasons << QStringLiteral(
                       "図面の穴は %1 個です。取り込めるのは %2 個までです（穴 %3～%1 が入りません）。")
                       .arg(holes.size())
                       .arg(SlotMap::HoleCount)
                       .arg(SlotMap::HoleCount + 1);
        for (std::size_t i = SlotMap::HoleCount; i < holes.size(); ++i)
            refusal.holes.push_back(int(i + 1));
    }
    for (std::size_t i = 0; i < holes.size(); ++i) {
        const Hole &hole = holes[i];
        const int number = int(i + 1);
        if (hole.shape == HoleShape::Unknown) {
            reasons << QStringLiteral("穴 %1（%2）は種類が分かりません: %3。")
                           .arg(number)
                           .arg(Position(hole), hole.seen);
            refusal.holes.push_back(number);
        } else if (std::max({hole.x, hole.y, hole.length, hole.diameter}) > MaxStored) {
            reasons << QStringLiteral("穴 %1（%2）は 3000 mm を超えていて、運転データに書けません。")
                           .arg(number)
                           .arg(Position(hole));
            refusal.holes.push_back(number);
        }
    }
    if (!reasons.isEmpty()) {
        refusal.message = reasons.join(u'\n');
        return refusal;
    }

    Values taken = values;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const bool used = std::size_t(k) < holes.size();
        QString tool = QStringLiteral("0"), x, y, heightText, length, diameter, angle,
                chamfer = QStringLiteral("0");
        if (used) {
            const Hole &hole = holes[std::size_t(k)];
            tool = QString::number(CodeFor(hole, choices.material));
            x = QString::number(hole.x);
            y = QString::number(hole.y);
            heightText = QString::number(heightStored);
            if (hole.shape == HoleShape::Elongated) {
                length = QString::number(hole.length);
                diameter = QString::number(hole.diameter);
                angle = QString::number(hole.angle);
            } else if (hole.shape == HoleShape::Large) {
                diameter = QString::number(hole.diameter);
            } else if (choices.chamfer) {
                chamfer = QStringLiteral("1");
            }
        }
        taken[SlotMap::ToolSlots + k] = tool;
        taken[SlotMap::XSlots + k] = x;
        taken[SlotMap::YSlots + k] = y;
        taken[SlotMap::HeightSlots + k] = heightText;
        taken[SlotMap::LengthSlots + k] = length;
        taken[SlotMap::DiameterSlots + k] = diameter;
        taken[SlotMap::AngleSlots + k] = angle;
        taken[SlotMap::ChamferSlots + k] = chamfer;
    }
    return taken;
}

std::variant<Values, TakeRefusal> TakeHoles(const Values &values, const Recognition &recognition,
                                            const TakeChoices &choices) {
    if (!recognition.complete)
        return TakeRefusal{QStringLiteral("図面の同じ場所に図形が多すぎて、穴を読み取りきれません。"
                                          "穴の画層だけを残した図面で読み込んでください。"),
                           {}};
    return TakeHoles(values, recognition.holes, choices);
}

} // namespace Dxf
