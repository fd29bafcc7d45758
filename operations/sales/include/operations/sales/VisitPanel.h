#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

class FbConnection;
class OperStatements;

// The open-visits panel and the two lists a timer pass computes from it: which controllers to
// warn with a short power break and which sales to stop automatically.

// One open visit of the database (started, not stopped, not deleted), whatever its day.
struct OpenVisit {
    int idDoc = 0;
    int idZal = 0;
    QString zalName;
    QDateTime begin; // DATETIME_BEG; invalid: the row is skipped
    QDateTime end;   // DATETIME_END
    int idEquip = 0; // the hall's controller, 0 for none
    int address = 0; // its bus address
};

// Every open visit, by hall name; the statement kept prepared by `prepared` when given.
std::vector<OpenVisit> ReadOpenVisits(FbConnection& conn, OperStatements* prepared = nullptr);

// The state of an open visit, the panel's "Статус" (id_status).
enum VisitStatus : int {
    VisitRunning = 0, // more than the warning time left
    VisitEnding = 1,  // the planned end within the warning time, not yet passed
    VisitOverdue = 2, // past its planned end: the time left is negative
};
// "Идет", "Заканчивается", "Просрочен"; another value shows as its number.
QString VisitStatusName(int status);

// One row of the panel (dxMemData1).
struct VisitPanelRow {
    int idZal = 0;
    int idStatus = VisitRunning;
    QString name;    // the hall
    QString komment; // not filled
    QString rest;    // the time left, "-" in front when overdue
    int idDoc = 0;
    QDateTime docDate; // the planned start
    friend bool operator==(const VisitPanelRow&, const VisitPanelRow&) = default;
};

// The panel's field names, in the order of a row's values.
inline constexpr const char* kVisitPanelFields[] = {"id_zal", "id_status", "name",   "komment",
                                                    "Rest",   "ID_DOC",    "DocDate"};

struct VisitPass {
    std::vector<VisitPanelRow> rows;
    std::vector<int> warnAddresses; // the controllers to warn, in order
    std::vector<int> warnIds;       // beside each, the sale whose planned end it warns of
    std::vector<int> stopIds;       // the sales to stop, in order
};

// The time left until the planned end, as the panel shows it: whole minutes m (truncated)
// between end and now as "hh:mm", the days and a blank in front when there is a whole day,
// and "-" in front of all once now is past the end: 00:45, -01:05, 2 03:00, -1 02:03.
QString VisitRest(const QDateTime& end, const QDateTime& now);

// Steps of the pass over the visits read: for each visit with a planned start a panel row with
// its rest (from now) and its status (overdue once now is past the end, else ending while m, the
// whole minutes between end and now, is below timeAlarm); s, the whole minutes between its end
// and t0 (the pass's start), negative once now is past the end. A hall whose own controller is
// set (ID_EQUIP > 0) is warned when s is 0 (its sub-halls are not); a sale is stopped when
// manageTimeAfter <= -s <= manageTimeAfter + 60.
VisitPass BuildVisitPass(const std::vector<OpenVisit>& visits, const QDateTime& t0,
                         const QDateTime& now, int timeAlarm, int manageTimeAfter);
