// The built program's --import-dxf, run as a child process with no display:
// its exit code, what it says, and the data file's bytes afterwards.
#include "TestFiles.h"

#include "data/DxfDrawing.h"
#include "data/DxfHoles.h"
#include "data/DxfImport.h"
#include "data/OperationDataFile.h"
#include "data/RecordText.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the path of a test drawing in the dxf folder under TM_TEST_DATA_DIR; the name is appended
// as Latin-1, so every drawing named by the rows has an ASCII name.
QString Drawing(const char *name) {
    return QStringLiteral(TM_TEST_DATA_DIR "/dxf/") + QLatin1String(name);
}

// What one child run left behind. A default Run has exitCode -1 and empty texts, and RunProgram
// returns one on a hang or crash, so no row's expected exit code of 0, 1 or 2 can match it.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts TM_PROGRAM with the given arguments and waits for it to end. Dropping DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM leaves the child no display settings. Dropping LC_ALL and
// LC_MESSAGES lets the LANG set below choose the message language, since either of them would take
// precedence over LANG.
Run RunProgram(const QStringList &arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QLatin1String(name));
    // The command's messages follow LANG: these rows read the Japanese ones.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    process.setProcessEnvironment(environment);
    // The limit given to waitForFinished is in milliseconds: 300000 is five minutes.
    process.start(QStringLiteral(TM_PROGRAM), arguments);
    // A guard against a hang, not a time limit: the sanitizer build is many times slower.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    // Both streams are read only after the process has ended, so all the output is already
    // buffered. They are decoded as UTF-8 because the rows compare Japanese text.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The bytes the data layer gives for the sample file and a drawing, taken
// with the same choices: what the command must have saved.
QByteArray Expected(const QString &sample, const QString &drawing, const Dxf::TakeChoices &choices,
                    const Dxf::RecognitionChoices &recognition = {}) {
    // ReadInto gives a true value when reading fails, as its use here shows. Each sentinel string
    // names the stage that failed, so a failing QCOMPARE shows where the reference path broke
    // rather than only a byte mismatch.
    OperationData data;
    if (ReadInto(data, sample))
        return "<sample unreadable>";
    const auto read = Dxf::ReadDrawing(drawing);
    if (!std::holds_alternative<Dxf::Drawing>(read))
        return "<drawing unreadable>";
    // RecogniseHoles applies the origin and order choices. TakeHoles then merges the holes into
    // the sample's slot values with the material, height and chamfer choices, yielding Values or a
    // refusal.
    const auto taken = Dxf::TakeHoles(
        data.SlotValues, Dxf::RecogniseHoles(std::get<Dxf::Drawing>(read), recognition), choices);
    if (!std::holds_alternative<Dxf::Values>(taken))
        return "<refused>";
    // Encodes the merged values with the sample's own slot labels, giving the bytes the command is
    // expected to have written.
    const auto bytes = RecordText::Encode(data.SlotLabels, std::get<Dxf::Values>(taken));
    return std::holds_alternative<QByteArray>(bytes) ? std::get<QByteArray>(bytes) : "<unencodable>";
}

} // namespace

// Runs the import command on a copy of the sample data file. It checks what is written when the
// command succeeds and that nothing is touched when it refuses.
class TestImportDxf : public QObject {
    Q_OBJECT

  private slots:
    void taken_data();
    void taken();
    void refused_data();
    void refused();
};

// The enum choices are stored in int columns and cast back in taken(). There they drive both the
// reference computation and the outcome the options must produce.
void TestImportDxf::taken_data() {
    QTest::addColumn<QString>("drawing");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("material");
    QTest::addColumn<bool>("chamfer");
    QTest::addColumn<int>("origin");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("outlineLine");
    QTest::addColumn<QString>("firstHole");
    QTest::addColumn<QStringList>("said"); // further lines printed

    // Lines that both plate rows must print. They are looked for anywhere in the output, so their
    // order is not checked.
    const QStringList plate{"6 個の穴", "外形の外（取りません）: Φ6.6（図面の X 300, Y 50）",
                            "穴 3 は二重に描かれています",
                            "使わなかった図形: 中心線 1、寸法 1、ハッチング 1、文字 2、非表示の画層 2"};
    // Gives only material and height, so the command must apply the defaults named in the columns:
    // no chamfer, the outline's corner as origin, holes ordered by position.
    QTest::newRow("defaults") << QStringLiteral("plate_r2018.dxf")
                              << QStringList{"--material", "SUS", "--height", "6"} << int(Dxf::Material::Sus)
                              << false << int(Dxf::Origin::Outline) << int(Dxf::Order::ByPosition)
                              << QStringLiteral("外形 200 × 150 mm、原点は図面の (50, 30)")
                              << QStringLiteral("穴1\tM6(SUS)\tX 20\tY 20") << plate;
    // Every option is set to the value opposite to its default. Against the defaults row, X 70, Y
    // 50 is X 20, Y 20 plus the outline corner (50, 30), which is now used as the drawing's (0,
    // 0).
    QTest::newRow("every choice the other way")
        << QStringLiteral("plate_r2018.dxf")
        << QStringList{"--material", "SS",       "--height", "12.5",    "--chamfer",
                       "ON",         "--origin", "drawing",  "--order", "drawing"}
        << int(Dxf::Material::Ss) << true << int(Dxf::Origin::Drawing) << int(Dxf::Order::AsDrawn)
        << QStringLiteral("外形 200 × 150 mm、原点は図面の (0, 0)")
        << QStringLiteral("穴1\tM6(SS)\tX 70\tY 50") << plate;
    // This drawing is refused under the default origin (the "no outline" row of refused_data). It
    // is accepted here only because --origin drawing is given.
    QTest::newRow("no outline, the drawing's origin named")
        << QStringLiteral("rotated_block.dxf")
        << QStringList{"--material", "SUS", "--height", "6", "--origin", "drawing"} << int(Dxf::Material::Sus)
        << false << int(Dxf::Origin::Drawing) << int(Dxf::Order::ByPosition)
        << QStringLiteral("外形なし、原点は図面の (0, 0)") << QStringLiteral("穴1\tΦ2.6(SUS)\tX 10\tY 10")
        << QStringList{"10 個の穴"};
}

void TestImportDxf::taken() {
    QFETCH(QString, drawing);
    QFETCH(QStringList, options);
    QFETCH(int, material);
    QFETCH(bool, chamfer);
    QFETCH(int, origin);
    QFETCH(int, order);
    QFETCH(QString, outlineLine);
    QFETCH(QString, firstHole);
    QFETCH(QStringList, said);

    QTemporaryDir dir;
    // A copy with a non-ASCII file name in a temporary directory, so the run neither changes the
    // example file nor relies on an ASCII path.
    const QString path = dir.filePath(QStringLiteral("運転.csv"));
    QVERIFY(QFile::copy(QStringLiteral(TM_EXAMPLES_DIR "/sample.csv"), path));
    // Every row passes --height, so indexOf never returns -1 here; the value is kept as the text
    // that follows the option.
    const QString height = options.at(options.indexOf(QStringLiteral("--height")) + 1);
    Dxf::RecognitionChoices recognition;
    recognition.origin = Dxf::Origin(origin);
    recognition.order = Dxf::Order(order);
    // Computed before the run, while the copy still holds the sample's bytes. Computing it
    // afterwards would read the file the command has already rewritten.
    const QByteArray expected =
        Expected(path, Drawing(qPrintable(drawing)), {Dxf::Material(material), height, chamfer}, recognition);

    // The data file goes last, after the drawing and the options.
    const Run run =
        RunProgram(QStringList{"--import-dxf", Drawing(qPrintable(drawing))} + options + QStringList{path});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The saved file must match the data layer's own result byte for byte.
    QCOMPARE(ReadBytes(path), expected);
    // The outline and origin used come before the holes.
    QCOMPARE(run.out.section(u'\n', 0, 0), outlineLine);
    // The second output line is the first hole, with its fields separated by tabs.
    QCOMPARE(run.out.section(u'\n', 1, 1), firstHole);
    for (const QString &line : said)
        QVERIFY2(run.out.contains(line), qPrintable(run.out));
}

// Exit code 1 marks a drawing or value that is refused. Exit code 2 marks a command line that is
// wrong in itself: a missing or unknown option, a bad material, two data files, or one file given
// as both drawing and data file.
void TestImportDxf::refused_data() {
    QTest::addColumn<QStringList>("arguments"); // DATA stands for the data file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");

    // DATA is a placeholder; refused() replaces it with the path of the temporary copy.
    const QStringList take{"--material", "SUS", "--height", "6", "DATA"};
    QTest::newRow("21 holes") << QStringList{"--import-dxf", Drawing("too_many.dxf")} + take << 1
                              << QStringLiteral("21");
    QTest::newRow("unknown size") << QStringList{"--import-dxf", Drawing("unknown_size.dxf")} + take << 1
                                  << QStringLiteral("穴 2");
    QTest::newRow("no outline") << QStringList{"--import-dxf", Drawing("rotated_block.dxf")} + take << 1
                                << QStringLiteral("外形が見つかりません");
    QTest::newRow("a hole beyond the head's reach")
        << QStringList{"--import-dxf", Drawing("out_of_reach.dxf")} + take << 1
        << QStringLiteral("穴 2（X 2400, Y 20）: Ｘ軸が作業範囲（0～2000mm）の外です");
    // With the drawing's own origin, a hole at Y -30 falls below the Y axis range of 0 to 300 mm.
    QTest::newRow("drawing's origin named, holes below and left of it")
        << QStringList{"--import-dxf", Drawing("no_outline_negative.dxf"), "--origin", "drawing"} + take << 1
        << QStringLiteral("穴 2（X 20, Y -30）: Ｙ軸が作業範囲（0～300mm）の外です");
    // 990 × 990 is 980,100 circles. The expected text counts the rest as 980,080, that is 20 fewer
    // than the total, and refused() also checks that the message stays short.
    QTest::newRow("990 x 990 circles of no drill's size")
        << QStringList{"--import-dxf", Drawing("array_990.dxf"), "--origin", "drawing"} + take << 1
        << QStringLiteral("ほか 980,080 個");
    QTest::newRow("cut drawing") << QStringList{"--import-dxf", Drawing("cut.dxf")} + take << 1
                                 << QStringLiteral("行目");
    QTest::newRow("junk") << QStringList{"--import-dxf", Drawing("junk.dxf")} + take << 1
                          << QStringLiteral("DXF");
    QTest::newRow("missing drawing") << QStringList{"--import-dxf", Drawing("none.dxf")} + take << 1
                                     << QStringLiteral("none.dxf");
    // A height of zero is a value the command refuses (exit 1), unlike a missing --height, which
    // is a usage error (exit 2).
    QTest::newRow("height zero") << QStringList{"--import-dxf", Drawing("plate_r2018.dxf"),
                                                "--material",   "SUS",
                                                "--height",     "0",
                                                "DATA"}
                                 << 1 << QStringLiteral("材料高さ");
    QTest::newRow("no height") << QStringList{"--import-dxf", Drawing("plate_r2018.dxf"), "--material", "SUS",
                                              "DATA"}
                               << 2 << QStringLiteral("--height");
    QTest::newRow("material neither SUS nor SS")
        << QStringList{"--import-dxf", Drawing("plate_r2018.dxf"), "--material", "AL", "--height", "6",
                       "DATA"}
        << 2 << QStringLiteral("--material");
    QTest::newRow("unknown option") << QStringList{"--import-dxf", Drawing("plate_r2018.dxf"), "--colour",
                                                   "red"} +
                                           take
                                    << 2 << QStringLiteral("colour");
    QTest::newRow("two data files") << QStringList{"--import-dxf", Drawing("plate_r2018.dxf")} + take +
                                           QStringList{"DATA"}
                                    << 2 << QStringLiteral("データファイル");
    // The same copy is passed as both the drawing and the data file. Its .csv name means the
    // refusal cannot depend on the file's extension.
    QTest::newRow("data file is the drawing itself")
        << QStringList{"--import-dxf", "DRAWINGCOPY", "--material", "SUS", "--height", "6", "DRAWINGCOPY"}
        << 2 << QStringLiteral("同じファイル");
}

// Fails if a refusal changes any file or leaves a new one behind, and checks that the message is
// short and goes to standard error.
void TestImportDxf::refused() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("運転.csv"));
    // Both copies exist in every row, so the count of two files at the end holds whether or not
    // the row uses the drawing copy.
    const QString drawingCopy = dir.filePath(QStringLiteral("図面.csv"));
    QVERIFY(QFile::copy(QStringLiteral(TM_EXAMPLES_DIR "/sample.csv"), data));
    QVERIFY(QFile::copy(Drawing("plate_r2018.dxf"), drawingCopy));
    // Snapshots taken before the run, so any change the refused command makes to either file
    // shows.
    const QByteArray before = ReadBytes(data), drawingBefore = ReadBytes(drawingCopy);
    arguments.replaceInStrings(QStringLiteral("DRAWINGCOPY"), drawingCopy);
    arguments.replaceInStrings(QStringLiteral("DATA"), data);

    const Run run = RunProgram(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(said), qPrintable(run.err.left(2000)));
    // A refusal is a few lines, however large the drawing.
    QVERIFY2(run.err.count(u'\n') < 10 && run.err.size() < 3000, qPrintable(run.err.left(2000)));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(ReadBytes(data), before);
    QCOMPARE(ReadBytes(drawingCopy), drawingBefore);
    // Exactly the two copies remain; a temporary or backup file left in the directory would make
    // the count three.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Runs without a QApplication: the tests only start child processes and compare bytes.
QTEST_GUILESS_MAIN(TestImportDxf)
#include "tst_import_dxf.moc"
