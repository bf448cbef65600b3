#pragma once

#include <QIcon>
#include <QPixmap>

// Every picture of the program, loaded from the resources embedded at build
// time. Where the screen's scale is above 1, the twice-size drawing ("@2x")
// is taken, so pictures stay sharp and keep their size on screen.
namespace Pictures {

// The program's own icon at 16 to 256 pixels: the editing and file selection screens.
QIcon ProgramIcon();
// The help screen's window icon, a warning triangle with "!", 16 and 32 pixels.
QIcon HelpFormIcon();
// The help button of the editing screen, a warning triangle with "?", 32 x 32.
QPixmap HelpIcon();
// The text logo, 246 x 36, on the editing and help screens.
QPixmap Logo();
// The drawing of the machine, 685 x 284, plain or with its working area marked.
QPixmap Drawing(bool workingAreaMarked);
// The steps of the help screen's guides, at the sizes in screens/help/GuidePictures.h.
QPixmap PcGuide(int step);
QPixmap MachineGuide(int step);

// The sizes of the program icon, as installed in the desktop's icon theme.
inline constexpr int ProgramIconSizes[] = {16, 32, 48, 64, 128, 256};

} // namespace Pictures
