#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace brindova::report {

// Geometry of bands and objects is kept in layout units of 1/96 inch, the same on screen,
// printer and PDF; paper and margins are kept in millimetres.
constexpr double kUnitsPerInch = 96.0;
constexpr double kUnitsPerMm = kUnitsPerInch / 25.4;
constexpr int kTemplateVersion = 1;
// How deep bands may nest (a data band and the bands inside it count as two levels). Real reports
// nest a few levels; the reader refuses deeper templates, which every later pass would walk
// recursively.
constexpr int kMaxBandNesting = 64;
// The largest paper a page may have, either way (millimetres).
constexpr double kMaxPaperMm = 5000;

enum class Frame { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };

struct ReportFont {
    QString family = QStringLiteral("Arial");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const ReportFont&) const = default;
};

// A rectangle's fill running from its fill colour to a second colour.
enum class Gradient { None, Horizontal, Vertical };

// Bounds of what the data objects may grow to, far beyond any real report: past them the run
// stops with a message instead of filling the memory.
constexpr qsizetype kMaxCrossTabCells = 100'000;
constexpr int kMaxChartSeries = 50;
constexpr int kMaxChartPoints = 1'000; // categories of a chart
constexpr int kMaxBarcodeData = 2'000; // characters of a barcode's value
constexpr int kMaxRichText = 100'000;  // characters of a rich text, before and after its [..]

struct ReportObject {
    // A new kind also gets its element name in the reader and writer, its item in the layout
    // and a method of DocItemVisitor (ReportDocument.h).
    enum class Type { Text, Line, Rect, Image, Barcode, RichText, CheckBox, CrossTab, Chart };
    Type type = Type::Text;
    QString name;
    QRectF geometry; // relative to the band; a line runs from top-left to bottom-right
    // Text
    QString text;
    bool expressions = true; // [..] in the text are evaluated
    ReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    bool autoHeight = false;
    QString formatKind; // "", "number", "date"
    QString format;     // pattern of the display format
    // Frame and colours (text and rectangle), pen of a line
    int frame = 0; // Frame flags
    double frameWidth = 1;
    QColor frameColor = Qt::black;
    QColor fillColor; // invalid: no fill
    QColor textColor = Qt::black;
    // Image: PNG/JPEG bytes, drawn scaled into the geometry keeping the aspect ratio
    QByteArray imageData;
    // Rectangle: a gradient from fillColor to gradientEnd.
    Gradient gradient = Gradient::None;
    QColor gradientEnd;
    // Barcode: the symbology (one of barcodeKinds()) of the value in `text`; chart: bar, line
    // or pie (chartKinds()).
    QString kind;
    // Barcode: its value printed under it; chart: its legend.
    bool showText = true;
    // Check box: ticked while this expression is true.
    QString condition;
    // Cross-tab and chart: sums of `value` (or counts of rows) over the rows of `dataset`, by
    // `rows` and `columns` (a chart's categories and series; no series: one), all expressions
    // over the dataset's row. A cross-tab adds a total row and column when `totals` is set.
    QString dataset;
    QString rows;
    QString columns;
    QString value;
    QString function = QStringLiteral("sum"); // sum, count
    bool totals = true;
};

enum class BandType {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    MasterData,
    DetailData,
    GroupHeader,
    GroupFooter,
    Summary,
    PageFooter,
};

struct ReportBand {
    BandType type = BandType::MasterData;
    QString name;
    double height = 0;
    QString dataset;   // MasterData / DetailData
    QString condition; // GroupHeader: the expression whose change starts a new group
    // The band's entry in the preview's outline, a text whose [..] are evaluated; empty: none,
    // except that a group header is always listed, by this text, else by its first text as
    // printed, else by its group's value.
    QString outline;
    std::vector<ReportObject> objects;
    // Children of a data band: its group headers and footers (outer first, paired by order)
    // and its detail data bands.
    std::vector<ReportBand> children;
};

struct ReportPage {
    QString name;
    double paperWidth = 210; // mm, portrait
    double paperHeight = 297;
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    std::vector<ReportBand> bands; // top-level bands in any order

    double widthMm() const { return landscape ? paperHeight : paperWidth; }
    double heightMm() const { return landscape ? paperWidth : paperHeight; }
    // Whether the margins leave room on the paper.
    bool marginsFit() const {
        return marginLeft + marginRight < widthMm() && marginTop + marginBottom < heightMm();
    }
    double contentWidth() const { return (widthMm() - marginLeft - marginRight) * kUnitsPerMm; }
};

struct ReportParameter {
    QString name;
    QString caption;
    QString type = QStringLiteral("string"); // string, integer, number, date, datetime, boolean
    QString defaultValue;                    // expression, evaluated before the run
};

// A control of a template's own input form. Each control but a label gives a value that the
// template's expressions read by the control's name.
struct DialogControl {
    enum class Type { Label, Edit, Combo, Date, Check };
    Type type = Type::Edit;
    QString name;
    QString caption;      // a label's text, the words beside an input
    QString defaultValue; // expression, evaluated before the form is shown
    QStringList items;    // combo box: the choices
    // Date: the date control that ends the period this one starts; the form refuses a start
    // after the end.
    QString periodEnd;
};

// A form that asks its controls' values before the report is prepared.
struct ReportDialog {
    QString name;
    QString caption;
    std::vector<DialogControl> controls;
};

struct DatasetParam {
    QString name;
    QString expression;
};

struct ReportDataset {
    QString name;
    QString sql;
    QString master; // master dataset; undeclared parameters then come from its current row
    std::vector<DatasetParam> params;
};

struct ReportTemplate {
    int version = kTemplateVersion;
    std::vector<ReportParameter> parameters;
    std::vector<ReportDataset> datasets;
    std::vector<ReportPage> pages;
    std::vector<ReportDialog> dialogs; // shown in order before the report is prepared

    const ReportDataset* dataset(const QString& name) const;
};

// The datasets that need one another before they can open, through their masters or the fields
// their parameters read: names in order, the first repeated at the end ({"A", "A"} for a dataset
// whose parameter reads itself). Empty when there is no such cycle. A parameter expression that
// cannot be parsed needs nothing here (preparing the report names its fault).
QStringList datasetCycle(const ReportTemplate& report);
// The message for the user that names such a cycle: "... по кругу: «A» → «B» → «A»".
QString datasetCycleMessage(const QStringList& cycle);

// The stored text form. Parsing throws ReportError with the line of the fault; the written text
// leaves out values that equal their defaults.
ReportTemplate parseTemplate(const QString& xml);
QString writeTemplate(const ReportTemplate& report);

// A new template as the designer starts it: one A4 portrait page, 10 mm margins.
ReportTemplate newTemplate();

QString bandTypeName(BandType type);
bool isDataBand(BandType type);

// The types a parameter may have, as the template names them: string, integer, number, date,
// datetime, boolean.
const QStringList& parameterTypes();
// The display formats of a text besides none: number, date.
const QStringList& formatKinds();
bool isFontSize(double points);

// The kinds of barcode, chart and total, and the directions of a gradient, as the template names
// them.
const QStringList& barcodeKinds();
const QStringList& chartKinds();
const QStringList& totalFunctions();
const QStringList& gradientNames(); // "", horizontal, vertical
QString gradientName(Gradient gradient);
// The element names of the form's controls: label, edit, combo, date, check.
QString dialogControlName(DialogControl::Type type);
bool hasValue(const DialogControl& control);

// Frame sides as the template writes them: "all" or a list such as "left,bottom".
QString frameText(int frame);
// Reads such a list; on an unknown side returns nothing and names it in `badSide`.
std::optional<int> parseFrame(const QString& sides, QString* badSide = nullptr);

// Paper and margins of the preview's page setup, for every page of a report.
struct PageSetup {
    double paperWidth = 210; // mm, portrait
    double paperHeight = 297;
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    bool operator==(const PageSetup&) const = default;
};
PageSetup pageSetupOf(const ReportPage& page);
// Puts the setup on every page; throws ReportError when the margins leave no room on the paper.
void applyPageSetup(ReportTemplate& report, const PageSetup& setup);

// Adds the "prepared by" line to the bottom of every page: an existing page footer grows by the
// stamp's height, a page without one gets a footer of that height.
void addFooterStamp(ReportTemplate& report, const QString& text);

} // namespace brindova::report
