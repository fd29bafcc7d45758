#pragma once

#include "report/ReportDocument.h"

#include <QString>

class QPainter;
class QPagedPaintDevice;

namespace brindova::report {

// Paints one prepared page. The painter must map one layout unit (1/96 inch) to one logical
// unit; `deviceDpi` is the resolution of the painter's device, so fonts keep their point size.
void paintPage(QPainter& painter, const DocPage& page, double deviceDpi);

// The page as a picture on white at `dpi` dots per inch, for the image exports.
QImage renderPage(const DocPage& page, double dpi);
// One item alone on a transparent picture covering its rect (and its frame's pen) at `dpi`:
// how a writer shows a kind of item it cannot draw itself.
QImage renderItem(const DocItem& item, double dpi);
// The part of the page that picture covers, where a writer places it.
QRectF renderedArea(const DocItem& item);
// Where an image item's picture goes: scaled into its rect keeping the aspect ratio, centred.
QRectF imageTarget(const DocItem& item);

// Sends pages `from`..`to` (1-based, inclusive; 0 for all) to a printer or PDF writer, each with
// its own paper size and orientation. Throws ReportError when the device cannot be opened.
void paintDocument(QPagedPaintDevice& device, const ReportDocument& document, int from = 0,
                   int to = 0);

// Writes the document as a PDF file, beside its name until whole; throws ReportError naming the
// cause when the file cannot be written (an older file of the name stays as it was).
void exportPdf(const ReportDocument& document, const QString& fileName,
               const QString& title = QString());

} // namespace brindova::report
