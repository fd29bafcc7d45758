/*
 * Answers questions about a prepared document: which pages show a text, where a search string
 * occurs, what rectangle a hit covers, and which visitor call suits an item. A search produces
 * matches with a page number from 1 and item and cell indexes from 0, and matchRect turns them
 * back into positions in the same lists. A match therefore holds just for the document it was
 * found in, and for as long as its pages and items keep their order.
 */
#include "report/ReportDocument.h"

namespace brindova::report {

QStringList DocPage::texts() const {
    QStringList out;
    for (const DocItem& item : items)
        if (item.type == ReportObject::Type::Text || item.type == ReportObject::Type::RichText)
            out.append(item.text);
    return out;
}

// Compares whole item texts, case included: a page showing "Total: 5" is not found by "Total".
// Page numbers in the result start at 1.
QList<int> ReportDocument::pagesWithText(const QString& text) const {
    QList<int> out;
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].texts().contains(text))
            out.append(int(i) + 1);
    return out;
}

void visitItem(const DocItem& item, DocItemVisitor& visitor) {
    switch (item.type) {
    case ReportObject::Type::Text:
        visitor.visitText(item);
        return;
    case ReportObject::Type::Line:
        visitor.visitLine(item);
        return;
    case ReportObject::Type::Rect:
        visitor.visitRect(item);
        return;
    case ReportObject::Type::Image:
        visitor.visitImage(item);
        return;
    case ReportObject::Type::Barcode:
        visitor.visitBarcode(item);
        return;
    case ReportObject::Type::RichText:
        visitor.visitRichText(item);
        return;
    case ReportObject::Type::CheckBox:
        visitor.visitCheckBox(item);
        return;
    case ReportObject::Type::CrossTab:
        visitor.visitCrossTab(item);
        return;
    case ReportObject::Type::Chart:
        visitor.visitChart(item);
        return;
    }
}

std::vector<TextMatch> findText(const ReportDocument& document, const QString& needle,
                                Qt::CaseSensitivity cs) {
    std::vector<TextMatch> out;
    // An empty needle is contained in any string and would report each searched item as a hit.
    if (needle.isEmpty())
        return out;
    for (size_t p = 0; p < document.pages.size(); ++p) {
        const DocPage& page = document.pages[p];
        for (size_t i = 0; i < page.items.size(); ++i) {
            const DocItem& item = page.items[i];
            if (item.type == ReportObject::Type::CrossTab) {
                for (size_t c = 0; c < item.cells.size(); ++c)
                    if (item.cells[c].text.contains(needle, cs))
                        out.push_back({int(p) + 1, int(i), int(c)});
                // A cross-tab's own text repeats its row titles, which its cells hold as well;
                // searching both would report a title twice.
                continue;
            }
            const bool text = item.type == ReportObject::Type::Text ||
                              item.type == ReportObject::Type::RichText ||
                              item.type == ReportObject::Type::Barcode ||
                              item.type == ReportObject::Type::Chart;
            if (text && item.text.contains(needle, cs))
                out.push_back({int(p) + 1, int(i)});
        }
    }
    return out;
}

QRectF matchRect(const ReportDocument& document, const TextMatch& match) {
    // The indexes are used unchecked, so the match must come from this document: page 3 reads
    // pages[2].
    const DocItem& item = document.pages[size_t(match.page - 1)].items[size_t(match.item)];
    return match.cell < 0 ? item.rect : item.cells[size_t(match.cell)].rect;
}

} // namespace brindova::report
