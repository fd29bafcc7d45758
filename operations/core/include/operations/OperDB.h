#pragma once

#include "fb/FbConnection.h"
#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "operations/TariffCalc.h"
#include "operations/WallTime.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The operations every sales window shares, over the program's connection and its one
// transaction. Nothing here shows a message: an empty list or false is the answer and the caller
// words it; database errors reach the caller as FbError.

// Shared settings the engine reads; the caller fills them from the settings store.
struct OperSettings {
    int manageTimeBefore = 0; // MANAGE_TIME_BEFORE, minutes
    int manageTimeAfter = 0;  // MANAGE_TIME_AFTER, minutes
};

// Statements prepared once and run again with new values: for the routines that run often
// (the free-time test), preparing costs more than running. Kept by a context for its connection.
class OperStatements {
public:
    // Runs use(query) on the statement of the text, prepared on first use. A statement that
    // fails is prepared anew and run once more (a connection opened again makes the old one
    // unusable); a second failure is thrown.
    template <class F> auto run(FbConnection& conn, const QString& sql, F&& use) {
        try {
            return use(prepared(conn, sql));
        } catch (const FbError&) {
            forget(sql);
        }
        try {
            return use(prepared(conn, sql));
        } catch (...) {
            forget(sql);
            throw;
        }
    }

private:
    struct Entry {
        std::unique_ptr<FbQuery> query;
        const void* attachment = nullptr; // the connection's attachment it was prepared on
    };
    FbQuery& prepared(FbConnection& conn, const QString& sql);
    void forget(const QString& sql);
    std::map<QString, Entry> m_entries;
};

// What every routine works with: the connection (the program's main one, or a scratch database
// in tests), the settings and the clock that says what "now" is. A context lives no longer than
// its connection; one kept for as long as the connection (the sales journal's) prepares its
// statements once. Copies share the prepared statements.
struct OperContext {
    FbConnection& conn;
    OperSettings settings;
    const Clock* clock = nullptr; // null: the system clock
    std::shared_ptr<OperStatements> prepared = std::make_shared<OperStatements>();

    QDateTime now() const;
};

// One item of a lookup list: the text shown and the integer key stored.
struct ComboItem {
    QString text;
    int key = 0;
    friend bool operator==(const ComboItem&, const ComboItem&) = default;
};
using ComboItems = std::vector<ComboItem>;

// Lines (tariffs) of a price list offered for a period of kind vid in the hall from begin to end,
// in the order of IDX: text KOMMENT, key ID_STR.
ComboItems FillTariffCombo(OperContext& ctx, int idPrice, int idZal, int vid,
                           const QDateTime& begin, const QDateTime& end);
// The same lines with every column the cards read.
std::vector<TariffLine> FittingTariffs(OperContext& ctx, int idPrice, int idZal, int vid,
                                       const QDateTime& begin, const QDateTime& end);
// One line of a price list; empty when it does not exist.
std::optional<TariffLine> ReadTariffLine(OperContext& ctx, int idPrice, int idStr);

// Price lists valid on the date, the earliest start first: text KOMMENT, key ID_PRICE.
ComboItems FillPriceCombo(OperContext& ctx, const QDate& date);
// The price list that applies on the date (the earliest-starting valid one).
std::optional<int> ValidPriceList(OperContext& ctx, const QDate& date);

// True when no other period of a live sale in the hall shares time with begin..end. The period
// being edited (sale idDoc, line idStr; 0 for one not stored yet) is left out; the sale's other
// periods count. Periods are compared by their own spans, whatever day their sale began.
bool IsTimeFree(OperContext& ctx, int idDoc, int idStr, int idZal, const QDateTime& begin,
                const QDateTime& end);
// Its statement, whose plan the tests read.
const QString& IsTimeFreeSql();

// True when a visit planned from begin to end may be started at the moment:
// begin - MANAGE_TIME_BEFORE <= moment < end + MANAGE_TIME_AFTER. False when a value is missing.
bool InVisitStartWindow(const OperSettings& settings, const QDateTime& begin, const QDateTime& end,
                        const QDateTime& moment);
// Stores the actual start of a planned visit and commits. False, with nothing written, when the
// sale is missing or has no planned span, when the moment lies outside
// [DATETIME_BEG - MANAGE_TIME_BEFORE, DATETIME_END + MANAGE_TIME_AFTER), or when the visit has
// already been started (here or on another workstation, even at the same moment).
bool SetVisitBegFact(OperContext& ctx, int idDoc, const QDateTime& moment);
bool SetVisitBegFact(OperContext& ctx, int idDoc); // at ctx.now()
// The same without the commit: the caller stores the start together with what it holds (the
// hall's row) and commits.
bool StoreVisitBegFact(OperContext& ctx, int idDoc, const QDateTime& moment);
// Stores the actual end of an open visit and commits. False, with nothing written, when the sale
// is missing, not started, or already stopped (here or elsewhere).
bool SetVisitEndFact(OperContext& ctx, int idDoc, const QDateTime& moment);
bool SetVisitEndFact(OperContext& ctx, int idDoc); // at ctx.now()

// Sale total (periods and goods lines) and net paid sum (payments less returns, rows marked
// deleted left out) written to the sale. Does not commit.
void RecalcDocSums(OperContext& ctx, int idDoc);
// Sale span from its periods (both NULL without periods), then the totals. Does not commit.
bool RecalcDocTimes(OperContext& ctx, int idDoc);

// Copies every line of one price list into another with the same line numbers, then commits.
// The copy is all or nothing: a line number the target already holds fails it as a whole.
void CopyPriceList(OperContext& ctx, int idPriceSource, int idPriceTarget);

// Lookup lists of the editors.
ComboItems FillKassaCombo(OperContext& ctx); // cash desks by name
ComboItems FillStatCombo(OperContext& ctx);  // "" 0, then income and expense items by name
ComboItems FillSotrCombo(OperContext& ctx);  // "" 0, then staff by name
ComboItems FillEquipCombo(OperContext& ctx); // "" 0, then controllers by name
ComboItems FillZalItems(OperContext& ctx);   // "Все" 0, then halls by name (grid column items)
ComboItems FillZalCombo(OperContext& ctx);   // "Все" 0, then halls by name
ComboItems FillTovCombo(OperContext& ctx, int vid); // "" 0, then goods of the kind by name

// The cash document card's counterparties: every one by name, no empty first item.
ComboItems FillPredCombo(OperContext& ctx);
