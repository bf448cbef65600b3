#include "toolkit/Form.h"

#include "toolkit/Accessibility.h"
#include "toolkit/Fonts.h"
#include "toolkit/Program.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace tk {

namespace {
Form *g_lastActive = nullptr;
}

Form::Form(const QString &caption, int clientWidthTwips, int clientHeightTwips, const QIcon &icon)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    // Every control lives on a form, so its screen-reader interface is ready before any control exists.
    InstallAccessibleInterfaces();
    setWindowTitle(caption);
    if (!icon.isNull())
        setWindowIcon(icon);
    setFont(DefaultFormFont());
    setFixedSize(Px(clientWidthTwips), Px(clientHeightTwips));
}

Form::~Form() {
    // A form's address may be reused by a later one, whose first activation must count.
    if (g_lastActive == this)
        g_lastActive = nullptr;
}

void Form::Show() {
    if (!m_centred) {
        m_centred = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    show();
    raise();
    activateWindow();
    // As with a classic form, showing activates at once, before the first
    // paint: the window appears filled, and is painted once rather than
    // empty first. The platform's activation that follows is then no switch,
    // even when it arrives after another form has been shown.
    if (g_lastActive != this && !m_companion) {
        m_activatedOnShow.start();
        RaiseActivate();
    }
    // A platform may keep a hidden window as the focused one and then report
    // no change when it is shown again; make Qt's widgets catch up once the
    // show has settled.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !isActiveWindow() && QGuiApplication::focusWindow() == windowHandle())
            QApplication::setActiveWindow(this);
    });
}

void Form::RaiseActivate() {
    if (ProgramEnded() || m_companion)
        return;
    g_lastActive = this;
    Form_Activate();
}

void Form::Hide() {
    hide();
}

void Form::SetTabPosition(QWidget *control, int position) {
    m_tabOrder.emplace_back(position, control);
}

void Form::ApplyTabOrder() {
    std::stable_sort(m_tabOrder.begin(), m_tabOrder.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Qt ignores a link with a control that never takes the focus, which would
    // leave the controls after a label or frame in creation order instead;
    // so only the controls that can take it are chained.
    QWidget *previous = nullptr;
    for (const auto &entry : m_tabOrder) {
        QWidget *control = entry.second;
        if (!(control->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

void Form::OnKey(const QKeySequence &key, std::function<void()> action) {
    auto *shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [action = std::move(action)] { Raise(action); });
}

void Form::keyPressEvent(QKeyEvent *e) {
    // Reached only by a key that the focused control left unhandled; a
    // window-wide shortcut would take Escape before an open list could.
    if (m_closeOnEscape && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        if (!ProgramEnded())
            CloseBox();
        return;
    }
    QWidget::keyPressEvent(e);
}

Form *Form::LastActive() {
    return g_lastActive;
}

bool Form::event(QEvent *e) {
    if (e->type() == QEvent::WindowActivate && m_activatedOnShow.isValid()) {
        const bool confirms = m_activatedOnShow.elapsed() < 2000;
        m_activatedOnShow.invalidate();
        if (confirms)
            return QWidget::event(e);
    }
    if (e->type() == QEvent::WindowActivate && g_lastActive != this && !ProgramEnded() && !m_companion) {
        // Qt also activates a window when the user returns from another
        // application; only a change among our own forms counts here.
        const bool handled = QWidget::event(e);
        RaiseActivate();
        return handled;
    }
    return QWidget::event(e);
}

void Form::closeEvent(QCloseEvent *e) {
    // The window itself is never destroyed by its close box.
    e->ignore();
    if (!ProgramEnded())
        CloseBox();
}

void Form::hideEvent(QHideEvent *e) {
    // A hidden form that is shown again counts as a new activation.
    if (g_lastActive == this)
        g_lastActive = nullptr;
    m_activatedOnShow.invalidate();
    QWidget::hideEvent(e);
}

} // namespace tk
