#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "shell/DecimalEdit.h"
#include "shell/TListForm.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// One row of every kind of column a card edits, with values the editors as a card builds them
// could not hold: a combo value it does not list, numbers beyond Qt's default ranges, a text
// longer than the editor's own cap, bits a check list lacks, a rounding step it does not offer.
class CardFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.runScript(QStringLiteral(
            "create table C (ID integer not null primary key, VID integer, CNT integer, "
            "HOUR_END integer, ZENA numeric(18,2), STEP_ROUND numeric(18,3), DAYS integer, "
            "NAME varchar(250), KOMMENT varchar(20), IS_HIDE integer, DATE_BEG date, "
            "LOCKED integer, CODE integer, ID_TOV integer);\n"));
        FbQuery q(db.conn(),
                  QStringLiteral("insert into C values (1, 3, 100, 30, 1500, 0.125, 385, :NAME, "
                                 "'короткий', 2, null, 7, 41, null)"));
        q.setParam("NAME", longName);
        q.exec();
        ds.setSelectSql(QStringLiteral("select * from C"));
        ds.open();
        ds.edit();
        stored = rowValues();

        card = std::make_unique<TCardForm>(ds);
        kind = new QComboBox(card.get());
        kind->addItem(QStringLiteral("Товар"), 0);
        kind->addItem(QStringLiteral("Услуга"), 1);
        cnt = new QSpinBox(card.get()); // Qt's 0..99
        hourEnd = new QSpinBox(card.get());
        hourEnd->setRange(0, 24);              // the card's own range
        zena = new QDoubleSpinBox(card.get()); // Qt's 0..99.99
        step = new QComboBox(card.get());
        step->addItem(QStringLiteral("Не округлять"), QStringLiteral("0"));
        step->addItem(QStringLiteral("До 30 минут"), QStringLiteral("0.5"));
        days = NewCheckList({"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"}, card.get());
        name = new QLineEdit(card.get());
        name->setMaxLength(100); // shorter than the column
        komment = new QPlainTextEdit(card.get());
        hide = new QCheckBox(card.get());
        dateBeg = new QDateEdit(card.get());
        locked = new QSpinBox(card.get());
        locked->setEnabled(false);
        code = new QLineEdit(card.get());
        code->setReadOnly(true);
        card->bind(kind, "VID");
        card->bind(cnt, "CNT");
        card->bind(hourEnd, "HOUR_END");
        card->bind(zena, "ZENA");
        card->bindDecimal(step, "STEP_ROUND");
        card->bind(days, "DAYS");
        card->bind(name, "NAME");
        card->bind(komment, "KOMMENT");
        card->bind(hide, "IS_HIDE");
        card->bind(dateBeg, "DATE_BEG");
        card->bind(locked, "LOCKED");
        card->bind(code, "CODE");
        card->setUnlistedText(kind, [](const FbValue& v) {
            return v.toInt() == 3 ? QStringLiteral("Прокат") : v.toString();
        });
        card->show();
    }
    std::map<QString, FbValue> rowValues() const {
        std::map<QString, FbValue> out;
        for (const QString& f : ds.fieldNames())
            out[f] = ds.field(f);
        return out;
    }

    const QString longName = QString(240, QChar(u'я'));
    FbTestDb db;
    FbDataset ds{db.conn()};
    std::map<QString, FbValue> stored;
    std::unique_ptr<TCardForm> card;
    QComboBox *kind, *step;
    QSpinBox *cnt, *hourEnd, *locked;
    QDoubleSpinBox* zena;
    QListWidget* days;
    QLineEdit *name, *code;
    QPlainTextEdit* komment;
    QCheckBox* hide;
    QDateEdit* dateBeg;
};

} // namespace

TEST_F(CardFormTest, EditorsShowEveryStoredValueAndAnUntouchedOkChangesNothing) {
    EXPECT_EQ(kind->currentIndex(), -1);
    EXPECT_EQ(kind->placeholderText(), QStringLiteral("Прокат"));
    EXPECT_EQ(cnt->value(), 100);
    EXPECT_EQ(cnt->maximum(), 2147483647); // the column's range
    EXPECT_EQ(hourEnd->value(), 30);       // the card's range widened to the stored value
    EXPECT_EQ(hourEnd->minimum(), 0);
    EXPECT_EQ(zena->value(), 1500.0);
    EXPECT_EQ(zena->decimals(), 2);
    EXPECT_EQ(step->currentIndex(), -1);
    EXPECT_EQ(step->placeholderText(), QStringLiteral("0.125"));
    EXPECT_EQ(CheckListBits(*days), 1); // 385 is bits 0, 7 and 8: of them only Monday is listed
    EXPECT_EQ(name->text(), longName);
    EXPECT_EQ(name->maxLength(), 250);

    card->accept();
    EXPECT_EQ(rowValues(), stored);
    EXPECT_TRUE(ds.field("DATE_BEG").isNull());
}

TEST_F(CardFormTest, WhatTheUserChangesIsWrittenAndNothingElse) {
    kind->setCurrentIndex(1);
    cnt->setValue(101);
    step->setCurrentIndex(1);
    SetCheckListBits(*days, 1 | 64);                 // Monday and Sunday
    komment->setPlainText(QString(30, QChar(u'к'))); // cut at the column's 20
    hide->setChecked(true);
    locked->setValue(8);                 // disabled: writes nothing
    code->setText(QStringLiteral("42")); // read only: writes nothing
    card->accept();

    std::map<QString, FbValue> expected = stored;
    expected["VID"] = 1;
    expected["CNT"] = 101;
    expected["STEP_ROUND"] = Decimal{5, 1};
    expected["DAYS"] = 128 | 256 | 1 | 64; // bits 7 and 8, which the list lacks, stay
    expected["KOMMENT"] = QString(20, QChar(u'к'));
    expected["IS_HIDE"] = 1;
    EXPECT_EQ(rowValues(), expected);
}

TEST_F(CardFormTest, AnEmptyValueThatNoItemHasPicksNoItem) {
    // Qt makes the first item current when a placeholder is cleared with none current.
    QComboBox service(card.get());
    service.addItem(QStringLiteral("Аренда зала"), 6);
    service.setCurrentIndex(-1);
    service.setPlaceholderText(QStringLiteral("выбрать"));
    card->bind(&service, "ID_TOV");
    card->FormShow();
    EXPECT_EQ(service.currentIndex(), -1);
    card->accept();
    EXPECT_TRUE(ds.field("ID_TOV").isNull());
}

// A money field shows the stored amount exactly and writes what it shows: a text that is no
// number yet ("7,", nothing) is shown as the value it reads once the field is left.
TEST(MoneyField, WhatItShowsIsWhatItStores) {
    FbTestDb db;
    db.runScript(QStringLiteral("create table M (ID integer not null primary key, "
                                "SYMA numeric(18,2));\ninsert into M values (1, -250.5);\n"));
    FbDataset ds(db.conn());
    ds.setSelectSql(QStringLiteral("select * from M"));
    ds.open();
    const struct {
        const char* typed; // null: left as shown
        Decimal stored;
    } cases[] = {
        {nullptr, {-25050, 2}}, {"7,", {700, 2}},      {"", {0, 2}},
        {"-0,5", {-50, 2}},     {"12.345", {1234, 2}}, {"1a2", {1200, 2}},
    };
    for (const auto& c : cases) {
        ds.edit();
        ds.setField("SYMA", Decimal{-25050, 2});
        TCardForm card(ds);
        DecimalEdit* syma = NewMoneyEdit(&card);
        card.bind(syma, "SYMA");
        card.show();
        EXPECT_EQ(syma->text(), syma->textOf(Decimal{-25050, 2}));
        if (c.typed) {
            syma->clear();
            QTest::keyClicks(syma, QString::fromLatin1(c.typed));
            QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(syma, &left);
        }
        EXPECT_EQ(syma->text(), syma->textOf(c.stored)) << (c.typed ? c.typed : "untouched");
        card.accept();
        EXPECT_EQ(ds.field("SYMA").toExactDecimal(), c.stored) << (c.typed ? c.typed : "untouched");
        ds.cancel();
    }
}

TEST(CheckList, ItemIIsBitI) {
    struct Case {
        std::vector<int> ticked;
        int bits;
    } cases[] = {{{0, 6}, 65}, {{0, 2}, 5}, {{}, 0}, {{0, 1, 2, 3, 4, 5, 6}, 127}};
    std::unique_ptr<QListWidget> list(NewCheckList({"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"}));
    for (const Case& c : cases) {
        SetCheckListBits(*list, 0);
        for (int i : c.ticked)
            list->item(i)->setCheckState(Qt::Checked);
        EXPECT_EQ(CheckListBits(*list), c.bits);
        SetCheckListBits(*list, c.bits);
        EXPECT_EQ(CheckListBits(*list), c.bits);
    }
}

// What a screen reader hears of a card's fields: each by the label of its row, the editor inside
// a row rather than the row, a check box by its own text, a lone editor of a tab page by the
// tab; a name the card set itself stays. A combo box is named by its entry, as Qt names it on
// this platform (where a screen reader hears nothing else of it), and labelled by its row's
// label, wherever in the row it stands.
TEST(CardFieldNames, FieldsAreNamedByTheirRowsLabels) {
    FbTestDb db;
    FbDataset ds{db.conn()};
    TCardForm card(ds);
    auto* box = new QVBoxLayout(&card);
    auto* tabs = new QTabWidget(&card);
    box->addWidget(tabs);
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    auto* tariff = new QComboBox;
    tariff->addItem(QStringLiteral("Час"), 1);
    tariff->addItem(QStringLiteral("Сутки"), 2);
    form->addRow(QStringLiteral("&Тариф"), tariff);
    // A combo in a row of its own, the label not its sibling.
    auto* deskRow = new QWidget;
    auto* deskBox = new QHBoxLayout(deskRow);
    auto* desk = new QComboBox;
    desk->addItem(QStringLiteral("Касса ресепшн (АТОЛ)"), 1);
    deskBox->addWidget(desk);
    deskBox->addWidget(new QPushButton(QStringLiteral("Обновить")));
    form->addRow(QStringLiteral("Касса"), deskRow);
    auto* row = new QWidget;
    auto* rowBox = new QHBoxLayout(row);
    auto* now = new QPushButton(QStringLiteral("Сейчас"));
    auto* begin = new QDateTimeEdit;
    rowBox->addWidget(now);
    rowBox->addWidget(begin);
    form->addRow(QStringLiteral("Начало"), row);
    auto* nested = new QHBoxLayout;
    auto* price = new QDoubleSpinBox;
    nested->addWidget(price);
    form->addRow(QStringLiteral("Цена"), nested);
    auto* hide = new QCheckBox(QStringLiteral("Скрыть"));
    form->addRow(hide);
    auto* own = new QLineEdit;
    own->setAccessibleName(QStringLiteral("Свое имя"));
    form->addRow(QStringLiteral("Комментарий"), own);
    tabs->addTab(page, QStringLiteral("Основные"));
    auto* rightsPage = new QWidget;
    auto* rightsBox = new QVBoxLayout(rightsPage);
    rightsBox->addWidget(new QPushButton(QStringLiteral("Полные")));
    auto* rights = new QListWidget;
    rightsBox->addWidget(rights);
    tabs->addTab(rightsPage, QStringLiteral("Пр&ава"));

    auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    // The label that labels a field, as assistive technology finds it.
    auto labelOf = [](QWidget* w) {
        const auto labels = QAccessible::queryAccessibleInterface(w)->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    };
    card.show();
    EXPECT_EQ(name(tariff), QStringLiteral("Час"));
    EXPECT_EQ(labelOf(tariff), QStringLiteral("Тариф"));
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(tariff);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Value), QStringLiteral("Час"));
    tariff->setCurrentIndex(1);
    EXPECT_EQ(combo->text(QAccessible::Value), QStringLiteral("Сутки"));
    EXPECT_EQ(name(tariff), QStringLiteral("Сутки"));
    EXPECT_EQ(labelOf(tariff), QStringLiteral("Тариф"));
    // The label's side of it leads back to the combo.
    const auto labelled =
        combo->relations(QAccessible::Label).first().first->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled.first().first->object(), tariff);
    // Nested in its row, the desk's combo says the desk and is labelled "Касса" all the same,
    // once only.
    EXPECT_EQ(name(desk), QStringLiteral("Касса ресепшн (АТОЛ)"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(desk)->relations(QAccessible::Label).size(), 1);
    EXPECT_EQ(labelOf(desk), QStringLiteral("Касса"));
    ASSERT_EQ(combo->childCount(), 1);
    EXPECT_EQ(combo->child(0)->object(), tariff->view());
    EXPECT_TRUE(combo->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    EXPECT_EQ(name(begin), QStringLiteral("Начало"));
    EXPECT_EQ(name(now), QStringLiteral("Сейчас"));
    EXPECT_EQ(name(price), QStringLiteral("Цена"));
    EXPECT_EQ(name(hide), QStringLiteral("Скрыть"));
    EXPECT_EQ(name(own), QStringLiteral("Свое имя"));
    EXPECT_EQ(name(rights), QStringLiteral("Права"));
    // The labels lead to the editors, not to the rows around them: a mnemonic focuses its field.
    auto* beginLabel = qobject_cast<QLabel*>(form->itemAt(2, QFormLayout::LabelRole)->widget());
    ASSERT_NE(beginLabel, nullptr);
    EXPECT_EQ(beginLabel->buddy(), begin);
    // A combo without a label answers its entry, editable or not, and the name a window gave it
    // as its description.
    QComboBox plain(&card);
    plain.setEditable(true);
    plain.addItem(QStringLiteral("Касса 1"));
    plain.setAccessibleName(QStringLiteral("Касса смены"));
    QAccessibleInterface* plainCombo = QAccessible::queryAccessibleInterface(&plain);
    EXPECT_EQ(name(&plain), QStringLiteral("Касса 1"));
    EXPECT_EQ(plainCombo->text(QAccessible::Description), QStringLiteral("Касса смены"));
    EXPECT_EQ(plainCombo->childCount(), 2);
}

namespace {

// A list of one table whose card is never shown.
TListController::Definition plainListDefinition() {
    TListController::Definition def;
    def.table = QStringLiteral("L");
    def.keyField = QStringLiteral("ID");
    def.selectSql = QStringLiteral("select * from L order by ID");
    return def;
}

class TFrmPlainList : public TListForm {
public:
    explicit TFrmPlainList(FbConnection& conn)
        : TListForm(
              conn, plainListDefinition(),
              {{.field = QStringLiteral("ID"), .caption = QStringLiteral("Код")},
               {.field = QStringLiteral("NAME"), .caption = QStringLiteral("Наименование")}}) {}

protected:
    bool ShowCard(TListController::CardMode) override { return false; }
};

} // namespace

TEST(ListForm, TheNotCurrentMarkGoesAsSoonAsTheRowsAreReadAnewByAnyone) {
    FbTestDb db;
    db.runScript(QStringLiteral("create table L (ID integer not null primary key, "
                                "NAME varchar(40));\ninsert into L values (1, 'Сауна');\n"));
    TFrmPlainList list(db.conn());
    list.show();
    QApplication::processEvents();
    ASSERT_EQ(list.dataset().rowCount(), 1);
    EXPECT_FALSE(list.staleMark()->isVisibleTo(&list));

    // The rows cannot be read anew (as when the server is gone): they stay, under the mark.
    const QString select = list.dataset().selectSql();
    list.dataset().setSelectSql(QStringLiteral("select * from NO_SUCH_TABLE"));
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    list.ARefresh->trigger();
    EXPECT_EQ(list.dataset().rowCount(), 1);
    ASSERT_TRUE(list.staleMark()->isVisibleTo(&list));

    // The connection reads every open list anew (after a reconnection): the mark goes with no
    // action of the window's own.
    list.dataset().setSelectSql(select);
    db.conn().rereadDatasets();
    EXPECT_TRUE(list.dataset().rowsCurrent());
    EXPECT_FALSE(list.staleMark()->isVisibleTo(&list));
}
