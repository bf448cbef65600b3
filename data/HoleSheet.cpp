#include "data/HoleSheet.h"

#include "data/Cp932.h"
#include "data/HoleTable.h"
#include "data/NumberText.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>

namespace HoleSheet {

namespace {

// Decimal integer text within the 16-bit range, blanks at either end
// allowed; an empty slot is 0.
std::optional<std::int16_t> Int16Of(const QString &text) {
    if (text.isEmpty())
        return std::int16_t(0);
    bool ok = false;
    const short value = text.trimmed().toShort(&ok, 10);
    if (!ok)
        return std::nullopt;
    return std::int16_t(value);
}

// The character that keeps typed text from going into the file bare: a
// comma or line break (quotes the machine may not read would be needed), a
// leading double quote (it would start a quoted field), or a NUL.
std::optional<QChar> RefusalOf(const QString &text) {
    for (const QChar c : text) {
        if (c == u',' || c == u'\r' || c == u'\n' || c == u'\0')
            return c;
    }
    if (text.startsWith(u'"'))
        return QChar(u'"');
    return std::nullopt;
}

// A character that shows nothing on screen is named by its code.
QString CharacterForMessage(const QString &character) {
    if (character.isEmpty())
        return {};
    const char32_t c = character.toUcs4().value(0);
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return QStringLiteral("U+%1").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
    default:
        return QStringLiteral("「%1」").arg(character);
    }
}

QString CharacterInWords(QChar c) {
    if (c == u'\r' || c == u'\n')
        return QStringLiteral("改行");
    if (c == u',')
        return QStringLiteral("「,」（カンマ）");
    if (c == u'"')
        return QStringLiteral("「\"」（ダブルクォート）");
    return CharacterForMessage(QString(c));
}

bool IsHoleInUse(const QString &toolText) {
    return HoleTypeCodeFor(toolText) != 0;
}

// The row held no hole when the screen was filled: its tool slot empty or 0.
bool WasUnused(const Filling &filled, int hole) {
    return Int16Of(filled.From[std::size_t(SlotMap::ToolSlots + hole)]) == std::optional<std::int16_t>(0);
}

bool Untouched(int slot, const SlotTexts &values, const Filling &filled, const QString &shownNow,
               const QString &shownThen) {
    return values[slot] == filled.From[slot] && shownNow == shownThen;
}

} // namespace

QString ColumnName(int slot) {
    const HoleColumn *column = ColumnOfSlot(slot);
    return column ? column->NameText() : QString();
}

QString HoleColumnName(int slot, const QString &separator) {
    const HoleColumn *column = ColumnOfSlot(slot);
    if (!column)
        return {};
    return QStringLiteral("穴%1").arg(slot - column->FirstSlot + 1) + separator + column->NameText();
}

HoleTableTexts HoleRowsOf(const Texts &texts) {
    HoleTableTexts rows;
    for (int k = 0; k < SlotMap::HoleCount; ++k) {
        HoleRowTexts &row = rows[std::size_t(k)];
        for (const HoleColumn &column : HoleColumns)
            row[column.Field] = texts.Fields[std::size_t(column.SlotOf(k))];
        // The selectors show the tool and chamfer; their slots' boxes hold the codes.
        row.Tool = texts.Tools[std::size_t(k)];
        row.Chamfer = texts.Chamfers[std::size_t(k)];
    }
    return rows;
}

QString SlotDescription(int slot, const SlotTexts &labels) {
    if (slot == SlotMap::TitleSlot)
        return QStringLiteral("タイトル");
    if (slot >= 0 && slot < SlotMap::ToolSlots) {
        const QString &label = labels[std::size_t(slot)];
        return label.isEmpty() ? QStringLiteral("ファイル%1行目の値").arg(slot + 1)
                               : QStringLiteral("「%1」").arg(label);
    }
    return HoleColumnName(slot, QStringLiteral(" の "));
}

QStringList ToolSelectorItems() {
    QStringList items;
    items.reserve(int(HoleTypeSelectorOrder.size()));
    for (const HoleTypeCode code : HoleTypeSelectorOrder)
        items << HoleTypeLabelFor(code);
    return items;
}

Filling Fill(const SlotTexts &values, const Texts &screen) {
    Filling f;
    f.From = values;
    f.Shown.Chamfers = screen.Chamfers;
    for (int i = 0; i < SlotMap::SlotCount; ++i) {
        const QString &v = values[std::size_t(i)];
        if (SlotMap::IsToolSlot(i)) {
            const int k = i - SlotMap::ToolSlots;
            const std::optional<std::int16_t> code = Int16Of(v);
            f.HoleCodes[std::size_t(k)] = code.value_or(0);
            f.Shown.Tools[std::size_t(k)] = code ? HoleTypeLabelFor(*code) : v;
            f.AsStored[std::size_t(i)] = !code;
        } else if (SlotMap::IsChamferSlot(i)) {
            const int k = i - SlotMap::ChamferSlots;
            const std::optional<std::int16_t> flag = Int16Of(v);
            f.HoleFlags[std::size_t(k)] = flag.value_or(0);
            if (!flag) {
                f.Shown.Chamfers[std::size_t(k)] = v;
                f.AsStored[std::size_t(i)] = true;
            } else if (*flag == 0) {
                f.Shown.Chamfers[std::size_t(k)] = Off;
            } else if (*flag == 1) {
                f.Shown.Chamfers[std::size_t(k)] = On;
            }
        } else if (SlotMap::IsNumberSlot(i)) {
            // Read as the update reads the field (full-width digits too), so
            // that an untouched field stores back what it shows.
            const std::optional<double> stored = v.isEmpty() ? std::nullopt : ParseNumber(v, true);
            f.Shown.Fields[std::size_t(i)] = stored ? FormatNumber(*stored / 1000) : v;
            f.AsStored[std::size_t(i)] = !v.isEmpty() && !stored;
        } else {
            f.Shown.Fields[std::size_t(i)] = v;
        }
    }
    return f;
}

std::variant<SlotTexts, Refusal> Take(const OperationData &data, const Filling &filled, const Texts &screen,
                                      const std::bitset<SlotMap::SlotCount> &visible) {
    const SlotTexts &values = data.SlotValues;
    SlotTexts out = values;
    for (int i = 0; i < SlotMap::SlotCount; ++i) {
        const std::size_t s = std::size_t(i);
        if (SlotMap::IsToolSlot(i)) {
            const std::size_t k = std::size_t(i - SlotMap::ToolSlots);
            if (filled.AsStored[s] && Untouched(i, values, filled, screen.Tools[k], filled.Shown.Tools[k]))
                continue;
            out[s] = QString::number(HoleTypeCodeFor(screen.Tools[k]));
        } else if (SlotMap::IsChamferSlot(i)) {
            const std::size_t k = std::size_t(i - SlotMap::ChamferSlots);
            if (filled.AsStored[s] &&
                Untouched(i, values, filled, screen.Chamfers[k], filled.Shown.Chamfers[k]))
                continue;
            out[s] = screen.Chamfers[k] == Off ? QStringLiteral("0") : QStringLiteral("1");
        } else if (SlotMap::IsNumberSlot(i)) {
            const QString &typed = screen.Fields[s];
            if (filled.AsStored[s] && Untouched(i, values, filled, typed, filled.Shown.Fields[s]))
                continue;
            if (values[s].isEmpty()) {
                // An empty slot marks a length the hole does not use, and
                // stays empty; only a row that held no hole and is given a
                // hole type on the screen takes the numbers typed for it.
                const int k = HoleOfSlot(i);
                if (!WasUnused(filled, k) || !IsHoleInUse(screen.Tools[std::size_t(k)]) || !visible[s] ||
                    typed.trimmed().isEmpty())
                    continue;
            }
            const std::optional<double> number = ParseNumber(typed, true);
            const double product = number ? *number * 1000 : 0;
            if (!number || !std::isfinite(product)) {
                if (!visible[s])
                    continue; // the operator cannot reach it: keep what is stored
                return Refusal{
                    i,
                    QStringLiteral("%1 の値が数値ではありません。").arg(SlotDescription(i, data.SlotLabels))};
            }
            out[s] = FormatNumber(std::min(product, double(LargestStoredLength)));
        } else {
            const QString &typed = screen.Fields[s];
            // Text that came from the file and was left alone goes back as it
            // came, whatever it holds: the writer quotes what needs quotes.
            if (Untouched(i, values, filled, typed, filled.Shown.Fields[s]))
                continue;
            // Written bare, as the machine reads it: blanks at the start are
            // dropped (the reader skips them), blanks at the end kept.
            QString text = Cp932::WindowsForms(typed);
            qsizetype blanks = 0;
            while (blanks < text.size() && (text[blanks] == u' ' || text[blanks] == u'\t'))
                ++blanks;
            text.remove(0, blanks);
            if (const std::optional<QChar> bad = RefusalOf(text)) {
                if (!visible[s])
                    continue; // the operator cannot reach it: keep what is stored
                return Refusal{i,
                               QStringLiteral("%1 に %2 は使えません。運転データファイルに保存できないため、"
                                              "取り除いて下さい。")
                                   .arg(SlotDescription(i, data.SlotLabels), CharacterInWords(*bad))};
            }
            out[s] = text;
        }
    }
    return out;
}

QString SaveErrorMessage(const FileError &error, const SlotTexts &labels, const QString &fileName) {
    if ((error.kind == FileError::Kind::Unencodable || error.kind == FileError::Kind::Uncarriable) &&
        error.slot >= 0 && error.slot < SlotMap::SlotCount) {
        // Labels come from the file, and the operator knows a slot by where
        // its value is shown; a label is named by its line.
        const QString where = error.inLabel ? QStringLiteral("ファイル%1行目の項目名").arg(error.slot + 1)
                                            : SlotDescription(error.slot, labels);
        if (error.kind == FileError::Kind::Unencodable) {
            return QStringLiteral(
                       "%1 に運転データファイルで使えない文字 %2 があるため「%3」を保存できませんでした。")
                .arg(where, CharacterForMessage(error.character), fileName);
        }
        return QStringLiteral("%1 の %2 は運転データファイルに書けないため「%3」を保存できませんでした。"
                              "取り除いて下さい。")
            .arg(where, CharacterForMessage(error.character), fileName);
    }
    if (error.kind == FileError::Kind::Other && !error.systemReason.isEmpty())
        return error.message + QLatin1Char('\n') + error.systemReason;
    return error.message;
}

} // namespace HoleSheet
