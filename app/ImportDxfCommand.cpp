/*
 * Takes the holes found in a drawing into a data file without a window. It first checks every
 * option and collects every problem, then opens the data file for rewriting, reads and recognises
 * the drawing, and writes the taken values back through the open file's own save. Each failure
 * after the option check writes its reason and the note that the data file is unchanged to err,
 * then returns CommandLine::Refused. Only a completed save prints the report on out and returns
 * CommandLine::Clean.
 */
#include "app/ImportDxfCommand.h"

#include "app/CommandSupport.h"

#include "data/DxfDrawing.h"
#include "data/DxfHoles.h"
#include "data/DxfImport.h"
#include "data/NumberText.h"

#include <QFileInfo>

using CommandLine::Say;

namespace {

// The value of a choice among words, any letter case; nullopt for another word.
std::optional<int> Choice(const QString &value, const QStringList &words) {
    // Gives the index of the first word that matches. For example "ss" against {"SUS", "SS"} gives
    // 1, and a word on neither list gives nullopt.
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (value.compare(words[i], Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return std::nullopt;
}

QString Unchanged() {
    return Say(u"データファイルは変えていません。", "The data file was not changed.");
}

} // namespace

int RunImportDxf(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) {
    using namespace ImportDxfOption;
    const QStringList files = parser.positionalArguments();
    const std::optional<int> material =
        Choice(parser.value(Material), {QStringLiteral("SUS"), QStringLiteral("SS")});
    const std::optional<int> chamfer =
        Choice(parser.value(Chamfer), {QStringLiteral("OFF"), QStringLiteral("ON")});
    const std::optional<int> origin =
        Choice(parser.value(Origin), {QStringLiteral("outline"), QStringLiteral("drawing")});
    const std::optional<int> order =
        Choice(parser.value(Order), {QStringLiteral("x"), QStringLiteral("drawing")});
    // Every problem is collected before any is reported, so one run names all the wrong options
    // together.
    QStringList usage;
    if (files.size() != 1)
        usage << Say(u"取り込み先のデータファイルを一つ指定して下さい。",
                     "Name exactly one data file to take the holes into.");
    if (!material)
        usage << Say(u"--material には SUS か SS を指定して下さい。", "Give --material SUS or SS.");
    if (!parser.isSet(Height))
        usage << Say(u"--height で材料高さ（mm）を指定して下さい。",
                     "Give the material height in mm with --height.");
    if (!chamfer)
        usage << Say(u"--chamfer には ON か OFF を指定して下さい。", "Give --chamfer ON or OFF.");
    if (!origin)
        usage << Say(u"--origin には outline か drawing を指定して下さい。",
                     "Give --origin outline or drawing.");
    if (!order)
        usage << Say(u"--order には x か drawing を指定して下さい。", "Give --order x or drawing.");
    // Arguments given the wrong way round would save the record over the
    // drawing; a drawing under another name is no operation data, and the opener refuses it.
    if (files.size() == 1 &&
        QFileInfo(files.first()).absoluteFilePath() == QFileInfo(parser.value(Import)).absoluteFilePath())
        usage << Say(u"データファイルに図面と同じファイルが指定されています。",
                     "The data file named is the drawing itself.");
    // A wrong command line touches neither file; it ends here with CommandLine::Usage.
    if (!usage.isEmpty()) {
        err << usage.join(u'\n') << "\n"
            << Say(u"使い方は --help で表示されます。", "Run tapping-setup --help for the options.")
            << Qt::endl;
        return CommandLine::Usage;
    }

    // The absolute path is used both to open the file and in the final report.
    const QString dataPath = QFileInfo(files.first()).absoluteFilePath();
    OpenFile file;
    // The data file is opened before the drawing is read, so a data file that cannot be rewritten
    // is refused without the drawing ever being parsed.
    if (const auto refused = CommandLine::OpenForCommand(file, dataPath, CommandLine::Use::Rewrite)) {
        err << files.first() << ": " << refused->Message << "\n" << Unchanged() << Qt::endl;
        return CommandLine::Refused;
    }
    const auto drawing = Dxf::ReadDrawing(parser.value(Import));
    if (const auto *error = std::get_if<Dxf::ReadError>(&drawing)) {
        err << error->message << "\n" << Unchanged() << Qt::endl;
        return CommandLine::Refused;
    }
    Dxf::RecognitionChoices choices;
    // The optionals are known to hold a value here; index 1 ("drawing") picks the second choice,
    // so "--origin drawing" gives Dxf::Origin::Drawing.
    choices.origin = *origin ? Dxf::Origin::Drawing : Dxf::Origin::Outline;
    choices.order = *order ? Dxf::Order::AsDrawn : Dxf::Order::ByPosition;
    const Dxf::Recognition recognised = Dxf::RecogniseHoles(std::get<Dxf::Drawing>(drawing), choices);
    // Index 0 is SUS and index 1 is SS, following the word list above.
    const Dxf::Material chosen = *material ? Dxf::Material::Ss : Dxf::Material::Sus;
    const auto taken =
        Dxf::TakeHoles(file.Data.SlotValues, recognised, {chosen, parser.value(Height), *chamfer == 1});
    if (const auto *refusal = std::get_if<Dxf::TakeRefusal>(&taken)) {
        err << refusal->message << "\n" << Unchanged() << Qt::endl;
        return CommandLine::Refused;
    }
    // The slot values are replaced only after TakeHoles accepted the holes, so a refusal leaves
    // the record in memory as it was read.
    file.Data.SlotValues = std::get<Dxf::Values>(taken);
    // Saved by the owner of the open file, as "② 更　新" and "保存" do; every
    // question the window would ask is answered no, with the question as the reason.
    QString asked;
    // Every question the save asks is answered no and remembered, so the save cannot go on past
    // anything that would need the operator.
    const std::optional<FileError> error = file.Save([&asked](const QString &question) {
        asked = question;
        return false;
    });
    // A question counts as a refusal even when the save reported no error, and the question itself
    // becomes the reason.
    if (error || !asked.isEmpty()) {
        err << (error ? error->message : asked) << "\n" << Unchanged() << Qt::endl;
        return CommandLine::Refused;
    }
    // The report lines are printed only after the save succeeded.
    for (const QString &line : Dxf::TakenReport(recognised, Dxf::TakeAll(recognised), chosen))
        out << line << "\n";
    out << QStringLiteral("%1 個の穴を %2 に保存しました。").arg(recognised.holes.size()).arg(dataPath)
        << Qt::endl;
    return CommandLine::Clean;
}
