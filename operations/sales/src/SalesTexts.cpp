/*
 * Turns sale amounts and kind codes into display text; a code without a name is shown as its
 * number.
 */
#include "operations/sales/SalesTexts.h"

#include <QLocale>

QString ShortDecimalText(const Decimal& value) {
    Decimal d = value;
    // Units 1250 at scale 2 become 125 at scale 1, shown with one decimal; at scale 0 zeros stay.
    while (d.scale > 0 && d.units % 10 == 0) {
        d.units /= 10;
        --d.scale;
    }
    return d.toLocaleString(QLocale(), d.scale);
}

QString MoneyText(const Decimal& value) {
    return value.toLocaleString(QLocale(), 2);
}

QString PeriodKindName(int vid) {
    switch (vid) {
    case 1:
        return QStringLiteral("Основное время");
    case 2:
        return QStringLiteral("Продление");
    case 3:
        return QStringLiteral("Сервис");
    default:
        return QString::number(vid);
    }
}

QString PaymentKindName(int vid) {
    switch (vid) {
    case 1:
        return QStringLiteral("Оплата");
    case -1:
        return QStringLiteral("Возврат");
    default:
        return QString::number(vid);
    }
}
