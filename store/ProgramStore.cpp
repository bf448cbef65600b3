#include "store/ProgramStore.h"

namespace {
ProgramStore g_program;
}

ProgramStore &Program() {
    return g_program;
}

void ResetProgram() {
    g_program = ProgramStore{};
}
