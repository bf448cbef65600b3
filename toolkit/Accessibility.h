#pragma once

#include <QString>

namespace tk {

// What a screen reader receives for our controls where Qt's own interfaces
// fall short: a combo box is known by its name (on Linux Qt would announce
// its text as the name), with its text as the value; a list of fixed
// choices has the chosen item's place as a value as well, so that a change
// of choice reaches the screen reader; a text box reads its
// whole text as one attribute run; a picture box is a button with a press
// action. Safe to call more than once.
void InstallAccessibleInterfaces();

// A caption as it is spoken: the spaces that only spread Japanese letters
// over a button ("終　　了", "開   く") are left out; a space after a mark
// or between words stays ("① ファイル選択").
QString SpokenCaption(const QString &caption);

} // namespace tk
