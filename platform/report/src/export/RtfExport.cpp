// RTF: a section a page with its paper size, each text in a frame placed on the page where it
// was printed; pictures, lines and rectangles as PNG pictures drawn by the painter.
#include "../TextLayout.h"
#include "ExportCommon.h"
#include "report/ReportPainter.h"

#include <QHash>

#include <cmath>

namespace brindova::report::exporting {

namespace {

// Rounds to the nearest whole twip, as RTF measures take whole numbers; a twip is 1/20 of a point.
int twips(double units) {
    return int(std::lround(toTwips(units)));
}

// Text as RTF writes it: ASCII as it is, the rest as \uN followed by its Windows-1251 byte for
// readers without Unicode (a byte written as \'xx, which every reader skips as one character).
QString rtfText(const QString& s) {
    QString out;
    out.reserve(s.size() * 2);
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // These three are RTF syntax and need a backslash to stand as text: "a{b" becomes "a\{b".
        if (u == '\\' || u == '{' || u == '}') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u == '\t') {
            // The space ends the control word and is not shown. Other control characters, line
            // feeds among them, match no branch and are dropped, so callers write line breaks
            // themselves as \line.
            out += QLatin1String("\\tab ");
        } else if (u >= 0x20 && u < 0x80) {
            out += c;
        } else if (u >= 0x80) {
            const QByteArray fallback = toWindows1251(QString(c));
            out += QStringLiteral("\\u%1\\'%2")
                       .arg(qint16(u))
                       .arg(quint8(fallback.at(0)), 2, 16, QLatin1Char('0'));
        }
    }
    return out;
}

// Writes the items of the pages, gathering the fonts and colours they use for the tables at the
// head of the document.
class RtfPage : public DocItemVisitor {
public:
    // Keeps a reference to the caller's string, which must outlive the writer.
    explicit RtfPage(QString& out) : m_out(out) {}
    // Complete only once the items have been visited, because font() adds families as it meets
    // them; the same holds for the colours.
    const QStringList& fontTable() const { return m_fontTable; }
    const QStringList& colorTable() const { return m_colorTable; }

    void visitText(const DocItem& item) override {
        // The space above is the first baseline less the ascent, so the vertical alignment found
        // by the layout carries over. A text with no lines gets the plain padding and still shows
        // its borders and fill.
        openText(item, item.alignment,
                 item.lines.empty() ? kTextPaddingY
                                    : item.lines.front().origin.y() - ascent(item.font.size));
        // \fs counts half points: 10.5 pt is written as 21.
        m_out += QStringLiteral("\\f%1\\fs%2")
                     .arg(font(item.font.family))
                     .arg(int(std::lround(item.font.size * 2)));
        if (item.font.bold)
            m_out += QLatin1String("\\b");
        if (item.font.italic)
            m_out += QLatin1String("\\i");
        if (item.font.underline)
            m_out += QLatin1String("\\ul");
        // The closing space ends the control word. Without it, colour 1 before the text "25" would
        // read as \cf125.
        m_out += QStringLiteral("\\cf%1 ").arg(color(item.textColor));
        for (size_t i = 0; i < item.lines.size(); ++i) {
            // The layout's own line breaks are kept. \line stays within the paragraph, so the
            // frame, borders and space above apply once to the whole text; \par would start a new
            // paragraph.
            if (i > 0)
                m_out += QLatin1String("\\line ");
            m_out += rtfText(item.lines[i].text);
        }
        m_out += QLatin1String("\\par}\n");
    }
    void visitLine(const DocItem& item) override { picture(item, renderItem(item, 192)); }
    void visitRect(const DocItem& item) override { picture(item, renderItem(item, 192)); }
    void visitImage(const DocItem& item) override { picture(item, renderItem(item, 192)); }
    void visitBarcode(const DocItem& item) override { picture(item, renderItem(item, 192)); }
    void visitCheckBox(const DocItem& item) override { picture(item, renderItem(item, 192)); }
    void visitChart(const DocItem& item) override { picture(item, renderItem(item, 192)); }
    // Each cell becomes a frame of its own, placed by its own rectangle, which must therefore be
    // in page coordinates. Nothing is written for the cross table item itself.
    void visitCrossTab(const DocItem& item) override {
        for (const DocItem& cell : item.cells)
            visitText(cell);
    }
    // A rich text as a frame of its lines, each piece in its own font and colour.
    void visitRichText(const DocItem& item) override {
        // Not justified: its runs keep the places the layout gave them.
        openText(item, item.alignment & ~Qt::AlignJustify,
                 item.runs.empty()
                     ? kTextPaddingY
                     : item.runs.front().origin.y() - ascent(item.runs.front().font.size));
        m_out += QLatin1Char(' ');
        for (size_t i = 0; i < item.runs.size(); ++i) {
            const DocTextRun& run = item.runs[i];
            // Runs carry no line number, so a baseline more than 0.5 units lower than the previous
            // run's starts a new line: baselines 12, 12.3 and 26 give one break, before the third.
            // The runs must come in reading order.
            if (i > 0 && run.origin.y() > item.runs[i - 1].origin.y() + 0.5)
                m_out += QLatin1String("\\line ");
            // A group for each run keeps its bold, italic and underline from reaching the next
            // one. The text is joined on after the arg() calls, so a "%1" in it stays as it is.
            m_out += QStringLiteral("{\\f%1\\fs%2%3%4%5\\cf%6 ")
                         .arg(font(run.font.family))
                         .arg(int(std::lround(run.font.size * 2)))
                         .arg(run.font.bold ? QStringLiteral("\\b") : QString(),
                              run.font.italic ? QStringLiteral("\\i") : QString(),
                              run.font.underline ? QStringLiteral("\\ul") : QString())
                         .arg(color(run.color)) +
                     rtfText(run.text) + QLatin1Char('}');
        }
        m_out += QLatin1String("\\par}\n");
    }

private:
    // How far a line's baseline lies below its top, in a font of the size in points.
    static double ascent(double size) { return size * 0.9 * kUnitsPerInch / 72.0; }
    // Opens the paragraph of a text's frame: its place on the page, the alignment, the frame's
    // padding with `above` over the first line (where the vertical alignment puts it), the
    // borders and the fill.
    void openText(const DocItem& item, Qt::Alignment alignment, double above) {
        // Leaves the group open: the caller adds the text and closes it with \par}. \pard\plain
        // first drops the paragraph and character settings in force before it.
        m_out += QLatin1String("{\\pard\\plain");
        frame(item.rect);
        // The first match wins, so right comes before centre and centre before justified. Flags
        // with none of the three give left.
        if (alignment & Qt::AlignRight)
            m_out += QLatin1String("\\qr");
        else if (alignment & Qt::AlignHCenter)
            m_out += QLatin1String("\\qc");
        else if (alignment & Qt::AlignJustify)
            m_out += QLatin1String("\\qj");
        else
            m_out += QLatin1String("\\ql");
        // A first line that would start above the frame gets no space instead of a negative one.
        // arg() fills both places of %2, so left and right get the same padding.
        m_out += QStringLiteral("\\sb%1\\sa0\\li%2\\ri%2\\sl0")
                     .arg(std::max(0, twips(above)))
                     .arg(twips(kTextPaddingX));
        borders(item);
        if (item.fillColor.isValid())
            m_out += QStringLiteral("\\cbpat%1").arg(color(item.fillColor));
    }
    void frame(const QRectF& r) {
        // \phpg and \pvpg measure the place from the page's edges, not from the margins or the
        // text. A minus before the height makes it exact, where a plus would let the frame grow;
        // at least 1 is written because 0 would mean an automatic height.
        m_out += QStringLiteral("\\phpg\\pvpg\\posx%1\\posy%2\\absw%3\\absh-%4\\nowrap")
                     .arg(twips(r.left()))
                     .arg(twips(r.top()))
                     .arg(std::max(1, twips(r.width())))
                     .arg(std::max(1, twips(r.height())));
    }
    void borders(const DocItem& item) {
        if (item.frame == 0 || item.frameWidth <= 0)
            return;
        // Any width above zero gives at least 1 twip, so a hairline does not vanish, and 75 is the
        // most \brdrw takes. The four sides share this pen.
        const QString pen = QStringLiteral("\\brdrs\\brdrw%1\\brdrcf%2")
                                .arg(std::clamp(twips(item.frameWidth), 1, 75))
                                .arg(color(item.frameColor));
        if (item.frame & int(Frame::Top))
            m_out += QLatin1String("\\brdrt") + pen;
        if (item.frame & int(Frame::Left))
            m_out += QLatin1String("\\brdrl") + pen;
        if (item.frame & int(Frame::Bottom))
            m_out += QLatin1String("\\brdrb") + pen;
        if (item.frame & int(Frame::Right))
            m_out += QLatin1String("\\brdrr") + pen;
    }
    void picture(const DocItem& item, const QImage& image) {
        // The frame and the goal size both come from the area that was rendered, not from
        // item.rect, so the image fills the frame it is placed in. \picw and \pich are in pixels,
        // the goals in twips.
        const QRectF r = renderedArea(item);
        m_out += QLatin1String("{\\pard\\plain");
        frame(r);
        m_out += QStringLiteral("{\\pict\\pngblip\\picw%1\\pich%2\\picwgoal%3\\pichgoal%4\n")
                     .arg(image.width())
                     .arg(image.height())
                     .arg(twips(r.width()))
                     .arg(twips(r.height()));
        // \pict reads its data as hex digits by default, so each byte of the PNG takes two
        // characters.
        m_out += QString::fromLatin1(pngBytes(image).toHex());
        m_out += QLatin1String("}\\par}\n");
    }
    // Returns the colour's number in \colortbl, adding it on first use. Numbers start at 1, since
    // writeRtf opens the table with an empty entry 0, the automatic colour. Colours that differ
    // only in alpha share an entry.
    int color(const QColor& c) {
        const QRgb key = c.rgb() & 0xFFFFFF;
        auto it = m_colors.find(key);
        if (it == m_colors.end()) {
            m_colorTable << QStringLiteral("\\red%1\\green%2\\blue%3;")
                                .arg(c.red())
                                .arg(c.green())
                                .arg(c.blue());
            // Read after the append, so the first colour gets 1.
            it = m_colors.insert(key, int(m_colorTable.size()));
        }
        return it.value();
    }
    // Fonts count from 0, unlike colours: the first family is written as \f0 and stored as 1 - 1 =
    // 0. That also makes it the document's default, through \deff0.
    int font(const QString& family) {
        auto it = m_fonts.find(family);
        if (it == m_fonts.end()) {
            m_fontTable << QStringLiteral("{\\f%1\\fnil\\fcharset204 %2;}")
                               .arg(m_fontTable.size())
                               .arg(rtfText(family));
            it = m_fonts.insert(family, int(m_fontTable.size()) - 1);
        }
        return it.value();
    }

    QString& m_out;
    QHash<QRgb, int> m_colors;
    // Kept beside the hash because a QHash has no order, while a colour's number in RTF is its
    // position in the table.
    QStringList m_colorTable;
    QHash<QString, int> m_fonts;
    QStringList m_fontTable;
};

} // namespace

// The body is built first, in a string of its own: the font and colour tables stand at the head of
// the file but are known only after the last item.
void writeRtf(ExportJob& job) {
    QString body;
    RtfPage writer(body);
    for (size_t p = 0; p < job.pages.size(); ++p) {
        const DocPage& page = *job.pages[p];
        // \sect ends a section, so it is written between pages only; one after the last page would
        // add an empty section.
        if (p > 0)
            body += QLatin1String("\\sect");
        const bool landscape = page.size.width() > page.size.height();
        // \sectd clears what the section before it set, so each page states its size and zero
        // margins again. The width is already the longer side on a landscape page; \lndscpsxn only
        // marks the orientation.
        body += QStringLiteral("\\sectd\\sbkpage\\pgwsxn%1\\pghsxn%2\\marglsxn0\\margrsxn0"
                               "\\margtsxn0\\margbsxn0%3\n")
                    .arg(twips(page.size.width()))
                    .arg(twips(page.size.height()))
                    .arg(landscape ? QStringLiteral("\\lndscpsxn") : QString());
        for (const DocItem& item : page.items)
            visitItem(item, writer);
        // The anchor of the page's frames.
        body += QLatin1String("\\pard\\plain\\par\n");
    }
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl") +
                  (writer.fontTable().isEmpty() ? QStringLiteral("{\\f0\\fnil\\fcharset204 Arial;}")
                                                : writer.fontTable().join(QString())) +
                  QStringLiteral("}\n{\\colortbl;") + writer.colorTable().join(QString()) +
                  QStringLiteral("}\n");
    if (!job.options.title.isEmpty())
        out += QStringLiteral("{\\info{\\title ") + rtfText(job.options.title) +
               QStringLiteral("}}\n");
    // The document's paper size follows the first page. With no pages chosen it is left out, and
    // the file is still written with an empty body.
    if (!job.pages.empty()) {
        const QSizeF first = job.pages.front()->size;
        out += QStringLiteral("\\paperw%1\\paperh%2\\margl0\\margr0\\margt0\\margb0\n")
                   .arg(twips(first.width()))
                   .arg(twips(first.height()));
    }
    out += body + QLatin1String("}\n");
    // toLatin1 loses nothing here: the text, font names and title have gone through rtfText, which
    // leaves only ASCII, and the pictures are hex digits.
    writeFile(job, job.fileName, out.toLatin1());
}

} // namespace brindova::report::exporting
