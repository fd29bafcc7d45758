// The template reader and writer: any text is a template or a ReportError, and the text written
// for a template that was read reads back into a template that is written the same way
// (write(read(x)) is stable).
#include "FuzzSupport.h"
#include "report/ReportError.h"
#include "report/ReportTemplate.h"

using namespace brindova::report;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ReportTemplate first;
    try {
        first = parseTemplate(text);
    } catch (const ReportError&) {
        return 0;
    }
    const QString written = writeTemplate(first);
    ReportTemplate second;
    try {
        second = parseTemplate(written);
    } catch (const ReportError& e) {
        std::fprintf(stderr, "the written template is refused: %s\n%s\n", e.what(),
                     written.toUtf8().constData());
        std::abort();
    }
    FUZZ_CHECK(writeTemplate(second) == written);
    return 0;
}
