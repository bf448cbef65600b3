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

namespace tk {

bool DisplayAvailable() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

} // namespace tk
