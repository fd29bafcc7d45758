#pragma once

#include "report/Expression.h"
#include "report/ExpressionValue.h"
#include "report/ReportDataSource.h"
#include "report/ReportDocument.h"
#include "report/ReportEngine.h"
#include "report/ReportTemplate.h"
#include "report/ReportVariables.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QVariantMap>

#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class Clock;

namespace brindova::report {

// What one layout run reads; all of it is borrowed for the run.
struct LayoutInput {
    const ReportTemplate& reportTemplate;
    const QVariantMap& parameters; // every parameter of the template, converted to its type
    const ReportVariables& variables;
    const QList<ReportFunction>& functions;
    const ReportFunctionHandler& functionHandler; // may be empty
    ReportDataSource* source;                     // null: no database
    const Clock* clock;                           // null: the system clock
};

// A run parameter by name, else a program variable (case ignored); nothing when neither exists.
std::optional<QVariant> runValue(const QString& name, const QVariantMap& parameters,
                                 const ReportVariables& variables);

// Lays a template out on pages: bands over the rows of their datasets, groups with their
// headers and footers, aggregates, page breaks, page headers and footers. It is the context
// its expressions evaluate in. One object serves one run.
class ReportLayout : private ExprContext {
public:
    // Parses every text of the template once; throws ReportError on the first bad one.
    explicit ReportLayout(const LayoutInput& input);
    ~ReportLayout() override;

    // Runs the datasets and places the bands; a second pass fills in the page count when a text
    // shows it. Throws ReportError with a message for the user.
    ReportDocument run();

private:
    struct PreparedObject;
    struct PreparedBand;
    struct PreparedPage;
    // A total over a data band, for one aggregate call of a text.
    struct Aggregate {
        const ExprNode* node = nullptr;
        const ReportBand* dataBand = nullptr;
        const ReportBand* resetBand = nullptr; // printing it starts the total again
        qint64 count = 0;
        values::Sum sum;
        QVariant min, max;
        void reset();
    };
    struct DatasetState {
        const ReportDataset* def = nullptr;
        bool opened = false;
        QueryResult result;
        QHash<QString, int> columnIndex;
        int cursor = 0;
        std::vector<DatasetState*> details;
    };

    // ExprContext
    QVariant identifier(const QString& name) override;
    QVariant field(const QString& dataset, const QString& field) override;
    std::optional<QVariant> callHost(const QString& upperName, const QVariantList& args) override;
    QVariant aggregate(const ExprNode& call) override;
    QDateTime now() override;

    // preparation
    std::unique_ptr<PreparedBand> prepareBand(const ReportBand& b, int depth, int outlineLevel);
    std::shared_ptr<const Expression> parseCondition(const ReportBand& b);
    static const ReportBand* findBand(const PreparedBand& pb, const QString& name);
    void registerAggregates(PreparedPage& pp);
    void addAggregate(PreparedPage& pp, PreparedBand& pb, const ExprNode& n,
                      const ReportBand* defaultData, const QString& objectName);

    // datasets
    DatasetState& state(const QString& name);
    void open(DatasetState& d);
    QVariant parameterValue(DatasetState& d, DatasetState* master, const QString& name);
    void moveTo(DatasetState& d, int row);
    static void closeDetails(DatasetState& d);

    // pages
    void runPass(int totalPages);
    void runPage(const PreparedPage& pp);
    void startPage(bool first);
    void finishPage();
    void newPage();
    void runData(const PreparedBand& pb);
    void printFooters(const PreparedBand& pb, size_t downTo);
    void printDataRow(const PreparedBand& pb);
    void printBand(const PreparedBand& pb, bool mayBreak = true);
    void place(const PreparedBand& pb, std::vector<DocItem>& items, double height,
               bool maySplit = true);
    // Puts a band with a cross-tab taller or wider than a page on as many pages as its rows and
    // columns need; false when it has no such cross-tab.
    bool placeSplit(const PreparedBand& pb, std::vector<DocItem>& items, double height);
    // Puts the rows of one part of such a table (the heading row first) down the pages; the
    // band's other items go with the first page of the first part.
    void placeRows(const PreparedBand& pb, const DocItem& table,
                   std::vector<std::vector<DocItem>>& rows, std::vector<DocItem>& items,
                   bool first);
    void placeAll(const PreparedBand& pb, std::vector<DocItem>& items, double height, bool outline);
    void addOutline(const PreparedBand& pb, const std::vector<DocItem>& items);
    QString evaluateText(const TextTemplate& text, const ReportObject* formatFor);
    void accumulate(const ReportBand* band);
    QVariant evaluate(const Expression& e, const QString& where);
    QString formatValue(const ReportObject& o, const QVariant& v);
    // Lays out the band's objects relative to its top-left corner; returns the band's height.
    double layoutBand(const PreparedBand& pb, std::vector<DocItem>& items);
    QImage loadImage(const ReportObject& o);
    // The object's text with its [..] evaluated, each value shown by `show`; `single` gets the
    // value when the text is one expression and nothing else.
    QString evaluateObjectText(const PreparedObject& po,
                               const std::function<QString(const QVariant&)>& show,
                               QVariant* single = nullptr);
    void layoutRichText(const PreparedObject& po, DocItem& item);
    void layoutBarcode(const PreparedObject& po, DocItem& item);
    void layoutCrossTab(const PreparedObject& po, DocItem& item);
    void layoutChart(const PreparedObject& po, DocItem& item);
    // Calls `row` for every row of a cross-tab's or chart's dataset, then puts its cursor back.
    void forEachRow(const PreparedObject& po, const std::function<void()>& row);
    QVariant evaluateFor(const PreparedObject& po, const Expression& e);

    const LayoutInput m_input;
    std::vector<std::unique_ptr<PreparedPage>> m_pages;
    std::map<const DatasetParam*, std::shared_ptr<const Expression>> m_paramExprs;
    std::map<const ExprNode*, Aggregate> m_aggregates;
    std::map<QString, DatasetState> m_datasets;
    std::vector<DatasetState*> m_opening; // datasets being opened, the outermost first
    std::map<QString, QueryResult> m_queryCache;
    std::map<const ReportObject*, QImage> m_images;
    // Barcodes and charts made in this run, by object and what they show: the second pass and
    // repeated rows take them from here.
    struct Barcode {
        std::vector<QRectF> bars;
        std::vector<DocTextLine> lines;
        ReportFont font;
        QString error;
    };
    QHash<QPair<const ReportObject*, QString>, Barcode> m_barcodes;
    QHash<QPair<const ReportObject*, QString>, QImage> m_charts;
    // Texts laid out in this run by object and text: the second pass (for the page count)
    // and the second layout of a row with totals find them here.
    struct LaidOut {
        std::vector<DocTextLine> lines;
        double needed = 0;
    };
    QHash<QPair<const ReportObject*, QString>, LaidOut> m_laidOut;
    bool m_usesTotalPages = false;
    int m_totalPages = 0;
    int m_line = 0;
    // Bands placed in this pass; a run stops with an error past the limit.
    static constexpr qint64 kMaxPlacedBands = 1'000'000;
    qint64 m_placed = 0;
    QDateTime m_now;

    ReportDocument m_doc;
    // The open entries of the outline, outermost first: their level and where each lives.
    struct OpenEntry {
        int level;
        std::vector<OutlineEntry>* list;
        size_t index;
    };
    std::vector<OpenEntry> m_outline;
    const PreparedPage* m_page = nullptr;
    QSizeF m_pageSize;
    double m_left = 0, m_top = 0, m_bottom = 0, m_footerHeight = 0, m_y = 0, m_bodyTop = 0;
    double m_width = 0; // between the page's margins
};

} // namespace brindova::report
