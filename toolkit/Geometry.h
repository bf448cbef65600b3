#pragma once

#include <QRect>

namespace tk {

// Screens place their controls in twips (1/1440 inch); 15 twips are one pixel at
// 96 dpi. Converting to Qt's logical pixels lets high-DPI scaling enlarge
// every screen evenly.
inline constexpr int TwipsPerPixel = 15;

constexpr int Px(int twips) {
    // Round half away from zero, so negative positions mirror positive ones.
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel
                      : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}

// A rectangle in twips: left, top, width, height.
struct Twips {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    // Edges are rounded, not sizes, so neighbouring controls never gap or overlap by rounding.
    QRect ToPixels() const {
        const int l = Px(Left), t = Px(Top);
        return QRect(l, t, Px(Left + Width) - l, Px(Top + Height) - t);
    }
};

} // namespace tk
