#pragma once

#include "report/ReportPeriods.h"
#include "report/ReportTemplate.h"

#include <QDialog>
#include <QVariantMap>

#include <functional>
#include <vector>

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

    // How a refusal (a period whose start is after its end) reaches the user: a warning box;
    // tests listen instead.
    std::function<void(const QString& text)> Message;

protected:
    void done(int result) override;

private:
    struct Editor {
        ReportParameter parameter;
        QWidget* widget;
    };
    std::vector<Editor> m_editors;
    std::vector<PeriodPair> m_periods;
};

} // namespace brindova::report
