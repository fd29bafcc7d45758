// HTML: each page a box of its paper size with every item placed where it was printed (one CSS
// pixel is one layout unit), in one file with the pictures inside it, or a file a page with the
// pictures in a folder beside them.
#include "../TextLayout.h"
#include "ExportCommon.h"
#include "report/ReportPainter.h"
#include "report/ReportText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace brindova::report::exporting {

namespace {

// Two decimals at most, with trailing zeros dropped: 12.50 units become "12.5px".
QString px(double units) {
    return decimal(units, 2) + QStringLiteral("px");
}

// Builds the CSS shorthand, which wants style and weight before the size and the family last:
// "font:italic bold 10pt 'Arial';". The family stands in single quotes inside a double-quoted
// attribute, so both kinds of quotes and the semicolon are removed from it; they would end the
// name, the attribute or the declaration early.
QString fontCss(const ReportFont& f) {
    QString family = f.family;
    family.remove(QLatin1Char('\'')).remove(QLatin1Char('"')).remove(QLatin1Char(';'));
    return QStringLiteral("font:%1%2%3pt '%4';")
               .arg(f.italic ? QStringLiteral("italic ") : QString(),
                    f.bold ? QStringLiteral("bold ") : QString(), decimal(f.size, 2), family) +
           (f.underline ? QStringLiteral("text-decoration:underline;") : QString());
}

// The sides come as an argument instead of being read from the item, because visitRect draws a
// full frame for an item that names no side. The result must be paired with framedBox for the same
// sides.
QString frameCss(const DocItem& item, int frame) {
    if (frame == 0 || item.frameWidth <= 0)
        return {};
    const QString border =
        px(item.frameWidth) + QStringLiteral(" solid ") + hexColor(item.frameColor);
    if (frame == int(Frame::All))
        return QStringLiteral("border:") + border + QLatin1Char(';');
    QString css;
    const struct {
        Frame side;
        const char* name;
    } sides[] = {{Frame::Left, "left"},
                 {Frame::Top, "top"},
                 {Frame::Right, "right"},
                 {Frame::Bottom, "bottom"}};
    for (const auto& s : sides)
        if (frame & int(s.side))
            css +=
                QStringLiteral("border-%1:").arg(QLatin1String(s.name)) + border + QLatin1Char(';');
    return css;
}

// The box of an item whose frame sides lie centred on its edges, as the painter draws them, so
// that the frames of neighbouring items fall on one another instead of doubling.
QRectF framedBox(const DocItem& item, int frame) {
    // The same test as in frameCss: where no border is written, the box must not grow either.
    if (frame == 0 || item.frameWidth <= 0)
        return item.rect;
    // The page's style counts borders as part of the width, so the box grows by half a line on
    // each framed side. An item from 10 to 110 with a frame of 2 on the left and right gets left 9
    // and width 102, and its left border covers 9 to 11, centred on 10.
    const double h = item.frameWidth / 2;
    return item.rect.adjusted(frame & int(Frame::Left) ? -h : 0, frame & int(Frame::Top) ? -h : 0,
                              frame & int(Frame::Right) ? h : 0,
                              frame & int(Frame::Bottom) ? h : 0);
}

// Gives the place and size only; the element becomes absolutely positioned through the ".page>*"
// rule in head(), which reaches direct children of the page. Nested elements have to set their
// position themselves.
QString boxCss(const QRectF& r) {
    return QStringLiteral("left:%1;top:%2;width:%3;height:%4;")
        .arg(px(r.left()), px(r.top()), px(r.width()), px(r.height()));
}

// Writes the items of a page as positioned elements.
class HtmlPage : public DocItemVisitor {
public:
    // `picture` gives the src of a picture: a data URI or a file written beside the page.
    HtmlPage(QString& out, std::function<QString(const QImage&)> picture)
        : m_out(out), m_picture(std::move(picture)) {}

    void visitText(const DocItem& item) override {
        QString css = boxCss(framedBox(item, item.frame)) + fontCss(item.font) +
                      QStringLiteral("color:") + hexColor(item.textColor) + QLatin1Char(';') +
                      frameCss(item, item.frame);
        if (item.fillColor.isValid())
            css += QStringLiteral("background:") + hexColor(item.fillColor) + QLatin1Char(';');
        css += QStringLiteral("padding:%1 %2;").arg(px(kTextPaddingY), px(kTextPaddingX));
        // Left and top need no rule, being what the browser does by itself. The box is a flex
        // column, so text-align moves the text across it while justify-content moves the whole
        // block of lines up or down.
        if (item.alignment & Qt::AlignRight)
            css += QStringLiteral("text-align:right;");
        else if (item.alignment & Qt::AlignHCenter)
            css += QStringLiteral("text-align:center;");
        if (item.alignment & Qt::AlignBottom)
            css += QStringLiteral("justify-content:flex-end;");
        else if (item.alignment & Qt::AlignVCenter)
            css += QStringLiteral("justify-content:center;");
        m_out += QStringLiteral("<div class=\"t\" style=\"") + css + QStringLiteral("\">");
        // The lines as the layout broke them, so the page reads as printed.
        for (const DocTextLine& line : item.lines)
            m_out +=
                QStringLiteral("<span>") + line.text.toHtmlEscaped() + QStringLiteral("</span>");
        m_out += QStringLiteral("</div>\n");
    }
    void visitLine(const DocItem& item) override {
        // The rect's corners are the ends of the line, so its width or height may be negative,
        // which CSS does not accept; the normalized box gives the svg its place.
        const QRectF box = item.rect.normalized();
        const double pad = item.frameWidth;
        // The margin leaves room for the stroke and gives a level line a box with some height. A
        // line from 10, 30 to 50, 10 of width 2 gets an area starting at 8, 8, so inside it the
        // line runs from 2, 22 to 42, 2.
        const QRectF area = box.adjusted(-pad, -pad, pad, pad);
        const QPointF a = item.rect.topLeft() - area.topLeft();
        const QPointF b = item.rect.bottomRight() - area.topLeft();
        m_out +=
            QStringLiteral("<svg style=\"") + boxCss(area) +
            QStringLiteral("\"><line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" "
                           "stroke=\"%5\" stroke-width=\"%6\"/></svg>\n")
                .arg(decimal(a.x(), 2), decimal(a.y(), 2), decimal(b.x(), 2), decimal(b.y(), 2),
                     hexColor(item.frameColor), decimal(item.frameWidth, 2));
    }
    void visitRect(const DocItem& item) override {
        // A rectangle with no side named has all four drawn.
        const int frame = item.frame == 0 ? int(Frame::All) : item.frame;
        QString css = boxCss(framedBox(item, frame)) + frameCss(item, frame);
        // A gradient needs both of its colours; with only the first one valid the rectangle gets a
        // plain fill.
        if (item.fillColor.isValid() && item.gradient != Gradient::None &&
            item.gradientEnd.isValid())
            css += QStringLiteral("background:linear-gradient(%1,%2,%3);")
                       .arg(item.gradient == Gradient::Horizontal ? QStringLiteral("to right")
                                                                  : QStringLiteral("to bottom"),
                            hexColor(item.fillColor), hexColor(item.gradientEnd));
        else if (item.fillColor.isValid())
            css += QStringLiteral("background:") + hexColor(item.fillColor) + QLatin1Char(';');
        m_out += QStringLiteral("<div style=\"") + css + QStringLiteral("\"></div>\n");
    }
    void visitImage(const DocItem& item) override {
        if (!item.image.isNull())
            m_out += QStringLiteral("<img alt=\"\" src=\"") + m_picture(item.image) +
                     QStringLiteral("\" style=\"") + boxCss(imageTarget(item)) +
                     QStringLiteral("\">\n");
        // The frame is an element of its own after the picture, so it is drawn over it, and it
        // follows the item's box while the picture may fill only part of that.
        if (item.frame != 0)
            m_out += QStringLiteral("<div style=\"") + boxCss(framedBox(item, item.frame)) +
                     frameCss(item, item.frame) + QStringLiteral("\"></div>\n");
    }

    // Bars and ticks as the painter draws them, in a picture of their own.
    void visitBarcode(const DocItem& item) override { painted(item); }
    void visitCheckBox(const DocItem& item) override { painted(item); }
    void visitRichText(const DocItem& item) override {
        QString css = boxCss(framedBox(item, item.frame)) + frameCss(item, item.frame) +
                      QStringLiteral("overflow:hidden;");
        if (item.fillColor.isValid())
            css += QStringLiteral("background:") + hexColor(item.fillColor) + QLatin1Char(';');
        m_out += QStringLiteral("<div style=\"") + css + QStringLiteral("\">");
        // Each piece where the layout put it, its baseline on the printed one.
        const QPointF shift = item.rect.topLeft() - framedBox(item, item.frame).topLeft();
        for (const DocTextRun& run : item.runs) {
            // CSS places a piece by its top, while the origin's y is that of the baseline, so the
            // ascent is taken off. It is a fixed share of the font size in layout units: at 12 pt
            // it is 12 * 0.905 * 96 / 72 = 14.48.
            const double ascent = run.font.size * 0.905 * kUnitsPerInch / 72.0;
            m_out +=
                QStringLiteral("<span style=\"position:absolute;white-space:pre;"
                               "line-height:1;left:%1;top:%2;%3color:%4\">")
                    .arg(px(run.origin.x() + shift.x()), px(run.origin.y() + shift.y() - ascent),
                         fontCss(run.font), hexColor(run.color)) +
                run.text.toHtmlEscaped() + QStringLiteral("</span>");
        }
        m_out += QStringLiteral("</div>\n");
    }
    void visitCrossTab(const DocItem& item) override {
        // The cells go straight into the page without a box around them, so their rects are used
        // as page coordinates.
        for (const DocItem& cell : item.cells)
            visitText(cell);
    }
    void visitChart(const DocItem& item) override { visitImage(item); }

private:
    // The box must be the area that the rendered picture covers, as the browser stretches the
    // picture to it. The alt text keeps the item's value readable where the picture is not shown.
    void painted(const DocItem& item) {
        m_out += QStringLiteral("<img alt=\"") + plainText(item).toHtmlEscaped() +
                 QStringLiteral("\" src=\"") + m_picture(renderItem(item, 192)) +
                 QStringLiteral("\" style=\"") + boxCss(renderedArea(item)) +
                 QStringLiteral("\">\n");
    }

    // The caller's string: writeHtml puts the page's opening and closing tags around the items in
    // it, so it must outlive the writer.
    QString& m_out;
    std::function<QString(const QImage&)> m_picture;
};

// Leaves the body open for the caller to fill and close. The other functions rely on these rules:
// ".page" is the origin of the item positions, and border-box makes the widths from framedBox
// include frame and padding. In print the navigation is hidden and each page ends with a page
// break.
QString head(const QString& title) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<title>%1</title>\n<style>\n"
               "body{background:#808080;margin:0;padding:8px}\n"
               ".page{position:relative;background:#fff;margin:0 auto 12px auto;overflow:hidden;"
               "box-shadow:3px 3px 0 #505050}\n"
               ".page>*{position:absolute;box-sizing:border-box;margin:0}\n"
               ".t{display:flex;flex-direction:column;white-space:pre;overflow:hidden;"
               "line-height:1.15}\n"
               ".nav{text-align:center;font:10pt sans-serif;margin:4px}\n.nav a{color:#fff}\n"
               "@media print{body{background:none;padding:0}.page{box-shadow:none;margin:0;"
               "page-break-after:always}.nav{display:none}}\n"
               "</style>\n</head>\n<body>\n")
        .arg(title.toHtmlEscaped());
}

QString pageOpen(const DocPage& page) {
    return QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n")
        .arg(px(page.size.width()), px(page.size.height()));
}

} // namespace

// Both forms send the items through HtmlPage and differ in the function that turns a picture into
// its src: one returns the data itself, the other writes a file and returns its relative name.
void writeHtml(ExportJob& job) {
    const QString title = job.options.title.isEmpty() ? QFileInfo(job.fileName).completeBaseName()
                                                      : job.options.title;
    if (!job.options.htmlFilePerPage) {
        QHash<qint64, QString> uris;
        auto picture = [&](const QImage& image) {
            // Images that share their data have the same cache key, so a logo repeated on many
            // pages is encoded once, though its URI is still written at each place.
            QString& uri = uris[image.cacheKey()];
            if (uri.isEmpty())
                uri = QStringLiteral("data:image/png;base64,") +
                      QString::fromLatin1(pngBytes(image).toBase64());
            return uri;
        };
        QString out = head(title);
        HtmlPage writer(out, picture);
        for (const DocPage* page : job.pages) {
            out += pageOpen(*page);
            for (const DocItem& item : page->items)
                visitItem(item, writer);
            out += QStringLiteral("</div>\n");
        }
        out += QStringLiteral("</body>\n</html>\n");
        writeFile(job, job.fileName, out.toUtf8());
        return;
    }

    // A file a page: the first keeps the chosen name, the pictures go to "<name>_files".
    const QFileInfo fi(job.fileName);
    // The bare folder name goes into the src attributes and the full path is for the disk, so the
    // links hold when the page and its folder are moved together.
    const QString folderName = fi.completeBaseName() + QStringLiteral("_files");
    const QString folder = fi.dir().filePath(folderName);
    const int count = int(job.pages.size());
    auto pageName = [&](int i) {
        // Later files are numbered by the report's pages: with firstPage 5, the third file is
        // named for page 7. The links and the writing below both take their names from here and so
        // agree.
        return i == 0 ? job.fileName : pageFileName(job.fileName, job.firstPage + i);
    };
    QHash<qint64, QString> files;
    auto picture = [&](const QImage& image) {
        // Looking up a new key already adds its entry, so files.size() counts the picture at hand
        // and the first one is named img1.png. The map serves all pages, so a shared picture is
        // written once.
        QString& name = files[image.cacheKey()];
        if (name.isEmpty()) {
            // Called when a new picture turns up, so a report without pictures makes no folder.
            makeFolder(job, folder);
            name = folderName + QStringLiteral("/img%1.png").arg(files.size());
            writeFile(job, fi.dir().filePath(name), pngBytes(image));
        }
        return name;
    };
    for (int i = 0; i < count; ++i) {
        QString out = head(title);
        QString nav = QStringLiteral("<div class=\"nav\">");
        if (i > 0)
            nav += QStringLiteral("<a href=\"%1\">&lt; Назад</a> ")
                       .arg(QFileInfo(pageName(i - 1)).fileName().toHtmlEscaped());
        // The total is that of the whole report, not of the run: exporting pages 3 to 5 of 10
        // starts with 3 of 10.
        nav += text("Страница %1 из %2").arg(job.firstPage + i).arg(job.document.pages.size());
        if (i + 1 < count)
            nav += QStringLiteral(" <a href=\"%1\">Далее &gt;</a>")
                       .arg(QFileInfo(pageName(i + 1)).fileName().toHtmlEscaped());
        nav += QStringLiteral("</div>\n");
        // The bar stands outside the page's box, before and after it, as inside it the bar would
        // be positioned like an item.
        out += nav + pageOpen(*job.pages[size_t(i)]);
        HtmlPage writer(out, picture);
        for (const DocItem& item : job.pages[size_t(i)]->items)
            visitItem(item, writer);
        out += QStringLiteral("</div>\n") + nav + QStringLiteral("</body>\n</html>\n");
        writeFile(job, pageName(i), out.toUtf8());
    }
}

} // namespace brindova::report::exporting
