// Feeds arbitrary bytes to the operation data file reader. A failed read must
// leave the record exactly as it was. What was read, written back as it is,
// must either read back the same in every slot or be refused by the writer
// for a field no form of the file can carry; never a third outcome.

#include "data/OperationDataFile.h"
#include "data/RecordText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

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

} // namespace

// The reader and the writer on bytes in memory: the file access around them
// has tests of its own, and a file system per input would starve the search.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    const QString name = QStringLiteral("input.csv");
    const QByteArrayView input(reinterpret_cast<const char *>(bytes), qsizetype(size));

    OperationData data = EarlierRecord();
    if (ParseOperationData(data, input, true, name)) {
        const OperationData earlier = EarlierRecord();
        Check(SameSlots(data, earlier) && data.LineRecord == earlier.LineRecord &&
                  data.DataFilePath == earlier.DataFilePath,
              "a failed read changed the record");
        return 0;
    }

    const std::variant<QByteArray, RecordText::WriteRefusal> written =
        RecordText::Encode(data.SlotLabels, data.SlotValues);
    if (const auto *refused = std::get_if<RecordText::WriteRefusal>(&written)) {
        Check(refused->Slot >= 0 && refused->Slot < SlotMap::SlotCount, "a refusal named no slot");
        const QString &field = refused->InLabel ? data.SlotLabels[refused->Slot] : data.SlotValues[refused->Slot];
        // A code page 932 file carries every character; only a UTF-8 one may not,
        // and the reader named its line.
        Check(refused->Why == RecordText::WriteRefusal::Reason::Uncarriable
                  ? RecordText::FormOf(field) == RecordText::FieldForm::Impossible
                  : data.ReadFromUtf8 && data.UnencodableLines.contains(refused->Slot + 1),
              "the writer refused a field it can carry");
        return 0;
    }
    OperationData again = EarlierRecord();
    Check(!ParseOperationData(again, std::get<QByteArray>(written), true, name), "reading what was written failed");
    Check(SameSlots(again, data), "a written record read back differently");
    return 0;
}
