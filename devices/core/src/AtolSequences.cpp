// Call sequences of the ATOL driver "AddIn.FprnM45": methods return their result; property
// writes are checked through ResultCode. Every failure releases the driver.
#include "FiscalDriver.h"

using automation::Variant;

namespace {

// Every sequence works on the object held by m_context, so openSequence must have succeeded before
// the others run. A failed step ends its sequence at once, and the caller learns of it from a
// false result or, after opening, from the missing object.
class AtolDriver final : public FiscalDriver {
public:
    using FiscalDriver::FiscalDriver;

private:
    // A failed close keeps the port's owner; any other failure leaves the register in a state
    // only a new login clears.
    AfterFailure afterFailure(Operation operation) const override {
        // With the object still held after a failed close, KKMCloseKassa can be called again to
        // retry freeing the port.
        return operation == Operation::Close ? AfterFailure::KeepDriver
                                             : AfterFailure::ReleaseDriver;
    }
    void openSequence() override;
    bool closeSequence() override;
    bool reportSequence(FiscalReport report) override;
    bool checkSequence(const Receipt& receipt) override;

    // A failed step: its message, the driver let go, and the operation not done.
    bool failed(const QString& text, LogKind kind = LogKind::Plain);
};

// Returns false so that a bool sequence can end in a single return statement. Afterwards m_context
// holds no object, so no further call or put may follow.
bool AtolDriver::failed(const QString& text, LogKind kind) {
    m_context.fail(text, kind, AfterFailure::ReleaseDriver);
    return false;
}

// Ends either with an object whose port is taken and whose state was read, or with no object at
// all. The early returns matter because failed() has already dropped the object that the next step
// would use.
void AtolDriver::openSequence() {
    if (!m_context.createObject(FiscalRegisterLayer::kAtolProgId,
                                QStringLiteral("Ошибка. Не удалось создать объект общего "
                                               "драйвера ККМ!")))
        return;
    m_context.put(QStringLiteral("DeviceEnabled"), Variant(true));
    if (m_context.resultCode() != 0) {
        failed(QStringLiteral("Ошибка занятия порта"));
        return;
    }
    if (m_context.call(QStringLiteral("GetStatus")) != 0) {
        failed(QStringLiteral("Ошибка получения состояния ККМ"));
        return;
    }
    // A receipt left open is cancelled.
    if (m_context.call(QStringLiteral("CheckState")) != 0 &&
        m_context.call(QStringLiteral("CancelCheck")) != 0)
        failed(QStringLiteral("Ошибка отмены открытого чека"));
}

// A non-zero result code is only logged, without a message to the user, and the false answer keeps
// KKMCloseKassa from releasing the object.
bool AtolDriver::closeSequence() {
    m_context.put(QStringLiteral("DeviceEnabled"), Variant(false));
    if (m_context.resultCode() != 0) {
        m_context.log(QStringLiteral("Ошибка освобождения порта"));
        return false;
    }
    return true;
}

bool AtolDriver::reportSequence(FiscalReport report) {
    const bool z = report == FiscalReport::Z;
    // X and Z reports have separate password settings; an unset or empty one falls back to the
    // same default.
    const QString password = m_context.setting(z ? FiscalRegisterLayer::atolPasswordZSetting()
                                                 : FiscalRegisterLayer::atolPasswordXSetting(),
                                               FiscalRegisterLayer::kDefaultAtolPassword);
    m_context.put(QStringLiteral("Password"), Variant(password));
    // SetMode is called without arguments, so the password and the mode must be written first. The
    // two numberings differ: a Z report is mode 3 with report type 1, an X report mode 2 with
    // report type 2.
    m_context.put(QStringLiteral("Mode"), Variant(int32_t(z ? 3 : 2)));
    if (m_context.call(QStringLiteral("SetMode")) != 0)
        return failed(z ? QStringLiteral("Ошибка входа в режим с гашением")
                        : QStringLiteral("Ошибка входа в режим без гашения"),
                      LogKind::Error);
    m_context.put(QStringLiteral("ReportType"), Variant(int32_t(z ? 1 : 2)));
    if (m_context.call(QStringLiteral("Report")) != 0)
        return failed(QStringLiteral("Ошибка снятия отчета"), LogKind::Error);
    // A failure here still makes the whole report count as failed, although the Report call itself
    // returned 0.
    if (m_context.call(QStringLiteral("ResetMode")) != 0)
        return failed(QStringLiteral("Ошибка выхода в режим выбора"), LogKind::Error);
    return true;
}

// Registers the lines one by one and then closes the receipt. Up to CloseCheck a failed step
// answers false and drops the object; after it the answer stays true. A receipt left open by a
// failure is cancelled by openSequence at the next login.
bool AtolDriver::checkSequence(const Receipt& receipt) {
    m_context.log(QStringLiteral("Печать чека - посылка данных"));
    m_context.log(QStringLiteral("Входим в режим регистрации"));
    m_context.put(QStringLiteral("Mode"), Variant(int32_t(1)));
    if (m_context.call(QStringLiteral("SetMode")) != 0)
        return failed(QStringLiteral("Ошибка входа в режим регистрации"));
    m_context.log(QStringLiteral("Продажа без сдачи"), LogKind::Info);
    // Every line is registered, whatever its price and quantity.
    for (const TKKMCheckLine& line : receipt.check.ArrStr) {
        m_context.put(QStringLiteral("Name"), Variant(line.tov_name));
        // The integers become roubles and units only here: tov_zena 12345 is sent as 123.45 and
        // tov_kol 1500 as 1.5.
        m_context.put(QStringLiteral("Price"), floating(line.price()));
        m_context.put(QStringLiteral("Quantity"), floating(line.quantity()));
        m_context.put(QStringLiteral("Department"), Variant(int32_t(1)));
        if (receipt.kind == KKMSale) {
            if (m_context.call(QStringLiteral("Registration")) != 0)
                return failed(QStringLiteral("Ошибка регистрации продажи"));
        } else if (m_context.call(QStringLiteral("Return")) != 0) {
            return failed(QStringLiteral("Ошибка регистрации возврата"));
        }
    }
    m_context.log(QStringLiteral("Закрытие чека наличными без ввода полученной от клиента суммы"),
                  LogKind::Info);
    // No sum is sent along; receipt.total and receipt.isKkm play no part in this sequence.
    if (m_context.call(QStringLiteral("CloseCheck")) != 0)
        return failed(QStringLiteral("Ошибка закрытия чека")); // logged like every other failure
    m_context.log(QStringLiteral("Чек пробит удачно"));
    // The receipt is printed: the payment may be recorded even if the register stays in its
    // registration mode.
    m_context.afterReceiptClosed(AfterFailure::ReleaseDriver, [this] {
        // failed() is called for its message and the release; its false is dropped, because the
        // receipt already counts as printed.
        if (m_context.call(QStringLiteral("ResetMode")) != 0)
            failed(QStringLiteral("Ошибка выхода в режим выбора"));
    });
    return true;
}

} // namespace

// The driver keeps references to both arguments, so they must outlive it; FiscalRegisterLayer
// passes its own context and itself.
std::unique_ptr<FiscalDriver> makeAtolDriver(FiscalDriverContext& context,
                                             const FiscalRegisterState& state) {
    return std::make_unique<AtolDriver>(context, state);
}
