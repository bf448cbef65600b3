/*
 * Times the data file reader and writer on the example sample and on a file whose readable lines
 * are followed by a 2 GiB sparse tail. Each benchmark works on a copy in its own temporary folder.
 */
#include "data/OperationDataFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds numbered lines that end in CR LF; for example, i = 2 gives "L2,3000\r\n".
QByteArray Lines(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "L" + QByteArray::number(i) + "," + QByteArray::number(i * 1500) + "\r\n";
    return bytes;
}

void Read164Lines(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.csv"));
    // The example is copied so that nothing the benchmarks do can touch the file in the examples
    // folder.
    QFile::copy(QStringLiteral(TM_EXAMPLES_DIR "/sample.csv"), path);
    for (auto _ : state) {
        auto read = ReadOperationDataFile(path);
        if (std::holds_alternative<FileError>(read))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(Read164Lines);

void WriteRecord(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.csv"));
    QFile::copy(QStringLiteral(TM_EXAMPLES_DIR "/sample.csv"), path);
    // The record is read once outside the loop, so only the writing is timed.
    const auto read = ReadOperationDataFile(path);
    if (std::holds_alternative<FileError>(read))
        state.SkipWithError("read failed");
    const OperationData data = std::get<ReadDataFile>(read).Record;
    for (auto _ : state) {
        // A result that tests true means the write failed.
        if (WriteOperationDataFile(data, path))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(WriteRecord);

// 164 valid lines, then a sparse hole up to 2 GiB: the reader must stop
// after the records it needs, whatever follows.
void ReadStartOf2GiBFile(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(Lines(164)) < 0 ||
            !file.resize(qint64(2) * 1024 * 1024 * 1024)) {
            state.SkipWithError("cannot make the sparse file");
            return;
        }
    }
    // The file is made once, so each iteration times only the reader.
    for (auto _ : state) {
        auto read = ReadOperationDataFile(path);
        if (std::holds_alternative<FileError>(read))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(ReadStartOf2GiBFile);

} // namespace

BENCHMARK_MAIN();
