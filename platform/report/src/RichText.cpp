// Rich text: a small reader of the HTML subset it may hold, and its layout in runs of one font
// and colour at the reference resolution every device shares.
#include "ReportObjects.h"
#include "TextLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QRegularExpression>
#include <QTextFormat>
#include <QTextLayout>

#include <cmath>

namespace brindova::report {

namespace {

// One level of the stack of open elements. It holds the whole look in force, not just what its
// element changed, so text needs to look at the top level alone. An invalid colour means the
// markup set none.
struct Style {
    QString tag; // the element that set it, for its end tag
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color;
};

// Elements whose content is not text to show.
bool isRawContent(const QString& tag) {
    static const QStringList tags = {QStringLiteral("script"),   QStringLiteral("style"),
                                     QStringLiteral("title"),    QStringLiteral("iframe"),
                                     QStringLiteral("object"),   QStringLiteral("noscript"),
                                     QStringLiteral("template"), QStringLiteral("textarea"),
                                     QStringLiteral("svg"),      QStringLiteral("head")};
    // The comparison is exact, so the caller passes the name in lower case.
    return tags.contains(tag);
}

// Gives an invalid colour for anything it can't read, and the callers then keep the inherited one.
// Parts of rgb() are capped, so rgb(300, 0, 0) reads as 255, 0, 0.
QColor parseColor(QString value) {
    value = value.trimmed();
    static const QRegularExpression rgb(
        QStringLiteral(R"(^rgb\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*\)$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto m = rgb.match(value); m.hasMatch())
        return QColor(std::min(255, m.captured(1).toInt()), std::min(255, m.captured(2).toInt()),
                      std::min(255, m.captured(3).toInt()));
    // Names and #rgb forms only: nothing else reaches QColor.
    static const QRegularExpression plain(
        QStringLiteral(R"(^(#[0-9a-fA-F]{3,8}|[a-zA-Z]{3,20})$)"));
    if (!plain.match(value).hasMatch())
        return {};
    return QColor::fromString(value);
}

// An empty result means the name is unknown, and the reader then shows the ampersand as plain
// text. A numeric code is read as hex after "#x" and as decimal after "#": "#x41" and "#65" both
// give "A".
QString decodeEntity(const QString& name) {
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QString(QChar(0xA0))},
        {QStringLiteral("laquo"), QString(QChar(0xAB))},
        {QStringLiteral("raquo"), QString(QChar(0xBB))},
        {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))}};
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        // Zero, surrogates and codes past the end of Unicode are not characters to show. `ok` is
        // false for missing digits, foreign signs and numbers too large for uint, so these become
        // the replacement character too.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar::ReplacementCharacter);
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    return named.value(name.toLower());
}

// The attributes of a start tag: name="value", name='value', name=value or a bare name.
QHash<QString, QString> attributes(const QString& tag) {
    QHash<QString, QString> out;
    static const QRegularExpression re(QStringLiteral(
        R"re(([A-Za-z_:][-A-Za-z0-9_:.]*)\s*(?:=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))?)re"));
    auto it = re.globalMatch(tag);
    while (it.hasNext()) {
        const auto m = it.next();
        // At most one of the three value groups matches, so the first that isn't empty is the
        // value. A bare name gets an empty one, and a repeated name keeps its last value.
        QString v = m.captured(2);
        if (v.isEmpty())
            v = m.captured(3);
        if (v.isEmpty())
            v = m.captured(4);
        out.insert(m.captured(1).toLower(), v);
    }
    return out;
}

// Walks the markup once from left to right. Text goes into m_current with the look on top of
// m_stack, tags change the stack or close the paragraph, and finished paragraphs gather in m_out.
// One object reads one document, since read() moves the result out and leaves the stack as it was.
class Reader {
public:
    std::vector<RichParagraph> read(const QString& html) {
        // The root style has no tag and is never removed, so m_stack.back() is valid for the whole
        // reading.
        m_stack.push_back(Style{});
        qsizetype i = 0;
        const qsizetype n = html.size();
        while (i < n) {
            const QChar c = html[i];
            if (c == QLatin1Char('<')) {
                if (html.mid(i, 4) == QLatin1String("<!--")) {
                    const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
                    // A comment that isn't closed hides the rest of the document.
                    i = end < 0 ? n : end + 3;
                    continue;
                }
                const qsizetype end = html.indexOf(QLatin1Char('>'), i + 1);
                if (end < 0) {
                    // A "<" with no ">" after it is not a tag: the rest is shown as text, the
                    // bracket included.
                    addText(html.mid(i));
                    break;
                }
                i = tag(html, html.mid(i + 1, end - i - 1), end + 1);
                continue;
            }
            if (c == QLatin1Char('&')) {
                const qsizetype semi = html.indexOf(QLatin1Char(';'), i + 1);
                // Takes a name of 1 to 11 characters between the ampersand and the semicolon. The
                // limit keeps an ordinary "&" from pairing with a semicolon far along in the text;
                // a missing semicolon gives -1 and fails the first test.
                if (semi > i + 1 && semi - i <= 12) {
                    const QString decoded = decodeEntity(html.mid(i + 1, semi - i - 1));
                    if (!decoded.isEmpty()) {
                        addText(decoded, true);
                        i = semi + 1;
                        continue;
                    }
                }
            }
            // One character at a time is enough: addText joins it to the last run when the look is
            // the same.
            addText(QString(c));
            ++i;
        }
        // Text after the last closing tag, or with no paragraph tag at all, still needs its
        // paragraph closed.
        endParagraph();
        return std::move(m_out);
    }

private:
    // Reads one tag; returns where the reading goes on.
    qsizetype tag(const QString& html, QString body, qsizetype next) {
        const bool closing = body.startsWith(QLatin1Char('/'));
        if (closing)
            body.remove(0, 1);
        static const QRegularExpression nameRe(QStringLiteral(R"(^\s*([A-Za-z][A-Za-z0-9]*))"));
        const auto m = nameRe.match(body);
        if (!m.hasMatch())
            return next; // <!DOCTYPE>, <?xml?> and stray brackets show nothing
        const QString name = m.captured(1).toLower();
        if (!closing && isRawContent(name)) {
            // The content is skipped without being read as tags, up to the end tag of the same
            // name. If that is missing, nothing more of the document is shown.
            const qsizetype end =
                html.indexOf(QLatin1String("</") + name, next, Qt::CaseInsensitive);
            if (end < 0)
                return html.size();
            const qsizetype close = html.indexOf(QLatin1Char('>'), end);
            return close < 0 ? html.size() : close + 1;
        }
        if (name == QLatin1String("br")) {
            // Passed as exact text, because the separator counts as a blank and would otherwise be
            // folded into one. It stays inside the paragraph, and the layout breaks the line
            // there.
            addText(QString(QChar::LineSeparator), true);
            return next;
        }
        // Start and end tags do the same. In "</p><p>" the second call finds nothing gathered and
        // adds nothing, so empty paragraphs leave no trace.
        if (name == QLatin1String("p") || name == QLatin1String("div")) {
            endParagraph();
            return next;
        }
        static const QStringList styling = {QStringLiteral("b"),   QStringLiteral("strong"),
                                            QStringLiteral("i"),   QStringLiteral("em"),
                                            QStringLiteral("u"),   QStringLiteral("font"),
                                            QStringLiteral("span")};
        if (!styling.contains(name))
            return next;
        if (closing) {
            // Looks for the innermost open element of this name. The loop stops before index 0,
            // which keeps the root style, and an end tag with no start tag changes nothing.
            for (size_t k = m_stack.size(); k-- > 1;)
                if (m_stack[k].tag == name) {
                    m_stack.erase(m_stack.begin() + qsizetype(k));
                    break;
                }
            return next;
        }
        // A self-closed element has no text to style. The size test bounds the stack at 101
        // levels; the text of deeper elements takes the look on top.
        if (body.endsWith(QLatin1Char('/')) || m_stack.size() > 100)
            return next;
        // Starting from a copy of the top is what makes nested elements inherit: <i> inside <b>
        // gives bold italic.
        Style s = m_stack.back();
        s.tag = name;
        if (name == QLatin1String("b") || name == QLatin1String("strong"))
            s.bold = true;
        else if (name == QLatin1String("i") || name == QLatin1String("em"))
            s.italic = true;
        else if (name == QLatin1String("u"))
            s.underline = true;
        const auto attrs = attributes(body.mid(m.capturedEnd(1)));
        if (name == QLatin1String("font") && attrs.contains(QStringLiteral("color"))) {
            if (const QColor c = parseColor(attrs.value(QStringLiteral("color"))); c.isValid())
                s.color = c;
        }
        // Read after the element's own meaning and the color attribute, so the style wins over
        // both; among declarations of one property the last valid one wins.
        if (attrs.contains(QStringLiteral("style")))
            for (const QString& decl :
                 attrs.value(QStringLiteral("style")).split(QLatin1Char(';'))) {
                const QString prop = decl.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
                const QString val = decl.section(QLatin1Char(':'), 1).trimmed().toLower();
                if (prop == QLatin1String("color")) {
                    if (const QColor c = parseColor(val); c.isValid())
                        s.color = c;
                } else if (prop == QLatin1String("font-weight")) {
                    // A word other than "bold" converts to 0, so "normal" turns bold off even on a
                    // <b>, while "700" turns it on.
                    s.bold = val == QLatin1String("bold") || val.toInt() >= 600;
                } else if (prop == QLatin1String("font-style")) {
                    s.italic = val == QLatin1String("italic") || val == QLatin1String("oblique");
                } else if (prop == QLatin1String("text-decoration")) {
                    s.underline = val.contains(QLatin1String("underline"));
                }
            }
        m_stack.push_back(s);
        return next;
    }

    // Text as HTML shows it: runs of blanks and line ends are one blank; `exact` text (from an
    // entity or a line break) is kept.
    void addText(const QString& t, bool exact = false) {
        // The blank state lives in m_lastSpace, not here, because blanks must fold across calls
        // and tags. In "a <b> b</b>" the blank inside <b> is dropped, leaving the runs "a " and
        // "b".
        QString shown;
        for (QChar c : t) {
            if (!exact && c.isSpace() && c != QChar(0xA0)) {
                if (m_lastSpace)
                    continue;
                c = QLatin1Char(' ');
                m_lastSpace = true;
            } else {
                // Blanks right after a line break are dropped, as at the start of a paragraph.
                m_lastSpace = c == QChar::LineSeparator;
            }
            shown += c;
        }
        if (shown.isEmpty())
            return;
        if (m_current.empty() && shown == QLatin1String(" "))
            return; // a paragraph does not start with a blank
        const Style& s = m_stack.back();
        if (!m_current.empty()) {
            RichRun& last = m_current.back();
            // Text of the same look extends the last run, so tags that change nothing don't split
            // it.
            if (last.bold == s.bold && last.italic == s.italic && last.underline == s.underline &&
                last.color == s.color) {
                last.text += shown;
                return;
            }
        }
        m_current.push_back({shown, s.bold, s.italic, s.underline, s.color});
    }

    // Trims the blanks at the end, going back over runs that become empty: "a<b> </b>" has the
    // runs "a" and " ", and only "a" is kept. Line breaks are not trimmed. With nothing gathered
    // it just resets the state.
    void endParagraph() {
        while (!m_current.empty()) {
            QString& t = m_current.back().text;
            while (t.endsWith(QLatin1Char(' ')))
                t.chop(1);
            if (!t.isEmpty())
                break;
            m_current.pop_back();
        }
        if (!m_current.empty())
            m_out.push_back(std::move(m_current));
        // A moved-from vector has no promised content, so it is emptied before the next paragraph
        // uses it.
        m_current.clear();
        m_lastSpace = true;
    }

    // The root style, then the open styling elements with the innermost last.
    std::vector<Style> m_stack;
    RichParagraph m_current;
    std::vector<RichParagraph> m_out;
    // True when a further blank would be dropped: at the start of a paragraph, after a blank and
    // after a line break.
    bool m_lastSpace = true;
};

} // namespace

std::vector<RichParagraph> parseRichText(const QString& html) {
    return Reader().read(html);
}

// Makes a plain value fit to stand inside rich text. Escaping comes first, or the brackets of <br>
// would be escaped as well; without <br> the reader would fold each line end into a blank.
QString richTextEscaped(const QString& value) {
    QString out = value.toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return out;
}

// Paragraph ends and line breaks both become "\n": "<p>a<br>b</p><p>c</p>" gives three lines.
QString richPlainText(const std::vector<RichParagraph>& paragraphs) {
    QStringList out;
    for (const RichParagraph& p : paragraphs) {
        QString line;
        for (const RichRun& r : p)
            line += r.text;
        line.replace(QChar::LineSeparator, QLatin1Char('\n'));
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

// Works in two passes. The first breaks each paragraph into lines and places the pieces as if
// aligned to the top left; the second moves them, once the total height and the line widths are
// known. Returns the height the text needs with its padding, which may exceed that of `box`; the
// caller's old `runs` are dropped.
double layoutRichText(const std::vector<RichParagraph>& paragraphs, const ReportFont& font,
                      const QColor& color, Qt::Alignment alignment, bool wordWrap,
                      const QSizeF& box, std::vector<DocTextRun>& runs) {
    runs.clear();
    const double available = std::max(0.0, box.width() - 2 * kTextPaddingX);
    QFont base = baseFont(font);
    base.setPointSizeF(font.size);
    // A piece waiting for its alignment; `line` is its index in lineWidths, which counts on
    // through all paragraphs.
    struct Placed {
        DocTextRun run;
        int line;
    };
    std::vector<Placed> placed;
    std::vector<double> lineWidths;
    double y = kTextPaddingY;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        const RichParagraph& para = paragraphs[p];
        // Half a line of the object's own font separates paragraphs, with no gap before the first.
        if (p > 0)
            y += QFontMetricsF(base, &referenceDevice()).height() * kUnitsPerReferencePixel / 2;
        QString s;
        QList<QTextLayout::FormatRange> formats;
        // `formats`, `fonts` and the runs of `para` run in parallel: index k means the same run in
        // all three.
        std::vector<ReportFont> fonts;
        for (const RichRun& r : para) {
            ReportFont f = font;
            // Markup can add to the object's font but can't take away what the object itself sets.
            f.bold = font.bold || r.bold;
            f.italic = font.italic || r.italic;
            f.underline = font.underline || r.underline;
            QTextCharFormat cf;
            QFont qf = baseFont(f);
            qf.setPointSizeF(f.size);
            cf.setFont(qf);
            formats.append({int(s.size()), int(r.text.size()), cf});
            fonts.push_back(f);
            s += r.text;
        }
        QTextLayout layout(s, base, &referenceDevice());
        QTextOption option;
        option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                    : QTextOption::ManualWrap);
        layout.setTextOption(option);
        layout.setFormats(formats);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The layout counts in reference pixels, so the width is converted on the way in and
            // results on the way out. Without wrapping the width is too large to matter, and lines
            // end only at separators.
            line.setLineWidth(wordWrap ? available / kUnitsPerReferencePixel : 1e7);
            const int start = line.textStart(), end = start + line.textLength();
            // All pieces of a line share this baseline, so runs of different fonts stand level.
            const double baseline = y + line.ascent() * kUnitsPerReferencePixel;
            const int index = int(lineWidths.size());
            lineWidths.push_back(line.naturalTextWidth() * kUnitsPerReferencePixel);
            for (qsizetype k = 0; k < formats.size(); ++k) {
                // The part of run k that falls on this line. For a line over 5..12 and a run over
                // 3..9 it is 5..9, four characters; an empty overlap means the run isn't on the
                // line.
                const int from = std::max(start, formats[k].start);
                const int to = std::min(end, formats[k].start + formats[k].length);
                if (from >= to)
                    continue;
                QString piece = s.mid(from, to - from);
                piece.remove(QChar::LineSeparator);
                // Only the piece that ends the line loses its blanks; those before another run are
                // part of the text.
                if (to == end)
                    while (piece.endsWith(QLatin1Char(' ')))
                        piece.chop(1);
                if (piece.isEmpty())
                    continue;
                const double x = line.cursorToX(from) * kUnitsPerReferencePixel;
                placed.push_back({{QPointF(x, baseline), piece, fonts[size_t(k)],
                                   para[size_t(k)].color.isValid() ? para[size_t(k)].color : color},
                                  index});
            }
            y += line.height() * kUnitsPerReferencePixel;
        }
        layout.endLayout();
    }
    const double total = y - kTextPaddingY;
    double shift = 0;
    // `y` began at the top padding, so it is taken off again here. With a box height of 100,
    // padding of 2 and text of 40, the bottom shift is 56 and the text ends at 98; centred, the
    // shift is 28 and it starts at 30. Text too tall for the box gets no shift and runs out below.
    if (alignment & Qt::AlignBottom)
        shift = std::max(0.0, box.height() - kTextPaddingY - total - kTextPaddingY);
    else if (alignment & Qt::AlignVCenter)
        shift = std::max(0.0, (box.height() - total) / 2 - kTextPaddingY);
    for (Placed& pl : placed) {
        double x = kTextPaddingX;
        // The width of the whole line, not of the piece, so the pieces of a line move together.
        const double w = lineWidths[size_t(pl.line)];
        if (alignment & Qt::AlignRight)
            x = box.width() - kTextPaddingX - w;
        else if (alignment & Qt::AlignHCenter)
            x = (box.width() - w) / 2;
        pl.run.origin += QPointF(x, shift);
        runs.push_back(std::move(pl.run));
    }
    // Rounds up to a hundredth, so the height is not less than the text needs: 12.341 gives 12.35.
    return std::ceil((total + 2 * kTextPaddingY) * 100) / 100;
}

} // namespace brindova::report
