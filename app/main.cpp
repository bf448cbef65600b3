#include "app/ImportDxfCommand.h"
#include "screens/Forms.h"
#include "screens/OpenDataFile.h"
#include "screens/edit/Form1.h"
#include "toolkit/Look.h"
#include "toolkit/Program.h"
#include "toolkit/Translation.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    // Taking the holes of a drawing into a data file needs no display.
    if (ArgumentsAskForImportDxf(argc, argv))
        return ImportDxfMain(argc, argv);
    if (!tk::DisplayAvailable()) {
        std::fputs("画面に接続できません（No usable display）: run it in a virtual X server with: "
                   "xvfb-run -a tapping-setup\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(tk::ProgramTitle);
    tk::InstallQtTranslation();
    tk::SetProgramLook();
    // A file manager's "open with" passes the file's path: it is read as
    // "開   く" reads it, before the editing screen first fills itself. A file
    // that cannot be read leaves the program in its no-file state.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
        OpenDataFile(OutsidePath(arguments.at(1)));
    // The program has no start procedure of its own: it shows the editing screen.
    TheForm1().Show();
    const int code = QApplication::exec();
    DestroyForms();
    return code;
}
