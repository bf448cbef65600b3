// Feeds arbitrary bytes to the DXF drawing reader. Whatever the bytes, the
// reader either refuses them with a message or gives a drawing whose holes
// can be recognised and taken; taking never touches a slot outside the hole
// rows, and a refusal always says why.

#include "data/DxfDrawing.h"
#include "data/DxfHoles.h"
#include "data/DxfImport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

namespace {

void Check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_drawing: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const auto read = Dxf::ParseDrawing(input, QStringLiteral("input.dxf"));
    if (const auto *error = std::get_if<Dxf::ReadError>(&read)) {
        Check(!error->message.isEmpty(), "a refusal said nothing");
        return 0;
    }
    const Dxf::Drawing &drawing = std::get<Dxf::Drawing>(read);
    for (const Dxf::Origin origin : {Dxf::Origin::Outline, Dxf::Origin::Drawing}) {
        Dxf::RecognitionChoices choices;
        choices.origin = origin;
        const Dxf::Recognition recognised = Dxf::RecogniseHoles(drawing, choices);
        Dxf::Values values;
        values[0] = QStringLiteral("keep");
        const auto taken = Dxf::TakeHoles(values, recognised, {Dxf::Material::Ss, QStringLiteral("6"), true});
        if (const auto *refusal = std::get_if<Dxf::TakeRefusal>(&taken)) {
            Check(!refusal->message.isEmpty(), "a refusal of the holes said nothing");
            continue;
        }
        const Dxf::Values &after = std::get<Dxf::Values>(taken);
        Check(after[0] == values[0], "taking the holes changed a header slot");
        for (int k = 0; k < SlotMap::HoleCount; ++k)
            Check(!after[SlotMap::ToolSlots + k].isEmpty(), "a hole row without a tool");
    }
    return 0;
}
