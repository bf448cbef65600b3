#pragma once

#include "data/FileIdentity.h"
#include "data/SlotMap.h"

#include <QString>

#include <array>
#include <cstdint>

// One operation data record: both columns of the 164 lines of a data file,
// and the path of the file they came from. Labels are never interpreted.
struct OperationData {
    QString DataFilePath;
    QString DataFileName;
    FileIdentity DataFileIdentity; // set by the reader, renewed by each save
    std::array<QString, SlotMap::SlotCount> SlotValues;
    std::array<QString, SlotMap::SlotCount> SlotLabels;
    std::array<QString, 3> LineRecord; // reader's buffer for the last record read
    std::array<std::int16_t, 21> HoleCodes{};
    std::array<std::int16_t, 21> HoleFlags{};
};
