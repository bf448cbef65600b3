#pragma once

#include "toolkit/Geometry.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QKeySequence>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace tk {

// A top-level window with a fixed client area given in twips, a fixed single
// border and only a close box. Forms are shown modeless and without an owner,
// and are hidden rather than destroyed.
class Form : public QWidget {
    Q_OBJECT
  public:
    Form(const QString &caption, int clientWidthTwips, int clientHeightTwips, const QIcon &icon = {});
    ~Form() override;

    // Visible, modeless, on top and active. The first showing centres the window.
    void Show();
    // Invisible; every control keeps its state.
    void Hide();

    // Tab order by position: controls are walked in ascending position. Labels
    // and frames may hold a position but never take the focus; hidden and
    // disabled controls are skipped when Tab is pressed.
    void SetTabPosition(QWidget *control, int position);
    void ApplyTabOrder();

    // Escape works like the close box while the form is active. As in a
    // dialog, the focused control has the key first: Escape in an open
    // drop-down list closes only the list.
    void CloseOnEscape() { m_closeOnEscape = true; }

    // A key that runs action from anywhere in the form while it is active.
    void OnKey(const QKeySequence &key, std::function<void()> action);

    // The form that last became active among this program's forms.
    static Form *LastActive();

    // A companion window is looked at beside the screen the operator works
    // in: becoming active does not count as leaving that screen, so going
    // back to it raises no activation there.
    void SetCompanion(bool value) { m_companion = value; }

  protected:
    // Raised when this form becomes the active window among the program's
    // windows: on showing, and on a switch from another window of the program.
    // Coming back from another application does not raise it.
    virtual void Form_Activate() {}
    // The close box: hides the form unless a screen decides otherwise.
    virtual void CloseBox() { Hide(); }

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void RaiseActivate();

    bool m_centred = false;
    // Running while Show() has raised the activation and the platform's own,
    // still to come, only confirms it. One that never comes (a window manager
    // may keep the focus elsewhere) must not swallow a real switch much
    // later: the wait is bounded.
    QElapsedTimer m_activatedOnShow;
    bool m_companion = false;
    bool m_closeOnEscape = false;
    std::vector<std::pair<int, QWidget *>> m_tabOrder;
};

} // namespace tk
