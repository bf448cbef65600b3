#pragma once

#include <QFont>
#include <QString>

namespace tk {

// Face names the screens ask for (the Japanese Windows faces).
inline const QString GothicFixed = QStringLiteral("ＭＳ ゴシック");
inline const QString GothicProportional = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString UiGothic = QStringLiteral("MS UI Gothic");
inline const QString GothicVertical = QStringLiteral("@ＭＳ ゴシック");

struct FontSpec {
    QString Face;
    double Points = 9;
    bool Bold = false;
    bool Underline = false;
};

// The font for a face a screen asks for, at its point size. A face that is not
// installed maps to an installed Japanese face of the same kind (fixed or
// proportional), so no character shows as an empty box. A leading "@"
// (vertical writing) is dropped here; labels draw it turned themselves.
QFont FormFont(const FontSpec &request);

// What a form uses where a control asks for no font: a 9-point Japanese UI font.
QFont DefaultFormFont();

// The installed family a face a screen asks for is drawn with.
QString ResolvedFamily(const QString &face);

} // namespace tk
