#include "report/ReportDocument.h"

namespace brindova::report {

QStringList DocPage::texts() const {
    QStringList out;
    for (const DocItem& item : items)
        if (item.type == ReportObject::Type::Text)
            out.append(item.text);
    return out;
}

QList<int> ReportDocument::pagesWithText(const QString& text) const {
    QList<int> out;
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].texts().contains(text))
            out.append(int(i) + 1);
    return out;
}

} // namespace brindova::report
