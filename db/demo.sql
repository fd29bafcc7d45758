/*
  Brindova demo data: a small wellness centre to try the program with.
  Run it on a database built from basa.sql:
      isql -q -i demo.sql <database>

  The sales of one working day are dated from CURRENT_DATE: the day the database is made.

  Users: "Администратор" (every right) and "Кассир" (sales, payments, cash, shifts; no editing of
  reference books, users, settings or backups). Both have an EMPTY password: this data set is for
  trying the program only; set passwords (the login dialog, "Сменить пароль") before real use.
*/

SET SQL DIALECT 3;
SET NAMES UTF8;

/* Users. LAW holds one character per right id (position i+1 for right i): the cashier is denied
   users (0, 1), editing of goods, equipment, halls, cash desks, price lists and reports (3, 5, 7,
   9, 11, 13), backup, restore and settings (20, 21, 22), deletion and restoration of started
   sales (23, 24), shift numbers, payment sums, prices, desks and dates in documents (28 to 32),
   sessions in the past, deletion of periods of started sales, change of period kind and start
   of unpaid sessions (33 to 36), and moving halls between groups (38). */
INSERT INTO SPR_SOTR (ID_SOTR, NAME, DOLJ, ID_CARD, PASS, LAW, USER_LEVEL, FULL_NAME)
VALUES (1, 'Администратор', 'Администратор комплекса', 0, '',
        '1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111',
        10, 'Администратор комплекса');
INSERT INTO SPR_SOTR (ID_SOTR, NAME, DOLJ, ID_CARD, PASS, LAW, USER_LEVEL, FULL_NAME)
VALUES (2, 'Кассир', 'Кассир-администратор зала', 0, '',
        '0010101010101011111100000111000000000101111111111111111111111111111111111111111111111111111111111111',
        1, 'Иванова Мария Петровна');

/* Shared settings: planner step 30 minutes, the working day from 08:00, warning 10 minutes
   before the end, start allowed 10 minutes early, automatic stop 15 minutes after the end with
   a 3-second warning power break, comments shown in the planner. Colours keep their defaults. */
INSERT INTO SPR_CONSTS (CONST_NAME, CONST_VALUE) VALUES ('TIME_STEP', '30');
INSERT INTO SPR_CONSTS (CONST_NAME, CONST_VALUE) VALUES ('TIME_HOUR_START', '8');
INSERT INTO SPR_CONSTS (CONST_NAME, CONST_VALUE) VALUES ('TIME_ALARM', '10');
INSERT INTO SPR_CONSTS (CONST_NAME, CONST_VALUE) VALUES ('MANAGE_TIME_BEFORE', '10');
INSERT INTO SPR_CONSTS (CONST_NAME, CONST_VALUE) VALUES ('MANAGE_TIME_AFTER', '15');
INSERT INTO SPR_CONSTS (CONST_NAME, CONST_VALUE) VALUES ('MANAGE_TIME_ALARM', '3');
INSERT INTO SPR_CONSTS (CONST_NAME, CONST_VALUE) VALUES ('EXP_SHOW_COMMENT', '1');

/* Controllers on the converter line at bus addresses 1, 2 and 3. */
INSERT INTO SPR_EQUIP (ID_EQUIP, NAME, ADDRESS, SN) VALUES (1, 'Контроллер зала «Лотос»', 1, 10001);
INSERT INTO SPR_EQUIP (ID_EQUIP, NAME, ADDRESS, SN) VALUES (2, 'Контроллер кабинета «Лотос-1»', 2, 10002);
INSERT INTO SPR_EQUIP (ID_EQUIP, NAME, ADDRESS, SN) VALUES (3, 'Контроллер сауны', 3, 10003);

/* Halls: "Лотос" with two cabins inside it (one of them without a controller), the sauna and a
   massage room without a controller. TIME_SERVICE is the cleaning time in minutes. */
INSERT INTO SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP, TIME_SERVICE, IDX, IS_ACT)
VALUES (1, 0, 'Зал «Лотос»', 1, 30, 1, 1);
INSERT INTO SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP, TIME_SERVICE, IDX, IS_ACT)
VALUES (2, 1, 'Кабинет «Лотос-1»', 2, 15, 2, 1);
INSERT INTO SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP, TIME_SERVICE, IDX, IS_ACT)
VALUES (3, 1, 'Кабинет «Лотос-2»', 0, 15, 3, 1);
INSERT INTO SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP, TIME_SERVICE, IDX, IS_ACT)
VALUES (4, 0, 'Сауна', 3, 45, 4, 1);
INSERT INTO SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP, TIME_SERVICE, IDX, IS_ACT)
VALUES (5, 0, 'Массажный кабинет', 0, 10, 5, 1);

/* Goods and services: two groups with their items; kinds 0 goods, 1 service, 3 rental. */
INSERT INTO SPR_TOV (ID_TOV, ID_UPPER, NAME, UNIT_EXP, ZENA_EXP, KOMMENT, VID, IS_HIDE, DEPNO, USE_VID, USE_ID_TOV_SHTRAF)
VALUES (1, 0, 'Бар', '', 0, 'Напитки и закуски', 0, 0, 1, 0, 0);
INSERT INTO SPR_TOV (ID_TOV, ID_UPPER, NAME, UNIT_EXP, ZENA_EXP, KOMMENT, VID, IS_HIDE, DEPNO, USE_VID, USE_ID_TOV_SHTRAF)
VALUES (2, 1, 'Чай травяной', 'чайник', 250, NULL, 0, 0, 1, 0, 0);
INSERT INTO SPR_TOV (ID_TOV, ID_UPPER, NAME, UNIT_EXP, ZENA_EXP, KOMMENT, VID, IS_HIDE, DEPNO, USE_VID, USE_ID_TOV_SHTRAF)
VALUES (3, 1, 'Вода минеральная 0,5 л', 'шт', 90, NULL, 0, 0, 1, 0, 0);
INSERT INTO SPR_TOV (ID_TOV, ID_UPPER, NAME, UNIT_EXP, ZENA_EXP, KOMMENT, VID, IS_HIDE, DEPNO, USE_VID, USE_ID_TOV_SHTRAF)
VALUES (4, 1, 'Морс клюквенный', 'стакан', 120, 'Снят с продажи', 0, 1, 1, 0, 0);
INSERT INTO SPR_TOV (ID_TOV, ID_UPPER, NAME, UNIT_EXP, ZENA_EXP, KOMMENT, VID, IS_HIDE, DEPNO, USE_VID, USE_ID_TOV_SHTRAF)
VALUES (5, 0, 'Услуги', '', 0, NULL, 1, 0, 1, 0, 0);
INSERT INTO SPR_TOV (ID_TOV, ID_UPPER, NAME, UNIT_EXP, ZENA_EXP, KOMMENT, VID, IS_HIDE, DEPNO, USE_VID, USE_ID_TOV_SHTRAF)
VALUES (6, 5, 'Аренда зала', 'час', 1500, NULL, 1, 0, 1, 0, 0);
INSERT INTO SPR_TOV (ID_TOV, ID_UPPER, NAME, UNIT_EXP, ZENA_EXP, KOMMENT, VID, IS_HIDE, DEPNO, USE_VID, USE_ID_TOV_SHTRAF)
VALUES (7, 5, 'Аренда сауны', 'час', 2000, NULL, 1, 0, 1, 0, 0);
INSERT INTO SPR_TOV (ID_TOV, ID_UPPER, NAME, UNIT_EXP, ZENA_EXP, KOMMENT, VID, IS_HIDE, DEPNO, USE_VID, USE_ID_TOV_SHTRAF)
VALUES (8, 5, 'Массаж классический', 'сеанс', 1800, NULL, 1, 0, 1, 0, 0);
INSERT INTO SPR_TOV (ID_TOV, ID_UPPER, NAME, UNIT_EXP, ZENA_EXP, KOMMENT, VID, IS_HIDE, DEPNO, USE_VID, USE_ID_TOV_SHTRAF)
VALUES (9, 5, 'Прокат полотенца', 'шт', 100, NULL, 3, 0, 1, 0, 0);
INSERT INTO SPR_TOV (ID_TOV, ID_UPPER, NAME, UNIT_EXP, ZENA_EXP, KOMMENT, VID, IS_HIDE, DEPNO, USE_VID, USE_ID_TOV_SHTRAF)
VALUES (10, 5, 'Прокат халата', 'шт', 200, NULL, 3, 0, 1, 0, 0);

/* Price lists: the current one (valid for years, so the demo keeps working) and last summer's. */
INSERT INTO SPR_PRICE_ZAG (ID_PRICE, DATE_BEG, DATE_END, KOMMENT)
VALUES (1, DATE '2024-01-01', DATE '2035-12-31', 'Основной прайс');
INSERT INTO SPR_PRICE_ZAG (ID_PRICE, DATE_BEG, DATE_END, KOMMENT)
VALUES (2, DATE '2023-06-01', DATE '2023-08-31', 'Летний прайс 2023');

/* Tariffs, tried in ascending IDX. FILTER_DAYS_WEEK: bit 0 Monday ... bit 6 Sunday (31 weekdays,
   96 the weekend, 127 every day). RESERV_VID: bit 0 main time, bit 1 extension, bit 2 service.
   TIME_USE_UNIT: 0 per hour, 2 the whole period. STEP_ROUND 0.5 counts half hours. */
INSERT INTO SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, KOMMENT, ZENA, TIME_USE_UNIT, TIME_USE_CNT_MIN, TIME_USE_CNT_MAX,
                           FILTER_DAYS_WEEK, FILTER_HOUR_BEG, FILTER_HOUR_END, RESERV_VID, IDX, STEP_ROUND,
                           IS_EDIT_CNT, ON_PEOPLE, MIN_CNT_PEOPLE, ID_TOV, TIME_USE_VID, TIME_USE_CNT, TIME_CLEANING, FILTER_NIGHT_CNT)
VALUES (1, 1, 0, 'Уборка (сервисное время)', 0, 0, 0, 0, 127, 0, 24, 4, 1, 0, 0, 0, 0, NULL, 0, 0, 0, 0);
INSERT INTO SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, KOMMENT, ZENA, TIME_USE_UNIT, TIME_USE_CNT_MIN, TIME_USE_CNT_MAX,
                           FILTER_DAYS_WEEK, FILTER_HOUR_BEG, FILTER_HOUR_END, RESERV_VID, IDX, STEP_ROUND,
                           IS_EDIT_CNT, ON_PEOPLE, MIN_CNT_PEOPLE, ID_TOV, TIME_USE_VID, TIME_USE_CNT, TIME_CLEANING, FILTER_NIGHT_CNT)
VALUES (1, 2, 1, 'Лотос: будни, день', 1500, 0, 0, 0, 31, 8, 20, 3, 10, 0.5, 0, 0, 0, 6, 0, 0, 30, 0);
INSERT INTO SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, KOMMENT, ZENA, TIME_USE_UNIT, TIME_USE_CNT_MIN, TIME_USE_CNT_MAX,
                           FILTER_DAYS_WEEK, FILTER_HOUR_BEG, FILTER_HOUR_END, RESERV_VID, IDX, STEP_ROUND,
                           IS_EDIT_CNT, ON_PEOPLE, MIN_CNT_PEOPLE, ID_TOV, TIME_USE_VID, TIME_USE_CNT, TIME_CLEANING, FILTER_NIGHT_CNT)
VALUES (1, 3, 1, 'Лотос: выходные', 1800, 0, 0, 0, 96, 8, 24, 3, 20, 0.5, 0, 0, 0, 6, 0, 0, 30, 0);
INSERT INTO SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, KOMMENT, ZENA, TIME_USE_UNIT, TIME_USE_CNT_MIN, TIME_USE_CNT_MAX,
                           FILTER_DAYS_WEEK, FILTER_HOUR_BEG, FILTER_HOUR_END, RESERV_VID, IDX, STEP_ROUND,
                           IS_EDIT_CNT, ON_PEOPLE, MIN_CNT_PEOPLE, ID_TOV, TIME_USE_VID, TIME_USE_CNT, TIME_CLEANING, FILTER_NIGHT_CNT)
VALUES (1, 4, 1, 'Лотос: вечер и ночь', 1200, 0, 0, 0, 127, 20, 24, 3, 30, 0, 0, 0, 0, 6, 0, 0, 30, 1);
INSERT INTO SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, KOMMENT, ZENA, TIME_USE_UNIT, TIME_USE_CNT_MIN, TIME_USE_CNT_MAX,
                           FILTER_DAYS_WEEK, FILTER_HOUR_BEG, FILTER_HOUR_END, RESERV_VID, IDX, STEP_ROUND,
                           IS_EDIT_CNT, ON_PEOPLE, MIN_CNT_PEOPLE, ID_TOV, TIME_USE_VID, TIME_USE_CNT, TIME_CLEANING, FILTER_NIGHT_CNT)
VALUES (1, 5, 4, 'Сауна: весь вечер, от 3 до 5 часов', 7000, 2, 3, 5, 127, 17, 24, 1, 5, 0, 0, 0, 0, 7, 0, 0, 45, 0);
INSERT INTO SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, KOMMENT, ZENA, TIME_USE_UNIT, TIME_USE_CNT_MIN, TIME_USE_CNT_MAX,
                           FILTER_DAYS_WEEK, FILTER_HOUR_BEG, FILTER_HOUR_END, RESERV_VID, IDX, STEP_ROUND,
                           IS_EDIT_CNT, ON_PEOPLE, MIN_CNT_PEOPLE, ID_TOV, TIME_USE_VID, TIME_USE_CNT, TIME_CLEANING, FILTER_NIGHT_CNT)
VALUES (1, 6, 4, 'Сауна: почасово, с человека', 700, 0, 0, 0, 127, 8, 24, 3, 10, 0.5, 0, 1, 2, 7, 0, 0, 45, 0);
INSERT INTO SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, KOMMENT, ZENA, TIME_USE_UNIT, TIME_USE_CNT_MIN, TIME_USE_CNT_MAX,
                           FILTER_DAYS_WEEK, FILTER_HOUR_BEG, FILTER_HOUR_END, RESERV_VID, IDX, STEP_ROUND,
                           IS_EDIT_CNT, ON_PEOPLE, MIN_CNT_PEOPLE, ID_TOV, TIME_USE_VID, TIME_USE_CNT, TIME_CLEANING, FILTER_NIGHT_CNT)
VALUES (1, 7, 5, 'Массаж: сеанс', 1800, 2, 0, 0, 127, 9, 21, 1, 10, 0, 0, 0, 0, 8, 0, 0, 10, 0);
INSERT INTO SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, KOMMENT, ZENA, TIME_USE_UNIT, TIME_USE_CNT_MIN, TIME_USE_CNT_MAX,
                           FILTER_DAYS_WEEK, FILTER_HOUR_BEG, FILTER_HOUR_END, RESERV_VID, IDX, STEP_ROUND,
                           IS_EDIT_CNT, ON_PEOPLE, MIN_CNT_PEOPLE, ID_TOV, TIME_USE_VID, TIME_USE_CNT, TIME_CLEANING, FILTER_NIGHT_CNT)
VALUES (1, 8, 0, 'Кабинет: час', 800, 0, 0, 0, 127, 0, 24, 3, 100, 0, 1, 0, 0, 6, 0, 0, 15, 0);
INSERT INTO SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, KOMMENT, ZENA, TIME_USE_UNIT, TIME_USE_CNT_MIN, TIME_USE_CNT_MAX,
                           FILTER_DAYS_WEEK, FILTER_HOUR_BEG, FILTER_HOUR_END, RESERV_VID, IDX, STEP_ROUND,
                           IS_EDIT_CNT, ON_PEOPLE, MIN_CNT_PEOPLE, ID_TOV, TIME_USE_VID, TIME_USE_CNT, TIME_CLEANING, FILTER_NIGHT_CNT)
VALUES (2, 1, 0, 'Любой зал: час (лето)', 1000, 0, 0, 0, 127, 8, 24, 3, 10, 0, 0, 0, 0, 6, 0, 0, 0, 0);

/* Cash desks: two of fiscal register kinds and a safe without a register. */
INSERT INTO SPR_KASSA (ID_KASSA, NAME, SYMA, IS_KKM) VALUES (1, 'Касса ресепшн (АТОЛ)', 0, 100);
INSERT INTO SPR_KASSA (ID_KASSA, NAME, SYMA, IS_KKM) VALUES (2, 'Касса бара (Штрих-М)', 0, 101);
INSERT INTO SPR_KASSA (ID_KASSA, NAME, SYMA, IS_KKM) VALUES (3, 'Сейф', 0, 0);

/* Income (1) and expense (-1) items. */
INSERT INTO SPR_STAT (ID_STAT, IDX, VID, NAME, KOMMENT) VALUES (1, 1, 1, 'Размен на начало смены', NULL);
INSERT INTO SPR_STAT (ID_STAT, IDX, VID, NAME, KOMMENT) VALUES (2, 2, 1, 'Прочие поступления', NULL);
INSERT INTO SPR_STAT (ID_STAT, IDX, VID, NAME, KOMMENT) VALUES (3, 3, -1, 'Инкассация', 'Сдача выручки в банк');
INSERT INTO SPR_STAT (ID_STAT, IDX, VID, NAME, KOMMENT) VALUES (4, 4, -1, 'Хозяйственные расходы', 'Моющие средства, расходные материалы');
INSERT INTO SPR_STAT (ID_STAT, IDX, VID, NAME, KOMMENT) VALUES (5, 5, -1, 'Выплата заработной платы', NULL);

/* Counterparties. */
INSERT INTO SPR_PRED (ID_PRED, ID_GROUP, NAME, PHONE, ADDRESS, KOMMENT)
VALUES (1, 0, 'ООО «Чистый дом»', '+7 495 000-00-01', 'Москва, ул. Садовая, 1', 'Уборка и расходные материалы');
INSERT INTO SPR_PRED (ID_PRED, ID_GROUP, NAME, PHONE, ADDRESS, KOMMENT)
VALUES (2, 0, 'Банк, инкассация', '+7 495 000-00-02', NULL, NULL);

COMMIT WORK;

/* The first shift, opened by the administrator, so that sales can be made at once (a sale needs
   a shift younger than a day; later shifts are opened in the program, "Смены" - "Новая"). */
SET TERM ^ ;
EXECUTE BLOCK
AS
DECLARE VARIABLE R INTEGER;
BEGIN
    R = RDB$SET_CONTEXT('USER_SESSION', 'TQ_USER_NAME', 'Администратор');
    R = RDB$SET_CONTEXT('USER_SESSION', 'TQ_USER_ID', '1');
    INSERT INTO SPR_SMENA (ID_SMENA) VALUES (GEN_ID(GEN_ID_SMENA, 1));
    R = RDB$SET_CONTEXT('USER_SESSION', 'TQ_USER_NAME', NULL);
    R = RDB$SET_CONTEXT('USER_SESSION', 'TQ_USER_ID', NULL);
END^
SET TERM ; ^

COMMIT WORK;

/* A working day of sales on the day the database is made (every time is counted from
   CURRENT_DATE, so the sales journal opens on a busy day), sold by the cashier in the first
   shift. With the working day from 08:00:
   - the sauna 09:00-11:00 for three, with tea: visited and paid in full;
   - the "Лотос" hall (with its two cabins) 11:00-13:00, a corporate party with towels: visited,
     partly paid, in debt;
   - the massage room (no controller) rented for the day 10:00-20:00, main time and an evening
     extension: the visit is running, the extension not paid yet;
   - the cabin "Лотос-2" 08:30-09:30: booked, the client has not come (late);
   - the sauna 18:00-21:00, the whole evening for a birthday: booked, prepaid;
   - the "Лотос" hall 22:00-02:00 over midnight, evening and night tariff: booked, paid, an
     overpayment returned;
   - the sauna 13:00-14:00: cancelled (deleted), its payment marked deleted;
   - water sold at the bar without a hall or a period.
   Clients count in a period's sum only where the tariff is per client (the sauna by the hour).
   Payments go to the reception desk; their cash movements are written by the triggers. The
   sales' spans and totals are what the program's recalculation would give them. */
SET TERM ^ ;
EXECUTE BLOCK
AS
DECLARE VARIABLE R INTEGER;
DECLARE VARIABLE D0 TIMESTAMP;
DECLARE VARIABLE ID INTEGER;
BEGIN
    R = RDB$SET_CONTEXT('USER_SESSION', 'TQ_USER_NAME', 'Кассир');
    R = RDB$SET_CONTEXT('USER_SESSION', 'TQ_USER_ID', '2');
    D0 = CAST(CURRENT_DATE AS TIMESTAMP);

    /* The sauna in the morning: visited and paid. */
    ID = GEN_ID(GEN_ID_DOC, 1);
    INSERT INTO DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, KOMMENT, IS_DEL, ID_SMENA,
                         DATETIME_BEG_FACT, DATETIME_END_FACT)
    VALUES (:ID, CURRENT_DATE, 4, 'Смирнов, 3 чел.', 0, 1,
            DATEADD(545 MINUTE TO :D0), DATEADD(658 MINUTE TO :D0));
    INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, ID_PRICE_ZAG, ID_PRICE_CNT,
                               ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, DATEADD(540 MINUTE TO :D0), DATEADD(660 MINUTE TO :D0), 1, 6,
            700, 2, 3, 0, NULL, 1);
    INSERT INTO DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 2, 250, 2, 0, NULL, 1);
    INSERT INTO DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, ID_KASSA, IS_DEL, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, CURRENT_DATE, 4700, 1, 0, NULL, 1);

    /* The "Лотос" hall at noon: visited, in debt. */
    ID = GEN_ID(GEN_ID_DOC, 1);
    INSERT INTO DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, KOMMENT, IS_DEL, ID_SMENA,
                         DATETIME_BEG_FACT, DATETIME_END_FACT)
    VALUES (:ID, CURRENT_DATE, 1, 'Корпоратив ООО «Рассвет»', 0, 1,
            DATEADD(660 MINUTE TO :D0), DATEADD(782 MINUTE TO :D0));
    INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, ID_PRICE_ZAG, ID_PRICE_CNT,
                               ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, DATEADD(660 MINUTE TO :D0), DATEADD(780 MINUTE TO :D0), 1, 2,
            1500, 2, 1, 0, NULL, 1);
    INSERT INTO DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 9, 100, 4, 0, NULL, 1);
    INSERT INTO DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, ID_KASSA, IS_DEL, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, CURRENT_DATE, 2000, 1, 0, 'Предоплата', 1);

    /* The massage room for the day: running, the extension still owed. */
    ID = GEN_ID(GEN_ID_DOC, 1);
    INSERT INTO DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, KOMMENT, IS_DEL, ID_SMENA, DATETIME_BEG_FACT)
    VALUES (:ID, CURRENT_DATE, 5, 'Мастер Соколова, аренда на день', 0, 1,
            DATEADD(600 MINUTE TO :D0));
    INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, ID_PRICE_ZAG, ID_PRICE_CNT,
                               ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, DATEADD(600 MINUTE TO :D0), DATEADD(1080 MINUTE TO :D0), 1, 8,
            800, 8, 1, 0, NULL, 1);
    INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, ID_PRICE_ZAG, ID_PRICE_CNT,
                               ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 2, 2, DATEADD(1080 MINUTE TO :D0), DATEADD(1200 MINUTE TO :D0), 1, 8,
            800, 2, 1, 0, 'Продление до 20:00', NULL);
    INSERT INTO DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, ID_KASSA, IS_DEL, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, CURRENT_DATE, 6400, 1, 0, NULL, 1);

    /* The cabin "Лотос-2" early in the morning: booked, the client has not come. */
    ID = GEN_ID(GEN_ID_DOC, 1);
    INSERT INTO DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, KOMMENT, IS_DEL, ID_SMENA)
    VALUES (:ID, CURRENT_DATE, 3, 'Орлова, не пришла — перезвонить', 0, 1);
    INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, ID_PRICE_ZAG, ID_PRICE_CNT,
                               ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, DATEADD(510 MINUTE TO :D0), DATEADD(570 MINUTE TO :D0), 1, 8,
            800, 1, 1, 0, NULL, 1);

    /* The sauna in the evening: booked for a birthday, prepaid. */
    ID = GEN_ID(GEN_ID_DOC, 1);
    INSERT INTO DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, KOMMENT, IS_DEL, ID_SMENA)
    VALUES (:ID, CURRENT_DATE, 4, 'Кузнецов, день рождения', 0, 1);
    INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, ID_PRICE_ZAG, ID_PRICE_CNT,
                               ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, DATEADD(1080 MINUTE TO :D0), DATEADD(1260 MINUTE TO :D0), 1, 5,
            7000, 1, 1, 0, NULL, 1);
    INSERT INTO DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 10, 200, 6, 10, 'Халаты на всех', 1);
    INSERT INTO DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, ID_KASSA, IS_DEL, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, CURRENT_DATE, 3000, 1, 0, 'Предоплата', 1);

    /* The "Лотос" hall over midnight: booked and paid, an overpayment returned. */
    ID = GEN_ID(GEN_ID_DOC, 1);
    INSERT INTO DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, KOMMENT, IS_DEL, ID_SMENA)
    VALUES (:ID, CURRENT_DATE, 1, 'Выпускной, 12 чел.', 0, 1);
    INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, ID_PRICE_ZAG, ID_PRICE_CNT,
                               ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, DATEADD(1320 MINUTE TO :D0), DATEADD(1440 MINUTE TO :D0), 1, 4,
            1200, 2, 1, 0, NULL, 1);
    INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, ID_PRICE_ZAG, ID_PRICE_CNT,
                               ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 2, 2, DATEADD(1440 MINUTE TO :D0), DATEADD(1560 MINUTE TO :D0), 1, 4,
            1200, 2, 1, 0, 'Ночь', NULL);
    INSERT INTO DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, ID_KASSA, IS_DEL, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, CURRENT_DATE, 5000, 1, 0, NULL, 1);
    INSERT INTO DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, ID_KASSA, IS_DEL, KOMMENT, ID_SMENA)
    VALUES (:ID, 2, -1, CURRENT_DATE, 200, 1, 0, 'Переплата', 1);

    /* The sauna at 13:00: cancelled, the payment taken back. */
    ID = GEN_ID(GEN_ID_DOC, 1);
    INSERT INTO DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, KOMMENT, IS_DEL, ID_SMENA)
    VALUES (:ID, CURRENT_DATE, 4, 'Отмена: клиент заболел', 1, 1);
    INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, ID_PRICE_ZAG, ID_PRICE_CNT,
                               ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, DATEADD(780 MINUTE TO :D0), DATEADD(840 MINUTE TO :D0), 1, 6,
            700, 1, 1, 0, NULL, 1);
    INSERT INTO DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, ID_KASSA, IS_DEL, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, CURRENT_DATE, 700, 1, 1, 'Возвращено клиенту', 1);

    /* Water at the bar: no hall, no period. */
    ID = GEN_ID(GEN_ID_DOC, 1);
    INSERT INTO DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, KOMMENT, IS_DEL, ID_SMENA)
    VALUES (:ID, CURRENT_DATE, 0, 'Бар', 0, 1);
    INSERT INTO DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT, PRC_DISCOUNT, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 3, 90, 3, 0, NULL, 1);
    INSERT INTO DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, ID_KASSA, IS_DEL, KOMMENT, ID_SMENA)
    VALUES (:ID, 1, 1, CURRENT_DATE, 270, 1, 0, NULL, 1);

    /* Spans from the periods, totals from the lines, paid sums from the live payments. */
    UPDATE DOC_EXP D SET
        DATETIME_BEG = (SELECT MIN(T.TIME_BEG) FROM DOC_EXP_TIMES T WHERE T.ID_DOC = D.ID_DOC),
        DATETIME_END = (SELECT MAX(T.TIME_END) FROM DOC_EXP_TIMES T WHERE T.ID_DOC = D.ID_DOC),
        SYMA = COALESCE((SELECT SUM(C.SYMA) FROM DOC_EXP_CNT C WHERE C.ID_DOC = D.ID_DOC), 0)
             + COALESCE((SELECT SUM(T.SYMA) FROM DOC_EXP_TIMES T WHERE T.ID_DOC = D.ID_DOC), 0),
        SYMA_PLAT = COALESCE((SELECT SUM(P.SYMA * P.VID) FROM DOC_EXP_PLAT P
                              WHERE P.ID_DOC = D.ID_DOC AND P.IS_DEL = 0), 0);

    R = RDB$SET_CONTEXT('USER_SESSION', 'TQ_USER_NAME', NULL);
    R = RDB$SET_CONTEXT('USER_SESSION', 'TQ_USER_ID', NULL);
END^
SET TERM ; ^

COMMIT WORK;
