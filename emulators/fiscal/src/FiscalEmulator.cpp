#include "fiscalemu/FiscalEmulator.h"

#include <QFile>

using automation::AutomationError;
using automation::Variant;

namespace fiscalemu {

QString RecordedCall::toString() const {
    switch (access) {
    case Access::Get:
        return name + QLatin1Char('?');
    case Access::Put:
        return name + QLatin1Char('=') + arguments.value(0);
    case Access::Method:
        break;
    }
    return name + QLatin1Char('(') + arguments.join(QLatin1String(", ")) + QLatin1Char(')');
}

FiscalEmulator::FiscalEmulator(QString tapePath) : m_tapePath(std::move(tapePath)) {}

QStringList FiscalEmulator::callStrings() const {
    QStringList out;
    for (const RecordedCall& c : m_calls)
        out << c.toString();
    return out;
}

void FiscalEmulator::injectResult(int callIndex, int32_t code) {
    m_injections.insert(callIndex, {Fault::Result, code});
}

void FiscalEmulator::injectException(int callIndex) {
    m_injections.insert(callIndex, {Fault::Exception, 0});
}

void FiscalEmulator::injectBusy(int callIndex, int replies) {
    m_busyFrom = callIndex;
    m_busyLeft = replies;
}

void FiscalEmulator::clearInjections() {
    m_injections.clear();
    m_busyFrom = -1;
    m_busyLeft = 0;
}

std::optional<FiscalEmulator::Injection> FiscalEmulator::takeInjection(int index) {
    auto it = m_injections.find(index);
    if (it == m_injections.end())
        return std::nullopt;
    Injection inj = *it;
    m_injections.erase(it);
    if (inj.fault == Fault::Exception)
        throw AutomationError(QStringLiteral("Injected driver failure at call %1").arg(index));
    m_resultCode = inj.code;
    return inj;
}

int FiscalEmulator::record(RecordedCall::Access access, const QString& name,
                           const QStringList& args) {
    m_calls.append({access, name, args});
    return int(m_calls.size()) - 1;
}

Variant FiscalEmulator::call(const QString& method, const QList<Variant>& args) {
    QStringList described;
    for (const Variant& a : args)
        described << a.describe();
    int index = record(RecordedCall::Access::Method, method, described);
    if (auto inj = takeInjection(index))
        return Variant(inj->code);
    if (m_busyLeft > 0 && m_busyFrom >= 0 && index >= m_busyFrom && hasMethod(method)) {
        --m_busyLeft;
        m_resultCode = busyCode();
        return Variant(m_resultCode);
    }
    return DispatchObject::call(method, args);
}

Variant FiscalEmulator::property(const QString& name) {
    int index = record(RecordedCall::Access::Get, name, {});
    if (auto inj = takeInjection(index))
        return Variant(inj->code);
    return DispatchObject::property(name);
}

void FiscalEmulator::setProperty(const QString& name, const Variant& value) {
    int index = record(RecordedCall::Access::Put, name, {value.describe()});
    if (takeInjection(index))
        return;
    DispatchObject::setProperty(name, value);
}

void FiscalEmulator::print(const QString& line) {
    print(QStringList{line});
}

void FiscalEmulator::print(const QStringList& lines) {
    m_tape << lines;
    if (m_tapePath.isEmpty())
        return;
    QFile f(m_tapePath);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

} // namespace fiscalemu

namespace fiscalemu {

int64_t FiscalEmulator::Line::sum() const {
    __int128 p = __int128(price) * quantity;
    __int128 q = p / 1000, r = p % 1000;
    if (r >= 500)
        ++q;
    else if (r <= -500)
        --q;
    return int64_t(q);
}

QString FiscalEmulator::money(int64_t kopecks) {
    QString sign = kopecks < 0 ? QStringLiteral("-") : QString();
    uint64_t a = kopecks < 0 ? uint64_t(-(kopecks + 1)) + 1 : uint64_t(kopecks);
    return sign + QString::number(a / 100) + QLatin1Char('.') +
           QString::number(a % 100).rightJustified(2, QLatin1Char('0'));
}

void FiscalEmulator::printReceipt(int kind, const QList<Line>& lines, int64_t total, int64_t paid) {
    static const char* const titles[] = {"", "ПРОДАЖА", "ВОЗВРАТ ПРОДАЖИ", "ВЫПЛАТА", "ВНЕСЕНИЕ"};
    ++m_counters.lastDocument;
    QStringList out;
    out << QStringLiteral("ДОК %1 %2")
               .arg(m_counters.lastDocument)
               .arg(QString::fromUtf8(titles[kind >= 1 && kind <= 4 ? kind : 0]));
    for (const Line& l : lines)
        out << QStringLiteral("%1 %2 x %3 = %4")
                   .arg(l.name, money(l.price),
                        QString::number(double(l.quantity) / 1000.0, 'g', 12), money(l.sum()));
    out << QStringLiteral("ИТОГ %1").arg(money(total));
    if (paid > 0)
        out << QStringLiteral("ОПЛАТА %1").arg(money(paid));
    out << QStringLiteral("ФИСКАЛЬНЫЙ ЧЕК");
    print(out);
    ++m_counters.receipts;
    switch (kind) {
    case 1:
        m_counters.shiftSales += total;
        break;
    case 2:
        m_counters.shiftReturns += total;
        break;
    case 3:
        m_counters.shiftCashOut += total;
        break;
    case 4:
        m_counters.shiftCashIn += total;
        break;
    default:
        break;
    }
}

void FiscalEmulator::printXReport() {
    ++m_counters.xReports;
    ++m_counters.lastDocument;
    print({QStringLiteral("ДОК %1 ОТЧЕТ БЕЗ ГАШЕНИЯ (X) %2")
               .arg(m_counters.lastDocument)
               .arg(m_counters.xReports),
           QStringLiteral("ПРОДАЖИ %1").arg(money(m_counters.shiftSales)),
           QStringLiteral("ВОЗВРАТЫ %1").arg(money(m_counters.shiftReturns)),
           QStringLiteral("ВНЕСЕНИЯ %1").arg(money(m_counters.shiftCashIn)),
           QStringLiteral("ВЫПЛАТЫ %1").arg(money(m_counters.shiftCashOut))});
}

void FiscalEmulator::printZReport() {
    ++m_counters.zReports;
    ++m_counters.lastDocument;
    print({QStringLiteral("ДОК %1 ОТЧЕТ С ГАШЕНИЕМ (Z) СМЕНА %2")
               .arg(m_counters.lastDocument)
               .arg(m_counters.zReports),
           QStringLiteral("ПРОДАЖИ %1").arg(money(m_counters.shiftSales)),
           QStringLiteral("ВОЗВРАТЫ %1").arg(money(m_counters.shiftReturns)),
           QStringLiteral("ВНЕСЕНИЯ %1").arg(money(m_counters.shiftCashIn)),
           QStringLiteral("ВЫПЛАТЫ %1").arg(money(m_counters.shiftCashOut)),
           QStringLiteral("СМЕНА ЗАКРЫТА")});
    m_counters.shiftSales = m_counters.shiftReturns = 0;
    m_counters.shiftCashIn = m_counters.shiftCashOut = 0;
}

} // namespace fiscalemu
