#pragma once

#include "toolkit/Form.h"

#include <QApplication>
#include <QList>
#include <QTest>
#include <QWidget>

inline QWidget *Focused() {
    return QApplication::focusWidget();
}

// Presses key from the focused control until the focus is back on the start,
// and returns every control it passed, the start last. Stops after limit presses.
inline QList<QWidget *> WalkCycle(QWidget *start, Qt::Key key, Qt::KeyboardModifiers modifiers = {},
                                  int limit = 400) {
    QList<QWidget *> seen;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(Focused(), key, modifiers);
        seen << Focused();
        if (Focused() == start)
            break;
    }
    return seen;
}

// Shown, active in the window system, and the form the toolkit counts as the
// last active one: only then do keys reach it as they reach the operator.
inline bool ShowAndWait(tk::Form &form) {
    form.Show();
    return QTest::qWaitForWindowActive(&form) &&
           QTest::qWaitFor([&] { return tk::Form::LastActive() == &form; });
}
