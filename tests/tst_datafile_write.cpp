#include "data/Cp932.h"
#include "data/OperationDataFile.h"
#include "tests/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Kind = FileError::Kind;

namespace {

// A full record of writable text: Japanese labels, numbers, empty slots.
OperationData FullRecord() {
    OperationData data;
    for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
        data.SlotLabels[slot] = QStringLiteral("項目%1").arg(slot);
        data.SlotValues[slot] = slot % 7 == 0 ? QString() : QString::number(slot * 1500);
    }
    data.SlotValues[SlotMap::TitleSlot] = QStringLiteral("制御盤取付板（左）①");
    return data;
}

// What an earlier save left: longer than any record writes, so that a
// half-done save or a leftover tail would show.
QByteArray OldFile() {
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += "old label " + QByteArray::number(i) + ",old value " + QByteArray::number(i) + "\r\n";
    return bytes;
}

// Runs work in a child process and returns what it reports. prepare runs in
// the child first; it returns false when the child cannot be set up.
std::optional<QByteArray> RunInChild(const std::function<bool()> &prepare,
                                     const std::function<QByteArray()> &work) {
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(channel[0]);
        const QByteArray report = prepare() ? work() : QByteArray("<not prepared>");
        [[maybe_unused]] const auto written = ::write(channel[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[512];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, count);
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || report == "<not prepared>")
        return std::nullopt;
    return report;
}

// Permissions do not stop root: the child gives up root's rights first.
bool DropRootRights() {
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

QByteArray Report(const std::optional<FileError> &error) {
    return error ? QByteArray::number(int(error->kind)) + '\n' + error->message.toUtf8()
                 : QByteArray("saved");
}

QByteArray Report(Kind kind, const QString &message) {
    return QByteArray::number(int(kind)) + '\n' + message.toUtf8();
}

} // namespace

class TestDataFileWrite : public QObject {
    Q_OBJECT

  private slots:
    void init();

    void writesLabelCommaValueCrLf();
    void roundTrip_data();
    void roundTrip();
    void replacesLongerFile();
    void createsMissingFile();
    void unencodable_data();
    void unencodable();
    void unwritableTarget_data();
    void unwritableTarget();
    void readOnlyFile();
    void readOnlyFolder();
    void diskFull();
    void keepsPermissions_data();
    void keepsPermissions();

  private:
    // The folder holds exactly these entries: no temporary file left behind.
    bool folderHoldsOnly(const QStringList &names);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDataFileWrite::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

bool TestDataFileWrite::folderHoldsOnly(const QStringList &names) {
    QStringList entries =
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    QStringList expected = names;
    expected.sort();
    if (entries != expected)
        qWarning() << "folder holds" << entries << "expected" << expected;
    return entries == expected;
}

void TestDataFileWrite::writesLabelCommaValueCrLf() {
    OperationData data;
    data.SlotLabels[0] = QStringLiteral("データ番号");
    data.SlotValues[0] = QStringLiteral("7");
    data.SlotLabels[1] = QStringLiteral("X1");
    data.SlotValues[163] = QStringLiteral("1");
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    QCOMPARE(WriteOperationDataFile(data, path).has_value(), false);

    // Code page 932 bytes of データ番号, written out by hand.
    const QByteArray expected = QByteArray("\x83\x66\x81\x5B\x83\x5E\x94\xD4\x8D\x86,7\r\n") + "X1,\r\n" +
                                QByteArray(",\r\n").repeated(161) + ",1\r\n";
    QCOMPARE(ReadBytes(path), expected);
    QVERIFY(folderHoldsOnly({QStringLiteral("A.csv")}));
}

void TestDataFileWrite::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("number") << QStringLiteral("1234.5");
    QTest::newRow("Japanese") << QStringLiteral("長穴の角度");
    QTest::newRow("blank inside") << QStringLiteral("M3 SUS");
    QTest::newRow("quote inside") << QStringLiteral("12\"5");
    QTest::newRow("ideographic spaces at both ends") << QStringLiteral("\u3000題\u3000");
    QTest::newRow("half-width katakana") << QStringLiteral("ﾀｲﾄﾙ");
    QTest::newRow("NEC and IBM characters") << QStringLiteral("①Ⅹ㈱\u2170\u7E8A");
    QTest::newRow("backslash and tilde") << QStringLiteral("C:\\data~1");
    QTest::newRow("full-width tilde") << QStringLiteral("\uFF5E");
}

// What is written reads back the same, in every slot, as long as no field
// holds a comma, a line break, a leading quote or blanks at its ends.
void TestDataFileWrite::roundTrip() {
    QFETCH(QString, text);
    OperationData written = FullRecord();
    for (int slot = 0; slot < SlotMap::SlotCount; slot += 9) {
        written.SlotLabels[slot] = text;
        written.SlotValues[slot + 1 < SlotMap::SlotCount ? slot + 1 : slot] = text;
    }
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    QCOMPARE(WriteOperationDataFile(written, path).has_value(), false);
    OperationData read;
    QCOMPARE(ReadOperationDataFile(read, path).has_value(), false);
    QCOMPARE(read.SlotLabels, written.SlotLabels);
    QCOMPARE(read.SlotValues, written.SlotValues);
}

void TestDataFileWrite::replacesLongerFile() {
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    QVERIFY(WriteBytes(path, OldFile()));
    QCOMPARE(WriteOperationDataFile(FullRecord(), path).has_value(), false);
    const QString fresh = m_dir->filePath(QStringLiteral("fresh.csv"));
    QCOMPARE(WriteOperationDataFile(FullRecord(), fresh).has_value(), false);
    const QByteArray bytes = ReadBytes(path);
    QCOMPARE(bytes.count("\r\n"), SlotMap::SlotCount);
    QCOMPARE(bytes, ReadBytes(fresh));
    QVERIFY(folderHoldsOnly({QStringLiteral("A.csv"), QStringLiteral("fresh.csv")}));
}

void TestDataFileWrite::createsMissingFile() {
    const QString path = m_dir->filePath(QStringLiteral("新しい.csv"));
    QCOMPARE(WriteOperationDataFile(FullRecord(), path).has_value(), false);
    OperationData read;
    QCOMPARE(ReadOperationDataFile(read, path).has_value(), false);
    QCOMPARE(read.SlotValues, FullRecord().SlotValues);
}

void TestDataFileWrite::unencodable_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("inLabel");
    QTest::addColumn<QString>("text");
    QTest::newRow("emoji in the title") << 2 << false << QStringLiteral("題\U0001F600");
    QTest::newRow("wave dash U+301C in an angle") << 124 << false << QStringLiteral("45\u301C90");
    QTest::newRow("yen sign in the first label") << 0 << true << QStringLiteral("\u00A5");
    QTest::newRow("minus sign U+2212 in a length") << 30 << false << QStringLiteral("\u22125");
    QTest::newRow("Hangul in the last slot") << 163 << false << QStringLiteral("\uD55C");
    QTest::newRow("accented letter in a label") << 100 << true << QStringLiteral("caf\u00E9");
    QTest::newRow("lone surrogate") << 50 << false << QString(QChar(0xD800));
    QTest::newRow("replacement character") << 51 << false << QStringLiteral("\uFFFD");
}

// Nothing is written when a slot cannot be encoded, and the error names it.
void TestDataFileWrite::unencodable() {
    QFETCH(int, slot);
    QFETCH(bool, inLabel);
    QFETCH(QString, text);
    OperationData data = FullRecord();
    (inLabel ? data.SlotLabels : data.SlotValues)[slot] = text;
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    QVERIFY(WriteBytes(path, OldFile()));

    const std::optional<FileError> error = WriteOperationDataFile(data, path);
    QVERIFY(error);
    QCOMPARE(error->kind, Kind::Unencodable);
    QCOMPARE(error->slot, slot);
    QVERIFY(error->message.contains(QStringLiteral("「A.csv」")));
    QVERIFY(error->message.contains(QStringLiteral("%1行目").arg(slot + 1)));
    QCOMPARE(ReadBytes(path), OldFile());
    QVERIFY(folderHoldsOnly({QStringLiteral("A.csv")}));
}

void TestDataFileWrite::unwritableTarget_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing folder") << "missing/A.csv" << Kind::NotFound
                                    << "保存先のフォルダが見つからないため「A.csv」を保存できませんでした。";
    QTest::newRow("folder in place of the file")
        << "A.csv" << Kind::NotAFile << "「A.csv」はファイルではないため保存できませんでした。";
}

void TestDataFileWrite::unwritableTarget() {
    QFETCH(QString, target);
    QFETCH(Kind, kind);
    QFETCH(QString, message);
    // The folder in place of the file holds the old file, which must survive.
    const QString old = m_dir->filePath(QStringLiteral("old.csv"));
    QVERIFY(WriteBytes(old, OldFile()));
    if (kind == Kind::NotAFile) {
        QVERIFY(QDir(m_dir->path()).mkdir(target));
        QVERIFY(WriteBytes(m_dir->filePath(target + "/inside.csv"), OldFile()));
    }

    const std::optional<FileError> error = WriteOperationDataFile(FullRecord(), m_dir->filePath(target));
    QVERIFY(error);
    QCOMPARE(error->kind, kind);
    QCOMPARE(error->message, message);
    QCOMPARE(ReadBytes(old), OldFile());
    if (kind == Kind::NotAFile) {
        QVERIFY(QFileInfo(m_dir->filePath(target)).isDir());
        QCOMPARE(ReadBytes(m_dir->filePath(target + "/inside.csv")), OldFile());
        QVERIFY(folderHoldsOnly({QStringLiteral("old.csv"), target}));
    } else {
        QVERIFY(folderHoldsOnly({QStringLiteral("old.csv")}));
    }
}

void TestDataFileWrite::readOnlyFile() {
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    QVERIFY(WriteBytes(path, OldFile()));
    QVERIFY(QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The folder itself is writable, so only the check of the file stops the save.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
    const OperationData data = FullRecord();

    const std::optional<QByteArray> report =
        RunInChild(DropRootRights, [&] { return Report(WriteOperationDataFile(data, path)); });
    if (!report)
        QSKIP("Cannot give up root's rights in a child process, and root may write a read-only file");
    QCOMPARE(*report, Report(Kind::NoPermission,
                             "「A.csv」に書き込めません。書き込み禁止になっていないか確認して下さい。"));
    QCOMPARE(ReadBytes(path), OldFile());
    QVERIFY(folderHoldsOnly({QStringLiteral("A.csv")}));
}

void TestDataFileWrite::readOnlyFolder() {
    const QString folder = m_dir->filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/A.csv");
    QVERIFY(WriteBytes(path, OldFile()));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    const OperationData data = FullRecord();

    const std::optional<QByteArray> report =
        RunInChild(DropRootRights, [&] { return Report(WriteOperationDataFile(data, path)); });
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    if (!report)
        QSKIP("Cannot give up root's rights in a child process, and root may write into a read-only folder");
    // The file itself may be written: the message names the folder, the real cause.
    QCOMPARE(*report, Report(Kind::FolderReadOnly,
                             "保存先のフォルダが書き込み禁止のため「A.csv」を保存できませんでした。"));
    QCOMPARE(ReadBytes(path), OldFile());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("A.csv")});
}

// A full disk, simulated by a file size limit in a child process: the write
// runs out of room part way, and the old file must stay as it was.
void TestDataFileWrite::diskFull() {
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    QVERIFY(WriteBytes(path, OldFile()));
    OperationData data = FullRecord();
    for (QString &value : data.SlotValues)
        value = QString(40, u'長'); // about 13 KiB in all, well beyond the limit

    const auto limitFileSize = [] {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        const rlimit limit{4096, 4096};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    const std::optional<QByteArray> report =
        RunInChild(limitFileSize, [&] { return Report(WriteOperationDataFile(data, path)); });
    QVERIFY(report);
    QCOMPARE(*report,
             Report(Kind::DiskFull, "ディスクの空きが足りないため「A.csv」を保存できませんでした。"));
    QCOMPARE(ReadBytes(path), OldFile());
    QVERIFY(folderHoldsOnly({QStringLiteral("A.csv")}));
}

void TestDataFileWrite::keepsPermissions_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("owner only") << 0600;
    QTest::newRow("group may write") << 0664;
    QTest::newRow("read for all") << 0644;
}

// The replacement keeps the permissions that the existing file had.
void TestDataFileWrite::keepsPermissions() {
    QFETCH(int, mode);
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    QVERIFY(WriteBytes(path, OldFile()));
    const QByteArray nativePath = QFile::encodeName(path);
    QCOMPARE(::chmod(nativePath.constData(), mode_t(mode)), 0);
    QCOMPARE(WriteOperationDataFile(FullRecord(), path).has_value(), false);
    struct stat info {};
    QCOMPARE(::stat(nativePath.constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), mode);
    QVERIFY(ReadBytes(path) != OldFile());
}

// ctest passes "-platform offscreen" to every test; a test without a GUI has
// no platform plugin to give it to, and QTest would refuse the option.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("-platform")); at > 0)
        arguments.remove(at, std::min<qsizetype>(2, arguments.size() - at));
    TestDataFileWrite test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, arguments);
}

#include "tst_datafile_write.moc"
