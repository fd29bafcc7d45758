// The drivers' call sequences: what each operation sends, and what every failure does.
#include "KKMRig.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// The enumerators double as indexes into the name table in opName, so their order is part of the
// contract.
enum class Op { Open, Close, X, Z, Sale, Return, CashIn, Deposit };

const char* opName(Op op) {
    // Indexed by the enumerator's integer value, from 0 for Open to 7 for Deposit. A new operation
    // needs its name here at the same position, or the lookup gives a wrong name or reads past the
    // end.
    static const char* names[] = {"open", "close",  "X",       "Z",
                                  "sale", "return", "cash in", "deposit"};
    return names[int(op)];
}

// Runs one operation on a rig whose desk 5 has the register kind isKkm. Everything but the
// opening runs after a successful opening, with the record cleared.
bool run(Rig& rig, int32_t isKkm, Op op,
         const std::function<void(fiscalemu::FiscalEmulator&)>& inject = {}) {
    // Here the opening is itself the operation examined, so the injection has to be handed to the
    // rig before open runs. Installing it on rig.emu afterwards, as the other operations do, would
    // come too late.
    if (op == Op::Open) {
        rig.onCreate = inject;
        rig.open(5, isKkm);
        // The opening gives no result to pass on, so true only means that the call returned. The
        // same holds for Close, X and Z below: their failures show in the messages, the log and
        // the release, not in this value.
        return true;
    }
    rig.open(5, isKkm);
    // Drops the opening's calls and log lines, so that index 0 of the record is the first call of
    // the operation itself. The step numbers in the tables below rely on this.
    rig.clear();
    // The default argument is an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (inject)
        inject(*rig.emu);
    TKKMCheck check = sampleCheck();
    switch (op) {
    case Op::Close:
        rig.layer.KKMCloseKassa();
        return true;
    case Op::X:
        rig.layer.KKMReportX();
        return true;
    case Op::Z:
        rig.layer.KKMReportZ();
        return true;
    case Op::Sale:
        return rig.layer.KKMPrintCheck(KKMSale, 5, check, rig.desks, {});
    case Op::Return:
        return rig.layer.KKMPrintCheck(KKMReturn, 5, check, rig.desks, {});
    case Op::CashIn:
        // Only the amount handed to the driver follows this field: the cash-in row expects Summ1
        // of 100.5, while its logged receipt sum remains 22500, as for a sale.
        check.syma = Decimal{1005, 1}; // 100.5
        return rig.layer.KKMPrintCheck(KKMCashIn, 5, check, rig.desks, {});
    case Op::Deposit:
        // A deposit is not a receipt kind of its own: it is a KKMSale for desk 0 instead of desk
        // 5, and the desk is what turns it into a printed text document.
        return rig.layer.KKMPrintCheck(KKMSale, 0, check, rig.desks, {});
    // Already handled before the switch; listed so that the switch names every enumerator.
    case Op::Open:
        break;
    }
    return false;
}

// One expected run: the register kind, the operation, and the exact record it must leave. Kinds 1
// to 9 are treated as SPARK, 100 as ATOL and 101 to 104 as Shtrikh.
struct Golden {
    int32_t isKkm;
    Op op;
    // An entry is a method call "Name(...)", a property write "Name=..." or a property read
    // "Name?". Each counts as one step, so an entry's position in this list is the number used to
    // inject a failure there.
    QStringList calls;
    QStringList log;
};

const QStringList kSparkOpenLog = {
    "Открытие кассы",
    "I:Касса СПАРК",
    "Открытие кассы - попытка создание объекта",
    "Открытие кассы - установка пароля",
    "Открытие кассы - установка порта",
    "Открытие кассы - инициализация устройства",
    "Открытие кассы - открытие сессии",
    "Открытие кассы - завершено",
};
// Steps 0 to 3 of a Shtrikh sale. A return has the same shape but writes CheckType 2, so its row
// spells the head out.
const QStringList kShtrikhSaleHead = {"ECRMode?", "CheckType=int:0", "OpenCheck()", "ResultCode?"};
// Steps 4 to 11, the properties set before Sale() or ReturnSale() at step 12. The sample receipt
// also has a towel line at price 0, which appears in the ATOL calls only; Shtrikh and SPARK
// register just the sauna line.
const QStringList kShtrikhLine = {"StringForPrinting=text:Сауна",
                                  "Price=double:150",
                                  "Quantity=double:1.5",
                                  "Department=int:1",
                                  "Tax1=int:0",
                                  "Tax2=int:0",
                                  "Tax3=int:0",
                                  "Tax4=int:0"};
// All four sums are zeroed before the row adds the paid one: 225 goes to Summ1 for a sale and to
// Summ3 for a return. That property is therefore written twice, and the zero must come first.
const QStringList kShtrikhSums = {"StringForPrinting=text:", "Summ1=int:0", "Summ2=int:0",
                                  "Summ3=int:0", "Summ4=int:0"};
// Follows the sums, which puts CloseCheck() at step 22 of a sale, its ResultCode? at 23 and
// CutCheck() at 25. Inserting an entry anywhere earlier shifts the step numbers used by the
// failure tests.
const QStringList kShtrikhClose = {"StringQuantity=int:2", "FeedDocument()",    "CloseCheck()",
                                   "ResultCode?",          "CutType=bool:true", "CutCheck()",
                                   "ResultCode?"};
// The sum is in hundredths: 150.00 x 1.5 = 225.00, logged as 22500. The line log shows the same
// scaling, with quantity 1500 in thousandths and price 15000 in hundredths.
const QStringList kReceiptHead = {"Печать чека - начало 5", "Печать чека - сумма чека 22500"};
// "%1()" marks the place of the registering method, which differs between a sale and a return;
// atolLines fills it in.
const QStringList kAtolLines = {
    "Name=text:Сауна",     "Price=double:150", "Quantity=double:1.5", "Department=int:1", "%1()",
    "Name=text:Полотенце", "Price=double:0",   "Quantity=double:1",   "Department=int:1", "%1()"};

QStringList atolLines(const char* method) {
    QStringList out;
    // The marker is compared as a whole entry and replaced, not formatted with arg(). The result
    // has ten entries with the method at positions 4 and 9; after the two mode entries of a
    // receipt these become steps 6 and 11.
    for (const QString& s : kAtolLines)
        out << (s == "%1()" ? QString::fromLatin1(method) + "()" : s);
    return out;
}

QStringList deposit() {
    // One printed copy of the deposit slip. It consists of text lines only: no receipt is opened,
    // no sale registered and nothing closed with CloseCheck().
    QStringList copy = {
        "DocumentNumber=int:0", "DocumentName=text:Оплата депозитом", "PrintDocumentTitle()",
        "StringForPrinting=text:Оплата депозитом", "PrintWideString()",
        // The rig prints in C's conventions; the table is made before the first rig sets them.
        "StringForPrinting=text:" +
            QLocale::c().toString(QDate(2026, 12, 17), QLocale::ShortFormat) + " 10:30:05",
        "PrintWideString()", "StringForPrinting=text:Сауна 150.00 x 1.5 = 225.00", "PrintString()",
        "StringForPrinting=text:Итого: 225.00", "PrintWideString()",
        "StringForPrinting=text:Подпись _____________", "PrintWideString()", "FinishDocument()"};
    // The slip is printed twice after a single mode query. CutType is set to true for the cut
    // after the first copy and to false before the second copy, so the last CutCheck() runs with
    // false.
    return QStringList{"ECRMode?"} + copy +
           QStringList{"CutType=bool:true", "CutCheck()", "CutType=bool:false"} + copy +
           QStringList{"CutCheck()"};
}

std::vector<Golden> goldenTable() {
    // Both table-driven tests walk these rows, so a new row is compared in full and also gets an
    // exception at each of its calls. In the two SPARK receipt rows the second argument of Tender
    // equals the row's register kind, 8 and 3.
    return {
        // SPARK
        {8,
         Op::Open,
         {"SetAccessKey(text:604827)", "SetDeviceOpt(int:1, int:12)", "InitDevice()",
          "StartSession(text:Cashier, int:0)"},
         kSparkOpenLog},
        {8,
         Op::Close,
         {"DeinitDevice()"},
         {"Закрытие кассы - начало", "Закрытие кассы - завершено"}},
        {8,
         Op::X,
         {"PrintReport(int:1)"},
         {"Снятие X отчета - начало", "Снятие X отчета - окончание"}},
        {8,
         Op::Z,
         {"PrintReport(int:3)"},
         {"Снятие Z отчета - начало", "Снятие Z отчета - окончание"}},
        {8,
         Op::Sale,
         {"StartDocument(int&:1, int:1, int&:0, text:Иванов)",
          "Item(int&:1500, int&:15000, text:Сауна, int:0)",
          "Tender(int&:22500, int:8, text:, text:)", "EndDocument()"},
         kReceiptHead + QStringList{"Печать чека - посылка данных",
                                    "Пробиваем строку чека 1500 15000 Сауна",
                                    "Добавляем оплату по документу", "Закрываем документ",
                                    "Печать чека успешно завершена"}},
        {3,
         Op::Return,
         {"StartDocument(int&:2, int:1, int&:0, text:Иванов)",
          "Item(int&:1500, int&:15000, text:Сауна, int:0)",
          "Tender(int&:22500, int:3, text:, text:)", "EndDocument()"},
         kReceiptHead + QStringList{"Печать чека - посылка данных",
                                    "Пробиваем строку чека 1500 15000 Сауна",
                                    "Добавляем оплату по документу", "Закрываем документ",
                                    "Печать чека успешно завершена"}},
        // Shtrikh
        {101,
         Op::Open,
         {"ComNumber=int&:0", "BaudRate=int:6", "Connect()", "ResultCode?"},
         {"Открытие кассы", "I:Подключаем ККМ Штрих"}},
        {101, Op::Close, {}, {"Закрытие кассы - начало", "Закрытие кассы - завершено"}},
        {101,
         Op::X,
         {"ResetECR()", "PrintReportWithoutCleaning()", "CutCheck()", "ResultCode?"},
         {"Снятие X отчета - начало", "Снятие X отчета - окончание"}},
        {101,
         Op::Z,
         {"ResetECR()", "PrintReportWithCleaning()", "CutCheck()", "ResultCode?"},
         {"Снятие Z отчета - начало", "Снятие Z отчета - окончание"}},
        {101, Op::Sale,
         kShtrikhSaleHead + kShtrikhLine + QStringList{"Sale()", "ResultCode?"} + kShtrikhSums +
             QStringList{"Summ1=double:225"} + kShtrikhClose,
         kReceiptHead + QStringList{"Печать чека - посылка данных. Штрих",
                                    "Пробиваем строку чека 1500 15000 Сауна"}},
        {103, Op::Return,
         QStringList{"ECRMode?", "CheckType=int:2", "OpenCheck()", "ResultCode?"} + kShtrikhLine +
             QStringList{"ReturnSale()", "ResultCode?"} + kShtrikhSums +
             QStringList{"Summ3=double:225"} + kShtrikhClose,
         kReceiptHead + QStringList{"Печать чека - посылка данных. Штрих",
                                    "Пробиваем строку чека 1500 15000 Сауна"}},
        {101,
         Op::CashIn,
         {"ECRMode?", "Summ1=double&:100.5", "CashIncome()", "ResultCode?"},
         kReceiptHead + QStringList{"Печать чека - посылка данных. Штрих"}},
        {101,
         Op::Deposit,
         deposit(),
         {"Печать чека - начало 0", "Печать чека - сумма чека 22500", "Оплата депозитом",
          "Печать документа - посылка данных. Штрих", "Пробиваем строку 1500 15000 Сауна",
          "Пробиваем строку 1500 15000 Сауна"}},
        // ATOL
        {100,
         Op::Open,
         {"DeviceEnabled=bool:true", "ResultCode?", "GetStatus()", "CheckState()"},
         {"Открытие кассы"}},
        {100,
         Op::Close,
         {"DeviceEnabled=bool:false", "ResultCode?"},
         {"Закрытие кассы - начало", "Закрытие кассы - завершено"}},
        {100,
         Op::X,
         {"Password=text:30", "Mode=int:2", "SetMode()", "ReportType=int:2", "Report()",
          "ResetMode()"},
         {"Снятие X отчета - начало", "Снятие X отчета - окончание"}},
        {100,
         Op::Z,
         {"Password=text:30", "Mode=int:3", "SetMode()", "ReportType=int:1", "Report()",
          "ResetMode()"},
         {"Снятие Z отчета - начало", "Снятие Z отчета - окончание"}},
        {100, Op::Sale,
         QStringList{"Mode=int:1", "SetMode()"} + atolLines("Registration") +
             QStringList{"CloseCheck()", "ResetMode()"},
         kReceiptHead + QStringList{"Печать чека - посылка данных", "Входим в режим регистрации",
                                    "I:Продажа без сдачи",
                                    "I:Закрытие чека наличными без ввода полученной от клиента "
                                    "суммы",
                                    "Чек пробит удачно"}},
        {100, Op::Return,
         QStringList{"Mode=int:1", "SetMode()"} + atolLines("Return") +
             QStringList{"CloseCheck()", "ResetMode()"},
         kReceiptHead + QStringList{"Печать чека - посылка данных", "Входим в режим регистрации",
                                    "I:Продажа без сдачи",
                                    "I:Закрытие чека наличными без ввода полученной от клиента "
                                    "суммы",
                                    "Чек пробит удачно"}},
    };
}

// Many rows share one test body, so each expectation appends this text to tell which row failed.
QString label(const Golden& g) {
    return QStringLiteral("IS_KKM %1 %2").arg(g.isKkm).arg(QString::fromLatin1(opName(g.op)));
}

} // namespace

TEST(DriverSequences, GoldenCallsAndLogLines) {
    for (const Golden& g : goldenTable()) {
        // A new rig for every row keeps calls, log lines, messages and the driver's state from
        // leaking into the next one.
        Rig rig;
        // The deposit needs a Shtrikh workstation and a desk 0 that is not a register.
        const bool ok = run(rig, g.isKkm, g.op);
        EXPECT_TRUE(ok) << label(g).toStdString();
        // Compares content and order exactly; on a mismatch the recorded calls are printed one per
        // line, ready to be set against the table.
        EXPECT_EQ(rig.calls(), g.calls) << label(g).toStdString() << "\n"
                                        << rig.calls().join("\n").toStdString();
        EXPECT_EQ(rig.log, g.log) << label(g).toStdString() << "\n"
                                  << rig.log.join("\n").toStdString();
        EXPECT_TRUE(rig.messages.shown.isEmpty()) << label(g).toStdString();
        // Only a successful Close lets the driver go. This includes the Shtrikh close, which makes
        // no driver call at all, so the release is the only trace besides its log lines.
        EXPECT_EQ(rig.released(), g.op == Op::Close) << label(g).toStdString();
    }
}

// A driver that throws at any step of any sequence: the operation ends with a message and an
// error log line, no exception leaves the layer, and a receipt is not reported as printed -
// unless it was: a failure after the receipt was closed is logged, and the payment recorded.
// A SPARK document opened before the failure is cancelled.
TEST(DriverSequences, ExceptionAtEveryStepIsCaught) {
    for (const Golden& g : goldenTable()) {
        // Cash in and deposit are left out: their sequences have no CloseCheck(), so there is no
        // point after which a failure could still count as printed.
        const bool receipt = g.op == Op::Sale || g.op == Op::Return;
        const bool spark = g.isKkm >= 1 && g.isKkm <= 9;
        // Shtrikh tells the close's outcome by its result code, read in the next step.
        const bool shtrikh = g.isKkm >= 101 && g.isKkm <= 104;
        // Stays -1 when no step can follow a completed receipt. SPARK is excluded because
        // EndDocument() is its last call, so an exception there means the document was not closed.
        qsizetype closedAt =
            receipt && !spark ? g.calls.indexOf(QStringLiteral("CloseCheck()")) : -1;
        // For a Shtrikh sale this moves 22 to 23, so exceptions at steps 24 to 26 count as after
        // the close. For ATOL the close remains at 12, and only ResetMode() at 13 comes after it.
        if (closedAt >= 0 && shtrikh)
            ++closedAt;
        // A row without calls, such as the Shtrikh close, has no step to fail and is passed over.
        for (int step = 0; step < g.calls.size(); ++step) {
            Rig rig;
            // Starts as true so that an exception escaping from run, which would skip the
            // assignment, also trips the check for a false receipt result below.
            bool result = true;
            EXPECT_NO_THROW(result = run(rig, g.isKkm, g.op, [step](fiscalemu::FiscalEmulator& e) {
                                e.injectException(step);
                            }));
            const std::string where = label(g).toStdString() + " step " + std::to_string(step);
            // The receipt already exists on paper, so the operation must report success and show
            // no message; the error only reaches the log. The checks for a failed operation do not
            // apply, hence the continue.
            if (closedAt >= 0 && step > closedAt) {
                EXPECT_TRUE(result) << where;
                EXPECT_TRUE(rig.messages.shown.isEmpty()) << where;
                EXPECT_TRUE(rig.log.last().startsWith("E:")) << where;
                continue;
            }
            // An ASSERT, because the next lines index shown[0]; a failure here ends the whole
            // test, not just this step.
            ASSERT_EQ(rig.messages.shown.size(), 1) << where;
            EXPECT_TRUE(rig.messages.shown[0].startsWith("Ошибка драйвера ККМ: ")) << where;
            EXPECT_TRUE(rig.log.contains("E:" + rig.messages.shown[0])) << where;
            // At step 0 StartDocument itself threw, so no document is open to cancel. From step 1
            // on one more call follows the failing one: an exception in Tender, step 2, leaves
            // steps 0 to 2 plus the cancel, four calls or step + 2.
            if (receipt && spark && step > 0) {
                EXPECT_EQ(rig.calls().size(), step + 2) << where;
                EXPECT_EQ(rig.calls().last(), "CancelDocument(missing)") << where;
            } else {
                EXPECT_EQ(rig.calls().size(), step + 1) << where; // nothing after the failure
            }
            // For the opening, the close and the reports, run returns true whatever happens, so
            // their result says nothing here.
            if (g.op == Op::Sale || g.op == Op::Return || g.op == Op::CashIn) {
                EXPECT_FALSE(result) << where;
            }
            // The closing line of a report must not be the last one logged, since the exception
            // cut the report short.
            if (g.op == Op::X || g.op == Op::Z) {
                EXPECT_FALSE(rig.log.last().endsWith("окончание")) << where;
            }
        }
    }
}

namespace {
// A call that answers with an error code instead of throwing. Unlike an exception, this gives each
// step its own message and log line.
struct Failure {
    int32_t isKkm;
    Op op;
    // Counted as in the golden calls: for an ATOL sale 1 is SetMode(), 6 the first Registration(),
    // 12 CloseCheck() and 13 ResetMode().
    int step;     // call index that fails
    int32_t code; // what it answers
    // Empty means that no message box may appear, as in the ATOL close row, which is also the one
    // ATOL row without a release.
    QString message;
    QString logLine; // last log line
    bool released;
    // True for the opening, the close and the reports because run returns it unconditionally. For
    // receipts it is the layer's own answer: the ATOL sale failing at step 13 is still true,
    // because the receipt was closed at step 12.
    bool result;
};
} // namespace

TEST(DriverSequences, FailedStepGivesItsMessageLogLineAndRelease) {
    // For Shtrikh the code is injected at the method, and the layer learns of it through the
    // ResultCode? read that follows. In the SPARK sale rows the final "кодом 0" is the answer of
    // the cancel, which succeeds here, not the injected 7.
    const Failure table[] = {
        // SPARK: the failed step's own code is shown; nothing is released.
        {8, Op::Open, 0, 7, "Ошибка установки пароля 7",
         "Открытие кассы - установка пароля - ошибка", false, true},
        {8, Op::Open, 1, 7, "Ошибка установки порта 7", "Открытие кассы - ошибка", false, true},
        {8, Op::Open, 2, 7, "Ошибка инициализации 7",
         "Открытие кассы - инициализация устройства - ошибка", false, true},
        {8, Op::Open, 3, 7, "Ошибка открытия сессии 7", "Открытие кассы - открытие сессии - ошибка",
         false, true},
        {8, Op::Close, 0, 7, "Ошибка деинициализации 7", "Закрытие кассы - ошибка", false, true},
        {8, Op::Sale, 0, 7, "Ошибка открытия документа 7",
         "Печать чека - Ошибка открытия документа7", false, false},
        {8, Op::Sale, 1, 7, "Ошибка регистрации строки продажи 7", "Документ отменен с кодом 0",
         false, false},
        {8, Op::Sale, 2, 7, "Ошибка добавления оплаты по документу 7", "Документ отменен с кодом 0",
         false, false},
        {8, Op::Sale, 3, 7, "Ошибка закрытия документа 7", "Документ отменен с кодом 0", false,
         false},
        // Shtrikh: the opening releases, receipts do not.
        {101, Op::Open, 2, 7, "Ошибка [7] занятия порта COM 0 на скорости 115200",
         "Ошибка [7] занятия порта COM 0 на скорости 115200", true, true},
        {101, Op::Sale, 2, 7, "Ошибка открытия чека", "I:Ошибка открытия чека", false, false},
        {101, Op::Sale, 12, 7, "Ошибка пробития чека", "I:Ошибка пробития чека", false, false},
        {101, Op::Sale, 22, 7, "Ошибка закрытия чека", "I:Ошибка закрытия чека", false, false},
        {101, Op::CashIn, 2, 7, "Ошибка закрытия чека", "I:Ошибка закрытия чека", false, false},
        // ATOL: every failure releases.
        {100, Op::Open, 0, 7, "Ошибка занятия порта", "Ошибка занятия порта", true, true},
        {100, Op::Open, 2, 7, "Ошибка получения состояния ККМ", "Ошибка получения состояния ККМ",
         true, true},
        {100, Op::Close, 0, 7, "", "Ошибка освобождения порта", false, true},
        {100, Op::X, 2, 7, "Ошибка входа в режим без гашения", "E:Ошибка входа в режим без гашения",
         true, true},
        {100, Op::X, 4, 7, "Ошибка снятия отчета", "E:Ошибка снятия отчета", true, true},
        {100, Op::X, 5, 7, "Ошибка выхода в режим выбора", "E:Ошибка выхода в режим выбора", true,
         true},
        {100, Op::Z, 2, 7, "Ошибка входа в режим с гашением", "E:Ошибка входа в режим с гашением",
         true, true},
        {100, Op::Sale, 1, 7, "Ошибка входа в режим регистрации",
         "Ошибка входа в режим регистрации", true, false},
        {100, Op::Sale, 6, 7, "Ошибка регистрации продажи", "Ошибка регистрации продажи", true,
         false},
        {100, Op::Return, 6, 7, "Ошибка регистрации возврата", "Ошибка регистрации возврата", true,
         false},
        {100, Op::Sale, 12, 7, "Ошибка закрытия чека", "Ошибка закрытия чека", true, false},
        {100, Op::Sale, 13, 7, "Ошибка выхода в режим выбора", "Ошибка выхода в режим выбора", true,
         true},
    };
    for (const Failure& f : table) {
        Rig rig;
        const bool result = run(rig, f.isKkm, f.op, [&f](fiscalemu::FiscalEmulator& e) {
            e.injectResult(f.step, f.code);
        });
        const std::string where = QStringLiteral("IS_KKM %1 %2 step %3")
                                      .arg(f.isKkm)
                                      .arg(opName(f.op))
                                      .arg(f.step)
                                      .toStdString();
        // An empty text must become an empty list; a list holding one empty string would not
        // compare equal to no messages.
        EXPECT_EQ(rig.messages.shown, f.message.isEmpty() ? QStringList() : QStringList{f.message})
            << where;
        // Stops before last(), which must not be called on an empty list.
        ASSERT_FALSE(rig.log.isEmpty()) << where;
        EXPECT_EQ(rig.log.last(), f.logLine) << where << "\n" << rig.log.join("\n").toStdString();
        EXPECT_EQ(rig.released(), f.released) << where;
        EXPECT_EQ(result, f.result) << where;
    }
}

TEST(DriverSequences, SparkLogsBothTheStepCodeAndTheCancelCode) {
    Rig rig;
    run(rig, 8, Op::Sale, [](fiscalemu::FiscalEmulator& e) {
        // After Tender fails at step 2, the cancel takes the place of EndDocument() as step 3, so
        // the second injection hits the cancel.
        e.injectResult(2, 7);  // Tender
        e.injectResult(3, 12); // the cancel
    });
    EXPECT_EQ(rig.calls().last(), "CancelDocument(missing)");
    EXPECT_TRUE(rig.log.contains("Ошибка добавления оплаты по документу 7"));
    EXPECT_EQ(rig.log.last(), "Документ отменен с кодом 12");
    // The user sees the cause only; the cancel's code 12 goes to the log alone.
    EXPECT_EQ(rig.messages.shown, QStringList{"Ошибка добавления оплаты по документу 7"});
}

TEST(DriverSequences, AtolOpenCancelsAReceiptLeftOpen) {
    for (int32_t cancelCode : {0, 7}) {
        Rig rig;
        run(rig, 100, Op::Open, [cancelCode](fiscalemu::FiscalEmulator& e) {
            // CheckState() is the last step of a normal opening, at index 3. A nonzero answer adds
            // CancelCheck() as step 4.
            e.injectResult(3, 1);          // CheckState: a receipt is open
            e.injectResult(4, cancelCode); // CancelCheck
        });
        EXPECT_EQ(rig.calls().last(), "CancelCheck()");
        // A successful cancel lets the opening stand without a message; a failed one shows its
        // message and gives the driver up.
        EXPECT_EQ(rig.released(), cancelCode != 0);
        EXPECT_EQ(rig.messages.shown,
                  cancelCode ? QStringList{"Ошибка отмены открытого чека"} : QStringList());
    }
}

TEST(DriverSequences, ShtrikhBusyWaitPollsUntilReadyWithinItsBound) {
    struct Case {
        int busyReplies;
        int sleeps;
        bool timedOut;
    } cases[] = {
        {0, 1, false}, {3, 4, false}, {119, 120, false}, {120, 120, true}, {1000, 120, true}};
    for (const Case& c : cases) {
        Rig rig;
        // Step 2 of the X report is its CutCheck(), after ResetECR() and the printing call.
        run(rig, 101, Op::X,
            [&c](fiscalemu::FiscalEmulator& e) { e.injectBusy(2, c.busyReplies); });
        EXPECT_EQ(rig.sleeps, c.sleeps) << c.busyReplies;
        EXPECT_EQ(rig.calls().count("CutCheck()"), c.sleeps) << c.busyReplies;
        const QString text = "ККМ не освободилась за отведенное время";
        EXPECT_EQ(rig.messages.shown, c.timedOut ? QStringList{text} : QStringList())
            << c.busyReplies;
        EXPECT_EQ(rig.log.contains("E:" + text), c.timedOut);
        // Holds for the timed-out cases too: the report was printed before the wait, so it still
        // ends normally after the error is logged.
        EXPECT_EQ(rig.log.last(), "Снятие X отчета - окончание");
    }
}

TEST(DriverSequences, ShtrikhReceiptClosedButSlowToCutIsStillPrinted) {
    Rig rig;
    const bool ok = run(rig, 101, Op::Sale, [](fiscalemu::FiscalEmulator& e) {
        // Step 25 comes after the close at 22 and its result read at 23, so the receipt is already
        // complete when the register stays busy.
        e.injectBusy(25, 1000); // from the final CutCheck on
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(rig.sleeps, FiscalRegisterLayer::kBusyPollLimit);
    // Unlike an exception after the close, which is only logged, the timeout is shown to the user
    // although the sale succeeds.
    EXPECT_EQ(rig.messages.shown, QStringList{"ККМ не освободилась за отведенное время"});
    // Polling repeats the cut and not the close, so the emulator counts exactly one receipt.
    EXPECT_EQ(rig.emu->counters().receipts, 1);
}
