// The Excel workbook (.xlsx) through libxlsxwriter: one worksheet, the pages one below the other,
// cells where the items lie, numbers as numbers in the template's format.
#include "ExportCommon.h"
#include "ExportGrid.h"
#include "base/NumericLocale.h"
#include "report/ExpressionValue.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zip.h>

#include <cmath>
#include <list>

namespace brindova::report::exporting {

namespace {

// The limits are lower bounds of the next style: a width of 0 or less gives no line, 1 a thin one,
// 1.5 a medium one and 2.5 a thick one.
uint8_t border(double width) {
    if (width <= 0)
        return LXW_BORDER_NONE;
    if (width < 1.5)
        return LXW_BORDER_THIN;
    return width < 2.5 ? LXW_BORDER_MEDIUM : LXW_BORDER_THICK;
}

// QColor::rgb() carries alpha in the top byte, which the mask drops: a half-transparent red,
// 0x80FF0000, becomes plain 0xFF0000.
lxw_color_t rgb(const QColor& c) {
    return lxw_color_t(c.rgb() & 0xFFFFFF);
}

// The workbook owns the format it returns and frees it in workbook_close(), so callers keep the
// pointer but never free it.
lxw_format* makeFormat(lxw_workbook* wb, const CellStyle& s) {
    lxw_format* f = workbook_add_format(wb);
    const QByteArray family = s.font.family.toUtf8();
    format_set_font_name(f, family.constData());
    format_set_font_size(f, s.font.size);
    if (s.font.bold)
        format_set_bold(f);
    if (s.font.italic)
        format_set_italic(f);
    if (s.font.underline)
        format_set_underline(f, LXW_UNDERLINE_SINGLE);
    format_set_font_color(f, rgb(s.textColor));
    // An invalid colour means no fill. It must not reach rgb(), which would turn it into black.
    if (s.fillColor.isValid()) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, rgb(s.fillColor));
    }
    // One width serves all four sides. A side flagged in the frame still gets no line when the
    // width is 0.
    const uint8_t b = border(s.frameWidth);
    if (s.frame & int(Frame::Left)) {
        format_set_left(f, b);
        format_set_left_color(f, rgb(s.frameColor));
    }
    if (s.frame & int(Frame::Top)) {
        format_set_top(f, b);
        format_set_top_color(f, rgb(s.frameColor));
    }
    if (s.frame & int(Frame::Right)) {
        format_set_right(f, b);
        format_set_right_color(f, rgb(s.frameColor));
    }
    if (s.frame & int(Frame::Bottom)) {
        format_set_bottom(f, b);
        format_set_bottom_color(f, rgb(s.frameColor));
    }
    if (s.alignment & Qt::AlignRight)
        format_set_align(f, LXW_ALIGN_RIGHT);
    else if (s.alignment & Qt::AlignHCenter)
        format_set_align(f, LXW_ALIGN_CENTER);
    else if (s.alignment & Qt::AlignJustify)
        format_set_align(f, LXW_ALIGN_JUSTIFY);
    else
        format_set_align(f, LXW_ALIGN_LEFT);
    // The library keeps horizontal and vertical alignment apart though one function sets both, so
    // this call does not undo the one above.
    if (s.alignment & Qt::AlignBottom)
        format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
    else if (s.alignment & Qt::AlignVCenter)
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    else
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    if (s.wordWrap)
        format_set_text_wrap(f);
    // Without a format of its own the cell stays in Excel's general format.
    if (!s.numberFormat.isEmpty()) {
        const QByteArray nf = spreadsheetNumberFormat(s.numberFormat).toUtf8();
        format_set_num_format(f, nf.constData());
    }
    return f;
}

// Whether the workbook is a whole package: libxlsxwriter does not notice when the writes of its
// parts fail (a full disk), and a package with a part cut short does not open.
bool wholePackage(const QByteArray& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to take over the buffer: the bytes are neither copied nor freed, so
    // they must outlive the archive opened on them.
    zip_source_t* src =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!za) {
        // A failed open leaves the source with the caller. After a successful one the archive owns
        // it and zip_discard() releases it, so freeing it there too would be a double free.
        if (src)
            zip_source_free(src);
        return false;
    }
    bool whole = true;
    // A missing part gives -1. The sheet's name in the package is fixed because writeXlsx adds one
    // worksheet. Empty bytes from an unreadable book are refused here at the latest.
    for (const char* part : {"[Content_Types].xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"})
        whole = whole && zip_name_locate(za, part, 0) >= 0;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count && whole; ++i) {
        zip_stat_t st;
        zip_file_t* f = zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0
                            ? zip_fopen_index(za, zip_uint64_t(i), 0)
                            : nullptr;
        if (!f) {
            whole = false;
            break;
        }
        // Reading to the end checks the entry's CRC.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        // An error (-1) and a short read both differ from the stated size and end the loop; an
        // empty entry passes as 0 == 0.
        whole = zip_fread(f, data.data(), st.size) == zip_int64_t(st.size);
        zip_fclose(f);
        const QString name = QString::fromUtf8(st.name);
        if (whole &&
            (name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels")))) {
            // The reader finds errors only as it goes, so the part is parsed to its end. A
            // document cut off in the middle ends in an error, which also makes atEnd() true.
            QXmlStreamReader xml(data);
            while (!xml.atEnd())
                xml.readNext();
            whole = !xml.hasError();
        }
    }
    zip_discard(za);
    return whole;
}

} // namespace

void writeXlsx(ExportJob& job) {
    const ExportGrid grid = buildGrid(job.pages, job.options.continuous);
    // Rows and columns count from 0, so a grid exactly as large as the limit still fits: its last
    // index is one less.
    if (grid.rows() > int(LXW_ROW_MAX) || grid.columns() > int(LXW_COL_MAX))
        throw ReportError(text("Отчет не помещается на лист Excel"));
    // libxlsxwriter puts the workbook together in a folder of temporary files; the whole book,
    // checked, is then written as the file.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        writeFailed(job.fileName, folderWriteProblem(QDir::tempPath()));
    const QByteArray folder = QFile::encodeName(scratch.path());
    const QString bookPath = scratch.filePath(QStringLiteral("book.xlsx"));
    const QByteArray book = QFile::encodeName(bookPath);
    // libxlsxwriter writes numbers, widths and heights with the C library's printf, which
    // follows the locale: under ru_RU "4237,5", which spreadsheet programs read as 4237.
    const CNumbersOnThisThread cNumbers;
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(folder.constData());
    lxw_workbook* wb = workbook_new_opt(book.constData(), &options);
    if (!wb)
        writeFailed(job.fileName, text("не удалось создать книгу"));
    const QByteArray title = job.options.title.toUtf8();
    lxw_doc_properties props{};
    props.title = const_cast<char*>(title.constData());
    workbook_set_properties(wb, &props);
    const QByteArray sheet = sheetName(job.options.title).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.constData());
    if (!ws) {
        // Closing is also what frees the workbook; its result does not matter, as the export fails
        // anyway.
        workbook_close(wb);
        writeFailed(job.fileName, text("не удалось создать лист"));
    }
    // A sheet has one orientation for all its pages, so the first page decides.
    if (!job.pages.empty() && job.pages.front()->size.width() > job.pages.front()->size.height())
        worksheet_set_landscape(ws);

    // The two run in parallel: formats[i] is the workbook's format for style i of the table.
    StyleTable styles;
    std::vector<lxw_format*> formats;
    std::list<QByteArray> images; // the buffers live until the workbook is closed
    lxw_error error = LXW_NO_ERROR;
    // Keeps the first error and lets the loops go on; the result is judged once, after the
    // workbook is closed.
    auto keep = [&](lxw_error e) {
        if (error == LXW_NO_ERROR)
            error = e;
    };
    // At least one pixel: a width of 0.4 rounds to 0, which would hide the column.
    for (int c = 0; c < grid.columns(); ++c)
        keep(worksheet_set_column_pixels(
            ws, lxw_col_t(c), lxw_col_t(c),
            uint32_t(std::max(1L, std::lround(grid.columnWidths[size_t(c)]))), nullptr));
    for (int r = 0; r < grid.rows(); ++r)
        keep(worksheet_set_row(ws, lxw_row_t(r), toPoints(grid.rowHeights[size_t(r)]), nullptr));
    for (const GridCell& c : grid.cells) {
        const int style = styles.add(CellStyle::of(*c.item));
        // A style seen for the first time gets the next index, equal to the size of formats, and
        // its format is made then. Later cells of that style reuse it.
        if (size_t(style) == formats.size())
            formats.push_back(makeFormat(wb, styles.styles()[size_t(style)]));
        lxw_format* f = formats[size_t(style)];
        const lxw_row_t row = lxw_row_t(c.row);
        const lxw_col_t col = lxw_col_t(c.col);
        // Merging writes an empty text into the first cell and blanks into the others, so it must
        // come before the value, which then replaces that empty text.
        if (c.rowSpan > 1 || c.colSpan > 1)
            keep(worksheet_merge_range(ws, row, col, lxw_row_t(c.row + c.rowSpan - 1),
                                       lxw_col_t(c.col + c.colSpan - 1), "", f));
        if (!c.picture.isNull()) {
            const QRectF& target = c.pictureRect;
            // At most twice the sheet's resolution, as the painter draws a chart.
            QImage picture = c.picture;
            // For a target of 100.2 by 50 the limit is 201 by 100 pixels, and a picture of 1000 by
            // 500 is reduced to exactly that.
            const QSize most(std::max(1, int(std::ceil(2 * target.width()))),
                             std::max(1, int(std::ceil(2 * target.height()))));
            if (picture.width() > most.width() || picture.height() > most.height())
                picture = picture.scaled(most, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // The sheet sizes a picture by the resolution its file states: at the sheet's own
            // 96 dpi the scale alone gives it its size on the page, whatever its pixels.
            picture.setDotsPerMeterX(qRound(kUnitsPerInch / 0.0254));
            picture.setDotsPerMeterY(qRound(kUnitsPerInch / 0.0254));
            // A list does not move its elements, so adding a picture leaves the earlier buffers
            // where they are.
            images.push_back(pngBytes(picture));
            lxw_image_options io{};
            io.x_offset = int32_t(std::lround(target.left()));
            io.y_offset = int32_t(std::lround(target.top()));
            // Separate scales bring any pixel size back to the target: 201 pixels for a width of
            // 100.2 give about 0.4985.
            io.x_scale = target.width() / picture.width();
            io.y_scale = target.height() / picture.height();
            keep(worksheet_insert_image_buffer_opt(
                ws, row, col, reinterpret_cast<const unsigned char*>(images.back().constData()),
                size_t(images.back().size()), &io));
            continue;
        }
        if (c.text.isEmpty()) {
            // A lone empty cell is written for its frame and fill. A merged one already has its
            // format from the merge.
            if (c.rowSpan == 1 && c.colSpan == 1)
                keep(worksheet_write_blank(ws, row, col, f));
            continue;
        }
        // A number goes in as the item's value, not as the shown text, and the cell's format
        // governs its look.
        if (showsNumber(c)) {
            keep(worksheet_write_number(ws, row, col, values::toDouble(c.item->value), f));
        } else {
            // A text beyond Excel's limit of 32767 characters is refused with an error, which
            // keep() holds and which fails the export.
            const QByteArray utf8 = c.text.toUtf8();
            keep(worksheet_write_string(ws, row, col, utf8.constData(), f));
        }
    }
    // Closing assembles the package and frees the workbook with its sheet and formats, so none of
    // these pointers may be used below. It writes the numbers too, hence cNumbers must still be in
    // force.
    const lxw_error closed = workbook_close(wb);
    QFile written(bookPath);
    // A book that cannot be opened gives empty bytes, which wholePackage() rejects.
    const QByteArray bytes = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    if (error != LXW_NO_ERROR || closed != LXW_NO_ERROR || !wholePackage(bytes)) {
        // Its temporary files could not be written: the reason lies with their folder's disk.
        const QString problem = folderWriteProblem(scratch.path());
        // The code shown is the first cell error, or else that of closing; it is 0 when only the
        // package check failed.
        writeFailed(job.fileName,
                    problem.isEmpty()
                        ? text("книга Excel собралась не полностью (код ошибки %1)")
                              .arg(int(error != LXW_NO_ERROR ? error : closed))
                        : text("%1 (папка временных файлов «%2»)")
                              .arg(problem, QDir::toNativeSeparators(QDir::tempPath())));
    }
    writeFile(job, job.fileName, bytes);
}

} // namespace brindova::report::exporting
