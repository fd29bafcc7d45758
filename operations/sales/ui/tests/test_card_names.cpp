// Every card of the program as a screen reader meets it: each field named by the caption the
// user reads beside it; a combo box named by the entry it shows (all of it a screen reader hears
// on this platform) and labelled by that caption.
#include "SalesTestDb.h"
#include "operations/CashBooks.h"
#include "operations/CashDesks.h"
#include "operations/CashDocs.h"
#include "operations/Equipment.h"
#include "operations/Goods.h"
#include "operations/Halls.h"
#include "operations/PriceLists.h"
#include "operations/ReportForms.h"
#include "operations/sales/Payments.h"
#include "operations/sales/ui/UEDocExpCnt.h"
#include "operations/sales/ui/UEDocExpPlat.h"
#include "operations/sales/ui/UEDocExpTimes.h"
#include "operations/sales/ui/UEDocReservZag.h"
#include "operations/ui/UEDocKassa.h"
#include "operations/ui/UReports.h"
#include "operations/ui/USprEquip.h"
#include "operations/ui/USprKassa.h"
#include "operations/ui/USprPred.h"
#include "operations/ui/USprPrice.h"
#include "operations/ui/USprStat.h"
#include "operations/ui/USprTov.h"
#include "operations/ui/USprZal.h"
#include "shell/USprSotr.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

std::string accessibleName(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).toStdString();
}

// The name of the label that labels a field on the accessibility interface; empty for none.
std::string labelledBy(QWidget* w) {
    const auto labels = QAccessible::queryAccessibleInterface(w)->relations(QAccessible::Label);
    return labels.isEmpty() ? std::string()
                            : labels.first().first->text(QAccessible::Name).toStdString();
}

// What a screen reader says of a field: its label where one labels it, then its name.
std::string heard(QWidget* w) {
    const std::string label = labelledBy(w);
    const std::string name = accessibleName(w);
    if (label.empty() || label == name)
        return name;
    return name.empty() ? label : label + ": " + name;
}

// What a user edits or reads as a field.
bool isField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QCheckBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

// The fields of a window, not counting a field's own parts (a spin box's line edit).
void fieldsUnder(QWidget* w, QList<QWidget*>& out) {
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue; // a combo's list, a calendar: pop-ups of their own
        if (isField(child))
            out.append(child);
        else
            fieldsUnder(child, out);
    }
}

bool isInside(const QWidget* w, const QWidget* container) {
    for (; w; w = w->parentWidget())
        if (w == container)
            return true;
    return false;
}

QWidget* fieldWidget(QFormLayout* form, int row) {
    QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole);
    return item ? item->widget() : nullptr;
}

struct CardCase {
    const char* card;
    std::function<std::unique_ptr<TCardForm>()> make;
};

class CardNamesTest : public SalesDbTest {
protected:
    CardNamesTest() { session.User_Law = AllRights(true); }

    // A new row of a table, as a list's "Добавить" gives it to its card.
    FbDataset& newRow(const QString& table) {
        auto ds = std::make_unique<FbDataset>(conn());
        ds->setSelectSql(QStringLiteral("select * from %1 where 1 = 0").arg(table));
        ds->open();
        ds->insert();
        datasets.push_back(std::move(ds));
        return *datasets.back();
    }

    // Checks the card and tells, by the labels of its rows, the names its labelled fields have.
    std::map<std::string, std::string> namesOf(TCardForm& card, const char* what) {
        std::map<std::string, std::string> names;
        QList<QWidget*> fields;
        fieldsUnder(&card, fields);
        EXPECT_FALSE(fields.isEmpty()) << what;
        for (QFormLayout* form : card.findChildren<QFormLayout*>()) {
            for (int row = 0; row < form->rowCount(); ++row) {
                QLayoutItem* labelItem = form->itemAt(row, QFormLayout::LabelRole);
                auto* label = labelItem ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
                if (!label || label->text().isEmpty())
                    continue;
                QWidget* buddy = label->buddy();
                const std::string caption = label->text().remove(QLatin1Char('&')).toStdString();
                // The label leads to a field of its own row, which carries its caption.
                EXPECT_TRUE(buddy && isField(buddy)) << what << ": " << caption;
                if (!buddy || !isField(buddy))
                    continue;
                QWidget* rowField = fieldWidget(form, row);
                EXPECT_TRUE(!rowField || isInside(buddy, rowField)) << what << ": " << caption;
                if (auto* combo = qobject_cast<QComboBox*>(buddy)) {
                    // The entry is the name, the caption labels it.
                    EXPECT_EQ(accessibleName(buddy), combo->currentText().toStdString()) << what;
                    EXPECT_EQ(labelledBy(buddy), caption) << what;
                } else {
                    EXPECT_EQ(accessibleName(buddy), caption) << what;
                }
                names[caption] = heard(buddy);
            }
        }
        // No field is left without something to hear.
        for (QWidget* f : fields)
            EXPECT_FALSE(heard(f).empty()) << what << ": " << f->metaObject()->className() << " "
                                           << f->objectName().toStdString();
        return names;
    }

    TUserSession session;
    std::vector<std::unique_ptr<FbDataset>> datasets;
};

} // namespace

// One case per card of the program: a new card joins this table.
TEST_F(CardNamesTest, EveryCardNamesEachFieldByItsLabel) {
    const int kassa = freshId();
    exec("insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (:K, 'Касса зала', 0)",
         {{"K", kassa}});
    const int hall = addHall("Зал карточек");
    const QDate day = freshDay();
    const int price = freshId();
    addPriceList(price, day, day, "Прайс карточек");
    addTariff(AnyTimeTariff(price, 1, "Час", Decimal{50000, 2}));
    const int sale = addSale(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 0)));
    clock.set(QDateTime(day, QTime(9, 0)));

    KKMReceiptPrinter printer(conn());
    QTemporaryDir journalFolder;
    PaymentRow payment;
    payment.idDoc = sale;
    payment.fdate = day;
    payment.idKassa = kassa;
    PaymentEntry entry(conn(), printer, PaymentUi{}, payment, true,
                       PaymentRightsOf(session.User_Law), journalFolder.path());
    const PaymentRights rights = PaymentRightsOf(session.User_Law);
    // A new period, goods line or payment of the sale.
    auto ofSale = [&](const char* table, const char* line) -> FbDataset& {
        FbDataset& ds = newRow(QString::fromLatin1(table));
        ds.setField(QStringLiteral("ID_DOC"), sale);
        ds.setField(QString::fromLatin1(line), 1);
        return ds;
    };
    auto period = [&]() -> FbDataset& {
        FbDataset& ds = ofSale("DOC_EXP_TIMES", "ID_STR");
        ds.setField(QStringLiteral("VID"), 1);
        ds.setField(QStringLiteral("TIME_BEG"), QDateTime(day, QTime(12, 0)));
        ds.setField(QStringLiteral("TIME_END"), QDateTime(day, QTime(13, 0)));
        return ds;
    };

    const CardCase cards[] = {
        {"TFrmESprTov",
         [&] { return std::make_unique<TFrmESprTov>(newRow(GoodsListDefinition().table)); }},
        {"TFrmESprZal",
         [&] { return std::make_unique<TFrmESprZal>(newRow(HallListDefinition().table)); }},
        {"TFrmESprEquip",
         [&] { return std::make_unique<TFrmESprEquip>(newRow(EquipListDefinition().table)); }},
        {"TFrmEKassa",
         [&] { return std::make_unique<TFrmEKassa>(newRow(CashDeskListDefinition().table)); }},
        {"TFrmESprStat",
         [&] { return std::make_unique<TFrmESprStat>(newRow(IncomeItemListDefinition().table)); }},
        {"TFrmESprPred",
         [&] {
             return std::make_unique<TFrmESprPred>(newRow(CounterpartyListDefinition().table));
         }},
        {"TFrmESprPriceZag",
         [&] {
             return std::make_unique<TFrmESprPriceZag>(newRow(PriceListHeaderDefinition().table));
         }},
        {"TFrmESprPriceCnt",
         [&] {
             return std::make_unique<TFrmESprPriceCnt>(newRow(PriceListLineDefinition().table));
         }},
        {"TFrmEReports",
         [&] { return std::make_unique<TFrmEReports>(newRow(ReportFormListDefinition().table)); }},
        {"TFrmEDocKassa",
         [&] {
             return std::make_unique<TFrmEDocKassa>(newRow(CashDocListDefinition().table),
                                                    session.User_Law,
                                                    TListController::CardMode::Add);
         }},
        {"TFrmESprSotr",
         [&] { return std::make_unique<TFrmESprSotr>(newRow(QStringLiteral("SPR_SOTR"))); }},
        {"TFrmEDocReservZag",
         [&] {
             return std::make_unique<TFrmEDocReservZag>(newRow(QStringLiteral("DOC_EXP")), ctx,
                                                        session);
         }},
        {"TFrmEDocExpTimes",
         [&] {
             auto card = std::make_unique<TFrmEDocExpTimes>(period(), ctx, session);
             card->id_zal = hall;
             return card;
         }},
        {"TFrmEDocExpCnt",
         [&] {
             return std::make_unique<TFrmEDocExpCnt>(ofSale("DOC_EXP_CNT", "ID_STR"), ctx, session);
         }},
        {"TFrmEDocExpPlat",
         [&] {
             FbDataset& ds = ofSale("DOC_EXP_PLAT", "ID_PLAT");
             ds.setField(QStringLiteral("ID_KASSA"), kassa);
             return std::make_unique<TFrmEDocExpPlat>(ds, entry, rights, conn());
         }},
    };
    std::map<std::string, std::map<std::string, std::string>> named;
    for (const CardCase& c : cards) {
        std::unique_ptr<TCardForm> card = c.make();
        EXPECT_EQ(card->metaObject()->className(), std::string(c.card));
        card->show();
        named[c.card] = namesOf(*card, c.card);
        card->reject();
    }

    // The fields a cashier meets on the way through a sale, by name.
    const std::map<std::string, std::string> periodExpected{
        {"Вид периода", "Вид периода: Основное время"},
        {"Начало", "Начало"},
        {"Окончание", "Окончание"},
        {"Комментарий", "Комментарий"},
        {"Прайс лист", "Прайс лист: Прайс карточек"},
        {"Тариф", "Тариф: Час"},
        {"Цена", "Цена"},
        {"Количество", "Количество"},
        {"Скидка, %", "Скидка, %"},
        {"Сумма", "Сумма"},
        {"Смена", "Смена"},
        {"Клиентов", "Клиентов"}};
    EXPECT_EQ(named["TFrmEDocExpTimes"], periodExpected);
    EXPECT_EQ(named["TFrmEDocExpPlat"]["Касса"], "Касса: Касса зала");
    EXPECT_EQ(named["TFrmEDocKassa"]["Касса"], "Касса");
    EXPECT_EQ(named["TFrmESprPriceCnt"]["Услуга"], "Услуга");
}
