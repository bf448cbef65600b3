#include "data/RecordText.h"

#include "data/Cp932.h"

#include <QStringDecoder>

#include <algorithm>

namespace RecordText {

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// What the reader would make of the field: blanks before it are skipped,
// blanks after a bare field dropped, a leading quote starts a quoted field,
// and a comma or line break ends it.
bool ReadsBackBare(QStringView field) {
    if (field.isEmpty())
        return true;
    if (IsBlank(field.front()) || IsBlank(field.back()) || field.front() == u'"')
        return false;
    for (const QChar c : field) {
        if (c == u',' || c == u'\r' || c == u'\n')
            return false;
    }
    return true;
}

// The first character that stops the field from being written at all.
QString FirstUncarriable(QStringView field) {
    for (const QChar c : field) {
        if (c == u'\0')
            return QString(c);
    }
    if (!ReadsBackBare(field)) {
        for (const QChar c : field) {
            if (c == u'"')
                return QString(c);
        }
    }
    return {};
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

FieldForm FormOf(QStringView field) {
    if (!FirstUncarriable(field).isEmpty())
        return FieldForm::Impossible;
    return ReadsBackBare(field) ? FieldForm::Bare : FieldForm::Quoted;
}

std::variant<QByteArray, WriteRefusal> Encode(const SlotTexts &labels, const SlotTexts &values) {
    // One pass for the whole file; only a failure looks at the slots one by one.
    QString text;
    text.reserve(8 * 1024);
    const auto append = [&text](const QString &field) {
        if (ReadsBackBare(field)) {
            text.append(field);
        } else {
            text.append(u'"').append(field).append(u'"');
        }
    };
    bool carriable = true;
    for (int slot = 0; slot < SlotMap::SlotCount && carriable; ++slot) {
        carriable =
            FormOf(labels[slot]) != FieldForm::Impossible && FormOf(values[slot]) != FieldForm::Impossible;
        append(labels[slot]);
        text.append(u',');
        append(values[slot]);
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
            const QString uncarriable = FirstUncarriable(field);
            if (!uncarriable.isEmpty())
                return WriteRefusal{WriteRefusal::Reason::Uncarriable, slot, inLabel, uncarriable};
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
