#include "store/ProgramStore.h"

ProgramStore &Program() {
    // Made on first use, after the application object, as a QObject must be.
    static ProgramStore program;
    return program;
}

void ResetProgram() {
    ProgramStore &program = Program();
    program.File.Reset();
    program.PcGuideStep = 0;
    program.MachineGuideStep = 0;
}
