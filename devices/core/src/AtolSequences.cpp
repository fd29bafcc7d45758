// Call sequences of the ATOL driver "AddIn.FprnM45": methods return their result; property
// writes are checked through ResultCode. Every failure releases the driver.
#include "devices/FiscalRegisterLayer.h"

using automation::Variant;

void FiscalRegisterLayer::atolOpen() {
    if (!createDriver(kAtolProgId)) {
        log(QStringLiteral("Ошибка. Не удалось создать объект общего драйвера ККМ!"));
        show(QStringLiteral("Не удалось создать объект общего драйвера ККМ!"));
        release();
        return;
    }
    auto fail = [this](const QString& text) {
        log(text);
        show(text);
        release();
    };
    put(QStringLiteral("DeviceEnabled"), Variant(true));
    if (resultCode() != 0)
        return fail(QStringLiteral("Ошибка занятия порта"));
    if (callInt(QStringLiteral("GetStatus")) != 0)
        return fail(QStringLiteral("Ошибка получения состояния ККМ"));
    if (callInt(QStringLiteral("CheckState")) != 0) {
        if (callInt(QStringLiteral("CancelCheck")) != 0)
            return fail(QStringLiteral("Ошибка отмены открытого чека"));
    }
}

bool FiscalRegisterLayer::atolClose() {
    put(QStringLiteral("DeviceEnabled"), Variant(false));
    if (resultCode() != 0) {
        log(QStringLiteral("Ошибка освобождения порта"));
        return false;
    }
    return true;
}

bool FiscalRegisterLayer::atolReport(bool z) {
    auto fail = [this](const QString& text) {
        logE(text);
        show(text);
        release();
        return false;
    };
    const QString password = z ? setting(atolPasswordZSetting(), kDefaultAtolPassword)
                               : setting(atolPasswordXSetting(), kDefaultAtolPassword);
    put(QStringLiteral("Password"), Variant(password));
    put(QStringLiteral("Mode"), Variant(int32_t(z ? 3 : 2)));
    if (callInt(QStringLiteral("SetMode")) != 0)
        return fail(z ? QStringLiteral("Ошибка входа в режим с гашением")
                      : QStringLiteral("Ошибка входа в режим без гашения"));
    put(QStringLiteral("ReportType"), Variant(int32_t(z ? 1 : 2)));
    if (callInt(QStringLiteral("Report")) != 0)
        return fail(QStringLiteral("Ошибка снятия отчета"));
    if (callInt(QStringLiteral("ResetMode")) != 0)
        return fail(QStringLiteral("Ошибка выхода в режим выбора"));
    return true;
}

bool FiscalRegisterLayer::atolCheck(int32_t kind, const TKKMCheck& check) {
    auto fail = [this](const QString& text) {
        log(text);
        show(text);
        release();
        return false;
    };
    log(QStringLiteral("Печать чека - посылка данных"));
    log(QStringLiteral("Входим в режим регистрации"));
    put(QStringLiteral("Mode"), Variant(int32_t(1)));
    if (callInt(QStringLiteral("SetMode")) != 0)
        return fail(QStringLiteral("Ошибка входа в режим регистрации"));
    logI(QStringLiteral("Продажа без сдачи"));
    for (const TKKMCheckLine& line : check.ArrStr) {
        put(QStringLiteral("Name"), Variant(line.tov_name));
        put(QStringLiteral("Price"), Variant(double(line.tov_zena) / 100.0));
        put(QStringLiteral("Quantity"), Variant(double(line.tov_kol) / 1000.0));
        put(QStringLiteral("Department"), Variant(int32_t(1)));
        if (kind == KKMSale) {
            if (callInt(QStringLiteral("Registration")) != 0)
                return fail(QStringLiteral("Ошибка регистрации продажи"));
        } else if (callInt(QStringLiteral("Return")) != 0) {
            return fail(QStringLiteral("Ошибка регистрации возврата"));
        }
    }
    logI(QStringLiteral("Закрытие чека наличными без ввода полученной от клиента суммы"));
    if (callInt(QStringLiteral("CloseCheck")) != 0)
        return fail(QStringLiteral("Ошибка закрытия чека")); // logged like every other failure
    log(QStringLiteral("Чек пробит удачно"));
    // The receipt is printed: the payment may be recorded even if the register stays in its
    // registration mode.
    afterReceiptClosed(true, [&] {
        if (callInt(QStringLiteral("ResetMode")) != 0)
            fail(QStringLiteral("Ошибка выхода в режим выбора"));
    });
    return true;
}
