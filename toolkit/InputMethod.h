#pragma once

#include <QString>
#include <QStringList>

namespace tk {

// The input method module Qt is to load, and a line for the console when it
// is not the one asked for. Qt loads only its compose module when the module
// named in QT_IM_MODULE is not installed (fcitx without fcitx5-frontend-qt6,
// uim, which has none for Qt 6), and the title field then takes no Japanese.
struct InputMethodChoice {
    QString Module; // the value for QT_IM_MODULE; empty leaves Qt's own choice
    QString Notice; // empty when nothing needs saying
};

// requested: QT_IM_MODULE as set; installed: the keys of the installed
// modules. The requested module when it is installed, otherwise ibus when
// that is installed, otherwise the request as it is, with a line saying what
// to install.
InputMethodChoice ChooseInputMethod(const QString &requested, const QStringList &installed);

// The keys of the input method modules Qt can load ("ibus", "compose", ...).
QStringList InstalledInputMethods();

// Before the application object exists: switches QT_IM_MODULE to the chosen
// module and prints the notice, if any, on the console.
void UseInstalledInputMethod();

} // namespace tk
