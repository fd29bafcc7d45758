// The file of a prepared report: a signature, the version, a table of the pictures, the pages
// with their bands and items, and the outline. Numbers are little-endian, texts UTF-8 with
// their length in front. The reader checks every length against what is left of the file and
// every value against what the preview and the writers can take.
#include "report/PreparedReport.h"

#include "ReplacingFile.h"
#include "base/Decimal.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace brindova::report {

namespace {

constexpr char kSignature[8] = {'B', 'R', 'N', 'D', 'P', 'R', 'E', 'P'};
// Bounds of what a page may hold, far beyond any real report.
constexpr double kMaxCoordinate = 1e6; // layout units, about 260 m
constexpr int kMaxOutlineDepth = 256;
// The largest page, a little over the largest paper, which millimetres turn into units.
constexpr double kMaxPageUnits = kMaxPaperMm * kUnitsPerMm + 0.01;

// The numbers are stored in files, so a kind must keep its own and a new kind needs an unused one.
enum class ValueKind : quint8 { None = 0, Integer = 1, Double = 2, Decimal = 3 };

// Appends values to one growing byte array. Nothing in the stream names a value, so the order of
// the calls is the format: a call added, dropped or moved on the writing side must be matched on
// the reading side.
class Writer {
public:
    void u8(quint8 v) { m_out.append(char(v)); }
    void u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        m_out.append(b, 4);
    }
    void i32(qint32 v) { u32(quint32(v)); }
    void i64(qint64 v) {
        char b[8];
        qToLittleEndian(v, b);
        m_out.append(b, 8);
    }
    void f64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        i64(qint64(bits));
    }
    void str(const QString& s) { bytes(s.toUtf8()); }
    void bytes(const QByteArray& b) {
        u32(quint32(b.size()));
        m_out.append(b);
    }
    // Takes five bytes either way. The flag keeps an invalid colour apart from fully transparent
    // black, whose value is 0 as well.
    void color(const QColor& c) {
        u8(c.isValid() ? 1 : 0);
        u32(c.isValid() ? c.rgba() : 0);
    }
    void point(const QPointF& p) {
        f64(p.x());
        f64(p.y());
    }
    void rect(const QRectF& r) {
        point(r.topLeft());
        f64(r.width());
        f64(r.height());
    }
    QByteArray& out() { return m_out; }

private:
    QByteArray m_out;
};

[[noreturn]] void damaged() {
    throw ReportError(text("Файл подготовленного отчета поврежден"));
}

// Walks the bytes once from front to back; each read ends in take(), the one place that moves
// m_pos. It holds a reference to the array, which must outlive it.
class Reader {
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}
    qsizetype left() const { return m_data.size() - m_pos; }
    const char* take(qsizetype n) {
        // The length is compared with what is left instead of being added to m_pos, so a huge one
        // cannot overflow the sum. A failed check leaves by exception, so callers can use the
        // returned pointer without a test.
        if (n < 0 || n > left())
            damaged();
        const char* p = m_data.constData() + m_pos;
        m_pos += n;
        return p;
    }
    quint8 u8() { return quint8(*take(1)); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
    qint32 i32() { return qFromLittleEndian<qint32>(take(4)); }
    qint64 i64() { return qFromLittleEndian<qint64>(take(8)); }
    double f64() {
        const qint64 bits = i64();
        double v;
        std::memcpy(&v, &bits, 8);
        // A NaN would slip through the range checks made later, since every ordered comparison
        // with it is false.
        if (!std::isfinite(v))
            damaged();
        return v;
    }
    double coordinate() {
        const double v = f64();
        if (std::fabs(v) > kMaxCoordinate)
            damaged();
        return v;
    }
    // Each coordinate is read in its turn (a function's arguments are not).
    QPointF point() {
        const double x = coordinate();
        return QPointF(x, coordinate());
    }
    QRectF rect() {
        const QPointF at = point();
        const double w = coordinate();
        return QRectF(at, QSizeF(w, coordinate()));
    }
    bool flag() {
        const quint8 v = u8();
        if (v > 1)
            damaged();
        return v == 1;
    }
    // Bytes with their length in front, without a copy: valid while the file's data are.
    QByteArray rawBytes() {
        const quint32 n = u32();
        return QByteArray::fromRawData(take(qsizetype(n)), qsizetype(n));
    }
    QString str() {
        const quint32 n = u32();
        return QString::fromUtf8(take(qsizetype(n)), qsizetype(n));
    }
    QColor color() {
        const bool valid = flag();
        const quint32 rgba = u32();
        return valid ? QColor::fromRgba(rgba) : QColor();
    }
    // A count of elements each taking at least `minBytes`: no count can ask for more memory
    // than the file could fill.
    quint32 count(qsizetype minBytes) {
        // With 50 bytes left and 20 per element, a count of 2 passes (40) and 3 is refused (60).
        // The product is taken in 64 bits, where a 32-bit count times the small sizes used here
        // cannot overflow.
        const quint32 n = u32();
        if (qint64(n) * minBytes > left())
            damaged();
        return n;
    }

private:
    const QByteArray& m_data;
    qsizetype m_pos = 0;
};

// Counts taken from the last enumerator. A type added after it must be named here instead, or
// readPage and readItem refuse files that hold it.
constexpr int kBandTypes = int(BandType::PageFooter) + 1;
constexpr int kItemTypes = int(ReportObject::Type::Chart) + 1;
constexpr int kGradients = int(Gradient::Vertical) + 1;
// Both sides use this mask: writeItem drops other bits and readItem refuses them, so narrowing it
// would make existing files unreadable.
constexpr Qt::Alignment kAlignments = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask;

// ---------------------------------------------------------------- writing

void writeOutline(Writer& w, const std::vector<OutlineEntry>& entries) {
    w.u32(quint32(entries.size()));
    for (const OutlineEntry& e : entries) {
        w.str(e.text);
        w.i32(e.page);
        w.f64(e.top);
        writeOutline(w, e.children);
    }
}

void writeFont(Writer& w, const ReportFont& font) {
    w.str(font.family);
    w.f64(font.size);
    // Bold and underlined without italic gives 1 | 4 = 5; all three give 7, the highest value
    // readFont accepts.
    w.u8(quint8((font.bold ? 1 : 0) | (font.italic ? 2 : 0) | (font.underline ? 4 : 0)));
}

// The order of the calls is the layout of an item, and readItem repeats it step by step. What
// later versions added stands at the end, so that the reader of an older file can stop early. The
// cells of a cross-tab are written by this same function with withCells false, which keeps the
// nesting to one level.
void writeItem(Writer& w, const DocItem& item, const QHash<qint64, int>& imageIndex,
               bool withCells) {
    w.u8(quint8(item.type));
    w.str(item.name);
    w.rect(item.rect);
    w.str(item.text);
    w.u32(quint32(item.lines.size()));
    for (const DocTextLine& line : item.lines) {
        w.point(line.origin);
        w.str(line.text);
    }
    writeFont(w, item.font);
    w.u32(quint32(int(item.alignment & kAlignments)));
    w.u8(item.wordWrap ? 1 : 0);
    w.color(item.textColor);
    w.i32(item.frame);
    w.f64(item.frameWidth);
    w.color(item.frameColor);
    w.color(item.fillColor);
    // -1 stands for no picture; other numbers are positions in the table that writePreparedReport
    // puts before the pages.
    w.i32(item.image.isNull() ? -1 : imageIndex.value(item.image.cacheKey()));
    // The two types with a form of their own are tested first. Any other valid value goes through
    // toLongLong() and comes back as a qint64.
    if (item.value.typeId() == QMetaType::Double) {
        w.u8(quint8(ValueKind::Double));
        w.f64(item.value.toDouble());
    } else if (item.value.metaType() == QMetaType::fromType<Decimal>()) {
        w.u8(quint8(ValueKind::Decimal));
        w.i64(item.value.value<Decimal>().units);
        w.u8(quint8(item.value.value<Decimal>().scale));
    } else if (item.value.isValid()) {
        w.u8(quint8(ValueKind::Integer));
        w.i64(item.value.toLongLong());
    } else {
        w.u8(quint8(ValueKind::None));
    }
    w.str(item.numberFormat);
    w.i32(item.band);
    // Since version 2: gradients, barcodes, rich texts, check boxes and cross-tabs.
    w.u8(quint8(item.gradient));
    w.color(item.gradientEnd);
    w.u32(quint32(item.bars.size()));
    for (const QRectF& bar : item.bars)
        w.rect(bar);
    w.u32(quint32(item.runs.size()));
    for (const DocTextRun& run : item.runs) {
        w.point(run.origin);
        w.str(run.text);
        writeFont(w, run.font);
        w.color(run.color);
    }
    w.u8(item.checked ? 1 : 0);
    const size_t cells = withCells ? item.cells.size() : 0;
    w.u32(quint32(cells));
    for (size_t i = 0; i < cells; ++i)
        writeItem(w, item.cells[i], imageIndex, false);
    // Since version 3: what a text shows, for the tables that name their columns.
    w.str(item.field);
}

// ---------------------------------------------------------------- reading

std::vector<OutlineEntry> readOutline(Reader& r, int pages, int depth) {
    // Bounds the recursion, which a small file could otherwise drive deep at 20 bytes a level. The
    // outermost list has depth 0, and even a leaf reads its empty list of children one level down.
    // Entries can therefore stand at depths 0 to 255: one at 256 would ask for a list at 257.
    if (depth > kMaxOutlineDepth)
        damaged();
    std::vector<OutlineEntry> out(r.count(20));
    for (OutlineEntry& e : out) {
        e.text = r.str();
        e.page = r.i32();
        if (e.page < 1 || e.page > pages)
            damaged();
        e.top = r.coordinate();
        e.children = readOutline(r, pages, depth + 1);
    }
    return out;
}

// The pictures of the file, each decoded when an item first shows it: a picture no item shows
// costs nothing, and all those shown together stay within kMaxPreparedPicturePixels.
class Pictures {
public:
    explicit Pictures(std::vector<QByteArray> encoded)
        : m_encoded(std::move(encoded)), m_decoded(m_encoded.size()) {}
    qint32 count() const { return qint32(m_encoded.size()); }
    // Decodes on the first call for an index and keeps the result, so a picture shown by many
    // items counts once towards the common limit. The index must be in range; readItem checks it
    // before calling.
    const QImage& at(qint32 index) {
        QImage& image = m_decoded[size_t(index)];
        if (image.isNull())
            image = decode(m_encoded[size_t(index)]);
        return image;
    }

private:
    QImage decode(const QByteArray& png) {
        QBuffer buffer;
        buffer.setData(png);
        QImageReader reader(&buffer, "png");
        const QSize size = reader.size();
        // Judges the size the picture announces, before its pixels are decoded. The product needs
        // 64 bits: 65536 by 65536 is 2^32, which 32 bits would cut to 0.
        if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPicturePixels)
            damaged();
        m_pixels += qint64(size.width()) * size.height();
        if (m_pixels > kMaxPreparedPicturePixels)
            throw ReportError(
                text("Рисунки подготовленного отчета слишком велики: вместе больше %1 млн точек")
                    .arg(kMaxPreparedPicturePixels / 1'000'000));
        QImage image = reader.read();
        // The limits were applied to the announced size, so a decoded picture of another size is
        // refused.
        if (image.isNull() || image.size() != size)
            damaged();
        return image;
    }

    std::vector<QByteArray> m_encoded;
    std::vector<QImage> m_decoded;
    qint64 m_pixels = 0; // of the pictures decoded so far
};

ReportFont readFont(Reader& r) {
    ReportFont font;
    font.family = r.str();
    font.size = r.f64();
    if (!isFontSize(font.size))
        damaged();
    const quint8 style = r.u8();
    if (style > 7)
        damaged();
    font.bold = style & 1;
    font.italic = style & 2;
    font.underline = style & 4;
    return font;
}

// `version` is the file's; `withCells` false for the cells of a cross-tab, which hold none.
DocItem readItem(Reader& r, Pictures& pictures, int bands, quint32 version, bool withCells) {
    DocItem item;
    const quint8 type = r.u8();
    if (type >= kItemTypes)
        damaged();
    item.type = ReportObject::Type(type);
    item.name = r.str();
    item.rect = r.rect();
    item.text = r.str();
    item.lines.resize(r.count(20));
    for (DocTextLine& line : item.lines) {
        line.origin = r.point();
        line.text = r.str();
    }
    item.font = readFont(r);
    const quint32 alignment = r.u32();
    if (alignment & ~quint32(kAlignments))
        damaged();
    item.alignment = Qt::Alignment(int(alignment));
    item.wordWrap = r.flag();
    item.textColor = r.color();
    item.frame = r.i32();
    if (item.frame < 0 || item.frame > int(Frame::All))
        damaged();
    item.frameWidth = r.f64();
    if (item.frameWidth < 0 || item.frameWidth > 1000)
        damaged();
    item.frameColor = r.color();
    item.fillColor = r.color();
    const qint32 image = r.i32();
    if (image < -1 || image >= pictures.count())
        damaged();
    if (image >= 0)
        item.image = pictures.at(image);
    switch (ValueKind(r.u8())) {
    case ValueKind::None:
        break;
    case ValueKind::Integer:
        item.value = r.i64();
        break;
    case ValueKind::Double:
        item.value = r.f64();
        break;
    case ValueKind::Decimal: {
        // Since version 3: money and quantities as the database keeps them.
        const qint64 units = r.i64();
        const quint8 scale = r.u8();
        // Files of versions 1 and 2 cannot hold this kind. As for the scale, 10^18 is the largest
        // power of ten a qint64 can hold.
        if (version < 3 || scale > 18)
            damaged();
        item.value = QVariant::fromValue(Decimal{units, scale});
        break;
    }
    default:
        damaged();
    }
    item.numberFormat = r.str();
    item.band = r.i32();
    // Besides the indexes of the page's bands, -1 is accepted. The check needs the number of
    // bands, so readPage reads them before the items.
    if (item.band < -1 || item.band >= bands)
        damaged();
    // A version 1 item ends here, and reading on would take bytes of whatever follows it. The
    // remaining members keep their defaults.
    if (version < 2)
        return item;
    const quint8 gradient = r.u8();
    if (gradient >= kGradients)
        damaged();
    item.gradient = Gradient(gradient);
    item.gradientEnd = r.color();
    item.bars.resize(r.count(32));
    for (QRectF& bar : item.bars)
        bar = r.rect();
    item.runs.resize(r.count(40));
    for (DocTextRun& run : item.runs) {
        run.origin = r.point();
        run.text = r.str();
        run.font = readFont(r);
        run.color = r.color();
    }
    item.checked = r.flag();
    // An item with every text and list empty already takes 103 bytes up to its band number, so the
    // bound of 100 refuses no true count.
    const quint32 cells = r.count(100);
    if (cells > 0 && (!withCells || item.type != ReportObject::Type::CrossTab ||
                      qint64(cells) > kMaxCrossTabCells))
        damaged();
    item.cells.reserve(cells);
    for (quint32 i = 0; i < cells; ++i)
        item.cells.push_back(readItem(r, pictures, bands, version, false));
    if (version >= 3)
        item.field = r.str();
    return item;
}

DocPage readPage(Reader& r, Pictures& pictures, quint32 version) {
    DocPage page;
    const double w = r.coordinate();
    page.size = QSizeF(w, r.coordinate());
    if (page.size.width() <= 0 || page.size.height() <= 0)
        damaged();
    // A size within kMaxCoordinate but over the paper limit is well formed, so it gets a message
    // of its own instead of being called damaged.
    if (page.size.width() > kMaxPageUnits || page.size.height() > kMaxPageUnits)
        throw ReportError(text("Страница подготовленного отчета больше %1 мм").arg(kMaxPaperMm));
    page.bands.resize(r.count(29));
    for (DocBand& b : page.bands) {
        const quint8 type = r.u8();
        if (type >= kBandTypes)
            damaged();
        b.type = BandType(type);
        b.name = r.str();
        b.top = r.coordinate();
        b.height = r.coordinate();
        b.firstItem = r.i32();
        b.itemCount = r.i32();
    }
    const quint32 items = r.count(100);
    page.items.reserve(items);
    for (quint32 i = 0; i < items; ++i)
        page.items.push_back(readItem(r, pictures, int(page.bands.size()), version, true));
    // Waits until the number of items is known. The sum is made in 64 bits, since 2147483647 + 1
    // would overflow an int. With 5 items, a band starting at 5 passes only if it holds none.
    for (const DocBand& b : page.bands)
        if (b.firstItem < 0 || b.itemCount < 0 || qint64(b.firstItem) + b.itemCount > items)
            damaged();
    return page;
}

} // namespace

// Builds the whole file in memory. The items are gone through twice: first to number the pictures,
// then to write the pages, where writeItem needs those numbers.
QByteArray writePreparedReport(const ReportDocument& document) {
    Writer w;
    w.out().append(kSignature, sizeof kSignature);
    w.u32(kPreparedReportVersion);
    // Pictures once each: a logo on every page is stored once.
    QHash<qint64, int> imageIndex;
    // The pointers lead into the document, which must stay unchanged during the call. A picture's
    // position here is the number kept in imageIndex, so the two must grow together. Copies of one
    // QImage share a cacheKey(); equal pictures loaded separately do not, and are stored
    // separately.
    std::vector<const QImage*> images;
    for (const DocPage& page : document.pages)
        for (const DocItem& item : page.items)
            if (!item.image.isNull() && !imageIndex.contains(item.image.cacheKey())) {
                imageIndex.insert(item.image.cacheKey(), int(images.size()));
                images.push_back(&item.image);
            }
    w.u32(quint32(images.size()));
    for (const QImage* image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image->save(&buffer, "PNG");
        w.bytes(png);
    }
    w.u32(quint32(document.pages.size()));
    for (const DocPage& page : document.pages) {
        w.f64(page.size.width());
        w.f64(page.size.height());
        w.u32(quint32(page.bands.size()));
        for (const DocBand& b : page.bands) {
            w.u8(quint8(b.type));
            w.str(b.name);
            w.f64(b.top);
            w.f64(b.height);
            w.i32(b.firstItem);
            w.i32(b.itemCount);
        }
        w.u32(quint32(page.items.size()));
        for (const DocItem& item : page.items)
            writeItem(w, item, imageIndex, true);
    }
    writeOutline(w, document.outline);
    return w.out();
}

ReportDocument readPreparedReport(const QByteArray& data) {
    // The least is 12 bytes, 8 of signature and 4 of version. The size is tested first, so memcmp
    // cannot run past a shorter array.
    if (data.size() < qsizetype(sizeof kSignature + 4) ||
        std::memcmp(data.constData(), kSignature, sizeof kSignature) != 0)
        throw ReportError(text("Файл не является подготовленным отчетом"));
    if (data.size() > kMaxPreparedReportSize)
        throw ReportError(text("Файл подготовленного отчета слишком велик"));
    Reader r(data);
    r.take(sizeof kSignature);
    const quint32 version = r.u32();
    if (version == 0)
        damaged(); // no program wrote a version 0
    if (version > kPreparedReportVersion)
        throw ReportError(
            text("Подготовленный отчет записан более новой версией программы (версия файла %1)")
                .arg(version));
    std::vector<QByteArray> encoded(r.count(4));
    for (QByteArray& png : encoded)
        png = r.rawBytes();
    // The encoded pictures still point into the caller's data. Decoded images and texts have
    // memory of their own, so the returned document does not depend on it.
    Pictures pictures(std::move(encoded));
    ReportDocument doc;
    doc.pages.resize(r.count(24));
    for (DocPage& page : doc.pages)
        page = readPage(r, pictures, version);
    // Comes after the pages, whose count bounds the page numbers of the entries.
    doc.outline = readOutline(r, int(doc.pages.size()), 0);
    // Bytes left over mean the file does not have the layout just read, even though each single
    // check passed.
    if (r.left() != 0)
        damaged();
    return doc;
}

void savePreparedReport(const ReportDocument& document, const QString& fileName) {
    ReplacingFile file(fileName);
    // A failed write is not reported here: ReplacingFile keeps the first error and commit() throws
    // it. If anything throws before the rename, an older file of that name stays and the
    // destructor removes the temporary one.
    file.writeAll(writePreparedReport(document));
    file.commit();
}

ReportDocument loadPreparedReport(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(
            text("Не удалось открыть файл «%1»: %2").arg(fileName, file.errorString()));
    // Refuses a large file before reading it. One that grows afterwards gives at most one byte
    // over the limit, which readPreparedReport then refuses.
    if (file.size() > kMaxPreparedReportSize)
        throw ReportError(text("Файл «%1» слишком велик для подготовленного отчета").arg(fileName));
    // One byte more than allowed tells a file that grew since its size was asked.
    const QByteArray data = file.read(kMaxPreparedReportSize + 1);
    try {
        return readPreparedReport(data);
    } catch (const ReportError& e) {
        // The parser knows no file name, so it is added here; the errors thrown above already
        // carry it.
        throw ReportError(text("Файл «%1»: %2").arg(fileName, e.message()));
    }
}

} // namespace brindova::report
