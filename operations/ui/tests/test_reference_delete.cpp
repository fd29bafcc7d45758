// The cash reference books' windows refuse to delete a row that documents still name, say why,
// and keep it in the list; a row nothing names goes after the question as before.
#include "UiTestSupport.h"
#include "fb/FbQuery.h"
#include "operations/ui/USprKassa.h"
#include "operations/ui/USprPred.h"
#include "operations/ui/USprStat.h"
#include "shell/UTQUserLaw.h"

#include <functional>

namespace {

// One case of the table-driven test. The key in used belongs to a row that documents name, and
// refusal is compared as a whole, so the order of its lines and their counts matter.
struct Window {
    const char* what;
    std::function<std::unique_ptr<TListForm>(FbConnection&, const TUserSession&)> make;
    const char* keyField;
    int used;
    QString refusal;
    // Key of a row that may be deleted; 0 means the case has none and ends after the refusal.
    int unused;
    QString question;
};

// What another workstation reads.
int count(FbTestDb& db, const QString& sql) {
    // A second attachment sees only committed data, so a delete left pending in the window's own
    // transaction would not lower the count.
    auto other = db.attachAgain();
    return FbQuery(*other, sql).scalar().toInt();
}

} // namespace

TEST(ReferenceDeleteWindows, ARowDocumentsNameStaysWithTheReasonAndAnUnusedOneGoes) {
    std::unique_ptr<FbTestDb> db = demoDb();
    // A cash document of the demo's first counterparty, its cash collection item and its safe.
    FbQuery(db->conn(),
            QStringLiteral("insert into DOC_KASSA (DOCDATE, VID, SYMA, ID_KASSA, "
                           "ID_STAT, ID_PRED) values (current_date, -1, 5000, 3, 3, 1)"))
        .exec();
    db->conn().defaultTransaction().commitRetaining();
    TUserSession session;
    session.User_Law = AllRights(true);
    // The counts include the document inserted above. It names desk 3, item 3 and counterparty 1,
    // and since each of those refusals expects exactly 1 cash document, it must be the only one
    // naming them.
    const Window windows[] = {
        {"counterparties",
         [](FbConnection& c, const TUserSession&) { return std::make_unique<TFrmSprPred>(c); },
         "ID_PRED", 1,
         "Контрагент используется в кассовых документах: 1\n"
         "Контрагент используется в движениях регистра «Касса»: 1",
         2, "Удалить?"},
        {"income and expense items",
         [](FbConnection& c, const TUserSession&) { return std::make_unique<TFrmSprStat>(c); },
         "ID_STAT", 3,
         "Статья используется в кассовых документах: 1\n"
         "Статья используется в движениях регистра «Касса»: 1",
         5, "Удалить?"},
        {"cash desks (payments)",
         [](FbConnection& c, const TUserSession& s) {
             return std::make_unique<TFrmSprKassa>(c, s);
         },
         "ID_KASSA", 1,
         "Касса используется в платежах: 8\nКасса используется в движениях регистра «Касса»: 9", 2,
         "Удалить кассу Касса бара (Штрих-М)"},
        {"cash desks (cash documents)",
         [](FbConnection& c, const TUserSession& s) {
             return std::make_unique<TFrmSprKassa>(c, s);
         },
         "ID_KASSA",
         3,
         "Касса используется в кассовых документах: 1\n"
         "Касса используется в движениях регистра «Касса»: 1",
         0,
         {}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.what);
        std::unique_ptr<TListForm> list = w.make(db->conn(), session);
        // The unique_ptr owns the window, so Qt must not delete it as well on closing.
        list->setAttribute(Qt::WA_DeleteOnClose, false);
        list->show();
        const QString key = QString::fromLatin1(w.keyField);
        const QString table = list->controller().definition().table;
        const QString rowsSql = QStringLiteral("select count(*) from %1").arg(table);
        const int rows = count(*db, rowsSql);

        // Deletion acts on the current row, so a failed locate has to stop the test before the
        // wrong row is offered for deletion.
        ASSERT_TRUE(list->dataset().locate(key, w.used));
        // Exactly one box is expected: the refusal comes in place of the question, not after it.
        EXPECT_EQ(modalsAnswered([&] { list->ADel->trigger(); }), QStringList{w.refusal});
        EXPECT_EQ(count(*db, rowsSql), rows);
        EXPECT_EQ(list->dataset().rowCount(), rows);
        // The cursor must stay on the refused row too.
        EXPECT_EQ(list->dataset().field(key).toInt(), w.used);

        if (w.unused == 0)
            continue;
        ASSERT_TRUE(list->dataset().locate(key, w.unused));
        EXPECT_EQ(modalsAnswered([&] { list->ADel->trigger(); }, {pressBox(QMessageBox::Yes)}),
                  QStringList{w.question});
        // The row must be gone both from the committed table and from the open list, without an
        // explicit refresh here.
        EXPECT_EQ(count(*db, rowsSql), rows - 1);
        EXPECT_EQ(list->dataset().rowCount(), rows - 1);
    }
}
