// The XML spreadsheet of Excel 2003: one worksheet, the pages one below the other, cells where
// the items lie.
#include "ExportCommon.h"
#include "ExportGrid.h"

#include <QXmlStreamWriter>

namespace brindova::report::exporting {

namespace {

// Builds the whole workbook as one XML document in memory and passes it to writeFile once it is
// finished. buildGrid turns the pages into rows, columns and cells, and a StyleTable gives each
// cell the number of its look. The styles are written first under the ids s0, s1 and so on, then
// the rows, whose cells name those ids. Both passes go by position, so the order of the grid's
// cells and of the table's styles must not change between them.
const QString kSs = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");

// The flags are tested from Right down, so a value carrying several horizontal bits takes the
// first match, and one with none of the three becomes Left.
QString hAlign(Qt::Alignment a) {
    if (a & Qt::AlignRight)
        return QStringLiteral("Right");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("Center");
    if (a & Qt::AlignJustify)
        return QStringLiteral("Justify");
    return QStringLiteral("Left");
}

QString vAlign(Qt::Alignment a) {
    if (a & Qt::AlignBottom)
        return QStringLiteral("Bottom");
    if (a & Qt::AlignVCenter)
        return QStringLiteral("Center");
    return QStringLiteral("Top");
}

// The index must be the style's position in the StyleTable, since cells refer to it as "s" plus
// that number. The writer puts attributes on the element opened last, so each optional attribute
// has to be written before the next element begins.
void writeStyle(QXmlStreamWriter& x, const CellStyle& s, int index) {
    x.writeStartElement(kSs, QStringLiteral("Style"));
    x.writeAttribute(kSs, QStringLiteral("ID"), QStringLiteral("s%1").arg(index));
    x.writeEmptyElement(kSs, QStringLiteral("Alignment"));
    x.writeAttribute(kSs, QStringLiteral("Horizontal"), hAlign(s.alignment));
    x.writeAttribute(kSs, QStringLiteral("Vertical"), vAlign(s.alignment));
    if (s.wordWrap)
        x.writeAttribute(kSs, QStringLiteral("WrapText"), QStringLiteral("1"));
    // A frame needs both a side and a positive width; otherwise the style gets no Borders element
    // at all.
    if (s.frame != 0 && s.frameWidth > 0) {
        x.writeStartElement(kSs, QStringLiteral("Borders"));
        const struct {
            Frame side;
            const char* name;
        } sides[] = {{Frame::Left, "Left"},
                     {Frame::Top, "Top"},
                     {Frame::Right, "Right"},
                     {Frame::Bottom, "Bottom"}};
        for (const auto& side : sides) {
            if (!(s.frame & int(side.side)))
                continue;
            x.writeEmptyElement(kSs, QStringLiteral("Border"));
            x.writeAttribute(kSs, QStringLiteral("Position"), QLatin1String(side.name));
            x.writeAttribute(kSs, QStringLiteral("LineStyle"), QStringLiteral("Continuous"));
            // The width is rounded to a whole weight and held within 1 to 3: 0.3 rounds to 0 and
            // becomes 1, 1.6 becomes 2, 5 becomes 3.
            x.writeAttribute(kSs, QStringLiteral("Weight"),
                             QString::number(std::clamp(int(std::lround(s.frameWidth)), 1, 3)));
            x.writeAttribute(kSs, QStringLiteral("Color"), hexColor(s.frameColor));
        }
        x.writeEndElement();
    }
    x.writeEmptyElement(kSs, QStringLiteral("Font"));
    x.writeAttribute(kSs, QStringLiteral("FontName"), s.font.family);
    x.writeAttribute(kSs, QStringLiteral("Size"), decimal(s.font.size, 2));
    x.writeAttribute(kSs, QStringLiteral("Color"), hexColor(s.textColor));
    if (s.font.bold)
        x.writeAttribute(kSs, QStringLiteral("Bold"), QStringLiteral("1"));
    if (s.font.italic)
        x.writeAttribute(kSs, QStringLiteral("Italic"), QStringLiteral("1"));
    if (s.font.underline)
        x.writeAttribute(kSs, QStringLiteral("Underline"), QStringLiteral("Single"));
    if (s.fillColor.isValid()) {
        x.writeEmptyElement(kSs, QStringLiteral("Interior"));
        x.writeAttribute(kSs, QStringLiteral("Color"), hexColor(s.fillColor));
        x.writeAttribute(kSs, QStringLiteral("Pattern"), QStringLiteral("Solid"));
    }
    if (!s.numberFormat.isEmpty()) {
        x.writeEmptyElement(kSs, QStringLiteral("NumberFormat"));
        x.writeAttribute(kSs, QStringLiteral("Format"), spreadsheetNumberFormat(s.numberFormat));
    }
    x.writeEndElement();
}

} // namespace

void writeXmlSpreadsheet(ExportJob& job) {
    const ExportGrid grid = buildGrid(job.pages, job.options.continuous);
    StyleTable styles;
    // Runs parallel to grid.cells: entry i is the style number of cell i, read back below through
    // the same cursor.
    std::vector<int> cellStyle;
    cellStyle.reserve(grid.cells.size());
    for (const GridCell& c : grid.cells)
        cellStyle.push_back(styles.add(CellStyle::of(*c.item)));

    QByteArray out;
    QXmlStreamWriter x(&out);
    x.setAutoFormatting(true);
    x.setAutoFormattingIndent(1);
    x.writeStartDocument();
    x.writeProcessingInstruction(QStringLiteral("mso-application"),
                                 QStringLiteral("progid=\"Excel.Sheet\""));
    // The namespace is declared twice on purpose. The default declaration covers the elements, but
    // XML never applies it to attributes, so those need the ss prefix. Both calls come before
    // Workbook is opened and so land on its start tag.
    x.writeNamespace(kSs, QStringLiteral("ss"));
    x.writeDefaultNamespace(kSs);
    x.writeStartElement(kSs, QStringLiteral("Workbook"));
    const QString office = QStringLiteral("urn:schemas-microsoft-com:office:office");
    // Workbook's start tag is still open here, so the prefix is declared on it; after the first
    // child it would be too late.
    x.writeNamespace(office, QStringLiteral("o"));
    x.writeStartElement(office, QStringLiteral("DocumentProperties"));
    x.writeTextElement(office, QStringLiteral("Title"), job.options.title);
    x.writeEndElement();

    x.writeStartElement(kSs, QStringLiteral("Styles"));
    for (size_t i = 0; i < styles.styles().size(); ++i)
        writeStyle(x, styles.styles()[i], int(i));
    x.writeEndElement();

    x.writeStartElement(kSs, QStringLiteral("Worksheet"));
    x.writeAttribute(kSs, QStringLiteral("Name"), sheetName(job.options.title));
    x.writeStartElement(kSs, QStringLiteral("Table"));
    for (double w : grid.columnWidths) {
        x.writeEmptyElement(kSs, QStringLiteral("Column"));
        x.writeAttribute(kSs, QStringLiteral("Width"), decimal(toPoints(w), 2));
    }
    // One cursor passes through the cells across all rows, which relies on the grid listing them
    // by ascending row. A cell out of order would stop the cursor, and the cells from there on
    // would be left out.
    size_t next = 0;
    for (int r = 0; r < grid.rows(); ++r) {
        // A row without cells is written too, because its height keeps the vertical distance
        // between the items around it.
        x.writeStartElement(kSs, QStringLiteral("Row"));
        x.writeAttribute(kSs, QStringLiteral("Index"), QString::number(r + 1));
        x.writeAttribute(kSs, QStringLiteral("Height"),
                         decimal(toPoints(grid.rowHeights[size_t(r)]), 2));
        for (; next < grid.cells.size() && grid.cells[next].row == r; ++next) {
            const GridCell& c = grid.cells[next];
            x.writeStartElement(kSs, QStringLiteral("Cell"));
            // Indexes count from 1 while the grid counts from 0. Giving each cell its own index
            // lets empty columns and those under a merged cell be skipped without filler cells.
            x.writeAttribute(kSs, QStringLiteral("Index"), QString::number(c.col + 1));
            // The merge attributes count the cells added to the first one: a span of 3 columns is
            // written as MergeAcross 2, and a span of 1 needs no attribute.
            if (c.colSpan > 1)
                x.writeAttribute(kSs, QStringLiteral("MergeAcross"),
                                 QString::number(c.colSpan - 1));
            if (c.rowSpan > 1)
                x.writeAttribute(kSs, QStringLiteral("MergeDown"), QString::number(c.rowSpan - 1));
            x.writeAttribute(kSs, QStringLiteral("StyleID"),
                             QStringLiteral("s%1").arg(cellStyle[next]));
            // A cell without text, such as a picture's, keeps its style and merge but gets no Data
            // element.
            if (c.isText && !c.text.isEmpty()) {
                const bool number = showsNumber(c);
                x.writeStartElement(kSs, QStringLiteral("Data"));
                x.writeAttribute(kSs, QStringLiteral("Type"),
                                 number ? QStringLiteral("Number") : QStringLiteral("String"));
                // A number is written from the item's value, not from its shown text: 1234.56
                // rather than "1 234,56". The style's number format then takes care of how it
                // looks.
                x.writeCharacters(number ? numberText(c.item->value) : c.text);
                x.writeEndElement();
            }
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndElement(); // Table
    const QString excel = QStringLiteral("urn:schemas-microsoft-com:office:excel");
    x.writeStartElement(excel, QStringLiteral("WorksheetOptions"));
    x.writeStartElement(excel, QStringLiteral("PageSetup"));
    // The first page decides the orientation for the whole sheet. The check for no pages must come
    // first, as front() on an empty list is undefined; a square page gets no Layout element.
    if (!job.pages.empty() && job.pages.front()->size.width() > job.pages.front()->size.height()) {
        x.writeEmptyElement(excel, QStringLiteral("Layout"));
        x.writeAttribute(excel, QStringLiteral("Orientation"), QStringLiteral("Landscape"));
    }
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement(); // Worksheet
    x.writeEndElement(); // Workbook
    x.writeEndDocument();
    writeFile(job, job.fileName, out);
}

} // namespace brindova::report::exporting
