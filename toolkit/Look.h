#pragma once

class QStyle;

namespace tk {

// How the whole program looks, set once before its first window: the forms'
// Japanese UI font as the program's font, so that message boxes and Qt's own
// dialogs read like the forms, and the platform's style with the frames of
// text boxes kept once drawn (see FrameKeepingStyle).
void SetProgramLook();

// The style `base` (which it takes over), except that a text box's panel
// and frame are drawn once for each size and state and then copied: the
// editing screen shows over a hundred boxes of a few sizes, and Fusion
// draws each frame as an antialiased rounded outline. Only Fusion's drawing
// is kept (it depends on nothing else); other styles draw as they are.
QStyle *FrameKeepingStyle(QStyle *base);

} // namespace tk
