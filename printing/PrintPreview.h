#pragma once

#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPagedPaintDevice;
class QWidget;

// What the print preview shows: pages painted by `Paint` (which reports its
// own failure to the operator) in the given layout, over `Parent`.
struct PrintPreviewRequest {
    QWidget *Parent = nullptr;
    QString Title;
    QPageLayout Layout;
    std::function<bool(QPagedPaintDevice &device, int resolution)> Paint;
};

// The folders the printing module is looked for in: beside the program's
// libraries as installed, and beside the program itself.
QStringList PrintModuleFolders();

// Shows the print preview through the printing module, loaded on first use
// from `folders`. Returns why it could not be loaded, or nothing once shown.
std::optional<QString> ShowPrintPreview(const PrintPreviewRequest &request,
                                        const QStringList &folders = PrintModuleFolders());
