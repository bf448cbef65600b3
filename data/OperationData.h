#pragma once

#include "data/SlotMap.h"

#include <QList>
#include <QString>

#include <array>
#include <bitset>
#include <cstdint>

// One operation data record: both columns of the 164 lines of a data file.
// Labels are never interpreted. Which file it came from is the open file's
// to know.
struct OperationData {
    SlotTexts SlotValues;
    SlotTexts SlotLabels;
    std::array<QString, 3> LineRecord; // reader's buffer for the last record read
    // The last file read was UTF-8 (a text editor's save), not code page 932;
    // the next save writes code page 932 for the machine.
    bool ReadFromUtf8 = false;
    // Lines of the last file read (1 for the first) holding a character that
    // code page 932 cannot hold, so that a save refuses them until changed.
    QList<int> UnencodableLines;
    // Each hole's type code and chamfer flag as numbers, as the last filling
    // of the editing screen read them (21 places, of which 20 are used).
    std::array<std::int16_t, 21> HoleCodes{};
    std::array<std::int16_t, 21> HoleFlags{};
    // How many records the file held, and whether more text followed the
    // last slot: a file far from 164 records is likely no operation data.
    int RecordsRead = 0;
    bool MoreThanSlots = false;
    // The fields that arrived in double quotes: written quoted again, as the
    // machine read them. Every other field is written bare where it can be.
    std::bitset<SlotMap::SlotCount> QuotedLabels;
    std::bitset<SlotMap::SlotCount> QuotedValues;
};
