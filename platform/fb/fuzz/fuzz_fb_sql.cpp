// Statement text: the lexer, the named-parameter parser and the report datasets' checks.
// Tokens cover the text without gaps; putting "?" for the parameters changes nothing else the
// server reads (its literals and comments stay the same); the report layer names exactly the
// parameters the statement layer binds.
#include "FuzzSupport.h"
#include "fb/FbQuery.h"
#include "fb/FbSqlLexer.h"
#include "report/ReportDataSource.h"

#include <QStringList>

namespace {

QStringList opaque(const QString& sql) {
    QStringList out;
    qsizetype at = 0;
    fbSqlForEachToken(sql, [&](const FbSqlToken& t) {
        FUZZ_CHECK(t.begin == at && t.end > t.begin && t.end <= sql.size());
        at = t.end;
        if (t.isOpaque())
            out << t.text(sql).toString();
    });
    FUZZ_CHECK(at == sql.size());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const FbParsedSql parsed = FbParsedSql::parse(sql);
    FUZZ_CHECK(opaque(parsed.sql) == opaque(sql));

    QStringList distinct;
    for (const QString& name : parsed.positions)
        if (!distinct.contains(name))
            distinct << name;
    QStringList named;
    for (const QString& name : brindova::report::sqlParameterNames(sql))
        named << name.toUpper();
    FUZZ_CHECK(named == distinct);

    brindova::report::isSingleSelect(sql);
    return 0;
}
