// Preparing a template over rows held in memory: whatever the template asks of its datasets,
// bands, texts, barcodes, rich texts, cross-tabs, charts and forms, the layout run ends in a
// document or a ReportError, within bounded time and memory.
#include "FuzzSupport.h"
#include "base/Clock.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"

#include <QApplication>

using namespace brindova::report;

namespace {

// The same few rows for any statement, filtered by nothing: datasets, masters and details all
// find data.
class Rows : public ReportDataSource {
public:
    QueryResult query(const QString&, const QVariantMap&) override {
        QueryResult r;
        r.columns = {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("SUMMA"),
                     QStringLiteral("DT"), QStringLiteral("HALL")};
        r.rows.append({1, QStringLiteral("Баня"), 100.5, QDate(2024, 3, 1), QStringLiteral("A")});
        r.rows.append({2, QStringLiteral("Сауна"), 0, QDate(2024, 3, 2), QStringLiteral("A")});
        r.rows.append({3, QVariant(), -7, QVariant(), QStringLiteral("B")});
        return r;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Text is measured with real fonts, which needs a GUI application (without a display);
    // charts are laid out by Qt Charts, which needs the widgets' one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ReportEngine engine;
    try {
        engine.loadTemplate(text);
    } catch (const ReportError&) {
        return 0;
    }
    Rows rows;
    const FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    engine.setDataSource(&rows);
    engine.setClock(&clock);
    engine.variables().set(QStringLiteral("Код_Смены"), 5, QStringLiteral("Контекст"));
    try {
        engine.prepare();
    } catch (const ReportError&) {
    }
    return 0;
}
