#pragma once

#include <QIcon>
#include <QPixmap>

// Every picture of the program, loaded from the resources embedded at build
// time. Where the screen's scale is above 1, the twice-size drawing ("@2x")
// is taken, so pictures stay sharp and keep their size on screen.
namespace Pictures {

// The program's own icon as the windows of the editing, file selection and
// hole map screens carry it: 16 to 64 pixels (see WindowIconSizes).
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
// The sizes a window carries. Every size is decoded and handed to the window
// system when the window is created, and the 128 and 256 pixel pictures are
// nine tenths of the pixels: leaving them out takes about 5 ms off the start.
// Title bars, task bars and window switchers draw 16 to 64 pixels; the
// desktop's larger views take the installed icon theme's pictures.
inline constexpr int WindowIconSizes[] = {16, 32, 48, 64};

} // namespace Pictures
