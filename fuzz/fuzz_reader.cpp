// Feeds arbitrary bytes to the operation data file reader. What was read, written back as it is,
// must either read back the same in every slot or be refused by the writer
// for a field no form of the file can carry; never a third outcome.

#include "data/OperationDataFile.h"
#include "data/RecordText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

namespace {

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

    std::variant<OperationData, FileError> read = ParseOperationData(input, true, name);
    if (const auto *error = std::get_if<FileError>(&read)) {
        Check(!error->message.isEmpty(), "a refused file gave no message");
        return 0;
    }
    const OperationData &data = std::get<OperationData>(read);

    const std::variant<QByteArray, RecordText::WriteRefusal> written =
        RecordText::Encode(data.SlotLabels, data.SlotValues, data.QuotedLabels, data.QuotedValues);
    if (const auto *refused = std::get_if<RecordText::WriteRefusal>(&written)) {
        Check(refused->Slot >= 0 && refused->Slot < SlotMap::SlotCount, "a refusal named no slot");
        const QString &field =
            refused->InLabel ? data.SlotLabels[refused->Slot] : data.SlotValues[refused->Slot];
        // A code page 932 file carries every character; only a UTF-8 one may not,
        // and the reader named its line.
        const bool arrivedQuoted =
            (refused->InLabel ? data.QuotedLabels : data.QuotedValues)[std::size_t(refused->Slot)];
        Check(refused->Why == RecordText::WriteRefusal::Reason::Uncarriable
                  ? RecordText::FormOf(field, arrivedQuoted) == RecordText::FieldForm::Impossible
                  : data.ReadFromUtf8 && data.UnencodableLines.contains(refused->Slot + 1),
              "the writer refused a field it can carry");
        return 0;
    }
    const std::variant<OperationData, FileError> again =
        ParseOperationData(std::get<QByteArray>(written), true, name);
    Check(std::holds_alternative<OperationData>(again), "reading what was written failed");
    Check(SameSlots(std::get<OperationData>(again), data), "a written record read back differently");
    return 0;
}
