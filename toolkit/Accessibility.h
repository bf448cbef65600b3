#pragma once

namespace tk {

// What a screen reader receives for our controls where Qt's own interfaces
// fall short: a combo box is known by its name (on Linux Qt would announce
// its text as the name), with its text as the value; a picture box is a
// button with a press action. Safe to call more than once.
void InstallAccessibleInterfaces();

} // namespace tk
