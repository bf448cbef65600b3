/*
 * A dialog that reads a DXF drawing off the window's thread, recognises hole candidates in it
 * under the operator's choices, and turns the candidates switched on into the record's values.
 * ShowDxfImport reads the drawing and builds the window; the window's constructor runs the first
 * Recognise, and after exec the caller gets Taken(). Recognise calls Dxf::RecogniseHoles with the
 * origin, order, layers and outline taken from the controls, and carries each candidate's "取る"
 * switch over by its Identity. ShowCandidates then fills DxfDrawingView and the table, and Judge
 * asks Dxf::TakeHoles whether taking would succeed and enables Take to match. Three values outlast
 * each window for the run: the last drawing folder, the window size, and the candidates taken from
 * the last drawing.
 */
#include "screens/import/DxfImportWindow.h"

#include "base/OffThread.h"
#include "data/HoleTable.h"
#include "data/NumberText.h"
#include "sheet/HoleMapDrawing.h"
#include "toolkit/Controls.h"
#include "toolkit/Program.h"

#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace {

// The folder of the last drawing chosen and the size the operator gave the
// window; kept for the run, as the program keeps no settings.
QString LastDrawingFolder;
// Invalid until the first window hides; FitToScreen then uses the first size instead.
QSize KeptWindowSize;

// The size the window was laid out for.
constexpr QSize DesignedSize(980, 820);
// Reading and recognising a drawing is bounded by the reader's own limits;
// this only ends a wait that nothing would end otherwise.
constexpr std::chrono::minutes DrawingWorkLimit(5);
// The progress text for both the reading and the recognising runs.
const QString Reading = QStringLiteral("図面を読み込んでいます…");
// The verdict shows at most this many lines of this many characters: a
// refusal that names a million shapes must not be laid out at all.
constexpr int VerdictLines = 6;
// For example, eight one-line entries show as six lines, the sixth ending in "…" to say that more
// follows.
constexpr int VerdictLineChars = 240;
// The table lists at most this many candidates and this many beyond the
// outline; a drawing of a million circles says the rest in one row.
constexpr std::size_t ListedCandidates = 400;
// With 1000 candidates, 400 rows are listed and one more row says the other 600.
constexpr std::size_t ListedOutside = 100;
// Beyond this many candidates the drawing shows each as a dot.
constexpr std::size_t SymbolsDrawn = 2000;
// The band above the drawing that holds the legend, in pixels.
constexpr double LegendRoom = 22;

// Thousandths of a millimetre as millimetre text: 12345 gives the text of 12.345.
QString Mm(qint64 thousandths) {
    return FormatNumber(double(thousandths) / 1000);
}

// A candidate's identity across recognitions and runs of the window: its
// place in the drawing to 0.001 mm and its kind.
using Identity = std::pair<std::pair<qint64, qint64>, HoleKind>;
// Two candidates with the same kind at the same rounded place share one identity, so their
// switches merge into one entry.
Identity IdentityOf(const Dxf::Hole &hole) {
    return {{ToThousandths(hole.centre.x), ToThousandths(hole.centre.y)}, hole.kind};
}

// The candidates taken before from the drawing shown last, for "取り込み済み".
struct TakenBefore {
    QString Drawing;
    std::set<Identity> Holes;
};
// A function-local static, created on first use and kept for the run.
TakenBefore &TakenFromLastDrawing() {
    static TakenBefore taken;
    return taken;
}

// A candidate as the hole map's painter takes a hole: its symbol at the
// view's point (0, 0) of a geometry placed there.
CheckedHole SymbolOf(const Dxf::Hole &hole) {
    // The symbol sits at view point (0, 0); PaintCandidates places it by handing PaintHoleSymbol a
    // geometry whose origin is the candidate's point in the view.
    CheckedHole symbol;
    symbol.Kind = hole.kind;
    symbol.X = 0;
    symbol.Y = 0;
    symbol.Placed = true;
    switch (symbol.Kind) {
    case HoleKind::Thread:
    case HoleKind::Plain:
        symbol.Size = hole.nominal;
        break;
    case HoleKind::Elongated:
        // Thousandths to millimetres: a diameter of 5500 gives 5.5.
        symbol.Size = double(hole.diameter) / 1000;
        symbol.Length = double(hole.length) / 1000;
        symbol.Angle = hole.angle;
        break;
    case HoleKind::Large:
        symbol.Size = double(hole.diameter) / 1000;
        break;
    case HoleKind::None:
        // Drawn as a plain circle around all of it, in the finding's red.
        symbol.Kind = HoleKind::Plain;
        // Twice the reach, at least 1 mm: a reach of 0.3 gives a 1 mm circle and a reach of 2
        // gives 4 mm.
        symbol.Size = std::max(2 * hole.reach, 1.0);
        break;
    }
    return symbol;
}

// At most VerdictLines lines of at most VerdictLineChars characters.
QString Bounded(const QStringList &lines) {
    // Splits each line at its newlines and counts the parts. When a seventh part arrives, the
    // sixth is cut to 239 characters and ends in "…", even if it was short, and the rest is
    // dropped. A single part longer than 240 characters is cut the same way.
    QStringList shown;
    for (const QString &line : lines) {
        for (const QString &part : line.split(u'\n')) {
            if (shown.size() == VerdictLines) {
                shown.last() = shown.last().left(VerdictLineChars - 1) + QStringLiteral("…");
                return shown.join(u'\n');
            }
            shown << (part.size() > VerdictLineChars ? part.left(VerdictLineChars - 1) + QStringLiteral("…")
                                                     : part);
        }
    }
    return shown.join(u'\n');
}

QScreen *ScreenFor(const QWidget *parent) {
    // Falls back to the primary screen; the result can still be null when there is no screen, and
    // both callers check for that.
    QScreen *screen = parent ? parent->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// ---- the drawing's shapes, faint, in the drawing's millimetres ----

void DrawShape(QPainter &p, const Dxf::Line &line) {
    // Each DrawShape works in the drawing's millimetres; PaintShapes sets the view transform on
    // the painter before calling them.
    p.drawLine(QPointF(line.a.x, line.a.y), QPointF(line.b.x, line.b.y));
}

void DrawShape(QPainter &p, const Dxf::Circle &circle) {
    p.drawEllipse(QPointF(circle.centre.x, circle.centre.y), circle.radius, circle.radius);
}

void DrawShape(QPainter &p, const Dxf::Arc &arc) {
    const QRectF box(arc.centre.x - arc.radius, arc.centre.y - arc.radius, 2 * arc.radius, 2 * arc.radius);
    // A sweep that comes out as zero or less turns positive: start 350 and end 10 give fmod(-340,
    // 360) = -340, then 20 degrees. Equal ends give a full 360.
    double sweep = std::fmod(arc.end - arc.start, 360.0);
    if (sweep <= 0)
        sweep += 360;
    QPainterPath path;
    // Qt's angles run anticlockwise in a y-down system; the drawing's y runs up.
    path.arcMoveTo(box, -arc.start);
    path.arcTo(box, -arc.start, -sweep);
    p.drawPath(path);
}

// A bulged segment as short chords: the bulge is the tangent of a quarter
// of its arc's angle, positive anticlockwise.
void AddSegment(QPolygonF &polygon, const Dxf::Point &a, const Dxf::Point &b, double bulge) {
    // The start point is already in the polygon, so a straight segment adds only its end.
    if (std::abs(bulge) < 1e-9) {
        polygon << QPointF(b.x, b.y);
        return;
    }
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    // A zero-length segment adds nothing, which avoids dividing by the chord.
    if (chord <= 0)
        return;
    // A bulge of 1 gives an angle of pi, a half circle, and an offset of 0, so the centre is the
    // chord's midpoint. Otherwise the centre moves from the midpoint along the chord's left normal
    // (-dy, dx) by the offset.
    const double angle = 4 * std::atan(bulge);
    const double offset = chord / 2 * (1 - bulge * bulge) / (2 * bulge);
    const QPointF centre((a.x + b.x) / 2 - dy / chord * offset, (a.y + b.y) / 2 + dx / chord * offset);
    const double radius = std::hypot(a.x - centre.x(), a.y - centre.y());
    const double start = std::atan2(a.y - centre.y(), a.x - centre.x());
    // One chord per 7.5 degrees, kept between 2 and 48: a half circle gives 24 chords.
    const int steps = std::clamp(int(std::abs(angle) / (std::numbers::pi / 24)), 2, 48);
    for (int k = 1; k <= steps; ++k) {
        const double t = start + angle * k / steps;
        polygon << centre + QPointF(radius * std::cos(t), radius * std::sin(t));
    }
}

void DrawShape(QPainter &p, const Dxf::Polyline &poly) {
    if (poly.points.empty())
        return;
    QPolygonF polygon;
    polygon << QPointF(poly.points[0].x, poly.points[0].y);
    const std::size_t n = poly.points.size();
    // A closed polyline gets one segment more, back to its first point. An open polyline of one
    // point has no segments and draws as that point alone.
    const std::size_t segments = poly.closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i)
        AddSegment(polygon, poly.points[i], poly.points[(i + 1) % n],
                   i < poly.bulges.size() ? poly.bulges[i] : 0);
    p.drawPolyline(polygon);
}

void DrawShape(QPainter &p, const Dxf::Ellipse &ellipse) {
    const QPointF c(ellipse.centre.x, ellipse.centre.y);
    const QPointF major(ellipse.major.x, ellipse.major.y);
    // The minor axis is the major axis turned a quarter anticlockwise and scaled by the ratio.
    const QPointF minor(-ellipse.major.y * ellipse.ratio, ellipse.major.x * ellipse.ratio);
    double sweep = ellipse.end - ellipse.start;
    // Equal start and end parameters draw the whole ellipse.
    if (sweep <= 0)
        sweep += 2 * std::numbers::pi;
    QPolygonF polygon;
    // Seventy-two steps give 73 points, both ends included.
    constexpr int Steps = 72;
    for (int k = 0; k <= Steps; ++k) {
        const double t = ellipse.start + sweep * k / Steps;
        polygon << c + major * std::cos(t) + minor * std::sin(t);
    }
    p.drawPolyline(polygon);
}

// Joins the spline's points with straight lines; a closed spline gets its first point again at the
// end.
void DrawShape(QPainter &p, const Dxf::Spline &spline) {
    QPolygonF polygon;
    for (const Dxf::Point &point : spline.points)
        polygon << QPointF(point.x, point.y);
    if (spline.closed && !polygon.isEmpty())
        polygon << polygon.first();
    p.drawPolyline(polygon);
}

} // namespace

DxfDrawingView::DxfDrawingView(QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("図面"));
    // Reached with Tab: the arrow keys walk the closed contours, Return makes one the outline.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(360, 240);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, Qt::white);
    setPalette(look);
}

void DxfDrawingView::Show(std::shared_ptr<const Dxf::Drawing> drawing, const Dxf::Recognition *recognition,
                          const std::vector<bool> &layersUsed) {
    // The recognition pointer is held, not copied, so it must outlive the view's use of it; the
    // import window passes its own member. A marked contour whose index no longer exists is
    // dropped before the transform, the description and the repaint, all of which read the
    // recognition.
    m_drawing = std::move(drawing);
    m_recognition = recognition;
    m_layersUsed = layersUsed;
    if (m_marked && std::size_t(*m_marked) >= m_recognition->contours.size())
        m_marked.reset();
    m_toView = ViewTransform();
    Describe();
    update();
}

// What a screen reader hears on the drawing: the outline and origin used,
// and the contour the arrow keys stand on.
void DxfDrawingView::Describe() {
    // Begins with the recognition's outline line; the numbers are rounded to 0.001 mm and shown
    // 1-based, for example "2/5".
    QString text = Dxf::OutlineLine(*m_recognition);
    if (m_marked) {
        const Dxf::Contour &c = m_recognition->contours[std::size_t(*m_marked)];
        text += QStringLiteral("。選んでいる輪郭 %1/%2: %3 %4 × %5 mm")
                    .arg(*m_marked + 1)
                    .arg(m_recognition->contours.size())
                    .arg(c.seen, FormatNumber(FromThousandths(ToThousandths(c.Width()))),
                         FormatNumber(FromThousandths(ToThousandths(c.Height()))));
    }
    if (!m_recognition->contours.empty())
        text += QStringLiteral("。矢印キーで輪郭を選び、Enter でそれを外形にします");
    setAccessibleDescription(text);
}

// Returns nothing before the first Show. Each contour's bounding box is tested before its polygon,
// so most contours are passed over cheaply.
std::optional<int> DxfDrawingView::ContourAt(const QPointF &view) const {
    if (!m_recognition)
        return std::nullopt;
    const QPointF at = ToDrawing(view);
    std::optional<int> found;
    for (std::size_t i = 0; i < m_recognition->contours.size(); ++i) {
        const Dxf::Contour &c = m_recognition->contours[i];
        if (at.x() < c.low.x || at.x() > c.high.x || at.y() < c.low.y || at.y() > c.high.y)
            continue;
        QPolygonF polygon;
        for (const Dxf::Point &p : c.polygon)
            polygon << QPointF(p.x, p.y);
        // Largest first: a later one that holds the point is a smaller one.
        if (polygon.containsPoint(at, Qt::OddEvenFill))
            found = int(i);
    }
    return found;
}

// A click that lands inside no contour changes nothing; other buttons go to the base class.
void DxfDrawingView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (const std::optional<int> contour = ContourAt(event->position())) {
        m_marked = contour;
        if (OutlineChosen)
            OutlineChosen(*contour);
    }
}

void DxfDrawingView::keyPressEvent(QKeyEvent *event) {
    const int count = m_recognition ? int(m_recognition->contours.size()) : 0;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Up: {
        if (count == 0)
            break;
        // A step of count - 1 is one back, taken modulo count: with four contours, Left from
        // contour 0 gives (0 + 3) % 4 = 3. With nothing marked, the walk starts from the outline
        // in use; if there is none, either key marks contour 0.
        const int step = event->key() == Qt::Key_Right || event->key() == Qt::Key_Down ? 1 : count - 1;
        const int from =
            m_marked ? *m_marked : (m_recognition->outlineIndex >= 0 ? m_recognition->outlineIndex : -1);
        m_marked = from < 0 ? 0 : (from + step) % count;
        Describe();
        update();
        // Tells screen readers that the description changed, so the newly marked contour is read
        // out.
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Without a marked contour the key is passed on unhandled, like any other key.
        if (m_marked) {
            if (OutlineChosen)
                OutlineChosen(*m_marked);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void DxfDrawingView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The transform is only rebuilt once a recognition exists, because ViewTransform reads it.
    if (m_recognition)
        m_toView = ViewTransform();
}

// The view frames the plate's outline, or the candidates and the origin
// when there is none, below the legend's band.
QTransform DxfDrawingView::ViewTransform() const {
    // Each point adds a 2 mm square, so a lone point still gives a frame with size.
    QRectF frame;
    auto include = [&frame](double x, double y) { frame |= QRectF(x - 1, y - 1, 2, 2); };
    for (const Dxf::Point &p : m_recognition->outline)
        include(p.x, p.y);
    // No outline points leave the frame null, so it falls back to the candidates and the origin.
    if (frame.isNull()) {
        for (const Dxf::Hole &hole : m_recognition->holes)
            include(hole.centre.x, hole.centre.y);
        for (const Dxf::Hole &hole : m_recognition->outside)
            include(hole.centre.x, hole.centre.y);
        include(m_recognition->origin.x, m_recognition->origin.y);
    }
    // Six percent of the longer side plus 5 mm: a 200 by 100 frame gets 17 mm on each side.
    const double margin = std::max(frame.width(), frame.height()) * 0.06 + 5;
    frame.adjust(-margin, -margin, margin, margin);
    const QRectF room(0, LegendRoom, width(), std::max(1.0, height() - LegendRoom));
    // The smaller ratio fits the whole frame; the negative y scale makes the drawing's y run up
    // the screen.
    const double scale = std::min(room.width() / frame.width(), room.height() / frame.height());
    QTransform toView;
    toView.translate(room.center().x(), room.center().y());
    toView.scale(scale, -scale);
    toView.translate(-frame.center().x(), -frame.center().y());
    return toView;
}

bool DxfDrawingView::Shown(const Dxf::Source &source) const {
    // A layer index outside the list, a negative one included after conversion to size_t, counts
    // as hidden.
    return std::size_t(source.layer) < m_layersUsed.size() && m_layersUsed[std::size_t(source.layer)];
}

void DxfDrawingView::paintEvent(QPaintEvent *) {
    if (!m_drawing || !m_recognition)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintShapes(painter);
    PaintOutline(painter);
    if (m_marked)
        PaintContour(painter, *m_marked, QColor(0xF0, 0x8C, 0x00), hasFocus() ? Qt::SolidLine : Qt::DashLine);
    PaintCandidates(painter);
    PaintOrigin(painter);
    PaintLegend(painter);
}

void DxfDrawingView::PaintShapes(QPainter &painter) const {
    painter.save();
    painter.setTransform(m_toView);
    QPen faint(QColor(190, 190, 190));
    faint.setCosmetic(true);
    painter.setPen(faint);
    painter.setBrush(Qt::NoBrush);
    // The part of the drawing on screen, in millimetres. pixel is the size of one view pixel
    // there: at 4 pixels per millimetre it is 0.25 mm.
    const QRectF visible = m_toView.inverted().mapRect(QRectF(rect()));
    // A shape smaller than a pixel is left out: a drawing of a million
    // small circles paints in a moment.
    const double pixel = 1 / std::max(m_toView.m11(), 1e-12);
    auto drawAll = [&](const auto &shapes, auto box) {
        for (const auto &shape : shapes) {
            const QRectF around = box(shape);
            if (Shown(shape.source) && visible.intersects(around) &&
                (around.width() > pixel || around.height() > pixel))
                DrawShape(painter, shape);
        }
    };
    const auto around = [](const Dxf::Point &c, double r) { return QRectF(c.x - r, c.y - r, 2 * r, 2 * r); };
    const auto anywhere = [&visible](const auto &) { return visible; };
    const auto spanned = [](const std::vector<Dxf::Point> &points) {
        QRectF box;
        for (const Dxf::Point &p : points)
            box |= QRectF(p.x, p.y, 1e-9, 1e-9);
        return box;
    };
    drawAll(m_drawing->lines, [](const Dxf::Line &l) {
        // Lines get 1 mm of padding, so a level or upright line has a box that can meet the
        // visible area and pass the size test.
        return QRectF(QPointF(l.a.x, l.a.y), QPointF(l.b.x, l.b.y)).normalized().adjusted(-1, -1, 1, 1);
    });
    drawAll(m_drawing->circles, [&](const Dxf::Circle &c) { return around(c.centre, c.radius); });
    drawAll(m_drawing->arcs, [&](const Dxf::Arc &a) { return around(a.centre, a.radius); });
    drawAll(m_drawing->polylines, [&](const Dxf::Polyline &p) { return spanned(p.points); });
    // Ellipses take the whole visible area as their box, so they are drawn whenever their layer is
    // shown.
    drawAll(m_drawing->ellipses, anywhere);
    drawAll(m_drawing->splines, [&](const Dxf::Spline &p) { return spanned(p.points); });
    painter.restore();
}

// The outline used, drawn firmly; the other contours an operator may click stay faint.
void DxfDrawingView::PaintOutline(QPainter &painter) const {
    // Only drawn when the recognition found or was given an outline.
    if (m_recognition->outlineIndex >= 0)
        PaintContour(painter, m_recognition->outlineIndex, QColor(40, 40, 40), Qt::SolidLine);
}

void DxfDrawingView::PaintContour(QPainter &painter, int contour, const QColor &ink,
                                  Qt::PenStyle style) const {
    painter.save();
    painter.setTransform(m_toView);
    // A cosmetic pen stays 2 pixels wide at any scale.
    QPen pen(ink, 2, style);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPolygonF polygon;
    for (const Dxf::Point &p : m_recognition->contours[std::size_t(contour)].polygon)
        polygon << QPointF(p.x, p.y);
    painter.drawPolygon(polygon);
    painter.restore();
}

// The candidates as the hole map draws holes, in the view's own units so
// that the numbers read upright: unknown ones in the map's red, those
// beyond the outline faded.
void DxfDrawingView::PaintCandidates(QPainter &painter) const {
    // Pixels per millimetre. Symbols are drawn in view units at the candidate's mapped point, so
    // their text reads upright while their size follows the drawing.
    const double scale = m_toView.m11();
    auto paint = [&](const Dxf::Hole &hole, const QString &number) {
        const QPointF c = m_toView.map(QPointF(hole.centre.x, hole.centre.y));
        const CheckedHole symbol = SymbolOf(hole);
        PaintHoleSymbol(painter, MapGeometry{QRectF(c, QSizeF(0, 0)), scale}, symbol, !hole.Known());
        if (number.isEmpty())
            return;
        // The number sits just outside the symbol, at least 3.5 pixels from the centre: a 6 mm
        // hole at 2 pixels per millimetre puts it 6 pixels out.
        const double r = std::max(3.5, symbol.Size / 2 * scale);
        painter.setPen(!hole.Known() ? QColor(0xA0, 0x10, 0x10) : QColor(0x1A, 0x3C, 0x8C));
        painter.drawText(c + QPointF(r + 2, -r - 2), number);
    };
    painter.save();
    // Counts the listed and the outside candidates together, so 1500 of each already draws dots.
    if (m_recognition->holes.size() + m_recognition->outside.size() > SymbolsDrawn) {
        // Too many to tell apart at any size the view has: a dot each.
        QPolygonF dots;
        for (const auto *holes : {&m_recognition->holes, &m_recognition->outside}) {
            for (const Dxf::Hole &hole : *holes)
                dots << m_toView.map(QPointF(hole.centre.x, hole.centre.y));
        }
        painter.setPen(QPen(QColor(0xD0, 0x10, 0x10), 2));
        painter.drawPoints(dots);
        painter.restore();
        return;
    }
    // Outside candidates are faded and unnumbered. The others carry 1-based numbers that match the
    // table's number column.
    painter.setOpacity(0.35);
    for (const Dxf::Hole &hole : m_recognition->outside)
        paint(hole, QString());
    painter.setOpacity(1);
    for (std::size_t i = 0; i < m_recognition->holes.size(); ++i)
        paint(m_recognition->holes[i], QString::number(i + 1));
    painter.restore();
}

void DxfDrawingView::PaintOrigin(QPainter &painter) const {
    const QPointF origin = m_toView.map(QPointF(m_recognition->origin.x, m_recognition->origin.y));
    painter.save();
    painter.setPen(QPen(QColor(0, 140, 60), 2));
    // The axes point right and up in the view, where y grows downward, hence the -24.
    painter.drawLine(origin, origin + QPointF(24, 0));
    painter.drawLine(origin, origin + QPointF(0, -24));
    painter.drawText(origin + QPointF(4, 14), QStringLiteral("原点"));
    painter.restore();
}

// The symbols with their names along the top, as the hole map has them.
void DxfDrawingView::PaintLegend(QPainter &painter) const {
    // Each item's sample symbol is drawn as the hole map would draw it, flagged as the unknown
    // ones or faded as the outside ones. The next item starts after the symbol, its name and the
    // gap.
    struct Item {
        HoleKind Kind;
        bool Flagged;
        bool Faded;
        const char16_t *Name;
    };
    static constexpr Item Items[] = {
        {HoleKind::Thread, false, false, u"ねじ穴"},  {HoleKind::Plain, false, false, u"キリ穴"},
        {HoleKind::Elongated, false, false, u"長穴"}, {HoleKind::Large, false, false, u"大穴"},
        {HoleKind::Plain, true, false, u"不明"},      {HoleKind::Plain, false, true, u"外形の外"},
    };
    constexpr double Symbol = 14;
    constexpr double Gap = 12;
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetricsF fm(font);
    double x = 8;
    const double middle = LegendRoom / 2 + 1;
    for (const Item &item : Items) {
        const CheckedHole sample = LegendSample(item.Kind);
        painter.setOpacity(item.Faded ? 0.35 : 1);
        PaintHoleSymbol(painter, MapGeometry{QRectF(x + Symbol / 2, middle, 0, 0), 1}, sample, item.Flagged);
        painter.setOpacity(1);
        painter.setPen(Qt::black);
        const QString name = QString::fromUtf16(item.Name);
        painter.drawText(QPointF(x + Symbol + 3, middle + fm.ascent() / 2 - 1), name);
        x += Symbol + 3 + fm.horizontalAdvance(name) + Gap;
    }
    painter.restore();
}

// The path is made absolute so that one file reached by different relative paths counts as the
// same drawing. Opening a different drawing forgets what was taken from the earlier one.
DxfImportWindow::DxfImportWindow(QWidget *parent, const QString &drawingPath, Dxf::Drawing drawing,
                                 const Dxf::Values &current, const QString &height)
    : QDialog(parent), m_drawing(std::make_shared<const Dxf::Drawing>(std::move(drawing))),
      m_current(current), m_drawingPath(QFileInfo(drawingPath).absoluteFilePath()) {
    // Only the drawing shown last is remembered.
    if (TakenFromLastDrawing().Drawing != m_drawingPath)
        TakenFromLastDrawing() = {m_drawingPath, {}};
    setWindowTitle(QStringLiteral("DXF読込"));
    setAccessibleName(QStringLiteral("DXF読込"));

    auto *file = new QLabel(QStringLiteral("図面: %1").arg(QFileInfo(drawingPath).fileName()), this);
    file->setToolTip(drawingPath);

    Material = new tk::ChoiceBox(this, QStringLiteral("材質"), {QStringLiteral("SUS"), QStringLiteral("SS")});
    // The default material comes from the current values: SS picks index 1, anything else SUS.
    Material->setCurrentIndex(Dxf::DefaultMaterial(current) == Dxf::Material::Ss ? 1 : 0);
    Height = new tk::TextBox(this, HoleFieldName(HoleField::Height));
    Height->setText(height);
    // The unit sits inside the box's right end, where a short value leaves room.
    HeightUnit = new QLabel(QStringLiteral("mm"), Height);
    HeightUnit->setAttribute(Qt::WA_TransparentForMouseEvents);
    HeightUnit->setForegroundRole(QPalette::PlaceholderText);
    auto *unitPlace = new QHBoxLayout(Height);
    unitPlace->setContentsMargins(0, 0, 6, 0);
    unitPlace->addStretch(1);
    unitPlace->addWidget(HeightUnit);
    Height->setTextMargins(0, 0, HeightUnit->sizeHint().width() + 6, 0);
    Height->setAccessibleDescription(QStringLiteral("mm"));
    Chamfer =
        new tk::ChoiceBox(this, QStringLiteral("面取り"), {QStringLiteral("OFF"), QStringLiteral("ON")});
    Origin = new tk::ChoiceBox(this, QStringLiteral("原点"),
                               {QStringLiteral("外形の左下"), QStringLiteral("図面の原点")});
    Order =
        new tk::ChoiceBox(this, QStringLiteral("並び順"), {QStringLiteral("X→Y"), QStringLiteral("図面順")});
    auto *choices = new QFormLayout;
    choices->addRow(QStringLiteral("材質(&M)"), Material);
    choices->addRow(QStringLiteral("材料高さ(&H)"), Height);
    choices->addRow(QStringLiteral("面取り(&C)"), Chamfer);
    choices->addRow(QStringLiteral("原点(&O)"), Origin);
    choices->addRow(QStringLiteral("並び順(&R)"), Order);

    Layers = new QListWidget(this);
    Layers->setAccessibleName(QStringLiteral("画層"));
    // Shapes per layer, for each layer row's spoken description; a shape whose layer is out of
    // range is not counted.
    std::vector<int> shapesOn(m_drawing->layers.size());
    auto count = [&shapesOn](const auto &shapes) {
        for (const auto &shape : shapes) {
            if (std::size_t(shape.source.layer) < shapesOn.size())
                ++shapesOn[std::size_t(shape.source.layer)];
        }
    };
    count(m_drawing->lines);
    count(m_drawing->circles);
    count(m_drawing->arcs);
    count(m_drawing->polylines);
    count(m_drawing->ellipses);
    count(m_drawing->splines);
    for (std::size_t i = 0; i < m_drawing->layers.size(); ++i) {
        const Dxf::Layer &layer = m_drawing->layers[i];
        QString text = layer.name;
        if (layer.off)
            text += QStringLiteral("（非表示）");
        if (layer.frozen)
            text += QStringLiteral("（凍結）");
        auto *item = new QListWidgetItem(text, Layers);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // A layer starts checked when the drawing shows it; hidden or frozen layers also get a
        // suffix saying so.
        item->setCheckState(layer.Shown() ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::AccessibleDescriptionRole, QStringLiteral("図形 %1 個").arg(shapesOn[i]));
    }
    auto *layerLabel = new QLabel(QStringLiteral("画層(&L)"), this);
    layerLabel->setBuddy(Layers);

    auto *left = new QVBoxLayout;
    left->addWidget(file);
    left->addLayout(choices);
    left->addWidget(layerLabel);
    left->addWidget(Layers, 1);

    View = new DxfDrawingView(this);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(View, 1);

    Holes = new QTableWidget(0, ColumnCount, this);
    Holes->setAccessibleName(QStringLiteral("穴の候補"));
    // These headers must stay in the order of the cells list built in ShowCandidates, which also
    // reads them back for the spoken descriptions.
    Holes->setHorizontalHeaderLabels({QStringLiteral("取る"), QStringLiteral("番号"), QStringLiteral("種類"),
                                      HoleFieldName(HoleField::X), HoleFieldName(HoleField::Y),
                                      HoleFieldName(HoleField::Length), HoleFieldName(HoleField::Diameter),
                                      HoleFieldName(HoleField::Angle), QStringLiteral("図面では")});
    Holes->verticalHeader()->hide();
    Holes->verticalHeader()->setDefaultSectionSize(Holes->fontMetrics().height() + 6);
    Holes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Holes->setSelectionBehavior(QAbstractItemView::SelectRows);
    Holes->setSelectionMode(QAbstractItemView::SingleSelection);
    Holes->horizontalHeader()->setStretchLastSection(true);
    // Tab leaves the table instead of moving between cells; Space is handled in eventFilter.
    Holes->setTabKeyNavigation(false);
    Holes->setToolTip(QStringLiteral("Space で「取る」を切り替えます"));
    Holes->installEventFilter(this);
    Ignored = new QLabel(this);
    Ignored->setWordWrap(true);
    Verdict = new QLabel(this);
    Verdict->setWordWrap(true);
    Verdict->setTextFormat(Qt::PlainText);

    auto *rules = new QLabel(Dxf::RecognitionRules());
    rules->setWordWrap(true);
    rules->setTextFormat(Qt::PlainText);
    auto *rulesBox = new QGroupBox(QStringLiteral("穴の読み取り方"), this);
    auto *rulesLayout = new QVBoxLayout(rulesBox);
    // The rules scroll within a few lines, so that on a laptop screen the
    // candidates keep their room; the keyboard reaches and scrolls them.
    Rules = new QScrollArea(rulesBox);
    Rules->setWidget(rules);
    Rules->setWidgetResizable(true);
    Rules->setFrameShape(QFrame::NoFrame);
    Rules->setFocusPolicy(Qt::StrongFocus);
    Rules->setAccessibleName(QStringLiteral("穴の読み取り方"));
    Rules->setAccessibleDescription(Dxf::RecognitionRules());
    // At most six lines tall, plus 4 pixels.
    Rules->setMaximumHeight(rules->fontMetrics().lineSpacing() * 6 + 4);
    rulesLayout->addWidget(Rules);
    rulesBox->setToolTip(Dxf::RecognitionRules());

    Take = new QPushButton(QStringLiteral("取り込む"), this);
    Cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    Take->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Verdict, 1);
    buttons->addWidget(Take);
    buttons->addWidget(Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 3);
    layout->addWidget(Holes, 2);
    layout->addWidget(Ignored);
    layout->addWidget(rulesBox);
    layout->addLayout(buttons);
    // Runs once the layout exists, so minimumSizeHint reflects the real contents.
    FitToScreen();

    // Origin, order and layers change the recognition, so they run it again. Material, chamfer and
    // height only affect taking, so they only judge again.
    connect(Origin, &QComboBox::currentIndexChanged, this, &DxfImportWindow::Recognise);
    connect(Order, &QComboBox::currentIndexChanged, this, &DxfImportWindow::Recognise);
    connect(Layers, &QListWidget::itemChanged, this, &DxfImportWindow::Recognise);
    connect(Material, &QComboBox::currentIndexChanged, this, &DxfImportWindow::Judge);
    connect(Chamfer, &QComboBox::currentIndexChanged, this, &DxfImportWindow::Judge);
    connect(Height, &QLineEdit::textChanged, this, &DxfImportWindow::Judge);
    connect(Holes, &QTableWidget::itemChanged, this, &DxfImportWindow::SwitchChanged);
    View->OutlineChosen = [this](int contour) { ChooseOutline(contour); };
    connect(Take, &QPushButton::clicked, this, &DxfImportWindow::TakeClicked);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // If this first run is cancelled or times out, no recognition exists and ShowDxfImport returns
    // without showing the window.
    Recognise();
}

// The designed size, cut to the room and raised to the minimum: a room of 1280 by 680 gives 980 by
// 680.
QSize DxfImportWindow::FirstSize(const QSize &room, const QSize &minimum) {
    return DesignedSize.boundedTo(room).expandedTo(minimum);
}

// The first size within the screen's room, frame included; later the size
// the operator gave it, within the room of the screen it opens on now.
void DxfImportWindow::FitToScreen() {
    const QScreen *screen = ScreenFor(parentWidget());
    if (!screen)
        return;
    // The window manager tells a frame only once the window is shown: the
    // parent's frame stands in for it, or a title bar's worth.
    QMargins frame(8, 36, 8, 8);
    if (const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        owner && owner->isVisible()) {
        const QRect outer = owner->frameGeometry();
        const QRect inner = owner->geometry();
        if (outer != inner)
            frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    // The usable screen area less the frame. A kept size is cut to it, so a size kept on a large
    // screen fits a smaller one.
    const QSize room = screen->availableGeometry().size().shrunkBy(frame);
    const QSize wanted = KeptWindowSize.isValid()
                             ? KeptWindowSize.boundedTo(room).expandedTo(minimumSizeHint())
                             : FirstSize(room, minimumSizeHint());
    resize(wanted);
}

void DxfImportWindow::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Placed by Qt over its parent within the screen; a frame larger than
    // guessed is pulled back inside the screen's room.
    const QScreen *screen = ScreenFor(this);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect outer = frameGeometry();
    if (area.contains(outer))
        return;
    // The frame's real size, now known. The window shrinks to fit within the area less the frame,
    // then is moved so its frame lies inside the area, keeping its left and top edges in when it
    // is still too big.
    const QSize frame = outer.size() - size();
    resize(size().boundedTo(area.size() - frame).expandedTo(minimumSizeHint()));
    const QRect now = frameGeometry();
    move(std::clamp(now.left(), area.left(), std::max(area.left(), area.right() + 1 - now.width())),
         std::clamp(now.top(), area.top(), std::max(area.top(), area.bottom() + 1 - now.height())));
}

void DxfImportWindow::hideEvent(QHideEvent *event) {
    // Kept for the next window opened in this run.
    KeptWindowSize = size();
    QDialog::hideEvent(event);
}

Dxf::RecognitionChoices DxfImportWindow::ChosenRecognition() const {
    Dxf::RecognitionChoices choices;
    // Index 1 of each box is the second entry listed in the constructor.
    choices.origin = Origin->currentIndex() == 1 ? Dxf::Origin::Drawing : Dxf::Origin::Outline;
    choices.order = Order->currentIndex() == 1 ? Dxf::Order::AsDrawn : Dxf::Order::ByPosition;
    for (int i = 0; i < Layers->count(); ++i)
        choices.layersUsed.push_back(Layers->item(i)->checkState() == Qt::Checked);
    // The contours depend on the layers only: a contour chosen stays chosen while they stay.
    choices.outline = choices.layersUsed == m_recognitionChoices.layersUsed ? m_outline : -1;
    return choices;
}

// Puts the controls back to the choices of the recognition shown.
void DxfImportWindow::ShowChoices(const Dxf::RecognitionChoices &choices) {
    // Blocking signals keeps these changes from starting another Recognise.
    const QSignalBlocker origin(Origin), order(Order), layers(Layers);
    Origin->setCurrentIndex(choices.origin == Dxf::Origin::Drawing ? 1 : 0);
    m_outline = choices.outline;
    Order->setCurrentIndex(choices.order == Dxf::Order::AsDrawn ? 1 : 0);
    for (int i = 0; i < Layers->count() && std::size_t(i) < choices.layersUsed.size(); ++i)
        Layers->item(i)->setCheckState(choices.layersUsed[std::size_t(i)] ? Qt::Checked : Qt::Unchecked);
}

// Recognises off the window's thread: a drawing that takes long shows the
// progress box, and "中止" keeps what was shown with the choices that made it.
void DxfImportWindow::Recognise() {
    const Dxf::RecognitionChoices choices = ChosenRecognition();
    // The lambda copies the shared drawing pointer and the choices, so the worker owns what it
    // reads. The result is empty when the run is cancelled or times out.
    std::optional<Dxf::Recognition> made = OffThread::Run<Dxf::Recognition>(
        Reading, DrawingWorkLimit,
        [drawing = m_drawing, choices](OffThread::Task &) { return Dxf::RecogniseHoles(*drawing, choices); });
    if (!made) {
        // Without an earlier recognition there is nothing to put back.
        if (m_hasRecognition)
            ShowChoices(m_recognitionChoices);
        return;
    }
    // The operator's switches follow their candidates; new ones start as
    // recognised, and those taken before from this drawing start off.
    std::map<Identity, bool> switched;
    // The old switches are saved by identity before the old recognition is replaced.
    for (std::size_t i = 0; i < m_take.size() && i < m_recognition.holes.size(); ++i)
        switched[IdentityOf(m_recognition.holes[i])] = m_take[i];
    m_recognition = std::move(*made);
    m_recognitionChoices = choices;
    // m_recognition is assigned in place, so the pointer the view holds stays valid.
    m_outline = choices.outline;
    m_hasRecognition = true;
    m_take = Dxf::DefaultTake(m_recognition);
    // A switch saved for the same identity wins; failing that, a candidate taken before from this
    // drawing starts off; otherwise DefaultTake's value stands.
    for (std::size_t i = 0; i < m_take.size(); ++i) {
        const Identity id = IdentityOf(m_recognition.holes[i]);
        if (const auto found = switched.find(id); found != switched.end())
            m_take[i] = found->second;
        else if (TakenFromLastDrawing().Holes.count(id))
            m_take[i] = false;
    }
    ShowCandidates();
}

void DxfImportWindow::ShowCandidates() {
    View->Show(m_drawing, &m_recognition, m_recognitionChoices.layersUsed);

    // Filling the table must not reach SwitchChanged.
    const QSignalBlocker quiet(Holes);
    Holes->setRowCount(0);
    auto addRow = [this](int candidate, const Dxf::Hole &hole) {
        // Outside candidates come in with -1. Listed candidates are added first, so row i holds
        // candidate i, and SwitchChanged relies on that to index m_take.
        const bool outside = candidate < 0;
        const int row = Holes->rowCount();
        Holes->insertRow(row);
        const bool elongated = hole.kind == HoleKind::Elongated;
        const bool takenBefore = !outside && TakenFromLastDrawing().Holes.count(IdentityOf(hole)) > 0;
        QString seen = hole.seen;
        if (!hole.Known())
            seen = QStringLiteral("%1（%2）").arg(seen, hole.reason);
        if (hole.copies > 1)
            seen += QStringLiteral("（二重に描かれています）");
        if (outside)
            seen = QStringLiteral("外形の外（取りません）: %1").arg(seen);
        const QString number = outside ? QStringLiteral("－") : QString::number(candidate + 1);
        const QStringList cells = {
            takenBefore ? QStringLiteral("取り込み済み") : QString(),
            number,
            Dxf::ShapeName(hole),
            Mm(hole.x),
            Mm(hole.y),
            elongated ? Mm(hole.length) : QString(),
            elongated || hole.kind == HoleKind::Large ? Mm(hole.diameter) : QString(),
            elongated ? QString::number(hole.angle) : QString(),
            seen,
        };
        // Each cell speaks its row's hole, as a screen reader moves along the table.
        QStringList said = {outside ? QStringLiteral("外形の外") : QStringLiteral("穴 %1").arg(number),
                            Dxf::ShapeName(hole)};
        // Only non-empty measurement cells are spoken, each after its column header.
        for (int column = XColumn; column < SeenColumn; ++column) {
            if (!cells[column].isEmpty())
                said << QStringLiteral("%1 %2").arg(Holes->horizontalHeaderItem(column)->text(),
                                                    cells[column]);
        }
        said << QStringLiteral("図面では %1").arg(seen);
        if (takenBefore)
            said << QStringLiteral("取り込み済み");
        const QString description = said.join(QStringLiteral("、"));
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            item->setData(Qt::AccessibleDescriptionRole, description);
            if (outside)
                item->setForeground(Qt::gray);
            else if (!hole.Known())
                item->setForeground(QColor(200, 0, 0));
            Holes->setItem(row, column, item);
        }
        QTableWidgetItem *take = Holes->item(row, TakeColumn);
        if (outside) {
            // Outside rows have no switch, so SwitchChanged and eventFilter have nothing to turn.
            take->setFlags(Qt::ItemIsEnabled);
        } else {
            take->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            take->setCheckState(m_take[std::size_t(candidate)] ? Qt::Checked : Qt::Unchecked);
        }
    };
    // One row spanning from the number column to the last. The count is grouped as Japanese text
    // writes numbers, such as 12,345.
    auto addRest = [this](std::size_t rest, const QString &what) {
        if (rest == 0)
            return;
        const int row = Holes->rowCount();
        Holes->insertRow(row);
        auto *item =
            new QTableWidgetItem(QStringLiteral("ほか %1 個の%2（表には出しません）")
                                     .arg(QLocale(QLocale::Japanese).toString(qulonglong(rest)), what));
        item->setFlags(Qt::ItemIsEnabled);
        Holes->setItem(row, NumberColumn, item);
        Holes->setSpan(row, NumberColumn, 1, ColumnCount - NumberColumn);
    };
    // Subtracting listed from the size cannot underflow, as listed is at most the size.
    const std::size_t listed = std::min(m_recognition.holes.size(), ListedCandidates);
    for (std::size_t i = 0; i < listed; ++i)
        addRow(int(i), m_recognition.holes[i]);
    addRest(m_recognition.holes.size() - listed, QStringLiteral("候補"));
    const std::size_t beyond = std::min(m_recognition.outside.size(), ListedOutside);
    for (std::size_t i = 0; i < beyond; ++i)
        addRow(-1, m_recognition.outside[i]);
    addRest(m_recognition.outside.size() - beyond, QStringLiteral("外形の外の候補"));
    Holes->resizeColumnsToContents();

    const QString unused = Dxf::UnusedShapes(m_recognition.unused);
    Ignored->setText(
        QStringLiteral("使わなかった図形: %1").arg(unused.isEmpty() ? QStringLiteral("なし") : unused));
    // Every change of candidates ends by judging again.
    Judge();
}

// A "取る" switch turned by a click or by Space on its row.
void DxfImportWindow::SwitchChanged(QTableWidgetItem *item) {
    // Only the switch column counts, and only rows that index a candidate.
    if (item->column() != TakeColumn || std::size_t(item->row()) >= m_take.size())
        return;
    m_take[std::size_t(item->row())] = item->checkState() == Qt::Checked;
    Judge();
}

// A contour clicked on the drawing becomes the outline, and the origin its lower left.
void DxfImportWindow::ChooseOutline(int contour) {
    m_outline = contour;
    // Changed silently; the Recognise below reads the new index through ChosenRecognition.
    if (Origin->currentIndex() != 0) {
        const QSignalBlocker quiet(Origin);
        Origin->setCurrentIndex(0);
    }
    // The layers are unchanged at this point, so ChosenRecognition keeps the m_outline just set.
    Recognise();
}

bool DxfImportWindow::eventFilter(QObject *watched, QEvent *event) {
    // Space on any cell of a candidate's row turns its "取る" switch.
    if (watched == Holes && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // No current row gives a null item, which the test below checks.
        QTableWidgetItem *take = Holes->item(Holes->currentRow(), TakeColumn);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && take &&
            (take->flags() & Qt::ItemIsUserCheckable)) {
            // Setting the state sends itemChanged, which reaches SwitchChanged and Judge;
            // returning true stops the table from acting on the Space itself.
            take->setCheckState(take->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

Dxf::TakeChoices DxfImportWindow::Choices() const {
    // Index 1 is SS and ON, as listed in the constructor.
    return {Material->currentIndex() == 1 ? Dxf::Material::Ss : Dxf::Material::Sus, Height->text(),
            Chamfer->currentIndex() == 1};
}

void DxfImportWindow::Judge() {
    // Tries the take without keeping it, only to judge; TakeClicked repeats it.
    const auto taken = Dxf::TakeHoles(m_current, m_recognition, m_take, Choices());
    // What the recognition used, said every time; the shapes left unused have their own line.
    QStringList report = Dxf::RecognitionReport(m_recognition);
    // That line is left out here because the Ignored label already shows it.
    report.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("使わなかった図形")); });
    QStringList lines;
    if (const auto *refusal = std::get_if<Dxf::TakeRefusal>(&taken)) {
        lines << QStringLiteral("取り込めません: %1").arg(refusal->message);
        Verdict->setStyleSheet(QStringLiteral("color: #c00000"));
        Take->setEnabled(false);
    } else {
        // Counts every switch that is on.
        const auto on = std::count(m_take.begin(), m_take.end(), true);
        lines << QStringLiteral("%1 個の穴を取り込みます。残りの行は空きになります。").arg(on);
        Verdict->setStyleSheet(QString());
        Take->setEnabled(true);
    }
    const QString verdict = Bounded(lines + report);
    Verdict->setText(verdict);
    // What the button will do is said where a screen reader reaches it.
    Take->setAccessibleDescription(verdict);
    Take->setToolTip(verdict);
}

void DxfImportWindow::TakeClicked() {
    // Taken again with the current choices. On a refusal the window stays open and nothing is
    // recorded.
    const auto taken = Dxf::TakeHoles(m_current, m_recognition, m_take, Choices());
    if (!std::holds_alternative<Dxf::Values>(taken))
        return;
    m_taken = std::get<Dxf::Values>(taken);
    // These identities start switched off when this drawing's candidates are shown again during
    // this run.
    for (std::size_t i = 0; i < m_take.size(); ++i) {
        if (m_take[i])
            TakenFromLastDrawing().Holes.insert(IdentityOf(m_recognition.holes[i]));
    }
    accept();
}

std::optional<Dxf::Values> ShowDxfImport(QWidget *parent, const QString &drawingPath,
                                         const Dxf::Values &current, const QString &height) {
    // The folder is kept even when the reading then fails.
    LastDrawingFolder = QFileInfo(drawingPath).absolutePath();
    using Read = std::variant<Dxf::Drawing, Dxf::ReadError>;
    OffThread::Outcome outcome = OffThread::Outcome::Finished;
    // An empty result means cancelled or timed out; outcome tells which, and only a timeout gets a
    // message.
    std::optional<Read> read = OffThread::Run<Read>(
        Reading, DrawingWorkLimit, [drawingPath](OffThread::Task &) { return Dxf::ReadDrawing(drawingPath); },
        &outcome);
    if (!read) {
        if (outcome == OffThread::Outcome::TimedOut)
            tk::MsgBox(QStringLiteral("図面「%1」の読み込みが終わりません。")
                           .arg(QFileInfo(drawingPath).fileName()));
        return std::nullopt;
    }
    if (const auto *error = std::get_if<Dxf::ReadError>(&*read)) {
        tk::MsgBox(error->message);
        return std::nullopt;
    }
    DxfImportWindow window(parent, drawingPath, std::move(std::get<Dxf::Drawing>(*read)), current, height);
    // The window is not shown when its first recognition did not finish.
    if (!window.HasRecognition())
        return std::nullopt;
    window.exec();
    // Returns Taken(), which TakeClicked fills just before accept.
    return window.Taken();
}

QString DrawingFolder(const QString &dataFilePath) {
    // The last drawing folder if it still exists, otherwise the data file's folder, otherwise the
    // home folder.
    if (!LastDrawingFolder.isEmpty() && QDir(LastDrawingFolder).exists())
        return LastDrawingFolder;
    return dataFilePath.isEmpty() ? QDir::homePath() : QFileInfo(dataFilePath).absolutePath();
}

std::optional<Dxf::Values> ChooseDxfAndImport(QWidget *parent, const QString &dataFilePath,
                                              const Dxf::Values &current, const QString &height) {
    const QString path =
        QFileDialog::getOpenFileName(parent, QStringLiteral("DXF読込"), DrawingFolder(dataFilePath),
                                     QStringLiteral("DXF 図面 (*.dxf *.DXF)"));
    // A cancelled dialog returns an empty path.
    if (path.isEmpty())
        return std::nullopt;
    return ShowDxfImport(parent, path, current, height);
}
