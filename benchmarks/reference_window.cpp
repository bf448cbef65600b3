// The reference for start-up and memory figures: a bare Qt window of the
// editing screen's size showing one line of Japanese text in the same font.
#include "benchmarks/Probe.h"
#include "toolkit/Fonts.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("タッピングマシン設定ソフト"));
    window.setFont(tk::FormFont({tk::GothicFixed, 11.25}));
    window.setFixedSize(657, 648);
    ReportAtFirstPaint(window);
    window.show();
    return QApplication::exec();
}
