#include "report/ReportPainter.h"

#include "TextLayout.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QFile>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace brindova::report {

namespace {

void drawFrame(QPainter& p, const DocItem& item) {
    if (item.frame == 0 || item.frameWidth <= 0)
        return;
    QPen pen(item.frameColor, item.frameWidth);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    const QRectF r = item.rect;
    if (item.frame == int(Frame::All)) {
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

QPageLayout layoutFor(const DocPage& page) {
    const QSizeF mm(page.size.width() / kUnitsPerMm, page.size.height() / kUnitsPerMm);
    const bool landscape = mm.width() > mm.height();
    const QSizeF portrait = landscape ? mm.transposed() : mm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

} // namespace

void paintPage(QPainter& p, const DocPage& page, double deviceDpi) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const DocItem& item : page.items) {
        switch (item.type) {
        case ReportObject::Type::Line: {
            QPen pen(item.frameColor, item.frameWidth);
            p.setPen(pen);
            p.drawLine(item.rect.topLeft(), item.rect.bottomRight());
            break;
        }
        case ReportObject::Type::Rect:
        case ReportObject::Type::Text:
            if (item.fillColor.isValid())
                p.fillRect(item.rect, item.fillColor);
            if (item.type == ReportObject::Type::Text && !item.lines.empty()) {
                p.setFont(deviceFont(item.font, deviceDpi));
                p.setPen(item.textColor);
                for (const DocTextLine& line : item.lines)
                    p.drawText(item.rect.topLeft() + line.origin, line.text);
            }
            if (item.type == ReportObject::Type::Rect && item.frame == 0 && item.frameWidth > 0) {
                // A rectangle without named sides is drawn with all four.
                DocItem framed = item;
                framed.frame = int(Frame::All);
                drawFrame(p, framed);
            } else {
                drawFrame(p, item);
            }
            break;
        case ReportObject::Type::Image:
            if (!item.image.isNull()) {
                QSizeF s = item.image.size();
                s.scale(item.rect.size(), Qt::KeepAspectRatio);
                const QRectF target(item.rect.topLeft() +
                                        QPointF((item.rect.width() - s.width()) / 2,
                                                (item.rect.height() - s.height()) / 2),
                                    s);
                p.drawImage(target, item.image);
            }
            drawFrame(p, item);
            break;
        }
    }
    p.restore();
}

void paintDocument(QPagedPaintDevice& device, const ReportDocument& document, int from, int to) {
    const int count = int(document.pages.size());
    if (from <= 0)
        from = 1;
    if (to <= 0 || to > count)
        to = count;
    if (from > to)
        return;
    device.setPageLayout(layoutFor(document.pages[from - 1]));
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(text("Не удалось начать печать"));
    for (int i = from; i <= to; ++i) {
        const DocPage& page = document.pages[i - 1];
        if (i > from) {
            device.setPageLayout(layoutFor(page));
            device.newPage();
        }
        const double dpi = device.logicalDpiY();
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
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(
            text("Не удалось записать файл «%1»: %2").arg(fileName, file.errorString()));
    {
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
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw ReportError(
            text("Не удалось записать файл «%1»: %2").arg(fileName, file.errorString()));
}

} // namespace brindova::report
