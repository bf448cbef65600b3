// The floor under the drawing reader: libdime alone reading a drawing and
// walking its model space with its own traversal, block references expanded.
// scripts/perf_dxf.sh times it as a whole process beside the program.
#include <dime/Input.h>
#include <dime/Model.h>
#include <dime/State.h>
#include <dime/entities/Entity.h>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: dime_probe DRAWING.dxf\n", stderr);
        return 2;
    }
    dimeInput input;
    if (!input.setFile(argv[1]))
        return 1;
    dimeModel model;
    if (!model.read(&input))
        return 1;
    long count = 0;
    model.traverseEntities(
        [](const dimeState *, dimeEntity *, void *counter) {
            ++*static_cast<long *>(counter);
            return true;
        },
        &count);
    std::printf("%ld\n", count);
    return 0;
}
