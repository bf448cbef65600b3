#include "toolkit/Program.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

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

QString DisplayProblem() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    const QString virtualServer =
        QStringLiteral("run it in a virtual X server with: xvfb-run -a %1").arg(DesktopEntryName);
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("画面に接続できません（No usable display: DISPLAY is not set）: ") +
               virtualServer;
    // "[host]:number[.screen]". A server on another host is left to Qt: a
    // probe over the network could keep the start waiting.
    const qsizetype colon = display.lastIndexOf(':');
    const QByteArray host = display.left(colon);
    if (colon < 0 || (!host.isEmpty() && host != "unix"))
        return {};
    const QByteArray number = display.mid(colon + 1).split('.').first();
    if (!LocalXServerAnswers(number))
        return QStringLiteral("画面に接続できません（No X server answers on DISPLAY=%1）: ")
                   .arg(QString::fromLocal8Bit(display)) +
               virtualServer;
    if (!XServerLetsUsIn())
        return QStringLiteral("画面に接続できません（the X server on DISPLAY=%1 refused the connection: "
                              "XAUTHORITY=%2 holds no key for it）: start %3 as the desktop's own user, "
                              "without sudo")
            .arg(QString::fromLocal8Bit(display),
                 qEnvironmentVariableIsSet("XAUTHORITY") ? qEnvironmentVariable("XAUTHORITY")
                                                         : QStringLiteral("~/.Xauthority"),
                 DesktopEntryName);
    return {};
#else
    return {};
#endif
}

} // namespace tk
