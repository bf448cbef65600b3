// Drawings of plates, written by ezdxf (tools/make_dxf_fixtures.py) or by
// hand below, against the hole rows that taking them gives.
#include "data/DxfDrawing.h"
#include "data/DxfHoles.h"
#include "data/DxfImport.h"
#include "data/HoleTable.h"
#include "data/OperationDataFile.h"
#include "tests/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace Dxf;

// Lets whole drawings be a QTest data column, as in builtDrawings_data.
Q_DECLARE_METATYPE(Dxf::Drawing)

namespace {

// TM_TEST_DATA_DIR is a string literal joined with "/dxf/" at compile time, before the file name
// is added.
QString Fixture(const char *name) {
    return QStringLiteral(TM_TEST_DATA_DIR "/dxf/") + QLatin1String(name);
}

// The record that every take writes into; a failed read stops the whole run with qFatal, since no
// taking row could be checked without it.
Values SampleValues() {
    OperationData data;
    const auto error = ReadInto(data, QStringLiteral(TM_EXAMPLES_DIR "/sample.csv"));
    if (error)
        qFatal("sample.csv: %s", qPrintable(error->message));
    return data.SlotValues;
}

// Hole row k as "tool x y height length diameter angle chamfer".
QString Row(const Values &values, int k) {
    // Reads slot first + k of eight slot groups, so hole 0 takes ToolSlots + 0, XSlots + 0 and so
    // on; empty slots join as runs of blanks, e.g. "11 20000 20000 6000    1" has empty length,
    // diameter and angle.
    QStringList fields;
    for (int first :
         {SlotMap::ToolSlots, SlotMap::XSlots, SlotMap::YSlots, SlotMap::HeightSlots, SlotMap::LengthSlots,
          SlotMap::DiameterSlots, SlotMap::AngleSlots, SlotMap::ChamferSlots})
        fields << values[first + k];
    return fields.join(u' ');
}

// Tool 0 and chamfer 0 with the six slots between them empty, joined as in Row: seven blanks.
const QString Unused = QStringLiteral("0       0");

// Rows 1..20 as taking gives them: the holes given, then unused rows.
QStringList Rows(QStringList holes) {
    // Pads the list to SlotMap::HoleCount rows; a longer list is returned as it is.
    while (holes.size() < SlotMap::HoleCount)
        holes << Unused;
    return holes;
}

// A DXF drawing written by hand: a header, blocks and model space entities.
QByteArray HandDrawing(const QByteArray &entities, const QByteArray &blocks = {},
                       const QByteArray &header = {}) {
    // Each group is a code line followed by a value line; BLOCKS is written only when it is given,
    // while HEADER is written every time, even when empty.
    QByteArray dxf = "0\nSECTION\n2\nHEADER\n" + header + "0\nENDSEC\n";
    if (!blocks.isEmpty())
        dxf += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
    return dxf + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

// Six decimals, e.g. 3.305 is written as 3.305000; farFromTheOriginExact compares with this same
// rounding.
QByteArray Number(double v) {
    return QByteArray::number(v, 'f', 6);
}

// Group 8 holds the layer ("0"), 10 and 20 the centre, and 40 the radius.
QByteArray CircleAt(double x, double y, double r) {
    return "0\nCIRCLE\n8\n0\n10\n" + Number(x) + "\n20\n" + Number(y) + "\n40\n" + Number(r) + "\n";
}

// Groups 50 and 51 hold the start and end angles in degrees.
QByteArray ArcAt(double x, double y, double r, double start, double end) {
    return "0\nARC\n8\n0\n10\n" + Number(x) + "\n20\n" + Number(y) + "\n40\n" + Number(r) + "\n50\n" +
           Number(start) + "\n51\n" + Number(end) + "\n";
}

// Groups 11 and 21 hold the far end.
QByteArray LineFrom(double x1, double y1, double x2, double y2) {
    return "0\nLINE\n8\n0\n10\n" + Number(x1) + "\n20\n" + Number(y1) + "\n11\n" + Number(x2) + "\n21\n" +
           Number(y2) + "\n";
}

// Group 90 holds the vertex count and flag 70 = 1 closes the polyline; a bulge (42) is written
// after its vertex only when it is not zero, so bulges needs at least one entry per point.
QByteArray ClosedPolyline(const QList<QPointF> &points, const QList<double> &bulges) {
    QByteArray dxf = "0\nLWPOLYLINE\n8\n0\n90\n" + QByteArray::number(points.size()) + "\n70\n1\n";
    for (qsizetype i = 0; i < points.size(); ++i) {
        dxf += "10\n" + Number(points[i].x()) + "\n20\n" + Number(points[i].y()) + "\n";
        if (bulges[i] != 0)
            dxf += "42\n" + Number(bulges[i]) + "\n";
    }
    return dxf;
}

// Counter-clockwise corners from (x0, y0) with straight edges: the plate outline most hand
// drawings use.
QByteArray Rectangle(double x0, double y0, double x1, double y1) {
    return ClosedPolyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {0, 0, 0, 0});
}

// The message of a refusal, or nothing: what a failed check prints.
template <typename Ok, typename Refusal> QByteArray Why(const std::variant<Ok, Refusal> &result) {
    // Empty when the result holds Ok, so QVERIFY2 then prints an empty message.
    const auto *refusal = std::get_if<Refusal>(&result);
    return refusal ? refusal->message.toUtf8() : QByteArray();
}

// Every hand drawing is read under one file name, so messages can be matched against it.
std::variant<Dxf::Drawing, ReadError> Parse(const QByteArray &bytes) {
    return ParseDrawing(bytes, QStringLiteral("手書き.dxf"));
}

// A read error is only logged; std::get then throws, so a test that reaches this with a bad
// drawing cannot pass.
Recognition RecogniseBytes(const QByteArray &bytes, const RecognitionChoices &choices = {}) {
    const auto read = Parse(bytes);
    if (const auto *error = std::get_if<ReadError>(&read))
        qWarning("%s", qPrintable(error->message));
    return RecogniseHoles(std::get<Dxf::Drawing>(read), choices);
}

// Every candidate as "kind x y" in millimetres from the origin, in its numbering.
QStringList Candidates(const Recognition &r) {
    // h.x and h.y are held in thousandths of a mm, and FromThousandths gives the mm shown, e.g.
    // 20000 becomes 20.
    QStringList got;
    for (const Hole &h : r.holes)
        got << QStringLiteral("%1 %2 %3")
                   .arg(ShapeName(h))
                   .arg(FromThousandths(h.x))
                   .arg(FromThousandths(h.y));
    return got;
}

// Lines of the report that do not contain one of the wanted texts.
QStringList Missing(const QStringList &report, const QStringList &wanted) {
    // Matches by substring, so a wanted text may be part of a longer report line; an empty result
    // means each text was found.
    QStringList missing;
    for (const QString &w : wanted) {
        if (std::none_of(report.begin(), report.end(), [&](const QString &line) { return line.contains(w); }))
            missing << w;
    }
    return missing;
}

// Only the middle field, the drawing order, is set; the other two stay 0.
Source Shown(int order) {
    return {0, order, 0};
}

// A drawing of one shown layer holding a 200 x 100 plate at (50, 30).
Dxf::Drawing BuiltPlate() {
    // Layer "0" is the only layer, and the outline takes order 0, so shapes added to it use later
    // orders; a shape at (70, 50) lies at (20, 20) from the plate's corner.
    Dxf::Drawing d;
    d.layers.push_back({QStringLiteral("0")});
    d.polylines.push_back({{{50, 30}, {250, 30}, {250, 130}, {50, 130}}, {0, 0, 0, 0}, true, Shown(0)});
    return d;
}

} // namespace

// initTestCase runs before every other slot, so the differential files exist by the time
// sameShapesAsEzdxf_data reads rows.json.
class TestDxf : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void drawings_data();
    void drawings();
    void choices_data();
    void choices();
    void layers();
    void whatIsLeftOut();
    void handDrawn_data();
    void handDrawn();
    void bounds_data();
    void bounds();
    void shapesHeapedOnOneSpot();
    void asDrawn_data();
    void asDrawn();
    void builtDrawings_data();
    void builtDrawings();
    void hugeArrayAnswersBounded();
    void takeSwitches();
    void generatedPlates();
    void generatedPlatesDrawnEveryWay();
    void defaultMaterial_data();
    void defaultMaterial();
    void refusalKeepsValues();
    void sameShapesAsEzdxf_data();
    void sameShapesAsEzdxf();
    void hostile_data();
    void hostile();
    void longPolylineReadWhole();
    void farFromTheOriginExact();
};

// Where tools/make_dxf_fixtures.py writes the drawings it compares with ezdxf.
const QString DifferentialDir = QStringLiteral(TM_TEST_BUILD_DIR "/dxf-differential");

// The differential drawings are made again whenever their generator changes.
void TestDxf::initTestCase() {
    const QString script = QStringLiteral(TM_SOURCE_DIR "/tools/make_dxf_fixtures.py");
    const QFileInfo rows(DifferentialDir + QStringLiteral("/rows.json"));
    // The old output is kept only when rows.json exists and is no older than the script; editing
    // the script makes it newer, and the whole folder is rebuilt.
    if (rows.exists() && rows.lastModified() >= QFileInfo(script).lastModified())
        return;
    // Cleared first, so files from an older run can't be mixed with the new ones.
    QDir(DifferentialDir).removeRecursively();
    QProcess python;
    // The generator gets up to ten minutes (600000 ms); a timeout or a non-zero exit fails with
    // python's stderr as the message.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {script, QStringLiteral("--differential"), DifferentialDir});
    QVERIFY2(python.waitForFinished(600000) && python.exitCode() == 0,
             python.readAllStandardError().constData());
}

// Each drawing read, recognised with the defaults (outline origin, X then Y)
// and taken as SUS, height 6, chamfer ON into the sample record.
void TestDxf::drawings_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("refusedHoles");
    QTest::addColumn<int>("readError");
    QTest::addColumn<int>("origin");
    QTest::addColumn<QString>("said"); // a refusal says this
    // -1 in readError marks a drawing expected to read; origin is an int because the column holds
    // the enum as an int.
    const int none = -1;
    const int outline = int(Origin::Outline);

    // The slots come out as tool 51 with length, diameter and angle, and the large hole as 52 with
    // a diameter only; both keep chamfer 0 even with chamfer ON, while the other holes get 1.
    QTest::newRow("R2018, line outline, both slot forms, duplicate, outside, hidden layers")
        << Fixture("plate_r2018.dxf")
        << Rows({"11 20000 20000 6000    1", "23 20000 70000 6000    1", "32 50000 20000 6000    1",
                 "51 100000 50000 6000 20000 6000 30 0", "52 100000 110000 6000  32000  0",
                 "51 150000 90000 6000 18000 8000 0 0"})
        << QList<int>{} << none << outline << QString();
    QTest::newRow("R12, code page 932, polyline outline and R12 polyline slot")
        << Fixture("plate_r12_cp932.dxf")
        << Rows(
               {"1 20000 20000 6000    1", "22 40000 20000 6000    1", "51 80000 40000 6000 15000 5000 90 0"})
        << QList<int>{} << none << outline << QString();
    // The same file appears in the next row: with the outline origin it is refused for lacking an
    // outline, and with the drawing's origin it is taken.
    QTest::newRow("no outline: nothing taken until the drawing's origin is chosen")
        << Fixture("rotated_block.dxf") << QStringList() << QList<int>{} << none << outline
        << QStringLiteral("外形が見つかりません");
    QTest::newRow("nested rotated block, scaled block, array; no outline, drawing's origin chosen")
        << Fixture("rotated_block.dxf")
        << Rows({"21 10000 10000 6000    1", "21 10000 30000 6000    1", "21 25000 10000 6000    1",
                 "21 25000 30000 6000    1", "21 40000 10000 6000    1", "21 40000 30000 6000    1",
                 "2 100000 60000 6000    1", "31 100000 70000 6000    1",
                 "51 100000 80000 6000 12000 4000 90 0", "32 160000 20000 6000    1"})
        << QList<int>{} << none << int(Origin::Drawing) << QString();
    QTest::newRow("inches") << Fixture("inches.dxf")
                            << Rows({"33 25400 25400 6000    1", "13 50800 50800 6000    1"}) << QList<int>{}
                            << none << outline << QString();
    // Only 20 rows exist, so hole 21 is the one refused and named.
    QTest::newRow("21 holes") << Fixture("too_many.dxf") << QStringList() << QList<int>{21} << none << outline
                              << QStringLiteral("穴 21 が入りません");
    // The unknown size refuses hole 2, and no particular text is required, so said is empty.
    QTest::newRow("unknown size") << Fixture("unknown_size.dxf") << QStringList() << QList<int>{2} << none
                                  << outline << QString();
    QTest::newRow("cut file") << Fixture("cut.dxf") << QStringList() << QList<int>{}
                              << int(ReadError::Kind::Cut) << outline << QString();
    QTest::newRow("junk") << Fixture("junk.dxf") << QStringList() << QList<int>{}
                          << int(ReadError::Kind::NotDxf) << outline << QString();
    QTest::newRow("missing file") << Fixture("none.dxf") << QStringList() << QList<int>{}
                                  << int(ReadError::Kind::Unreadable) << outline << QString();
}

void TestDxf::drawings() {
    QFETCH(QString, file);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, refusedHoles);
    QFETCH(int, readError);
    QFETCH(int, origin);
    QFETCH(QString, said);

    const auto read = ReadDrawing(file);
    // A read error ends the row after its kind is checked; its message must name the file and, for
    // a cut drawing, a line above 0 that the message also shows.
    if (readError >= 0) {
        QVERIFY(std::holds_alternative<ReadError>(read));
        const ReadError &error = std::get<ReadError>(read);
        QCOMPARE(int(error.kind), readError);
        QVERIFY2(error.message.contains(QFileInfo(file).fileName()), qPrintable(error.message));
        if (error.kind == ReadError::Kind::Cut)
            QVERIFY2(error.line > 0 && error.message.contains(QString::number(error.line)),
                     qPrintable(error.message));
        return;
    }
    QVERIFY2(std::holds_alternative<Dxf::Drawing>(read), Why(read).constData());
    RecognitionChoices choices;
    choices.origin = Origin(origin);
    const Recognition recognised = RecogniseHoles(std::get<Dxf::Drawing>(read), choices);
    const Values before = SampleValues();
    const auto taken = TakeHoles(before, recognised, {Material::Sus, QStringLiteral("6"), true});
    // Either a refused hole or a required text marks a row expected to be refused.
    if (!refusedHoles.isEmpty() || !said.isEmpty()) {
        QVERIFY(std::holds_alternative<TakeRefusal>(taken));
        const TakeRefusal &refusal = std::get<TakeRefusal>(taken);
        QVERIFY2(refusal.message.contains(said), qPrintable(refusal.message));
        // Copied into a QList so QCOMPARE compares like types; each refused number must also
        // appear in the message.
        QCOMPARE(QList<int>(refusal.holes.begin(), refusal.holes.end()), refusedHoles);
        for (int hole : refusedHoles)
            QVERIFY2(refusal.message.contains(QString::number(hole)), qPrintable(refusal.message));
        return;
    }
    QVERIFY2(std::holds_alternative<Values>(taken), Why(taken).constData());
    const Values &after = std::get<Values>(taken);
    QStringList got;
    for (int k = 0; k < SlotMap::HoleCount; ++k)
        got << Row(after, k);
    QCOMPARE(got, rows);
    // Slots before ToolSlots lie outside the hole rows and must come back as they were.
    for (int slot = 0; slot < SlotMap::ToolSlots; ++slot)
        QCOMPARE(after[slot], before[slot]);
}

// The operator's choices on the R2018 plate: what each changes in hole 1..3.
void TestDxf::choices_data() {
    QTest::addColumn<int>("origin");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("material");
    QTest::addColumn<bool>("chamfer");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QStringList>("firstRows");

    // With the drawing's origin, each position gains the outline's corner (50, 30): 20000, 20000
    // becomes 70000, 50000.
    QTest::newRow("drawing origin") << int(Origin::Drawing) << int(Order::ByPosition) << int(Material::Sus)
                                    << true << "6"
                                    << QStringList{"11 70000 50000 6000    1", "23 70000 100000 6000    1",
                                                   "32 100000 50000 6000    1"};
    // For this plate the drawn order gives the same six rows as the by-position order in the
    // drawings test.
    QTest::newRow("drawing order") << int(Origin::Outline) << int(Order::AsDrawn) << int(Material::Sus)
                                   << true << "6" << QStringList{"11 20000 20000 6000    1",
                                                                 "23 20000 70000 6000    1",
                                                                 "32 50000 20000 6000    1",
                                                                 "51 100000 50000 6000 20000 6000 30 0",
                                                                 "52 100000 110000 6000  32000  0",
                                                                 "51 150000 90000 6000 18000 8000 0 0"};
    // Full-width digits １２．５ are read as 12.5 and stored as 12500; SS gives tools 16, 28 and 37
    // where SUS gave 11, 23 and 32, and chamfer OFF writes 0.
    QTest::newRow("SS, chamfer OFF, full-width height")
        << int(Origin::Outline) << int(Order::ByPosition) << int(Material::Ss) << false << "１２．５"
        << QStringList{"16 20000 20000 12500    0", "28 20000 70000 12500    0", "37 50000 20000 12500    0"};
}

void TestDxf::choices() {
    QFETCH(int, origin);
    QFETCH(int, order);
    QFETCH(int, material);
    QFETCH(bool, chamfer);
    QFETCH(QString, height);
    QFETCH(QStringList, firstRows);

    const auto read = ReadDrawing(Fixture("plate_r2018.dxf"));
    RecognitionChoices choices;
    choices.origin = Origin(origin);
    choices.order = Order(order);
    const Recognition recognised = RecogniseHoles(std::get<Dxf::Drawing>(read), choices);
    const auto taken = TakeHoles(SampleValues(), recognised, {Material(material), height, chamfer});
    QVERIFY2(std::holds_alternative<Values>(taken), Why(taken).constData());
    // Only the first rows listed are compared; later rows are not checked here.
    for (qsizetype k = 0; k < firstRows.size(); ++k)
        QCOMPARE(Row(std::get<Values>(taken), int(k)), firstRows[k]);
}

// Layer names in the drawing's code page; off and frozen layers left out
// until the operator switches them on.
void TestDxf::layers() {
    // Layer names must come back as Unicode from the code page 932 file.
    const auto japanese = ReadDrawing(Fixture("plate_r12_cp932.dxf"));
    QVERIFY(std::holds_alternative<Dxf::Drawing>(japanese));
    QStringList names;
    for (const Layer &layer : std::get<Dxf::Drawing>(japanese).layers)
        names << layer.name;
    QVERIFY2(names.contains(QStringLiteral("外形")) && names.contains(QStringLiteral("穴")),
             qPrintable(names.join(u',')));

    const Dxf::Drawing plate = std::get<Dxf::Drawing>(ReadDrawing(Fixture("plate_r2018.dxf")));
    RecognitionChoices choices;
    for (const Layer &layer : plate.layers) {
        // Only the layer named HIDDEN is off, and only FROZEN is frozen.
        QCOMPARE(layer.off, layer.name == QLatin1String("HIDDEN"));
        QCOMPARE(layer.frozen, layer.name == QLatin1String("FROZEN"));
        // One true per layer, in the plate's layer order, switches on every layer, hidden ones
        // included.
        choices.layersUsed.push_back(true);
    }
    const Recognition all = RecogniseHoles(plate, choices);
    // Eight candidates with every layer on, against six by default; two of them lie at (120, 160)
    // and (130, 160).
    QCOMPARE(int(all.holes.size()), 8);
    const auto isAt = [](double x, double y) {
        // Compares the centre in drawing units within 1e-6, not the rounded x and y.
        return [x, y](const Hole &h) { return std::hypot(h.centre.x - x, h.centre.y - y) < 1e-6; };
    };
    QVERIFY(std::any_of(all.holes.begin(), all.holes.end(), isAt(120, 160)));
    QVERIFY(std::any_of(all.holes.begin(), all.holes.end(), isAt(130, 160)));
}

// Beyond the outline and everything that is not a hole: shown, never taken.
void TestDxf::whatIsLeftOut() {
    const Recognition r = RecogniseHoles(std::get<Dxf::Drawing>(ReadDrawing(Fixture("plate_r2018.dxf"))));
    // The single outside shape is at the drawing's (300, 50) less the origin (50, 30), i.e.
    // 250000, 20000 in thousandths, beyond the 200 mm plate.
    QCOMPARE(int(r.outside.size()), 1);
    QCOMPARE(std::pair(r.outside[0].x, r.outside[0].y), std::pair(qint64(250000), qint64(20000)));
    QCOMPARE(r.origin.x, 50.0);
    QCOMPARE(r.origin.y, 30.0);
    // count() is checked first because at() throws for a kind the map lacks.
    for (const char *kind : {"TEXT", "MTEXT", "DIMENSION", "HATCH", "CENTERLINE"})
        QVERIFY2(r.unused.count(QString::fromLatin1(kind)) && r.unused.at(QString::fromLatin1(kind)) >= 1,
                 kind);
    // The two shapes on the off and frozen layers are counted under a heading of their own.
    QCOMPARE(r.unused.at(QStringLiteral("非表示の画層")), 2);
}

// Shapes at the edges of the rules, drawn by hand.
void TestDxf::handDrawn_data() {
    QTest::addColumn<QByteArray>("dxf");
    QTest::addColumn<QStringList>("holes"); // "shape x y length diameter angle" by ShapeName

    const QByteArray plate = Rectangle(0, 0, 200, 100);
    // Radius 3.305 gives Φ6.61, within 0.01 of 6.6; the next row's 3.31 gives 6.62, beyond it, so
    // that hole is unknown.
    QTest::newRow("plain size within 0.01")
        << HandDrawing(plate + CircleAt(10, 10, 3.305)) << QStringList{"Φ6.6 10000 10000 0 0 0"};
    QTest::newRow("plain size beyond 0.01")
        << HandDrawing(plate + CircleAt(10, 10, 3.31)) << QStringList{"不明 10000 10000 0 0 0"};
    // Radius 5.02 gives Φ10.04, too far from 10.0 to be plain, so it is a large hole that keeps
    // its diameter, 10040.
    QTest::newRow("just over 10 mm is large")
        << HandDrawing(plate + CircleAt(10, 10, 5.02)) << QStringList{"大穴 10000 10000 0 10040 0"};
    // Circles of two sizes at one centre can't be both, so the place is unknown.
    QTest::newRow("two sizes at one place")
        << HandDrawing(plate + CircleAt(10, 10, 3.3) + CircleAt(10, 10, 5))
        << QStringList{"不明 10000 10000 0 0 0"};
    // An arc of Φ7 round a Φ6 circle matches no thread, so the place is unknown.
    QTest::newRow("thread arc of no thread size")
        << HandDrawing(plate + CircleAt(10, 10, 3) + ArcAt(10, 10, 3.5, 0, 270))
        << QStringList{"不明 10000 10000 0 0 0"};
    QTest::newRow("arc without its circle")
        << HandDrawing(plate + ArcAt(10, 10, 3, 0, 270)) << QStringList{"不明 10000 10000 0 0 0"};
    // Positions round to the nearest thousandth: 10.0004 becomes 10000 and 20.0006 becomes 20001.
    QTest::newRow("rounded to 0.001")
        << HandDrawing(plate + CircleAt(10.0004, 20.0006, 1.65)) << QStringList{"Φ3.3 10000 20001 0 0 0"};
    // A polyline slot around (50, 50) with half-straight h = 5 and radius r = 2, turned 179.6°:
    // length 2h + 2r = 14, width 4, and the angle comes out as 0.
    QTest::newRow("slot at 179.6 degrees is 0") << [] {
        const double a = 179.6 * std::numbers::pi / 180, ux = std::cos(a), uy = std::sin(a);
        const double h = 5, r = 2;
        return HandDrawing(Rectangle(0, 0, 200, 100) +
                           ClosedPolyline({{50 - h * ux + r * uy, 50 - h * uy - r * ux},
                                           {50 + h * ux + r * uy, 50 + h * uy - r * ux},
                                           {50 + h * ux - r * uy, 50 + h * uy + r * ux},
                                           {50 - h * ux - r * uy, 50 - h * uy + r * ux}},
                                          {0, 1, 0, 1}));
    }() << QStringList{"長穴 50000 50000 14000 4000 0"};
    // An X of 1e39 and a line at 1e38 are dropped, while the good circle after them still counts.
    QTest::newRow("broken coordinates are left out")
        << HandDrawing(plate + "0\nCIRCLE\n8\n0\n10\n1e39\n20\n0\n40\n1.65\n" + LineFrom(1e38, 0, 1, 1) +
                       CircleAt(10, 10, 1.65))
        << QStringList{"Φ3.3 10000 10000 0 0 0"};
    // Extrusion (0, 0, -1) mirrors X, so the centre written as -30 lands at 30.
    QTest::newRow("mirrored circle (extrusion down)")
        << HandDrawing(plate + "0\nCIRCLE\n8\n0\n10\n-30\n20\n40\n40\n1.65\n210\n0\n220\n0\n230\n-1\n")
        << QStringList{"Φ3.3 30000 40000 0 0 0"};
    // Four lines joined by quarter arcs of radius 5 outline a 100 × 50 plate from (0, 0); the
    // circle at (120, 20) lies outside it, so one hole is expected.
    QTest::newRow("outline of lines and rounded arcs")
        << HandDrawing(LineFrom(5, 0, 95, 0) + ArcAt(95, 5, 5, 270, 360) + LineFrom(100, 5, 100, 45) +
                       ArcAt(95, 45, 5, 0, 90) + LineFrom(95, 50, 5, 50) + ArcAt(5, 45, 5, 90, 180) +
                       LineFrom(0, 45, 0, 5) + ArcAt(5, 5, 5, 180, 270) + CircleAt(20, 20, 1.65) +
                       CircleAt(120, 20, 1.65))
        << QStringList{"Φ3.3 20000 20000 0 0 0"};
}

void TestDxf::handDrawn() {
    QFETCH(QByteArray, dxf);
    QFETCH(QStringList, holes);
    // The raw fields, not the row text: length, diameter and angle stay 0 for kinds that do not
    // use them.
    const Recognition r = RecogniseBytes(dxf);
    QStringList got;
    for (const Hole &h : r.holes)
        got << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(ShapeName(h))
                   .arg(h.x)
                   .arg(h.y)
                   .arg(h.length)
                   .arg(h.diameter)
                   .arg(h.angle);
    QCOMPARE(got, holes);
}

// Drawings that would take without end, or be read wrong, are refused.
void TestDxf::bounds_data() {
    QTest::addColumn<QByteArray>("dxf");
    QTest::addColumn<int>("readError"); // -1: read, and the one hole is unknown

    // Block PIN holds one Φ3.3 circle at its base point.
    const QByteArray pin =
        "0\nBLOCK\n8\n0\n2\nPIN\n70\n0\n10\n0\n20\n0\n" + CircleAt(0, 0, 1.65) + "0\nENDBLK\n8\n0\n";
    // Groups 70 and 71 are the column and row counts and 44 and 45 the spacings: 32767 × 32767
    // copies must be refused, not expanded.
    QTest::newRow("array of 32767 x 32767")
        << HandDrawing("0\nINSERT\n8\n0\n2\nPIN\n10\n0\n20\n0\n70\n32767\n71\n32767\n44\n1\n45\n1\n", pin)
        << int(ReadError::Kind::TooComplex);
    QByteArray levels = pin;
    // Ten levels of blocks, each holding ten of the one below: 10^10 circles.
    for (int level = 1; level <= 10; ++level) {
        // Blocks L1 to L10; each inserts the block below it ten times, at x 0 to 90, and L1
        // inserts PIN.
        levels += "0\nBLOCK\n8\n0\n2\nL" + QByteArray::number(level) + "\n70\n0\n10\n0\n20\n0\n";
        for (int i = 0; i < 10; ++i)
            levels += "0\nINSERT\n8\n0\n2\n" +
                      (level == 1 ? QByteArray("PIN") : "L" + QByteArray::number(level - 1)) + "\n10\n" +
                      QByteArray::number(i * 10) + "\n20\n0\n";
        levels += "0\nENDBLK\n8\n0\n";
    }
    QTest::newRow("blocks ten deep, ten wide")
        << HandDrawing("0\nINSERT\n8\n0\n2\nL10\n10\n0\n20\n0\n", levels) << int(ReadError::Kind::TooComplex);
    // One 1000-vertex polyline in a block inserted as a 50 × 50 array: 2,500,000 vertices in all.
    QByteArray longMark = "0\nBLOCK\n8\n0\n2\nMARK\n70\n0\n10\n0\n20\n0\n0\nLWPOLYLINE\n8\n0\n90\n1000\n";
    for (int i = 0; i < 1000; ++i)
        longMark += "10\n" + QByteArray::number(i) + "\n20\n0\n";
    QTest::newRow("array of a polyline of 1000 vertices, 2500 copies")
        << HandDrawing("0\nINSERT\n8\n0\n2\nMARK\n10\n0\n20\n0\n70\n50\n71\n50\n44\n1\n45\n1\n",
                       longMark + "0\nENDBLK\n8\n0\n")
        << int(ReadError::Kind::TooComplex);
    // SELF inserts itself, so expanding it would never end.
    QTest::newRow("block holding itself")
        << HandDrawing("0\nINSERT\n8\n0\n2\nSELF\n10\n0\n20\n0\n",
                       "0\nBLOCK\n8\n0\n2\nSELF\n70\n0\n10\n0\n20\n0\n" + CircleAt(1, 1, 1.65) +
                           "0\nINSERT\n8\n0\n2\nSELF\n10\n5\n20\n0\n0\nENDBLK\n8\n0\n")
        << int(ReadError::Kind::TooComplex);
    // A section that never closes is a drawing cut short.
    QTest::newRow("section never closed")
        << QByteArray("0\nSECTION\n2\nENTITIES\n" + CircleAt(1, 1, 1.65)) << int(ReadError::Kind::Cut);
    QTest::newRow("EOF inside a section")
        << QByteArray("0\nSECTION\n2\nENTITIES\n" + CircleAt(1, 1, 1.65) + "0\nEOF\n")
        << int(ReadError::Kind::Cut);
    // An x where a group code must stand.
    QTest::newRow("group code not a number")
        << HandDrawing(CircleAt(1, 1, 1.65) + "x\n1\n") << int(ReadError::Kind::NotDxf);
    // 22 bytes, given so the trailing NUL is kept.
    QTest::newRow("binary DXF") << QByteArray("AutoCAD Binary DXF\r\n\x1a\x00", 22)
                                << int(ReadError::Kind::NotDxf);
    // The count says 4 but no vertex follows; the circle's groups after it must not be taken as
    // vertices.
    QTest::newRow("polyline of four vertices without any")
        << HandDrawing("0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n" + CircleAt(20000.001, 10, 1.65))
        << int(ReadError::Kind::NotDxf);
    // A polyline's or a spline's count disagreeing with the values that
    // follow it is a broken entity, not a guess.
    QTest::newRow("polyline counting its vertices twice")
        << HandDrawing("0\nLWPOLYLINE\n8\n0\n90\n2\n10\n0\n20\n0\n90\n500\n10\n1\n20\n1\n")
        << int(ReadError::Kind::NotDxf);
    // Group 90 says 1, but two vertices follow.
    QTest::newRow("polyline with more vertices than it counts")
        << HandDrawing("0\nLWPOLYLINE\n8\n0\n90\n1\n10\n0\n20\n0\n10\n1\n20\n1\n")
        << int(ReadError::Kind::NotDxf);
    // Group 72 says one knot, but three 40 groups follow.
    QTest::newRow("spline knots beyond their count")
        << HandDrawing("0\nSPLINE\n8\n0\n72\n1\n73\n0\n74\n0\n40\n0\n40\n1\n40\n2\n")
        << int(ReadError::Kind::NotDxf);
    // Puts a TABLES section whose LAYER table counts -2 in place of HandDrawing's empty HEADER,
    // which mid skips.
    QTest::newRow("table of negative size")
        << QByteArray(
               "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n-2\n0\nENDTAB\n0\nENDSEC\n" +
               HandDrawing(CircleAt(1, 1, 1.65)).mid(QByteArray("0\nSECTION\n2\nHEADER\n0\nENDSEC\n").size()))
        << int(ReadError::Kind::NotDxf);
    // 99 is no $INSUNITS code.
    QTest::newRow("unknown unit") << HandDrawing(CircleAt(1, 1, 1.65), {}, "9\n$INSUNITS\n70\n99\n")
                                  << int(ReadError::Kind::Units);
    // One byte past MaxDrawingBytes; the contents don't matter.
    QTest::newRow("more bytes than the bound")
        << QByteArray(MaxDrawingBytes + 1, ' ') << int(ReadError::Kind::TooLarge);
    // Radius 1.5 gives Φ3.0, not a plain size: there is no outline, but the drawing reads and its
    // one hole is unknown.
    QTest::newRow("a circle of no drill size") << HandDrawing(CircleAt(20000.001, 10, 1.5)) << -1;
}

void TestDxf::bounds() {
    QFETCH(QByteArray, dxf);
    QFETCH(int, readError);
    const auto read = Parse(dxf);
    if (readError >= 0) {
        QVERIFY(std::holds_alternative<ReadError>(read));
        QCOMPARE(int(std::get<ReadError>(read).kind), readError);
        QVERIFY(!std::get<ReadError>(read).message.isEmpty());
        return;
    }
    QVERIFY(std::holds_alternative<Dxf::Drawing>(read));
    // Recognised with the default choices.
    const Recognition r = RecogniseHoles(std::get<Dxf::Drawing>(read));
    QCOMPARE(int(r.holes.size()), 1);
    QCOMPARE(r.holes[0].kind, HoleKind::None);
}

// Thousands of arcs around thousands of circles at one spot are one place:
// looked at once, never taken. Thousands of large circles overlapping along a
// line would make every circle look at every other: recognition stops at its
// bound and nothing is taken.
void TestDxf::shapesHeapedOnOneSpot() {
    QByteArray arcs;
    // 5000 arcs at (50, 50) with radii from 2 to 6.999 mm.
    for (int i = 0; i < 5000; ++i)
        arcs += ArcAt(50, 50, 2 + i * 0.001, 0, 270);
    const QByteArray pin =
        "0\nBLOCK\n8\n0\n2\nPIN\n70\n0\n10\n0\n20\n0\n" + CircleAt(0, 0, 1.65) + "0\nENDBLK\n8\n0\n";
    // 5000 PINs with spacing 0 all land on (50, 50): 5000 identical circles.
    const QByteArray heap = "0\nINSERT\n8\n0\n2\nPIN\n10\n50\n20\n50\n70\n5000\n71\n1\n44\n0\n45\n0\n";
    const Recognition r = RecogniseBytes(HandDrawing(arcs + heap, pin));
    // The whole heap is one unknown candidate, so taking refuses.
    QCOMPARE(int(r.holes.size()), 1);
    QCOMPARE(r.holes[0].kind, HoleKind::None);
    const auto taken = TakeHoles(SampleValues(), r, {Material::Sus, QStringLiteral("6"), false});
    QVERIFY(std::holds_alternative<TakeRefusal>(taken));

    const QByteArray disc =
        "0\nBLOCK\n8\n0\n2\nDISC\n70\n0\n10\n0\n20\n0\n" + CircleAt(0, 0, 45) + "0\nENDBLK\n8\n0\n";
    // 20000 Φ90 discs 0.06 mm apart along X: each overlaps 1500 neighbours on either side, so
    // recognition stops at its bound and is marked incomplete.
    const QByteArray row = "0\nINSERT\n8\n0\n2\nDISC\n10\n50\n20\n50\n70\n20000\n71\n1\n44\n0.06\n45\n0\n";
    const Recognition overlapping = RecogniseBytes(HandDrawing(Rectangle(0, 0, 1500, 150) + row, disc));
    QVERIFY(!overlapping.complete);
    const auto refused = TakeHoles(SampleValues(), overlapping, {Material::Sus, QStringLiteral("6"), false});
    QVERIFY(std::holds_alternative<TakeRefusal>(refused));
    // The refusal stays short: fewer than ten line breaks.
    QVERIFY(std::get<TakeRefusal>(refused).message.count(u'\n') < 10);

    // An ordinary plate is complete, so the flag is not simply false everywhere.
    const Recognition plate = RecogniseHoles(std::get<Dxf::Drawing>(ReadDrawing(Fixture("plate_r2018.dxf"))));
    QVERIFY(plate.complete);
}

// Drawings as CAD programs and draughtsmen draw them: what is a candidate
// (and of which kind), what the report says, and what taking every
// candidate says.
void TestDxf::asDrawn_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("origin");
    QTest::addColumn<QStringList>("candidates"); // "kind x y", unknown ones as 不明
    QTest::addColumn<QStringList>("report");     // texts the report holds
    QTest::addColumn<QString>("refusal");        // empty: taken

    const int outline = int(Origin::Outline);
    // The report line of the outline rows: a 200 × 100 outline whose corner is the drawing's (50,
    // 30).
    const QString plate = QStringLiteral("外形 200 × 100 mm、原点は図面の (50, 30)");
    QTest::newRow("threads of arc pieces and of a bulged polyline")
        << Fixture("thread_pieces.dxf") << outline
        << QStringList{"Φ6.6 20 20", "M6 50 30", "M10 80 30", "M6 110 30"}
        << QStringList{plate, "使わなかった図形: なし"} << QString();
    QTest::newRow("outline with a 0.02 mm gap at a corner")
        << Fixture("outline_gapped.dxf") << outline << QStringList{"Φ6.6 20 20"} << QStringList{plate}
        << QString();
    QTest::newRow("outline lines overshooting their corners by 1 mm")
        << Fixture("outline_overshooting.dxf") << outline << QStringList{"Φ6.6 20 20"} << QStringList{plate}
        << QString();
    QTest::newRow("A4 frame and title block around the plate")
        << Fixture("outline_framed.dxf") << outline << QStringList{"Φ6.6 20 20"}
        << QStringList{plate, "外形の外（取りません）: Φ6.6（図面の X 285, Y 12）",
                       "使わなかった図形: ポリライン 1、線 2"}
        << QString();
    // The refusal names hole 4, the unknown at (80, 60), with the shape it was seen as; the closed
    // 120 × 20 polyline is reported as not taken.
    QTest::newRow("shapes that used to vanish")
        << Fixture("vanishing.dxf") << outline
        << QStringList{"Φ6.6 20 20",  "大穴 30 60",  "長穴 30 110",    "不明 80 60",
                       "長穴 80 110", "大穴 130 60", "不明 131.5 110", "大穴 180 60"}
        << QStringList{"外形 300 × 150 mm、原点は図面の (50, 30)",
                       "取らない図形: 閉じたポリライン 120 × 20 mm"}
        << QStringLiteral("種類の分からない穴があります: 穴 4（X 80, Y 60、72 角形");
    QTest::newRow("two circles 0.02 mm apart are one hole")
        << Fixture("near_circles.dxf") << outline << QStringList{"Φ6.6 20 20"}
        << QStringList{plate, "穴 1 は二重に描かれています"} << QString();
    // The plate is 2900 mm wide, but X reaches only 0 to 2000 mm, so hole 2 at X 2400 is refused.
    QTest::newRow("a hole beyond the head's reach")
        << Fixture("out_of_reach.dxf") << outline << QStringList{"Φ6.6 20 20", "Φ6.6 2400 20"}
        << QStringList{"外形 2900 × 500 mm、原点は図面の (0, 0)"}
        << QStringLiteral("穴 2（X 2400, Y 20）: Ｘ軸が作業範囲（0～2000mm）の外です");
    // Without an outline the outline origin refuses everything; the next row uses the drawing's
    // origin, where the reach checks run and name each hole outside on its own line.
    QTest::newRow("no outline: nothing taken")
        << Fixture("no_outline_negative.dxf") << outline << QStringList{"Φ6.6 -50 20", "Φ6.6 20 -30"}
        << QStringList{"外形が見つかりません"} << QStringLiteral("外形が見つかりません");
    QTest::newRow("no outline, drawing's origin chosen: the checks name both")
        << Fixture("no_outline_negative.dxf") << int(Origin::Drawing)
        << QStringList{"Φ6.6 -50 20", "Φ6.6 20 -30"} << QStringList{"外形なし、原点は図面の (0, 0)"}
        << QStringLiteral("穴 1（X -50, Y 20）: Ｘ軸が作業範囲（0～2000mm）の外です\n"
                          "穴 2（X 20, Y -30）: Ｙ軸が作業範囲（0～300mm）の外です");
    // The larger blank plate's four lines are left unused, and the drawn plate is still the
    // outline.
    QTest::newRow("a larger blank plate beside the drawn one")
        << Fixture("blank_plate_beside.dxf") << outline << QStringList{"Φ6.6 20 20"}
        << QStringList{plate, "使わなかった図形: 線 4"} << QString();
    // Six candidates, hole 3 marked as drawn twice, and the circle at the drawing's (300, 50)
    // reported outside.
    QTest::newRow("the sample plate's circle drawn twice")
        << Fixture("plate_r2018.dxf") << outline
        << QStringList{"M6 20 20", "Φ4.2 20 70", "Φ6.6 50 20", "長穴 100 50", "大穴 100 110", "長穴 150 90"}
        << QStringList{"外形 200 × 150 mm、原点は図面の (50, 30)", "穴 3 は二重に描かれています",
                       "外形の外（取りません）: Φ6.6（図面の X 300, Y 50）"}
        << QString();
}

void TestDxf::asDrawn() {
    QFETCH(QString, file);
    QFETCH(int, origin);
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, report);
    QFETCH(QString, refusal);

    const auto read = ReadDrawing(file);
    QVERIFY2(std::holds_alternative<Dxf::Drawing>(read), Why(read).constData());
    RecognitionChoices choices;
    choices.origin = Origin(origin);
    const Recognition r = RecogniseHoles(std::get<Dxf::Drawing>(read), choices);
    // Every drawing here must finish within recognition's bound.
    QVERIFY(r.complete);
    QCOMPARE(Candidates(r), candidates);
    // A hole has a reason exactly when its kind is unknown; a failure shows what it was seen as
    // and why.
    for (const Hole &h : r.holes)
        QVERIFY2(h.Known() == h.reason.isEmpty(), qPrintable(h.seen + u':' + h.reason));
    const QStringList said = RecognitionReport(r);
    QVERIFY2(Missing(said, report).isEmpty(), qPrintable(said.join(u'\n')));
    const auto taken = TakeHoles(SampleValues(), r, {Material::Sus, QStringLiteral("6"), false});
    if (refusal.isEmpty()) {
        QVERIFY2(std::holds_alternative<Values>(taken), Why(taken).constData());
    } else {
        QVERIFY(std::holds_alternative<TakeRefusal>(taken));
        QVERIFY2(std::get<TakeRefusal>(taken).message.contains(refusal), Why(taken).constData());
    }
}

// Ellipses and splines, which the reader gives as shapes of their own.
void TestDxf::builtDrawings_data() {
    QTest::addColumn<Dxf::Drawing>("drawing");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QStringList>("report");

    // Major axis (0, 3.3 × 1.0000002) with ratio 1/1.0000002 gives a minor axis of 3.3: a circle
    // but for a hair, read as the Φ6.6 at (20, 20).
    Dxf::Drawing scaled = BuiltPlate();
    // A Φ6.6 block inserted with a y scale of 1.0000002.
    scaled.ellipses.push_back(
        {{70, 50}, {0, 3.3 * 1.0000002}, 1 / 1.0000002, 0, 2 * std::numbers::pi, Shown(1)});
    QTest::newRow("circle scaled by a hair is that circle")
        << scaled << QStringList{"Φ6.6 20 20"} << QStringList{"使わなかった図形: なし"};

    Dxf::Drawing oval = BuiltPlate();
    // Ratio 0.6 makes a true oval: the full one is an unknown candidate, while the half from 0 to
    // π is open and left unused.
    oval.ellipses.push_back({{70, 50}, {5, 0}, 0.6, 0, 2 * std::numbers::pi, Shown(1)});
    oval.ellipses.push_back({{120, 50}, {5, 0}, 0.6, 0, std::numbers::pi, Shown(2)});
    QTest::newRow("full ellipse unknown, half ellipse unused")
        << oval << QStringList{"不明 20 20"} << QStringList{"使わなかった図形: 楕円 1"};

    Dxf::Drawing splines = BuiltPlate();
    // The closed spline is an unknown candidate; the open one is left unused.
    splines.splines.push_back({{{65, 45}, {75, 45}, {75, 55}, {65, 55}}, true, Shown(1)});
    splines.splines.push_back({{{100, 45}, {110, 45}, {110, 55}}, false, Shown(2)});
    QTest::newRow("closed spline unknown, open spline unused")
        << splines << QStringList{"不明 20 20"} << QStringList{"使わなかった図形: スプライン 1"};

    Dxf::Drawing threadArc = BuiltPlate();
    // A circular ellipse arc of three quarters around a Φ5.0: an M6.
    threadArc.circles.push_back({{100, 60}, 2.5, Shown(1)});
    threadArc.ellipses.push_back({{100, 60}, {3, 0}, 1, 0, 1.5 * std::numbers::pi, Shown(2)});
    QTest::newRow("circular ellipse arc as a thread's arc")
        << threadArc << QStringList{"M6 50 30"} << QStringList{"使わなかった図形: なし"};
}

void TestDxf::builtDrawings() {
    QFETCH(Dxf::Drawing, drawing);
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, report);
    const Recognition r = RecogniseHoles(drawing);
    QCOMPARE(Candidates(r), candidates);
    const QStringList said = RecognitionReport(r);
    QVERIFY2(Missing(said, report).isEmpty(), qPrintable(said.join(u'\n')));
}

// 990 x 990 circles of a size no drill has: every one a candidate, and a
// refusal of a few lines that names 20 of them.
void TestDxf::hugeArrayAnswersBounded() {
    const auto read = ReadDrawing(Fixture("array_990.dxf"));
    QVERIFY2(std::holds_alternative<Dxf::Drawing>(read), Why(read).constData());
    RecognitionChoices choices;
    choices.origin = Origin::Drawing;
    const Recognition r = RecogniseHoles(std::get<Dxf::Drawing>(read), choices);
    QVERIFY(r.complete);
    // 990 × 990 = 980,100 candidates, all kept.
    QCOMPARE(int(r.holes.size()), 990 * 990);
    const auto taken = TakeHoles(SampleValues(), r, {Material::Sus, QStringLiteral("6"), false});
    QVERIFY(std::holds_alternative<TakeRefusal>(taken));
    const QString message = std::get<TakeRefusal>(taken).message;
    // 20 holes named and the rest counted: 980,100 − 20 = 980,080.
    QVERIFY2(message.contains(QStringLiteral("ほか 980,080 個")), qPrintable(message.left(2000)));
    QVERIFY2(message.size() < 3000 && message.count(u'\n') < 10, qPrintable(message.left(2000)));
    const QStringList report = RecognitionReport(r);
    // The report must stay bounded as well.
    QVERIFY(report.join(u'\n').size() < 3000);
}

// The operator leaves out candidates: unknown ones off by default, and more
// than 20 holes taken 20 at a time.
void TestDxf::takeSwitches() {
    const Recognition r = RecogniseHoles(std::get<Dxf::Drawing>(ReadDrawing(Fixture("vanishing.dxf"))));
    // The two false switches are the unknown candidates, holes 4 and 7.
    TakeSwitches take = DefaultTake(r);
    QCOMPARE(take, (TakeSwitches{true, true, true, false, true, true, false, true}));
    // Skipped candidates leave no gap in the rows: the six known holes fill rows 0 to 5, so the
    // slot at (30, 110) is row 2 and row 6 is unused.
    const auto taken = TakeHoles(SampleValues(), r, take, {Material::Sus, QStringLiteral("6"), false});
    QVERIFY2(std::holds_alternative<Values>(taken), Why(taken).constData());
    // Rows 1..6: the recognised candidates in their numbering.
    QCOMPARE(Row(std::get<Values>(taken), 2), QStringLiteral("51 30000 110000 6000 20000 6000 0 0"));
    QCOMPARE(Row(std::get<Values>(taken), 6), Unused);
    // Switching on the unknown hole 4 (index 3) refuses and names it.
    take[3] = true;
    const auto refused = TakeHoles(SampleValues(), r, take, {Material::Sus, QStringLiteral("6"), false});
    QVERIFY(std::holds_alternative<TakeRefusal>(refused));
    QCOMPARE(std::get<TakeRefusal>(refused).holes, std::vector<int>{4});

    const Recognition many = RecogniseHoles(std::get<Dxf::Drawing>(ReadDrawing(Fixture("too_many.dxf"))));
    // The 21 holes are split, 20 to one take and the last to another, and each take starts again
    // at row 1, so hole 21 lands in row 0.
    TakeSwitches first(many.holes.size(), false), rest(many.holes.size(), false);
    for (std::size_t i = 0; i < many.holes.size(); ++i)
        (i < 20 ? first : rest)[i] = true;
    QVERIFY(
        std::holds_alternative<Values>(TakeHoles(SampleValues(), many, first, {Material::Sus, "6", false})));
    const auto second = TakeHoles(SampleValues(), many, rest, {Material::Sus, "6", false});
    QVERIFY2(std::holds_alternative<Values>(second), Why(second).constData());
    QCOMPARE(Row(std::get<Values>(second), 0), QStringLiteral("22 250000 50000 6000    0"));
}

// Any plate of holes that do not touch, at any place to 0.001 mm and any
// angle, drawn in either form, gives back exactly those holes.
void TestDxf::generatedPlates() {
    // A fixed seed, so every run builds the same 200 plates.
    QRandomGenerator random(24);
    const double plainSizes[] = {2.6, 3.3, 4.2, 5.0, 6.6, 7.0, 8.5, 10.0};
    const std::pair<double, double> threads[] = {{3, 2.5}, {4, 3.3}, {5, 4.2}, {6, 5.0}, {8, 6.8}, {10, 8.5}};
    for (int plate = 0; plate < 200; ++plate) {
        // A 1000 × 300 plate at (100, 50); rx and ry are thousandths from that corner.
        QByteArray entities = Rectangle(100, 50, 1100, 350);
        QStringList expected;
        const int count = 1 + random.bounded(20);
        for (int i = 0; i < count; ++i) {
            // One hole in each 50 mm cell of a 20 x 6 grid: they never touch.
            const int cell = i * 6 + random.bounded(6);
            // Column cell / 6 of 20 and row cell % 6 of 6; the hole sits 20 to 30 mm into its 50
            // mm cell, e.g. i = 3 with a draw of 2 gives cell 20, so x lies between 270 and 280.
            const double x = 100 + (cell / 6) * 50 + 20 + random.bounded(10000) / 1000.0;
            const double y = 50 + (cell % 6) * 50 + 20 + random.bounded(10000) / 1000.0;
            const qint64 rx = std::llround((x - 100) * 1000), ry = std::llround((y - 50) * 1000);
            switch (random.bounded(4)) {
            case 0: {
                const double d = plainSizes[random.bounded(8)];
                entities += CircleAt(x, y, d / 2);
                expected << QStringLiteral("Φ%1 %2 %3").arg(d, 0, 'f', 1).arg(rx).arg(ry);
                break;
            }
            case 1: {
                // A drill circle with an arc of the thread's size over 270°, started anywhere.
                const auto [size, drill] = threads[random.bounded(6)];
                const double start = random.bounded(360);
                entities += CircleAt(x, y, drill / 2) + ArcAt(x, y, size / 2, start, start + 270);
                expected << QStringLiteral("M%1 %2 %3").arg(size).arg(rx).arg(ry);
                break;
            }
            case 2: {
                // Width 2 to 7 and straight part 1 to 10 at any whole degree; the length is
                // straight + width, and the angle is taken modulo 180, e.g. 200° gives 20.
                const int degrees = random.bounded(360);
                const double width = 2 + random.bounded(6), straight = 1 + random.bounded(10);
                const double a = degrees * std::numbers::pi / 180, ux = std::cos(a), uy = std::sin(a);
                const double h = straight / 2, r = width / 2;
                const QPointF c1(x - h * ux, y - h * uy), c2(x + h * ux, y + h * uy);
                const QPointF n(-uy * r, ux * r);
                // Either a closed polyline whose bulges of 1 make semicircle ends, or two half
                // arcs joined by two lines.
                if (random.bounded(2)) {
                    entities += ClosedPolyline({c1 - n, c2 - n, c2 + n, c1 + n}, {0, 1, 0, 1});
                } else {
                    entities += ArcAt(c2.x(), c2.y(), r, degrees - 90, degrees + 90) +
                                ArcAt(c1.x(), c1.y(), r, degrees + 90, degrees + 270) +
                                LineFrom(c2.x() + n.x(), c2.y() + n.y(), c1.x() + n.x(), c1.y() + n.y()) +
                                LineFrom(c1.x() - n.x(), c1.y() - n.y(), c2.x() - n.x(), c2.y() - n.y());
                }
                expected << QStringLiteral("長穴 %1 %2 %3 %4 %5")
                                .arg(rx)
                                .arg(ry)
                                .arg(std::llround((straight + width) * 1000))
                                .arg(std::llround(width * 1000))
                                .arg(degrees % 180);
                break;
            }
            default: {
                // Diameter 12 to 31.999 mm: a large hole that keeps its diameter.
                const double d = 12 + random.bounded(20000) / 1000.0;
                entities += CircleAt(x, y, d / 2);
                expected << QStringLiteral("大穴 %1 %2 %3").arg(rx).arg(ry).arg(std::llround(d * 1000));
            }
            }
        }
        RecognitionChoices asDrawn;
        // AsDrawn keeps the candidates in the order they were written, the order of the expected
        // list.
        asDrawn.order = Order::AsDrawn;
        const Recognition r = RecogniseBytes(HandDrawing(entities), asDrawn);
        QStringList got;
        for (const Hole &h : r.holes) {
            QString row = QStringLiteral("%1 %2 %3").arg(ShapeName(h)).arg(h.x).arg(h.y);
            if (h.kind == HoleKind::Elongated)
                row += QStringLiteral(" %1 %2 %3").arg(h.length).arg(h.diameter).arg(h.angle);
            if (h.kind == HoleKind::Large)
                row += QStringLiteral(" %1").arg(h.diameter);
            got << row;
        }
        QCOMPARE(got, expected);
    }
}

// Every hole drawn in any of the ways CAD programs draw it, and closed shapes
// of hole size that are no hole, on generated plates: each is a candidate at
// its place, of its kind or unknown, and no shape is left unused.
void TestDxf::generatedPlatesDrawnEveryWay() {
    using std::numbers::pi;
    // A fixed seed, so every run builds the same 300 plates.
    QRandomGenerator random(28);
    const double plainSizes[] = {2.6, 3.3, 4.2, 5.0, 6.6, 7.0, 8.5, 10.0};
    const std::pair<double, double> threads[] = {{3, 2.5}, {4, 3.3}, {5, 4.2}, {6, 5.0}, {8, 6.8}, {10, 8.5}};
    for (int plate = 0; plate < 300; ++plate) {
        // Shapes are built directly as a Drawing, without going through the DXF reader.
        Dxf::Drawing d;
        d.layers.push_back({QStringLiteral("0")});
        int order = 0;
        // Each shape takes the next order, so AsDrawn follows the order of building.
        auto next = [&] { return Source{0, order++, 0}; };
        d.polylines.push_back({{{100, 50}, {1100, 50}, {1100, 350}, {100, 350}}, {0, 0, 0, 0}, true, next()});
        auto arc = [&](double x, double y, double r, double start, double end) {
            d.arcs.push_back({{x, y}, r, start, end, next()});
        };
        auto line = [&](QPointF a, QPointF b) {
            d.lines.push_back({{a.x(), a.y()}, {b.x(), b.y()}, next()});
        };
        QStringList expected;
        const int count = 1 + random.bounded(20);
        for (int i = 0; i < count; ++i) {
            const int cell = i * 6 + random.bounded(6);
            const double x = 100 + (cell / 6) * 50 + 20 + random.bounded(10000) / 1000.0;
            const double y = 50 + (cell % 6) * 50 + 20 + random.bounded(10000) / 1000.0;
            auto at = [](double v, double from) { return std::llround((v - from) * 1000); };
            const int form = random.bounded(5);
            if (form == 0) { // a plain hole, one of six ways
                const double r = plainSizes[random.bounded(8)] / 2;
                // Six forms: a circle; two half arcs, the second running past 360; one arc whose
                // start equals its end; a closed two-point polyline whose bulges of 1 make two
                // semicircles; a nearly round ellipse; five 72° arcs.
                switch (random.bounded(6)) {
                case 0:
                    d.circles.push_back({{x, y}, r, next()});
                    break;
                case 1:
                    arc(x, y, r, 30, 210);
                    arc(x, y, r, 210, 390);
                    break;
                case 2:
                    arc(x, y, r, 77, 77);
                    break;
                case 3:
                    d.polylines.push_back({{{x - r, y}, {x + r, y}}, {1, 1}, true, next()});
                    break;
                case 4:
                    d.ellipses.push_back({{x, y}, {0, r * 1.0000002}, 1 / 1.0000002, 0, 2 * pi, next()});
                    break;
                default:
                    for (int k = 0; k < 5; ++k)
                        arc(x, y, r, k * 72, (k + 1) * 72);
                }
                expected << QStringLiteral("Φ%1 %2 %3").arg(2 * r, 0, 'f', 1).arg(at(x, 100)).arg(at(y, 50));
            } else if (form == 1) { // a thread: its arc in pieces or as a bulged polyline
                const auto [size, drill] = threads[random.bounded(6)];
                // The thread's arc covers 210 to 319°, either as one polyline piece with bulge
                // tan(cover/4) or as 1 to 4 arcs.
                const double start = random.bounded(360), cover = 210 + random.bounded(110);
                d.circles.push_back({{x, y}, drill / 2, next()});
                if (random.bounded(2)) {
                    const double a = start * pi / 180, b = (start + cover) * pi / 180, r = size / 2;
                    d.polylines.push_back({{{x + r * std::cos(a), y + r * std::sin(a)},
                                            {x + r * std::cos(b), y + r * std::sin(b)}},
                                           {std::tan(cover * pi / 180 / 4), 0},
                                           false,
                                           next()});
                } else {
                    const int pieces = 1 + random.bounded(4);
                    for (int k = 0; k < pieces; ++k)
                        arc(x, y, size / 2, start + cover * k / pieces, start + cover * (k + 1) / pieces);
                }
                expected << QStringLiteral("M%1 %2 %3").arg(size).arg(at(x, 100)).arg(at(y, 50));
            } else if (form == 2) { // a slot with extra vertices or fillets
                const int degrees = random.bounded(360);
                const double width = 2 + random.bounded(6), straight = 1 + random.bounded(10);
                const double a = degrees * pi / 180, ux = std::cos(a), uy = std::sin(a);
                const double h = straight / 2, r = width / 2;
                const QPointF c1(x - h * ux, y - h * uy), c2(x + h * ux, y + h * uy), n(-uy * r, ux * r);
                // m1 and m2 are the midpoints of the long sides: extra vertices on straight edges,
                // which must not break the slot.
                const QPointF m1 = (c1 + c2) / 2 - n, m2 = (c1 + c2) / 2 + n;
                if (random.bounded(2)) {
                    const QPointF p[] = {c1 - n, m1, c2 - n, c2 + n, m2, c1 + n};
                    Polyline poly{{}, {0, 0, 1, 0, 0, 1}, true, next()};
                    for (const QPointF &q : p)
                        poly.points.push_back({q.x(), q.y()});
                    d.polylines.push_back(poly);
                } else {
                    // Or lines with each end drawn as two quarter arcs meeting on the slot's axis.
                    line(c1 - n, c2 - n);
                    arc(c2.x(), c2.y(), r, degrees - 90, degrees);
                    arc(c2.x(), c2.y(), r, degrees, degrees + 90);
                    line(c2 + n, c1 + n);
                    arc(c1.x(), c1.y(), r, degrees + 90, degrees + 180);
                    arc(c1.x(), c1.y(), r, degrees + 180, degrees + 270);
                }
                expected << QStringLiteral("長穴 %1 %2").arg(at(x, 100)).arg(at(y, 50));
            } else if (form == 3) { // a closed shape of hole size that is no hole
                // A regular polygon of 3 to 12 sides and radius 2 to 7, as a polyline or a spline,
                // or else an ellipse of ratio 0.5; the expected place is the middle of its
                // bounding box.
                const int sides = 3 + random.bounded(10);
                const double r = 2 + random.bounded(6);
                std::vector<Dxf::Point> points;
                for (int k = 0; k < sides; ++k)
                    points.push_back(
                        {x + r * std::cos(2 * pi * k / sides), y + r * std::sin(2 * pi * k / sides)});
                double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
                for (const Dxf::Point &p : points) {
                    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
                    y1 = std::max(y1, p.y);
                }
                switch (random.bounded(3)) {
                case 0:
                    d.polylines.push_back({points, std::vector<double>(points.size(), 0), true, next()});
                    break;
                case 1:
                    d.splines.push_back({points, true, next()});
                    break;
                default:
                    d.ellipses.push_back({{x, y}, {r, 0}, 0.5, 0, 2 * pi, next()});
                    // The ellipse's box is its own: 2r wide and r high.
                    x0 = x - r, x1 = x + r, y0 = y - r / 2, y1 = y + r / 2;
                }
                expected
                    << QStringLiteral("不明 %1 %2").arg(at((x0 + x1) / 2, 100)).arg(at((y0 + y1) / 2, 50));
            } else { // a plain hole drawn twice, a hair apart
                const double r = plainSizes[random.bounded(8)] / 2;
                d.circles.push_back({{x, y}, r, next()});
                // A second circle 0.03 mm over, expected as one hole with more than one copy.
                d.circles.push_back({{x + 0.03, y}, r, next()});
                expected
                    << QStringLiteral("Φ%1 %2 %3 二重").arg(2 * r, 0, 'f', 1).arg(at(x, 100)).arg(at(y, 50));
            }
        }
        RecognitionChoices asDrawn;
        asDrawn.order = Order::AsDrawn;
        const Recognition r = RecogniseHoles(d, asDrawn);
        QStringList got;
        for (const Hole &h : r.holes) {
            QString row = QStringLiteral("%1 %2 %3").arg(ShapeName(h)).arg(h.x).arg(h.y);
            if (h.copies > 1)
                row += QStringLiteral(" 二重");
            got << row;
            QVERIFY2(h.Known() == h.reason.isEmpty(), qPrintable(h.seen));
        }
        QCOMPARE(got, expected);
        // No shape may be outside or unused: each one is a candidate or part of one.
        QVERIFY(r.outside.empty());
        QVERIFY2(r.unused.empty(), qPrintable(RecognitionReport(r).join(u'\n')));
    }
}

void TestDxf::defaultMaterial_data() {
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<int>("material");
    QTest::newRow("none") << QStringList{} << int(Material::Sus);
    QTest::newRow("most SS") << QStringList{"6", "17", "1", "51"} << int(Material::Ss);
    // As many SUS as SS tools gives SUS, the same as no tools at all.
    QTest::newRow("as many of each") << QStringList{"6", "1"} << int(Material::Sus);
    // The expected SS shows tools 51 and 52 counting for neither material.
    QTest::newRow("elongated and large say nothing")
        << QStringList{"51", "52", "52", "28"} << int(Material::Ss);
}

void TestDxf::defaultMaterial() {
    QFETCH(QStringList, tools);
    QFETCH(int, material);
    // Only the tool slots are set; the others stay empty.
    Values values;
    for (qsizetype k = 0; k < tools.size(); ++k)
        values[SlotMap::ToolSlots + int(k)] = tools[k];
    QCOMPARE(int(DefaultMaterial(values)), material);
}

// A refusal gives no values at all, and names every reason.
void TestDxf::refusalKeepsValues() {
    const Recognition r = RecogniseHoles(std::get<Dxf::Drawing>(ReadDrawing(Fixture("plate_r2018.dxf"))));
    // An empty, zero, just-over-3000 or non-numeric height is each refused with a message naming
    // the material height.
    for (const QString &height :
         {QStringLiteral(""), QStringLiteral("0"), QStringLiteral("3000.001"), QStringLiteral("abc")}) {
        const auto taken = TakeHoles(SampleValues(), r, {Material::Sus, height, false});
        QVERIFY2(std::holds_alternative<TakeRefusal>(taken), qPrintable(height));
        QVERIFY(std::get<TakeRefusal>(taken).message.contains(QStringLiteral("材料高さ")));
    }
    // A Recognition with nothing in it is refused too.
    QVERIFY(std::holds_alternative<TakeRefusal>(
        TakeHoles(SampleValues(), Recognition{}, {Material::Sus, QStringLiteral("6"), false})));
}

namespace {

// Reader and ezdxf must agree to 1e-9 mm, far below the 0.001 mm that positions round to.
constexpr double Tolerance = 1e-9; // mm

bool Near(double a, double b) {
    return std::abs(a - b) <= Tolerance;
}

bool NearPoint(Point p, const QJsonArray &q) {
    return Near(p.x, q[0].toDouble()) && Near(p.y, q[1].toDouble());
}

// Arcs are compared by their end points, not their angles, so 390° and 30° match.
Point ArcEnd(Point c, double r, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}

// Point at parameter t: the centre plus cos t times the major axis plus sin t times ratio times
// the major axis turned a quarter counter-clockwise.
Point EllipsePoint(const Ellipse &e, double t) {
    return {e.centre.x + std::cos(t) * e.major.x - std::sin(t) * e.ratio * e.major.y,
            e.centre.y + std::cos(t) * e.major.y + std::sin(t) * e.ratio * e.major.x};
}

bool Same(const Circle &c, const QJsonValue &v) {
    const QJsonArray a = v.toArray();
    return Near(c.centre.x, a[0].toDouble()) && Near(c.centre.y, a[1].toDouble()) &&
           Near(c.radius, a[2].toDouble());
}

bool Same(const Arc &arc, const QJsonValue &v) {
    const QJsonArray a = v.toArray();
    const Point c{a[0].toDouble(), a[1].toDouble()};
    const double r = a[2].toDouble();
    const Point s = ArcEnd(c, r, a[3].toDouble()), e = ArcEnd(c, r, a[4].toDouble());
    const Point s2 = ArcEnd(arc.centre, arc.radius, arc.start), e2 = ArcEnd(arc.centre, arc.radius, arc.end);
    return Near(arc.centre.x, c.x) && Near(arc.centre.y, c.y) && Near(arc.radius, r) && Near(s.x, s2.x) &&
           Near(s.y, s2.y) && Near(e.x, e2.x) && Near(e.y, e2.y);
}

bool Same(const Line &l, const QJsonValue &v) {
    const QJsonArray a = v.toArray();
    return Near(l.a.x, a[0].toDouble()) && Near(l.a.y, a[1].toDouble()) && Near(l.b.x, a[2].toDouble()) &&
           Near(l.b.y, a[3].toDouble());
}

// The closed flag, the counts and every vertex and bulge must match; a bulge list of another
// length never matches.
bool Same(const Polyline &p, const QJsonValue &v) {
    const QJsonObject o = v.toObject();
    const QJsonArray points = o[QLatin1String("points")].toArray(),
                     bulges = o[QLatin1String("bulges")].toArray();
    if (p.closed != o[QLatin1String("closed")].toBool() || qsizetype(p.points.size()) != points.size() ||
        p.bulges.size() != p.points.size())
        return false;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (!NearPoint(p.points[std::size_t(i)], points[i].toArray()) ||
            !Near(p.bulges[std::size_t(i)], bulges[i].toDouble()))
            return false;
    }
    return true;
}

bool Same(const Ellipse &e, const QJsonValue &v) {
    const QJsonObject o = v.toObject();
    const QJsonArray major = o[QLatin1String("major")].toArray();
    // The major axis may be flipped: with the same ratio it traces the same ellipse.
    const bool sameMajor = (Near(e.major.x, major[0].toDouble()) && Near(e.major.y, major[1].toDouble())) ||
                           (Near(e.major.x, -major[0].toDouble()) && Near(e.major.y, -major[1].toDouble()));
    if (!NearPoint(e.centre, o[QLatin1String("centre")].toArray()) || !sameMajor ||
        !(std::abs(e.ratio - o[QLatin1String("ratio")].toDouble()) <= 1e-12))
        return false;
    // A full ellipse must run exactly from 0 to 2π.
    if (o[QLatin1String("full")].toBool())
        return e.start == 0 && e.end == 2 * std::numbers::pi;
    // A partial ellipse is compared by the points at its two ends.
    const QJsonArray ends = o[QLatin1String("ends")].toArray();
    return NearPoint(EllipsePoint(e, e.start), ends[0].toArray()) &&
           NearPoint(EllipsePoint(e, e.end), ends[1].toArray());
}

// Each shape ezdxf gives matched by one of ours, in any order: the first
// that has no match, or nothing.
template <typename Shape> QString Unmatched(const std::vector<Shape> &ours, const QJsonArray &theirs) {
    // Counts are compared first, so a mismatch names both sizes.
    if (qsizetype(ours.size()) != theirs.size())
        return QStringLiteral("%1 against ezdxf's %2").arg(ours.size()).arg(theirs.size());
    // taken stops one of our shapes from matching two of theirs; each of theirs takes the first
    // free match.
    std::vector<bool> taken(ours.size());
    for (const QJsonValue &shape : theirs) {
        std::size_t i = 0;
        while (i < ours.size() && (taken[i] || !Same(ours[i], shape)))
            ++i;
        if (i == ours.size())
            return QString::fromUtf8(QJsonDocument(QJsonArray{shape}).toJson(QJsonDocument::Compact));
        taken[i] = true;
    }
    return {};
}

} // namespace

// Our reader's shapes equal those ezdxf reads back from the same drawing:
// versions, units, extrusions, blocks (nested, scaled, rotated, mirrored,
// arrays, scaled unevenly) and random plates anywhere within a kilometre.
void TestDxf::sameShapesAsEzdxf_data() {
    QTest::addColumn<QString>("file");
    // rows.json lists a row name and a file for each drawing the generator wrote; fewer than 300
    // rows fails the data function.
    QFile rows(DifferentialDir + QStringLiteral("/rows.json"));
    QVERIFY(rows.open(QIODevice::ReadOnly));
    const QJsonArray table = QJsonDocument::fromJson(rows.readAll()).array();
    QVERIFY(table.size() >= 300);
    for (const QJsonValue &row : table) {
        const QJsonArray cells = row.toArray();
        QTest::newRow(qPrintable(cells[0].toString())) << DifferentialDir + u'/' + cells[1].toString();
    }
}

void TestDxf::sameShapesAsEzdxf() {
    QFETCH(QString, file);
    const auto read = ReadDrawing(file);
    QVERIFY2(std::holds_alternative<Dxf::Drawing>(read), Why(read).constData());
    const Dxf::Drawing &drawing = std::get<Dxf::Drawing>(read);
    // The ezdxf shapes sit beside each drawing in a .json of the same name: chopped(4) drops
    // ".dxf".
    QFile json(file.chopped(4) + QStringLiteral(".json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    const QJsonObject theirs = QJsonDocument::fromJson(json.readAll()).object();
    // QVERIFY2 in the lambda returns only from the lambda, so the later kinds are still checked
    // after one fails.
    const auto check = [&](const char *kind, const QString &unmatched) {
        QVERIFY2(unmatched.isEmpty(), qPrintable(QLatin1String(kind) + QStringLiteral(": ") + unmatched));
    };
    check("circles", Unmatched(drawing.circles, theirs[QLatin1String("circles")].toArray()));
    check("arcs", Unmatched(drawing.arcs, theirs[QLatin1String("arcs")].toArray()));
    check("lines", Unmatched(drawing.lines, theirs[QLatin1String("lines")].toArray()));
    check("polylines", Unmatched(drawing.polylines, theirs[QLatin1String("polylines")].toArray()));
    check("ellipses", Unmatched(drawing.ellipses, theirs[QLatin1String("ellipses")].toArray()));
    // Each circle of these drawings must carry an uncertainty of 0.
    for (const Circle &c : drawing.circles)
        QCOMPARE(c.source.uncertainty, 0.0);
}

// Drawings made to break a reader: each is read right or refused with a
// message that names the drawing and, for a number, its line.
void TestDxf::hostile_data() {
    QTest::addColumn<QByteArray>("dxf");
    QTest::addColumn<QString>("said"); // empty: read, one Φ3.3 hole at (10, 10)

    const QByteArray plate = Rectangle(0, 0, 200, 100);
    // The circle's X is the 9th line of its entity after the header and the plate.
    const auto circleWithX = [&](const QByteArray &x) {
        return HandDrawing(plate + "0\nCIRCLE\n8\n0\n10\n" + x + "\n20\n10\n40\n1.65\n");
    };
    // The lines of the plate-only drawing, less the four closing lines the circle goes before,
    // plus 6: the X value is the sixth line of the circle's entity.
    const int xLine = int(HandDrawing(plate).count('\n')) - 4 + 6;
    // The exact message expected for a number that can't be read on that line.
    const auto unreadable = [&](const QString &field) {
        return QStringLiteral("図面「手書き.dxf」の %1 行目の数値「%2」が読めません。").arg(xLine).arg(field);
    };
    // 600 digits: the message shows the first 24 characters, then an ellipsis.
    QTest::newRow("a number of 600 digits")
        << circleWithX("1" + QByteArray(600, '0')) << unreadable(QStringLiteral("100000000000000000000000…"));
    // Each of these, the empty field included, must be refused rather than read as a prefix or a
    // special value.
    for (const char *field : {"70,5", "0x20", "30abc", "7 0", "70-", "nan", "inf", "1e999", "", "+-1"})
        QTest::newRow(qPrintable(QStringLiteral("X written %1").arg(QLatin1String(field))))
            << circleWithX(field) << unreadable(QString::fromLatin1(field));
    // Blanks and a CR around a number are trimmed, and it reads as 10.
    QTest::newRow("blanks around a number are no part of it") << circleWithX("  10.0 \r") << QString();
    // The unit code must be whole, so 4.5 is refused; it is the 8th line of the file.
    QTest::newRow("unit code with a fraction")
        << HandDrawing(plate + CircleAt(10, 10, 1.65), {}, "9\n$INSUNITS\n70\n4.5\n")
        << QStringLiteral("図面「手書き.dxf」の 8 行目の数値「4.5」が読めません。");
    // A UTF-8 byte-order mark and CR LF endings must still read.
    QTest::newRow("byte-order mark, CR LF")
        << QByteArray("\xEF\xBB\xBF" + HandDrawing(plate + CircleAt(10, 10, 1.65)).replace("\n", "\r\n"))
        << QString();
    QTest::newRow("missing block")
        << HandDrawing(plate + CircleAt(10, 10, 1.65) + "0\nINSERT\n8\n0\n2\nNOPE\n10\n0\n20\n0\n")
        << QStringLiteral("図面「手書き.dxf」を読めません。ブロック「NOPE」が図面にありません。");
    // An INSERT without group 2 names the empty block.
    QTest::newRow("reference naming no block")
        << HandDrawing(plate + CircleAt(10, 10, 1.65) + "0\nINSERT\n8\n0\n10\n0\n20\n0\n")
        << QStringLiteral("図面「手書き.dxf」を読めません。ブロック「」が図面にありません。");
    // 21 bytes of the binary sentinel, then three NULs and SECTION: refused with a message of its
    // own.
    QTest::newRow("binary DXF") << QByteArray("AutoCAD Binary DXF\r\n\x1a", 21) + QByteArray(3, '\0') +
                                       "SECTION"
                                << QStringLiteral("バイナリ形式の DXF には対応していません");
    // Six letters then NULs: refused with a message naming DWG.
    QTest::newRow("DWG") << QByteArray("AC1032") + QByteArray(6, '\0') << QStringLiteral("DWG");
}

void TestDxf::hostile() {
    QFETCH(QByteArray, dxf);
    QFETCH(QString, said);
    const auto read = Parse(dxf);
    if (!said.isEmpty()) {
        QVERIFY(std::holds_alternative<ReadError>(read));
        const QString message = std::get<ReadError>(read).message;
        QVERIFY2(message.contains(said), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("手書き.dxf")), qPrintable(message));
        return;
    }
    QVERIFY2(std::holds_alternative<Dxf::Drawing>(read), Why(read).constData());
    const Recognition r = RecogniseHoles(std::get<Dxf::Drawing>(read));
    QCOMPARE(int(r.holes.size()), 1);
    QCOMPARE(ShapeName(r.holes[0]), QStringLiteral("Φ3.3"));
    QCOMPARE(std::pair(r.holes[0].x, r.holes[0].y), std::pair(qint64(10000), qint64(10000)));
}

// A mark of 40,000 vertices beside the plate: every vertex read, and the
// hole where it is drawn.
void TestDxf::longPolylineReadWhole() {
    constexpr int Count = 40000;
    QByteArray mark = "0\nLWPOLYLINE\n8\n0\n90\n" + QByteArray::number(Count) + "\n70\n0\n";
    for (int i = 0; i < Count; ++i)
        mark += "10\n" + QByteArray::number(300 + i * 0.001, 'f', 3) + "\n20\n" +
                QByteArray::number(i % 2 ? 5 : 6) + "\n";
    // The mark starts at x 300, beyond the 200 mm plate, so only the circle at (20, 20) is a hole.
    const auto read = Parse(HandDrawing(Rectangle(0, 0, 200, 100) + mark + CircleAt(20, 20, 1.65)));
    QVERIFY2(std::holds_alternative<Dxf::Drawing>(read), Why(read).constData());
    const Dxf::Drawing &drawing = std::get<Dxf::Drawing>(read);
    // Two polylines: the plate's outline and the mark.
    QCOMPARE(int(drawing.polylines.size()), 2);
    const Polyline &long_ = drawing.polylines[1];
    QCOMPARE(int(long_.points.size()), Count);
    // Every 997th vertex is compared with the same three-decimal text the file holds.
    for (int i = 0; i < Count; i += 997) {
        QCOMPARE(long_.points[std::size_t(i)].x, QByteArray::number(300 + i * 0.001, 'f', 3).toDouble());
        QCOMPARE(long_.points[std::size_t(i)].y, i % 2 ? 5.0 : 6.0);
    }
    const Recognition r = RecogniseHoles(drawing);
    QCOMPARE(int(r.holes.size()), 1);
    QCOMPARE(std::pair(r.holes[0].x, r.holes[0].y), std::pair(qint64(20000), qint64(20000)));
}

// A plate a kilometre from the drawing's origin reads to the last digit.
void TestDxf::farFromTheOriginExact() {
    // Corners nearly a kilometre out with thousandths of 1 and 7; a double still holds them far
    // finer than 0.001 mm.
    const double x0 = -999800.001, y0 = 999800.007;
    const auto read =
        Parse(HandDrawing(Rectangle(x0, y0, x0 + 200, y0 + 100) + CircleAt(x0 + 20.003, y0 + 30.009, 1.65)));
    QVERIFY2(std::holds_alternative<Dxf::Drawing>(read), Why(read).constData());
    const Dxf::Drawing &drawing = std::get<Dxf::Drawing>(read);
    // Compared with the same six-decimal text that was written.
    QCOMPARE(drawing.circles.at(0).centre.x, Number(x0 + 20.003).toDouble());
    QCOMPARE(drawing.circles.at(0).source.uncertainty, 0.0);
    const Recognition r = RecogniseHoles(drawing);
    QCOMPARE(int(r.holes.size()), 1);
    QCOMPARE(ShapeName(r.holes[0]), QStringLiteral("Φ3.3"));
    // Positions from the outline's corner are exact to the thousandth: 20.003 and 30.009 give
    // 20003 and 30009.
    QCOMPARE(std::pair(r.holes[0].x, r.holes[0].y), std::pair(qint64(20003), qint64(30009)));
}

QTEST_GUILESS_MAIN(TestDxf)
#include "tst_dxf.moc"
