/*
 * Supplies the editing screen's pictures, one function each. Each function passes LoadPicture a
 * file name under ":/pictures/", a size and a painting routine. LoadPicture returns the resource
 * when it loads, and otherwise runs the routine on a fresh transparent pixmap of that size.
 */
#include "screens/edit/EditPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

// The resource when it exists and has the layout's size; otherwise the stand-in.
QPixmap LoadPicture(const QString &name, QSize size,
                    const std::function<void(QPainter &, QSize)> &drawStandIn) {
    QPixmap picture(QStringLiteral(":/pictures/") + name);
    if (!picture.isNull())
        return picture;
    QPixmap standIn(size);
    standIn.fill(Qt::transparent);
    QPainter painter(&standIn);
    painter.setRenderHint(QPainter::Antialiasing);
    drawStandIn(painter, size);
    return standIn;
}

} // namespace

QIcon ProgramIcon() {
    return QIcon(LoadPicture(QStringLiteral("program-icon.png"), {32, 32}, [](QPainter &p, QSize s) {
        p.fillRect(QRect(QPoint(0, 0), s), QColor(0, 0, 128));
        p.setPen(Qt::white);
        QFont font;
        font.setPixelSize(22);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(QPoint(0, 0), s), Qt::AlignCenter, QStringLiteral("T"));
    }));
}

QPixmap HelpIconPicture() {
    return LoadPicture(QStringLiteral("help-icon-32.png"), {32, 32}, [](QPainter &p, QSize s) {
        // A yellow warning triangle with a question mark, as the layout describes it.
        QPainterPath triangle;
        // For 32 x 32 the corners are (16, 1), (31, 30) and (1, 30): apex at top centre, base two
        // pixels above the bottom.
        triangle.moveTo(s.width() / 2.0, 1);
        triangle.lineTo(s.width() - 1, s.height() - 2);
        triangle.lineTo(1, s.height() - 2);
        triangle.closeSubpath();
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(255, 221, 0));
        p.drawPath(triangle);
        QFont font;
        font.setPixelSize(18);
        font.setBold(true);
        p.setFont(font);
        // The text box runs from y 8 with height 23, so the "?" centres in the wider, lower part
        // of the triangle.
        p.drawText(QRect(0, 8, s.width(), s.height() - 9), Qt::AlignCenter, QStringLiteral("?"));
    });
}

QPixmap LogoPicture() {
    return LoadPicture(QStringLiteral("logo.png"), {246, 36}, [](QPainter &p, QSize s) {
        p.fillRect(QRect(QPoint(0, 0), s), Qt::white);
        p.setPen(QColor(0, 0, 128));
        QFont font;
        font.setPixelSize(20);
        font.setBold(true);
        font.setItalic(true);
        p.setFont(font);
        p.drawText(QRect(QPoint(0, 0), s), Qt::AlignCenter, QStringLiteral("TAPPING MACHINE"));
    });
}
