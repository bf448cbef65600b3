#include "screens/map/HoleMapDrawing.h"

#include "data/HoleSheet.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Room around the work area for the scale labels and the axis names.
constexpr double LeftRoom = 46;
constexpr double RightRoom = 22;
constexpr double TopRoom = 22;
constexpr double BottomRoom = 40;
// How far outside the work area a hole beyond its edge is pinned.
constexpr double PinBand = 10;
// Holes stay visible when the work area is drawn small.
constexpr double SmallestRadius = 3.5;
constexpr double SmallestReach = 6;

const QColor AreaFill(0xF2, 0xF8, 0xFF);
const QColor FineGrid(0xE4, 0xEC, 0xF4);
const QColor TenGrid(0xCC, 0xD8, 0xE4);
const QColor HundredGrid(0x9C, 0xB0, 0xC4);
const QColor HoleInk(0x1A, 0x3C, 0x8C);
const QColor FlagInk(0xD0, 0x10, 0x10);

QFont PixelFont(const QString &family, double pixels, bool bold = false) {
    QFont font(family);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

// A size as drawn: one larger than the work area (a finding of its own) is
// drawn as large as the work area, so that it neither vanishes nor
// overflows the painter.
double DrawnMm(double mm) {
    return std::min(mm, WorkArea::Width);
}

// Radius of the circle a hole is drawn as (for an elongated hole, of the
// circle around it), in view units.
double DrawnRadius(const MapGeometry &g, const CheckedHole &hole) {
    double mm = DrawnMm(hole.Size) / 2;
    if (hole.Kind == HoleKind::Elongated && hole.Length)
        mm = std::max(mm, DrawnMm(*hole.Length) / 2);
    return std::max(mm * g.Scale, SmallestRadius);
}

// Why a hole is not drawn. A field that holds text that is no number is not
// called missing: its own finding says what it holds.
QString NotPlacedReason(const HoleCheckResult &holes, int k) {
    const CheckedHole &hole = holes.Holes[std::size_t(k)];
    if (hole.Kind == HoleKind::None)
        return QStringLiteral("工具が選ばれていません");
    const auto state = [&](HoleField field, const std::optional<double> &value) {
        if (value)
            return 0;
        return holes.ReasonsFor(k, field).contains(HoleReason::NotNumber) ? 2 : 1;
    };
    const int x = state(HoleField::X, hole.X);
    const int y = state(HoleField::Y, hole.Y);
    if (x == y)
        return x == 1 ? QStringLiteral("Ｘ軸とＹ軸の値がありません")
                      : QStringLiteral("Ｘ軸とＹ軸の値が数値ではありません");
    QStringList reasons;
    if (x != 0)
        reasons << (x == 1 ? QStringLiteral("Ｘ軸の値がありません")
                           : QStringLiteral("Ｘ軸の値が数値ではありません"));
    if (y != 0)
        reasons << (y == 1 ? QStringLiteral("Ｙ軸の値がありません")
                           : QStringLiteral("Ｙ軸の値が数値ではありません"));
    return reasons.join(QStringLiteral("、"));
}

void PaintHole(QPainter &p, const MapGeometry &g, const CheckedHole &hole, int number, bool flagged,
               const QString &family) {
    const QColor ink = flagged ? FlagInk : HoleInk;
    QColor fill = ink;
    fill.setAlpha(flagged ? 70 : 40);
    QPen pen(ink, flagged ? 1.6 : 1.2);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(fill);
    const QPointF c = g.HoleCentre(hole);
    const double r = std::max(DrawnMm(hole.Size) / 2 * g.Scale, SmallestRadius);

    switch (hole.Kind) {
    case HoleKind::Thread: {
        // The drawing convention for a tapped hole: the core as a full
        // circle, the nominal size as a three-quarter arc around it.
        p.drawEllipse(c, r * 0.8, r * 0.8);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 0, 270 * 16);
        break;
    }
    case HoleKind::Elongated: {
        const double width = std::max(DrawnMm(hole.Size) * g.Scale, 2 * SmallestRadius);
        const double length = std::max(DrawnMm(hole.Length.value_or(0)) * g.Scale, width);
        QPainterPath slot;
        slot.addRoundedRect(QRectF(-length / 2, -width / 2, length, width), width / 2, width / 2);
        p.save();
        p.translate(c);
        // The angle turns anticlockwise from the X axis; the view's Y runs down.
        p.rotate(-hole.Angle.value_or(0));
        p.drawPath(slot);
        p.restore();
        break;
    }
    case HoleKind::Large:
        if (hole.Size <= 0)
            p.setPen(QPen(ink, 1.2, Qt::DashLine));
        p.drawEllipse(c, r, r);
        break;
    default:
        p.drawEllipse(c, r, r);
        break;
    }

    const double reach = DrawnRadius(g, hole);
    p.setFont(PixelFont(family, 11, flagged));
    p.setPen(ink);
    p.drawText(QPointF(c.x() + reach * 0.75 + 1, c.y() - reach * 0.75 - 1), QString::number(number));
}

} // namespace

QPointF MapGeometry::HoleCentre(const CheckedHole &hole) const {
    const QPointF at = ToView(hole.X.value_or(0), hole.Y.value_or(0));
    return {std::clamp(at.x(), Area.left() - PinBand, Area.right() + PinBand),
            std::clamp(at.y(), Area.top() - PinBand, Area.bottom() + PinBand)};
}

MapGeometry MapGeometryFor(const QSizeF &view) {
    const double room = std::max(0.0, view.width() - LeftRoom - RightRoom);
    const double high = std::max(0.0, view.height() - TopRoom - BottomRoom);
    const double scale = std::min(room / WorkArea::Width, high / WorkArea::Depth);
    const double w = WorkArea::Width * scale;
    const double h = WorkArea::Depth * scale;
    const double left = LeftRoom + (room - w) / 2;
    const double top = TopRoom + (high - h) / 2;
    return {QRectF(left, top, w, h), scale};
}

std::optional<int> HoleAt(const MapGeometry &geometry, const HoleCheckResult &holes, const QPointF &point) {
    std::optional<int> best;
    double bestDistance = 0;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const CheckedHole &hole = holes.Holes[std::size_t(k)];
        if (!hole.Placed)
            continue;
        const QPointF d = point - geometry.HoleCentre(hole);
        const double distance = std::hypot(d.x(), d.y());
        const double reach = std::max(DrawnRadius(geometry, hole), SmallestReach);
        if (distance <= reach && (!best || distance < bestDistance)) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

void PaintHoleMap(QPainter &p, const MapGeometry &g, const HoleCheckResult &holes, const QString &family) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = g.Area;
    p.fillRect(area, AreaFill);

    // Grid lines as fine as the scale allows: every millimetre, every ten, every hundred.
    const auto grid = [&](double step, const QColor &colour) {
        QPen pen(colour, 1);
        pen.setCosmetic(true);
        p.setPen(pen);
        for (double x = step; x < WorkArea::Width; x += step)
            p.drawLine(g.ToView(x, 0), g.ToView(x, WorkArea::Depth));
        for (double y = step; y < WorkArea::Depth; y += step)
            p.drawLine(g.ToView(0, y), g.ToView(WorkArea::Width, y));
    };
    if (g.Scale >= 5)
        grid(1, FineGrid);
    if (g.Scale * 10 >= 5)
        grid(10, TenGrid);
    grid(100, HundredGrid);
    QPen edge(Qt::black, 1.5);
    edge.setCosmetic(true);
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);

    // Scale marks every 100 mm; labels as often as they fit.
    const QFont small = PixelFont(family, 10);
    const QFontMetricsF fm(small);
    p.setFont(small);
    const int labelEvery = g.Scale * 100 >= fm.horizontalAdvance(QStringLiteral("2000")) + 6   ? 100
                           : g.Scale * 200 >= fm.horizontalAdvance(QStringLiteral("2000")) + 6 ? 200
                                                                                               : 500;
    for (int x = 0; x <= int(WorkArea::Width); x += 100) {
        const QPointF at = g.ToView(x, 0);
        p.drawLine(at, at + QPointF(0, 4));
        if (x % labelEvery == 0) {
            const QString text = QString::number(x);
            p.drawText(QPointF(at.x() - fm.horizontalAdvance(text) / 2, at.y() + 5 + fm.ascent()), text);
        }
    }
    for (int y = 0; y <= int(WorkArea::Depth); y += 100) {
        const QPointF at = g.ToView(0, y);
        p.drawLine(at, at - QPointF(4, 0));
        const QString text = QString::number(y);
        p.drawText(QPointF(at.x() - 6 - fm.horizontalAdvance(text), at.y() + fm.ascent() / 2 - 1), text);
    }

    // The origin and the names of the axes.
    const QFont names = PixelFont(family, 11, true);
    const QFontMetricsF nm(names);
    p.setFont(names);
    p.setBrush(Qt::black);
    p.drawEllipse(g.ToView(0, 0), 3, 3);
    const double nameLine = area.bottom() + 6 + fm.height() + nm.ascent();
    p.drawText(QPointF(area.left() - 40, nameLine), QStringLiteral("原点 (0, 0)"));
    const QString xName = QStringLiteral("Ｘ軸 (mm) →");
    p.drawText(QPointF(area.right() - nm.horizontalAdvance(xName), nameLine), xName);
    p.drawText(QPointF(area.left() - 40, area.top() - 8), QStringLiteral("↑ Ｙ軸 (mm)"));

    // Holes, the marked ones last so that they lie on top.
    for (const bool flaggedPass : {false, true}) {
        for (int k = 0; k < SlotMap::HoleCount; ++k) {
            const CheckedHole &hole = holes.Holes[std::size_t(k)];
            if (hole.Placed && holes.HasFindings(k) == flaggedPass)
                PaintHole(p, g, hole, k + 1, flaggedPass, family);
        }
    }
    p.restore();
}

QStringList MapNotes(const HoleCheckResult &holes) {
    QStringList notes;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const CheckedHole &hole = holes.Holes[std::size_t(k)];
        if (!hole.Blank && !hole.Placed)
            notes << QStringLiteral("穴%1 は図にありません: %2").arg(k + 1).arg(NotPlacedReason(holes, k));
    }
    for (const HoleFinding &f : holes.Findings) {
        // Said already by the line of the hole that is not drawn.
        const CheckedHole &hole = holes.Holes[std::size_t(f.Hole)];
        if (!hole.Placed && hole.Kind != HoleKind::None && f.Reason == HoleReason::NotNumber &&
            (f.Field == HoleField::X || f.Field == HoleField::Y))
            continue;
        notes << QStringLiteral("穴%1 %2: %3").arg(f.Hole + 1).arg(HoleFieldName(f.Field), f.Reason);
    }
    return notes;
}

void PaintSetupSheet(QPainter &p, const QRectF &page, const SetupSheet &sheet, const QString &family) {
    // Laid out on an A4 landscape page of 96 units per inch, then scaled to
    // the device, so print and PDF look alike at any resolution.
    constexpr double LogicalWidth = 1060;
    const double s = page.width() / LogicalWidth;
    const double height = page.height() / s;
    p.save();
    p.translate(page.topLeft());
    p.scale(s, s);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);

    double y = 0;
    const QFont titleFont = PixelFont(family, 20, true);
    p.setFont(titleFont);
    y += QFontMetricsF(titleFont).ascent();
    p.drawText(QPointF(0, y), sheet.Title.isEmpty() ? QStringLiteral("（タイトルなし）") : sheet.Title);
    y += QFontMetricsF(titleFont).descent() + 4;
    const QFont text = PixelFont(family, 11);
    const QFontMetricsF tm(text);
    p.setFont(text);
    y += tm.ascent();
    p.drawText(QPointF(0, y), QStringLiteral("運転データ: ") + sheet.Path);
    y += tm.descent() + 8;

    // The 20 holes as the record holds them.
    static const QStringList Headers = [] {
        QStringList headers{QStringLiteral("穴")};
        for (const HoleColumn &column : HoleColumns)
            headers << column.NameText();
        return headers;
    }();
    const double widths[] = {40, 150, 120, 120, 120, 120, 120, 100, 80};
    constexpr double RowHeight = 17;
    QPen grid(Qt::gray, 0.8);
    for (int r = -1; r < SlotMap::HoleCount; ++r) {
        double x = 0;
        for (int c = 0; c < 9; ++c) {
            const QRectF cell(x, y, widths[c], RowHeight);
            p.setPen(grid);
            p.setBrush(r < 0 ? QColor(0xEE, 0xEE, 0xEE) : QColor(Qt::white));
            p.drawRect(cell);
            p.setPen(Qt::black);
            QString value;
            if (r < 0)
                value = Headers[c];
            else if (c == 0)
                value = QString::number(r + 1);
            else
                value = sheet.Rows[std::size_t(r)][HoleColumns[std::size_t(c - 1)].Field];
            const bool flagged = r >= 0 && c == 0 && sheet.Holes.HasFindings(r);
            p.setPen(flagged ? FlagInk : QColor(Qt::black));
            const Qt::Alignment align =
                (r < 0 || c <= 1 || c == 8) ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter);
            p.drawText(cell.adjusted(4, 0, -4, 0), align, value);
            x += widths[c];
        }
        y += RowHeight;
    }
    y += 6;

    // The map and, under it, what it does not show and what it marks.
    const QStringList notes = MapNotes(sheet.Holes);
    const int noteLines = std::min<int>(int(notes.size()), 8);
    const double notesHeight = (noteLines + 1) * tm.lineSpacing();
    const double mapHeight = std::max(80.0, height - y - notesHeight);
    const double mapWidth =
        std::min(LogicalWidth, (mapHeight - TopRoom - BottomRoom) * WorkArea::Width / WorkArea::Depth +
                                   LeftRoom + RightRoom);
    p.save();
    p.translate(0, y);
    PaintHoleMap(p, MapGeometryFor(QSizeF(mapWidth, mapHeight)), sheet.Holes, family);
    p.restore();
    y += mapHeight;
    p.setFont(text);
    for (int i = 0; i < noteLines; ++i) {
        y += tm.lineSpacing();
        const bool last = i == noteLines - 1 && notes.size() > noteLines;
        const QString line = last ? QStringLiteral("ほか %1 件").arg(notes.size() - noteLines + 1) : notes[i];
        p.setPen(line.contains(QStringLiteral("図にありません")) ? QColor(Qt::black) : FlagInk);
        p.drawText(QPointF(0, y), line);
    }
    p.restore();
}
