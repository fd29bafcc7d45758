// Call sequences of the SPARK driver "KKS.Spark617TF": methods return their result directly.
#include "FiscalDriver.h"

using automation::Variant;

namespace {

// Each sequence passes method names and arguments to the driver through m_context.call and reads a
// result of 0 as success. A receipt goes from checkSequence, which opens the document, to
// checkLines, which fills and closes it, and to cancelAfter when a step returns another code.
class SparkDriver final : public FiscalDriver {
public:
    using FiscalDriver::FiscalDriver;

private:
    // The driver may still close cleanly after a failed step: nothing lets its object go.
    AfterFailure afterFailure(Operation) const override { return AfterFailure::KeepDriver; }
    void openSequence() override;
    bool closeSequence() override;
    bool reportSequence(FiscalReport report) override;
    bool checkSequence(const Receipt& receipt) override;

    bool openStep(const QString& logLine, const std::function<int32_t()>& step,
                  const QString& failLog, const QString& failMessage);
    bool checkLines(const Receipt& receipt);
    bool cancelAfter(const QString& text, int32_t result);
};

// The object must exist before any step can call it, so a failed creation returns at once. The
// four steps are joined with &&: the first one that fails keeps the later ones from running, so no
// session is started on a device that did not initialise.
void SparkDriver::openSequence() {
    m_context.log(QStringLiteral("Касса СПАРК"), LogKind::Info);
    m_context.log(QStringLiteral("Открытие кассы - попытка создание объекта"));
    if (!m_context.createObject(
            FiscalRegisterLayer::kSparkProgId,
            QStringLiteral("Открытие кассы - попытка создание объекта - ошибка")))
        return;
    // Each step logs what it tries; a failure shows the step's result and ends the opening.
    const bool opened =
        openStep(
            QStringLiteral("Открытие кассы - установка пароля"),
            [this] {
                // The key is read when the step runs, so a changed setting takes effect at the
                // next opening. It goes into the call alone; neither the log lines nor the failure
                // texts carry it, and the tests check that.
                const QString key = m_context.setting(FiscalRegisterLayer::sparkAccessKeySetting(),
                                                      FiscalRegisterLayer::kDefaultSparkAccessKey);
                return m_context.call(QStringLiteral("SetAccessKey"), {Variant(key)});
            },
            QStringLiteral("Открытие кассы - установка пароля - ошибка"),
            QStringLiteral("Ошибка установки пароля ")) &&
        openStep(
            QStringLiteral("Открытие кассы - установка порта"),
            [this] {
                return m_context.call(QStringLiteral("SetDeviceOpt"),
                                      {Variant(int32_t(1)), Variant(int32_t(12))});
            },
            QStringLiteral("Открытие кассы - ошибка"), QStringLiteral("Ошибка установки порта ")) &&
        openStep(
            QStringLiteral("Открытие кассы - инициализация устройства"),
            [this] { return m_context.call(QStringLiteral("InitDevice")); },
            QStringLiteral("Открытие кассы - инициализация устройства - ошибка"),
            QStringLiteral("Ошибка инициализации ")) &&
        openStep(
            QStringLiteral("Открытие кассы - открытие сессии"),
            [this] {
                return m_context.call(QStringLiteral("StartSession"),
                                      {Variant("Cashier"), Variant(int32_t(0))});
            },
            QStringLiteral("Открытие кассы - открытие сессии - ошибка"),
            QStringLiteral("Ошибка открытия сессии "));
    if (opened)
        m_context.log(QStringLiteral("Открытие кассы - завершено"));
}

// Runs one step of the opening and returns whether it gave 0. Any other code is appended to
// failMessage, so a password step that returns 1 shows "Ошибка установки пароля 1"; failLog is
// passed as it stands, without the code.
bool SparkDriver::openStep(const QString& logLine, const std::function<int32_t()>& step,
                           const QString& failLog, const QString& failMessage) {
    // Logged before the call, so the log names the step being tried even if the call throws.
    m_context.log(logLine);
    const int32_t r = step();
    if (r == 0)
        return true;
    m_context.fail(failMessage + QString::number(r), LogKind::Plain, AfterFailure::KeepDriver,
                   failLog);
    return false;
}

// Makes a single driver call. On a non-zero code the driver object is kept and false is returned;
// the caller then writes no end line to the log.
bool SparkDriver::closeSequence() {
    const int32_t r = m_context.call(QStringLiteral("DeinitDevice"));
    if (r != 0) {
        m_context.fail(QStringLiteral("Ошибка деинициализации ") + QString::number(r),
                       LogKind::Plain, AfterFailure::KeepDriver,
                       QStringLiteral("Закрытие кассы - ошибка"));
        return false;
    }
    return true;
}

bool SparkDriver::reportSequence(FiscalReport report) {
    // X is sent as 1, any other report as 3.
    m_context.call(QStringLiteral("PrintReport"),
                   {Variant(int32_t(report == FiscalReport::X ? 1 : 3))});
    return true;
}

// A failed step cancels the open document. The user sees the failed step's own code, which
// says what went wrong; the cancel's code goes to the log beside it.
bool SparkDriver::cancelAfter(const QString& text, int32_t result) {
    // The failure is logged before the cancel and shown after it. If CancelDocument throws, the
    // message is not shown here, but the code is already in the log and the catch in checkSequence
    // takes over.
    m_context.log(text + QString::number(result));
    const int32_t c = m_context.call(QStringLiteral("CancelDocument"), {Variant::missing()});
    m_context.log(QStringLiteral("Документ отменен с кодом ") + QString::number(c));
    m_context.show(text + QString::number(result));
    // The constant false lets checkLines cancel and leave in one return statement.
    return false;
}

// Opens the document and hands the rest to checkLines. Two kinds of failure are kept apart: a bad
// result is cancelled inside checkLines and comes back as false, while an exception is cancelled
// here and passed on.
bool SparkDriver::checkSequence(const Receipt& receipt) {
    m_context.log(QStringLiteral("Печать чека - посылка данных"));
    // byRef needs variables the driver can write to, and the receipt is const, so copies are
    // passed. They must live until the call returns.
    int32_t docKind = receipt.kind;
    int32_t docnum = receipt.check.docnum;
    const int32_t r = m_context.call(QStringLiteral("StartDocument"),
                                     {Variant::byRef(&docKind), Variant(int32_t(1)),
                                      Variant::byRef(&docnum), Variant(m_state.KKMCashier)});
    // A refused start has opened nothing, so this path reports the code without a cancel.
    if (r != 0) {
        m_context.fail(QStringLiteral("Ошибка открытия документа ") + QString::number(r),
                       LogKind::Plain, AfterFailure::KeepDriver,
                       QStringLiteral("Печать чека - Ошибка открытия документа") +
                           QString::number(r));
        return false;
    }
    // A driver that fails by an exception (not by a result) must not leave the document open,
    // or every later receipt would be refused at its start.
    try {
        return checkLines(receipt);
    } catch (...) {
        // The cancel has its own try because a driver that has just thrown may well throw again;
        // that second exception is dropped so that it can't replace the first.
        try {
            const int32_t c =
                m_context.call(QStringLiteral("CancelDocument"), {Variant::missing()});
            m_context.log(QStringLiteral("Документ отменен с кодом ") + QString::number(c));
        } catch (...) {
        }
        // Rethrows the exception that stopped the receipt, not one from the cancel.
        throw;
    }
}

// Needs the document checkSequence has opened. Registers the lines, adds one payment for the whole
// total and closes the document, in that order; the first non-zero code cancels everything
// registered so far.
bool SparkDriver::checkLines(const Receipt& receipt) {
    int32_t r = 0;
    for (const TKKMCheckLine& line : receipt.check.ArrStr) {
        if (!line.printable())
            continue;
        m_context.log(lineLog(QStringLiteral("Пробиваем строку чека "), line));
        // The driver takes the raw integers: thousandths and kopecks.
        int32_t quantity = line.tov_kol;
        // A price of 150.00 goes as 15000 and a quantity of 1.5 as 1500. Both are fresh copies for
        // each line, so nothing the driver writes back reaches the receipt or the next line.
        int32_t price = line.tov_zena;
        r = m_context.call(QStringLiteral("Item"),
                           {Variant::byRef(&quantity), Variant::byRef(&price),
                            Variant(line.tov_name), Variant(int32_t(0))});
        if (r != 0)
            return cancelAfter(QStringLiteral("Ошибка регистрации строки продажи "), r);
    }
    m_context.log(QStringLiteral("Добавляем оплату по документу"));
    // For a line of 15000 by 1500 the payment is 22500, that is 225.00.
    int32_t tender = int32_t(receipt.total); // the layer has checked that it fits
    r = m_context.call(QStringLiteral("Tender"), {Variant::byRef(&tender), Variant(receipt.isKkm),
                                                  Variant(QString()), Variant(QString())});
    if (r != 0)
        return cancelAfter(QStringLiteral("Ошибка добавления оплаты по документу "), r);
    m_context.log(QStringLiteral("Закрываем документ"));
    r = m_context.call(QStringLiteral("EndDocument"));
    if (r != 0)
        return cancelAfter(QStringLiteral("Ошибка закрытия документа "), r);
    m_context.log(QStringLiteral("Печать чека успешно завершена"));
    return true;
}

} // namespace

// The class is local to this file, so other code creates it through this function and sees only
// FiscalDriver.
std::unique_ptr<FiscalDriver> makeSparkDriver(FiscalDriverContext& context,
                                              const FiscalRegisterState& state) {
    return std::make_unique<SparkDriver>(context, state);
}
