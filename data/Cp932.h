#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Code page 932 as Windows defines it (Windows-31J): the one place where the
// program converts between its strings and the bytes of a data file.
namespace Cp932 {

// Whether this Qt build can convert code page 932 at all (Qt 6 needs ICU for it).
bool IsAvailable();

// The text of bytes; nullopt when they are not valid code page 932,
// including a double-byte character cut off at the end.
std::optional<QString> Decode(QByteArrayView bytes);

// The bytes of text; nullopt when a character has no code page 932 form.
std::optional<QByteArray> Encode(QStringView text);

} // namespace Cp932
