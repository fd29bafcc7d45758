#pragma once

#include "operations/sales/SalesDay.h"

#include <QDateTime>
#include <unordered_map>
#include <vector>

class FbConnection;
class FbDataset;
class OperStatements;

// The colour of a sale's planner item, from the sale's state and its period at the moment.

// Which colour setting an item takes.
enum class SaleColor { JustStart, Late, Start, Continue, Service, Error, End, Overdue };

// The colour settings, Windows colour values (0x00BBGGRR).
struct SaleColorSettings {
    int error = 0;     // COLOR_ERROR
    int start = 0;     // COLOR_START
    int cont = 0;      // COLOR_CONTINUE
    int service = 0;   // COLOR_SERVICE
    int late = 0;      // COLOR_LATE
    int justStart = 0; // COLOR_JUST_START
    int end = 0;       // COLOR_END
    int overdue = 0;   // COLOR_OVERDUE

    int of(SaleColor c) const;
};

// A sale as the colour pass reads it.
struct SaleState {
    bool found = false;
    QDateTime begin;     // DATETIME_BEG
    QDateTime beginFact; // DATETIME_BEG_FACT (invalid: not started)
    QDateTime endFact;   // DATETIME_END_FACT (invalid: not stopped)
    int periodKind = 0;  // VID of its period at the moment; 0 when none
    QDateTime end;       // DATETIME_END
};

// planned and now later than its start: JustStart; planned and now not later: Late; open: by
// the kind of its current period (1 Start, 2 Continue, 3 Service, another Error); open without
// a period at the moment: Overdue once now is past its planned end, Start while its planned start
// is still ahead (started early: its main time runs), Error otherwise; closed: End; not found:
// Error.
SaleColor SaleColorOf(const SaleState& sale, const QDateTime& now);

// The state of every sale in ids at the moment now; an open sale (started, not stopped) with the
// kind of its period then (the first period by line number whose span holds the moment, ends
// included), the others with none, their colour not depending on it. A few statements in all,
// however many sales: keys close together are read as one range of keys; otherwise, with the day
// shown, its sales are read as the journal lists them; what is still missing (a sale moved to
// another day meanwhile) by keys, in batches; the open sales' periods by their keys, in batches.
// Sales that are not in the database are left out. The statements are kept prepared by
// `prepared` when given.
std::unordered_map<int, SaleState> ReadSaleStates(FbConnection& conn, const std::vector<int>& ids,
                                                  const QDateTime& now,
                                                  const JournalDay* day = nullptr,
                                                  OperStatements* prepared = nullptr);

// The states of the sales in ids among the rows of the journal's list of sales (DOC_EXP rows with
// their own columns), as the list read them; without the kinds of their periods.
std::unordered_map<int, SaleState> SaleStatesOfList(const FbDataset& list,
                                                    const std::vector<int>& ids);
// The kind of the period at the moment of each open sale among the states (as ReadSaleStates).
void ReadPeriodKinds(FbConnection& conn, std::unordered_map<int, SaleState>& states,
                     const QDateTime& now, OperStatements* prepared = nullptr);
