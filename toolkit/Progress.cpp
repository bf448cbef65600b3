/*
 * Waits on work running on another thread without freezing the windows. WaitWithProgress first
 * waits up to 20 ms. If the work is still running on the application's thread and no box exists
 * yet, it runs a nested QEventLoop. Meanwhile InputHold, as an application-wide event filter,
 * drops input aimed anywhere but the box, a 15 ms timer polls finished, and after ProgressDelay
 * MakeBox builds the box into g_box. g_box is the shared state: InputHold uses it to let the box's
 * input through, ProgressBox exposes it, and its being set tells a nested call to block plainly
 * instead. The 中止 button and the box's close box both set a flag and quit the loop.
 */
#include "toolkit/Progress.h"

#include "toolkit/Program.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace tk {

namespace {

// Held through QPointer so it reads null once the box is deleted at the end of a wait.
QPointer<QDialog> g_box;

// Holds back what the operator does to any window but the box: clicks,
// keys, wheel, drops and close boxes.
class InputHold : public QObject {
  public:
    // The filter lives exactly as long as the object, so the hold ends when WaitWithProgress
    // returns.
    explicit InputHold(std::function<void()> closeBox) : m_closeBox(std::move(closeBox)) {
        qApp->installEventFilter(this);
    }
    ~InputHold() override { qApp->removeEventFilter(this); }

  protected:
    // Only the listed input events are examined; paint, resize and accessibility events always
    // pass.
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        // The system hands clicks, keys and the close box to a window first,
        // which passes them on to its widgets: the box's window must let them through.
        auto *widget = qobject_cast<QWidget *>(watched);
        // The box's QWindow is not a QWidget, so it is matched separately from the box and its
        // children.
        const bool boxWindow = g_box && watched == g_box->windowHandle();
        if (boxWindow || (widget && g_box && (widget == g_box || g_box->isAncestorOf(widget)))) {
            // The box's own close box is "中止".
            if (event->type() == QEvent::Close && (boxWindow || widget == g_box)) {
                // The close box cancels instead of closing; the box stays up until the loop ends.
                m_closeBox();
                event->ignore();
                return true;
            }
            return false;
        }
        // Both ignoring and consuming the event: a swallowed Close leaves other windows open.
        event->ignore();
        return true;
    }

  private:
    std::function<void()> m_closeBox;
};

QDialog *MakeBox(const QString &activity, const std::function<void()> &cancel) {
    auto *box = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowCloseButtonHint);
    box->setWindowTitle(ProgramTitle);
    box->setWindowModality(Qt::ApplicationModal);
    // The box is deleted explicitly after the loop, not when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 18, 24, 14);
    layout->setSpacing(14);
    box->setMinimumWidth(300);
    auto *label = new QLabel(activity, box);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(activity);
    layout->addWidget(label);
    auto *button = new QPushButton(QStringLiteral("中止"), box);
    button->setMinimumWidth(100);
    button->setDefault(true);
    button->setAccessibleName(QStringLiteral("中止"));
    button->setAccessibleDescription(
        QStringLiteral("待つのをやめます。ファイルは元のままか、最後まで書き込まれます"));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    QObject::connect(button, &QPushButton::clicked, box, cancel);
    box->setAccessibleName(activity);
    return box;
}

} // namespace

QDialog *ProgressBox() {
    return g_box;
}

OffThread::Outcome WaitWithProgress(const std::function<bool(std::chrono::milliseconds)> &finished,
                                    std::chrono::steady_clock::time_point deadline, const QString &activity) {
    using namespace std::chrono;
    // Most work is over in a moment: no event loop, no box.
    const auto firstWait =
        std::min(milliseconds(20), duration_cast<milliseconds>(deadline - steady_clock::now()));
    // With a deadline 5 ms away the first wait is 5 ms; with one already past it is 0 ms, never
    // negative.
    if (finished(std::max(firstWait, milliseconds(0))))
        return OffThread::Outcome::Finished;
    // A set g_box means another wait's loop is already running further up the stack.
    if (!qApp || QThread::currentThread() != qApp->thread() || g_box) {
        // Not on the window's thread, or already inside a wait: a plain wait.
        return finished(
                   std::max(duration_cast<milliseconds>(deadline - steady_clock::now()), milliseconds(0)))
                   ? OffThread::Outcome::Finished
                   : OffThread::Outcome::TimedOut;
    }

    bool cancelled = false;
    QEventLoop loop;
    const auto cancel = [&] {
        cancelled = true;
        loop.quit();
    };
    InputHold hold(cancel);
    QTimer poll;
    poll.setInterval(15);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished(milliseconds(0)) || steady_clock::now() >= deadline)
            loop.quit();
    });
    poll.start();
    const auto started = steady_clock::now();
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, &loop, [&] {
        g_box = MakeBox(activity, cancel);
        g_box->show();
        g_box->raise();
    });
    // started was taken just above, so the box appears about 500 ms into the loop.
    show.start(int(
        std::max(milliseconds(0), ProgressDelay - duration_cast<milliseconds>(steady_clock::now() - started))
            .count()));
    loop.exec(QEventLoop::AllEvents);
    show.stop();
    poll.stop();
    if (g_box) {
        g_box->hide();
        delete g_box.data();
    }
    // Checked once more so that work finishing together with a cancel or the deadline still counts
    // as Finished.
    if (finished(milliseconds(0)))
        return OffThread::Outcome::Finished;
    return cancelled ? OffThread::Outcome::Cancelled : OffThread::Outcome::TimedOut;
}

} // namespace tk
