#include "sheet/HoleMapDrawing.h"

#include "data/HoleSheet.h"
#include "data/OperationDataFile.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

// Holes stay visible when the work area is drawn small.
constexpr double SmallestRadius = 3.5;
constexpr double SmallestReach = 6;
// Zoomed far out, the number beside a hole stays readable.
constexpr double LabelPixels = 11;

const QColor AreaFill(0xF2, 0xF8, 0xFF);
const QColor TenGrid(0xCC, 0xD8, 0xE4);
const QColor HundredGrid(0x9C, 0xB0, 0xC4);
const QColor HoleInk(0x1A, 0x3C, 0x8C);
const QColor FlagInk(0xD0, 0x10, 0x10);
const QColor PathInk(0x2E, 0x8B, 0x57);
const QColor SelectInk(0xF0, 0x8C, 0x00);

QFont PixelFont(const QString &family, double pixels, bool bold = false) {
    QFont font(family);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

} // namespace

CheckedHole LegendSample(HoleKind kind) {
    CheckedHole sample;
    sample.Kind = kind;
    sample.Size = kind == HoleKind::Large ? 12 : 8;
    sample.Length = 12;
    sample.X = 0;
    sample.Y = 0;
    return sample;
}

void PaintHoleSymbol(QPainter &p, const MapGeometry &g, const CheckedHole &hole, bool flagged) {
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
}

double DrawnRadius(const MapGeometry &g, const CheckedHole &hole) {
    return std::max(ReachMm(hole) * g.Scale, SmallestRadius);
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

std::array<std::optional<LabelPlace>, SlotMap::HoleCount> HoleLabelRects(const MapGeometry &g,
                                                                         const HoleCheckResult &holes,
                                                                         const QString &family,
                                                                         const QRectF &plot) {
    const QFontMetricsF normal(PixelFont(family, LabelPixels));
    const QFontMetricsF bold(PixelFont(family, LabelPixels, true));
    std::vector<LabelSpot> spots;
    std::vector<int> numbers;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const CheckedHole &hole = holes.Holes[std::size_t(k)];
        if (!hole.Placed)
            continue;
        const QFontMetricsF &fm = holes.HasFindings(k) ? bold : normal;
        const QString text = QString::number(k + 1);
        spots.push_back({g.HoleCentre(hole), DrawnRadius(g, hole),
                         QSizeF(fm.horizontalAdvance(text) + 1, fm.ascent() + fm.descent())});
        numbers.push_back(k);
    }
    const std::vector<std::optional<LabelPlace>> places = PlaceLabels(spots, plot);
    std::array<std::optional<LabelPlace>, SlotMap::HoleCount> out;
    for (std::size_t i = 0; i < places.size(); ++i)
        out[std::size_t(numbers[i])] = places[i];
    return out;
}

namespace {

// The symbols of the map with their names, in the top room at the right.
void PaintLegend(QPainter &p, const QRectF &view, bool path, const QString &family) {
    const QFont font = PixelFont(family, 10);
    const QFontMetricsF fm(font);
    struct Item {
        HoleKind Kind;
        bool Flagged;
        const char16_t *Name;
    };
    static constexpr Item Items[] = {
        {HoleKind::Thread, false, u"ねじ穴"},  {HoleKind::Plain, false, u"キリ穴"},
        {HoleKind::Elongated, false, u"長穴"}, {HoleKind::Large, false, u"大穴"},
        {HoleKind::Plain, true, u"指摘あり"},
    };
    constexpr double Symbol = 14;
    constexpr double Gap = 12;
    double width = 0;
    for (const Item &item : Items)
        width += Symbol + 3 + fm.horizontalAdvance(QString::fromUtf16(item.Name)) + Gap;
    const QString pathName = QStringLiteral("経路");
    if (path)
        width += Symbol + 3 + fm.horizontalAdvance(pathName) + Gap;
    double x = view.right() - MapRoom::Right - width + Gap;
    const double middle = view.top() + MapRoom::Top / 2;
    // A legend symbol as the map draws it at 7 view units per millimetre.
    MapGeometry at{QRectF(0, 0, 0, 0), 1};
    p.save();
    p.setFont(font);
    for (const Item &item : Items) {
        const CheckedHole sample = LegendSample(item.Kind);
        at.Area = QRectF(x + Symbol / 2, middle, 0, 0);
        PaintHoleSymbol(p, at, sample, item.Flagged);
        p.setPen(Qt::black);
        p.drawText(QPointF(x + Symbol + 3, middle + fm.ascent() / 2 - 1), QString::fromUtf16(item.Name));
        x += Symbol + 3 + fm.horizontalAdvance(QString::fromUtf16(item.Name)) + Gap;
    }
    if (path) {
        QPen pen(PathInk, 1.2, Qt::DashLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawLine(QPointF(x, middle), QPointF(x + Symbol, middle));
        p.setPen(Qt::black);
        p.drawText(QPointF(x + Symbol + 3, middle + fm.ascent() / 2 - 1), pathName);
    }
    p.restore();
}

// What every part of the map is drawn from.
struct MapFrame {
    QRectF View;    // the whole map, labels included
    QRectF Drawing; // inside the room for the labels
    QRectF Plot;    // where holes, numbers, marks and the path go
    QRectF Shown;   // the part of the work area in sight
    QPointF Low;    // the millimetres at the lower left of what is in sight
    QPointF High;   // and at the upper right
    double LabelStep = 0;
    double LabelsBelow = 0; // the line the X scale hangs from
    double LabelsLeft = 0;  // the line the Y scale stands against
};

MapFrame FrameOf(const QRectF &view, const MapGeometry &g, const QFontMetricsF &small) {
    MapFrame f;
    f.View = view;
    f.Drawing = DrawingRect(view.size()).translated(view.topLeft());
    f.Plot = PlotRect(f.Drawing, g);
    f.Shown = g.Area.intersected(f.Drawing);
    f.Low = g.ToMm(f.Shown.bottomLeft());
    f.High = g.ToMm(f.Shown.topRight());
    f.LabelStep = GridStep(g.Scale, small.horizontalAdvance(QStringLiteral("2000.5")) + 10);
    f.LabelsBelow = std::min(g.Area.bottom(), f.Drawing.bottom());
    f.LabelsLeft = std::max(g.Area.left(), f.Drawing.left());
    return f;
}

// The line below the scale numbers that holds the axis names.
double NameLine(const MapFrame &f, const QString &family) {
    return f.LabelsBelow + 6 + QFontMetricsF(PixelFont(family, 10)).height() +
           QFontMetricsF(PixelFont(family, 11, true)).ascent();
}

// The work area's fill, a fine grid and the round steps that carry the
// scale numbers, as fine as the zoom allows, and the area's edge.
void PaintAreaAndGrid(QPainter &p, const MapGeometry &g, const MapFrame &f) {
    p.fillRect(f.Shown, AreaFill);
    const double fineStep = GridStep(g.Scale, 9);
    const auto lines = [&](double step, const QColor &colour) {
        QPen pen(colour, 1);
        pen.setCosmetic(true);
        p.setPen(pen);
        for (double x = std::ceil(f.Low.x() / step) * step; x <= f.High.x(); x += step)
            p.drawLine(g.ToView(x, std::max(0.0, f.Low.y())),
                       g.ToView(x, std::min(WorkArea::Depth, f.High.y())));
        for (double y = std::ceil(f.Low.y() / step) * step; y <= f.High.y(); y += step)
            p.drawLine(g.ToView(std::max(0.0, f.Low.x()), y),
                       g.ToView(std::min(WorkArea::Width, f.High.x()), y));
    };
    p.save();
    p.setClipRect(f.Shown, Qt::IntersectClip);
    if (fineStep < f.LabelStep)
        lines(fineStep, TenGrid);
    lines(f.LabelStep, HundredGrid);
    p.restore();
    QPen edge(Qt::black, 1.5);
    edge.setCosmetic(true);
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    p.save();
    p.setClipRect(f.Drawing.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
    p.drawRect(g.Area);
    p.restore();
}

// Scale numbers along the lower and left edge of what is in sight, the
// origin and the names of the axes.
void PaintScaleAndAxes(QPainter &p, const MapGeometry &g, const MapFrame &f, const QString &family) {
    const QFont small = PixelFont(family, 10);
    const QFontMetricsF fm(small);
    p.setFont(small);
    p.setPen(Qt::black);
    const double step = f.LabelStep;
    for (double x = std::ceil(f.Low.x() / step) * step; x <= f.High.x() + 1e-9; x += step) {
        const double at = g.ToView(x, 0).x();
        const QString text = MmText(x);
        p.drawLine(QPointF(at, f.LabelsBelow), QPointF(at, f.LabelsBelow + 4));
        p.drawText(QPointF(at - fm.horizontalAdvance(text) / 2, f.LabelsBelow + 5 + fm.ascent()), text);
    }
    for (double y = std::ceil(f.Low.y() / step) * step; y <= f.High.y() + 1e-9; y += step) {
        const double at = g.ToView(0, y).y();
        const QString text = MmText(y);
        p.drawLine(QPointF(f.LabelsLeft, at), QPointF(f.LabelsLeft - 4, at));
        p.drawText(QPointF(f.LabelsLeft - 6 - fm.horizontalAdvance(text), at + fm.ascent() / 2 - 1), text);
    }

    const QFont names = PixelFont(family, 11, true);
    const QFontMetricsF nm(names);
    p.setFont(names);
    p.setBrush(Qt::black);
    p.drawEllipse(g.ToView(0, 0), 3, 3);
    const double nameLine = NameLine(f, family);
    // Along the work area's edges, or the view's where an edge is out of sight.
    p.drawText(QPointF(f.LabelsLeft - 40, nameLine), QStringLiteral("原点 (0, 0)"));
    const QString xName = QStringLiteral("Ｘ軸 (mm) →");
    p.drawText(QPointF(std::min(g.Area.right(), f.Drawing.right()) - nm.horizontalAdvance(xName), nameLine),
               xName);
    p.drawText(QPointF(f.LabelsLeft - 40, std::max(g.Area.top(), f.Drawing.top()) - 8),
               QStringLiteral("↑ Ｙ軸 (mm)"));
}

// The machine's path from the origin, under the holes.
void PaintPath(QPainter &p, const MapGeometry &g, const HoleCheckResult &holes) {
    QPen pen(PathInk, 1.2, Qt::DashLine);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPolygonF line{g.ToView(0, 0)};
    for (const CheckedHole &hole : holes.Holes) {
        if (hole.Placed)
            line << g.HoleCentre(hole);
    }
    p.drawPolyline(line);
}

// The holes, the marked ones last so that they lie on top, then their
// numbers, each with a leader line where it had to move away.
void PaintHolesAndNumbers(QPainter &p, const MapGeometry &g, const MapFrame &f, const HoleCheckResult &holes,
                          const QString &family) {
    for (const bool flaggedPass : {false, true}) {
        for (int k = 0; k < SlotMap::HoleCount; ++k) {
            const CheckedHole &hole = holes.Holes[std::size_t(k)];
            if (hole.Placed && holes.HasFindings(k) == flaggedPass)
                PaintHoleSymbol(p, g, hole, flaggedPass);
        }
    }
    const auto labels = HoleLabelRects(g, holes, family, NumberRect(f.Drawing, g));
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const std::optional<LabelPlace> &label = labels[std::size_t(k)];
        if (!label)
            continue;
        const bool flagged = holes.HasFindings(k);
        const QColor ink = flagged ? FlagInk : HoleInk;
        if (label->Leader) {
            const CheckedHole &hole = holes.Holes[std::size_t(k)];
            const QPointF centre = g.HoleCentre(hole);
            const QPointF end = LeaderEnd(label->Rect, centre);
            const QPointF towards = end - centre;
            const double length = std::hypot(towards.x(), towards.y());
            QPen pen(ink, 0.8);
            pen.setCosmetic(true);
            p.setPen(pen);
            if (length > 0)
                p.drawLine(centre + towards * (DrawnRadius(g, hole) / length), end);
        }
        p.setFont(PixelFont(family, LabelPixels, flagged));
        p.setPen(ink);
        p.drawText(label->Rect, Qt::AlignLeft | Qt::AlignVCenter, QString::number(k + 1));
    }
}

// The hole a distance is measured from, the chosen one and the line between them.
void PaintMarks(QPainter &p, const MapGeometry &g, const HoleCheckResult &holes, const MapMarks &marks) {
    const auto ring = [&](int k, Qt::PenStyle style) {
        const CheckedHole &hole = holes.Holes[std::size_t(k)];
        QPen pen(SelectInk, 2.2, style);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double r = DrawnRadius(g, hole) + 4;
        p.drawEllipse(g.HoleCentre(hole), r, r);
    };
    const auto placed = [&](const std::optional<int> &k) { return k && holes.Holes[std::size_t(*k)].Placed; };
    if (placed(marks.Anchor) && placed(marks.Selected) && *marks.Anchor != *marks.Selected) {
        QPen pen(SelectInk, 1.4, Qt::DashLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawLine(g.HoleCentre(holes.Holes[std::size_t(*marks.Anchor)]),
                   g.HoleCentre(holes.Holes[std::size_t(*marks.Selected)]));
        ring(*marks.Anchor, Qt::DotLine);
    }
    if (placed(marks.Selected))
        ring(*marks.Selected, Qt::SolidLine);
}

// The pointer's place in millimetres, on the axis names' line between them.
void PaintPointer(QPainter &p, const MapFrame &f, const QPointF &mm, const QString &family) {
    const QFont font = PixelFont(family, 11);
    const QFontMetricsF fm(font);
    const QString text = PointerText(mm);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPointF(f.Drawing.center().x() - fm.horizontalAdvance(text) / 2, NameLine(f, family)), text);
}

} // namespace

QString PointerText(const QPointF &mm) {
    return QStringLiteral("Ｘ %1 mm　Ｙ %2 mm")
        .arg(MmText(std::round(mm.x() * 10) / 10), MmText(std::round(mm.y() * 10) / 10));
}

void PaintHoleMap(QPainter &p, const QRectF &view, const MapGeometry &g, const HoleCheckResult &holes,
                  const QString &family, const MapMarks &marks) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(view);
    const MapFrame frame = FrameOf(view, g, QFontMetricsF(PixelFont(family, 10)));
    PaintAreaAndGrid(p, g, frame);
    PaintScaleAndAxes(p, g, frame, family);
    // Whatever is drawn at a hole stays off the scale numbers and the names.
    p.save();
    p.setClipRect(frame.Plot, Qt::IntersectClip);
    if (marks.Path)
        PaintPath(p, g, holes);
    PaintHolesAndNumbers(p, g, frame, holes, family);
    PaintMarks(p, g, holes, marks);
    p.restore();
    if (marks.Pointer)
        PaintPointer(p, frame, *marks.Pointer, family);
    PaintLegend(p, view, marks.Path, family);
    p.restore();
}

QString MapNoteText(const MapNote &note) {
    return note.Drawn
               ? QStringLiteral("穴%1 %2: %3").arg(note.Hole + 1).arg(HoleFieldName(note.Field), note.Reason)
               : QStringLiteral("穴%1 は図にありません: %2").arg(note.Hole + 1).arg(note.Reason);
}

QStringList MapNotes(const HoleCheckResult &holes) {
    QStringList notes;
    for (const MapNote &note : MapNoteItems(holes))
        notes << MapNoteText(note);
    return notes;
}

namespace {

// The editing screen shows the diameter, length, angle and chamfer of a row
// only for the hole types that use them: the sheet leaves the others blank
// as it does.
bool ShownOnTheEditingScreen(HoleField field, HoleKind kind) {
    switch (field) {
    case HoleField::Diameter:
    case HoleField::Length:
    case HoleField::Angle:
    case HoleField::Chamfer:
        return ColumnOf(field).UsedBy(kind);
    default:
        return true;
    }
}

} // namespace

QString SheetCellText(const SetupSheet &sheet, int hole, HoleField field) {
    return ShownOnTheEditingScreen(field, sheet.Holes.Holes[std::size_t(hole)].Kind)
               ? sheet.Rows[std::size_t(hole)][field]
               : QString();
}

SetupSheet SetupSheetOf(const OperationData &data, const QString &path) {
    SetupSheet sheet;
    sheet.Title = data.SlotValues[SlotMap::TitleSlot];
    sheet.Path = path;
    // The record as the editing screen shows it when filled from it.
    const HoleSheet::Texts shown = HoleSheet::Fill(data.SlotValues, HoleSheet::Texts{}).Shown;
    sheet.Rows = HoleSheet::HoleRowsOf(shown);
    sheet.Holes = CheckHoleTable(sheet.Rows);
    return sheet;
}

namespace {

// The 20 holes as the record holds them, from y down; where the table ends.
double PaintSheetTable(QPainter &p, double y, const SetupSheet &sheet) {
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
                value = SheetCellText(sheet, r, HoleColumns[std::size_t(c - 1)].Field);
            const bool flagged = r >= 0 && c == 0 && sheet.Holes.HasFindings(r);
            p.setPen(flagged ? FlagInk : QColor(Qt::black));
            const Qt::Alignment align =
                (r < 0 || c <= 1 || c == 8) ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter);
            p.drawText(cell.adjusted(4, 0, -4, 0), align, value);
            x += widths[c];
        }
        y += RowHeight;
    }
    return y;
}

// The notes under the sheet's map, one a line from y down, the last of
// lines counting the rest.
void PaintSheetNotes(QPainter &p, double y, const std::vector<MapNote> &notes, int noteLines) {
    const QFontMetricsF tm(p.font());
    for (int i = 0; i < noteLines; ++i) {
        y += tm.lineSpacing();
        const bool last = i == noteLines - 1 && int(notes.size()) > noteLines;
        // A finding in the finding's red; a hole left off the map, and the
        // count of the rest, in black.
        const MapNote &note = notes[std::size_t(i)];
        p.setPen(!last && note.Drawn ? FlagInk : QColor(Qt::black));
        p.drawText(QPointF(0, y), last ? QStringLiteral("ほか %1 件").arg(int(notes.size()) - noteLines + 1)
                                       : MapNoteText(note));
    }
}

} // namespace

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

    y = PaintSheetTable(p, y, sheet);
    y += 6;

    // The machine's path, then the map fitted to the holes and, under it,
    // what it does not show and what it marks.
    p.setFont(text);
    y += tm.ascent();
    p.drawText(QPointF(0, y), QStringLiteral("経路の長さ（原点から穴番号順）: %1 mm")
                                  .arg(MmText(PathLength(MachinePath(sheet.Holes)))));
    y += tm.descent();
    const std::vector<MapNote> notes = MapNoteItems(sheet.Holes);
    const int noteLines = std::min<int>(int(notes.size()), 8);
    const double notesHeight = (noteLines + 1) * tm.lineSpacing();
    const double mapHeight = std::max(80.0, height - y - notesHeight);
    const QRectF mapView(0, y, LogicalWidth, mapHeight);
    PaintHoleMap(p, mapView, HolesView(mapView.size(), sheet.Holes).Moved(mapView.topLeft()), sheet.Holes,
                 family);
    y += mapHeight;
    p.setFont(text);
    PaintSheetNotes(p, y, notes, noteLines);
    p.restore();
}

QPageLayout SetupSheetPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                       QPageLayout::Millimeter);
}

bool PaintSetupSheetOn(QPagedPaintDevice &device, int resolution, const SetupSheet &sheet,
                       const QString &family) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRect page = device.pageLayout().paintRectPixels(resolution);
    PaintSetupSheet(painter, QRectF(0, 0, page.width(), page.height()), sheet, family);
    return painter.end();
}

std::optional<QString> WriteSetupSheetPdf(const SetupSheet &sheet, const QString &path,
                                          const QString &family) {
    // Painted in memory (a sheet is some 20 KB), then saved as a data file
    // is: off the window's thread, within the time limit, whole or not at all.
    QByteArray pdf;
    bool painted = false;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(SetupSheetPageLayout());
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("タッピングマシン設定ソフト"));
        writer.setTitle(QStringLiteral("段取り表"));
        painted = PaintSetupSheetOn(writer, writer.resolution(), sheet, family);
    }
    if (!painted)
        return QStringLiteral("PDFを描けませんでした");
    if (const std::optional<FileError> error = SaveWholeFile(path, pdf))
        return error->systemReason.isEmpty() ? error->message : error->message + u'\n' + error->systemReason;
    return std::nullopt;
}
