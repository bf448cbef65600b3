#pragma once

#include "store/OpenFile.h"

#include <cstdint>

// Everything the program keeps from start to end, shared by all screens.
struct ProgramStore {
    OpenFile File; // the record and the file it came from
    std::int16_t PcGuideStep = 0;
    std::int16_t MachineGuideStep = 0;
};

ProgramStore &Program();
// Back to the state at program start (used by tests).
void ResetProgram();
