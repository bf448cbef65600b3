#pragma once

// Code page 932 through ICU's Windows-31J converter (which Qt uses where it
// is built with ICU), with the two adjustments Windows needs. The program's
// own tables (data/Cp932Table.inc) are made from this by make-cp932-table,
// and the tests compare them with it for every byte pair and character.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

#include <optional>

namespace Cp932Icu {

inline constexpr const char *CodecName = "windows-31j";

// ICU's Windows-31J table follows the IBM PC convention for three control
// bytes (1A, 1C and 7F are rotated); Windows maps them to themselves.
struct Rotation {
    char16_t Icu;
    char16_t Windows;
};
inline constexpr Rotation Rotated[] = {{0x1C, 0x1A}, {0x7F, 0x1C}, {0x1A, 0x7F}};

inline char16_t WindowsFromIcu(char16_t c) {
    for (const Rotation &r : Rotated) {
        if (r.Icu == c)
            return r.Windows;
    }
    return c;
}

inline char16_t IcuFromWindows(char16_t c) {
    for (const Rotation &r : Rotated) {
        if (r.Windows == c)
            return r.Icu;
    }
    return c;
}

// Single bytes that Windows' code page 932 reads as these characters and
// ICU refuses.
struct ExtraByte {
    unsigned char Byte;
    char16_t Char;
};
inline constexpr ExtraByte ExtraBytes[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
};

inline bool IsAvailable() {
    return QStringDecoder(CodecName).isValid() && QStringEncoder(CodecName).isValid();
}

// One character's bytes (one byte, or a lead and a trail byte): its text,
// or nullopt where Windows-31J has none.
inline std::optional<QString> Decode(QByteArrayView bytes) {
    if (bytes.size() == 1) {
        for (const ExtraByte &e : ExtraBytes) {
            if (e.Byte == static_cast<unsigned char>(bytes[0]))
                return QString(QChar(e.Char));
        }
    }
    // Stateless, so that a lead byte at the end counts as an error.
    QStringDecoder decoder(CodecName, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    for (QChar &c : text)
        c = QChar(WindowsFromIcu(c.unicode()));
    return text;
}

// One character's bytes, or nullopt where it has none.
inline std::optional<QByteArray> Encode(char16_t c) {
    for (const ExtraByte &e : ExtraBytes) {
        if (e.Char == c)
            return QByteArray(1, char(e.Byte));
    }
    QStringEncoder encoder(CodecName, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(QString(QChar(IcuFromWindows(c))));
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

} // namespace Cp932Icu
