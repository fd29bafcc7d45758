#pragma once

#include "report/ReportTemplate.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace brindova::report {

// The largest picture the engine takes in or draws: 64 million points (256 MB in colour).
constexpr qint64 kMaxPicturePixels = 64LL * 1024 * 1024;

// A laid-out line of text: its baseline origin relative to the item's top-left corner.
struct DocTextLine {
    QPointF origin;
    QString text;
    bool operator==(const DocTextLine&) const = default;
};

// A piece of a rich text in one font and colour: its baseline origin relative to the item.
struct DocTextRun {
    QPointF origin;
    QString text;
    ReportFont font;
    QColor color;
    bool operator==(const DocTextRun&) const = default;
};

// One positioned item of a prepared page, in layout units from the page's top-left corner.
// A new kind of item adds its kind here and one method to DocItemVisitor: every painter and
// writer then meets it in the one visitor it has.
struct DocItem {
    ReportObject::Type type = ReportObject::Type::Text;
    QString name; // the template object it came from
    QRectF rect;
    QString text; // the evaluated text
    std::vector<DocTextLine> lines;
    ReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    QColor textColor = Qt::black;
    int frame = 0;
    double frameWidth = 1;
    QColor frameColor = Qt::black;
    QColor fillColor;
    QImage image;
    // A text that shows one number and nothing else keeps the number (qint64, Decimal or
    // double), and the number format it is shown in, so that spreadsheets get a number and not
    // its text.
    QVariant value;
    QString numberFormat;
    // What a text, barcode or check box shows, for the tables that name their columns (DBF):
    // the first dataset field its expressions read, else the first variable or function; empty
    // for a text without expressions (a label).
    QString field;
    int band = -1; // index into the page's bands
    // Rectangle: the fill runs from fillColor to gradientEnd.
    Gradient gradient = Gradient::None;
    QColor gradientEnd;
    // Barcode: its bars and modules, filled, relative to the item's top-left corner; `text` is
    // its value and `lines` the text under it. A value it cannot encode leaves no bars and the
    // message in `text` and `lines`.
    std::vector<QRectF> bars;
    // Rich text: its pieces as laid out; `text` is the plain text.
    std::vector<DocTextRun> runs;
    // Check box: ticked or not; `text` says which in words.
    bool checked = false;
    // Cross-tab: its cells, text items placed on the page as the cross-tab itself is.
    std::vector<DocItem> cells;
    // A chart is drawn into `image` when the report is prepared.
};

// One band as placed on a page: the items it put there follow one another.
struct DocBand {
    BandType type = BandType::MasterData;
    QString name;
    double top = 0;
    double height = 0;
    int firstItem = 0;
    int itemCount = 0;
    bool operator==(const DocBand&) const = default;
};

struct DocPage {
    QSizeF size; // layout units
    std::vector<DocItem> items;
    std::vector<DocBand> bands;
    // The texts of the page's text items, top to bottom as placed.
    QStringList texts() const;
};

// An entry of the report's outline: a group or a band marked for it, where it was printed.
struct OutlineEntry {
    QString text;
    int page = 1;   // 1-based
    double top = 0; // layout units from the page's top
    std::vector<OutlineEntry> children;
    bool operator==(const OutlineEntry&) const = default;
};

// The prepared report: what preview, printer and every export work from.
struct ReportDocument {
    std::vector<DocPage> pages;
    std::vector<OutlineEntry> outline;
    // 1-based numbers of the pages holding a text item equal to `text`.
    QList<int> pagesWithText(const QString& text) const;
};

// The one place that tells the kinds of items apart: a painter or writer implements a visitor
// and hands each item to visitItem.
class DocItemVisitor {
public:
    virtual ~DocItemVisitor() = default;
    virtual void visitText(const DocItem& item) = 0;
    virtual void visitLine(const DocItem& item) = 0;
    virtual void visitRect(const DocItem& item) = 0;
    virtual void visitImage(const DocItem& item) = 0;
    virtual void visitBarcode(const DocItem& item) = 0;
    virtual void visitRichText(const DocItem& item) = 0;
    virtual void visitCheckBox(const DocItem& item) = 0;
    virtual void visitCrossTab(const DocItem& item) = 0;
    virtual void visitChart(const DocItem& item) = 0;
};

void visitItem(const DocItem& item, DocItemVisitor& visitor);

// Where a text was found: the page (1-based), the item's index on it and, in a cross-tab, the
// cell's index (-1 for the item itself).
struct TextMatch {
    int page = 0;
    int item = 0;
    int cell = -1;
    bool operator==(const TextMatch&) const = default;
};

// Every text holding `needle` (texts, rich texts, barcodes, the cells of cross-tabs and the
// titles of charts), page by page, in the order placed.
std::vector<TextMatch> findText(const ReportDocument& document, const QString& needle,
                                Qt::CaseSensitivity cs = Qt::CaseInsensitive);
// Where on its page a match lies, in layout units.
QRectF matchRect(const ReportDocument& document, const TextMatch& match);

} // namespace brindova::report
