#include "app/ImportDxfCommand.h"

#include "data/DxfDrawing.h"
#include "data/DxfHoles.h"
#include "data/DxfImport.h"
#include "data/NumberText.h"
#include "data/OperationDataFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstring>

namespace {

const QString ImportOption = QStringLiteral("import-dxf");
const QString MaterialOption = QStringLiteral("material");
const QString HeightOption = QStringLiteral("height");
const QString ChamferOption = QStringLiteral("chamfer");
const QString OriginOption = QStringLiteral("origin");
const QString OrderOption = QStringLiteral("order");

// The value of a choice among words, any letter case; nullopt for another word.
std::optional<int> Choice(const QString &value, const QStringList &words) {
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (value.compare(words[i], Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return std::nullopt;
}

} // namespace

void AddImportDxfOptions(QCommandLineParser &parser) {
    parser.addOption(
        {ImportOption,
         QStringLiteral("DXF 図面 DRAWING の穴をデータファイルに取り込んで保存します（画面なし）。"),
         QStringLiteral("DRAWING")});
    AddImportDxfChoices(parser);
}

void AddImportDxfChoices(QCommandLineParser &parser) {
    parser.addOptions({
        {MaterialOption, QStringLiteral("材質: SUS または SS（--import-dxf で必須）。"),
         QStringLiteral("SUS|SS")},
        {HeightOption, QStringLiteral("材料高さ（mm、--import-dxf で必須）。"), QStringLiteral("MM")},
        {ChamferOption, QStringLiteral("ねじ穴・下穴の面取り: ON または OFF（既定 OFF）。"),
         QStringLiteral("ON|OFF"), QStringLiteral("OFF")},
        {OriginOption, QStringLiteral("原点: outline（外形の左下、既定）または drawing（図面の原点）。"),
         QStringLiteral("outline|drawing"), QStringLiteral("outline")},
        {OrderOption, QStringLiteral("穴の順: x（X→Y、既定）または drawing（図面順）。"),
         QStringLiteral("x|drawing"), QStringLiteral("x")},
    });
}

bool ImportDxfRequested(const QCommandLineParser &parser) {
    return parser.isSet(ImportOption);
}

int RunImportDxf(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) {
    const QStringList files = parser.positionalArguments();
    const std::optional<int> material =
        Choice(parser.value(MaterialOption), {QStringLiteral("SUS"), QStringLiteral("SS")});
    const std::optional<int> chamfer =
        Choice(parser.value(ChamferOption), {QStringLiteral("OFF"), QStringLiteral("ON")});
    const std::optional<int> origin =
        Choice(parser.value(OriginOption), {QStringLiteral("outline"), QStringLiteral("drawing")});
    const std::optional<int> order =
        Choice(parser.value(OrderOption), {QStringLiteral("x"), QStringLiteral("drawing")});
    QStringList usage;
    if (files.size() != 1)
        usage << QStringLiteral("取り込み先のデータファイルを一つ指定してください。");
    if (!material)
        usage << QStringLiteral("--material には SUS か SS を指定してください。");
    if (!parser.isSet(HeightOption))
        usage << QStringLiteral("--height で材料高さ（mm）を指定してください。");
    if (!chamfer)
        usage << QStringLiteral("--chamfer には ON か OFF を指定してください。");
    if (!origin)
        usage << QStringLiteral("--origin には outline か drawing を指定してください。");
    if (!order)
        usage << QStringLiteral("--order には x か drawing を指定してください。");
    // Arguments given the wrong way round would save the record over the drawing.
    if (files.size() == 1 && QFileInfo(files.first()).canonicalFilePath() ==
                                 QFileInfo(parser.value(ImportOption)).canonicalFilePath())
        usage << QStringLiteral("データファイルに図面と同じファイルが指定されています。");
    if (!usage.isEmpty()) {
        err << usage.join(u'\n') << "\n" << QStringLiteral("使い方は --help で表示されます。") << Qt::endl;
        return ImportDxfUsage;
    }

    const QString dataPath = QFileInfo(files.first()).absoluteFilePath();
    std::variant<ReadDataFile, FileError> read = ReadOperationDataFile(dataPath);
    if (const auto *error = std::get_if<FileError>(&read)) {
        err << error->message << Qt::endl;
        return ImportDxfRefused;
    }
    OperationData data = std::get<ReadDataFile>(read).Record;
    const FileIdentity identity = std::get<ReadDataFile>(read).Identity;
    const auto drawing = Dxf::ReadDrawing(parser.value(ImportOption));
    if (const auto *error = std::get_if<Dxf::ReadError>(&drawing)) {
        err << error->message << "\n" << QStringLiteral("データファイルは変えていません。") << Qt::endl;
        return ImportDxfRefused;
    }
    Dxf::RecognitionChoices choices;
    choices.origin = *origin ? Dxf::Origin::Drawing : Dxf::Origin::Outline;
    choices.order = *order ? Dxf::Order::AsDrawn : Dxf::Order::ByPosition;
    const Dxf::Recognition recognised = Dxf::RecogniseHoles(std::get<Dxf::Drawing>(drawing), choices);
    const Dxf::Material chosen = *material ? Dxf::Material::Ss : Dxf::Material::Sus;
    const auto taken =
        Dxf::TakeHoles(data.SlotValues, recognised, {chosen, parser.value(HeightOption), *chamfer == 1});
    if (const auto *refusal = std::get_if<Dxf::TakeRefusal>(&taken)) {
        err << refusal->message << "\n" << QStringLiteral("データファイルは変えていません。") << Qt::endl;
        return ImportDxfRefused;
    }
    data.SlotValues = std::get<Dxf::Values>(taken);
    WriteOptions options;
    options.expected = &identity;
    if (const auto error = WriteOperationDataFile(data, dataPath, options)) {
        err << error->message << Qt::endl;
        return ImportDxfRefused;
    }
    for (const QString &line : Dxf::TakenReport(recognised, Dxf::TakeAll(recognised), chosen))
        out << line << "\n";
    out << QStringLiteral("%1 個の穴を %2 に保存しました。").arg(recognised.holes.size()).arg(dataPath)
        << Qt::endl;
    return ImportDxfTaken;
}
