#pragma once

#include "report/ReportDocument.h"

#include <QFont>

namespace brindova::report {

constexpr double kTextPaddingX = 2; // units between a frame and its text
constexpr double kTextPaddingY = 1;

// The font as the painter of a device with `deviceDpi` must use it so that it has its size in
// points on paper while the painter maps one layout unit to 1/96 inch.
QFont deviceFont(const ReportFont& font, double deviceDpi);

// Breaks a text into lines at a fixed reference resolution, so that every device shows the same
// lines; returns the lines with their origins in a box of `box` and the height the text needs.
double layoutText(const QString& text, const ReportFont& font, Qt::Alignment alignment,
                  bool wordWrap, const QSizeF& box, std::vector<DocTextLine>& lines);

} // namespace brindova::report
