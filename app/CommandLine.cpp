#include "app/CommandLine.h"

#include "app/ImportDxfCommand.h"

#include "data/OperationDataFile.h"
#include "sheet/HoleMapDrawing.h"
#include "toolkit/Fonts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace CommandLine {
namespace {

// Exit statuses of the commands.
enum Status : int { Clean = 0, Findings = 1, Unreadable = 2, Usage = 2, NotWritten = 1 };

// Help and errors in English where the locale asks for the C locale or
// English (LANG=C in a script), in Japanese otherwise, as the program speaks.
bool English() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        return value == "C" || value == "POSIX" || value.startsWith("C.") || value.startsWith("en");
    }
    return true;
}

QString Say(const char16_t *japanese, const char *english) {
    return English() ? QString::fromUtf8(english) : QString::fromUtf16(japanese);
}

void Print(std::FILE *to, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fflush(to);
}

// What a command needs before it runs: only Qt Core, or painting without a
// display (fonts and the PDF writer).
enum class Needs { Core, Painting };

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
};

// The data files named: a folder stands for its "*.csv" files, by name.
QStringList DataFilesOf(const QStringList &arguments, QStringList &missing) {
    QStringList files;
    for (const QString &argument : arguments) {
        const QFileInfo info(argument);
        if (!info.isDir()) {
            files << argument;
            continue;
        }
        const QStringList names = QDir(argument).entryList(
            {QStringLiteral("*.csv")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        if (names.isEmpty())
            missing << argument;
        for (const QString &name : names)
            files << QDir(argument).filePath(name);
    }
    return files;
}

// Reads a data file as "開   く" does; the reader's message when it cannot.
std::optional<QString> ReadForCommand(OperationData &data, const QString &path) {
    std::variant<ReadDataFile, FileError> read = ReadOperationDataFile(path);
    if (const auto *error = std::get_if<FileError>(&read)) {
        QString message = error->message;
        if (!error->systemReason.isEmpty())
            message += QStringLiteral("（") + error->systemReason + QStringLiteral("）");
        return message.replace(u'\n', u' ');
    }
    data = std::get<ReadDataFile>(std::move(read)).Record;
    return std::nullopt;
}

// The path as the sheet names it.
QString SheetPath(const QString &path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

int CheckFiles(const QCommandLineParser &parser, const QString &) {
    QStringList empty;
    const QStringList files = DataFilesOf(parser.positionalArguments(), empty);
    if (files.isEmpty() && empty.isEmpty()) {
        Print(stderr,
              Say(u"調べる運転データファイルを指定して下さい。\n", "Name the data files to check.\n"));
        return Usage;
    }
    int status = Clean;
    for (const QString &folder : empty) {
        Print(stdout, QStringLiteral("%1: %2\n")
                          .arg(folder, Say(u"運転データファイル（*.csv）がありません",
                                           "no data files (*.csv) in this folder")));
        status = Unreadable;
    }
    for (const QString &file : files) {
        OperationData data;
        if (const std::optional<QString> refused = ReadForCommand(data, file)) {
            Print(stdout, QStringLiteral("%1: %2\n").arg(file, *refused));
            status = Unreadable;
            continue;
        }
        // The same checks as the map makes of the record.
        for (const MapNote &note : MapNoteItems(SetupSheetOf(data, SheetPath(file)).Holes)) {
            Print(stdout, QStringLiteral("%1: 穴%2 %3: %4\n")
                              .arg(file)
                              .arg(note.Hole + 1)
                              .arg(HoleFieldName(note.Field), note.Reason));
            if (status == Clean)
                status = Findings;
        }
    }
    return status;
}

int WritePdf(const QCommandLineParser &parser, const QString &option) {
    const QString out = parser.value(option);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        Print(stderr, Say(u"段取り表にする運転データファイルを一つ指定して下さい。\n",
                          "Name exactly one data file for the setup sheet.\n"));
        return Usage;
    }
    OperationData data;
    if (const std::optional<QString> refused = ReadForCommand(data, files.front())) {
        Print(stderr, QStringLiteral("%1: %2\n").arg(files.front(), *refused));
        return Unreadable;
    }
    if (const std::optional<QString> failed = WriteSetupSheetPdf(SetupSheetOf(data, SheetPath(files.front())),
                                                                 out, tk::ResolvedFamily(tk::GothicFixed))) {
        Print(stderr,
              QStringLiteral("%1: %2%3\n")
                  .arg(out,
                       Say(u"段取り表を書き出せませんでした。保存先のフォルダーと空き容量を確かめて下さい: ",
                           "the setup sheet could not be written; check the folder and the free space: "),
                       *failed));
        return NotWritten;
    }
    return Clean;
}

const std::vector<Command> &Commands() {
    static const std::vector<Command> commands = {
        {{QStringLiteral("check")},
         nullptr,
         nullptr,
         u"運転データ...",
         "DATAFILE...",
         u"運転データファイル（フォルダーならその中の *.csv）を調べ、機械が入力のとおりに運転しない箇所を、"
         u"ファイル名、穴番号、列とともに 1 行に一つずつ表示します。終了ステータスは、指摘がなければ 0、"
         u"指摘があれば 1、読めないファイルがあれば 2 です。",
         "Checks the data files (for a folder, its *.csv files) and prints each place the machine would not "
         "run as typed, one per line, with the file name, the hole number and the column. Exit status 0 when "
         "nothing is found, 1 when something is, 2 when a file cannot be read.",
         Needs::Core,
         CheckFiles},
        {{QStringLiteral("pdf")},
         u"出力.pdf",
         "OUT.pdf",
         u"運転データ",
         "DATAFILE",
         u"運転データファイルの段取り表（穴の表、穴に合わせた穴位置図、経路の長さ、凡例）を PDF "
         u"に書き出します。"
         u"画面は要りません。出力.pdf は書き終えてから置き換えるので、失敗しても元のファイルは残ります。"
         u"終了ステータスは、書き出せたら 0、書き出せなければ 1、運転データを読めなければ 2 です。",
         "Writes the setup sheet of the data file (the hole table, the map fitted to the holes, the path's "
         "length and the legend) as a PDF, without a display. OUT.pdf is replaced only by a complete sheet. "
         "Exit status 0 when written, 1 when it cannot be written, 2 when the data file cannot be read.",
         Needs::Painting,
         WritePdf},
        {{QStringLiteral("import-dxf")},
         u"図面.dxf",
         "DRAWING.dxf",
         u"--material SUS|SS --height MM [--chamfer ON|OFF] [--origin outline|drawing] [--order x|drawing] "
         u"運転データ",
         "--material SUS|SS --height MM [--chamfer ON|OFF] [--origin outline|drawing] [--order x|drawing] "
         "DATAFILE",
         u"DXF 図面の穴を運転データファイルに取り込み、保存します（画面は要りません）。材質と材料高さは必ず"
         u"指定します。面取りの既定は OFF、原点の既定は外形の左下、並び順の既定は X→Y です。取り込んだ穴を"
         u"表示して 0 で終わり、取り込めないときは理由を表示し、運転データファイルを変えずに 1 "
         u"で終わります。",
         "Takes the holes of a DXF drawing into the data file and saves it, without a display. The material "
         "and the material height must be given; chamfer defaults to OFF, the origin to the outline's "
         "lower-left corner, the order to X then Y. Prints the holes taken and exits 0; on any refusal "
         "prints "
         "the reason, leaves the data file as it was and exits 1.",
         Needs::Core,
         [](const QCommandLineParser &parser, const QString &) {
             QTextStream out(stdout);
             QTextStream err(stderr);
             return RunImportDxf(parser, out, err);
         }},
    };
    return commands;
}

// Breaks a description into lines of about 72 columns, indented: English at
// spaces, Japanese anywhere (a full-width character takes two columns).
QString Wrapped(const QString &text, const QString &indent) {
    constexpr int Width = 72;
    QString out;
    QString line;
    int columns = 0;
    const auto flush = [&] {
        out += indent + line.trimmed() + u'\n';
        line.clear();
        columns = 0;
    };
    const QStringList words = English() ? text.split(u' ') : QStringList(text);
    for (const QString &word : words) {
        for (const QChar c : word + (English() ? QStringLiteral(" ") : QString())) {
            const int wide = c.unicode() >= 0x1100 ? 2 : 1;
            if (!English() && columns + wide > Width)
                flush();
            line += c;
            columns += wide;
        }
        if (English() && columns > Width) {
            const QString last = line.section(u' ', -2);
            line.chop(last.size());
            flush();
            line = last;
            columns = int(last.size());
        }
    }
    if (!line.trimmed().isEmpty())
        flush();
    return out;
}

QString HelpText() {
    const bool en = English();
    QString text = en ? QStringLiteral("Usage: tapping-setup [FILE]\n")
                      : QStringLiteral("使い方: tapping-setup [ファイル]\n");
    for (const Command &c : Commands()) {
        QString line = QStringLiteral("       tapping-setup --") + c.Names.front();
        if (c.ValueJa)
            line += u' ' + (en ? QString::fromUtf8(c.ValueEn) : QString::fromUtf16(c.ValueJa));
        if (c.ArgumentsJa)
            line += u' ' + (en ? QString::fromUtf8(c.ArgumentsEn) : QString::fromUtf16(c.ArgumentsJa));
        text += line + u'\n';
    }
    text +=
        u'\n' +
        Wrapped(
            en ? QStringLiteral("Edits the operation data file of a drilling-and-tapping machine. Given a "
                                "FILE, the program opens it at start.")
               : QStringLiteral("タッピングマシンの運転データを編集します。ファイルを指定すると、起動時に"
                                "そのファイルを開きます。"),
            QString()) +
        (en ? QStringLiteral("\nOptions:\n") : QStringLiteral("\nオプション:\n"));
    for (const Command &c : Commands()) {
        QString names;
        for (const QString &name : c.Names)
            names += (names.isEmpty() ? QString() : QStringLiteral(", ")) +
                     (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        if (c.ValueJa)
            names += u' ' + (en ? QString::fromUtf8(c.ValueEn) : QString::fromUtf16(c.ValueJa));
        if (c.ArgumentsJa)
            names += u' ' + (en ? QString::fromUtf8(c.ArgumentsEn) : QString::fromUtf16(c.ArgumentsJa));
        text += QStringLiteral("  ") + names + u'\n' +
                Wrapped(en ? QString::fromUtf8(c.HelpEn) : QString::fromUtf16(c.HelpJa),
                        QStringLiteral("      "));
    }
    text += en ? QStringLiteral(
                     "  -h, --help\n      Shows this help.\n  -v, --version\n      Shows the version.\n")
               : QStringLiteral("  -h, --help\n      この説明を表示します。\n  -v, --version\n      "
                                "バージョンを表示します。\n");
    return text;
}

} // namespace

Outcome Run(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // "-platform xcb" as Qt's own options are written; they are Qt's to take.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);
    for (const Command &c : Commands())
        parser.addOption(
            QCommandLineOption(c.Names, QString(), c.ValueJa ? QStringLiteral("value") : QString()));
    for (const char *name :
         {"platform", "style", "stylesheet", "qwindowgeometry", "qwindowtitle", "display"}) {
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    AddImportDxfChoices(parser);
    QCommandLineOption reverse(QStringLiteral("reverse"));
    reverse.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(reverse);

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        const QString error = unknown.isEmpty() ? parser.errorText()
                                                : Say(u"不明なオプションです: %1", "unknown option: %1")
                                                      .arg(unknown.join(QStringLiteral(", ")));
        Print(stderr, QStringLiteral("tapping-setup: %1\n%2\n")
                          .arg(error, Say(u"オプションの一覧は tapping-setup --help で表示します。",
                                          "Run tapping-setup --help for the options.")));
        return {Usage, {}};
    }
    if (parser.isSet(help)) {
        Print(stdout, HelpText());
        return {Clean, {}};
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("tapping-setup " TM_VERSION "\n"));
        return {Clean, {}};
    }

    const Command *chosen = nullptr;
    for (const Command &c : Commands()) {
        if (!parser.isSet(c.Names.front()))
            continue;
        if (chosen) {
            Print(stderr, Say(u"tapping-setup: --%1 と --%2 は一緒に使えません。\n",
                              "tapping-setup: --%1 and --%2 cannot be used together.\n")
                              .arg(chosen->Names.front(), c.Names.front()));
            return {Usage, {}};
        }
        chosen = &c;
    }
    if (!chosen) {
        const QStringList files = parser.positionalArguments();
        if (files.isEmpty())
            return {std::nullopt, std::nullopt};
        for (int i = 1; i < argc; ++i) {
            if (arguments[i] == files.front())
                return {std::nullopt, QByteArray(argv[i])};
        }
        return {std::nullopt, files.front().toLocal8Bit()};
    }

    // No window is shown: painting goes to an offscreen surface, so no display is needed.
    std::unique_ptr<QCoreApplication> app;
    if (chosen->Requires == Needs::Painting) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return {chosen->Run(parser, chosen->Names.front()), {}};
}

} // namespace CommandLine
