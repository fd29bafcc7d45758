/*
 * Turns pages of placed items into one table of rows, columns and spanning cells, and gives the
 * cells their styles, numbers and names. buildGrid gathers the items of each kept band into
 * slices, derives one set of columns from the edges of all slices, then walks the slices again to
 * give each its own rows. Columns are shared by the whole grid, so every column range is settled
 * before the first row is laid. The cells point into the pages, which must therefore outlive the
 * grid.
 */
#include "ExportGrid.h"

#include "ExportCommon.h"

#include "report/ExpressionValue.h"
#include "report/ReportPainter.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace brindova::report::exporting {

namespace {

// Edges closer than this are one edge: a frame drawn a hair off its neighbour makes no column.
constexpr double kSnap = 4; // layout units, about a millimetre

// The edges of a set of positions, each edge standing for the positions from it up to kSnap.
std::vector<double> edgesOf(std::vector<double> raw) {
    // Sorting lets each position be compared with the last kept edge alone. The distance counts
    // from that edge, not from the position before, so a chain of near positions does not run
    // together: 0, 3, 6, 9 gives the edges 0 and 6.
    std::sort(raw.begin(), raw.end());
    std::vector<double> edges;
    for (double v : raw)
        if (edges.empty() || v - edges.back() >= kSnap)
            edges.push_back(v);
    return edges;
}

// The last edge at or before v, or 0 when v lies before the first. With the edges 0, 50 and 100,
// position 53 gives 1; the tolerance keeps a rounding error from sending an edge to the column
// before it.
int edgeIndex(const std::vector<double>& edges, double v) {
    const auto it = std::upper_bound(edges.begin(), edges.end(), v + 1e-6);
    return std::max(0, int(it - edges.begin()) - 1);
}

// What each kind of item puts into cells, for every writer that has cells: a text, a picture,
// or nothing (lines and rectangles: a cell's frame draws its lines). A barcode and a check box
// give their value as text, a cross-tab a cell for each of its own.
class CellContent : public DocItemVisitor {
public:
    // The visit methods append to m_out, so it must be set before the item is dispatched. Each
    // cell keeps the address of its item, or of a cross-tab's inner item.
    void collect(const DocItem& item, std::vector<GridCell>& out) {
        m_out = &out;
        visitItem(item, *this);
    }
    void visitText(const DocItem& item) override {
        if (item.text.isEmpty() && item.frame == 0 && !item.fillColor.isValid())
            return;
        m_out->push_back(GridCell{&item, true, plainText(item), {}, {}});
    }
    void visitLine(const DocItem&) override {}
    void visitRect(const DocItem&) override {}
    void visitImage(const DocItem& item) override {
        if (item.image.isNull())
            return;
        // The target is in page coordinates, but the cell wants it from the item's corner: an item
        // at 100, 50 with its picture at 110, 55 stores 10, 5.
        const QRectF target = imageTarget(item);
        m_out->push_back(
            GridCell{&item, false, {}, item.image, target.translated(-item.rect.topLeft())});
    }
    void visitBarcode(const DocItem& item) override {
        m_out->push_back(GridCell{&item, true, plainText(item), {}, {}});
    }
    void visitRichText(const DocItem& item) override { visitText(item); }
    void visitCheckBox(const DocItem& item) override {
        m_out->push_back(GridCell{&item, true, item.text, {}, {}});
    }
    void visitCrossTab(const DocItem& item) override {
        for (const DocItem& cell : item.cells)
            visitText(cell);
    }
    void visitChart(const DocItem& item) override { visitImage(item); }

private:
    std::vector<GridCell>* m_out = nullptr;
};

struct Slice {
    const DocBand* band;
    int page;
    double top, bottom;
    std::vector<GridCell> cells;
};

} // namespace

CellStyle CellStyle::of(const DocItem& item) {
    CellStyle s;
    s.font = item.font;
    s.textColor = item.textColor;
    s.fillColor = item.fillColor;
    s.frame = item.frame;
    s.frameWidth = item.frameWidth;
    s.frameColor = item.frameColor;
    s.alignment = item.alignment;
    s.wordWrap = item.wordWrap;
    // Without a value the format has no effect, so it is left out and texts that differ in it
    // alone share one style.
    if (item.value.isValid())
        s.numberFormat = item.numberFormat;
    return s;
}

int StyleTable::add(const CellStyle& s) {
    // Every field of CellStyle takes part in the key; a field added there must be added here, or
    // styles differing in it alone would get the same index. The font flags are packed into bits,
    // bold and underline giving 1 + 4 = 5. An invalid fill is an empty part, since its rgba()
    // would read as black.
    const QString key =
        QStringList{s.font.family,
                    QString::number(s.font.size),
                    QString::number(int(s.font.bold) | int(s.font.italic) << 1 |
                                    int(s.font.underline) << 2),
                    QString::number(s.textColor.rgba()),
                    s.fillColor.isValid() ? QString::number(s.fillColor.rgba()) : QString(),
                    QString::number(s.frame),
                    QString::number(s.frameWidth),
                    QString::number(s.frameColor.rgba()),
                    QString::number(int(s.alignment)),
                    QString::number(int(s.wordWrap)),
                    s.numberFormat}
            .join(QChar(1));
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd())
        return it.value();
    m_styles.push_back(s);
    m_index.insert(key, int(m_styles.size()) - 1);
    return int(m_styles.size()) - 1;
}

bool showsNumber(const GridCell& cell) {
    // buildGrid may join the text of an overlapping item to this cell. The cell's text then
    // differs from its item's, and the cell must be written as text or the joined part would be
    // lost.
    return cell.item->value.isValid() && cell.text == plainText(*cell.item);
}

QString numberText(const QVariant& value) {
    if (values::isDecimal(value)) // exactly as kept
        return withoutTrailingZeros(value.value<Decimal>().toString());
    // Fifteen significant digits hide the binary remainder of a double: 0.1 + 0.2 is written as
    // 0.3.
    return value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 15)
                                               : QString::number(value.toLongLong());
}

QString sheetName(const QString& title) {
    QString name = title.isEmpty() ? QStringLiteral("Отчет") : title;
    for (QChar c : {u':', u'\\', u'/', u'?', u'*', u'[', u']'})
        name.replace(c, QLatin1Char('-'));
    return name.left(31);
}

QString spreadsheetNumberFormat(const QString& pattern) {
    QString out;
    bool quoted = false;
    for (QChar c : pattern) {
        const bool code = QStringLiteral("0#.,;%").contains(c);
        // The two flags are equal exactly when a quote is due: a format code inside quotes closes
        // them, a literal outside opens them. So "0.0 kg" becomes 0.0" kg". Quotes in the pattern
        // itself are dropped below, as this switching sets its own.
        if (code == quoted) {
            out += QLatin1Char('"');
            quoted = !quoted;
        }
        if (c == QLatin1Char('"'))
            continue;
        out += c;
    }
    if (quoted)
        out += QLatin1Char('"');
    return out;
}

bool keepBand(const DocBand& band, int pageIndex, bool continuous) {
    if (!continuous)
        return true;
    switch (band.type) {
    case BandType::PageHeader:
    case BandType::ColumnHeader:
        // The index counts the exported pages, so a run that starts in the middle of the report
        // still gets the headers of its own first page.
        return pageIndex == 0;
    case BandType::PageFooter:
        return false;
    default:
        return true;
    }
}

ExportGrid buildGrid(const std::vector<const DocPage*>& pages, bool continuous) {
    // The bands to export, each with the items that make cells.
    std::vector<Slice> slices;
    std::vector<double> xs;
    CellContent content;
    for (size_t p = 0; p < pages.size(); ++p) {
        const DocPage& page = *pages[p];
        for (const DocBand& b : page.bands) {
            if (!keepBand(b, int(p), continuous))
                continue;
            Slice s{&b, int(p), b.top, b.top + b.height, {}};
            for (int i = b.firstItem; i < b.firstItem + b.itemCount; ++i)
                content.collect(page.items[size_t(i)], s.cells);
            slices.push_back(std::move(s));
        }
        // Items of no band (none come from a layout run) form one slice of their own.
        Slice loose{nullptr, int(p), 1e300, -1e300, {}};
        for (const DocItem& item : page.items)
            if (item.band < 0) {
                // The bounds start inverted, so the first item sets both. An item that makes no
                // cell, such as a line, must not stretch them, or the slice would gain empty rows.
                const size_t before = loose.cells.size();
                content.collect(item, loose.cells);
                if (loose.cells.size() > before) {
                    loose.top = std::min(loose.top, item.rect.top());
                    loose.bottom = std::max(loose.bottom, item.rect.bottom());
                }
            }
        if (!loose.cells.empty())
            slices.push_back(std::move(loose));
    }
    for (const Slice& s : slices)
        for (const GridCell& c : s.cells) {
            const QRectF r = c.item->rect.normalized();
            xs.push_back(r.left());
            xs.push_back(r.right());
        }

    ExportGrid grid;
    std::vector<double> columns = edgesOf(std::move(xs));
    // One edge bounds no column, which would leave the cells of very narrow items without a place.
    // With no edges at all the grid stays without columns.
    if (columns.size() == 1)
        columns.push_back(columns.front() + kSnap);
    auto columnRange = [&](const QRectF& r) {
        int c0 = edgeIndex(columns, r.left());
        int c1 = edgeIndex(columns, r.right());
        // Both sides of a narrow item can fall on one edge, yet it needs a column. With the edges
        // 0, 50 and 100, an item from 100 to 103 gets the range 2 to 3, and the edge 104 is added
        // to close it.
        if (c1 <= c0) {
            c1 = c0 + 1;
            if (size_t(c1) >= columns.size())
                columns.push_back(columns.back() + kSnap);
        }
        return std::pair{c0, c1};
    };
    // Ranges first: a narrow item at the right edge may add a column.
    std::vector<std::vector<std::pair<int, int>>> ranges(slices.size());
    for (size_t s = 0; s < slices.size(); ++s)
        for (const GridCell& c : slices[s].cells)
            ranges[s].push_back(columnRange(c.item->rect.normalized()));
    for (size_t c = 1; c < columns.size(); ++c)
        grid.columnWidths.push_back(columns[c] - columns[c - 1]);
    const int columnCount = grid.columns();

    int lastPage = -1;
    std::vector<int> owner; // the cell that holds each grid position of the band
    for (size_t s = 0; s < slices.size(); ++s) {
        const Slice& slice = slices[s];
        if (slice.page != lastPage) {
            grid.pageFirstRow.push_back(grid.rows());
            lastPage = slice.page;
        }
        // The band's own bounds are edges too, so the space around its items is kept: a band from
        // 100 to 140 with a text from 110 to 125 gets rows of 10, 15 and 15.
        std::vector<double> ys = {slice.top, slice.bottom};
        for (const GridCell& c : slice.cells) {
            const QRectF r = c.item->rect.normalized();
            ys.push_back(std::clamp(r.top(), slice.top, slice.bottom));
            ys.push_back(std::clamp(r.bottom(), slice.top, slice.bottom));
        }
        const std::vector<double> rows = edgesOf(std::move(ys));
        // A band of no height still takes a row, so that its texts have a place.
        const int rowCount = std::max(1, int(rows.size()) - 1);
        GridBand band{slice.band, slice.page, grid.rows(), rowCount, grid.cells.size(), 0};
        for (int r = 0; r < rowCount; ++r)
            grid.rowHeights.push_back(
                size_t(r + 1) < rows.size() ? rows[size_t(r) + 1] - rows[size_t(r)] : 0);
        // Holds indices into grid.cells, so the cells of this band may be sorted only after its
        // last item is placed.
        owner.assign(size_t(rowCount) * size_t(columnCount), -1);
        for (size_t i = 0; i < slice.cells.size(); ++i) {
            GridCell cell = slice.cells[i];
            const QRectF r = cell.item->rect.normalized();
            const auto [c0, c1] = ranges[s][i];
            // An item that starts on the band's bottom edge would fall past the last row, so it is
            // moved into that row. This also keeps r0 + 1 within rowCount, as the clamp below
            // requires.
            const int r0 = std::min(edgeIndex(rows, r.top()), rowCount - 1);
            const int r1 = std::clamp(edgeIndex(rows, r.bottom()), r0 + 1, rowCount);
            cell.row = band.firstRow + r0;
            cell.col = c0;
            cell.rowSpan = r1 - r0;
            cell.colSpan = c1 - c0;
            auto at = [&](int row, int col) -> int& {
                return owner[size_t(row) * size_t(columnCount) + size_t(col)];
            };
            bool free = true;
            for (int row = r0; row < r1 && free; ++row)
                for (int col = c0; col < c1 && free; ++col)
                    free = at(row, col) < 0;
            if (!free) {
                // Overlapping items: the later one keeps the first cell when that is free, else
                // its text joins the text of the cell there.
                if (const int other = at(r0, c0); other >= 0) {
                    GridCell& host = grid.cells[size_t(other)];
                    if (!cell.text.isEmpty())
                        host.text +=
                            (host.text.isEmpty() ? QString() : QStringLiteral("\n")) + cell.text;
                    continue;
                }
                // The first position is free but another one is taken, and a full span would cover
                // the cell there.
                cell.rowSpan = cell.colSpan = 1;
            }
            const int index = int(grid.cells.size());
            for (int row = r0; row < r0 + cell.rowSpan; ++row)
                for (int col = c0; col < c0 + cell.colSpan; ++col)
                    at(row, col) = index;
            grid.cells.push_back(std::move(cell));
        }
        // Cells of a band in reading order.
        std::sort(grid.cells.begin() + qsizetype(band.firstCell), grid.cells.end(),
                  [](const GridCell& a, const GridCell& b) {
                      // No two cells start at the same position, as a later item there was joined
                      // to the first, so the order is unambiguous.
                      return a.row != b.row ? a.row < b.row : a.col < b.col;
                  });
        band.cellCount = grid.cells.size() - band.firstCell;
        grid.bands.push_back(band);
    }
    return grid;
}

} // namespace brindova::report::exporting
