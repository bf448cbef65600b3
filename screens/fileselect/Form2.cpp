#include "screens/fileselect/Form2.h"

Form2::Form2() : tk::Form(QStringLiteral("運転データファイル選択"), 6135, 4605) {}
