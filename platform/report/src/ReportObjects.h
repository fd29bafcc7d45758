#pragma once
// What the layout run makes of the objects beyond text, lines, rectangles and pictures: a
// barcode's bars, a rich text's pieces, a cross-tab's cells and a chart's picture.

#include "report/ReportDocument.h"
#include "report/ReportTemplate.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace brindova::report {

// ---------------------------------------------------------------- barcode

// A barcode scaled into its object's box; `error` (in Russian, for the user) instead of bars when
// the value cannot be encoded.
struct BarcodeDrawing {
    std::vector<QRectF> bars; // relative to the box's top-left corner
    std::vector<DocTextLine> lines;
    ReportFont font;
    QString error;
};

// How the designer names a kind of barcode: "EAN-13", "Code 128", "QR-код", ...
QString barcodeCaption(const QString& kind);
BarcodeDrawing drawBarcode(const QString& kind, const QString& value, bool showText,
                           const QSizeF& box);

// ---------------------------------------------------------------- rich text

struct RichRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color; // invalid: the object's colour
};
using RichParagraph = std::vector<RichRun>;

// Reads the subset of HTML a rich text may hold: paragraphs (<p>, <div>), line breaks (<br>),
// bold (<b>, <strong>), italic (<i>, <em>), underline (<u>) and colour (<font color>, <span
// style="color:…">, with font-weight, font-style and text-decoration). Everything else is
// dropped: other tags keep only their text, scripts and styles lose their content, and nothing
// refers to anything outside the text, so laying it out loads nothing.
std::vector<RichParagraph> parseRichText(const QString& html);
// A value put into a rich text: shown as it is, never read as markup.
QString richTextEscaped(const QString& value);
QString richPlainText(const std::vector<RichParagraph>& paragraphs);
// Breaks the paragraphs into lines in the box; returns the height they need.
double layoutRichText(const std::vector<RichParagraph>& paragraphs, const ReportFont& font,
                      const QColor& color, Qt::Alignment alignment, bool wordWrap,
                      const QSizeF& box, std::vector<DocTextRun>& runs);

// ---------------------------------------------------------------- cross-tab

// The totals of a cross-tab, with its headings already formatted.
struct CrossTabData {
    QStringList rowTitles, columnTitles;
    std::vector<std::vector<QVariant>> values; // [row][column]; null where no row fell
    std::vector<QVariant> rowTotals, columnTotals;
    QVariant total;
};

// The number format a cross-tab shows a total in: its own, else a decimal's as money reads
// ("3 037,50"); empty for other numbers without a format.
QString crossTabFormat(const ReportObject& object, const QVariant& value);

// The cells of the table as text items relative to the object's top-left corner; `size` gets
// the table's size. `format` shows a total as the object's number format says.
std::vector<DocItem> crossTabCells(const ReportObject& object, const CrossTabData& data,
                                   const std::function<QString(const QVariant&)>& format,
                                   QSizeF& size);

// ---------------------------------------------------------------- chart

struct ChartData {
    QStringList categories;
    QStringList series; // one empty name: a single series without a legend entry of its own
    std::vector<std::vector<double>> values; // [series][category]
};

// The chart drawn offscreen by Qt Charts into a picture of the box at twice the layout
// resolution. Needs a QApplication; throws ReportError without one.
QImage renderChart(const ChartData& data, const QString& kind, const QString& title, bool legend,
                   const QSizeF& box);

} // namespace brindova::report
