#pragma once

#include "report/ReportPeriods.h"
#include "report/ReportTemplate.h"

#include <QDialog>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace brindova::report {

// A template's own input form: its labels, edits, combo boxes, date edits and check boxes, one
// under another, each input with its caption. OK keeps the values for the template's
// expressions; a period whose start is after its end is refused and the form stays open.
class ReportDialogForm : public QDialog {
    Q_OBJECT
public:
    ReportDialogForm(const ReportDialog& dialog, const QVariantMap& values,
                     QWidget* parent = nullptr);
    // The form's values by control name.
    QVariantMap values() const;
    // How a refusal reaches the user: a warning box; tests listen instead.
    std::function<void(const QString& text)> Message;

    // Shows each form of the template in turn; on OK of the last puts the values into `values`.
    // Cancel on any form returns false: nothing is to be prepared.
    static bool askAll(const ReportTemplate& report, QVariantMap& values,
                       QWidget* parent = nullptr);

protected:
    void done(int result) override;

private:
    struct Editor {
        DialogControl control;
        QWidget* widget;
    };
    std::vector<Editor> m_editors;
    std::vector<PeriodPair> m_periods;
};

} // namespace brindova::report
