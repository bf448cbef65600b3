#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "toolkit/Program.h"
#include "toolkit/Translation.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    if (!tk::DisplayAvailable()) {
        std::fputs("No display is available: run the program under a virtual X server, "
                   "for example: xvfb-run -a tapping-setup\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(tk::ProgramTitle);
    tk::InstallQtTranslation();
    // The program has no start procedure of its own: it shows the editing screen.
    TheForm1().Show();
    const int code = QApplication::exec();
    DestroyForms();
    return code;
}
