/*
 * Keeps the list of a day's sales and the datasets of the current sale's periods, goods and
 * payments in step, and supplies the items, colours and visits to show. Moving to another sale
 * reloads its details, and Refresh rereads the whole day. While a row is being edited or an
 * operation is open, reopening is put off through m_reopenPending, and the end of the outermost
 * operation or a later Refresh carries it out. ItemColors is meant to follow Refresh, whose
 * freshly read list it can use once.
 */
#include "operations/sales/SalesJournal.h"

#include "fb/FbKeys.h"
#include "operations/sales/SalesItems.h"
#include "operations/sales/SalesStatements.h"

namespace {

const QString kIdDoc = QStringLiteral("ID_DOC");

// Every post and every delete is sent and committed at once.
void applyAfterChanges(FbDataset& ds) {
    ds.afterPost = [](FbDataset& d) { d.applyAndCommit(); };
    ds.afterDelete = [](FbDataset& d) { d.applyAndCommit(); };
}

} // namespace

SalesJournal::SalesJournal(FbConnection& conn, const Clock* clock)
    : m_conn(conn), m_clock(clock), m_oper{conn, {}, clock},
      m_currentDate(Clock::now(clock).date()), m_docExp(std::make_unique<FbDataset>(conn)),
      m_times(std::make_unique<FbDataset>(conn)), m_cnt(std::make_unique<FbDataset>(conn)),
      m_plat(std::make_unique<FbDataset>(conn)) {
    DocExpStatements().applyTo(*m_docExp);
    DocExpTimesStatements().applyTo(*m_times);
    DocExpCntStatements().applyTo(*m_cnt);
    // Payments are written only by PostPayment, once their receipt is printed: this dataset
    // shows them and lends its row to the payment card, and has no statement that could write
    // that row a second time (or without its receipt) when it is posted.
    const SalesStatements plat = DocPlatStatements();
    m_plat->setSelectSql(plat.select);
    m_plat->setRefreshSql(plat.refresh);

    // A new sale gets its key from the generator before the row is sent, so its lines can copy
    // ID_DOC from it. An edited sale keeps its key.
    m_docExp->beforePost = [this](FbDataset& d) {
        if (d.state() == FbDataset::State::Insert)
            d.setField(kIdDoc, fbGetNextId(m_conn, QStringLiteral("GEN_ID_DOC")));
    };
    // A line of the current sale: its number is the sale's maximum plus one.
    const auto lineKey = [this](const QString& table, const QString& column) {
        return [this, table, column](FbDataset& d) {
            if (d.state() != FbDataset::State::Insert)
                return;
            const FbValue idDoc = m_docExp->field(kIdDoc);
            d.setField(kIdDoc, idDoc);
            d.setField(column, fbGetMaxIdNext(m_conn, table, {kIdDoc, idDoc}, column));
        };
    };
    m_times->beforePost = lineKey(QStringLiteral("DOC_EXP_TIMES"), QStringLiteral("ID_STR"));
    m_cnt->beforePost =
        [cntKey = lineKey(QStringLiteral("DOC_EXP_CNT"), QStringLiteral("ID_STR"))](FbDataset& d) {
            // The check comes before the numbering, so a refused line throws before any key is set
            // on it.
            CheckGoodsLine(d);
            cntKey(d);
        };
    for (FbDataset* ds : {m_docExp.get(), m_times.get(), m_cnt.get()})
        applyAfterChanges(*ds);

    FbDataset::Observer follow;
    follow.currentChanged = [this](int) {
        if (m_holdDetails)
            return;
        // Reloading the details now could replace a row that is being edited, so a busy journal
        // only notes that it is due.
        if (IsBusy())
            m_reopenPending = true;
        else
            reopenDetails();
    };
    m_follow = m_docExp->addObserver(std::move(follow));
}

SalesJournal::~SalesJournal() = default;

bool SalesJournal::editing() const {
    for (const FbDataset* ds : {m_docExp.get(), m_times.get(), m_cnt.get(), m_plat.get()})
        if (ds->state() == FbDataset::State::Insert || ds->state() == FbDataset::State::Edit)
            return true;
    return false;
}

bool SalesJournal::IsBusy() const {
    return m_operations > 0 || editing();
}

const SalesDayView& SalesJournal::Refresh() {
    // The day must be set first, because reopenDatasets takes its parameters from m_view.day.
    m_view.day = day();
    m_view.halls = ReadSalesHalls(m_conn, m_oper.prepared.get());
    std::vector<SaleSpan> sales;
    // Cleared before the sales are read, so that a failed read cannot leave the list marked as
    // fresh.
    m_listJustRead = false;
    if (IsBusy()) {
        // The datasets stay untouched while busy, so the items come from a separate query and can
        // be newer than the rows in m_docExp.
        m_reopenPending = true;
        sales = ReadSaleSpans(m_conn, m_view.day);
    } else {
        reopenDatasets();
        sales = SaleSpansOf(*m_docExp);
        m_listJustRead = true;
    }
    m_view.items = BuildSaleItems(sales, m_view.halls, m_view.day, m_settings.expShowComment);
    return m_view;
}

void SalesJournal::reopenDatasets() {
    const int remembered = CurrentIdDoc();
    const JournalDay d = m_view.day.date.isValid() ? m_view.day : day();
    // Opening and locating can move the current row several times. The hold keeps the observer
    // from reloading the details for each move; they are loaded once below, for the final row. A
    // failure must lift the hold too, or later moves would no longer load details.
    m_holdDetails = true;
    try {
        m_docExp->setParam(QString::fromLatin1(kDocDateParam), d.date);
        m_docExp->setParam(QString::fromLatin1(kDayBeginParam), d.begin);
        m_docExp->setParam(QString::fromLatin1(kDayEndParam), d.end);
        m_docExp->open();
        if (remembered > 0)
            m_docExp->locate(kIdDoc, remembered);
    } catch (...) {
        m_holdDetails = false;
        throw;
    }
    m_holdDetails = false;
    reopenDetails();
    // Cleared last, so a reopening that throws stays pending if it was pending before.
    m_reopenPending = false;
}

void SalesJournal::reopenDetails() {
    // With the list closed the parameter is null, and comparing ID_DOC with null matches no rows,
    // so the details come up empty.
    const FbValue idDoc = m_docExp->isOpen() ? m_docExp->field(kIdDoc) : FbValue();
    for (FbDataset* ds : {m_times.get(), m_cnt.get(), m_plat.get()}) {
        ds->setParam(QString::fromLatin1(kIdDocParam), idDoc);
        ds->open();
    }
}

// Returns one colour for each item, in the same order. With tags 7, 7, 0 and 9 and no state found
// for 9, both items of sale 7 share its colour and the last two get Error.
std::vector<int> SalesJournal::ItemColors(const std::vector<SaleItem>& items, const QDateTime& now,
                                          SaleStatesFrom from) {
    std::vector<int> tags;
    tags.reserve(items.size());
    for (const SaleItem& it : items)
        if (it.tag != 0)
            tags.push_back(it.tag);
    std::unordered_map<int, SaleState> states;
    if (from == SaleStatesFrom::ListJustRead && m_listJustRead) {
        // The sales were read a moment ago with the list: only their periods are read here.
        states = SaleStatesOfList(*m_docExp, tags);
        ReadPeriodKinds(m_conn, states, now, m_oper.prepared.get());
    }
    // The list counts as fresh for one call only; the next one reads the states from the database
    // whatever the caller passes.
    m_listJustRead = false;
    // The rest from the database (nothing is read when there is none).
    std::vector<int> rest;
    for (int id : tags)
        if (!states.contains(id))
            rest.push_back(id);
    // merge does not overwrite, so states already taken from the list are kept.
    states.merge(ReadSaleStates(m_conn, rest, now, &m_view.day, m_oper.prepared.get()));
    std::vector<int> colors;
    colors.reserve(items.size());
    for (const SaleItem& it : items) {
        const auto st = states.find(it.tag);
        const SaleColor c =
            it.tag == 0 || st == states.end() ? SaleColor::Error : SaleColorOf(st->second, now);
        colors.push_back(m_settings.colors.of(c));
    }
    return colors;
}

// A sale shown in several halls has several items; the index of the first is returned, or -1 when
// there is no current sale or it has no item.
int SalesJournal::CurrentSaleItem(const std::vector<SaleItem>& items) const {
    const int id = CurrentIdDoc();
    if (id <= 0)
        return -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].tag == id)
            return int(i);
    return -1;
}

const VisitPass& SalesJournal::RefreshZals() {
    const QDateTime t0 = now();
    // The old pass is dropped before reading, so it does not remain if the read throws. The time
    // is taken both before and after the read, and BuildVisitPass gets both.
    m_pass = {};
    const std::vector<OpenVisit> visits = ReadOpenVisits(m_conn, m_oper.prepared.get());
    m_pass = BuildVisitPass(visits, t0, now(), m_settings.timeAlarm, m_settings.manageTimeAfter);
    return m_pass;
}

// 0 means that there is no current sale; reopenDatasets and CurrentSaleItem rely on this.
int SalesJournal::CurrentIdDoc() const {
    if (!m_docExp->isOpen() || m_docExp->currentRow() < 0)
        return 0;
    return m_docExp->field(kIdDoc).toInt();
}

SalesJournal::LineKey SalesJournal::currentLine(const FbDataset& ds, const char* field) const {
    if (!ds.isOpen() || ds.currentRow() < 0)
        return {};
    return {ds.field(kIdDoc).toInt(), ds.field(QString::fromLatin1(field)).toInt()};
}

SalesJournal::LineKey SalesJournal::CurrentPeriod() const {
    return currentLine(*m_times, "ID_STR");
}

SalesJournal::LineKey SalesJournal::CurrentGoodsLine() const {
    return currentLine(*m_cnt, "ID_STR");
}

SalesJournal::LineKey SalesJournal::CurrentPayment() const {
    return currentLine(*m_plat, "ID_PLAT");
}

bool SalesJournal::LocateSale(int idDoc) {
    return m_docExp->isOpen() && m_docExp->locate(kIdDoc, idDoc);
}

bool SalesJournal::RereadCurrentSale() {
    return m_docExp->refreshRow();
}

// Tests only the detail datasets for edits, not IsBusy, so it can reload the details inside an
// open operation.
void SalesJournal::ShowCurrentSaleDetails() {
    for (const FbDataset* ds : {m_times.get(), m_cnt.get(), m_plat.get()})
        if (ds->state() == FbDataset::State::Insert || ds->state() == FbDataset::State::Edit)
            return;
    reopenDetails();
}

SalesJournal::OperationScope SalesJournal::BeginOperation() {
    ++m_operations;
    return OperationScope(this);
}

void SalesJournal::endOperation() {
    // Operations nest: with two open, the first end takes the count from 2 to 1 and returns, and
    // the second may reopen. If a row is still being edited, the pending flag stays set.
    if (--m_operations > 0 || !m_reopenPending || editing())
        return;
    reopenDatasets();
    if (afterDeferredReopen)
        afterDeferredReopen();
}

// The moved-from scope is left with null, so one BeginOperation is matched by one endOperation.
SalesJournal::OperationScope::OperationScope(OperationScope&& other) noexcept
    : m_journal(std::exchange(other.m_journal, nullptr)) {}

SalesJournal::OperationScope::~OperationScope() {
    if (m_journal) {
        // An exception leaving a destructor would end the program, so failures of the reopening
        // and of afterDeferredReopen both stop here.
        try {
            m_journal->endOperation();
        } catch (...) {
            // The reopening failed; the next refresh tries again.
        }
    }
}
