// Draws every picture of resources/ again: icons, logo, the machine drawings
// and the touch-panel guide with QPainter, and the PC-side guide as grabs of
// this program's own screens, filled from the sample data file. Each picture
// is drawn twice: at its size and, as "<name>@2x.png", at twice its size for
// screens at scale 2. The program icon is drawn at every size the desktop's
// icon theme asks for, and once more as SVG.
//
//   QT_QPA_PLATFORM=offscreen make-pictures <resources folder> [<screenshot.png> [<map.png>]]
//
// The optional files receive the filled editing screen and its hole map as
// the program shows them, for the desktop's software centre.

#include "data/OperationDataFile.h"
#include "resources/Pictures.h"
#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "screens/fileselect/Form2.h"
#include "screens/help/GuidePictures.h"
#include "screens/map/Form4.h"
#include "store/ProgramStore.h"
#include "toolkit/DriveSource.h"
#include "toolkit/Fonts.h"
#include "toolkit/Form.h"
#include "toolkit/Geometry.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// Ink is the near-black used for outlines and text, Navy the panel title bars and the logo text,
// MarkRed the rings, underline and marked dimensions, WarningYellow the help triangles, AreaBlue
// the working-area fill.
const QColor Ink(0x10, 0x10, 0x10);
const QColor Navy(0x1b, 0x3a, 0x6b);
const QColor MarkRed(0xe0, 0x10, 0x10);
const QColor WarningYellow(0xff, 0xd4, 0x00);
const QColor AreaBlue(0xbf, 0xe4, 0xff);

// Set once in main to an absolute path, so relative picture names still resolve after
// MakeProgramGuide changes the current folder to the root.
QString g_outDir;
// Empty unless a third argument is given; MakeProgramGuide writes it only in the scale-1 round.
QString g_screenshot;
QString g_mapScreenshot;
// Every picture that cannot be drawn at its size or written adds one here, and main exits with 1
// if the count is not zero at the end.
int g_failures = 0;
// 1 for the pictures themselves, 2 for their "@2x" twins. Every canvas carries
// it as its device pixel ratio, so the drawing code works in the picture's own
// pixels at either scale.
int g_scale = 1;

QString ScaledName(const QString &name) {
    if (g_scale == 1)
        return name;
    QString twice = name;
    return twice.insert(twice.lastIndexOf(u'.'), QStringLiteral("@%1x").arg(g_scale));
}

// The picture's size in its own pixels, whatever the scale it is drawn at.
QSizeF Logical(const QImage &image) {
    // Pixel size divided by the device pixel ratio, so a 1370 by 568 canvas at scale 2 reports 685
    // by 284.
    return image.deviceIndependentSize();
}

// Writes one picture under the output folder, creating any subfolder in its name first, and prints
// the name written; a picture whose pixels differ from the size it should have is not saved.
void Save(const QImage &drawn, const QString &baseName, QSize size) {
    const QString name = ScaledName(baseName);
    const QString path = QDir(g_outDir).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QSize expected = size * g_scale;
    QImage image = drawn;
    image.setDevicePixelRatio(1); // the file itself records no scale
    if (image.size() != expected) {
        std::fprintf(stderr, "%s: drawn at %dx%d, expected %dx%d\n", qPrintable(name), image.width(),
                     image.height(), expected.width(), expected.height());
        ++g_failures;
        return;
    }
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(name));
}

// Allocates size times the scale in real pixels but records the scale as device pixel ratio, so
// QPainter coordinates on it stay in the picture's own pixels.
QImage Canvas(QSize size, const QColor &fill) {
    QImage image(size * g_scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(g_scale);
    image.fill(fill);
    return image;
}

// Sized in pixels rather than points so text takes the same pixels on every machine regardless of
// its screen resolution.
QFont PixelFont(const QString &face, int pixels, bool bold = false) {
    QFont font(tk::ResolvedFamily(face));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QFont Gothic(int pixels, bool bold = false) {
    return PixelFont(tk::GothicFixed, pixels, bold);
}

QFont PGothic(int pixels, bool bold = false) {
    return PixelFont(tk::GothicProportional, pixels, bold);
}

// The red ring that marks the control of a step.
void Ring(QPainter &p, const QRectF &around, qreal width = 2.5) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(MarkRed, width));
    p.setBrush(Qt::NoBrush);
    const qreal m = width + 1;
    // Kept inside the picture, for controls at its edge.
    const qreal scale = p.device()->devicePixelRatioF();
    // The picture's rectangle in its own pixels, shrunk by half the pen so the stroke is not cut
    // at the border; e.g. a 3-pixel ring round a control at x 0 would start at -4 and is clamped
    // to 1.5.
    const QRectF inside = QRectF(0, 0, p.device()->width() / scale, p.device()->height() / scale)
                              .adjusted(width / 2, width / 2, -width / 2, -width / 2);
    // The corner radius 5 is in the same pixels as the ring, so it does not grow when the ring is
    // clamped.
    p.drawRoundedRect(around.adjusted(-m, -m, m, m).intersected(inside), 5, 5);
    p.restore();
}

// ---------------------------------------------------------------- icons

// One part of a drawing that is both painted and written as SVG.
struct Shape {
    // In the coordinates of the drawing it belongs to; ProgramIconShapes uses a 32-unit grid.
    QPainterPath Path;
    QColor Fill; // invalid: lines only
    QColor Line;
    qreal LineWidth = 1;
    QPainterPath Clip; // empty: not clipped
};

// A tap standing upright: square drive, threaded body, pointed lead.
std::vector<Shape> TapShapes(QRectF box) {
    const qreal w = box.width(), h = box.height();
    auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * w, box.top() + y * h); };
    const QColor steel(0xe4, 0xe9, 0xef), dark(0x0c, 0x1e, 0x38);
    // The outline grows with the box but never falls below one pixel.
    const qreal line = std::max<qreal>(1.0, w / 28);
    std::vector<Shape> shapes;
    QPainterPath drive;
    drive.addRect(QRectF(at(0.40, 0.04), at(0.60, 0.22)));
    shapes.push_back({drive, QColor(0x9a, 0xa8, 0xb8), dark, line, {}});
    QPainterPath shank;
    shank.addRect(QRectF(at(0.36, 0.22), at(0.64, 0.40)));
    shapes.push_back({shank, steel, dark, line, {}});
    QPainterPath body;
    body.moveTo(at(0.30, 0.40));
    body.lineTo(at(0.70, 0.40));
    body.lineTo(at(0.70, 0.78));
    body.lineTo(at(0.50, 0.97));
    body.lineTo(at(0.30, 0.78));
    body.closeSubpath();
    shapes.push_back({body, steel, dark, line, {}});
    QPainterPath threads;
    // Each thread line rises to the right, from y + 0.06 at the left to y - 0.02 at the right, and
    // runs wider than the body so the clip to the body trims it to the outline.
    for (qreal y = 0.40; y < 1.0; y += 0.10) {
        threads.moveTo(at(0.26, y + 0.06));
        threads.lineTo(at(0.74, y - 0.02));
    }
    // The body path is given as the clip, so the threads stop at the tapered lead instead of
    // crossing the background.
    shapes.push_back({threads, QColor(), dark, std::max<qreal>(1.0, w / 24), body});
    return shapes;
}

// Each shape is drawn between save and restore so its clip, pen and brush do not carry over to the
// next shape.
void Paint(QPainter &p, const std::vector<Shape> &shapes) {
    p.setRenderHint(QPainter::Antialiasing);
    for (const Shape &shape : shapes) {
        p.save();
        if (!shape.Clip.isEmpty())
            p.setClipPath(shape.Clip);
        p.setPen(QPen(shape.Line, shape.LineWidth));
        p.setBrush(shape.Fill.isValid() ? QBrush(shape.Fill) : QBrush(Qt::NoBrush));
        p.drawPath(shape.Path);
        p.restore();
    }
}

void DrawTap(QPainter &p, QRectF box) {
    Paint(p, TapShapes(box));
}

// The program icon on its 32-unit grid: a blue tile with the tap.
std::vector<Shape> ProgramIconShapes() {
    QPainterPath tile;
    // Starting at 1.5 leaves room for half of the 1-unit outline inside the 32-unit grid.
    tile.addRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    // The tile comes first so the tap shapes are drawn over it.
    std::vector<Shape> shapes = {{tile, QColor(0x2a, 0x6f, 0xc9), QColor(0x0c, 0x1e, 0x38), 1, {}}};
    for (Shape &part : TapShapes(QRectF(4, 2, 24, 29)))
        shapes.push_back(std::move(part));
    return shapes;
}

// The painter is scaled by size over 32, so a 48-pixel icon draws the 32-unit grid at 1.5 pixels
// per unit, line widths included.
QImage ProgramIcon(int size) {
    QImage image = Canvas({size, size}, Qt::transparent);
    QPainter p(&image);
    p.scale(size / 32.0, size / 32.0);
    Paint(p, ProgramIconShapes());
    return image;
}

// A curve in QPainterPath is one curve element followed by two data elements that are neither
// move, line nor curve; they get no command, so the output reads "C x1 y1 x2 y2 x y" as SVG
// expects.
QString SvgPath(const QPainterPath &path) {
    QString d;
    QTextStream out(&d);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const char *command = e.isMoveTo() ? "M" : e.isLineTo() ? "L" : e.isCurveTo() ? "C" : "";
        out << command << e.x << ' ' << e.y << ' ';
    }
    return d.trimmed();
}

// The same shapes as the PNG icons, for the desktop's scalable icon.
void SaveProgramIconSvg(const QString &name) {
    // Built in memory first so the file is written in one go and a short write can be detected.
    QString svg;
    QTextStream out(&svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n";
    // Numbers the clip paths 1, 2, ... in shape order so each clipped shape refers to its own clip
    // id.
    int clips = 0;
    for (const Shape &shape : ProgramIconShapes()) {
        QString clip;
        if (!shape.Clip.isEmpty()) {
            clip = QStringLiteral(" clip-path=\"url(#clip%1)\"").arg(++clips);
            out << "  <clipPath id=\"clip" << clips << "\"><path d=\"" << SvgPath(shape.Clip)
                << "\"/></clipPath>\n";
        }
        out << "  <path d=\"" << SvgPath(shape.Path) << "\" fill=\""
            << (shape.Fill.isValid() ? shape.Fill.name() : QStringLiteral("none")) << "\" stroke=\""
            << shape.Line.name() << "\" stroke-width=\"" << shape.LineWidth << "\"" << clip << "/>\n";
    }
    out << "</svg>\n";
    out.flush();
    const QString path = QDir(g_outDir).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Fails if the file cannot be opened, fewer bytes are written than the UTF-8 text holds, or
    // the flush fails; each counts as one failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(svg.toUtf8()) != svg.toUtf8().size() ||
        !file.flush()) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(name));
}

// The yellow warning triangle with a black mark in it.
QImage WarningIcon(int size, const QString &mark) {
    QImage image = Canvas({size, size}, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal s = size;
    // For a 32-pixel icon the pen is 2 and the inset 1.25, so the apex sits at (16, 1.25) and the
    // base at y 28.75, raised a further s/16 from the bottom.
    const qreal pen = std::max<qreal>(1.0, s / 16);
    const qreal inset = pen / 2 + 0.25;
    QPainterPath triangle;
    triangle.moveTo(s / 2, inset);
    triangle.lineTo(s - inset, s - inset - s / 16);
    triangle.lineTo(inset, s - inset - s / 16);
    triangle.closeSubpath();
    p.setPen(QPen(Qt::black, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(WarningYellow);
    p.drawPath(triangle);
    QFont font(QStringLiteral("DejaVu Sans"));
    // At 16 pixels the mark needs a larger share of the triangle to stay readable.
    font.setPixelSize(size <= 16 ? 11 : static_cast<int>(s * 0.62));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    // The mark is centred in a box starting 30 % down, so it sits in the lower, wider part of the
    // triangle.
    p.drawText(QRectF(0, s * 0.30, s, s * 0.62), Qt::AlignHCenter | Qt::AlignVCenter, mark);
    return image;
}

// ---------------------------------------------------------------- logo

QImage Logo() {
    // The tile and tap on the left take x 2..30; the name starts at x 36.
    QImage image = Canvas({246, 36}, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x6f, 0xc9));
    p.drawRoundedRect(QRectF(2, 4, 28, 28), 5, 5);
    DrawTap(p, QRectF(5, 4, 22, 28));
    const QString name = QStringLiteral("タッピングマシン設定ソフト");
    QFont font = Gothic(15, true);
    p.setFont(font);
    p.setPen(Navy);
    const QRectF text(36, 2, 208, 24);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
    // Measured with the same font as the text so the red underline is exactly as long as the drawn
    // name.
    const qreal width = QFontMetricsF(font).horizontalAdvance(name);
    p.setPen(Qt::NoPen);
    p.setBrush(MarkRed);
    p.drawRect(QRectF(36, 27, width, 3));
    return image;
}

// ---------------------------------------------------------------- drawings

// Where the help screen's labels fall on the drawing decides its layout: the
// Y-range labels stand left of the working area at x 64..97, y 128..193, the
// X-range label under the bottom edge around x 336, the note across y 16..33.
constexpr QRect WorkingArea(124, 128, 460, 69); // 2000 by 300 at 0.23 pixel per millimetre
// Both rectangles are in drawing pixels; QRect right() is left plus width minus one, so dimensions
// below add one to reach the outer edge.
constexpr QRect Bed(112, 54, 486, 184);

// Draws only the head: a filled triangle at tip, its two sides 6 pixels long at 20 degrees either
// side of the direction towards from, in the pen's colour.
void DimensionArrow(QPainter &p, QPointF tip, QPointF from) {
    const QLineF line(tip, from);
    const qreal angle = line.angle();
    QLineF a = QLineF::fromPolar(6, angle + 20);
    QLineF b = QLineF::fromPolar(6, angle - 20);
    QPolygonF head{tip, tip + QPointF(a.dx(), a.dy()), tip + QPointF(b.dx(), b.dy())};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(p.pen().color());
    p.drawPolygon(head);
    p.restore();
}

// A horizontal dimension with its text in a gap in the middle of the line.
void HDimension(QPainter &p, qreal x1, qreal x2, qreal y, qreal extFromY, const QString &text) {
    // Extension lines run from extFromY to 4 pixels past y towards larger y, so they cross a
    // dimension line drawn below its feature.
    p.drawLine(QPointF(x1, extFromY), QPointF(x1, y + 4));
    p.drawLine(QPointF(x2, extFromY), QPointF(x2, y + 4));
    const QFontMetricsF fm(p.font());
    // The gap is the text's width plus 8, leaving 4 pixels clear on each side of the text.
    const qreal tw = fm.horizontalAdvance(text) + 8;
    const qreal mid = (x1 + x2) / 2;
    p.drawLine(QPointF(x1, y), QPointF(mid - tw / 2, y));
    p.drawLine(QPointF(mid + tw / 2, y), QPointF(x2, y));
    DimensionArrow(p, {x1, y}, {x2, y});
    DimensionArrow(p, {x2, y}, {x1, y});
    p.drawText(QRectF(mid - tw / 2, y - 8, tw, 16), Qt::AlignCenter, text);
}

// A vertical dimension with its text turned to read from below.
void VDimension(QPainter &p, qreal y1, qreal y2, qreal x, qreal extFromX, const QString &text) {
    // The extension lines stop 4 pixels short of x on the side they come from: for the bed,
    // extFromX 600 and x 607 end them at 603; for the working area, 121 and 103 end them at 107.
    const qreal outward = extFromX > x ? -4 : 4;
    p.drawLine(QPointF(extFromX, y1), QPointF(x - outward, y1));
    p.drawLine(QPointF(extFromX, y2), QPointF(x - outward, y2));
    const QFontMetricsF fm(p.font());
    const qreal tw = fm.horizontalAdvance(text) + 8;
    const qreal mid = (y1 + y2) / 2;
    p.drawLine(QPointF(x, y1), QPointF(x, mid - tw / 2));
    p.drawLine(QPointF(x, mid + tw / 2), QPointF(x, y2));
    DimensionArrow(p, {x, y1}, {x, y2});
    DimensionArrow(p, {x, y2}, {x, y1});
    p.save();
    p.translate(x, mid);
    // Rotated a quarter turn anticlockwise about the middle of the line, so the text reads from
    // bottom to top.
    p.rotate(-90);
    p.drawText(QRectF(-tw / 2, -8, tw, 16), Qt::AlignCenter, text);
    p.restore();
}

// One tapping unit seen from above: its slide plate and the spindle.
void TappingUnit(QPainter &p, QPointF centre, const QString &size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    // The plate is 34 by 26 pixels round the spindle, and the cross marks reach 11 pixels, 3 past
    // the outer circle.
    p.drawRect(QRectF(centre.x() - 17, centre.y() - 13, 34, 26));
    p.drawEllipse(centre, 8, 8);
    p.drawEllipse(centre, 3, 3);
    p.drawLine(centre + QPointF(-11, 0), centre + QPointF(11, 0));
    p.drawLine(centre + QPointF(0, -11), centre + QPointF(0, 11));
    p.setFont(Gothic(9));
    // The size range label sits 24 pixels right of the centre, clear of the plate.
    p.drawText(QRectF(centre.x() + 24, centre.y() - 6, 40, 12), Qt::AlignLeft | Qt::AlignVCenter, size);
    p.restore();
}

// marked fills the working area blue before anything else, so every line is drawn over the fill,
// and draws its outline and dimensions in red and bold.
QImage MachineDrawing(bool marked) {
    QImage image = Canvas({685, 284}, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPen line(Ink, 1);
    const QPen thin(QColor(0x70, 0x70, 0x70), 1, Qt::DashLine);

    if (marked)
        p.fillRect(WorkingArea, AreaBlue);

    // Bed with its outer frame and the two X rails along the long sides.
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawRect(Bed);
    p.drawRect(Bed.adjusted(5, 5, -5, -5));
    for (const int y : {64, 220}) {
        p.drawRect(QRect(Bed.left() + 5, y, Bed.width() - 10, 8));
        p.setPen(thin);
        p.drawLine(Bed.left() + 8, y + 4, Bed.right() - 8, y + 4);
        p.setPen(line);
    }
    // Table slots, broken where the working area is.
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    // Rows within 4 pixels of the working area are skipped: with top 128 and bottom 196, rows 132
    // to 192 are left out and 84 to 120 and 204 remain.
    for (int y = 84; y <= 208; y += 12) {
        if (y > WorkingArea.top() - 4 && y < WorkingArea.bottom() + 4)
            continue;
        p.drawLine(Bed.left() + 12, y, Bed.right() - 12, y);
    }
    // Work clamps at both ends of the working area.
    p.setPen(line);
    // One clamp 10 pixels left of the working area and one 3 pixels right of its last column
    // (586), each at the area's top and bottom.
    for (const int x : {WorkingArea.left() - 10, WorkingArea.right() + 3}) {
        p.drawRect(QRect(x, WorkingArea.top() + 8, 7, 16));
        p.drawRect(QRect(x, WorkingArea.bottom() - 23, 7, 16));
    }
    // The working area's outline (dashed: the reach of the spindles).
    p.setPen(QPen(marked ? MarkRed : Ink, 1, Qt::DashLine));
    p.drawRect(WorkingArea);

    // Gantry across the bed carrying two tapping units.
    p.setPen(line);
    const QRect gantry(430, 44, 36, 204);
    p.setBrush(QColor(0xf2, 0xf2, 0xf2));
    p.drawRect(gantry);
    p.drawRect(QRect(420, 58, 56, 18));
    p.drawRect(QRect(420, 216, 56, 18));
    p.setBrush(Qt::NoBrush);
    p.drawLine(gantry.left() + 6, gantry.top() + 36, gantry.left() + 6, gantry.bottom() - 36);
    p.drawLine(gantry.right() - 6, gantry.top() + 36, gantry.right() - 6, gantry.bottom() - 36);
    TappingUnit(p, {448, 118}, QStringLiteral("M3-M6"));
    TappingUnit(p, {448, 176}, QStringLiteral("M8-M10"));

    // Operating panel at the right end.
    p.drawRect(QRect(618, 96, 56, 100));
    p.drawRect(QRect(625, 104, 42, 32));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRect(627 + i * 14, 148, 9, 9));
    p.drawRect(QRect(627, 166, 38, 18));
    p.drawLine(Bed.right() + 1, 146, 618, 146);

    // Names with leaders.
    p.setFont(Gothic(11));
    p.setPen(line);
    p.drawText(QRect(522, 26, 150, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("タッピングユニット"));
    p.drawLine(530, 40, 466, 104);
    p.drawText(QRect(618, 200, 66, 14), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("操作盤"));

    // Overall dimensions of the bed.
    p.setFont(Gothic(11));
    // Bed.right() + 1 makes the dimension span the full 486 pixels of the bed rather than 485.
    HDimension(p, Bed.left(), Bed.right() + 1, 44, Bed.top() - 2, QStringLiteral("2090"));
    VDimension(p, Bed.top(), Bed.bottom() + 1, 607, Bed.right() + 3, QStringLiteral("800"));

    // Dimensions of the working area.
    p.setPen(QPen(marked ? MarkRed : Ink, 1));
    p.setFont(Gothic(12, marked));
    HDimension(p, WorkingArea.left(), WorkingArea.right() + 1, 262, WorkingArea.bottom() + 3,
               QStringLiteral("2000"));
    VDimension(p, WorkingArea.top(), WorkingArea.bottom() + 1, 103, WorkingArea.left() - 3,
               QStringLiteral("300"));
    return image;
}

// ---------------------------------------------------------------- touch panel

constexpr QSize PanelSize(MachineGuidePicture.WidthPx, MachineGuidePicture.HeightPx);

// Place is in panel pixels; Fill defaults to the light blue of ordinary buttons, and the run
// screen gives its two buttons their own colours.
struct PanelButton {
    QRect Place;
    QString Caption;
    QColor Fill = QColor(0xd6, 0xe6, 0xf8);
};

void PanelFrame(QPainter &p, const QString &title) {
    // Fills the whole panel first, so each screen starts from the same background and a 24-pixel
    // title bar.
    p.fillRect(QRect(QPoint(0, 0), PanelSize), QColor(0xe9, 0xed, 0xf1));
    p.fillRect(QRect(0, 0, PanelSize.width(), 24), Navy);
    p.setPen(Qt::white);
    p.setFont(Gothic(14, true));
    p.drawText(QRect(8, 0, PanelSize.width() - 16, 24), Qt::AlignLeft | Qt::AlignVCenter, title);
}

void DrawPanelButton(QPainter &p, const PanelButton &b, int pixels = 15) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x34, 0x4a, 0x66), 1.5));
    p.setBrush(b.Fill);
    // Inset by half a pixel so the antialiased outline stays within Place.
    p.drawRoundedRect(QRectF(b.Place).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(Ink);
    p.setFont(Gothic(pixels, true));
    p.drawText(b.Place, Qt::AlignCenter, b.Caption);
    p.restore();
}

// The panel's three screens, each drawn with one of its parts ringed.
enum class PanelMark { None, UsbButton, FileList, Confirm, StartCalculation, StartRun };

const PanelButton MenuButtons[] = {
    {{48, 38, 160, 40}, QStringLiteral("調整")},
    {{48, 88, 160, 40}, QStringLiteral("メモリ運転")},
    {{48, 138, 160, 40}, QStringLiteral("USB運転")},
};

// Only UsbButton changes this screen; any other mark draws it without a ring.
QImage PanelMenu(PanelMark mark) {
    QImage image = Canvas(PanelSize, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    PanelFrame(p, QStringLiteral("メインメニュー"));
    for (const PanelButton &b : MenuButtons)
        DrawPanelButton(p, b, 16);
    if (mark == PanelMark::UsbButton)
        Ring(p, MenuButtons[2].Place, 3);
    return image;
}

// The same stick as in the PC-side guide.
const QStringList UsbFiles = {QStringLiteral("bracket.csv"), QStringLiteral("cover-l.csv"),
                              QStringLiteral("plate01.csv"), QStringLiteral("plate02.csv"),
                              QStringLiteral("sample.csv")};
// Index into UsbFiles: the fifth name, "sample.csv", the same file the PC-side guide picks.
constexpr int ChosenUsbFile = 4;
const QRect UsbList(8, 32, 146, 150);
const PanelButton ConfirmButton = {{164, 40, 84, 40}, QStringLiteral("確定")};
const PanelButton CalculateButton = {{164, 96, 84, 40}, QStringLiteral("計算開始")};

QImage PanelFileChoice(PanelMark mark) {
    QImage image = Canvas(PanelSize, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    PanelFrame(p, QStringLiteral("運転データ選択 (USB)"));
    p.setPen(QColor(0x34, 0x4a, 0x66));
    p.setBrush(Qt::white);
    p.drawRect(UsbList.adjusted(0, 0, -1, -1));
    p.fillRect(QRect(UsbList.left() + 1, UsbList.top() + 1, UsbList.width() - 2, 20),
               QColor(0xc8, 0xd2, 0xde));
    p.setPen(Ink);
    p.setFont(Gothic(12, true));
    p.drawText(QRect(UsbList.left() + 6, UsbList.top() + 1, UsbList.width() - 8, 20), Qt::AlignVCenter,
               QStringLiteral("ファイル名"));
    p.setFont(Gothic(13));
    // Any mark other than None shows the file as already chosen: its row highlighted and its name
    // under the buttons instead of the unselected text.
    const bool chosen = mark != PanelMark::None;
    for (int i = 0; i < UsbFiles.size(); ++i) {
        // Rows are 24 pixels high from 22 below the list's top, so the five names end at 142,
        // inside the list's 150 pixels.
        const QRect row(UsbList.left() + 1, UsbList.top() + 22 + i * 24, UsbList.width() - 2, 24);
        if (chosen && i == ChosenUsbFile) {
            p.fillRect(row, QColor(0x2a, 0x6f, 0xc9));
            p.setPen(Qt::white);
        } else {
            p.setPen(Ink);
        }
        p.drawText(row.adjusted(6, 0, 0, 0), Qt::AlignVCenter, UsbFiles[i]);
    }
    DrawPanelButton(p, ConfirmButton);
    DrawPanelButton(p, CalculateButton);
    p.setFont(Gothic(11));
    p.setPen(Ink);
    p.drawText(QRect(160, 146, 92, 40), Qt::AlignCenter | Qt::TextWordWrap,
               chosen ? UsbFiles[ChosenUsbFile] : QStringLiteral("未選択"));
    if (mark == PanelMark::FileList)
        Ring(p, UsbList, 3);
    if (mark == PanelMark::Confirm)
        Ring(p, ConfirmButton.Place, 3);
    if (mark == PanelMark::StartCalculation)
        Ring(p, CalculateButton.Place, 3);
    return image;
}

const PanelButton RunStart = {{172, 36, 78, 44}, QStringLiteral("運転開始"), QColor(0xbf, 0xec, 0xc4)};
const PanelButton RunPause = {{172, 92, 78, 44}, QStringLiteral("一時停止"), QColor(0xff, 0xe7, 0x9a)};

QImage PanelRun(PanelMark mark) {
    QImage image = Canvas(PanelSize, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    PanelFrame(p, QStringLiteral("USB運転  sample.csv"));
    struct Axis {
        const char *Name;
        const char *Value;
    };
    // Fixed sample readings; each row is drawn at 28-pixel steps from y 50.
    const Axis axes[] = {{"X", "1250.000"}, {"Y", "150.500"}, {"Z", "35.000"}};
    p.setPen(Ink);
    p.setFont(Gothic(12, true));
    p.drawText(QRect(8, 30, 150, 16), Qt::AlignVCenter, QStringLiteral("現在位置"));
    for (int i = 0; i < 3; ++i) {
        const int y = 50 + i * 28;
        p.setPen(QColor(0x34, 0x4a, 0x66));
        p.setBrush(Qt::white);
        p.drawRect(QRect(30, y, 128, 24));
        p.setPen(Ink);
        p.setFont(Gothic(16, true));
        p.drawText(QRect(8, y, 20, 24), Qt::AlignCenter, QLatin1String(axes[i].Name));
        p.drawText(QRect(30, y, 96, 24), Qt::AlignRight | Qt::AlignVCenter, QLatin1String(axes[i].Value));
        p.setFont(Gothic(11));
        p.drawText(QRect(128, y, 28, 24), Qt::AlignCenter, QStringLiteral("mm"));
    }
    // Load torque as a bar with its percentage.
    p.setFont(Gothic(12, true));
    p.drawText(QRect(8, 136, 150, 16), Qt::AlignVCenter, QStringLiteral("負荷トルク"));
    const QRect bar(8, 156, 150, 18);
    p.setPen(QColor(0x34, 0x4a, 0x66));
    p.setBrush(Qt::white);
    p.drawRect(bar);
    // 62 pixels of the bar's 148-pixel inside is about 42 %, matching the percentage printed
    // beside it.
    p.fillRect(QRect(bar.left() + 1, bar.top() + 1, 62, bar.height() - 1), QColor(0x3c, 0xb0, 0x4a));
    p.setPen(Ink);
    p.setFont(Gothic(13, true));
    p.drawText(QRect(172, 150, 78, 30), Qt::AlignCenter, QStringLiteral("42 %"));
    DrawPanelButton(p, RunStart);
    DrawPanelButton(p, RunPause);
    if (mark == PanelMark::StartRun)
        Ring(p, RunStart.Place, 3);
    return image;
}

// ---------------------------------------------------------------- this program's screens

// The operator sees the screens in their windows, so the grabs get a title bar and a border.
constexpr int TitleBar = 28;
// The window frame's height and side width, used by Windowed to draw it and by Shot::Map and
// DrawDroppedDriveList to move client coordinates into the framed picture.
constexpr int Border = 4;

// The client area as the screen shows it at the current scale.
QImage Grab(tk::Form &form) {
    // At scale 1 the form's own grab is used; at scale 2 it is rendered into an image of twice the
    // pixels with that ratio, so the controls are drawn sharp rather than enlarged.
    if (g_scale == 1)
        return form.grab().toImage();
    QImage image(form.size() * g_scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(g_scale);
    image.fill(Qt::transparent);
    form.render(&image);
    return image;
}

QImage Windowed(tk::Form &form) {
    const QImage client = Grab(form);
    QImage image =
        Canvas(Logical(client).toSize() + QSize(2 * Border, TitleBar + Border), QColor(0x3d, 0x6f, 0xb4));
    const int width = Logical(image).toSize().width();
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawImage(Border, TitleBar, client);
    const QIcon icon = form.windowIcon();
    if (!icon.isNull())
        p.drawPixmap(8, (TitleBar - 16) / 2, icon.pixmap(QSize(16, 16), g_scale));
    p.setPen(Qt::white);
    p.setFont(PGothic(15, true));
    // The title text leaves 80 pixels at the right for the close box.
    p.drawText(QRect(30, 0, width - 80, TitleBar), Qt::AlignLeft | Qt::AlignVCenter, form.windowTitle());
    const QRect close(width - Border - 34, 3, 32, TitleBar - 6);
    p.fillRect(close, QColor(0xc8, 0x3c, 0x32));
    p.setPen(QPen(Qt::white, 2));
    p.setRenderHint(QPainter::Antialiasing);
    p.drawLine(close.center() + QPoint(-5, -5), close.center() + QPoint(5, 5));
    p.drawLine(close.center() + QPoint(-5, 5), close.center() + QPoint(5, -5));
    return image;
}

// A window picture scaled to its guide size; rings and captions are drawn
// afterwards at that size so their lines and letters stay sharp.
struct Shot {
    QImage Image;
    qreal Sx = 1;
    qreal Sy = 1;

    // Moves a control's client rectangle into the window picture, then scales it: with Sx 0.5, a
    // control at x 100 in the client lands at (100 + 4) × 0.5 = 52.
    QRectF Map(const QRect &clientRect) const {
        const QRectF r = QRectF(clientRect).translated(Border, TitleBar);
        return QRectF(r.left() * Sx, r.top() * Sy, r.width() * Sx, r.height() * Sy);
    }
};

// The aspect ratio is ignored, so Sx and Sy are worked out separately from the logical sizes
// before and after.
Shot Scaled(const QImage &windowed, QSize size) {
    Shot shot;
    shot.Image = windowed.scaled(size * g_scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    shot.Image.setDevicePixelRatio(g_scale);
    shot.Sx = qreal(size.width()) / Logical(windowed).width();
    shot.Sy = qreal(size.height()) / Logical(windowed).height();
    return shot;
}

QImage WithRing(const Shot &shot, const QRect &control) {
    QImage image = shot.Image;
    QPainter p(&image);
    Ring(p, shot.Map(control), 2);
    return image;
}

// Runs the event loop in slices of up to 50 ms until done returns true or 5 seconds pass; on
// timeout it goes on without reporting it.
void WaitUntil(const std::function<bool()> &done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // One last pass so events queued by the step that made done true are handled before the grab.
    QCoreApplication::processEvents();
}

void ShowAndSettle(tk::Form &form) {
    form.Show();
    // The form counts as settled once tk::Form reports it as the last active form.
    WaitUntil([&] { return tk::Form::LastActive() == &form; });
}

// A USB stick with a "File" folder of data files, so the pictures show the
// same drives and names on every machine they are made on.
const QString UsbRoot = QStringLiteral("/media/operator/USB");
const QString UsbFolder = UsbRoot + QStringLiteral("/File");
const QString ChosenFile = QStringLiteral("sample.csv");

// Replaces the machine's drives with two fixed ones, the root and the USB stick; folders not in
// the tree list no subfolders and only the stick's File folder lists files.
class GuideDrives : public tk::DriveSource {
  public:
    std::vector<tk::DriveInfo> Drives() override {
        return {{QStringLiteral("/"), QString()}, {UsbRoot, QStringLiteral("USB")}};
    }
    QString SystemDrive() override { return QStringLiteral("/"); }
    tk::Listing SubFolders(const QString &folder) override {
        static const std::map<QString, QStringList> tree = {
            {QStringLiteral("/"),
             {QStringLiteral("home"), QStringLiteral("media"), QStringLiteral("opt"), QStringLiteral("usr")}},
            {UsbRoot, {QStringLiteral("File")}},
        };
        tk::Listing listing;
        const auto found = tree.find(folder);
        if (found != tree.end()) {
            for (const QString &name : found->second)
                listing.Entries.push_back({name});
        }
        return listing;
    }
    tk::Listing Files(const QString &folder) override {
        tk::Listing listing;
        if (folder == UsbFolder) {
            // readme.txt is listed alongside the data files on purpose, as a file on the stick
            // that is not one of them.
            for (const QString &name :
                 {QStringLiteral("bracket.csv"), QStringLiteral("cover-l.csv"), QStringLiteral("plate01.csv"),
                  QStringLiteral("plate02.csv"), ChosenFile, QStringLiteral("readme.txt")})
                listing.Entries.push_back({name});
        }
        return listing;
    }
};

// The size the help screen shows a step of the PC-side guide at.
QSize PcGuideSize(int step) {
    // step is used unchecked as an index into PcGuidePictures.
    const GuidePicturePlace &place = PcGuidePictures[std::size_t(step)];
    return {place.WidthPx, place.HeightPx};
}

// A message box as the operator sees it over the file selection screen,
// drawn at picture size so the path stays readable.
QRectF DrawPathMessage(QImage &image, const QString &path, const QString &name) {
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The box spans the picture's width less 6 pixels each side; its shadow is the same box moved
    // 2 pixels down and right.
    const QRect box(6, 50, Logical(image).toSize().width() - 12, 86);
    p.fillRect(box.adjusted(2, 2, 2, 2), QColor(0, 0, 0, 90));
    p.fillRect(box, QColor(0xf0, 0xf0, 0xf0));
    p.fillRect(QRect(box.left(), box.top(), box.width(), 14), QColor(0x3d, 0x6f, 0xb4));
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.setFont(PGothic(10, true));
    p.drawText(QRect(box.left() + 4, box.top(), box.width() - 8, 14), Qt::AlignVCenter,
               QStringLiteral("タッピングマシン設定ソフト"));
    p.setPen(Ink);
    p.setFont(Gothic(9));
    p.drawText(QRect(box.left() + 6, box.top() + 18, box.width() - 12, 14), Qt::AlignVCenter, path);
    p.drawText(QRect(box.left() + 6, box.top() + 34, box.width() - 12, 14), Qt::AlignVCenter, name);
    const QRect ok(box.center().x() - 24, box.bottom() - 26, 48, 20);
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.setBrush(QColor(0xe1, 0xe1, 0xe1));
    p.drawRect(ok);
    p.setPen(Ink);
    p.setFont(Gothic(11));
    p.drawText(ok, Qt::AlignCenter, QStringLiteral("OK"));
    // Returned so the caller can ring the OK button in the next step.
    return QRectF(ok);
}

// The drive list as it drops down: the drive box's own font and width.
void DrawDroppedDriveList(QImage &windowed, const Form2 &form) {
    // In window-picture coordinates: the drive box's client rectangle moved past the border and
    // title bar, since the list is drawn onto the framed picture before it is scaled.
    const QRect box = form.Drive1->geometry().translated(Border, TitleBar);
    QPainter p(&windowed);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(form.Drive1->font());
    // Each row is the font height plus 4, and the list is as tall as all drive rows plus 2 for its
    // border.
    const int rowHeight = QFontMetrics(p.font()).height() + 4;
    const std::vector<tk::DriveInfo> drives = tk::TheDriveSource().Drives();
    const QRect list(box.left(), box.bottom() + 1, box.width(), rowHeight * int(drives.size()) + 2);
    p.fillRect(list, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(list.adjusted(0, 0, -1, -1));
    for (int i = 0; i < int(drives.size()); ++i) {
        const QRect row(list.left() + 1, list.top() + 1 + i * rowHeight, list.width() - 2, rowHeight);
        const bool usb = drives[std::size_t(i)].Root == UsbRoot;
        if (usb)
            p.fillRect(row, QColor(0x00, 0x78, 0xd7));
        p.setPen(usb ? Qt::white : Qt::black);
        p.drawText(row.adjusted(4, 0, 0, 0), Qt::AlignVCenter, drives[std::size_t(i)].DisplayText());
    }
}

void MakeProgramGuide() {
    // Set before the forms are used, so the file selection screen lists the fixed drives and
    // folders of GuideDrives.
    tk::SetDriveSource(std::make_shared<GuideDrives>());
    // Any relative path the forms resolve starts from the root folder, the same on every machine.
    QDir::setCurrent(QStringLiteral("/"));
    ResetProgram();
    // Guide steps by number; the map keeps them in order and Save writes them as pc-00 to pc-11.
    std::map<int, QImage> steps;

    Form1 &edit = TheForm1();
    ShowAndSettle(edit);
    const Shot empty = Scaled(Windowed(edit), PcGuideSize(0));
    steps[0] = empty.Image;
    steps[1] = WithRing(empty, edit.Command1(0).geometry());

    Form2 &choose = TheForm2();
    ShowAndSettle(choose);
    steps[2] = Scaled(Windowed(choose), PcGuideSize(2)).Image;
    QImage dropped = Windowed(choose);
    DrawDroppedDriveList(dropped, choose);
    steps[3] = Scaled(dropped, PcGuideSize(3)).Image;

    // Drive, then folder, then file: each control's contents depend on the one before it.
    choose.Drive1->SetDrive(UsbRoot);
    choose.Dir1->SetPath(UsbFolder);
    const auto chosen = choose.File1->findItems(ChosenFile, Qt::MatchExactly);
    if (!chosen.isEmpty())
        choose.File1->setCurrentItem(chosen.first());
    // Lets the controls repaint with the new drive, folder and selection before the grab.
    QCoreApplication::processEvents();
    const Shot onUsb = Scaled(Windowed(choose), PcGuideSize(4));
    steps[4] = WithRing(onUsb, choose.Command1->geometry());

    const QString path = QDir::toNativeSeparators(UsbFolder + u'/' + ChosenFile);
    // Steps 5 and 6 are the same screen with the message box drawn over it; step 6 adds only the
    // ring round OK.
    QImage message = Scaled(Windowed(choose), PcGuideSize(5)).Image;
    const QRectF ok = DrawPathMessage(message, path, ChosenFile);
    steps[5] = message;
    QImage confirm = message;
    {
        QPainter p(&confirm);
        Ring(p, ok, 2);
    }
    steps[6] = confirm;

    // The record as "開   く" leaves it, read from the sample file.
    const QString sample = QStringLiteral(TM_EXAMPLES_DIR "/sample.csv");
    std::variant<ReadDataFile, FileError> read = ReadOperationDataFile(sample);
    if (const auto *error = std::get_if<FileError>(&read)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sample), qPrintable(error->message));
        ++g_failures;
        // A failed read ends the guide for this scale with none of its steps saved, while the
        // other pictures are still written.
        return;
    }
    // Shown as if opened from the chosen stick.
    Program().File.Data = std::get<ReadDataFile>(std::move(read)).Record;
    // The record comes from the sample folder but the current file name is set to the stick's
    // path, so the edit screen shows the path from the earlier steps.
    Program().File.SetCurrentFile(path);
    choose.Hide();
    ShowAndSettle(edit);
    // The screenshots are written only in the scale-1 round, and without the window frame.
    if (g_scale == 1 && !g_screenshot.isEmpty()) {
        if (edit.grab().save(g_screenshot, "PNG"))
            std::printf("%s\n", qPrintable(g_screenshot));
        else {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(g_screenshot));
            ++g_failures;
        }
    }
    if (g_scale == 1 && !g_mapScreenshot.isEmpty()) {
        // The map of the same file at a laptop screen's width, fitted to its holes.
        edit.Command2_Click();
        Form4 &map = TheForm4();
        // A fixed size, so the map picture is the same on every machine.
        map.resize(1040, 440);
        map.Show();
        // Waits until the map's window exists and is exposed before it is grabbed.
        WaitUntil([&] { return map.windowHandle() && map.windowHandle()->isExposed(); });
        if (map.grab().save(g_mapScreenshot, "PNG"))
            std::printf("%s\n", qPrintable(g_mapScreenshot));
        else {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(g_mapScreenshot));
            ++g_failures;
        }
        map.Hide();
        // Brings the edit screen back to the front before it is grabbed for step 7.
        ShowAndSettle(edit);
    }
    const Shot filled = Scaled(Windowed(edit), PcGuideSize(7));
    steps[7] = filled.Image;

    QImage editHere = filled.Image;
    {
        QPainter p(&editHere);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::Antialiasing);
        const QString text = QStringLiteral("ここで編集");
        QFont font = Gothic(30, true);
        QPainterPath outline;
        // The text as a path so it can be outlined: a 4-pixel white stroke first, then the red
        // fill over it, so it stays readable over any part of the screen.
        outline.addText(QPointF(0, 0), font, text);
        // Centred on the picture and raised 14 pixels above its centre.
        outline.translate(QRectF(QPointF(0, 0), Logical(editHere)).center() -
                          outline.boundingRect().center() - QPointF(0, 14));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(outline);
        p.fillPath(outline, MarkRed);
    }
    steps[8] = editHere;
    // Steps 9 to 11 ring the first three command buttons after the one in step 1, on the same
    // filled screen.
    steps[9] = WithRing(filled, edit.Command1(1).geometry());
    steps[10] = WithRing(filled, edit.Command1(2).geometry());
    steps[11] = WithRing(filled, edit.Command1(3).geometry());

    for (const auto &[step, image] : steps)
        Save(image, QStringLiteral("guide/pc-%1.png").arg(step, 2, 10, QLatin1Char('0')), PcGuideSize(step));
    choose.Hide();
    edit.Hide();
}

// The program icon at each size of the desktop's icon theme; the window icon is made of the smaller ones.
void MakeProgramIcons() {
    // Called from main before the scale loop, while g_scale is still 1, so each size is saved once
    // under its plain name.
    for (const int size : Pictures::ProgramIconSizes)
        Save(ProgramIcon(size), QStringLiteral("icons/tapping-setup-%1.png").arg(size), {size, size});
    SaveProgramIconSvg(QStringLiteral("icons/tapping-setup.svg"));
}

void MakeDrawnPictures() {
    // The help button shows the 32-pixel picture only; the other two sizes stay as single pictures.
    for (const int size : {16, 32, 48}) {
        // The 16 and 48 pixel help icons are saved at scale 1 only; the 32-pixel one gets an @2x
        // twin as well.
        if (g_scale == 1 || size == 32)
            Save(WarningIcon(size, QStringLiteral("?")), QStringLiteral("help-icon-%1.png").arg(size),
                 {size, size});
    }
    for (const int size : {16, 32})
        Save(WarningIcon(size, QStringLiteral("!")), QStringLiteral("help-form-icon-%1.png").arg(size),
             {size, size});
    Save(Logo(), QStringLiteral("logo.png"), {246, 36});
    Save(MachineDrawing(false), QStringLiteral("drawing.png"), {685, 284});
    Save(MachineDrawing(true), QStringLiteral("drawing-marked.png"), {685, 284});

    // The order here is the order of the machine guide, saved as machine-00 to machine-07.
    const std::function<QImage()> panel[] = {
        [] { return PanelMenu(PanelMark::None); },
        [] { return PanelMenu(PanelMark::UsbButton); },
        [] { return PanelFileChoice(PanelMark::None); },
        [] { return PanelFileChoice(PanelMark::FileList); },
        [] { return PanelFileChoice(PanelMark::Confirm); },
        [] { return PanelFileChoice(PanelMark::StartCalculation); },
        [] { return PanelRun(PanelMark::None); },
        [] { return PanelRun(PanelMark::StartRun); },
    };
    for (int step = 0; step < 8; ++step)
        Save(panel[step](), QStringLiteral("guide/machine-%1.png").arg(step, 2, 10, QLatin1Char('0')),
             PanelSize);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Hiding the forms between steps must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr, "usage: make-pictures <resources folder> [<screenshot.png> [<map.png>]]\n");
        // Exit code 2 for wrong arguments, 1 when any picture failed, 0 otherwise.
        return 2;
    }
    // Absolute, since the guide pictures are made from the root folder.
    g_outDir = QDir(args[1]).absolutePath();
    if (args.size() >= 3)
        g_screenshot = QFileInfo(args[2]).absoluteFilePath();
    if (args.size() == 4)
        g_mapScreenshot = QFileInfo(args[3]).absoluteFilePath();
    MakeProgramIcons();
    for (const int scale : {1, 2}) {
        // Every picture drawn in this round takes the scale from here through Canvas, Grab, Scaled
        // and ScaledName.
        g_scale = scale;
        MakeDrawnPictures();
        MakeProgramGuide();
        // The next round grabs the screens as they first open.
        DestroyForms();
    }
    return g_failures == 0 ? 0 : 1;
}
