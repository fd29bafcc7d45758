/*
 * Shows the program settings on five tabbed pages and writes them back when OK is pressed. Execute
 * fills the lists from the database, FormShow loads the stored values into the fields through
 * showValues, and ShownValues reads the fields back into the same structure for saving. Combo
 * boxes and number fields make room for stored values outside their usual choice. accept first
 * takes over numbers still being typed, then saves, and closes the dialog only if saving
 * succeeded.
 */
#include "shell/USprConst.h"

#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "shell/ErrorReport.h"
#include "shell/SprConstValues.h"
#include "shell/StringDictionary.h"
#include "shell/UTQOperDB.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <climits>

namespace {

// Selects the item that carries the value. A value without an item gets one of its own, so
// that OK keeps it rather than changing it unseen.
void selectValue(QComboBox* box, int value, const QString& ownText) {
    // With the items 19200 and 57600, a stored 9600 is not found: findData gives -1, and a third
    // item with 9600 is appended and selected.
    int i = box->findData(value);
    if (i < 0) {
        box->addItem(ownText, value);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

// A number field that the user empties stands for 0, as the settings store it: once the text is
// taken (the focus leaves, OK) the field shows 0 rather than going back to its old value.
class NumberField : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // The spin box calls this when the text is not acceptable as it stands. textFromValue writes
    // the zero in the field's own number format; other text gets the standard treatment.
    void fixup(QString& input) const override {
        if (input.trimmed().isEmpty())
            input = textFromValue(0);
        else
            QSpinBox::fixup(input);
    }
};

// A whole number from 0 (up to max); a stored value outside shows as it is.
QSpinBox* numberField(QWidget* parent, const char* name, int max = INT_MAX) {
    auto* f = new NumberField(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setRange(0, max);
    return f;
}

// Widens the range first, because setValue would clamp the value and OK would then store a
// different number. An hour of 25 raises a maximum of 23 to 25, and a limit of 0 lowers a minimum
// of 1 to 0. The wider range stays for the life of the field.
void showNumber(QSpinBox* f, int value) {
    if (value < f->minimum())
        f->setMinimum(value);
    if (value > f->maximum())
        f->setMaximum(value);
    f->setValue(value);
}

ColorButton* colorField(QWidget* parent, const char* name) {
    auto* b = new ColorButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// --- ColorButton -------------------------------------------------------------------------------

ColorButton::ColorButton(QWidget* parent) : QPushButton(parent) {
    // The icon size must be set first, since setColorValue makes its swatch in that size.
    setIconSize(QSize(64, 14));
    setColorValue(0);
    connect(this, &QPushButton::clicked, this, &ColorButton::choose);
}

// Red sits in the lowest byte, then green, then blue: 0x336699 gives red 0x99, green 0x66 and blue
// 0x33, which is #996633. The top byte is ignored. The unsigned copy keeps the sign of a negative
// value out of the shifts.
QColor ColorButton::toColor(int bgr) {
    const auto v = quint32(bgr);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Reverse of toColor for the three colour bytes: #996633 gives 0x336699 again. The top byte comes
// out as 0 and transparency is dropped.
int ColorButton::fromColor(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Keeps the number exactly as given, top byte included, so a colour the user does not touch is
// saved as it was loaded. The swatch and the tooltip are only derived from it.
void ColorButton::setColorValue(int bgr) {
    m_value = bgr;
    QPixmap swatch(iconSize());
    swatch.fill(toColor(bgr));
    QPainter p(&swatch);
    p.setPen(palette().color(QPalette::Shadow));
    // An outline drawn with a one pixel pen reaches one pixel beyond the rectangle's width and
    // height, so both are reduced by one to keep the right and bottom sides on the swatch.
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    // Painting has to end before the pixmap is handed on as the icon.
    p.end();
    setIcon(swatch);
    setToolTip(toColor(bgr).name().toUpper());
}

QColor ColorButton::shownColor() const {
    return toColor(m_value);
}

void ColorButton::choose() {
    // A cancelled colour dialog returns an invalid colour, and the old value then stays.
    const QColor c = QColorDialog::getColor(shownColor(), this);
    if (c.isValid())
        setColorValue(fromColor(c));
}

// --- TFrmSprConst ------------------------------------------------------------------------------

TFrmSprConst::TFrmSprConst(FbConnection* conn, QWidget* parent)
    : TMyForm<QDialog>(parent), m_conn(conn) {
    setObjectName(QStringLiteral("FrmSprConst"));
    setWindowTitle(QStringLiteral("Настройки программы"));
    setFixedContent(true);
    // BitBtn1Click and WriteSettings talk to the user through these two members and not through
    // QMessageBox directly. Any answer but Yes counts as a no.
    Ask = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Every page's title shows whole; the dialog is as wide as they need.
    PageControl->tabBar()->setUsesScrollButtons(false);

    // "Оборудование рабочего места"
    auto* equip = new QWidget(PageControl);
    chkConvertExist = new QCheckBox(QStringLiteral("Подключен конвертер"), equip);
    chkConvertExist->setObjectName(QStringLiteral("chkConvertExist"));
    EConvertPort = new QLineEdit(equip);
    EConvertPort->setObjectName(QStringLiteral("EConvertPort"));
    CmbConvertSpeed = new QComboBox(equip);
    CmbConvertSpeed->setObjectName(QStringLiteral("CmbConvertSpeed"));
    // The speed is stored as the item's data as well as its text; showValues looks up the data and
    // ShownValues reads it.
    for (int speed : {19200, 57600})
        CmbConvertSpeed->addItem(QString::number(speed), speed);
    CLBEquip = new QListWidget(equip);
    CLBEquip->setObjectName(QStringLiteral("CLBEquip"));
    cmbKassa = new QComboBox(equip);
    cmbKassa->setObjectName(QStringLiteral("cmbKassa"));
    auto* equipForm = new QFormLayout(equip);
    equipForm->addRow(chkConvertExist);
    equipForm->addRow(QStringLiteral("Порт"), EConvertPort);
    equipForm->addRow(QStringLiteral("Скорость"), CmbConvertSpeed);
    equipForm->addRow(QStringLiteral("Контроллеры"), CLBEquip);
    equipForm->addRow(QStringLiteral("Фискальный регистратор"), cmbKassa);
    LRestart = new QLabel(
        QStringLiteral("Конвертер и контроллеры подключаются при запуске программы: изменения "
                       "вступят в силу после ее перезапуска."),
        equip);
    LRestart->setObjectName(QStringLiteral("LRestart"));
    LRestart->setWordWrap(true);
    // Stays hidden until updateRestartNote finds a difference from the values at opening.
    LRestart->hide();
    equipForm->addRow(LRestart);
    // Connected only after the speed items are in: the first addItem changes the current index,
    // and updateRestartNote reads fields of pages that do not exist yet at this point. cmbKassa is
    // not connected, as the note speaks only of the converter and the controllers.
    connect(chkConvertExist, &QCheckBox::toggled, this, &TFrmSprConst::updateRestartNote);
    connect(EConvertPort, &QLineEdit::textChanged, this, &TFrmSprConst::updateRestartNote);
    connect(CmbConvertSpeed, &QComboBox::currentIndexChanged, this,
            &TFrmSprConst::updateRestartNote);
    connect(CLBEquip, &QListWidget::itemChanged, this, &TFrmSprConst::updateRestartNote);
    PageControl->addTab(equip, QStringLiteral("Оборудование рабочего места"));

    // "Таблицы"
    auto* tables = new QWidget(PageControl);
    ccb_contentevent = colorField(tables, "ccb_contentevent");
    ccb_contentodd = colorField(tables, "ccb_contentodd");
    ccb_selection = colorField(tables, "ccb_selection");
    fncb_table_font_name = new QFontComboBox(tables);
    fncb_table_font_name->setObjectName(QStringLiteral("fncb_table_font_name"));
    // Editable, so that a stored font name that is not installed on this computer can still be
    // shown and kept.
    fncb_table_font_name->setEditable(true);
    BitBtn22 = new QPushButton(QStringLiteral("Х"), tables);
    BitBtn22->setObjectName(QStringLiteral("BitBtn22"));
    BitBtn22->setToolTip(QStringLiteral("Без шрифта: шрифт таблиц по умолчанию"));
    fncb_table_font_size = numberField(tables, "fncb_table_font_size");
    BitBtn42 = new QPushButton(QStringLiteral("Сделать по умолчанию"), tables);
    BitBtn42->setObjectName(QStringLiteral("BitBtn42"));
    BitBtn1 = new QPushButton(QStringLiteral("Сбросить настройки форм"), tables);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(fncb_table_font_name, 1);
    fontRow->addWidget(BitBtn22);
    auto* tableButtons = new QHBoxLayout;
    tableButtons->addWidget(BitBtn42);
    tableButtons->addWidget(BitBtn1);
    tableButtons->addStretch(1);
    auto* tablesForm = new QFormLayout(tables);
    tablesForm->addRow(QStringLiteral("Четная строка"), ccb_contentevent);
    tablesForm->addRow(QStringLiteral("Нечетная строка"), ccb_contentodd);
    tablesForm->addRow(QStringLiteral("Выбранная строка"), ccb_selection);
    tablesForm->addRow(QStringLiteral("Шрифт"), fontRow);
    tablesForm->addRow(QStringLiteral("Размер"), fncb_table_font_size);
    tablesForm->addRow(tableButtons);
    PageControl->addTab(tables, QStringLiteral("Таблицы"));

    // "Уведомления"
    auto* alarms = new QWidget(PageControl);
    ETimeAlarm = numberField(alarms, "ETimeAlarm");
    cmbTimeStep = new QComboBox(alarms);
    cmbTimeStep->setObjectName(QStringLiteral("cmbTimeStep"));
    for (int step : {15, 30})
        cmbTimeStep->addItem(QStringLiteral("%1 мин.").arg(step), step);
    ETimeHourStart = numberField(alarms, "ETimeHourStart", 23);
    auto* colours = new QGroupBox(QStringLiteral("Цвета"), alarms);
    cmbColorError = colorField(colours, "cmbColorError");
    cmbColorStart = colorField(colours, "cmbColorStart");
    cmbColorContinue = colorField(colours, "cmbColorContinue");
    cmbColorService = colorField(colours, "cmbColorService");
    cmbColorLate = colorField(colours, "cmbColorLate");
    cmbColorJustStart = colorField(colours, "cmbColorJustStart");
    cmbColorEnd = colorField(colours, "cmbColorEnd");
    cmbColorOverdue = colorField(colours, "cmbColorOverdue");
    auto* coloursForm = new QFormLayout(colours);
    coloursForm->addRow(QStringLiteral("Ошибка определения статуса сеанса"), cmbColorError);
    coloursForm->addRow(QStringLiteral("Идет основное время"), cmbColorStart);
    coloursForm->addRow(QStringLiteral("Время продления"), cmbColorContinue);
    coloursForm->addRow(QStringLiteral("Сервисное время"), cmbColorService);
    coloursForm->addRow(QStringLiteral("Сеанс должен начаться позже, еще не начался"),
                        cmbColorLate);
    coloursForm->addRow(QStringLiteral("Сеанс не начался но пора уже"), cmbColorJustStart);
    coloursForm->addRow(QStringLiteral("Сеанс закончился, питание выключено"), cmbColorEnd);
    coloursForm->addRow(QStringLiteral("Время сеанса вышло, визит не закрыт"), cmbColorOverdue);
    auto* alarmsForm = new QFormLayout(alarms);
    alarmsForm->addRow(QStringLiteral("Период уведомления, мин."), ETimeAlarm);
    alarmsForm->addRow(QStringLiteral("Шаг времени планирования, мин."), cmbTimeStep);
    alarmsForm->addRow(QStringLiteral("Час начала смены"), ETimeHourStart);
    alarmsForm->addRow(colours);
    PageControl->addTab(alarms, QStringLiteral("Уведомления"));

    // "Управление питанием"
    auto* power = new QWidget(PageControl);
    EManageTimeBefore = numberField(power, "EManageTimeBefore");
    EManageTimeAfter = numberField(power, "EManageTimeAfter");
    EManageTimeAlarm = numberField(power, "EManageTimeAlarm");
    auto* powerForm = new QFormLayout(power);
    powerForm->addRow(QStringLiteral("Запас времени до начала сеанса, мин."), EManageTimeBefore);
    powerForm->addRow(QStringLiteral("Запас времени после окончания сеанса, мин."),
                      EManageTimeAfter);
    powerForm->addRow(QStringLiteral("Время предупредительного выключения, сек."),
                      EManageTimeAlarm);
    PageControl->addTab(power, QStringLiteral("Управление питанием"));

    // "Продажи"
    auto* sales = new QWidget(PageControl);
    chkExpShowComment =
        new QCheckBox(QStringLiteral("Отображать комментарии в графике продаж"), sales);
    chkExpShowComment->setObjectName(QStringLiteral("chkExpShowComment"));
    ECashSymaLimit = numberField(sales, "ECashSymaLimit");
    // numberField starts its range at 0, so the lower bound of 1 has to be set afterwards. The
    // group separator changes only the display; value() still gives the plain number.
    ECashSymaLimit->setMinimum(1);
    ECashSymaLimit->setGroupSeparatorShown(true);
    auto* salesLay = new QFormLayout(sales);
    salesLay->addRow(chkExpShowComment);
    salesLay->addRow(QStringLiteral("Подтверждать кассовые документы на сумму больше, руб."),
                     ECashSymaLimit);
    PageControl->addTab(sales, QStringLiteral("Продажи"));

    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // accept is this class's own version, which saves before it closes; Cancel goes straight to
    // reject and writes nothing.
    connect(BtnOk, &QPushButton::clicked, this, &TFrmSprConst::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmSprConst::BitBtn1Click);
    connect(BitBtn22, &QPushButton::clicked, this, &TFrmSprConst::BitBtn22Click);
    connect(BitBtn42, &QPushButton::clicked, this, &TFrmSprConst::BitBtn42Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(PageControl, 1);
    lay->addLayout(buttons);

    // The fields' own values until the stored ones are shown: the default table style.
    BitBtn42Click();
}

TFrmSprConst::~TFrmSprConst() = default;

// Runs the dialog modally and returns true only if it was accepted, which means the settings were
// saved. The lists have to be filled before exec, because showing the stored values ticks and
// selects rows that must already be there.
bool TFrmSprConst::Execute(FbConnection* conn, QWidget* parent) {
    TFrmSprConst dlg(conn, parent);
    dlg.FillLists();
    return dlg.exec() == QDialog::Accepted;
}

// Reads the controllers and cash registers through m_conn, or from the main database if no
// connection was given. Both lists are cleared first, so a repeated call does not double the rows.
// Each row carries its database id as data, and it is the id, not the name, that goes into the
// settings.
void TFrmSprConst::FillLists() {
    FbConnection& c = m_conn ? *m_conn : MainBasa();
    CLBEquip->clear();
    FbQuery equip(c, QStringLiteral("select * from SPR_EQUIP order by name"));
    equip.exec();
    while (equip.next()) {
        auto* item = new QListWidgetItem(equip.value(QStringLiteral("NAME")).toString(), CLBEquip);
        item->setData(Qt::UserRole, equip.value(QStringLiteral("ID_EQUIP")).toInt());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item gets a visible check box only once it has a check state; the checkable flag
        // alone is not enough.
        item->setCheckState(Qt::Unchecked);
    }
    cmbKassa->clear();
    // Id 0 means that no cash register is connected, so a stored 0 selects this row.
    cmbKassa->addItem(QStringLiteral("<ККМ не подключена>"), 0);
    FbQuery kassa(c, QStringLiteral("select * from spr_kassa order by name"));
    kassa.exec();
    while (kassa.next())
        cmbKassa->addItem(kassa.value(QStringLiteral("NAME")).toString(),
                          kassa.value(QStringLiteral("ID_KASSA")).toInt());
}

// Loads the stored settings into the fields. The style passed in as the fallback is read from the
// fields, which the constructor has set to the defaults. m_started is then read back from the
// fields and not taken from the loaded settings: a stored controller id 7 without a row cannot be
// ticked, and a comparison with the loaded ids would show the restart note before the user changed
// a thing.
void TFrmSprConst::FormShow() {
    TMyForm<QDialog>::FormShow();
    PageControl->setCurrentIndex(0);
    // Values not stored under "Forms/default" keep what their fields show.
    showValues(LoadedSprConstValues(ShownValues().style));
    m_started = ShownValues();
    // The signals of the fields ran this while m_started still held older values, so the note is
    // worked out again against the new ones.
    updateRestartNote();
}

// Compares four hardware settings with their values at opening. Changing the port from COM3 to
// COM4 shows the note and changing it back hides it; spaces around the port name do not count.
void TFrmSprConst::updateRestartNote() {
    const TSprConstValues v = ShownValues();
    LRestart->setVisible(v.ConvertExist != m_started.ConvertExist ||
                         v.ConvertPort.trimmed() != m_started.ConvertPort.trimmed() ||
                         v.ConvertSpeed != m_started.ConvertSpeed ||
                         v.ConverControls != m_started.ConverControls);
}

// Counterpart of ShownValues. A new setting needs a line in both, or OK would save something other
// than what was loaded.
void TFrmSprConst::showValues(const TSprConstValues& v) {
    chkConvertExist->setChecked(v.ConvertExist);
    EConvertPort->setText(v.ConvertPort);
    selectValue(CmbConvertSpeed, v.ConvertSpeed, QString::number(v.ConvertSpeed));
    selectValue(cmbKassa, v.IdKassa, QStringLiteral("<Касса %1 не найдена>").arg(v.IdKassa));
    // Only sets ticks and never clears them, relying on FillLists having left the rows unticked.
    // The search stops at the first row with the id, and an id without a row ticks nothing.
    for (int id : v.ConverControls)
        for (int i = 0; i < CLBEquip->count(); ++i)
            if (CLBEquip->item(i)->data(Qt::UserRole).toInt() == id) {
                CLBEquip->item(i)->setCheckState(Qt::Checked);
                break;
            }

    showNumber(ETimeAlarm, v.TIME_ALARM);
    selectValue(cmbTimeStep, v.TIME_STEP, QStringLiteral("%1 мин.").arg(v.TIME_STEP));
    showNumber(ETimeHourStart, v.TIME_HOUR_START);
    cmbColorError->setColorValue(v.COLOR_ERROR);
    cmbColorStart->setColorValue(v.COLOR_START);
    cmbColorContinue->setColorValue(v.COLOR_CONTINUE);
    cmbColorService->setColorValue(v.COLOR_SERVICE);
    cmbColorLate->setColorValue(v.COLOR_LATE);
    cmbColorJustStart->setColorValue(v.COLOR_JUST_START);
    cmbColorEnd->setColorValue(v.COLOR_END);
    cmbColorOverdue->setColorValue(v.COLOR_OVERDUE);
    showNumber(EManageTimeAlarm, v.MANAGE_TIME_ALARM);
    showNumber(EManageTimeBefore, v.MANAGE_TIME_BEFORE);
    showNumber(EManageTimeAfter, v.MANAGE_TIME_AFTER);
    chkExpShowComment->setChecked(v.EXP_SHOW_COMMENT);
    showNumber(ECashSymaLimit, v.CASH_SYMA_LIMIT);

    ccb_contentevent->setColorValue(v.style.table_color_event);
    ccb_contentodd->setColorValue(v.style.table_color_odd);
    ccb_selection->setColorValue(v.style.table_color_select);
    // The index goes to -1 before the text is set. In the other order, the change of index would
    // overwrite the edit text and lose the name.
    fncb_table_font_name->setCurrentIndex(-1);
    fncb_table_font_name->setEditText(v.style.table_font_name);
    showNumber(fncb_table_font_size, v.style.table_font_size);
}

// Reads the fields as they stand, without touching the database or the stored settings. It serves
// the opening of the dialog, the restart note and saving, so it must stay cheap and free of side
// effects. A combo box with nothing selected gives 0.
TSprConstValues TFrmSprConst::ShownValues() const {
    TSprConstValues v;
    v.ConvertExist = chkConvertExist->isChecked();
    v.ConvertPort = EConvertPort->text();
    v.ConvertSpeed = CmbConvertSpeed->currentData().toInt();
    v.IdKassa = cmbKassa->currentData().toInt();
    for (int i = 0; i < CLBEquip->count(); ++i)
        if (CLBEquip->item(i)->checkState() == Qt::Checked)
            v.ConverControls << CLBEquip->item(i)->data(Qt::UserRole).toInt();
    v.TIME_ALARM = ETimeAlarm->value();
    v.TIME_STEP = cmbTimeStep->currentData().toInt();
    v.TIME_HOUR_START = ETimeHourStart->value();
    v.COLOR_ERROR = cmbColorError->colorValue();
    v.COLOR_START = cmbColorStart->colorValue();
    v.COLOR_CONTINUE = cmbColorContinue->colorValue();
    v.COLOR_SERVICE = cmbColorService->colorValue();
    v.COLOR_LATE = cmbColorLate->colorValue();
    v.COLOR_JUST_START = cmbColorJustStart->colorValue();
    v.COLOR_END = cmbColorEnd->colorValue();
    v.COLOR_OVERDUE = cmbColorOverdue->colorValue();
    v.MANAGE_TIME_ALARM = EManageTimeAlarm->value();
    v.MANAGE_TIME_BEFORE = EManageTimeBefore->value();
    v.MANAGE_TIME_AFTER = EManageTimeAfter->value();
    v.EXP_SHOW_COMMENT = chkExpShowComment->isChecked();
    v.CASH_SYMA_LIMIT = ECashSymaLimit->value();
    v.style.table_color_event = ccb_contentevent->colorValue();
    v.style.table_color_odd = ccb_contentodd->colorValue();
    v.style.table_color_select = ccb_selection->colorValue();
    // For an editable box this is the text in the edit line, so a typed name counts even if no
    // item matches it.
    v.style.table_font_name = fncb_table_font_name->currentText();
    v.style.table_font_size = fncb_table_font_size->value();
    return v;
}

// Has to run before ShownValues when saving. Enter presses the default button without moving the
// focus, so a field the user has just emptied could still hold its old value. interpretText makes
// each field take what is typed, which also gives NumberField::fixup its turn on an empty one.
void TFrmSprConst::FormCloseQuery() {
    BtnOk->setFocus();
    // A number still being typed counts, whether or not the focus could move.
    for (QSpinBox* f : findChildren<QSpinBox*>())
        f->interpretText();
}

// Saves the fields and returns the result of RunGuarded, which accept takes as success or failure.
// The inner catch only notes whether the error was a lock conflict and throws it on, so that
// RunGuarded still handles it. Both lambdas share the flag by reference.
bool TFrmSprConst::WriteSettings() {
    bool lockConflict = false;
    return RunGuarded(
        [&] {
            try {
                WriteSprConstValues(ShownValues(), m_conn);
            } catch (const FbError& e) {
                lockConflict = e.isLockConflict();
                throw;
            }
        },
        windowTitle(),
        [&](const QString& text) {
            // After a lock conflict the user reads that the settings were changed elsewhere, in
            // place of the text passed in.
            ShowMessage(lockConflict ? Dict::SettingsChangedElsewhere : text);
        });
}

// Typed input is taken over first, then saved. If saving fails, the base accept is skipped and the
// dialog stays open with the user's entries.
void TFrmSprConst::accept() {
    FormCloseQuery();
    if (WriteSettings())
        TMyForm<QDialog>::accept();
}

// Acts at once on a yes, without waiting for OK, so Cancel does not bring the form settings back.
void TFrmSprConst::BitBtn1Click() {
    if (Ask(QStringLiteral("Сбросить настройки форм?")))
        ResetFormSettings();
}

// Empties the name in the field only; the stored name changes when OK saves the fields.
void TFrmSprConst::BitBtn22Click() {
    fncb_table_font_name->setCurrentIndex(-1);
    fncb_table_font_name->setEditText(QString());
}

// A default-constructed TTableStyleValues supplies the default style. Only the fields change here,
// so Cancel still leaves the stored style alone.
void TFrmSprConst::BitBtn42Click() {
    const TTableStyleValues style;
    ccb_contentevent->setColorValue(style.table_color_event);
    ccb_contentodd->setColorValue(style.table_color_odd);
    ccb_selection->setColorValue(style.table_color_select);
    fncb_table_font_name->setCurrentIndex(-1);
    fncb_table_font_name->setEditText(style.table_font_name);
    fncb_table_font_size->setValue(style.table_font_size);
}
