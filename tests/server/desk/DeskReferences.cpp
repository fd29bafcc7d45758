// The desk's reference books as their windows delete rows, and the cash documents journal as its
// card stores a document, each at a moment the test gives, so that one desk can delete a row
// while another stores a document naming it.
#include "Desk.h"

#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "operations/CashBooks.h"
#include "operations/CashDesks.h"
#include "operations/CashDocs.h"
#include "operations/Goods.h"
#include "operations/Halls.h"
#include "operations/PriceLists.h"

#include <QDate>
#include <QDateTime>
#include <map>
#include <memory>

namespace {

struct Book {
    TListController::Definition (*definition)();
    const std::vector<ReferenceUse>& (*uses)();
};

Book book(const QString& name) {
    static const std::map<QString, Book> books{
        {QStringLiteral("halls"), {HallListDefinition, HallUses}},
        {QStringLiteral("goods"), {GoodsListDefinition, GoodsUses}},
        {QStringLiteral("prices"), {PriceListHeaderDefinition, PriceListUses}},
        {QStringLiteral("desks"), {CashDeskListDefinition, CashDeskUses}},
        {QStringLiteral("items"), {IncomeItemListDefinition, IncomeItemUses}},
        {QStringLiteral("counterparties"), {CounterpartyListDefinition, CounterpartyUses}},
    };
    auto it = books.find(name);
    if (it == books.end())
        throw std::runtime_error("no reference book " + name.toStdString());
    return it->second;
}

// The list's message boxes go to "shown"; one card at most is accepted, after the wait, or with
// againMs the card the database refused is accepted again that much later, up to three times.
TListController::Ui deskUi(Desk& desk, qint64 at, int againMs = 0) {
    auto presses = std::make_shared<CardPresses>(at, againMs, againMs > 0 ? 3 : 1);
    TListController::Ui ui;
    ui.ask = [&desk, at](const QString& question) {
        desk.shown << question;
        DeskWaitUntil(at);
        return true;
    };
    ui.showError = [&desk](const QString& text) { desk.shown << text; };
    // A card the database refused is cancelled, once its presses are done.
    ui.showCard = [presses](TListController::CardMode) { return presses->press(); };
    return ui;
}

// "ref-delete <book>|<key>[|<at>]": "Удалить" of the book's window on the row, the question
// answered yes at the moment given. Replies 1 when the row was deleted; the boxes go to "shown".
QString refDelete(Desk& desk, const QStringList& args) {
    const Book b = book(DeskArg(args, 0));
    TListController list(desk.data.Basa, b.definition(), deskUi(desk, DeskAt(args, 2)));
    // The logged-in user's, with his rights.
    list.userHasRight = [&desk](int right) {
        return right >= 0 && right < kLawCount && desk.data.User_Law[right];
    };
    GuardReferenceDelete(list, b.uses(), [&desk](const QString& text) { desk.shown << text; });
    list.open();
    if (!list.dataset().locate(list.definition().keyField, DeskArg(args, 1).toInt()))
        throw std::runtime_error("no such row");
    return list.remove() ? QStringLiteral("1") : QStringLiteral("0");
}

// "cashdoc-add <desk>|<item>|<counterparty>[|<at>[|<again>]]": a new cash document of 100 through
// the journal's list, its card's OK pressed at the moment given, and again after <again> ms while
// the card stays open (up to three times). Replies 1 when it was stored; the boxes go to "shown".
QString cashDocAdd(Desk& desk, const QStringList& args) {
    const int kassa = DeskArg(args, 0).toInt(), stat = DeskArg(args, 1).toInt(),
              pred = DeskArg(args, 2).toInt();
    TListController list(desk.data.Basa, CashDocListDefinition(),
                         deskUi(desk, DeskAt(args, 3), args.value(4).toInt()));
    const QDate today = QDate::currentDate();
    list.dataset().setParam(QStringLiteral("beg_per"), today);
    list.dataset().setParam(QStringLiteral("end_per"), today);
    list.onNewRecord = [&](FbDataset& d) {
        SetNewCashDocFields(d, today, desk.data.id_user, kassa);
    };
    list.beforePost = [&](FbDataset& d) {
        d.setField(QStringLiteral("ID_STAT"), stat);
        d.setField(QStringLiteral("ID_PRED"), pred);
        d.setField(QStringLiteral("VID"), kCashExpense);
        d.setField(QStringLiteral("SYMA"), Decimal{10000, 2});
    };
    list.open();
    return list.add() ? QStringLiteral("1") : QStringLiteral("0");
}

// "exec-at <at>|<again>|<statement>": the statement at the moment given, committed at once, as a
// workstation stores a document; refused for a row being changed elsewhere, it is run again
// after <again> ms (up to three times; 0: not again), as the card asks the cashier to repeat the
// save. Replies the rows changed; one the database refused changes nothing, replies 0 and its
// errors go to "shown".
QString execAt(Desk& desk, const QStringList& args) {
    const int againMs = DeskArg(args, 1).toInt();
    CardPresses save(DeskArg(args, 0).toLongLong(), againMs, againMs > 0 ? 3 : 1);
    const QString sql = args.mid(2).join(QLatin1Char('|'));
    while (save.press()) {
        try {
            FbQuery q(desk.data.Basa, desk.data.Trans(), sql);
            q.exec();
            const int rows = q.rowsAffected();
            desk.data.RefreshTransaction();
            return QString::number(rows);
        } catch (const FbError& e) {
            desk.shown << e.text();
            if (!e.isLockConflict())
                break;
        }
    }
    return QStringLiteral("0");
}

[[maybe_unused]] const bool kRegistered = RegisterDeskCommands({
    {"ref-delete", refDelete},
    {"cashdoc-add", cashDocAdd},
    {"exec-at", execAt},
});

} // namespace
