#include "data/Cp932.h"

#include <algorithm>
#include <iterator>

namespace {

struct CharBytes {
    char16_t Char;
    quint16 Bytes; // below 0x100 one byte, else lead byte << 8 | trail byte
};

// Made from ICU's Windows-31J converter, with the three control bytes Windows
// keeps as they are (ICU rotates 1A, 1C and 7F) and the single bytes 0x80,
// 0xA0 and 0xFD-0xFF that Windows reads and ICU refuses. Looking characters up
// here spares the program ICU's converter: a megabyte of code and data mapped
// at every start with a file.
#include "data/Cp932Table.inc"

constexpr char16_t None = 0xFFFF;

int LeadIndex(unsigned char b) {
    if (b >= 0x81 && b <= 0x9F)
        return b - 0x81;
    if (b >= 0xE0 && b <= 0xFC)
        return b - 0xE0 + (0x9F - 0x81 + 1);
    return -1;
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

} // namespace

namespace Cp932 {

std::optional<QString> Decode(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype n = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        char16_t c = kSingleByte[b];
        if (const int lead = LeadIndex(b); lead >= 0) {
            // A lead byte cut off at the end is an error, not a character held back.
            if (++i == bytes.size())
                return std::nullopt;
            const auto trail = static_cast<unsigned char>(bytes[i]);
            if (trail < 0x40 || trail > 0xFC)
                return std::nullopt;
            c = kDoubleByte[lead][trail - 0x40];
        }
        if (c == None)
            return std::nullopt;
        out[n++] = c;
    }
    text.truncate(n);
    return text;
}

std::optional<QByteArray> Encode(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const auto found = std::lower_bound(std::begin(kEncoding), std::end(kEncoding), c.unicode(),
                                            [](const CharBytes &e, char16_t u) { return e.Char < u; });
        if (found == std::end(kEncoding) || found->Char != c.unicode())
            return std::nullopt;
        if (found->Bytes > 0xFF)
            bytes.append(char(found->Bytes >> 8));
        bytes.append(char(found->Bytes & 0xFF));
    }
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
