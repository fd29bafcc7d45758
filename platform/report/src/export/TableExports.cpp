// The plain tables: CSV and text, a line a band, and DBF, a record a data row.
#include "ExportCommon.h"
#include "ExportGrid.h"
#include "base/Clock.h"
#include "base/Decimal.h"
#include "report/ExpressionValue.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QHash>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace brindova::report::exporting {

namespace {

// The columns in which some text starts, in order: the others only carry spans.
std::vector<int> usedColumns(const ExportGrid& grid) {
    std::vector<char> used(size_t(grid.columns()), 0);
    for (const GridCell& cell : grid.cells)
        if (cell.isText)
            used[size_t(cell.col)] = 1;
    std::vector<int> out;
    for (int c = 0; c < grid.columns(); ++c)
        if (used[size_t(c)])
            out.push_back(c);
    return out;
}

// The column of the table each column of the page goes into, -1 where no text starts.
// Neighbouring columns of the page share one where no band has texts in both: the tables of a
// report put their edges in different places, and each table's columns then stand side by side
// without empty ones between them, its totals under its columns.
std::vector<int> tableColumns(const ExportGrid& grid, int& count) {
    std::vector<std::vector<int>> bandsAt(size_t(grid.columns()));
    for (size_t b = 0; b < grid.bands.size(); ++b) {
        const GridBand& band = grid.bands[b];
        for (size_t i = band.firstCell; i < band.firstCell + band.cellCount; ++i) {
            const GridCell& cell = grid.cells[i];
            std::vector<int>& at = bandsAt[size_t(cell.col)];
            if (cell.isText && !cell.text.isEmpty() && (at.empty() || at.back() != int(b)))
                at.push_back(int(b));
        }
    }
    std::vector<int> out(size_t(grid.columns()), -1);
    std::vector<int> lastOfBand(grid.bands.size(), -1); // the table column a band used last
    count = 0;
    for (int c = 0; c < grid.columns(); ++c) {
        const std::vector<int>& bands = bandsAt[size_t(c)];
        if (bands.empty())
            continue;
        const bool clash = count == 0 || std::any_of(bands.begin(), bands.end(), [&](int b) {
                               return lastOfBand[size_t(b)] == count - 1;
                           });
        if (clash)
            ++count;
        for (int b : bands)
            lastOfBand[size_t(b)] = count - 1;
        out[size_t(c)] = count - 1;
    }
    return out;
}

// Spreadsheet programs run a field that begins with one of these as a formula.
bool looksLikeFormula(const QString& value) {
    if (value.isEmpty() || !QStringLiteral("=+-@\t\r").contains(value.front()))
        return false;
    // A number stays a number: "-1 234,56", "+5".
    static const QRegularExpression number(
        QStringLiteral("^[-+]?[0-9][0-9\\x{00A0} ]*([.,][0-9]+)?$"));
    return !number.match(value).hasMatch();
}

QString csvField(QString value, QChar separator) {
    // An apostrophe in front makes such a field text, as spreadsheet programs read it.
    if (looksLikeFormula(value))
        value.prepend(QLatin1Char('\''));
    if (!value.contains(separator) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

void writeCsv(ExportJob& job) {
    const ExportGrid grid = buildGrid(job.pages, job.options.continuous);
    int count = 0;
    const std::vector<int> column = tableColumns(grid, count);
    const QChar sep = job.options.csvSeparator;
    if (sep == QLatin1Char('"') || sep == QLatin1Char('\n') || sep == QLatin1Char('\r'))
        throw ReportError(text("Разделитель CSV не может быть кавычкой или переводом строки"));
    QString out;
    // A line a row of texts as the page shows them: a block of labels beside a block of their
    // values gives a line for each label with its value.
    for (const GridBand& band : grid.bands) {
        size_t i = band.firstCell;
        const size_t end = band.firstCell + band.cellCount;
        while (i < end) {
            const int row = grid.cells[i].row;
            QStringList fields(count);
            bool any = false;
            for (; i < end && grid.cells[i].row == row; ++i) {
                const GridCell& cell = grid.cells[i];
                if (!cell.isText || cell.text.isEmpty() || column[size_t(cell.col)] < 0)
                    continue;
                QString& f = fields[column[size_t(cell.col)]];
                f += (f.isEmpty() ? QString() : QStringLiteral("\n")) + cell.text;
                any = true;
            }
            if (!any)
                continue;
            for (qsizetype k = 0; k < fields.size(); ++k) {
                if (k > 0)
                    out += sep;
                out += csvField(fields[k], sep);
            }
            out += QLatin1String("\r\n");
        }
    }
    writeFile(job, job.fileName,
              job.options.csvEncoding == TextEncoding::Windows1251 ? toWindows1251(out)
                                                                   : out.toUtf8());
}

void writeText(ExportJob& job) {
    const ExportGrid grid = buildGrid(job.pages, job.options.continuous);
    const std::vector<int> cols = usedColumns(grid);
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

// A field: the values of a template object, or of objects of several data bands that show the
// same thing (a row's sum and the total under it).
struct DbfField {
    QByteArray base; // the name before it is made unique
    QByteArray name;
    QStringList bands; // the data bands whose objects fill it
    char type = 'C';   // C text, N number
    int width = 1;
    int decimals = 0;
};

// One value of a record: what the page shows and, for a number, the number.
struct DbfValue {
    int field = 0;
    QString text;
    QVariant number;
};

// Russian letters in Latin ones, for field names.
QString latin(const QString& name) {
    static const char* const kLetters[] = {
        "A", "B", "V", "G", "D", "E",  "ZH", "Z",  "I",  "Y",   "K", "L", "M", "N", "O",  "P",
        "R", "S", "T", "U", "F", "KH", "TS", "CH", "SH", "SCH", "",  "Y", "",  "E", "YU", "YA"};
    QString out;
    for (QChar c : name.toUpper()) {
        if (c >= QChar(0x0410) && c <= QChar(0x042F))
            out += QLatin1String(kLetters[c.unicode() - 0x0410]);
        else if (c == QChar(0x0401))
            out += QLatin1Char('E');
        else
            out += c;
    }
    return out;
}

// What dBase III allows of a name: up to 10 Latin letters, digits and "_", a letter first.
QByteArray dbfBase(const QString& shown) {
    QByteArray n;
    for (QChar c : latin(shown))
        if (n.size() < 10 &&
            ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')))
            n.append(char(c.unicode()));
    if (n.isEmpty() || !(n[0] >= 'A' && n[0] <= 'Z'))
        n = ("F" + n).left(10);
    return n;
}

// The digits a number needs after the point: a decimal's scale, a double's at most 6.
int decimalsOf(const QVariant& v) {
    if (values::isDecimal(v))
        return std::clamp(v.value<Decimal>().scale, 0, 15);
    if (values::isInteger(v))
        return 0;
    QString s = QString::number(values::toDouble(v), 'f', 6);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : int(s.size() - dot - 1);
}

// The number as the field writes it, exactly for a decimal.
QByteArray dbfNumber(const QVariant& v, int decimals) {
    if (const auto d = values::exactDecimal(v)) {
        if (d->scale > decimals)
            return d->rescaled(decimals).toString().toLatin1();
        // More decimals than the value has: zeros after its own.
        QByteArray s = d->toString().toLatin1();
        if (decimals > 0 && !s.contains('.'))
            s += '.';
        return s + QByteArray(decimals - std::max(0, d->scale), '0');
    }
    return QByteArray::number(values::toDouble(v), 'f', decimals);
}

constexpr int kDbfMaxText = 254;
constexpr int kDbfMaxNumber = 19;
constexpr int kDbfMaxFields = 128;

} // namespace

void writeDbf(ExportJob& job) {
    // A record a data row, a field a value it shows: titles, headers, totals and labels are no
    // records or fields of a table. Objects of different data bands that show the same thing
    // share a field.
    std::vector<DbfField> fields;
    std::vector<std::vector<DbfValue>> records;
    QHash<QString, int> fieldOf; // band, object and its occurrence in the band -> field
    for (size_t p = 0; p < job.pages.size(); ++p) {
        const DocPage& page = *job.pages[p];
        for (const DocBand& band : page.bands) {
            if (!isDataBand(band.type) || !keepBand(band, int(p), job.options.continuous))
                continue;
            std::vector<const DocItem*> shown;
            for (int i = band.firstItem; i < band.firstItem + band.itemCount; ++i) {
                const DocItem& item = page.items[size_t(i)];
                const bool value = item.type == ReportObject::Type::Text ||
                                   item.type == ReportObject::Type::RichText ||
                                   item.type == ReportObject::Type::Barcode ||
                                   item.type == ReportObject::Type::CheckBox;
                if (value && !item.field.isEmpty())
                    shown.push_back(&item);
            }
            if (shown.empty())
                continue;
            // In reading order: top to bottom, left to right.
            std::stable_sort(shown.begin(), shown.end(), [](const DocItem* a, const DocItem* b) {
                return std::abs(a->rect.top() - b->rect.top()) > 1e-6
                           ? a->rect.top() < b->rect.top()
                           : a->rect.left() < b->rect.left();
            });
            std::vector<DbfValue>& record = records.emplace_back();
            QHash<QString, int> seen;
            for (const DocItem* item : shown) {
                const QString key = band.name + QChar(1) + item->name + QChar(1) +
                                    QString::number(seen[item->name]++);
                auto it = fieldOf.find(key);
                if (it == fieldOf.end()) {
                    const QByteArray base = dbfBase(item->field);
                    auto shared =
                        std::find_if(fields.begin(), fields.end(), [&](const DbfField& f) {
                            return f.base == base && !f.bands.contains(band.name);
                        });
                    if (shared == fields.end()) {
                        if (int(fields.size()) >= kDbfMaxFields)
                            throw ReportError(text("В таблице DBF не может быть больше %1 полей")
                                                  .arg(kDbfMaxFields));
                        fields.push_back({base, {}, {}});
                        shared = fields.end() - 1;
                    }
                    shared->bands << band.name;
                    it = fieldOf.insert(key, int(shared - fields.begin()));
                }
                QString t = plainText(*item);
                t.replace(QLatin1Char('\n'), QLatin1Char(' '));
                record.push_back(
                    {*it, t, values::isNumber(item->value) ? item->value : QVariant()});
            }
        }
    }
    // Unique names; a field is numeric when each of its texts shows one number.
    std::vector<char> numeric(fields.size(), 1), any(fields.size(), 0);
    std::vector<int> numberWidth(fields.size(), 0), textWidth(fields.size(), 1);
    for (const std::vector<DbfValue>& record : records)
        for (const DbfValue& v : record) {
            const size_t f = size_t(v.field);
            textWidth[f] = std::max(textWidth[f], int(toWindows1251(v.text).size()));
            if (v.text.isEmpty())
                continue;
            any[f] = 1;
            if (!v.number.isValid()) {
                numeric[f] = 0;
                continue;
            }
            fields[f].decimals = std::max(fields[f].decimals, decimalsOf(v.number));
        }
    // A number's field is as wide as its numbers written at its decimals, with a place for the
    // sign: rounding may add a digit (9,9999999 at no decimals is 10).
    for (const std::vector<DbfValue>& record : records)
        for (const DbfValue& v : record) {
            const size_t f = size_t(v.field);
            if (!numeric[f] || !v.number.isValid())
                continue;
            const QByteArray written = dbfNumber(v.number, fields[f].decimals);
            numberWidth[f] =
                std::max(numberWidth[f], int(written.size()) + (written.startsWith('-') ? 0 : 1));
        }
    for (size_t f = 0; f < fields.size(); ++f) {
        DbfField& field = fields[f];
        field.name = field.base;
        for (int k = 2; std::any_of(fields.begin(), fields.begin() + qsizetype(f),
                                    [&](const DbfField& o) { return o.name == field.name; });
             ++k) {
            const QByteArray suffix = QByteArray::number(k);
            field.name = field.base.left(10 - suffix.size()) + suffix;
        }
        if (any[f] && numeric[f] && numberWidth[f] <= kDbfMaxNumber) {
            field.type = 'N';
            field.width = numberWidth[f];
        } else {
            field.type = 'C';
            field.decimals = 0;
            field.width = std::min(kDbfMaxText, textWidth[f]);
        }
    }

    int recordSize = 1;
    for (const DbfField& f : fields)
        recordSize += f.width;
    const int headerSize = 32 + 32 * int(fields.size()) + 1;
    QByteArray out;
    out.reserve(headerSize + recordSize * qsizetype(records.size()) + 1);
    const QDate today = Clock::now(job.options.clock).date();
    char header[32] = {};
    header[0] = 0x03; // dBase III without memo
    header[1] = char(today.year() - 1900);
    header[2] = char(today.month());
    header[3] = char(today.day());
    qToLittleEndian(quint32(records.size()), header + 4);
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
    std::vector<const DbfValue*> at(fields.size());
    for (const std::vector<DbfValue>& record : records) {
        std::fill(at.begin(), at.end(), nullptr);
        for (const DbfValue& v : record)
            at[size_t(v.field)] = &v;
        out.append(' ');
        for (size_t c = 0; c < fields.size(); ++c) {
            const DbfField& f = fields[c];
            QByteArray v;
            if (f.type == 'N') {
                if (at[c] && at[c]->number.isValid())
                    v = dbfNumber(at[c]->number, f.decimals);
                v = QByteArray(std::max(0, f.width - int(v.size())), ' ') + v;
            } else {
                v = at[c] ? toWindows1251(at[c]->text).left(f.width) : QByteArray();
                v += QByteArray(f.width - v.size(), ' ');
            }
            out.append(v);
        }
    }
    out.append(char(0x1A));
    writeFile(job, job.fileName, out);
}

} // namespace brindova::report::exporting
