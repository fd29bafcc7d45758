/*
 * Sets up the price list header and line tables for editing, fills and checks their rows, and
 * turns stored codes into Russian captions. Headers and lines are tied by ID_PRICE: the line list
 * is selected by it and a new line gets it before its other defaults. CheckPriceLine refuses a row
 * by throwing FbError. The caption tables are function statics handed out by reference, to be
 * looked up with CodeCaption, StepCaption or BitSetCaption.
 */
#include "operations/PriceLists.h"

#include "fb/FbDataset.h"
#include "fb/FbError.h"
#include "operations/Rights.h"
#include "operations/RowChecks.h"

TListController::Definition PriceListHeaderDefinition() {
    TListController::Definition d =
        TableListDefinition(QStringLiteral("SPR_PRICE_ZAG"), {QStringLiteral("ID_PRICE")},
                            {QStringLiteral("DATE_BEG"), QStringLiteral("DATE_END"),
                             QStringLiteral("ID_PRICE"), QStringLiteral("KOMMENT")},
                            QStringLiteral("select * from SPR_PRICE_ZAG\norder by DATE_BEG desc"));
    d.keyTable = QStringLiteral("KEYS_PRICE");
    RequireEditRight(d, Law::PriceEdit, RightTexts::kNoPriceEdit);
    return d;
}

TListController::Definition PriceListLineDefinition() {
    // Every column of a line, FILTER_NIGHT_CNT too.
    const QStringList columns =
        QStringLiteral("ID_PRICE ID_STR ID_NUMBER KOMMENT ZENA TIME_USE_UNIT TIME_USE_CNT_MIN "
                       "TIME_USE_CNT_MAX FILTER_DAYS_WEEK FILTER_HOUR_BEG FILTER_HOUR_END "
                       "RESERV_VID IDX STEP_ROUND IS_EDIT_CNT ON_PEOPLE MIN_CNT_PEOPLE ID_TOV "
                       "TIME_USE_VID TIME_USE_CNT TIME_CLEANING FILTER_NIGHT_CNT")
            .split(u' ');
    // arg() puts just the parameter's name into the text; the price list's number is bound to it
    // later. ID_STR breaks ties between lines of equal IDX, which is the normal case for new
    // lines, as they start with IDX 0.
    TListController::Definition d = TableListDefinition(
        QStringLiteral("SPR_PRICE_CNT"), {QStringLiteral("ID_PRICE"), QStringLiteral("ID_STR")},
        columns,
        QStringLiteral("select * from SPR_PRICE_CNT\nwhere id_price = :%1\norder by IDX,id_str")
            .arg(QString::fromLatin1(kPriceLinesParam)));
    d.keyScopeField = QStringLiteral("ID_PRICE");
    d.keyTable = QStringLiteral("KEYS_PRICE_CNT");
    RequireEditRight(d, Law::PriceEdit, RightTexts::kNoPriceEdit);
    return d;
}

// A document counts once however many of its time rows name the price list: three rows of one
// document give 1. The count replaces %1 in the sentence.
const std::vector<ReferenceUse>& PriceListUses() {
    static const std::vector<ReferenceUse> uses{
        {"select count(distinct ID_DOC) from DOC_EXP_TIMES where ID_PRICE_ZAG = :ID",
         "Прайс-лист используется в продажах: %1"},
    };
    return uses;
}

// Both ends get the same day, so a header left untouched covers a single day.
void SetNewPriceListDefaults(FbDataset& header, const QDate& today) {
    header.setField(QStringLiteral("DATE_BEG"), today);
    header.setField(QStringLiteral("DATE_END"), today);
    header.setField(QStringLiteral("KOMMENT"), QString());
}

void SetNewPriceLineDefaults(FbDataset& line, int idPrice) {
    // The price list first: the new line's number is drawn within it.
    line.setField(QStringLiteral("ID_PRICE"), idPrice);
    for (const char* zero :
         {"IDX", "ID_NUMBER", "STEP_ROUND", "IS_EDIT_CNT", "ON_PEOPLE", "MIN_CNT_PEOPLE"})
        line.setField(QString::fromLatin1(zero), 0);
}

// These columns become null, not zero. For STEP_ROUND the difference shows: StepCaption gives an
// empty text for null, but the caption of "0" for zero.
void ClearCopiedPriceLine(FbDataset& line) {
    for (const char* empty : {"ID_TOV", "STEP_ROUND", "FILTER_NIGHT_CNT"})
        line.setField(QString::fromLatin1(empty), FbValue());
}

// Throws on a negative price or reversed hours, but just when this post brings the offending
// value. A row already stored with such a value can still be saved after a change to its other
// columns.
void CheckPriceLine(const FbDataset& line) {
    const QString table = QStringLiteral("SPR_PRICE_CNT");
    const QStringList key{QStringLiteral("ID_PRICE"), QStringLiteral("ID_STR")};
    RefuseNegativePrice(line, table, key, QStringLiteral("ZENA"));
    // The engine reads an empty hour as 0, as here.
    const QString beg = QStringLiteral("FILTER_HOUR_BEG"), end = QStringLiteral("FILTER_HOUR_END");
    const int hourBeg = line.field(beg).toInt(), hourEnd = line.field(end).toInt();
    // Equal hours pass, and 8 to 20 passes; 22 to 6 is refused on a new line. If 22 to 6 is
    // already stored and neither hour changes, both calls return false and the row goes through.
    // The comparison stands first so that the database is asked only about reversed hours.
    if (hourBeg > hourEnd &&
        (PostBringsValue(line, table, key, beg) || PostBringsValue(line, table, key, end)))
        throw FbError(QString::fromUtf8(kPriceHoursReversed).arg(hourBeg).arg(hourEnd));
}

const CodeCaptions& PriceUnitListCaptions() {
    static const CodeCaptions c{
        {0, QStringLiteral("Час")}, {1, QStringLiteral("Сутки")}, {2, QStringLiteral("Период")}};
    return c;
}

// Code 1 has no entry here, unlike in the list's captions, so CodeCaption with this table shows it
// as the bare "1".
const CodeCaptions& PriceUnitCardCaptions() {
    static const CodeCaptions c{{0, QStringLiteral("В час")}, {2, QStringLiteral("Весь период")}};
    return c;
}

// The keys are decimal texts that StepCaption parses, so each must be a valid number.
const StepCaptions& PriceStepListCaptions() {
    static const StepCaptions c{{QStringLiteral("0"), QStringLiteral("Нет")},
                                {QStringLiteral("0.5"), QStringLiteral("30 мин.")}};
    return c;
}

const StepCaptions& PriceStepCardCaptions() {
    static const StepCaptions c{{QStringLiteral("0"), QStringLiteral("Не округлять")},
                                {QStringLiteral("0.5"), QStringLiteral("До 30 минут")}};
    return c;
}

// BitSetCaption pairs the name at index i with bit i, so this order makes Monday bit 0 and Sunday
// bit 6. Moving a name would change the meaning of masks already stored.
const QStringList& WeekDayShortNames() {
    static const QStringList n{QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                               QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
                               QStringLiteral("Вс")};
    return n;
}

const QStringList& WeekDayNames() {
    static const QStringList n{QStringLiteral("Понедельник"), QStringLiteral("Вторник"),
                               QStringLiteral("Среда"),       QStringLiteral("Четверг"),
                               QStringLiteral("Пятница"),     QStringLiteral("Суббота"),
                               QStringLiteral("Воскресенье")};
    return n;
}

// The order matters as for the week days: TariffFits tests bit vid - 1 for vid 1 to 3, so vid 2
// belongs to the second name.
const QStringList& PlacementShortNames() {
    static const QStringList n{QStringLiteral("Осн"), QStringLiteral("Про"),
                               QStringLiteral("Серв")};
    return n;
}

const QStringList& PlacementNames() {
    static const QStringList n{QStringLiteral("Основное"), QStringLiteral("Продление"),
                               QStringLiteral("Сервис")};
    return n;
}

// A code without a caption comes back as its number, so an unexpected value stays visible instead
// of showing blank.
QString CodeCaption(const CodeCaptions& captions, int value) {
    for (const auto& [v, caption] : captions)
        if (v == value)
            return caption;
    return QString::number(value);
}

// Steps are compared as exact decimals, not as text or floating point. Null gives an empty text; a
// step without a caption, such as 1, is shown as its own value.
QString StepCaption(const StepCaptions& captions, const FbValue& step) {
    if (step.isNull())
        return {};
    const Decimal value = step.toExactDecimal();
    for (const auto& [text, caption] : captions)
        if (Decimal::fromString(text) == value)
            return caption;
    return step.toString();
}

// With the short day names, 5 is binary 101 and gives "Пн, Ср"; 0 gives an empty text. Bits beyond
// the last name are ignored, and the limit of 31 keeps the shift clear of the sign bit of a 32-bit
// int.
QString BitSetCaption(const QStringList& names, const FbValue& bits) {
    const int set = bits.toInt();
    QStringList ticked;
    for (int i = 0; i < int(names.size()) && i < 31; ++i)
        if ((set >> i) & 1)
            ticked << names[i];
    return ticked.join(QStringLiteral(", "));
}
