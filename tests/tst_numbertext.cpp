/*
 * Tests of FormatNumber and ParseNumber, which turn numbers to text and back. Formatting rounds to
 * fifteen significant digits, drops a minus sign on zero and never writes an exponent. By default,
 * parsing accepts only an optional ASCII sign, digits, one point and blanks at either end. A true
 * second argument also lets full-width digits, signs, stops and ideographic spaces through. A
 * final case checks that neither direction follows a C numeric locale with a decimal comma.
 */
#include "data/NumberText.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>
#include <string_view>

class TestNumberText : public QObject {
    Q_OBJECT

  private slots:
    void format_data();
    void format();
    void formatReadsBack_data();
    void formatReadsBack();
    void parse_data();
    void parse();
    void parseRejects_data();
    void parseRejects();
    void parseFullWidth_data();
    void parseFullWidth();
    void independentOfLocale();
};

// Rounding at fifteen significant digits absorbs binary noise, so 0.1 + 0.2 becomes 0.3. It can
// also carry into a new digit: 999999999999999.9 becomes 1000000000000000. Negative zero loses its
// sign.
void TestNumberText::format_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("integer") << 12500.0 << "12500";
    QTest::newRow("trailing zeros of an integer kept") << 3000000.0 << "3000000";
    QTest::newRow("fraction") << 12.5 << "12.5";
    QTest::newRow("fraction below one") << 0.5 << "0.5";
    QTest::newRow("negative fraction below one") << -0.25 << "-0.25";
    QTest::newRow("negative") << -1234.5 << "-1234.5";
    QTest::newRow("binary noise rounded away") << 0.1 + 0.2 << "0.3";
    QTest::newRow("rounds up to an integer") << 1000.9999999999999 << "1001";
    QTest::newRow("rounds up to the next power of ten") << 99.9999999999999999 << "100";
    QTest::newRow("fifteen digits") << 123456789012345.0 << "123456789012345";
    QTest::newRow("fifteen digits with fraction") << 1.23456789012345 << "1.23456789012345";
    // Only fifteen significant digits are kept, so the sixteenth, 6, rounds the fifteenth from 5
    // up to 6.
    QTest::newRow("sixteenth digit rounded") << 1.234567890123456 << "1.23456789012346";
    QTest::newRow("thousandths times 1000") << 12.345 * 1000 << "12345";
    QTest::newRow("ten-thousandth") << 0.0001 << "0.0001";
    // Never an exponent: neither the machine nor the update reads one.
    QTest::newRow("small, plain decimal") << 0.000015 << "0.000015";
    QTest::newRow("tiny, plain decimal") << 1e-20 << "0.00000000000000000001";
    QTest::newRow("fifteen nines") << 999999999999999.0 << "999999999999999";
    QTest::newRow("rounds up to 1e15") << 999999999999999.9 << "1000000000000000";
    QTest::newRow("1e15") << 1e15 << "1000000000000000";
    QTest::newRow("huge with digits") << -1.5e20 << "-150000000000000000000";
}

void TestNumberText::format() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FormatNumber(value), text);
}

// 2.0 / 3.0 has more digits than fifteen, so its text differs from the exact value.
void TestNumberText::formatReadsBack_data() {
    QTest::addColumn<double>("value");
    QTest::newRow("thousandths") << 12.345;
    QTest::newRow("largest stored length") << 3000000.0;
    QTest::newRow("negative") << -0.001;
    QTest::newRow("many digits") << 2.0 / 3.0;
}

// What the screens write is what they read: 15 digits are within a double's precision.
void TestNumberText::formatReadsBack() {
    QFETCH(double, value);
    const std::optional<double> read = ParseNumber(FormatNumber(value));
    QVERIFY(read);
    // Formatting the parsed value again must give the same text, so a second save changes nothing.
    QCOMPARE(FormatNumber(*read), FormatNumber(value));
    QVERIFY(std::abs(*read - value) <= std::abs(value) * 1e-14);
}

// Only the point, sign and blanks at either end vary. The 400-zero row underflows and is accepted
// as 0, whereas too large a value is rejected in parseRejects.
void TestNumberText::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "12500" << 12500.0;
    QTest::newRow("fraction") << "12.5" << 12.5;
    QTest::newRow("point at the end") << "5." << 5.0;
    QTest::newRow("point at the start") << ".5" << 0.5;
    QTest::newRow("plus") << "+7" << 7.0;
    QTest::newRow("minus") << "-7.25" << -7.25;
    QTest::newRow("minus point") << "-.5" << -0.5;
    QTest::newRow("leading zeros") << "007" << 7.0;
    QTest::newRow("blanks around") << "  12.5 " << 12.5;
    QTest::newRow("tabs around") << "\t3\t" << 3.0;
    QTest::newRow("too small to represent") << "0." + QString(400, u'0') + "1" << 0.0;
    QTest::newRow("long but representable") << "1" + QString(300, u'0') << 1e300;
}

void TestNumberText::parse() {
    QFETCH(QString, text);
    QFETCH(double, value);
    const std::optional<double> read = ParseNumber(text);
    QVERIFY(read);
    QCOMPARE(*read, value);
}

// Anything beyond an optional sign, digits, one point and surrounding blanks is refused, including
// exponents, hex, inf and nan. A value that overflows to infinity is refused too. Without the
// second argument, full-width digits and ideographic spaces are refused.
void TestNumberText::parseRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("only blanks") << "   ";
    QTest::newRow("only a sign") << "-";
    QTest::newRow("only a point") << ".";
    QTest::newRow("sign and point") << "+.";
    QTest::newRow("two signs") << "--5";
    QTest::newRow("sign after blank inside") << "- 5";
    QTest::newRow("blank inside") << "1 000";
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("decimal comma") << "12,5";
    QTest::newRow("thousands separator") << "1,000";
    QTest::newRow("exponent") << "1e5";
    QTest::newRow("capital exponent") << "1E5";
    QTest::newRow("hexadecimal") << "0x1A";
    QTest::newRow("inf") << "inf";
    QTest::newRow("infinity") << "Infinity";
    QTest::newRow("nan") << "nan";
    QTest::newRow("trailing letter") << "12mm";
    QTest::newRow("too large to be finite") << "1" + QString(400, u'0');
    QTest::newRow("full-width digits without the switch") << "\uFF11\uFF12";
    QTest::newRow("ideographic space without the switch") << "\u30005";
}

void TestNumberText::parseRejects() {
    QFETCH(QString, text);
    QCOMPARE(ParseNumber(text), std::nullopt);
}

// Passing true as the second argument also accepts full-width digits, stops, plus and minus signs,
// the ideographic full stop, the minus sign U+2212 and ideographic spaces. Widths may mix within
// one number.
void TestNumberText::parseFullWidth_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("full-width digits") << "\uFF11\uFF12\uFF15\uFF10\uFF10" << 12500.0;
    QTest::newRow("all ten digits") << "\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18\uFF19"
                                    << 123456789.0;
    QTest::newRow("full-width full stop") << "\uFF11\uFF12\uFF0E\uFF15" << 12.5;
    QTest::newRow("ideographic full stop") << "\uFF11\uFF12\u3002\uFF15" << 12.5;
    QTest::newRow("full-width minus") << "\uFF0D\uFF13" << -3.0;
    QTest::newRow("minus sign") << "\u22123" << -3.0;
    QTest::newRow("full-width plus") << "\uFF0B\uFF13" << 3.0;
    QTest::newRow("ideographic spaces around") << "\u3000\uFF18\u3000 " << 8.0;
    QTest::newRow("mixed widths") << "1\uFF12.5" << 12.5;
    QTest::newRow("ASCII still read") << "-4.5" << -4.5;
}

void TestNumberText::parseFullWidth() {
    QFETCH(QString, text);
    QFETCH(double, value);
    const std::optional<double> read = ParseNumber(text, true);
    QVERIFY(read);
    QCOMPARE(*read, value);
}

// Qt sets the C locale from the environment, and a German one writes "12,5"
// through printf and reads "12.5" as 12 through strtod.
void TestNumberText::independentOfLocale() {
    // The temporary directory holds a de_DE locale built by localedef when none is installed.
    // LOCPATH points the C library at it for this process only, and the directory is deleted when
    // the test ends.
    QTemporaryDir localeDir;
    QVERIFY(localeDir.isValid());
    // setlocale returns null when the locale is not available.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // Not installed: build it where only this test sees it.
        const int built =
            QProcess::execute(QStringLiteral("localedef"),
                              {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                               QStringLiteral("UTF-8"), localeDir.filePath(QStringLiteral("de_DE.UTF-8"))});
        qputenv("LOCPATH", QFile::encodeName(localeDir.path()));
        // A negative result from QProcess::execute means localedef did not start or crashed. A
        // failed build is still caught because setlocale then fails again.
        if (built < 0 || !std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            qunsetenv("LOCPATH");
            QSKIP("No locale with a decimal comma is installed, and localedef could not build one");
        }
    }
    // This confirms the locale really uses a comma, so the checks below actually test something.
    const bool commaLocale = std::localeconv()->decimal_point == std::string_view(",");
    const QString formatted = FormatNumber(12.5);
    const std::optional<double> parsed = ParseNumber(QStringLiteral("12.5"));
    // The C locale and LOCPATH are restored before any check, since a failing QVERIFY returns at
    // once and would otherwise leave the comma locale in place for later tests.
    std::setlocale(LC_NUMERIC, "C");
    qunsetenv("LOCPATH");
    QVERIFY(commaLocale);
    QCOMPARE(formatted, QStringLiteral("12.5"));
    QCOMPARE(parsed, std::optional<double>(12.5));
}

// This is a Q_OBJECT class in a .cpp file, so its generated .moc is included at the end.
QTEST_GUILESS_MAIN(TestNumberText)

#include "tst_numbertext.moc"
