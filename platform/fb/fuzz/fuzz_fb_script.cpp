// The script splitter: any text gives statements or an FbError naming a line; every statement
// is trimmed text of the script and starts on a line of it, in order.
#include "FuzzSupport.h"
#include "fb/FbScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<FbScript::Statement> statements;
    try {
        statements = FbScript::split(text);
    } catch (const FbError&) {
        return 0;
    }
    const int lines = int(text.count(u'\n')) + 1;
    int previous = 1;
    for (const FbScript::Statement& s : statements) {
        FUZZ_CHECK(!s.sql.isEmpty() && s.sql == s.sql.trimmed());
        FUZZ_CHECK(s.line >= previous && s.line <= lines);
        previous = s.line;
    }
    return 0;
}
