#pragma once

class Form1;
class Form2;
class Form3;
class Form4;

// Each screen is created on first use and then only hidden and shown again.
Form1 &TheForm1();
Form2 &TheForm2();
Form3 &TheForm3();
Form4 &TheForm4();

// Brings the editing screen forward, as the other screens' back and open
// buttons do.
void ShowEditingScreen();

// Whether a screen has been created yet (it is never destroyed while the program runs).
bool Form2Exists();
bool Form3Exists();
bool Form4Exists();

// Tests start each case from fresh screens.
void DestroyForms();
