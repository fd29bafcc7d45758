// The printing services of the main window: the report object and its designer, the report
// variables, the print menus of the lists and printing from them.
#include "shell/UMainPrint.h"

#include "fb/FbQuery.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "report/ui/ReportDesigner.h"
#include "report/ui/ReportPreview.h"
#include "shell/ErrorReport.h"
#include "shell/UData.h"
#include "shell/UMain.h"
#include "shell/UMainIcons.h"
#include "shell/UTQConvert.h"
#include "shell/UTQOperDB.h"

#include <QCoreApplication>
#include <QMenu>

using brindova::report::QueryResult;
using brindova::report::ReportDesigner;
using brindova::report::ReportEngine;
using brindova::report::ReportError;
using brindova::report::ReportVariables;

// --- Template rows -------------------------------------------------------------------------------

namespace {

TReportForm readForm(const FbQuery& q) {
    TReportForm f;
    f.id = q.value(QStringLiteral("ID_FORM")).toInt();
    f.name = q.value(QStringLiteral("FORM_NAME")).toString();
    f.kind = q.value(QStringLiteral("FORM_TIP")).toInt();
    f.favourite = q.value(QStringLiteral("IS_FAV")).toInt() == 1;
    // The menu query of ReportFormsOfKind does not select the body, so the field is looked for
    // first; in that case body stays empty.
    if (q.fieldIndex(QStringLiteral("FORM_BODY")) >= 0)
        f.body = q.value(QStringLiteral("FORM_BODY")).toString();
    return f;
}

} // namespace

// Reads the whole row, body included, for a template about to be printed. An id that no longer
// exists gives nullopt, while database errors leave as exceptions.
std::optional<TReportForm> ReadReportForm(FbConnection& conn, int idForm) {
    FbQuery q(conn, QStringLiteral("select * from SPR_REP_FORMS where ID_FORM = :ID_FORM"));
    q.setParam(QStringLiteral("ID_FORM"), idForm);
    q.exec();
    if (!q.next())
        return std::nullopt;
    return readForm(q);
}

// Fetches what a print menu needs and leaves out the template text, so the body of the returned
// forms is empty. Use ReadReportForm to get a form that can be loaded.
std::vector<TReportForm> ReportFormsOfKind(FbConnection& conn, int kind) {
    // The kind is bound as a value; equal IDX keep the order in which templates were added.
    FbQuery q(conn, QStringLiteral("select ID_FORM, FORM_NAME, FORM_TIP, IS_FAV from SPR_REP_FORMS "
                                   "where FORM_TIP = :FORM_TIP order by IDX, ID_FORM"));
    q.setParam(QStringLiteral("FORM_TIP"), kind);
    q.exec();
    std::vector<TReportForm> out;
    while (q.next())
        out.push_back(readForm(q));
    return out;
}

// --- Variables ---------------------------------------------------------------------------------

void SetReportVariables(ReportVariables& vars, int kind, const TUserSession& user,
                        const TReportContext& context) {
    const QString general = QStringLiteral(" Общие");
    const QString ctx = QStringLiteral(" Контекст");
    const QString ctxName = ctx.trimmed();
    vars.addCategory(general);
    vars.addCategory(ctx);
    vars.set(QStringLiteral("Пользователь_Код"), qint64(user.id_user), ctxName);
    vars.set(QStringLiteral("Пользователь_Наименование"), user.User_Name, ctxName);
    vars.set(QStringLiteral("Пользователь_ПолноеНаименование"), user.User_Full_Name, ctxName);
    // Pairs each context variable with the kinds that use it. For rkShifts only kReportSmenaVar is
    // set and the other two are removed; rkSales and rkCashDocuments share kReportDocVar.
    const struct {
        const char* name;
        bool forKind;
        int value;
    } values[] = {
        {kReportDocVar, kind == rkSales || kind == rkCashDocuments, context.idDoc},
        {kReportSmenaVar, kind == rkShifts, context.idSmena},
        {kReportZalVar, kind == rkHalls, context.idZal},
    };
    for (const auto& v : values) {
        const QString name = QString::fromUtf8(v.name);
        if (v.forKind)
            vars.set(name, qint64(v.value), ctxName);
        else
            vars.remove(name);
    }
}

QString ReportStampText(const QString& fileVersion) {
    return QStringLiteral("Подготовлено в системе Селвант. Бриндова, версия ") + fileVersion;
}

// --- Data source -------------------------------------------------------------------------------

TReportDataSource::TReportDataSource(std::function<FbConnection&()> connection)
    : m_connection(std::move(connection)) {}

// Defined here, where the transaction type held by m_run is complete.
TReportDataSource::~TReportDataSource() = default;

// While a Run lives, the queries of the source share one read-only transaction. Runs may nest: the
// counter goes from 0 to 1 for the outermost, which starts the transaction, and inner ones only
// raise it.
TReportDataSource::Run::Run(TReportDataSource& source) : m_source(source) {
    if (m_source.m_depth++ == 0)
        m_source.m_run = std::make_unique<FbTransaction>(
            m_source.m_connection(), FbTransaction::Mode::ReadOnlyReadCommitted);
}

TReportDataSource::Run::~Run() {
    // An inner Run ends without touching the transaction, since the outer one still reads through
    // it.
    if (--m_source.m_depth > 0)
        return;
    // It only read: ending it cannot lose anything, and nothing may leave a destructor.
    try {
        if (m_source.m_run->isActive())
            m_source.m_run->commit();
    } catch (...) {
    }
    // Also done when the commit failed. With m_run empty, query() goes back to a transaction of
    // its own for each call.
    m_source.m_run.reset();
}

// Runs one report data set. Text that is not a single SELECT is refused with a ReportError before
// any transaction is started or used.
QueryResult TReportDataSource::query(const QString& sql, const QVariantMap& params) {
    if (!brindova::report::isSingleSelect(sql))
        throw ReportError(QStringLiteral("Набор данных отчета может быть только одним запросом "
                                         "SELECT"));
    // Inside a Run the shared transaction is used and left open, because its end belongs to the
    // outermost Run.
    if (m_run)
        return run(*m_run, sql, params);
    // Outside a Run the transaction covers just this query. If the query throws, the commit is
    // skipped and the error goes to the caller.
    FbTransaction trans(m_connection(), FbTransaction::Mode::ReadOnlyReadCommitted);
    QueryResult r = run(trans, sql, params);
    trans.commit();
    return r;
}

// Copies the whole result into memory, so the returned rows do not depend on the query or on the
// transaction after it ends.
QueryResult TReportDataSource::run(FbTransaction& trans, const QString& sql,
                                   const QVariantMap& params) {
    FbQuery q(trans.connection(), trans, sql);
    for (const QString& name : q.paramNames()) {
        QVariant value;
        // Names match whatever their case, which the map's own lookup cannot do. The loop runs to
        // the end, so among keys that differ only in case the last in map order wins. A parameter
        // with no matching key is set from an invalid QVariant.
        for (auto it = params.constBegin(); it != params.constEnd(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                value = it.value();
        q.setParam(name, FbValue::fromVariant(value));
    }
    q.exec();
    QueryResult r;
    r.columns = q.fieldNames();
    while (q.next()) {
        QVariantList row;
        row.reserve(q.fieldCount());
        // Money and quantities stay exact decimals through the report's sums.
        for (const FbValue& v : q.row())
            row << (v.kind() == FbValue::Kind::Decimal ? QVariant::fromValue(v.toExactDecimal())
                                                       : v.toVariant());
        r.rows << row;
    }
    return r;
}

// --- The main window's report object -------------------------------------------------------------

void TFrmMain::initPrinting() {
    // The source is created before the engine, which gets a bare pointer to it, so the source must
    // outlive the engine's use of it. The connection is passed as a function and asked for at the
    // start of each transaction, so no reference to it is kept here.
    m_reportSource =
        std::make_unique<TReportDataSource>([]() -> FbConnection& { return MainBasa(); });
    m_report = std::make_unique<ReportEngine>();
    m_report->setDataSource(m_reportSource.get());
    // Showing a report and running the designer go through members, so the code below does not
    // depend on the windows that these defaults open.
    ShowReport = [this](ReportEngine& engine, const QString& title) {
        brindova::report::showReport(engine, title, this);
    };
    ExecDesigner = [](ReportDesigner& designer) { designer.exec(); };
}

ReportEngine& TFrmMain::frxReport1() const {
    return *m_report;
}

void TFrmMain::AddVarInReport(int kind) {
    // Stands in for the user while FrmData does not exist, so the variables are still set, from a
    // default session.
    static const TUserSession nobody;
    SetReportVariables(m_report->variables(), kind, FrmData ? *FrmData : nobody, ReportContext);
}

std::function<void(int, QMenu*)> TFrmMain::PrintListFiller() {
    // The returned function holds this window and must not be called after it is gone.
    return [this](int kind, QMenu* menu) { MPreparePrintList(kind, menu); };
}

std::function<void(int)> TFrmMain::PrintContextSetter(TReportContextValue which) {
    // Chooses the field once, as a pointer to member, and the returned setter then writes to it.
    // Any value other than Document and Smena selects idZal.
    int TReportContext::*field = which == TReportContextValue::Document ? &TReportContext::idDoc
                                 : which == TReportContextValue::Smena  ? &TReportContext::idSmena
                                                                        : &TReportContext::idZal;
    return [this, field](int id) { ReportContext.*field = id; };
}

// Fills the menu afresh from the templates of one kind, so a template added or renamed since the
// last fill appears under its present name.
void TFrmMain::MPreparePrintList(int kind, QMenu* menu) {
    if (!menu)
        return;
    // Cleared outside the guard: if the query fails, the menu stays empty instead of offering the
    // items of the previous fill.
    menu->clear();
    RunGuarded(
        [&] {
            for (const TReportForm& f : ReportFormsOfKind(MainBasa(), kind)) {
                // The menu owns its items: the next fill clears them away.
                QAction* a = menu->addAction(f.name);
                a->setData(f.id);
                if (f.favourite)
                    a->setIcon(MainIcon(QStringLiteral("favourite")));
                // Copied because f ends with its loop pass, while the action fires much later. The
                // handler keeps the id alone and APrintExecute reads the template again.
                const int id = f.id;
                connect(a, &QAction::triggered, this, [this, id] { APrintExecute(id); });
            }
        },
        QStringLiteral("Меню печати"), ShowMessage);
}

void TFrmMain::loadReportRow(const QString& body, int kind) {
    // Throws when the engine cannot read the text; the engine then still holds the previous
    // template, so the caller stops: that one must not be printed or designed in its place.
    m_report->loadTemplate(body);
    // Done for each load, because the kind and the chosen document, shift or hall may differ from
    // those of the previous report.
    AddVarInReport(kind);
    m_report->setClock(m_clock);
}

// The handler keeps a reference to name, so the string must live as long as the handler. The
// callers here pass a local that outlasts their RunGuarded call.
ErrorShow TFrmMain::reportErrorShow(const QString& name) {
    // The name is read when the error comes: printing learns it only from the row.
    return [this, &name](const QString& text) {
        ShowMessage(name.isEmpty() ? text : QStringLiteral("Отчет «%1»: %2").arg(name, text));
    };
}

// Prints a template by id: reads its row, loads it into the shared engine, stamps the footer and
// shows the result. The first step that throws skips the rest and ends in the error handler.
void TFrmMain::APrintExecute(int idForm) {
    QString name;
    RunGuarded(
        [&] {
            const std::optional<TReportForm> form = ReadReportForm(MainBasa(), idForm);
            if (!form)
                return; // deleted since the menu was filled
            // Set before the load, so an error in the template text is already reported under the
            // report's name. Errors in reading the row come without a name.
            name = form->name;
            loadReportRow(form->body, form->kind);
            // Comes after the load, because the stamp goes into the template the engine holds now.
            // Nothing here writes it back to the database row.
            brindova::report::addFooterStamp(
                m_report->reportTemplate(),
                ReportStampText(GetFileVersion(QCoreApplication::applicationFilePath())));
            {
                // Spans the whole showing, so the report's data sets are read in one transaction.
                // The inner block ends that transaction before RefreshBasa runs.
                TReportDataSource::Run run(*m_reportSource);
                ShowReport(*m_report, form->name);
            }
            RefreshBasa();
        },
        QStringLiteral("Печать отчета %1").arg(idForm), reportErrorShow(name));
}

// Common frame of running and designing a row of the template list: remember the row, load its
// template, then call use inside one Run. If the load throws, use is not called.
void TFrmMain::useReportRow(FbDataset& row, const QString& context,
                            const std::function<void(const QString& name)>& use) {
    // The designer's load and save handlers work on this row. The pointer is not reset on return,
    // so the data set must stay alive while those handlers can be called.
    DataSetDesign = &row;
    // Read before the guard, because both the context text and the error handler need the name. An
    // error here goes straight to the caller.
    const QString name = row.field(QStringLiteral("FORM_NAME")).toString();
    RunGuarded(
        [&] {
            loadReportRow(row.field(QStringLiteral("FORM_BODY")).toString(),
                          row.field(QStringLiteral("FORM_TIP")).toInt());
            TReportDataSource::Run run(*m_reportSource);
            use(name);
        },
        context.arg(name), reportErrorShow(name));
}

// Shows the template as the row has it now, with no footer stamp, unlike APrintExecute.
void TFrmMain::RunReport(FbDataset& row) {
    useReportRow(row, QStringLiteral("Запуск отчета «%1»"),
                 [this](const QString& name) { ShowReport(*m_report, name); });
}

void TFrmMain::DesignReport(FbDataset& row) {
    // The designer stays shut when the template cannot be read: its save would overwrite the
    // row with whatever the engine held before.
    useReportRow(row, QStringLiteral("Дизайн отчета «%1»"), [this](const QString& name) {
        // Created only after the template has loaded, and destroyed when the lambda ends, so its
        // handlers do not outlive the call.
        ReportDesigner designer(*m_report, this);
        designer.setWindowTitle(QStringLiteral("Дизайн отчета «%1»").arg(name));
        designer.setLoadHandler(
            [this](ReportEngine& engine) { return frxDesigner1LoadReport(engine); });
        designer.setSaveHandler([this](const QString& xml) { return frxDesigner1SaveReport(xml); });
        ExecDesigner(designer);
    });
}

// Takes the text from the data set again at each call, so it returns the last saved state of the
// row. A text that cannot be read throws from loadTemplate.
bool TFrmMain::frxDesigner1LoadReport(ReportEngine& engine) {
    if (!DataSetDesign)
        return false;
    engine.loadTemplate(DataSetDesign->field(QStringLiteral("FORM_BODY")).toString());
    return true;
}

// Stores the designer's text in the row and commits it. Returns false when no row is set; any
// failure undoes the local change and is thrown on, so true means that the whole path succeeded.
bool TFrmMain::frxDesigner1SaveReport(const QString& xml) {
    if (!DataSetDesign)
        return false;
    FbDataset& ds = *DataSetDesign;
    // Stands outside the try: if editing cannot start, nothing has been changed that would need
    // undoing.
    ds.edit();
    try {
        ds.setField(QStringLiteral("FORM_BODY"), xml);
        ds.post();
        // The list's own path after a post: apply, refresh the row, commit.
        ApplyAndCommit(ds);
    } catch (...) {
        // Two stages may need undoing. A failure before the post is complete leaves the row in
        // edit and is cancelled here; a failure after it leaves a posted but unapplied update,
        // which the next step drops. Otherwise the list would show text that the database does not
        // have.
        if (ds.state() != FbDataset::State::Browse)
            ds.cancel();
        if (ds.hasPendingUpdates())
            ds.cancelUpdates();
        throw;
    }
    return true;
}
