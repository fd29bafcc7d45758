/*
 * Lists the user actions of a period from LOG_USER_MONITOR in a list form stripped of its edit
 * actions. The statement is joined from three lines, and SetFilter slips a condition into the
 * middle one, so the period parameters stay in place whatever else narrows the rows. FormShow
 * loads the event texts and binds the start period before the base form takes over; APeriodExecute
 * later closes the dataset, binds the new dates and opens it again. ShowJurnRegModal builds a
 * filtered journal and holds its caller in a local event loop, which the closed signal from
 * FormClose ends.
 */
#include "shell/UJurnReg.h"

#include "shell/ErrorReport.h"
#include "shell/USelectPer.h"
#include "shell/UTQConvert.h"

#include <QAction>
#include <QDateEdit>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QToolBar>
#include <QVBoxLayout>

// The category is the thousands of the event code: 6013 gives 6 and 7005 gives 7. "between" takes
// in both ends, so the same date twice means that whole day.
const char* const TFrmJurnReg::kSpisokLines[3] = {
    "select l.*, cast(l.vid / 1000 as integer) id_cat from LOG_USER_MONITOR l",
    "where l.fdate between :beg_per and :end_per",
    "order by l.fdatetime",
};

namespace {

// These texts are never shown as data; the constructor only measures them to find starting column
// widths.
constexpr const char* kCategorySample = "Залы / кабинеты";
constexpr const char* kUserSample = "Администратор";
constexpr const char* kEventSample = "Кабинет. Выключение питания по кнопке";
constexpr const char* kObjectSample =
    "Продажа № 1000 от 28.12.2000 на сумму 10000,00, долг 1000,00";
constexpr const char* kPartSample = "Основное время";
constexpr int kCellPadding = 16;
constexpr QSize kModalSize(1000, 450);

// The condition follows :end_per with nothing put between, so it has to bring its own leading
// space and "and". An empty one leaves every action of the period.
QString spisokSql(const QString& condition) {
    return QString::fromUtf8(TFrmJurnReg::kSpisokLines[0]) + QLatin1Char('\n') +
           QString::fromUtf8(TFrmJurnReg::kSpisokLines[1]) + condition + QLatin1Char('\n') +
           QString::fromUtf8(TFrmJurnReg::kSpisokLines[2]);
}

QString dateText(const FbValue& v) {
    return v.isNull() ? QString() : QLocale().toString(v.toDate(), QLocale::ShortFormat);
}

QString timeText(const FbValue& v) {
    return v.isNull() ? QString() : QLocale().toString(v.toDateTime().time(), LongTimeFormat());
}

QString categoryText(const FbValue& v) {
    return v.isNull() ? QString() : UserLogCategoryText(v.toInt());
}

// Only the select statement is set, since nothing is written through this list. ID_REG is the key
// on which a refresh finds the current row again.
TListController::Definition spisokDefinition() {
    TListController::Definition d;
    d.table = QStringLiteral("LOG_USER_MONITOR");
    d.keyField = QStringLiteral("ID_REG");
    d.selectSql = spisokSql({});
    return d;
}

} // namespace

// Runs while the base class is still being built, so the journal must not be read here. The lambda
// only keeps the pointer and uses it when a cell asks for its text.
std::vector<GridColumn> TFrmJurnReg::columns(const TFrmJurnReg* journal) {
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    return {
        {QStringLiteral("ID_CAT"), QStringLiteral("Категория"), left, categoryText},
        {QStringLiteral("FDATE"), QStringLiteral("Дата"), left, dateText},
        {QStringLiteral("FDATETIME"), QStringLiteral("Время"), left, timeText},
        {QStringLiteral("USER_NAME"), QStringLiteral("Пользователь"), left, nullptr},
        {QStringLiteral("VID"), QStringLiteral("Событие"), left,
         [journal](const FbValue& v) { return journal->kindText(v); }},
        {QStringLiteral("OBJ_ZAG_NAME"), QStringLiteral("Объект"), left, nullptr},
        {QStringLiteral("OBJ_CNT_NAME"), QStringLiteral("Уточнение"), left, nullptr},
        {QStringLiteral("KOMMENT"), QStringLiteral("Комментарий"), left, nullptr},
    };
}

TFrmJurnReg::TFrmJurnReg(FbConnection& conn, const TJurnPeriod& startPeriod, QWidget* parent)
    : TListForm(conn, spisokDefinition(), columns(this), parent), m_startPeriod(startPeriod) {
    setWindowTitle(QStringLiteral("Журнал регистрации"));
    for (QAction* a : {AAdd, ADel, AMod, ACopy, AHelp})
        dropAction(a);
    APeriod = new QAction(QStringLiteral("Период"), this);
    connect(APeriod, &QAction::triggered, this, &TFrmJurnReg::APeriodExecute);
    addAction(APeriod);
    // The toolbar is emptied and filled again to get the order refresh, period, close.
    toolBar()->clear();
    for (QAction* a : {ARefresh, APeriod, ACancel})
        toolBar()->addAction(a);

    LInfo = new QLabel(QString::fromUtf8(kAllActions), this);
    LInfo->setObjectName(QStringLiteral("LInfo"));
    LInfo->setContentsMargins(6, 4, 6, 4);
    QFont bold = LInfo->font();
    bold.setBold(true);
    LInfo->setFont(bold);
    // Position 1 puts the label second in the form's layout; the cast relies on that layout being
    // a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, LInfo);

    // Widths that hold what the columns typically show; a stored layout replaces them.
    const QLocale locale;
    // In the order of columns(). The last column, the comment, has no sample and keeps the width
    // it has.
    const QString samples[] = {
        QString::fromUtf8(kCategorySample),
        locale.toString(QDate(2000, 12, 28), QLocale::ShortFormat),
        locale.toString(QTime(23, 59, 59), LongTimeFormat()),
        QString::fromUtf8(kUserSample),
        QString::fromUtf8(kEventSample),
        QString::fromUtf8(kObjectSample),
        QString::fromUtf8(kPartSample),
    };
    // Widths only grow: a sample 70 pixels wide asks for 86, and a column already wider stays as
    // it is.
    for (int c = 0; c < int(std::size(samples)); ++c)
        grid()->setColumnWidth(
            c, std::max(grid()->columnWidth(c),
                        grid()->fontMetrics().horizontalAdvance(samples[c]) + kCellPadding));
}

void TFrmJurnReg::SetFilter(const TRegMonitorFilter& filter) {
    LInfo->setText(filter.caption);
    const TRegMonitorCondition c = RegMonitorCondition(filter);
    dataset().setSelectSql(spisokSql(c.sql));
    // The filter's values are set once, here. A later change of period sets only beg_per and
    // end_per.
    for (auto it = c.params.cbegin(); it != c.params.cend(); ++it)
        dataset().setParam(it.key(), FbValue::fromVariant(it.value()));
}

void TFrmJurnReg::ShowModal() {
    // ShowJurnRegModal keeps the journal on the stack, so closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // With a parent and without this flag the form would be shown inside the parent, not as a
    // window. Modality has to be set before show() to take effect.
    setWindowFlag(Qt::Window);
    setWindowModality(Qt::ApplicationModal);
    // Over the window that opened it, until a stored layout places it.
    resize(kModalSize);
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->geometry().center() - rect().center());
    QEventLoop loop;
    connect(this, &TFrmJurnReg::closed, &loop, &QEventLoop::quit);
    show();
    // A quit that comes before exec() is lost. If the window was already closed during show(),
    // entering the loop would leave nothing to end it.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
}

QString TFrmJurnReg::kindText(const FbValue& vid) const {
    if (vid.isNull())
        return {};
    const int code = vid.toInt();
    // A code this version does not know (one of a newer version) shows its number.
    return m_kinds.value(code, QString::number(code));
}

// Both callers do this while the dataset is closed; the next open uses the new dates.
void TFrmJurnReg::setPeriodParams() {
    dataset().setParam(QStringLiteral("beg_per"), beg_per);
    dataset().setParam(QStringLiteral("end_per"), end_per);
}

void TFrmJurnReg::FormShow() {
    // The event texts first, so that the rows show them as they arrive.
    TUserLogKinds kinds;
    FillUserLogKinds(kinds);
    m_kinds.clear();
    for (const auto& [code, text] : kinds)
        m_kinds.insert(code, text);
    // Showing the form again over an open dataset keeps the period the user chose.
    if (!dataset().isOpen()) {
        beg_per = m_startPeriod.beg;
        end_per = m_startPeriod.end;
        setPeriodParams();
    }
    TListForm::FormShow();
}

void TFrmJurnReg::FormClose() {
    TListForm::FormClose();
    // Sent after the base class has finished closing, because it lets ShowModal return and the
    // caller destroy the form.
    emit closed();
}

// The dialog starts from the period shown. Cancel returns before the dataset or the dates are
// touched.
void TFrmJurnReg::APeriodExecute() {
    TFrmSelectPer dlg(this);
    dlg.CalBeg->setDate(beg_per);
    dlg.CalEnd->setDate(end_per);
    if (dlg.exec() != QDialog::Accepted)
        return;
    RunGuarded(
        [&] {
            dataset().close();
            beg_per = dlg.CalBeg->date();
            end_per = dlg.CalEnd->date();
            setPeriodParams();
            dataset().open();
        },
        windowTitle(), [this](const QString& text) { showError(text); });
}

void ShowJurnRegModal(FbConnection& conn, const TJurnPeriod& startPeriod,
                      const TRegMonitorFilter& filter, QWidget* parent) {
    TFrmJurnReg journal(conn, startPeriod, parent);
    journal.SetFilter(filter);
    journal.ShowModal();
}
