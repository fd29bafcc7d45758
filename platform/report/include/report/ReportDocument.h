#pragma once

#include "report/ReportTemplate.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QStringList>

#include <vector>

namespace brindova::report {

// A laid-out line of text: its baseline origin relative to the item's top-left corner.
struct DocTextLine {
    QPointF origin;
    QString text;
};

// One positioned item of a prepared page, in layout units from the page's top-left corner.
struct DocItem {
    ReportObject::Type type = ReportObject::Type::Text;
    QString name; // the template object it came from
    QRectF rect;
    QString text; // the evaluated text
    std::vector<DocTextLine> lines;
    ReportFont font;
    QColor textColor = Qt::black;
    int frame = 0;
    double frameWidth = 1;
    QColor frameColor = Qt::black;
    QColor fillColor;
    QImage image;
};

struct DocPage {
    QSizeF size; // layout units
    std::vector<DocItem> items;
    // The texts of the page's text items, top to bottom as placed.
    QStringList texts() const;
};

// The prepared report: what preview, printer and PDF all paint.
struct ReportDocument {
    std::vector<DocPage> pages;
    // 1-based numbers of the pages holding a text item equal to `text`.
    QList<int> pagesWithText(const QString& text) const;
};

} // namespace brindova::report
