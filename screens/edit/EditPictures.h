#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures of the editing screen, one function each. Each loads its PNG
// from ":/pictures/" and, while the real picture is not there yet, draws a
// plain stand-in of the size the layout gives.

// ":/pictures/program-icon.png", 32 x 32: the window icon (also that of Form2).
QIcon ProgramIcon();
// ":/pictures/help-icon-32.png", 32 x 32: the help button Picture1.
QPixmap HelpIconPicture();
// ":/pictures/logo.png", 246 x 36: the text logo Image4 (also on Form3).
QPixmap LogoPicture();
