// What the machine would run differently from what the hole table shows,
// checked on the table's texts alone.
#include "data/HoleChecks.h"
#include "tests/HoleRowsText.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

// Each row string here is a hole number and a colon, then the hole's texts split by bars; later
// texts may be left out, as in "4: M3(SUS) | 10". HoleRowsFrom turns these strings into the table
// that CheckHoleTable reads.
HoleTableTexts Table(const QStringList &rows) {
    return HoleRowsFrom(rows);
}

// Gives one "hole field: reason" line per finding, with the 0-based f.Hole shown 1-based. The list
// keeps the findings' own order, so each expected list fixes the order as well as the content.
QStringList Described(const HoleCheckResult &result) {
    QStringList out;
    for (const HoleFinding &f : result.Findings)
        out << QStringLiteral("%1 %2: %3").arg(f.Hole + 1).arg(HoleFieldName(f.Field), f.Reason);
    return out;
}

} // namespace

// A data-driven table of exact findings, one test of parsed values and placement, and two seeded
// property tests over generated positions.
class TestHoleChecks : public QObject {
    Q_OBJECT
  private slots:
    void findings_data();
    void findings();
    void valuesAndPlacement();
    void positionsAgainstWorkAreaAndDecimals();
    void samePlaceAsTheMachineKeepsIt();
};

void TestHoleChecks::findings_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("findings");
    const QString decimals = HoleReason::TooManyDecimals;

    // The bounds are inclusive: X 2000 and Y 300 raise nothing in this row, while 2000.5 and
    // 300.001 are flagged in the next one.
    QTest::newRow("holes inside the area, three decimals: nothing")
        << QStringList{"1: M3(SUS) | 0 | 0 | 6.125", "2: Φ6.6(SS) | 2000 | 300 | 6",
                       "3: M8(SS) | 12.345 | 299.999"}
        << QStringList{};
    // Each axis is judged on its own, so hole 2 gets one finding for X and one for Y.
    QTest::newRow("X and Y outside the area on either side")
        << QStringList{"1: M3(SUS) | -0.001 | 150", "2: M3(SUS) | 2000.5 | 300.001", "3: M3(SS) | 10 | -5"}
        << QStringList{"1 Ｘ軸: " + HoleReason::OutsideX, "2 Ｘ軸: " + HoleReason::OutsideX,
                       "2 Ｙ軸: " + HoleReason::OutsideY, "3 Ｙ軸: " + HoleReason::OutsideY};
    // The angle here is 0, so only the five lengths are flagged; the angle has its own reason,
    // AngleDecimals.
    QTest::newRow("four decimals in each of the five lengths")
        << QStringList{"1: 長穴 | 1.0001 | 2.0002 | 3.0003 | 20.0004 | 6.0005 | 0"}
        << QStringList{"1 Ｘ軸: " + decimals, "1 Ｙ軸: " + decimals, "1 材料高さ: " + decimals,
                       "1 長穴長さ: " + decimals, "1 径Φ: " + decimals};
    QTest::newRow("trailing zeros beyond three decimals lose nothing")
        << QStringList{"1: M4(SS) | 10.1230000 | 20.50000"} << QStringList{};
    QTest::newRow("full-width digits are read as typed by an input method")
        << QStringList{"1: M4(SS) | １０．１２３４ | ２０"} << QStringList{"1 Ｘ軸: " + decimals};
    QTest::newRow("angle with decimals; a zero fraction is whole")
        << QStringList{"1: 長穴 | 10 | 10 | 6 | 20 | 6 | 45.5", "2: 長穴 | 50 | 10 | 6 | 20 | 6 | 90.0"}
        << QStringList{"1 角度: " + HoleReason::AngleDecimals};
    // Positions are compared as numbers, not as text: 100 and 100.000 meet. Each hole of the pair
    // gets a finding on both X and Y that names the other hole, 1-based. Hole 6 differs by 1 mm in
    // Y and meets neither.
    QTest::newRow("two placed holes at one place mark both, X and Y")
        << QStringList{"2: M3(SUS) | 100 | 50", "5: Φ2.6(SUS) | 100.000 | 50", "6: M3(SUS) | 100 | 51"}
        << QStringList{
               "2 Ｘ軸: " + HoleReason::SamePlaceAs.arg(5), "2 Ｙ軸: " + HoleReason::SamePlaceAs.arg(5),
               "5 Ｘ軸: " + HoleReason::SamePlaceAs.arg(2), "5 Ｙ軸: " + HoleReason::SamePlaceAs.arg(2)};
    // Hole 3 has the same place as hole 1 but raises nothing, so the lower-case type text does not
    // count as a placed hole.
    QTest::newRow("a row without a hole type is not placed and meets no other")
        << QStringList{"1: M3(SUS) | 100 | 50", "2: | 100 | 50", "3: m3(sus) | 100 | 50"} << QStringList{};
    QTest::newRow("elongated hole without length and diameter")
        << QStringList{"1: 長穴 | 10 | 10 | 6 | | | 0"}
        << QStringList{"1 長穴長さ: " + HoleReason::ElongatedWithoutLength,
                       "1 径Φ: " + HoleReason::ElongatedWithoutDiameter};
    // A length of zero counts as no length.
    QTest::newRow("elongated hole with zero length")
        << QStringList{"1: 長穴 | 10 | 10 | 6 | 0 | 6"}
        << QStringList{"1 長穴長さ: " + HoleReason::ElongatedWithoutLength};
    // For a large hole only the diameter is read: 1.23456 and 1.5 would otherwise draw decimal
    // findings.
    QTest::newRow("large hole without diameter; its hidden length is not read")
        << QStringList{"1: 大穴 | 10 | 10 | 6 | 1.23456 | | 1.5"}
        << QStringList{"1 径Φ: " + HoleReason::LargeWithoutDiameter};
    QTest::newRow("thread hole ignores the hidden length, diameter and angle")
        << QStringList{"1: M5(SUS) | 10 | 10 | 6 | abc | 1.23456 | 7.5"} << QStringList{};
    // A thousands comma, a unit suffix and a kanji numeral are each rejected as no number.
    QTest::newRow("text that is no number")
        << QStringList{"1: M5(SUS) | 1,000 | 10 | 6mm", "2: 長穴 | 50 | 10 | 6 | 20 | 6 | 四十五"}
        << QStringList{"1 Ｘ軸: " + HoleReason::NotNumber, "1 材料高さ: " + HoleReason::NotNumber,
                       "2 角度: " + HoleReason::NotNumber};
    // A one followed by 300 zeros, about 1e300, which is still a finite double.
    const QString huge = QStringLiteral("1") + QString(300, u'0');
    // Hole 2 has a diameter of exactly 2000 and raises nothing, so here too the limit is
    // inclusive.
    QTest::newRow("length and diameter larger than the work area, hundreds of digits")
        << QStringList{"1: 長穴 | 10 | 10 | 6 | " + huge + " | 2000.001 | 0",
                       "2: 大穴 | 50 | 10 | 6 | | 2000", "3: 大穴 | 90 | 10 | 6 | | " + huge}
        << QStringList{"1 長穴長さ: " + HoleReason::LargerThanArea, "1 径Φ: " + HoleReason::LargerThanArea,
                       "3 径Φ: " + HoleReason::LargerThanArea};
    // Within one field the reasons come in a fixed order: outside the area, then decimals, then
    // the same place. Both X values keep 2100.123 in thousandths (2100.1239 is cut, not rounded,
    // as the property test below requires), so the two holes meet.
    QTest::newRow("several reasons on one field, in field order")
        << QStringList{"1: M3(SUS) | 2100.12345 | 10", "2: M3(SUS) | 2100.1239 | 10"}
        << QStringList{
               "1 Ｘ軸: " + HoleReason::OutsideX,           "1 Ｘ軸: " + decimals,
               "1 Ｘ軸: " + HoleReason::SamePlaceAs.arg(2), "1 Ｙ軸: " + HoleReason::SamePlaceAs.arg(2),
               "2 Ｘ軸: " + HoleReason::OutsideX,           "2 Ｘ軸: " + decimals,
               "2 Ｘ軸: " + HoleReason::SamePlaceAs.arg(1), "2 Ｙ軸: " + HoleReason::SamePlaceAs.arg(1)};
}

void TestHoleChecks::findings() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, findings);
    QCOMPARE(Described(CheckHoleTable(Table(rows))), findings);
}

// The row numbers map to the indices of Holes as number minus one, so "7:" lands in Holes[6].
void TestHoleChecks::valuesAndPlacement() {
    const HoleCheckResult r = CheckHoleTable(Table({
        "1: M10(SS) | 12.5 | 30 | 6",
        "2: 長穴 | 100 | 40 | 6 | 20 | 6.5 | 90",
        "3: 大穴 | 150 | 50 | 6 | | 32",
        "4: M3(SUS) | 10",
        "5: | 10 | 10",
        "7: | | | 65",
    }));
    const CheckedHole &thread = r.Holes[0];
    QCOMPARE(thread.Kind, HoleKind::Thread);
    // The code for an M10 type is checked against a fixed value, and Size takes the thread's 10
    // from the type text.
    QCOMPARE(thread.Code, HoleTypeCode(18));
    QCOMPARE(thread.X, std::optional<double>(12.5));
    QCOMPARE(thread.Y, std::optional<double>(30));
    QCOMPARE(thread.Height, std::optional<double>(6));
    QCOMPARE(thread.Size, 10.0);
    QVERIFY(thread.Placed);
    const CheckedHole &slot = r.Holes[1];
    QCOMPARE(slot.Kind, HoleKind::Elongated);
    QCOMPARE(slot.Length, std::optional<double>(20));
    QCOMPARE(slot.Angle, std::optional<double>(90));
    // For an elongated hole Size is its diameter, 6.5, not the 6 in the height field.
    QCOMPARE(slot.Size, 6.5);
    QCOMPARE(r.Holes[2].Size, 32.0);
    QVERIFY(r.Holes[2].Placed);
    QVERIFY2(!r.Holes[3].Placed && !r.Holes[3].Blank, "a hole without Y is listed, not drawn");
    QVERIFY2(!r.Holes[4].Placed && !r.Holes[4].Blank, "a hole without type is listed, not drawn");
    // A row that holds only a height is blank; Holes[19] shows the table has at least 20 slots,
    // and rows never named stay blank.
    QVERIFY2(r.Holes[6].Blank, "a row with only a height (bulk set) is no hole");
    QVERIFY(r.Holes[19].Blank);
    QVERIFY(r.Findings.empty());
}

// Property over generated positions: a finding for the work area exactly when
// the value lies outside it, and for decimals exactly when a non-zero digit
// stands beyond the third.
void TestHoleChecks::positionsAgainstWorkAreaAndDecimals() {
    // A fixed seed, so a failing text appears again on each run.
    QRandomGenerator random(20240612);
    for (int n = 0; n < 2000; ++n) {
        const bool isX = random.bounded(2) == 0;
        const double limit = isX ? WorkArea::Width : WorkArea::Depth;
        // Values from 0.2 mm below zero to 0.2 mm beyond the limit; the upper bound is exclusive,
        // hence the +1.
        const qint64 tenThousandths = random.bounded(qint64(-2000), qint64(limit * 10000 + 2000) + 1);
        const int decimals = random.bounded(0, 6);
        // The 'f' format rounds to the chosen number of decimals, so the expectations are worked
        // out from the text rather than from tenThousandths.
        QString text = QString::number(double(tenThousandths) / 10000, 'f', decimals);
        // Trailing zeros are typed sometimes too.
        if (decimals > 0 && random.bounded(4) == 0)
            text += QStringLiteral("00");
        const double value = text.toDouble();
        const qsizetype point = text.indexOf(u'.');
        // Everything after the third decimal: "12.34560" gives "60", which is cut off, and
        // "12.3400" gives "00", which is not.
        const QString beyondThird = point < 0 ? QString() : text.mid(point + 4);
        const bool cutOff = beyondThird.contains(QRegularExpression(QStringLiteral("[1-9]")));
        // Inclusive at both ends, as in the table rows.
        const bool outside = value < 0 || value > limit;

        HoleTableTexts table;
        // The fields in table order: type, X, Y, height, length, diameter, angle.
        table[0] = {QStringLiteral("M3(SUS)"),
                    isX ? text : QStringLiteral("1"),
                    isX ? QStringLiteral("1") : text,
                    {},
                    {},
                    {},
                    {}};
        const QStringList reasons = CheckHoleTable(table).ReasonsFor(0, isX ? HoleField::X : HoleField::Y);
        const QString outsideReason = isX ? HoleReason::OutsideX : HoleReason::OutsideY;
        QVERIFY2(reasons.contains(outsideReason) == outside, qPrintable(text));
        QVERIFY2(reasons.contains(HoleReason::TooManyDecimals) == cutOff, qPrintable(text));
    }
}

// Property over generated pairs: two holes meet exactly when their positions
// agree in the thousandths that the machine keeps.
void TestHoleChecks::samePlaceAsTheMachineKeepsIt() {
    QRandomGenerator random(7);
    for (int n = 0; n < 1000; ++n) {
        // Positions close to each other so that meetings are frequent.
        const qint64 a = random.bounded(100000, 100020);
        const qint64 b = random.bounded(100000, 100020);
        const auto text = [&random](qint64 tenThousandths) {
            // Four or five decimals; the fifth is only a trailing zero, so the text always holds
            // the exact ten-thousandths.
            return QString::number(double(tenThousandths) / 10000, 'f', 4 + random.bounded(2));
        };
        const QString xa = text(a), xb = text(b);
        HoleTableTexts table;
        // Indices 3 and 9 are holes 4 and 10, hence arg(10) and arg(4) below. Y is "5" and "5.0",
        // always equal, so X alone decides whether they meet.
        table[3] = {QStringLiteral("M3(SUS)"), xa, QStringLiteral("5"), {}, {}, {}, {}};
        table[9] = {QStringLiteral("M4(SS)"), xb, QStringLiteral("5.0"), {}, {}, {}, {}};
        // Integer division keeps the thousandths by cutting: 100012 and 100017 both give 10001 and
        // meet, but 100009 and 100010 do not, though they differ by a single ten-thousandth.
        const bool meet = a / 10 == b / 10;
        const HoleCheckResult r = CheckHoleTable(table);
        QVERIFY2(r.ReasonsFor(3, HoleField::X).contains(HoleReason::SamePlaceAs.arg(10)) == meet,
                 qPrintable(xa + u' ' + xb));
        QVERIFY2(r.ReasonsFor(9, HoleField::Y).contains(HoleReason::SamePlaceAs.arg(4)) == meet,
                 qPrintable(xa + u' ' + xb));
    }
}

// Only the checks run here, so no widget application is needed.
QTEST_GUILESS_MAIN(TestHoleChecks)

#include "tst_holechecks.moc"
