#pragma once

#include <QString>

#include <optional>

// Decimal text of a number as the record and the screen hold it: at most 15
// significant digits, "." as point, no trailing zeros, never an exponent
// (1.5e-5 is "0.000015", 1e15 is "1000000000000000"). Independent of the
// system locale.
QString FormatNumber(double value);

// Reads decimal text: blanks at either end ignored, optional sign, digits,
// optional fraction after ".". Nothing else (no exponent, no separators).
// With fullWidth, what a Japanese input method types (full-width digits,
// sign and full stop, ideographic full stop) is read as its ASCII form.
std::optional<double> ParseNumber(const QString &text, bool fullWidth = false);

// The text as ParseNumber(text, true) reads it: blanks at either end
// dropped and the full-width forms folded to ASCII.
QString AsciiNumberText(const QString &text);
