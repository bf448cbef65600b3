#include "toolkit/Look.h"

#include "toolkit/Fonts.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

#include <map>
#include <tuple>
#include <utility>

namespace tk {

namespace {

class FrameKeeping : public QProxyStyle {
  public:
    explicit FrameKeeping(QStyle *base)
        : QProxyStyle(base), m_keeps(baseStyle()->name() == QLatin1String("fusion")) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (element != PE_PanelLineEdit || !frame || !m_keeps) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const qreal scale = painter->device()->devicePixelRatio();
        const Key key{frame->rect.size(),
                      frame->state.toInt(),
                      frame->palette.cacheKey(),
                      frame->lineWidth,
                      frame->features.toInt(),
                      frame->direction,
                      scale};
        auto kept = m_kept.find(key);
        if (kept == m_kept.end()) {
            // The boxes of a few screens come in a few sizes; anything beyond is unusual.
            if (m_kept.size() >= 256)
                m_kept.clear();
            QPixmap drawn(frame->rect.size() * scale);
            drawn.setDevicePixelRatio(scale);
            drawn.fill(Qt::transparent);
            QStyleOptionFrame atOrigin = *frame;
            atOrigin.rect.moveTopLeft(QPoint(0, 0));
            QPainter onPixmap(&drawn);
            QProxyStyle::drawPrimitive(element, &atOrigin, &onPixmap, widget);
            onPixmap.end();
            kept = m_kept.emplace(key, std::move(drawn)).first;
        }
        painter->drawPixmap(frame->rect.topLeft(), kept->second);
    }

  private:
    struct Key {
        QSize size;
        unsigned state;
        qint64 palette;
        int lineWidth;
        unsigned features;
        Qt::LayoutDirection direction;
        qreal scale;
        auto Tie() const {
            return std::make_tuple(size.width(), size.height(), state, palette, lineWidth, features,
                                   direction, scale);
        }
        bool operator<(const Key &other) const { return Tie() < other.Tie(); }
    };
    const bool m_keeps; // only Fusion's drawing is known to depend on nothing but the key
    mutable std::map<Key, QPixmap> m_kept;
};

} // namespace

QStyle *FrameKeepingStyle(QStyle *base) {
    return new FrameKeeping(base);
}

void SetProgramLook() {
    // Besides: every text box lays out its (empty) text in the program's
    // font before its own; with the desktop's Latin default that loads a
    // face the screens never show.
    QApplication::setFont(DefaultFormFont());
    QApplication::setStyle(FrameKeepingStyle(nullptr));
}

} // namespace tk
