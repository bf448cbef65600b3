#include "screens/help/Form3.h"

Form3::Form3() : tk::Form(QStringLiteral("HELP"), 10665, 9900) {}
