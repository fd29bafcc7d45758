#pragma once

#include "report/ReportTemplate.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

namespace brindova::report {

// Letters, digits and "_", not starting with a digit: a name an expression can write bare.
bool isPlainName(const QString& name);

// The checks a template's values pass when typed in by hand (the designer's property rows).
// Each returns the value to store or throws ReportError with the message for the user; none
// changes the template.
namespace validate {

// A number with a decimal point or comma.
double number(const QString& text);
double nonNegative(double value);
// да/нет, true/false, 1/0.
bool flag(const QString& text);
// An empty text is no colour (an invalid QColor).
QColor color(const QString& text);

QString plainName(const QString& text);
QString parameterType(const QString& text);
// A dataset's new name: plain and not another dataset's.
QString datasetName(const ReportTemplate& report, const ReportDataset& self, const QString& text);
// Empty (no master) or another dataset of the template that does not need this one to open.
QString masterDataset(const ReportTemplate& report, const ReportDataset& self, const QString& text);
// "NAME=expression; NAME=expression", whose fields come from datasets that do not need this one
// to open.
std::vector<DatasetParam> datasetParams(const ReportTemplate& report, const ReportDataset& self,
                                        const QString& text);

double paperSize(double mm);
// A new value of one of the page's margins, which must leave room on the paper.
double pageMargin(const ReportPage& page, double ReportPage::*margin, double mm);

QString bandDataset(const ReportTemplate& report, const QString& text);
QString groupCondition(const QString& text);
// A band's outline entry: a text whose [..] read as expressions.
QString outlineText(const QString& text);

// A width or height; a line may run backwards, other objects may not.
double objectSize(const ReportObject& object, double value);
double fontSize(double points);
Qt::Alignment horizontalAlignment(const QString& text); // one of horizontalAlignments()
Qt::Alignment verticalAlignment(const QString& text);   // one of verticalAlignments()
// Empty or one of formatKinds().
QString formatKind(const QString& text);
// Frame sides: "all" or a list of left, top, right, bottom.
int frame(const QString& text);
// An expression (brackets around it allowed); empty is none.
QString expression(const QString& text);
QString requiredExpression(const QString& text);
// A rich text's source, within its length.
QString richText(const QString& text);
// The end of a period a date control starts: empty, or another date control of its form.
QString periodEnd(const ReportDialog& dialog, const DialogControl& control, const QString& text);

} // namespace validate

// How the designer names the alignments of a text: left, center, right; top, center, bottom.
const QStringList& horizontalAlignments();
const QStringList& verticalAlignments();
QString horizontalAlignmentName(Qt::Alignment alignment);
QString verticalAlignmentName(Qt::Alignment alignment);

// The inverse of validate::flag and validate::datasetParams.
QString flagText(bool value);
QString datasetParamsText(const std::vector<DatasetParam>& params);

} // namespace brindova::report
