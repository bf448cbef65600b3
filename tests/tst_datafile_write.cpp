/*
 * Checks that saving an operation data file writes code page 932 text as label,value CRLF lines
 * and leaves the old file intact on every failure. The failures covered are unencodable text,
 * missing or odd targets, read-only files and folders, full disks, files changed since opening,
 * media that stall or answer late, overlay mounts and long names. Each test gets a fresh temporary
 * folder from init() and ends by checking that no temporary or backup file was left in it. Cases
 * that need other rights or limits save in a child process through RunInChild, which returns a
 * byte report built by Report or ReportSave. The stall cases switch SafeFileIo's test hooks on and
 * off around one save and wait for its workers before checking the file.
 */
#include "base/OffThread.h"
#include "data/Cp932.h"
#include "data/OperationDataFile.h"
#include "data/RecordText.h"
#include "data/SafeFileIo.h"
#include "tests/ChildProcess.h"
#include "tests/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using Kind = FileError::Kind;
using SafeFileIo::SaveWay;

namespace {

// A full record of writable text: Japanese labels, numbers, empty slots.
OperationData FullRecord() {
    OperationData data;
    for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
        data.SlotLabels[slot] = QStringLiteral("項目%1").arg(slot);
        // Every seventh slot is left empty, counting from slot 0, so empty fields are always
        // present: slot 0 and slot 7 are empty, and slot 3 holds "4500".
        data.SlotValues[slot] = slot % 7 == 0 ? QString() : QString::number(slot * 1500);
    }
    // The title slot overrides what the loop gave it, so one field holds full-width brackets and a
    // circled digit.
    data.SlotValues[SlotMap::TitleSlot] = QStringLiteral("制御盤取付板（左）①");
    return data;
}

// What an earlier save left: longer than any record writes, so that a
// half-done save or a leftover tail would show.
QByteArray OldFile() {
    // Line i reads "old label i,old value i" plus CRLF, for 300 lines. A record writes SlotCount
    // lines, so any tail of this file left after a save would show up in a byte comparison.
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += "old label " + QByteArray::number(i) + ",old value " + QByteArray::number(i) + "\r\n";
    return bytes;
}

// Children can only hand back bytes, so an error is flattened to its kind as a number, a newline
// and the UTF-8 message. Success becomes "saved".
QByteArray Report(const std::optional<FileError> &error) {
    return error ? QByteArray::number(int(error->kind)) + '\n' + error->message.toUtf8()
                 : QByteArray("saved");
}

// Builds the expected report in the same form as the overload above, so the two can be compared
// byte for byte.
QByteArray Report(Kind kind, const QString &message) {
    return QByteArray::number(int(kind)) + '\n' + message.toUtf8();
}

// On success the report also carries the SaveWay as a number, such as "saved 1", which lets a case
// check which way the save took.
QByteArray ReportSave(const std::optional<FileError> &error, SaveWay way) {
    return error ? Report(error) : "saved " + QByteArray::number(int(way));
}

// Converts to the local 8-bit file name bytes that the POSIX calls below take.
QByteArray Native(const QString &path) {
    return QFile::encodeName(path);
}

// An access ACL giving user 1000 read and write: version 2, then entries of
// tag, permissions and id, as the kernel stores them.
QByteArray AccessAcl() {
    QByteArray acl;
    // Appends the raw bytes of v in host byte order. The entry lambda writes tag and permissions
    // as two bytes each, then the id through this helper.
    const auto put32 = [&acl](quint32 v) { acl.append(reinterpret_cast<const char *>(&v), 4); };
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        acl.append(reinterpret_cast<const char *>(&tag), 2);
        acl.append(reinterpret_cast<const char *>(&perm), 2);
        put32(id);
    };
    put32(2);
    entry(0x01, 6, 0xFFFFFFFF); // owner
    entry(0x02, 6, 1000);       // user 1000
    entry(0x04, 4, 0xFFFFFFFF); // group
    entry(0x10, 6, 0xFFFFFFFF); // mask
    entry(0x20, 4, 0xFFFFFFFF); // others
    return acl;
}

// Every extended attribute of a file (the ACL among them), name and value.
QMap<QByteArray, QByteArray> Attributes(const QString &path) {
    QMap<QByteArray, QByteArray> attributes;
    char names[4096];
    // listxattr fills the buffer with names that each end in a NUL. On failure it returns -1, and
    // the size > 0 test then leaves the map empty.
    const ssize_t size = ::listxattr(Native(path).constData(), names, sizeof names);
    // Each step jumps past the current name and its NUL to the next name.
    for (const char *name = names; size > 0 && name < names + size; name += std::strlen(name) + 1) {
        char value[4096];
        // A value longer than the 4096-byte buffer makes getxattr fail. It is then stored as
        // "<unreadable>", so before and after maps still compare equal.
        const ssize_t length = ::getxattr(Native(path).constData(), name, value, sizeof value);
        attributes.insert(name, length >= 0 ? QByteArray(value, length) : QByteArray("<unreadable>"));
    }
    return attributes;
}

} // namespace

// Qt Test fixture. Every private slot is a test, and a slot ending in _data supplies rows to the
// slot of the same name.
class TestDataFileWrite : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls init before each test function. Replacing m_dir removes the previous test's
    // folder and gives this test an empty one.
    void init();

    void writesLabelCommaValueCrLf();
    // Qt Test runs this first and then runs roundTrip once per row, with QFETCH reading that row's
    // columns.
    void roundTrip_data();
    void roundTrip();
    void replacesLongerFile();
    void createsMissingFile();
    void unencodable_data();
    void unencodable();
    void unwritableTarget_data();
    void unwritableTarget();
    void readOnlyFile();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void diskFull();
    void keepsPermissions_data();
    void keepsPermissions();
    void saveFaults_data();
    void saveFaults();
    void stalledStep_data();
    void stalledStep();
    void lateAnswer_data();
    void lateAnswer();
    void overlayMount();
    void nameLengthsUpToTheLimit();

  private:
    // The folder holds exactly these entries: no temporary file left behind.
    bool folderHoldsOnly(const QStringList &names);

    // Owned here so that the folder lives until the next init replaces it or the fixture is
    // destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDataFileWrite::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

bool TestDataFileWrite::folderHoldsOnly(const QStringList &names) {
    // Hidden and System are included so that dot-named temporaries or backups left by a save are
    // counted too.
    QStringList entries =
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    QStringList expected = names;
    expected.sort();
    // Logs both lists so a failing case shows which leftover entry broke it.
    if (entries != expected)
        qWarning() << "folder holds" << entries << "expected" << expected;
    return entries == expected;
}

void TestDataFileWrite::writesLabelCommaValueCrLf() {
    OperationData data;
    data.SlotLabels[0] = QStringLiteral("データ番号");
    data.SlotValues[0] = QStringLiteral("7");
    data.SlotLabels[1] = QStringLiteral("X1");
    // Only the value of the last slot is set, leaving 161 slots between slot 1 and slot 163 with
    // neither label nor value.
    data.SlotValues[163] = QStringLiteral("1");
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    // No error means has_value() is false.
    QCOMPARE(WriteOperationDataFile(data, path).has_value(), false);

    // Code page 932 bytes of データ番号, written out by hand.
    const QByteArray expected = QByteArray("\x83\x66\x81\x5B\x83\x5E\x94\xD4\x8D\x86,7\r\n") + "X1,\r\n" +
                                QByteArray(",\r\n").repeated(161) + ",1\r\n";
    // Each slot gives one line, even an empty one: slot 0 is label,7; slot 1 is "X1,"; slots 2 to
    // 162 give 161 bare commas; slot 163 is ",1". That makes 164 lines, each ending in CRLF.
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
    // The rows include empty text, quotes, blanks inside, ideographic spaces at the ends and
    // characters of the code page 932 extensions. All are expected to come back unchanged.
    QFETCH(QString, text);
    OperationData written = FullRecord();
    // Puts the text into the label of slots 0, 9, 18 and so on, and into the value of the next
    // slot. For example, slot 9 gets the label and slot 10 the value.
    for (int slot = 0; slot < SlotMap::SlotCount; slot += 9) {
        written.SlotLabels[slot] = text;
        // For the last slot that the loop reaches, slot + 1 would pass SlotCount, so the value
        // goes to the same slot instead.
        written.SlotValues[slot + 1 < SlotMap::SlotCount ? slot + 1 : slot] = text;
    }
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    QCOMPARE(WriteOperationDataFile(written, path).has_value(), false);
    OperationData read;
    QCOMPARE(ReadInto(read, path).has_value(), false);
    // Whole arrays are compared, so the fields that FullRecord filled must survive next to the
    // test text.
    QCOMPARE(read.SlotLabels, written.SlotLabels);
    QCOMPARE(read.SlotValues, written.SlotValues);
}

void TestDataFileWrite::replacesLongerFile() {
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    // The old file is longer than the record, so a save that only overwrote the start would leave
    // old lines behind.
    QVERIFY(WriteBytes(path, OldFile()));
    QCOMPARE(WriteOperationDataFile(FullRecord(), path).has_value(), false);
    // A second save into a path that never existed gives the reference bytes that the replaced
    // file must match exactly.
    const QString fresh = m_dir->filePath(QStringLiteral("fresh.csv"));
    QCOMPARE(WriteOperationDataFile(FullRecord(), fresh).has_value(), false);
    const QByteArray bytes = ReadBytes(path);
    // One CRLF per slot shows that nothing of the 300 old lines remains.
    QCOMPARE(bytes.count("\r\n"), SlotMap::SlotCount);
    QCOMPARE(bytes, ReadBytes(fresh));
    QVERIFY(folderHoldsOnly({QStringLiteral("A.csv"), QStringLiteral("fresh.csv")}));
}

void TestDataFileWrite::createsMissingFile() {
    // A non-ASCII name checks that the path goes through to the file system encoded correctly when
    // the file does not exist yet.
    const QString path = m_dir->filePath(QStringLiteral("新しい.csv"));
    QCOMPARE(WriteOperationDataFile(FullRecord(), path).has_value(), false);
    OperationData read;
    QCOMPARE(ReadInto(read, path).has_value(), false);
    QCOMPARE(read.SlotValues, FullRecord().SlotValues);
}

void TestDataFileWrite::unencodable_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("inLabel");
    QTest::addColumn<QString>("text");
    // Each row names the slot, whether the text goes into the label or the value, and text that
    // code page 932 cannot hold.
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
    // An existing old file lets the test show that a refused save leaves it byte for byte
    // unchanged.
    QVERIFY(WriteBytes(path, OldFile()));

    const std::optional<FileError> error = WriteOperationDataFile(data, path);
    QVERIFY(error);
    QCOMPARE(error->kind, Kind::Unencodable);
    // The error carries the index of the slot, counted from 0.
    QCOMPARE(error->slot, slot);
    QVERIFY(error->message.contains(QStringLiteral("「A.csv」")));
    // The message counts lines from 1, so slot 0 appears as 1行目 and slot 163 as 164行目.
    QVERIFY(error->message.contains(QStringLiteral("%1行目").arg(slot + 1)));
    QCOMPARE(ReadBytes(path), OldFile());
    // No temporary is left, which shows that encoding is refused before anything is created.
    QVERIFY(folderHoldsOnly({QStringLiteral("A.csv")}));
}

void TestDataFileWrite::unwritableTarget_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");
    // Three targets that cannot be written: a path in a missing folder, a directory in place of
    // the file, and a symlink whose target does not exist. Each has its own kind and its exact
    // message.
    QTest::newRow("missing folder") << "missing/A.csv" << Kind::NotFound
                                    << "保存先のフォルダが見つからないため「A.csv」を保存できませんでした。";
    QTest::newRow("folder in place of the file")
        << "A.csv" << Kind::NotAFile << "「A.csv」はファイルではないため保存できませんでした。";
    QTest::newRow("link whose file was deleted")
        << "link.csv" << Kind::NotFound
        << "「link.csv」のリンク先のファイルが見つからないため保存できませんでした。";
}

void TestDataFileWrite::unwritableTarget() {
    QFETCH(QString, target);
    QFETCH(Kind, kind);
    QFETCH(QString, message);
    // The folder in place of the file holds the old file, which must survive.
    const QString old = m_dir->filePath(QStringLiteral("old.csv"));
    // A neighbour file that must survive each failed save untouched.
    QVERIFY(WriteBytes(old, OldFile()));
    if (kind == Kind::NotAFile) {
        // The directory also holds a file, so a save that removed or replaced the directory would
        // lose it.
        QVERIFY(QDir(m_dir->path()).mkdir(target));
        QVERIFY(WriteBytes(m_dir->filePath(target + "/inside.csv"), OldFile()));
    }
    // The link points at deleted.csv, which is never created, so it dangles from the start.
    const bool link = target == QStringLiteral("link.csv");
    if (link)
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("deleted.csv")), m_dir->filePath(target)));

    const std::optional<FileError> error = WriteOperationDataFile(FullRecord(), m_dir->filePath(target));
    QVERIFY(error);
    QCOMPARE(error->kind, kind);
    QCOMPARE(error->message, message);
    // The neighbour keeps its bytes in every row.
    QCOMPARE(ReadBytes(old), OldFile());
    if (kind == Kind::NotAFile) {
        QVERIFY(QFileInfo(m_dir->filePath(target)).isDir());
        QCOMPARE(ReadBytes(m_dir->filePath(target + "/inside.csv")), OldFile());
        // The directory stays in place beside old.csv, and no temporary is left.
        QVERIFY(folderHoldsOnly({QStringLiteral("old.csv"), target}));
    } else if (link) {
        // The save must not replace the dangling link with a regular file.
        QVERIFY(QFileInfo(m_dir->filePath(target)).isSymLink());
        QVERIFY(folderHoldsOnly({QStringLiteral("old.csv"), target}));
    } else {
        // For the missing folder, the save must not create the folder or anything else.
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
    // Built before the child starts, so that the child only saves.
    const OperationData data = FullRecord();

    // DropRootRights runs first in the child. When it fails, no report comes back and the case is
    // skipped, because root could write the file anyway.
    const std::optional<QByteArray> report =
        RunInChild(DropRootRights, [&] { return Report(WriteOperationDataFile(data, path)); });
    if (!report)
        QSKIP("Cannot give up root's rights in a child process, and root may write a read-only file");
    QCOMPARE(*report, Report(Kind::NoPermission,
                             "「A.csv」に書き込めません。書き込み禁止になっていないか確認して下さい。"));
    // The read-only file keeps its old bytes, and no temporary sits beside it.
    QCOMPARE(ReadBytes(path), OldFile());
    QVERIFY(folderHoldsOnly({QStringLiteral("A.csv")}));
}

void TestDataFileWrite::readOnlyFolder_data() {
    QTest::addColumn<bool>("exists");
    // Either "saved" or the flattened FolderReadOnly error.
    QTest::addColumn<QByteArray>("expected");
    // A shared folder of data files: no new file may be made there, but the
    // file itself may be rewritten, its old bytes kept in memory meanwhile.
    QTest::newRow("writable file rewritten in place") << true << QByteArray("saved");
    QTest::newRow("new file refused, naming the folder")
        << false
        << Report(Kind::FolderReadOnly,
                  "保存先のフォルダが書き込み禁止のため「A.csv」を保存できませんでした。");
}

void TestDataFileWrite::readOnlyFolder() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, expected);
    const QString folder = m_dir->filePath(QStringLiteral("ro"));
    // A subfolder whose rights can be taken away without touching m_dir itself.
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/A.csv");
    if (exists) {
        QVERIFY(WriteBytes(path, OldFile()));
        // The file itself is writable by everyone, so that only the folder is read-only.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    }
    // The folder refuses new entries, while 0755 on its parent lets the child without root reach
    // it.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    const OperationData data = FullRecord();

    // The save runs without root rights, since root would ignore the folder's mode.
    const std::optional<QByteArray> report =
        RunInChild(DropRootRights, [&] { return Report(WriteOperationDataFile(data, path)); });
    // Write rights are given back before any check or skip, so the checks below and the folder's
    // removal can still work.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    if (!report)
        QSKIP("Cannot give up root's rights in a child process, and root may write into a read-only folder");
    QCOMPARE(*report, expected);
    // In place, the file must hold exactly the encoded record.
    if (exists)
        QCOMPARE(ReadBytes(path), std::get<QByteArray>(RecordText::Encode(data.SlotLabels, data.SlotValues)));
    else
        QVERIFY(!QFile::exists(path));
    // An in-place rewrite leaves no temporary or backup in the read-only folder, and a refused
    // save creates nothing.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             exists ? QStringList{QStringLiteral("A.csv")} : QStringList{});
}

// A full disk, simulated by a file size limit in a child process: the write
// runs out of room part way, and the old file must stay as it was.
void TestDataFileWrite::diskFull() {
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    QVERIFY(WriteBytes(path, OldFile()));
    OperationData data = FullRecord();
    // 164 slots times 40 characters, at two bytes each in code page 932, is about 13 KiB, against
    // the 4096-byte limit below.
    for (QString &value : data.SlotValues)
        value = QString(40, u'長'); // about 13 KiB in all, well beyond the limit

    // Runs in the child before the save. It returns false if the limit cannot be set.
    const auto limitFileSize = [] {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        // Soft and hard limits of 4096 bytes on any file the child writes.
        const rlimit limit{4096, 4096};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    const std::optional<QByteArray> report =
        RunInChild(limitFileSize, [&] { return Report(WriteOperationDataFile(data, path)); });
    // Unlike the rights cases, this case is not skipped: setting the limit needs no root.
    QVERIFY(report);
    QCOMPARE(*report,
             Report(Kind::DiskFull, "ディスクの空きが足りないため「A.csv」を保存できませんでした。"));
    // The old file is unchanged, and the partly written temporary is gone.
    QCOMPARE(ReadBytes(path), OldFile());
    QVERIFY(folderHoldsOnly({QStringLiteral("A.csv")}));
}

void TestDataFileWrite::keepsPermissions_data() {
    QTest::addColumn<int>("mode");
    // Modes in octal. They cover owner-only, group-writable and world-readable files.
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
    // Sets the mode after creation, so the umask does not interfere.
    QCOMPARE(::chmod(nativePath.constData(), mode_t(mode)), 0);
    QCOMPARE(WriteOperationDataFile(FullRecord(), path).has_value(), false);
    struct stat info {};
    QCOMPARE(::stat(nativePath.constData(), &info), 0);
    // The mask 07777 keeps the permission bits plus the setuid, setgid and sticky bits, and drops
    // the file type.
    QCOMPARE(int(info.st_mode & 07777), mode);
    // Shows that the save happened, so the same mode is not simply the old file left alone.
    QVERIFY(ReadBytes(path) != OldFile());
}

void TestDataFileWrite::saveFaults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<QByteArray>("expected"); // "saved <way>" or "<kind>\n<message>"
    // Builds the success report in the form that ReportSave gives.
    const auto saved = [](SaveWay way) { return "saved " + QByteArray::number(int(way)); };
    // Each row gives the fault, whether the child keeps root, and the expected report. Faults made
    // after the file was opened must lead to the ChangedOnDisk question rather than a silent
    // overwrite.
    QTest::newRow("medium unmounted: nothing written into the bare mount point")
        << "unmounted" << true
        << Report(Kind::NotReady,
                  "USBメモリまたはディスクが準備できていません。「A.csv」を保存できませんでした。");
    QTest::newRow("file replaced by another program: asked first")
        << "replaced" << true
        << Report(
               Kind::ChangedOnDisk,
               "「A.csv」は開いた後に他のプログラムで変更または削除されています。\n上書きして保存しますか？");
    QTest::newRow("file grown in place by another program: asked first")
        << "grown" << true
        << Report(
               Kind::ChangedOnDisk,
               "「A.csv」は開いた後に他のプログラムで変更または削除されています。\n上書きして保存しますか？");
    QTest::newRow("rewritten in place with size and time restored: asked first")
        << "samesize" << true
        << Report(
               Kind::ChangedOnDisk,
               "「A.csv」は開いた後に他のプログラムで変更または削除されています。\n上書きして保存しますか？");
    QTest::newRow("unchanged file: saved without a question")
        << "unchanged" << true << saved(SaveWay::Replaced);
    QTest::newRow("read-only file refused even for root")
        << "readonly" << true
        << Report(Kind::NoPermission,
                  "「A.csv」に書き込めません。書き込み禁止になっていないか確認して下さい。");
    QTest::newRow("another owner's file saved by root keeps its owner")
        << "otherowner" << true << saved(SaveWay::Replaced);
    // A child without root, writing another owner's group-writable file, saves in place.
    QTest::newRow("another owner's group-writable file saved by a user: in place")
        << "othergroup" << false << saved(SaveWay::InPlace);
    // The second name must keep sharing the file, so the inode has to be rewritten in place.
    QTest::newRow("hard link: in place, both names see the new bytes")
        << "hardlink" << true << saved(SaveWay::InPlace);
    QTest::newRow("ACL and extended attribute kept") << "attributes" << true << saved(SaveWay::Replaced);
    QTest::newRow("ACL and attribute the user may set kept")
        << "attributes" << false << saved(SaveWay::Replaced);
}

// Each case sets up the file, opens it into the record, makes the fault and
// saves in a child process with or without root's rights.
void TestDataFileWrite::saveFaults() {
    QFETCH(QString, fault);
    QFETCH(bool, asRoot);
    QFETCH(QByteArray, expected);
    // All rows need root: mounting, chown and dropping rights in the child.
    if (::geteuid() != 0)
        QSKIP("Needs root to mount, change owners and give up rights");
    // The reference file is written in a separate folder, so it is not counted by folderHoldsOnly.
    QTemporaryDir refDir;
    const QString ref = refDir.filePath(QStringLiteral("A.csv"));
    QVERIFY(!WriteOperationDataFile(FullRecord(), ref));
    const QByteArray fresh = ReadBytes(ref);

    QString folder = m_dir->path();
    // A child without root must still be able to create its temporary here.
    QCOMPARE(::chmod(Native(folder).constData(), 0777), 0);
    bool mounted = false;
    // The file goes on a small tmpfs that is detached after opening, so the save sees a bare
    // directory on the disk underneath.
    if (fault == "unmounted") {
        folder = m_dir->filePath(QStringLiteral("usb"));
        QVERIFY(QDir().mkdir(folder));
        if (::mount("tmpfs", Native(folder).constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("Cannot mount a tmpfs here");
        mounted = true;
    }
    const QString path = folder + QStringLiteral("/A.csv");
    // The file is created by root before any owner, mode or link change that the row asks for.
    QVERIFY(WriteBytes(path, OldFile()));
    if (fault == "otherowner") {
        // Owner and group 1000, readable by the group only, so only rights beyond the mode can
        // replace it.
        QCOMPARE(::chown(Native(path).constData(), 1000, 1000), 0);
        QCOMPARE(::chmod(Native(path).constData(), 0640), 0);
    } else if (fault == "othergroup") {
        // Owner 1000 and group 65534, writable by the group.
        QCOMPARE(::chown(Native(path).constData(), 1000, 65534), 0);
        QCOMPARE(::chmod(Native(path).constData(), 0664), 0);
    } else if (fault == "readonly") {
        QCOMPARE(::chmod(Native(path).constData(), 0444), 0);
    } else if (fault == "hardlink") {
        QCOMPARE(
            ::link(Native(path).constData(), Native(m_dir->filePath(QStringLiteral("link.csv"))).constData()),
            0);
    } else if (fault == "attributes") {
        // In the case without root, the file is given to uid 65534 so that the child may set or
        // keep the attributes on it.
        if (!asRoot)
            QCOMPARE(::chown(Native(path).constData(), 65534, 65534), 0);
        const QByteArray acl = AccessAcl();
        // user.origin is set first. ENOTSUP or EOPNOTSUPP means the file system has no extended
        // attributes, and the case is skipped rather than failed.
        const int set = ::setxattr(Native(path).constData(), "user.origin", "stick", 5, 0);
        if (set != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
            QSKIP("The file system of the temporary folder holds no extended attributes");
        QCOMPARE(set, 0);
        // Stores the ACL from AccessAcl directly as the access ACL attribute.
        QCOMPARE(::setxattr(Native(path).constData(), "system.posix_acl_access", acl.constData(),
                            size_t(acl.size()), 0),
                 0);
    }
    // Attributes, owner, group and mode are recorded after the setup but before any fault, as the
    // save is expected to keep them.
    const QMap<QByteArray, QByteArray> attributesBefore = Attributes(path);
    struct stat before {};
    QCOMPARE(::stat(Native(path).constData(), &before), 0);

    OperationData data = FullRecord();
    const std::variant<ReadDataFile, FileError> opened = ReadOperationDataFile(path);
    QVERIFY(std::holds_alternative<ReadDataFile>(opened));
    // The identity taken at opening is what the save later compares against to spot changes made
    // by others.
    const FileIdentity identity = std::get<ReadDataFile>(opened).Identity;

    QByteArray other;
    if (fault == "unmounted") {
        // A lazy detach removes the mount even while it is in use, and clearing mounted stops a
        // second unmount.
        QCOMPARE(::umount2(Native(folder).constData(), MNT_DETACH), 0);
        mounted = false;
    } else if (fault == "replaced") {
        // The rename swaps a new inode in under the same name, so it looks like another program's
        // save.
        other = "other,1\r\n";
        QVERIFY(WriteBytes(m_dir->filePath(QStringLiteral("new.tmp")), other));
        QCOMPARE(::rename(Native(m_dir->filePath(QStringLiteral("new.tmp"))).constData(),
                          Native(path).constData()),
                 0);
    } else if (fault == "samesize") {
        // As rsync --inplace -t or touch -r leave it: other bytes, same size and time.
        struct stat st {};
        QCOMPARE(::stat(Native(path).constData(), &st), 0);
        // Same length as the old file, with only the first byte changed.
        other = OldFile();
        other[0] = 'O';
        QVERIFY(WriteBytes(path, other));
        // The atime and mtime recorded before are put back, so size and time both match what was
        // opened.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, Native(path).constData(), times, 0), 0);
    } else if (fault == "grown") {
        // Appending leaves the inode the same but grows the file by 8 bytes.
        other = OldFile() + "more,1\r\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write("more,1\r\n"), 8);
    }

    // expected points at the opened identity. way is filled by the save with the way it took, and
    // starts as Created so a save that never sets it would show.
    WriteOptions options;
    options.expected = &identity;
    SaveWay way = SaveWay::Created;
    options.way = &way;
    // Root rows pass a setup that does nothing and succeeds. The others drop root rights first.
    const std::optional<QByteArray> report =
        RunInChild(asRoot ? std::function<bool()>([] { return true; }) : DropRootRights, [&] {
            const std::optional<FileError> error = WriteOperationDataFile(data, path, options);
            return ReportSave(error, way);
        });
    // The tmpfs is removed before any check can fail and end the test.
    if (mounted)
        ::umount2(Native(folder).constData(), MNT_DETACH);
    QVERIFY(report);
    QCOMPARE(*report, expected);

    // For the unmounted row, only the bare mount point is checked.
    const bool wasSaved = expected.startsWith("saved");
    if (fault == "unmounted") {
        // The bare mount point on the internal disk stays empty.
        QCOMPARE(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());
        return;
    }
    // A successful save leaves the fresh bytes. A refused one leaves what the fault wrote, or the
    // old file if the fault wrote nothing. For example, readonly ends with OldFile and replaced
    // with "other,1".
    QCOMPARE(ReadBytes(path), wasSaved ? fresh : other.isEmpty() ? OldFile() : other);
    struct stat after {};
    QCOMPARE(::stat(Native(path).constData(), &after), 0);
    // Owner and group stay the same, even when root replaced another owner's file.
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // The renamed-in file got its own mode from WriteBytes, so its mode is not compared with the
    // one recorded before.
    if (fault != "replaced")
        QCOMPARE(after.st_mode, before.st_mode);
    if (fault == "hardlink") {
        // In place, both names show the fresh bytes, and no backup is left in the folder.
        QCOMPARE(ReadBytes(m_dir->filePath(QStringLiteral("link.csv"))), fresh);
        QVERIFY(folderHoldsOnly({QStringLiteral("A.csv"), QStringLiteral("link.csv")}));
    } else {
        QVERIFY(folderHoldsOnly({QStringLiteral("A.csv")}));
    }
    if (fault == "attributes") {
        // Every attribute, including the ACL, is carried over to the saved file.
        QCOMPARE(Attributes(path), attributesBefore);
        QVERIFY(attributesBefore.contains("system.posix_acl_access"));
    }
}

void TestDataFileWrite::stalledStep_data() {
    // Each row names the step at which the medium stops answering. The inPlace rows add a hard
    // link so the save writes in place.
    QTest::addColumn<SafeFileIo::Step>("step");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("folder check") << SafeFileIo::Step::Check << false;
    QTest::newRow("creating the new file") << SafeFileIo::Step::Open << false;
    QTest::newRow("writing") << SafeFileIo::Step::Write << false;
    QTest::newRow("syncing") << SafeFileIo::Step::Sync << false;
    QTest::newRow("renaming") << SafeFileIo::Step::Rename << false;
    // A backup is only made for an in-place save, so this step only appears with the link.
    QTest::newRow("backup before writing in place") << SafeFileIo::Step::Backup << true;
    QTest::newRow("writing in place") << SafeFileIo::Step::Write << true;
    QTest::newRow("checking what was written in place") << SafeFileIo::Step::Verify << true;
}

// A medium that stops answering at any step: the save gives up after the
// limit with the medium message, and the old file stays (once the given-up
// worker has put back what it had begun).
void TestDataFileWrite::stalledStep() {
    QFETCH(SafeFileIo::Step, step);
    QFETCH(bool, inPlace);
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    QVERIFY(WriteBytes(path, OldFile()));
    // The second name forces an in-place save, as in the hardlink case of saveFaults.
    if (inPlace)
        QCOMPARE(
            ::link(Native(path).constData(), Native(m_dir->filePath(QStringLiteral("link.csv"))).constData()),
            0);
    // A 100 ms limit lets the stall be noticed quickly. Both the limit and the stall are reset
    // right after the save.
    SafeFileIo::SetOperationLimit(std::chrono::milliseconds(100));
    SafeFileIo::SetStallForTest(step);
    // Returns once the limit is passed, while the stalled worker is still running.
    const std::optional<FileError> error = WriteOperationDataFile(FullRecord(), path);
    SafeFileIo::SetStallForTest(std::nullopt);
    SafeFileIo::SetOperationLimit(std::chrono::seconds(10));
    // The given-up worker must finish putting things back before the file and the folder are
    // checked.
    QVERIFY(SafeFileIo::WaitForWorkers(std::chrono::seconds(10)));
    QVERIFY(error);
    QCOMPARE(error->kind, Kind::NotReady);
    QVERIFY2(error->message.startsWith(QStringLiteral(
                 "USBメモリまたはディスクが準備できていません。「A.csv」を保存できませんでした。")),
             qPrintable(error->message));
    // Whichever step stalled, the old bytes are back and no temporary or backup remains.
    QCOMPARE(ReadBytes(path), OldFile());
    QVERIFY(folderHoldsOnly(inPlace ? QStringList{QStringLiteral("A.csv"), QStringLiteral("link.csv")}
                                    : QStringList{QStringLiteral("A.csv")}));
}

void TestDataFileWrite::lateAnswer_data() {
    QTest::addColumn<SafeFileIo::Step>("step");
    QTest::addColumn<bool>("inPlace");
    // "old" or "first": which bytes the file holds once the late worker has finished.
    QTest::addColumn<QString>("afterAnswer"); // what the file holds once the medium answered
    QTest::newRow("write in place answered late: old bytes put back")
        << SafeFileIo::Step::Write << true << "old";
    QTest::newRow("sync answered late: the temporary goes, old file stays")
        << SafeFileIo::Step::Sync << false << "old";
    // Once the rename has finished late, the file holds the first record but no longer matches the
    // identity taken at opening.
    QTest::newRow("rename answered late: done, and reported at the next save")
        << SafeFileIo::Step::Rename << false << "first";
}

// A medium that answers a step only after the save was given up: a second
// save meanwhile is refused (it would be undone), the late answer never
// leaves a half-written file, and a rename completed late is noticed by the
// next save as a changed file.
void TestDataFileWrite::lateAnswer() {
    QFETCH(SafeFileIo::Step, step);
    QFETCH(bool, inPlace);
    QFETCH(QString, afterAnswer);
    const QString path = m_dir->filePath(QStringLiteral("A.csv"));
    QVERIFY(WriteBytes(path, OldFile()));
    if (inPlace)
        QCOMPARE(
            ::link(Native(path).constData(), Native(m_dir->filePath(QStringLiteral("link.csv"))).constData()),
            0);
    // The identity is taken before any save. The late rename then makes it out of date.
    const std::variant<ReadDataFile, FileError> opened = ReadOperationDataFile(path);
    QVERIFY(std::holds_alternative<ReadDataFile>(opened));
    const FileIdentity identity = std::get<ReadDataFile>(opened).Identity;
    WriteOptions options;
    options.expected = &identity;

    const OperationData first = FullRecord();
    OperationData second = FullRecord();
    second.SlotValues[SlotMap::TitleSlot] = QStringLiteral("二回目");
    // The encoded bytes let the test compare the file exactly with either save.
    const QByteArray firstBytes =
        std::get<QByteArray>(RecordText::Encode(first.SlotLabels, first.SlotValues));
    const QByteArray secondBytes =
        std::get<QByteArray>(RecordText::Encode(second.SlotLabels, second.SlotValues));

    // With LateAnswer, the worker waits in the step until ReleaseStallForTest and then goes on.
    SafeFileIo::SetStallForTest(step, SafeFileIo::Stall::LateAnswer);
    // The caller gives up once the worker is held in the step, however long
    // the steps before it take on a loaded machine.
    OffThread::SetWaiter([](OffThread::Job &, std::chrono::steady_clock::time_point, const QString &) {
        // If the worker never stalls within 60 seconds, the waiter reports Finished, so the save
        // is not given up at a wrong step.
        return SafeFileIo::WaitUntilStalledForTest(std::chrono::seconds(60)) ? OffThread::Outcome::TimedOut
                                                                             : OffThread::Outcome::Finished;
    });
    const std::optional<FileError> given = WriteOperationDataFile(first, path, options);
    // Restores the normal waiter, so the later saves are not cut short.
    OffThread::SetWaiter({});
    QVERIFY(given);
    QCOMPARE(given->kind, Kind::NotReady);
    // With the first worker still held, a new save on the same file is refused as Busy.
    const std::optional<FileError> meanwhile = WriteOperationDataFile(second, path, options);
    QVERIFY(meanwhile);
    QCOMPARE(meanwhile->kind, Kind::Busy);
    QVERIFY(meanwhile->message.startsWith(QStringLiteral("前回の保存がまだ終わっていません。")));
    // Lets the held worker answer. Waiting for it then ensures that its late work or its undoing
    // is done.
    SafeFileIo::ReleaseStallForTest();
    QVERIFY(SafeFileIo::WaitForWorkers(std::chrono::seconds(10)));
    SafeFileIo::SetStallForTest(std::nullopt);

    // Only the late rename leaves the first record. Late write and sync answers end with the old
    // file.
    QCOMPARE(ReadBytes(path), afterAnswer == "old" ? OldFile() : firstBytes);
    QVERIFY(folderHoldsOnly(inPlace ? QStringList{QStringLiteral("A.csv"), QStringLiteral("link.csv")}
                                    : QStringList{QStringLiteral("A.csv")}));

    // The next save: a file the late answer changed is the changed-on-disk question.
    const std::optional<FileError> next = WriteOperationDataFile(second, path, options);
    // When the old bytes were kept, the file still matches the identity, so the next save goes
    // through.
    if (afterAnswer == "old") {
        QVERIFY2(!next, next ? qPrintable(next->message) : "");
        QCOMPARE(ReadBytes(path), secondBytes);
    } else {
        QVERIFY(next);
        QCOMPARE(next->kind, Kind::ChangedOnDisk);
        QCOMPARE(ReadBytes(path), firstBytes);
    }
}

// An overlay whose layers lie on two file systems (live sessions, locked
// shop PCs) gives a file the device of its layer and its folder the
// overlay's: a save compares folder with folder and goes through.
void TestDataFileWrite::overlayMount() {
    // lower stays on the temporary folder's file system, while upper becomes a tmpfs, so the
    // layers lie on two devices.
    const QString lower = m_dir->filePath(QStringLiteral("lower"));
    const QString upper = m_dir->filePath(QStringLiteral("upper"));
    const QString merged = m_dir->filePath(QStringLiteral("merged"));
    for (const QString &folder : {lower, upper, merged})
        QVERIFY(QDir().mkdir(folder));
    // Mounting needs root. The case is skipped without it.
    if (::mount("tmpfs", Native(upper).constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("Cannot mount a tmpfs here (needs root)");
    // overlayfs needs the upper layer and its work directory on the same file system, so both live
    // on the tmpfs.
    QVERIFY(QDir().mkdir(upper + QStringLiteral("/data")) && QDir().mkdir(upper + QStringLiteral("/work")));
    QVERIFY(WriteBytes(lower + QStringLiteral("/A.csv"), OldFile()));
    // The mount options name the layers: lower is read-only below, upper/data takes the writes,
    // and upper/work is the work directory.
    const QByteArray options = "lowerdir=" + Native(lower) + ",upperdir=" + Native(upper) +
                               "/data,workdir=" + Native(upper) + "/work";
    // If the overlay fails, the tmpfs is removed before skipping.
    if (::mount("overlay", Native(merged).constData(), "overlay", 0, options.constData()) != 0) {
        ::umount2(Native(upper).constData(), MNT_DETACH);
        QSKIP("Cannot mount an overlay here");
    }
    const QString path = merged + QStringLiteral("/A.csv");
    // Copied up into the upper layer, on the tmpfs: the file's device is not the overlay's.
    QVERIFY(WriteBytes(path, OldFile()));
    const std::variant<ReadDataFile, FileError> opened = ReadOperationDataFile(path);
    // A failed open leaves a default identity. The failure is checked only after the unmounts, so
    // the mounts go away whatever happens.
    const FileIdentity identity = std::holds_alternative<ReadDataFile>(opened)
                                      ? std::get<ReadDataFile>(opened).Identity
                                      : FileIdentity{};
    WriteOptions options_;
    options_.expected = &identity;
    const std::optional<FileError> error = WriteOperationDataFile(FullRecord(), path, options_);
    // Bytes and error are collected before unmounting, as the saved file lives only in the upper
    // layer.
    const QByteArray saved = ReadBytes(path);
    ::umount2(Native(merged).constData(), MNT_DETACH);
    ::umount2(Native(upper).constData(), MNT_DETACH);
    QVERIFY(std::holds_alternative<ReadDataFile>(opened));
    // Shows that the case was really set up: the file reports its layer's device and the folder
    // the overlay's.
    QVERIFY(identity.Device != identity.FolderDevice);
    QVERIFY2(!error, error ? qPrintable(error->message) : "");
    QCOMPARE(saved,
             std::get<QByteArray>(RecordText::Encode(FullRecord().SlotLabels, FullRecord().SlotValues)));
}

// Leftover temporaries of an interrupted save are cleared by the next one.

// Temporary and backup names never pass the file system's limit, however
// long the file's own name is.
void TestDataFileWrite::nameLengthsUpToTheLimit() {
    // Names from 240 to 255 bytes, where 255 is the usual limit for one name on Linux file
    // systems.
    for (int bytes = 240; bytes <= 255; ++bytes) {
        // Three-byte characters first, then ASCII to reach the length exactly.
        const int wide = (bytes - 4) / 3;
        const QString name =
            QString(wide, u'長') + QString(bytes - 4 - wide * 3, u'a') + QStringLiteral(".csv");
        // Checks that the local file name encoding gave exactly the intended length.
        QCOMPARE(Native(name).size(), bytes);
        const QString path = m_dir->filePath(name);
        QVERIFY(WriteBytes(path, OldFile()));
        // The unlinked pass saves by replacing the file, and the linked pass saves in place with a
        // backup. Both derived names must fit.
        for (const bool linked : {false, true}) {
            const QString link = m_dir->filePath(QStringLiteral("link"));
            if (linked)
                QCOMPARE(::link(Native(path).constData(), Native(link).constData()), 0);
            const std::optional<FileError> error = WriteOperationDataFile(FullRecord(), path);
            QVERIFY2(!error,
                     qPrintable(
                         QStringLiteral("%1 bytes: %2").arg(bytes).arg(error ? error->message : QString())));
            // The link is removed after each pass, so the folder check sees only the file.
            if (linked)
                QVERIFY(QFile::remove(link));
        }
        // Neither way of saving left a temporary or a backup behind, even at 255 bytes.
        QVERIFY(folderHoldsOnly({name}));
        QVERIFY(QFile::remove(path));
    }
}

// Runs all tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestDataFileWrite)

#include "tst_datafile_write.moc"
