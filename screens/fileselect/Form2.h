#pragma once

#include "toolkit/Controls.h"
#include "toolkit/FileLists.h"
#include "toolkit/Form.h"

#include <QString>

// The full path of a file in a folder: a root folder already ends with the
// separator ("/" and "A.csv" give "/A.csv"), any other folder gets one
// ("/data" and "A.csv" give "/data/A.csv").
QString DataFilePathFor(const QString &folder, const QString &fileName);

// The file selection screen: the operator picks a drive, a folder and a data
// file, and "開   く" loads it into the record.
class Form2 : public tk::Form {
    Q_OBJECT
  public:
    Form2();

    tk::Button *Command1;
    tk::DriveListBox *Drive1;
    tk::FileListBox *File1;
    tk::DirListBox *Dir1;

  private:
    void Drive1_Change();
    void Dir1_Change();
    void Command1_Click();
    // Moves the lists to the folder of the open file.
    void ShowOpenFileFolder();

    // Set while the lists fall back to the system drive, so that a failure
    // of that drive is reported once by the change that started it.
    bool m_fallingBack = false;
};
