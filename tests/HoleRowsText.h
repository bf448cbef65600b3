#pragma once

#include "data/HoleTable.h"

#include <QStringList>

// "3: M3(SUS) | 10 | 20" sets hole 3 (1-based) from the hole table's columns
// in their order (tool, X, Y, height, length, diameter, angle, chamfer);
// missing columns stay empty.
inline HoleTableTexts HoleRowsFrom(const QStringList &rows) {
    HoleTableTexts table;
    for (const QString &row : rows) {
        const qsizetype colon = row.indexOf(u':');
        const int k = row.left(colon).toInt() - 1;
        const QStringList cells = row.mid(colon + 1).split(u'|');
        for (qsizetype c = 0; c < cells.size() && c < qsizetype(HoleColumns.size()); ++c)
            table[std::size_t(k)][HoleColumns[std::size_t(c)].Field] = cells[c].trimmed();
    }
    return table;
}
