// Feeds arbitrary bytes to the operation data file reader. A failed read must
// leave the record exactly as it was. What was read, written back as it is,
// must either read back the same in every slot or be refused by the writer
// for a field no form of the file can carry; never a third outcome.

#include "data/OperationDataFile.h"
#include "data/RecordText.h"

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

    const std::optional<FileError> refused = WriteOperationDataFile(data, output);
    if (refused) {
        Check(refused->kind == FileError::Kind::Uncarriable || refused->kind == FileError::Kind::Unencodable,
              "writing what was read failed for another reason");
        Check(refused->slot >= 0 && refused->slot < SlotMap::SlotCount, "a refusal named no slot");
        const QString &field =
            refused->inLabel ? data.SlotLabels[refused->slot] : data.SlotValues[refused->slot];
        // A code page 932 file carries every character; only a UTF-8 one may not.
        Check(refused->kind == FileError::Kind::Uncarriable
                  ? RecordText::FormOf(field) == RecordText::FieldForm::Impossible
                  : data.ReadFromUtf8,
              "the writer refused a field it can carry");
        return 0;
    }
    OperationData again = EarlierRecord();
    Check(!ReadOperationDataFile(again, output), "reading what was written failed");
    Check(SameSlots(again, data), "a written record read back differently");
    return 0;
}
