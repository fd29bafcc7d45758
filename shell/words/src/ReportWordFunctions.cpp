/*
 * Makes the number-to-words functions callable from report templates. Registration declares four
 * functions on the engine and installs a single handler, which forwards each call to
 * callReportWordFunction; that dispatches on the name, converts the arguments and returns the text
 * or runs the commit callback.
 */
#include "shell/ReportWordFunctions.h"

#include "report/ExpressionValue.h"
#include "report/ReportEngine.h"
#include "shell/AmountWords.h"

namespace brindova::words {

namespace {

QString capitalized(QString s) {
    // Propis gives an empty text for numbers it can't spell, and an empty string has no first
    // character to change.
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace

QVariant callReportWordFunction(const QString& name, const QVariantList& args,
                                const std::function<void()>& commit, bool* handled) {
    // Set before the dispatch, so it stays true if an argument conversion throws; it is cleared
    // only when no name has matched.
    if (handled)
        *handled = true;
    if (name == QLatin1String("COMMIT")) {
        // Without a callback COMMIT does nothing and still returns 0.
        if (commit)
            commit();
        return qint64(0);
    }
    if (name == QStringLiteral("ПРОПИСЬ"))
        return capitalized(Propis(report::values::toInt64(args.value(0))));
    // One branch serves both names, because the noun comes from the second argument and not from
    // the function's name.
    if (name == QStringLiteral("РУБЛЬ") || name == QStringLiteral("КОПЕЙКА"))
        return WordFormInt64(report::values::toText(args.value(1)),
                             report::values::toInt64(args.value(0)));
    if (handled)
        *handled = false;
    return {};
}

void registerReportWordFunctions(report::ReportEngine& engine, std::function<void()> commit) {
    const QString extra = QStringLiteral("Дополнительные функции");
    engine.addFunction(QStringLiteral("function Пропись(Value:integer):string"), extra,
                       QStringLiteral("Пропись(<Число>)/Возвращает Число прописью"));
    engine.addFunction(QStringLiteral("function Рубль(Value:integer; Skp: string):string"), extra,
                       QStringLiteral("Рубль(<Число>,<рубль;рубля;рублей>)/Возвращает рубль "
                                      "прописью"));
    engine.addFunction(QStringLiteral("function Копейка(Value:integer; Skp: string):string"), extra,
                       QStringLiteral("Копейка(<Число>,<копейка;копейки;копеек>)/Возвращает "
                                      "копейки прописью"));
    engine.addFunction(QStringLiteral("function Commit:integer"), QStringLiteral("Database"),
                       QStringLiteral("Commit"));
    // The handler owns the callback from here on, so whatever the callback refers to must outlive
    // the handler.
    engine.setFunctionHandler(
        [commit = std::move(commit)](const QString& name, const QVariantList& args) {
            return callReportWordFunction(name, args, commit);
        });
}

} // namespace brindova::words
