#pragma once

#include <QIcon>
#include <QString>

#include <functional>

namespace tk {

// The title of every message box and of the editing screen.
inline const QString ProgramTitle = QStringLiteral("タッピングマシン設定ソフト");

// The program's name for the system: its command, desktop entry and X11
// window class ("tapping-setup", "tapping-setup"). Window rules of a window
// manager match it; the Japanese title is for people only.
inline const QString ProgramName = QStringLiteral("tapping-setup");

// The desktop entry that starts the program, without ".desktop".
inline const QString DesktopEntryName = ProgramName;

// Message boxes and Qt's own dialogs (file, print) show icon in their
// title bar, and the window manager finds the desktop entry of every window.
// The application's name becomes ProgramName, its display name the title.
// Called before the first window is made: X11 takes the class from it then.
void SetProgramIdentity(const QIcon &icon);

// A modal message for the whole program: the text, one OK button, no icon.
// Returns when OK is pressed. Does nothing once the program has ended.
void MsgBox(const QString &text);

// Tests install a sink to see messages instead of a modal box; an empty
// function puts the real box back.
void SetMessageSink(std::function<void(const QString &)> sink);

// A modal question with the buttons はい and いいえ, no icon; いいえ is the
// default button and also what Esc and the close box give. True for はい.
// Gives false without asking once the program has ended.
bool AskYesNo(const QString &text);

// Tests install a sink that records the question and gives the answer
// instead of a modal box; an empty function puts the real box back.
void SetQuestionSink(std::function<bool(const QString &)> sink);

// Ends the program at once: every window closes and no further handler runs.
void EndProgram();
bool ProgramEnded();

// Tests install a hook that is called instead of leaving the event loop,
// and clear the ended state between cases.
void SetEndHook(std::function<void()> hook);
void ResetProgramEnd();

// Why no window system can be reached, as one line for the console, or
// empty when one can: a Wayland display or a chosen Qt platform, or an X
// display whose server, when local, answers and either has a key in the
// authority file Qt will read or takes a connection made as Qt will make it
// (the same DISPLAY and XAUTHORITY). Without one, Qt would abort with a
// message about platform plugins; the program says plainly what to do.
QString DisplayProblem();

// Around the construction of the application object: a key in the authority
// file that the X server does not take makes Qt end the program with its
// message about platform plugins; the program's own line is said instead.
void ReportRefusedDisplay(bool on);

inline bool DisplayAvailable() {
    return DisplayProblem().isEmpty();
}

// Runs an event handler unless the program has ended. Every control event goes through here.
template <class F> void Raise(const F &handler) {
    if (handler && !ProgramEnded())
        handler();
}

} // namespace tk
