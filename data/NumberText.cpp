#include "data/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr int kSignificantDigits = 15;

// Full-width forms that a Japanese input method types, as their ASCII forms.
char16_t AsciiFromFullWidth(char16_t c) {
    if (c >= 0xFF10 && c <= 0xFF19)
        return u'0' + (c - 0xFF10);
    switch (c) {
    case 0xFF0D: // full-width hyphen-minus
    case 0x2212: // minus sign
        return u'-';
    case 0xFF0B:
        return u'+';
    case 0xFF0E: // full-width full stop
    case 0x3002: // ideographic full stop
        return u'.';
    default:
        return c;
    }
}

bool IsBlank(char16_t c, bool fullWidth) {
    return c == u' ' || c == u'\t' || (fullWidth && c == 0x3000);
}

} // namespace

QString FormatNumber(double value) {
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0"); // also for -0

    // Scientific form with 15 significant digits: the rounding is done here,
    // by the shortest correct conversion, independent of the locale.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                      kSignificantDigits - 1);
    const std::string_view text(buffer, result.ptr - buffer);

    const bool negative = text.front() == '-';
    const std::size_t ePos = text.find('e');
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
        if (c != '.')
            digits.push_back(c);
    }
    int exponent = 0;
    std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // Always plain decimal notation: the machine and the update read no
    // exponent, and a stored value must read back as the number it is.
    std::string out = negative ? "-" : "";
    if (exponent < 0) {
        out += "0.";
        out.append(std::size_t(-exponent - 1), '0');
        out += digits;
    } else if (digits.size() <= std::size_t(exponent) + 1) {
        out += digits;
        out.append(std::size_t(exponent) + 1 - digits.size(), '0');
    } else {
        out += digits.substr(0, exponent + 1);
        out += '.';
        out += digits.substr(exponent + 1);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString AsciiNumberText(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin].unicode(), true))
        ++begin;
    while (end > begin && IsBlank(text[end - 1].unicode(), true))
        --end;
    QString out;
    out.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i)
        out.append(QChar(AsciiFromFullWidth(text[i].unicode())));
    return out;
}

std::optional<double> ParseNumber(const QString &text, bool fullWidth) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin].unicode(), fullWidth))
        ++begin;
    while (end > begin && IsBlank(text[end - 1].unicode(), fullWidth))
        --end;

    std::string ascii;
    ascii.reserve(std::size_t(end - begin));
    for (qsizetype i = begin; i < end; ++i) {
        char16_t c = text[i].unicode();
        if (fullWidth)
            c = AsciiFromFullWidth(c);
        if (c > 0x7F)
            return std::nullopt;
        ascii.push_back(char(c));
    }

    // Grammar: [+|-] digits [. digits], with at least one digit in all.
    std::size_t pos = 0;
    bool negative = false;
    if (pos < ascii.size() && (ascii[pos] == '+' || ascii[pos] == '-')) {
        negative = ascii[pos] == '-';
        ++pos;
    }
    const std::size_t numberStart = pos;
    std::size_t digitCount = 0;
    bool point = false;
    for (; pos < ascii.size(); ++pos) {
        const char c = ascii[pos];
        if (c >= '0' && c <= '9') {
            ++digitCount;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digitCount == 0)
        return std::nullopt;

    double value = 0;
    const char *first = ascii.data() + numberStart;
    const char *last = ascii.data() + ascii.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
        // Reported for overflow and underflow alike: a number too small to
        // represent is zero, one too large is no number at all.
        const std::string_view number(first, std::size_t(last - first));
        const std::string_view integerPart = number.substr(0, number.find('.'));
        if (integerPart.find_first_not_of('0') != std::string_view::npos)
            return std::nullopt;
        value = 0;
    } else if (result.ec != std::errc() || result.ptr != last) {
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}
