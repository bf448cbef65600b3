/*
 * Turns the faces that screens ask for into installed families and builds each form's QFont from a
 * FontSpec. A face that is installed is used as it is; otherwise the first installed family of the
 * same kind (fixed or proportional) is used, then one of the other kind, and failing both the
 * asked name is kept. Each face's answer is cached for the rest of the program.
 */
#include "toolkit/Fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace tk {

namespace {

bool IsInstalled(const QString &family) {
    // Compares against every installed family, without regard to case, on each call.
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QString FirstInstalled(const QStringList &candidates) {
    for (const QString &family : candidates) {
        if (IsInstalled(family))
            return family;
    }
    return {};
}

bool IsFixedPitchFace(const QString &face) {
    // The proportional faces carry a "P" or are UI faces; the rest are fixed pitch.
    return !face.contains(QStringLiteral("Ｐ")) && !face.contains(QStringLiteral("UI"));
}

} // namespace

namespace {

QString ResolveFamily(const QString &face) {
    QString name = face;
    if (name.startsWith(QLatin1Char('@')))
        name.remove(0, 1);
    if (IsInstalled(name))
        return name;
    const QStringList fixed = {QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"),
                               QStringLiteral("MS Gothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                               QStringLiteral("VL Gothic")};
    const QStringList proportional = {QStringLiteral("IPAPGothic"),       QStringLiteral("IPAPゴシック"),
                                      QStringLiteral("MS PGothic"),       QStringLiteral("Meiryo UI"),
                                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")};
    QString found = IsFixedPitchFace(name) ? FirstInstalled(fixed) : FirstInstalled(proportional);
    // When no family of the same kind is installed, one of the other kind still shows the
    // characters; with neither, the asked name stays and Qt substitutes on its own.
    if (found.isEmpty())
        found = FirstInstalled(IsFixedPitchFace(name) ? proportional : fixed);
    return found.isEmpty() ? name : found;
}

} // namespace

QString ResolvedFamily(const QString &face) {
    // Asking the font database lists every installed family; a screen asks
    // for the same few faces hundreds of times while it is built.
    static QHash<QString, QString> resolved;
    auto it = resolved.constFind(face);
    if (it == resolved.constEnd())
        it = resolved.insert(face, ResolveFamily(face));
    return *it;
}

QFont FormFont(const FontSpec &request) {
    QFont font(ResolvedFamily(request.Face));
    font.setPointSizeF(request.Points);
    font.setBold(request.Bold);
    font.setUnderline(request.Underline);
    font.setItalic(false);
    // The hint comes from the asked face, so even when the asked name is kept unresolved, Qt's
    // substitute keeps the fixed or proportional kind.
    font.setStyleHint(IsFixedPitchFace(request.Face) ? QFont::TypeWriter : QFont::SansSerif);
    return font;
}

QFont DefaultFormFont() {
    return FormFont({UiGothic, 9});
}

} // namespace tk
