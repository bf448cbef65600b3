#include "data/RecordText.h"

#include "data/Cp932.h"

#include <QStringDecoder>

#include <algorithm>

namespace RecordText {

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Whether the reader takes the field as written bare: it skips blanks
// before a field, a leading quote starts a quoted field, and a comma or line
// break ends it. Blanks at the end are written: the reader drops them, as
// the machine does.
bool WritesBare(QStringView field) {
    if (field.isEmpty())
        return true;
    if (IsBlank(field.front()) || field.front() == u'"')
        return false;
    for (const QChar c : field) {
        if (c == u',' || c == u'\r' || c == u'\n')
            return false;
    }
    return true;
}

// The first character that stops a field from being written at all: a NUL,
// or the double quote of a field that needs quotes.
QString FirstUncarriable(QStringView field) {
    if (field.contains(u'\0'))
        return QString(QChar(u'\0'));
    return QStringLiteral("\"");
}

// The first character of text that code page 932 cannot hold (a whole
// surrogate pair where there is one).
QString FirstUnencodable(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length =
            (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView one = text.sliced(i, length);
        if (!Cp932::Encode(one))
            return one.toString();
        i += length - 1;
    }
    return {};
}

// Valid UTF-8 holding a sequence of three bytes or more. Two-byte sequences
// alone prove nothing: pairs of half-width katakana in code page 932 (D0 BD
// for "ﾐｽ") are valid two-byte UTF-8, while Japanese text in UTF-8 takes
// three bytes a character.
bool IsValidUtf8WithLongSequence(QByteArrayView bytes) {
    const bool longSequence = std::any_of(
        bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xF0) >= 0xE0; });
    return longSequence && bytes.isValidUtf8();
}

} // namespace

FieldForm FormOf(QStringView field, bool arrivedQuoted) {
    if (field.contains(u'\0'))
        return FieldForm::Impossible;
    // A quoted field ends at the next double quote: one inside cannot be quoted.
    const bool quotable = !field.contains(u'"');
    if (arrivedQuoted && quotable)
        return FieldForm::Quoted;
    if (WritesBare(field))
        return FieldForm::Bare;
    return quotable ? FieldForm::Quoted : FieldForm::Impossible;
}

std::variant<QByteArray, WriteRefusal> Encode(const SlotTexts &labels, const SlotTexts &values,
                                              const std::bitset<SlotMap::SlotCount> &quotedLabels,
                                              const std::bitset<SlotMap::SlotCount> &quotedValues) {
    // One pass for the whole file; only a failure looks at the slots one by one.
    QString text;
    text.reserve(8 * 1024);
    bool carriable = true;
    const auto append = [&text, &carriable](const QString &field, bool arrivedQuoted) {
        switch (FormOf(field, arrivedQuoted)) {
        case FieldForm::Bare:
            text.append(field);
            break;
        case FieldForm::Quoted:
            text.append(u'"').append(field).append(u'"');
            break;
        case FieldForm::Impossible:
            carriable = false;
            break;
        }
    };
    for (int slot = 0; slot < SlotMap::SlotCount && carriable; ++slot) {
        append(labels[slot], quotedLabels[std::size_t(slot)]);
        text.append(u',');
        append(values[slot], quotedValues[std::size_t(slot)]);
        text.append(u"\r\n");
    }
    std::optional<QByteArray> encoded;
    if (carriable)
        encoded = Cp932::Encode(text);
    if (encoded)
        return *encoded;

    for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
        for (const bool inLabel : {true, false}) {
            const QString &field = inLabel ? labels[slot] : values[slot];
            const QString bad = FirstUnencodable(field);
            if (!bad.isEmpty())
                return WriteRefusal{WriteRefusal::Reason::Unencodable, slot, inLabel, bad};
            const bool arrived = (inLabel ? quotedLabels : quotedValues)[std::size_t(slot)];
            if (FormOf(field, arrived) == FieldForm::Impossible)
                return WriteRefusal{WriteRefusal::Reason::Uncarriable, slot, inLabel,
                                    FirstUncarriable(field)};
        }
    }
    return WriteRefusal{}; // the whole text failed where no field does: not expected
}

std::optional<Decoded> Decode(QByteArrayView fields) {
    static constexpr char kBom[] = "\xEF\xBB\xBF";
    const bool bom = fields.startsWith(QByteArrayView(kBom, 3));
    if (bom || IsValidUtf8WithLongSequence(fields)) {
        const QByteArrayView body = bom ? fields.sliced(3) : fields;
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(body);
        if (decoder.hasError())
            return std::nullopt;
        // An editor on Linux writes the JIS forms (wave dash U+301C ...);
        // the machine's file holds them as code page 932 reads them back.
        return Decoded{Cp932::WindowsForms(text), true};
    }
    std::optional<QString> text = Cp932::Decode(fields);
    if (!text)
        return std::nullopt;
    return Decoded{std::move(*text), false};
}

} // namespace RecordText
