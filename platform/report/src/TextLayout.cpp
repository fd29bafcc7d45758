/*
 * Measures and lays out plain text at one fixed resolution, so lines break at the same places
 * whatever device shows them. Sizes are taken in pixels of the reference image and converted to
 * report units by kUnitsPerReferencePixel. layoutText gives lines with their baselines, and
 * deviceFont gives the font to draw them with. The font set-up is shared through baseFont, which
 * keeps measuring and drawing alike.
 */
#include "TextLayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>

#include <cmath>

namespace brindova::report {

namespace {
constexpr int kReferenceDotsPerMeter = 47244; // 1200 dpi
} // namespace

// Nothing is drawn on this image: one pixel is enough, because font metrics need only its
// resolution.
const QImage& referenceDevice() {
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(kReferenceDotsPerMeter);
        i.setDotsPerMeterY(kReferenceDotsPerMeter);
        return i;
    }();
    return image;
}

// Leaves the size unset, so each caller must set it. Hinting would fit glyphs to the pixels of a
// device and make widths depend on its resolution.
QFont baseFont(const ReportFont& font) {
    QFont f(font.family);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

double textWidth(const QString& text, const ReportFont& font) {
    QFont f = baseFont(font);
    f.setPointSizeF(font.size);
    return QFontMetricsF(f, &referenceDevice()).horizontalAdvance(text) * kUnitsPerReferencePixel;
}

QFont deviceFont(const ReportFont& font, double deviceDpi) {
    QFont f = baseFont(font);
    // Cancels the device's own resolution, so the font comes out sized in report units. At twice
    // kUnitsPerInch, 10 points become 5.
    f.setPointSizeF(font.size * kUnitsPerInch / deviceDpi);
    return f;
}

// Lines are measured first and placed afterwards, as vertical alignment needs their total height.
// The result is the height needed with padding, whatever the height of `box`.
double layoutText(const QString& text, const ReportFont& font, Qt::Alignment alignment,
                  bool wordWrap, const QSizeF& box, std::vector<DocTextLine>& lines) {
    lines.clear();
    QFont f = baseFont(font);
    f.setPointSizeF(font.size);
    QString s = text;
    // The pair goes first, or "\r\n" would count as two line ends.
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    s.replace(QLatin1Char('\r'), QChar::LineSeparator);
    QTextLayout layout(s, f, &referenceDevice());
    QTextOption option;
    option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                : QTextOption::ManualWrap);
    layout.setTextOption(option);
    const double available = std::max(0.0, box.width() - 2 * kTextPaddingX);
    struct Measured {
        QString text;
        double width;
        double ascent;
        double height;
    };
    std::vector<Measured> measured;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (wordWrap)
            line.setLineWidth(available / kUnitsPerReferencePixel);
        else
            line.setLineWidth(1e7);
        QString part = s.mid(line.textStart(), line.textLength());
        // Blanks and the separator at the end of a line are not drawn.
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        measured.push_back({part, line.naturalTextWidth() * kUnitsPerReferencePixel,
                            line.ascent() * kUnitsPerReferencePixel,
                            line.height() * kUnitsPerReferencePixel});
    }
    layout.endLayout();
    double total = 0;
    for (const auto& m : measured)
        total += m.height;
    const double needed = total + 2 * kTextPaddingY;
    double y = kTextPaddingY;
    // Text taller than the box starts at the top padding and runs out below.
    if (alignment & Qt::AlignBottom)
        y = std::max(kTextPaddingY, box.height() - kTextPaddingY - total);
    else if (alignment & Qt::AlignVCenter)
        y = std::max(kTextPaddingY, (box.height() - total) / 2);
    for (const auto& m : measured) {
        double x = kTextPaddingX;
        if (alignment & Qt::AlignRight)
            x = box.width() - kTextPaddingX - m.width;
        else if (alignment & Qt::AlignHCenter)
            x = (box.width() - m.width) / 2;
        lines.push_back({QPointF(x, y + m.ascent), m.text});
        y += m.height;
    }
    return std::ceil(needed * 100) / 100;
}

} // namespace brindova::report
