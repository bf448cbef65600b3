/*
 * Tests how operation data files are read. ReadInto parses a file of CP932 text into the label and
 * value slots of an OperationData record, and WriteOperationDataFile writes a record back. Each
 * test writes bytes or copies a fixture into a fresh temporary directory, reads it into a record
 * (often one built by EarlierRecord), then checks the slots, LineRecord, or the FileError kind and
 * message. A failed read must leave the record unchanged, which SameRecord checks against a newly
 * built EarlierRecord. Several tests write the record back and compare bytes, so reader and writer
 * are checked as a round trip.
 */
#include "data/Cp932.h"
#include "data/OperationDataFile.h"
#include "data/SafeFileIo.h"
#include "tests/ChildProcess.h"
#include "tests/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using Records = QList<std::pair<QString, QString>>;
using Kind = FileError::Kind;

namespace {

// Encodes test text to CP932 bytes. It is only given literals that Cp932::Encode can represent,
// and the assert documents that expectation.
QByteArray Sjis(const QString &text) {
    const std::optional<QByteArray> bytes = Cp932::Encode(text);
    Q_ASSERT(bytes);
    return *bytes;
}

// A record as it stands after an earlier file: every field distinct, so that
// any change the reader makes shows up.
OperationData EarlierRecord() {
    OperationData data;
    // Each slot gets its own number in both label and value, so a reader that shifts, keeps or
    // clears a slot leaves a visible difference.
    for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
        data.SlotLabels[slot] = QStringLiteral("前のラベル%1").arg(slot);
        data.SlotValues[slot] = QStringLiteral("前の値%1").arg(slot);
    }
    // LineRecord copies slot 163's pair with an empty third field, which is the same shape a read
    // leaves after its last record.
    data.LineRecord = {QStringLiteral("前のラベル163"), QStringLiteral("前の値163"), QString()};
    // Codes and flags are set to nonzero values, so a read that touched them would be noticed by
    // SameRecord.
    data.HoleCodes.fill(7);
    data.HoleFlags.fill(1);
    return data;
}

// Returns true only if every field matches: slot labels and values, LineRecord, HoleCodes and
// HoleFlags.
bool SameRecord(const OperationData &actual, const OperationData &expected) {
    for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
        if (actual.SlotLabels[slot] != expected.SlotLabels[slot] ||
            actual.SlotValues[slot] != expected.SlotValues[slot]) {
            // Only a slot mismatch is logged, with both pairs; a mismatch in the other fields just
            // returns false.
            qWarning() << "slot" << slot << "is" << actual.SlotLabels[slot] << actual.SlotValues[slot]
                       << "expected" << expected.SlotLabels[slot] << expected.SlotValues[slot];
            return false;
        }
    }
    // These fields are compared silently, so a failure here shows no warning of its own.
    return actual.LineRecord == expected.LineRecord && actual.HoleCodes == expected.HoleCodes &&
           actual.HoleFlags == expected.HoleFlags;
}

// Builds count CRLF-ended records numbered from firstNumber; for example Lines(2, 5) gives
// "L5,V5\r\nL6,V6\r\n".
QByteArray Lines(int count, int firstNumber = 0) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes +=
            "L" + QByteArray::number(firstNumber + i) + ",V" + QByteArray::number(firstNumber + i) + "\r\n";
    return bytes;
}

} // namespace

// Each private slot is a test function; the ones ending in _data supply table rows to the function
// of the same name.
class TestDataFileRead : public QObject {
    Q_OBJECT

  private slots:
    // QTest calls init before each test function, and again for every data row, so each row gets
    // an empty directory.
    void init();

    void cutOffCharacterIsAnError();
    void fieldRules_data();
    void fieldRules();
    void characters_data();
    void characters();
    void everyOneToOneCharacter();
    void sampleFile();
    void rejectedFile_data();
    void rejectedFile();
    void notAFile_data();
    void notAFile();
    void missingFile();
    void unreadableFile();
    void shortFileEmptiesLaterSlots();
    void only164RecordsRead();
    void hugeFileReadsOnlyItsStart();
    void readBeyondTheCapRefused();
    void stalledRead_data();
    void stalledRead();

  private:
    QString fixtureCopy(const QString &name);
    QString fileWith(const QByteArray &bytes, const QString &name = QStringLiteral("データ.csv"));

    // Replaced in every init, so files left by one test or row never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDataFileRead::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestDataFileRead::fixtureCopy(const QString &name) {
    const QString target = m_dir->filePath(name);
    // The copy's result is not checked here; everyOneToOneCharacter finds out whether the file is
    // usable when it reads it.
    QFile::copy(QStringLiteral(TM_TEST_DATA_DIR "/") + name, target);
    return target;
}

QString TestDataFileRead::fileWith(const QByteArray &bytes, const QString &name) {
    const QString path = m_dir->filePath(name);
    // A file that cannot be written leaves nothing to test, so the whole run stops instead of
    // failing a single row.
    if (!WriteBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A decoder that keeps state would hold the cut-off lead byte back for a
// next call and report nothing.
void TestDataFileRead::cutOffCharacterIsAnError() {
    // The third byte is a lone lead byte with nothing after it, so a stateless Decode must return
    // nullopt rather than a shorter string.
    QCOMPARE(Cp932::Decode(QByteArrayView("\x82\xA0\x82", 3)), std::nullopt);
    // The same bytes without the dangling lead byte decode fully, showing the failure comes only
    // from the cut-off character.
    QCOMPARE(Cp932::Decode(QByteArrayView("\x82\xA0", 2)), std::optional<QString>(QStringLiteral("あ")));
}

void TestDataFileRead::fieldRules_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Records>("records");

    // Each row gives raw bytes and the label/value pairs expected in slot order; pairs are taken
    // from a stream of fields, not one per line.
    QTest::newRow("plain lines") << QByteArray("A,1\r\nB,2\r\n") << Records{{"A", "1"}, {"B", "2"}};
    QTest::newRow("blank after comma") << QByteArray("X1, 500\r\n") << Records{{"X1", "500"}};
    QTest::newRow("blanks and tabs before fields") << QByteArray("  A,\t 1\r\n") << Records{{"A", "1"}};
    QTest::newRow("blanks after unquoted fields dropped")
        << QByteArray("A \t,1  \r\n") << Records{{"A", "1"}};
    QTest::newRow("blank inside a field kept") << QByteArray("X 1,1 2\r\n") << Records{{"X 1", "1 2"}};
    // A third field on a line opens the next pair, so "A,1,2" then "B" gives pairs A/1 and 2/B.
    QTest::newRow("second comma starts the next record")
        << QByteArray("A,1,2\r\nB\r\n") << Records{{"A", "1"}, {"2", "B"}};
    // A line end after a label acts as the separator: "A" then "B,2" then "C" pairs A with B, and
    // 2 with C.
    QTest::newRow("line without comma takes the next line's first field")
        << QByteArray("A\r\nB,2\r\nC\r\n") << Records{{"A", "B"}, {"2", "C"}};
    QTest::newRow("quoted comma") << QByteArray("A,\"1,5\"\r\nB,2\r\n") << Records{{"A", "1,5"}, {"B", "2"}};
    QTest::newRow("quoted line break") << QByteArray("\"L1\r\nL2\",v\r\n") << Records{{"L1\r\nL2", "v"}};
    QTest::newRow("quoted blanks kept") << QByteArray("A,\" 1 \"\r\n") << Records{{"A", " 1 "}};
    QTest::newRow("empty quoted field") << QByteArray("\"\",\"\"\r\n") << Records{{"", ""}};
    // Blanks after a closing quote are dropped, while other text there fails the file (see
    // rejectedFile_data).
    QTest::newRow("blanks after closing quote")
        << QByteArray("A,\"1\"  \r\nB,2\r\n") << Records{{"A", "1"}, {"B", "2"}};
    QTest::newRow("quote inside unquoted field kept") << QByteArray("A,1\"2\r\n") << Records{{"A", "1\"2"}};
    QTest::newRow("empty label and value") << QByteArray(",\r\nB,2\r\n") << Records{{"", ""}, {"B", "2"}};
    QTest::newRow("two commas in a row") << QByteArray("A,,B,2\r\n") << Records{{"A", ""}, {"B", "2"}};
    QTest::newRow("lone LF line ends") << QByteArray("A,1\nB,2\n") << Records{{"A", "1"}, {"B", "2"}};
    QTest::newRow("lone CR line ends") << QByteArray("A,1\rB,2\r") << Records{{"A", "1"}, {"B", "2"}};
    QTest::newRow("last line without line end")
        << QByteArray("A,1\r\nB,2") << Records{{"A", "1"}, {"B", "2"}};
    // A label followed by a comma at end of file is accepted with an empty value; without the
    // comma, rejectedFile_data shows the file fails.
    QTest::newRow("comma just before end of file")
        << QByteArray("A,1\r\nB,") << Records{{"A", "1"}, {"B", ""}};
    QTest::newRow("empty and blank lines between records")
        << QByteArray("A,1\r\n\r\n \t\r\n\nB,2\r\n") << Records{{"A", "1"}, {"B", "2"}};
    QTest::newRow("empty lines at the end") << QByteArray("A,1\r\n\r\n\r\n") << Records{{"A", "1"}};
    // An empty line is skipped between records but gives an empty value when it stands where a
    // value is due.
    QTest::newRow("empty line where a value is expected")
        << QByteArray("A\r\n\r\nB,2\r\n") << Records{{"A", ""}, {"B", "2"}};
    QTest::newRow("empty file") << QByteArray() << Records{};
    QTest::newRow("Japanese text") << Sjis(QStringLiteral("タイトル,制御盤取付板\r\n径Φ1,6500\r\n"))
                                   << Records{{"タイトル", "制御盤取付板"}, {"径Φ1", "6500"}};
    // This character's trail byte has the same value as the backslash byte, so it checks that a
    // trail byte is never read as a character of its own.
    QTest::newRow("second byte equal to a backslash")
        << Sjis(QStringLiteral("表示,ソ\r\n")) << Records{{"表示", "ソ"}};
    // A field of exactly 1 MiB is accepted; rejectedFile_data shows that one more byte fails the
    // file.
    const QByteArray longest(1024 * 1024, 'x');
    QTest::newRow("field of 1 MiB") << "A," + longest + "\r\n"
                                    << Records{{"A", QString::fromLatin1(longest)}};
}

void TestDataFileRead::fieldRules() {
    QFETCH(QByteArray, bytes);
    QFETCH(Records, records);
    // Reading into an earlier record checks that slots beyond the file's records are emptied, not
    // left over.
    OperationData data = EarlierRecord();
    const std::optional<FileError> error = ReadInto(data, fileWith(bytes));
    QVERIFY2(!error, error ? qPrintable(error->message) : "");
    for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
        // Slots past the expected records must be empty; with "A,1\r\nB,2", slots 0 and 1 hold the
        // pairs and slots 2 to 163 are empty.
        const auto expected = slot < records.size() ? records[slot] : std::pair<QString, QString>();
        QCOMPARE(data.SlotLabels[slot], expected.first);
        QCOMPARE(data.SlotValues[slot], expected.second);
    }
    // LineRecord mirrors the last record read, and is empty when the file has none.
    const auto last = records.isEmpty() ? std::pair<QString, QString>() : records.back();
    QCOMPARE(data.LineRecord[0], last.first);
    QCOMPARE(data.LineRecord[1], last.second);
}

void TestDataFileRead::characters_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The written column may differ from the read bytes when several codes read as one character
    // and the writer emits a single chosen code.
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("NEC row 13 circled one")
        << QByteArray("\x87\x40") << QStringLiteral("①") << QByteArray("\x87\x40");
    QTest::newRow("NEC row 13 centimetre")
        << QByteArray("\x87\x70") << QStringLiteral("\u339D") << QByteArray("\x87\x70");
    QTest::newRow("IBM extension small roman one")
        << QByteArray("\xFA\x40") << QStringLiteral("\u2170") << QByteArray("\xFA\x40");
    QTest::newRow("IBM extension kanji")
        << QByteArray("\xFA\x5C") << QStringLiteral("\u7E8A") << QByteArray("\xFA\x5C");
    QTest::newRow("NEC-selected IBM duplicate written as IBM code")
        << QByteArray("\xEE\xEF") << QStringLiteral("\u2170") << QByteArray("\xFA\x40");
    QTest::newRow("IBM duplicate of NEC roman one written as NEC code")
        << QByteArray("\xFA\x4A") << QStringLiteral("\u2160") << QByteArray("\x87\x54");
    QTest::newRow("IBM duplicate of not sign written as JIS code")
        << QByteArray("\xFA\x54") << QStringLiteral("\uFFE2") << QByteArray("\x81\xCA");
    QTest::newRow("wave dash code reads as full-width tilde")
        << QByteArray("\x81\x60") << QStringLiteral("\uFF5E") << QByteArray("\x81\x60");
    QTest::newRow("minus code reads as full-width hyphen-minus")
        << QByteArray("\x81\x7C") << QStringLiteral("\uFF0D") << QByteArray("\x81\x7C");
    QTest::newRow("user-defined area")
        << QByteArray("\xF0\x40") << QStringLiteral("\uE000") << QByteArray("\xF0\x40");
    QTest::newRow("backslash byte stays a backslash")
        << QByteArray("\x5C") << QStringLiteral("\\") << QByteArray("\x5C");
    QTest::newRow("tilde byte stays a tilde")
        << QByteArray("\x7E") << QStringLiteral("~") << QByteArray("\x7E");
    QTest::newRow("half-width katakana")
        << QByteArray("\xB1\xDF") << QStringLiteral("\uFF71\uFF9F") << QByteArray("\xB1\xDF");
    QTest::newRow("control bytes as Windows maps them")
        << QByteArray("a\x1A\x1C\x7Fz") << QStringLiteral("a\u001A\u001C\u007Fz")
        << QByteArray("a\x1A\x1C\x7Fz");
}

// Each character read as Windows reads it, and written as Windows writes it.
void TestDataFileRead::characters() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    OperationData data;
    // The bytes become the value of slot 0, behind the label X.
    const QString path = fileWith("X," + bytes + "\r\n");
    QCOMPARE(ReadInto(data, path).has_value(), false);
    QCOMPARE(data.SlotValues[0], text);
    QCOMPARE(WriteOperationDataFile(data, path).has_value(), false);
    // Only the first line is compared: the written bytes plus "X," and CRLF, which is 4 extra
    // bytes; empty slots follow it in the file.
    QCOMPARE(ReadBytes(path).left(written.size() + 4), "X," + written + "\r\n");
}

// The fixture holds every double-byte code that maps one-to-one, made with
// Python's cp932 codec as an independent reference.
void TestDataFileRead::everyOneToOneCharacter() {
    const QString path = fixtureCopy(QStringLiteral("cp932_all.csv"));
    const QByteArray original = ReadBytes(path);
    QFile expectedFile(QStringLiteral(TM_TEST_DATA_DIR "/cp932_all.expected.txt"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    // The expected file is UTF-8 with one "label,value" line per slot; dropping empty parts
    // removes the piece after the final newline.
    const QStringList lines = QString::fromUtf8(expectedFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), SlotMap::SlotCount);

    OperationData data;
    const std::optional<FileError> error = ReadInto(data, path);
    QVERIFY2(!error, error ? qPrintable(error->message) : "");
    for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
        // The split is at the first comma, so a value may itself contain commas.
        const qsizetype comma = lines[slot].indexOf(u',');
        QCOMPARE(data.SlotLabels[slot], lines[slot].left(comma));
        QCOMPARE(data.SlotValues[slot], lines[slot].mid(comma + 1));
    }

    // Removing the file first means the bytes compared afterwards come only from the writer.
    QVERIFY(QFile::remove(path));
    QCOMPARE(WriteOperationDataFile(data, path).has_value(), false);
    // A byte-for-byte match shows every one-to-one code written back as the code it was read from.
    QVERIFY(ReadBytes(path) == original);
}

void TestDataFileRead::sampleFile() {
    const QString path = m_dir->filePath(QStringLiteral("sample.csv"));
    QVERIFY(QFile::copy(QStringLiteral(TM_EXAMPLES_DIR "/sample.csv"), path));
    const QByteArray original = ReadBytes(path);
    // Exactly SlotCount CRLFs, the last at the end, means the sample is one full line per slot,
    // which the round trip at the end depends on.
    QCOMPARE(original.count("\r\n"), SlotMap::SlotCount);
    QVERIFY(original.endsWith("\r\n"));

    OperationData data;
    QCOMPARE(ReadInto(data, path).has_value(), false);
    QCOMPARE(data.SlotLabels[SlotMap::TitleSlot], QStringLiteral("タイトル"));
    QVERIFY(!data.SlotValues[SlotMap::TitleSlot].isEmpty());
    QStringList toolCodes;
    // Tool codes are searched across all HoleCount tool slots starting at ToolSlots, so the test
    // does not depend on which hole holds which code.
    for (int k = 0; k < SlotMap::HoleCount; ++k)
        toolCodes << data.SlotValues[SlotMap::ToolSlots + k];
    QVERIFY(toolCodes.contains(QStringLiteral("51")));
    QVERIFY(toolCodes.contains(QStringLiteral("52")));
    QVERIFY(toolCodes.contains(QStringLiteral("0")));

    QCOMPARE(WriteOperationDataFile(data, path).has_value(), false);
    QVERIFY(ReadBytes(path) == original);
}

void TestDataFileRead::rejectedFile_data() {
    QTest::addColumn<QByteArray>("bytes");

    // A label with no value at end of file fails the whole file, even after good records.
    QTest::newRow("label without comma at end of file") << QByteArray("A,1\r\nB");
    QTest::newRow("label and line end at end of file") << QByteArray("A,1\r\nB\r\n");
    QTest::newRow("label, line end and blanks at end of file") << QByteArray("A,1\r\nB\r\n  ");
    // 150 good records followed by a bare label show that a failure this late still rejects the
    // file.
    QTest::newRow("fails after many good records") << Lines(150) + "L150";
    QTest::newRow("unterminated quote") << QByteArray("A,\"1\r\nB,2\r\n");
    QTest::newRow("text after closing quote") << QByteArray("A,\"1\"x,2\r\n");
    QTest::newRow("NUL byte") << QByteArray("A,1\0\r\n", 6);
    QTest::newRow("NUL byte late in the file") << Lines(160) + QByteArray("A,\0\r\n", 5);
    QString utf16Text = QStringLiteral("\uFEFFA,1\r\n");
    // The bytes are raw UTF-16 code units in host byte order, byte order mark included.
    QTest::newRow("UTF-16 file") << QByteArray(reinterpret_cast<const char *>(utf16Text.utf16()),
                                               utf16Text.size() * 2);
    QTest::newRow("lead byte at end of file") << QByteArray("A,\x82");
    QTest::newRow("lead byte before line end") << QByteArray("A,\x82\r\nB,2\r\n");
    QTest::newRow("lead byte before comma") << QByteArray("A\x82,1\r\n");
    QTest::newRow("unassigned double-byte code") << QByteArray("A,\x85\x40\r\n");
    QTest::newRow("invalid byte in the last record") << Lines(163) + "A,\x85\x40\r\n";
    // One byte over the 1 MiB field limit; the next rows show that quoted text, blank runs and
    // runs of empty lines are held to the same limit.
    const QByteArray tooLong(1024 * 1024 + 1, 'x');
    QTest::newRow("field longer than 1 MiB") << "A," + tooLong + "\r\n";
    QTest::newRow("quoted field longer than 1 MiB") << "A,\"" + tooLong + "\"\r\n";
    QTest::newRow("blanks longer than 1 MiB") << "A," + QByteArray(1024 * 1024 + 1, ' ') + "1\r\n";
    QTest::newRow("empty lines longer than 1 MiB") << "A,1" + QByteArray(2 * 1024 * 1024, '\n') + "B,2\r\n";
}

// All or nothing: a file that fails leaves the record exactly as it was.
void TestDataFileRead::rejectedFile() {
    QFETCH(QByteArray, bytes);
    // Starts from the earlier record, so any partial write into it before the failure would be
    // caught.
    OperationData data = EarlierRecord();
    const std::optional<FileError> error = ReadInto(data, fileWith(bytes));
    QVERIFY(error);
    QCOMPARE(error->kind, Kind::NotOperationData);
    // The message names the file by the default name fileWith uses.
    QCOMPARE(error->message, QStringLiteral("ファイル「データ.csv」は運転データファイルではありません。"));
    QVERIFY(SameRecord(data, EarlierRecord()));
}

void TestDataFileRead::notAFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("device") << "device";
    // A link to a device checks that the reader judges the link's target, not the link itself.
    QTest::newRow("link to a device") << "devicelink";
}

// A FIFO would block the program if it were opened.
void TestDataFileRead::notAFile() {
    QFETCH(QString, kind);
    QString path = m_dir->filePath(QStringLiteral("x.csv"));
    // Each row makes the path a different kind of non-file; the device row points the path
    // straight at /dev/zero.
    if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "devicelink")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else
        path = QStringLiteral("/dev/zero");
    OperationData data = EarlierRecord();
    const std::optional<FileError> error = ReadInto(data, path);
    QVERIFY(error);
    QCOMPARE(error->kind, Kind::NotAFile);
    // Only the file name is required in the message, since its full text differs by kind.
    QVERIFY(error->message.contains(QFileInfo(path).fileName()));
    QVERIFY(SameRecord(data, EarlierRecord()));
}

void TestDataFileRead::missingFile() {
    OperationData data = EarlierRecord();
    const std::optional<FileError> error = ReadInto(data, m_dir->filePath(QStringLiteral("A.csv")));
    QVERIFY(error);
    QCOMPARE(error->kind, Kind::NotFound);
    QCOMPARE(error->message, QStringLiteral("ファイル「A.csv」が見つかりません。"));
    // Besides the fixed message, the error carries the system's own reason, which must be
    // non-empty.
    QVERIFY(!error->systemReason.isEmpty());
    QVERIFY(SameRecord(data, EarlierRecord()));
}

void TestDataFileRead::unreadableFile() {
    const QString path = fileWith(Lines(164));
    // Owner write only, so opening for reading fails with a permission error rather than a missing
    // file.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    // The directory stays searchable, so only the file's own permissions block the read.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);

    // Permissions do not stop root: a child process gives up root's rights.
    const std::optional<QByteArray> report = RunInChild(DropRootRights, [&] {
        OperationData data = EarlierRecord();
        const std::optional<FileError> error = ReadInto(data, path);
        // The child reports the error kind as a number plus same or changed, or "read" if the read
        // succeeded, so the parent can compare one string.
        return error ? QByteArray::number(int(error->kind)) +
                           (SameRecord(data, EarlierRecord()) ? " same" : " changed")
                     : QByteArray("read");
    });
    // A nullopt report means the child could not drop root's rights.
    if (!report)
        QSKIP("Cannot give up root's rights in a child process, and root may read any file");
    QCOMPARE(*report, QByteArray::number(int(Kind::NoPermission)) + " same");
}

// Opening a file gives the same record whatever was open before: the slots a
// short file does not reach are emptied, not kept from the earlier file.
void TestDataFileRead::shortFileEmptiesLaterSlots() {
    // 100 records fill slots 0 to 99; slots 100 to 163 must come out empty from both starting
    // records.
    const QString path = fileWith(Lines(100));
    OperationData afterEarlier = EarlierRecord();
    QCOMPARE(ReadInto(afterEarlier, path).has_value(), false);
    OperationData afterStart;
    QCOMPARE(ReadInto(afterStart, path).has_value(), false);

    for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
        QCOMPARE(afterEarlier.SlotLabels[slot], slot < 100 ? QStringLiteral("L%1").arg(slot) : QString());
        QCOMPARE(afterEarlier.SlotValues[slot], slot < 100 ? QStringLiteral("V%1").arg(slot) : QString());
        QCOMPARE(afterEarlier.SlotLabels[slot], afterStart.SlotLabels[slot]);
        QCOMPARE(afterEarlier.SlotValues[slot], afterStart.SlotValues[slot]);
    }
    // LineRecord follows the last record actually read, here the 100th, not slot 163.
    QCOMPARE(afterEarlier.LineRecord[0], QStringLiteral("L99"));
    QCOMPARE(afterEarlier.LineRecord[1], QStringLiteral("V99"));

    // A save then writes 164 lines, a single comma for each empty slot.
    QCOMPARE(WriteOperationDataFile(afterEarlier, path).has_value(), false);
    // 164 minus 100 leaves 64 empty slots, each written as a comma and CRLF.
    QCOMPARE(ReadBytes(path), Lines(100) + QByteArray(",\r\n").repeated(64));
}

void TestDataFileRead::only164RecordsRead() {
    const QString path = fileWith(Lines(200));
    OperationData data;
    QCOMPARE(ReadInto(data, path).has_value(), false);
    QCOMPARE(data.SlotLabels[163], QStringLiteral("L163"));
    QCOMPARE(data.LineRecord[0], QStringLiteral("L163"));
    QCOMPARE(data.LineRecord[1], QStringLiteral("V163"));

    QCOMPARE(WriteOperationDataFile(data, path).has_value(), false);
    // Writing back gives exactly the first 164 lines, so the ignored lines are dropped from the
    // file.
    QCOMPARE(ReadBytes(path), Lines(164));
}

// Past its first 164 lines the file is a hole of NUL bytes: reading any of it
// would fail the file, so success shows the reader stopped in time.
void TestDataFileRead::hugeFileReadsOnlyItsStart() {
    const QString path = fileWith(Lines(164));
    // Resizing to 2 GiB fills everything after the 164 lines with zero bytes.
    QVERIFY(QFile::resize(path, qint64(2) * 1024 * 1024 * 1024));
    OperationData data;
    const std::optional<FileError> error = ReadInto(data, path);
    QVERIFY2(!error, error ? qPrintable(error->message) : "");
    QCOMPARE(data.SlotLabels[163], QStringLiteral("L163"));
    QCOMPARE(data.SlotValues[163], QStringLiteral("V163"));
}

// 164 records of long (but allowed) fields, over 4 MiB in all: refused with
// its own message instead of costing memory and time without bound.
void TestDataFileRead::readBeyondTheCapRefused() {
    QByteArray bytes;
    for (int i = 0; i < 164; ++i)
        bytes += "L" + QByteArray::number(i) + "," + QByteArray(30 * 1024, 'x') + "\r\n";
    OperationData data = EarlierRecord();
    const std::optional<FileError> error = ReadInto(data, fileWith(bytes));
    QVERIFY(error);
    // TooLarge, not NotOperationData, so this case gets its own message.
    QCOMPARE(error->kind, Kind::TooLarge);
    QCOMPARE(error->message,
             QStringLiteral(
                 "ファイル「データ."
                 "csv」は大きすぎるため読み込めません。運転データファイルは4MBより小さいファイルです。"));
    QVERIFY(SameRecord(data, EarlierRecord()));
}

void TestDataFileRead::stalledRead_data() {
    QTest::addColumn<SafeFileIo::Step>("step");
    QTest::newRow("opening") << SafeFileIo::Step::Open;
    QTest::newRow("reading") << SafeFileIo::Step::Read;
}

// A medium that stops answering: the read gives up after the (shortened)
// limit with the medium message, and the record stays as it was.
void TestDataFileRead::stalledRead() {
    QFETCH(SafeFileIo::Step, step);
    const QString path = fileWith(Lines(164));
    OperationData data = EarlierRecord();
    // The limit is shortened to 100 ms so the stall times out quickly; the stall is injected at
    // the opening or reading step chosen by the row.
    SafeFileIo::SetOperationLimit(std::chrono::milliseconds(100));
    SafeFileIo::SetStallForTest(step);
    const std::optional<FileError> error = ReadInto(data, path);
    // Both settings are restored before any check, because a failing QVERIFY returns at once and
    // would leave them for later tests.
    SafeFileIo::SetStallForTest(std::nullopt);
    SafeFileIo::SetOperationLimit(std::chrono::seconds(10));
    // The stalled work may still be running in the background, so the test waits for it before the
    // next test touches the file system.
    QVERIFY(SafeFileIo::WaitForWorkers(std::chrono::seconds(10)));
    QVERIFY(error);
    // A timeout is reported as NotReady, with a message about the medium that names the file.
    QCOMPARE(error->kind, Kind::NotReady);
    QCOMPARE(error->message,
             QStringLiteral(
                 "USBメモリまたはディスクが準備できていません。「データ.csv」を読み込めませんでした。"));
    QVERIFY(SameRecord(data, EarlierRecord()));
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestDataFileRead)

#include "tst_datafile_read.moc"
