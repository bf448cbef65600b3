#include "toolkit/VerticalLabel.h"

#include <QPainter>

namespace tk {

VerticalLabel::VerticalLabel(Form *form, const Twips &place, const QString &caption, const FontSpec &font)
    : Label(form, place, caption, font) {}

void VerticalLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    // Turned about the bottom-left corner, the label's left edge becomes the
    // baseline side and its bottom edge the start of the line.
    painter.translate(0, height());
    painter.rotate(-90);
    painter.drawText(QRect(0, 0, height(), width()), static_cast<int>(alignment()), text());
}

} // namespace tk
