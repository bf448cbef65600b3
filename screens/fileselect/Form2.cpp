#include "screens/fileselect/Form2.h"

#include "resources/Pictures.h"
#include "screens/Forms.h"
#include "screens/OpenDataFile.h"
#include "store/ProgramStore.h"
#include "toolkit/Program.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString MediumMissingMessage = QStringLiteral("フロッピディスクをセットして下さい。");
const QString UnexpectedErrorMessage = QStringLiteral("予期しないエラーが発生しました。");

QString DriveErrorMessage(const tk::DriveError &error) {
    if (error.MediumMissing())
        return MediumMissingMessage;
    return error.Reason.isEmpty() ? UnexpectedErrorMessage : UnexpectedErrorMessage + u'\n' + error.Reason;
}

} // namespace

QString DataFilePathFor(const QString &folder, const QString &fileName) {
    if (folder.endsWith(tk::PathSeparator()))
        return folder + fileName;
    return folder + tk::PathSeparator() + fileName;
}

Form2::Form2() : tk::Form(QStringLiteral("運転データファイル選択"), 6135, 4605, Pictures::ProgramIcon()) {
    const tk::FontSpec large{tk::GothicFixed, 11.25};
    const tk::FontSpec small{tk::GothicFixed, 9.75};
    Command1 = new tk::Button(this, {3960, 120, 1935, 375}, QStringLiteral("開   く"), large);
    Drive1 = new tk::DriveListBox(this, {240, 240, 3615, 315}, small);
    File1 = new tk::FileListBox(this, {3960, 615, 1935, 3690}, large);
    Dir1 = new tk::DirListBox(this, {240, 720, 3615, 3690}, small);
    File1->SetPattern(QStringLiteral("*.csv"));
    Drive1->setAccessibleName(QStringLiteral("ドライブ"));
    Dir1->setAccessibleName(QStringLiteral("フォルダ"));
    File1->setAccessibleName(QStringLiteral("運転データファイル"));

    SetTabPosition(Command1, 0);
    SetTabPosition(Drive1, 1);
    SetTabPosition(File1, 2);
    SetTabPosition(Dir1, 3);
    ApplyTabOrder();
    Command1->setFocus();
    CloseOnEscape();

    // The lists start on the open file's folder, or without one on the
    // program's current folder; no handler is connected yet, so none runs
    // for this starting state.
    const OpenFile &open = Program().File;
    QString start = open.IsOpen() ? QDir::toNativeSeparators(QFileInfo(open.Path()).absolutePath())
                                  : QDir::toNativeSeparators(QDir::currentPath());
    if (Dir1->SetPath(start)) {
        start = tk::TheDriveSource().SystemDrive();
        Dir1->SetPath(start);
    }
    Drive1->SetDrive(Drive1->DriveFor(Dir1->Path()));
    File1->SetPath(Dir1->Path());

    Drive1->Change = [this] { Drive1_Change(); };
    Dir1->Change = [this] { Dir1_Change(); };
    Command1->Click = [this] { Command1_Click(); };
    // A file opened elsewhere (the command line, a drop) moves the lists to
    // its folder, as "開   く" leaves them.
    connect(&Program().File, &OpenFile::RecordReplaced, this, [this] { ShowOpenFileFolder(); });
}

void Form2::ShowOpenFileFolder() {
    const QString folder = QDir::toNativeSeparators(QFileInfo(Program().File.Path()).absolutePath());
    if (tk::SamePath(folder, Dir1->Path()))
        return;
    // Quietly: the folder was just read from, and a failure leaves the lists as they were.
    if (!Dir1->SetPath(folder))
        Drive1->RevertTo(Drive1->DriveFor(Dir1->Path()));
}

void Form2::Drive1_Change() {
    const QString chosen = Drive1->Drive();
    if (m_fallingBack) {
        // The fall-back lands where the system drive's current folder is, as
        // at the start; its root when that folder cannot be read.
        const QString current = tk::CurrentFolderOn(tk::TheDriveSource(), chosen);
        if (Dir1->SetPath(current) && !tk::SamePath(current, chosen))
            Dir1->SetPath(chosen);
        return;
    }
    const std::optional<tk::DriveError> error = Dir1->SetPath(chosen);
    if (!error)
        return;
    tk::MsgBox(DriveErrorMessage(*error));

    const QString systemDrive = tk::TheDriveSource().SystemDrive();
    if (!tk::SamePath(chosen, systemDrive)) {
        m_fallingBack = true;
        Drive1->SetDrive(systemDrive);
        m_fallingBack = false;
    }
    // Where the system drive failed too, the folder list is still where the
    // operator left it; the drive list goes back to agree with it.
    Drive1->RevertTo(Drive1->DriveFor(Dir1->Path()));
}

void Form2::Dir1_Change() {
    if (const std::optional<tk::DriveError> error = File1->SetPath(Dir1->Path())) {
        tk::MsgBox(QStringLiteral("フォルダ「%1」のファイルを読み込めません。\n%2")
                       .arg(Dir1->Path(), error->Reason));
    }
}

void Form2::Command1_Click() {
    const QString name = File1->FileName();
    if (name.isEmpty())
        return;
    if (!OpenDataFile(DataFilePathFor(Dir1->Path(), name)))
        return;
    Hide();
    ShowEditingScreen();
}
