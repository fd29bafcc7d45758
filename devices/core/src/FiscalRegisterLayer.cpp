/*
 * Decides whether a register operation may run and hands it to the driver that fits the
 * workstation's cash desks. The hooks and the desk are set first; KKMOpenKassa then reads the desk
 * kinds, picks m_driver and lets it create the driver object. Reports, register receipts and
 * closing reach the driver only while KKMDriver() is non-null. From KKMPrintCheck, true means that
 * the payment may be recorded, not that something was printed.
 */
#include "devices/FiscalRegisterLayer.h"

#include "FiscalDriver.h"

#include <limits>

FiscalRegisterLayer::FiscalRegisterLayer() : m_context(std::make_unique<FiscalDriverContext>()) {}

// Defined here, where FiscalDriverContext and FiscalDriver are complete types, as destroying the
// owned objects requires.
FiscalRegisterLayer::~FiscalRegisterLayer() = default;

void FiscalRegisterLayer::setObjectFactory(const automation::ObjectFactory* factory) {
    m_context->setObjectFactory(factory);
}

void FiscalRegisterLayer::setLogSink(LogSink sink) {
    m_context->setLogSink(std::move(sink));
}

void FiscalRegisterLayer::setMessageHandler(KKMMessageHandler* handler) {
    m_context->setMessageHandler(handler);
}

void FiscalRegisterLayer::setSettingsReader(SettingsReader reader) {
    m_context->setSettingsReader(std::move(reader));
}

void FiscalRegisterLayer::setSleeper(Sleeper sleeper) {
    m_context->setSleeper(std::move(sleeper));
}

void FiscalRegisterLayer::setClock(const Clock* clock) {
    m_context->setClock(clock);
}

automation::AutomationObject* FiscalRegisterLayer::KKMDriver() const {
    return m_context->object();
}

void FiscalRegisterLayer::reset() {
    m_context->release();
    m_driver.reset();
    // Assigns only the base part: the state fields return to their defaults, while the factory,
    // log sink and other hooks in m_context stay.
    static_cast<FiscalRegisterState&>(*this) = FiscalRegisterState();
}

// An id of 0 or below marks the workstation as having no register, which makes KKMOpenKassa stop
// early and the reports answer false.
void FiscalRegisterLayer::setWorkstationDesk(int32_t idKassa) {
    KKMKassa1 = idKassa;
    KKMKassa2 = 0;
    KKMPresent = idKassa > 0;
}

// Maps a desk's is_kkm to a driver kind: 5 gives 1, 100 gives 2, 103 gives 3, and values outside
// the ranges, such as 0 or 50, give 0.
int32_t FiscalRegisterLayer::driverKindOf(int32_t isKkm) {
    if (isKkm >= 1 && isKkm <= 9)
        return 1;
    if (isKkm == 100)
        return 2;
    if (isKkm >= 101 && isKkm <= 104)
        return 3;
    return 0;
}

std::unique_ptr<FiscalDriver> FiscalRegisterLayer::chooseDriver() {
    // One driver serves both desks, so the order of the tests settles mixed pairs: kinds 3 and 1
    // together choose the SPARK driver.
    if (KKMKind1 == 1 || KKMKind2 == 1)
        return makeSparkDriver(*m_context, *this);
    if (KKMKind1 == 3 || KKMKind2 == 3)
        return makeShtrikhDriver(*m_context, *this);
    return makeAtolDriver(*m_context, *this); // also a desk that is no register, or unknown
}

void FiscalRegisterLayer::KKMOpenKassa(const QString& cashier, CashDeskLookup& database) {
    m_context->log(QStringLiteral("Открытие кассы"));
    KKMCashier = cashier;
    if ((KKMKassa1 == 0 && KKMKassa2 == 0) || !KKMPresent) {
        m_context->log(QStringLiteral("Касса не предусмотрена"));
        return;
    }
    const bool classified = m_context->readDatabase([&] {
        // A desk without a row in the database counts as 0, the same as a desk that is no
        // register.
        if (KKMKassa1 > 0)
            KKMKind1 = driverKindOf(database.isKkm(KKMKassa1).value_or(0));
        if (KKMKassa2 > 0)
            KKMKind2 = driverKindOf(database.isKkm(KKMKassa2).value_or(0));
    });
    if (!classified)
        return;
    // The kinds change only here, so the driver chosen now serves every later operation.
    m_driver = chooseDriver();
    // Gives no result; later operations check KKMDriver() to see whether opening succeeded.
    m_driver->open();
}

void FiscalRegisterLayer::KKMCloseKassa() {
    KKMCashier.clear();
    // A held object implies a chosen m_driver, because only a driver's sequences create one and
    // reset() drops both. This check therefore also covers the m_driver call below.
    if (!KKMDriver())
        return;
    m_context->log(QStringLiteral("Закрытие кассы - начало"));
    if (m_driver->close()) {
        m_context->release();
        m_context->log(QStringLiteral("Закрытие кассы - завершено"));
    }
}

bool FiscalRegisterLayer::KKMReportX() {
    return printReport(FiscalReport::X);
}

bool FiscalRegisterLayer::KKMReportZ() {
    return printReport(FiscalReport::Z);
}

bool FiscalRegisterLayer::printReport(FiscalReport report) {
    // A workstation without an open register gets false with no log line and no message.
    if (!KKMPresent || !KKMDriver())
        return false;
    const QString name = report == FiscalReport::X ? QStringLiteral("X") : QStringLiteral("Z");
    m_context->log(QStringLiteral("Снятие %1 отчета - начало").arg(name));
    if (!m_driver->report(report))
        return false;
    m_context->log(QStringLiteral("Снятие %1 отчета - окончание").arg(name));
    return true;
}

// The checks run in order and the first that applies ends the call: empty receipt, desk that is no
// register, another workstation's desk, no driver object, total out of range. Only then does the
// driver see the receipt.
bool FiscalRegisterLayer::KKMPrintCheck(int32_t kind, int32_t id_kassa, TKKMCheck check,
                                        CashDeskLookup& database, const QString& comment) {
    FiscalDriverContext& io = *m_context;
    io.log(QStringLiteral("Печать чека - начало ") + QString::number(id_kassa));
    const int64_t total = KKMCheckTotal(check);
    // Cash-in and cash-out pass with a zero total, as their amount is in check.syma and not in the
    // lines. A sale can be empty through rounding: price 1 with quantity 400 gives 0.4 kopecks,
    // which rounds to 0.
    if (total == 0 && (kind == KKMSale || kind == KKMReturn)) {
        io.log(QStringLiteral("Печать чека - чек пустой - не печатаем"));
        return true;
    }
    io.log(QStringLiteral("Печать чека - сумма чека ") + QString::number(total));

    int32_t isKkm = 0;
    // Looked up for the receipt's own desk, since the stored kinds describe only the workstation's
    // desks.
    if (!io.readDatabase([&] { isKkm = database.isKkm(id_kassa).value_or(0); }))
        return false;
    // Holds references to check and comment, so it must not be kept beyond this call.
    const FiscalDriver::Receipt receipt{kind, check, total, isKkm, comment};

    if (isKkm <= 0) {
        // A non-zero id here is a desk that needs no fiscal receipt; id 0 stands for payment from
        // the deposit.
        if (id_kassa != 0) {
            io.log(QStringLiteral("Чек не проходит по кассе"));
            return true;
        }
        io.log(QStringLiteral("Оплата депозитом"));
        if (!KKMDriver()) {
            io.log(QStringLiteral("ККМ не инициализирована на данном рабочем месте"));
            return true;
        }
        // The deposit document is a courtesy print: the payment is recorded whatever it did.
        if (KKMKind1 == 3)
            m_driver->printDeposit(receipt);
        return true;
    }

    if (id_kassa != KKMKassa1 && id_kassa != KKMKassa2) {
        io.fail(QStringLiteral("На данной ККМ этот чек пробить нельзя.\n\rОн предназначен для "
                               "другой ККМ, подключенной на другое рабочее место"),
                LogKind::Plain, AfterFailure::KeepDriver,
                QStringLiteral("На данной ККМ этот чек пробить нельзя. Он предназначен для другой "
                               "ККМ, подключенной на другое рабочее место"));
        return false;
    }
    // Unlike in the deposit branch, a missing object is a failure here, because this desk requires
    // a fiscal receipt.
    if (!KKMDriver()) {
        io.fail(QStringLiteral("ККМ не инициализирована на данном рабочем месте. "
                               "Проверьте связь, перегрузите программу"));
        return false;
    }
    // A negative receipt is no sale or return any register would print, and the SPARK driver
    // takes the total as a 32-bit integer: refuse both before the register sees anything.
    if (total < 0 || total > std::numeric_limits<int32_t>::max()) {
        // The upper limit is 2147483647 kopecks, or 21474836.47 roubles, and applies whichever
        // driver is in use.
        io.fail(total < 0 ? QStringLiteral("Сумма чека не может быть отрицательной")
                          : QStringLiteral("Сумма чека превышает допустимую для ККМ"),
                LogKind::Error);
        return false;
    }
    return m_driver->printCheck(receipt);
}
