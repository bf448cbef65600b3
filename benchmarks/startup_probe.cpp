// The program's own start (editing screen shown) with a report at its first
// paint; optionally with a data file loaded, for the memory figure.
#include "store/ProgramStore.h"
#include "benchmarks/Probe.h"
#include "data/OperationDataFile.h"
#include "screens/Forms.h"
#include "screens/edit/Form1.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc > 1) {
        const QString path = QString::fromLocal8Bit(argv[1]);
        if (!ReadOperationDataFile(Program().Data, path)) {
            Program().Data.DataFilePath = path;
            Program().Data.DataFileName = QFileInfo(path).fileName();
        }
    }
    ReportAtFirstPaint(TheForm1());
    TheForm1().Show();
    const int code = QApplication::exec();
    DestroyForms();
    return code;
}
