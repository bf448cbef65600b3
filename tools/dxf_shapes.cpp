// Reads each drawing named on the command line with the program's own DXF
// reader and prints one line per drawing, tab-separated: the path, then
// "read" with the counts of circles, arcs, lines, polylines, ellipses and
// splines in model space after every block reference is expanded, or
// "refused" with the reason.
#include "data/DxfDrawing.h"

#include <QCoreApplication>
#include <QTextStream>

#include <variant>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList paths = app.arguments().mid(1);
    for (const QString &path : paths) {
        const auto read = Dxf::ReadDrawing(path);
        if (const auto *error = std::get_if<Dxf::ReadError>(&read)) {
            out << path << "\trefused\t" << QString(error->message).replace(u'\n', u' ') << '\n';
            continue;
        }
        const Dxf::Drawing &d = std::get<Dxf::Drawing>(read);
        out << path << "\tread\t" << d.circles.size() << '\t' << d.arcs.size() << '\t' << d.lines.size()
            << '\t' << d.polylines.size() << '\t' << d.ellipses.size() << '\t' << d.splines.size() << '\n';
    }
    return 0;
}
