// The program started on a real X server that takes only clients with its
// key: it shows its window with the key, and says in one line of its own what
// to do when the server refuses it, whichever check finds the refusal.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <utility>

class TestDisplay : public QObject {
    Q_OBJECT

  private:
    // xwininfo run as a client with this key: its exit code and what it printed.
    static std::pair<int, QString> WindowInfo(const QString &display, const QString &authority,
                                              const QStringList &arguments) {
        QProcess info;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("XAUTHORITY"), authority);
        info.setProcessEnvironment(environment);
        info.start(QStringLiteral("xwininfo"), arguments);
        info.waitForFinished();
        const int code = info.exitStatus() == QProcess::NormalExit ? info.exitCode() : -1;
        return {code, QString::fromUtf8(info.readAllStandardOutput())};
    }
    static bool ServerAnswers(const QString &display, const QString &authority) {
        return WindowInfo(display, authority, {QStringLiteral("-root")}).first == 0;
    }
    static bool WindowShown(const QString &display, const QString &authority) {
        return WindowInfo(display, authority, {QStringLiteral("-root"), QStringLiteral("-tree")})
            .second.contains(QStringLiteral("タッピングマシン"));
    }

  private slots:
    void refusalSaidInOneLine_data() {
        QTest::addColumn<QString>("authority"); // "right", "wrong", "missing"
        QTest::addColumn<bool>("shows");
        QTest::newRow("the server's own key") << "right" << true;
        // Found only when Qt connects: the file holds a key for the display.
        QTest::newRow("another key (a wrong XAUTHORITY)") << "wrong" << false;
        // Found by the program's own probe before Qt starts.
        QTest::newRow("no key file (sudo without the user's)") << "missing" << false;
    }
    void refusalSaidInOneLine() {
        QFETCH(QString, authority);
        QFETCH(bool, shows);
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString xauth = QStandardPaths::findExecutable(QStringLiteral("xauth"));
        if (xvfb.isEmpty() || xauth.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            QSKIP("Xvfb, xauth and xwininfo are needed (packages xvfb, xauth, x11-utils)");
        QTemporaryDir dir;
        const QString display = QStringLiteral(":985");
        const auto addKey = [&](const QString &file, const QByteArray &key) {
            return QProcess::execute(xauth,
                                     {QStringLiteral("-q"), QStringLiteral("-f"), file, QStringLiteral("add"),
                                      display, QStringLiteral("."), QString::fromLatin1(key)}) == 0;
        };
        const QString serverKeys = dir.filePath(QStringLiteral("server"));
        const QString otherKeys = dir.filePath(QStringLiteral("other"));
        QVERIFY(addKey(serverKeys, "0123456789abcdef0123456789abcdef"));
        QVERIFY(addKey(otherKeys, "fedcba9876543210fedcba9876543210"));
        QProcess server;
        server.start(xvfb, {display, QStringLiteral("-auth"), serverKeys, QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("800x700x24")});
        QVERIFY(server.waitForStarted());
        // The program starts once the server takes clients: one that found no
        // server yet would fail for another reason than the one each row tests.
        QVERIFY(QTest::qWaitFor([&] { return ServerAnswers(display, serverKeys); }, 30000));
        const QString chosen = authority == QLatin1String("right")   ? serverKeys
                               : authority == QLatin1String("wrong") ? otherKeys
                                                                     : dir.filePath(QStringLiteral("none"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_IM_MODULE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("XAUTHORITY"), chosen);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        environment.insert(QStringLiteral("HOME"), dir.path());
        // No session bus to be started for this display: D-Bus would launch one
        // on the fly, and a slow launch holds the start by its own time limit.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TM_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        if (shows) {
            // The wait guards against a hang; it is no time limit (the sanitizer
            // build on a busy machine starts slowly).
            QVERIFY(QTest::qWaitFor([&] { return WindowShown(display, serverKeys); }, 120000));
            program.kill();
            program.waitForFinished();
        } else {
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 1);
            const QStringList lines =
                QString::fromUtf8(program.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.front().startsWith(QStringLiteral("画面に接続できません")) &&
                         lines.front().contains(chosen),
                     qPrintable(lines.front()));
        }
        server.terminate();
        server.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestDisplay)
#include "tst_display.moc"
