#include "ScreenTestSupport.h"
#include "TestFiles.h"

#include "store/ProgramStore.h"
#include "data/OperationDataFile.h"
#include "screens/Forms.h"
#include "screens/OpenDataFile.h"
#include "screens/edit/Form1.h"
#include "screens/fileselect/Form2.h"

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
        StartWithQuietHooks();
        tk::SetMessageSink([this](const QString &t) { m_messages << t; });
        m_messages.clear();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("folder.csv")));
        QVERIFY(QFile::copy(QStringLiteral(TM_TEST_DATA_DIR "/form2_short.csv"), In("A.csv")));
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
        Program().Data.SlotValues[0] = QStringLiteral("before");

        // "開   く" on the file selection screen, with the file selected in its folder.
        Form2 &choose = TheForm2();
        choose.Dir1->SetPath(m_dir->path());
        choose.File1->SetPath(m_dir->path());
        const auto listed = choose.File1->findItems(name, Qt::MatchExactly);
        if (!listed.isEmpty())
            choose.File1->setCurrentItem(listed.first());
        const OperationData start = Program().Data;
        OperationData byButton = start;
        QStringList buttonMessages;
        if (!listed.isEmpty()) {
            choose.Command1->click();
            byButton = Program().Data;
            buttonMessages = m_messages;
        } else {
            // A name that the list cannot show: what the reader says of it.
            OperationData scratch;
            const std::optional<FileError> error = ReadOperationDataFile(scratch, In(name));
            QVERIFY(error);
            buttonMessages << ReadErrorMessage(*error);
        }

        Program().Data = start;
        m_messages.clear();
        QCOMPARE(OpenDataFile(OutsidePath(In(name))), opens);
        const OperationData &byPath = Program().Data;
        QCOMPARE(m_messages, buttonMessages);
        QCOMPARE(byPath.DataFilePath, byButton.DataFilePath);
        QCOMPARE(byPath.DataFileName, byButton.DataFileName);
        QCOMPARE(byPath.SlotLabels, byButton.SlotLabels);
        QCOMPARE(byPath.SlotValues, byButton.SlotValues);
        if (opens) {
            QVERIFY(m_messages.isEmpty());
            QCOMPARE(byPath.DataFilePath, In(name));
            QCOMPARE(byPath.DataFileName, name);
        } else {
            QCOMPARE(m_messages.size(), 1);
            QVERIFY2(m_messages.first().contains(name), qPrintable(m_messages.first()));
            QCOMPARE(byPath.DataFilePath, QString());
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
        const OperationData &data = Program().Data;
        if (opened.isEmpty()) {
            QCOMPARE(m_messages.size(), 1);
            QVERIFY2(m_messages.first().startsWith(message), qPrintable(m_messages.first()));
            QCOMPARE(data.DataFilePath, QString());
        } else {
            QCOMPARE(m_messages, QStringList());
            QCOMPARE(data.DataFilePath, In(opened));
            QCOMPARE(data.SlotValues[2], QStringLiteral("取付板テスト"));
        }
    }

    // What the operator sees after a drop: the new record with its path and
    // name, or the message and the screen as it was. Dropped on the window or
    // on a field, the result is the same.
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
        const OperationData &data = Program().Data;
        if (opened.isEmpty()) {
            QCOMPARE(data.DataFilePath, QString());
            QCOMPARE(edit.Text2->Text(), QString());
            QVERIFY(!edit.Command1(2).isEnabled());
            // Nothing pasted: the field keeps its text.
            QCOMPARE(edit.Text1(24).Text(), fieldBefore);
        } else {
            QCOMPARE(data.DataFilePath, In(opened));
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
    QStringList m_messages;
    QString m_oldCurrent;
};

QTEST_MAIN(TestOpenOutside)
#include "tst_open_outside.moc"
