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

} // namespace

namespace Cp932 {

bool IsAvailable() {
    return QStringDecoder(kCodecName).isValid() && QStringEncoder(kCodecName).isValid();
}

std::optional<QString> Decode(QByteArrayView bytes) {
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

std::optional<QByteArray> Encode(QStringView text) {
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

} // namespace Cp932
