// The program's own start, reporting at the first paint of the editing
// screen filled on its activation; optionally with a data file given, as the
// operator starts it from a file. Everything up to that paint is the
// program's real start path (command line, display check, input method).
#include "app/ProgramStart.h"
#include "benchmarks/Probe.h"
#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "toolkit/Form.h"

int main(int argc, char *argv[]) {
    return RunProgram(argc, argv, [] {
        ReportAtFirstPaint(TheForm1(), [] { return tk::Form::LastActive() == &TheForm1(); });
    });
}
