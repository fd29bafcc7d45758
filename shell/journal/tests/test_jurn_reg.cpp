/*
 * Runs the journal and its period dialog against a real test database: rows are written and
 * committed through the log functions, then read back from the grid as the user would see them.
 * Modal windows are answered by a callback queued before the call that opens them. The tests share
 * one database and leave their rows in it, so they look rows up by ID_REG, filter by object or
 * compare counts instead of expecting an empty table.
 */
#include "FbSuiteDb.h"
#include "fb/FbDataset.h"
#include "fb/FbQuery.h"
#include "shell/UJurnReg.h"
#include "shell/ULogin.h"
#include "shell/USelectPer.h"
#include "shell/UTQOperDB.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers the next modal window once it is up.
void whenModal(std::function<void(QWidget*)> act) {
    // The zero timer cannot fire until an event loop runs, which here is the modal window's own.
    // It must therefore be queued before the call that blocks. The assertion leaves only the
    // lambda, not the test.
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        act(w);
    });
}

// The values are grid column numbers and must follow the order of TFrmJurnReg::columns().
enum Column { Cat, Date, Time, User, Event, Object, Part, Komment };

class JurnReg : public FbSuiteDb {
protected:
    // The session is set once for the suite, after the base class has prepared db. Its user name
    // is what the user column is later expected to show.
    static void SetUpTestSuite() {
        FbSuiteDb::SetUpTestSuite();
        TUserSession session;
        session.id_user = 1;
        session.User_Name = QStringLiteral("Администратор");
        SetSessionContext(db->conn(), session, QStringLiteral("1.0.0.0"));
    }
    // write() names no connection, so the log functions need the main one set; it is taken away
    // again after each test.
    void SetUp() override { SetMainBasa(&db->conn()); }
    void TearDown() override { SetMainBasa(nullptr); }

    // The database's date, not the workstation's, which might differ around midnight.
    static QDate today() {
        return FbQuery(db->conn(), QStringLiteral("select current_date from rdb$database"))
            .scalar()
            .toDate();
    }
    // Writes the rows as an action would and commits them; their ID_REG in order.
    static QList<int> write(const QList<std::pair<int, int>>& vidAndObject) {
        QList<int> ids;
        for (const auto& [vid, obj] : vidAndObject) {
            WriteUserLog(vid, obj, 0, QStringLiteral("к %1").arg(vid),
                         QStringLiteral("Продажа № %1").arg(obj), QString());
            // The generator is read straight after each write. The ids match their rows only while
            // nothing else writes in between.
            ids << GetGenValue(QStringLiteral("GEN_ID_REG"));
        }
        RefreshBasa();
        return ids;
    }
    // Without a valid start date the period is today alone. The unique_ptr owns the form, so it
    // must not also delete itself on close.
    std::unique_ptr<TFrmJurnReg> journal(const TJurnPeriod& period = {}) {
        const QDate d = today();
        auto j = std::make_unique<TFrmJurnReg>(db->conn(),
                                               period.beg.isValid() ? period : TJurnPeriod{d, d});
        j->setAttribute(Qt::WA_DeleteOnClose, false);
        return j;
    }
    static QString cell(TFrmJurnReg& j, int row, Column c) {
        return j.grid()->model()->index(row, c).data().toString();
    }
    static int idReg(TFrmJurnReg& j, int row) {
        return j.QSpisok().value(row, j.QSpisok().fieldIndex(QStringLiteral("ID_REG"))).toInt();
    }
    // "<event>/<object>" of every row shown, in order.
    static QStringList shown(TFrmJurnReg& j) {
        QStringList out;
        for (int r = 0; r < j.grid()->model()->rowCount(); ++r)
            out << cell(j, r, Event) + u'/' + cell(j, r, Object);
        return out;
    }
    // Chooses a period through the dialog, checking what it opens with.
    static void choosePeriod(TFrmJurnReg& j, const QDate& beg, const QDate& end) {
        // Copied before the dialog opens, because the journal's own dates change once it is
        // accepted.
        const QDate begWas = j.beg_per, endWas = j.end_per;
        whenModal([=](QWidget* w) {
            auto* d = qobject_cast<TFrmSelectPer*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Период"));
            EXPECT_EQ(d->CalBeg->date(), begWas);
            EXPECT_EQ(d->CalEnd->date(), endWas);
            d->CalBeg->setDate(beg);
            d->CalEnd->setDate(end);
            d->accept();
        });
        // Blocks until the queued callback has accepted the dialog; the rows are already reread
        // when it returns.
        j.APeriod->trigger();
    }
};

} // namespace

// Writes one row for each way a code can be shown: known category and event, known category with
// an unknown event (6011), and neither known (7005).
TEST_F(JurnReg, EveryActionOfTheDayWithCategoryAndEventTextsOrTheirNumbers) {
    const QList<int> ids =
        write({{1001, 1}, {2107, 2}, {3006, 3}, {4001, 4}, {6013, 5}, {6011, 6}, {7005, 7}});
    auto j = journal();
    j->show();
    EXPECT_EQ(j->windowTitle(), QStringLiteral("Журнал регистрации"));
    EXPECT_EQ(j->LInfo->text(), QStringLiteral("Все движения за период"));
    QStringList actions;
    for (QAction* a : j->toolBar()->actions())
        actions << a->text();
    EXPECT_EQ(actions, (QStringList{"Обновить", "Период", "Закрыть"}));
    EXPECT_FALSE(j->AMod->isEnabled()); // read-only: a double click opens nothing
    EXPECT_EQ(j->beg_per, today());
    EXPECT_EQ(j->end_per, today());
    const QStringList captions{"Категория", "Дата",   "Время",     "Пользователь",
                               "Событие",   "Объект", "Уточнение", "Комментарий"};
    for (int c = 0; c < int(captions.size()); ++c)
        EXPECT_EQ(j->grid()->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);

    // In step with the codes written above: 2107 / 1000 is 2, the second category, and the event
    // text is looked up by the full code.
    const QStringList expected[] = {
        {"Клиенты", "Разрешение свободного доступа"},
        {"Товары / услуги", "Кабинет. Выключение питания по кнопке"},
        {"Залы / кабинеты", "Удаление услуги из сеанса"},
        {"Сеанс", "Вход пользователя в программу"},
        {"Продажи", "Старт сеанса"},
        {"Продажи", "6011"}, // no such code: its number
        {"7", "7005"},       // a newer version's category and code
    };
    // Collected by ID_REG, since rows of other tests from the same day may be in the grid too.
    QMap<int, QStringList> got;
    for (int r = 0; r < j->grid()->model()->rowCount(); ++r)
        got[idReg(*j, r)] = QStringList{cell(*j, r, Cat), cell(*j, r, Event)};
    for (int i = 0; i < int(ids.size()); ++i)
        EXPECT_EQ(got.value(ids[i]), expected[i]) << ids[i];

    // The query sorts by the moment of the action, so the row written last stands at the bottom.
    const int last = int(j->grid()->model()->rowCount()) - 1;
    EXPECT_EQ(idReg(*j, last), ids.back()); // by the moment of the action
    EXPECT_EQ(cell(*j, last, User), QStringLiteral("Администратор"));
    EXPECT_EQ(cell(*j, last, Date), QLocale().toString(today(), QLocale::ShortFormat));
    EXPECT_EQ(QTime::fromString(cell(*j, last, Time), QStringLiteral("HH:mm:ss")).isValid(), true)
        << cell(*j, last, Time).toStdString();
    EXPECT_EQ(cell(*j, last, Object), QStringLiteral("Продажа № 7"));
    EXPECT_EQ(cell(*j, last, Komment), QStringLiteral("к 7005"));
}

// Runs two filters for the same sale, a list of codes and a range, and checks that each still
// holds after the period is changed twice.
TEST_F(JurnReg, OneSalesCodesOrItsCategoryRangeSurviveAnotherPeriod) {
    const int x = 880001, y = 880002;
    // Five rows belong to x and two to y. Of the five, 2002 is outside both filters and 6011 is
    // only in the range, which leaves three rows by codes and four by range.
    write({{6001, x}, {2002, x}, {6013, x}, {6011, x}, {6001, y}, {6014, x}, {6013, y}});
    TRegMonitorFilter byCodes;
    byCodes.caption = QStringLiteral("Продажа № 880001");
    byCodes.headerId = x;
    for (int code = 6001; code <= 6014; ++code)
        if (code != 6011)
            byCodes.codes << code;
    TRegMonitorFilter byRange;
    byRange.caption = byCodes.caption;
    byRange.headerId = x;
    byRange.vidFrom = 6000;
    byRange.vidTo = 6999;

    const QString ours = QStringLiteral("/Продажа № 880001");
    struct Case {
        TRegMonitorFilter filter;
        QStringList rows;
    } const cases[] = {
        {byCodes, {"Создание продажи" + ours, "Старт сеанса" + ours, "Останов сеанса" + ours}},
        {byRange,
         {"Создание продажи" + ours, "Старт сеанса" + ours, "6011" + ours,
          "Останов сеанса" + ours}},
    };
    for (const Case& c : cases) {
        auto j = journal();
        j->SetFilter(c.filter);
        const QStringList sql = j->QSpisok().selectSql().split(u'\n');
        ASSERT_EQ(sql.size(), 3);
        EXPECT_TRUE(sql[1].startsWith(QStringLiteral("where l.fdate between :beg_per and :end_per "
                                                     "and ")));
        EXPECT_FALSE(sql[1].contains(QString::number(x))); // the sale is bound, not spliced
        j->show();
        EXPECT_EQ(j->LInfo->text(), QStringLiteral("Продажа № 880001"));
        EXPECT_EQ(shown(*j), c.rows);
        // A wider period that still includes today must give the same rows, which shows that the
        // object's condition and its values outlive closing and reopening the dataset.
        choosePeriod(*j, today().addDays(-30), today().addDays(1));
        EXPECT_EQ(j->beg_per, today().addDays(-30));
        EXPECT_EQ(shown(*j), c.rows);
        // This period ends yesterday, so even the sale's own rows must go: the filter narrows the
        // period and does not replace it.
        choosePeriod(*j, today().addDays(-30), today().addDays(-1));
        EXPECT_EQ(shown(*j), QStringList());
    }
}

// Tries a reversed period, then a valid one without rows, and finally a second journal, to show
// that a choice lives only as long as its window.
TEST_F(JurnReg, APeriodEndingBeforeItStartsIsRefusedAndTheChosenOneIsNotKept) {
    write({{4001, 1}});
    auto j = journal();
    j->show();
    const int rows = j->QSpisok().rowCount();
    ASSERT_GT(rows, 0);

    // Refused in the dialog, which stays open with a clear word; Cancel then leaves all as it was.
    QStringList told;
    bool stayedOpen = false;
    whenModal([&](QWidget* w) {
        auto* d = qobject_cast<TFrmSelectPer*>(w);
        ASSERT_NE(d, nullptr);
        // Replaces the message box, which would otherwise wait for an answer in a loop of its own.
        d->Message = [&told](const QString& text) { told << text; };
        d->CalBeg->setDate(today().addDays(1));
        d->CalEnd->setDate(today());
        d->accept();
        // Read before reject(), which hides the dialog and would make the check meaningless.
        stayedOpen = d->isVisible() && d->result() != QDialog::Accepted;
        // Ends the dialog's loop; without it the trigger below would not return.
        d->reject();
    });
    j->APeriod->trigger();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(told,
              QStringList{QStringLiteral("Начало периода не может быть позже его окончания")});
    EXPECT_EQ(j->beg_per, today());
    EXPECT_EQ(j->end_per, today());
    EXPECT_EQ(j->QSpisok().rowCount(), rows);

    // One day is a period.
    choosePeriod(*j, today().addDays(1), today().addDays(1));
    // Tomorrow to tomorrow is accepted as a period but holds no actions yet.
    EXPECT_EQ(j->QSpisok().rowCount(), 0);
    EXPECT_EQ(j->beg_per, today().addDays(1));

    auto next = journal();
    next->show();
    EXPECT_EQ(next->beg_per, today()); // the next window starts at today again
    EXPECT_GT(next->QSpisok().rowCount(), 0);
}

// Makes the middle of three new rows current, lets a second connection add two more, and expects
// refresh to show them without moving off that row.
TEST_F(JurnReg, RefreshKeepsTheRowAndShowsWhatOthersCommitted) {
    const QList<int> ids = write({{6001, 11}, {6002, 11}, {6003, 11}});
    auto j = journal();
    j->show();
    ASSERT_TRUE(j->QSpisok().locate(QStringLiteral("ID_REG"), ids[1]));
    const int before = j->QSpisok().rowCount();

    auto other = db->attachAgain();
    WriteUserLog(6004, 11, 0, {}, QStringLiteral("с другого места"), {}, other.get());
    WriteUserLog(6005, 11, 0, {}, QStringLiteral("с другого места"), {}, other.get());
    // The rows go through another connection's transaction and must be committed there before the
    // journal can read them.
    other->defaultTransaction().commit();
    j->ARefresh->trigger();
    EXPECT_EQ(j->QSpisok().rowCount(), before + 2);
    EXPECT_EQ(j->QSpisok().field(QStringLiteral("ID_REG")).toInt(), ids[1]);
    // The grid's selection has to follow the dataset's current row after the reopen, not just the
    // dataset itself.
    EXPECT_EQ(j->grid()->currentIndex().row(), j->QSpisok().currentRow());
    EXPECT_EQ(cell(*j, j->QSpisok().rowCount() - 1, Object), QStringLiteral("с другого места"));
}

// Covers both lives of the form: modal on the caller's stack for one object, and as a free window
// that deletes itself.
TEST_F(JurnReg, ForOneObjectItIsModalAndAsATabEscClosesAndFreesIt) {
    // The third row has a listed code but another object, so it must not appear; code 2003 is in
    // the filter without having a row.
    write({{2001, 424242}, {2002, 424242}, {2002, 1}});
    TRegMonitorFilter f;
    f.codes = {2001, 2002, 2003};
    f.headerId = 424242;
    f.caption = QStringLiteral("Изменение карточки товара/услуги Чай");
    QStringList rows;
    QString info;
    whenModal([&](QWidget* w) {
        auto* j = qobject_cast<TFrmJurnReg*>(w);
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(j->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(j->isWindow()); // a window of its own over its owner
        info = j->LInfo->text();
        // Texts are copied out here because the journal is gone once ShowJurnRegModal returns.
        rows = shown(*j);
        j->ACancel->trigger();
    });
    const QDate d = today();
    QWidget owner;
    owner.show();
    ShowJurnRegModal(db->conn(), {d, d}, f, &owner);
    EXPECT_EQ(info, f.caption);
    EXPECT_EQ(rows, (QStringList{"Добавление услуги/Продажа № 424242",
                                 "Изменение услуги/Продажа № 424242"}));

    QPointer<TFrmJurnReg> tab = new TFrmJurnReg(db->conn(), {d, d});
    tab->show();
    EXPECT_TRUE(tab->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(tab->ACancel->shortcut(), QKeySequence(Qt::Key_Escape));
    tab->ACancel->trigger();
    // Deletion on close is only posted as an event. No event loop is running here to deliver it,
    // so it is sent by hand before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tab.isNull());
}
