// The print preview, in a module of its own: Qt's printing library is loaded
// with it when the operator first prints, not at every start of the program.
#include "printing/PrintPreview.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>

extern "C" Q_DECL_EXPORT void TmShowPrintPreview(const PrintPreviewRequest &request) {
    // The page as it will come out first; the preview's own button leads
    // on to the printer's dialog.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(request.Layout);
    QPrintPreviewDialog preview(&printer, request.Parent);
    preview.setWindowTitle(request.Title);
    // Large enough to read the sheet's table, never past the screen's edge.
    if (const QScreen *screen = request.Parent ? request.Parent->screen() : nullptr)
        preview.resize(QSize(1000, 720).boundedTo(screen->availableSize() * 9 / 10));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&request](QPrinter *onto) { request.Paint(*onto, onto->resolution()); });
    preview.exec();
}
