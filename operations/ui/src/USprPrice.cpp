/*
 * Edits price lists in a window of two panes, the lists on the left and the lines of the current
 * list on the right. The left pane uses the base form's controller and dataset, the right one a
 * second controller made here. When the current list changes, an observer reopens the lines with
 * that list's id as the parameter. Names for ID_NUMBER are read into a shared map when the window
 * shows, and the line grid looks them up there. Each pane edits its rows in its own modal card.
 */
#include "operations/ui/USprPrice.h"

#include "operations/OperDB.h"
#include "operations/PriceLists.h"
#include "operations/ui/ComboFill.h"
#include "operations/ui/ListParts.h"
#include "shell/DecimalEdit.h"
#include "shell/ErrorReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <climits>

namespace {

std::vector<GridColumn> headerColumns() {
    return {NumberColumn("ID_PRICE", "#"), DateColumn("DATE_BEG", "С"),
            DateColumn("DATE_END", "По"), TextColumn("KOMMENT", "Комментарий")};
}

// Builds a text column that shows a set of choices by their names. The list is captured by
// reference and read at each formatting, so it has to outlive the column; a local list must not be
// passed here.
GridColumn BitSetColumn(const char* field, const char* caption, const QStringList& names) {
    GridColumn c = TextColumn(field, caption);
    c.format = [&names](const FbValue& v) { return BitSetCaption(names, v); };
    return c;
}

// The map is held by shared pointer because it is still empty when the columns are built and
// FormShow fills it later. An id that the map lacks shows as its number: with no entry for 7 the
// cell reads "7".
std::vector<GridColumn> lineColumns(std::shared_ptr<QHash<int, QString>> halls) {
    GridColumn step = TextColumn("STEP_ROUND", "Округлять");
    step.format = [](const FbValue& v) { return StepCaption(PriceStepListCaptions(), v); };
    return {
        NumberColumn("ID_STR", "Строка"),
        NumberColumn("IDX", "Порядок"),
        CaptionColumn("ID_NUMBER", "Номер",
                      [halls](int id) { return halls->value(id, QString::number(id)); }),
        BitSetColumn("RESERV_VID", "Размещение", PlacementShortNames()),
        TextColumn("KOMMENT", "Комментарий"),
        MoneyColumn("ZENA", "Цена"),
        CaptionColumn("TIME_USE_UNIT", "Единица",
                      [](int unit) { return CodeCaption(PriceUnitListCaptions(), unit); }),
        BitSetColumn("FILTER_DAYS_WEEK", "По дням недели", WeekDayShortNames()),
        NumberColumn("FILTER_HOUR_BEG", "С"),
        NumberColumn("FILTER_HOUR_END", "По"),
        step,
        CheckColumn("IS_EDIT_CNT", "Ред. кол"),
        CheckColumn("ON_PEOPLE", "По клиентам"),
    };
}

// A pane of the window: its category's tool bar over its grid.
QWidget* pane(const QString& category, const QList<QAction*>& actions, QWidget* grid) {
    // Made without a parent: the splitter that receives the pane takes ownership. Adding the grid
    // to the layout moves it under the pane in the same way.
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto* bar = new QToolBar(w);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* title = new QLabel(category + QStringLiteral(":"), bar);
    title->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 0 6px; }"));
    bar->addWidget(title);
    // The bar only shows the actions and does not own them, so they stay members of the form and
    // can be enabled or disabled there.
    bar->addActions(actions);
    l->addWidget(bar);
    l->addWidget(grid);
    return w;
}

} // namespace

TFrmSprPrice::TFrmSprPrice(FbConnection& conn, const TUserSession& session, QWidget* parent)
    : TListForm(conn, PriceListHeaderDefinition(), headerColumns(), parent), m_session(session),
      m_halls(std::make_shared<QHash<int, QString>>()) {
    setWindowTitle(QStringLiteral("Прайс-листы"));
    controller().userHasRight = UserRights(session.User_Law);
    // Second names for the base form's own actions, not new ones. They tell the list actions from
    // the line actions (ACnt...), so enabling AZagAdd enables AAdd.
    AZagAdd = AAdd;
    AZagDel = ADel;
    AZagMod = AMod;
    AZagCopy = ACopy;
    AClose = ACancel;
    dropAction(ARefresh);
    for (QAction* a : {AZagAdd, AZagDel, AZagMod})
        a->setShortcut(QKeySequence());
    // The form's earlier handler has to go first, or one click would run it as well as
    // AZagCopyExecute, which also copies the lines.
    disconnect(AZagCopy, &QAction::triggered, this, nullptr);
    connect(AZagCopy, &QAction::triggered, this, &TFrmSprPrice::AZagCopyExecute);
    // The clock is read each time a list is added, not when the window is built, so a window left
    // open overnight passes on the new day.
    controller().onNewRecord = [this](FbDataset& d) {
        SetNewPriceListDefaults(d, Clock::now(m_clock).date());
    };
    // A price list that priced sales stays, and the window says why; its lines go with it.
    GuardReferenceDelete(controller(), PriceListUses(), [this](const QString& t) { showError(t); });

    // The line controller gets callbacks of its own because its card differs from that of the
    // lists. They must all be set before ui is moved into the controller below.
    TListController::Ui ui;
    ui.showCard = [this](TListController::CardMode m) { return ShowLineCard(m); };
    ui.ask = [this](const QString& q) {
        return QMessageBox::question(this, windowTitle(), q, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    ui.showError = [this](const QString& e) { showError(e); };
    m_lines = std::make_unique<TListController>(conn, PriceListLineDefinition(), std::move(ui));
    // Ties a new line to the list that is current at the moment of adding. Without a current list
    // the id would be 0, which is why ACntAdd checks for a row first.
    m_lines->onNewRecord = [this](FbDataset& d) { SetNewPriceLineDefaults(d, currentPriceId()); };
    m_lines->onCopyRecord = ClearCopiedPriceLine;
    m_lines->userHasRight = UserRights(session.User_Law);
    // Runs before a line is posted, so the check covers added, changed and copied lines alike.
    m_lines->beforePost = [](FbDataset& d) { CheckPriceLine(d); };
    m_linesGrid = new GridView;
    m_linesGrid->setObjectName(QStringLiteral("gridCnt"));
    // The model reads the line controller's dataset, so the controller has to exist first. The
    // grid gets a plain pointer while the form keeps ownership.
    m_linesModel = std::make_unique<DatasetModel>(m_lines->dataset(), lineColumns(m_halls));
    m_linesGrid->setDatasetModel(m_linesModel.get());

    // Makes one line action. The handler is copied into the connection and runs inside guarded, so
    // the actions below need no error handling of their own.
    auto make = [this](const char* text, auto handler) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        connect(a, &QAction::triggered, this, [this, handler] { guarded(handler); });
        addAction(a);
        return a;
    };
    ACntAdd = make("Добавить", [this] {
        if (controller().hasCurrentRow())
            m_lines->add();
    });
    ACntDel = make("Удалить", [this] { m_lines->remove(); });
    ACntMod = make("Изменить", [this] { m_lines->change(); });
    ACntCopy = make("Копия", [this] { m_lines->copy(); });
    // Activating a row equals pressing "Изменить". SetUserLaw disables that action for users
    // without the edit right, and then activation does nothing.
    connect(m_linesGrid, &GridView::rowActivated, this, [this](int) {
        if (ACntMod->isEnabled())
            ACntMod->trigger();
    });

    // Price lists on the left, the current list's lines on the right.
    auto* box = static_cast<QVBoxLayout*>(layout());
    // Takes the grid out of the base layout without deleting it, since it moves into the left pane
    // below.
    box->removeWidget(grid());
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splPrice"));
    QWidget* headers =
        pane(QStringLiteral("Прайсы"), {AZagAdd, AZagDel, AZagMod, AZagCopy}, grid());
    m_splitter->addWidget(headers);
    m_splitter->addWidget(
        pane(QStringLiteral("Строки"), {ACntAdd, ACntDel, ACntMod, ACntCopy}, m_linesGrid));
    // Pane 1 is the lines. It alone gets a stretch factor here, so extra width goes to it when the
    // window grows.
    m_splitter->setStretchFactor(1, 3);
    // Until a stored layout says otherwise the price lists' buttons show whole.
    m_splitter->setSizes({std::max(headers->sizeHint().width(), 360), 900});
    box->addWidget(m_splitter);
    toolBar()->clear();
    for (QAction* a : {AHelp, AClose})
        toolBar()->addAction(a);

    // The lines follow the current price list.
    FbDataset::Observer follow;
    // Also fires when the current row changes through add or delete, not just by a click in the
    // grid. Errors in the query are handled by guarded.
    follow.currentChanged = [this](int) { guarded([this] { reopenLines(); }); };
    m_headerWatch = dataset().addObserver(std::move(follow));
}

TFrmSprPrice::~TFrmSprPrice() = default;

// Gives 0 when no list is current. Callers that need a real list check hasCurrentRow first.
int TFrmSprPrice::currentPriceId() {
    return controller().hasCurrentRow() ? dataset().field(QStringLiteral("ID_PRICE")).toInt() : 0;
}

void TFrmSprPrice::reopenLines() {
    FbDataset& lines = m_lines->dataset();
    // With no current list the parameter becomes null. Leaving it alone would keep the previous
    // list's id and go on showing that list's lines.
    const FbValue id =
        controller().hasCurrentRow() ? dataset().field(QStringLiteral("ID_PRICE")) : FbValue();
    lines.setParam(QString::fromLatin1(kPriceLinesParam), id);
    // Must come after setParam, because the query runs with the parameter as it stands now.
    lines.open();
}

void TFrmSprPrice::FormShow() {
    guarded([this] {
        OperContext ctx{dataset().connection(), {}, m_clock};
        // The map is emptied and refilled in place, never replaced: the grid's column holds the
        // same pointer and would not see a new map. Clearing also drops names that are gone since
        // the last show.
        m_halls->clear();
        for (const ComboItem& i : FillZalItems(ctx))
            m_halls->insert(i.key, i.text);
    });
    // Runs after the names are loaded, so the lines can be drawn with them at once.
    TListForm::FormShow();
}

// One right governs both panes: lists and lines can be edited together or not at all.
void TFrmSprPrice::SetUserLaw() {
    const bool edit = m_session.User_Law[Law::PriceEdit];
    for (QAction* a : {AZagAdd, AZagDel, AZagMod, AZagCopy, ACntAdd, ACntDel, ACntMod, ACntCopy})
        a->setEnabled(edit);
}

// Copies a price list in two steps: the user first stores a new list through the usual card, then
// the source's lines are copied into it. Cancelling the card ends the work before any line is
// copied.
void TFrmSprPrice::AZagCopyExecute() {
    // The slot can be called without the action, so the enabled state is checked here too.
    if (!AZagCopy->isEnabled())
        return;
    guarded([this] {
        if (!controller().hasCurrentRow())
            return;
        // Has to be taken before add, which makes the new list current. With list 5 current and 9
        // the new one, source stays 5 while currentPriceId() gives 9 in the copy call below.
        const int source = currentPriceId();
        // A new list like "Добавить"; only once it is stored do the lines follow it.
        if (!controller().add())
            return;
        OperContext ctx{dataset().connection(), {}, m_clock};
        CopyPriceList(ctx, source, currentPriceId());
        // The lines may already have been opened for the new list when it became current, which
        // was before the copy. Reading them again brings in the copied rows.
        reopenLines();
    });
}

bool TFrmSprPrice::ShowCard(TListController::CardMode) {
    TFrmESprPriceZag card(dataset(), this);
    return card.exec() == QDialog::Accepted;
}

// Works on the line dataset, whereas ShowCard edits the row of the list's own dataset. Both ignore
// the mode: one card serves adding, changing and copying.
bool TFrmSprPrice::ShowLineCard(TListController::CardMode) {
    TFrmESprPriceCnt card(m_lines->dataset(), this);
    return card.exec() == QDialog::Accepted;
}

// --- TFrmESprPriceZag --------------------------------------------------------------------------

TFrmESprPriceZag::TFrmESprPriceZag(FbDataset& dataset, QWidget* parent)
    : TCardForm(dataset, parent) {
    setWindowTitle(QStringLiteral("Прайс"));
    auto* form = new QFormLayout(this);
    EDateBeg = new QDateEdit;
    EDateBeg->setCalendarPopup(true);
    EDateEnd = new QDateEdit;
    EDateEnd->setCalendarPopup(true);
    EKomment = new QLineEdit;
    EIdPrice = new QLineEdit;
    // The code is shown for reference and cannot be typed over.
    EIdPrice->setReadOnly(true);
    AddCardRow(*this, *form, "Начало периода", EDateBeg, "DATE_BEG");
    AddCardRow(*this, *form, "Окончание периода", EDateEnd, "DATE_END");
    AddCardRow(*this, *form, "Комментарий", EKomment, "KOMMENT");
    AddCardRow(*this, *form, "Код", EIdPrice, "ID_PRICE");
    AddCardButtons(*this, *form);
    setMinimumWidth(420);
}

// --- TFrmESprPriceCnt --------------------------------------------------------------------------

TFrmESprPriceCnt::TFrmESprPriceCnt(FbDataset& dataset, QWidget* parent)
    : TCardForm(dataset, parent) {
    setWindowTitle(QStringLiteral("Строка прайса"));
    auto* top = new QFormLayout(this);
    // The two groups stand side by side in one row of the outer form, and the buttons take the row
    // under them.
    auto* groups = new QHBoxLayout;
    top->addRow(groups);

    auto* price = new QGroupBox(QStringLiteral("Расчет стоимости"));
    auto* pf = new QFormLayout(price);
    EZena = NewMoneyEdit();
    CmbUnit = new QComboBox;
    for (const auto& [value, caption] : PriceUnitCardCaptions())
        CmbUnit->addItem(caption, value);
    ECntMin = new QSpinBox;
    // The explicit upper bound replaces the spin box's default of 99, which would clamp larger
    // stored values.
    ECntMin->setRange(0, INT_MAX);
    ECntMax = new QSpinBox;
    ECntMax->setRange(0, INT_MAX);
    CmbStepRound = new QComboBox;
    for (const auto& [step, caption] : PriceStepCardCaptions())
        CmbStepRound->addItem(caption, step);
    CmbTov = new QComboBox;
    EIdx = new QSpinBox;
    CbEditCnt = new QCheckBox(QStringLiteral("Редактировать количество"));
    CbOnPeople = new QCheckBox(QStringLiteral("По клиентам"));
    EMinPeople = new QSpinBox;
    EMinPeople->setRange(0, INT_MAX);
    AddCardRow(*this, *pf, "Стоимость", EZena, "ZENA");
    AddCardRow(*this, *pf, "Длительность, вид единиц тарификации", CmbUnit, "TIME_USE_UNIT");
    AddCardRow(*this, *pf, "Минимальная длительность, часов", ECntMin, "TIME_USE_CNT_MIN");
    AddCardRow(*this, *pf, "Максимальная длительность, часов", ECntMax, "TIME_USE_CNT_MAX");
    // This row is built by hand because the step is bound with bindDecimal, unlike the rows made
    // by AddCardRow around it.
    pf->addRow(QStringLiteral("Шаг округления"), CmbStepRound);
    bindDecimal(CmbStepRound, QStringLiteral("STEP_ROUND"));
    AddCardRow(*this, *pf, "Услуга", CmbTov, "ID_TOV");
    AddCardRow(*this, *pf, "Порядок расчета", EIdx, "IDX");
    AddCardRow(*this, *pf, "", CbEditCnt, "IS_EDIT_CNT");
    AddCardRow(*this, *pf, "", CbOnPeople, "ON_PEOPLE");
    AddCardRow(*this, *pf, "Минимальное количество клиентов", EMinPeople, "MIN_CNT_PEOPLE");
    groups->addWidget(price, 1);

    auto* when = new QGroupBox(QStringLiteral("Применимость"));
    auto* wf = new QFormLayout(when);
    CmbZal = new QComboBox;
    EHourBeg = new QSpinBox;
    // Both ends are allowed, so a whole day can be entered as 0 to 24.
    EHourBeg->setRange(0, 24);
    EHourEnd = new QSpinBox;
    EHourEnd->setRange(0, 24);
    // Each of these two lists stores several choices in one field, which the line grid turns into
    // text through BitSetColumn.
    ChkDays = NewCheckList(WeekDayNames());
    ChkReservVid = NewCheckList(PlacementNames());
    EKomment = new QLineEdit;
    AddCardRow(*this, *wf, "Номер", CmbZal, "ID_NUMBER");
    AddCardRow(*this, *wf, "Время начала", EHourBeg, "FILTER_HOUR_BEG");
    AddCardRow(*this, *wf, "Окончание", EHourEnd, "FILTER_HOUR_END");
    AddCardRow(*this, *wf, "По дням недели", ChkDays, "FILTER_DAYS_WEEK");
    AddCardRow(*this, *wf, "Вид размещения", ChkReservVid, "RESERV_VID");
    AddCardRow(*this, *wf, "Комментарий", EKomment, "KOMMENT");
    groups->addWidget(when, 1);
    // CmbTov and CmbZal are still empty here and get their items in FormShow, so room for 18
    // characters is reserved in advance.
    for (QComboBox* c : {CmbTov, CmbZal, CmbUnit, CmbStepRound})
        c->setMinimumContentsLength(18);
    // The units the card does not offer ("Сутки") show under the list's caption.
    setUnlistedText(
        CmbUnit, [](const FbValue& v) { return CodeCaption(PriceUnitListCaptions(), v.toInt()); });
    AddCardButtons(*this, *top);
}

void TFrmESprPriceCnt::FormShow() {
    // The lists first, so that the line's values find their items.
    RunGuarded(
        [this] {
            OperContext ctx{m_ds.connection(), {}, nullptr};
            FillCombo(*CmbTov, FillTovCombo(ctx, 1));
            FillCombo(*CmbZal, FillZalCombo(ctx));
        },
        windowTitle(),
        [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); });
    // Stands outside the guarded part, so it is reached even after a failure to fill the lists has
    // been reported.
    TCardForm::FormShow();
}
