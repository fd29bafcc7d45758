/*
 * Runs the sales journal window: a day planner and sales list above, the current sale's periods,
 * goods and payments below, and a visits panel. Actions come from one table and run through the
 * m_operations map, which the window fills in part and SetOperation extends. A full refresh reads
 * the day, rebuilds the planner and colours it; the timer repeats only the colouring and the
 * visits panel. Selecting a planner item moves the journal to that sale, and a dataset observer
 * updates the strip of hall and times. Errors from actions and timer passes end in guarded().
 */
#include "operations/sales/ui/UJurnReserv.h"

#include "operations/sales/Payments.h"
#include "operations/sales/SalesTexts.h"
#include "operations/sales/ui/USelectDate.h"
#include "operations/ui/ListParts.h"
#include "planner/DayPlanner.h"
#include "shell/ErrorReport.h"
#include "shell/UConsts.h"
#include "shell/ULog.h"
#include "widgets/MenuButton.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

// Takes the values as they stand at the moment of the call. By default each full refresh calls it
// through readSettings, so a changed setting is picked up without reopening the window.
SalesSettings SalesSettingsFromConsts() {
    SalesSettings s;
    s.timeStep = TIME_STEP;
    s.timeHourStart = TIME_HOUR_START;
    s.timeAlarm = TIME_ALARM;
    s.manageTimeBefore = MANAGE_TIME_BEFORE;
    s.manageTimeAfter = MANAGE_TIME_AFTER;
    s.manageTimeAlarm = MANAGE_TIME_ALARM;
    s.expShowComment = EXP_SHOW_COMMENT;
    // The colours are matched by position, so their order must follow that of the colors member.
    s.colors = {COLOR_ERROR, COLOR_START,      COLOR_CONTINUE, COLOR_SERVICE,
                COLOR_LATE,  COLOR_JUST_START, COLOR_END,      COLOR_OVERDUE};
    return s;
}

namespace {

// In milliseconds: 60000 is one minute between passes.
constexpr int kTimerInterval = 60000;
const QColor kSelectedCaption(255, 0, 0);
constexpr int kVisitIconSize = 24;
const QColor kOverdueText(0xA0, 0x00, 0x00);
const QColor kOverdueBackground(0xFF, 0xDD, 0xDD);

// A null shows as an empty cell, so it can be told from a stored 0.
QString quantity(const FbValue& v) {
    return v.isNull() ? QString() : ShortDecimalText(v.toExactDecimal());
}

QString moment(const FbValue& v) {
    return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

GridColumn formatted(const char* field, const char* caption,
                     std::function<QString(const FbValue&)> format,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    return {QString::fromLatin1(field), QString::fromUtf8(caption), alignment, std::move(format)};
}

GridColumn withFooter(GridColumn c, GridFooter footer) {
    c.footer = footer;
    return c;
}

// Stops the timer while a pass runs and starts it again when the pass is over, however it ends.
class TimerPause {
public:
    explicit TimerPause(QTimer* timer) : m_timer(timer) { m_timer->stop(); }
    // start() begins a whole new interval, so the next tick comes a full minute after the pass
    // ends, however long it took. It also starts a timer that was not running before.
    ~TimerPause() { m_timer->start(); }
    TimerPause(const TimerPause&) = delete;
    TimerPause& operator=(const TimerPause&) = delete;

private:
    QTimer* m_timer;
};

// A page of the lower page control: its tool bar over its grid, the footer under it.
QWidget* detailPage(QToolBar* bar, QWidget* above, GridView* grid, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(bar);
    if (above)
        box->addWidget(above);
    box->addWidget(grid, 1);
    // The footer bar is added only for a grid that already has its model, so the grids must be
    // built before the pages.
    if (grid->gridModel() && grid->gridModel()->hasFooter())
        box->addWidget(new GridFooterBar(grid, page));
    return page;
}

QToolBar* toolBar(std::initializer_list<QAction*> actions, QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction* a : actions)
        bar->addAction(a);
    return bar;
}

} // namespace

TFrmJurnReserv::TFrmJurnReserv(FbConnection& conn, const TUserSession& session, const Clock* clock,
                               QWidget* parent)
    : TMyForm<QWidget>(parent), m_session(session),
      m_journal(std::make_unique<SalesJournal>(conn, clock)) {
    setObjectName(QStringLiteral("FrmJurnReserv"));
    setWindowTitle(QStringLiteral("Продажи"));
    // Closing the window deletes it, so a pointer to it must not be relied on after close().
    setAttribute(Qt::WA_DeleteOnClose);
    // The default source of settings; it can be replaced from outside, and is called at each
    // showing and each full refresh.
    readSettings = [] { return SalesSettingsFromConsts(); };

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimerInterval);
    // An exception must not leave a Qt slot, so the pass runs under guarded().
    connect(Timer1, &QTimer::timeout, this,
            [this] { guarded([this] { ARefreshItemsExecute(); }); });

    // The order matters: the layout puts the actions on tool bars and the grids on pages, and the
    // button for AVisitClose must exist before the states are set, as it follows that action's
    // changes.
    buildActions();
    buildGrids();
    buildLayout();
    updateActionStates();

    m_journal->afterDeferredReopen = [this] { guarded([this] { ARefreshItemsExecute(); }); };
    FbDataset::Observer strip;
    // A reset, a change in a row and a move to another row can each alter what the strip shows, so
    // all three call updateStrip.
    strip.reset = [this] { updateStrip(); };
    strip.rowChanged = [this](int) { updateStrip(); };
    strip.currentChanged = [this](int) { updateStrip(); };
    // The handle is kept because the destructor ends the observation with it.
    m_stripFollow = QDocExp().addObserver(std::move(strip));
}

TFrmJurnReserv::~TFrmJurnReserv() {
    // The grids' models and the strip let go of the datasets before the journal goes.
    m_stripFollow.reset();
    // The window's child widgets are destroyed by the QWidget base after the members, so these
    // grids would otherwise outlive their models. TVVisits is left out: its model is a child of
    // the window and does not read the journal's datasets.
    for (GridView* g : {TVDocs2, TVTimes2, TVCnt2, TVPLat})
        g->setModel(nullptr);
}

// --- Actions ---------------------------------------------------------------------------------

void TFrmJurnReserv::buildActions() {
    // One row per action. The member pointer lets the loop store each new action in its own field
    // of the window.
    struct Def {
        QAction* TFrmJurnReserv::*member;
        const char* name;
        const char* category;
        const char* caption;
        QKeySequence key;
    };
    const Def defs[] = {
        {&TFrmJurnReserv::AClose, "AClose", "", "AClose", QKeySequence(Qt::Key_Escape)},
        {&TFrmJurnReserv::AAdd, "AAdd", "Продажи", "Добавить", {}},
        {&TFrmJurnReserv::ADel, "ADel", "Продажи", "Удалить", QKeySequence(Qt::Key_Delete)},
        {&TFrmJurnReserv::AMod, "AMod", "Продажи", "Изменить", {}},
        {&TFrmJurnReserv::ARefresh, "ARefresh", "Продажи", "Обновить", {}},
        {&TFrmJurnReserv::AHelp, "AHelp", "", "Помощь", QKeySequence(Qt::Key_F1)},
        {&TFrmJurnReserv::APrev, "APrev", "", "Раньше", {}},
        {&TFrmJurnReserv::ANextDay, "ANextDay", "", "Позже", {}},
        {&TFrmJurnReserv::APlatAdd, "APlatAdd", "Платежи", "Оплата", {}},
        {&TFrmJurnReserv::APlatDel, "APlatDel", "Платежи", "Удалить", {}},
        {&TFrmJurnReserv::APlatMod, "APlatMod", "Платежи", "Изменить", {}},
        {&TFrmJurnReserv::ARsh, "ARsh", "Продажи", "Расчет", {}},
        {&TFrmJurnReserv::AStart, "AStart", "Продажи", "Старт", {}},
        {&TFrmJurnReserv::AStop, "AStop", "Продажи", "Стоп", {}},
        {&TFrmJurnReserv::AContinue, "AContinue", "Продажи", "Продлить", {}},
        {&TFrmJurnReserv::APay, "APay", "Продажи", "Оплатить", {}},
        {&TFrmJurnReserv::AService, "AService", "Продажи", "Сервис", {}},
        {&TFrmJurnReserv::ARefreshItems, "ARefreshItems", "", "ARefreshItems", {}},
        {&TFrmJurnReserv::AToday, "AToday", "Продажи", "Сегодня", {}},
        {&TFrmJurnReserv::ATimesAdd, "ATimesAdd", "Периоды", "Добавить", {}},
        {&TFrmJurnReserv::ATimesDel, "ATimesDel", "Периоды", "Удалить", {}},
        {&TFrmJurnReserv::ATimesMod, "ATimesMod", "Периоды", "Изменить", {}},
        {&TFrmJurnReserv::ACntAdd, "ACntAdd", "Состав", "Добавить", {}},
        {&TFrmJurnReserv::ACntDel, "ACntDel", "Состав", "Удалить", {}},
        {&TFrmJurnReserv::ACntMod, "ACntMod", "Состав", "Изменить", {}},
        {&TFrmJurnReserv::ASetDate, "ASetDate", "", "Дата", {}},
        {&TFrmJurnReserv::APlatReturn, "APlatReturn", "Платежи", "Возврат", {}},
        {&TFrmJurnReserv::AVisitClose, "AVisitClose", "", "Обновить", {}},
        {&TFrmJurnReserv::AStopAuto, "AStopAuto", "", "AStopAuto", {}},
        {&TFrmJurnReserv::AMonitor, "AMonitor", "Продажи", "Монитор", {}},
    };
    for (const Def& d : defs) {
        auto* a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        a->setProperty("category", QString::fromUtf8(d.category));
        if (!d.key.isEmpty()) {
            a->setShortcut(d.key);
            // The shortcut works only while the focus is inside this window, so Delete or Esc
            // pressed in another window does not reach it.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);
        // The action's own state is not asked: Qt reports a hidden action as disabled, and an
        // action the journal keeps off the tool bar (ARsh) still runs when it is triggered.
        connect(a, &QAction::triggered, this, [this, a] {
            // value() returns a copy of the function, so an operation may replace or remove its
            // own entry while it runs.
            if (actionAllowed(a))
                guarded(m_operations.value(a));
        });
        this->*d.member = a;
    }
    ARsh->setVisible(false);

    // The window registers only what it can do by itself. The other actions stay disabled until
    // SetOperation brings their work from outside.
    m_operations.insert(AClose, [this] { close(); });
    m_operations.insert(ARefresh, [this] { ARefreshExecute(); });
    // No help topics ship, so "Помощь" stays shown and disabled rather than silent.
    m_operations.insert(APrev, [this] { changeDay(CurrentDate().addDays(-1)); });
    m_operations.insert(ANextDay, [this] { changeDay(CurrentDate().addDays(1)); });
    m_operations.insert(AToday, [this] { changeDay(businessToday()); });
    m_operations.insert(ASetDate, [this] {
        // Choose may return an invalid date; the journal then keeps its day.
        const QDate chosen = TFrmSelectDate::Choose(CurrentDate(), this);
        if (chosen.isValid())
            changeDay(chosen);
    });
    m_operations.insert(ARefreshItems, [this] { ARefreshItemsExecute(); });
    m_operations.insert(AVisitClose, [this] { RefreshZals(); });
}

// updateActionStates walks this list, so an action added to the table in buildActions must be
// added here too; left out, it would stay enabled with nothing to run.
QList<QAction*> TFrmJurnReserv::Actions() const {
    return {AClose,  AAdd,      ADel,        AMod,        ARefresh,  AHelp,
            APrev,   ANextDay,  APlatAdd,    APlatDel,    APlatMod,  ARsh,
            AStart,  AStop,     AContinue,   APay,        AService,  ARefreshItems,
            AToday,  ATimesAdd, ATimesDel,   ATimesMod,   ACntAdd,   ACntDel,
            ACntMod, ASetDate,  APlatReturn, AVisitClose, AStopAuto, AMonitor};
}

// Replaces the action's work, or takes it away when the function is empty, and brings the enabled
// states up to date. ATimesAdd is turned down here and in actionAllowed, so it stays disabled.
void TFrmJurnReserv::SetOperation(QAction* action, std::function<void()> operation) {
    if (!action || action == ATimesAdd)
        return;
    if (operation)
        m_operations.insert(action, std::move(operation));
    else
        m_operations.remove(action);
    updateActionStates();
}

bool TFrmJurnReserv::HasOperation(QAction* action) const {
    return m_operations.contains(action);
}

// Runs the work directly, without the rights check and without guarded(): errors go to the caller,
// and an action with no operation does nothing.
void TFrmJurnReserv::RunOperation(QAction* action) {
    const auto it = m_operations.constFind(action);
    if (it != m_operations.constEnd())
        (*it)();
}

// The one rule for both the enabled state and the triggered handler. An action needs an operation,
// and APlatReturn needs the Refund right as well.
bool TFrmJurnReserv::actionAllowed(QAction* action) const {
    bool allowed = action != ATimesAdd && m_operations.contains(action);
    if (action == APlatReturn)
        allowed = allowed && m_session.User_Law[Law::Refund];
    return allowed;
}

void TFrmJurnReserv::updateActionStates() {
    for (QAction* a : Actions())
        a->setEnabled(actionAllowed(a));
}

// The rights are read from the session inside actionAllowed on each call, so setting the states
// again is enough to apply them.
void TFrmJurnReserv::SetUserLaw() {
    updateActionStates();
}

// --- Layout ----------------------------------------------------------------------------------

void TFrmJurnReserv::buildGrids() {
    m_docsModel = std::make_unique<DatasetModel>(
        QDocExp(),
        std::vector<GridColumn>{
            DateColumn("DOCDATE", "Дата"), NumberColumn("ID_DOC", "№"),
            TextColumn("ZAL_NAME", "Зал"), TextColumn("KOMMENT", "Комментарий"),
            MoneyColumn("SYMA", "Сумма"), MoneyColumn("SYMA_PLAT", "Оплата"),
            MoneyColumn("SYMA_DOLG", "Долг"), formatted("DATETIME_BEG", "Начало", moment),
            formatted("DATETIME_END", "Окончание", moment),
            formatted("DATETIME_BEG_FACT", "Начало ф.", moment),
            formatted("DATETIME_END_FACT", "Окончание ф.", moment),
            formatted("DATETIME_CREATE", "Создан", moment), TextColumn("USER_CREATE", "Автор"),
            CheckColumn("IS_DEL", "Удален"), NumberColumn("ID_SMENA", "Смена")});
    // m_deletedText is read when a row is styled, not when the function is set.
    m_docsModel->setRowStyle([this](int row) {
        FbDataset& ds = QDocExp();
        return ds.value(row, ds.fieldIndex(QStringLiteral("IS_DEL"))).toInt() == 1
                   ? GridRowStyle{m_deletedText, {}}
                   : GridRowStyle{};
    });
    m_timesModel = std::make_unique<DatasetModel>(
        QDocExpTimes(),
        std::vector<GridColumn>{
            withFooter(NumberColumn("ID_STR", "Строка"), GridFooter::Count),
            formatted("VID", "Вид", [](const FbValue& v) { return PeriodKindName(v.toInt()); }),
            formatted("TIME_BEG", "Начало", moment), formatted("TIME_END", "Окончание", moment),
            MoneyColumn("ZENA_PRICE", "Цена"), formatted("CNT_PRICE", "Кол.", quantity, kRight),
            NumberColumn("CNT_PEOPLE", "Клиентов"),
            formatted("PRC_DISCOUNT", "Скидка, %", quantity, kRight),
            withFooter(MoneyColumn("SYMA", "Сумма"), GridFooter::Sum),
            TextColumn("PRICE_NAME", "Прайс"), TextColumn("PRICE_STR_NAME", "Строка прайса"),
            NumberColumn("ID_SMENA", "Смена"), TextColumn("KOMMENT", "Комментарий")});
    m_cntModel = std::make_unique<DatasetModel>(
        QDocExpCnt(), std::vector<GridColumn>{
                          withFooter(TextColumn("TOV_NAME", "Товар / услуга"), GridFooter::Count),
                          MoneyColumn("ZENA", "Цена"), formatted("CNT", "Кол.", quantity, kRight),
                          formatted("PRC_DISCOUNT", "Скидка, %", quantity, kRight),
                          withFooter(MoneyColumn("SYMA", "Сумма"), GridFooter::Sum),
                          NumberColumn("ID_SMENA", "Смена"), TextColumn("KOMMENT", "Комментарий")});
    // The payments' footer is the sale's net paid sum: payments less returns, deleted rows left
    // out, as the sale's "Оплата" is.
    GridColumn platSyma = withFooter(MoneyColumn("SYMA", "Сумма"), GridFooter::Sum);
    // The factor multiplies each row's share in the total: with a payment of 1000, a return of 300
    // and a deleted payment of 500 the footer shows 1000 - 300 + 0 = 700.
    platSyma.footerFactor = [this](int row) {
        FbDataset& ds = QDocPlat();
        if (ds.value(row, ds.fieldIndex(QStringLiteral("IS_DEL"))).toInt() != 0)
            return 0;
        return ds.value(row, ds.fieldIndex(QStringLiteral("VID"))).toInt() == kReturnVid ? -1 : 1;
    };
    m_platModel = std::make_unique<DatasetModel>(
        QDocPlat(),
        std::vector<GridColumn>{
            formatted("VID", "Вид", [](const FbValue& v) { return PaymentKindName(v.toInt()); }),
            DateColumn("FDATE", "Дата"), formatted("DATETIME_PAY", "Дата", moment),
            std::move(platSyma), TextColumn("KASSA_NAME", "Касса"),
            TextColumn("USER_PAY", "Кассир"), TextColumn("KOMMENT", "Комментарий"),
            CheckColumn("IS_DEL", "Удален"), formatted("DATETIME_DEL", "Дата удаления", moment),
            TextColumn("USER_DEL", "Удалил"), NumberColumn("ID_SMENA", "Смена")});

    // Every visit has its status in words; an ending one has the warning picture, an overdue one
    // the error picture, and a running one an empty place so that the words stand in a column.
    const QIcon warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    const QIcon overdue = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    QPixmap none(kVisitIconSize, kVisitIconSize);
    none.fill(Qt::transparent);
    GridColumn status = formatted("id_status", "Статус",
                                  [](const FbValue& v) { return VisitStatusName(v.toInt()); });
    // The icons are captured by value because the locals end with this function while the model
    // keeps the lambda.
    status.picture = [warning, overdue, running = QIcon(none)](const FbValue& v) {
        switch (v.toInt()) {
        case VisitEnding:
            return warning;
        case VisitOverdue:
            return overdue;
        default:
            return running;
        }
    };
    GridColumn rest = NumberColumn("Rest", "Остаток");
    rest.fontPixelSize = 21;
    QStringList fields;
    for (const char* f : kVisitPanelFields)
        fields << QString::fromLatin1(f);
    dxMemData1 =
        new MemTableModel(fields,
                          {status, TextColumn("name", "Кабинет"), rest,
                           formatted("DocDate", "Начало", moment), NumberColumn("ID_DOC", "№")},
                          this);
    // An overdue visit stands out in its whole row.
    dxMemData1->setRowStyle([this](int row) {
        return dxMemData1->value(row, QStringLiteral("id_status")).toInt() == VisitOverdue
                   ? GridRowStyle{kOverdueText, kOverdueBackground}
                   : GridRowStyle{};
    });

    auto grid = [this](const char* name) {
        auto* g = new GridView(this);
        g->setObjectName(QString::fromLatin1(name));
        return g;
    };
    TVDocs2 = grid("TVDocs2");
    TVDocs2->setDatasetModel(m_docsModel.get());
    TVDocs2->setIncrementalSearch(true);
    TVTimes2 = grid("TVTimes2");
    TVTimes2->setDatasetModel(m_timesModel.get());
    TVCnt2 = grid("TVCnt2");
    TVCnt2->setDatasetModel(m_cntModel.get());
    TVPLat = grid("TVPLat");
    TVPLat->setDatasetModel(m_platModel.get());
    TVVisits = grid("TVVisits");
    // The rows of this grid live in memory and are replaced whole by RefreshZals, so it has no
    // dataset behind it.
    TVVisits->setGridModel(dxMemData1);
    TVVisits->setIconSize(QSize(kVisitIconSize, kVisitIconSize));
}

void TFrmJurnReserv::buildLayout() {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    PMShared = new QMenu(this);
    PMShared->setObjectName(QStringLiteral("PMShared"));
    // setPrintDocument is looked at on each call, so it may be set after the window is built;
    // without it the menu opens as usual.
    auto storeDocument = [this] {
        if (setPrintDocument)
            setPrintDocument(m_journal->CurrentIdDoc());
    };
    connect(PMShared, &QMenu::aboutToShow, this, storeDocument);
    // A template chosen without the menu popping up (a screen reader's "press" on it) prints the
    // current sale too: the menu tells of the choice before the template's own handler runs.
    connect(PMShared, &QMenu::triggered, this, storeDocument);
    BPrint = new MenuButton(QStringLiteral("Печать"), PMShared, this);
    BPrint->setObjectName(QStringLiteral("BPrint"));
    // Enabled in FormShow, once it is known whether preparePrintList was supplied.
    BPrint->setEnabled(false);

    ToolBar1 = toolBar({AAdd, ADel, AMod, AStart, AContinue, AService, AStop, APlatAdd, ARsh,
                        ARefresh, APrev, ASetDate, ANextDay},
                       this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->addWidget(BPrint);
    ToolBar1->addAction(AHelp);
    ToolBar1->addAction(AMonitor);
    box->addWidget(ToolBar1);

    m_topSplitter = new QSplitter(Qt::Vertical, this);
    m_topSplitter->setObjectName(QStringLiteral("cxSplitter1"));
    box->addWidget(m_topSplitter, 1);

    cxPageControl1 = new QTabWidget(m_topSplitter);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    Planner1 = new DayPlanner(cxPageControl1);
    Planner1->setObjectName(QStringLiteral("Planner1"));
    // Enter on the cells selected with the keys, and a screen reader's "Добавить" on a free
    // cell, make a sale of them as the tool bar's "Добавить" does.
    Planner1->setCellAction(AAdd);
    cxPageControl1->addTab(Planner1, QStringLiteral("Загрузка"));
    cxPageControl1->addTab(TVDocs2, QStringLiteral("Список продаж"));
    m_topSplitter->addWidget(cxPageControl1);

    m_bottomSplitter = new QSplitter(Qt::Horizontal, m_topSplitter);
    m_bottomSplitter->setObjectName(QStringLiteral("cxSplitter2"));
    m_topSplitter->addWidget(m_bottomSplitter);

    cxPageControl2 = new QTabWidget(m_bottomSplitter);
    cxPageControl2->setObjectName(QStringLiteral("cxPageControl2"));
    auto* strip = new QWidget(cxPageControl2);
    auto* stripBox = new QHBoxLayout(strip);
    stripBox->setContentsMargins(4, 2, 4, 2);
    auto readOnly = [strip](const char* name, int width) {
        auto* e = new QLineEdit(strip);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        if (width > 0)
            e->setMinimumWidth(width);
        return e;
    };
    EZalName = readOnly("EZalName", 160);
    EDateTimeBeg = readOnly("EDateTimeBeg", 0);
    EDateTimeEnd = readOnly("EDateTimeEnd", 0);
    // Wide enough for a full date and time in the field's own font, with 16 pixels to spare.
    for (QLineEdit* e : {EDateTimeBeg, EDateTimeEnd})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00")) +
                           16);
    stripBox->addWidget(new QLabel(QStringLiteral("Зал"), strip));
    stripBox->addWidget(EZalName, 2);
    stripBox->addWidget(new QLabel(QStringLiteral("Начало"), strip));
    stripBox->addWidget(EDateTimeBeg, 1);
    stripBox->addWidget(new QLabel(QStringLiteral("Окончание"), strip));
    stripBox->addWidget(EDateTimeEnd, 1);
    cxPageControl2->addTab(detailPage(toolBar({ATimesAdd, ATimesDel, ATimesMod}, cxPageControl2),
                                      strip, TVTimes2, cxPageControl2),
                           QStringLiteral("Периоды"));
    cxPageControl2->addTab(detailPage(toolBar({ACntAdd, ACntDel, ACntMod}, cxPageControl2), nullptr,
                                      TVCnt2, cxPageControl2),
                           QStringLiteral("Дополнительные товары / услуги"));
    // APlatAdd is on the upper tool bar too; being one QAction, it is enabled and disabled in both
    // places together.
    cxPageControl2->addTab(
        detailPage(toolBar({APlatAdd, APlatReturn, APlatDel, APlatMod}, cxPageControl2), nullptr,
                   TVPLat, cxPageControl2),
        QStringLiteral("Платежи"));
    m_bottomSplitter->addWidget(cxPageControl2);

    auto* visits = new QWidget(m_bottomSplitter);
    auto* visitsBox = new QVBoxLayout(visits);
    visitsBox->setContentsMargins(0, 0, 0, 0);
    visitsBox->setSpacing(2);
    visitsBox->addWidget(TVVisits, 1);
    BVisitClose = new QPushButton(visits);
    BVisitClose->setObjectName(QStringLiteral("BVisitClose"));
    BVisitClose->setText(AVisitClose->text());
    // The button goes through the action, so the check in the action's handler applies to it as
    // well.
    connect(BVisitClose, &QPushButton::clicked, AVisitClose, &QAction::trigger);
    // A plain button does not follow an action by itself; the enabled state is copied at each
    // change, while the text was taken once above.
    connect(AVisitClose, &QAction::changed, BVisitClose,
            [this] { BVisitClose->setEnabled(AVisitClose->isEnabled()); });
    visitsBox->addWidget(BVisitClose);
    m_bottomSplitter->addWidget(visits);
    // The panel is wide enough for its five columns, the remainder in large figures.
    visits->setMinimumWidth(300);
    m_bottomSplitter->setStretchFactor(0, 3);
    m_bottomSplitter->setStretchFactor(1, 1);
    m_bottomSplitter->setSizes({640, 520});
    m_topSplitter->setStretchFactor(0, 3);
    m_topSplitter->setStretchFactor(1, 2);
    // No pane is dragged away to nothing: the detail pages, the visits and the planner keep at
    // least what they need while they are shown.
    for (QSplitter* sp : {m_topSplitter, m_bottomSplitter})
        sp->setChildrenCollapsible(false);

    // Kept as the caption colour of an item that is not selected: new items start with it and a
    // deselected one goes back to it.
    m_captionBackground = palette().color(QPalette::Button);
    // An item's tag is the key given to LocateSale. Moving to the sale lets the observer refresh
    // the strip, and the caption turns red even if the search failed, since guarded() has by then
    // dealt with the error.
    connect(Planner1, &DayPlanner::itemSelected, this, [this](int i) {
        guarded([this, i] { m_journal->LocateSale(Planner1->item(i).tag); });
        Planner1->setItemCaptionBackground(i, kSelectedCaption);
    });
    connect(Planner1, &DayPlanner::itemUnselected, this,
            [this](int i) { Planner1->setItemCaptionBackground(i, m_captionBackground); });
    connect(Planner1, &DayPlanner::itemFocused, this, [this] { updateDetailVisibility(true); });
    connect(Planner1, &DayPlanner::itemUnfocused, this, [this] { updateDetailVisibility(false); });
    // A change of page counts as no item in focus, so on the planner page the details are hidden
    // until an item is focused again.
    connect(cxPageControl1, &QTabWidget::currentChanged, this,
            [this] { updateDetailVisibility(false); });
    resize(1100, 700);
}

void TFrmJurnReserv::updateDetailVisibility(bool itemFocused) {
    // The list of sales shows the details at all times; the planner shows them only for a focused
    // item.
    cxPageControl2->setVisible(itemFocused || cxPageControl1->currentWidget() == TVDocs2);
}

void TFrmJurnReserv::updateStrip() {
    FbDataset& ds = QDocExp();
    // With the dataset closed or no current row the fields are cleared, so the strip does not show
    // a sale that is gone.
    const bool any = ds.isOpen() && ds.currentRow() >= 0;
    EZalName->setText(any ? ds.field(QStringLiteral("ZAL_NAME")).toString() : QString());
    EDateTimeBeg->setText(any ? moment(ds.field(QStringLiteral("DATETIME_BEG"))) : QString());
    EDateTimeEnd->setText(any ? moment(ds.field(QStringLiteral("DATETIME_END"))) : QString());
}

void TFrmJurnReserv::ApplyTableStyle(const GridStyle& style, const QColor& deletedText) {
    m_deletedText = deletedText;
    for (GridView* g : {TVDocs2, TVTimes2, TVCnt2, TVPLat, TVVisits})
        g->applyStyle(style);
    // The deleted rows take the new colour.
    m_docsModel->setRowStyle([this](int row) {
        FbDataset& ds = QDocExp();
        return ds.value(row, ds.fieldIndex(QStringLiteral("IS_DEL"))).toInt() == 1
                   ? GridRowStyle{m_deletedText, {}}
                   : GridRowStyle{};
    });
}

// --- Errors ----------------------------------------------------------------------------------

void TFrmJurnReserv::showError(const QString& text) {
    QMessageBox::critical(this, windowTitle(), text);
}

// Passes on whether RunGuarded saw the work through; on failure the text goes to showError and the
// window carries on.
bool TFrmJurnReserv::guarded(const std::function<void()>& f) {
    return RunGuarded(f, windowTitle(), [this](const QString& t) { showError(t); });
}

// --- Showing and closing ---------------------------------------------------------------------

void TFrmJurnReserv::FormShow() {
    TMyForm<QWidget>::FormShow();
    cxPageControl1->setCurrentIndex(0);
    cxPageControl2->setCurrentIndex(0);
    SetUserLaw();
    const SalesSettings settings = readSettings();
    // The settings go into the journal before the date, because businessToday reads the hour the
    // day starts at from them.
    m_journal->setSettings(settings);
    m_journal->setCurrentDate(businessToday());
    const JournalAxis axis = JournalPlannerAxis(settings.timeStep, settings.timeHourStart);
    // A step outside 1 to 60 is replaced by JournalPlannerAxis; the log keeps both the configured
    // value and the one used.
    if (axis.stepReplaced)
        WriteLogKind(QLatin1Char('E'),
                     QStringLiteral("Шаг планировщика TIME_STEP = %1 вне 1..60, взят %2")
                         .arg(settings.timeStep)
                         .arg(axis.unit));
    Planner1->setDisplayUnit(axis.unit);
    Planner1->setDisplayStart(axis.displayStart);
    Planner1->setDisplayEnd(axis.displayEnd);
    // A failed read shows its message here and the window still opens, with the planner's axis
    // already set.
    guarded([this] { ARefreshExecute(); });
    showNowInPlanner();
    // Emptied first, so that showing the window again does not list the templates twice.
    PMShared->clear();
    if (preparePrintList)
        guarded([this] { preparePrintList(1, PMShared); });
    // Without the printing services there is nothing to print.
    BPrint->setEnabled(bool(preparePrintList));
}

// Stopped before the base class closes, so that no timer pass starts on a window that is going
// away.
void TFrmJurnReserv::FormClose() {
    Timer1->stop();
    TMyForm<QWidget>::FormClose();
}

// --- Refresh and passes ----------------------------------------------------------------------

void TFrmJurnReserv::changeDay(const QDate& date) {
    // The journal must have the date first: the refresh takes the day from it. Errors are left to
    // the caller, which for the actions is the guarded handler.
    m_journal->setCurrentDate(date);
    ARefreshExecute();
    showNowInPlanner();
}

// Uses the journal's clock and the hour its day starts at, so the result need not be the calendar
// date; the settings must be in the journal by then.
QDate TFrmJurnReserv::businessToday() const {
    return JournalDay::dateHolding(m_journal->now(), m_journal->settings().timeHourStart);
}

void TFrmJurnReserv::showNowInPlanner() {
    // Only the day that holds the present moment: another day keeps where the user was.
    const QDateTime now = m_journal->now();
    if (JournalTimeIndicatorOn(m_journal->day(), now))
        Planner1->scrollToTime(now);
}

void TFrmJurnReserv::ARefreshExecute() {
    m_journal->setSettings(readSettings());
    const QDateTime now = m_journal->now();
    const JournalDay day = m_journal->day();
    const bool indicator = JournalTimeIndicatorOn(day, now);
    Planner1->setTimeIndicatorTime(now);
    Planner1->setTimeIndicatorVisible(indicator);
    Planner1->setTitleColor(indicator ? QColor(Qt::red) : QColor(Qt::black));
    // The timer rests while the planner is rebuilt. Both the normal path and the catch block start
    // it, and it is running again before RefreshZals, so an error there cannot leave the journal
    // without its passes.
    Timer1->stop();
    try {
        Planner1->setTitle(JournalTitle(day.date));
        Planner1->setDay(day.date);
        // The day is read before the old items are cleared, so a failed read leaves them in place.
        const SalesDayView& view = m_journal->Refresh();
        Planner1->beginUpdate();
        Planner1->clearItems();
        // The captions and the items' positions come from the same view, so each sale lands under
        // its own hall.
        Planner1->setPositionCaptions(view.halls.positionCaptions());
        for (const SaleItem& s : view.items) {
            PlannerItem it;
            it.start = s.start;
            it.end = s.end;
            it.position = s.position;
            it.caption = s.caption;
            it.hint = s.hint;
            it.tag = s.tag;
            it.captionBackground = m_captionBackground;
            Planner1->addItem(it);
        }
        Planner1->endUpdate();
        // The colour pass without its pass of the panel: the refresh ends with that pass, and
        // it is made once. The sales' states are those the refresh has just read.
        colourItems(SalesJournal::SaleStatesFrom::ListJustRead);
    } catch (...) {
        Timer1->start();
        throw;
    }
    Timer1->start();
    RefreshZals();
}

void TFrmJurnReserv::ARefreshItemsExecute() {
    // Here the pause covers the visits pass too, including whatever afterVisitPass does, so a tick
    // cannot come in while a message box is open.
    TimerPause pause(Timer1);
    colourItems(SalesJournal::SaleStatesFrom::Database);
    RefreshZals();
}

void TFrmJurnReserv::colourItems(SalesJournal::SaleStatesFrom from) {
    const QDateTime now = m_journal->now();
    Planner1->setTimeIndicatorTime(now);
    const std::vector<SaleItem>& items = m_journal->dayView().items;
    const std::vector<int> colors = m_journal->ItemColors(items, now, from);
    Planner1->beginUpdate();
    // The planner's items were added in the order of the day's list, so one index serves both; the
    // double bound keeps the loop inside each of them if their lengths differ.
    for (int i = 0; i < Planner1->itemCount() && size_t(i) < colors.size(); ++i) {
        // The journal gives Windows colour numbers, which Qt would read with red and blue swapped.
        const QColor c = fromWinColor(colors[size_t(i)]);
        Planner1->setItemColors(i, c, c);
    }
    // A negative index means the current sale is not among the day's items; the focus is then left
    // alone.
    const int current = m_journal->CurrentSaleItem(items);
    if (current >= 0 && current < Planner1->itemCount())
        Planner1->setFocusedItem(current);
    Planner1->endUpdate();
    Planner1->update();
}

void TFrmJurnReserv::RefreshZals() {
    // Painting is held back while the table is emptied and refilled, and both ways out must turn
    // it on again.
    TVVisits->setUpdatesEnabled(false);
    // Cleared before the read, so after a failed pass the panel is empty rather than out of date.
    dxMemData1->clear();
    try {
        const VisitPass& pass = m_journal->RefreshZals();
        std::vector<std::vector<FbValue>> rows;
        rows.reserve(pass.rows.size());
        // The values go in by position, in the order of kVisitPanelFields. A visit without a valid
        // date gets a null, which moment() shows as an empty cell.
        for (const VisitPanelRow& r : pass.rows)
            rows.push_back({r.idZal, r.idStatus, r.name, r.komment, r.rest, r.idDoc,
                            r.docDate.isValid() ? FbValue(r.docDate) : FbValue()});
        dxMemData1->setRows(std::move(rows));
    } catch (...) {
        TVVisits->setUpdatesEnabled(true);
        throw;
    }
    TVVisits->setUpdatesEnabled(true);
    update();
    // Called last, with the panel filled and painting on, since the callback is outside code that
    // may open a box of its own.
    if (afterVisitPass)
        afterVisitPass(m_journal->lastVisitPass());
}
