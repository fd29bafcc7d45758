// Price lists of a day, fitting tariffs read from the database, price-list copy and the lookup
// lists.
#include "OperTestDb.h"

namespace {

class Tariffs : public OperDbTest {
protected:
    TariffLine tariff(int idPrice, int idStr, const char* name, int idx) {
        // A line that fits at any time, priced 500.00 (50000 with two decimals); each test then
        // narrows only the fields it is about.
        TariffLine l = AnyTimeTariff(idPrice, idStr, QString::fromUtf8(name), {50000, 2});
        l.idx = idx;
        return l;
    }
};

TEST_F(Tariffs, ValidPriceListsEarliestFirst) {
    const int a = freshId(), b = freshId(), c = freshId();
    // Far-future dates so the lists of other tests never fall on them.
    addPriceList(a, QDate(2301, 1, 10), QDate(2301, 12, 31), QStringLiteral("Зима"));
    addPriceList(b, QDate(2301, 1, 1), QDate(2301, 1, 20), QStringLiteral("Праздники"));
    addPriceList(c, QDate(2301, 2, 1), QDate(2301, 2, 28), QStringLiteral("Февраль"));
    // Both end dates belong to a list: 20 January still has b and 21 January does not. b comes
    // before a, although its id was drawn later, because it starts on 1 January and a on the 10th.
    struct Case {
        QDate date;
        ComboItems want;
    } cases[] = {
        {QDate(2301, 1, 15), {{QStringLiteral("Праздники"), b}, {QStringLiteral("Зима"), a}}},
        {QDate(2301, 1, 20), {{QStringLiteral("Праздники"), b}, {QStringLiteral("Зима"), a}}},
        {QDate(2301, 1, 21), {{QStringLiteral("Зима"), a}}},
        {QDate(2301, 1, 9), {{QStringLiteral("Праздники"), b}}},
        {QDate(2301, 2, 1), {{QStringLiteral("Зима"), a}, {QStringLiteral("Февраль"), c}}},
        {QDate(2302, 1, 1), {}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(FillPriceCombo(ctx, k.date), k.want) << k.date.toString().toStdString();
        // The single-list call must agree with the first item of the combo, and give nothing when
        // the combo is empty.
        std::optional<int> first = ValidPriceList(ctx, k.date);
        if (k.want.empty())
            EXPECT_FALSE(first.has_value());
        else
            EXPECT_EQ(first, k.want.front().key);
    }
}

TEST_F(Tariffs, FittingLinesInIdxOrder) {
    const int p = freshId(), zal = freshId(), other = freshId();
    // The idx values do not follow the line numbers, so the expected order cannot come about by
    // sorting on ID_STR.
    TariffLine day = tariff(p, 1, "День", 20);
    day.filterHourBeg = 8;
    day.filterHourEnd = 18;
    day.reservVid = 1;
    TariffLine evening = tariff(p, 2, "Вечер", 10);
    evening.filterHourBeg = 17;
    evening.filterHourEnd = 24;
    TariffLine weekend = tariff(p, 3, "Выходные", 5);
    // The bits 32 and 64 cover the weekend: the line fits the Saturday case and none of the Monday
    // ones.
    weekend.filterDaysWeek = 32 | 64;
    TariffLine hallOnly = tariff(p, 4, "Только этот зал", 30);
    hallOnly.idNumber = zal;
    // With idx 1 this line would head the results if the hall were not checked.
    TariffLine otherHall = tariff(p, 5, "Другой зал", 1);
    otherHall.idNumber = other;
    TariffLine longStay = tariff(p, 6, "От 3 до 5 часов", 40);
    longStay.timeUseCntMin = 3;
    longStay.timeUseCntMax = 5;
    TariffLine service = tariff(p, 7, "Уборка", 50);
    // A line with reservVid 4 fits a request of vid 3, and day with reservVid 1 fits vid 1 alone.
    // hallOnly leaves the field as it is and fits the kinds 1 to 3.
    service.reservVid = 4;
    TariffLine night = tariff(p, 8, "Ночь 22-2", 60);
    // The hours run past midnight. None of the cases below expects this line, not even the stay
    // from 23:00 to 01:00.
    night.filterHourBeg = 22;
    night.filterHourEnd = 2;
    for (const TariffLine& l :
         {day, evening, weekend, hallOnly, otherHall, longStay, service, night})
        addTariff(l);

    using V = std::vector<int>;
    // Stay lengths are counted in started hours: 12:00 to 15:01 counts as 4 and still fits the
    // line for 3 to 5 hours, 12:00 to 17:01 counts as 6 and does not. An end at 00:00 counts as
    // hour 24, so 20:00 to midnight fits the line for 17 to 24. From 17:00 to 18:00 both hour
    // ranges fit, and evening comes first with idx 10 against 20. Vid 0 fits nothing.
    struct Case {
        const char* what;
        int vid;
        QDateTime b, e;
        V want;
    } cases[] = {
        {"Monday noon, 2 h", 1, dt(2026, 12, 14, 12, 0), dt(2026, 12, 14, 14, 0), {1, 4}},
        {"Monday noon, 3 h", 1, dt(2026, 12, 14, 12, 0), dt(2026, 12, 14, 15, 0), {1, 4, 6}},
        {"3 h 1 min counts 4", 1, dt(2026, 12, 14, 12, 0), dt(2026, 12, 14, 15, 1), {1, 4, 6}},
        {"5 h 1 min counts 6", 1, dt(2026, 12, 14, 12, 0), dt(2026, 12, 14, 17, 1), {1, 4}},
        {"Monday evening", 1, dt(2026, 12, 14, 17, 0), dt(2026, 12, 14, 18, 0), {2, 1, 4}},
        {"ends at midnight", 1, dt(2026, 12, 14, 20, 0), dt(2026, 12, 15, 0, 0), {2, 4, 6}},
        {"Saturday noon", 1, dt(2026, 12, 19, 12, 0), dt(2026, 12, 19, 13, 0), {3, 1, 4}},
        {"extension", 2, dt(2026, 12, 14, 12, 0), dt(2026, 12, 14, 13, 0), {4}},
        {"service", 3, dt(2026, 12, 14, 12, 0), dt(2026, 12, 14, 13, 0), {4, 7}},
        {"overnight", 1, dt(2026, 12, 14, 23, 0), dt(2026, 12, 15, 1, 0), {4}},
        {"no kind", 0, dt(2026, 12, 14, 12, 0), dt(2026, 12, 14, 13, 0), {}},
    };
    for (const Case& c : cases) {
        V got;
        for (const ComboItem& i : FillTariffCombo(ctx, p, zal, c.vid, c.b, c.e))
            got.push_back(i.key);
        EXPECT_EQ(got, c.want) << c.what;
    }
    // The item text is the tariff's name, there is no blank first item, and a price list without
    // lines gives an empty combo.
    ComboItems items =
        FillTariffCombo(ctx, p, zal, 1, dt(2026, 12, 14, 12, 0), dt(2026, 12, 14, 14, 0));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, QStringLiteral("День"));
    EXPECT_TRUE(
        FillTariffCombo(ctx, freshId(), zal, 1, dt(2026, 12, 14, 12, 0), dt(2026, 12, 14, 14, 0))
            .empty());
}

TEST_F(Tariffs, ReadLineKeepsExactValues) {
    const int p = freshId();
    TariffLine l = tariff(p, 3, "Почасовой", 1);
    l.zena = {123456, 2};
    l.stepRound = true;
    l.isEditCnt = true;
    l.onPeople = true;
    l.minCntPeople = 4;
    l.timeUseUnit = 1;
    l.idTov = 77;
    addTariff(l);
    std::optional<TariffLine> r = ReadTariffLine(ctx, p, 3);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->zena, (Decimal{123456, 2}));
    EXPECT_TRUE(r->stepRound);
    EXPECT_TRUE(r->isEditCnt);
    EXPECT_TRUE(r->onPeople);
    EXPECT_EQ(r->minCntPeople, 4);
    EXPECT_EQ(r->timeUseUnit, 1);
    EXPECT_EQ(r->idTov, 77);
    EXPECT_FALSE(ReadTariffLine(ctx, p, 4).has_value());
}

TEST_F(Tariffs, CopyKeepsLineNumbersAndValues) {
    const int src = freshId(), dst = freshId();
    // The line numbers 2 and 5 leave gaps, so a copy that renumbered its lines would be noticed.
    TariffLine a = tariff(src, 2, "Вторая", 10);
    a.zena = {99999, 2};
    a.stepRound = true;
    TariffLine b = tariff(src, 5, "Пятая", 1);
    b.idNumber = 3;
    b.filterDaysWeek = 31;
    b.filterHourBeg = 9;
    b.filterHourEnd = 21;
    b.reservVid = 2;
    b.onPeople = true;
    b.minCntPeople = 2;
    b.idTov = 12;
    addTariff(a);
    addTariff(b);
    ensureRow("SPR_PRICE_ZAG", "ID_PRICE", dst, "KOMMENT");
    CopyPriceList(ctx, src, dst);

    // ID_PRICE is left out because it has to differ between source and copy. ID_STR stands first,
    // so column 0 of each row is the line number.
    const QString cols = QStringLiteral(
        "ID_STR, ID_NUMBER, KOMMENT, TIME_USE_VID, ZENA, TIME_USE_CNT, TIME_USE_UNIT, "
        "TIME_USE_CNT_MIN, TIME_USE_CNT_MAX, TIME_CLEANING, FILTER_DAYS_WEEK, FILTER_HOUR_BEG, "
        "FILTER_HOUR_END, RESERV_VID, ID_TOV, IDX, STEP_ROUND, IS_EDIT_CNT, ON_PEOPLE, "
        "MIN_CNT_PEOPLE");
    // Sorting by line number lets the two row sets be compared position by position.
    auto rows = [&](int id) {
        std::vector<std::vector<FbValue>> out;
        FbQuery q(conn(), QStringLiteral("select %1 from SPR_PRICE_CNT where ID_PRICE = :P "
                                         "order by ID_STR")
                              .arg(cols));
        q.setParam("P", id);
        q.exec();
        while (q.next())
            out.push_back(q.row());
        return out;
    };
    auto s = rows(src), d = rows(dst);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(s, d);
    EXPECT_EQ(d[0][0].toInt(), 2);
    EXPECT_EQ(d[1][0].toInt(), 5);
    // Not copied: the night count.
    EXPECT_TRUE(scalar(QStringLiteral("select max(FILTER_NIGHT_CNT) from SPR_PRICE_CNT "
                                      "where ID_PRICE = :P"),
                       {{"P", dst}})
                    .isNull());

    // A target that already holds one of the line numbers gets nothing at all.
    const int busy = freshId();
    TariffLine clash = tariff(busy, 5, "Своя", 1);
    addTariff(clash);
    EXPECT_THROW(CopyPriceList(ctx, src, busy), FbError);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from SPR_PRICE_CNT where ID_PRICE = :P"),
                     {{"P", busy}})
                  .toInt(),
              1);
}

// The fillers list whole tables: a database of their own, which no other test fills.
TEST(LookupLists, EachTableByNameWithItsFirstItem) {
    FbTestDb db(QStringLiteral("lookups.fdb"));
    db.loadStructure();
    OperContext ctx{db.conn(), {}, nullptr};
    auto exec = [&db](const QString& sql) { FbQuery(db.conn(), sql).exec(); };
    // Where a table gets several rows, the ids do not follow the alphabet, so sorting by name and
    // by id give different results: Бар (2) comes before Основная (1).
    exec(QStringLiteral("insert into SPR_KASSA (ID_KASSA, NAME) values (2, 'Бар')"));
    exec(QStringLiteral("insert into SPR_KASSA (ID_KASSA, NAME) values (1, 'Основная')"));
    exec(QStringLiteral("insert into SPR_STAT (ID_STAT, NAME) values (4, 'Аренда')"));
    exec(QStringLiteral("insert into SPR_SOTR (ID_SOTR, NAME) values (9, 'Иванова')"));
    exec(QStringLiteral("insert into SPR_EQUIP (ID_EQUIP, NAME) values (3, 'Контроллер 1')"));
    exec(QStringLiteral("insert into SPR_ZAL (ID_ZAL, NAME) values (7, 'Сауна')"));
    exec(QStringLiteral("insert into SPR_ZAL (ID_ZAL, NAME) values (6, 'Баня')"));
    exec(QStringLiteral("insert into SPR_TOV (ID_TOV, NAME, VID) values (1, 'Чай', 0)"));
    exec(QStringLiteral("insert into SPR_TOV (ID_TOV, NAME, VID) values (2, 'Массаж', 1)"));
    exec(QStringLiteral("insert into SPR_TOV (ID_TOV, NAME, VID) values (3, 'Вода', 0)"));
    // Three kinds of beginning are expected: no extra item from FillKassaCombo, an entry Все with
    // key 0 in the two hall lists, and a blank item in the others.
    const ComboItem empty{};
    const ComboItem all{QStringLiteral("Все"), 0};
    EXPECT_EQ(FillKassaCombo(ctx),
              (ComboItems{{QStringLiteral("Бар"), 2}, {QStringLiteral("Основная"), 1}}));
    EXPECT_EQ(FillStatCombo(ctx), (ComboItems{empty, {QStringLiteral("Аренда"), 4}}));
    EXPECT_EQ(FillSotrCombo(ctx), (ComboItems{empty, {QStringLiteral("Иванова"), 9}}));
    EXPECT_EQ(FillEquipCombo(ctx), (ComboItems{empty, {QStringLiteral("Контроллер 1"), 3}}));
    const ComboItems halls{all, {QStringLiteral("Баня"), 6}, {QStringLiteral("Сауна"), 7}};
    EXPECT_EQ(FillZalCombo(ctx), halls);
    EXPECT_EQ(FillZalItems(ctx), halls);
    EXPECT_EQ(FillTovCombo(ctx, 0),
              (ComboItems{empty, {QStringLiteral("Вода"), 3}, {QStringLiteral("Чай"), 1}}));
    EXPECT_EQ(FillTovCombo(ctx, 1), (ComboItems{empty, {QStringLiteral("Массаж"), 2}}));
    // A VID that no row has still gives the blank item.
    EXPECT_EQ(FillTovCombo(ctx, 4), (ComboItems{empty}));
}

} // namespace
