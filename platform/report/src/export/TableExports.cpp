// The plain tables: CSV and text, a line a band, and DBF, a record a data row.
#include "ExportCommon.h"
#include "ExportGrid.h"
#include "base/Clock.h"
#include "report/ExpressionValue.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace brindova::report::exporting {

namespace {

// The columns in which some cell starts, in order: the others only carry spans.
std::vector<int> usedColumns(const ExportGrid& grid, const std::vector<size_t>& bands) {
    std::vector<char> used(size_t(grid.columns()), 0);
    for (size_t b : bands) {
        const GridBand& band = grid.bands[b];
        for (size_t i = band.firstCell; i < band.firstCell + band.cellCount; ++i)
            if (grid.cells[i].isText)
                used[size_t(grid.cells[i].col)] = 1;
    }
    std::vector<int> out;
    for (int c = 0; c < grid.columns(); ++c)
        if (used[size_t(c)])
            out.push_back(c);
    return out;
}

std::vector<size_t> allBands(const ExportGrid& grid) {
    std::vector<size_t> out(grid.bands.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = i;
    return out;
}

// The texts of a band by used column; texts of one column in several rows of the band are
// joined top to bottom.
QStringList bandFields(const ExportGrid& grid, const GridBand& band, const std::vector<int>& cols,
                       const QString& joiner) {
    QStringList fields(qsizetype(cols.size()));
    for (size_t i = band.firstCell; i < band.firstCell + band.cellCount; ++i) {
        const GridCell& cell = grid.cells[i];
        const auto it = std::lower_bound(cols.begin(), cols.end(), cell.col);
        if (it == cols.end() || *it != cell.col || cell.text.isEmpty())
            continue;
        QString& f = fields[it - cols.begin()];
        f += (f.isEmpty() ? QString() : joiner) + cell.text;
    }
    return fields;
}

QString csvField(const QString& value, QChar separator) {
    if (!value.contains(separator) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

void writeCsv(ExportJob& job) {
    const ExportGrid grid = buildGrid(job.pages, job.options.continuous);
    const std::vector<int> cols = usedColumns(grid, allBands(grid));
    const QChar sep = job.options.csvSeparator;
    if (sep == QLatin1Char('"') || sep == QLatin1Char('\n') || sep == QLatin1Char('\r'))
        throw ReportError(text("Разделитель CSV не может быть кавычкой или переводом строки"));
    QString out;
    for (const GridBand& band : grid.bands) {
        if (band.cellCount == 0)
            continue;
        const QStringList fields = bandFields(grid, band, cols, QStringLiteral("\n"));
        if (std::all_of(fields.begin(), fields.end(), [](const QString& f) { return f.isEmpty(); }))
            continue;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += sep;
            out += csvField(fields[i], sep);
        }
        out += QLatin1String("\r\n");
    }
    writeFile(job, job.fileName,
              job.options.csvEncoding == TextEncoding::Windows1251 ? toWindows1251(out)
                                                                   : out.toUtf8());
}

void writeText(ExportJob& job) {
    const ExportGrid grid = buildGrid(job.pages, job.options.continuous);
    const std::vector<int> cols = usedColumns(grid, allBands(grid));
    auto colIndex = [&](int col) {
        return int(std::lower_bound(cols.begin(), cols.end(), col) - cols.begin());
    };
    // The last used column a cell covers.
    auto lastIndex = [&](const GridCell& c) {
        const int end = c.col + c.colSpan;
        return int(std::lower_bound(cols.begin(), cols.end(), end) - cols.begin()) - 1;
    };
    // Widths in characters, columns two blanks apart: each column as wide as its longest line; a
    // text over several columns widens the last of them when they are too narrow together.
    std::vector<int> width(cols.size(), 0);
    std::vector<const GridCell*> spanning;
    for (const GridCell& c : grid.cells) {
        if (c.text.isEmpty() || !c.isText)
            continue;
        if (lastIndex(c) > colIndex(c.col)) {
            spanning.push_back(&c);
            continue;
        }
        for (const QString& line : c.text.split(QLatin1Char('\n')))
            width[size_t(colIndex(c.col))] =
                std::max(width[size_t(colIndex(c.col))], int(line.size()));
    }
    for (const GridCell* c : spanning) {
        const int first = colIndex(c->col), last = lastIndex(*c);
        int have = 2 * (last - first);
        for (int i = first; i <= last; ++i)
            have += width[size_t(i)];
        for (const QString& line : c->text.split(QLatin1Char('\n')))
            if (int(line.size()) > have) {
                width[size_t(last)] += int(line.size()) - have;
                have = int(line.size());
            }
    }
    std::vector<int> start(cols.size(), 0);
    for (size_t i = 1; i < cols.size(); ++i)
        start[i] = start[i - 1] + width[i - 1] + 2;

    QString out;
    int lastPage = 0;
    for (const GridBand& band : grid.bands) {
        if (band.page != lastPage) {
            out += QLatin1Char('\f');
            lastPage = band.page;
        }
        // The band's grid rows, each as many lines high as its tallest text.
        size_t i = band.firstCell;
        const size_t end = band.firstCell + band.cellCount;
        while (i < end) {
            const int row = grid.cells[i].row;
            std::vector<QString> lines;
            for (; i < end && grid.cells[i].row == row; ++i) {
                const GridCell& c = grid.cells[i];
                if (c.text.isEmpty() || !c.isText)
                    continue;
                const int first = colIndex(c.col), last = std::max(first, lastIndex(c));
                const int left = start[size_t(first)];
                const int span = start[size_t(last)] + width[size_t(last)] - left;
                const QStringList parts = c.text.split(QLatin1Char('\n'));
                if (lines.size() < size_t(parts.size()))
                    lines.resize(size_t(parts.size()));
                for (qsizetype k = 0; k < parts.size(); ++k) {
                    const QString part = parts[k];
                    int at = left;
                    if (c.item->alignment & Qt::AlignRight)
                        at = left + std::max(0, span - int(part.size()));
                    else if (c.item->alignment & Qt::AlignHCenter)
                        at = left + std::max(0, (span - int(part.size())) / 2);
                    QString& line = lines[size_t(k)];
                    if (line.size() < at)
                        line += QString(at - line.size(), QLatin1Char(' '));
                    line = line.left(at) + part;
                }
            }
            for (QString& line : lines) {
                while (line.endsWith(QLatin1Char(' ')))
                    line.chop(1);
                out += line + QLatin1Char('\n');
            }
        }
    }
    writeFile(job, job.fileName, out.toUtf8());
}

// ---------------------------------------------------------------- DBF

namespace {

struct DbfField {
    QByteArray name;
    char type = 'C'; // C text, N number
    int width = 1;
    int decimals = 0;
};

// A field name of dBase: up to 10 Latin letters, digits and "_", starting with a letter.
QByteArray dbfName(const QString& objectName, int index, const std::vector<DbfField>& taken) {
    QByteArray n;
    for (QChar c : objectName.toUpper())
        if (n.size() < 10 &&
            ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')))
            n.append(char(c.unicode()));
    if (n.isEmpty() || !(n[0] >= 'A' && n[0] <= 'Z'))
        n = "F" + QByteArray::number(index + 1);
    auto used = [&](const QByteArray& name) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const DbfField& f) { return f.name == name; });
    };
    const QByteArray base = n;
    for (int k = 2; used(n); ++k) {
        const QByteArray suffix = QByteArray::number(k);
        n = base.left(10 - suffix.size()) + suffix;
    }
    return n;
}

// The digits a number needs after the point, at most 6.
int decimalsOf(double v) {
    QString s = QString::number(v, 'f', 6);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : int(s.size() - dot - 1);
}

constexpr int kDbfMaxText = 254;
constexpr int kDbfMaxNumber = 19;

} // namespace

void writeDbf(ExportJob& job) {
    const ExportGrid grid = buildGrid(job.pages, job.options.continuous);
    // A record a data row: titles, headers and totals are no records of a table.
    std::vector<size_t> rows;
    for (size_t b = 0; b < grid.bands.size(); ++b) {
        const DocBand* band = grid.bands[b].band;
        if (band && isDataBand(band->type) && grid.bands[b].cellCount > 0)
            rows.push_back(b);
    }
    const std::vector<int> cols = usedColumns(grid, rows);
    if (cols.size() > 128)
        throw ReportError(text("В таблице DBF не может быть больше 128 полей"));
    std::vector<DbfField> fields;
    std::vector<char> numeric(cols.size(), 1);
    std::vector<std::vector<QVariant>> values(rows.size(), std::vector<QVariant>(cols.size()));
    std::vector<QStringList> texts;
    for (size_t r = 0; r < rows.size(); ++r) {
        const GridBand& band = grid.bands[rows[r]];
        texts.push_back(bandFields(grid, band, cols, QStringLiteral(" ")));
        for (size_t i = band.firstCell; i < band.firstCell + band.cellCount; ++i) {
            const GridCell& cell = grid.cells[i];
            const auto it = std::lower_bound(cols.begin(), cols.end(), cell.col);
            if (it == cols.end() || *it != cell.col)
                continue;
            values[r][size_t(it - cols.begin())] = cell.item->value;
        }
    }
    fields.resize(cols.size());
    // A column is numeric when every text in it is one number.
    for (size_t c = 0; c < cols.size(); ++c) {
        QString objectName;
        int digits = 0, decimals = 0;
        bool any = false;
        for (size_t r = 0; r < rows.size(); ++r) {
            const QString& t = texts[r][qsizetype(c)];
            const QVariant& v = values[r][c];
            if (objectName.isEmpty())
                for (size_t i = grid.bands[rows[r]].firstCell;
                     i < grid.bands[rows[r]].firstCell + grid.bands[rows[r]].cellCount; ++i)
                    if (grid.cells[i].col == cols[c])
                        objectName = grid.cells[i].item->name;
            if (t.isEmpty())
                continue;
            any = true;
            if (!v.isValid()) {
                numeric[c] = 0;
                continue;
            }
            if (v.typeId() == QMetaType::Double || values::isDecimal(v))
                decimals = std::max(decimals, decimalsOf(values::toDouble(v)));
            digits = std::max(
                digits,
                int(QString::number(std::trunc(std::fabs(values::toDouble(v))), 'f', 0).size()));
        }
        DbfField& f = fields[c];
        f.name = dbfName(objectName, int(c),
                         std::vector<DbfField>(fields.begin(), fields.begin() + qsizetype(c)));
        if (any && numeric[c]) {
            f.type = 'N';
            f.decimals = decimals;
            // Sign, digits, point and decimals.
            f.width = std::min(kDbfMaxNumber, 1 + digits + (decimals > 0 ? decimals + 1 : 0));
        } else {
            int w = 1;
            for (size_t r = 0; r < rows.size(); ++r)
                w = std::max(w, int(toWindows1251(texts[r][qsizetype(c)]).size()));
            f.width = std::min(kDbfMaxText, w);
        }
    }

    int recordSize = 1;
    for (const DbfField& f : fields)
        recordSize += f.width;
    const int headerSize = 32 + 32 * int(fields.size()) + 1;
    QByteArray out;
    out.reserve(headerSize + recordSize * qsizetype(rows.size()) + 1);
    const QDate today = Clock::now(job.options.clock).date();
    char header[32] = {};
    header[0] = 0x03; // dBase III without memo
    header[1] = char(today.year() - 1900);
    header[2] = char(today.month());
    header[3] = char(today.day());
    qToLittleEndian(quint32(rows.size()), header + 4);
    qToLittleEndian(quint16(headerSize), header + 8);
    qToLittleEndian(quint16(recordSize), header + 10);
    header[29] = char(0xC9); // language driver: Russian Windows, code page 1251
    out.append(header, 32);
    for (const DbfField& f : fields) {
        char d[32] = {};
        std::copy(f.name.begin(), f.name.end(), d);
        d[11] = f.type;
        d[16] = char(f.width);
        d[17] = char(f.decimals);
        out.append(d, 32);
    }
    out.append(char(0x0D));
    for (size_t r = 0; r < rows.size(); ++r) {
        out.append(' ');
        for (size_t c = 0; c < fields.size(); ++c) {
            const DbfField& f = fields[c];
            QByteArray v;
            if (f.type == 'N') {
                if (values[r][c].isValid())
                    v = QByteArray::number(values::toDouble(values[r][c]), 'f', f.decimals);
                if (v.size() > f.width)
                    v = QByteArray(f.width, '*');
                v = QByteArray(f.width - v.size(), ' ') + v;
            } else {
                v = toWindows1251(texts[r][qsizetype(c)]).left(f.width);
                v += QByteArray(f.width - v.size(), ' ');
            }
            out.append(v);
        }
    }
    out.append(char(0x1A));
    writeFile(job, job.fileName, out);
}

} // namespace brindova::report::exporting
