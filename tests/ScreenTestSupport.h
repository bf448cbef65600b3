#pragma once

#include "screens/Forms.h"
#include "store/ProgramStore.h"
#include "toolkit/Program.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

// Back to the program's start between test cases: every window hidden (a
// hidden form no longer counts as the last active one), the screens gone,
// the record empty and the toolkit's hooks cleared.
inline void ResetScreensAndRecord() {
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    DestroyForms();
    tk::SetMessageSink({});
    tk::SetQuestionSink({});
    tk::ResetProgramEnd();
    ResetProgram();
}

// What every screen test case starts from and ends with: the program as at
// start, its end counted instead of taken, every message recorded and every
// question answered with いいえ (unless a case says otherwise), so that no
// modal box waits for a person.
struct ScreenFixture {
    QStringList Messages;
    QStringList Questions;
    int Ends = 0;
    bool Answer = false;

    void Start() {
        ResetProgram();
        tk::ResetProgramEnd();
        Messages.clear();
        Questions.clear();
        Ends = 0;
        Answer = false;
        tk::SetEndHook([this] { ++Ends; });
        tk::SetMessageSink([this](const QString &text) { Messages << text; });
        tk::SetQuestionSink([this](const QString &question) {
            Questions << question;
            return Answer;
        });
    }
    void End() { ResetScreensAndRecord(); }
};

// For cases that need no record of what was said.
inline void StartWithQuietHooks() {
    static ScreenFixture quiet;
    quiet.Start();
}

#include "data/OperationDataFile.h"

#include <optional>
#include <variant>

// Opens a data file as the screens do, without a message box.
inline std::optional<FileError> OpenInto(const QString &path) {
    std::variant<OperationData, FileError> opened = Program().File.Open(path);
    if (auto *error = std::get_if<FileError>(&opened))
        return *error;
    return std::nullopt;
}
