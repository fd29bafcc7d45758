/*
 * Writes user actions to the table LOG_USER_MONITOR and supplies the texts and the SQL condition
 * for showing them. WriteUserLog takes a new id from the generator and inserts one row, with its
 * texts cut to the length of their columns. For display, FillUserLogKinds lists the known action
 * codes with their names, and GetUserLogObjText describes the object of an entry.
 * RegMonitorCondition turns a filter into SQL text and the parameters that belong to it, both of
 * which the caller has to put into its query.
 */
#include "shell/UUserLog.h"

#include "shell/UTQOperDB.h"

#include <QLocale>
#include <QStringList>

namespace {

struct Kind {
    int code;
    const char* text;
};

// There is no 6011.
const Kind kKinds[] = {
    {1001, "Разрешение свободного доступа"},
    {1002, "Запрет свободного доступа"},
    {1003, "Изменение даты окончания активности услуги"},
    {1004, "Сделать услугу активной"},
    {1005, "Сделать услугу не активной"},
    {1006, "Новый клиент"},
    {1007, "Изменение клиента"},
    {1008, "Удаление клиента"},
    {2001, "Добавление услуги"},
    {2002, "Изменение услуги"},
    {2003, "Удаление услуги"},
    {2104, "Кабинет. Включение питания"},
    {2105, "Кабинет. Выключение питания"},
    {2106, "Кабинет. Включение питания по кнопке"},
    {2107, "Кабинет. Выключение питания по кнопке"},
    {3001, "Создание нового сеанса копированием"},
    {3002, "Создание нового сеанса вручную"},
    {3003, "Удаление сеанса"},
    {3004, "Изменение шапки сеанса"},
    {3005, "Добавление услуги в сеанс"},
    {3006, "Удаление услуги из сеанса"},
    {4001, "Вход пользователя в программу"},
    {5002, "Создание посещения из справочника клиентов"},
    {5003, "Активация посещения"},
    {5004, "Снятие активности с посещения"},
    {5005, "Удаление посещения"},
    {6001, "Создание продажи"},
    {6002, "Пометка на удаление продажи"},
    {6003, "Снятие пометки на удаление продажи"},
    {6004, "Изменение продажи"},
    {6005, "Проведение продажи"},
    {6006, "Снятие проведения продажи"},
    {6007, "Добавление строки продажи из журнала"},
    {6008, "Удаление строки продажи из журнала"},
    {6009, "Изменение строки продажи из журнала"},
    {6010, "Продажа услуги из справочника товаров"},
    {6012, "Оплата строки продажи"},
    {6013, "Старт сеанса"},
    {6014, "Останов сеанса"},
};

// Categories count from 1, so category 1 is the first entry here.
const char* const kCategories[] = {"Клиенты", "Товары / услуги", "Залы / кабинеты",
                                   "Сеанс",   "Посещения",       "Продажи"};

// The first characters of the text, as the database counts them (code points), so that a text
// cut to its column never ends in half a surrogate pair.
QString cutToChars(const QString& text, int maxChars) {
    qsizetype i = 0;
    for (int chars = 0; i < text.size(); ++chars) {
        // Checked only while text remains, so a text of exactly maxChars comes back whole. With
        // maxChars 2, an emoji followed by "ab" is cut after the "a", which is three UTF-16 units.
        if (chars == maxChars)
            return text.left(i);
        // Half a pair standing alone counts as one character.
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        i += pair ? 2 : 1;
    }
    return text;
}

// Empty when there is no such sale.
QString saleText(int idDoc, FbConnection* conn) {
    auto q =
        CreateQuery(QStringLiteral("select * from DOC_EXP where id_doc = :id_doc"), false, conn);
    q->setParam(QStringLiteral("id_doc"), idDoc);
    q->exec();
    if (!q->next())
        return {};
    QLocale locale;
    // Sums are written without thousands separators; the locale's other options stay.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const auto money = [&](const char* field) {
        return q->value(QString::fromLatin1(field)).toDecimal(2).toLocaleString(locale, 2);
    };
    // One arg call with all four texts fills the places together, so a percent sign in a value is
    // not taken for a place.
    const QString text = QStringLiteral("Продажа № %1 от %2 на сумму %3, долг %4")
                             .arg(QString::number(q->value(QStringLiteral("ID_DOC")).toInt()),
                                  locale.toString(q->value(QStringLiteral("DOCDATE")).toDate(),
                                                  QLocale::ShortFormat),
                                  money("SYMA"), money("SYMA_DOLG"));
    q->close();
    return text;
}

} // namespace

// The action code is stored as given, without a check against kKinds. A null connection means the
// main one, for the id and the insert alike.
void WriteUserLog(int vid, int id_obj_zag, int id_obj_cnt, const QString& komment,
                  const QString& obj_zag_name, const QString& obj_cnt_name, FbConnection* conn) {
    const int idReg = GetNextId(QStringLiteral("GEN_ID_REG"), conn);
    auto q = CreateQuery(
        QStringLiteral("insert into LOG_USER_MONITOR (id_reg,vid,id_obj_zag,id_obj_cnt,komment,"
                       "obj_zag_name,obj_cnt_name) values (:id_reg,:vid,:id_obj_zag,:id_obj_cnt,"
                       ":komment,:obj_zag_name,:obj_cnt_name)"),
        false, conn);
    q->setParam(QStringLiteral("id_reg"), idReg);
    q->setParam(QStringLiteral("vid"), vid);
    q->setParam(QStringLiteral("id_obj_zag"), id_obj_zag);
    q->setParam(QStringLiteral("id_obj_cnt"), id_obj_cnt);
    // Firebird refuses a text longer than its column, so an overlong comment would otherwise lose
    // the whole entry.
    q->setParam(QStringLiteral("komment"), cutToChars(komment, kUserLogKommentChars));
    q->setParam(QStringLiteral("obj_zag_name"), cutToChars(obj_zag_name, kUserLogNameChars));
    q->setParam(QStringLiteral("obj_cnt_name"), cutToChars(obj_cnt_name, kUserLogNameChars));
    q->exec();
}

void WriteUserLogShort(int vid, int id_obj_zag, int id_obj_cnt, const QString& komment,
                       FbConnection* conn) {
    WriteUserLog(vid, id_obj_zag, id_obj_cnt, komment, QString(), QString(), conn);
}

QString GetUserLogObjText(int kind, int id, FbConnection* conn) {
    // Only sales have a text; other kinds give an empty one without touching the database.
    return kind == kUserLogObjSale ? saleText(id, conn) : QString();
}

void FillUserLogKinds(TUserLogKinds& items) {
    // Cleared first, so a list used again does not hold the kinds twice.
    items.clear();
    items.reserve(std::size(kKinds));
    for (const Kind& k : kKinds)
        items.emplace_back(k.code, QString::fromUtf8(k.text));
}

QString UserLogCategoryText(int category) {
    // A category outside the table is shown as its number, so 7 gives "7".
    if (category >= 1 && category <= int(std::size(kCategories)))
        return QString::fromUtf8(kCategories[category - 1]);
    return QString::number(category);
}

// Each part starts with " and", so the caller's query needs a where clause already, and the
// journal table must have the alias l. Codes 1001 and 1003 with headerId 5 give " and l.vid in
// (1001,1003) and id_obj_zag = :ID_OBJ_ZAG", with 5 as the parameter.
TRegMonitorCondition RegMonitorCondition(const TRegMonitorFilter& f) {
    TRegMonitorCondition c;
    if (!f.codes.isEmpty()) {
        QStringList codes;
        for (int code : f.codes)
            codes << QString::number(code);
        // The codes are integers, so they can stand in the SQL text itself.
        c.sql = QStringLiteral(" and l.vid in (%1)").arg(codes.join(QLatin1Char(',')));
    }
    // A range given along with codes narrows them: an entry must meet both.
    if (f.hasVidRange()) {
        c.sql += QStringLiteral(" and l.vid between :VID_FROM and :VID_TO");
        c.params.insert(QStringLiteral("VID_FROM"), f.vidFrom);
        c.params.insert(QStringLiteral("VID_TO"), f.vidTo);
    }
    // "in ()" is no valid SQL; a journal without codes shows nothing.
    if (c.sql.isEmpty())
        c.sql = QStringLiteral(" and 1 = 0");
    // Added after the check for an empty condition, so a header or row id alone still shows
    // nothing. Ids of 0 or less mean no restriction.
    if (f.headerId > 0) {
        c.sql += QStringLiteral(" and id_obj_zag = :ID_OBJ_ZAG");
        c.params.insert(QStringLiteral("ID_OBJ_ZAG"), f.headerId);
    }
    if (f.rowId > 0) {
        c.sql += QStringLiteral(" and id_obj_cnt = :ID_OBJ_CNT");
        c.params.insert(QStringLiteral("ID_OBJ_CNT"), f.rowId);
    }
    return c;
}
