/*
 * Keeps the catalogue of rights and converts a user's rights between the LAW text and an array of
 * flags. A right's id is at once its index in the array and its zero-based position in the text,
 * so renumbering a right would change the meaning of texts already stored. The catalogue is filled
 * on the first call of UserLawCatalogue, through AddLawItem.
 */
#include "shell/UTQUserLaw.h"

namespace {

std::vector<TTQUserLawItem>& catalogue() {
    static std::vector<TTQUserLawItem> items;
    return items;
}

// Built once, in the order of the rights tree.
void buildCatalogue() {
    struct Item {
        int id, up;
        const char* name;
    };
    // Groups have negative ids, so they cannot clash with a right's index; the second number of a
    // right names its group.
    static const Item groups[] = {
        {-1, 0, "Справочники"}, {-2, 0, "Журналы"}, {-3, 0, "Администрирование"}};
    // The order here is the display order and is independent of the ids: 14, 15 and 38 stand next
    // to 6 and 7 because they concern the same subject.
    static const Item rights[] = {
        {0, -1, "Пользователи. Просмотр"},
        {1, -1, "Пользователи. Редактирование"},
        {2, -1, "Товары. Просмотр"},
        {3, -1, "Товары. Редактирование"},
        {4, -1, "Оборудование. Просмотр"},
        {5, -1, "Оборудование. Редактирование"},
        {6, -1, "Кабинеты. Просмотр"},
        {7, -1, "Кабинеты. Редактирование"},
        {14, -1, "Кабинеты. Включение питания"},
        {15, -1, "Кабинеты. Выключение питания"},
        {38, -1, "Кабинеты. Перемещение услуг между группами"},
        {8, -1, "Кассы. Просмотр"},
        {9, -1, "Кассы. Редактирование"},
        {16, -1, "Кассы. Снятие X отчета"},
        {17, -1, "Кассы. Снятие Z отчета"},
        {10, -1, "Прайс листы. Просмотр"},
        {11, -1, "Прайс листы. Редактирование"},
        {12, -1, "Отчеты. Просмотр"},
        {13, -1, "Отчеты. Редактирование"},
        {26, -1, "Смены. Просмотр"},
        {27, -1, "Смены. Редактирование"},
        {18, -2, "Продажи"},
        {23, -2, "Продажи. Удаление открытых и закрытых продаж"},
        {24, -2, "Продажи. Отмена удаления продажи"},
        {30, -2, "Продажи. Измение цены"},
        {33, -2, "Продажи. Планирование сеансов на прошедшее время"},
        {34, -2, "Продажи. Удаление периода в активированной продаже"},
        {35, -2, "Продажи. Изменение типа периода"},
        {36, -2, "Продажи. Активировать не полностью оплаченный сеанс"},
        {19, -2, "Касса"},
        {25, -2, "Регистр \"Касса\""},
        {29, -2, "Измение суммы платежей"},
        {31, -2, "Кассовые документы. Измение кассы"},
        {32, -2, "Кассовые документы. Изменение даты платежа"},
        {37, -2, "Возврат"},
        {20, -3, "Резервное копирование"},
        {21, -3, "Восстановление из резервной копии"},
        {22, -3, "Настройки программы"},
        {28, -3, "Изменение номеров смены в документах"},
    };
    for (const Item& g : groups)
        AddLawItem(g.id, g.up, QString::fromUtf8(g.name), true);
    for (const Item& r : rights)
        AddLawItem(r.id, r.up, QString::fromUtf8(r.name), false);
}

} // namespace

void AddLawItem(int id, int idUpper, const QString& name, bool isGroup) {
    // Appends without looking for a duplicate id. It uses catalogue() directly, because
    // buildCatalogue calls it while UserLawCatalogue is still initialising its static.
    catalogue().push_back({id, name, idUpper, isGroup});
}

const std::vector<TTQUserLawItem>& UserLawCatalogue() {
    // The static's initialiser runs once, so later calls do not append the entries again.
    static const bool built = (buildCatalogue(), true);
    (void)built;
    return catalogue();
}

TUserLaw LawFromText(const QString& law) {
    // Starting from all granted is what makes missing positions count as granted: "10" grants
    // right 0, refuses right 1 and grants 2 to 99. Characters after the hundredth are ignored, and
    // any character but '1' refuses.
    TUserLaw out = AllRights(true);
    for (int i = 0; i < kLawCount && i < law.size(); ++i)
        out[size_t(i)] = law[i] == u'1';
    return out;
}

QString LawToText(const TUserLaw& law) {
    // The full length is written so that no position is left to the reading default: the flags
    // read from "10" come back as "10" followed by 98 ones.
    QString s(kLawCount, u'0');
    for (int i = 0; i < kLawCount; ++i)
        if (law[size_t(i)])
            s[i] = u'1';
    return s;
}

TUserLaw AllRights(bool granted) {
    TUserLaw l;
    l.fill(granted);
    return l;
}
