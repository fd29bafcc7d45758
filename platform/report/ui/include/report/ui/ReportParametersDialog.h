#pragma once

#include "report/ReportTemplate.h"

#include <QDialog>
#include <QVariantMap>

namespace brindova::report {

// Asks the values of a template's parameters before a run, one editor per parameter by type.
class ReportParametersDialog : public QDialog {
    Q_OBJECT
public:
    ReportParametersDialog(const ReportTemplate& report, const QVariantMap& values,
                           QWidget* parent = nullptr);
    QVariantMap values() const;

    // Shows the dialog; on OK puts the entered values into `values`.
    static bool ask(const ReportTemplate& report, QVariantMap& values, QWidget* parent = nullptr);

private:
    struct Editor {
        ReportParameter parameter;
        QWidget* widget;
    };
    std::vector<Editor> m_editors;
};

} // namespace brindova::report
