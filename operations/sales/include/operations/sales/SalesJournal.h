#pragma once

#include "base/Clock.h"
#include "fb/FbDataset.h"
#include "operations/OperDB.h"
#include "operations/sales/SaleColors.h"
#include "operations/sales/SalesDay.h"
#include "operations/sales/SalesItems.h"
#include "operations/sales/VisitPanel.h"

#include <functional>
#include <memory>

// The shared settings the journal reads (filled by the caller from the settings store).
struct SalesSettings {
    int timeStep = 30;           // TIME_STEP, minutes
    int timeHourStart = 0;       // TIME_HOUR_START
    int timeAlarm = 0;           // TIME_ALARM, minutes
    int manageTimeBefore = 0;    // MANAGE_TIME_BEFORE, minutes
    int manageTimeAfter = 0;     // MANAGE_TIME_AFTER, minutes
    int manageTimeAlarm = 0;     // MANAGE_TIME_ALARM, seconds
    bool expShowComment = false; // EXP_SHOW_COMMENT
    SaleColorSettings colors;
};

// What a refresh gives the planner: the day, the halls as positions (ArrZal) and the items.
struct SalesDayView {
    JournalDay day;
    SalesHalls halls;
    std::vector<SaleItem> items;
};

// The sales journal without its window: the day shown, the sales of that day with their
// periods, goods lines and payments as four datasets with cached updates on the program's
// connection, the planner's positions and items, the items' colours and the open-visits panel.
//
// Keys are drawn before a new row is posted (a sale from GEN_ID_DOC, a line as the sale's
// maximum plus one) and every post and delete is applied and committed at once. The payments
// are the exception: their dataset only shows them, and they are written by the payment
// operations (Payments.h) after their receipts.
//
// An operation that shows a question or a card holds an OperationScope meanwhile. A refresh that
// runs then (a timer pass pumps messages under a modal box) still lays out the planner, from a
// fresh read of the day, but leaves the datasets alone: the pending row, the current sale,
// period and payment stay as the operation began with them. The datasets reopen once the last
// scope ends.
class SalesJournal {
public:
    explicit SalesJournal(FbConnection& conn, const Clock* clock = nullptr);
    ~SalesJournal();
    SalesJournal(const SalesJournal&) = delete;
    SalesJournal& operator=(const SalesJournal&) = delete;

    FbDataset& QDocExp() { return *m_docExp; }
    FbDataset& QDocExpTimes() { return *m_times; }
    FbDataset& QDocExpCnt() { return *m_cnt; }
    FbDataset& QDocPlat() { return *m_plat; }
    FbConnection& connection() const { return m_conn; }

    // The engine's start window of a visit goes along with them.
    void setSettings(const SalesSettings& settings) {
        m_settings = settings;
        m_oper.settings = {settings.manageTimeBefore, settings.manageTimeAfter};
    }
    const SalesSettings& settings() const { return m_settings; }
    QDateTime now() const { return Clock::now(m_clock); }
    // The engine's context on the journal's connection and clock, kept for the journal's life so
    // that its prepared statements serve every operation. Its settings follow setSettings.
    OperContext& Oper() { return m_oper; }

    // The day shown (whole days).
    QDate CurrentDate() const { return m_currentDate; }
    void setCurrentDate(const QDate& date) { m_currentDate = date; }
    JournalDay day() const { return JournalDay::of(m_currentDate, m_settings.timeHourStart); }

    // The data steps of a refresh: the halls, the day's sales reopened with the current sale
    // found again, the items, and the periods, goods lines and payments reopened.
    const SalesDayView& Refresh();
    const SalesDayView& dayView() const { return m_view; }
    // The hall of each planner position.
    std::vector<int> ArrZal() const { return m_view.halls.ids(); }

    // Where the colour pass takes the sales' states from: the database, or, for the pass that
    // follows a refresh at once, the list's rows that refresh has just read (the periods of the
    // open sales are read all the same).
    enum class SaleStatesFrom { Database, ListJustRead };
    // The colour of each item (0x00BBGGRR) at the moment now, the states read in a few
    // statements.
    std::vector<int> ItemColors(const std::vector<SaleItem>& items, const QDateTime& now,
                                SaleStatesFrom from = SaleStatesFrom::Database);
    // The first item of the current sale, or -1.
    int CurrentSaleItem(const std::vector<SaleItem>& items) const;

    // The open-visits panel and its warning and stop lists (the pass's first steps), kept until
    // the next pass.
    const VisitPass& RefreshZals();
    const VisitPass& lastVisitPass() const { return m_pass; }

    // The current sale's id (0 for none), and the keys of the current period, goods line and
    // payment of that sale.
    struct LineKey {
        int idDoc = 0;
        int line = 0; // ID_STR or ID_PLAT
        bool valid() const { return idDoc > 0 && line > 0; }
        friend bool operator==(const LineKey&, const LineKey&) = default;
    };
    int CurrentIdDoc() const;
    LineKey CurrentPeriod() const;
    LineKey CurrentGoodsLine() const;
    LineKey CurrentPayment() const;
    // Makes the sale current; false when it is not listed.
    bool LocateSale(int idDoc);
    // Reads the current sale again as the database has it now (an operation does this before
    // its checks); false when the sale is gone.
    bool RereadCurrentSale();
    // Reopens the periods, goods lines and payments for the current sale at once, though an
    // operation is under way: an operation that made a new sale current calls it before the
    // sale's card opens, so that the lists behind the card show that sale and no other. Nothing
    // happens while a row of those lists is being edited.
    void ShowCurrentSaleDetails();

    // Held by an operation while its question or card is open.
    class OperationScope {
    public:
        OperationScope(OperationScope&& other) noexcept;
        OperationScope& operator=(OperationScope&&) = delete;
        OperationScope(const OperationScope&) = delete;
        ~OperationScope();

    private:
        friend class SalesJournal;
        explicit OperationScope(SalesJournal* journal) : m_journal(journal) {}
        SalesJournal* m_journal;
    };
    [[nodiscard]] OperationScope BeginOperation();
    // An operation is under way, or a row is being edited: the datasets must not reopen now.
    bool IsBusy() const;
    // A refresh came while busy; the datasets reopen when it is over.
    bool ReopenPending() const { return m_reopenPending; }
    // Runs after the datasets were reopened at the end of the last operation.
    std::function<void()> afterDeferredReopen;

private:
    void endOperation();
    void reopenDatasets();
    void reopenDetails();
    bool editing() const;
    LineKey currentLine(const FbDataset& ds, const char* lineField) const;

    FbConnection& m_conn;
    const Clock* m_clock;
    OperContext m_oper;
    SalesSettings m_settings;
    QDate m_currentDate;
    std::unique_ptr<FbDataset> m_docExp, m_times, m_cnt, m_plat;
    FbDataset::Subscription m_follow; // the details follow the current sale
    SalesDayView m_view;
    VisitPass m_pass;
    int m_operations = 0;
    bool m_listJustRead = false; // the last refresh read the list anew; no colour pass since
    bool m_reopenPending = false;
    bool m_holdDetails = false;
};
