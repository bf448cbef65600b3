// The program's own start with a report at the first paint of the editing
// screen filled on its activation; optionally with a data file given, as the
// operator starts it from a file. It starts as app/main.cpp does.
#include "benchmarks/Probe.h"
#include "screens/Forms.h"
#include "screens/OpenDataFile.h"
#include "screens/edit/Form1.h"
#include "toolkit/Form.h"
#include "toolkit/Look.h"
#include "toolkit/Program.h"
#include "toolkit/Translation.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(tk::ProgramTitle);
    tk::InstallQtTranslation();
    tk::SetProgramLook();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
        OpenDataFile(OutsidePath(arguments.at(1)));
    ReportAtFirstPaint(TheForm1(), [] { return tk::Form::LastActive() == &TheForm1(); });
    TheForm1().Show();
    const int code = QApplication::exec();
    DestroyForms();
    return code;
}
