#include "operations/sales/SessionControl.h"

#include "fb/FbDataset.h"
#include "fb/FbQuery.h"
#include "operations/sales/SalesJournal.h"
#include "operations/sales/SalesTexts.h"
#include "shell/ULog.h"
#include "shell/UUserLog.h"

#include <QStringList>
#include <QThread>
#include <algorithm>

namespace {

const QString kIdDoc = QStringLiteral("ID_DOC");
const QString kIdZal = QStringLiteral("ID_ZAL");
const QString kBegFact = QStringLiteral("DATETIME_BEG_FACT");
const QString kEndFact = QStringLiteral("DATETIME_END_FACT");
const QString kEnd = QStringLiteral("DATETIME_END");

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// How long a failed start waits, at most, for another workstation that is writing its sale.
constexpr int kSettleAttempts = 20;
constexpr int kSettlePauseMs = 50;

// A hall left on because another open visit still powers it, as the log tells it.
void logKept(const QString& what, const KeptHall& k) {
    WriteLogKind(QLatin1Char('I'),
                 QStringLiteral("%1: зал %2 (адрес %3) остается включенным, его питает визит "
                                "продажи № %4")
                     .arg(what)
                     .arg(k.idZal)
                     .arg(k.address)
                     .arg(k.keptBy));
}

} // namespace

// --- Halls and their controllers ------------------------------------------------------------

SubHallController HallController(FbConnection& conn, int idZal) {
    FbQuery q(conn, QStringLiteral("select e.address, e.id_equip from spr_zal z,spr_equip e "
                                   "where z.id_zal = :id_zal and z.id_equip = e.id_equip"));
    q.setParam(QStringLiteral("id_zal"), idZal);
    q.exec();
    if (!q.next())
        return {idZal, 0, 0};
    return {idZal, q.value(0).toInt(), q.value(1).toInt()};
}

std::vector<SubHallController> SubHallControllers(FbConnection& conn, int idZal) {
    FbQuery q(conn,
              QStringLiteral("select z.id_zal, e.address, e.id_equip from spr_zal z,spr_equip e "
                             "where z.id_upper = :id_zal and z.id_equip = e.id_equip"));
    q.setParam(QStringLiteral("id_zal"), idZal);
    q.exec();
    std::vector<SubHallController> out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()});
    return out;
}

bool HallHasOpenVisit(FbConnection& conn, int idZal) {
    // Open as the panel of open visits counts it.
    FbQuery q(conn, QStringLiteral("select first 1 id_doc from doc_exp where id_zal = :id_zal "
                                   "and DATETIME_BEG_FACT is not null "
                                   "and DATETIME_END_FACT is null and is_del = 0"));
    q.setParam(QStringLiteral("id_zal"), idZal);
    return !q.scalar().isNull();
}

int HallServiceMinutes(FbConnection& conn, int idZal) {
    FbQuery q(conn, QStringLiteral("select TIME_SERVICE from spr_zal where id_zal = :id_zal"));
    q.setParam(QStringLiteral("id_zal"), idZal);
    const int minutes = q.scalar().toInt();
    return minutes != 0 ? minutes : kDefaultServiceMinutes;
}

VisitStartResult StoreVisitStart(OperContext& ctx, const TUserLaw& law, int idDoc,
                                 const QDateTime& moment, const VisitPower& powered,
                                 const PeriodSaveRetry& retry) {
    FbTransaction& trans = ctx.conn.defaultTransaction();
    FbQuery sale(ctx.conn, QStringLiteral("select ID_ZAL from DOC_EXP where ID_DOC = :id_doc"));
    sale.setParam(QStringLiteral("id_doc"), idDoc);
    const int idZal = sale.scalar().toInt();
    // Nothing of a refused start stays, the hall's lock included.
    FbSavepoint savepoint(trans, QStringLiteral("VISIT_START"));
    if (!LockHallRow(ctx, idZal, retry))
        return VisitStartResult::NotStarted;
    // Read with the hall held: a visit another workstation opened is committed by now.
    FbQuery open(ctx.conn, QStringLiteral("select first 1 ID_DOC from DOC_EXP where ID_ZAL = "
                                          ":id_zal and ID_DOC <> :id_doc and DATETIME_BEG_FACT "
                                          "is not null and DATETIME_END_FACT is null and "
                                          "IS_DEL = 0"));
    open.setParam(QStringLiteral("id_zal"), idZal);
    open.setParam(QStringLiteral("id_doc"), idDoc);
    if (!open.scalar().isNull())
        return VisitStartResult::HallBusy;
    if (!law[Law::SalesUnpaidStart]) {
        FbQuery debt(ctx.conn,
                     QStringLiteral("select SYMA_DOLG from DOC_EXP where ID_DOC = :id_doc"));
        debt.setParam(QStringLiteral("id_doc"), idDoc);
        if (Decimal{0, 2} < debt.scalar().toDecimal(2))
            return VisitStartResult::Unpaid;
    }
    if (!StoreVisitBegFact(ctx, idDoc, moment))
        return VisitStartResult::NotStarted;
    WriteVisitPower(ctx.conn, idDoc, powered);
    savepoint.release();
    trans.commitRetaining();
    return VisitStartResult::Started;
}

// --- Session control ------------------------------------------------------------------------

SessionControl::SessionControl(SalesJournal& journal, const TUserSession& session,
                               PowerSwitch& power, Ui ui)
    : m_journal(journal), m_session(session), m_power(power), m_ui(std::move(ui)) {}

void SessionControl::loadSettings() {
    if (m_ui.loadSettings)
        m_ui.loadSettings();
}

int SessionControl::currentSale() {
    return RereadCurrentSaleOf(m_journal, m_ui.refresh);
}

void SessionControl::logSale(int code, int idDoc) {
    FbConnection& conn = m_journal.connection();
    WriteUserLog(code, idDoc, 0, QString(), GetUserLogObjText(kUserLogObjSale, idDoc, &conn),
                 QString(), &conn);
    conn.defaultTransaction().commitRetaining();
}

// --- Start ----------------------------------------------------------------------------------

void SessionControl::AStart() {
    auto scope = m_journal.BeginOperation();
    loadSettings();
    // Taken once: the moment stored, however long the question stays open.
    const QDateTime now = m_journal.now();
    const int idDoc = currentSale();
    FbDataset& d = m_journal.QDocExp();
    if (idDoc > 0 && !d.field(kBegFact).isNull()) {
        m_ui.message(text(SessionTexts::kStartOnlyPlanned));
        return;
    }
    // The pass of open visits leaves deleted sales alone: an open one would never be warned
    // or stopped.
    if (idDoc > 0 && RefusedAsDeleted(m_journal, m_ui.message))
        return;
    if (idDoc <= 0 || !InVisitStartWindow(m_journal.Oper().settings,
                                          d.field(QStringLiteral("DATETIME_BEG")).toDateTime(),
                                          d.field(kEnd).toDateTime(), now)) {
        m_ui.message(text(SessionTexts::kStartOnlyNow));
        return;
    }
    if (!m_session.User_Law[Law::SalesUnpaidStart] &&
        Decimal{0, 2} < d.field(QStringLiteral("SYMA_DOLG")).toDecimal(2)) {
        m_ui.error(text(SessionTexts::kNoUnpaidStart));
        return;
    }
    FbConnection& conn = m_journal.connection();
    const int idZal = d.field(kIdZal).toInt();
    // The database as it is now: a visit opened on another workstation since the last pass
    // counts too.
    if (HallHasOpenVisit(conn, idZal)) {
        m_ui.error(text(SessionTexts::kHallBusy));
        return;
    }
    if (!m_ui.ask(text(SessionTexts::kStartQuestion)))
        return;

    std::vector<SubHallController> switchedOn;
    for (const SubHallController& sub : SubHallControllers(conn, idZal)) {
        if (!m_power.PowerOn(sub.address)) {
            switchBackOff(idDoc, switchedOn);
            m_ui.message(text(SessionTexts::kSubHallsOnFailed));
            return;
        }
        switchedOn.push_back(sub);
    }
    const SubHallController own = HallController(conn, idZal);
    if (!m_power.PowerOn(own.address)) {
        switchBackOff(idDoc, switchedOn);
        m_ui.message(text(SessionTexts::kHallOnFailed));
        return;
    }
    switchedOn.push_back(own);

    logSale(kLogSessionStart, idDoc);
    switch (StoreVisitStart(m_journal.Oper(), m_session.User_Law, idDoc, now, switchedOn)) {
    case VisitStartResult::Started:
        break;
    case VisitStartResult::HallBusy:
        // Another sale's visit opened meanwhile (on another workstation): it keeps the power.
        switchBackOff(idDoc, switchedOn);
        m_ui.error(text(SessionTexts::kHallBusy));
        break;
    case VisitStartResult::Unpaid:
        switchBackOff(idDoc, switchedOn);
        m_ui.error(text(SessionTexts::kNoUnpaidStart));
        break;
    case VisitStartResult::NotStarted:
        // Started meanwhile on another workstation: its visit keeps the power.
        if (!saleOpenSettled(idDoc))
            switchBackOff(idDoc, switchedOn);
        m_ui.message(text(SessionTexts::kStartFailed));
        break;
    }
    m_ui.refresh();
}

bool SessionControl::saleOpenSettled(int idDoc) {
    FbConnection& conn = m_journal.connection();
    for (int attempt = 1;; ++attempt) {
        // The row taken for a moment and let go again: the read then shows what the last writer
        // committed.
        FbSavepoint savepoint(conn.defaultTransaction(), QStringLiteral("SALE_SETTLED"));
        FbQuery q(conn, QStringLiteral("select DATETIME_BEG_FACT from doc_exp "
                                       "where id_doc = :id_doc with lock"));
        q.setParam(QStringLiteral("id_doc"), idDoc);
        try {
            q.exec();
            return q.next() && !q.value(0).isNull();
        } catch (const FbError& e) {
            if (!e.isLockConflict())
                throw;
        }
        if (attempt >= kSettleAttempts) {
            // Still being written elsewhere: most likely started there, so its power stays.
            WriteLogKind(QLatin1Char('E'),
                         QStringLiteral("Продажа № %1 занята другим рабочим местом, питание не "
                                        "выключается")
                             .arg(idDoc));
            return true;
        }
        if (m_ui.pause)
            m_ui.pause(kSettlePauseMs);
        else
            QThread::msleep(kSettlePauseMs);
    }
}

void SessionControl::switchBackOff(int idDoc, const VisitPower& switchedOn) {
    // The visit is not open: whatever another open visit powers keeps its power.
    FbConnection& conn = m_journal.connection();
    const std::vector<OpenVisitPower> others =
        ReadOtherOpenVisitPower(conn, idDoc, ReadPowerHalls(conn));
    for (const SubHallController& c : switchedOn) {
        if (const int by = PowerKeptBy(c, others)) {
            logKept(QStringLiteral("Визит продажи № %1 не открыт").arg(idDoc),
                    {c.idZal, c.address, by});
            continue;
        }
        WriteLogKind(QLatin1Char('I'),
                     QStringLiteral("Визит продажи № %1 не открыт: выключение питания зала %2 "
                                    "(адрес %3)")
                         .arg(idDoc)
                         .arg(c.idZal)
                         .arg(c.address));
        m_power.PowerOff(c.address);
    }
}

// --- Stop -----------------------------------------------------------------------------------

bool SessionControl::releasePower(int idDoc, const PowerRelease& release) {
    for (const KeptHall& k : release.kept)
        logKept(QStringLiteral("Визит продажи № %1 закрывается").arg(idDoc), k);
    for (const SubHallController& sub : release.subHalls) {
        if (!m_power.PowerOff(sub.address)) {
            m_ui.message(text(SessionTexts::kSubHallsOffFailed));
            return false;
        }
    }
    if (release.hall && !m_power.PowerOff(release.hall->address)) {
        m_ui.message(text(SessionTexts::kHallOffFailed));
        return false;
    }
    return true;
}

void SessionControl::AStop() {
    auto scope = m_journal.BeginOperation();
    loadSettings();
    const int idDoc = currentSale();
    if (idDoc <= 0)
        return;
    FbDataset& d = m_journal.QDocExp();
    if (d.field(kBegFact).isNull() || !d.field(kEndFact).isNull()) {
        m_ui.message(text(SessionTexts::kStopOnlyOpen));
        return;
    }
    const int idZal = d.field(kIdZal).toInt();
    const QDateTime now = m_journal.now();
    // The debt as stored now: the row shown may be a minute old.
    FbQuery debt(m_journal.connection(),
                 QStringLiteral("select SYMA_DOLG from DOC_EXP where ID_DOC = :id_doc"));
    debt.setParam(QStringLiteral("id_doc"), idDoc);
    const Decimal owed = debt.scalar().toDecimal(2);
    if (!m_ui.ask(Decimal{0, 2} < owed
                      ? text(SessionTexts::kStopUnpaidQuestion).arg(MoneyText(owed))
                      : text(SessionTexts::kStopQuestion)))
        return;
    // The open visits as they are once the question is answered.
    if (!releasePower(idDoc, VisitPowerRelease(m_journal.connection(), idDoc, idZal)))
        return;
    logSale(kLogSessionStop, idDoc);
    if (!SetVisitEndFact(m_journal.Oper(), idDoc, now))
        m_ui.message(text(SessionTexts::kStopFailed));
    m_ui.refresh();
}

void SessionControl::AStopAuto(int idDoc) {
    stopAuto(idDoc);
}

SessionControl::AutoStop SessionControl::stopAuto(int idDoc) {
    if (idDoc <= 0 || m_autoStopping.count(idDoc) > 0)
        return AutoStop::Done;
    const QDateTime now = m_journal.now();
    FbConnection& conn = m_journal.connection();
    FbQuery q(conn, QStringLiteral("select ID_ZAL, DATETIME_BEG_FACT, DATETIME_END_FACT "
                                   "from doc_exp where id_doc = :id_doc"));
    q.setParam(QStringLiteral("id_doc"), idDoc);
    q.exec();
    // Stopped meanwhile (by a pass inside this one, or elsewhere): nothing left to do.
    if (!q.next() || q.value(1).isNull() || !q.value(2).isNull())
        return AutoStop::Done;
    const int idZal = q.value(0).toInt();
    q.close();
    const PowerRelease release = VisitPowerRelease(conn, idDoc, idZal);
    // Another workstation's controller cannot be switched from here: every pass would fail
    // with a message box, and the visit stay open. The workstation that serves it stops it.
    for (int address : release.addresses())
        if (!m_power.Serves(address))
            return AutoStop::LeftElsewhere;
    m_autoStopping.insert(idDoc);
    try {
        if (releasePower(idDoc, release)) {
            if (!SetVisitEndFact(m_journal.Oper(), idDoc, now))
                m_ui.message(text(SessionTexts::kStopFailed));
            m_ui.refresh();
        }
    } catch (...) {
        m_autoStopping.erase(idDoc);
        throw;
    }
    m_autoStopping.erase(idDoc);
    return AutoStop::Done;
}

// --- Extension and service ------------------------------------------------------------------

bool SessionControl::addPeriod(int vid, int minutes) {
    FbDataset& d = m_journal.QDocExp();
    const int idDoc = m_journal.CurrentIdDoc();
    const int idZal = d.field(kIdZal).toInt();
    const QDateTime from = d.field(kEnd).toDateTime();
    FbDataset& times = m_journal.QDocExpTimes();
    times.insert();
    return SaleOperations::cardAccepted(times, [&] {
        // The shift stays empty: the period belongs to the sale's own shift.
        times.setField(kIdDoc, idDoc);
        times.setField(QStringLiteral("VID"), vid);
        times.setField(QStringLiteral("TIME_BEG"), from);
        // As the local clock runs: the planned end was read with a fixed offset, which a change
        // of summer time within the period would not follow.
        times.setField(QStringLiteral("TIME_END"),
                       from.isValid() ? from.toLocalTime().addSecs(qint64(minutes) * 60)
                                      : QDateTime());
        return m_ui.periodCard(JournalPeriodRequest(m_journal, m_session.User_Law, idZal, false,
                                                    vid == VidService ? PeriodOrigin::Service
                                                                      : PeriodOrigin::Extension));
    });
}

bool SessionControl::refusedWithoutPlannedEnd() {
    // The new period would start nowhere: its card would show the editor's earliest moment.
    if (!m_journal.QDocExp().field(kEnd).isNull())
        return false;
    m_ui.message(text(kNoPlannedEnd));
    return true;
}

void SessionControl::AContinue() {
    auto scope = m_journal.BeginOperation();
    if (currentSale() <= 0)
        return;
    if (!m_journal.QDocExp().field(kEndFact).isNull()) {
        m_ui.message(text(SessionTexts::kContinueNotClosed));
        return;
    }
    // An extension is a new period of the sale: a deleted sale is not changed.
    if (RefusedAsDeleted(m_journal, m_ui.message) || refusedWithoutPlannedEnd())
        return;
    if (addPeriod(VidExtension, kExtensionMinutes))
        m_ui.rsh();
}

void SessionControl::AService() {
    auto scope = m_journal.BeginOperation();
    if (currentSale() <= 0)
        return;
    FbDataset& d = m_journal.QDocExp();
    if (d.field(kBegFact).isNull() || !d.field(kEndFact).isNull()) {
        m_ui.message(text(SessionTexts::kServiceOnlyOpen));
        return;
    }
    if (RefusedAsDeleted(m_journal, m_ui.message) || refusedWithoutPlannedEnd())
        return;
    const int minutes = HallServiceMinutes(m_journal.connection(), d.field(kIdZal).toInt());
    if (addPeriod(VidService, minutes)) {
        m_ui.rsh();
        m_ui.refresh();
    }
}

// --- The pass's warning and automatic stops --------------------------------------------------

std::optional<int> SessionControl::warnedAddress(int idDoc, int address) {
    if (idDoc > 0) {
        const PowerRelease release = VisitPowerRelease(m_journal.connection(), idDoc);
        if (!release.hall) {
            for (const KeptHall& k : release.kept)
                logKept(QStringLiteral("Конец визита продажи № %1 без предупреждения").arg(idDoc),
                        k);
            return std::nullopt;
        }
        // The controller the start switched on, which the hall may no longer have: a controller
        // the hall was given since is not this visit's to break (it would be left on after).
        if (release.hall->idEquip <= 0)
            return std::nullopt;
        address = release.hall->address;
    }
    // Another workstation's controller: that workstation warns it.
    if (!m_power.Serves(address))
        return std::nullopt;
    return address;
}

void SessionControl::showLeftElsewhere(const std::vector<int>& ids,
                                       const std::vector<VisitPanelRow>& rows) {
    if (ids.empty()) {
        if (m_leftShown && m_ui.status)
            m_ui.status(QString());
        m_leftShown = false;
        return;
    }
    QStringList named;
    for (int id : ids) {
        QString visit = QStringLiteral("№ %1").arg(id);
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [id](const VisitPanelRow& r) { return r.idDoc == id; });
        if (row != rows.end() && !row->name.isEmpty())
            visit += QStringLiteral(" («%1»)").arg(row->name);
        named << visit;
    }
    const char* format =
        ids.size() == 1 ? SessionTexts::kOverdueElsewhere : SessionTexts::kOverdueElsewhereMany;
    if (m_ui.status)
        m_ui.status(text(format).arg(named.join(QStringLiteral(", "))));
    m_leftShown = true;
}

void SessionControl::WarnAndStop(const VisitPass& pass) {
    // The lists are this pass's: a stop's refresh runs further passes that rebuild the panel.
    const std::vector<int> warnAddresses = pass.warnAddresses;
    const std::vector<int> warnIds = pass.warnIds;
    const std::vector<int> stop = pass.stopIds;
    const std::vector<VisitPanelRow> rows = pass.rows;
    loadSettings();
    const SalesSettings& s = m_journal.settings();
    if (!warnAddresses.empty() && s.manageTimeAlarm > 0 && s.manageTimeAfter > 0) {
        std::vector<int> warn;
        for (size_t i = 0; i < warnAddresses.size(); ++i)
            if (const auto address =
                    warnedAddress(i < warnIds.size() ? warnIds[i] : 0, warnAddresses[i]))
                warn.push_back(*address);
        // Nothing to warn from here: no pause of the interface thread either.
        if (!warn.empty()) {
            for (int address : warn)
                m_power.PowerOff(address);
            const int ms = s.manageTimeAlarm * 1000;
            if (m_ui.sleep)
                m_ui.sleep(ms);
            else
                QThread::msleep(ulong(ms));
            for (int address : warn)
                m_power.PowerOn(address);
        }
    }
    std::vector<int> left;
    for (int idDoc : stop)
        if (stopAuto(idDoc) == AutoStop::LeftElsewhere)
            left.push_back(idDoc);
    showLeftElsewhere(left, rows);
}
