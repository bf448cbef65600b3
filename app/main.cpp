#include "screens/Forms.h"
#include "screens/edit/Form1.h"
#include "toolkit/Program.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(tk::ProgramTitle);
    // The program has no start procedure of its own: it shows the editing screen.
    TheForm1().Show();
    const int code = QApplication::exec();
    DestroyForms();
    return code;
}
