// OpenDocument: the spreadsheet (.ods) as a table of cells where the items lie, the text
// document (.odt) with each item in a frame where it was printed; both zipped with libzip.
#include "../TextLayout.h"
#include "ExportCommon.h"
#include "ExportGrid.h"
#include "base/Clock.h"
#include "report/ReportError.h"
#include "report/ReportPainter.h"
#include "report/ReportText.h"

#include <QHash>
#include <QXmlStreamWriter>

#include <zip.h>

#include <cmath>
#include <list>
#include <map>
#include <memory>

namespace brindova::report::exporting {

namespace {

// ---------------------------------------------------------------- the package

class Package {
public:
    // Entries are zipped in the order they were added, so adding the type here, before a caller
    // can add anything, puts "mimetype" at the head of the archive.
    explicit Package(QString mimeType) : m_mimeType(std::move(mimeType)) {
        add(QStringLiteral("mimetype"), m_mimeType.toUtf8());
    }
    // Takes the bytes over and keeps them in the list until the archive is built. Names must
    // differ: zip_file_add gets no overwrite flag later, so a second entry of the same name makes
    // the export fail.
    void add(const QString& name, QByteArray data) { m_entries.push_back({name, std::move(data)}); }
    // Where a picture lies in the package; a picture shown several times is stored once.
    QString picture(const QImage& image) {
        // The cache key is equal for copies that share one QImage's data, not for separate images
        // with equal pixels. Two renderings of the same item are therefore stored twice, while one
        // logo copied into many items is stored once.
        QString& href = m_pictures[image.cacheKey()];
        if (href.isEmpty()) {
            // The lookup above has already inserted the new key, so the size counts this picture
            // too and the first one becomes img1.png. The href is filled through the reference
            // into the hash, and the next call with the same key finds it there.
            href = QStringLiteral("Pictures/img%1.png").arg(m_pictures.size());
            add(href, pngBytes(image));
        }
        return href;
    }

    // Zips the entries, the "mimetype" entry first and stored uncompressed as the format asks,
    // in memory, and writes the archive as the file.
    void write(ExportJob& job) {
        // The manifest lists what has been added so far, so content, styles, meta and pictures
        // must be in the package before this call. It also adds itself as an entry, which is why a
        // package can be written once: a second call would repeat that name.
        manifest();
        writeFile(job, job.fileName, zipped());
    }

private:
    // One file of the archive. zipped() lends the data to libzip without copying it, so an entry
    // must stay unchanged until the archive is closed.
    struct Entry {
        QString name;
        QByteArray data;
    };
    // Builds META-INF/manifest.xml from the entry list: first the package itself as "/", with the
    // document's own type, then the entries. The manifest is appended after the loop and so does
    // not list itself.
    void manifest() {
        QByteArray out;
        QXmlStreamWriter x(&out);
        x.writeStartDocument();
        x.writeStartElement(QStringLiteral("manifest:manifest"));
        x.writeAttribute(QStringLiteral("xmlns:manifest"),
                         QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"));
        x.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.2"));
        // Attributes written after writeEmptyElement still belong to that element, until the next
        // element starts. The version is given for the root path alone.
        auto entry = [&](const QString& path, const QString& type) {
            x.writeEmptyElement(QStringLiteral("manifest:file-entry"));
            x.writeAttribute(QStringLiteral("manifest:full-path"), path);
            if (path == QLatin1String("/"))
                x.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.2"));
            x.writeAttribute(QStringLiteral("manifest:media-type"), type);
        };
        entry(QStringLiteral("/"), m_mimeType);
        for (const Entry& e : m_entries) {
            // The type entry is no part of the document's content and has no line in the manifest.
            if (e.name == QLatin1String("mimetype"))
                continue;
            // The type follows from the name: ".png" is a picture and anything else counts as XML.
            // An entry of another kind would need its own case here.
            entry(e.name, e.name.endsWith(QLatin1String(".png")) ? QStringLiteral("image/png")
                                                                 : QStringLiteral("text/xml"));
        }
        x.writeEndElement();
        x.writeEndDocument();
        m_entries.push_back({QStringLiteral("META-INF/manifest.xml"), out});
    }
    // The archive in memory: the only failure there is one of memory.
    QByteArray zipped() const {
        // Throws on each call, so the code after a call to it does not run and needs no return of
        // its own.
        auto failed = [](int code) {
            throw ReportError(text("Не удалось собрать файл: %1")
                                  .arg(code == ZIP_ER_MEMORY
                                           ? text("недостаточно памяти")
                                           : text("ошибка упаковки %1").arg(code)));
        };
        zip_error_t error;
        zip_error_init(&error);
        // An empty buffer that libzip owns and grows as it writes. ZIP_TRUNCATE on the next line
        // makes libzip start a new archive instead of looking for an existing one in the empty
        // bytes.
        zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
        zip_t* za = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
        if (!za) {
            // A failed zip_open_from_source leaves the source with the caller, so it is freed
            // here. After a successful open the archive holds it.
            if (buffer)
                zip_source_free(buffer);
            failed(zip_error_code_zip(&error));
        }
        // Closing or discarding the archive drops its reference to the buffer. The extra one taken
        // here keeps the bytes readable afterwards, and the unique_ptr below gives it back, also
        // when an error is thrown.
        zip_source_keep(buffer); // read after the archive is closed
        const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> kept(buffer, zip_source_free);
        // The code is read before zip_discard, which frees the archive together with its error.
        // Discarding drops the entries without writing them.
        auto give_up = [&] {
            const int code = zip_error_code_zip(zip_get_error(za));
            zip_discard(za);
            failed(code);
        };
        for (const Entry& entry : m_entries) {
            // The last argument, 0, tells libzip not to free the bytes. It does not copy them
            // either and reads them in zip_close, so they have to live that long, which m_entries
            // ensures.
            zip_source_t* src =
                zip_source_buffer(za, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
            const QByteArray name = entry.name.toUtf8();
            // A successful zip_file_add takes the source over; after a failure it is still ours
            // and must be freed below. A source that could not be created gives -1 too, so both
            // failures take the same path.
            const zip_int64_t index =
                src ? zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                if (src)
                    zip_source_free(src);
                give_up();
            }
            // PNG data is already compressed, so deflating it again would cost time and gain next
            // to nothing.
            const bool store = entry.name == QLatin1String("mimetype") ||
                               entry.name.endsWith(QLatin1String(".png"));
            zip_set_file_compression(za, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     store ? 0 : 6);
        }
        // The entries are read, compressed and written here, not when they were added. If closing
        // fails, the archive stays open, and so give_up may still ask it for the error and discard
        // it.
        if (zip_close(za) < 0)
            give_up();
        zip_stat_t st;
        // With the archive closed, the buffer holds the finished file. Its length is used only if
        // libzip marks that field as valid, since it sizes the array below.
        if (zip_source_stat(buffer, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            zip_source_open(buffer) != 0)
            failed(zip_error_code_zip(zip_source_error(buffer)));
        // Left unfilled because the read overwrites it whole; a read of any other length than
        // st.size is treated as a failure below, so unset bytes are not returned.
        QByteArray out(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_source_read(buffer, out.data(), st.size);
        zip_source_close(buffer);
        if (n != zip_int64_t(st.size))
            failed(zip_error_code_zip(zip_source_error(buffer)));
        return out;
    }

    QString m_mimeType;
    std::list<Entry> m_entries;
    QHash<qint64, QString> m_pictures; // picture -> its entry
};

// Prefix and address of each XML namespace. Elements and attributes here are written with the
// prefix inside their literal names, and the writer does not check it, so a new prefix has to be
// added to this table or the document will not parse as namespaced XML.
const char* const kNamespaces[][2] = {
    {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
    {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xlink", "http://www.w3.org/1999/xlink"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
    {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
};

// Starts a document and leaves its root element open: the caller closes it with writeEndElement.
// The namespaces are declared on the root as plain attributes, so they must come before any child
// element.
void openRoot(QXmlStreamWriter& x, const QString& element) {
    x.writeStartDocument();
    x.writeStartElement(element);
    for (const auto& ns : kNamespaces)
        x.writeAttribute(QStringLiteral("xmlns:") + QLatin1String(ns[0]), QLatin1String(ns[1]));
    x.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.2"));
}

// Builds meta.xml. An empty title leaves out dc:title altogether instead of writing an empty one.
QByteArray meta(const ExportJob& job) {
    QByteArray out;
    QXmlStreamWriter x(&out);
    openRoot(x, QStringLiteral("office:document-meta"));
    x.writeStartElement(QStringLiteral("office:meta"));
    x.writeTextElement(QStringLiteral("meta:generator"), QStringLiteral("Brindova"));
    if (!job.options.title.isEmpty())
        x.writeTextElement(QStringLiteral("dc:title"), job.options.title);
    // The time comes from the clock in the job's options, so a caller that sets that clock decides
    // the date in the file.
    x.writeTextElement(QStringLiteral("meta:creation-date"),
                       Clock::now(job.options.clock).toString(Qt::ISODate));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

// The picture of a frame, stored in the package.
void writeImage(QXmlStreamWriter& x, const QString& href) {
    // Must be called while a draw:frame is open, as the frame gives the picture its place and
    // size. The href is the entry name returned by Package::picture.
    x.writeEmptyElement(QStringLiteral("draw:image"));
    x.writeAttribute(QStringLiteral("xlink:href"), href);
    x.writeAttribute(QStringLiteral("xlink:type"), QStringLiteral("simple"));
    x.writeAttribute(QStringLiteral("xlink:show"), QStringLiteral("embed"));
    x.writeAttribute(QStringLiteral("xlink:actuate"), QStringLiteral("onLoad"));
}

// A length as the format wants it, with its unit attached. SizeStyles also uses this text as its
// key, so sizes that come out as the same text share one style.
QString mm(double units) {
    return decimal(toMm(units), 3) + QStringLiteral("mm");
}

// Width, line kind and colour in one value. Thin lines are raised to 0.1 mm: a frame of 0.05 mm is
// written as 0.1, one of 0.3 mm stays as it is.
QString borderText(const CellStyle& s) {
    return decimal(std::max(0.1, toMm(s.frameWidth)), 3) + QStringLiteral("mm solid ") +
           hexColor(s.frameColor);
}

// The borders, background and text of a cell or frame style.
void writeBoxProperties(QXmlStreamWriter& x, const CellStyle& s) {
    // The sides are bits of s.frame. Bits without a width above zero count as no frame. The
    // function writes attributes only, so the caller must have just started the properties
    // element.
    if (s.frame != 0 && s.frameWidth > 0) {
        if (s.frame == int(Frame::All)) {
            x.writeAttribute(QStringLiteral("fo:border"), borderText(s));
        } else {
            // A partial frame names just the sides whose bits are set: Left with Bottom writes
            // fo:border-left and fo:border-bottom, and the other two are left out.
            if (s.frame & int(Frame::Left))
                x.writeAttribute(QStringLiteral("fo:border-left"), borderText(s));
            if (s.frame & int(Frame::Top))
                x.writeAttribute(QStringLiteral("fo:border-top"), borderText(s));
            if (s.frame & int(Frame::Right))
                x.writeAttribute(QStringLiteral("fo:border-right"), borderText(s));
            if (s.frame & int(Frame::Bottom))
                x.writeAttribute(QStringLiteral("fo:border-bottom"), borderText(s));
        }
    } else {
        x.writeAttribute(QStringLiteral("fo:border"), QStringLiteral("none"));
    }
    // An invalid colour stands for no fill and is written as transparent, so what lies behind the
    // box shows through.
    x.writeAttribute(QStringLiteral("fo:background-color"),
                     s.fillColor.isValid() ? hexColor(s.fillColor) : QStringLiteral("transparent"));
}

// Writes two child elements into an open style. Starting the first one ends the attributes of the
// properties element before it, so callers must finish that element first.
void writeParagraphAndText(QXmlStreamWriter& x, const CellStyle& s) {
    x.writeEmptyElement(QStringLiteral("style:paragraph-properties"));
    // The alignment is a set of flags, tested from right to justified; the first match wins. With
    // none of the three set, as for left-aligned text, the result is "start".
    x.writeAttribute(QStringLiteral("fo:text-align"),
                     (s.alignment & Qt::AlignRight)     ? QStringLiteral("end")
                     : (s.alignment & Qt::AlignHCenter) ? QStringLiteral("center")
                     : (s.alignment & Qt::AlignJustify) ? QStringLiteral("justify")
                                                        : QStringLiteral("start"));
    x.writeEmptyElement(QStringLiteral("style:text-properties"));
    x.writeAttribute(QStringLiteral("fo:font-family"), s.font.family);
    x.writeAttribute(QStringLiteral("fo:font-size"),
                     decimal(s.font.size, 2) + QStringLiteral("pt"));
    x.writeAttribute(QStringLiteral("fo:color"), hexColor(s.textColor));
    // Bold, italic and underline are written only when set; leaving them out means the plain form.
    if (s.font.bold)
        x.writeAttribute(QStringLiteral("fo:font-weight"), QStringLiteral("bold"));
    if (s.font.italic)
        x.writeAttribute(QStringLiteral("fo:font-style"), QStringLiteral("italic"));
    if (s.font.underline) {
        x.writeAttribute(QStringLiteral("style:text-underline-style"), QStringLiteral("solid"));
        x.writeAttribute(QStringLiteral("style:text-underline-width"), QStringLiteral("auto"));
        x.writeAttribute(QStringLiteral("style:text-underline-color"),
                         QStringLiteral("font-color"));
    }
}

// Bottom is tested before centre, and anything else, including no vertical flag at all, becomes
// top.
QString verticalAlign(Qt::Alignment a) {
    return (a & Qt::AlignBottom)    ? QStringLiteral("bottom")
           : (a & Qt::AlignVCenter) ? QStringLiteral("middle")
                                    : QStringLiteral("top");
}

// Text with its line breaks in a paragraph: spaces kept as the format writes runs of them.
void writeParagraphText(QXmlStreamWriter& x, const QString& text) {
    // Splitting an empty text gives one empty line, so nothing but an empty run is written. An
    // empty line between two others still gets its line break, so blank lines are kept.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            x.writeEmptyElement(QStringLiteral("text:line-break"));
        const QString& line = lines[i];
        QString run;
        qsizetype j = 0;
        while (j < line.size()) {
            // A single space between two other characters may stay in the text. Spaces at either
            // end of a line, or in a row, would be collapsed by a reader and go into text:s
            // instead. "a b" is written as it stands; "a  b" becomes "a", a text:s with a count of
            // 2, then "b"; " a" starts with a text:s.
            if (line[j] != QLatin1Char(' ') ||
                (j > 0 && line[j - 1] != QLatin1Char(' ') && j + 1 < line.size() &&
                 line[j + 1] != QLatin1Char(' '))) {
                run += line[j++];
                continue;
            }
            qsizetype n = 0;
            while (j + n < line.size() && line[j + n] == QLatin1Char(' '))
                ++n;
            // The characters gathered so far go out before the space element, or the spaces would
            // land ahead of the text they follow.
            x.writeCharacters(run);
            run.clear();
            x.writeEmptyElement(QStringLiteral("text:s"));
            // Without text:c the element means one space, so the count is written from two up.
            if (n > 1)
                x.writeAttribute(QStringLiteral("text:c"), QString::number(n));
            j += n;
        }
        x.writeCharacters(run);
    }
}

// The number style of a template's format: its first section's decimals, grouping and the
// text before and after the digits.
void writeNumberStyle(QXmlStreamWriter& x, const QString& name, const QString& pattern) {
    // Sections are parted by semicolons, and just the first is used. For "#,##0.00 kg" the
    // placeholders run from position 0 to 7, giving the body "#,##0.00" and " kg" as the text
    // after it.
    const QString p = pattern.section(QLatin1Char(';'), 0, 0);
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < p.size(); ++i)
        if (p[i] == QLatin1Char('0') || p[i] == QLatin1Char('#')) {
            if (first < 0)
                first = i;
            last = i;
        }
    x.writeStartElement(QStringLiteral("number:number-style"));
    x.writeAttribute(QStringLiteral("style:name"), name);
    // Quote marks only delimit literal text in the pattern, so they are dropped. A part that is
    // empty after that writes no element.
    auto literal = [&](QString t) {
        t.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
        if (!t.isEmpty())
            x.writeTextElement(QStringLiteral("number:text"), t);
    };
    if (first >= 0)
        literal(p.left(first));
    // Everything from the first placeholder to the last. A pattern with none gives an empty body,
    // hence zero decimals and zero integer digits below.
    const QString body = first >= 0 ? p.mid(first, last - first + 1) : QString();
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString frac = dot < 0 ? QString() : body.mid(dot + 1);
    x.writeEmptyElement(QStringLiteral("number:number"));
    // All characters after the point count as places shown, and the zeros among them as places
    // that must be shown: "0.0#" gives 2 and 1, "0.00" gives 2 and 2.
    x.writeAttribute(QStringLiteral("number:decimal-places"), QString::number(frac.size()));
    x.writeAttribute(QStringLiteral("number:min-decimal-places"),
                     QString::number(frac.count(QLatin1Char('0'))));
    // "#,##0" has one zero, so at least one digit is shown and a value below one keeps its leading
    // 0. The comma in it turns grouping on.
    x.writeAttribute(QStringLiteral("number:min-integer-digits"),
                     QString::number(intPart.count(QLatin1Char('0'))));
    if (intPart.contains(QLatin1Char(',')))
        x.writeAttribute(QStringLiteral("number:grouping"), QStringLiteral("true"));
    if (last >= 0)
        literal(p.mid(last + 1));
    x.writeEndElement();
}

// Column and row styles by their size.
class SizeStyles {
public:
    // The prefix keeps the names of one table apart from those of another: writeOds uses "co" for
    // columns and "ro" for rows.
    explicit SizeStyles(QString prefix) : m_prefix(std::move(prefix)) {}
    // Gives the style name for a size, making one at first sight. The number comes from the count
    // before insertion, so new sizes get co1, co2 and so on, and a size seen before returns its
    // old name.
    QString name(double units) {
        const QString key = mm(units);
        auto it = m_names.find(key);
        if (it == m_names.end())
            it = m_names.emplace(key, m_prefix + QString::number(m_names.size() + 1)).first;
        return it->second;
    }
    // Pairs of size and name, sorted by the size as text and not by number. The order does not
    // matter to the document, as styles are found by name.
    const std::map<QString, QString>& all() const { return m_names; }

private:
    QString m_prefix;
    std::map<QString, QString> m_names; // size -> style name
};

// Builds styles.xml with the default font. pageLayouts is ready-made XML for the text document;
// the spreadsheet passes an empty string and gets the default styles alone.
QByteArray stylesXml(const QString& pageLayouts) {
    QByteArray out;
    QXmlStreamWriter x(&out);
    openRoot(x, QStringLiteral("office:document-styles"));
    x.writeStartElement(QStringLiteral("office:styles"));
    x.writeStartElement(QStringLiteral("style:default-style"));
    x.writeAttribute(QStringLiteral("style:family"), QStringLiteral("paragraph"));
    x.writeEmptyElement(QStringLiteral("style:text-properties"));
    x.writeAttribute(QStringLiteral("fo:font-family"), QStringLiteral("Arial"));
    x.writeAttribute(QStringLiteral("fo:font-size"), QStringLiteral("10pt"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    // The extra XML is put in just before the root's closing tag, so it follows office:styles and
    // can use the prefixes declared on the root. It is inserted as it is, without escaping, so it
    // must already be well formed.
    if (!pageLayouts.isEmpty())
        out.replace("</office:document-styles>",
                    pageLayouts.toUtf8() + "</office:document-styles>");
    return out;
}

} // namespace

// ---------------------------------------------------------------- spreadsheet

void writeOds(ExportJob& job) {
    // The cells, their styles and the sizes are all gathered before any XML is written, because
    // the automatic styles stand in content.xml ahead of the table that refers to them.
    const ExportGrid grid = buildGrid(job.pages, job.options.continuous);
    Package package(QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"));
    StyleTable styles;
    std::vector<int> cellStyle;
    // Runs parallel to grid.cells: entry n is the index of cell n's style in the table, and that
    // index is the number in the style's name, "ce" followed by it.
    for (const GridCell& c : grid.cells)
        cellStyle.push_back(styles.add(CellStyle::of(*c.item)));
    SizeStyles columnStyles(QStringLiteral("co")), rowStyles(QStringLiteral("ro"));
    std::vector<QString> columnStyle, rowStyle;
    for (double w : grid.columnWidths)
        columnStyle.push_back(columnStyles.name(w));
    for (double h : grid.rowHeights)
        rowStyle.push_back(rowStyles.name(h));

    QByteArray out;
    QXmlStreamWriter x(&out);
    openRoot(x, QStringLiteral("office:document-content"));
    x.writeStartElement(QStringLiteral("office:automatic-styles"));
    // The key is the finished length with its unit, as mm() made it, and goes into the attribute
    // unchanged.
    for (const auto& [size, name] : columnStyles.all()) {
        x.writeStartElement(QStringLiteral("style:style"));
        x.writeAttribute(QStringLiteral("style:name"), name);
        x.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-column"));
        x.writeEmptyElement(QStringLiteral("style:table-column-properties"));
        x.writeAttribute(QStringLiteral("style:column-width"), size);
        x.writeEndElement();
    }
    for (const auto& [size, name] : rowStyles.all()) {
        x.writeStartElement(QStringLiteral("style:style"));
        x.writeAttribute(QStringLiteral("style:name"), name);
        x.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-row"));
        x.writeEmptyElement(QStringLiteral("style:table-row-properties"));
        x.writeAttribute(QStringLiteral("style:row-height"), size);
        // Keeps the height from the grid. With optimal height on, the spreadsheet program may fit
        // the row to its text and shift everything below it.
        x.writeAttribute(QStringLiteral("style:use-optimal-row-height"), QStringLiteral("false"));
        x.writeEndElement();
    }
    for (size_t i = 0; i < styles.styles().size(); ++i) {
        const CellStyle& s = styles.styles()[i];
        // A number format is a style of its own that the cell style points to. Both take the index
        // i, so N3 belongs to ce3, and the reference is written under the same condition as the
        // format.
        if (!s.numberFormat.isEmpty())
            writeNumberStyle(x, QStringLiteral("N%1").arg(i), s.numberFormat);
        x.writeStartElement(QStringLiteral("style:style"));
        x.writeAttribute(QStringLiteral("style:name"), QStringLiteral("ce%1").arg(i));
        x.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-cell"));
        if (!s.numberFormat.isEmpty())
            x.writeAttribute(QStringLiteral("style:data-style-name"), QStringLiteral("N%1").arg(i));
        x.writeEmptyElement(QStringLiteral("style:table-cell-properties"));
        writeBoxProperties(x, s);
        x.writeAttribute(QStringLiteral("style:vertical-align"), verticalAlign(s.alignment));
        // This is still an attribute of the cell properties, so it has to be written before
        // writeParagraphAndText starts the next element.
        if (s.wordWrap)
            x.writeAttribute(QStringLiteral("fo:wrap-option"), QStringLiteral("wrap"));
        writeParagraphAndText(x, s);
        x.writeEndElement();
    }
    x.writeEndElement(); // automatic-styles

    x.writeStartElement(QStringLiteral("office:body"));
    x.writeStartElement(QStringLiteral("office:spreadsheet"));
    x.writeStartElement(QStringLiteral("table:table"));
    // A table's name holds no apostrophe either.
    x.writeAttribute(QStringLiteral("table:name"),
                     sheetName(job.options.title).replace(QLatin1Char('\''), QLatin1Char('-')));
    for (const QString& style : columnStyle) {
        x.writeEmptyElement(QStringLiteral("table:table-column"));
        x.writeAttribute(QStringLiteral("table:style-name"), style);
    }
    // For each column, the last row taken up by a cell that started in that row or above. It
    // starts at -1, which is below row 0, so no column counts as covered at first.
    std::vector<int> coveredTo(size_t(grid.columns()), -1); // the last row a span covers
    // The walk goes through grid.cells once, beside the rows and columns, so the cells must come
    // sorted by row and then by column. A cell out of that order would not match its place, and it
    // and those after it would not be written.
    size_t next = 0;
    for (int r = 0; r < grid.rows(); ++r) {
        x.writeStartElement(QStringLiteral("table:table-row"));
        x.writeAttribute(QStringLiteral("table:style-name"), rowStyle[size_t(r)]);
        int c = 0;
        int empty = 0;
        // Neighbouring empty cells are counted and written as one element with a repeat count. It
        // must run before anything else is written to the row, or the cells after the gap would
        // move to the left.
        auto flushEmpty = [&] {
            if (empty == 0)
                return;
            x.writeEmptyElement(QStringLiteral("table:table-cell"));
            if (empty > 1)
                x.writeAttribute(QStringLiteral("table:number-columns-repeated"),
                                 QString::number(empty));
            empty = 0;
        };
        while (c < grid.columns()) {
            const bool starts =
                next < grid.cells.size() && grid.cells[next].row == r && grid.cells[next].col == c;
            if (!starts) {
                // The place belongs to a cell begun in an earlier row. It needs a
                // covered-table-cell, not an empty cell, so that the columns after it still line
                // up.
                if (coveredTo[size_t(c)] >= r) {
                    flushEmpty();
                    x.writeEmptyElement(QStringLiteral("table:covered-table-cell"));
                } else {
                    ++empty;
                }
                ++c;
                continue;
            }
            flushEmpty();
            const GridCell& cell = grid.cells[next];
            x.writeStartElement(QStringLiteral("table:table-cell"));
            x.writeAttribute(QStringLiteral("table:style-name"),
                             QStringLiteral("ce%1").arg(cellStyle[next]));
            if (cell.colSpan > 1)
                x.writeAttribute(QStringLiteral("table:number-columns-spanned"),
                                 QString::number(cell.colSpan));
            if (cell.rowSpan > 1)
                x.writeAttribute(QStringLiteral("table:number-rows-spanned"),
                                 QString::number(cell.rowSpan));
            // A picture takes precedence: a cell that has one does not write its text.
            if (!cell.picture.isNull()) {
                const QRectF& t = cell.pictureRect;
                x.writeStartElement(QStringLiteral("draw:frame"));
                x.writeAttribute(QStringLiteral("svg:x"), mm(t.left()));
                x.writeAttribute(QStringLiteral("svg:y"), mm(t.top()));
                x.writeAttribute(QStringLiteral("svg:width"), mm(t.width()));
                x.writeAttribute(QStringLiteral("svg:height"), mm(t.height()));
                writeImage(x, package.picture(cell.picture));
                x.writeEndElement();
            } else if (!cell.text.isEmpty()) {
                // A number is stored as a value, so that the spreadsheet can calculate with it,
                // while the paragraph keeps the text as printed. These attributes belong to the
                // cell's start tag and must be written before text:p opens.
                if (showsNumber(cell)) {
                    x.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("float"));
                    x.writeAttribute(QStringLiteral("office:value"), numberText(cell.item->value));
                } else {
                    x.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("string"));
                }
                x.writeStartElement(QStringLiteral("text:p"));
                writeParagraphText(x, cell.text);
                x.writeEndElement();
            }
            x.writeEndElement();
            // A cell at row 2, column 1 that spans 2 columns and 3 rows sets columns 1 and 2 to 2
            // + 3 - 1 = 4, so rows 3 and 4 write covered cells there. The span must stay inside
            // the grid's columns, as the index is not checked.
            for (int k = c; k < c + cell.colSpan; ++k)
                coveredTo[size_t(k)] = r + cell.rowSpan - 1;
            // The rest of the span in this row is written at once, since c jumps past it and the
            // loop does not visit those columns.
            for (int k = c + 1; k < c + cell.colSpan; ++k)
                x.writeEmptyElement(QStringLiteral("table:covered-table-cell"));
            c += cell.colSpan;
            ++next;
        }
        // Empty cells at the end of the row are still waiting in the counter.
        flushEmpty();
        x.writeEndElement();
    }
    x.writeEndElement(); // table
    x.writeEndElement(); // spreadsheet
    x.writeEndElement(); // body
    x.writeEndElement();
    x.writeEndDocument();
    package.add(QStringLiteral("content.xml"), out);
    package.add(QStringLiteral("styles.xml"), stylesXml(QString()));
    package.add(QStringLiteral("meta.xml"), meta(job));
    package.write(job);
}

// ---------------------------------------------------------------- text document

namespace {

// Writes each item of a page as a frame anchored to its page.
class OdtPage : public DocItemVisitor {
public:
    // Keeps references, not copies: the writer, the package, both style tables and the counter
    // must outlive this object. Pages count from 1 here, as the anchor attribute does.
    OdtPage(QXmlStreamWriter& x, Package& package, StyleTable& styles, StyleTable& lineStyles,
            int page, int& z)
        : m_x(x), m_package(package), m_styles(styles), m_lineStyles(lineStyles), m_page(page),
          m_z(z) {}

    // The style table's index names two styles at once, "fr" for the frame and "P" for its
    // paragraph. writeOdt defines both after the visits, when the table is complete.
    void visitText(const DocItem& item) override {
        const CellStyle cellStyle = CellStyle::of(item);
        const int style = m_styles.add(cellStyle);
        // The side lines are shapes beside the frame, not inside it, so they are written before it
        // opens. They also take lower z-indexes and lie beneath it.
        frameSides(item.rect, cellStyle);
        openFrame(item.rect, QStringLiteral("fr%1").arg(style));
        m_x.writeStartElement(QStringLiteral("draw:text-box"));
        m_x.writeStartElement(QStringLiteral("text:p"));
        m_x.writeAttribute(QStringLiteral("text:style-name"), QStringLiteral("P%1").arg(style));
        // The lines as the layout broke them.
        QStringList lines;
        for (const DocTextLine& line : item.lines)
            lines << line.text;
        writeParagraphText(m_x, lines.join(QLatin1Char('\n')));
        m_x.writeEndElement();
        m_x.writeEndElement();
        m_x.writeEndElement();
    }
    // Lines and rectangles as pictures drawn by the painter.
    void visitLine(const DocItem& item) override { picture(item, renderItem(item, 192)); }
    void visitRect(const DocItem& item) override { picture(item, renderItem(item, 192)); }
    // The image and its frame are two pictures, the frame above. The image goes in with its own
    // data instead of being rendered, so copies that share that data are stored once in the
    // package.
    void visitImage(const DocItem& item) override {
        if (!item.image.isNull()) {
            DocItem placed = item;
            placed.rect = imageTarget(item);
            placed.frameWidth = 0;
            pictureAt(placed.rect, item.image);
        }
        if (item.frame != 0) {
            // A copy of the item without its image, so that the painter draws the frame and not
            // the image a second time. The type is set because charts come through here as well.
            DocItem frame = item;
            frame.type = ReportObject::Type::Image;
            frame.image = QImage();
            picture(frame, renderItem(frame, 192));
        }
    }
    // Barcodes, check boxes and rich texts as pictures drawn by the painter.
    void visitBarcode(const DocItem& item) override { picture(item, renderItem(item, 192)); }
    void visitCheckBox(const DocItem& item) override { picture(item, renderItem(item, 192)); }
    void visitRichText(const DocItem& item) override { picture(item, renderItem(item, 192)); }
    // The cells become text frames of their own, placed by their own rectangles, which are
    // therefore taken as positions on the page.
    void visitCrossTab(const DocItem& item) override {
        for (const DocItem& cell : item.cells)
            visitText(cell);
    }
    // A chart is handled through its item.image; one without an image gives at most its frame.
    void visitChart(const DocItem& item) override { visitImage(item); }

private:
    // A shape's style and its page, above the shapes before it.
    void placeOnPage(const QString& style) {
        m_x.writeAttribute(QStringLiteral("draw:style-name"), style);
        m_x.writeAttribute(QStringLiteral("text:anchor-type"), QStringLiteral("page"));
        m_x.writeAttribute(QStringLiteral("text:anchor-page-number"), QString::number(m_page));
        // The counter goes up with each shape, so one written later lies above those before it, as
        // in the order of the items.
        m_x.writeAttribute(QStringLiteral("draw:z-index"), QString::number(m_z++));
    }
    // Leaves draw:frame open, so the caller must write its content and close it. placeOnPage adds
    // attributes, so it has to follow the start of the element directly.
    void openFrame(const QRectF& r, const QString& style) {
        m_x.writeStartElement(QStringLiteral("draw:frame"));
        placeOnPage(style);
        m_x.writeAttribute(QStringLiteral("svg:x"), mm(r.left()));
        m_x.writeAttribute(QStringLiteral("svg:y"), mm(r.top()));
        m_x.writeAttribute(QStringLiteral("svg:width"), mm(r.width()));
        m_x.writeAttribute(QStringLiteral("svg:height"), mm(r.height()));
    }
    // A frame of some sides only, which the frame's own outline cannot draw: a line a side.
    void frameSides(const QRectF& r, const CellStyle& s) {
        // A complete frame is drawn by the stroke of its own style, so lines are needed just for
        // one to three sides.
        if (s.frame == 0 || s.frame == int(Frame::All) || s.frameWidth <= 0)
            return;
        // A fresh style holding colour and width alone, so that items differing in font or fill
        // can still share one line style.
        CellStyle line;
        line.frameColor = s.frameColor;
        line.frameWidth = s.frameWidth;
        const QString style = QStringLiteral("ln%1").arg(m_lineStyles.add(line));
        // Writes a line if its side's bit is set: a frame with Top and Bottom gives two lines,
        // along the upper and lower edges of the rectangle.
        auto side = [&](Frame f, const QPointF& a, const QPointF& b) {
            if (!(s.frame & int(f)))
                return;
            m_x.writeEmptyElement(QStringLiteral("draw:line"));
            placeOnPage(style);
            m_x.writeAttribute(QStringLiteral("svg:x1"), mm(a.x()));
            m_x.writeAttribute(QStringLiteral("svg:y1"), mm(a.y()));
            m_x.writeAttribute(QStringLiteral("svg:x2"), mm(b.x()));
            m_x.writeAttribute(QStringLiteral("svg:y2"), mm(b.y()));
        };
        side(Frame::Left, r.topLeft(), r.bottomLeft());
        side(Frame::Top, r.topLeft(), r.topRight());
        side(Frame::Right, r.topRight(), r.bottomRight());
        side(Frame::Bottom, r.bottomLeft(), r.bottomRight());
    }
    // The frame is sized by renderedArea(item) and not by item.rect, for pictures drawn with
    // renderItem.
    void picture(const DocItem& item, const QImage& image) { pictureAt(renderedArea(item), image); }
    void pictureAt(const QRectF& r, const QImage& image) {
        const QString href = m_package.picture(image);
        openFrame(r, QStringLiteral("pic"));
        writeImage(m_x, href);
        m_x.writeEndElement();
    }

    QXmlStreamWriter& m_x;
    Package& m_package;
    StyleTable& m_styles;
    StyleTable& m_lineStyles; // the colour and width of the sides of partial frames
    int m_page;
    // A reference to writeOdt's counter, so the order continues from one page's object to the
    // next.
    int& m_z;
};

// A frame or line is drawn only as its style says: LibreOffice takes the frames for drawing
// shapes, whose default style is a blue area with an outline over the page, and outlines them by
// their stroke, not by their border. A frame of some sides only gets its sides as lines.
void writeStroke(QXmlStreamWriter& x, const CellStyle* s) {
    // A null style means no outline, and it is said outright because leaving it out would bring in
    // the default one.
    if (!s) {
        x.writeAttribute(QStringLiteral("draw:stroke"), QStringLiteral("none"));
        return;
    }
    x.writeAttribute(QStringLiteral("draw:stroke"), QStringLiteral("solid"));
    x.writeAttribute(QStringLiteral("svg:stroke-color"), hexColor(s->frameColor));
    // The same lower limit of 0.1 mm as in borderText, so an outline and a border of the same
    // style are equally wide.
    x.writeAttribute(QStringLiteral("svg:stroke-width"),
                     decimal(std::max(0.1, toMm(s->frameWidth)), 3) + QStringLiteral("mm"));
}

// An invalid colour is no fill. It must be written as "none", or the shape would take the default
// area fill.
void writeFill(QXmlStreamWriter& x, const QColor& fill) {
    if (fill.isValid()) {
        x.writeAttribute(QStringLiteral("draw:fill"), QStringLiteral("solid"));
        x.writeAttribute(QStringLiteral("draw:fill-color"), hexColor(fill));
    } else {
        x.writeAttribute(QStringLiteral("draw:fill"), QStringLiteral("none"));
    }
}

// Places the shape by its svg:x and svg:y from the top left corner of the page, and lets it
// overlap others and the page's paragraph without pushing text aside.
void writeFrameGraphicProperties(QXmlStreamWriter& x) {
    x.writeAttribute(QStringLiteral("style:wrap"), QStringLiteral("run-through"));
    x.writeAttribute(QStringLiteral("style:run-through"), QStringLiteral("foreground"));
    x.writeAttribute(QStringLiteral("style:vertical-pos"), QStringLiteral("from-top"));
    x.writeAttribute(QStringLiteral("style:vertical-rel"), QStringLiteral("page"));
    x.writeAttribute(QStringLiteral("style:horizontal-pos"), QStringLiteral("from-left"));
    x.writeAttribute(QStringLiteral("style:horizontal-rel"), QStringLiteral("page"));
}

} // namespace

// Works in an order that matters: paper sizes, then the frames, which fill the style tables and
// the package's pictures, then content.xml with those styles and the frames put in, and last the
// page layouts for styles.xml.
void writeOdt(ExportJob& job) {
    Package package(QStringLiteral("application/vnd.oasis.opendocument.text"));
    StyleTable styles, lineStyles;
    // Pages of each paper size get a master page of that size.
    std::vector<QSizeF> sizes;
    // For each page, the index of its size in sizes. Pages of A4, A3 and A4 give two sizes and the
    // indexes 0, 1, 0, so the first and third share master page M0.
    std::vector<int> pageMaster;
    for (const DocPage* page : job.pages) {
        auto it = std::find(sizes.begin(), sizes.end(), page->size);
        if (it == sizes.end())
            it = sizes.insert(sizes.end(), page->size);
        pageMaster.push_back(int(it - sizes.begin()));
    }
    // A report without pages still becomes a document with one blank A4 sheet, so that style Page0
    // and master page M0 exist.
    if (sizes.empty())
        sizes.push_back(QSizeF(210 * kUnitsPerMm, 297 * kUnitsPerMm));

    // The frames first: writing them fills the table of styles.
    QByteArray frames;
    {
        // This writer makes a fragment without a root: its prefixes are declared by the document
        // it is inserted into later.
        QXmlStreamWriter fx(&frames);
        // One counter for the whole document, not one a page.
        int z = 0;
        for (size_t p = 0; p < job.pages.size(); ++p) {
            OdtPage writer(fx, package, styles, lineStyles, int(p) + 1, z);
            for (const DocItem& item : job.pages[p]->items)
                visitItem(item, writer);
        }
    }

    QByteArray out;
    QXmlStreamWriter x(&out);
    openRoot(x, QStringLiteral("office:document-content"));
    x.writeStartElement(QStringLiteral("office:automatic-styles"));
    // Index i gives the two names that visitText has already used in the frames, so the table must
    // not be reordered between the visits and this loop.
    for (size_t i = 0; i < styles.styles().size(); ++i) {
        const CellStyle& s = styles.styles()[i];
        x.writeStartElement(QStringLiteral("style:style"));
        x.writeAttribute(QStringLiteral("style:name"), QStringLiteral("fr%1").arg(i));
        x.writeAttribute(QStringLiteral("style:family"), QStringLiteral("graphic"));
        x.writeEmptyElement(QStringLiteral("style:graphic-properties"));
        writeBoxProperties(x, s);
        // The same padding constants that the text layout header supplies, so the text starts in
        // the frame where the layout put it.
        x.writeAttribute(QStringLiteral("fo:padding-left"), mm(kTextPaddingX));
        x.writeAttribute(QStringLiteral("fo:padding-right"), mm(kTextPaddingX));
        x.writeAttribute(QStringLiteral("fo:padding-top"), mm(kTextPaddingY));
        x.writeAttribute(QStringLiteral("fo:padding-bottom"), QStringLiteral("0mm"));
        x.writeAttribute(QStringLiteral("draw:textarea-vertical-align"),
                         verticalAlign(s.alignment));
        // Only a complete frame with a width gets an outline. For a partial one the side lines are
        // already among the frames.
        writeStroke(x, s.frame == int(Frame::All) && s.frameWidth > 0 ? &s : nullptr);
        writeFill(x, s.fillColor);
        writeFrameGraphicProperties(x);
        x.writeEndElement();
        x.writeStartElement(QStringLiteral("style:style"));
        x.writeAttribute(QStringLiteral("style:name"), QStringLiteral("P%1").arg(i));
        x.writeAttribute(QStringLiteral("style:family"), QStringLiteral("paragraph"));
        writeParagraphAndText(x, s);
        x.writeEndElement();
    }
    // The styles of the side lines, under the names frameSides gave them. They have no fill.
    for (size_t i = 0; i < lineStyles.styles().size(); ++i) {
        x.writeStartElement(QStringLiteral("style:style"));
        x.writeAttribute(QStringLiteral("style:name"), QStringLiteral("ln%1").arg(i));
        x.writeAttribute(QStringLiteral("style:family"), QStringLiteral("graphic"));
        x.writeEmptyElement(QStringLiteral("style:graphic-properties"));
        writeStroke(x, &lineStyles.styles()[i]);
        writeFill(x, QColor());
        writeFrameGraphicProperties(x);
        x.writeEndElement();
    }
    // One style serves all pictures: without border, padding, outline or fill, so the picture
    // takes up the whole frame.
    x.writeStartElement(QStringLiteral("style:style"));
    x.writeAttribute(QStringLiteral("style:name"), QStringLiteral("pic"));
    x.writeAttribute(QStringLiteral("style:family"), QStringLiteral("graphic"));
    x.writeEmptyElement(QStringLiteral("style:graphic-properties"));
    x.writeAttribute(QStringLiteral("fo:border"), QStringLiteral("none"));
    x.writeAttribute(QStringLiteral("fo:padding"), QStringLiteral("0mm"));
    writeStroke(x, nullptr);
    writeFill(x, QColor());
    writeFrameGraphicProperties(x);
    x.writeEndElement();
    // One empty paragraph a page, each starting the page with its paper size.
    for (size_t m = 0; m < sizes.size(); ++m) {
        x.writeStartElement(QStringLiteral("style:style"));
        x.writeAttribute(QStringLiteral("style:name"), QStringLiteral("Page%1").arg(m));
        x.writeAttribute(QStringLiteral("style:family"), QStringLiteral("paragraph"));
        // Ties the paragraph to the master page of its size, so the page it starts gets that
        // paper: Page1 leads to M1, which leads to layout PL1 in styles.xml.
        x.writeAttribute(QStringLiteral("style:master-page-name"), QStringLiteral("M%1").arg(m));
        x.writeEmptyElement(QStringLiteral("style:paragraph-properties"));
        x.writeAttribute(QStringLiteral("fo:break-before"), QStringLiteral("page"));
        x.writeEndElement();
    }
    x.writeEndElement(); // automatic-styles
    x.writeStartElement(QStringLiteral("office:body"));
    x.writeStartElement(QStringLiteral("office:text"));
    // A marker for the place of the frames, ahead of the page paragraphs. The writer turns it into
    // <!--frames-->, which the replacement below looks for byte for byte, so the two must change
    // together.
    const QString placeholder = QStringLiteral("frames");
    x.writeComment(placeholder);
    // At least one paragraph is written, also without pages; pageMaster is empty then and the
    // style falls back to Page0.
    for (size_t p = 0; p < std::max<size_t>(1, job.pages.size()); ++p) {
        x.writeEmptyElement(QStringLiteral("text:p"));
        x.writeAttribute(QStringLiteral("text:style-name"),
                         QStringLiteral("Page%1").arg(pageMaster.empty() ? 0 : pageMaster[p]));
    }
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    // The frames are finished XML, and passing them through the writer as text would escape their
    // tags. The marker occurs once, since a "<" in the styles' own values is escaped.
    out.replace("<!--frames-->", frames);

    // Page layouts and master pages belong to styles.xml. They are built as two strings because
    // the layouts must all stand before the master pages that name them.
    QString layouts = QStringLiteral("<office:automatic-styles>");
    QString masters = QStringLiteral("<office:master-styles>");
    for (size_t m = 0; m < sizes.size(); ++m) {
        const QSizeF& s = sizes[m];
        // The first arg fills %1, the second fills the three others in one pass. A page of 297 by
        // 210 mm is landscape; a square one counts as portrait. The margins are zero because the
        // shapes are placed from the edge of the page.
        layouts +=
            QStringLiteral("<style:page-layout style:name=\"PL%1\"><style:page-layout-properties "
                           "fo:page-width=\"%2\" fo:page-height=\"%3\" "
                           "style:print-orientation=\"%4\" fo:margin-left=\"0mm\" "
                           "fo:margin-right=\"0mm\" fo:margin-top=\"0mm\" "
                           "fo:margin-bottom=\"0mm\"/></style:page-layout>")
                .arg(m)
                .arg(mm(s.width()), mm(s.height()),
                     s.width() > s.height() ? QStringLiteral("landscape")
                                            : QStringLiteral("portrait"));
        // One arg fills both places of %1, so master page and layout carry the same number.
        masters += QStringLiteral("<style:master-page style:name=\"M%1\" "
                                  "style:page-layout-name=\"PL%1\"/>")
                       .arg(m);
    }
    layouts += QStringLiteral("</office:automatic-styles>");
    masters += QStringLiteral("</office:master-styles>");
    package.add(QStringLiteral("content.xml"), out);
    package.add(QStringLiteral("styles.xml"), stylesXml(layouts + masters));
    package.add(QStringLiteral("meta.xml"), meta(job));
    package.write(job);
}

} // namespace brindova::report::exporting
