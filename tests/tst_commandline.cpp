// The program's command line, run as a script runs it: the built program in
// a child process without a display, its exit status, what it prints and
// the files it leaves.
#include "data/HoleChecks.h"
#include "data/OperationData.h"
#include "data/OperationDataFile.h"
#include "data/SlotMap.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run {
    int Status = -1;
    QStringList Out; // stdout, by line
    QString Err;
};

// The program where the user nobody can run it: the build folder may lie in
// a folder only its owner enters (root's home is 0700), so a copy goes into
// a folder of its own that everyone may enter. The libraries of the program
// are linked in or the system's, so the copy runs as the build does.
QString ProgramForNobody() {
    static QTemporaryDir place(QDir::tempPath() + QStringLiteral("/tapping-setup-XXXXXX"));
    const QString copy = place.filePath(QStringLiteral("tapping-setup"));
    if (!QFile::exists(copy) && QFile::copy(QStringLiteral(TM_PROGRAM), copy)) {
        ::chmod(QFile::encodeName(place.path()).constData(), 0755);
        ::chmod(QFile::encodeName(copy).constData(), 0755);
    }
    return copy;
}

// The program in dir, with the locale given and no display at all.
Run RunProgram(const QString &dir, const QStringList &arguments,
               const QString &lang = QStringLiteral("C.UTF-8"), bool asNobody = false,
               const QString &program = QString()) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES",
                             "LANGUAGE", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), lang);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    if (asNobody && ::geteuid() == 0) {
        // Permissions do not stop root: the child gives up root's rights first.
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
    }
    process.start(!program.isEmpty()             ? program
                  : asNobody && ::geteuid() == 0 ? ProgramForNobody()
                                                 : QStringLiteral(TM_PROGRAM),
                  arguments);
    if (!process.waitForFinished(60000))
        return {};
    Run run;
    run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    run.Out = out.split(u'\n', Qt::SkipEmptyParts);
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray Sample() {
    QFile file(QStringLiteral(TM_EXAMPLES_DIR "/sample.csv"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample with some slots' values replaced, as code page 932 bytes.
QByteArray SampleWith(const QList<QPair<int, QByteArray>> &values) {
    QList<QByteArray> lines = Sample().split('\n');
    for (const auto &[slot, value] : values) {
        QByteArray &line = lines[slot];
        line = line.left(line.indexOf(',') + 1) + value + '\r';
    }
    return lines.join('\n');
}

bool Write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The files every check row may name.
void WriteFixtures(const QString &dir) {
    QVERIFY(Write(dir + QStringLiteral("/sample.csv"), Sample()));
    // Hole 1 beyond the work area, hole 17 placed but without a tool.
    QVERIFY(Write(dir + QStringLiteral("/outside.csv"), SampleWith({{SlotMap::XSlots, "2500000"},
                                                                    {SlotMap::XSlots + 16, "50000"},
                                                                    {SlotMap::YSlots + 16, "50000"}})));
    // An angle with decimals on elongated hole 13, hole 2 on hole 1's place.
    QVERIFY(Write(dir + QStringLiteral("/angle.csv"),
                  SampleWith({{SlotMap::AngleSlots + 12, "45.5"}, {SlotMap::XSlots + 1, "15000"}})));
    QVERIFY(Write(dir + QStringLiteral("/broken.csv"), QByteArray("\x00\x01\x02 not a data file", 20)));
    QVERIFY(QDir(dir).mkpath(QStringLiteral("stick/empty")));
    QVERIFY(Write(dir + QStringLiteral("/stick/a.csv"), Sample()));
    QVERIFY(Write(dir + QStringLiteral("/stick/b.csv"), SampleWith({{SlotMap::YSlots + 3, "300500"}})));
    QVERIFY(Write(dir + QStringLiteral("/stick/readme.txt"), "not checked"));
}

// A folder's files as the file system names them (bytes), one level of
// subfolders deep: the bytes of a file, "@link:" and the target of a link.
using Files = QMap<QByteArray, QByteArray>;

void Snapshot(const QByteArray &folder, const QByteArray &prefix, Files &files) {
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t size = ::readlink(path.constData(), target, sizeof target);
            files[prefix + name] = "@link:" + QByteArray(target, size < 0 ? 0 : int(size));
        } else if (S_ISDIR(st.st_mode)) {
            Snapshot(path, prefix + name + '/', files);
        } else {
            // By its bytes: a name that is no text must not be opened through a lookalike.
            QByteArray bytes;
            const int fd = ::open(path.constData(), O_RDONLY);
            char buffer[65536];
            for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, got);
            files[prefix + name] = fd >= 0 ? bytes : QByteArray("<cannot open>");
            if (fd >= 0)
                ::close(fd);
        }
    }
    ::closedir(dir);
}

Files Snapshot(const QString &folder) {
    Files files;
    Snapshot(QFile::encodeName(folder), QByteArray(), files);
    return files;
}

// Makes the files in folder; "@link:" makes a link, "@locked:" a file that only its owner may read.
void Make(const QString &folder, const Files &files) {
    const QByteArray base = QFile::encodeName(folder);
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QByteArray path = base + '/' + it.key();
        const qsizetype slash = it.key().lastIndexOf('/');
        if (slash > 0)
            QVERIFY(QDir().mkpath(QFile::decodeName(base + '/' + it.key().left(slash))));
        if (it.value().startsWith("@link:")) {
            QVERIFY(::symlink(it.value().mid(6).constData(), path.constData()) == 0);
            continue;
        }
        const bool locked = it.value().startsWith("@locked:");
        const QByteArray bytes = locked ? it.value().mid(8) : it.value();
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, locked ? 0600 : 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        QVERIFY(::chmod(path.constData(), locked ? 0600 : 0644) == 0);
    }
}

// The first lines of a file.
QByteArray Lines(const QByteArray &bytes, int count) {
    QList<QByteArray> lines = bytes.split('\n');
    return lines.mid(0, count).join('\n') + '\n';
}

// An argument as bytes: "\\xNN" stands for the byte NN, so that names that are
// no text reach the program as they are (through the shell's printf).
QString ShellWord(const QString &argument) {
    QString octal;
    const QByteArray bytes = argument.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.mid(i, 2) == "\\x") {
            octal += QStringLiteral("\\%1").arg(bytes.mid(i + 2, 2).toInt(nullptr, 16), 3, 8, QChar(u'0'));
            i += 3;
        } else if (static_cast<unsigned char>(bytes[i]) < 0x80 &&
                   (QChar::fromLatin1(bytes[i]).isLetterOrNumber() || bytes[i] == '.' || bytes[i] == '/')) {
            octal += QChar::fromLatin1(bytes[i]);
        } else {
            octal += QStringLiteral("\\%1").arg(static_cast<unsigned char>(bytes[i]), 3, 8, QChar(u'0'));
        }
    }
    return QStringLiteral("\"$(printf '%1')\"").arg(octal);
}

const QString Drawing = QStringLiteral(TM_TEST_DATA_DIR "/dxf/plate_r2018.dxf");

int PdfPageCount(const QByteArray &pdf) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(pdf).count(page));
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
  private slots:
    void check_data();
    void check();
    void options_data();
    void options();
    void pdfWithoutDisplay();
    void pdfReplacesOnlyByACompleteSheet_data();
    void pdfReplacesOnlyByACompleteSheet();
    void commands_data();
    void commands();
    void helpBreaksWhereJapaneseAllows();
    void stalledMedium_data();
    void stalledMedium();
};

// Lines printed, in order; a line ending in "…" is matched by its start.
void CompareLines(const QStringList &got, const QStringList &want) {
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want[i].endsWith(u'…'))
            QVERIFY2(got[i].startsWith(want[i].chopped(1)), qPrintable(got[i]));
        else
            QCOMPARE(got[i], want[i]);
    }
}

void TestCommandLine::check_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines");  // standard output: the findings
    QTest::addColumn<QStringList>("errors"); // standard error: what could not be checked
    QTest::newRow("the sample has no finding: nothing printed, 0")
        << QStringList{"sample.csv"} << 0 << QStringList{} << QStringList{};
    QTest::newRow("beyond the area and a hole without tool: 1")
        << QStringList{"outside.csv"} << 1
        << QStringList{"outside.csv: 穴17 工具: 工具が選ばれていません",
                       "outside.csv: 穴1 Ｘ軸: " + HoleReason::OutsideX}
        << QStringList{};
    QTest::newRow("decimals of an angle and two holes at one place")
        << QStringList{"angle.csv"} << 1
        << QStringList{"angle.csv: 穴1 Ｘ軸: " + HoleReason::SamePlaceAs.arg(2),
                       "angle.csv: 穴1 Ｙ軸: " + HoleReason::SamePlaceAs.arg(2),
                       "angle.csv: 穴2 Ｘ軸: " + HoleReason::SamePlaceAs.arg(1),
                       "angle.csv: 穴2 Ｙ軸: " + HoleReason::SamePlaceAs.arg(1),
                       "angle.csv: 穴13 角度: " + HoleReason::AngleDecimals}
        << QStringList{};
    QTest::newRow("a clean file beside one with findings: only the findings, 1")
        << QStringList{"sample.csv", "outside.csv"} << 1
        << QStringList{"outside.csv: 穴17 工具: 工具が選ばれていません",
                       "outside.csv: 穴1 Ｘ軸: " + HoleReason::OutsideX}
        << QStringList{};
    QTest::newRow("a file that is no data file: its refusal, 2 over 1")
        << QStringList{"outside.csv", "broken.csv"} << 2
        << QStringList{"outside.csv: 穴17 工具: 工具が選ばれていません",
                       "outside.csv: 穴1 Ｘ軸: " + HoleReason::OutsideX}
        << QStringList{"broken.csv: ファイル「broken.csv」は運転データファイルではありません…"};
    QTest::newRow("a file that is not there: 2")
        << QStringList{"gone.csv"} << 2 << QStringList{}
        << QStringList{"gone.csv: ファイル「gone.csv」が見つかりません…"};
    QTest::newRow("a stick's folder: its csv files by name")
        << QStringList{"stick"} << 1 << QStringList{"stick/b.csv: 穴4 Ｙ軸: " + HoleReason::OutsideY}
        << QStringList{};
    QTest::newRow("a folder without csv files: 2")
        << QStringList{"stick/empty"} << 2 << QStringList{}
        << QStringList{"stick/empty: 運転データファイル（*.csv）がありません"};
}

void TestCommandLine::check() {
    QFETCH(QStringList, files);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, errors);
    QTemporaryDir dir;
    WriteFixtures(dir.path());
    const Run run = RunProgram(dir.path(), QStringList{"--check"} + files, QStringLiteral("ja_JP.UTF-8"));
    QCOMPARE(run.Status, status);
    CompareLines(run.Out, lines);
    CompareLines(run.Err.split(u'\n', Qt::SkipEmptyParts), errors);
    // Checking changes no file.
    QFile sample(dir.filePath(QStringLiteral("sample.csv")));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QCOMPARE(sample.readAll(), Sample());
}

void TestCommandLine::options_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("out"); // texts stdout holds
    QTest::addColumn<QString>("err");     // a text stderr holds
    QTest::newRow("version") << QStringList{"--version"} << "C" << 0
                             << QStringList{"tapping-setup " TM_PROGRAM_VERSION} << "";
    QTest::newRow("help in Japanese") << QStringList{"--help"} << "ja_JP.UTF-8" << 0
                                      << QStringList{"使い方: tapping-setup [ファイル]",
                                                     "--check 運転データ...",
                                                     "--pdf 出力.pdf 運転データ",
                                                     "-h, --help",
                                                     "-v, --version",
                                                     "終了ステータス"}
                                      << "";
    QTest::newRow("help in English under LANG=C")
        << QStringList{"-h"} << "C" << 0
        << QStringList{"Usage: tapping-setup [FILE]", "--check DATAFILE...", "--pdf OUT.pdf DATAFILE",
                       "Exit status"}
        << "";
    QTest::newRow("an unknown option is an error") << QStringList{"--bogus", "sample.csv"} << "ja_JP.UTF-8"
                                                   << 2 << QStringList{} << "不明なオプションです: bogus";
    QTest::newRow("an unknown option in English")
        << QStringList{"--bogus"} << "C" << 2 << QStringList{} << "unknown option: bogus";
    QTest::newRow("--pdf without its file") << QStringList{"--pdf"} << "C" << 2 << QStringList{} << "--pdf";
    QTest::newRow("--pdf with two data files") << QStringList{"--pdf", "out.pdf", "sample.csv", "outside.csv"}
                                               << "ja_JP.UTF-8" << 2 << QStringList{} << "一つ指定して下さい";
    QTest::newRow("--check without files")
        << QStringList{"--check"} << "C" << 2 << QStringList{} << "Name the data";
    QTest::newRow("two commands at once") << QStringList{"--check", "--pdf", "out.pdf", "sample.csv"} << "C"
                                          << 2 << QStringList{} << "cannot be used together";
}

void TestCommandLine::options() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, lang);
    QFETCH(int, status);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    QTemporaryDir dir;
    WriteFixtures(dir.path());
    const Run run = RunProgram(dir.path(), arguments, lang);
    QCOMPARE(run.Status, status);
    const QString printed = run.Out.join(u'\n');
    for (const QString &text : out)
        QVERIFY2(printed.contains(text), qPrintable(printed));
    if (out.isEmpty())
        QVERIFY2(printed.isEmpty(), qPrintable(printed));
    QVERIFY2(run.Err.contains(err), qPrintable(run.Err));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.pdf"))));
}

void TestCommandLine::pdfWithoutDisplay() {
    QTemporaryDir dir;
    WriteFixtures(dir.path());
    const Run run = RunProgram(dir.path(), {"--pdf", "sheet.pdf", "sample.csv"});
    QCOMPARE(run.Status, 0);
    QFile pdf(dir.filePath(QStringLiteral("sheet.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QCOMPARE(PdfPageCount(bytes), 1);
    QVERIFY2(bytes.size() > 8000, QByteArray::number(bytes.size()));
    // Nothing else is left in the folder (no temporary file).
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden),
             QStringList{"sheet.pdf"});
}

void TestCommandLine::pdfReplacesOnlyByACompleteSheet_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("a good sheet replaces the old file") << "sample.csv" << false << 0 << true;
    QTest::newRow("an unreadable data file leaves it") << "broken.csv" << false << 2 << false;
    // As data files are: a writable file in a folder that takes no new file is
    // rewritten in place, its old bytes kept to put back if the write fails.
    QTest::newRow("a folder that takes no new file: rewritten whole in place")
        << "sample.csv" << true << 0 << true;
    QTest::newRow("a read-only sheet in such a folder leaves it") << "sample.csv-ro" << true << 1 << false;
}

void TestCommandLine::pdfReplacesOnlyByACompleteSheet() {
    QFETCH(QString, data);
    QFETCH(bool, readOnlyFolder);
    QFETCH(int, status);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    WriteFixtures(dir.path());
    const QString out = dir.filePath(QStringLiteral("out/sheet.pdf"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    QVERIFY(Write(out, "%PDF-1.4 the old sheet"));
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                          QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), readable | QFile::WriteOwner));
    const bool sheetReadOnly = data.endsWith(QStringLiteral("-ro"));
    data.remove(QStringLiteral("-ro"));
    for (const QString &name : {QStringLiteral("sample.csv"), QStringLiteral("broken.csv"), out})
        QVERIFY(QFile::setPermissions(name.startsWith(u'/') ? name : dir.filePath(name),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther |
                                          (sheetReadOnly && name == out
                                               ? QFile::Permissions()
                                               : QFile::WriteOwner | QFile::WriteOther)));
    QVERIFY(
        QFile::setPermissions(dir.filePath(QStringLiteral("out")),
                              readOnlyFolder ? readable : readable | QFile::WriteOwner | QFile::WriteOther));
    const Run run = RunProgram(dir.path(), {"--pdf", out, data}, QStringLiteral("ja_JP.UTF-8"), true);
    QCOMPARE(run.Status, status);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes != "%PDF-1.4 the old sheet" && bytes.startsWith("%PDF-"), replaced);
    if (!replaced) {
        QCOMPARE(bytes, QByteArray("%PDF-1.4 the old sheet"));
        QVERIFY2(!run.Err.isEmpty(), "the failure is reported");
    }
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{"sheet.pdf"});
    QFile::setPermissions(dir.filePath(QStringLiteral("out")), readable | QFile::WriteOwner);
}

// Each row is a command as a shell or a script gives it: the files before,
// the exit status, the lines printed on each stream, and the folder after,
// byte for byte. "\xNN" in an argument is the byte NN; a printed line
// ending in "…" is matched by its start; after, a "<PDF>" file holds a
// complete sheet and "<changed>" differs from before. Rows that depend on
// permissions run as the user nobody.
void TestCommandLine::commands_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Files>("before");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QStringList>("err");
    QTest::addColumn<Files>("after"); // empty: as before
    QTest::addColumn<bool>("asNobody");

    const QByteArray sample = Sample();
    const QByteArray list = QByteArray("\x94\x83\x82\xa2\x95\xa8,\r\n\x97\x91,3\r\n\x8b\x8d\x93\xfb,1\r\n"
                                       "\x83p\x83\x93,2\r\n");
    const Files two{{"a.csv", sample}, {"b.csv", SampleWith({{SlotMap::YSlots + 3, "300500"}})}};
    const QStringList none;
    const QString import = QStringLiteral("--import-dxf");

    QTest::newRow("--pdf over a data file, as a glob of two gives it: refused, 1")
        << QStringList{"--pdf", "a.csv", "b.csv"} << two << 1 << none
        << QStringList{"a.csv: PDF ではないファイルです…"} << Files{} << false;
    QTest::newRow("--pdf onto the data file itself: refused, 1")
        << QStringList{"--pdf", "a.csv", "a.csv"} << two << 1 << none
        << QStringList{"a.csv: 段取り表にする運転データファイルそのものです…"} << Files{} << false;
    QTest::newRow("--pdf onto a link to the data file: the same file, refused")
        << QStringList{"--pdf", "sheet.pdf", "a.csv"}
        << Files{{"a.csv", sample}, {"sheet.pdf", "@link:a.csv"}} << 1 << none
        << QStringList{"sheet.pdf: 段取り表にする運転データファイルそのものです…"} << Files{} << false;
    QTest::newRow("--pdf over an old sheet: replaced, 0")
        << QStringList{"--pdf", "sheet.pdf", "a.csv"}
        << Files{{"a.csv", sample}, {"sheet.pdf", "%PDF-1.4 old"}} << 0 << none << none
        << Files{{"a.csv", sample}, {"sheet.pdf", "<PDF>"}} << false;
    QTest::newRow("--pdf as another user without a runtime folder: no Qt warning")
        << QStringList{"--pdf", "sheet.pdf", "a.csv"} << Files{{"a.csv", sample}} << 0 << none << none
        << Files{{"a.csv", sample}, {"sheet.pdf", "<PDF>"}} << true;
    QTest::newRow("--pdf to \"-\": refused, no file of that name")
        << QStringList{"--pdf", "-", "a.csv"} << Files{{"a.csv", sample}} << 2 << none
        << QStringList{"tapping-setup: 「-」はファイル名として使えません（標準入出力は使いません）。", "…"}
        << Files{} << false;
    QTest::newRow("--pdf of a household list: refused, 1")
        << QStringList{"--pdf", "sheet.pdf", "list.csv"} << Files{{"list.csv", list}} << 1 << none
        << QStringList{"list.csv: 「list.csv」は運転データファイルではないようです（4行）…"} << Files{}
        << false;
    QTest::newRow("--import-dxf into a household list: refused, 1, unchanged")
        << QStringList{import, Drawing, "--material", "SUS", "--height", "6", "list.csv"}
        << Files{{"list.csv", list}} << 1 << none
        << QStringList{"list.csv: 「list.csv」は運転データファイルではないようです（4行）…",
                       "データファイルは変えていません。"}
        << Files{} << false;
    QTest::newRow("--import-dxf into a file cut at line 120: refused, 1, unchanged")
        << QStringList{import, Drawing, "--material", "SUS", "--height", "6", "cut120.csv"}
        << Files{{"cut120.csv", Lines(sample, 120)}} << 1 << none
        << QStringList{"cut120.csv: "
                       "「cut120.csv」は120行で、運転データファイル（164行）ではないかもしれません…",
                       "データファイルは変えていません。"}
        << Files{} << false;
    QTest::newRow("a save of t.csv removes its own leftover, never the operator's .t.backup.tmp")
        << QStringList{import, Drawing, "--material", "SUS", "--height", "6", "t.csv"}
        << Files{{"t.csv", sample}, {".t.backup.tmp", "mine"}, {".t.csv.x1y2z3.tmp", "left by a save"}} << 0
        << QStringList{"…"} << none << Files{{"t.csv", "<changed>"}, {".t.backup.tmp", "mine"}} << false;
    QTest::newRow("--check a file cut at line 120: its missing lines, 1")
        << QStringList{"--check", "cut120.csv"} << Files{{"cut120.csv", Lines(sample, 120)}} << 1
        << QStringList{"cut120.csv: 164 行のうち 120 行しかありません"} << none << Files{} << false;
    QTest::newRow("--check a file of 165 lines: the lines over, 1")
        << QStringList{"--check", "long.csv"} << Files{{"long.csv", sample + "\x97\x5d\x95\xaa,\r\n"}} << 1
        << QStringList{"long.csv: 164 行を超えています（165 行目から後は読まれません）"} << none << Files{}
        << false;
    QTest::newRow("--check a household list: named, 1")
        << QStringList{"--check", "list.csv"} << Files{{"list.csv", list}} << 1
        << QStringList{"list.csv: 「list.csv」は運転データファイルではないようです（4行）…"} << none
        << Files{} << false;
    QTest::newRow("--check FOLDER as a user: what it could not check, with the reason, 2")
        << QStringList{"--check", "stick"}
        << Files{{"stick/a.csv", sample},
                 {"stick/locked.csv", "@locked:" + sample},
                 {"stick/gone.csv", "@link:nowhere.csv"},
                 {"stick/loop.csv", "@link:loop.csv"},
                 {"stick/\x83"
                  "e\x83"
                  "X\x83"
                  "g.csv",
                  sample}}
        << 2 << none
        << QStringList{"stick/\\x83e\\x83X\\x83g.csv: ファイル名に文字として読めないバイトがあるため…",
                       "stick/gone.csv: リンク先がありません", "stick/loop.csv: リンクが循環しています",
                       "stick/locked.csv: …"}
        << Files{} << true;
    QTest::newRow("--check a name that is no text: refused, its lookalike left alone")
        << QStringList{"--check", "\\x83e.csv"}
        << Files{{"\x83"
                  "e.csv",
                  sample},
                 {"\xef\xbf\xbd"
                  "e.csv",
                  SampleWith({{SlotMap::YSlots + 3, "300500"}})}}
        << 2 << none
        << QStringList{"tapping-setup: 「\ufffde.csv」には文字として読めないバイトが含まれているため…", "…"}
        << Files{} << false;
    QTest::newRow("--import-dxf into a name that is no text: refused, the lookalike unchanged")
        << QStringList{import, Drawing, "--material", "SUS", "--height", "6", "\\x83e.csv"}
        << Files{{"\x83"
                  "e.csv",
                  sample},
                 {"\xef\xbf\xbd"
                  "e.csv",
                  sample}}
        << 2 << none
        << QStringList{"tapping-setup: 「\ufffde.csv」には文字として読めないバイトが含まれているため…", "…"}
        << Files{} << false;
}

void TestCommandLine::commands() {
    QFETCH(QStringList, arguments);
    QFETCH(Files, before);
    QFETCH(int, status);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);
    QFETCH(Files, after);
    QFETCH(bool, asNobody);
    QTemporaryDir dir;
    // Names that are no text are beyond QDir's removal: the folder goes by its bytes.
    const auto removeAll = qScopeGuard([&dir] {
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.path()});
    });
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    Make(dir.path(), before);
    if (QTest::currentTestFailed())
        return;
    QDir(dir.path()).mkpath(QStringLiteral("stick"));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("stick"))).constData(), 0777);
    const Files made = Snapshot(dir.path());
    // Through the shell, so that a name that is no text reaches the program as its bytes.
    QString script = QStringLiteral("exec \"$0\"");
    for (const QString &argument : arguments)
        script += u' ' + ShellWord(argument);
    const QString program = asNobody && ::geteuid() == 0 ? ProgramForNobody() : QStringLiteral(TM_PROGRAM);
    const Run run = RunProgram(dir.path(), {QStringLiteral("-c"), script, program},
                               QStringLiteral("ja_JP.UTF-8"), asNobody, QStringLiteral("/bin/sh"));
    QCOMPARE(run.Status, status);
    const auto compare = [](const QStringList &got, const QStringList &want) {
        // A lone "…" stands for any further lines.
        if (!want.isEmpty() && want.back() == QStringLiteral("…")) {
            QVERIFY2(got.size() >= want.size() - 1, qPrintable(got.join(u'\n')));
            CompareLines(got.mid(0, want.size() - 1), want.mid(0, want.size() - 1));
        } else {
            CompareLines(got, want);
        }
    };
    compare(run.Out, out);
    if (QTest::currentTestFailed())
        return;
    compare(run.Err.split(u'\n', Qt::SkipEmptyParts), err);
    if (QTest::currentTestFailed())
        return;
    const Files now = Snapshot(dir.path());
    if (after.isEmpty()) {
        QCOMPARE(now, made);
        return;
    }
    QCOMPARE(now.keys(), after.keys());
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (it.value() == "<PDF>")
            QVERIFY2(now[it.key()].startsWith("%PDF-") && PdfPageCount(now[it.key()]) == 1,
                     it.key().constData());
        else if (it.value() == "<changed>")
            QVERIFY2(now[it.key()] != made[it.key()], it.key().constData());
        else
            QCOMPARE(now[it.key()], it.value());
    }
}

// Japanese is broken only where the language allows it: never before a
// closing bracket, a small kana or a full stop, never inside a word of Latin letters.
void TestCommandLine::helpBreaksWhereJapaneseAllows() {
    QTemporaryDir dir;
    const Run run = RunProgram(dir.path(), {"--help"}, QStringLiteral("ja_JP.UTF-8"));
    QCOMPARE(run.Status, 0);
    QVERIFY(run.Out.size() > 20);
    const QString notFirst = QStringLiteral("）」』、。，．・ー〜ァィゥェォッャュョヮヵヶぁぃぅぇぉっゃゅょ");
    for (const QString &line : run.Out) {
        const QString text = line.trimmed();
        QVERIFY2(!notFirst.contains(text.front()), qPrintable(line));
        int columns = 0;
        for (const QChar c : line)
            columns += c.unicode() >= 0x1100 ? 2 : 1;
        // The usage lines at the top are commands to copy, never broken.
        QVERIFY2(columns <= 76 || line.contains(QStringLiteral("tapping-setup --")), qPrintable(line));
    }
    // The options of --import-dxf come from the command table, with their help.
    const QString help = run.Out.join(u'\n');
    for (const char *option : {"--material SUS|SS", "--height MM", "--chamfer ON|OFF",
                               "--origin outline|drawing", "--order x|drawing", "標準エラー出力"})
        QVERIFY2(help.contains(QString::fromUtf8(option)), option);
}

// A stick that stops answering, made by the FUSE instrument of
// tests/tools/stallfs_rw.py: each row holds one kind of request for good.
// The command must say why it gives up and exit within the time limit of
// file operations (10 s) plus a second, and the process it leaves stuck on
// the medium must not hold its caller: the caller here is a shell that
// waits for the end of the command's output, as $(...) in a script does.
void TestCommandLine::stalledMedium_data() {
    QTest::addColumn<QStringList>("arguments"); // MNT stands for the stalled folder
    QTest::addColumn<QString>("held");          // the kind of request that gets no answer
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // a text of the message
    QTest::newRow("--check of a file whose read is held: 2")
        << QStringList{"--check", "MNT/a.csv"} << "read" << 2 << "MNT/a.csv: ";
    QTest::newRow("--check of a folder whose listing is held: 2")
        << QStringList{"--check", "MNT"} << "readdir" << 2 << "一覧が読めませんでした";
    QTest::newRow("--pdf of a file whose read is held: 2")
        << QStringList{"--pdf", "sheet.pdf", "MNT/a.csv"} << "read" << 2 << "MNT/a.csv: ";
    QTest::newRow("--import-dxf into a file whose write is held: 1")
        << QStringList{"--import-dxf", Drawing, "--material", "SUS", "--height", "6", "MNT/a.csv"} << "write"
        << 1 << "データファイルは変えていません";
}

void TestCommandLine::stalledMedium() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, held);
    QFETCH(int, status);
    QFETCH(QString, said);
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
        QSKIP("A medium that stops answering is made with FUSE, which needs root and /dev/fuse");
    QTemporaryDir dir;
    for (const char *folder : {"mnt", "back", "ctl"})
        QVERIFY(QDir(dir.path()).mkdir(QString::fromLatin1(folder)));
    QVERIFY(Write(dir.filePath(QStringLiteral("back/a.csv")), Sample()));
    QProcess fs;
    fs.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(TM_TEST_TOOLS_DIR "/stallfs_rw.py"), dir.filePath(QStringLiteral("mnt")),
              dir.filePath(QStringLiteral("back")), dir.filePath(QStringLiteral("ctl"))});
    QVERIFY(fs.waitForReadyRead(20000));
    QVERIFY2(fs.readLine().contains("mounted"), "the instrument mounts");
    // Every request of the kind is held from now on, with no answer to an interrupt.
    QVERIFY(Write(dir.filePath(QStringLiteral("ctl/") + held), "hang\n"));
    const auto release = [&] {
        Write(dir.filePath(QStringLiteral("ctl/release")), "");
        QFile::remove(dir.filePath(QStringLiteral("ctl/") + held));
        QProcess::execute(QStringLiteral("umount"),
                          {QStringLiteral("-l"), dir.filePath(QStringLiteral("mnt"))});
        fs.waitForFinished(10000);
    };
    arguments.replaceInStrings(QStringLiteral("MNT"), dir.filePath(QStringLiteral("mnt")));
    said.replace(QStringLiteral("MNT"), dir.filePath(QStringLiteral("mnt")));
    // The caller reads the command's output to its end, and then its status.
    QString script =
        QStringLiteral("said=$(\"$0\" \"$@\" 2>&1); echo \"status $?\"; printf '%s\\n' \"$said\"");
    QElapsedTimer clock;
    clock.start();
    const Run run = RunProgram(
        dir.path(), QStringList{QStringLiteral("-c"), script, QStringLiteral(TM_PROGRAM)} + arguments,
        QStringLiteral("ja_JP.UTF-8"), false, QStringLiteral("/bin/sh"));
    const qint64 took = clock.elapsed();
    release();
    QVERIFY2(!run.Out.isEmpty(), "the caller ended");
    QCOMPARE(run.Out.front(), QStringLiteral("status %1").arg(status));
    QVERIFY2(run.Out.join(u'\n').contains(said), qPrintable(run.Out.join(u'\n')));
    QVERIFY2(took < 10000 + 1000, qPrintable(QStringLiteral("%1 ms").arg(took)));
}

QTEST_GUILESS_MAIN(TestCommandLine)

#include "tst_commandline.moc"
