// The cells of a cross-tab: a heading row, a heading column, the totals, and a total row and
// column when asked; each cell as wide as its column's longest text.
#include "ReportObjects.h"
#include "TextLayout.h"
#include "report/ExpressionValue.h"
#include "report/ReportText.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace brindova::report {

// The object's own format wins for every cell. Without one, a decimal gets a format derived from
// its value, and other types get an empty string, meaning no format.
QString crossTabFormat(const ReportObject& o, const QVariant& value) {
    if (!o.format.isEmpty())
        return o.format;
    return values::isDecimal(value) ? values::decimalFormat(value.value<Decimal>()) : QString();
}

std::vector<DocItem> crossTabCells(const ReportObject& o, const CrossTabData& d,
                                   const std::function<QString(const QVariant&)>& format,
                                   QSizeF& size) {
    // The grid adds a heading row and column and, with totals on, one more of each: 3 row titles
    // and 4 column titles give 5 by 6, so 30 cells.
    const int rows = int(d.rowTitles.size());
    const int cols = int(d.columnTitles.size());
    const int tableRows = rows + 1 + (o.totals ? 1 : 0);
    const int tableCols = cols + 1 + (o.totals ? 1 : 0);
    const QString totalCaption = text("Итого");
    ReportFont bold = o.font;
    bold.bold = true;

    // Texts first: the columns take the width of their longest text.
    struct Cell {
        QString text;
        QVariant value;
        bool heading = false;
        double width = 0;
    };
    // Cells lie row by row in one vector. It is never resized after this, so the references that
    // `at` hands out stay valid.
    std::vector<Cell> cells(size_t(tableRows) * size_t(tableCols));
    auto at = [&](int r, int c) -> Cell& {
        return cells[size_t(r) * size_t(tableCols) + size_t(c)];
    };
    at(0, 0) = {o.text, {}, true};
    for (int c = 0; c < cols; ++c)
        at(0, c + 1) = {d.columnTitles[c], {}, true};
    for (int r = 0; r < rows; ++r) {
        at(r + 1, 0) = {d.rowTitles[r], {}, true};
        for (int c = 0; c < cols; ++c) {
            const QVariant& v = d.values[size_t(r)][size_t(c)];
            at(r + 1, c + 1) = {format(v), v, false};
        }
    }
    if (o.totals) {
        at(0, cols + 1) = {totalCaption, {}, true};
        at(rows + 1, 0) = {totalCaption, {}, true};
        // Totals are marked as headings to get the bold font and the fill, yet unlike titles they
        // keep their value, so they still count as numbers further down.
        for (int r = 0; r < rows; ++r)
            at(r + 1, cols + 1) = {format(d.rowTotals[size_t(r)]), d.rowTotals[size_t(r)], true};
        for (int c = 0; c < cols; ++c)
            at(rows + 1, c + 1) = {format(d.columnTotals[size_t(c)]), d.columnTotals[size_t(c)],
                                   true};
        at(rows + 1, cols + 1) = {format(d.total), d.total, true};
    }
    // 24 units is the least width of a column, which also holds for a column whose texts are all
    // empty.
    std::vector<double> widths(size_t(tableCols), 24);
    for (int r = 0; r < tableRows; ++r)
        for (int c = 0; c < tableCols; ++c) {
            Cell& cell = at(r, c);
            if (cell.text.isEmpty())
                continue;
            // The text is measured in the font it will be drawn with, as bold runs wider. The
            // width is kept in the cell because right alignment needs it again below.
            cell.width = textWidth(cell.text, cell.heading ? bold : o.font);
            widths[size_t(c)] = std::max(widths[size_t(c)], cell.width + 2 * kTextPaddingX + 2);
        }
    // Every cell holds one line: its place follows from the font's measures, without a layout
    // of its own.
    struct Measures {
        double ascent, height;
    };
    // Metrics are taken on the reference device and converted from its pixels to layout units, the
    // unit of the rectangles and paddings here.
    auto measures = [](const ReportFont& f) {
        QFont qf = baseFont(f);
        qf.setPointSizeF(f.size);
        const QFontMetricsF fm(qf, &referenceDevice());
        return Measures{fm.ascent() * kUnitsPerReferencePixel,
                        fm.height() * kUnitsPerReferencePixel};
    };
    const Measures plain = measures(o.font), heading = measures(bold);
    // All rows share one height, taken from the taller of the two fonts, so plain and bold cells
    // line up.
    const double rowHeight =
        std::ceil(std::max(plain.height, heading.height) + 2 * kTextPaddingY + 2);

    std::vector<DocItem> out;
    out.reserve(cells.size());
    double y = 0;
    for (int r = 0; r < tableRows; ++r) {
        double x = 0;
        for (int c = 0; c < tableCols; ++c) {
            const Cell& cell = at(r, c);
            DocItem item;
            item.type = ReportObject::Type::Text;
            item.name = o.name;
            // Positions count from the table's own top left corner at (0, 0); the caller has to
            // shift them to the place on the page.
            item.rect = QRectF(x, y, widths[size_t(c)], rowHeight);
            item.text = cell.text;
            item.font = cell.heading ? bold : o.font;
            item.textColor = o.textColor;
            // Only the first row and the first column are left-aligned; the total row and column
            // are aligned right like the values, although they are headings.
            item.alignment = Qt::AlignVCenter | (r == 0 || c == 0 ? Qt::AlignLeft : Qt::AlignRight);
            item.wordWrap = false;
            item.frame = int(Frame::All);
            item.frameWidth = o.frameWidth;
            item.frameColor = o.frameColor;
            if (cell.heading)
                item.fillColor = o.fillColor.isValid() ? o.fillColor : QColor(0xe8, 0xec, 0xf2);
            // Only doubles, 64-bit integers and decimals carry a value and a number format; a cell
            // with anything else is left with its text alone.
            if (cell.value.typeId() == QMetaType::Double ||
                cell.value.typeId() == QMetaType::LongLong || values::isDecimal(cell.value)) {
                item.value = cell.value;
                item.numberFormat = crossTabFormat(o, cell.value);
            }
            if (!cell.text.isEmpty()) {
                const Measures& m = cell.heading ? heading : plain;
                // A right-aligned line starts at its text width plus one padding before the right
                // edge. The text that set the column's width therefore starts at kTextPaddingX +
                // 2.
                const double lx = item.alignment & Qt::AlignRight
                                      ? item.rect.width() - kTextPaddingX - cell.width
                                      : kTextPaddingX;
                // The y is the baseline: the top of the centred line, never less than the padding,
                // plus the ascent of the cell's font.
                item.lines.push_back(
                    {QPointF(lx, std::max(kTextPaddingY, (rowHeight - m.height) / 2) + m.ascent),
                     cell.text});
            }
            out.push_back(std::move(item));
            x += widths[size_t(c)];
        }
        y += rowHeight;
    }
    double width = 0;
    for (double w : widths)
        width += w;
    size = QSizeF(width, y);
    return out;
}

} // namespace brindova::report
