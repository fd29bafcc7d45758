#pragma once

#include "shell/UMyForm.h"

#include <QDate>

class QDateEdit;

// "Выбор даты": the day the sales journal shows.
class TFrmSelectDate : public TMyForm<QDialog> {
    Q_OBJECT
public:
    explicit TFrmSelectDate(QWidget* parent = nullptr);

    QDateEdit* CalDate = nullptr;

    // Shows the dialog modally with the date; the chosen date on OK, an invalid one on Cancel.
    static QDate Choose(const QDate& date, QWidget* parent);
};
