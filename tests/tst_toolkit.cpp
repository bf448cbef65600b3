/*
 * Tests the toolkit layer that the forms are built on. The cases cover display and input-method
 * detection, twip-to-pixel conversion, form activation and painting order, combo boxes, control
 * arrays, frame caching, message and question boxes, progress cancelling, fonts and tab order.
 * FakeXServer stands in for a local X server so the display probe can be tried against a server
 * that is gone, one that accepts and one that refuses. ScopedEnvironment changes variables for a
 * single case and restores them afterwards. Each case starts from a reset program-end state, with
 * the end hook and message sink pointed at counters on the test object.
 */
#include "tests/FormTestSupport.h"
#include "toolkit/ControlArray.h"
#include "toolkit/Controls.h"
#include "toolkit/Fonts.h"
#include "toolkit/Form.h"
#include "toolkit/InputMethod.h"
#include "toolkit/Look.h"
#include "toolkit/Program.h"
#include "toolkit/Progress.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// An X server's listening socket for display 987, abstract or as a file. It
// answers each connection's setup as a server does: it lets the client in,
// or refuses it as a server refuses a client without its key.
class FakeXServer {
  public:
    // An abstract socket has no file to remove, so m_file stays empty for it and the destructor
    // unlinks nothing.
    FakeXServer(bool abstract, bool refuses) : m_file(abstract ? QByteArray() : Path()), m_refuses(refuses) {
        // SOCK_CLOEXEC keeps the socket out of child processes such as Xvfb and xauth.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Value-initialised, so sun_path is all zeros and an abstract address's first byte is
        // already the required null.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = Path();
        // An abstract address begins with a null byte, so the path is copied one byte further in.
        const int offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.constData(), std::size_t(path.size()));
        // The length covers only the path, plus the leading null for abstract, and not the whole
        // sun_path. Abstract names are matched byte for byte over this length, so any trailing
        // zeros would become part of the name.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(offset + path.size()));
        // A socket file left behind by an earlier run would make bind fail with the address in
        // use.
        if (!abstract)
            ::unlink(path.constData());
        // The thread starts only after bind and listen both succeed. Cases check Listening() so
        // they fail instead of probing nothing.
        m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
                      ::listen(m_fd, 4) == 0;
        // Serve runs on its own thread because the probe under test blocks the test's thread while
        // it connects and reads.
        if (m_listening)
            m_thread = std::thread([this] { Serve(); });
    }
    // m_stop is set before the join. Serve re-checks it at least every 20 ms poll, so the join
    // waits that long at most, plus one Answer in progress.
    ~FakeXServer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        // The descriptor is closed only after the thread has stopped using it.
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_file.isEmpty())
            ::unlink(m_file.constData());
    }
    bool Listening() const { return m_listening; }
    // Display 987 maps to socket name X987, the name a client tries for ":987".
    static QByteArray Path() { return "/tmp/.X11-unix/X987"; }

  private:
    // Connections are answered one at a time on this thread, and each client socket is closed
    // after its reply.
    void Serve() {
        while (!m_stop) {
            pollfd wait{m_fd, POLLIN, 0};
            // The 20 ms timeout keeps the loop checking m_stop even when no client ever connects.
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            Answer(client);
            ::close(client);
        }
    }
    // The setup request: 12 bytes, then the key's name and data, each padded to 4.
    void Answer(int client) {
        // The client gets up to 2 s to send its request.
        pollfd wait{client, POLLIN, 0};
        // Bytes 6–7 and 8–9 hold the lengths of the key's name and data, read here as
        // little-endian.
        unsigned char request[12] = {};
        if (::poll(&wait, 1, 2000) <= 0 || ::recv(client, request, sizeof request, MSG_WAITALL) != 12)
            return; // a socket probe that only connects
        // Rounds up to a multiple of 4. For example, 18 gives (18 + 3) & ~3 = 20, and 16 stays 16.
        const auto padded = [](int n) { return (n + 3) & ~3; };
        const int nameLength = request[6] | request[7] << 8;
        const int dataLength = request[8] | request[9] << 8;
        // The key is read and thrown away: the fake server lets anyone in or refuses everyone,
        // whatever the key is.
        std::vector<char> key(std::size_t(padded(nameLength) + padded(dataLength)));
        if (!key.empty())
            ::recv(client, key.data(), key.size(), MSG_WAITALL);
        // Status, reason length, protocol 11.0, then the length of the rest in 4-byte units:
        // a refusal's reason, or the fixed part of a setup with no screens.
        const QByteArray reason = "No protocol specified\n\0\0";
        // Byte 0 is the status, byte 1 the reason length, bytes 2–3 the major version and bytes
        // 6–7 the length of what follows, in 4-byte units.
        QByteArray reply(8, '\0');
        reply[0] = m_refuses ? 0 : 1;
        reply[1] = m_refuses ? char(reason.size() - 2) : 0;
        reply[2] = 11;
        // For acceptance, 8 units are the 32 zero bytes appended on the next line.
        reply[6] = char(m_refuses ? reason.size() / 4 : 8);
        reply += m_refuses ? reason : QByteArray(32, '\0');
        ::send(client, reply.constData(), std::size_t(reply.size()), MSG_NOSIGNAL);
    }

    // Empty for an abstract socket. Otherwise it is the socket file to unlink on destruction.
    QByteArray m_file;
    bool m_refuses;
    int m_fd = -1;
    bool m_listening = false;
    // Atomic because the destructor writes it on the test's thread while Serve reads it on its
    // own.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Sets the environment for one case and puts it back afterwards.
class ScopedEnvironment {
  public:
    // A null QByteArray, as from QByteArray(), unsets the variable. An empty non-null one would
    // set it to an empty value. The earlier state is saved before every call, including repeated
    // calls for the same name.
    void Set(const char *name, const QByteArray &value) {
        m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Restored in reverse order, so a name set twice ends with the value saved by its first Set,
    // the one from before the case.
    ~ScopedEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->WasSet)
                qputenv(it->Name, it->Value);
            else
                qunsetenv(it->Name);
        }
    }

  private:
    struct Saved {
        // Kept as a pointer, not a copy. The callers here pass string literals, which outlive the
        // object.
        const char *Name;
        bool WasSet;
        QByteArray Value;
    };
    std::vector<Saved> m_saved;
};

// A form that counts its activations and paints and records how many paints came before the first
// activation, with four controls for focus, tab and state cases.
class CountingForm : public tk::Form {
  public:
    // Control rectangles are in twips: {150, 150, 1500, 300} comes out as 10, 10, 100, 20 pixels
    // at 15 twips per pixel.
    explicit CountingForm(const QString &caption) : tk::Form(caption, 3000, 1500) {
        box = new tk::TextBox(this, {150, 150, 1500, 300});
        other = new tk::TextBox(this, {150, 600, 1500, 300});
        combo = new tk::ComboBox(this, {150, 1000, 1500, 300}, {QStringLiteral("ON"), QStringLiteral("OFF")});
        button = new tk::Button(this, {1800, 150, 1000, 400}, QStringLiteral("押す"));
    }
    int activations = 0;
    int paints = 0;
    // Stays -1 until the first activation, so a form that was never activated cannot pass as one
    // activated before any paint.
    int paintsBeforeFirstActivation = -1;
    tk::TextBox *box;
    tk::TextBox *other;
    tk::ComboBox *combo;
    tk::Button *button;

  protected:
    void Form_Activate() override {
        // The post-increment makes only the first call see 0 and record the count.
        if (activations++ == 0)
            paintsBeforeFirstActivation = paints;
    }
    void paintEvent(QPaintEvent *event) override {
        // Counted before the base paints, so a paint that triggers an activation is already
        // counted.
        ++paints;
        tk::Form::paintEvent(event);
    }
};

// An empty form that a case fills with its own controls.
class ChainForm : public tk::Form {
  public:
    ChainForm() : tk::Form(QStringLiteral("chain"), 6000, 3000) {}
};

} // namespace

class TestToolkit : public QObject {
    Q_OBJECT
  private slots:
    // Forms are hidden and closed throughout; without this, the application could quit when the
    // last one closes.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // The hook and sink go in before every case, so EndProgram and MsgBox land on m_ends and
    // m_messages and no modal box blocks the run.
    void init() {
        tk::ResetProgramEnd();
        tk::SetEndHook([this] { ++m_ends; });
        tk::SetMessageSink([this](const QString &t) { m_messages << t; });
        m_ends = 0;
        m_messages.clear();
    }
    void cleanup() {
        // An empty sink after the case lets the real-box cases start clean even if one of them
        // fails mid-way.
        tk::SetMessageSink({});
        tk::ResetProgramEnd();
    }

    // A display counts only when it can be reached: a DISPLAY left behind by a
    // local X server that has gone gets the program's own hint, not Qt's abort.
    void displayAvailableOnlyWhenItAnswers_data() {
        // Each row combines DISPLAY, which server stands on socket 987 if any, and
        // QT_QPA_PLATFORM. A null QByteArray in a row means the variable is unset.
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QString>("server"); // "abstract", "file", "refuses" or "none"
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<bool>("available");
        const QByteArray unset;
        // Nothing to connect to and no platform chosen, so a problem is reported.
        QTest::newRow("no display at all") << unset << "none" << unset << false;
        QTest::newRow("local server gone") << QByteArray(":987") << "none" << unset << false;
        QTest::newRow("local server on its abstract socket")
            << QByteArray(":987") << "abstract" << unset << true;
        QTest::newRow("local server on its socket file") << QByteArray(":987") << "file" << unset << true;
        QTest::newRow("screen number after the display")
            << QByteArray(":987.0") << "abstract" << unset << true;
        QTest::newRow("unix host is local") << QByteArray("unix:987") << "abstract" << unset << true;
        QTest::newRow("gone, with a screen number") << QByteArray(":987.0") << "none" << unset << false;
        QTest::newRow("local server refuses us (sudo, a wrong XAUTHORITY)")
            << QByteArray(":987") << "refuses" << unset << false;
        // Only local displays are probed: with no server anywhere, a remote host still counts as
        // available.
        QTest::newRow("server on another host is left to Qt")
            << QByteArray("faraway:987") << "none" << unset << true;
        // With a platform set and no DISPLAY, the display is not probed at all.
        QTest::newRow("a chosen Qt platform needs no display")
            << unset << "none" << QByteArray("offscreen") << true;
    }
    void displayAvailableOnlyWhenItAnswers() {
        QFETCH(QByteArray, display);
        QFETCH(QString, server);
        QFETCH(QByteArray, platform);
        QFETCH(bool, available);
        // Only the file row needs the directory. If it cannot be made, the case is skipped instead
        // of failing on bind.
        if (server == QLatin1String("file") && !QDir().mkpath(QStringLiteral("/tmp/.X11-unix")))
            QSKIP("no /tmp/.X11-unix to hold a socket file");
        // Declared before the environment, so the server outlives it and is still answering while
        // the variables are restored.
        std::optional<FakeXServer> x;
        if (server != QLatin1String("none")) {
            // Every kind except "file" binds the abstract name. "refuses" is abstract as well, but
            // with the refusing reply.
            x.emplace(server != QLatin1String("file"), server == QLatin1String("refuses"));
            QVERIFY(x->Listening());
        }
        ScopedEnvironment environment;
        // Unset so a Wayland session running the tests cannot make the display available without
        // X.
        environment.Set("WAYLAND_DISPLAY", QByteArray());
        environment.Set("QT_QPA_PLATFORM", platform);
        environment.Set("DISPLAY", display);
        // An empty string means the display counts as available. Anything else is the hint shown
        // to the operator.
        const QString problem = tk::DisplayProblem();
        QCOMPARE(problem.isEmpty(), available);
        // The hint is one line of the program's own.
        if (!available) {
            // The hint must start with the program's own words, on one line, and point to the
            // command-line modes.
            QVERIFY2(problem.startsWith(QStringLiteral("画面に接続できません")), qPrintable(problem));
            QVERIFY(!problem.contains(u'\n'));
            // One language, and what an operator without a desktop can do instead.
            QVERIFY2(problem.contains(QStringLiteral("デスクトップ")) &&
                         problem.endsWith(QStringLiteral("--check / --pdf を使って下さい。")),
                     qPrintable(problem));
        }
    }

    // A real X server that takes only clients with its key: the program
    // started with another user's XAUTHORITY is told so in its own words.
    void displayProbeUsesTheAuthorisation_data() {
        // Which key file XAUTHORITY points at when the probe runs: the server's, one with a
        // different key for :986, or a path with no file.
        QTest::addColumn<QString>("authority"); // "right", "wrong", "missing"
        QTest::addColumn<bool>("available");
        QTest::newRow("the server's own key") << "right" << true;
        // A key for the display is trusted without a connection of its own;
        // the program reports the refusal when Qt connects (tst_display).
        QTest::newRow("another key for the display, trusted") << "wrong" << true;
        QTest::newRow("no key file (sudo without the user's)") << "missing" << false;
    }
    void displayProbeUsesTheAuthorisation() {
        QFETCH(QString, authority);
        QFETCH(bool, available);
        // Both programs are looked up on PATH. The case needs a real server checking keys, which
        // the fake one does not do.
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString xauth = QStandardPaths::findExecutable(QStringLiteral("xauth"));
        if (xvfb.isEmpty() || xauth.isEmpty())
            QSKIP("Xvfb and xauth are needed (packages xvfb, xauth)");
        // Both key files and the missing path live in a directory removed when the case ends.
        QTemporaryDir dir;
        const QString display = QStringLiteral(":986");
        // xauth's "." stands for the MIT-MAGIC-COOKIE-1 protocol. Success is exit code 0.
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
        // -auth makes Xvfb admit only clients holding the key in serverKeys. -nolisten tcp leaves
        // it on its local socket only.
        server.start(xvfb, {display, QStringLiteral("-auth"), serverKeys, QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("320x200x24")});
        QVERIFY(server.waitForStarted());
        ScopedEnvironment environment;
        environment.Set("WAYLAND_DISPLAY", QByteArray());
        environment.Set("QT_QPA_PLATFORM", QByteArray());
        environment.Set("DISPLAY", display.toLatin1());
        environment.Set("XAUTHORITY", serverKeys.toLocal8Bit());
        // Waits up to 10 s, with the server's own key, for Xvfb to accept connections, so a slow
        // start-up is not mistaken for a refusal.
        QVERIFY(QTest::qWaitFor([] { return tk::DisplayAvailable(); }, 10000)); // the server is up
        const QString chosen = authority == QLatin1String("right")   ? serverKeys
                               : authority == QLatin1String("wrong") ? otherKeys
                                                                     : dir.filePath(QStringLiteral("none"));
        // Set a second time. ScopedEnvironment restores the value from before the case, not
        // serverKeys.
        environment.Set("XAUTHORITY", chosen.toLocal8Bit());
        const QString problem = tk::DisplayProblem();
        // The server is stopped before the check, so a failing QCOMPARE does not leave it running
        // for the rest of the cases.
        server.terminate();
        server.waitForFinished();
        QCOMPARE(problem.isEmpty(), available);
        // The hint must name the key file it tried, so the operator can see which XAUTHORITY was
        // used.
        if (!available)
            QVERIFY2(problem.contains(QStringLiteral("sudo を使わず")) && problem.contains(chosen),
                     qPrintable(problem));
    }

    // A requested input method module that is not installed falls back to
    // ibus where it can, and says so in one line.
    void inputMethodFallsBackToAnInstalledOne_data() {
        // The key asked for, the module keys this Qt has, the module chosen, and the text the
        // notice must contain.
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("noticeNames"); // what the notice names; empty for no notice
        // What a plain Qt install provides. withFcitx adds the keys a Qt 6 fcitx front end would
        // add.
        const QStringList qtOnly{QStringLiteral("compose"), QStringLiteral("ibus")};
        const QStringList withFcitx = qtOnly + QStringList{QStringLiteral("fcitx5"), QStringLiteral("fcitx")};
        QTest::newRow("ibus, installed with Qt") << "ibus" << qtOnly << "ibus"
                                                 << "";
        QTest::newRow("fcitx without its Qt 6 module") << "fcitx" << qtOnly << "ibus"
                                                       << "fcitx5-frontend-qt6";
        QTest::newRow("fcitx5 without its Qt 6 module") << "fcitx5" << qtOnly << "ibus"
                                                        << "fcitx5";
        QTest::newRow("fcitx with fcitx5-frontend-qt6") << "fcitx" << withFcitx << "fcitx"
                                                        << "";
        QTest::newRow("uim, which has no Qt 6 module") << "uim" << qtOnly << "ibus"
                                                       << "「uim」";
        // The requested key is kept in its own case when a module with that key exists in another
        // case.
        QTest::newRow("key in another case") << "IBus" << qtOnly << "IBus"
                                             << "";
        QTest::newRow("nothing requested: Qt's own choice") << "" << qtOnly << ""
                                                            << "";
        QTest::newRow("none requested") << "none" << qtOnly << "none"
                                        << "";
        // With no ibus installed there is nothing to fall back to: the request stands and the
        // notice names a package to install.
        QTest::newRow("no ibus to fall back to") << "uim" << QStringList{QStringLiteral("compose")} << "uim"
                                                 << "ibus-mozc";
    }
    void inputMethodFallsBackToAnInstalledOne() {
        QFETCH(QString, requested);
        QFETCH(QStringList, installed);
        QFETCH(QString, module);
        QFETCH(QString, noticeNames);
        const tk::InputMethodChoice choice = tk::ChooseInputMethod(requested, installed);
        QCOMPARE(choice.Module, module);
        // An empty noticeNames is contained in any string, so for those rows only the isEmpty
        // comparison really checks anything.
        QCOMPARE(choice.Notice.isEmpty(), noticeNames.isEmpty());
        QVERIFY2(choice.Notice.contains(noticeNames) && !choice.Notice.contains(u'\n'),
                 qPrintable(choice.Notice));
    }

    // On this Qt: its own ibus and compose modules are found by their keys.
    void installedInputMethodsAreFound() {
        // Read from the Qt running the test, so it also checks that lookup works against a real
        // install.
        const QStringList keys = tk::InstalledInputMethods();
        QVERIFY2(keys.contains(QStringLiteral("compose")) && keys.contains(QStringLiteral("ibus")),
                 qPrintable(keys.join(u',')));
    }

    // 15 twips make one pixel, rounded to the nearest pixel with halves away from zero.
    void twipsToPixels_data() {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        QTest::newRow("one pixel") << 15 << 1;
        // 9855 / 15 = 657 exactly.
        QTest::newRow("editing screen width") << 9855 << 657;
        // 1000 / 15 = 66.67, which rounds to 67.
        QTest::newRow("rounds up at half") << 1000 << 67;
        // -1080 / 15 = -72, the same magnitude as 1080.
        QTest::newRow("negative left mirrors") << -1080 << -72;
        QTest::newRow("zero") << 0 << 0;
    }
    void twipsToPixels() {
        QFETCH(int, twips);
        QFETCH(int, pixels);
        QCOMPARE(tk::Px(twips), pixels);
    }

    // Each edge is converted on its own: a ends at 2040 + 1125 = 3165 twips, which is where b
    // starts, so both give pixel 211.
    void edgesRoundNotSizes() {
        // Two boxes that touch in twips touch in pixels too.
        const QRect a = tk::Twips{2040, 960, 1125, 345}.ToPixels();
        const QRect b = tk::Twips{3165, 960, 1000, 345}.ToPixels();
        QCOMPARE(a.right() + 1, b.left());
    }

    // Show activates a form. Showing a second one does not re-activate the first, and a real
    // switch back counts again.
    void activationOnShowAndSwitch() {
        CountingForm a(QStringLiteral("A")), b(QStringLiteral("B"));
        a.Show();
        QTRY_COMPARE(a.activations, 1);
        b.Show();
        QTRY_COMPARE(b.activations, 1);
        QCOMPARE(a.activations, 1);
        a.activateWindow();
        QTRY_COMPARE(a.activations, 2);
        QCOMPARE(b.activations, 1);
    }

    // A form is filled on its activation; showing activates it before it is
    // first painted, so the operator never sees it empty first.
    void showActivatesBeforeTheFirstPaint() {
        // Activation happens inside Show, so the count is already 1 before any event is processed.
        CountingForm a(QStringLiteral("A"));
        a.Show();
        QCOMPARE(a.activations, 1);
        QTRY_VERIFY(a.paints > 0);
        // Zero paints came before the first activation, so the controls are filled before anything
        // is drawn.
        QCOMPARE(a.paintsBeforeFirstActivation, 0);
        QCOMPARE(a.activations, 1);
    }

    // Two forms shown one after the other before the platform has answered:
    // its late activation of the first one is no switch back to it.
    void lateActivationOfAnEarlierShowIsNoSwitch() {
        // a's own activation from the window system may arrive after b.Show() has already made b
        // the last active form.
        CountingForm a(QStringLiteral("A")), b(QStringLiteral("B"));
        a.Show();
        b.Show();
        QCOMPARE(tk::Form::LastActive(), static_cast<tk::Form *>(&b));
        QTRY_VERIFY(a.paints > 0 && b.paints > 0);
        // Gives any late activation events time to arrive before the counts are checked.
        QTest::qWait(100);
        QCOMPARE(a.activations, 1);
        QCOMPARE(b.activations, 1);
        // The late activation of a must not have moved LastActive back to a.
        QCOMPARE(tk::Form::LastActive(), static_cast<tk::Form *>(&b));
        // A real switch afterwards still counts.
        a.activateWindow();
        QTRY_COMPARE(a.activations, 2);
    }

    void noActivationWhenComingBackFromAnotherWindow() {
        // A window that is not one of the forms (another application, or a
        // message box) taking the activation and giving it back is no switch.
        CountingForm a(QStringLiteral("A"));
        a.Show();
        QTRY_COMPARE(a.activations, 1);
        // A plain QWidget is not a tk::Form, so its activation must not count as leaving the form.
        QWidget foreign;
        foreign.resize(100, 100);
        foreign.show();
        foreign.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &foreign);
        a.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&a));
        // Handles any activation still queued before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(a.activations, 1);
    }

    void hideKeepsStateAndShowActivatesAgain() {
        CountingForm a(QStringLiteral("A"));
        a.Show();
        QTRY_COMPARE(a.activations, 1);
        // Values set while shown must survive Hide and a later Show, and the second Show still
        // activates the form.
        a.box->SetText(QStringLiteral("12.5"));
        // A text that is not one of the items, to check that free text is kept too.
        a.combo->SetText(QStringLiteral("自由入力"));
        a.Hide();
        QVERIFY(!a.isVisible());
        a.Show();
        QTRY_COMPARE(a.activations, 2);
        QCOMPARE(a.box->Text(), QStringLiteral("12.5"));
        QCOMPARE(a.combo->Text(), QStringLiteral("自由入力"));
    }

    void closeBoxHides() {
        CountingForm a(QStringLiteral("A"));
        a.Show();
        // close() returns false because the close is refused, yet the form ends up hidden.
        QVERIFY(!a.close());
        QVERIFY(a.isHidden());
    }

    void gotFocusOfTextAndComboBoxes() {
        CountingForm a(QStringLiteral("A"));
        int boxFocus = 0, comboFocus = 0;
        // The handlers count each time focus arrives, so a second call would show up as a count of
        // 2.
        a.other->GotFocus = [&] { ++boxFocus; };
        a.combo->GotFocus = [&] { ++comboFocus; };
        a.Show();
        // Focus is only given inside an active window, so the case waits for activation first.
        QVERIFY(QTest::qWaitForWindowActive(&a));
        a.other->setFocus();
        QTRY_COMPARE(boxFocus, 1);
        // Clicking the line edit is how the operator enters the combo box.
        QTest::mouseClick(a.combo->lineEdit(), Qt::LeftButton);
        QTRY_COMPARE(comboFocus, 1);
        // Picking from the list of the focused box is no new focus.
        a.combo->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QCOMPARE(comboFocus, 1);
    }

    // A fresh combo box shows no item. Free text is kept as typed, and a text equal to an item
    // selects that item.
    void comboAcceptsAnyTextAndStartsEmpty() {
        CountingForm a(QStringLiteral("A"));
        QCOMPARE(a.combo->Text(), QString());
        QCOMPARE(a.combo->currentIndex(), -1);
        // "ON " with its trailing space matches no item, yet it is kept exactly.
        a.combo->SetText(QStringLiteral("ON "));
        QCOMPARE(a.combo->Text(), QStringLiteral("ON "));
        a.combo->SetText(QStringLiteral("OFF"));
        // "OFF" equals item 1, so setting the text also moves the current index there.
        QCOMPARE(a.combo->currentIndex(), 1);
    }

    // Our combo box is built more cheaply than through setEditable(); what the
    // operator gets must be what setEditable() gives: the drop-down drawn as a
    // list, the same items and size hints, and typed text never completed.
    void comboMatchesAPlainEditableComboBox() {
        ChainForm form;
        const QStringList items{QStringLiteral("M3(SUS)"), QStringLiteral("M4(SUS)"), QStringLiteral("長穴")};
        const tk::FontSpec font{tk::GothicFixed, 11.25};
        // The rectangle is in twips and the font is a face and size the toolkit maps to a real
        // font.
        auto *ours = new tk::ComboBox(&form, {0, 0, 1800, 345}, items, font);
        // Ours builds its drop-down list only when it is first needed.
        QVERIFY(!ours->findChild<QAbstractItemView *>());
        // The reference: a QComboBox set up through setEditable, with no inserting of typed text
        // and no completer.
        auto *plain = new QComboBox(&form);
        plain->setEditable(true);
        plain->setInsertPolicy(QComboBox::NoInsert);
        plain->setCompleter(nullptr);
        plain->setGeometry(ours->geometry());
        plain->setFont(tk::FormFont(font));
        plain->addItems(items);
        // Matches ours, which starts with no item selected.
        plain->setCurrentIndex(-1);
        // Comparing delegate class names shows the drop-down draws its items the way setEditable's
        // does.
        QCOMPARE(QByteArray(ours->view()->itemDelegate()->metaObject()->className()),
                 QByteArray(plain->view()->itemDelegate()->metaObject()->className()));
        QCOMPARE(ours->count(), plain->count());
        QCOMPARE(ours->font(), plain->font());
        QCOMPARE(ours->lineEdit()->font(), plain->lineEdit()->font());
        QCOMPARE(ours->sizeHint(), plain->sizeHint());
        // The drop-down list, built only when first needed, comes with the combo box's font.
        QCOMPARE(ours->view()->font(), plain->view()->font());
        QCOMPARE(ours->view()->sizeHintForRow(2), plain->view()->sizeHintForRow(2));
        // A later font reaches a list that exists.
        const QFont larger = tk::FormFont({tk::GothicFixed, 14.25});
        // Both change font after their lists exist, so the new font must reach a list that already
        // exists.
        ours->setFont(larger);
        plain->setFont(larger);
        QCOMPARE(ours->view()->font(), larger);
        QCOMPARE(ours->view()->sizeHintForRow(2), plain->view()->sizeHintForRow(2));
        QCOMPARE(ours->sizeHint(), plain->sizeHint());
        // Back to the first font before typing, so the rest of the case runs with the original
        // setup.
        ours->setFont(tk::FormFont(font));
        plain->setFont(tk::FormFont(font));
        QVERIFY(ours->completer() == nullptr);
        QVERIFY(ours->lineEdit()->completer() == nullptr);
        QVERIFY(ShowAndWait(form));
        ours->setFocus();
        QTRY_VERIFY(ours->hasFocus());
        // With no completer, "M4" stays as typed, and Return neither completes it nor adds an
        // item.
        QTest::keyClicks(ours->lineEdit(), QStringLiteral("M4"));
        QCOMPARE(ours->Text(), QStringLiteral("M4"));
        QTest::keyClick(ours->lineEdit(), Qt::Key_Return);
        QCOMPARE(ours->Text(), QStringLiteral("M4"));
        QCOMPARE(ours->count(), items.size());
    }

    // Each button's Click reaches one handler along with that button's index in the array.
    void controlArrayPassesIndex() {
        CountingForm a(QStringLiteral("A"));
        tk::ControlArray<tk::Button> buttons;
        for (int i = 0; i < 3; ++i)
            buttons.Add(new tk::Button(&a, {0, 450 * i, 600, 400}, QString::number(i)));
        QList<int> pressed;
        // Bound once for the whole array. The handler gets the index as std::int16_t.
        buttons.On(&tk::Button::Click, [&](std::int16_t index) { pressed << index; });
        buttons(2).click();
        buttons(0).click();
        // The order of the calls shows up in the list: index 2 first, then 0.
        QCOMPARE(pressed, (QList<int>{2, 0}));
    }

    // A deferred element has no widget until the control itself is asked for;
    // its value, its event handler and its hidden state are all there then.
    void deferredElementIsBuiltOnFirstAsk() {
        ChainForm form;
        tk::ControlArray<tk::TextBox> boxes;
        // Element 0 is built at once. Element 1 is only described by the factory below, which runs
        // on the first call to boxes(1).
        boxes.Set(0, new tk::TextBox(&form, {0, 0, 1000, 300}));
        int built = 0;
        // The factory sets state, hidden and an accessible name, that must still be there when the
        // box is built.
        boxes.Defer(1, [&] {
            ++built;
            auto *box = new tk::TextBox(&form, {0, 400, 1000, 300});
            box->SetVisible(false);
            box->setAccessibleName(QStringLiteral("コード"));
            return box;
        });
        // Counted before any element-1 access, to show that value and visibility calls create no
        // widget.
        const int children = int(form.findChildren<QLineEdit *>().size());
        QList<int> focused;
        boxes.On(&tk::TextBox::GotFocus, [&](std::int16_t index) { focused << index; });
        // Text and visibility go through the array without building the box: built stays 0.
        boxes.SetText(1, QStringLiteral("7"));
        QCOMPARE(boxes.Text(1), QStringLiteral("7"));
        QVERIFY(!boxes.Visible(1));
        QCOMPARE(built, 0);
        QCOMPARE(int(form.findChildren<QLineEdit *>().size()), children);

        // The first call builds the box. The value set earlier is carried over and the handler
        // bound earlier is attached.
        tk::TextBox &box = boxes(1);
        QCOMPARE(built, 1);
        QCOMPARE(box.Text(), QStringLiteral("7"));
        QCOMPARE(box.accessibleName(), QStringLiteral("コード"));
        QCOMPARE(box.geometry(), tk::Twips({0, 400, 1000, 300}).ToPixels());
        QVERIFY(!box.Visible());
        // A later call returns the same box and does not run the factory again.
        QCOMPARE(&boxes(1), &box);
        QCOMPARE(built, 1);
        // Built, it is the one control: the array's value is the box's.
        box.SetText(QStringLiteral("8"));
        // Once built, reads through the array go to the box itself.
        QCOMPARE(boxes.Text(1), QStringLiteral("8"));
        QVERIFY(ShowAndWait(form));
        box.SetVisible(true);
        QVERIFY(boxes.Visible(1));
        focused.clear();
        box.setFocus();
        // The handler bound before the box existed now reports index 1 when the box gets focus.
        QTRY_COMPARE(focused, QList<int>{1});
    }

    // Text box frames are copied from what the style drew for the first box
    // of the same size and state: the copy must be the style's drawing,
    // pixel for pixel, the first time and from the cache.
    void keptFramesAreTheStylesDrawing_data() {
        // Size and state together identify a cached frame. Scale checks copies on a high-density
        // image.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("state");
        QTest::addColumn<qreal>("scale");
        const int enabled = int(QStyle::State_Enabled);
        QTest::newRow("cell") << QSize(75, 23) << enabled << 1.0;
        QTest::newRow("cell with focus") << QSize(75, 23) << (enabled | int(QStyle::State_HasFocus)) << 1.0;
        QTest::newRow("cell disabled") << QSize(75, 23) << 0 << 1.0;
        QTest::newRow("title") << QSize(465, 25) << enabled << 1.0;
        // A box too small to hold the frame's corners and edges in full.
        QTest::newRow("narrow") << QSize(9, 6) << enabled << 1.0;
        QTest::newRow("cell at scale 2") << QSize(75, 23) << enabled << 2.0;
    }
    void keptFramesAreTheStylesDrawing() {
        QFETCH(QSize, size);
        QFETCH(int, state);
        QFETCH(qreal, scale);
        // The same Fusion style twice, one wrapped by FrameKeepingStyle, so any difference comes
        // from the copying.
        std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
        std::unique_ptr<QStyle> keeping(
            tk::FrameKeepingStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        QStyleOptionFrame option;
        option.state = QStyle::State(state);
        option.palette = plain->standardPalette();
        option.lineWidth = plain->pixelMetric(QStyle::PM_DefaultFrameWidth);
        // 20 pixels of margin show a frame drawn outside its rectangle. At scale 2 the image has
        // twice as many pixels at the same logical size.
        const auto draw = [&](QStyle &style, QPoint at) {
            QImage image(QSize(size.width() + 20, size.height() + 20) * scale,
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            // Both images start from the same background, so drawing that leaves pixels alone
            // still compares equal.
            image.fill(option.palette.window().color());
            QPainter painter(&image);
            option.rect = QRect(at, size);
            style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, nullptr);
            return image;
        };
        // The second point reuses the frame cached at the first, so a cached copy must also land
        // at a new place.
        for (const QPoint at : {QPoint(5, 7), QPoint(11, 3)}) {
            const QImage expected = draw(*plain, at);
            // The first draw fills the cache, the second is copied from it. Both must equal the
            // plain style's image.
            QCOMPARE(draw(*keeping, at), expected); // drawn, then from the cache
            QCOMPARE(draw(*keeping, at), expected);
        }
    }

    void disabledButtonRaisesNothing() {
        CountingForm a(QStringLiteral("A"));
        int clicks = 0;
        a.button->Click = [&] { ++clicks; };
        // A click on a disabled button must not reach its Click handler.
        a.button->SetEnabled(false);
        QTest::mouseClick(a.button, Qt::LeftButton);
        QCOMPARE(clicks, 0);
    }

    // After EndProgram, forms are hidden, and neither a button's click nor MsgBox reaches a
    // handler or the sink.
    void endProgramHidesEverythingAndStopsHandlers() {
        CountingForm a(QStringLiteral("A")), b(QStringLiteral("B"));
        int clicks = 0;
        a.button->Click = [&] { ++clicks; };
        a.Show();
        b.Show();
        tk::EndProgram();
        // The hook installed in init counts one call.
        QCOMPARE(m_ends, 1);
        QVERIFY(a.isHidden());
        QVERIFY(b.isHidden());
        a.button->click();
        // Would be recorded in m_messages if the end did not stop message boxes.
        tk::MsgBox(QStringLiteral("届かない"));
        QCOMPARE(clicks, 0);
        QVERIFY(m_messages.isEmpty());
    }

    void realMessageBoxIsModalOkOnlyWithTitle() {
        // Without a sink, MsgBox shows a real box. The timer below finds it and closes it.
        tk::SetMessageSink({});
        QString title, text;
        int buttons = -1;
        bool hasIcon = true;
        // A zero timeout fires inside the box's modal event loop, once the box is the active modal
        // widget.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            buttons = box->buttons().size();
            hasIcon = box->icon() != QMessageBox::NoIcon;
            QVERIFY(box->windowModality() == Qt::ApplicationModal);
            // Clicking OK ends MsgBox's wait so the test can go on.
            box->button(QMessageBox::Ok)->click();
        });
        tk::MsgBox(QStringLiteral("フロッピディスクをセットして下さい。"));
        // The title is the program's title, not the text passed in.
        QCOMPARE(title, QStringLiteral("タッピングマシン設定ソフト"));
        QCOMPARE(text, QStringLiteral("フロッピディスクをセットして下さい。"));
        QCOMPARE(buttons, 1);
        QVERIFY(!hasIcon);
    }

    // 中止 and the box's close box give up the wait as the operator uses
    // them: the system hands the click or the close to the box's window.
    void progressBoxGivesUpThroughItsWindow_data() {
        // Whether the box is dismissed with its close box or with its 中止 button.
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("中止 clicked") << false;
        QTest::newRow("close box") << true;
    }
    void progressBoxGivesUpThroughItsWindow() {
        QFETCH(bool, closeBox);
        bool boxShown = false;
        // Fires 200 ms after the box is due to appear, so it is already on screen by then.
        QTimer::singleShot(tk::ProgressDelay + std::chrono::milliseconds(200), [&] {
            QDialog *box = tk::ProgressBox();
            boxShown = box && QTest::qWaitForWindowExposed(box);
            if (!boxShown)
                return;
            if (closeBox) {
                QCloseEvent close;
                // Sent to the QWindow rather than the QDialog, the way a window-manager close
                // arrives.
                QCoreApplication::sendEvent(box->windowHandle(), &close);
            } else {
                auto *button = box->findChild<QPushButton *>();
                // Clicked through the window handle at the button's centre in the box's
                // coordinates, the way a real click is delivered.
                QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                                  button->mapTo(box, button->rect().center()));
            }
        });
        // Work that never finishes: only giving up ends the wait before the deadline.
        const OffThread::Outcome end = tk::WaitWithProgress(
            [](std::chrono::milliseconds wait) {
                std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(5)));
                return false;
            },
            std::chrono::steady_clock::now() + std::chrono::seconds(20), QStringLiteral("保存しています…"));
        // If the box never appeared, the wait ran to its deadline and this fails before the
        // outcome is checked.
        QVERIFY(boxShown);
        QCOMPARE(end, OffThread::Outcome::Cancelled);
        // The box is gone once the wait returns.
        QCOMPARE(tk::ProgressBox(), nullptr);
    }

    // The boxes show the program's icon in their title bar, and the window
    // manager can tell the desktop entry they belong to.
    void boxesCarryTheProgramIcon_data() {
        // Checks both the message box and the question box.
        QTest::addColumn<bool>("question");
        QTest::newRow("message box") << false;
        QTest::newRow("question box") << true;
    }
    void boxesCarryTheProgramIcon() {
        QFETCH(bool, question);
        tk::SetMessageSink({});
        tk::SetQuestionSink({});
        // A solid-colour picture, so the icon can be compared pixel for pixel after scaling to 32.
        QPixmap picture(32, 32);
        picture.fill(QColor(0x20, 0x80, 0xC0));
        tk::SetProgramIdentity(QIcon(picture));
        QImage shown;
        QImage sentToWindowSystem;
        // Reads the icon from the widget and from the window the system sees, then rejects the box
        // to end the wait.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->windowIcon().pixmap(32).toImage();
            sentToWindowSystem = box->windowHandle()->icon().pixmap(32).toImage();
            box->reject();
        });
        if (question)
            tk::AskYesNo(QStringLiteral("上書きして保存しますか？"));
        else
            tk::MsgBox(QStringLiteral("フロッピディスクをセットして下さい。"));
        const QImage expected = picture.toImage();
        // Converted to the expected format first, so only the pixels are compared.
        QCOMPARE(shown.convertToFormat(expected.format()), expected);
        QCOMPARE(sentToWindowSystem.convertToFormat(expected.format()), expected);
        // SetProgramIdentity also sets the desktop file name the window manager uses.
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("tapping-setup"));
    }

    // The window class X11 gets is the application's name, in Latin-1: the
    // command's name, as window rules and StartupWMClass match it; the
    // Japanese title is the name shown to people.
    void programNameForTheSystemTitleForPeople() {
        // Start-up may already have put the Japanese title here. SetProgramIdentity must replace
        // it with the command name.
        QApplication::setApplicationName(tk::ProgramTitle); // as a start-up might have it first
        tk::SetProgramIdentity(QIcon());
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("tapping-setup"));
        // Survives conversion to Latin-1 unchanged, as the X11 window class requires.
        QCOMPARE(QCoreApplication::applicationName().toLatin1(), QByteArray("tapping-setup"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("タッピングマシン設定ソフト"));
    }

    void textBoxKeepsLongTextSetFromCode_data() {
        // 32767 is QLineEdit's default maxLength, so the rows check texts at, just over and far
        // over it.
        QTest::addColumn<int>("length");
        QTest::newRow("Qt's default limit") << 32767;
        QTest::newRow("one past it") << 32768;
        QTest::newRow("a hundred thousand") << 100000;
    }
    // A title or angle from the file reaches the record whole at the update.
    void textBoxKeepsLongTextSetFromCode() {
        QFETCH(int, length);
        CountingForm a(QStringLiteral("A"));
        // The last character differs from the rest, so a truncated text cannot compare equal.
        QString value(length, u'題');
        value[length - 1] = u'尾';
        a.box->SetText(value);
        QCOMPARE(a.box->Text().size(), length);
        QCOMPARE(a.box->Text(), value);
    }

    void realQuestionBoxDefaultsToNo_data() {
        // The key or click used on the box, and the answer AskYesNo must return.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Enter takes the default いいえ") << "Enter" << false;
        QTest::newRow("Esc gives いいえ") << "Escape" << false;
        QTest::newRow("Space presses the focused いいえ") << "Space" << false;
        QTest::newRow("click on はい") << "clickYes" << true;
    }
    // Answered through the keys and buttons the operator uses.
    void realQuestionBoxDefaultsToNo() {
        QFETCH(QString, action);
        QFETCH(bool, answer);
        // Without a sink, AskYesNo shows a real box, answered by the timer below.
        tk::SetQuestionSink({});
        QString title, text;
        QStringList captions;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            QVERIFY(box->icon() == QMessageBox::NoIcon);
            for (QAbstractButton *b : box->buttons())
                captions << b->text();
            // The はい button is found by its caption because the order of buttons() is not assumed.
            QAbstractButton *yes = box->buttons().value(captions.indexOf(QStringLiteral("はい")));
            if (action == "Enter")
                QTest::keyClick(box, Qt::Key_Return);
            else if (action == "Escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else if (action == "Space") {
                // Space presses whichever button has focus, so the box must have one, and it must
                // be いいえ.
                QVERIFY(box->focusWidget());
                QTest::keyClick(box->focusWidget(), Qt::Key_Space);
            } else
                yes->click();
        });
        const bool answered = tk::AskYesNo(QStringLiteral("上書きして保存しますか？"));
        QCOMPARE(answered, answer);
        QCOMPARE(title, QStringLiteral("タッピングマシン設定ソフト"));
        QCOMPARE(text, QStringLiteral("上書きして保存しますか？"));
        // Sorted so the check holds whatever order the box puts its buttons in.
        captions.sort();
        QCOMPARE(captions, (QStringList{QStringLiteral("いいえ"), QStringLiteral("はい")}));
    }

    void missingFacesMapToInstalledJapaneseFonts_data() {
        // A face the forms ask for, and whether the installed font it maps to must be fixed pitch.
        QTest::addColumn<QString>("face");
        QTest::addColumn<bool>("fixedPitch");
        QTest::newRow("fixed gothic") << tk::GothicFixed << true;
        QTest::newRow("proportional gothic") << tk::GothicProportional << false;
        QTest::newRow("ui gothic") << tk::UiGothic << false;
        QTest::newRow("vertical gothic") << tk::GothicVertical << true;
    }
    void missingFacesMapToInstalledJapaneseFonts() {
        QFETCH(QString, face);
        QFETCH(bool, fixedPitch);
        // The size is kept as given, fractional points included.
        const QFont font = tk::FormFont({face, 11.25});
        QCOMPARE(font.pointSizeF(), 11.25);
        const QFontInfo info(font);
        // The family actually used must be installed, not a name the font system merely reports.
        QVERIFY2(QFontDatabase::families().contains(info.family()), qPrintable(info.family()));
        // Fixed pitch shows in equal advances of narrow and wide letters.
        const QFontMetrics metrics(font);
        // In a fixed-pitch font 'i' and 'W' have equal advances. A proportional font gives them
        // different ones.
        QCOMPARE(metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W')),
                 fixedPitch);
        // Every character of the screens' texts has a glyph: nothing shows as a box.
        for (const QChar c : QStringLiteral("工具Ｘ軸材料高さ長穴径Φ角度面取り①②③更新終了▲▼【】『』＼ＯＫ"))
            QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
    }

    // Tab follows the set positions, not creation order, and a control hidden after the order was
    // applied is skipped.
    void tabOrderFollowsPositionsAndSkipsHidden() {
        CountingForm a(QStringLiteral("A"));
        a.SetTabPosition(a.button, 0);
        a.SetTabPosition(a.other, 1);
        a.SetTabPosition(a.box, 2);
        a.SetTabPosition(a.combo, 3);
        a.ApplyTabOrder();
        a.Show();
        QVERIFY(QTest::qWaitForWindowActive(&a));
        a.button->setFocus();
        // Hidden after ApplyTabOrder, so skipping must happen when Tab is pressed.
        a.other->SetVisible(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab from button would go to other at position 1, but it is hidden, so focus goes to box.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(a.box));
    }

    // A label or a frame between two positions used to break the chain there.
    void tabOrderChainsPastControlsThatTakeNoFocus() {
        // Positions 1 and 4 go to a label and a frame, which take no focus, placed between
        // controls that do.
        ChainForm form;
        // Created in the opposite order to the positions, so creation order cannot pass.
        auto *fourth = new tk::Button(&form, {0, 2100, 1000, 400}, QStringLiteral("四"));
        auto *third = new tk::ComboBox(&form, {0, 1700, 1000, 300}, {QStringLiteral("ON")});
        auto *second = new tk::TextBox(&form, {0, 1300, 1000, 300});
        auto *frame = new tk::Frame(&form, {0, 800, 1000, 400});
        auto *label = new tk::Label(&form, {0, 500, 1000, 255}, QStringLiteral("見出し"));
        auto *first = new tk::Button(&form, {0, 0, 1000, 400}, QStringLiteral("一"));
        form.SetTabPosition(first, 0);
        form.SetTabPosition(label, 1);
        form.SetTabPosition(second, 2);
        form.SetTabPosition(third, 3);
        form.SetTabPosition(frame, 4);
        form.SetTabPosition(fourth, 5);
        form.ApplyTabOrder();
        QVERIFY(ShowAndWait(form));
        // The walks start at the last position, so Tab must wrap to the first.
        fourth->setFocus();
        // Tab visits the focusable controls in position order, wraps past the end and passes over
        // label and frame.
        QCOMPARE(WalkCycle(fourth, Qt::Key_Tab), (QList<QWidget *>{first, second, third, fourth}));
        // Backtab goes through the same cycle in reverse.
        QCOMPARE(WalkCycle(fourth, Qt::Key_Backtab), (QList<QWidget *>{third, second, first, fourth}));
    }

  private:
    // Calls to the end hook in the current case, reset in init.
    int m_ends = 0;
    // Texts MsgBox passed to the sink in the current case.
    QStringList m_messages;
};

// Creates the QApplication the forms and message boxes need and runs every private slot as a test.
QTEST_MAIN(TestToolkit)

#include "tst_toolkit.moc"
