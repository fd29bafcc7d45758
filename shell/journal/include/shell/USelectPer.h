#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>

class QDateEdit;

// "Период": two dates without time for a journal's period. A plain dialog without a stored
// layout: the caller fills both dates, shows it modally and reads them back after OK. OK takes
// only a period that does not end before it starts; otherwise it says so and stays open.
class TFrmSelectPer : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSelectPer(QWidget* parent = nullptr);

    // Why the period cannot be taken, empty when it can.
    static QString PeriodProblem(const QDate& beg, const QDate& end);

    QDateEdit* CalBeg = nullptr; // "Начало периода"
    QDateEdit* CalEnd = nullptr; // "Окончание периода"
    // How the dialog tells a refusal: a message box unless a test says otherwise.
    std::function<void(const QString& text)> Message;

    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
};
