#include "screens/edit/Form1.h"

Form1::Form1() : tk::Form(QStringLiteral("タッピングマシン設定ソフト"), 9855, 9720) {}
