// The program's own start (editing screen shown) with a report at the first
// paint of the screen filled on its activation; optionally with a data file
// loaded, as the operator starts it from a file. It starts
// like app/main.cpp, with Qt's Japanese translation installed.
#include "benchmarks/Probe.h"
#include "data/OperationDataFile.h"
#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "store/ProgramStore.h"
#include "toolkit/Form.h"
#include "toolkit/Look.h"
#include "toolkit/Program.h"
#include "toolkit/Translation.h"

#include <QApplication>
#include <QFileInfo>

#define T(x) fprintf(stderr, "T %.3f %s\n", BootClockMilliseconds(), x)
int main(int argc, char *argv[]) {
    T("main");
    QApplication app(argc, argv);
    T("app");
    // What the program's main() does before its first screen.
    QApplication::setApplicationName(tk::ProgramTitle);
    tk::InstallQtTranslation();
    tk::SetProgramLook();
    if (argc > 1) {
        const QString path = QString::fromLocal8Bit(argv[1]);
        if (!ReadOperationDataFile(Program().Data, path)) {
            Program().Data.DataFilePath = path;
            Program().Data.DataFileName = QFileInfo(path).fileName();
        }
    }
    T("read");
    TheForm1();
    T("form1");
    ReportAtFirstPaint(TheForm1(), [] { return tk::Form::LastActive() == &TheForm1(); });
    TheForm1().Show();
    T("shown");
    const int code = QApplication::exec();
    DestroyForms();
    return code;
}
