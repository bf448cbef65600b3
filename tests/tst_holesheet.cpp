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
    for (int slot = 0; slot < SlotMap::SlotCount; ++slot)
        d.SlotLabels[slot] = QStringLiteral("L%1").arg(slot);
    d.SlotLabels[0] = QStringLiteral("データ番号");
    d.SlotValues[0] = QStringLiteral("7");
    d.SlotValues[SlotMap::TitleSlot] = QStringLiteral("制御盤");
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        d.SlotValues[SlotMap::ToolSlots + k] = QStringLiteral("0");
        d.SlotValues[SlotMap::ChamferSlots + k] = QStringLiteral("0");
    }
    const auto hole = [&d](int k, const char *tool, const char *x, const char *y) {
        d.SlotValues[SlotMap::ToolSlots + k] = QString::fromLatin1(tool);
        d.SlotValues[SlotMap::XSlots + k] = QString::fromLatin1(x);
        d.SlotValues[SlotMap::YSlots + k] = QString::fromLatin1(y);
        d.SlotValues[SlotMap::HeightSlots + k] = QStringLiteral("6000");
        d.SlotValues[SlotMap::LengthSlots + k] = QStringLiteral("0");
        d.SlotValues[SlotMap::DiameterSlots + k] = QStringLiteral("0");
        d.SlotValues[SlotMap::AngleSlots + k] = QStringLiteral("0");
    };
    hole(0, "1", "12500", "30000");
    hole(1, "51", "50000", "60000");
    d.SlotValues[SlotMap::LengthSlots + 1] = QStringLiteral("20000");
    d.SlotValues[SlotMap::DiameterSlots + 1] = QStringLiteral("8000");
    d.SlotValues[SlotMap::AngleSlots + 1] = QStringLiteral("45");
    return d;
}

// Which fields the screen shows for the tool texts: length, diameter and
// angle for an elongated hole, the diameter for a large one.
std::bitset<SlotMap::SlotCount> VisibleFor(const Texts &t) {
    std::bitset<SlotMap::SlotCount> v;
    for (int i = SlotMap::HeaderSlots; i < SlotMap::AngleSlots + SlotMap::HoleCount; ++i)
        v[std::size_t(i)] = true;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        const bool elongated = t.Tools[k] == QStringLiteral("長穴");
        const bool large = t.Tools[k] == QStringLiteral("大穴");
        v[std::size_t(SlotMap::LengthSlots + k)] = elongated;
        v[std::size_t(SlotMap::DiameterSlots + k)] = elongated || large;
        v[std::size_t(SlotMap::AngleSlots + k)] = elongated;
    }
    v[0] = v[1] = v[3] = false;
    return v;
}

// Sets one screen text by slot: tools and chamfers are their selectors.
void Type(Texts &t, int slot, const QString &text) {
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
    const Filling filled = HoleSheet::Fill(d.SlotValues, Texts{});
    Texts screen = filled.Shown;
    for (const auto &[slot, text] : typing)
        Type(screen, slot, text);
    return HoleSheet::Take(d, filled, screen, VisibleFor(screen));
}

} // namespace

class TestHoleSheet : public QObject {
    Q_OBJECT
  private slots:
    // What the operator types into the title or an angle: kept as typed
    // (blanks at either end too), folded to what a reopen shows, or refused
    // with the field and character when the file cannot carry it.
    void typedText_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // when taken
        QTest::addColumn<QString>("message"); // when refused
        QTest::newRow("plain title") << 2 << "新タイトル" << "新タイトル" << "";
        QTest::newRow("blanks at both ends kept") << 2 << "  題 名\t"
                                                  << "  題 名\t"
                                                  << "";
        QTest::newRow("quote inside the title") << 2 << "6\"板"
                                                << "6\"板"
                                                << "";
        QTest::newRow("ideographic spaces kept") << 2 << "\u3000題\u3000" << "\u3000題\u3000" << "";
        QTest::newRow("wave dash stored as a reopen shows it") << 2 << "10\u301C20" << "10\uFF5E20" << "";
        QTest::newRow("minus sign in an angle") << 125 << "\u221245" << "\uFF0D45" << "";
        QTest::newRow("comma in the title") << 2 << "板A,板B" << ""
                                            << "タイトル に 「,」（カンマ） は使えません。";
        QTest::newRow("quote in the title") << 2 << "\"板A\"B" << ""
                                            << "タイトル に 「\"」（ダブルクォート） は使えません。";
        QTest::newRow("quote inside with a blank at the end")
            << 2 << "6\"板 "
            << ""
            << "タイトル の前後の空白と 「\"」（ダブルクォート） は一緒に使えません。";
        QTest::newRow("line break in an angle") << 125 << "4\n5" << "" << "穴2 の 角度 に 改行 は使えません。";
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
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed"); // null: left as shown
        QTest::addColumn<QString>("after");
        QTest::newRow("junk length of a thread hole, hidden") << 84 << "junk" << "junk" << QString() << "junk";
        QTest::newRow("hidden length holding junk typed over") << 84 << "5000" << "5" << "x" << "5000";
        QTest::newRow("hidden angle holding a comma typed over") << 124 << "0"
                                                                 << "0"
                                                                 << "4,5"
                                                                 << "0";
        QTest::newRow("chamfer 1.0 left") << 144 << "1.0" << "1.0" << QString() << "1.0";
        QTest::newRow("chamfer 1.0 set to OFF") << 144 << "1.0" << "1.0" << "OFF" << "0";
        QTest::newRow("chamfer 1.0 set to ON") << 144 << "1.0" << "1.0" << "ON" << "1";
        QTest::newRow("tool no number left") << 4 << "abc" << "abc" << QString() << "abc";
        QTest::newRow("tool no number replaced") << 4 << "abc" << "abc" << "大穴" << "52";
        QTest::newRow("tool without label stores 0") << 4 << "4" << "" << QString() << "0";
        QTest::newRow("X no number left") << 24 << "12,5" << "12,5" << QString() << "12,5";
        QTest::newRow("full-width digits shown and kept") << 24 << "１２５００" << "12.5" << QString() << "12500";
        QTest::newRow("tiny stored value") << 44 << "0.05" << "0.00005" << QString() << "0.05";
        QTest::newRow("header value with a comma from the file") << 1 << "A,B" << "A,B" << QString() << "A,B";
        QTest::newRow("title with blanks from the file") << 2 << " t " << " t " << QString() << " t ";
    }
    void keptOrTaken() {
        QFETCH(int, slot);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        OperationData d = SampleRecord();
        d.SlotValues[slot] = stored;
        const Filling filled = HoleSheet::Fill(d.SlotValues, Texts{});
        const Texts &s = filled.Shown;
        const QString shownText = SlotMap::IsToolSlot(slot)      ? s.Tools[slot - SlotMap::ToolSlots]
                                  : SlotMap::IsChamferSlot(slot) ? s.Chamfers[slot - SlotMap::ChamferSlots]
                                                                 : s.Fields[slot];
        QCOMPARE(shownText, shown);
        const auto taken = FillTypeTake(d, typed.isNull() ? QList<QPair<int, QString>>{}
                                                          : QList<QPair<int, QString>>{{slot, typed}});
        QVERIFY2(std::holds_alternative<SlotTexts>(taken),
                 std::holds_alternative<Refusal>(taken) ? qPrintable(std::get<Refusal>(taken).Message) : "");
        QCOMPARE(std::get<SlotTexts>(taken)[slot], after);
    }

    // Rows the file leaves unused: a hole given a hole type takes its typed
    // numbers; a row without one keeps its empty slots, the bulk height too.
    // A hole the file already uses keeps the empty slots the file gave it.
    void newHoleInAnUnusedRow_data() {
        QTest::addColumn<QString>("toolBefore"); // the tool slot when the screen was filled
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("height"); // what the bulk set put in the field
        QTest::addColumn<QString>("storedX");
        QTest::addColumn<QString>("storedHeight");
        QTest::addColumn<QString>("storedTool");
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
        QTest::newRow("hole type, fields left blank") << ""
                                                      << "大穴"
                                                      << ""
                                                      << ""
                                                      << ""
                                                      << ""
                                                      << "52";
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
        const int k = 5;
        d.SlotValues[SlotMap::ToolSlots + k] = toolBefore;
        const auto taken = FillTypeTake(d, {{SlotMap::ToolSlots + k, tool},
                                            {SlotMap::XSlots + k, x},
                                            {SlotMap::HeightSlots + k, height},
                                            {SlotMap::LengthSlots + k, QStringLiteral("7")}});
        QVERIFY(std::holds_alternative<SlotTexts>(taken));
        const SlotTexts &v = std::get<SlotTexts>(taken);
        QCOMPARE(v[SlotMap::XSlots + k], storedX);
        QCOMPARE(v[SlotMap::HeightSlots + k], storedHeight);
        QCOMPARE(v[SlotMap::ToolSlots + k], storedTool);
        // A hidden field's number is not a typed hole position: the length of a non-elongated hole stays empty.
        if (tool != QStringLiteral("長穴"))
            QCOMPARE(v[SlotMap::LengthSlots + k], QString());
    }

    // Every text the filling shows for a number slot reads back, through an
    // untouched update, as the same stored value: over many stored numbers.
    void shownNumbersReadBack() {
        QRandomGenerator random(4242);
        for (int round = 0; round < 20000; ++round) {
            double value = 0;
            switch (round % 4) {
            case 0: // thousandths as the screen makes them
                value = double(random.bounded(6000001) - 3000000);
                break;
            case 1: // any double of the length range
                value = (random.generateDouble() * 2 - 1) * 3000000;
                break;
            case 2: // tiny and huge magnitudes
                value = std::ldexp(random.generateDouble(), random.bounded(-60, 21));
                break;
            default: // at most 15 significant digits, as a file may hold
                value = double(random.bounded(1000000000)) / std::pow(10.0, random.bounded(0, 12));
            }
            if (value > 3000000)
                continue; // above the machine's largest length the update stores the cap
            const QString stored = FormatNumber(value);
            OperationData d = SampleRecord();
            d.SlotValues[SlotMap::XSlots] = stored;
            const Filling filled = HoleSheet::Fill(d.SlotValues, Texts{});
            const QString shown = filled.Shown.Fields[SlotMap::XSlots];
            QVERIFY2(!shown.contains(u'E') && !shown.contains(u'e'), qPrintable(shown));
            const auto taken = HoleSheet::Take(d, filled, filled.Shown, VisibleFor(filled.Shown));
            QVERIFY2(std::holds_alternative<SlotTexts>(taken), qPrintable(stored + " shown as " + shown));
            QCOMPARE(std::get<SlotTexts>(taken)[SlotMap::XSlots], stored);
        }
    }

    // An update of an untouched screen gives back the record it was filled from.
    void untouchedUpdateKeepsTheRecord() {
        const OperationData d = SampleRecord();
        const auto taken = FillTypeTake(d, {});
        QVERIFY(std::holds_alternative<SlotTexts>(taken));
        QCOMPARE(std::get<SlotTexts>(taken), d.SlotValues);
    }

    void numberRefusalNamesHoleAndColumn() {
        const auto taken = FillTypeTake(SampleRecord(), {{SlotMap::YSlots + 1, QStringLiteral("1,5")}});
        QVERIFY(std::holds_alternative<Refusal>(taken));
        QCOMPARE(std::get<Refusal>(taken).Slot, SlotMap::YSlots + 1);
        QCOMPARE(std::get<Refusal>(taken).Message, QStringLiteral("穴2 の Ｙ軸 の値が数値ではありません。"));
    }

    // The save's message names the slot as the operator knows it, and shows
    // an invisible character by its code.
    void saveMessage_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("inLabel");
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("message");
        QTest::newRow("emoji in the title") << 2 << false << "\U0001F600"
                                            << "タイトル に運転データファイルで使えない文字 「\U0001F600」 があるため「a.csv」を保存できませんでした。";
        QTest::newRow("invisible BOM in an X field") << 26 << false << QStringLiteral("\uFEFF")
                                                     << "穴3 の Ｘ軸 に運転データファイルで使えない文字 U+FEFF があるため「a.csv」を保存できませんでした。";
        QTest::newRow("header entry by its label") << 0 << false << "\u00E9"
                                                   << "「データ番号」 に運転データファイルで使えない文字 「\u00E9」 があるため「a.csv」を保存できませんでした。";
        QTest::newRow("a label by its line") << 30 << true << "\uD55C"
                                             << "ファイル31行目の項目名 に運転データファイルで使えない文字 「\uD55C」 があるため「a.csv」を保存できませんでした。";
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
        QCOMPARE(HoleSheet::SaveErrorMessage(error, d.SlotLabels, QStringLiteral("a.csv")), message);
    }
};

QTEST_GUILESS_MAIN(TestHoleSheet)
#include "tst_holesheet.moc"
