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
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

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

} // namespace
#endif

namespace tk {

bool DisplayAvailable() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return false;
    // "[host]:number[.screen]". A server on another host is left to Qt: a
    // probe over the network could keep the start waiting.
    const qsizetype colon = display.lastIndexOf(':');
    const QByteArray host = display.left(colon);
    if (colon < 0 || (!host.isEmpty() && host != "unix"))
        return true;
    const QByteArray number = display.mid(colon + 1).split('.').first();
    return LocalXServerAnswers(number);
#else
    return true;
#endif
}

} // namespace tk
