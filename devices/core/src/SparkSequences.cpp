// Call sequences of the SPARK driver "KKS.Spark617TF": methods return their result directly.
#include "devices/FiscalRegisterLayer.h"

using automation::Variant;

namespace {
QString num(int64_t v) {
    return QString::number(v);
}
} // namespace

void FiscalRegisterLayer::sparkOpen() {
    logI(QStringLiteral("Касса СПАРК"));
    log(QStringLiteral("Открытие кассы - попытка создание объекта"));
    if (!createDriver(kSparkProgId)) {
        log(QStringLiteral("Открытие кассы - попытка создание объекта - ошибка"));
        show(QStringLiteral("Не удалось создать объект общего драйвера ККМ!"));
        release();
        return;
    }
    // Failures below leave the object in place, as the driver may still close cleanly.
    log(QStringLiteral("Открытие кассы - установка пароля"));
    const QString accessKey = setting(sparkAccessKeySetting(), kDefaultSparkAccessKey);
    int32_t r = callInt(QStringLiteral("SetAccessKey"), {Variant(accessKey)});
    if (r != 0) {
        log(QStringLiteral("Открытие кассы - установка пароля - ошибка"));
        show(QStringLiteral("Ошибка установки пароля ") + num(r));
        return;
    }
    log(QStringLiteral("Открытие кассы - установка порта"));
    r = callInt(QStringLiteral("SetDeviceOpt"), {Variant(int32_t(1)), Variant(int32_t(12))});
    if (r != 0) {
        log(QStringLiteral("Открытие кассы - ошибка"));
        show(QStringLiteral("Ошибка установки порта ") + num(r));
        return;
    }
    log(QStringLiteral("Открытие кассы - инициализация устройства"));
    r = callInt(QStringLiteral("InitDevice"));
    if (r != 0) {
        log(QStringLiteral("Открытие кассы - инициализация устройства - ошибка"));
        show(QStringLiteral("Ошибка инициализации ") + num(r));
        return;
    }
    log(QStringLiteral("Открытие кассы - открытие сессии"));
    r = callInt(QStringLiteral("StartSession"), {Variant("Cashier"), Variant(int32_t(0))});
    if (r != 0) {
        log(QStringLiteral("Открытие кассы - открытие сессии - ошибка"));
        show(QStringLiteral("Ошибка открытия сессии ") + num(r));
        return;
    }
    log(QStringLiteral("Открытие кассы - завершено"));
}

bool FiscalRegisterLayer::sparkClose() {
    const int32_t r = callInt(QStringLiteral("DeinitDevice"));
    if (r != 0) {
        log(QStringLiteral("Закрытие кассы - ошибка"));
        show(QStringLiteral("Ошибка деинициализации ") + num(r));
        return false;
    }
    return true;
}

void FiscalRegisterLayer::sparkReport(int32_t type) {
    callInt(QStringLiteral("PrintReport"), {Variant(type)});
}

// A failed step cancels the open document. The user sees the failed step's own code, which
// says what went wrong; the cancel's code goes to the log beside it.
bool FiscalRegisterLayer::sparkFail(const QString& text, int32_t result) {
    log(text + num(result));
    const int32_t c = callInt(QStringLiteral("CancelDocument"), {Variant::missing()});
    log(QStringLiteral("Документ отменен с кодом ") + num(c));
    show(text + num(result));
    return false;
}

bool FiscalRegisterLayer::sparkCheck(int32_t kind, const TKKMCheck& check, int64_t total,
                                     int32_t isKkm) {
    log(QStringLiteral("Печать чека - посылка данных"));
    int32_t docKind = kind;
    int32_t docnum = check.docnum;
    int32_t r =
        callInt(QStringLiteral("StartDocument"), {Variant::byRef(&docKind), Variant(int32_t(1)),
                                                  Variant::byRef(&docnum), Variant(KKMCashier)});
    if (r != 0) {
        log(QStringLiteral("Печать чека - Ошибка открытия документа") + num(r));
        show(QStringLiteral("Ошибка открытия документа ") + num(r));
        return false;
    }
    // A driver that fails by an exception (not by a result) must not leave the document open,
    // or every later receipt would be refused at its start.
    try {
        return sparkCheckLines(check, total, isKkm);
    } catch (...) {
        try {
            const int32_t c = callInt(QStringLiteral("CancelDocument"), {Variant::missing()});
            log(QStringLiteral("Документ отменен с кодом ") + num(c));
        } catch (...) {
        }
        throw;
    }
}

bool FiscalRegisterLayer::sparkCheckLines(const TKKMCheck& check, int64_t total, int32_t isKkm) {
    int32_t r = 0;
    for (const TKKMCheckLine& line : check.ArrStr) {
        if (line.tov_zena < 1 || line.tov_kol < 1)
            continue;
        log(QStringLiteral("Пробиваем строку чека ") + num(line.tov_kol) + QLatin1Char(' ') +
            num(line.tov_zena) + QLatin1Char(' ') + line.tov_name);
        int32_t quantity = line.tov_kol;
        int32_t price = line.tov_zena;
        r = callInt(QStringLiteral("Item"), {Variant::byRef(&quantity), Variant::byRef(&price),
                                             Variant(line.tov_name), Variant(int32_t(0))});
        if (r != 0)
            return sparkFail(QStringLiteral("Ошибка регистрации строки продажи "), r);
    }
    log(QStringLiteral("Добавляем оплату по документу"));
    int32_t tender = int32_t(total); // the caller has checked that it fits
    r = callInt(QStringLiteral("Tender"),
                {Variant::byRef(&tender), Variant(isKkm), Variant(QString()), Variant(QString())});
    if (r != 0)
        return sparkFail(QStringLiteral("Ошибка добавления оплаты по документу "), r);
    log(QStringLiteral("Закрываем документ"));
    r = callInt(QStringLiteral("EndDocument"));
    if (r != 0)
        return sparkFail(QStringLiteral("Ошибка закрытия документа "), r);
    log(QStringLiteral("Печать чека успешно завершена"));
    return true;
}
