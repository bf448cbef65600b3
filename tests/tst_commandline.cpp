// The program's command line, run as a script runs it: the built program in
// a child process without a display, its exit status, what it prints and
// the files it leaves.
#include "data/HoleChecks.h"
#include "data/OperationData.h"
#include "data/OperationDataFile.h"
#include "data/SlotMap.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

struct Run {
    int Status = -1;
    QStringList Out; // stdout, by line
    QString Err;
};

// The program in dir, with the locale given and no display at all.
Run RunProgram(const QString &dir, const QStringList &arguments,
               const QString &lang = QStringLiteral("C.UTF-8"), bool asNobody = false) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), lang);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    if (asNobody && ::geteuid() == 0) {
        // Permissions do not stop root: the child gives up root's rights first.
        process.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
    }
    process.start(QStringLiteral(TM_PROGRAM), arguments);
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
};

void TestCommandLine::check_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines"); // a line ending in "…" is matched by its start
    QTest::newRow("the sample has no finding: nothing printed, 0")
        << QStringList{"sample.csv"} << 0 << QStringList{};
    QTest::newRow("beyond the area and a hole without tool: 1")
        << QStringList{"outside.csv"} << 1
        << QStringList{"outside.csv: 穴17 工具: 工具が選ばれていません",
                       "outside.csv: 穴1 Ｘ軸: " + HoleReason::OutsideX};
    QTest::newRow("decimals of an angle and two holes at one place")
        << QStringList{"angle.csv"} << 1
        << QStringList{"angle.csv: 穴1 Ｘ軸: " + HoleReason::SamePlaceAs.arg(2),
                       "angle.csv: 穴1 Ｙ軸: " + HoleReason::SamePlaceAs.arg(2),
                       "angle.csv: 穴2 Ｘ軸: " + HoleReason::SamePlaceAs.arg(1),
                       "angle.csv: 穴2 Ｙ軸: " + HoleReason::SamePlaceAs.arg(1),
                       "angle.csv: 穴13 角度: " + HoleReason::AngleDecimals};
    QTest::newRow("a clean file beside one with findings: only the findings, 1")
        << QStringList{"sample.csv", "outside.csv"} << 1
        << QStringList{"outside.csv: 穴17 工具: 工具が選ばれていません",
                       "outside.csv: 穴1 Ｘ軸: " + HoleReason::OutsideX};
    QTest::newRow("a file that is no data file: its refusal, 2 over 1")
        << QStringList{"outside.csv", "broken.csv"} << 2
        << QStringList{"outside.csv: 穴17 工具: 工具が選ばれていません",
                       "outside.csv: 穴1 Ｘ軸: " + HoleReason::OutsideX,
                       "broken.csv: ファイル「broken.csv」は運転データファイルではありません…"};
    QTest::newRow("a file that is not there: 2")
        << QStringList{"gone.csv"} << 2 << QStringList{"gone.csv: ファイル「gone.csv」が見つかりません…"};
    QTest::newRow("a stick's folder: its csv files by name")
        << QStringList{"stick"} << 1 << QStringList{"stick/b.csv: 穴4 Ｙ軸: " + HoleReason::OutsideY};
    QTest::newRow("a folder without csv files: 2")
        << QStringList{"stick/empty"} << 2
        << QStringList{"stick/empty: 運転データファイル（*.csv）がありません"};
}

void TestCommandLine::check() {
    QFETCH(QStringList, files);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    WriteFixtures(dir.path());
    const Run run = RunProgram(dir.path(), QStringList{"--check"} + files, QStringLiteral("ja_JP.UTF-8"));
    QCOMPARE(run.Status, status);
    QCOMPARE(run.Out.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &want = lines[i];
        if (want.endsWith(u'…'))
            QVERIFY2(run.Out[i].startsWith(want.chopped(1)), qPrintable(run.Out[i]));
        else
            QCOMPARE(run.Out[i], want);
    }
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
    QVERIFY(Write(out, "the old sheet"));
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
    QCOMPARE(bytes.startsWith("%PDF-"), replaced);
    if (!replaced) {
        QCOMPARE(bytes, QByteArray("the old sheet"));
        QVERIFY2(!run.Err.isEmpty(), "the failure is reported");
    }
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{"sheet.pdf"});
    QFile::setPermissions(dir.filePath(QStringLiteral("out")), readable | QFile::WriteOwner);
}

QTEST_GUILESS_MAIN(TestCommandLine)

#include "tst_commandline.moc"
