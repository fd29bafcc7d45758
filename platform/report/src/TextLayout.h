#pragma once

#include "report/ReportDocument.h"

#include <QFont>
#include <QImage>

namespace brindova::report {

constexpr double kTextPaddingX = 2; // units between a frame and its text
constexpr double kTextPaddingY = 1;

// Text is measured at print resolution, where glyph advances are not rounded to screen pixels:
// a picture of 1200 dpi is the device every layout measures on.
constexpr double kReferenceDpi = 47244 * 0.0254;
constexpr double kUnitsPerReferencePixel = kUnitsPerInch / kReferenceDpi;
const QImage& referenceDevice();
// The font as every layout measures with it (its size in points, no hinting or kerning).
QFont baseFont(const ReportFont& font);
// The width of one line of text, in layout units.
double textWidth(const QString& text, const ReportFont& font);

// The font as the painter of a device with `deviceDpi` must use it so that it has its size in
// points on paper while the painter maps one layout unit to 1/96 inch.
QFont deviceFont(const ReportFont& font, double deviceDpi);

// Breaks a text into lines at a fixed reference resolution, so that every device shows the same
// lines; returns the lines with their origins in a box of `box` and the height the text needs.
double layoutText(const QString& text, const ReportFont& font, Qt::Alignment alignment,
                  bool wordWrap, const QSizeF& box, std::vector<DocTextLine>& lines);

} // namespace brindova::report
