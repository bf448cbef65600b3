// Each figure beside its floor, so the ratio does not depend on the machine:
// the editing screen's activation against plain line edits doing the same
// property changes; reading and saving a data file against moving the same bytes.
#include "data/OperationDataFile.h"
#include "screens/edit/Form1.h"
#include "sheet/HoleMapDrawing.h"
#include "store/ProgramStore.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Activation is raised by the window system; the benchmark calls the handler itself.
class MeasuredForm1 : public Form1 {
  public:
    using Form1::Form_Activate;
};

QString SamplePath() {
    return QStringLiteral(TM_EXAMPLES_DIR "/sample.csv");
}

void LoadSample() {
    ResetProgram();
    Program().File.Open(SamplePath());
}

void Form1Activate(benchmark::State &state) {
    LoadSample();
    MeasuredForm1 form;
    form.show();
    for (auto _ : state)
        form.Form_Activate();
}
BENCHMARK(Form1Activate);

// The floor: the texts of 164 plain line edits and the visibility of 160 of them.
void ActivateFloor(benchmark::State &state) {
    LoadSample();
    QWidget window;
    std::vector<QLineEdit *> edits;
    for (int i = 0; i < 164; ++i)
        edits.push_back(new QLineEdit(&window));
    window.show();
    for (auto _ : state) {
        for (int i = 0; i < 164; ++i)
            edits[static_cast<std::size_t>(i)]->setText(
                Program().File.Data.SlotValues[static_cast<std::size_t>(i)]);
        for (int i = 0; i < 160; ++i)
            edits[static_cast<std::size_t>(i)]->setVisible(true);
    }
}
BENCHMARK(ActivateFloor);

void ApplyHoleTypeFields(benchmark::State &state) {
    LoadSample();
    MeasuredForm1 form;
    form.show();
    form.Form_Activate();
    for (auto _ : state)
        form.ApplyHoleTypeFields();
}
BENCHMARK(ApplyHoleTypeFields);

// The checks of the 20 rows alone, on the sample's texts.
void CheckHoleTableSample(benchmark::State &state) {
    LoadSample();
    MeasuredForm1 form;
    form.Form_Activate();
    const HoleTableTexts texts = form.HoleTexts();
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckHoleTable(texts));
}
BENCHMARK(CheckHoleTableSample);

// One keystroke's worth: an X field changes, the rows are read and checked
// and the field's mark is set or cleared.
void HoleMarksAfterKeystroke(benchmark::State &state) {
    LoadSample();
    MeasuredForm1 form;
    form.show();
    form.Form_Activate();
    bool outside = false;
    for (auto _ : state) {
        outside = !outside;
        form.Text1(24).SetText(outside ? QStringLiteral("2500") : QStringLiteral("15"));
        benchmark::DoNotOptimize(form.HoleChecks());
    }
}
BENCHMARK(HoleMarksAfterKeystroke);

// The map of the sample at a usual window size and its default view (fitted
// to the holes, with the path, numbers placed aside and the legend), drawn
// into an image.
void PaintHoleMapSample(benchmark::State &state) {
    LoadSample();
    MeasuredForm1 form;
    form.Form_Activate();
    const HoleCheckResult holes = form.HoleChecks();
    QImage image(1100, 300, QImage::Format_ARGB32_Premultiplied);
    const MapGeometry geometry = HolesView(image.size(), holes);
    for (auto _ : state) {
        QPainter painter(&image);
        PaintHoleMap(painter, image.rect(), geometry, holes, QStringLiteral("IPAGothic"));
    }
}
BENCHMARK(PaintHoleMapSample);

void OpenFile(benchmark::State &state) {
    for (auto _ : state) {
        if (std::holds_alternative<FileError>(ReadOperationDataFile(SamplePath())))
            state.SkipWithError("read failed");
    }
}
BENCHMARK(OpenFile);

// The floor of opening: only reading the same bytes from disk.
void OpenFloor(benchmark::State &state) {
    for (auto _ : state) {
        QFile file(SamplePath());
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(file.readAll());
    }
}
BENCHMARK(OpenFloor);

void SaveFile(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.csv"));
    const auto read = ReadOperationDataFile(SamplePath());
    if (std::holds_alternative<FileError>(read))
        state.SkipWithError("read failed");
    const OperationData data = std::get<ReadDataFile>(read).Record;
    for (auto _ : state) {
        if (WriteOperationDataFile(data, path))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(SaveFile);

// The floor of saving: the same bytes through the atomic writer alone.
void SaveFloor(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.csv"));
    QFile sample(SamplePath());
    if (!sample.open(QIODevice::ReadOnly))
        state.SkipWithError("open failed");
    const QByteArray bytes = sample.readAll();
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("write failed");
    }
}
BENCHMARK(SaveFloor);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
