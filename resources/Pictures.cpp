#include "resources/Pictures.h"

#include <QGuiApplication>
#include <QImageReader>

namespace Pictures {

namespace {

QString Path(const QString &name) {
    return QStringLiteral(":/pictures/") + name;
}

// Our pictures are PNG files: read them as such. Left to detect the format,
// Qt first asks every installed image format plug-in, loading each of them.
QPixmap ReadPng(const QString &path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// Every name here is listed in resources/CMakeLists.txt, so a missing file
// fails the build.
QPixmap Load(const QString &name) {
    if (qApp && qApp->devicePixelRatio() > 1.0) {
        QString twice = name;
        twice.insert(twice.lastIndexOf(u'.'), QStringLiteral("@2x"));
        QPixmap sharp = ReadPng(Path(twice));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    return ReadPng(Path(name));
}

QString StepName(const char *guide, int step) {
    return QStringLiteral("guide/%1-%2.png").arg(QLatin1String(guide)).arg(step, 2, 10, QLatin1Char('0'));
}

} // namespace

QIcon ProgramIcon() {
    // Read once: the start asks for it twice (the program's own and the
    // editing screen's), and the pixmaps go before the application does.
    static QIcon icon;
    if (icon.isNull()) {
        for (const int size : WindowIconSizes)
            icon.addPixmap(ReadPng(Path(QStringLiteral("icons/tapping-setup-%1.png").arg(size))));
        qAddPostRoutine([] { icon = QIcon(); });
    }
    return icon;
}

QIcon HelpFormIcon() {
    // QIcon finds the @2x files next to these by itself.
    QIcon icon;
    icon.addFile(Path(QStringLiteral("help-form-icon-16.png")), QSize(16, 16));
    icon.addFile(Path(QStringLiteral("help-form-icon-32.png")), QSize(32, 32));
    return icon;
}

QPixmap HelpIcon() {
    return Load(QStringLiteral("help-icon-32.png"));
}

QPixmap Logo() {
    return Load(QStringLiteral("logo.png"));
}

QPixmap Drawing(bool workingAreaMarked) {
    return Load(workingAreaMarked ? QStringLiteral("drawing-marked.png") : QStringLiteral("drawing.png"));
}

QPixmap PcGuide(int step) {
    return Load(StepName("pc", step));
}

QPixmap MachineGuide(int step) {
    return Load(StepName("machine", step));
}

} // namespace Pictures
