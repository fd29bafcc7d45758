#pragma once

#include "report/ReportDataSource.h"
#include "report/ReportVariables.h"
#include "shell/ULogin.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FbConnection;
class FbTransaction;

// The printing services of the main window, without the window: what a print is for, the
// variables a template gets, and where its datasets read.

// Which window prints a template (SPR_REP_FORMS.FORM_TIP).
enum TReportKind : int {
    rkGeneral = 0,       // the report manager only
    rkSales = 1,         // the sales journal
    rkCashDocuments = 2, // the cash documents journal
    rkHalls = 3,         // the halls list
    rkShifts = 4,        // the shifts list
};

// A template as the print menus and printing read it.
struct TReportForm {
    int id = 0;
    QString name;
    int kind = 0;
    bool favourite = false;
    QString body; // the template text; empty for one never designed
};
// The template's row; none when it was deleted meanwhile.
std::optional<TReportForm> ReadReportForm(FbConnection& conn, int idForm);
// The templates of one kind in menu order (IDX), without their text.
std::vector<TReportForm> ReportFormsOfKind(FbConnection& conn, int kind);

// What the next print is for: the document, shift and hall whose list opened its print menu
// last (0 while none did).
struct TReportContext {
    int idDoc = 0;
    int idSmena = 0;
    int idZal = 0;
};
enum class TReportContextValue { Document, Smena, Zal };

// The variables of a template of the kind: the categories " Общие" and " Контекст", the user
// who prints ("Пользователь_Код", "Пользователь_Наименование", "Пользователь_ПолноеНаименование")
// and the context value of the kind: "Код_Документа" for sales and cash documents (1, 2),
// "Код_Кабинета" for halls (3), "Код_Смены" for shifts (4). The engine keeps variables from one
// template to the next, so the context values of the other kinds are removed first.
void SetReportVariables(brindova::report::ReportVariables& vars, int kind, const TUserSession& user,
                        const TReportContext& context);
// The context variables' names, for the kinds that have one.
inline constexpr const char* kReportDocVar = "Код_Документа";
inline constexpr const char* kReportSmenaVar = "Код_Смены";
inline constexpr const char* kReportZalVar = "Код_Кабинета";

// The line stamped at the foot of every printed page.
QString ReportStampText(const QString& fileVersion);

// The rows of a template's datasets, from the program's connection (no second attachment). The
// statements of one run share a read-only, read-committed transaction of their own, so that a
// template, which may come from a file or another workstation, reads only what is committed and
// can change nothing; a statement outside a run gets such a transaction for itself.
class TReportDataSource : public brindova::report::ReportDataSource {
public:
    // The connection of each run, asked when the run starts.
    explicit TReportDataSource(std::function<FbConnection&()> connection);
    ~TReportDataSource() override;

    // Throws ReportError for anything but one SELECT, FbError when the database refuses it.
    brindova::report::QueryResult query(const QString& sql, const QVariantMap& params) override;

    // One run: a print with its preview, or a designer session with its previews. Runs nest;
    // the outermost one ends the transaction.
    class Run {
    public:
        explicit Run(TReportDataSource& source);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        TReportDataSource& m_source;
    };

private:
    brindova::report::QueryResult run(FbTransaction& trans, const QString& sql,
                                      const QVariantMap& params);

    std::function<FbConnection&()> m_connection;
    std::unique_ptr<FbTransaction> m_run;
    int m_depth = 0;
};
