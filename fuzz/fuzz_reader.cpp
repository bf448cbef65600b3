// Feeds arbitrary bytes to the operation data file reader. A failed read must
// leave the record exactly as it was; a successful one must survive a write
// and a second read unchanged in every field the format can carry.

#include "data/OperationDataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

OperationData EarlierRecord() {
    OperationData data;
    data.DataFilePath = QStringLiteral("/media/usb/前.csv");
    for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
        data.SlotLabels[slot] = QStringLiteral("前%1").arg(slot);
        data.SlotValues[slot] = QString::number(slot);
    }
    data.LineRecord = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    return data;
}

bool SameSlots(const OperationData &a, const OperationData &b) {
    return a.SlotLabels == b.SlotLabels && a.SlotValues == b.SlotValues;
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// The field as the format can carry it: no comma, no line break, no leading
// double quote, no blanks at either end.
QString Writable(QString field) {
    field.remove(u',');
    field.remove(u'\r');
    field.remove(u'\n');
    while (!field.isEmpty() && (IsBlank(field.front()) || field.front() == u'"'))
        field.remove(0, 1);
    while (!field.isEmpty() && IsBlank(field.back()))
        field.chop(1);
    return field;
}

void Check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_reader: %s\n", what);
        std::abort();
    }
}

// In memory where there is such a place: every save ends with an fsync, which
// on a disk would slow the fuzzer down to a crawl.
QTemporaryDir &Folder() {
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm/fuzz_reader-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/fuzz_reader-XXXXXX"));
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    const QString input = Folder().filePath(QStringLiteral("input.csv"));
    const QString output = Folder().filePath(QStringLiteral("output.csv"));
    {
        QFile file(input);
        Check(file.open(QIODevice::WriteOnly), "cannot write the input file");
        Check(file.write(reinterpret_cast<const char *>(bytes), qint64(size)) == qint64(size),
              "short input write");
    }

    OperationData data = EarlierRecord();
    if (ReadOperationDataFile(data, input)) {
        const OperationData earlier = EarlierRecord();
        Check(SameSlots(data, earlier) && data.LineRecord == earlier.LineRecord &&
                  data.DataFilePath == earlier.DataFilePath,
              "a failed read changed the record");
        return 0;
    }

    for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
        data.SlotLabels[slot] = Writable(data.SlotLabels[slot]);
        data.SlotValues[slot] = Writable(data.SlotValues[slot]);
    }
    // Everything read came from code page 932, so all of it can be written.
    Check(!WriteOperationDataFile(data, output), "writing what was read failed");
    OperationData again = EarlierRecord();
    Check(!ReadOperationDataFile(again, output), "reading what was written failed");
    Check(SameSlots(again, data), "a written record read back differently");
    return 0;
}
