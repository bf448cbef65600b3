#pragma once

#include "toolkit/Form.h"

// Stand-in until the screen is built.
class Form1 : public tk::Form {
    Q_OBJECT
public:
    Form1();
};
