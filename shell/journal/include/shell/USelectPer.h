#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;

// "Период": two dates without time for a journal's period. A plain dialog without behaviour of
// its own and without a stored layout: the caller fills both dates, shows it modally and reads
// them back after OK.
class TFrmSelectPer : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSelectPer(QWidget* parent = nullptr);

    QDateEdit* CalBeg = nullptr; // "Начало периода"
    QDateEdit* CalEnd = nullptr; // "Окончание периода"

protected:
    void showEvent(QShowEvent* e) override;
};
