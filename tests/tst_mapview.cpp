// The hole map's arithmetic without pixels: which millimetres a view shows,
// zoom and grid steps, where the numbers go, the machine's path and what is
// said about a hole.
#include "data/OperationDataFile.h"
#include "sheet/HoleMapDrawing.h"
#include "sheet/MapView.h"
#include "tests/HoleRowsText.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

// Every data row goes through HoleRowsFrom and then CheckHoleTable, so tests describe holes as
// "number: type | X | Y | height | length | diameter | angle" text. Missing trailing columns are
// simply left off.
HoleCheckResult Checked(const QStringList &rows) {
    return CheckHoleTable(HoleRowsFrom(rows));
}

// The sample plate's holes, as examples/sample.csv holds them.
const QStringList SamplePlate = {
    "1: M5(SUS) | 15 | 15 | 6",
    "2: M5(SUS) | 185 | 15 | 6",
    "3: M5(SUS) | 15 | 135 | 6",
    "4: M5(SUS) | 185 | 135 | 6",
    "5: M8(SUS) | 60 | 40 | 6",
    "6: M8(SUS) | 140 | 40 | 6",
    "7: M5(SS) | 60 | 110 | 6",
    "8: M5(SS) | 140 | 110 | 6",
    "9: Φ3.3(SUS) | 100 | 20 | 6",
    "10: Φ4.2(SUS) | 100 | 130 | 6",
    "11: Φ8.5(SUS) | 30 | 75 | 6",
    "12: Φ10.0(SUS) | 170 | 75 | 6",
    "13: 長穴 | 75 | 75 | 6 | 20 | 6.5 | 0",
    "14: 長穴 | 125 | 75 | 6 | 12.5 | 5.5 | 90",
    "15: 大穴 | 100 | 75 | 6 | | 32",
    "16: M8(SS) | 100 | 55 | 6",
};

// Both coordinates must differ by strictly less than the tolerance. The default of 1e-6 suits view
// units and millimetres alike.
bool Near(const QPointF &a, const QPointF &b, double tolerance = 1e-6) {
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

} // namespace

// Each *_data slot fills a table, and Qt Test runs the slot of the same name once per row, reading
// the columns with QFETCH.
class TestMapView : public QObject {
    Q_OBJECT
  private slots:
    void fitView_data();
    void fitView();
    void holesViewHoldsEveryHoleWithMargin_data();
    void holesViewHoldsEveryHoleWithMargin();
    void defaultView_data();
    void defaultView();
    void zoomKeepsThePointUnderThePointer();
    void zoomStopsAtItsLimits();
    void gridStep_data();
    void gridStep();
    void gridStepIsRoundAndTheFinestThatFits();
    void labels_data();
    void labels();
    void labelsNeverCoverASymbolWhereThereIsRoom();
    void labelsOfTheSample_data();
    void labelsOfTheSample();
    void holesViewShowsTheAreaNotTheBlankBeyond_data();
    void holesViewShowsTheAreaNotTheBlankBeyond();
    void distanceFrom_data();
    void distanceFrom();
    void sheetCells_data();
    void sheetCells();
    void machinePath_data();
    void machinePath();
    void holeTexts_data();
    void holeTexts();
    void distance_data();
    void distance();
};

// A 1068 × 362 view has a drawing rect of 1000 × 300 at (46, 22), so the scale is min(1000 /
// width, 300 / height). For example, 200 × 200 mm gives min(5, 1.5) = 1.5. That is 300 units wide,
// centred at 46 + (1000 − 300) / 2 = 396, with its bottom on 22 + 300 = 322.
void TestMapView::fitView_data() {
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<QRectF>("mm");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("lowerLeft"); // where the rect's lower left corner lands
    // The drawing rect of a 1068 × 362 view is 1000 × 300 at (46, 22).
    QTest::newRow("whole area: width decides, centred in height")
        << QSizeF(1068, 362) << QRectF(0, 0, 2000, 300) << 0.5 << QPointF(46, 247);
    QTest::newRow("a square plate: height decides, centred in width")
        << QSizeF(1068, 362) << QRectF(0, 0, 200, 200) << 1.5 << QPointF(396, 322);
    QTest::newRow("a strip: width decides")
        << QSizeF(1068, 362) << QRectF(100, 50, 500, 20) << 2.0 << QPointF(46, 192);
    QTest::newRow("off the origin: the rect, not the origin, is centred")
        << QSizeF(1068, 362) << QRectF(1000, 100, 100, 100) << 3.0 << QPointF(396, 322);
}

void TestMapView::fitView() {
    QFETCH(QSizeF, view);
    QFETCH(QRectF, mm);
    QFETCH(double, scale);
    QFETCH(QPointF, lowerLeft);
    const MapGeometry g = FitView(view, mm);
    QCOMPARE(g.Scale, scale);
    // mm.top() is the smaller Y, yet the expected points sit at the bottom of the drawn rect, so
    // ToView turns millimetre Y upward into view Y downward.
    const QPointF at = g.ToView(mm.left(), mm.top());
    QVERIFY2(Near(at, lowerLeft), qPrintable(QStringLiteral("%1, %2").arg(at.x()).arg(at.y())));
    QVERIFY(Near(g.ToMm(at), mm.topLeft()));
    // The whole rect is inside the drawing rect.
    const QRectF drawing = DrawingRect(view).adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
    // The opposite corner lying inside shows the whole rect fits, not just its lower left corner.
    QVERIFY(drawing.contains(g.ToView(mm.right(), mm.bottom())));
}

void TestMapView::holesViewHoldsEveryHoleWithMargin_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QSizeF>("view");
    QTest::newRow("the sample plate in the map window") << SamplePlate << QSizeF(1040, 300);
    QTest::newRow("the sample plate on a tall view") << SamplePlate << QSizeF(400, 900);
    QTest::newRow("one hole") << QStringList{"4: M3(SUS) | 1000 | 150"} << QSizeF(1040, 300);
    QTest::newRow("a hole beyond the area counts at its edge")
        << QStringList{"1: M3(SUS) | 1900 | 10", "2: M3(SUS) | 2500 | 10"} << QSizeF(1040, 300);
    // A diameter of 80 centred at (50, 50) reaches X and Y of 10, so the view must widen for the
    // circle, not just its centre.
    QTest::newRow("a large hole counts with its diameter")
        << QStringList{"1: 大穴 | 50 | 50 | 6 | | 80"} << QSizeF(1040, 300);
}

// Each placed hole's drawn circle, Size / 2 in view units, must fit inside the drawing rect shrunk
// by 10 mm on every side. The 10 mm is converted through g.Scale so the margin is in millimetres
// whatever the zoom.
void TestMapView::holesViewHoldsEveryHoleWithMargin() {
    QFETCH(QStringList, rows);
    QFETCH(QSizeF, view);
    const HoleCheckResult holes = Checked(rows);
    const MapGeometry g = HolesView(view, holes);
    const QRectF drawing = DrawingRect(view);
    for (const CheckedHole &hole : holes.Holes) {
        if (!hole.Placed)
            continue;
        const QPointF c = g.HoleCentre(hole);
        // Clamping at zero keeps a hole with a negative Size from giving an inverted rect.
        const double r = std::max(hole.Size / 2, 0.0) * g.Scale;
        const QRectF drawn(c.x() - r, c.y() - r, 2 * r, 2 * r);
        // Inside, and at least 10 mm from the edge of the drawing.
        QVERIFY2(drawing
                     .adjusted(10 * g.Scale - 1e-6, 10 * g.Scale - 1e-6, -10 * g.Scale + 1e-6,
                               -10 * g.Scale + 1e-6)
                     .contains(drawn),
                 qPrintable(QStringLiteral("(%1, %2) r %3").arg(c.x()).arg(c.y()).arg(r)));
    }
    // MapGeometryFor is the whole-area view, so every row, even a single hole, must come out
    // zoomed in further.
    QVERIFY2(g.Scale > MapGeometryFor(view).Scale, "the holes view is closer than the whole area");
}

// HolesPreferFit chooses whether the default view fits the holes or shows the whole area. Per
// these rows, holes spread over both X and Y use too much area, while a strip from 10 to 1990 at
// one Y still fits. With no placed hole, there is nothing to fit.
void TestMapView::defaultView_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("fit");
    QTest::newRow("the sample plate: on its holes") << SamplePlate << true;
    // With no type, hole 1 is not placed.
    QTest::newRow("no placed hole: the whole area") << QStringList{"1: | 10 | 10"} << false;
    QTest::newRow("holes in two far corners: the whole area")
        << QStringList{"1: M3(SUS) | 10 | 10", "2: M3(SUS) | 1990 | 290"} << false;
    QTest::newRow("holes over two thirds of the length: the whole area")
        << QStringList{"1: M3(SUS) | 10 | 10", "2: M3(SUS) | 1400 | 290"} << false;
    QTest::newRow("a long strip along X uses little area: on its holes")
        << QStringList{"1: M3(SUS) | 10 | 150", "2: M3(SUS) | 1990 | 150"} << true;
}

void TestMapView::defaultView() {
    QFETCH(QStringList, rows);
    QFETCH(bool, fit);
    QCOMPARE(HolesPreferFit(Checked(rows)), fit);
}

// Whatever the view, point and factor: the millimetre under the point stays
// there, and both axes keep one scale.
void TestMapView::zoomKeepsThePointUnderThePointer() {
    // The fixed seed makes all 2000 random cases the same on every run. Views run from 200 to 2000
    // wide and 150 to 1050 tall. Factors run from 2^−4 to 2^4, and the limits 0 and 1e9 keep
    // clamping out of play.
    QRandomGenerator random(21);
    for (int i = 0; i < 2000; ++i) {
        const QSizeF view(200 + random.bounded(1800), 150 + random.bounded(900));
        MapGeometry g = MapGeometryFor(view);
        g = Panned(g, QPointF(random.bounded(400.0) - 200, random.bounded(200.0) - 100));
        const QPointF point(random.bounded(view.width()), random.bounded(view.height()));
        const double factor = std::pow(2.0, random.bounded(8.0) - 4);
        const MapGeometry z = ZoomedAbout(g, point, factor, 0, 1e9);
        QVERIFY(Near(z.ToMm(point), g.ToMm(point), 1e-6));
        // This is a relative tolerance, since scales range over a factor of 256.
        QVERIFY(std::abs(z.Scale - g.Scale * factor) < 1e-9 * z.Scale);
        // Area's sides stay in the ratio WorkArea::Width : WorkArea::Depth, so X and Y share one
        // scale after any zoom.
        QVERIFY(std::abs(z.Area.width() * WorkArea::Depth - z.Area.height() * WorkArea::Width) < 1e-6);
    }
}

void TestMapView::zoomStopsAtItsLimits() {
    const MapGeometry g = MapGeometryFor(QSizeF(1068, 362)); // 0.5 per mm
    const QPointF point(300, 100);
    // From 0.5 per mm, a factor of 1000 would give 500, so it stops at the upper limit of 40 and
    // still keeps the point under the pointer.
    const MapGeometry in = ZoomedAbout(g, point, 1000, 0.25, 40);
    QCOMPARE(in.Scale, 40.0);
    QVERIFY(Near(in.ToMm(point), g.ToMm(point)));
    // 0.5 × 0.001 would be 0.0005, below the lower limit, so it clamps to 0.25.
    QCOMPARE(ZoomedAbout(g, point, 0.001, 0.25, 40).Scale, 0.25);
    // Panning moves what is in sight by exactly the drag.
    const MapGeometry moved = Panned(g, QPointF(30, -12));
    QVERIFY(Near(moved.ToView(100, 100), g.ToView(100, 100) + QPointF(30, -12)));
}

// GridStep gives the smallest step of 1, 2 or 5 times a power of ten whose view length, step ×
// scale, is at least spacing. For example, 0.5 per mm and 9 apart needs 18 mm, which becomes 20.
// At 40 per mm it needs 0.225 mm, which becomes 0.5.
void TestMapView::gridStep_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("step");
    QTest::newRow("0.5 per mm, 9 apart: 20 mm") << 0.5 << 9.0 << 20.0;
    QTest::newRow("1 per mm, 9 apart: 10 mm") << 1.0 << 9.0 << 10.0;
    QTest::newRow("exactly fitting 10 mm stays 10") << 3.0 << 30.0 << 10.0;
    QTest::newRow("2 per mm, 30 apart: 20 mm") << 2.0 << 30.0 << 20.0;
    QTest::newRow("whole area in a small view: 500 mm") << 0.2 << 60.0 << 500.0;
    QTest::newRow("far zoomed in: half a millimetre") << 40.0 << 9.0 << 0.5;
    QTest::newRow("very far out: thousands") << 0.001 << 9.0 << 10000.0;
}

void TestMapView::gridStep() {
    QFETCH(double, scale);
    QFETCH(double, spacing);
    QFETCH(double, step);
    QCOMPARE(GridStep(scale, spacing), step);
}

void TestMapView::gridStepIsRoundAndTheFinestThatFits() {
    // Fixed seed 5, with scales from 10^−3 to 10^3 and spacings from 1 to 101, covering steps from
    // fractions of a millimetre to tens of thousands.
    QRandomGenerator random(5);
    for (int i = 0; i < 5000; ++i) {
        const double scale = std::pow(10.0, random.bounded(6.0) - 3);
        const double spacing = 1 + random.bounded(100.0);
        const double step = GridStep(scale, spacing);
        // The 1e-9 keeps a step such as exactly 1000, whose log10 may come out a hair under 3, in
        // its own decade instead of the one below.
        const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double mantissa = step / decade;
        QVERIFY2(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                     std::abs(mantissa - 5) < 1e-9,
                 qPrintable(QString::number(step)));
        // A relative slack allows for a product that rounds just below spacing.
        QVERIFY(step * scale >= spacing * (1 - 1e-9));
        // The round step below is too fine.
        const double finer = std::abs(mantissa - 1) < 1e-9   ? decade / 2
                             : std::abs(mantissa - 2) < 1e-9 ? decade
                                                             : 2 * decade;
        // If one round step finer already reached spacing, GridStep would not be the finest that
        // fits.
        QVERIFY(finer * scale < spacing);
    }
}

// A symbol of radius 5 with a 10 × 12 number, where view Y grows downward. Alone at (100, 100),
// the number sits up-right with its bottom left at (104.5, 95.5). When a neighbour blocks that,
// the right-hand place has left edge 100 + 5 + 1 = 106 and is centred in height (94 to 106).
// Up-left, the number's right edge is at 95.5, so its left is 85.5.
void TestMapView::labels_data() {
    QTest::addColumn<QList<QPointF>>("centres");
    QTest::addColumn<QPointF>("firstLabelCorner"); // bottom-left corner of hole 1's number
    // Symbols of radius 5, numbers 10 × 12; up and right is 0.7 × 5 + 1 = 4.5 away.
    QTest::newRow("alone: up and to the right") << QList<QPointF>{{100, 100}} << QPointF(104.5, 95.5);
    QTest::newRow("a neighbour up and right: to the right")
        << QList<QPointF>{{100, 100}, {110, 88}} << QPointF(106, 106);
    QTest::newRow("neighbours up-right, right and down-right: up and left")
        << QList<QPointF>{{100, 100}, {110, 88}, {115, 100}} << QPointF(85.5, 95.5);
}

void TestMapView::labels() {
    QFETCH(QList<QPointF>, centres);
    QFETCH(QPointF, firstLabelCorner);
    std::vector<LabelSpot> spots;
    for (const QPointF &c : centres)
        spots.push_back({c, 5, QSizeF(10, 12)});
    // With no plot rect passed, every test row expects every number to be placed.
    const std::vector<std::optional<LabelPlace>> placed = PlaceLabels(spots);
    QCOMPARE(placed.size(), spots.size());
    QVERIFY(placed[0]);
    const QRectF first = placed[0]->Rect;
    QVERIFY2(Near(first.bottomLeft(), firstLabelCorner),
             qPrintable(QStringLiteral("%1, %2").arg(first.left()).arg(first.bottom())));
    // A number placed beside its own hole carries no leader line.
    QVERIFY(!placed[0]->Leader);
    // Each number is also checked against its own circle, not only its neighbours'.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        QVERIFY(placed[i]);
        for (const LabelSpot &s : spots)
            QVERIFY(!RectMeetsCircle(placed[i]->Rect, s.Centre, s.Radius));
    }
}

// Holes at least two label sizes apart always leave room: no number covers
// any symbol, its own included, nor another number.
void TestMapView::labelsNeverCoverASymbolWhereThereIsRoom() {
    // Seed 3, with 300 rounds of 12 spots each and radii from 3 to 11. A candidate joins only if
    // its edge stays more than 40 units from every earlier circle's edge, otherwise it is drawn
    // again.
    QRandomGenerator random(3);
    for (int round = 0; round < 300; ++round) {
        std::vector<LabelSpot> spots;
        while (spots.size() < 12) {
            const QPointF c(random.bounded(400.0), random.bounded(200.0));
            const double r = 3 + random.bounded(8.0);
            bool apart = true;
            for (const LabelSpot &s : spots)
                apart = apart && std::hypot(c.x() - s.Centre.x(), c.y() - s.Centre.y()) > r + s.Radius + 40;
            if (apart)
                spots.push_back({c, r, QSizeF(14, 12)});
        }
        const std::vector<std::optional<LabelPlace>> placed = PlaceLabels(spots);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // Every number must be placed, with no leader and no symbol covered. The j < i loop
            // checks each pair of numbers once.
            QVERIFY(placed[i] && !placed[i]->Leader);
            for (const LabelSpot &s : spots)
                QVERIFY(!RectMeetsCircle(placed[i]->Rect, s.Centre, s.Radius));
            for (std::size_t j = 0; j < i; ++j)
                QVERIFY(!placed[i]->Rect.intersects(placed[j]->Rect));
        }
    }
}

namespace {

// The holes of the sample file as the sheet reads them from the record.
HoleCheckResult SampleFileHoles() {
    // TM_EXAMPLES_DIR is a macro pasted into the literal, so the path is fixed when the test is
    // built.
    const QString path = QStringLiteral(TM_EXAMPLES_DIR "/sample.csv");
    const auto read = ReadOperationDataFile(path);
    // If the file does not read as a ReadDataFile, the result is left default-constructed instead
    // of the test stopping here.
    if (!std::holds_alternative<ReadDataFile>(read))
        return {};
    return SetupSheetOf(std::get<ReadDataFile>(read).Record, path).Holes;
}

// A number's middle to a hole's drawn edge, as a reader judges which hole it names.
double SeenFrom(const QRectF &label, const LabelSpot &hole) {
    // The distance runs from the label's centre to the circle's edge, clamped to 0 when that
    // centre is inside the circle. A centre 10 from a hole of radius 4 gives 6.
    const QPointF d = label.center() - hole.Centre;
    return std::max(0.0, std::hypot(d.x(), d.y()) - hole.Radius);
}

} // namespace

// With whole set, the test uses MapGeometryFor, the whole-area view, instead of HolesView.
// fewestNumbers is the least count of placed numbers the row accepts, since a crowded view may
// leave some unplaced.
void TestMapView::labelsOfTheSample_data() {
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<bool>("whole"); // "全体", or fitted to the holes
    QTest::addColumn<int>("fewestNumbers");
    // The map window at its first size, and a laptop screen's.
    QTest::newRow("全体 in the map window: crowded, some numbers left out") << QSizeF(1080, 300) << true << 4;
    QTest::newRow("全体 on a laptop screen") << QSizeF(1300, 420) << true << 4;
    QTest::newRow("全体 on the sheet's map") << QSizeF(1060, 330) << true << 4;
    QTest::newRow("fitted to the holes: every number") << QSizeF(1080, 300) << false << 16;
}

// Each number is nearer its own hole than any other, covers no symbol and
// no other number, lies inside the plot, and has a leader line exactly when
// it stands further from its hole than its own height.
void TestMapView::labelsOfTheSample() {
    QFETCH(QSizeF, view);
    QFETCH(bool, whole);
    QFETCH(int, fewestNumbers);
    const HoleCheckResult holes = SampleFileHoles();
    // The path starts at the origin, as machinePath shows, so 17 points means 16 holes were read
    // from the file.
    QCOMPARE(MachinePath(holes).size(), std::size_t(17)); // the sample's 16 holes are read
    const MapGeometry g = whole ? MapGeometryFor(view) : HolesView(view, holes);
    // Numbers must stay inside plot, which NumberRect derives from the drawing rect and the
    // geometry.
    const QRectF plot = NumberRect(DrawingRect(view), g);
    std::vector<LabelSpot> spots;
    std::vector<int> numbers;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const CheckedHole &hole = holes.Holes[std::size_t(k)];
        if (!hole.Placed)
            continue;
        // The map's 11 px numbers: some 7 px a digit.
        const double width = QString::number(k + 1).size() * 7 + 1;
        // k + 1 is the hole number, so slot 15 is hole 16: two digits, 15 units wide. numbers
        // keeps that hole number for each spot index, because unplaced slots are skipped.
        spots.push_back({g.HoleCentre(hole), DrawnRadius(g, hole), QSizeF(width, 13)});
        numbers.push_back(k + 1);
    }
    // With a plot rect, PlaceLabels may return nullopt for a number it finds no room for.
    const std::vector<std::optional<LabelPlace>> placed = PlaceLabels(spots, plot);
    int shown = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i])
            continue;
        ++shown;
        const QRectF label = placed[i]->Rect;
        const QString which = QStringLiteral("number %1").arg(numbers[i]);
        QVERIFY2(plot.contains(label), qPrintable(which));
        for (std::size_t j = 0; j < spots.size(); ++j) {
            QVERIFY2(!RectMeetsCircle(label, spots[j].Centre, spots[j].Radius),
                     qPrintable(which + QStringLiteral(" covers hole %1").arg(numbers[j])));
            if (j != i)
                QVERIFY2(SeenFrom(label, spots[i]) < SeenFrom(label, spots[j]),
                         qPrintable(which + QStringLiteral(" is as near hole %1").arg(numbers[j])));
            if (j != i && placed[j])
                QVERIFY2(!label.intersects(placed[j]->Rect), qPrintable(which));
        }
        // The gap is the length from the leader's end on the label to the hole's centre, less the
        // radius. A leader must appear exactly when this exceeds the label's height.
        const QPointF end = LeaderEnd(label, spots[i].Centre);
        const double gap =
            std::hypot(end.x() - spots[i].Centre.x(), end.y() - spots[i].Centre.y()) - spots[i].Radius;
        QCOMPARE(placed[i]->Leader, gap > label.height());
    }
    QVERIFY2(shown >= fewestNumbers, qPrintable(QString::number(shown)));
}

// 1012 and 238 are the drawing rect's width and height for a 1080 × 300 view, 68 and 62 units less
// as in the 1068 × 362 case. The width in millimetres shown is therefore 1012 × extent height /
// 238.
void TestMapView::holesViewShowsTheAreaNotTheBlankBeyond_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<QPointF>("lowerLeftMm"); // at the drawing's lower left corner
    QTest::addColumn<double>("rightMm");      // at its right edge
    // The sample's extent runs from -5 to 205 mm in X and from 0 to 150 in
    // Y; the height decides the scale, 238 / 150 view units per mm.
    QTest::newRow("the sample in a wide view: from its own left edge, not centred on the blank")
        << SamplePlate << QSizeF(1080, 300) << QPointF(-5, 0) << -5 + 1012 * 150 / 238.0;
    // Extent 1938.5 to 2001.5 by 88.5 to 161.5: 238 / 73 per mm.
    QTest::newRow("a plate at the far end: up to its own right edge")
        << QStringList{"1: M3(SUS) | 1950 | 100", "2: M3(SUS) | 1990 | 150"} << QSizeF(1080, 300)
        << QPointF(2001.5 - 1012 * 73 / 238.0, 88.5) << 2001.5;
    // Between 938.5 and 1001.5, neither area edge is near, so the view centres on 970, half the
    // shown width either side.
    QTest::newRow("a plate in the middle: centred as before")
        << QStringList{"1: M3(SUS) | 950 | 100", "2: M3(SUS) | 990 | 150"} << QSizeF(1080, 300)
        << QPointF(970 - 1012 * 73 / 238.0 / 2, 88.5) << 970 + 1012 * 73 / 238.0 / 2;
}

// The millimetre at the drawing's lower left and the X at its right edge pin where the view starts
// and ends. Either one alone could not tell a centred view from one pushed against the plate.
void TestMapView::holesViewShowsTheAreaNotTheBlankBeyond() {
    QFETCH(QStringList, rows);
    QFETCH(QSizeF, view);
    QFETCH(QPointF, lowerLeftMm);
    QFETCH(double, rightMm);
    const MapGeometry g = HolesView(view, Checked(rows));
    const QRectF drawing = DrawingRect(view);
    const QPointF low = g.ToMm(drawing.bottomLeft());
    const double right = g.ToMm(drawing.topRight()).x();
    QVERIFY2(Near(low, lowerLeftMm, 1e-6), qPrintable(QStringLiteral("%1, %2").arg(low.x()).arg(low.y())));
    QVERIFY2(std::abs(right - rightMm) < 1e-6, qPrintable(QString::number(right)));
}

// Hole indices are 0-based, so 2 and 5 are holes 3 (15, 135) and 6 (140, 40). √(125² + 95²) =
// √24650 ≈ 157.0032, written to three decimals.
void TestMapView::distanceFrom_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("text");
    QTest::newRow("from hole 3 to hole 6 of the sample")
        << 2 << 5 << "穴3から ΔX 125 mm、ΔY -95 mm、距離 157.003 mm";
    QTest::newRow("the base hole itself") << 2 << 2 << "穴3から ΔX 0 mm、ΔY 0 mm、距離 0 mm";
}

void TestMapView::distanceFrom() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, text);
    QCOMPARE(DistanceFromText(Checked(SamplePlate), from, to), text);
}

// The sheet's table shows a row as the editing screen does: a column the
// hole's type does not use is blank, whatever the record holds.
void TestMapView::sheetCells_data() {
    QTest::addColumn<int>("hole");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("a thread's 面取り") << 0 << int(HoleField::Chamfer) << "ON";
    QTest::newRow("a slot's 面取り: nothing") << 12 << int(HoleField::Chamfer) << "";
    QTest::newRow("the large hole's 面取り: nothing") << 14 << int(HoleField::Chamfer) << "";
    QTest::newRow("a slot's 角度") << 13 << int(HoleField::Angle) << "90";
    QTest::newRow("the large hole's 径Φ") << 14 << int(HoleField::Diameter) << "32";
    QTest::newRow("a thread's X") << 2 << int(HoleField::X) << "15";
}

// Unlike SampleFileHoles, this fails the row outright when the file cannot be read.
void TestMapView::sheetCells() {
    QFETCH(int, hole);
    QFETCH(int, field);
    QFETCH(QString, text);
    const QString path = QStringLiteral(TM_EXAMPLES_DIR "/sample.csv");
    const auto read = ReadOperationDataFile(path);
    QVERIFY(std::holds_alternative<ReadDataFile>(read));
    const SetupSheet sheet = SetupSheetOf(std::get<ReadDataFile>(read).Record, path);
    QCOMPARE(SheetCellText(sheet, hole, HoleField(field)), text);
}

// The path is the origin followed by each placed hole in number order. (0, 0) → (3, 4) is 5, and
// then → (3, 0) is 4, giving 9. In the last row, hole 2 has no type and hole 3 no Y, so (0, 0) →
// (0, 10) → (0, 0) makes 20.
void TestMapView::machinePath_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("length");
    QTest::newRow("no hole: the origin alone") << QStringList{} << 1 << 0.0;
    QTest::newRow("3-4-5 and back down")
        << QStringList{"1: M3(SUS) | 3 | 4", "2: M3(SUS) | 3 | 0"} << 3 << 9.0;
    QTest::newRow("in number order, rows without type or place skipped")
        << QStringList{"1: M3(SUS) | 0 | 10", "2: | 50 | 50", "3: M3(SUS) | 10", "5: Φ2.6(SS) | 0 | 0"} << 3
        << 20.0;
}

void TestMapView::machinePath() {
    QFETCH(QStringList, rows);
    QFETCH(int, points);
    QFETCH(double, length);
    const std::vector<QPointF> path = MachinePath(Checked(rows));
    QCOMPARE(int(path.size()), points);
    // Even an empty table has the origin as its first point, so front() is always there.
    QCOMPARE(path.front(), QPointF(0, 0));
    QCOMPARE(PathLength(path), length);
}

// Hole is the 0-based slot, while the name uses the row's number. The description gives X, Y and
// height, then any type-specific fields, with なし for an empty value. It ends in 指摘なし, or 指摘:
// followed by each reason, prefixed with its field and joined by 、.
void TestMapView::holeTexts_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("hole");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("a thread: position and height")
        << QStringList{"3: M5(SUS) | 15 | 135 | 6"} << 2 << "穴3 M5(SUS)"
        << "Ｘ軸 15 mm、Ｙ軸 135 mm、材料高さ 6 mm。指摘なし";
    QTest::newRow("an elongated hole: its length, diameter and angle too")
        << QStringList{"13: 長穴 | 75 | 75 | 6 | 20 | 6.5 | 90"} << 12 << "穴13 長穴"
        << "Ｘ軸 75 mm、Ｙ軸 75 mm、材料高さ 6 mm、長穴長さ 20 mm、径Φ 6.5 mm、角度 90°。指摘なし";
    QTest::newRow("a large hole without its diameter, height empty")
        << QStringList{"1: 大穴 | 100 | 75"} << 0 << "穴1 大穴"
        << "Ｘ軸 100 mm、Ｙ軸 75 mm、材料高さ なし、径Φ なし。指摘: 径Φ: " + HoleReason::LargeWithoutDiameter;
    // 2100.0004 is written as 2100, yet both the out-of-area reason and the decimals reason are
    // still reported for X.
    QTest::newRow("outside the area, with decimals")
        << QStringList{"2: Φ2.6(SS) | 2100.0004 | 10"} << 1 << "穴2 Φ2.6(SS)"
        << "Ｘ軸 2100 mm、Ｙ軸 10 mm、材料高さ なし。指摘: Ｘ軸: " + HoleReason::OutsideX +
               "、Ｘ軸: " + HoleReason::TooManyDecimals;
}

void TestMapView::holeTexts() {
    QFETCH(QStringList, rows);
    QFETCH(int, hole);
    QFETCH(QString, name);
    QFETCH(QString, description);
    const HoleCheckResult holes = Checked(rows);
    QCOMPARE(HoleName(holes, hole), name);
    QCOMPARE(HoleDescription(holes, hole), description);
}

// In the rows below, holes 1 to 5 sit at (10, 10), (180, 10), (50, 4), (90, 100) and (10.001, 10),
// and hole 6 has no type. Hole 4 → hole 3 is (−40, −96), and √(1600 + 9216) = 104. The signs
// follow to − from.
void TestMapView::distance_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("text");
    QTest::newRow("along X") << 0 << 1 << "穴1 → 穴2: ΔX 170 mm　ΔY 0 mm　距離 170 mm";
    QTest::newRow("back and down, signs kept") << 3 << 2 << "穴4 → 穴3: ΔX -40 mm　ΔY -96 mm　距離 104 mm";
    QTest::newRow("thousandths as the machine keeps them")
        << 0 << 4 << "穴1 → 穴5: ΔX 0.001 mm　ΔY 0 mm　距離 0.001 mm";
    // Slot 5 is hole 6, which has no type, so the text is empty.
    QTest::newRow("a hole that is not placed has no distance") << 0 << 5 << "";
}

void TestMapView::distance() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, text);
    const HoleCheckResult holes =
        Checked({"1: M3(SUS) | 10 | 10", "2: M3(SUS) | 180 | 10", "3: M3(SUS) | 50 | 4",
                 "4: M3(SUS) | 90 | 100", "5: M3(SUS) | 10.001 | 10", "6: | 1 | 1"});
    QCOMPARE(DistanceText(holes, from, to), text);
}

// The class is declared with Q_OBJECT in this .cpp file, hence the trailing include of its
// generated .moc. GUILESS_MAIN needs no display.
QTEST_GUILESS_MAIN(TestMapView)

#include "tst_mapview.moc"
