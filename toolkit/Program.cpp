#include "toolkit/Program.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace tk {

namespace {
std::function<void(const QString &)> g_messageSink;
std::function<bool(const QString &)> g_questionSink;
std::function<void()> g_endHook;
bool g_ended = false;
} // namespace

void SetProgramIdentity(const QIcon &icon) {
    // The window class is Latin-1 by the X11 rules: a Japanese name would
    // arrive garbled and no window rule could match it.
    QCoreApplication::setApplicationName(ProgramName);
    QGuiApplication::setApplicationDisplayName(ProgramTitle);
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(DesktopEntryName);
}

void MsgBox(const QString &text) {
    if (g_ended)
        return;
    if (g_messageSink) {
        g_messageSink(text);
        return;
    }
    QMessageBox box;
    box.setWindowTitle(ProgramTitle);
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void SetMessageSink(std::function<void(const QString &)> sink) {
    g_messageSink = std::move(sink);
}

bool AskYesNo(const QString &text) {
    if (g_ended)
        return false;
    if (g_questionSink)
        return g_questionSink(text);
    QMessageBox box;
    box.setWindowTitle(ProgramTitle);
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
    QPushButton *yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
    // Overwriting is the step that cannot be undone: it must be chosen.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return box.clickedButton() == yes;
}

void SetQuestionSink(std::function<bool(const QString &)> sink) {
    g_questionSink = std::move(sink);
}

void EndProgram() {
    if (g_ended)
        return;
    g_ended = true;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        w->hide();
    if (g_endHook) {
        g_endHook();
        return;
    }
    QCoreApplication::exit(0);
}

bool ProgramEnded() {
    return g_ended;
}

void SetEndHook(std::function<void()> hook) {
    g_endHook = std::move(hook);
}

void ResetProgramEnd() {
    g_ended = false;
}

} // namespace tk

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Whether the local X server of this display number takes a connection, on
// its abstract socket or on its socket file. A DISPLAY left behind by a
// server that has gone would otherwise make Qt abort.
bool LocalXServerAnswers(const QByteArray &number) {
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    for (const int abstract : {1, 0}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return true; // cannot tell here: Qt says what it finds
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + abstract, path.constData(), std::size_t(path.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(abstract + path.size()));
        const bool answered = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0;
        ::close(fd);
        if (answered)
            return true;
    }
    return false;
}

// Whether the authority file that Qt's own connection will read holds a key
// for this local display (for this host, or for any). Such a key is the
// desktop's: the connection made to check it would cost the start a second
// X connection. A key the server no longer takes is caught when Qt connects.
bool AuthorityHoldsKeyFor(const QByteArray &number) {
    QByteArray path = qgetenv("XAUTHORITY");
    if (path.isEmpty()) {
        const QByteArray home = qgetenv("HOME");
        if (home.isEmpty())
            return false;
        path = home + "/.Xauthority";
    }
    QFile file(QString::fromLocal8Bit(path));
    // An authority file holds a few keys; anything larger is not one.
    constexpr qint64 Largest = 1 << 20;
    if (!file.open(QIODevice::ReadOnly) || file.size() > Largest)
        return false;
    const QByteArray bytes = file.read(Largest);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return false;
    // Records: a 16-bit family, then address, display number, key name and
    // key data, each a 16-bit big-endian length and its bytes.
    constexpr int FamilyLocal = 256, FamilyWild = 65535;
    qsizetype at = 0;
    const auto take16 = [&](int &value) {
        if (at + 2 > bytes.size())
            return false;
        value = (uchar(bytes[at]) << 8) | uchar(bytes[at + 1]);
        at += 2;
        return true;
    };
    const auto takeField = [&](QByteArrayView &field) {
        int length = 0;
        if (!take16(length) || at + length > bytes.size())
            return false;
        field = QByteArrayView(bytes).sliced(at, length);
        at += length;
        return true;
    };
    while (at < bytes.size()) {
        int family = 0;
        QByteArrayView address, display, name, data;
        if (!take16(family) || !takeField(address) || !takeField(display) || !takeField(name) ||
            !takeField(data))
            return false;
        const bool thisHost = family == FamilyWild || (family == FamilyLocal && address == host);
        if (thisHost && display == number && !data.isEmpty())
            return true;
    }
    return false;
}

// Whether the X server lets us in when asked as Qt will ask: through xcb,
// with the authorisation that DISPLAY and XAUTHORITY select. A server that
// refuses (the program started with sudo, a wrong XAUTHORITY) makes Qt
// abort. A server that gives no answer within the wait is left to Qt.
bool XServerLetsUsIn() {
    struct Probe {
        std::mutex Lock;
        std::condition_variable Done;
        bool Answered = false;
        bool Refused = false;
    };
    auto probe = std::make_shared<Probe>();
    // xcb writes the server's reason for a refusal to the console; the
    // program's own line says it instead.
    const int console = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (console >= 0 && null >= 0)
        ::dup2(null, STDERR_FILENO);
    std::thread([probe] {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        const bool refused = xcb_connection_has_error(connection) != 0;
        xcb_disconnect(connection);
        const std::lock_guard<std::mutex> lock(probe->Lock);
        probe->Answered = true;
        probe->Refused = refused;
        probe->Done.notify_one();
    }).detach();
    bool refused = false;
    {
        std::unique_lock<std::mutex> lock(probe->Lock);
        if (probe->Done.wait_for(lock, std::chrono::seconds(3), [&] { return probe->Answered; }))
            refused = probe->Refused;
    }
    if (console >= 0 && null >= 0)
        ::dup2(console, STDERR_FILENO);
    if (console >= 0)
        ::close(console);
    if (null >= 0)
        ::close(null);
    return !refused;
}

} // namespace
#endif

namespace tk {

namespace {

[[maybe_unused]] QString RefusedDisplayMessage() {
    return QStringLiteral("画面に接続できません（DISPLAY=%1 の X サーバーが接続を断りました。%2 "
                          "にその鍵がありません）。sudo を使わず、デスクトップのユーザーで %3 "
                          "を起動するか、--check / --pdf を使って下さい。")
        .arg(qEnvironmentVariable("DISPLAY"),
             qEnvironmentVariableIsSet("XAUTHORITY") ? qEnvironmentVariable("XAUTHORITY")
                                                     : QStringLiteral("~/.Xauthority"),
             DesktopEntryName);
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// While the application object is made: Qt's messages and the console
// output of the libraries under it are held back, to be said after all when
// it is made, and dropped for the program's own line when the X server
// refuses (Xlib writes the server's reason, Qt a fatal line about plug-ins).
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QtMessageHandler g_qtHandler = nullptr;
std::vector<HeldMessage> g_held;
int g_console = -1;
FILE *g_heldConsole = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtFatalMsg) {
        const QByteArray line = (RefusedDisplayMessage() + u'\n').toUtf8();
        if (g_console >= 0 && ::write(g_console, line.constData(), std::size_t(line.size())) < 0)
            std::_Exit(1);
        std::_Exit(1);
    }
    g_held.push_back({type, context.category ? QByteArray(context.category) : QByteArray(), message});
}
#endif

} // namespace

QString DisplayProblem() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    // Said to an operator who reached the machine over ssh or from a script:
    // a window nobody sees would help nobody, the commands without one would.
    const QString advice = QStringLiteral("デスクトップで起動するか、--check / --pdf を使って下さい。");
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("画面に接続できません（DISPLAY が設定されていません）。") + advice;
    // "[host]:number[.screen]". A server on another host is left to Qt: a
    // probe over the network could keep the start waiting.
    const qsizetype colon = display.lastIndexOf(':');
    const QByteArray host = display.left(colon);
    if (colon < 0 || (!host.isEmpty() && host != "unix"))
        return {};
    const QByteArray number = display.mid(colon + 1).split('.').first();
    if (!LocalXServerAnswers(number))
        return QStringLiteral("画面に接続できません（DISPLAY=%1 の X サーバーが応答しません）。")
                   .arg(QString::fromLocal8Bit(display)) +
               advice;
    // Only without a key of the desktop's is a probe connection worth its cost.
    if (!AuthorityHoldsKeyFor(number) && !XServerLetsUsIn())
        return RefusedDisplayMessage();
    return {};
#else
    return {};
#endif
}

void ReportRefusedDisplay(bool on) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (on) {
        std::fflush(stderr);
        g_heldConsole = std::tmpfile();
        g_console = ::dup(STDERR_FILENO);
        if (g_heldConsole && g_console >= 0)
            ::dup2(::fileno(g_heldConsole), STDERR_FILENO);
        g_qtHandler = qInstallMessageHandler(HoldMessage);
        return;
    }
    qInstallMessageHandler(g_qtHandler);
    std::fflush(stderr);
    if (g_console >= 0) {
        ::dup2(g_console, STDERR_FILENO);
        ::close(g_console);
        g_console = -1;
    }
    if (g_heldConsole) {
        std::rewind(g_heldConsole);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, g_heldConsole)) > 0;)
            std::fwrite(buffer, 1, n, stderr);
        std::fclose(g_heldConsole);
        g_heldConsole = nullptr;
    }
    for (const HeldMessage &held : std::exchange(g_held, {})) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        if (g_qtHandler)
            g_qtHandler(held.type, context, held.text);
        else
            qt_message_output(held.type, context, held.text);
    }
#else
    Q_UNUSED(on);
#endif
}

} // namespace tk
