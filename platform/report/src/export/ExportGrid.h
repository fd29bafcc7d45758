#pragma once

#include "report/ReportDocument.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <vector>

namespace brindova::report::exporting {

// The prepared pages as one table, for the formats that have cells: columns where the items'
// left and right edges lie (edges closer than a millimetre are one), rows where their tops and
// bottoms lie within each band, and each text or picture in the cells it covers.
struct GridCell {
    const DocItem* item = nullptr;
    bool isText = false;
    QString text; // the item's text, with that of items that fell into the same cell
    // A cell that shows a picture: where it lies from the item's top-left corner (layout units).
    QImage picture;
    QRectF pictureRect;
    int row = 0, col = 0, rowSpan = 1, colSpan = 1;
};

struct GridBand {
    const DocBand* band = nullptr; // null for items outside any band
    int page = 0;                  // index into the exported pages
    int firstRow = 0, rowCount = 0;
    size_t firstCell = 0, cellCount = 0;
};

struct ExportGrid {
    std::vector<double> columnWidths; // layout units
    std::vector<double> rowHeights;
    std::vector<GridCell> cells; // band by band, top to bottom, left to right
    std::vector<GridBand> bands;
    std::vector<int> pageFirstRow; // the first row of each exported page
    int columns() const { return int(columnWidths.size()); }
    int rows() const { return int(rowHeights.size()); }
};

// How a cell looks, as the spreadsheets keep it in a table of styles.
struct CellStyle {
    ReportFont font;
    QColor textColor;
    QColor fillColor; // invalid: none
    int frame = 0;
    double frameWidth = 1;
    QColor frameColor;
    Qt::Alignment alignment;
    bool wordWrap = true;
    QString numberFormat;
    bool operator==(const CellStyle&) const = default;
    static CellStyle of(const DocItem& item);
};

// Distinct styles in order of first use.
class StyleTable {
public:
    int add(const CellStyle& style);
    const std::vector<CellStyle>& styles() const { return m_styles; }

private:
    std::vector<CellStyle> m_styles;
    QHash<QString, int> m_index;
};

// Whether a cell shows its item's number and nothing else, so that a spreadsheet keeps it as a
// number in the template's format.
bool showsNumber(const GridCell& cell);
// Such a number as the XML spreadsheets write it: a whole one without a point, a decimal
// exactly.
QString numberText(const QVariant& value);

// The worksheet's name: the report's title ("Отчет" without one) with the characters sheet names
// may not hold replaced, at most 31 characters.
QString sheetName(const QString& title);

// The number format of the template ("#,##0.00 руб.") as spreadsheets write it, literal text in
// quotes: "#,##0.00\" руб.\"".
QString spreadsheetNumberFormat(const QString& pattern);

// Whether a band goes into a continuous table: page headers only on the first page where they
// were printed, no page footers.
bool keepBand(const DocBand& band, int pageIndex, bool continuous);

ExportGrid buildGrid(const std::vector<const DocPage*>& pages, bool continuous);

} // namespace brindova::report::exporting
