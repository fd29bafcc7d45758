// Barcodes through libzint's vector output: the bars as rectangles, so that a printer and a PDF
// get them sharp at any size.
#include "ReportObjects.h"
#include "TextLayout.h"
#include "report/ReportText.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace brindova::report {

namespace {

struct Symbology {
    const char* kind;
    const char* caption;
    int symbology;
    int minDigits = 0; // digits only, this many or maxDigits (the check digit given)
    int maxDigits = 0;
};

const Symbology kSymbologies[] = {
    {"code128", "Code 128", BARCODE_CODE128}, {"ean13", "EAN-13", BARCODE_EANX, 12, 13},
    {"ean8", "EAN-8", BARCODE_EANX, 7, 8},    {"upca", "UPC-A", BARCODE_UPCA, 11, 12},
    {"code39", "Code 39", BARCODE_CODE39},    {"itf14", "ITF-14", BARCODE_ITF14, 13, 14},
    {"qr", "QR-код", BARCODE_QRCODE},         {"datamatrix", "Data Matrix", BARCODE_DATAMATRIX},
    {"pdf417", "PDF417", BARCODE_PDF417},
};

const Symbology* find(const QString& kind) {
    for (const Symbology& s : kSymbologies)
        if (kind == QLatin1String(s.kind))
            return &s;
    return nullptr;
}

QString reason(int code) {
    switch (code) {
    case ZINT_ERROR_TOO_LONG:
        return text("значение неверной длины");
    case ZINT_ERROR_INVALID_DATA:
        return text("недопустимые символы в значении");
    case ZINT_ERROR_INVALID_CHECK:
        return text("неверная контрольная цифра");
    default:
        return text("значение не удалось закодировать");
    }
}

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

} // namespace

QString barcodeCaption(const QString& kind) {
    const Symbology* s = find(kind);
    return s ? text(s->caption) : kind;
}

BarcodeDrawing drawBarcode(const QString& kind, const QString& value, bool showText,
                           const QSizeF& box) {
    BarcodeDrawing out;
    const Symbology* sym = find(kind);
    auto failed = [&](const QString& why) {
        out.error = text("Штрихкод %1: %2").arg(sym ? text(sym->caption) : kind, why);
        return out;
    };
    if (!sym)
        return failed(text("неизвестный вид"));
    if (value.isEmpty())
        return failed(text("нет значения"));
    if (value.size() > kMaxBarcodeData)
        return failed(text("значение длиннее %1 знаков").arg(kMaxBarcodeData));
    if (sym->minDigits > 0) {
        const bool digits = std::all_of(value.begin(), value.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        if (!digits || (value.size() != sym->minDigits && value.size() != sym->maxDigits))
            return failed(text("нужно %1 или %2 цифр").arg(sym->minDigits).arg(sym->maxDigits));
    }
    if (box.width() <= 0 || box.height() <= 0)
        return out;
    std::unique_ptr<zint_symbol, SymbolDeleter> s(ZBarcode_Create());
    if (!s)
        return failed(reason(ZINT_ERROR_MEMORY));
    s->symbology = sym->symbology;
    s->input_mode = UNICODE_MODE;
    s->show_hrt = showText ? 1 : 0;
    const QByteArray utf8 = value.toUtf8();
    int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                             int(utf8.size()));
    if (rc >= ZINT_ERROR)
        return failed(reason(rc));
    rc = ZBarcode_Buffer_Vector(s.get(), 0);
    if (rc >= ZINT_ERROR || !s->vector || s->vector->width <= 0 || s->vector->height <= 0)
        return failed(reason(rc));
    const zint_vector& v = *s->vector;

    // Matrix codes keep their proportions, centred in the box. A row of bars takes the box's
    // width; its bars grow to the box's height above what lies below them (the longer guard
    // bars of an EAN and the text), which keeps its proportions.
    const bool square = ZBarcode_Cap(sym->symbology, ZINT_CAP_FIXED_RATIO) != 0;
    double barsBottom = 0;
    for (const zint_vector_rect* r = v.rectangles; r; r = r->next)
        barsBottom = barsBottom > 0 ? std::min(barsBottom, double(r->y + r->height))
                                    : double(r->y + r->height);
    double sx = std::min(box.width() / v.width, box.height() / v.height);
    double dx = (box.width() - v.width * sx) / 2;
    double dy = (box.height() - v.height * sx) / 2;
    double barsScale = sx;
    if (!square && barsBottom > 0) {
        const double wide = box.width() / v.width;
        const double barsHeight = box.height() - (v.height - barsBottom) * wide;
        // A box too low for the bars keeps the whole symbol's proportions.
        if (barsHeight >= barsBottom * wide * 0.25) {
            sx = wide;
            dx = 0;
            dy = 0;
            barsScale = barsHeight / barsBottom;
        }
    }
    auto mapY = [&](double y) {
        return dy +
               (y <= barsBottom ? y * barsScale : barsBottom * barsScale + (y - barsBottom) * sx);
    };
    for (const zint_vector_rect* r = v.rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour != 7) // only the foreground and black print as bars
            continue;
        const double top = mapY(r->y);
        out.bars.push_back(
            QRectF(dx + r->x * sx, top, r->width * sx, mapY(r->y + r->height) - top));
    }
    for (const zint_vector_hexagon* h = v.hexagons; h; h = h->next)
        out.bars.push_back(QRectF(dx + (h->x - h->diameter / 2) * sx, mapY(h->y - h->diameter / 2),
                                  h->diameter * sx, h->diameter * sx));
    for (const zint_vector_string* str = v.strings; str; str = str->next) {
        if (out.lines.empty()) {
            out.font.family = QStringLiteral("DejaVu Sans");
            // zint's size is the text's height in its units; a point is 4/3 of a layout unit.
            out.font.size = std::clamp(str->fsize * sx * 72.0 / kUnitsPerInch, 1.0, 500.0);
        }
        const QString line =
            QString::fromUtf8(reinterpret_cast<const char*>(str->text), str->length);
        const double width = textWidth(line, out.font);
        double x = dx + str->x * sx;
        if (str->halign == 0)
            x -= width / 2;
        else if (str->halign == 2)
            x -= width;
        out.lines.push_back({QPointF(x, mapY(str->y)), line});
    }
    return out;
}

} // namespace brindova::report
