#include "data/Cp932.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// ICU's Windows-31J table follows the IBM PC convention for three control
// bytes (1A, 1C and 7F are rotated); Windows maps them to themselves, and so
// must we, or a file would change its bytes' meaning between the two.
char16_t WindowsFromIcu(char16_t c) {
    switch (c) {
    case 0x1C:
        return 0x1A;
    case 0x7F:
        return 0x1C;
    case 0x1A:
        return 0x7F;
    default:
        return c;
    }
}

char16_t IcuFromWindows(char16_t c) {
    switch (c) {
    case 0x1A:
        return 0x1C;
    case 0x1C:
        return 0x7F;
    case 0x7F:
        return 0x1A;
    default:
        return c;
    }
}

bool HasRotatedControl(QStringView text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x1A || u == 0x1C || u == 0x7F)
            return true;
    }
    return false;
}

constexpr const char *kCodecName = "windows-31j";

// Single bytes that Windows' code page 932 (and Python's cp932 codec) read
// as these characters and ICU refuses. A file may carry them; they must
// come back byte for byte.
struct ExtraByte {
    unsigned char Byte;
    char16_t Char;
};
constexpr ExtraByte kExtraBytes[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
};

std::optional<char16_t> ExtraCharFor(unsigned char byte) {
    for (const ExtraByte &e : kExtraBytes) {
        if (e.Byte == byte)
            return e.Char;
    }
    return std::nullopt;
}

std::optional<char> ExtraByteFor(char16_t c) {
    for (const ExtraByte &e : kExtraBytes) {
        if (e.Char == c)
            return char(e.Byte);
    }
    return std::nullopt;
}

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The JIS forms that input methods type, and the Windows forms that code
// page 932 reads back for the same bytes.
struct FormPair {
    char16_t Jis;
    char16_t Windows;
};
constexpr FormPair kFormPairs[] = {
    {0x301C, 0xFF5E}, // WAVE DASH -> FULLWIDTH TILDE (0x8160)
    {0x2212, 0xFF0D}, // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS (0x817C)
    {0x2016, 0x2225}, // DOUBLE VERTICAL LINE -> PARALLEL TO (0x8161)
    {0x00A2, 0xFFE0}, // CENT SIGN (0x8191)
    {0x00A3, 0xFFE1}, // POUND SIGN (0x8192)
    {0x00AC, 0xFFE2}, // NOT SIGN (0x81CA)
    {0x2014, 0x2015}, // EM DASH -> HORIZONTAL BAR (0x815C)
};

std::optional<QString> DecodeIcu(QByteArrayView bytes) {
    // Stateless, so that a lead byte at the very end counts as an error
    // instead of being kept back silently for a next call that never comes.
    // A fresh converter per call: ICU keeps bytes of a failed call otherwise.
    QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (HasRotatedControl(text)) {
        for (QChar &c : text)
            c = QChar(WindowsFromIcu(c.unicode()));
    }
    return text;
}

std::optional<QByteArray> EncodeIcu(QStringView text) {
    QStringEncoder encoder(kCodecName, QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes;
    if (HasRotatedControl(text)) {
        QString icuText = text.toString();
        for (QChar &c : icuText)
            c = QChar(IcuFromWindows(c.unicode()));
        bytes = encoder.encode(icuText);
    } else {
        bytes = encoder.encode(text);
    }
    // The encoder writes a substitute for what it cannot encode and only
    // raises this flag.
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

} // namespace

namespace Cp932 {

bool IsAvailable() {
    return QStringDecoder(kCodecName).isValid() && QStringEncoder(kCodecName).isValid();
}

std::optional<QString> Decode(QByteArrayView bytes) {
    // Split at the extra single bytes; the byte after a lead byte is a trail
    // byte, whatever its value.
    QString text;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (IsLeadByte(b)) {
            i += 2;
            continue;
        }
        if (const std::optional<char16_t> c = ExtraCharFor(b)) {
            const std::optional<QString> part = DecodeIcu(bytes.sliced(start, i - start));
            if (!part)
                return std::nullopt;
            text += *part;
            text += QChar(*c);
            start = ++i;
            continue;
        }
        ++i;
    }
    const std::optional<QString> rest = DecodeIcu(bytes.sliced(qMin(start, bytes.size())));
    if (!rest)
        return std::nullopt;
    if (text.isEmpty())
        return rest; // the usual case: no extra byte, one conversion of the whole
    text += *rest;
    return text;
}

std::optional<QByteArray> Encode(QStringView text) {
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const std::optional<char> b = ExtraByteFor(text[i].unicode())) {
            const std::optional<QByteArray> part = EncodeIcu(text.sliced(start, i - start));
            if (!part)
                return std::nullopt;
            bytes += *part;
            bytes += *b;
            start = i + 1;
        }
    }
    const std::optional<QByteArray> rest = EncodeIcu(text.sliced(start));
    if (!rest)
        return std::nullopt;
    if (bytes.isEmpty())
        return rest;
    bytes += *rest;
    return bytes;
}

QString WindowsForms(QStringView text) {
    QString out = text.toString();
    for (QChar &c : out) {
        for (const FormPair &pair : kFormPairs) {
            if (c.unicode() == pair.Jis)
                c = QChar(pair.Windows);
        }
    }
    return out;
}

} // namespace Cp932
