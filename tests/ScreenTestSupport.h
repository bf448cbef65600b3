#pragma once

#include "store/ProgramStore.h"
#include "screens/Forms.h"
#include "toolkit/Program.h"

#include <QApplication>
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

// A case starts from the empty record with the program's end and its
// messages caught, so that no modal box waits for a person.
inline void StartWithQuietHooks() {
    ResetProgram();
    tk::ResetProgramEnd();
    tk::SetEndHook([] {});
    tk::SetMessageSink([](const QString &) {});
    tk::SetQuestionSink([](const QString &) { return false; });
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
