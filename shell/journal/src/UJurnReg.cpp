#include "shell/UJurnReg.h"

#include "fb/FbDataset.h"
#include "shell/ErrorReport.h"
#include "shell/USelectPer.h"
#include "shell/UTQConvert.h"

#include <QAction>
#include <QDateEdit>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QToolBar>
#include <QVBoxLayout>

const char* const TFrmJurnReg::kSpisokLines[3] = {
    "select l.*, cast(l.vid / 1000 as integer) id_cat from LOG_USER_MONITOR l",
    "where l.fdate between :beg_per and :end_per",
    "order by l.fdatetime",
};

namespace {

constexpr const char* kCategorySample = "Залы / кабинеты";
constexpr const char* kUserSample = "Администратор";
constexpr const char* kEventSample = "Кабинет. Выключение питания по кнопке";
constexpr const char* kObjectSample =
    "Продажа № 1000 от 28.12.2000 на сумму 10000,00, долг 1000,00";
constexpr const char* kPartSample = "Основное время";
constexpr int kCellPadding = 16;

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

} // namespace

TFrmJurnReg::TFrmJurnReg(FbConnection& conn, const TJurnPeriod& startPeriod, QWidget* parent)
    : TMyForm<QWidget>(parent), m_conn(conn), m_startPeriod(startPeriod),
      m_spisok(std::make_unique<FbDataset>(conn)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Журнал регистрации"));
    m_spisok->setSelectSql(spisokSql({}));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolBar);
    LInfo = new QLabel(QString::fromUtf8(kAllActions), this);
    LInfo->setObjectName(QStringLiteral("LInfo"));
    LInfo->setContentsMargins(6, 4, 6, 4);
    QFont bold = LInfo->font();
    bold.setBold(true);
    LInfo->setFont(bold);
    layout->addWidget(LInfo);

    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    std::vector<GridColumn> columns{
        {QStringLiteral("ID_CAT"), QStringLiteral("Категория"), left, categoryText},
        {QStringLiteral("FDATE"), QStringLiteral("Дата"), left, dateText},
        {QStringLiteral("FDATETIME"), QStringLiteral("Время"), left, timeText},
        {QStringLiteral("USER_NAME"), QStringLiteral("Пользователь"), left, nullptr},
        {QStringLiteral("VID"), QStringLiteral("Событие"), left,
         [this](const FbValue& v) { return kindText(v); }},
        {QStringLiteral("OBJ_ZAG_NAME"), QStringLiteral("Объект"), left, nullptr},
        {QStringLiteral("OBJ_CNT_NAME"), QStringLiteral("Уточнение"), left, nullptr},
        {QStringLiteral("KOMMENT"), QStringLiteral("Комментарий"), left, nullptr},
    };
    m_grid = new GridView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_model = std::make_unique<DatasetModel>(*m_spisok, std::move(columns));
    m_grid->setDatasetModel(m_model.get());
    layout->addWidget(m_grid);
    // Widths that hold what the columns typically show; a stored layout replaces them.
    const QLocale locale;
    const QString samples[] = {
        QString::fromUtf8(kCategorySample),
        locale.toString(QDate(2000, 12, 28), QLocale::ShortFormat),
        locale.toString(QTime(23, 59, 59), LongTimeFormat()),
        QString::fromUtf8(kUserSample),
        QString::fromUtf8(kEventSample),
        QString::fromUtf8(kObjectSample),
        QString::fromUtf8(kPartSample),
    };
    for (int c = 0; c < int(std::size(samples)); ++c)
        m_grid->setColumnWidth(
            c, std::max(m_grid->columnWidth(c),
                        m_grid->fontMetrics().horizontalAdvance(samples[c]) + kCellPadding));

    auto make = [this](const char* text, QKeySequence key, std::function<void()> handler) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        connect(a, &QAction::triggered, this, std::move(handler));
        addAction(a);
        m_toolBar->addAction(a);
        return a;
    };
    ARefresh = make("Обновить", {}, [this] { ARefreshExecute(); });
    APeriod = make("Период", {}, [this] { APeriodExecute(); });
    AClose = make("Закрыть", QKeySequence(Qt::Key_Escape), [this] { close(); });
}

TFrmJurnReg::~TFrmJurnReg() = default;

void TFrmJurnReg::SetFilter(const TRegMonitorFilter& filter) {
    LInfo->setText(filter.caption);
    const TRegMonitorCondition c = RegMonitorCondition(filter);
    m_spisok->setSelectSql(spisokSql(c.sql));
    for (auto it = c.params.cbegin(); it != c.params.cend(); ++it)
        m_spisok->setParam(it.key(), FbValue::fromVariant(it.value()));
}

void TFrmJurnReg::ShowModal() {
    m_modal = true;
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlag(Qt::Window);
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &TFrmJurnReg::closed, &loop, &QEventLoop::quit);
    show();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
}

void TFrmJurnReg::guarded(const std::function<void()>& f) {
    RunGuarded(f, windowTitle(),
               [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); });
}

QString TFrmJurnReg::kindText(const FbValue& vid) const {
    if (vid.isNull())
        return {};
    const int code = vid.toInt();
    // A code this version does not know (one of a newer version) shows its number.
    return m_kinds.value(code, QString::number(code));
}

void TFrmJurnReg::openSpisok() {
    m_spisok->setParam(QStringLiteral("beg_per"), beg_per);
    m_spisok->setParam(QStringLiteral("end_per"), end_per);
    m_spisok->open();
}

void TFrmJurnReg::FormShow() {
    TMyForm<QWidget>::FormShow();
    // The event texts first, so that the rows show them as they arrive.
    TUserLogKinds kinds;
    FillUserLogKinds(kinds);
    m_kinds.clear();
    for (const auto& [code, text] : kinds)
        m_kinds.insert(code, text);
    if (!m_spisok->isOpen()) {
        beg_per = m_startPeriod.beg;
        end_per = m_startPeriod.end;
        guarded([this] { openSpisok(); });
    }
}

void TFrmJurnReg::FormClose() {
    TMyForm<QWidget>::FormClose();
    emit closed();
}

void TFrmJurnReg::ARefreshExecute() {
    guarded([this] {
        m_spisok->setParam(QStringLiteral("beg_per"), beg_per);
        m_spisok->setParam(QStringLiteral("end_per"), end_per);
        m_spisok->reopen(QStringLiteral("ID_REG"));
    });
}

void TFrmJurnReg::APeriodExecute() {
    TFrmSelectPer dlg(this);
    dlg.CalBeg->setDate(beg_per);
    dlg.CalEnd->setDate(end_per);
    if (dlg.exec() != QDialog::Accepted)
        return;
    guarded([&] {
        m_spisok->close();
        beg_per = dlg.CalBeg->date();
        end_per = dlg.CalEnd->date();
        openSpisok();
    });
}

void ShowJurnRegModal(FbConnection& conn, const TJurnPeriod& startPeriod,
                      const TRegMonitorFilter& filter, QWidget* parent) {
    TFrmJurnReg journal(conn, startPeriod, parent);
    journal.SetFilter(filter);
    journal.ShowModal();
}
