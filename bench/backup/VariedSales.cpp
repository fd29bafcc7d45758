/*
 * Fills a database with a repeatable set of made-up sales, drawn at random from fixed word lists.
 * The reference rows (halls, goods, desks) go in first, because the sales name them by number and
 * charge the goods at the prices drawn there. Each sale is then written as a document with its
 * periods, goods lines, payments and journal rows, while a running total carries the money from
 * the priced rows to the payments. One seeded generator supplies every random choice, so adding,
 * dropping or moving a draw changes the rows that follow it.
 */
#include "VariedSales.h"

#include "base/Decimal.h"
#include "fb/FbQuery.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

namespace variedsales {

namespace {

// The length of a list sets the range of the draw made from it, so adding a name changes the data
// for the same seed. These 30 names and the 40 surnames below give 1200 different people.
const QStringList kFirstNames = {
    "Александр", "Алексей",   "Анна",   "Андрей",  "Валентина", "Виктор", "Галина", "Дмитрий",
    "Евгений",   "Екатерина", "Елена",  "Игорь",   "Ирина",     "Кирилл", "Ксения", "Людмила",
    "Максим",    "Марина",    "Михаил", "Наталья", "Николай",   "Олег",   "Ольга",  "Павел",
    "Роман",     "Светлана",  "Сергей", "Татьяна", "Юлия",      "Ярослав"};
const QStringList kSurnames = {
    "Иванов",   "Петров",  "Сидоров", "Кузнецов", "Смирнов",  "Попов",    "Васильев",  "Соколов",
    "Михайлов", "Новиков", "Федоров", "Морозов",  "Волков",   "Алексеев", "Лебедев",   "Семенов",
    "Егоров",   "Павлов",  "Козлов",  "Степанов", "Николаев", "Орлов",    "Андреев",   "Макаров",
    "Никитин",  "Захаров", "Зайцев",  "Соловьев", "Борисов",  "Яковлев",  "Григорьев", "Романов",
    "Воробьев", "Сергеев", "Фролов",  "Белов",    "Тарасов",  "Комаров",  "Киселев",   "Медведев"};
// Taken in turn by hall number, not drawn.
const QStringList kHallKinds = {
    "Сауна финская", "Баня русская",      "Хамам",   "Кедровая бочка", "Бассейн",
    "VIP-зал",       "Массажный кабинет", "Солярий", "Зал для йоги",   "Соляная пещера"};
// Order matters: an item's ID is its position plus one, and Fill decides the unit and VID by
// position too.
const QStringList kGoods = {"Веник березовый",
                            "Веник дубовый",
                            "Веник эвкалиптовый",
                            "Чай травяной",
                            "Чай зеленый",
                            "Квас домашний",
                            "Морс клюквенный",
                            "Минеральная вода",
                            "Полотенце",
                            "Простыня",
                            "Халат",
                            "Тапочки одноразовые",
                            "Шапка банная",
                            "Скраб медовый",
                            "Маска для лица",
                            "Массаж спины",
                            "Массаж классический",
                            "Пилинг солевой",
                            "Обертывание",
                            "Ароматерапия",
                            "Парение",
                            "Мед липовый",
                            "Сухофрукты",
                            "Орехи",
                            "Мороженое",
                            "Кофе эспрессо",
                            "Капучино",
                            "Сок апельсиновый",
                            "Сэндвич",
                            "Салат овощной",
                            "Шашлык",
                            "Рыба копченая",
                            "Пиво безалкогольное",
                            "Лимонад",
                            "Аренда купальника",
                            "Аренда шлепанцев",
                            "Соль для ванн",
                            "Масло эфирное",
                            "Шампунь",
                            "Гель для душа"};
// Shared by the comments of sales, the notes on first periods and the reasons given for returns.
const QStringList kNotes = {"Постоянный клиент",
                            "День рождения, нужен торт",
                            "Просили подготовить веники заранее",
                            "Корпоратив, счет на организацию",
                            "Перенесли с прошлой недели",
                            "Оплата частями",
                            "Скидка по карте лояльности",
                            "Придут с детьми",
                            "Нужна отдельная раздевалка",
                            "Просили не беспокоить",
                            "Подарочный сертификат",
                            "Звонить перед визитом",
                            "Забыли полотенце в прошлый раз",
                            "Аллергия на эвкалипт",
                            "Встреча выпускников",
                            "Предоплата по телефону",
                            "Опоздали на 15 минут",
                            "Продлить при возможности"};
const QStringList kCompanies = {"Ромашка",  "Вектор",      "Гранит", "Север",  "Альфа-Строй",
                                "Меридиан", "Техносервис", "Лотос",  "Восток", "Импульс"};
const QStringList kPaymentNotes = {"карта",      "наличные",  "перевод",
                                   "сертификат", "сдача 500", "чек выдан"};

// Wraps the seeded generator. Each call moves the sequence on, so a Draw is passed through the
// whole fill and not made anew for a row.
class Draw {
public:
    explicit Draw(quint32 seed) : m_rnd(seed) {}
    // From 0 to n - 1, so n must be positive.
    int below(int n) { return int(m_rnd.bounded(n)); }
    // Both ends are included: between(0, 28) is 0 + below(29), which gives 0 to 28.
    int between(int low, int high) { return low + below(high - low + 1); }
    // chance(12) holds for the draws 0 to 11, twelve values of a hundred. It uses up a draw
    // whether or not it holds.
    bool chance(int percent) { return below(100) < percent; }
    // The list must not be empty, and the reference is good only while the list lives, as the
    // constants above do.
    const QString& of(const QStringList& list) { return list[below(int(list.size()))]; }
    QString person() { return of(kSurnames) + u' ' + of(kFirstNames); }
    QString phone() {
        // Each group is padded with zeros to its width, so 7 in a two-digit group becomes 07 and
        // the number keeps its length.
        return QStringLiteral("+7 9%1 %2-%3-%4")
            .arg(between(0, 99), 2, 10, QChar(u'0'))
            .arg(between(0, 999), 3, 10, QChar(u'0'))
            .arg(between(0, 99), 2, 10, QChar(u'0'))
            .arg(between(0, 99), 2, 10, QChar(u'0'));
    }
    // What a cashier writes on a sale: a client, often a phone, sometimes a note or a company.
    QString saleComment() {
        QStringList parts{person()};
        if (chance(60))
            parts << phone();
        if (chance(45))
            parts << of(kNotes);
        if (chance(10))
            parts << QStringLiteral("ООО «%1», гостей: %2").arg(of(kCompanies)).arg(between(3, 25));
        return parts.join(QStringLiteral(", "));
    }

private:
    QRandomGenerator m_rnd;
};

// Amounts are kept as whole kopecks and become decimals only when written: 12550 gives 125.50.
Decimal money(qint64 kopecks) {
    return Decimal{kopecks, 2};
}

// The hall's name, as its reference book and the journal's rows name it.
QString hallName(int hall) {
    // Halls count from 1. There are fewer kinds than halls, so the kinds repeat and the number
    // keeps the names distinct: hall 11 takes index 10 % 10 = 0, the first kind again.
    return QStringLiteral("%1 №%2").arg(kHallKinds[(hall - 1) % kHallKinds.size()]).arg(hall);
}

} // namespace

// The IDs are counted from 1 and not asked of the database, so a second call on the same database
// would insert the same ones again. With `sales` at 0 only the reference rows are written.
void Fill(FbConnection& c, int sales) {
    Draw draw(20250101);
    const QDate firstDay(2025, 1, 1);

    FbQuery zal(c, QStringLiteral("insert into SPR_ZAL (ID_ZAL, NAME, IDX) values (:ID, :N, :I)"));
    for (int z = 1; z <= kHalls; ++z) {
        zal.setParam("ID", z);
        zal.setParam("N", hallName(z));
        zal.setParam("I", z);
        zal.exec();
    }
    // Indexed from 0 while ID_TOV starts at 1; the goods lines below read their prices from here,
    // so they match the reference book.
    QList<qint64> goodsPrice;
    FbQuery tov(c, QStringLiteral("insert into SPR_TOV (ID_TOV, NAME, UNIT_EXP, ZENA_EXP, VID) "
                                  "values (:ID, :N, :U, :Z, :V)"));
    for (int t = 0; t < kGoods.size(); ++t) {
        // From 30.00 to 2500.00 in whole tens, with 5.00 added for about a third of the goods.
        goodsPrice << qint64(draw.between(3, 250)) * 1000 + (draw.chance(30) ? 500 : 0);
        tov.setParam("ID", t + 1);
        tov.setParam("N", kGoods[t]);
        tov.setParam("U", t < 15 ? QStringLiteral("шт") : QStringLiteral("усл"));
        tov.setParam("Z", money(goodsPrice.back()));
        tov.setParam("V", t < 15 ? 0 : 1);
        tov.exec();
    }
    QStringList cashiers;
    for (int i = 0; i < 8; ++i)
        cashiers << draw.person();
    // The desks the payments are taken at: a row that names a reference row needs it to exist.
    FbQuery kassa(c, QStringLiteral("insert into SPR_KASSA (ID_KASSA, NAME) values (:ID, :N)"));
    for (int k = 1; k <= kDesks; ++k) {
        kassa.setParam("ID", k);
        kassa.setParam("N", QStringLiteral("Касса %1").arg(k));
        kassa.exec();
    }

    // The name is a variable of the Firebird session, so it outlasts the statement and holds until
    // it is set again. The select is only a means to call the function once, on the single row of
    // rdb$database.
    FbQuery who(c, QStringLiteral("select rdb$set_context('USER_SESSION', 'TQ_USER_NAME', :N) "
                                  "from rdb$database"));
    FbQuery doc(c, QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, KOMMENT, "
                                  "DATETIME_BEG, DATETIME_END) values (:ID, :D, :Z, :K, :B, :E)"));
    FbQuery per(c, QStringLiteral("insert into DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, "
                                  "TIME_END, ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT, "
                                  "KOMMENT, ID_SMENA) values (:ID, :S, :V, :B, :E, :Z, :C, :P, "
                                  ":R, :K, :SM)"));
    FbQuery cnt(c, QStringLiteral("insert into DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT, "
                                  "PRC_DISCOUNT, ID_SMENA) values (:ID, :S, :T, :Z, :C, :R, :SM)"));
    FbQuery pay(c, QStringLiteral("insert into DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, "
                                  "ID_KASSA, KOMMENT, ID_SMENA) values (:ID, :P, :V, :D, :S, :KS, "
                                  ":K, :SM)"));
    FbQuery act(c, QStringLiteral("insert into LOG_USER_MONITOR (VID, ID_OBJ_ZAG, ID_OBJ_CNT, "
                                  "KOMMENT, OBJ_ZAG_NAME, OBJ_CNT_NAME) values (:V, :Z, :C, :K, "
                                  ":ZN, :CN)"));
    // Rounded up past the quotient so that the sales fit in 365 days and the divisor is never
    // zero: 30000 / 365 + 1 = 83 a day, which puts the last sale at day offset 29999 / 83 = 361.
    const int salesPerDay = sales / 365 + 1;
    for (int i = 0; i < sales; ++i) {
        const int id = i + 1;
        const int hall = draw.between(1, kHalls);
        const QDate day = firstDay.addDays(i / salesPerDay);
        // One shift number per day, shared by all sales of that day.
        const int shift = i / salesPerDay + 1;
        // True for the first sale too, so a name is set before any document is written. The next
        // draw may pick the same cashier again.
        if (i % 40 == 0) {
            who.setParam("N", draw.of(cashiers));
            who.scalar();
        }
        // Starts on the half hour from 8:00 to 22:00, one to four hours, sometimes extended.
        const QDateTime begin(day, QTime(8, 0).addSecs(1800 * draw.between(0, 28)));
        const int hours = draw.between(1, 4);
        // May fall on the next day: a start at 22:00 for four hours ends at 02:00. DOCDATE and the
        // shift stay those of the start.
        const QDateTime end = begin.addSecs(3600 * hours);
        const bool extended = draw.chance(12);
        const QDateTime last = extended ? end.addSecs(1800 * draw.between(1, 3)) : end;
        doc.setParam("ID", id);
        doc.setParam("D", day);
        doc.setParam("Z", hall);
        // The comment is drawn only when the chance holds; otherwise an empty FbValue is passed.
        doc.setParam("K", draw.chance(65) ? FbValue(draw.saleComment()) : FbValue());
        doc.setParam("B", begin);
        // The document's end includes the extension, while the first period below stops at `end`.
        doc.setParam("E", last);
        doc.exec();

        // From 800.00 to 3500.00 an hour, in steps of 50.00.
        const qint64 hourPrice = qint64(draw.between(16, 70)) * 5000;
        const int discounts[] = {5, 10, 15, 20};
        const int discount = draw.chance(15) ? discounts[draw.below(4)] : 0;
        // Multiplied before dividing, so whole-number arithmetic loses nothing: 100000 * 2 hours *
        // 90 / 100 = 180000, or 1800.00 after a 10% discount.
        qint64 total = hourPrice * hours * (100 - discount) / 100;
        per.setParam("ID", id);
        per.setParam("S", 1);
        per.setParam("V", 1);
        per.setParam("B", begin);
        per.setParam("E", end);
        per.setParam("Z", money(hourPrice));
        // Quantities carry three decimals: 2 hours are 2000 at scale 3, or 2.000.
        per.setParam("C", Decimal{hours * 1000LL, 3});
        per.setParam("P", draw.between(1, 12));
        per.setParam("R", Decimal{discount * 100LL, 2});
        per.setParam("K", draw.chance(8) ? FbValue(draw.of(kNotes)) : FbValue());
        per.setParam("SM", shift);
        per.exec();
        if (extended) {
            const qint64 minutes = end.secsTo(last) / 60;
            // The extension is charged at the full hourly price, without the sale's discount: 30
            // minutes at 1000.00 add 500.00.
            total += hourPrice * minutes / 60;
            // Parameters keep their values between runs, so only those that differ are set; the
            // document, price and guests stay as in the first period.
            per.setParam("S", 2);
            per.setParam("V", 2);
            per.setParam("B", end);
            per.setParam("E", last);
            // Minutes as a part of an hour in thousandths: 90 * 1000 / 60 = 1500, or 1.500.
            per.setParam("C", Decimal{minutes * 1000 / 60, 3});
            per.setParam("R", Decimal{0, 2});
            per.setParam("K", FbValue());
            per.setParam("SM", FbValue());
            per.exec();
        }
        const int lines = draw.chance(55) ? draw.between(1, 4) : 0;
        for (int l = 1; l <= lines; ++l) {
            // Drawn afresh for each line, so one sale may hold the same goods twice; the line
            // number tells them apart.
            const int goods = draw.below(int(kGoods.size()));
            const int quantity = draw.between(1, 6);
            cnt.setParam("ID", id);
            cnt.setParam("S", l);
            cnt.setParam("T", goods + 1);
            cnt.setParam("Z", money(goodsPrice[goods]));
            cnt.setParam("C", Decimal{quantity * 1000LL, 3});
            cnt.setParam("R", Decimal{0, 2});
            cnt.setParam("SM", shift);
            cnt.exec();
            total += goodsPrice[goods] * quantity;
        }

        // Paid at once, in two parts now and then; a return of a part sometimes.
        const int parts = draw.chance(15) ? 2 : 1;
        qint64 left = total;
        for (int p = 1; p <= parts; ++p) {
            // The last part takes whatever is left, so the payments add up to the total even if
            // halving were to round down.
            const qint64 sum = p < parts ? total / 2 : left;
            left -= sum;
            pay.setParam("ID", id);
            pay.setParam("P", p);
            pay.setParam("V", 1);
            pay.setParam("D", day);
            pay.setParam("S", money(sum));
            pay.setParam("KS", draw.between(1, kDesks));
            pay.setParam("K", draw.chance(30) ? FbValue(draw.of(kPaymentNotes)) : FbValue());
            pay.setParam("SM", shift);
            pay.exec();
        }
        // Reuses the last payment's document, day, desk and shift. The sum stays positive, from a
        // tenth to a half of the total, and VID -1 sets the row apart; the next sale puts VID back
        // to 1.
        if (draw.chance(3)) {
            pay.setParam("P", parts + 1);
            pay.setParam("V", -1);
            pay.setParam("S", money(total / draw.between(2, 10)));
            pay.setParam("K", QStringLiteral("Возврат: %1").arg(draw.of(kNotes)));
            pay.exec();
        }

        // The journal of the sale: made, started, stopped, and a change now and then.
        const QString name = hallName(hall);
        // Takes the first two to four codes of the list in order, so the upper bound must not
        // exceed the list's length.
        const int events = draw.between(2, 4);
        for (int e = 0; e < events; ++e) {
            act.setParam("V", QList<int>{6001, 4001, 4002, 6002}[e]);
            act.setParam("Z", id);
            act.setParam("C", hall);
            // Only the times are given for the period, so one that runs past midnight reads like
            // 22:00-02:00.
            act.setParam("K", QStringLiteral("%1 %2-%3")
                                  .arg(day.toString(QStringLiteral("dd.MM.yyyy")),
                                       begin.time().toString(QStringLiteral("HH:mm")),
                                       last.time().toString(QStringLiteral("HH:mm"))));
            act.setParam("ZN", QStringLiteral("Продажа № %1").arg(id));
            act.setParam("CN", name);
            act.exec();
        }
    }
    // The only commit here, so all the rows go in as one transaction. Retaining keeps the
    // transaction open for the caller to go on with.
    c.defaultTransaction().commitRetaining();
}

} // namespace variedsales
