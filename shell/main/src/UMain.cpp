#include "shell/UMain.h"

#include "fb/FbError.h"
#include "registry/SettingsStore.h"
#include "report/ReportEngine.h"
#include "ribbon/Ribbon.h"
#include "shell/ErrorReport.h"
#include "shell/SprConstValues.h"
#include "shell/StringDictionary.h"
#include "shell/UConsts.h"
#include "shell/UData.h"
#include "shell/ULog.h"
#include "shell/UMainIcons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

TFrmMain* FrmMain = nullptr;

namespace {

const QString kStyleKey = QStringLiteral("Forms/default");

// A stored colour in the 0x00BBGGRR order of the settings; anything else is no colour.
QColor storedColour(int bgr) {
    if (bgr < 0 || bgr > 0xFFFFFF)
        return {};
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The shift panel draws its line itself; to a screen reader it is the label of that line.
class SmenaPanelAccessible : public QAccessibleWidget {
public:
    explicit SmenaPanelAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<const TSmenaPanel*>(widget())->shownText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* smenaPanelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TSmenaPanel") && object && object->isWidgetType())
        return new SmenaPanelAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TSmenaPanel::TSmenaPanel(QWidget* parent) : QWidget(parent) {
    static const bool accessible = [] {
        QAccessible::installFactory(smenaPanelAccessible);
        return true;
    }();
    (void)accessible;
    setFixedWidth(kWidth);
    setMinimumHeight(fontMetrics().height() + 4);
}

void TSmenaPanel::setSmena(const CurrentSmena& smena) {
    m_smena = smena;
    // 300 pixels hold the line in most cases; a long name or date widens the panel rather than
    // cutting the user's name off.
    setFixedWidth(qMax(kWidth, fontMetrics().horizontalAdvance(shownText()) + 8));
    update();
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

QString TSmenaPanel::shownText() const {
    if (m_smena.id <= 0 || !m_smena.start.isValid())
        return {};
    return SmenaLine(m_smena.id, m_smena.start, m_smena.sotr);
}

bool TSmenaPanel::shownRed() const {
    return !SmenaIsCorrect(m_smena, m_clock);
}

void TSmenaPanel::paintEvent(QPaintEvent*) {
    const QString t = shownText();
    if (t.isEmpty())
        return;
    QPainter p(this);
    p.setPen(shownRed() ? QColor(Qt::red) : QColor(Qt::black));
    p.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, t);
}

// ---------------------------------------------------------------------------------------------

TFrmMain::TFrmMain(QWidget* parent) : TMyForm<QMainWindow>(parent) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(Dict::ProgramName);
    setWindowIcon(MainIcon(QStringLiteral("app")));
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    setFont(f);
    resize(1024, 700);

    ShowMessage = [this](const QString& text) {
        QMessageBox::information(this, Dict::ProgramName, text);
    };
    Terminate = [] { QCoreApplication::exit(0); };
    AttachedUsers = [] { return FrmData ? FrmData->AttachedUsers() : QStringList(); };

    Ribbon1 = new Ribbon(this);
    Ribbon1->setObjectName(QStringLiteral("Ribbon1"));
    setMenuWidget(Ribbon1);
    // The ribbon stands where the title bar would; its caption is the window's title.
    connect(Ribbon1, &Ribbon::captionChanged, this, &QWidget::setWindowTitle);

    auto* central = new QWidget(this);
    auto* box = new QVBoxLayout(central);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    vrMDITab1 = new TvrMDITab(central);
    MdiArea = new QMdiArea(central);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setFrameShape(QFrame::NoFrame);
    vrMDITab1->setMdiArea(MdiArea);
    box->addWidget(vrMDITab1);
    box->addWidget(MdiArea, 1);
    setCentralWidget(central);

    SBInfo = new QStatusBar(this);
    SBInfo->setObjectName(QStringLiteral("SBInfo"));
    SBInfoPanel0 = new TSmenaPanel(SBInfo);
    SBInfoPanel0->text = QStringLiteral("Смена");
    // Empty until there is a status to show.
    SBInfoPanel1 = new QLabel(SBInfo);
    SBInfoPanel1->setObjectName(QStringLiteral("SBInfoPanel1"));
    SBInfoPanel1->setMinimumWidth(100);
    // The shift panel names the shift's opener, who need not be the user working now.
    SBInfoUser = new QLabel(SBInfo);
    SBInfoUser->setObjectName(QStringLiteral("SBInfoUser"));
    SBInfo->addWidget(SBInfoPanel0);
    SBInfo->addWidget(SBInfoPanel1, 1);
    SBInfo->addPermanentWidget(SBInfoUser);
    setStatusBar(SBInfo);

    buildActions();
    buildRibbon();
    initPrinting();

    // The design style is the one the settings dialog offers by default, so the journal looks
    // the same before the table style is first stored as after.
    const TTableStyleValues design;
    m_tableStyle.even = storedColour(design.table_color_event);
    m_tableStyle.odd = storedColour(design.table_color_odd);
    m_tableStyle.selection = storedColour(design.table_color_select);
    m_tableStyle.font = QApplication::font();

    // The data module tells the window where it is connected, and when it is connected again
    // after the server went away; from now on an action starts by connecting again.
    if (FrmData) {
        FrmData->onMainCaption = [this](const QString& c) { Ribbon1->setCaption(c); };
        FrmData->BasaAfterConnect();
        FrmData->onReconnected = [this](const QString& text) { afterReconnect(text); };
        FrmData->ReconnectOnNextAction(true);
    }
    ReconnectTimer = new QTimer(this);
    ReconnectTimer->setObjectName(QStringLiteral("ReconnectTimer"));
    ReconnectTimer->setInterval(kReconnectRetryMs);
    connect(ReconnectTimer, &QTimer::timeout, this, &TFrmMain::RetryConnection);
    ReconnectTimer->start();
    if (!FrmMain)
        FrmMain = this;
}

TFrmMain::~TFrmMain() {
    UninstallControllerEvents();
    if (FrmData) {
        FrmData->onMainCaption = nullptr;
        FrmData->onReconnected = nullptr;
        FrmData->ReconnectOnNextAction(false);
    }
    if (FrmMain == this)
        FrmMain = nullptr;
}

void TFrmMain::buildActions() {
    for (const TMainActionDef& def : MainActions()) {
        const QString name = QString::fromLatin1(def.name);
        auto* a = new QAction(QString::fromUtf8(def.caption), this);
        a->setObjectName(name);
        if (def.page != TMainPage::None)
            a->setIcon(MainIcon(name));
        if (def.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
        addAction(a); // shortcuts work wherever the focus is in the window
        connect(a, &QAction::triggered, this, [this, name] { runAction(name); });
        m_actions.insert(name, a);
    }
    SetOperation(QStringLiteral("AStyleRefresh"), [this] { AStyleRefreshExecute(); });
    updateActionStates();
}

void TFrmMain::buildRibbon() {
    for (int page = 0; page < kMainPageCount; ++page) {
        const QString caption = MainPageCaption(static_cast<TMainPage>(page));
        Ribbon1->addPage(caption);
        RibbonGroup* group = Ribbon1->addGroup(page, caption);
        for (const TMainActionDef& def : MainActions())
            if (static_cast<int>(def.page) == page)
                group->addLargeButton(m_actions.value(QString::fromLatin1(def.name)));
    }
}

bool TFrmMain::HasOperation(const QString& action) const {
    if (action == QLatin1String("AAdmRestoreDB"))
        return bool(m_restoreDialog);
    if (action == QLatin1String("AAdmProgProperty"))
        return bool(m_settingsDialog);
    return m_operations.contains(action);
}

void TFrmMain::updateActionStates() {
    for (const TMainActionDef& def : MainActions()) {
        const QString name = QString::fromLatin1(def.name);
        if (QAction* a = m_actions.value(name))
            a->setEnabled(MainActionEnabled(def, m_law, HasOperation(name)));
    }
}

void TFrmMain::SetOperation(const QString& action, std::function<void()> operation) {
    if (!m_actions.contains(action))
        return;
    if (operation)
        m_operations.insert(action, std::move(operation));
    else
        m_operations.remove(action);
    updateActionStates();
}

void TFrmMain::SetTabForm(const QString& action, TvrMDITab::FormFactory create) {
    const TMainActionDef* def = FindMainAction(action);
    if (!def || !def->formClass) {
        WriteLogKind(QLatin1Char('E'),
                     QStringLiteral("Действие %1 не открывает вкладку").arg(action));
        return;
    }
    const QString title = QString::fromUtf8(def->tabTitle);
    const char* cls = def->formClass;
    SetOperation(action, [this, create = std::move(create), cls, title] {
        vrMDITab1->OpenForm(cls, create, title);
    });
}

void TFrmMain::SetRestoreDialog(std::function<bool()> dialog) {
    m_restoreDialog = std::move(dialog);
    updateActionStates();
}

void TFrmMain::SetSettingsDialog(std::function<bool()> dialog) {
    m_settingsDialog = std::move(dialog);
    if (m_settingsDialog)
        m_operations.insert(QStringLiteral("AAdmProgProperty"), [this] {
            if (!m_settingsDialog())
                return;
            LoadConsts();
            AStyleRefreshExecute();
        });
    else
        m_operations.remove(QStringLiteral("AAdmProgProperty"));
    updateActionStates();
}

void TFrmMain::runAction(const QString& name) {
    if (name == QLatin1String("AAdmRestoreDB")) {
        AAdmRestoreDBExecute();
        return;
    }
    const auto it = m_operations.constFind(name);
    if (it == m_operations.constEnd())
        return;
    // Nothing thrown by an operation may leave through the event loop.
    RunGuarded(*it, name, ShowMessage);
}

// --- A server that went away and came back -----------------------------------------------------

bool TFrmMain::idle() const {
    return !GuardedActionRunning() && !QApplication::activeModalWidget();
}

void TFrmMain::RetryConnection() {
    if (!FrmData || m_terminated || !idle())
        return;
    if (FrmData->ConnectionLost()) {
        ShowStatus(QString::fromUtf8(FbError::kConnectionLost));
        FrmData->Reconnect(kIdleWaitMs);
        return;
    }
    if (m_rereadPending)
        RereadOpenLists();
}

void TFrmMain::afterReconnect(const QString& text) {
    ShowStatus(text);
    m_rereadPending = true;
    // Not under an action that is running: the lists are read as soon as it has ended.
    QTimer::singleShot(0, this, [this] {
        if (m_rereadPending && idle())
            RereadOpenLists();
    });
    if (ShowMessage)
        ShowMessage(text);
}

void TFrmMain::RereadOpenLists() {
    m_rereadPending = false;
    const ErrorShow status = [this](const QString& text) { ShowStatus(text); };
    if (AfterReconnect)
        RunGuarded(AfterReconnect, QStringLiteral("Восстановление связи"), status);
    if (FrmData)
        RunGuarded([] { FrmData->Basa.rereadDatasets(); }, QStringLiteral("Обновление списков"),
                   status);
    // A window that draws from its lists (the planner), or marks them as not current, reads
    // them through its own "Обновить".
    const QString refresh = QStringLiteral("Обновить");
    for (QMdiSubWindow* sub : MdiArea->subWindowList()) {
        if (!sub->widget())
            continue;
        for (QAction* a : sub->widget()->findChildren<QAction*>()) {
            if (a->text() == refresh && a->isEnabled()) {
                a->trigger();
                break;
            }
        }
    }
    RunGuarded([this] { GetCurrentSmena(); }, QStringLiteral("Текущая смена"), status);
}

// --- Rights ----------------------------------------------------------------------------------

void TFrmMain::SetUserLaw() {
    if (FrmData) {
        ShowUser(FrmData->User_Name, FrmData->User_Full_Name);
        SetUserLaw(FrmData->User_Law);
    } else {
        SetUserLaw(TUserLaw{});
    }
}

void TFrmMain::ShowUser(const QString& name, const QString& fullName) {
    SBInfoUser->setText(name.isEmpty() ? QString() : QStringLiteral("Пользователь: %1").arg(name));
    SBInfoUser->setToolTip(fullName);
}

void TFrmMain::SetUserLaw(const TUserLaw& law) {
    m_law = law;
    updateActionStates();
    // The open windows follow too, each from the rights as it reads them.
    for (QMdiSubWindow* sub : MdiArea->subWindowList())
        if (auto* form = dynamic_cast<TFormRights*>(sub->widget()))
            form->SetUserLaw();
}

// --- Table styles ----------------------------------------------------------------------------

void TFrmMain::AStyleRefreshExecute() {
    // Each value counts on its own: one that is missing or unreadable leaves its part as it is.
    const struct {
        const char* name;
        QColor GridStyle::*colour;
    } colours[] = {{"table_color_event", &GridStyle::even},
                   {"table_color_odd", &GridStyle::odd},
                   {"table_color_select", &GridStyle::selection}};
    for (const auto& c : colours) {
        const QString name = QString::fromLatin1(c.name);
        if (!SettingsStore::contains(kStyleKey, name))
            continue;
        bool ok = false;
        const int v = SettingsStore::readValue(kStyleKey, name).toString().trimmed().toInt(&ok);
        const QColor colour = ok ? storedColour(v) : QColor();
        if (colour.isValid())
            m_tableStyle.*c.colour = colour;
    }
    const QString fontName =
        SettingsStore::readString(kStyleKey, QStringLiteral("table_font_name"));
    if (!fontName.isEmpty())
        m_tableStyle.font.setFamily(fontName);
    const int fontSize = SettingsStore::readInt(kStyleKey, QStringLiteral("table_font_size"), 0);
    if (fontSize > 0)
        m_tableStyle.font.setPointSize(fontSize);
    emit StylesChanged(m_tableStyle);
}

// --- Current shift -----------------------------------------------------------------------------

void TFrmMain::GetCurrentSmena() {
    const CurrentSmena smena = ReadCurrentSmena();
    Smena_Id = smena.id;
    Smena_Sotr = smena.sotr;
    Smena_DateTime = smena.start;
    SBInfoPanel0->text = SmenaLine(Smena_Id, Smena_DateTime, Smena_Sotr);
    SBInfoPanel0->setSmena(smena);
}

bool TFrmMain::SmenaIsCorrect() {
    GetCurrentSmena();
    return ::SmenaIsCorrect(CurrentSmena{Smena_Id, Smena_Sotr, Smena_DateTime}, m_clock);
}

void TFrmMain::setClock(const Clock* clock) {
    m_clock = clock;
    SBInfoPanel0->setClock(clock);
    SBInfoPanel0->update();
}

void TFrmMain::ShowStatus(const QString& text) {
    // Panel 0 is drawn with the shift line; status lines go to the panel beside it.
    SBInfoPanel1->setText(text);
    SBInfoPanel1->setToolTip(text);
}

// --- User-action journal -----------------------------------------------------------------------

void TFrmMain::RegMonitorShow(const QList<int>& codes, const QString& caption, int rowId,
                              int headerId) {
    TRegMonitorFilter filter;
    filter.codes = codes;
    filter.caption = caption;
    filter.rowId = rowId;
    filter.headerId = headerId;
    RegMonitorShow(filter);
}

void TFrmMain::RegMonitorShow(const TRegMonitorFilter& filter) {
    if (!RegMonitorJournal)
        return;
    RunGuarded([&] { RegMonitorJournal(filter); }, QStringLiteral("Журнал действий"), ShowMessage);
}

// --- Restore -----------------------------------------------------------------------------------

void TFrmMain::AAdmRestoreDBExecute() {
    // The right itself is asked, not the button's state: that only gates the user's click.
    const TMainActionDef* def = FindMainAction(QStringLiteral("AAdmRestoreDB"));
    if (!m_restoreDialog || !def || !MainActionEnabled(*def, m_law, true))
        return;
    qsizetype attached = 0;
    if (!RunGuarded([&] { attached = AttachedUsers().size(); }, {}, ShowMessage))
        return;
    if (attached >= 2) {
        ShowMessage(QStringLiteral("Восстановление из резервной копии невозможно т.к. другие "
                                   "пользователи работают в базе"));
        return;
    }
    if (vrMDITab1->ButtonsCount() > 0) {
        ShowMessage(QStringLiteral("Перед началом операции закройте все вкладки"));
        return;
    }
    bool restored = false;
    if (!RunGuarded([&] { restored = m_restoreDialog(); }, {}, ShowMessage))
        return;
    if (restored) {
        // The database under the program was replaced: it must start again at once, without the
        // close steps (no tab is open, the fiscal register is left as it is). Only this window's
        // own layout is stored on the way out, so that it comes back as the user left it
        // (maximised, say); that touches the workstation's settings, not the database.
        m_terminated = true;
        TMyForm<QMainWindow>::FormClose();
        if (Terminate)
            Terminate();
    }
}

// --- Showing and closing ---------------------------------------------------------------------

void TFrmMain::FormShow() {
    TMyForm<QMainWindow>::FormShow();
    if (m_firstShown)
        return;
    m_firstShown = true;
    AStyleRefreshExecute();
    SetUserLaw();
    if (ConnectControllers)
        ConnectControllers(*this);
    InstallControllerEvents();
    if (RegisterReportFunctions)
        RegisterReportFunctions(*this);
    RunGuarded([this] { GetCurrentSmena(); }, QStringLiteral("Текущая смена"),
               [this](const QString& text) { ShowStatus(text); });
}

void TFrmMain::CloseAllTabs() {
    // A window may ask something while it closes, and tabs leave the strip only on its timer:
    // take the windows first, then close them in tab order.
    std::vector<QPointer<QMdiSubWindow>> windows;
    for (int i = 0; i < vrMDITab1->ButtonsCount(); ++i)
        windows.emplace_back(vrMDITab1->Button(i)->Form());
    for (const QPointer<QMdiSubWindow>& w : windows)
        if (w)
            w->close();
}

void TFrmMain::FormClose() {
    ReconnectTimer->stop();
    if (m_terminated)
        return;
    {
        // Every layout is written once, after the last tab; the window's own is taken while it
        // is still on screen. Then the window goes at once: the user sees the program close
        // while the tabs, the settings file and the fiscal register finish behind it.
        FormLayoutBatch layouts;
        TMyForm<QMainWindow>::FormClose();
        hide();
        CloseAllTabs();
    }
    if (KKMCloseKassa)
        KKMCloseKassa();
}
