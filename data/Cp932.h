#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Code page 932 as Windows defines it (Windows-31J): the one place where the
// program converts between its strings and the bytes of a data file.
namespace Cp932 {

// The text of bytes; nullopt when they are not valid code page 932,
// including a double-byte character cut off at the end.
std::optional<QString> Decode(QByteArrayView bytes);

// The bytes of text; nullopt when a character has no code page 932 form.
std::optional<QByteArray> Encode(QStringView text);

// Input methods on Linux type the JIS forms of a few characters (WAVE DASH
// U+301C, MINUS SIGN U+2212, ...) where Windows uses others (U+FF5E,
// U+FF0D, ...). Code page 932 has one byte pair for each such pair; this
// gives the form that reading the file yields, so that text typed here is
// stored as a reopen shows it. Every other character stays as it is.
QString WindowsForms(QStringView text);

} // namespace Cp932
