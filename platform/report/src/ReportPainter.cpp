/*
 * Paints laid-out report pages onto a QPainter and builds the picture and PDF outputs on top of
 * that. Printing and PDF export go through paintDocument, single pictures through renderPage and
 * renderItem, and all of them end in paintPage, which hands the items in list order to one
 * visitor, so later items cover earlier ones. Items stay in layout units throughout: the callers
 * here scale the painter to the device first, and the resolution is passed along just to pick
 * fonts. The PDF is written to a replacing file that is committed after the writer has ended.
 */
#include "report/ReportPainter.h"

#include "ReplacingFile.h"
#include "TextLayout.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QLinearGradient>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace brindova::report {

namespace {

// Strokes the sides named in the item's frame bits, centred on the edges of its rectangle. It
// leaves its pen set on the painter, so callers set their own pen before drawing anything else.
void drawFrame(QPainter& p, const DocItem& item) {
    // A zero width must stop here: Qt draws a pen of width 0 as a hairline one device pixel wide,
    // not as nothing.
    if (item.frame == 0 || item.frameWidth <= 0)
        return;
    QPen pen(item.frameColor, item.frameWidth);
    // Sides are stroked one by one, and the square cap extends each by half the pen's width, so
    // two sides that meet fill their corner.
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    const QRectF r = item.rect;
    if (item.frame == int(Frame::All)) {
        // drawRect also fills with the current brush, so the brush is cleared to keep the item's
        // content visible.
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        return;
    }
    if (item.frame & int(Frame::Left))
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (item.frame & int(Frame::Top))
        p.drawLine(r.topLeft(), r.topRight());
    if (item.frame & int(Frame::Right))
        p.drawLine(r.topRight(), r.bottomRight());
    if (item.frame & int(Frame::Bottom))
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Builds a margin-free page layout in millimetres. Qt wants the sheet upright plus an orientation,
// so a page of 297 × 210 becomes a 210 × 297 sheet marked landscape. A square page counts as
// portrait.
QPageLayout layoutFor(const DocPage& page) {
    const QSizeF mm(page.size.width() / kUnitsPerMm, page.size.height() / kUnitsPerMm);
    const bool landscape = mm.width() > mm.height();
    const QSizeF portrait = landscape ? mm.transposed() : mm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

} // namespace

namespace {

// Draws each kind of item; every device (screen, printer, PDF, pictures) goes through it.
class PaintVisitor : public DocItemVisitor {
public:
    PaintVisitor(QPainter& p, double deviceDpi) : m_p(p), m_dpi(deviceDpi) {}

    void visitText(const DocItem& item) override {
        if (item.fillColor.isValid())
            m_p.fillRect(item.rect, item.fillColor);
        drawLines(item);
        drawFrame(m_p, item);
    }
    void visitLine(const DocItem& item) override {
        m_p.setPen(QPen(item.frameColor, item.frameWidth));
        m_p.drawLine(item.rect.topLeft(), item.rect.bottomRight());
    }
    void visitRect(const DocItem& item) override {
        if (item.fillColor.isValid() && item.gradient != Gradient::None &&
            item.gradientEnd.isValid()) {
            // The gradient runs between corners, so a rectangle with a negative size is turned
            // upright first to keep the start colour at the left or top.
            const QRectF r = item.rect.normalized();
            QLinearGradient g(r.topLeft(), item.gradient == Gradient::Horizontal ? r.topRight()
                                                                                 : r.bottomLeft());
            g.setColorAt(0, item.fillColor);
            g.setColorAt(1, item.gradientEnd);
            m_p.fillRect(r, QBrush(g));
        } else if (item.fillColor.isValid()) {
            m_p.fillRect(item.rect, item.fillColor);
        }
        if (item.frame == 0 && item.frameWidth > 0) {
            // A rectangle without named sides is drawn with all four.
            DocItem framed = item;
            framed.frame = int(Frame::All);
            drawFrame(m_p, framed);
        } else {
            drawFrame(m_p, item);
        }
    }
    void visitImage(const DocItem& item) override {
        // An item without a picture still gets its frame, so the place it takes stays visible when
        // a frame is set.
        if (!item.image.isNull())
            m_p.drawImage(imageTarget(item), item.image);
        drawFrame(m_p, item);
    }
    void visitBarcode(const DocItem& item) override {
        if (item.fillColor.isValid())
            m_p.fillRect(item.rect, item.fillColor);
        for (const QRectF& bar : item.bars)
            m_p.fillRect(bar.translated(item.rect.topLeft()), item.textColor);
        drawLines(item);
        drawFrame(m_p, item);
    }
    void visitRichText(const DocItem& item) override {
        if (item.fillColor.isValid())
            m_p.fillRect(item.rect, item.fillColor);
        // The clip is saved and restored around the runs so that text overflowing this box is cut
        // off while later items are not.
        m_p.save();
        m_p.setClipRect(item.rect, Qt::IntersectClip);
        for (const DocTextRun& run : item.runs) {
            setFont(run.font);
            m_p.setPen(run.color);
            m_p.drawText(item.rect.topLeft() + run.origin, run.text);
        }
        m_p.restore();
        // restore() puts back the font the painter had before save(), but m_font still names the
        // last run's font. Without this reset the next item in that font would skip setFont and
        // print in the wrong one.
        m_hasFont = false;
        drawFrame(m_p, item);
    }
    void visitCheckBox(const DocItem& item) override {
        if (item.fillColor.isValid())
            m_p.fillRect(item.rect, item.fillColor);
        // A square box as large as the object allows, centred, with a tick when checked.
        const double side = std::max(0.0, std::min(item.rect.width(), item.rect.height()) - 2);
        const QRectF box(item.rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        // Line widths follow the box: a side of 28 gives an outline of 2 and a tick of 3.5. The
        // lower limits of 0.5 and 1 keep small boxes readable.
        m_p.setPen(QPen(item.textColor, std::max(0.5, side / 14)));
        m_p.setBrush(Qt::NoBrush);
        m_p.drawRect(box);
        if (item.checked) {
            QPen tick(item.textColor, std::max(1.0, side / 8));
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            m_p.setPen(tick);
            // The tick's corners are fractions of the side measured from the box's top-left: down
            // to the low point at 42 % across, then up to the right.
            const QPointF points[] = {box.topLeft() + QPointF(side * 0.2, side * 0.52),
                                      box.topLeft() + QPointF(side * 0.42, side * 0.75),
                                      box.topLeft() + QPointF(side * 0.8, side * 0.25)};
            m_p.drawPolyline(points, 3);
        }
        drawFrame(m_p, item);
    }
    // Cells are drawn at their own rectangles with no offset added, so they must already be in
    // page coordinates. The table's own fill and frame are not drawn.
    void visitCrossTab(const DocItem& item) override {
        for (const DocItem& cell : item.cells)
            visitText(cell);
    }
    void visitChart(const DocItem& item) override { visitImage(item); }

private:
    void setFont(const ReportFont& font) {
        // Neighbouring items mostly share a font: the painter keeps it between them.
        if (!m_hasFont || !(font == m_font)) {
            m_font = font;
            m_hasFont = true;
            m_p.setFont(deviceFont(font, m_dpi));
        }
    }
    void drawLines(const DocItem& item) {
        if (item.lines.empty())
            return;
        setFont(item.font);
        m_p.setPen(item.textColor);
        for (const DocTextLine& line : item.lines)
            m_p.drawText(item.rect.topLeft() + line.origin, line.text);
    }

    QPainter& m_p;
    double m_dpi;
    ReportFont m_font;
    bool m_hasFont = false;
};

} // namespace

// Fits the picture into the box with its proportions kept and centres what is left over. A 50 × 50
// picture in a 200 × 100 box becomes 100 × 100, placed 50 from the left.
QRectF imageTarget(const DocItem& item) {
    QSizeF s = item.image.size();
    s.scale(item.rect.size(), Qt::KeepAspectRatio);
    return QRectF(item.rect.topLeft() + QPointF((item.rect.width() - s.width()) / 2,
                                                (item.rect.height() - s.height()) / 2),
                  s);
}

// Expects a painter already scaled to layout units. The visitor is made anew for each page, so its
// remembered font never outlives the painter state it describes.
void paintPage(QPainter& p, const DocPage& page, double deviceDpi) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    PaintVisitor visitor(p, deviceDpi);
    for (const DocItem& item : page.items)
        visitItem(item, visitor);
    p.restore();
}

namespace {

// Rounds up so that a partly covered last pixel is kept, and gives at least 1 × 1, since a QImage
// with a zero side is null.
QSize pixelsOf(const QSizeF& units, double dpi) {
    const double scale = dpi / kUnitsPerInch;
    return QSize(std::max(1, int(std::ceil(units.width() * scale))),
                 std::max(1, int(std::ceil(units.height() * scale))));
}

// Widening before the multiplication matters: 50 000 × 50 000 is 2.5 billion, which does not fit a
// 32-bit int.
qint64 pixelCount(const QSize& pixels) {
    return qint64(pixels.width()) * pixels.height();
}

QImage rendered(const QSize& pixels, double dpi, QImage::Format format, const QColor& fill) {
    QImage image(pixels, format);
    if (image.isNull())
        throw ReportError(text("Недостаточно памяти для рисунка %1 × %2 точек")
                              .arg(pixels.width())
                              .arg(pixels.height()));
    // Qt stores the resolution in dots per metre: 300 dpi is 300 / 0.0254, rounded to 11811.
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new QImage holds uninitialized memory, so it has to be filled before anything is painted.
    image.fill(fill);
    return image;
}

} // namespace

QImage renderPage(const DocPage& page, double dpi) {
    const QSize pixels = pixelsOf(page.size, dpi);
    if (pixelCount(pixels) > kMaxPicturePixels) {
        // The pixel count grows with the square of the resolution, hence the root. A page four
        // times over the limit at 600 dpi is reported as fitting at 300.
        const int fits = int(dpi * std::sqrt(double(kMaxPicturePixels) / pixelCount(pixels)));
        throw ReportError(text("Страница %1 × %2 мм слишком велика для рисунка при разрешении "
                               "%3 точек на дюйм (%4 × %5 точек); наибольшее разрешение для "
                               "нее — %6")
                              .arg(std::lround(page.size.width() / kUnitsPerMm))
                              .arg(std::lround(page.size.height() / kUnitsPerMm))
                              .arg(std::lround(dpi))
                              .arg(pixels.width())
                              .arg(pixels.height())
                              .arg(std::max(1, fits)));
    }
    QImage image = rendered(pixels, dpi, QImage::Format_RGB32, Qt::white);
    QPainter p(&image);
    p.scale(dpi / kUnitsPerInch, dpi / kUnitsPerInch);
    paintPage(p, page, dpi);
    return image;
}

QRectF renderedArea(const DocItem& item) {
    // Room for the frame's pen, which is centred on the item's edge.
    const double pad = std::max(0.0, item.frameWidth);
    return item.rect.normalized().adjusted(-pad, -pad, pad, pad);
}

QImage renderItem(const DocItem& item, double dpi) {
    const QRectF area = renderedArea(item);
    // An item too large for its picture at this resolution gets a coarser one: the writers
    // place the picture by the item's size, not by its points.
    const qint64 wanted = pixelCount(pixelsOf(area.size(), dpi));
    // The same square root as for pages, with 1 % taken off to leave room for the rounding up in
    // pixelsOf. A picture four times over the limit is drawn at 0.495 of the requested resolution.
    if (wanted > kMaxPicturePixels)
        dpi *= std::sqrt(double(kMaxPicturePixels) / wanted) * 0.99;
    QImage image = rendered(pixelsOf(area.size(), dpi), dpi, QImage::Format_ARGB32_Premultiplied,
                            Qt::transparent);
    QPainter p(&image);
    p.scale(dpi / kUnitsPerInch, dpi / kUnitsPerInch);
    // Moves the padded area's corner to the picture's origin; otherwise an item far down its page
    // would be painted outside the picture.
    p.translate(-area.topLeft());
    DocPage page;
    page.size = area.size();
    page.items.push_back(item);
    paintPage(p, page, dpi);
    return image;
}

// Prints pages from..to, counted from 1 and both included. Values of 0 or less mean the first and
// the last page, and a `to` past the end is cut to it. An empty document gives 1 > 0 and returns
// before the device is started.
void paintDocument(QPagedPaintDevice& device, const ReportDocument& document, int from, int to) {
    const int count = int(document.pages.size());
    if (from <= 0)
        from = 1;
    if (to <= 0 || to > count)
        to = count;
    if (from > to)
        return;
    // Beginning to paint opens the first page, so its size has to be set before begin().
    device.setPageLayout(layoutFor(document.pages[from - 1]));
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(text("Не удалось начать печать"));
    for (int i = from; i <= to; ++i) {
        const DocPage& page = document.pages[i - 1];
        if (i > from) {
            // A layout takes effect with the next page, so it is set before newPage(); the other
            // order would give this page the size of the one before.
            device.setPageLayout(layoutFor(page));
            device.newPage();
        }
        const double dpi = device.logicalDpiY();
        // The painter lives through all pages, so without the reset each page's shift and scale
        // would pile up on those of the last.
        painter.resetTransform();
        // Printers report the printable area as the device; put the paper's corner at 0,0.
        const QRect paper = device.pageLayout().fullRectPixels(device.logicalDpiX());
        const QRect printable = device.pageLayout().paintRectPixels(device.logicalDpiX());
        painter.translate(paper.topLeft() - printable.topLeft());
        painter.scale(device.logicalDpiX() / kUnitsPerInch, dpi / kUnitsPerInch);
        paintPage(painter, page, dpi);
    }
    painter.end();
}

void exportPdf(const ReportDocument& document, const QString& fileName, const QString& title) {
    ReplacingFile file(fileName);
    {
        // The inner scope ends the writer, and the painter of the empty case, before the file is
        // committed. When painting throws, commit() is not reached.
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Brindova"));
        writer.setTitle(title);
        if (document.pages.empty()) {
            // An empty report still gives a valid one-page file.
            QPainter p(&writer);
        } else {
            paintDocument(writer, document);
        }
    }
    file.commit();
}

} // namespace brindova::report
