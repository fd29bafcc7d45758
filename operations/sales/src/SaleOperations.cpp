/*
 * Carries out the operator's commands on the sales journal: new sales, header changes, the
 * deletion mark, goods lines and periods. A command that changes data opens an operation on the
 * journal and checks the current sale and the user's rights. It then puts a journal dataset into
 * insert or edit, lets a card fill the row through a UI callback, and stores or drops the result.
 * The journal's datasets are shared state, so a refused or failed change must leave no half-edited
 * row behind. Writes that belong together run in one savepoint and are committed only when all of
 * them succeed.
 */
#include "operations/sales/SaleOperations.h"

#include "fb/FbDataset.h"
#include "fb/FbQuery.h"
#include "operations/Rights.h"
#include "operations/WallTime.h"
#include "operations/sales/SalesItems.h"
#include "operations/sales/SalesJournal.h"
#include "shell/ULog.h"
#include "shell/UTQOperDB.h"

#include <QLocale>

namespace {

const QString kIdDoc = QStringLiteral("ID_DOC");
const QString kIsDel = QStringLiteral("IS_DEL");
const QString kIdSmena = QStringLiteral("ID_SMENA");

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Splits wall seconds into a date and a time of day; QTime counts milliseconds, hence the factor:
// 09:30 is second 34200 and becomes 34200000.
QDateTime wallMoment(WallSeconds s) {
    return QDateTime(wallDate(s), QTime::fromMSecsSinceStartOfDay(wallSecondOfDay(s) * 1000));
}

// Two moments of the database, the same to the second; an empty one equals only an empty one.
bool sameMoment(const FbValue& a, const FbValue& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return toWallSeconds(a.toDateTime()) == toWallSeconds(b.toDateTime());
}

} // namespace

PlannerPick PlannerPickOf(const QDate& day, int idZal, int firstSlot, int lastSlot,
                          int displayStart, int unitMinutes) {
    // displayStart is counted in slots, like the cells, and lastSlot is included, hence the + 1.
    // With 30-minute units, displayStart 16 and cells 2 to 3, the pick runs from (2 + 16) * 30 =
    // 540 minutes, 09:00, to (3 + 1 + 16) * 30 = 600 minutes, 10:00. A sum beyond 24 hours falls
    // on the next date.
    const WallSeconds d = toWallSeconds(day);
    const WallSeconds unit = WallSeconds(unitMinutes) * kSecondsPerMinute;
    return {idZal, wallMoment(d + (firstSlot + displayStart) * unit),
            wallMoment(d + (lastSlot + 1 + displayStart) * unit)};
}

SaleOperations::SaleOperations(SalesJournal& journal, const TUserSession& session, Ui ui)
    : m_journal(journal), m_session(session), m_ui(std::move(ui)) {}

OperContext& SaleOperations::ctx() {
    return m_journal.Oper();
}

FbDataset& SaleOperations::docExp() {
    return m_journal.QDocExp();
}

// The shift comes from a database generator and may move on while a card is open, so callers read
// it once, before the card, and keep that value for later comparison.
int SaleOperations::CurrentSmena() const {
    return GetGenValue(QStringLiteral("GEN_ID_SMENA"), &m_journal.connection());
}

// Returns the sale's number, or 0 when no sale is current or the reread fails. In the second case
// the lists are refreshed first, so the user sees why nothing happened.
int RereadCurrentSaleOf(SalesJournal& journal, const std::function<void()>& refresh) {
    if (journal.CurrentIdDoc() <= 0)
        return 0;
    if (!journal.RereadCurrentSale()) {
        refresh();
        return 0;
    }
    return journal.CurrentIdDoc();
}

int SaleOperations::currentSale() {
    return RereadCurrentSaleOf(m_journal, m_ui.refresh);
}

// Looks at the row as the journal holds it now, without a reread, so call it after currentSale().
bool SaleOperations::saleField(const char* name, int value) const {
    return m_journal.QDocExp().field(QString::fromLatin1(name)).toInt() == value;
}

// True means the user has already been told, and the caller only has to stop.
bool RefusedAsDeleted(SalesJournal& journal, const std::function<void(const QString&)>& message) {
    if (journal.QDocExp().field(kIsDel).toInt() != 1)
        return false;
    message(text(SaleTexts::kSaleDeleted));
    return true;
}

// Undoes both stages an edit can be in: a row still open in insert or edit, and changes posted but
// still pending. With neither present it does nothing, so a second call after a nested failure is
// harmless.
void SaleOperations::dropEdit(FbDataset& ds) {
    if (ds.state() == FbDataset::State::Insert || ds.state() == FbDataset::State::Edit)
        ds.cancel();
    if (ds.hasPendingUpdates())
        ds.cancelUpdates();
}

// On true the row stays as the card left it, and storing it is up to the caller or the card's own
// save. On a cancelled card or an exception the edit is already dropped, so callers can simply
// return.
bool SaleOperations::cardAccepted(FbDataset& ds, const std::function<bool()>& card) {
    bool ok = false;
    try {
        ok = card();
    } catch (...) {
        dropEdit(ds);
        throw;
    }
    if (!ok)
        dropEdit(ds);
    return ok;
}

void SaleOperations::postRow(FbDataset& ds) {
    try {
        ds.post();
    } catch (...) {
        dropEdit(ds);
        throw;
    }
}

// The reread comes first, so the deletion mark tested is the database's present one and not that
// of an old list. Returns 0 when there is no sale or it is marked deleted.
int SaleOperations::changeableSale() {
    const int idDoc = currentSale();
    return idDoc > 0 && !RefusedAsDeleted(m_journal, m_ui.message) ? idDoc : 0;
}

// Runs all writes of a change as one unit: if any of them throws, the savepoint is left unreleased
// and none of them stays. The change must therefore not commit by itself, which is why callers use
// the WithoutCommit functions.
void SaleOperations::commitChange(FbDataset& ds, const std::function<void()>& change) {
    FbTransaction& trans = m_journal.connection().defaultTransaction();
    try {
        FbSavepoint savepoint(trans, QStringLiteral("SALE_CHANGE"));
        change();
        savepoint.release();
    } catch (...) {
        // The savepoint has already gone out of scope when this handler runs, so the refresh reads
        // the rows without the failed change.
        dropEdit(ds);
        m_ui.refresh(); // the rows as the database still has them
        throw;
    }
    trans.commitRetaining();
}

PeriodCardRequest JournalPeriodRequest(SalesJournal& journal, const TUserLaw& law, int idZal,
                                       bool begEnabled, PeriodOrigin origin,
                                       const FbValue& givenSmena) {
    PeriodCardRequest r;
    r.idZal = idZal;
    r.begEnabled = begEnabled;
    // The save runs later, from inside the card. The journal is captured by reference and must
    // outlive the request; the rights, hall, origin and shift are copies.
    r.save = [&journal, law, idZal, origin, givenSmena] {
        return SaveJournalPeriod(journal, journal.Oper(), law, idZal, origin, givenSmena);
    };
    return r;
}

// --- New sale ------------------------------------------------------------------------------

void SaleOperations::AAdd(bool plannerPage, const std::optional<PlannerPick>& pick) {
    // The shift is checked before either way of adding. On the planner page without picked cells
    // the command then ends silently.
    if (!m_ui.smenaIsCorrect()) {
        m_ui.message(text(SaleTexts::kSmenaTooOld));
        return;
    }
    if (!plannerPage)
        addFromList();
    else if (pick)
        addFromPlanner(*pick);
}

namespace {

// A new sale of the journal's day: no comment, no sum, not deleted, in the current shift.
void fillNewSale(FbDataset& d, const QDate& day, int idZal, int smena) {
    d.setField(QStringLiteral("DOCDATE"), day);
    d.setField(QStringLiteral("KOMMENT"), QString());
    d.setField(QStringLiteral("SYMA"), Decimal{0, 2});
    d.setField(kIsDel, 0);
    d.setField(QStringLiteral("ID_ZAL"), idZal);
    d.setField(kIdSmena, smena);
}

} // namespace

// The sale starts with hall 0. The shift number is read before the insert, and the same value
// serves as the row's default and as the yardstick for shiftRefused() after the card.
void SaleOperations::addFromList() {
    auto scope = m_journal.BeginOperation();
    FbDataset& d = docExp();
    const int smena = CurrentSmena();
    d.insert();
    fillNewSale(d, m_journal.CurrentDate(), 0, smena);
    try {
        // Behind the card the lists show the new sale (nothing yet), not the one current before.
        m_journal.ShowCurrentSaleDetails();
    } catch (...) {
        dropEdit(d);
        throw;
    }
    // The order matters: a cancelled card has already dropped the row, so its shift is not looked
    // at. A refused shift drops the row too, so nothing is left to clean up in either case.
    if (cardAccepted(d, m_ui.headerCard) && !shiftRefused(d, smena))
        postRow(d);
}

// Stores the sale first, because the period row needs its number, and only then opens the period
// card. A card that is cancelled or fails takes the stored sale away again.
void SaleOperations::addFromPlanner(const PlannerPick& pick) {
    auto scope = m_journal.BeginOperation();
    // The card would show such a start disabled and take it as it is: the right is asked here,
    // before a sale is made, and again by the period's save.
    if (!m_session.User_Law[Law::SalesPast] &&
        toWallSeconds(pick.begin) < toWallSeconds(m_journal.now())) {
        m_ui.error(text(SaleTexts::kNoPastPlanning));
        return;
    }
    // The price lists of the day the cells begin on, as the period card will offer them.
    if (const std::optional<int> price = ValidPriceList(ctx(), pick.begin.date())) {
        // Reached only when the day has a price list; without one the sale goes on to the card. An
        // empty tariff list stops here, before anything is stored.
        if (FillTariffCombo(ctx(), *price, pick.idZal, VidMain, pick.begin, pick.end).empty()) {
            m_ui.message(text(SaleTexts::kNoTariff));
            return;
        }
    }
    const int smena = CurrentSmena();
    FbDataset& d = docExp();
    FbTransaction& trans = m_journal.connection().defaultTransaction();
    {
        // A row that names a hall takes the hall's row while it is stored, and another
        // workstation saving a period or starting a visit in the hall holds that row for a
        // moment: the sale waits for it as a period's save does instead of failing on it.
        FbSavepoint savepoint(trans, QStringLiteral("NEW_SALE"));
        PeriodSaveRetry retry;
        retry.pause = m_ui.pause;
        // On false nothing has been inserted yet, so leaving the block is enough.
        if (!LockHallRow(ctx(), pick.idZal, retry)) {
            m_ui.message(text(kTimeTaken));
            return;
        }
        d.insert();
        fillNewSale(d, m_journal.CurrentDate(), pick.idZal, smena);
        try {
            PostWithoutCommit(d);
        } catch (...) {
            dropEdit(d);
            throw; // the savepoint lets the hall go
        }
        savepoint.release();
    }
    trans.commitRetaining(); // the sale has its number; the hall is let go
    // Kept in a variable because the current row may change while the card is open; dropSale()
    // finds the sale again by this number.
    const int idDoc = m_journal.CurrentIdDoc();

    m_ui.showPeriods();
    FbDataset& times = m_journal.QDocExpTimes();
    // Without its period the sale goes again: a real delete, its number stays used.
    const auto dropSale = [&] {
        if (m_journal.LocateSale(idDoc))
            docExp().remove();
    };
    bool ok = false;
    try {
        // Behind the period card the lists show the new sale only, not the one current before.
        m_journal.ShowCurrentSaleDetails();
        // The row is filled before the card opens, so the card starts with the picked times. No
        // post follows: the period is written by the save function in the card's request.
        times.insert();
        times.setField(kIdSmena, smena);
        times.setField(kIdDoc, idDoc);
        times.setField(QStringLiteral("VID"), int(VidMain));
        times.setField(QStringLiteral("TIME_BEG"), pick.begin);
        times.setField(QStringLiteral("TIME_END"), pick.end);
        ok = cardAccepted(times, [&] {
            return m_ui.periodCard(JournalPeriodRequest(m_journal, m_session.User_Law, pick.idZal,
                                                        true, PeriodOrigin::NewSale, smena));
        });
    } catch (...) {
        // Also covers a failure before the card, in the insert or the field assignments, where
        // cardAccepted() has not cleaned up.
        dropEdit(times);
        dropSale();
        throw;
    }
    if (!ok) {
        dropSale();
        return;
    }
    ARsh();
    m_ui.showPeriods();
    FbConnection& conn = m_journal.connection();
    // Logged only after the period is kept, so a sale dropped above leaves no creation entry.
    // ARsh() may have committed already, so the entry needs its own commit.
    WriteUserLog(kLogSaleCreated, idDoc, 0, QString(),
                 GetUserLogObjText(kUserLogObjSale, idDoc, &conn), QString(), &conn);
    conn.defaultTransaction().commitRetaining();
}

// --- Header and deletion mark ----------------------------------------------------------------

void SaleOperations::AMod() {
    auto scope = m_journal.BeginOperation();
    if (changeableSale() <= 0)
        return;
    FbDataset& d = docExp();
    // Taken before the card opens: the user may keep the sale's own shift, even an old one, but
    // needs the right to change it.
    const FbValue smena = d.field(kIdSmena);
    d.edit();
    if (!cardAccepted(d, m_ui.headerCard) || shiftRefused(d, smena))
        return;
    postRow(d);
    ARsh();
    // ARsh() refreshes only when its recalculation reports success, so the changed header is shown
    // by this call in any case.
    m_ui.refresh();
}

// Switches the mark both ways: a marked sale is unmarked, any other is marked. It therefore uses
// currentSale() and not changeableSale(), which would refuse a marked sale. No row is removed.
void SaleOperations::ADel() {
    auto scope = m_journal.BeginOperation();
    const int idDoc = currentSale();
    if (idDoc <= 0)
        return;
    FbDataset& d = docExp();
    const auto& law = m_session.User_Law;
    int code = 0;
    if (saleField("IS_DEL", 1)) {
        if (!law[Law::SalesUndelete]) {
            m_ui.message(text(SaleTexts::kAlreadyMarked));
            return;
        }
        if (!m_ui.ask(text(SaleTexts::kUnmarkQuestion)))
            return;
        code = kLogSaleUnmarked;
    } else {
        const bool started = !d.field(QStringLiteral("DATETIME_BEG_FACT")).isNull();
        const bool stopped = !d.field(QStringLiteral("DATETIME_END_FACT")).isNull();
        if ((started || stopped) && !law[Law::SalesDelete]) {
            m_ui.message(text(SaleTexts::kNoDeleteStarted));
            return;
        }
        // The timer pass leaves deleted sales alone, so an open visit marked deleted would keep
        // its hall's power on for good.
        if (started && !stopped) {
            m_ui.message(text(SaleTexts::kVisitOpen));
            return;
        }
        // Only the existence of a payment matters, so one row is enough; payments that are
        // themselves marked deleted do not block the sale.
        FbQuery pay(m_journal.connection(),
                    QStringLiteral("select first 1 * from DOC_EXP_PLAT where id_doc = :id_doc and "
                                   "is_del = 0"));
        pay.setParam(QStringLiteral("id_doc"), idDoc);
        pay.exec();
        if (pay.next()) {
            m_ui.message(text(SaleTexts::kHasPayment));
            return;
        }
        // Closed before the question, so no cursor stays open while the user decides.
        pay.close();
        if (!m_ui.ask(text(SaleTexts::kDeleteQuestion)))
            return;
        code = kLogSaleMarked;
    }
    FbConnection& conn = m_journal.connection();
    commitChange(d, [&] {
        d.edit();
        // The code chosen above decides both the new mark and the kind of log entry, and both are
        // written in one savepoint, so neither is stored without the other.
        d.setField(kIsDel, code == kLogSaleMarked ? 1 : 0);
        PostWithoutCommit(d);
        WriteUserLog(code, idDoc, 0, QString(), GetUserLogObjText(kUserLogObjSale, idDoc, &conn),
                     QString(), &conn);
    });
    m_ui.refresh();
}

// --- Goods lines -----------------------------------------------------------------------------

void SaleOperations::ACntAdd() {
    auto scope = m_journal.BeginOperation();
    const int idDoc = changeableSale();
    if (idDoc <= 0)
        return;
    const int smena = CurrentSmena();
    FbDataset& cnt = m_journal.QDocExpCnt();
    cnt.insert();
    cnt.setField(kIdDoc, idDoc);
    cnt.setField(QStringLiteral("CNT"), Decimal{1000, 3});
    cnt.setField(QStringLiteral("ZENA"), Decimal{0, 2});
    cnt.setField(QStringLiteral("PRC_DISCOUNT"), Decimal{0, 2});
    cnt.setField(kIdSmena, smena);
    goodsLineCard(idDoc, smena);
}

void SaleOperations::ACntMod() {
    auto scope = m_journal.BeginOperation();
    const int idDoc = changeableGoodsLineSale();
    if (idDoc <= 0)
        return;
    FbDataset& cnt = m_journal.QDocExpCnt();
    // Here the yardstick is the line's own shift, not the current one, so a line from an earlier
    // shift can be changed without the right to shift numbers.
    const FbValue smena = cnt.field(kIdSmena);
    cnt.edit();
    goodsLineCard(idDoc, smena);
}

// Expects the goods row already in insert or edit. The inner loop reopens the card while the check
// rejects the line; the outer one reopens it after a lock conflict. It ends when the line is
// stored, the card is cancelled, the shift is refused or the row cannot be entered again; other
// database errors go to the caller.
void SaleOperations::goodsLineCard(int idDoc, const FbValue& givenSmena) {
    FbDataset& cnt = m_journal.QDocExpCnt();
    // A line the save would refuse opens its card again with what was typed.
    const auto card = [&] {
        while (m_ui.goodsCard()) {
            try {
                CheckGoodsLine(cnt);
                return true;
            } catch (const FbError& e) {
                m_ui.message(e.text());
            }
        }
        return false;
    };
    while (cardAccepted(cnt, card) && !shiftRefused(cnt, givenSmena)) {
        // These copies must be taken before the commit: on failure commitChange() drops the edit
        // and refreshes the lists, and what was typed is gone from the dataset.
        const bool inserting = cnt.state() == FbDataset::State::Insert;
        const FbValue idStr = cnt.field(QStringLiteral("ID_STR"));
        const QHash<QString, FbValue> typed = cnt.rowValues();
        try {
            commitGoodsLine(idDoc, PostWithoutCommit);
            return;
        } catch (const FbError& e) {
            if (!e.isLockConflict())
                throw;
            // A row another workstation holds (the sale's totals): the card opens again with
            // what was typed.
            WriteLogKind(QLatin1Char('E'), e.text());
            m_ui.error(e.text());
            if (!cnt.enterAgain(inserting, QStringLiteral("ID_STR"), idStr, typed))
                return;
        }
    }
}

// Refuses only a shift that differs from the given one when the user lacks the right. It drops the
// edit itself, so callers just stop on true.
bool SaleOperations::shiftRefused(FbDataset& ds, const FbValue& given) {
    if (m_session.User_Law[Law::ShiftNumbers] || ds.field(kIdSmena) == given)
        return false;
    dropEdit(ds);
    m_ui.error(text(RightTexts::kNoShiftNumber));
    return true;
}

void SaleOperations::ACntDel() {
    auto scope = m_journal.BeginOperation();
    const int idDoc = changeableGoodsLineSale();
    if (idDoc <= 0)
        return;
    if (!m_ui.ask(text(SaleTexts::kDeleteQuestion)))
        return;
    commitGoodsLine(idDoc, RemoveWithoutCommit);
}

// Without a current goods line this ends quietly, before the sale is reread.
int SaleOperations::changeableGoodsLineSale() {
    return m_journal.CurrentGoodsLine().valid() ? changeableSale() : 0;
}

void SaleOperations::commitGoodsLine(int idDoc, void (*write)(FbDataset&)) {
    FbDataset& cnt = m_journal.QDocExpCnt();
    // The totals are recalculated after the write, so they include it, and in the same savepoint,
    // so lines and totals cannot be stored apart. The write is either a post or a removal.
    commitChange(cnt, [&] {
        write(cnt);
        RecalcDocSums(ctx(), idDoc);
    });
    m_ui.refresh();
}

// --- Periods ---------------------------------------------------------------------------------

void SaleOperations::ATimesMod() {
    auto scope = m_journal.BeginOperation();
    if (!m_journal.CurrentPeriod().valid() || changeableSale() <= 0)
        return;
    FbDataset& d = docExp();
    const int idZal = d.field(QStringLiteral("ID_ZAL")).toInt();
    // The beginning stays editable only until the visit has actually started.
    const bool planned = d.field(QStringLiteral("DATETIME_BEG_FACT")).isNull();
    FbDataset& times = m_journal.QDocExpTimes();
    times.edit();
    if (!cardAccepted(times, [&] {
            return m_ui.periodCard(JournalPeriodRequest(m_journal, m_session.User_Law, idZal,
                                                        planned, PeriodOrigin::Change));
        }))
        return;
    ARsh();
}

void SaleOperations::ATimesDel() {
    auto scope = m_journal.BeginOperation();
    if (!m_journal.CurrentPeriod().valid())
        return;
    const int idDoc = changeableSale();
    if (idDoc <= 0)
        return;
    FbDataset& d = docExp();
    FbDataset& times = m_journal.QDocExpTimes();
    // For a sale from 10:00 to 13:00 with periods 10-11, 11-12 and 12-13, the first matches the
    // sale's beginning and the last its end; for 11-12 neither matches and the command ends
    // without a message.
    const FbValue beg = times.field(QStringLiteral("TIME_BEG"));
    // Only a period at an edge of the sale: one in the middle would leave a gap.
    if (!sameMoment(beg, d.field(QStringLiteral("DATETIME_BEG"))) &&
        !sameMoment(times.field(QStringLiteral("TIME_END")),
                    d.field(QStringLiteral("DATETIME_END"))))
        return;
    const auto& law = m_session.User_Law;
    if (!d.field(QStringLiteral("DATETIME_BEG_FACT")).isNull() && !law[Law::SalesDeletePeriod]) {
        m_ui.error(text(SaleTexts::kNoDeletePeriodStarted));
        return;
    }
    // A period beginning exactly now does not count as past, and one without a beginning skips
    // this check.
    if (!beg.isNull() && toWallSeconds(beg.toDateTime()) < toWallSeconds(m_journal.now()) &&
        !law[Law::SalesPast]) {
        m_ui.error(text(SaleTexts::kNoPastPlanning));
        return;
    }
    if (!m_ui.ask(text(SaleTexts::kDeleteQuestion)))
        return;
    commitChange(times, [&] {
        RemoveWithoutCommit(times);
        RecalcDocTimes(ctx(), idDoc);
    });
    // The times were already recalculated and committed with the removal, so only the display is
    // brought up to date, without ARsh().
    showRecalculated();
}

// --- Recalculation and log -------------------------------------------------------------------

void SaleOperations::ARsh() {
    // Commits and redraws only if the recalculation returns true; callers that need a refresh
    // regardless must do it themselves.
    const int idDoc = m_journal.CurrentIdDoc();
    if (idDoc <= 0)
        return;
    if (!RecalcDocTimes(ctx(), idDoc))
        return;
    m_journal.connection().defaultTransaction().commitRetaining();
    showRecalculated();
}

void SaleOperations::showRecalculated() {
    // The current sale is reread before the refresh, so the lists are redrawn from its new times.
    m_journal.RereadCurrentSale();
    m_ui.refresh();
}

void SaleOperations::AMonitor() {
    const int idDoc = m_journal.CurrentIdDoc();
    if (idDoc <= 0)
        return;
    TRegMonitorFilter filter;
    // Qt fills the lowest-numbered marker first, so the caption takes the sale's number and then
    // its date in the short format of the default locale.
    filter.caption = text(SaleTexts::kMonitorCaption)
                         .arg(idDoc)
                         .arg(QLocale().toString(docExp().field(QStringLiteral("DOCDATE")).toDate(),
                                                 QLocale::ShortFormat));
    // Narrows the log to this sale and to the range of kinds that belongs to sales.
    filter.headerId = idDoc;
    filter.vidFrom = kLogSalesFirst;
    filter.vidTo = kLogSalesLast;
    m_ui.showMonitor(filter);
}
