#include "ScreenTestSupport.h"
#include "TestFiles.h"

#include "data/OperationDataFile.h"
#include "screens/Forms.h"
#include "screens/OpenDataFile.h"
#include "screens/edit/Form1.h"
#include "screens/fileselect/Form2.h"
#include "store/ProgramStore.h"

#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// A file that comes from outside the program, by its path on the command line
// or dropped from a file manager, opens as "開   く" opens it.
class TestOpenOutside : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        m_screen.Start();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("folder.csv")));
        QVERIFY(QFile::copy(QStringLiteral(TM_TEST_DATA_DIR "/form2_full.csv"), In("A.csv")));
        QVERIFY(QFile::copy(QStringLiteral(TM_TEST_DATA_DIR "/form2_truncated.csv"), In("BAD.csv")));
        QVERIFY(QFile::copy(QStringLiteral(TM_TEST_DATA_DIR "/form2_short.csv"), In("notes.txt")));
        m_oldCurrent = QDir::currentPath();
    }
    void cleanup() {
        QDir::setCurrent(m_oldCurrent);
        ResetScreensAndRecord();
        m_dir.reset();
    }

    // The path as the editing screen shows it, whatever way it was given.
    void outsidePathIsAbsoluteAndClean_data() {
        // "~" stands for the current folder, which each case makes anew.
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("absolute") << "/media/op/USB/A.csv"
                                  << "/media/op/USB/A.csv";
        QTest::newRow("relative to the current folder") << "A.csv"
                                                        << "~/A.csv";
        QTest::newRow("with dot segments") << "./sub/../A.csv"
                                           << "~/A.csv";
        QTest::newRow("doubled separators") << "/media//op/USB/A.csv"
                                            << "/media/op/USB/A.csv";
    }
    void outsidePathIsAbsoluteAndClean() {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QVERIFY(QDir::setCurrent(m_dir->path()));
        shown.replace(QLatin1Char('~'), QDir::currentPath());
        QCOMPARE(OutsidePath(given), shown);
    }

    // Each file opened from outside gives exactly what "開   く" gives for it:
    // the same record, path, name and message.
    void sameAsTheOpenButton_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("operation data file") << "A.csv" << true;
        QTest::newRow("not an operation data file") << "BAD.csv" << false;
        QTest::newRow("no such file") << "GONE.csv" << false;
        QTest::newRow("a folder named like a data file") << "folder.csv" << false;
    }
    void sameAsTheOpenButton() {
        QFETCH(QString, name);
        QFETCH(bool, opens);
        Program().File.Data.SlotValues[0] = QStringLiteral("before");

        // "開   く" on the file selection screen, with the file selected in its folder.
        Form2 &choose = TheForm2();
        choose.Dir1->SetPath(m_dir->path());
        choose.File1->SetPath(m_dir->path());
        const auto listed = choose.File1->findItems(name, Qt::MatchExactly);
        if (!listed.isEmpty())
            choose.File1->setCurrentItem(listed.first());
        const OperationData start = Program().File.Data;
        OperationData byButton = start;
        QString buttonPath;
        QStringList buttonMessages;
        if (!listed.isEmpty()) {
            choose.Command1->click();
            byButton = Program().File.Data;
            buttonPath = Program().File.Path();
            buttonMessages = m_messages;
        } else {
            // A name that the list cannot show: what the reader says of it.
            OperationData scratch;
            const std::optional<FileError> error = ReadInto(scratch, In(name));
            QVERIFY(error);
            buttonMessages << ReadErrorMessage(*error);
        }

        Program().File.Reset();
        Program().File.Data = start;
        m_messages.clear();
        QCOMPARE(OpenDataFile(OutsidePath(In(name))), opens);
        const OperationData &byPath = Program().File.Data;
        QCOMPARE(m_messages, buttonMessages);
        QCOMPARE(Program().File.Path(), buttonPath);
        QCOMPARE(byPath.SlotLabels, byButton.SlotLabels);
        QCOMPARE(byPath.SlotValues, byButton.SlotValues);
        if (opens) {
            QVERIFY(m_messages.isEmpty());
            QCOMPARE(Program().File.Path(), In(name));
            QCOMPARE(Program().File.Name(), name);
        } else {
            QCOMPARE(m_messages.size(), 1);
            QVERIFY2(m_messages.first().contains(name), qPrintable(m_messages.first()));
            QCOMPARE(Program().File.Path(), QString());
            QCOMPARE(byPath.SlotValues[0], QStringLiteral("before"));
        }
    }

    // A name on the command line opens exactly the file its bytes name, or
    // is refused saying why; never a file whose name only looks the same.
    void commandLineName_data() {
        QTest::addColumn<QByteArray>("argument"); // relative to the folder of the files
        QTest::addColumn<QString>("opened");      // empty: refused with one message
        QTest::addColumn<QString>("message");     // what the message begins with
        QTest::newRow("plain name") << QByteArray("A.csv") << "A.csv"
                                    << "";
        QTest::newRow("Japanese name") << QStringLiteral("運転.csv").toUtf8() << "運転.csv"
                                       << "";
        QTest::newRow("name not valid UTF-8, a lookalike beside it")
            << QByteArray("\xE9t\xE9.csv") << ""
            << "ファイル名「\uFFFDt\uFFFD.csv」には文字として読めないバイト";
        QTest::newRow("empty argument") << QByteArray() << ""
                                        << "開くファイルの名前が空です。";
    }
    void commandLineName() {
        QFETCH(QByteArray, argument);
        QFETCH(QString, opened);
        QFETCH(QString, message);
        QVERIFY(QFile::copy(In("A.csv"), In(QStringLiteral("運転.csv"))));
        // What Qt's decoding makes of the Latin-1 name "été.csv".
        QVERIFY(QFile::copy(In("A.csv"), In(QStringLiteral("\uFFFDt\uFFFD.csv"))));
        QVERIFY(WriteBytes(QFile::encodeName(m_dir->path()) + "/\xE9t\xE9.csv", "not,ours\r\n"));
        QVERIFY(QDir::setCurrent(m_dir->path()));

        QCOMPARE(OpenCommandLineFile(argument), !opened.isEmpty());
        const OperationData &data = Program().File.Data;
        if (opened.isEmpty()) {
            QCOMPARE(m_messages.size(), 1);
            QVERIFY2(m_messages.first().startsWith(message), qPrintable(m_messages.first()));
            QCOMPARE(Program().File.Path(), QString());
        } else {
            QCOMPARE(m_messages, QStringList());
            QCOMPARE(Program().File.Path(), In(opened));
            QCOMPARE(data.SlotValues[2], QStringLiteral("取付板テスト"));
        }
    }

    // What the operator sees after a drop: the new record with its path and
    // name, or the message and the screen as it was. Dropped on the window or
    // on a field, the result is the same.
    // A file that is plainly no operation data, opened from outside: the
    // operator is asked first, and いいえ keeps the record and path as they
    // were; a save over a file read with fewer than 164 lines asks too, and
    // いいえ keeps its bytes.
    void fileShapesFromOutside_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asked");
        QByteArray full;
        {
            QFile file(QStringLiteral(TM_TEST_DATA_DIR "/form2_full.csv"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            full = file.readAll();
        }
        QByteArray household;
        for (int i = 0; i < 164; ++i)
            household += "2026/01/" + QByteArray::number(i % 28 + 1) + ",bread and milk " +
                         QByteArray::number(i) + "\r\n";
        QTest::newRow("operation data: no question") << full << false;
        QTest::newRow("a data file a few lines short: no question")
            << full.left(full.lastIndexOf("\r\n", full.size() - 3) + 2) << false;
        QTest::newRow("three lines") << QByteArray("a,1\r\nb,2\r\nc,3\r\n") << true;
        QTest::newRow("household list of 164 lines") << household << true;
        QTest::newRow("more than 164 lines") << full + "extra,1\r\n" << true;
    }
    void fileShapesFromOutside() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asked);
        QVERIFY(WriteBytes(In("shape.csv"), bytes));
        QStringList questions;
        tk::SetQuestionSink([&questions](const QString &q) {
            questions << q;
            return false;
        });
        Program().File.Data.SlotValues[0] = QStringLiteral("before");
        QCOMPARE(OpenDataFile(In("shape.csv"), OpenedFrom::Outside), !asked);
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked) {
            QVERIFY2(
                questions[0].startsWith(QStringLiteral("「shape.csv」は運転データファイルではないようです")),
                qPrintable(questions[0]));
            QCOMPARE(Program().File.Path(), QString());
            QCOMPARE(Program().File.Data.SlotValues[0], QStringLiteral("before"));
            // Opened anyway (はい), a short file is saved only after a second yes.
            tk::SetQuestionSink([&questions](const QString &q) {
                questions << q;
                return true;
            });
            QVERIFY(OpenDataFile(In("shape.csv"), OpenedFrom::Outside));
            tk::SetQuestionSink([&questions](const QString &q) {
                questions << q;
                return false;
            });
            Program().File.Save([](const QString &q) { return tk::AskYesNo(q); });
            const bool short_ = Program().File.Data.RecordsRead < SlotMap::SlotCount;
            QCOMPARE(questions.size(), short_ ? 3 : 2);
            if (short_)
                QVERIFY2(questions[2].contains(QStringLiteral("164行の運転データファイルとして書き換えます")),
                         qPrintable(questions[2]));
            if (short_)
                QCOMPARE(ReadBytes(In("shape.csv")), bytes);
        } else {
            QCOMPARE(Program().File.Path(), In("shape.csv"));
        }
    }

    // A drop over updates not yet saved asks first; いいえ keeps the record.
    void dropOverUnsavedUpdatesAsks() {
        QVERIFY(OpenDataFile(In("A.csv")));
        Program().File.Data.SlotValues[SlotMap::TitleSlot] = QStringLiteral("更新済み");
        QVERIFY(Program().File.Modified());
        QStringList questions;
        tk::SetQuestionSink([&questions](const QString &q) {
            questions << q;
            return false;
        });
        QVERIFY(WriteBytes(In("B.csv"), ReadBytes(In("A.csv"))));
        Form1 &edit = TheForm1();
        edit.Show();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(In("B.csv"))});
        const QPoint at = edit.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&edit, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&edit, &drop);
        QTRY_COMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(QStringLiteral("保存していない変更があります")),
                 qPrintable(questions[0]));
        QCOMPARE(Program().File.Path(), In("A.csv"));
        QCOMPARE(Program().File.Data.SlotValues[SlotMap::TitleSlot], QStringLiteral("更新済み"));
    }

    // After a file is opened from outside, the file selection screen shows its folder.
    void fileSelectionFollowsTheOpenFile() {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("sub")));
        QVERIFY(QFile::copy(In("A.csv"), In("sub/C.csv")));
        TheForm2().Show();
        QVERIFY(OpenDataFile(In("sub/C.csv"), OpenedFrom::Outside));
        QCOMPARE(TheForm2().Dir1->Path(), In("sub"));
        QVERIFY(!TheForm2().File1->findItems(QStringLiteral("C.csv"), Qt::MatchExactly).isEmpty());
    }

    void dropOnTheEditingScreen_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<int>("messages");
        QTest::newRow("data file on the window") << QStringList{"A.csv"} << "window" << true << "A.csv" << 0;
        QTest::newRow("data file on an X field") << QStringList{"A.csv"} << "X field" << true << "A.csv" << 0;
        QTest::newRow("data file on a tool selector")
            << QStringList{"A.csv"} << "tool" << true << "A.csv" << 0;
        QTest::newRow("unreadable data file") << QStringList{"BAD.csv"} << "window" << true << "" << 1;
        QTest::newRow("text file") << QStringList{"notes.txt"} << "X field" << false << "" << 0;
        QTest::newRow("two data files") << QStringList{"A.csv", "BAD.csv"} << "window" << false << "" << 0;
    }
    void dropOnTheEditingScreen() {
        QFETCH(QStringList, files);
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        QFETCH(QString, opened);
        QFETCH(int, messages);
        Form1 &edit = TheForm1();
        edit.Show();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        QWidget *on = &edit;
        if (target == QLatin1String("X field"))
            on = &edit.Text1(24);
        else if (target == QLatin1String("tool"))
            on = edit.Combo1(0).lineEdit();
        const QString fieldBefore = edit.Text1(24).Text();

        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &name : files)
            urls << QUrl::fromLocalFile(In(name));
        mime.setUrls(urls);
        mime.setText(urls.first().toString());
        const QPoint at = on->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &drop);
        QCoreApplication::processEvents();

        QCOMPARE(m_messages.size(), messages);
        if (opened.isEmpty()) {
            QCOMPARE(Program().File.Path(), QString());
            QCOMPARE(edit.Text2->Text(), QString());
            QVERIFY(!edit.Command1(2).isEnabled());
            // Nothing pasted: the field keeps its text.
            QCOMPARE(edit.Text1(24).Text(), fieldBefore);
        } else {
            QCOMPARE(Program().File.Path(), In(opened));
            QCOMPARE(edit.Text2->Text(), In(opened));
            QCOMPARE(edit.Text3->Text(), opened);
            QCOMPARE(edit.Text1(2).Text(), QStringLiteral("取付板テスト"));
            QVERIFY(edit.Command1(2).isEnabled());
        }
    }

  private:
    QString In(const char *name) const { return In(QString::fromLatin1(name)); }
    QString In(const QString &name) const { return QDir(m_dir->path()).filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    ScreenFixture m_screen;
    QStringList &m_messages = m_screen.Messages;
    QString m_oldCurrent;
};

QTEST_MAIN(TestOpenOutside)
#include "tst_open_outside.moc"
