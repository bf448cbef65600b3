#include "app/ProgramStart.h"

#include "app/CommandLine.h"
#include "base/OffThread.h"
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
#include <cstdlib>

int RunProgram(int argc, char *argv[], const std::function<void()> &beforeShow) {
    // Checks, setup sheets, help and version need no display.
    const CommandLine::Outcome command = CommandLine::Run(argc, argv);
    if (command.ExitCode)
        return *command.ExitCode;
    if (const QString problem = tk::DisplayProblem(); !problem.isEmpty()) {
        std::fputs((problem + u'\n').toUtf8().constData(), stderr);
        return 1;
    }
    tk::UseInstalledInputMethod();
    tk::ReportRefusedDisplay(true);
    QApplication app(argc, argv);
    tk::ReportRefusedDisplay(false);
    tk::SetProgramIdentity(Pictures::ProgramIcon());
    tk::InstallQtTranslation();
    tk::SetProgramLook();
    // File work runs off the window's thread; while it is waited for, the
    // windows keep painting and a box offers "中止".
    WaitForFileWorkWithProgress();
    // A file manager's "open with" passes the file's path: it is read as
    // "開   く" reads it, before the editing screen first fills itself. A file
    // that cannot be read leaves the program in its no-file state.
    // Its bytes as given: Qt's decoding of the arguments would turn a name
    // that is not valid UTF-8 into a lookalike of another file.
    if (command.FileToOpen)
        OpenCommandLineFile(*command.FileToOpen);
    if (beforeShow)
        beforeShow();
    // The program has no start procedure of its own: it shows the editing screen.
    TheForm1().Show();
    const int code = QApplication::exec();
    // A worker still waiting for a medium that does not answer must not hold
    // the end of the program: end at once, leaving it to the system.
    if (OffThread::RunningWorkers() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    DestroyForms();
    return code;
}
