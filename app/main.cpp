#include "resources/Pictures.h"
#include "screens/Forms.h"
#include "screens/OpenDataFile.h"
#include "screens/edit/Form1.h"
#include "toolkit/InputMethod.h"
#include "toolkit/Look.h"
#include "toolkit/Program.h"
#include "toolkit/Translation.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    if (const QString problem = tk::DisplayProblem(); !problem.isEmpty()) {
        std::fputs((problem + u'\n').toUtf8().constData(), stderr);
        return 1;
    }
    tk::UseInstalledInputMethod();
    QApplication app(argc, argv);
    QApplication::setApplicationName(tk::ProgramTitle);
    tk::SetProgramIdentity(Pictures::ProgramIcon());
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
