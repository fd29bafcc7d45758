/*
 * Implements what the emulated registers share: a log of calls, planned faults, a paper tape and
 * counters that outlive the process. The methods call, property and setProperty record the access
 * first, then look for a planned fault, and only then pass the request to DispatchObject. Receipts
 * and reports change m_counters, print to the tape and end with saveState; the next object built
 * on the same tape path reads the counters back through loadState. Without a tape path nothing is
 * read from or written to disk.
 */
#include "fiscalemu/FiscalEmulator.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtGlobal>
#include <algorithm>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

using automation::AutomationError;
using automation::Variant;

namespace fiscalemu {

namespace {

// A file with another number counts as damaged, so raising this makes registers with existing
// files start from zero.
constexpr int kStateFormat = 1;
// A state file is a few hundred bytes; anything much larger is not one.
constexpr qint64 kStateMaxBytes = 64 * 1024;
// The largest whole number a JSON number holds exactly.
constexpr double kMaxExact = 9007199254740991.0;

// The counters a state file holds besides the shift state, by key: read and written alike.
using Counters = FiscalEmulator::Counters;
// The variant lets one table hold counters of both widths, and std::visit recovers the type. A new
// row also makes existing state files unreadable, because parseState refuses a file in which any
// of these keys is missing.
const struct {
    const char* key;
    std::variant<int32_t Counters::*, int64_t Counters::*> member;
} kCountFields[] = {
    {"lastDocument", &Counters::lastDocument}, {"receipts", &Counters::receipts},
    {"xReports", &Counters::xReports},         {"zReports", &Counters::zReports},
    {"shiftSales", &Counters::shiftSales},     {"shiftReturns", &Counters::shiftReturns},
    {"shiftCashIn", &Counters::shiftCashIn},   {"shiftCashOut", &Counters::shiftCashOut},
};

// A whole number in [0, max] stored under `key`, or why not.
bool readCount(const QJsonObject& o, const char* key, double max, double& out, QString& why) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        why = QStringLiteral("нет значения %1").arg(QLatin1String(key));
        return false;
    }
    const double d = v.toDouble(-1);
    // The range is tested before the cast, since converting a double outside the range of qint64
    // is undefined. The cast then catches fractions: 1.5 becomes 1 and differs. A value that is
    // not a number arrives as -1 and is refused too.
    if (!v.isDouble() || d < 0 || d > max || d != double(qint64(d))) {
        why = QStringLiteral("неверное значение %1").arg(QLatin1String(key));
        return false;
    }
    out = d;
    return true;
}

// The counters a state file holds; nothing, with the reason, when it holds none.
std::optional<Counters> parseState(const QByteArray& bytes, QString& why) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        why = error.error != QJsonParseError::NoError ? error.errorString()
                                                      : QStringLiteral("не объект JSON");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    // A missing or non-numeric format reads as 0 and is refused here as well.
    if (o.value(QLatin1String("format")).toInt() != kStateFormat) {
        why = QStringLiteral("неизвестный формат");
        return std::nullopt;
    }
    // Checked separately because toBool would silently turn a missing value into a closed shift.
    if (!o.value(QLatin1String("shiftOpen")).isBool()) {
        why = QStringLiteral("нет значения shiftOpen");
        return std::nullopt;
    }
    Counters c;
    c.shiftOpen = o.value(QLatin1String("shiftOpen")).toBool();
    for (const auto& f : kCountFields) {
        const bool read = std::visit(
            [&](auto member) {
                using Count = std::remove_reference_t<decltype(c.*member)>;
                // For a 32-bit counter the limit is 2147483647, so the narrowing below cannot
                // overflow; for a 64-bit one it is kMaxExact.
                const double max = std::min(double(std::numeric_limits<Count>::max()), kMaxExact);
                double d = 0;
                if (!readCount(o, f.key, max, d, why))
                    return false;
                c.*member = Count(d);
                return true;
            },
            f.member);
        if (!read)
            return std::nullopt;
    }
    return c;
}

} // namespace

// Gives "Price?" for a read, "Price=5" for a write whose value is described as 5, and "Item(a, b)"
// for a method.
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

// The state name is derived from the member, as the parameter has already been moved from;
// m_tapePath must therefore be declared before m_statePath.
FiscalEmulator::FiscalEmulator(QString tapePath)
    : m_tapePath(std::move(tapePath)), m_statePath(stateFileName(m_tapePath)) {
    loadState();
}

// "AddIn.Drvfr.tape.txt" gives "AddIn.Drvfr.state.json", while a name without that ending keeps it
// whole: "a.txt" gives "a.txt.state.json". An empty path gives an empty name, which turns loading
// and saving off.
QString FiscalEmulator::stateFileName(const QString& tapePath) {
    if (tapePath.isEmpty())
        return {};
    const QLatin1String tape(".tape.txt");
    const QString base = tapePath.endsWith(tape) ? tapePath.chopped(tape.size()) : tapePath;
    return base + QStringLiteral(".state.json");
}

void FiscalEmulator::loadState() {
    if (m_statePath.isEmpty())
        return;
    const QString name = QFileInfo(m_statePath).fileName();
    QFile f(m_statePath);
    if (!f.exists()) {
        print(QStringLiteral("ПАМЯТЬ ККМ НЕ НАЙДЕНА (%1): НОВАЯ ККМ, СЧЕТЧИКИ С НУЛЯ").arg(name));
        // Written at once, so the next start finds a state file even if nothing is printed in
        // between.
        saveState();
        return;
    }
    QString why;
    std::optional<Counters> read;
    if (!f.open(QIODevice::ReadOnly))
        why = f.errorString();
    else if (f.size() > kStateMaxBytes)
        why = QStringLiteral("слишком большой файл");
    else
        read = parseState(f.readAll(), why);
    // Closed before the rename below, which Windows refuses for a file that is still open.
    f.close();
    if (read) {
        m_counters = *read;
        return;
    }
    // The damaged file is kept for a look; the fresh register's state takes its place.
    const QString bad = m_statePath + QStringLiteral(".bad");
    // QFile::rename does not overwrite, so an earlier .bad file has to go first; only the latest
    // damaged state is kept.
    QFile::remove(bad);
    QFile::rename(m_statePath, bad);
    print(QStringLiteral("ПАМЯТЬ ККМ ПОВРЕЖДЕНА (%1: %2): НОВАЯ ККМ, СЧЕТЧИКИ С НУЛЯ")
              .arg(name, why));
    qWarning("Fiscal register emulator: damaged state %s (%s), kept as %s; counters start anew",
             qUtf8Printable(m_statePath), qUtf8Printable(why), qUtf8Printable(bad));
    saveState();
}

void FiscalEmulator::saveState() {
    if (m_statePath.isEmpty())
        return;
    QJsonObject o{
        {QStringLiteral("format"), kStateFormat},
        {QStringLiteral("shiftOpen"), m_counters.shiftOpen},
    };
    for (const auto& f : kCountFields)
        std::visit([&](auto member) { o.insert(QLatin1String(f.key), qint64(m_counters.*member)); },
                   f.member);
    // Written whole beside the state file and then put in its place: a crash leaves the old
    // state or the new one, never half of one.
    QSaveFile f(m_statePath);
    // The chain stops at the first failure, so commit replaces the state file only after a
    // successful write.
    const bool saved =
        f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson()) >= 0 && f.commit();
    if (saved) {
        m_saveFailed = false;
        return;
    }
    // A lasting failure is reported once; the flag is cleared by the next successful save, after
    // which a new failure is reported again.
    if (!m_saveFailed) {
        print(QStringLiteral("ПАМЯТЬ ККМ НЕ ЗАПИСАНА (%1): %2")
                  .arg(QFileInfo(m_statePath).fileName(), f.errorString()));
        qWarning("Fiscal register emulator: state %s not written: %s", qUtf8Printable(m_statePath),
                 qUtf8Printable(f.errorString()));
    }
    m_saveFailed = true;
}

// Lets a register open its shift before any receipt is printed. The early return avoids rewriting
// the state file for a shift that is already open.
void FiscalEmulator::openShift() {
    if (m_counters.shiftOpen)
        return;
    m_counters.shiftOpen = true;
    saveState();
}

QStringList FiscalEmulator::callStrings() const {
    QStringList out;
    for (const RecordedCall& c : m_calls)
        out << c.toString();
    return out;
}

// The index is a position in m_calls, counted from 0 over methods, property reads and property
// writes together. The planned code replaces the reply to that call, and the driver's own handler
// does not run.
void FiscalEmulator::injectResult(int callIndex, int32_t code) {
    m_injections.insert(callIndex, {Fault::Result, code});
}

void FiscalEmulator::injectException(int callIndex) {
    m_injections.insert(callIndex, {Fault::Exception, 0});
}

// There is a single busy window: a second call replaces the first. From callIndex on, the next
// `replies` method calls answer busy; property accesses move the index forward but use up no
// reply.
void FiscalEmulator::injectBusy(int callIndex, int replies) {
    m_busyFrom = callIndex;
    m_busyLeft = replies;
}

void FiscalEmulator::clearInjections() {
    m_injections.clear();
    m_busyFrom = -1;
    m_busyLeft = 0;
}

// The entry is erased before the throw, so a planned fault strikes once. A planned code also goes
// into m_resultCode, so that a later read of ResultCode agrees with the reply.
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

// Runs ahead of faults and dispatch, so calls that fail are logged too. The returned index is what
// planned faults are matched against.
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
    // A planned fault is handled above and uses up no busy reply. An unknown method does not
    // either: it goes on to DispatchObject, as it would without the window.
    if (m_busyLeft > 0 && m_busyFrom >= 0 && index >= m_busyFrom && hasMethod(method)) {
        --m_busyLeft;
        m_resultCode = busyCode();
        return Variant(m_resultCode);
    }
    return DispatchObject::call(method, args);
}

Variant FiscalEmulator::property(const QString& name) {
    int index = record(RecordedCall::Access::Get, name, {});
    // The planned code is returned as the value of the property, whichever property is read.
    if (auto inj = takeInjection(index))
        return Variant(inj->code);
    return DispatchObject::property(name);
}

void FiscalEmulator::setProperty(const QString& name, const Variant& value) {
    int index = record(RecordedCall::Access::Put, name, {value.describe()});
    // With a planned code the new value is dropped and the property keeps its old one.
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
    // Opened and closed for each print, so lines already printed are not held back in this object.
    // If the file cannot be opened, the lines remain in m_tape only.
    QFile f(m_tapePath);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

} // namespace fiscalemu

namespace fiscalemu {

// Price is in kopecks and quantity in thousandths, so the product is divided by 1000 and rounded
// half away from zero. For 333 and 1500 the product 499500 gives quotient 499 and remainder 500,
// hence 500 kopecks. The 128-bit product cannot overflow, and division truncates towards zero, so
// the remainder has the product's sign.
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
    // Adding 1 before negating keeps the smallest int64_t from overflowing. For -5 this is 4 + 1 =
    // 5, printed as -0.05.
    uint64_t a = kopecks < 0 ? uint64_t(-(kopecks + 1)) + 1 : uint64_t(kopecks);
    return sign + QString::number(a / 100) + QLatin1Char('.') +
           QString::number(a % 100).rightJustified(2, QLatin1Char('0'));
}

// Kinds 1 to 4 are sale, return, pay-out and pay-in. The document number is raised first, so the
// tape shows the new one. With `paid` at 0 the payment line is left out.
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
    // Covers registers that do not call openShift themselves: their first receipt opens the shift.
    m_counters.shiftOpen = true;
    // Shift totals grow by the receipt total, not by the amount paid, so an overpayment does not
    // inflate them.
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
    saveState();
}

// Takes a document number like a receipt does, but leaves the shift totals and the shift state
// alone.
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
    saveState();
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
    // Zeroed only after printing, as the lines above show these totals. The document and report
    // numbers run on across shifts.
    m_counters.shiftSales = m_counters.shiftReturns = 0;
    m_counters.shiftCashIn = m_counters.shiftCashOut = 0;
    m_counters.shiftOpen = false;
    saveState();
}

} // namespace fiscalemu
