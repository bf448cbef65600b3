// The conversions between the stored record and the editing screen's texts,
// without a window: what the screen shows, the update reads back.
#include "data/HoleSheet.h"
#include "data/NumberText.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using HoleSheet::Filling;
using HoleSheet::Refusal;
using HoleSheet::Texts;

namespace {

// A record of one thread hole (hole 1, M3(SUS)), one elongated hole (hole 2)
// and unused rows; the header entries and labels as a file gives them.
OperationData SampleRecord() {
    OperationData d;
    // Every label first gets a placeholder "L" plus its slot number, so a message that names a
    // label shows which slot it came from.
    for (int slot = 0; slot < SlotMap::SlotCount; ++slot)
        d.SlotLabels[slot] = QStringLiteral("L%1").arg(slot);
    // Slot 0's real label is the one the saveMessage header row expects the message to name.
    d.SlotLabels[0] = QStringLiteral("データ番号");
    d.SlotValues[0] = QStringLiteral("7");
    d.SlotValues[SlotMap::TitleSlot] = QStringLiteral("制御盤");
    // Every row starts with tool code 0 and chamfer 0, which the filling shows as an empty
    // selector and OFF. Rows that are not given a hole below stay unused, with empty number slots.
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        d.SlotValues[SlotMap::ToolSlots + k] = QStringLiteral("0");
        d.SlotValues[SlotMap::ChamferSlots + k] = QStringLiteral("0");
    }
    // Fills one hole row: tool code, X and Y as given, a height of 6000 (shown as 6), and zero
    // length, diameter and angle.
    const auto hole = [&d](int k, const char *tool, const char *x, const char *y) {
        d.SlotValues[SlotMap::ToolSlots + k] = QString::fromLatin1(tool);
        d.SlotValues[SlotMap::XSlots + k] = QString::fromLatin1(x);
        d.SlotValues[SlotMap::YSlots + k] = QString::fromLatin1(y);
        d.SlotValues[SlotMap::HeightSlots + k] = QStringLiteral("6000");
        d.SlotValues[SlotMap::LengthSlots + k] = QStringLiteral("0");
        d.SlotValues[SlotMap::DiameterSlots + k] = QStringLiteral("0");
        d.SlotValues[SlotMap::AngleSlots + k] = QStringLiteral("0");
    };
    // Code 1 is the one the filling shows as M3(SUS). X 12500 is shown as 12.5.
    hole(0, "1", "12500", "30000");
    // Code 51 is shown as 長穴, so VisibleFor shows length, diameter and angle for hole 2, and the
    // lines below give them values.
    hole(1, "51", "50000", "60000");
    d.SlotValues[SlotMap::LengthSlots + 1] = QStringLiteral("20000");
    d.SlotValues[SlotMap::DiameterSlots + 1] = QStringLiteral("8000");
    d.SlotValues[SlotMap::AngleSlots + 1] = QStringLiteral("45");
    return d;
}

// Which fields the screen shows for the tool texts: length, diameter and
// angle for an elongated hole, the diameter for a large one.
std::bitset<SlotMap::SlotCount> VisibleFor(const Texts &t) {
    // The visibility is worked out from the screen's tool texts, not from the record, so a tool
    // the operator changes changes which fields count as visible.
    std::bitset<SlotMap::SlotCount> v;
    // Every slot from HeaderSlots up to the end of the angle columns starts out visible; the hole
    // loop then decides the three tool-dependent columns.
    for (int i = SlotMap::HeaderSlots; i < SlotMap::AngleSlots + SlotMap::HoleCount; ++i)
        v[std::size_t(i)] = true;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        // The hole's kind comes from its shown tool text: the label is turned back into a type
        // code and the code into a kind. For example, 長穴 leads to the elongated kind.
        const HoleKind kind = HoleKindFor(HoleTypeCodeFor(t.Tools[k]));
        for (const HoleField field : {HoleField::Length, HoleField::Diameter, HoleField::Angle})
            v[std::size_t(ColumnOf(field).SlotOf(k))] = ColumnOf(field).UsedBy(kind);
    }
    // Slots 0, 1 and 3 are always hidden, whatever the range above set for them.
    v[0] = v[1] = v[3] = false;
    return v;
}

// One screen text by slot: tools and chamfers are their selectors.
QString Shown(const Texts &t, int slot) {
    // Tool slots index Tools by their offset from ToolSlots, and chamfer slots index Chamfers by
    // their offset from ChamferSlots. Fields is indexed by the flat slot number itself.
    if (SlotMap::IsToolSlot(slot))
        return t.Tools[std::size_t(slot - SlotMap::ToolSlots)];
    if (SlotMap::IsChamferSlot(slot))
        return t.Chamfers[std::size_t(slot - SlotMap::ChamferSlots)];
    return t.Fields[std::size_t(slot)];
}

// Sets one screen text by slot: tools and chamfers are their selectors.
void Type(Texts &t, int slot, const QString &text) {
    // Writes into the same member that Shown reads, so Type followed by Shown on one slot gives
    // back the text.
    if (SlotMap::IsToolSlot(slot))
        t.Tools[std::size_t(slot - SlotMap::ToolSlots)] = text;
    else if (SlotMap::IsChamferSlot(slot))
        t.Chamfers[std::size_t(slot - SlotMap::ChamferSlots)] = text;
    else
        t.Fields[std::size_t(slot)] = text;
}

// Fill, let the operator type, and update: the new values or the refusal.
std::variant<SlotTexts, Refusal> FillTypeTake(const OperationData &d,
                                              const QList<QPair<int, QString>> &typing) {
    // Starts from an empty screen, so no selector carries anything over from a previous filling.
    const Filling filled = HoleSheet::Fill(d.SlotValues, Texts{});
    // The typing is applied in list order, so a later entry for the same slot overwrites an
    // earlier one.
    Texts screen = filled.Shown;
    for (const auto &[slot, text] : typing)
        Type(screen, slot, text);
    // Take receives the filling as well as the edited screen, so it can tell a text the operator
    // left as shown from one they typed.
    return HoleSheet::Take(d, filled, screen, VisibleFor(screen));
}

} // namespace

class TestHoleSheet : public QObject {
    Q_OBJECT
  private slots:
    // What the operator types into the title or an angle: kept as typed
    // (blanks at either end too), folded to what a reopen shows, or refused
    // with the field and character when the file cannot carry it.
    // What the screen shows for each stored text, and what a selector shows
    // before the filling (a chamfer flag other than 0 and 1 keeps it).
    void fillText_data() {
        // stored is the record's slot text, before is what the screen held in that slot before
        // filling, and shown is what the filling must leave there.
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("shown");
        // Codes 51 and 52 are shown by their labels. The tool slot of hole 20 checks the last row.
        QTest::newRow("elongated tool") << SlotMap::ToolSlots << "51"
                                        << ""
                                        << "長穴";
        QTest::newRow("large tool") << SlotMap::ToolSlots + 19 << "52"
                                    << ""
                                    << "大穴";
        // Code 0, and a code with no label such as 4, clear the selector even though it held
        // M3(SUS); an empty tool slot does the same.
        QTest::newRow("tool 0") << SlotMap::ToolSlots << "0"
                                << "M3(SUS)"
                                << "";
        QTest::newRow("tool without label") << SlotMap::ToolSlots + 1 << "4"
                                            << "M3(SUS)"
                                            << "";
        QTest::newRow("empty tool") << SlotMap::ToolSlots + 1 << ""
                                    << "M3(SUS)"
                                    << "";
        // Text that does not read as an integer, or that needs more than 16 bits, is shown exactly
        // as stored.
        QTest::newRow("tool not integer text") << SlotMap::ToolSlots + 2 << "abc"
                                               << "M3(SUS)"
                                               << "abc";
        QTest::newRow("tool beyond 16 bits") << SlotMap::ToolSlots + 2 << "70000"
                                             << "M3(SUS)"
                                             << "70000";
        // Blanks around the code are ignored: " 1 " is code 1, which is shown as M3(SUS).
        QTest::newRow("tool with blanks") << SlotMap::ToolSlots + 3 << " 1 "
                                          << ""
                                          << "M3(SUS)";
        // For chamfers, 1 shows ON, while 0 and an empty slot show OFF. Any other integer, such as
        // 2, leaves the switch as it was, and non-integer text such as "1.0" is shown as stored.
        QTest::newRow("chamfer 1") << SlotMap::ChamferSlots << "1"
                                   << "OFF"
                                   << "ON";
        QTest::newRow("chamfer 0") << SlotMap::ChamferSlots + 19 << "0"
                                   << "ON"
                                   << "OFF";
        QTest::newRow("empty chamfer") << SlotMap::ChamferSlots + 6 << ""
                                       << "ON"
                                       << "OFF";
        QTest::newRow("chamfer 2 keeps the switch") << SlotMap::ChamferSlots + 6 << "2"
                                                    << "ON"
                                                    << "ON";
        QTest::newRow("chamfer not integer text") << SlotMap::ChamferSlots + 6 << "1.0"
                                                  << "ON"
                                                  << "1.0";
        // Number slots hold thousandths and are shown divided by 1000: 12500 gives 12.5, 1 gives
        // 0.001 and -2000 gives -2.
        QTest::newRow("X 12500") << SlotMap::XSlots << "12500"
                                 << ""
                                 << "12.5";
        QTest::newRow("Y 500") << SlotMap::YSlots << "500"
                               << ""
                               << "0.5";
        QTest::newRow("height 1") << SlotMap::HeightSlots << "1"
                                  << ""
                                  << "0.001";
        QTest::newRow("length -2000") << SlotMap::LengthSlots << "-2000"
                                      << ""
                                      << "-2";
        QTest::newRow("diameter 3000000") << SlotMap::DiameterSlots + 19 << "3000000"
                                          << ""
                                          << "3000";
        QTest::newRow("height 65000") << SlotMap::HeightSlots + 19 << "65000"
                                      << ""
                                      << "65";
        // 0.01 / 1000 is written out as 0.00001, and 10^18 / 1000 as 1000000000000000, with no
        // exponent in either.
        QTest::newRow("tiny quotient") << SlotMap::XSlots + 1 << "0.01"
                                       << ""
                                       << "0.00001";
        QTest::newRow("huge quotient") << SlotMap::XSlots + 1 << "1000000000000000000"
                                       << ""
                                       << "1000000000000000";
        // Full-width digits are read as a number: １２５００ shows 12.5.
        QTest::newRow("full-width digits") << SlotMap::XSlots + 1 << "１２５００"
                                           << ""
                                           << "12.5";
        QTest::newRow("blanks around a number") << SlotMap::XSlots + 2 << " 1500 "
                                                << ""
                                                << "1.5";
        // An empty number slot clears the field even though it held 5. A slot that does not read
        // as a number, such as "12,5", is shown as stored.
        QTest::newRow("empty number slot empties the field") << SlotMap::XSlots + 3 << ""
                                                             << "5"
                                                             << "";
        QTest::newRow("number slot not a number shown as stored") << SlotMap::XSlots + 4 << "12,5"
                                                                  << ""
                                                                  << "12,5";
        // The angle column is shown undivided: 12500 stays 12500.
        QTest::newRow("angle not divided") << SlotMap::AngleSlots << "12500"
                                           << ""
                                           << "12500";
        QTest::newRow("empty angle") << SlotMap::AngleSlots << ""
                                     << "90"
                                     << "";
        // The title and header slot 0 are shown exactly as stored, and the title replaces what the
        // field held.
        QTest::newRow("title") << SlotMap::TitleSlot << "制御盤取付板（左）"
                               << "x"
                               << "制御盤取付板（左）";
        QTest::newRow("header slot") << 0 << "1024"
                                     << ""
                                     << "1024";
    }
    void fillText() {
        QFETCH(int, slot);
        QFETCH(QString, stored);
        QFETCH(QString, before);
        QFETCH(QString, shown);
        // Only the slot under test is set; every other slot keeps its default text.
        SlotTexts values;
        values[std::size_t(slot)] = stored;
        Texts screen;
        // The previous screen text is placed before filling, because Fill takes the earlier screen
        // as its second argument, and some cases (chamfer 2) keep it.
        Type(screen, slot, before);
        const Filling filled = HoleSheet::Fill(values, screen);
        QCOMPARE(Shown(filled.Shown, slot), shown);
    }

    // The update's conversions of one typed text: numbers to thousandths
    // (capped), tool labels to codes, chamfer switches to flags.
    void takeText_data() {
        // Each case types one text into the sample record's screen and checks the single slot it
        // converts.
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("stored");         // null: refused
        const int height = SlotMap::HeightSlots + 2; // material height of hole 3
        const int tool = SlotMap::ToolSlots + 19;
        const int chamfer = SlotMap::ChamferSlots;
        // Typed numbers are multiplied by 1000: 1.5 gives 1500.
        QTest::newRow("1.5") << height << "1.5"
                             << "1500";
        // The product is not rounded to a whole number: 1.2345 gives 1234.5.
        QTest::newRow("no rounding to whole") << height << "1.2345"
                                              << "1234.5";
        // 1.001 must give exactly 1001, with no trailing digits from binary arithmetic.
        QTest::newRow("15 significant digits") << height << "1.001"
                                               << "1001";
        QTest::newRow("zero") << height << "0"
                              << "0";
        // Negative numbers are taken: -2 gives -2000.
        QTest::newRow("negative, no lower limit") << height << "-2"
                                                  << "-2000";
        QTest::newRow("blanks at both ends") << height << " 0.5 "
                                             << "500";
        // The cap is 3000, stored as 3000000. Anything above it, even by 0.001, is stored as the
        // cap instead of being refused.
        QTest::newRow("exactly the cap") << height << "3000"
                                         << "3000000";
        QTest::newRow("just above the cap") << height << "3000.001"
                                            << "3000000";
        QTest::newRow("far above the cap") << height << "5000"
                                           << "3000000";
        // Full-width digits, the full-width stop and minus, and the ideographic full stop are read
        // like their ASCII forms: １２．５ gives 12500 and １。５ gives 1500.
        QTest::newRow("full-width digits and stop") << height << "１２．５"
                                                    << "12500";
        QTest::newRow("full-width minus") << height << "－２"
                                          << "-2000";
        QTest::newRow("ideographic full stop") << height << "１。５"
                                               << "1500";
        // A null expected value marks a refusal: thousands separators, exponents, an emptied box
        // and plain text are all refused.
        QTest::newRow("thousands separator refused") << height << "1,000" << QString();
        QTest::newRow("exponent refused") << height << "1e3" << QString();
        QTest::newRow("empty box refused") << height << "" << QString();
        QTest::newRow("text refused") << height << "abc" << QString();
        // A tool label stores its code: M3(SUS) gives 1 and 大穴 gives 52.
        QTest::newRow("thread") << tool << "M3(SUS)"
                                << "1";
        QTest::newRow("large hole") << tool << "大穴"
                                    << "52";
        // Labels must match exactly. Small letters, or a blank before the parenthesis, store 0,
        // and so does an empty selector.
        QTest::newRow("small letters") << tool << "m3(sus)"
                                       << "0";
        QTest::newRow("blank before parenthesis") << tool << "M3 (SUS)"
                                                  << "0";
        QTest::newRow("empty tool") << tool << ""
                                    << "0";
        // Only the exact text OFF stores 0. ON, an empty text and "off" all store 1.
        QTest::newRow("ON") << chamfer << "ON"
                            << "1";
        QTest::newRow("OFF") << chamfer << "OFF"
                             << "0";
        QTest::newRow("empty is on") << chamfer << ""
                                     << "1";
        QTest::newRow("small letters are on") << chamfer << "off"
                                              << "1";
    }
    void takeText() {
        QFETCH(int, slot);
        QFETCH(QString, entered);
        QFETCH(QString, stored);
        OperationData d = SampleRecord();
        // A number slot is first given 7000 (shown as 7), so each expected value differs from what
        // an untouched update would keep.
        if (SlotMap::IsNumberSlot(slot))
            d.SlotValues[std::size_t(slot)] = QStringLiteral("7000");
        const std::variant<SlotTexts, Refusal> taken = FillTypeTake(d, {{slot, entered}});
        // Every refused row in this table types into the height of hole 3, so a single message
        // covers them all. Holes are numbered from 1, so index 2 is 穴3.
        if (stored.isNull()) {
            QVERIFY(std::holds_alternative<Refusal>(taken));
            QCOMPARE(std::get<Refusal>(taken).Slot, slot);
            QCOMPARE(std::get<Refusal>(taken).Message,
                     QStringLiteral("穴3 の 材料高さ の値が数値ではありません。"));
        } else {
            QVERIFY(std::holds_alternative<SlotTexts>(taken));
            QCOMPARE(std::get<SlotTexts>(taken)[std::size_t(slot)], stored);
        }
    }

    // A slot text the operator types is taken, folded, or refused. An empty message marks a case
    // expected to be taken. Slot 2 is the title. Slot 125 is hole 2's angle, which is visible
    // because hole 2 is elongated.
    void typedText_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // when taken
        QTest::addColumn<QString>("message"); // when refused
        QTest::newRow("plain title") << 2 << "新タイトル"
                                     << "新タイトル"
                                     << "";
        // Leading blanks are dropped, and a trailing tab is kept.
        QTest::newRow("blanks at the start dropped, at the end kept") << 2 << "  題 名\t"
                                                                      << "題 名\t"
                                                                      << "";
        // The leading blanks are dropped before the check, so the quote after them counts as a
        // leading quote and is refused. A quote inside the title is taken.
        QTest::newRow("blanks before a double quote dropped: a leading quote")
            << 2 << " \t\"板"
            << ""
            << "タイトル に 「\"」（ダブルクォート） は使えません。";
        QTest::newRow("quote inside the title") << 2 << "6\"板"
                                                << "6\"板"
                                                << "";
        // Ideographic spaces are not treated as blanks to drop, at either end.
        QTest::newRow("ideographic spaces kept") << 2 << "\u3000題\u3000"
                                                 << "\u3000題\u3000"
                                                 << "";
        // The wave dash U+301C is stored as the full-width tilde U+FF5E, and the minus sign U+2212
        // as the full-width hyphen-minus U+FF0D.
        QTest::newRow("wave dash stored as a reopen shows it") << 2 << "10\u301C20"
                                                               << "10\uFF5E20"
                                                               << "";
        QTest::newRow("minus sign in an angle") << 125 << "\u221245"
                                                << "\uFF0D45"
                                                << "";
        // Commas and line breaks are refused in both the title and the angle, and the message
        // names the field.
        QTest::newRow("comma in the title") << 2 << "板A,板B"
                                            << ""
                                            << "タイトル に 「,」（カンマ） は使えません。";
        QTest::newRow("quote in the title") << 2 << "\"板A\"B"
                                            << ""
                                            << "タイトル に 「\"」（ダブルクォート） は使えません。";
        // A trailing blank does not change the rule: a quote that is not leading is taken, with
        // the blank kept.
        QTest::newRow("quote inside with a blank at the end: taken bare") << 2 << "6\"板 "
                                                                          << "6\"板 "
                                                                          << "";
        QTest::newRow("line break in an angle") << 125 << "4\n5"
                                                << ""
                                                << "穴2 の 角度 に 改行 は使えません。";
        QTest::newRow("comma in an angle") << 125 << "45,5"
                                           << ""
                                           << "穴2 の 角度 に 「,」（カンマ） は使えません。";
    }
    void typedText() {
        QFETCH(int, slot);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        const OperationData d = SampleRecord();
        const auto taken = FillTypeTake(d, {{slot, typed}});
        // Only the message's start is compared, so whatever text follows the named field and
        // character may vary.
        if (message.isEmpty()) {
            QVERIFY(std::holds_alternative<SlotTexts>(taken));
            QCOMPARE(std::get<SlotTexts>(taken)[slot], stored);
        } else {
            QVERIFY(std::holds_alternative<Refusal>(taken));
            QCOMPARE(std::get<Refusal>(taken).Slot, slot);
            QVERIFY2(std::get<Refusal>(taken).Message.startsWith(message),
                     qPrintable(std::get<Refusal>(taken).Message));
        }
    }

    // Slot text that does not convert is shown as stored and kept while the
    // operator leaves it; a field the operator cannot see never refuses.
    void keptOrTaken_data() {
        // Slot numbers are flat indexes: 84 is a length and 124 an angle, both on thread hole 1
        // where they are hidden; 144 is a chamfer, 4 a tool, 24 an X and 44 a Y, the last four on
        // hole 1.
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed"); // null: left as shown
        QTest::addColumn<QString>("after");
        // Junk in a hidden field is shown as stored and kept.
        QTest::newRow("junk length of a thread hole, hidden") << 84 << "junk"
                                                              << "junk" << QString() << "junk";
        // Typing into a hidden field is ignored, so the stored value survives even text that would
        // be refused elsewhere.
        QTest::newRow("hidden length holding junk typed over") << 84 << "5000"
                                                               << "5"
                                                               << "x"
                                                               << "5000";
        QTest::newRow("hidden angle holding a comma typed over") << 124 << "0"
                                                                 << "0"
                                                                 << "4,5"
                                                                 << "0";
        // Chamfer text "1.0" survives while it is left alone, and a switch the operator sets
        // converts it to 0 or 1.
        QTest::newRow("chamfer 1.0 left") << 144 << "1.0"
                                          << "1.0" << QString() << "1.0";
        QTest::newRow("chamfer 1.0 set to OFF") << 144 << "1.0"
                                                << "1.0"
                                                << "OFF"
                                                << "0";
        QTest::newRow("chamfer 1.0 set to ON") << 144 << "1.0"
                                               << "1.0"
                                               << "ON"
                                               << "1";
        // A tool text that is not a number is kept when left alone and replaced when a label is
        // chosen (大穴 gives 52).
        QTest::newRow("tool no number left") << 4 << "abc"
                                             << "abc" << QString() << "abc";
        QTest::newRow("tool no number replaced") << 4 << "abc"
                                                 << "abc"
                                                 << "大穴"
                                                 << "52";
        // A valid code without a label is not kept: the selector shows empty and the update stores
        // 0.
        QTest::newRow("tool without label stores 0") << 4 << "4"
                                                     << "" << QString() << "0";
        // An X of "12,5" is kept while untouched. A full-width stored number is shown as 12.5 and
        // reads back as ASCII 12500, not as its stored text.
        QTest::newRow("X no number left") << 24 << "12,5"
                                          << "12,5" << QString() << "12,5";
        QTest::newRow("full-width digits shown and kept") << 24 << "１２５００"
                                                          << "12.5" << QString() << "12500";
        // 0.05 is shown as 0.00005 and reads back as exactly 0.05.
        QTest::newRow("tiny stored value") << 44 << "0.05"
                                           << "0.00005" << QString() << "0.05";
        // File text is kept as it is when untouched, even a comma in a header or blanks around the
        // title, which typing would refuse or trim.
        QTest::newRow("header value with a comma from the file") << 1 << "A,B"
                                                                 << "A,B" << QString() << "A,B";
        QTest::newRow("title with blanks from the file") << 2 << " t "
                                                         << " t " << QString() << " t ";
    }
    void keptOrTaken() {
        QFETCH(int, slot);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        OperationData d = SampleRecord();
        // The slot's stored text is replaced before both the filling checked here and the one
        // FillTypeTake makes.
        d.SlotValues[slot] = stored;
        const Filling filled = HoleSheet::Fill(d.SlotValues, Texts{});
        const Texts &s = filled.Shown;
        const QString shownText = SlotMap::IsToolSlot(slot)      ? s.Tools[slot - SlotMap::ToolSlots]
                                  : SlotMap::IsChamferSlot(slot) ? s.Chamfers[slot - SlotMap::ChamferSlots]
                                                                 : s.Fields[slot];
        QCOMPARE(shownText, shown);
        // A null typed value means no typing at all, so the update sees the screen exactly as
        // filled.
        const auto taken = FillTypeTake(d, typed.isNull() ? QList<QPair<int, QString>>{}
                                                          : QList<QPair<int, QString>>{{slot, typed}});
        // If the update refuses, the failure prints the refusal message.
        QVERIFY2(std::holds_alternative<SlotTexts>(taken),
                 std::holds_alternative<Refusal>(taken) ? qPrintable(std::get<Refusal>(taken).Message) : "");
        QCOMPARE(std::get<SlotTexts>(taken)[slot], after);
    }

    // Rows the file leaves unused: a hole given a hole type takes its typed
    // numbers; a row without one keeps its empty slots, the bulk height too.
    // A hole the file already uses keeps the empty slots the file gave it.
    void newHoleInAnUnusedRow_data() {
        // Hole 6 (k = 5) starts as an unused row with tool code 0. Each case sets its stored tool,
        // types a tool, X and height, and checks what the update stores.
        QTest::addColumn<QString>("toolBefore"); // the tool slot when the screen was filled
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("height"); // what the bulk set put in the field
        QTest::addColumn<QString>("storedX");
        QTest::addColumn<QString>("storedHeight");
        QTest::addColumn<QString>("storedTool");
        // A hole type typed into an empty tool slot, or one holding code 0, makes the row a hole:
        // M4(SS) stores 7, X 100 stores 100000 and height 65 stores 65000.
        QTest::newRow("thread hole typed") << ""
                                           << "M4(SS)"
                                           << "100"
                                           << "65"
                                           << "100000"
                                           << "65000"
                                           << "7";
        QTest::newRow("thread hole typed into a row of code 0") << "0"
                                                                << "M4(SS)"
                                                                << "100"
                                                                << "65"
                                                                << "100000"
                                                                << "65000"
                                                                << "7";
        // Without a label that names a hole type, the typed X and height are dropped, those slots
        // stay empty, and the tool stores 0.
        QTest::newRow("no hole type") << ""
                                      << ""
                                      << "100"
                                      << "65"
                                      << ""
                                      << ""
                                      << "0";
        QTest::newRow("text that is no hole type") << ""
                                                   << "M4"
                                                   << "100"
                                                   << "65"
                                                   << ""
                                                   << ""
                                                   << "0";
        // With a hole type but blank fields, the empty slots stay empty and are not refused,
        // unlike takeText's emptied box, which had held 7000.
        QTest::newRow("hole type, fields left blank") << ""
                                                      << "大穴"
                                                      << ""
                                                      << ""
                                                      << ""
                                                      << ""
                                                      << "52";
        // With stored code 7 the row is already a hole, so its empty slots stay empty even though
        // X and height were typed.
        QTest::newRow("hole the file uses keeps its empty slots") << "7"
                                                                  << "M4(SS)"
                                                                  << "100"
                                                                  << "65"
                                                                  << ""
                                                                  << ""
                                                                  << "7";
    }
    void newHoleInAnUnusedRow() {
        QFETCH(QString, toolBefore);
        QFETCH(QString, tool);
        QFETCH(QString, x);
        QFETCH(QString, height);
        QFETCH(QString, storedX);
        QFETCH(QString, storedHeight);
        QFETCH(QString, storedTool);
        OperationData d = SampleRecord();
        // Hole 6 is unused in the sample record.
        const int k = 5;
        d.SlotValues[SlotMap::ToolSlots + k] = toolBefore;
        // A length of 7 is typed too, although only an elongated hole shows that field.
        const auto taken = FillTypeTake(d, {{SlotMap::ToolSlots + k, tool},
                                            {SlotMap::XSlots + k, x},
                                            {SlotMap::HeightSlots + k, height},
                                            {SlotMap::LengthSlots + k, QStringLiteral("7")}});
        QVERIFY(std::holds_alternative<SlotTexts>(taken));
        const SlotTexts &v = std::get<SlotTexts>(taken);
        QCOMPARE(v[SlotMap::XSlots + k], storedX);
        QCOMPARE(v[SlotMap::HeightSlots + k], storedHeight);
        QCOMPARE(v[SlotMap::ToolSlots + k], storedTool);
        // A hidden field's number is not a typed hole position: the length of a non-elongated hole stays
        // empty.
        if (tool != QStringLiteral("長穴"))
            QCOMPARE(v[SlotMap::LengthSlots + k], QString());
    }

    // Every text the filling shows for a number slot reads back, through an
    // untouched update, as the same stored value: over many stored numbers.
    void shownNumbersReadBack() {
        // A fixed seed makes every run draw the same values, so a failure can be repeated.
        QRandomGenerator random(4242);
        // The 20000 rounds cycle through four kinds of value, about 5000 of each.
        for (int round = 0; round < 20000; ++round) {
            double value = 0;
            switch (round % 4) {
            case 0: // thousandths as the screen makes them
                // bounded(6000001) gives 0 to 6000000, so the value is a whole number from
                // -3000000 to 3000000.
                value = double(random.bounded(6000001) - 3000000);
                break;
            case 1: // any double of the length range
                // A double drawn evenly from about -3000000 to just under 3000000.
                value = (random.generateDouble() * 2 - 1) * 3000000;
                break;
            case 2: // tiny and huge magnitudes
                // A fraction in [0, 1) scaled by 2 to a power from -60 to 20, so the value runs
                // from tiny up to just under 2^20 (1048576).
                value = std::ldexp(random.generateDouble(), random.bounded(-60, 21));
                break;
            default: // at most 15 significant digits, as a file may hold
                // A whole number below 10^9, divided by a power of ten from 10^0 to 10^11.
                value = double(random.bounded(1000000000)) / std::pow(10.0, random.bounded(0, 12));
            }
            if (value > 3000000)
                continue; // above the machine's largest length the update stores the cap
            // The stored text is made the way the record would hold it, so the check is that
            // reading the shown text back returns the same characters.
            const QString stored = FormatNumber(value);
            OperationData d = SampleRecord();
            d.SlotValues[SlotMap::XSlots] = stored;
            const Filling filled = HoleSheet::Fill(d.SlotValues, Texts{});
            const QString shown = filled.Shown.Fields[SlotMap::XSlots];
            // The shown text must never use exponent notation.
            QVERIFY2(!shown.contains(u'E') && !shown.contains(u'e'), qPrintable(shown));
            // The update gets the screen exactly as filled, so the X slot is only read back, never
            // retyped.
            const auto taken = HoleSheet::Take(d, filled, filled.Shown, VisibleFor(filled.Shown));
            QVERIFY2(std::holds_alternative<SlotTexts>(taken), qPrintable(stored + " shown as " + shown));
            QCOMPARE(std::get<SlotTexts>(taken)[SlotMap::XSlots], stored);
        }
    }

    // An update of an untouched screen gives back the record it was filled from.
    void untouchedUpdateKeepsTheRecord() {
        const OperationData d = SampleRecord();
        // An empty typing list leaves every shown text unchanged.
        const auto taken = FillTypeTake(d, {});
        QVERIFY(std::holds_alternative<SlotTexts>(taken));
        // Every slot must match, including the empty slots of unused rows and the labelled codes.
        QCOMPARE(std::get<SlotTexts>(taken), d.SlotValues);
    }

    // Y of hole 2 is visible, and "1,5" is refused. The message names the hole counted from 1 and
    // the column by its heading.
    void numberRefusalNamesHoleAndColumn() {
        const auto taken = FillTypeTake(SampleRecord(), {{SlotMap::YSlots + 1, QStringLiteral("1,5")}});
        QVERIFY(std::holds_alternative<Refusal>(taken));
        QCOMPARE(std::get<Refusal>(taken).Slot, SlotMap::YSlots + 1);
        QCOMPARE(std::get<Refusal>(taken).Message, QStringLiteral("穴2 の Ｙ軸 の値が数値ではありません。"));
    }

    // The save's message names the slot as the operator knows it, and shows
    // an invisible character by its code.
    void saveMessage_data() {
        // A FileError for a character the data file cannot encode is built directly, without
        // writing a file. The message must name the slot and show the character.
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("inLabel");
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("message");
        // A visible character is quoted in 「」. An invisible one, such as the BOM, is written as
        // its U+ code without quotes.
        QTest::newRow("emoji in the title") << 2 << false << "\U0001F600"
                                            << "タイトル に運転データファイルで使えない文字 「\U0001F600」 "
                                               "があるため「a.csv」を保存できませんでした。";
        // Slot 26 is named by hole and column (穴3 の Ｘ軸), as the operator sees it on the screen.
        QTest::newRow("invisible BOM in an X field") << 26 << false << QStringLiteral("\uFEFF")
                                                     << "穴3 の Ｘ軸 に運転データファイルで使えない文字 "
                                                        "U+FEFF があるため「a.csv」を保存できませんでした。";
        // Header slot 0 is named by its label from SlotLabels, here 「データ番号」.
        QTest::newRow("header entry by its label")
            << 0 << false << "\u00E9"
            << "「データ番号」 に運転データファイルで使えない文字 「\u00E9」 "
               "があるため「a.csv」を保存できませんでした。";
        QTest::newRow("a label by its line") << 30 << true << "\uD55C"
                                             << "ファイル31行目の項目名 に運転データファイルで使えない文字 "
                                                "「\uD55C」 があるため「a.csv」を保存できませんでした。";
    }
    void saveMessage() {
        QFETCH(int, slot);
        QFETCH(bool, inLabel);
        QFETCH(QString, character);
        QFETCH(QString, message);
        OperationData d = SampleRecord();
        FileError error;
        error.kind = FileError::Kind::Unencodable;
        error.slot = slot;
        error.inLabel = inLabel;
        error.character = character;
        // The file name passed in appears in the message as 「a.csv」.
        QCOMPARE(HoleSheet::SaveErrorMessage(error, d.SlotLabels, QStringLiteral("a.csv")), message);
    }
};

// Runs the tests under a QCoreApplication, without a GUI application object.
QTEST_GUILESS_MAIN(TestHoleSheet)
#include "tst_holesheet.moc"
