/*
 * Tests the operation data file selection screen (Form2), which has drive, folder and file lists
 * and an open button. The tests run against FakeDrives, whose drives are folders in a temporary
 * directory. Before every test and data row, init rebuilds that tree, installs FakeDrives as the
 * drive source and makes sys/data the process's current folder. cleanup undoes those steps in
 * reverse. The tests work the form through mouse clicks, key presses and direct setter calls. They
 * then check the lists, the program's current file record, and the messages and program ends that
 * ScreenFixture collects.
 */
#include "data/OperationDataFile.h"
#include "data/SlotMap.h"
#include "screens/Forms.h"
#include "screens/fileselect/Form2.h"
#include "store/ProgramStore.h"
#include "tests/ScreenTestSupport.h"
#include "tests/TestFiles.h"
#include "toolkit/DriveSource.h"
#include "toolkit/Program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

// A machine made of folders in a temporary directory; the test decides which
// drives fail and how.
class FakeDrives : public tk::DriveSource {
  public:
    // Root path and label pairs returned by Drives(); init fills them, and the drive list shows
    // each one as "root [LABEL]".
    std::vector<tk::DriveInfo> drives;
    QString system;
    // Keyed by the root that tk::DriveOfPath gives for a folder; any read under a listed root
    // returns the stored error without touching the disk. Tests may change only the Number of an
    // entry.
    std::map<QString, tk::DriveError> failing; // by drive root
    // Counted before the failure check, so failed reads count too.
    std::map<QString, int> reads;              // by drive root

    // SubFolders and Files differ only in the QDir filter they pass to Read.
    std::vector<tk::DriveInfo> Drives() override { return drives; }
    QString SystemDrive() override { return system; }
    tk::Listing SubFolders(const QString &folder) override { return Read(folder, QDir::Dirs); }
    tk::Listing Files(const QString &folder) override { return Read(folder, QDir::Files); }

  private:
    // Order matters: count the read, then return any configured failure, then report a missing
    // folder, and only then list entries. For example, good/data yields one entry, G.csv, not
    // flagged hidden.
    tk::Listing Read(const QString &folder, QDir::Filters kind) {
        tk::Listing listing;
        const QString root = tk::DriveOfPath(drives, folder);
        ++reads[root];
        if (const auto failure = failing.find(root); failure != failing.end()) {
            listing.Error = failure->second;
            return listing;
        }
        const QDir dir(folder);
        // A folder removed from disk reads as path-not-found rather than as an empty listing.
        if (!dir.exists()) {
            listing.Error = tk::DriveError{tk::ErrPathNotFound, QStringLiteral("No such file or directory")};
            return listing;
        }
        // Hidden entries are listed but flagged by their leading dot, so filtering them out is
        // left to the list that shows them.
        for (const QString &name : dir.entryList(kind | QDir::Hidden | QDir::NoDotAndDotDot))
            listing.Entries.push_back({name, name.startsWith(u'.')});
        return listing;
    }
};

// Creates or truncates an empty file. QVERIFY here returns only from this helper, so the calling
// test carries on after a failure.
void Touch(const QString &path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// QFile::copy does not overwrite, so the target must not exist yet.
void CopyFixture(const QString &fixture, const QString &to) {
    QVERIFY(QFile::copy(QStringLiteral(TM_TEST_DATA_DIR "/") + fixture, to));
}

// Row texts in display order, for whole-list comparisons.
QStringList Names(const tk::FileListBox &list) {
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << list.item(i)->text();
    return names;
}

// What the operator does with the mouse.
void ClickFile(tk::FileListBox &list, const QString &name) {
    // The name must match exactly one row; a missing or duplicated name fails this helper before
    // any click.
    const QList<QListWidgetItem *> found = list.findItems(name, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(name));
    // Clicks the centre of the row's rectangle, so the form must be shown and the row laid out in
    // view.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(found.first()).center());
}

void DoubleClickFolder(tk::DirListBox &list, const QString &name) {
    // Folder rows are nested under their parents, so the search has to be recursive.
    const QList<QTreeWidgetItem *> found = list.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY2(found.size() == 1, qPrintable(name));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(found.first()).center());
}

} // namespace

class TestFileSelect : public QObject {
    Q_OBJECT
  private slots:
    // Keeps a hidden or closed form from asking the application to quit between tests.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() {
        DestroyForms();
        m_screen.Start();

        // sys: the system drive; good: a stick that works; usb: no medium;
        // net: a volume that fails otherwise.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        const QDir base(m_dir->path());
        // mkpath also creates every parent, so sys, sys/data and good exist after this loop.
        for (const char *folder : {"sys/data/sub", "sys/other", "good/data", "usb", "net"})
            QVERIFY(base.mkpath(QString::fromLatin1(folder)));
        // ROOT.csv is what the file list shows when it lands on the system drive's root folder.
        Touch(Sys("ROOT.csv"));
        CopyFixture(QStringLiteral("form2_short.csv"), Sys("data/A.csv"));
        Touch(Sys("data/notes.txt"));
        Touch(Sys("data/sub/C.csv"));
        Touch(Good("data/G.csv"));

        m_drives = std::make_shared<FakeDrives>();
        // Both usb and net exist on disk, so their failures come only from the failing map below.
        m_drives->drives = {{Sys(), QStringLiteral("SYSTEM")},
                            {Good(), QStringLiteral("GOOD")},
                            {Root("usb"), QStringLiteral("USB")},
                            {Root("net"), QStringLiteral("NET")}};
        m_drives->system = Sys();
        // These two roots always fail; data-driven tests may override only the error number.
        m_drives->failing[Root("usb")] = {tk::ErrDiskNotReady, QStringLiteral("No medium found")};
        m_drives->failing[Root("net")] = {tk::ErrPathFileAccess, QStringLiteral("Permission denied")};
        // Installed before any test obtains the form.
        tk::SetDriveSource(m_drives);

        m_oldCurrent = QDir::currentPath();
        // The form is expected to open on the current folder, so every test starts in sys/data.
        QVERIFY(QDir::setCurrent(Sys("data")));
    }
    // The current folder is restored before the temporary tree is deleted, because the process is
    // still inside it.
    void cleanup() {
        m_screen.End();
        QDir::setCurrent(m_oldCurrent);
        tk::SetDriveSource(nullptr);
        m_dir.reset();
    }

    // A drive root already ends with "/", so joining must not double the separator; any other
    // folder gets one added.
    void pathJoining_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("drive root already ends with the separator") << "/"
                                                                    << "A.csv"
                                                                    << "/A.csv";
        QTest::newRow("folder gets a separator") << "/data"
                                                 << "A.csv"
                                                 << "/data/A.csv";
        QTest::newRow("folder on a stick") << "/media/op/USB"
                                           << "B.CSV"
                                           << "/media/op/USB/B.CSV";
    }
    void pathJoining() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(DataFilePathFor(folder, name), path);
    }

    // sub is a folder and notes.txt has the wrong extension, so A.csv is the only file listed, and
    // nothing is selected at first.
    void startsOnTheCurrentFolder() {
        Form2 &form = TheForm2();
        QCOMPARE(form.Drive1->Drive(), Sys());
        QCOMPARE(form.Dir1->Path(), Sys("data"));
        QCOMPARE(form.File1->Path(), Sys("data"));
        QCOMPARE(Names(*form.File1), QStringList{QStringLiteral("A.csv")});
        QCOMPARE(form.File1->FileName(), QString());
        QCOMPARE(form.windowTitle(), QStringLiteral("運転データファイル選択"));
    }

    // The open button has focus at first; Tab then visits the drive list, the file list and the
    // folder list, in that order.
    void buttonHasFocusFirstAndTabFollowsPositions() {
        Form2 &form = TheForm2();
        form.Show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.Command1));
        const QList<QWidget *> order{form.Drive1, form.File1, form.Dir1};
        for (QWidget *next : order) {
            // Each Tab goes to whichever widget holds focus now, so a wrong step fails at that
            // step.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // The fields checked come from the form2_short.csv fixture, so changing that fixture changes
    // these expected values.
    void successfulOpenLoadsAndHides() {
        Form2 &form = TheForm2();
        form.Show();
        ClickFile(*form.File1, QStringLiteral("A.csv"));
        form.Command1->click();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(Program().File.Path(), Sys("data/A.csv"));
        QCOMPARE(Program().File.Name(), QStringLiteral("A.csv"));
        QCOMPARE(Program().File.Data.SlotLabels[SlotMap::HeaderSlots], QStringLiteral("データ番号"));
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::TitleSlot], QStringLiteral("取付板テスト"));
        QVERIFY(form.isHidden());
    }

    // A file a text editor saved as UTF-8 opens, and the operator is told
    // once that saving writes code page 932 for the machine.
    void utf8FileOpensWithOneNotice() {
        // The bytes start with the UTF-8 byte order mark and use CRLF line ends; the const char
        // array plus QByteArray makes one QByteArray.
        QVERIFY(
            WriteBytes(Sys("data/U.csv"),
                       "\xEF\xBB\xBF" + QStringLiteral("データ番号,7\r\nB,2\r\nタイトル,板\r\n").toUtf8()));
        Form2 &form = TheForm2();
        form.Show();
        ClickFile(*form.File1, QStringLiteral("U.csv"));
        form.Command1->click();
        // One message, naming both the encoding and the file, is expected; the load still goes
        // through and the form hides.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(QStringLiteral("UTF-8")) &&
                     m_messages[0].contains(QStringLiteral("U.csv")),
                 qPrintable(m_messages[0]));
        QCOMPARE(Program().File.Path(), Sys("data/U.csv"));
        QCOMPARE(Program().File.Data.SlotLabels[SlotMap::HeaderSlots], QStringLiteral("データ番号"));
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::TitleSlot], QStringLiteral("板"));
        QVERIFY(form.isHidden());
    }

    // Seeds a record first, so any change to it by the button shows up in the checks below.
    void openWithNothingSelectedChangesNothing() {
        Form2 &form = TheForm2();
        Program().File.SetCurrentFile(QStringLiteral("/old/OLD.csv"));
        Program().File.Data.SlotValues[SlotMap::HeaderSlots] = QStringLiteral("old");
        form.Show();
        form.Command1->click();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(Program().File.Path(), QStringLiteral("/old/OLD.csv"));
        QCOMPARE(Program().File.Name(), QStringLiteral("OLD.csv"));
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::HeaderSlots], QStringLiteral("old"));
        QVERIFY(form.isVisible());
    }

    // The first row fails on content; the second lists BAD.csv and then deletes it, so the read
    // fails at the system level.
    void failedOpenKeepsEverything_data() {
        QTest::addColumn<bool>("removeAfterListing");
        QTest::addColumn<bool>("systemReason"); // the system's words on a second line
        QTest::newRow("not an operation data file") << false << false;
        QTest::newRow("removed after it was listed, system's reason on a second line") << true << true;
    }
    void failedOpenKeepsEverything() {
        QFETCH(bool, removeAfterListing);
        QFETCH(bool, systemReason);
        const QString path = Sys("data/BAD.csv");
        // Copied before the form is obtained, so BAD.csv is in the file list when it is clicked.
        CopyFixture(QStringLiteral("form2_truncated.csv"), path);
        // The lists start where the program does; the record is an earlier file's.
        Form2 &form = TheForm2();
        form.Show();
        OperationData &data = Program().File.Data;
        Program().File.SetCurrentFile(QStringLiteral("/old/OLD.csv"));
        const QString pathBefore = Program().File.Path();
        const QString nameBefore = Program().File.Name();
        data.SlotLabels[SlotMap::HeaderSlots] = QStringLiteral("旧ラベル");
        data.SlotValues[SlotMap::HeaderSlots] = QStringLiteral("old");
        // Copy of the whole record taken after seeding, compared field by field once the open
        // fails.
        const OperationData before = data;

        ClickFile(*form.File1, QStringLiteral("BAD.csv"));
        if (removeAfterListing)
            QVERIFY(QFile::remove(path));
        // Reading into a scratch record gives the exact error the form should report, so message
        // texts are not hard-coded here.
        OperationData scratch;
        const std::optional<FileError> expected = ReadInto(scratch, path);
        QVERIFY(expected);

        form.Command1->click();
        QCOMPARE(m_messages.size(), 1);
        // The message is the reader's own message, plus the system's reason on a second line only
        // in the removed-file row.
        const QStringList lines = m_messages.first().split(u'\n');
        QCOMPARE(lines.first(), expected->message);
        QVERIFY(lines.first().contains(QStringLiteral("BAD.csv")));
        QCOMPARE(lines.size(), systemReason ? 2 : 1);
        if (systemReason)
            QCOMPARE(lines.last(), expected->systemReason);
        QCOMPARE(Program().File.Path(), pathBefore);
        QCOMPARE(Program().File.Name(), nameBefore);
        QCOMPARE(data.SlotLabels, before.SlotLabels);
        QCOMPARE(data.SlotValues, before.SlotValues);
        QVERIFY(form.isVisible());
        // The failed file stays selected, so the operator can retry or pick another.
        QCOMPARE(form.File1->FileName(), QStringLiteral("BAD.csv"));
    }

    // Wraps each Change callback around the original one. depth is 1 only while the drive list's
    // Change runs, so a folder change recorded at depth 1 ran inside it.
    void changeEventsAreNestedAndSynchronous() {
        Form2 &form = TheForm2();
        int depth = 0, driveChanges = 0;
        QList<int> dirChangeDepths;
        const auto drive1Change = form.Drive1->Change;
        const auto dir1Change = form.Dir1->Change;
        // The originals are captured by value so the wrappers can still call them; the counters
        // are captured by reference.
        form.Drive1->Change = [&, drive1Change] {
            ++driveChanges;
            ++depth;
            drive1Change();
            --depth;
        };
        form.Dir1->Change = [&, dir1Change] {
            dirChangeDepths << depth;
            dir1Change();
        };

        form.Drive1->SetDrive(Good());
        QCOMPARE(driveChanges, 1);
        // One folder change at depth 1 shows that picking a drive moves the folder list during the
        // same call.
        QCOMPARE(dirChangeDepths, QList<int>{1});
        QCOMPARE(form.Dir1->Path(), Good());
        QCOMPARE(form.File1->Path(), Good());

        // SetPath returns false on these successful calls; setting the folder directly records
        // depth 0.
        QVERIFY(!form.Dir1->SetPath(Good("data")));
        QCOMPARE(dirChangeDepths, (QList<int>{1, 0}));
        QCOMPARE(Names(*form.File1), QStringList{QStringLiteral("G.csv")});

        // Setting what is already there is no change.
        form.Drive1->SetDrive(Good());
        QVERIFY(!form.Dir1->SetPath(Good("data")));
        QCOMPARE(driveChanges, 1);
        QCOMPARE(dirChangeDepths.size(), 2);
    }

    void operatorPickRaisesChange() {
        Form2 &form = TheForm2();
        form.Show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Drive1->setFocus();
        // Down moves the drive list from sys to the next entry, good, as if the operator had
        // picked it.
        QTest::keyClick(form.Drive1, Qt::Key_Down); // the drive after sys
        QCOMPARE(form.Drive1->Drive(), Good());
        QCOMPARE(form.Dir1->Path(), Good());
        QCOMPARE(form.File1->Path(), Good());
    }

    // number replaces the error number for that drive; the message text set in init stays.
    // Disk-not-ready and device-unavailable give the same prompt, while other errors show a
    // general message plus the system's reason.
    void driveErrorFallsBackToSystemDrive_data() {
        QTest::addColumn<QString>("drive");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        // current and folder are relative to the temporary tree and to sys. For example, with
        // current good/data, folder "" lands on sys's root, where only ROOT.csv is listed.
        QTest::addColumn<QString>("current"); // the program's current folder when the drive is picked
        QTest::addColumn<QString>("folder");  // where the folder list lands on the system drive
        QTest::addColumn<QStringList>("files");
        const QStringList root{QStringLiteral("ROOT.csv")};
        QTest::newRow("disk not ready")
            << "usb" << tk::ErrDiskNotReady << QStringLiteral("フロッピディスクをセットして下さい。")
            << "good/data"
            << "" << root;
        QTest::newRow("device unavailable")
            << "usb" << tk::ErrDeviceUnavailable << QStringLiteral("フロッピディスクをセットして下さい。")
            << "good/data"
            << "" << root;
        QTest::newRow("other error, reason on a second line")
            << "net" << tk::ErrPathFileAccess
            << QStringLiteral("予期しないエラーが発生しました。\nPermission denied") << "good/data"
            << "" << root;
        QTest::newRow("to the current folder of the system drive")
            << "usb" << tk::ErrDiskNotReady << QStringLiteral("フロッピディスクをセットして下さい。")
            << "sys/data"
            << "data" << QStringList{QStringLiteral("A.csv")};
    }
    void driveErrorFallsBackToSystemDrive() {
        QFETCH(QString, drive);
        QFETCH(int, number);
        QFETCH(QString, message);
        QFETCH(QString, current);
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        // Only Number is replaced, so the system's reason text stays the one set in init.
        m_drives->failing[Root(drive)].Number = number;
        // The form is first obtained while good/data is current, so its lists start there; the
        // current folder then changes to choose where the fall-back lands.
        QVERIFY(QDir::setCurrent(Good("data")));
        Form2 &form = TheForm2();
        QCOMPARE(form.Dir1->Path(), Good("data"));
        QVERIFY(QDir::setCurrent(Root(current)));

        form.Drive1->SetDrive(Root(drive));
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(form.Drive1->Drive(), Sys());
        // The drive list's text must follow the fall-back too, in the "root [LABEL]" form.
        QCOMPARE(form.Drive1->currentText(), QStringLiteral("%1 [SYSTEM]").arg(Sys()));
        QCOMPARE(form.Dir1->Path(), Sys(folder));
        QCOMPARE(form.File1->Path(), Sys(folder));
        QCOMPARE(Names(*form.File1), files);
        // A drive error is reported but neither ends the program nor records an end.
        QCOMPARE(m_ends, 0);
        QVERIFY(!tk::ProgramEnded());
    }

    void failingSystemDriveKeepsListsWhereTheyWere_data() {
        QTest::addColumn<QString>("drive");
        QTest::newRow("fall-back from a missing medium") << "usb";
        QTest::newRow("system drive picked itself") << "sys";
    }
    void failingSystemDriveKeepsListsWhereTheyWere() {
        QFETCH(QString, drive);
        QVERIFY(QDir::setCurrent(Good("data")));
        Form2 &form = TheForm2();
        // Failing the system drive too leaves nowhere to fall back to; reads are cleared after the
        // form is built, so only reads caused by the pick are counted.
        m_drives->failing[Sys()] = {tk::ErrDiskNotReady, QStringLiteral("Input/output error")};
        m_drives->reads.clear();

        form.Drive1->SetDrive(Root(drive));
        QCOMPARE(m_messages, QStringList{QStringLiteral("フロッピディスクをセットして下さい。")});
        // Exactly one read of the system drive: the fall-back is tried once, then the lists stay
        // where they were.
        QCOMPARE(m_drives->reads[Sys()], 1);
        QCOMPARE(form.Drive1->Drive(), Good());
        QCOMPARE(form.Dir1->Path(), Good("data"));
        QCOMPARE(form.File1->Path(), Good("data"));
        QCOMPARE(Names(*form.File1), QStringList{QStringLiteral("G.csv")});
        QVERIFY(!tk::ProgramEnded());
    }

    // Only names ending in ".csv", in any letter case and without a leading dot, are listed.
    void fileListMatchesPatternOnly_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::newRow("lower case") << "a.csv" << true;
        QTest::newRow("upper case extension") << "B.CSV" << true;
        QTest::newRow("mixed case extension") << "c.Csv" << true;
        QTest::newRow("hidden") << ".hidden.csv" << false;
        QTest::newRow("other extension") << "notes.txt" << false;
        QTest::newRow("csv followed by more") << "d.csv.bak" << false;
        QTest::newRow("csv without a dot") << "ecsv" << false;
    }
    void fileListMatchesPatternOnly() {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        const QString folder = Good("mixed");
        // Each data row gets a fresh temporary tree from init, so mixed holds just this row's
        // file.
        QVERIFY(QDir().mkpath(folder));
        Touch(folder + u'/' + name);
        // A folder named like a data file must not show in the file list.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/folder.csv")));
        Form2 &form = TheForm2();
        QVERIFY(!form.Dir1->SetPath(folder));
        QCOMPARE(Names(*form.File1), listed ? QStringList{name} : QStringList{});
    }

    void fileListSelectsOneAndDoubleClickOnlySelects() {
        Touch(Sys("data/B.csv"));
        Form2 &form = TheForm2();
        QVERIFY(!form.Dir1->SetPath(Sys("data")));
        form.Show();
        ClickFile(*form.File1, QStringLiteral("A.csv"));
        const QList<QListWidgetItem *> b = form.File1->findItems(QStringLiteral("B.csv"), Qt::MatchExactly);
        // Double-clicking a file moves the single selection to it but neither loads it nor hides
        // the form; the record's path stays empty.
        QTest::mouseDClick(form.File1->viewport(), Qt::LeftButton, {},
                           form.File1->visualItemRect(b.first()).center());
        QCOMPARE(form.File1->FileName(), QStringLiteral("B.csv"));
        QCOMPARE(form.File1->selectedItems().size(), 1);
        QVERIFY(form.isVisible());
        QCOMPARE(Program().File.Path(), QString());
    }

    void openingAFolderRefreshesTheFileList() {
        Form2 &form = TheForm2();
        form.Show();
        // Double-clicking a folder row opens it, and the file list follows at once.
        DoubleClickFolder(*form.Dir1, QStringLiteral("sub"));
        QCOMPARE(form.Dir1->Path(), Sys("data/sub"));
        QCOMPARE(Names(*form.File1), QStringList{QStringLiteral("C.csv")});
        // And back up through a folder above.
        DoubleClickFolder(*form.Dir1, QStringLiteral("data"));
        QCOMPARE(form.Dir1->Path(), Sys("data"));
        QCOMPARE(Names(*form.File1), QStringList{QStringLiteral("A.csv")});
    }

    void folderListShowsFoldersAboveAndInside() {
        Form2 &form = TheForm2();
        const QTreeWidgetItem *current = form.Dir1->currentItem();
        QVERIFY(current);
        QCOMPARE(current->text(0), QStringLiteral("data"));
        QCOMPARE(current->childCount(), 1);
        QCOMPARE(current->child(0)->text(0), QStringLiteral("sub"));
        QStringList chain;
        // Walks up from the current row to the top; the chain must be "/" followed by every part
        // of the sys/data path.
        for (const QTreeWidgetItem *item = current; item; item = item->parent())
            chain.prepend(item->text(0));
        QCOMPARE(chain, QStringList{QStringLiteral("/")} + Sys("data").split(u'/', Qt::SkipEmptyParts));

        // With more folders inside than the list can show, the folders above
        // and the open one stay in view.
        for (int i = 0; i < 40; ++i)
            QVERIFY(QDir(Sys("data")).mkdir(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'))));
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Setting the same path again refreshes the list after the new folders and after the form
        // is shown.
        QVERIFY(!form.Dir1->SetPath(Sys("data")));
        const QRect view = form.Dir1->viewport()->rect();
        for (const QTreeWidgetItem *item = form.Dir1->currentItem(); item; item = item->parent())
            QVERIFY2(view.contains(form.Dir1->visualItemRect(item)), qPrintable(item->text(0)));
        // Only the last folder inside is checked to be out of view; the ancestors and the open
        // folder must all be in view.
        QVERIFY(!view.contains(form.Dir1->visualItemRect(form.Dir1->currentItem()->child(39))));
    }

    void nextOpeningShowsTheSameChoice_data() {
        QTest::addColumn<bool>("load");
        QTest::newRow("after a load") << true;
        QTest::newRow("after the close box") << false;
    }
    void nextOpeningShowsTheSameChoice() {
        QFETCH(bool, load);
        Form2 &form = TheForm2();
        form.Show();
        ClickFile(*form.File1, QStringLiteral("A.csv"));
        if (load)
            form.Command1->click();
        else
            QVERIFY(!form.close());
        QVERIFY(form.isHidden());
        TheForm2().Show();
        // The same form instance comes back, keeping its drive, folder and selected file.
        QCOMPARE(&TheForm2(), &form);
        QCOMPARE(form.Drive1->Drive(), Sys());
        QCOMPARE(form.Dir1->Path(), Sys("data"));
        QCOMPARE(form.File1->FileName(), QStringLiteral("A.csv"));
    }

  private:
    QString Root(const QString &name) const { return m_dir->path() + u'/' + name; }
    // An empty sub gives the drive root itself, with no trailing separator.
    QString Sys(const QString &sub = {}) const {
        return sub.isEmpty() ? Root("sys") : Root("sys") + u'/' + sub;
    }
    QString Good(const QString &sub = {}) const {
        return sub.isEmpty() ? Root("good") : Root("good") + u'/' + sub;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<FakeDrives> m_drives;
    QString m_oldCurrent;
    ScreenFixture m_screen;
    // These refer into m_screen, so they must be declared after it to be bound to a constructed
    // object.
    int &m_ends = m_screen.Ends;
    QStringList &m_messages = m_screen.Messages;
};

// Generates main, creating the QApplication that the widget tests need.
QTEST_MAIN(TestFileSelect)

#include "tst_fileselect.moc"
