#include "shell/TListForm.h"

#include "shell/ErrorReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

TListForm::TListForm(FbConnection& conn, TListController::Definition def,
                     std::vector<GridColumn> columns, QWidget* parent)
    : TMyForm<QWidget>(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    TListController::Ui ui;
    ui.showCard = [this](TListController::CardMode m) { return ShowCard(m); };
    ui.ask = [this](const QString& q) {
        return QMessageBox::question(this, windowTitle(), q, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    ui.showError = [this](const QString& e) { showError(e); };
    m_controller = std::make_unique<TListController>(conn, std::move(def), std::move(ui));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolBar);
    m_staleMark = new QLabel(QString::fromUtf8(kRowsNotCurrent), this);
    m_staleMark->setObjectName(QStringLiteral("staleMark"));
    m_staleMark->setStyleSheet(QStringLiteral("QLabel { color: #a00000; padding: 2px 4px; }"));
    m_staleMark->setVisible(false);
    layout->addWidget(m_staleMark);
    m_grid = new GridView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_model = std::make_unique<DatasetModel>(m_controller->dataset(), std::move(columns));
    m_grid->setDatasetModel(m_model.get());
    layout->addWidget(m_grid);

    auto make = [this](const char* text, QKeySequence key, auto handler) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        connect(a, &QAction::triggered, this, [this, handler] { guarded(handler); });
        addAction(a);
        return a;
    };
    AAdd = make("Добавить", QKeySequence(Qt::Key_Insert), [this] { m_controller->add(); });
    ADel = make("Удалить", QKeySequence(Qt::Key_Delete), [this] { m_controller->remove(); });
    AMod = make("Изменить", QKeySequence(Qt::Key_F3), [this] { m_controller->change(); });
    ACopy = make("Копия", QKeySequence(), [this] { m_controller->copy(); });
    ARefresh = make("Обновить", QKeySequence(), [this] { m_controller->refresh(); });
    ACancel = make("Закрыть", QKeySequence(Qt::Key_Escape), [this] { close(); });
    AHelp = make("Помощь", QKeySequence(Qt::Key_F1), [] {});
    // No help topic opens yet: the command says so by being disabled rather than doing nothing.
    AHelp->setEnabled(false);
    for (QAction* a : {AAdd, AMod, ADel, ACopy, ARefresh, ACancel, AHelp})
        m_toolBar->addAction(a);
    connect(m_grid, &GridView::rowActivated, this, [this](int) {
        if (AMod->isEnabled())
            AMod->trigger();
    });
}

void TListForm::dropAction(QAction* action) {
    m_toolBar->removeAction(action);
    removeAction(action);
    action->setEnabled(false);
    action->setVisible(false);
}

void TListForm::guarded(const std::function<void()>& f) {
    RunGuarded(f, windowTitle(), [this](const QString& text) { showError(text); });
    updateStaleMark();
}

void TListForm::updateStaleMark() {
    const FbDataset& ds = m_controller->dataset();
    m_staleMark->setVisible(ds.isOpen() && !ds.rowsCurrent());
}

void TListForm::showError(const QString& text) {
    QMessageBox::critical(this, windowTitle(), text);
}

void TListForm::FormShow() {
    TMyForm<QWidget>::FormShow();
    guarded([this] { m_controller->open(); });
    SetUserLaw();
}

void TListForm::FormClose() {
    TMyForm<QWidget>::FormClose();
}

// --- TCardForm -----------------------------------------------------------------------------

TCardForm::TCardForm(FbDataset& dataset, QWidget* parent)
    : TMyForm<QDialog>(parent), m_ds(dataset) {}

void TCardForm::bind(QWidget* editor, const QString& field) {
    m_bindings.emplace_back(editor, field);
}

void TCardForm::FormClose() {
    if (!m_plain)
        TMyForm<QDialog>::FormClose();
}

void TCardForm::FormShow() {
    if (!m_plain)
        TMyForm<QDialog>::FormShow();
    for (auto& [w, field] : m_bindings) {
        FbValue v = m_ds.field(field);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(v.toString());
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            p->setPlainText(v.toString());
        else if (auto* s = qobject_cast<QSpinBox*>(w))
            s->setValue(v.toInt());
        else if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
            d->setValue(v.toDouble());
        else if (auto* c = qobject_cast<QCheckBox*>(w))
            c->setChecked(v.toInt() == 1);
        else if (auto* cb = qobject_cast<QComboBox*>(w))
            cb->setCurrentIndex(cb->findData(v.toInt()));
        else if (auto* dt = qobject_cast<QDateTimeEdit*>(w)) {
            if (qobject_cast<QDateEdit*>(w))
                dt->setDate(v.isNull() ? QDate::currentDate() : v.toDate());
            else
                dt->setDateTime(v.isNull() ? QDateTime::currentDateTime() : v.toDateTime());
        }
    }
}

void TCardForm::accept() {
    if (!validate())
        return;
    for (auto& [w, field] : m_bindings) {
        FbValue v;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            v = e->text();
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            v = p->toPlainText();
        else if (auto* s = qobject_cast<QSpinBox*>(w))
            v = s->value();
        else if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
            v = Decimal::fromDouble(d->value(), d->decimals());
        else if (auto* c = qobject_cast<QCheckBox*>(w))
            v = c->isChecked() ? 1 : 0;
        else if (auto* cb = qobject_cast<QComboBox*>(w))
            v = cb->currentIndex() < 0 ? FbValue(0) : FbValue(cb->currentData().toInt());
        else if (auto* de = qobject_cast<QDateEdit*>(w))
            v = de->date();
        else if (auto* dt = qobject_cast<QDateTimeEdit*>(w))
            v = dt->dateTime();
        m_ds.setField(field, v);
    }
    writeExtra();
    TMyForm<QDialog>::accept();
}
