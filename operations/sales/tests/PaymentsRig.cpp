/*
 * Sets up payment tests: a journal and payments over a shared test database, with scripted answers
 * and an emulated fiscal register. Constructing a rig rewires the shared register layer to the
 * rig's own members, and destroying it undoes the wiring that points to them. Sales and payments
 * are added through the rig's connection, while a second connection plays another workstation that
 * holds or commits changes. Messages, questions and log lines are collected for the tests to
 * check.
 */
#include "PaymentsRig.h"

#include "fb/FbKeys.h"
#include "fiscalemu/FiscalEmulators.h"

// Built from the scripts on the first call and kept until the process ends, so rows committed by
// one rig are still there for the next.
FbTestDb& paymentsDb() {
    static FbTestDb* db = [] {
        auto* d = new FbTestDb(QStringLiteral("payments.fdb"));
        d->runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/basa.sql"));
        d->runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/demo.sql"));
        d->conn().defaultTransaction().commitRetaining();
        return d;
    }();
    return *db;
}

// Text that doesn't parse fails the test, but the function still returns, so the caller goes on
// with whatever the parse gave.
Decimal dec(const char* text) {
    bool ok = false;
    const Decimal d = Decimal::fromString(QString::fromUtf8(text), &ok);
    EXPECT_TRUE(ok) << text;
    return d;
}

// The amount is brought to two decimals first, so 100 and 100.00 give the same text and can be
// compared with what storedPayments reads back.
QString paymentText(int idPlat, int vid, const Decimal& syma, int isDel, int idKassa) {
    return QStringLiteral("%1/%2/%3/%4/%5")
        .arg(idPlat)
        .arg(vid)
        .arg(syma.rescaled(2).toString())
        .arg(isDel)
        .arg(idKassa);
}

namespace {

// A day of its own for each rig, far from the demo's day and from each other.
QDate freshPaymentsDay() {
    // Raised before use: the first rig gets the second day of the year, the next rig the third.
    static int next = 0;
    return QDate(2035, 1, 1).addDays(++next);
}

} // namespace

PaymentsRig::PaymentsRig()
    : day(freshPaymentsDay()),
      clock(QDateTime(day, QTime(12, 0))), ui{[this](const QString& t) { shown << t; },
                                              [this](const QString& q) {
                                                  asked << q;
                                                  // A question the test gave no answer for counts as
                                                  // refused; answers are used up in the order they
                                                  // were queued.
                                                  if (answers.empty())
                                                      return false;
                                                  const bool a = answers.front();
                                                  answers.pop_front();
                                                  return a;
                                              },
                                              [this](QChar kind, const QString& t) {
                                                  // A line of kind E is kept as "E:text", one with a
                                                  // null kind as the bare text.
                                                  log << (kind.isNull() ? t
                                                                        : QString(kind) +
                                                                              QLatin1Char(':') + t);
                                              }},
      printer(paymentsDb().conn()), journal(paymentsDb().conn(), &clock),
      payments(
          journal, printer, ui, [] { return kOwnDesk; }, printedJournal.path()) {
    // The workstation's register: the Shtrikh emulator, kept here so that failures can be
    // injected and its receipts counted.
    QLocale::setDefault(QLocale::c());
    factory.setSettingsReader([](const QString& k) {
        return k == automation::ObjectFactory::emulatorsKey() ? QStringLiteral("1") : QString();
    });
    fiscalemu::registerFiscalEmulators(factory, tapes.path());
    const QString progId = QString::fromLatin1(fiscalemu::ShtrikhEmulator::kProgId);
    // The emulator is made only when the layer asks for one, so register_ is set during the
    // opening of the till below and must not be used before it.
    factory.registerEmulator(progId, [this, progId] {
        register_ = std::make_shared<fiscalemu::ShtrikhEmulator>(
            fiscalemu::tapeFileName(tapes.path(), progId));
        // The layer owns just the forwarder; the emulator itself is shared with the rig and can
        // still be inspected after the layer lets go.
        return std::unique_ptr<automation::AutomationObject>(new Forwarder(register_));
    });
    FiscalRegisterLayer& kkm = SharedKKM();
    // The layer is shared by all rigs, so it is reset before this rig's factory and handlers are
    // put in.
    kkm.reset();
    kkm.setObjectFactory(&factory);
    kkm.setSettingsReader([](const QString&) { return QString(); });
    kkm.setMessageHandler(&layerMessages);
    kkm.setLogSink([this](QChar kind, const QString& t) {
        log << (kind.isNull() ? t : QString(kind) + QLatin1Char(':') + t);
    });
    kkm.setSleeper([](int) {});
    kkm.setWorkstationDesk(kOwnDesk);
    KKMOpenKassa(QStringLiteral("Кассир"), conn());
    // Calls and log lines left by opening the till are dropped, so a test counts only its own.
    register_->clearCalls();
    log.clear();
    journal.setCurrentDate(day);
}

// The shared layer outlives the rig: the factory, the message handler and the log sink that
// captures this must be taken out before the members go.
PaymentsRig::~PaymentsRig() {
    unlock();
    FiscalRegisterLayer& kkm = SharedKKM();
    kkm.reset();
    kkm.setObjectFactory(nullptr);
    kkm.setMessageHandler(nullptr);
    kkm.setLogSink({});
}

FbValue PaymentsRig::scalar(const QString& sql,
                            const std::vector<std::pair<QString, FbValue>>& params) {
    FbQuery q(conn(), sql);
    for (const auto& [n, v] : params)
        q.setParam(n, v);
    return q.scalar();
}

// Doesn't commit: until the caller does, the second connection can't see the change.
void PaymentsRig::exec(const QString& sql, const std::vector<std::pair<QString, FbValue>>& params) {
    FbQuery q(conn(), sql);
    for (const auto& [n, v] : params)
        q.setParam(n, v);
    q.exec();
}

// One line of quantity 1 priced at the total makes the sale's sum. It is committed, so other
// connections see it, and becomes the journal's current sale.
int PaymentsRig::addSale(const char* total) {
    const int id = fbGetNextId(conn(), QStringLiteral("GEN_ID_DOC"));
    exec(QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL, ID_SMENA) "
                        "values (:ID, :D, 0, 0, 1)"),
         {{"ID", id}, {"D", day}});
    exec(QStringLiteral("insert into DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT) "
                        "values (:ID, 1, 3, :Z, 1)"),
         {{"ID", id}, {"Z", dec(total)}});
    OperContext ctx{conn(), {}, &clock};
    RecalcDocSums(ctx, id);
    conn().defaultTransaction().commitRetaining();
    show(id);
    return id;
}

// Sums are recalculated and committed, but the journal isn't reread; call show() to bring the new
// payment into its rows.
void PaymentsRig::addPayment(int idDoc, int idPlat, int vid, const char* syma, int isDel,
                             int idKassa) {
    exec(QStringLiteral("insert into DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, ID_KASSA, "
                        "IS_DEL, ID_SMENA) values (:ID, :P, :V, :D, :S, :K, :DEL, 1)"),
         {{"ID", idDoc},
          {"P", idPlat},
          {"V", vid},
          {"D", day},
          {"S", dec(syma)},
          {"K", idKassa},
          {"DEL", isDel}});
    OperContext ctx{conn(), {}, &clock};
    RecalcDocSums(ctx, idDoc);
    conn().defaultTransaction().commitRetaining();
}

// Rereads the journal first, as a row just inserted by SQL isn't in it yet. With idPlat 0 or less
// the payment row is left unchosen.
void PaymentsRig::show(int idDoc, int idPlat) {
    journal.Refresh();
    EXPECT_TRUE(journal.LocateSale(idDoc));
    if (idPlat > 0) {
        EXPECT_TRUE(journal.QDocPlat().locate(QStringLiteral("ID_PLAT"), idPlat));
    }
}

// The column name goes into the SQL text itself, since a parameter can stand only for a value.
Decimal PaymentsRig::saleField(int idDoc, const char* field) {
    return scalar(QStringLiteral("select %1 from DOC_EXP where ID_DOC = :ID")
                      .arg(QString::fromLatin1(field)),
                  {{"ID", idDoc}})
        .toDecimal(2);
}

// Counts payments marked deleted too.
int PaymentsRig::paymentRows(int idDoc) {
    return scalar(QStringLiteral("select count(*) from DOC_EXP_PLAT where ID_DOC = :ID"),
                  {{"ID", idDoc}})
        .toInt();
}

QStringList PaymentsRig::storedPayments(int idDoc) {
    FbQuery q(conn(), QStringLiteral("select ID_PLAT, VID, SYMA, IS_DEL, ID_KASSA "
                                     "from DOC_EXP_PLAT where ID_DOC = :ID order by 1"));
    q.setParam(QStringLiteral("ID"), idDoc);
    q.exec();
    QStringList out;
    while (q.next())
        out << paymentText(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDecimal(2),
                           q.value(3).toInt(), q.value(4).toInt());
    return out;
}

void PaymentsRig::failNextReceipt() {
    // The Shtrikh receipt asks the register's mode, sets the receipt's kind and opens it: the
    // opening answers a failure.
    register_->clearCalls();
    register_->injectResult(2, 1);
}

// The second connection opens on first use and its transaction stays open, holding its row locks,
// until commitElsewhere() or unlock() ends it.
void PaymentsRig::elsewhere(const QString& sql,
                            const std::vector<std::pair<QString, FbValue>>& params) {
    if (!m_other)
        m_other = paymentsDb().attachAgain();
    FbQuery q(*m_other, sql);
    for (const auto& [n, v] : params)
        q.setParam(n, v);
    q.exec();
}

void PaymentsRig::lockSale(int idDoc) {
    // Held for good: a post gives up at once instead of waiting for it.
    PaymentLockWaiting().attempts = 1;
    // Setting the column to itself changes no data, yet the uncommitted update keeps the row
    // locked against other writers.
    elsewhere(QStringLiteral("update DOC_EXP set KOMMENT = KOMMENT where ID_DOC = :ID"),
              {{"ID", idDoc}});
}

// Puts the default waiting back even if no second connection was opened, then rolls back whatever
// it had pending. Calling it again does no harm, which lets the destructor run it after a test
// already has.
void PaymentsRig::unlock() {
    PaymentLockWaiting() = {};
    if (!m_other)
        return;
    m_other->defaultTransaction().rollback();
    m_other->close(false);
    m_other.reset();
}

void PaymentsRig::commitElsewhere(int idDoc) {
    ASSERT_TRUE(m_other);
    OperContext ctx{*m_other, {}, &clock};
    // Recalculated within the other connection's own transaction, so its changes and the new sums
    // become visible together.
    RecalcDocSums(ctx, idDoc);
    m_other->defaultTransaction().commit();
    m_other->close(false);
    m_other.reset();
}

// A part of a line is enough to match, so the kind prefix can be left out.
bool PaymentsRig::logged(const QString& line) const {
    for (const QString& l : log)
        if (l.contains(line))
            return true;
    return false;
}
