#include "app/CommandLine.h"

#include "app/CommandProcess.h"
#include "app/CommandSupport.h"
#include "app/ImportDxfCommand.h"

#include "data/DataFolder.h"
#include "data/HoleChecks.h"
#include "data/HoleSheet.h"
#include "data/OperationDataFile.h"
#include "data/SafeFileIo.h"
#include "sheet/HoleMapDrawing.h"
#include "toolkit/Fonts.h"
#include "toolkit/Translation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

namespace CommandLine {
namespace {

// What a command needs before it runs: only Qt Core, or painting without a
// display (fonts and the PDF writer).
enum class Needs { Core, Painting };

// An option that goes with a command, declared once: the parser and --help read it here.
struct Choice {
    QString Name;
    const char16_t *ValueJa;
    const char *ValueEn;
    const char16_t *HelpJa;
    const char *HelpEn;
    QString Default; // empty: none
};

// One command of the command line: its option, its help and what it does
// with the parsed line. A new command is one more entry of Commands().
struct Command {
    QStringList Names;
    const char16_t *ValueJa = nullptr; // the option's value, if it takes one
    const char *ValueEn = nullptr;
    const char16_t *ArgumentsJa = nullptr; // the files that follow, for the usage line
    const char *ArgumentsEn = nullptr;
    const char16_t *HelpJa;
    const char *HelpEn;
    Needs Requires = Needs::Core;
    std::function<int(const QCommandLineParser &, const QString &option)> Run;
    std::vector<Choice> Choices = {};
};

QString Line(const QString &file, const QString &text) {
    return QStringLiteral("%1: %2\n").arg(file, text);
}

// The findings of one data file that was read: lines missing or over, then
// what the map says of its holes. The number of findings.
int PrintFindings(const QString &file, const OpenFile &opened) {
    int found = 0;
    const OperationData &data = opened.Data;
    // The rule the editor uses before it saves over a file read short.
    if (data.RecordsRead < SlotMap::SlotCount) {
        Out() << Line(file,
                      Say(u"164 行のうち %1 行しかありません", "only %1 of 164 lines").arg(data.RecordsRead));
        ++found;
    } else if (data.MoreThanSlots) {
        Out() << Line(file, Say(u"164 行を超えています（165 行目から後は読まれません）",
                                "more than 164 lines (the lines after line 164 are not read)"));
        ++found;
    }
    const HoleTableTexts rows =
        HoleSheet::HoleRowsOf(HoleSheet::Fill(data.SlotValues, HoleSheet::Texts{}).Shown);
    for (const MapNote &note : MapNoteItems(CheckHoleTable(rows))) {
        Out() << Line(
            file,
            QStringLiteral("穴%1 %2: %3").arg(note.Hole + 1).arg(HoleFieldName(note.Field), note.Reason));
        ++found;
    }
    return found;
}

int CheckFiles(const QCommandLineParser &parser, const QString &) {
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty()) {
        Err() << Say(u"調べる運転データファイルを指定して下さい。\n", "Name the data files to check.\n");
        return Usage;
    }
    int status = Clean;
    const auto cannot = [&status](const QString &file, const QString &why) {
        Err() << Line(file, why);
        status = Unreadable;
    };
    // A folder stands for its "*.csv" files, by name.
    QStringList files;
    for (const QString &argument : arguments) {
        const DataFolder::Listing listing = DataFolder::List(argument);
        if (!listing.IsFolder) {
            files << argument;
            continue;
        }
        if (listing.Failure) {
            cannot(argument, *listing.Failure);
            continue;
        }
        if (listing.Entries.empty())
            cannot(argument,
                   Say(u"運転データファイル（*.csv）がありません", "no data files (*.csv) in this folder"));
        for (const DataFolder::Entry &entry : listing.Entries) {
            if (entry.Problem.isEmpty())
                files << entry.Path;
            else
                cannot(entry.Path, entry.Problem);
        }
    }
    for (const QString &file : files) {
        OpenFile opened;
        if (const std::optional<Refusal> refused = OpenForCommand(opened, file, Use::Check)) {
            // A file that is no data is a finding of its own; one that cannot be read was not checked.
            if (refused->Exit == Unreadable) {
                cannot(file, refused->Message);
            } else {
                Out() << Line(file, refused->Message);
                status = std::max<int>(status, Status::Findings);
            }
            continue;
        }
        if (PrintFindings(file, opened) > 0)
            status = std::max<int>(status, Status::Findings);
    }
    Out().flush();
    Err().flush();
    return status;
}

// Whether the sheet may be written at out: only a new file or an old PDF,
// never one of the data files named. Why not, when it may not.
std::optional<QString> SheetTargetRefusal(const QString &out, const FileIdentity &data) {
    const SafeFileIo::ReadResult target = SafeFileIo::ReadFile(out, 5);
    if (target.failure) {
        const SafeFileIo::Failure &f = *target.failure;
        if (f.fault == SafeFileIo::Fault::System && f.error == ENOENT)
            return std::nullopt;
        if (f.fault == SafeFileIo::Fault::TimedOut)
            return Say(u"出力先を確かめられませんでした（%1 秒待っても答えがありません）。書き出しません",
                       "the target could not be looked at (no answer within %1 s); nothing written")
                .arg(SafeFileIo::OperationLimit().count() / 1000.0);
        if (f.fault == SafeFileIo::Fault::NotRegular)
            return Say(u"ファイルではないため、書き出しません", "not a file; nothing written");
        return Say(u"PDF かどうか確かめられないため、書き換えません（%1）",
                   "cannot tell whether it is a PDF, so it is not replaced (%1)")
            .arg(f.reason.isEmpty() ? qt_error_string(f.error) : f.reason);
    }
    if (target.identity.Device == data.Device && target.identity.Inode == data.Inode)
        return Say(u"段取り表にする運転データファイルそのものです。書き換えません",
                   "it is the data file of the sheet itself; it is not replaced");
    if (!target.bytes.startsWith("%PDF-"))
        return Say(u"PDF ではないファイルです。段取り表で書き換えません",
                   "it is no PDF; the setup sheet does not replace it");
    return std::nullopt;
}

int WritePdf(const QCommandLineParser &parser, const QString &option) {
    const QString out = parser.value(option);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        Err() << Say(u"段取り表にする運転データファイルを一つ指定して下さい。\n",
                     "Name exactly one data file for the setup sheet.\n");
        return Usage;
    }
    OpenFile opened;
    if (const std::optional<Refusal> refused = OpenForCommand(opened, files.front(), Use::Print)) {
        Err() << Line(files.front(), refused->Message);
        return refused->Exit;
    }
    if (const std::optional<QString> refused = SheetTargetRefusal(out, opened.Identity())) {
        Err() << Line(out, *refused);
        return NotWritten;
    }
    const QString sheetPath = QDir::toNativeSeparators(QFileInfo(files.front()).absoluteFilePath());
    if (const std::optional<QString> failed = WriteSetupSheetPdf(SetupSheetOf(opened.Data, sheetPath), out,
                                                                 tk::ResolvedFamily(tk::GothicFixed))) {
        Err() << Line(out,
                      Say(u"段取り表を書き出せませんでした。保存先のフォルダと空き容量を確かめて下さい: ",
                          "the setup sheet could not be written; check the folder and the free space: ") +
                          *failed);
        return NotWritten;
    }
    return Clean;
}

const std::vector<Command> &Commands() {
    // clang-format off
    static const std::vector<Command> commands = {
        {{QStringLiteral("check")}, nullptr, nullptr, u"運転データ...", "DATAFILE...",
         u"運転データファイル（フォルダならその中の *.csv）を調べ、機械が入力のとおりに運転しない箇所と、"
         u"164 行より少ないか多いファイルを、ファイル名、穴番号、列とともに 1 行に一つずつ標準出力に表示します。"
         u"調べられなかったファイル（読めない、リンク先がない、名前が読めないなど）は理由とともに標準エラー出力に"
         u"表示します。終了ステータスは、指摘がなければ 0、指摘があれば 1、調べられないファイルがあれば 2 です。",
         "Checks the data files (for a folder, its *.csv files) and prints on standard output each place the "
         "machine would not run as typed, and each file of fewer or more than 164 lines, one per line, with the "
         "file name, the hole number and the column. A file that could not be checked (unreadable, a link to "
         "nothing, a name that is no text) is named on standard error with the reason. Exit status 0 when "
         "nothing is found, 1 when something is, 2 when a file could not be checked.",
         Needs::Core, CheckFiles},
        {{QStringLiteral("pdf")}, u"出力.pdf", "OUT.pdf", u"運転データ", "DATAFILE",
         u"運転データファイルの段取り表（穴の表、穴に合わせた穴位置図、経路の長さ、凡例）を PDF に書き出します。"
         u"画面は要りません。出力.pdf は書き終えてから置き換えるので、失敗しても元のファイルは残ります。"
         u"PDF でない既存のファイルや運転データファイル自身は書き換えません。"
         u"終了ステータスは、書き出せたら 0、書き出せなければ 1、運転データを読めなければ 2 です。",
         "Writes the setup sheet of the data file (the hole table, the map fitted to the holes, the path's "
         "length and the legend) as a PDF, without a display. OUT.pdf is replaced only by a complete sheet, "
         "and only when it is a PDF: no other file, and never the data file, is written over. Exit status 0 "
         "when written, 1 when it cannot be written, 2 when the data file cannot be read.",
         Needs::Painting, WritePdf},
        {{ImportDxfOption::Import}, u"図面.dxf", "DRAWING.dxf", u"運転データ", "DATAFILE",
         u"DXF 図面の穴を運転データファイルに取り込み、保存します（画面は要りません）。材質と材料高さは必ず"
         u"指定します。取り込んだ穴を標準出力に表示して 0 で終わり、取り込めないときは理由を標準エラー出力に"
         u"表示し、運転データファイルを変えずに 1 で終わります。運転データファイルらしくないファイルや"
         u" 164 行に足りないファイルには取り込みません。",
         "Takes the holes of a DXF drawing into the data file and saves it, without a display. The material "
         "and the material height must be given. Prints the holes taken on standard output and exits 0; on "
         "any refusal prints the reason on standard error, leaves the data file as it was and exits 1. A file "
         "that does not look like operation data, or has fewer than 164 lines, is not written.",
         Needs::Core,
         [](const QCommandLineParser &parser, const QString &) { return RunImportDxf(parser, Out(), Err()); },
         {{ImportDxfOption::Material, u"SUS|SS", "SUS|SS", u"材質（必須）。", "The material (required).", {}},
          {ImportDxfOption::Height, u"MM", "MM", u"材料高さ（mm、必須）。", "The material height in mm (required).", {}},
          {ImportDxfOption::Chamfer, u"ON|OFF", "ON|OFF", u"ねじ穴・下穴の面取り（既定 OFF）。",
           "Chamfer the threads and tap holes (default OFF).", QStringLiteral("OFF")},
          {ImportDxfOption::Origin, u"outline|drawing", "outline|drawing",
           u"原点: outline は外形の左下（既定）、drawing は図面の原点。",
           "The origin: outline, the outline's lower-left corner (default); drawing, the drawing's own.",
           QStringLiteral("outline")},
          {ImportDxfOption::Order, u"x|drawing", "x|drawing", u"穴の順: x は X→Y（既定）、drawing は図面の順。",
           "The order of the holes: x, by X then Y (default); drawing, as drawn.", QStringLiteral("x")}}},
    };
    // clang-format on
    return commands;
}

// Display columns of a text: a full-width character takes two.
int Columns(QStringView text) {
    int columns = 0;
    for (const QChar c : text)
        columns += c.unicode() >= 0x1100 ? 2 : 1;
    return columns;
}

// Breaks a description into lines of at most 76 columns, indented, at the
// places the language allows a break (never before "）" or a small kana).
QString Wrapped(const QString &text, const QString &indent) {
    constexpr int Width = 76;
    const int room = Width - Columns(indent);
    QString out;
    QString line;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (qsizetype at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
        const QString piece = text.mid(from, at - from);
        from = at;
        if (!line.isEmpty() && Columns(QString(line + piece).trimmed()) > room) {
            out += indent + line.trimmed() + u'\n';
            line.clear();
        }
        line += piece;
    }
    if (!line.trimmed().isEmpty())
        out += indent + line.trimmed() + u'\n';
    return out;
}

QString Said(const char16_t *japanese, const char *english) {
    return English() ? QString::fromUtf8(english) : QString::fromUtf16(japanese);
}

QString HelpText() {
    QString text = Say(u"使い方: tapping-setup [ファイル]\n", "Usage: tapping-setup [FILE]\n");
    for (const Command &c : Commands()) {
        QString line = QStringLiteral("       tapping-setup --") + c.Names.front();
        if (c.ValueJa)
            line += u' ' + Said(c.ValueJa, c.ValueEn);
        for (const Choice &choice : c.Choices)
            line += (choice.Default.isEmpty() ? QStringLiteral(" --%1 %2") : QStringLiteral(" [--%1 %2]"))
                        .arg(choice.Name, Said(choice.ValueJa, choice.ValueEn));
        if (c.ArgumentsJa)
            line += u' ' + Said(c.ArgumentsJa, c.ArgumentsEn);
        text += line + u'\n';
    }
    text +=
        u'\n' +
        Wrapped(Say(u"タッピングマシンの運転データを編集します。ファイルを指定すると、起動時にそのファイルを"
                    u"開きます。コマンドは、見つけたことと行ったことを標準出力に、できなかったことの理由を"
                    u"標準エラー出力に表示します。ファイル名に「-」（標準入出力）は使えません。",
                    "Edits the operation data file of a drilling-and-tapping machine. Given a FILE, the "
                    "program opens it at start. A command prints what it found or did on standard output "
                    "and why something could not be done on standard error. \"-\" (standard input or "
                    "output) is not taken as a file name."),
                QString()) +
        Say(u"\nオプション:\n", "\nOptions:\n");
    for (const Command &c : Commands()) {
        QString names = QStringLiteral("--") + c.Names.front();
        if (c.ValueJa)
            names += u' ' + Said(c.ValueJa, c.ValueEn);
        if (c.ArgumentsJa)
            names += u' ' + Said(c.ArgumentsJa, c.ArgumentsEn);
        text += QStringLiteral("  ") + names + u'\n' +
                Wrapped(Said(c.HelpJa, c.HelpEn), QStringLiteral("      "));
        for (const Choice &choice : c.Choices)
            text += QStringLiteral("      --%1 %2\n").arg(choice.Name, Said(choice.ValueJa, choice.ValueEn)) +
                    Wrapped(Said(choice.HelpJa, choice.HelpEn), QStringLiteral("          "));
    }
    text +=
        Say(u"  -h, --help\n      この説明を表示します。\n  -v, --version\n      バージョンを表示します。\n",
            "  -h, --help\n      Shows this help.\n  -v, --version\n      Shows the version.\n");
    return text;
}

// Commands speak in their own words; Qt's notes to developers (the runtime
// folder of a user without a session, fonts) are not for a script's console.
void QuietQt(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        Err() << message << Qt::endl;
}

// The argument that is no text of this system, if any: its bytes would be
// read as a lookalike name of another file.
std::optional<QString> UndecodableArgument(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        if (QFile::encodeName(QFile::decodeName(bytes)) != bytes)
            return QFile::decodeName(bytes);
    }
    return std::nullopt;
}

} // namespace

Outcome Run(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(QByteArray(argv[i]));

    // Qt's own messages of the parser ("Missing value after ...") in the program's language.
    int coreArgc = argc;
    auto core = std::make_unique<QCoreApplication>(coreArgc, argv);
    if (!English())
        tk::InstallQtTranslation();

    QCommandLineParser parser;
    // "-platform xcb" as Qt's own options are written; they are Qt's to take.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);
    for (const Command &c : Commands()) {
        parser.addOption(
            QCommandLineOption(c.Names, QString(), c.ValueJa ? QStringLiteral("value") : QString()));
        for (const Choice &choice : c.Choices)
            parser.addOption(
                QCommandLineOption(choice.Name, QString(), QStringLiteral("value"), choice.Default));
    }
    for (const char *name :
         {"platform", "style", "stylesheet", "qwindowgeometry", "qwindowtitle", "display"}) {
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    QCommandLineOption reverse(QStringLiteral("reverse"));
    reverse.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(reverse);

    const auto usageError = [](const QString &error) {
        Err() << QStringLiteral("tapping-setup: %1\n%2\n")
                     .arg(error, Say(u"オプションの一覧は tapping-setup --help で表示します。",
                                     "Run tapping-setup --help for the options."));
        Err().flush();
        return Outcome{Usage, {}};
    };
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        return usageError(unknown.isEmpty() ? parser.errorText()
                                            : Say(u"不明なオプションです: %1", "unknown option: %1")
                                                  .arg(unknown.join(QStringLiteral(", "))));
    }
    if (parser.isSet(help)) {
        Out() << HelpText();
        Out().flush();
        return {Clean, {}};
    }
    if (parser.isSet(version)) {
        Out() << QStringLiteral("tapping-setup " TM_VERSION "\n");
        Out().flush();
        return {Clean, {}};
    }

    const Command *chosen = nullptr;
    for (const Command &c : Commands()) {
        if (!parser.isSet(c.Names.front()))
            continue;
        if (chosen)
            return usageError(
                Say(u"--%1 と --%2 は一緒に使えません。", "--%1 and --%2 cannot be used together.")
                    .arg(chosen->Names.front(), c.Names.front()));
        chosen = &c;
    }
    if (!chosen) {
        core.reset();
        const QStringList files = parser.positionalArguments();
        if (files.isEmpty())
            return {std::nullopt, std::nullopt};
        for (int i = 1; i < argc; ++i) {
            if (arguments[i] == files.front())
                return {std::nullopt, QByteArray(argv[i])};
        }
        return {std::nullopt, QFile::encodeName(files.front())};
    }

    // Names as bytes: a name that is no text would be read as a lookalike of another file's.
    if (const std::optional<QString> name = UndecodableArgument(argc, argv))
        return usageError(Say(u"「%1」には文字として読めないバイトが含まれているため、使えません。"
                              u"ファイル名を変えてから指定して下さい。",
                              "\"%1\" holds bytes that are no text of this system and is not used; rename "
                              "the file first.")
                              .arg(*name));
    // No standard input or output is offered: "-" would become a file of that name.
    QStringList names = parser.positionalArguments();
    if (chosen->ValueJa)
        names << parser.value(chosen->Names.front());
    if (names.contains(QStringLiteral("-")))
        return usageError(Say(u"「-」はファイル名として使えません（標準入出力は使いません）。",
                              "\"-\" is not taken as a file name (no standard input or output is used)."));

    qInstallMessageHandler(QuietQt);
    // The command runs in a process of its own that may be left to a medium
    // that does not answer; the program passes on what it says (app/CommandProcess.h).
    int guiArgc = 1;
    std::unique_ptr<QGuiApplication> gui;
    const int status = RunCommandProcess([&]() {
        // No window is shown: painting goes to an offscreen surface, so no display is needed.
        if (chosen->Requires == Needs::Painting) {
            core.reset();
            qputenv("QT_QPA_PLATFORM", "offscreen");
            gui = std::make_unique<QGuiApplication>(guiArgc, argv);
        }
        return chosen->Run(parser, chosen->Names.front());
    });
    return {status, {}};
}

} // namespace CommandLine
