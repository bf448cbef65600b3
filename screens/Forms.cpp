/*
 * Keeps one instance of each screen in a file-local pointer. Each TheForm function creates its
 * screen on the first call and returns that same one afterwards, and the Exists functions only
 * check without creating. DestroyForms resets all four, the fourth first and the first last, so
 * the next call builds fresh ones.
 */
#include "screens/Forms.h"

#include "screens/edit/Form1.h"
#include "screens/fileselect/Form2.h"
#include "screens/help/Form3.h"
#include "screens/map/Form4.h"

#include <memory>

namespace {
std::unique_ptr<Form1> g_form1;
std::unique_ptr<Form2> g_form2;
std::unique_ptr<Form3> g_form3;
std::unique_ptr<Form4> g_form4;
} // namespace

Form1 &TheForm1() {
    if (!g_form1)
        g_form1 = std::make_unique<Form1>();
    return *g_form1;
}

Form2 &TheForm2() {
    if (!g_form2)
        g_form2 = std::make_unique<Form2>();
    return *g_form2;
}

Form3 &TheForm3() {
    if (!g_form3)
        g_form3 = std::make_unique<Form3>();
    return *g_form3;
}

Form4 &TheForm4() {
    if (!g_form4)
        g_form4 = std::make_unique<Form4>();
    return *g_form4;
}

void ShowEditingScreen() {
    TheForm1().Show();
}

bool Form2Exists() {
    return g_form2 != nullptr;
}
bool Form3Exists() {
    return g_form3 != nullptr;
}
bool Form4Exists() {
    return g_form4 != nullptr;
}

void DestroyForms() {
    g_form4.reset();
    g_form3.reset();
    g_form2.reset();
    g_form1.reset();
}
