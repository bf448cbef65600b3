#include "printing/PrintPreview.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

using ShowFunction = void (*)(const PrintPreviewRequest &);

const char *const ModuleName = "tapping-setup-print";

} // namespace

QStringList PrintModuleFolders() {
    // Relative to the program, never to the working folder: the build tree
    // has the installed layout, so both find the module the same way.
    const QDir program(QCoreApplication::applicationDirPath());
    return {QDir::cleanPath(program.filePath(QStringLiteral(TM_PRINT_MODULE_DIR))), program.path()};
}

std::optional<QString> ShowPrintPreview(const PrintPreviewRequest &request, const QStringList &folders) {
    QStringList reasons;
    for (const QString &folder : folders) {
        // Loaded once and kept: a later print finds it loaded at once.
        QLibrary module(QDir(folder).filePath(QString::fromLatin1(ModuleName)));
        module.setLoadHints(QLibrary::PreventUnloadHint);
        if (auto show = reinterpret_cast<ShowFunction>(module.resolve("TmShowPrintPreview"))) {
            show(request);
            return std::nullopt;
        }
        reasons << module.errorString();
    }
    return reasons.join(u'\n');
}
