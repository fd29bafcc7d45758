#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace brindova::report {
class ReportEngine;
}

namespace brindova::words {

// Registers the functions the program offers to report templates (ПРОПИСЬ, РУБЛЬ, КОПЕЙКА,
// COMMIT) with their declarations, categories and descriptions, and installs a handler for
// them; `commit` makes the shared transaction's changes permanent and keeps it open.
void registerReportWordFunctions(report::ReportEngine& engine, std::function<void()> commit);

// One call of those functions by its upper-case name; `handled` tells whether the name is one
// of them. Throws report::ReportError for a value that is not a number.
QVariant callReportWordFunction(const QString& name, const QVariantList& args,
                                const std::function<void()>& commit, bool* handled = nullptr);

} // namespace brindova::words
