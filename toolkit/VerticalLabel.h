#pragma once

#include "toolkit/Controls.h"

namespace tk {

// A label in a vertical-writing face ("@" name): each glyph is turned a
// quarter turn anticlockwise, as such a face draws it in horizontal text, so
// single characters stacked upward read from bottom to top.
class VerticalLabel : public Label {
    Q_OBJECT
  public:
    VerticalLabel(Form *form, const Twips &place, const QString &caption, const FontSpec &font);

  protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tk
