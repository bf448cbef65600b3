// Reading and recognising a large drawing (the test plate among 50,000 lines,
// arcs, texts and polylines), against a plain pass over the same file's group
// codes. The drawing is made by tools/make_dxf_fixtures.py --large at start
// unless TM_LARGE_DXF names one already made.
#include "data/DxfDrawing.h"
#include "data/DxfHoles.h"
#include "data/SafeFileIo.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

QString LargeDrawing() {
    // The lambda runs once per process, so all four benchmarks share one drawing, and any
    // generating happens before the first benchmark is timed.
    static const QString path = [] {
        const QString given = qEnvironmentVariable("TM_LARGE_DXF");
        // A TM_LARGE_DXF naming a file that does not exist is ignored, and the temporary drawing
        // is used instead.
        if (!given.isEmpty() && QFile::exists(given))
            return given;
        const QString made = QDir::temp().filePath(QStringLiteral("tm-bench-large.dxf"));
        // A drawing left in the temporary folder by an earlier run is reused; the generator runs
        // only when it is missing.
        if (!QFile::exists(made) &&
            QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(TM_SOURCE_DIR "/tools/make_dxf_fixtures.py"),
                               QStringLiteral("--large"), made}) != 0) {
            std::fputs("bench_dxf: could not make the large drawing\n", stderr);
            // Without the drawing no benchmark here can run, so the whole process stops.
            std::exit(1);
        }
        return made;
    }();
    return path;
}

// The least any reader of the file must do: read it and walk its pairs of
// group code and value lines.
void PlainGroupCodePass(benchmark::State &state) {
    const QString path = LargeDrawing();
    qint64 bytes = 0;
    for (auto _ : state) {
        // Reads the file the same way whichever reader is timed, so both benchmarks pay the same
        // cost for moving bytes.
        const SafeFileIo::ReadResult read = SafeFileIo::ReadFile(path, Dxf::MaxDrawingBytes + 1);
        const QByteArray &data = read.bytes;
        qsizetype entities = 0, at = 0;
        bool codeLine = true;
        int code = 0;
        // Lines alternate between a group code and its value. In "0 / LINE / 8 / 0" only the first
        // 0 is counted, because the second 0 stands on a value line.
        while (at < data.size()) {
            qsizetype end = data.indexOf('\n', at);
            if (end < 0)
                end = data.size();
            if (codeLine) {
                bool ok = false;
                code = QByteArrayView(data.constData() + at, end - at).trimmed().toInt(&ok);
                // The bool adds 1 for each code-0 line, since a code of 0 begins an entity.
                entities += ok && code == 0;
            }
            codeLine = !codeLine;
            at = end + 1;
        }
        benchmark::DoNotOptimize(entities);
        // Bytes add up over every iteration, so SetBytesProcessed reports the throughput of the
        // pass.
        bytes += data.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(PlainGroupCodePass)->Unit(benchmark::kMillisecond);

void ReadDrawing(benchmark::State &state) {
    const QString path = LargeDrawing();
    for (auto _ : state) {
        auto drawing = Dxf::ReadDrawing(path);
        if (!std::holds_alternative<Dxf::Drawing>(drawing))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(drawing);
    }
}
BENCHMARK(ReadDrawing)->Unit(benchmark::kMillisecond);

void ReadAndRecognise(benchmark::State &state) {
    const QString path = LargeDrawing();
    for (auto _ : state) {
        const auto drawing = Dxf::ReadDrawing(path);
        if (!std::holds_alternative<Dxf::Drawing>(drawing)) {
            state.SkipWithError("read failed");
            // Without a drawing there is nothing to recognise, so the loop stops here.
            break;
        }
        const Dxf::Recognition holes = Dxf::RecogniseHoles(std::get<Dxf::Drawing>(drawing));
        // The plate has six holes; any other count marks the run as an error while it still goes
        // on timing.
        if (holes.holes.size() != 6)
            state.SkipWithError("not the plate's six holes");
        benchmark::DoNotOptimize(holes);
    }
}
BENCHMARK(ReadAndRecognise)->Unit(benchmark::kMillisecond);

void RecogniseOnly(benchmark::State &state) {
    // The drawing is read once before the loop, so this benchmark times recognition alone.
    const auto drawing = Dxf::ReadDrawing(LargeDrawing());
    if (!std::holds_alternative<Dxf::Drawing>(drawing)) {
        state.SkipWithError("read failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Dxf::RecogniseHoles(std::get<Dxf::Drawing>(drawing)));
}
BENCHMARK(RecogniseOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
