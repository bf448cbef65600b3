// The commands of the editing screen, its help icon and its saving.
#include "data/OperationDataFile.h"
#include "data/SlotMap.h"
#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "screens/fileselect/Form2.h"
#include "screens/help/Form3.h"
#include "store/ProgramStore.h"
#include "tests/ScreenTestSupport.h"
#include "tests/TestFiles.h"
#include "toolkit/Form.h"
#include "toolkit/Program.h"

#include "base/OffThread.h"
#include "data/SafeFileIo.h"
#include "screens/OpenDataFile.h"
#include "toolkit/Progress.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The indexes that Command1_Click takes, one per command button. saveRoundTrip_data stores them as
// int, and its loop casts them back to std::int16_t. otherIndexDoesNothing passes 5 and -1, which
// are outside this list.
enum : std::int16_t { FileSelect = 0, Update = 1, Save = 2, Exit = 3, BulkSet = 4 };

} // namespace

// Each test presses the editing screen's commands through Command1_Click or Picture1_Click. It
// then checks the record in Program().File.Data, the messages and program ends counted by the
// fixture, the bytes written to disk, and which screens are shown.
class TestForm1Commands : public QObject {
    Q_OBJECT
  private slots:
    // Keeps the event loop alive when a test hides or closes its last window, so the tests after
    // exitEndsTheProgram and closeBoxEndsTheProgram still run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() {
        m_screen.Start();
        // Every test starts with a current file path named. Tests that need real bytes on disk
        // replace it through OpenSample, OpenInto or SetCurrentFile.
        Program().File.SetCurrentFile(QStringLiteral("/media/usb/a.csv"));
    }
    // Ends the fixture after each test, so the next init starts from a fresh screen, record,
    // message list and end count.
    void cleanup() { m_screen.End(); }

    // The conversions are the hole sheet's (its takeText table); these rows
    // prove that the update takes the screen's texts through it.
    void updateNumber_data() {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("stored");
        // A stored value is the typed number times 1000, so "1.5" becomes "1500". A null stored
        // column marks a text that the update must refuse.
        QTest::newRow("1.5") << "1.5"
                             << "1500";
        QTest::newRow("text refused") << "abc" << QString();
    }

    void updateNumber() {
        QFETCH(QString, entered);
        QFETCH(QString, stored);
        // Heights start at slot 64, one per hole, so 64 + 2 is the third hole. saveRoundTrip uses
        // the same 64 + hole - 1.
        const int slot = 64 + 2; // material height of hole 3
        // Preset so that a refused entry can be seen to leave the old value in place.
        Program().File.Data.SlotValues[slot] = QStringLiteral("7000");
        Form1 &f = TheForm1();
        f.Text1(slot).SetText(entered);
        f.Command1_Click(Update);
        // In the refused case the record keeps 7000 and exactly one message names the hole and the
        // field.
        if (stored.isNull()) {
            QCOMPARE(Program().File.Data.SlotValues[slot], QStringLiteral("7000"));
            QCOMPARE(m_messages, QStringList{QStringLiteral("穴3 の 材料高さ の値が数値ではありません。")});
        } else {
            QCOMPARE(Program().File.Data.SlotValues[slot], stored);
            QCOMPARE(f.Text1(slot).Text(), entered); // the box keeps what was typed
            QVERIFY(m_messages.isEmpty());
        }
    }

    void updateTool_data() {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("stored");
        QTest::newRow("thread") << "M3(SUS)"
                                << "1";
    }

    void updateTool() {
        QFETCH(QString, entered);
        QFETCH(QString, stored);
        Form1 &f = TheForm1();
        // Hole 20's type selector. The update turns the chosen text into its code and writes that
        // code both into the record and into the Text1 box of the tool slot.
        f.Combo1(19).SetText(entered);
        f.Command1_Click(Update);
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::ToolSlots + 19], stored);
        QCOMPARE(f.Text1(SlotMap::ToolSlots + 19).Text(), stored);
    }

    void updateChamfer_data() {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("stored");
        QTest::newRow("OFF") << "OFF"
                             << "0";
    }

    void updateChamfer() {
        QFETCH(QString, entered);
        QFETCH(QString, stored);
        Form1 &f = TheForm1();
        // Same path for the chamfer selector of hole 1: "OFF" is stored, and mirrored into its
        // Text1 box, as "0".
        f.Combo2(0).SetText(entered);
        f.Command1_Click(Update);
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::ChamferSlots], stored);
        QCOMPARE(f.Text1(SlotMap::ChamferSlots).Text(), stored);
    }

    void updateCopiesTextSlots() {
        Form1 &f = TheForm1();
        f.Text1(SlotMap::TitleSlot).SetText(QStringLiteral("新タイトル"));
        // Slot 0 is a header slot and the title is text; both are copied as typed, unlike the
        // coordinates.
        f.Text1(0).SetText(QStringLiteral("1025"));
        f.Text1(SlotMap::AngleSlots).SetText(QStringLiteral("45.5"));
        f.Command1_Click(Update);
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::TitleSlot], QStringLiteral("新タイトル"));
        QCOMPARE(Program().File.Data.SlotValues[0], QStringLiteral("1025"));
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::AngleSlots],
                 QStringLiteral("45.5")); // angles are text, not divided
    }

    // Only hole 2's height holds a value in the record, so only that slot takes the bulk height.
    // The X of hole 7 and the height of hole 1 stay empty even though their boxes now show 5 and
    // 70.
    void emptySlotStaysEmpty() {
        Form1 &f = TheForm1();
        f.Text1(SlotMap::XSlots + 6).SetText(QStringLiteral("5"));
        f.Text4->SetText(QStringLiteral("70"));
        Program().File.Data.SlotValues[SlotMap::HeightSlots + 1] = QStringLiteral("6000");
        // BulkSet writes Text4 into every height box, from hole 1 (HeightSlots) through hole 20
        // (HeightSlots + 19); it does not touch the record itself.
        f.Command1_Click(BulkSet);
        QCOMPARE(f.Text1(SlotMap::HeightSlots).Text(), QStringLiteral("70"));
        QCOMPARE(f.Text1(SlotMap::HeightSlots + 19).Text(), QStringLiteral("70"));
        f.Command1_Click(Update);
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::XSlots + 6], QString());
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::HeightSlots], QString());
        // 70 in the box becomes 70 × 1000 = "70000" in the record.
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::HeightSlots + 1], QStringLiteral("70000"));
        QVERIFY(m_messages.isEmpty());
    }

    void refusalChangesNothing() {
        OperationData &d = Program().File.Data;
        d.SlotValues[SlotMap::XSlots] = QStringLiteral("1000");
        d.SlotValues[SlotMap::XSlots + 2] = QStringLiteral("3000");
        d.SlotValues[SlotMap::ToolSlots] = QStringLiteral("3");
        Form1 &f = TheForm1();
        // Shown and made active first, because the final check needs the focus to move to a box,
        // and only an active window takes focus.
        f.Show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTRY_COMPARE(tk::Form::LastActive(), &f);
        // A full copy of the record, to prove afterwards that no slot was written, not even the
        // hole 1 X, which held a good number.
        const auto before = d.SlotValues;
        f.Combo1(0).SetText(QStringLiteral("大穴")); // would store 52
        f.Combo2(0).SetText(QStringLiteral("OFF"));
        f.Text1(SlotMap::XSlots).SetText(QStringLiteral("2")); // a good number before the bad one
        f.Text1(SlotMap::XSlots + 2).SetText(QStringLiteral("1,5"));
        f.Text1(SlotMap::TitleSlot).SetText(QStringLiteral("変更"));
        const QString toolCodeBox = f.Text1(SlotMap::ToolSlots).Text();
        const QString chamferCodeBox = f.Text1(SlotMap::ChamferSlots).Text();
        // Puts the focus on a button first, so that the focus reaching hole 3's X box can only
        // come from the refusal.
        f.Command1(0).setFocus();
        // The update checks every box before writing anything, so one bad number ("1,5" in hole
        // 3's X) leaves the whole record unchanged. It also leaves the tool and chamfer code boxes
        // showing their old codes.
        f.Command1_Click(Update);
        QCOMPARE(m_messages, QStringList{QStringLiteral("穴3 の Ｘ軸 の値が数値ではありません。")});
        QVERIFY(d.SlotValues == before);
        QCOMPARE(f.Text1(SlotMap::ToolSlots).Text(), toolCodeBox);
        QCOMPARE(f.Text1(SlotMap::ChamferSlots).Text(), chamferCodeBox);
        // QTRY because the focus change is delivered through the event loop, not at once.
        QTRY_COMPARE(QApplication::focusWidget(), &f.Text1(SlotMap::XSlots + 2));
    }

    // Typed text the file cannot carry as typed is refused like a bad number:
    // one message naming the field and the character, the focus on the
    // field, nothing in the record changed.
    void typedTextThatCannotBeSavedIsRefused_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Both rows are refused at update time, before any save, and each message starts with the
        // field's name and the character.
        QTest::newRow("comma in the title") << SlotMap::TitleSlot << "板A,板B"
                                            << "タイトル に 「,」（カンマ） は使えません。";
        QTest::newRow("leading quote in an angle")
            << SlotMap::AngleSlots + 1 << "\"45\"x"
            << "穴2 の 角度 に 「\"」（ダブルクォート） は使えません。";
    }
    void typedTextThatCannotBeSavedIsRefused() {
        QFETCH(int, slot);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QTemporaryDir dir;
        OpenSample(dir);
        Form1 &f = TheForm1();
        Activate(f);
        // Hole 2 becomes elongated, so that its angle field is shown and the second row can type
        // into it.
        f.Combo1(1).SetText(QStringLiteral("長穴"));
        f.Text1(SlotMap::XSlots).setFocus(); // entering a field shows the fields of hole 2's new type
        const auto before = Program().File.Data.SlotValues;
        f.Text1(slot).SetText(typed);
        f.Command1_Click(Update);
        QCOMPARE(m_messages.size(), 1);
        // startsWith, because the message may continue after the part the row gives.
        QVERIFY2(m_messages[0].startsWith(message), qPrintable(m_messages[0]));
        // The whole record must be unchanged, just as for a bad number.
        QVERIFY(Program().File.Data.SlotValues == before);
        QTRY_COMPARE(QApplication::focusWidget(), &f.Text1(slot));
    }

    // What a hand-edited file holds that the screen cannot convert survives
    // an update that does not touch it, shown or hidden; and the title's
    // JIS wave dash is saved as code page 932 holds it.
    void untouchedFileTextSurvivesUpdateAndSave() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hand.csv"));
        QByteArray bytes;
        // One line per slot, written as "L<slot>,<value>\r\n", with "0" everywhere except the four
        // cases below.
        for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
            QByteArray value = "0";
            if (slot == 1)
                value = "\"A,B\""; // a header entry that arrived quoted
            else if (slot == SlotMap::ToolSlots)
                value = "1"; // hole 1: a thread hole, so its length field is hidden
            else if (slot == SlotMap::LengthSlots)
                value = "junk";
            else if (slot == SlotMap::ChamferSlots)
                value = "1.0";
            bytes += "L" + QByteArray::number(slot) + "," + value + "\r\n";
        }
        QVERIFY(WriteBytes(path, bytes));
        // OpenInto gives a false value when the read succeeds, as here and in OpenSample.
        QVERIFY(!OpenInto(path));
        Form1 &f = TheForm1();
        Activate(f);
        QVERIFY(!f.Text1(SlotMap::LengthSlots).Visible());
        // The chamfer selector shows "1.0" as the file holds it, not a converted "ON" or "OFF".
        QCOMPARE(f.Combo2(0).Text(), QStringLiteral("1.0"));
        f.Text1(SlotMap::TitleSlot).SetText(QStringLiteral("10\u301C20"));
        f.Command1_Click(Update);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        f.Command1_Click(Save);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        // Saving must write back the quoted header, the hidden "junk" length and the "1.0" chamfer
        // byte for byte. Only the line labelled L2, where the title was typed, changes.
        QByteArray expected = bytes;
        expected.replace("L2,0\r\n", "L2,10\x81\x60"
                                     "20\r\n");
        QCOMPARE(ReadBytes(path), expected);
    }

    // A hole given a hole type in a row the file leaves empty stores its
    // typed place; the bulk height reaches only holes in use.
    void newHoleInAnUnusedRow() {
        QTemporaryDir dir;
        OpenSample(dir);
        const int k = 17; // hole 18: empty in the sample
        // The sample leaves every slot of hole 18 empty, so only the newly chosen hole type makes
        // the row count as in use.
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::XSlots + k], QString());
        Form1 &f = TheForm1();
        Activate(f);
        f.Combo1(k).SetText(QStringLiteral("M5(SS)"));
        f.Text1(SlotMap::XSlots + k).SetText(QStringLiteral("150"));
        f.Text1(SlotMap::YSlots + k).SetText(QStringLiteral("75.5"));
        f.Text4->SetText(QStringLiteral("80"));
        f.Command1_Click(BulkSet);
        f.Command1_Click(Update);
        QVERIFY(m_messages.isEmpty());
        const OperationData &d = Program().File.Data;
        // "M5(SS)" is stored as code "8". X 150 becomes 150000, Y 75.5 becomes 75500, and the bulk
        // height 80 becomes 80000.
        QCOMPARE(d.SlotValues[SlotMap::ToolSlots + k], QStringLiteral("8"));
        QCOMPARE(d.SlotValues[SlotMap::XSlots + k], QStringLiteral("150000"));
        QCOMPARE(d.SlotValues[SlotMap::YSlots + k], QStringLiteral("75500"));
        QCOMPARE(d.SlotValues[SlotMap::HeightSlots + k], QStringLiteral("80000"));
        // Hole 19 has no hole type and held nothing, so the bulk height shown in its box is not
        // stored.
        QCOMPARE(d.SlotValues[SlotMap::HeightSlots + k + 1], QString()); // hole 19 stays unused
        QCOMPARE(d.SlotValues[SlotMap::XSlots + k + 1], QString());
    }

    void updateTwiceIsUpdateOnce() {
        QTemporaryDir dir;
        OpenSample(dir);
        Form1 &f = TheForm1();
        Activate(f);
        f.Text1(SlotMap::XSlots).SetText(QStringLiteral("1.2345"));
        f.Combo1(1).SetText(QStringLiteral("長穴"));
        f.Command1_Click(Update);
        // The boxes keep the typed text, so a second update converts the same texts again. If it
        // rescaled values already stored, or switched the new hole type's fields differently, the
        // two copies would differ.
        const auto once = Program().File.Data.SlotValues;
        f.Command1_Click(Update);
        QVERIFY(Program().File.Data.SlotValues == once);
    }

    // The sample opened, commands pressed in order, then saved: the bytes on
    // disk are the sample's, with only what the commands changed.
    void saveRoundTrip_data() {
        QTest::addColumn<QList<int>>("commands"); // pressed in order before "③ ファイル保存"
        // Only BulkSet followed by Update changes bytes. BulkSet alone only fills the boxes, so
        // the file stays as it was read.
        QTest::addColumn<bool>("heightsSet");     // holes 1 to 16 get the bulk height of 80
        QTest::newRow("save right after opening") << QList<int>{} << false;
        QTest::newRow("update of an unchanged screen") << QList<int>{Update} << false;
        QTest::newRow("bulk set without update leaves heights") << QList<int>{BulkSet} << false;
        QTest::newRow("bulk set and update") << QList<int>{BulkSet, Update} << true;
    }
    void saveRoundTrip() {
        QFETCH(QList<int>, commands);
        QFETCH(bool, heightsSet);
        QTemporaryDir dir;
        const QString path = OpenSample(dir);
        QByteArray expected = ReadBytes(path);
        if (heightsSet) {
            // Holes 1 to 16 hold a height of 6000 in the sample; 17 to 20 are empty and stay so.
            for (int hole = 1; hole <= 16; ++hole) {
                // The leading "\r\n" makes the match start at the beginning of a line, so one
                // label cannot match the tail of another line.
                const QByteArray from = "\r\n" + LabelBytes(64 + hole - 1) + ",6000\r\n";
                // Fails if the sample stops holding 6000 for that hole, instead of silently
                // expecting unchanged bytes.
                QVERIFY2(expected.contains(from), from.constData());
                expected.replace(from, "\r\n" + LabelBytes(64 + hole - 1) + ",80000\r\n");
            }
        }
        Form1 &f = TheForm1();
        Activate(f);
        // Set in every row, but it is read only when BulkSet is among the commands.
        f.Text4->SetText(QStringLiteral("80"));
        for (const int command : commands)
            f.Command1_Click(std::int16_t(command));
        f.Command1_Click(Save);
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(ReadBytes(path), expected);
    }

    // A save that stalls on the medium: the window's own timers keep running
    // (it repaints and answers screen readers), the box with "中止" shows,
    // the operator's clicks are held back, and 中止 ends the wait with the
    // old file as it was.
    void stalledSaveKeepsTheWindowAlive() {
        QTemporaryDir dir;
        const QString path = OpenSample(dir);
        const QByteArray original = ReadBytes(path);
        Form1 &f = TheForm1();
        Activate(f);
        f.Text1(SlotMap::TitleSlot).SetText(QStringLiteral("新しいタイトル"));
        // The title change gives the save something new to write, so the stall hits a real
        // replacement of the file.
        f.Command1_Click(Update);
        WaitForFileWorkWithProgress();
        // From here on, the save's write step hangs until it is cancelled.
        SafeFileIo::SetStallForTest(SafeFileIo::Step::Write);

        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        // Counts 20 ms ticks while the save is waiting, to prove the window's own event loop keeps
        // running.
        ticker.start(20);
        QString boxText;
        bool heldBack = false;
        int ticksWhenShown = 0;
        // Runs while Command1_Click(Save) is still waiting: the progress box shows after
        // tk::ProgressDelay, and this fires 300 ms later.
        QTimer::singleShot(tk::ProgressDelay + std::chrono::milliseconds(300), [&] {
            QDialog *box = tk::ProgressBox();
            QVERIFY(box && box->isVisible());
            // With 20 ms ticks, at least 10 means at least about 200 ms of timers ran during the
            // stalled save.
            ticksWhenShown = ticks;
            boxText = box->findChild<QLabel *>()->text();
            if (const QByteArray shots = qgetenv("FORM1_SCREENSHOT_DIR"); !shots.isEmpty())
                box->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/progress-box.png"));
            // A click on the editing screen meanwhile starts nothing.
            QTest::mouseClick(&f.Command1(Exit), Qt::LeftButton);
            // Exit was clicked, but m_ends is still 0, so the click started nothing.
            heldBack = m_ends == 0;
            // The box's only push button cancels the save, which lets Command1_Click(Save) return.
            box->findChild<QPushButton *>()->click();
        });
        f.Command1_Click(Save);
        // Clears the stall and waits up to 10 seconds for the background write, so no worker
        // outlives the test or touches the next one.
        SafeFileIo::SetStallForTest(std::nullopt);
        OffThread::SetWaiter({});
        QVERIFY(SafeFileIo::WaitForWorkers(std::chrono::seconds(10)));

        QVERIFY2(ticksWhenShown >= 10, qPrintable(QString::number(ticksWhenShown)));
        QCOMPARE(boxText, QStringLiteral("保存しています…"));
        QVERIFY(heldBack);
        // The box is gone after the cancelled save, and one message says the save of sample.csv
        // was stopped.
        QCOMPARE(tk::ProgressBox(), nullptr);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].startsWith(QStringLiteral("「sample.csv」の保存を中止しました。")),
                 qPrintable(m_messages[0]));
        QCOMPARE(ReadBytes(path), original);
        // Nothing left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("sample.csv")});
    }

    void replacedFileAsksBeforeOverwriting_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("いいえ keeps the other program's file") << false;
        QTest::newRow("はい saves, and the next save asks nothing") << true;
    }
    void replacedFileAsksBeforeOverwriting() {
        QFETCH(bool, answer);
        QTemporaryDir dir;
        const QString path = OpenSample(dir);
        const QByteArray original = ReadBytes(path);
        // Another program writes a new file and renames it over the old one.
        const QByteArray other = "other,1\r\n";
        QVERIFY(WriteBytes(dir.filePath(QStringLiteral("new.tmp")), other));
        QVERIFY(QFile::remove(path));
        // QFile::rename does not overwrite an existing file, hence the remove first. This gives
        // the old path a new file, as a replace by another program would.
        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("new.tmp")), path));
        QStringList questions;
        // Every question the save asks goes here and gets the row's answer instead of a dialog.
        tk::SetQuestionSink([&](const QString &text) {
            questions << text;
            return answer;
        });
        Form1 &f = TheForm1();
        Activate(f);
        f.Command1_Click(Save);
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(QStringLiteral("「sample.csv」")), qPrintable(questions[0]));
        QVERIFY(questions[0].contains(QStringLiteral("上書きして保存しますか？")));
        QVERIFY(m_messages.isEmpty());
        // "No" keeps the other program's bytes. "Yes" writes the record, unchanged since opening,
        // so the file equals the sample again.
        QCOMPARE(ReadBytes(path), answer ? original : other);
        if (answer) {
            f.Command1_Click(Save);
            // After a "yes" the save treats the file it wrote as its own, so the second save asks
            // no second question.
            QCOMPARE(questions.size(), 1);
            QVERIFY(m_messages.isEmpty());
        }
    }

    void saveIntoMissingFolder() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/a.csv"));
        Program().File.SetCurrentFile(path);
        TheForm1().Command1_Click(Save);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(QStringLiteral("a.csv")), qPrintable(m_messages[0]));
        QVERIFY(m_messages[0].contains(QStringLiteral("フォルダが見つからない")));
        // The save reports the missing folder by file name and creates neither the folder nor the
        // file.
        QVERIFY(!QFileInfo::exists(path));
    }

    void unencodableCharacterNamed_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("where");
        QTest::newRow("title") << SlotMap::TitleSlot << "タイトル に";
        QTest::newRow("angle of hole 3") << SlotMap::AngleSlots + 2 << "穴3 の 角度 に";
        QTest::newRow("header slot by its label") << 0 << "「データ番号」 に";
    }
    void unencodableCharacterNamed() {
        QFETCH(int, slot);
        QFETCH(QString, where);
        QTemporaryDir dir;
        const QString path = OpenSample(dir);
        const QByteArray original = ReadBytes(path);
        Form1 &f = TheForm1();
        Activate(f);
        // A character outside what the file's encoding can hold. The update accepts it; only the
        // save refuses it.
        f.Text1(slot).SetText(QStringLiteral("a\U0001F600"));
        f.Command1_Click(Update);
        f.Command1_Click(Save);
        QCOMPARE(m_messages.size(), 1);
        // The message starts with the field's name (a header slot is named by its label), then
        // names the character and the file. The file on disk stays unchanged.
        QVERIFY2(m_messages[0].startsWith(where), qPrintable(m_messages[0]));
        QVERIFY(m_messages[0].contains(QStringLiteral("「\U0001F600」")));
        QVERIFY(m_messages[0].contains(QStringLiteral("sample.csv")));
        QCOMPARE(ReadBytes(path), original);
    }

    void exitEndsTheProgram() {
        Form1 &f = TheForm1();
        f.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.Text1(SlotMap::TitleSlot).SetText(QStringLiteral("edit"));
        // Exit ends the program at once: the end count is 1, the form hides, and the typed title
        // is never copied into the record.
        f.Command1_Click(Exit);
        QCOMPARE(m_ends, 1);
        QVERIFY(tk::ProgramEnded());
        QVERIFY(!f.isVisible());
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::TitleSlot], QString()); // nothing updated
    }

    void closeBoxEndsTheProgram() {
        Form1 &f = TheForm1();
        f.Show();
        TheForm3().Show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The window's close box takes the same path as Exit and also hides the help screen shown
        // beside it.
        f.close();
        QCOMPARE(m_ends, 1);
        QVERIFY(!f.isVisible());
        QVERIFY(!TheForm3().isVisible()); // the other screens go with it
    }

    void fileSelectionShowsForm2() {
        Form1 &f = TheForm1();
        f.Show();
        // Form2 is created only when file selection is pressed, and the editing screen stays
        // visible beside it.
        QVERIFY(!Form2Exists());
        f.Command1_Click(FileSelect);
        QVERIFY(Form2Exists());
        QTRY_VERIFY(TheForm2().isVisible());
        QVERIFY(f.isVisible());
    }

    void helpIconResetsStepsFirst() {
        Program().PcGuideStep = 5;
        Program().MachineGuideStep = 3;
        // The help icon sets both guide steps back to 0 and then creates and shows the help
        // screen.
        TheForm1().Picture1_Click();
        QCOMPARE(Program().PcGuideStep, 0);
        QCOMPARE(Program().MachineGuideStep, 0);
        QVERIFY(Form3Exists());
        QTRY_VERIFY(TheForm3().isVisible());
    }

    void otherIndexDoesNothing() {
        Form1 &f = TheForm1();
        const auto before = Program().File.Data.SlotValues;
        // Indexes outside the command list change no slot, end nothing and open no screen.
        f.Command1_Click(5);
        f.Command1_Click(-1);
        QVERIFY(Program().File.Data.SlotValues == before);
        QCOMPARE(m_ends, 0);
        QVERIFY(!Form2Exists());
    }

  private:
    // A fresh copy of the sample file, read into the record as "開   く" does.
    QString OpenSample(QTemporaryDir &dir) {
        // Works on a copy in the temporary folder, so saves never write over the example file.
        // qFatal stops the whole run if the copy or the read fails, since every later check would
        // be meaningless.
        const QString path = dir.filePath(QStringLiteral("sample.csv"));
        if (!QFile::copy(QStringLiteral(TM_EXAMPLES_DIR "/sample.csv"), path))
            qFatal("no sample file");
        if (OpenInto(path))
            qFatal("sample file not read");
        return path;
    }

    static QByteArray LabelBytes(int slot) {
        // The label of a slot as the sample file's own bytes.
        QFile file(QStringLiteral(TM_EXAMPLES_DIR "/sample.csv"));
        // Reads line number slot of the sample, so it assumes the sample holds one line per slot
        // in slot order. Splitting on '\n' leaves the '\r' at the line's end, after the label. A
        // line that does not exist gives an empty label.
        file.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = file.readAll().split('\n');
        return lines.value(slot).split(',').value(0);
    }

    static void Activate(Form1 &f) {
        f.Show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // Filling happens on activation, so a test waits until the form is the last active one
        // before reading or typing into it.
        QTRY_COMPARE(tk::Form::LastActive(), &f);
    }

    ScreenFixture m_screen;
    // Both are references into m_screen's Ends and Messages. Declaring them after m_screen makes
    // the fixture exist before they are bound.
    int &m_ends = m_screen.Ends;
    QStringList &m_messages = m_screen.Messages;
};

// Creates the application and runs each private slot as a test, with init before it and cleanup
// after it.
QTEST_MAIN(TestForm1Commands)

#include "tst_form1_commands.moc"
