/*
 * Qt Test cases check the hole-type table and its lookup functions against values written out by
 * hand. Each data-driven slot has a `_data` partner that adds named rows, and the slot fetches
 * them with QFETCH once per row. The cases cover the code/label round trip, codes and texts that
 * must not match, the tool selector's order, the kind, nominal size and material columns, and
 * which hole-row columns each kind shows.
 */
#include "data/HoleTable.h"
#include "data/HoleTypeCodes.h"

#include <QCoreApplication>
#include <QTest>

// Each private slot is run by QTest as one test, in the order declared, with a `_data` slot
// supplying rows for the slot of the same name.
class TestHoleTypes : public QObject {
    Q_OBJECT

  private slots:
    void codeAndLabel_data();
    void codeAndLabel();
    void codeWithoutLabel_data();
    void codeWithoutLabel();
    void textThatIsNoLabel_data();
    void textThatIsNoLabel();
    void selectorOffersEveryHoleTypeOnce();
    void kindAndSize_data();
    void kindAndSize();
    void sizesAgreeAcrossMaterials();
    void kindAndSizeAgreeWithLabels();
    void columnsShownByKind_data();
    void columnsShownByKind();
};

// The tool selector's list is an order of codes: each of the 30 hole types
// exactly once, so a label can be neither missing nor doubled.
void TestHoleTypes::selectorOffersEveryHoleTypeOnce() {
    QList<int> offered;
    for (const HoleTypeCode code : HoleTypeSelectorOrder) {
        QVERIFY2(!HoleTypeLabelFor(code).isEmpty(), qPrintable(QString::number(code)));
        offered << code;
    }
    // The table's codes are collected in table order and left unsorted, so the comparison also
    // requires the table to be in ascending code order.
    QList<int> table;
    for (const HoleTypeRow &row : HoleTypeTable)
        table << row.Code;
    // After sorting, equality with the table list means the selector has no extra, missing or
    // repeated code.
    std::sort(offered.begin(), offered.end());
    QCOMPARE(offered, table);
}

void TestHoleTypes::codeAndLabel_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("label");
    // Written out from the table of the hole types, not from the code.
    const struct {
        int code;
        const char16_t *label;
    } rows[] = {
        {1, u"M3(SUS)"},         {2, u"M4(SUS)"},          {3, u"M5(SUS)"},         {6, u"M3(SS)"},
        {7, u"M4(SS)"},          {8, u"M5(SS)"},           {11, u"M6(SUS)"},        {12, u"M8(SUS)"},
        {13, u"M10(SUS)"},       {16, u"M6(SS)"},          {17, u"M8(SS)"},         {18, u"M10(SS)"},
        {21, u"\u03A62.6(SUS)"}, {22, u"\u03A63.3(SUS)"},  {23, u"\u03A64.2(SUS)"}, {26, u"\u03A62.6(SS)"},
        {27, u"\u03A63.3(SS)"},  {28, u"\u03A64.2(SS)"},   {31, u"\u03A65.0(SUS)"}, {32, u"\u03A66.6(SUS)"},
        {33, u"\u03A68.5(SUS)"}, {36, u"\u03A65.0(SS)"},   {37, u"\u03A66.6(SS)"},  {38, u"\u03A68.5(SS)"},
        {41, u"\u03A67.0(SUS)"}, {42, u"\u03A610.0(SUS)"}, {46, u"\u03A67.0(SS)"},  {47, u"\u03A610.0(SS)"},
        {51, u"\u9577\u7A74"},   {52, u"\u5927\u7A74"},
    };
    for (const auto &row : rows) {
        const QString label = QString::fromUtf16(row.label);
        // The row name joins the code and the label, for example "21 Φ2.6(SUS)", so a failing row
        // is easy to identify.
        QTest::addRow("%d %s", row.code, qPrintable(label)) << row.code << label;
    }
}

void TestHoleTypes::codeAndLabel() {
    QFETCH(int, code);
    QFETCH(QString, label);
    // Both directions are checked, so a label that maps to the wrong code fails even if the code
    // maps to the right label.
    QCOMPARE(HoleTypeLabelFor(HoleTypeCode(code)), label);
    QCOMPARE(HoleTypeCodeFor(label), HoleTypeCode(code));
}

void TestHoleTypes::codeWithoutLabel_data() {
    QTest::addColumn<int>("code");
    // Code 0 is the "no hole type" value, which HoleTypeCodeFor also returns for unknown text.
    QTest::newRow("none") << 0;
    // Gaps lie between used codes, for example 4 and 5 between 3 (M5(SUS)) and 6 (M3(SS)), and 43
    // between 42 and 46.
    QTest::newRow("gap 4") << 4;
    QTest::newRow("gap 5") << 5;
    QTest::newRow("gap 9") << 9;
    QTest::newRow("gap 10") << 10;
    QTest::newRow("gap 14") << 14;
    QTest::newRow("gap 43") << 43;
    QTest::newRow("gap 48") << 48;
    QTest::newRow("gap 50") << 50;
    QTest::newRow("above the last code") << 53;
    QTest::newRow("negative one") << -1;
    QTest::newRow("negative of a code") << -51;
    // The extremes of the 16-bit range check that an out-of-range value gives an empty label.
    QTest::newRow("smallest") << int(INT16_MIN);
    QTest::newRow("largest") << int(INT16_MAX);
}

void TestHoleTypes::codeWithoutLabel() {
    QFETCH(int, code);
    QVERIFY(HoleTypeLabelFor(HoleTypeCode(code)).isEmpty());
}

void TestHoleTypes::textThatIsNoLabel_data() {
    QTest::addColumn<QString>("text");
    // Lookup is by exact text, with no case folding, trimming or width folding.
    QTest::newRow("empty") << QString();
    QTest::newRow("lower case") << QStringLiteral("m3(sus)");
    QTest::newRow("mixed case") << QStringLiteral("M3(Sus)");
    QTest::newRow("trailing blank") << QStringLiteral("M3(SUS) ");
    QTest::newRow("leading blank") << QStringLiteral(" M3(SUS)");
    QTest::newRow("trailing ideographic space") << QStringLiteral("長穴\u3000");
    QTest::newRow("full-width letters") << QStringLiteral("Ｍ３(SUS)");
    // Only capital phi U+03A6 is accepted, and these look-alike characters must all give code 0.
    QTest::newRow("Latin phi U+0278") << QStringLiteral("\u02782.6(SUS)");
    QTest::newRow("small phi U+03C6") << QStringLiteral("\u03C62.6(SUS)");
    QTest::newRow("phi symbol U+03D5") << QStringLiteral("\u03D52.6(SUS)");
    QTest::newRow("empty set U+2205") << QStringLiteral("\u22052.6(SUS)");
    QTest::newRow("letter O with stroke") << QStringLiteral("\u00D82.6(SUS)");
    QTest::newRow("code as text") << QStringLiteral("51");
    QTest::newRow("half a label") << QStringLiteral("長");
    QTest::newRow("other kanji") << QStringLiteral("小穴");
}

void TestHoleTypes::textThatIsNoLabel() {
    QFETCH(QString, text);
    QCOMPARE(HoleTypeCodeFor(text), HoleTypeCode(0));
}

void TestHoleTypes::kindAndSize_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("size");
    // The expected size is the number in the label, for example code 18, M10(SS), gives 10.0.
    QTest::newRow("smallest thread") << 1 << int(HoleKind::Thread) << 3.0;
    QTest::newRow("two-digit thread") << 18 << int(HoleKind::Thread) << 10.0;
    QTest::newRow("smallest plain hole") << 26 << int(HoleKind::Plain) << 2.6;
    QTest::newRow("plain hole with a point zero") << 42 << int(HoleKind::Plain) << 10.0;
    QTest::newRow("elongated has no nominal size") << 51 << int(HoleKind::Elongated) << 0.0;
    QTest::newRow("large has no nominal size") << 52 << int(HoleKind::Large) << 0.0;
    QTest::newRow("no hole type") << 0 << int(HoleKind::None) << 0.0;
    // A code with no table row gives kind None and size 0.0, the same as code 0.
    QTest::newRow("code without a label") << 4 << int(HoleKind::None) << 0.0;
}

void TestHoleTypes::kindAndSize() {
    QFETCH(int, code);
    QFETCH(int, kind);
    QFETCH(double, size);
    QCOMPARE(int(HoleKindFor(HoleTypeCode(code))), kind);
    QCOMPARE(HoleNominalSize(HoleTypeCode(code)), size);
}

void TestHoleTypes::sizesAgreeAcrossMaterials() {
    // Every thread and plain hole of the table has a size; the SUS and SS
    // variants of one size (units 1..3 and 6..8 of a ten) agree.
    for (const HoleTypeRow &row : HoleTypeTable) {
        const HoleKind k = HoleKindFor(row.Code);
        // Every table row must have a real kind.
        QVERIFY(k != HoleKind::None);
        if (k == HoleKind::Thread || k == HoleKind::Plain) {
            QVERIFY(HoleNominalSize(row.Code) > 0);
            // SS codes end in 6..8 and sit five above their SUS twin: for example 36, Φ5.0(SS), is
            // compared with 31, Φ5.0(SUS), and 47 with 42.
            if (row.Code % 10 >= 6)
                QCOMPARE(HoleNominalSize(row.Code), HoleNominalSize(HoleTypeCode(row.Code - 5)));
        }
    }
}

// The kind and size columns say what the label says: a row with a swapped
// kind or size is caught here.
void TestHoleTypes::kindAndSizeAgreeWithLabels() {
    for (const HoleTypeRow &row : HoleTypeTable) {
        const QString label = QString::fromUtf16(row.Label);
        // The kind is taken from the label's first character, and any label that is neither M, Φ
        // nor 長穴 counts as Large.
        const HoleKind byLabel = label.startsWith(u'M')            ? HoleKind::Thread
                                 : label.startsWith(u'\u03A6')     ? HoleKind::Plain
                                 : label == QStringLiteral("長穴") ? HoleKind::Elongated
                                                                   : HoleKind::Large;
        QCOMPARE(int(row.Kind), int(byLabel));
        // The size is the text between the first character and "(", for example "M10(SUS)" has "("
        // at index 3, so mid(1, 2) gives "10", and "Φ6.6(SS)" gives "6.6".
        const double size = byLabel == HoleKind::Thread || byLabel == HoleKind::Plain
                                ? label.mid(1, label.indexOf(u'(') - 1).toDouble()
                                : 0.0;
        QCOMPARE(row.Size, size);
        // The material column says what the label's parenthesis says.
        const HoleMaterial material = label.endsWith(QStringLiteral("(SUS)"))  ? HoleMaterial::Sus
                                      : label.endsWith(QStringLiteral("(SS)")) ? HoleMaterial::Ss
                                                                               : HoleMaterial::None;
        QCOMPARE(int(row.Material), int(material));
        // Both the row's material column and the HoleMaterialFor lookup must agree with the label.
        QCOMPARE(int(HoleMaterialFor(row.Code)), int(material));
    }
}

// Which fields a hole row shows for its hole type, and what each is called.
void TestHoleTypes::columnsShownByKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("shown");
    // These four names lead every kind's list, and the kind-specific names follow, because the
    // comparison is order-sensitive.
    const QStringList always = {QStringLiteral("工具"), QStringLiteral("Ｘ軸"), QStringLiteral("Ｙ軸"),
                                QStringLiteral("材料高さ")};
    QTest::newRow("no hole type") << int(HoleKind::None) << always + QStringList{QStringLiteral("面取り")};
    QTest::newRow("thread") << int(HoleKind::Thread) << always + QStringList{QStringLiteral("面取り")};
    QTest::newRow("plain hole") << int(HoleKind::Plain) << always + QStringList{QStringLiteral("面取り")};
    QTest::newRow("elongated") << int(HoleKind::Elongated)
                               << always + QStringList{QStringLiteral("長穴長さ"), QStringLiteral("径Φ"),
                                                       QStringLiteral("角度")};
    QTest::newRow("large") << int(HoleKind::Large) << always + QStringList{QStringLiteral("径Φ")};
}

void TestHoleTypes::columnsShownByKind() {
    QFETCH(int, kind);
    QFETCH(QStringList, shown);
    QStringList actual;
    for (const HoleColumn &column : HoleColumns) {
        // Looking up a column by its field must give the same first slot as the column itself.
        QCOMPARE(ColumnOf(column.Field).FirstSlot, column.FirstSlot);
        // Mapping the slot back must return this very column object, since the comparison is by
        // pointer.
        QCOMPARE(ColumnOfSlot(column.SlotOf(19)), &column);
        // The actual names are collected in HoleColumns order, so the expected list must follow
        // that order.
        if (column.UsedBy(HoleKind(kind)))
            actual << column.NameText();
    }
    QCOMPARE(actual, shown);
}

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication, and the moc include below is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestHoleTypes)

#include "tst_holetypes.moc"
