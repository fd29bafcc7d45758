// The file of a prepared report, which the preview opens from anywhere: any bytes are a report
// or a ReportError; a report that was read is written back the same way (write(read(x)) reads
// and writes again unchanged), and the painter draws its pages.
#include "FuzzSupport.h"
#include "report/PreparedReport.h"
#include "report/ReportError.h"
#include "report/ReportPainter.h"

#include <QGuiApplication>
#include <QPainter>

using namespace brindova::report;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Drawing text needs a GUI application (without a display).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ReportDocument doc;
    try {
        doc = readPreparedReport(bytes);
    } catch (const ReportError&) {
        return 0;
    }
    const QByteArray written = writePreparedReport(doc);
    ReportDocument again;
    try {
        again = readPreparedReport(written);
    } catch (const ReportError& e) {
        std::fprintf(stderr, "the written report is refused: %s\n", e.what());
        std::abort();
    }
    FUZZ_CHECK(writePreparedReport(again) == written);
    // Each page drawn small, as the preview's thumbnails would be.
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    for (const DocPage& page : doc.pages) {
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        const double scale = 64 / std::max(page.size.width(), page.size.height());
        p.scale(scale, scale);
        paintPage(p, page, 96);
    }
    return 0;
}
