#pragma once

#include "automation/DispatchObject.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace fiscalemu {

// One access to an emulator as the caller made it.
struct RecordedCall {
    enum class Access { Method, Get, Put };
    Access access = Access::Method;
    QString name;          // as the caller spelled it
    QStringList arguments; // Variant::describe() of each argument (Put: the value) at call time

    // "Name(int:1, text:x)" for a method, "Name=int:1" for a put, "Name?" for a get.
    QString toString() const;
};

// The common part of the register emulators: every call is recorded before it runs, a failure
// or a run of busy replies can be injected at a chosen call (counted from 0 over all methods
// and property accesses since the last clearCalls()), and what the register prints goes to a
// paper-tape text file (appended, UTF-8) and to memory.
//
// A register with a tape file keeps its fiscal memory (document number, shift state, totals)
// in a state file beside the tape, as a real register keeps it across power cycles: each
// change is written to a temporary file that then replaces the state file, and a new emulator
// on the same tape goes on from there. A state file that is missing or cannot be read starts a
// fresh register, and the tape says so; a damaged one is kept beside it as "<state>.bad".
class FiscalEmulator : public automation::DispatchObject {
public:
    explicit FiscalEmulator(QString tapePath = {});

    // The state file of a tape: "<ProgID>.state.json" beside "<ProgID>.tape.txt".
    static QString stateFileName(const QString& tapePath);
    QString statePath() const { return m_statePath; }

    automation::Variant call(const QString& method,
                             const QList<automation::Variant>& args = {}) override;
    automation::Variant property(const QString& name) override;
    void setProperty(const QString& name, const automation::Variant& value) override;

    const QList<RecordedCall>& calls() const { return m_calls; }
    QStringList callStrings() const;
    void clearCalls() { m_calls.clear(); }

    // The call with this index answers `code` (a method returns it, a put is not applied, a get
    // returns it) and the result code becomes `code`.
    void injectResult(int callIndex, int32_t code);
    // The call with this index throws AutomationError, as a driver that has gone away.
    void injectException(int callIndex);
    // From the call with this index on, the next `replies` method calls answer the busy code.
    void injectBusy(int callIndex, int replies);
    void clearInjections();

    const QStringList& tape() const { return m_tape; }
    QString tapePath() const { return m_tapePath; }
    // The result code of the last method (and of a failed put or an injected failure).
    int32_t resultCode() const { return m_resultCode; }

    // The register's fiscal memory as far as the tests and the tape need it.
    struct Counters {
        int32_t lastDocument = 0; // number of the last document printed
        int32_t receipts = 0;     // fiscal receipts closed since the register was made
        bool shiftOpen = false;   // a receipt opened the shift; a Z report closes it
        int64_t shiftSales = 0;   // kopecks in the current shift
        int64_t shiftReturns = 0;
        int64_t shiftCashIn = 0;
        int64_t shiftCashOut = 0;
        int32_t xReports = 0;
        int32_t zReports = 0; // also the number of the last closed shift
        friend bool operator==(const Counters&, const Counters&) = default;
    };
    const Counters& counters() const { return m_counters; }

    // One line of a receipt being built.
    struct Line {
        QString name;
        int64_t price = 0;    // kopecks
        int64_t quantity = 0; // thousandths
        int64_t sum() const;  // kopecks, rounded half away from zero
    };

protected:
    Counters m_counters;

    // Receipt kinds as the tape names them: 1 sale, 2 return, 3 cash out, 4 cash in.
    void printReceipt(int kind, const QList<Line>& lines, int64_t total, int64_t paid);
    void printXReport();
    void printZReport(); // also closes the shift: shift totals start again from 0
    // Opens the shift (a document was begun) and keeps it.
    void openShift();
    // Writes the counters to the state file (nothing without a tape file).
    void saveState();
    static QString money(int64_t kopecks);

    virtual int32_t busyCode() const { return 80; }
    void print(const QString& line);
    void print(const QStringList& lines);
    void setResultCode(int32_t code) { m_resultCode = code; }

private:
    enum class Fault { Result, Exception };
    struct Injection {
        Fault fault;
        int32_t code;
    };
    std::optional<Injection> takeInjection(int index);
    int record(RecordedCall::Access access, const QString& name, const QStringList& args);
    // Reads the counters from the state file; a fresh register when there is none or it is
    // damaged, said on the tape.
    void loadState();

    QString m_tapePath;
    QString m_statePath;
    bool m_saveFailed = false; // said once on the tape
    QStringList m_tape;
    QList<RecordedCall> m_calls;
    QMap<int, Injection> m_injections;
    int m_busyFrom = -1;
    int m_busyLeft = 0;
    int32_t m_resultCode = 0;
};

} // namespace fiscalemu
