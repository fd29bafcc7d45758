#pragma once

#include "base/Clock.h"
#include "shell/TListForm.h"
#include "shell/ULogin.h"

#include <QHash>
#include <memory>

class DecimalEdit;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QSplitter;

// "Прайс-листы": the price lists on the left and, on the right, the lines (tariffs) of the list
// that is current on the left, each grid over a list of its own. Changing either needs right 11.
class TFrmSprPrice : public TListForm {
    Q_OBJECT
public:
    TFrmSprPrice(FbConnection& conn, const TUserSession& session, QWidget* parent = nullptr);
    ~TFrmSprPrice() override;

    // "Прайсы" (the headers; the list base's own actions under their names here).
    QAction* AZagAdd = nullptr;  // "Добавить"
    QAction* AZagDel = nullptr;  // "Удалить"
    QAction* AZagMod = nullptr;  // "Изменить"
    QAction* AZagCopy = nullptr; // "Копия": a new list with the current list's lines
    // "Строки".
    QAction* ACntAdd = nullptr;  // "Добавить", only with a current price list
    QAction* ACntDel = nullptr;  // "Удалить"
    QAction* ACntMod = nullptr;  // "Изменить"
    QAction* ACntCopy = nullptr; // "Копия"
    QAction* AClose = nullptr;   // "Закрыть", Esc

    TListController& lines() { return *m_lines; }
    GridView* linesGrid() const { return m_linesGrid; }
    QSplitter* splitter() const { return m_splitter; }
    // The clock that says what "today" is for a new price list; null: the system clock.
    void setClock(const Clock* clock) { m_clock = clock; }

    void FormShow() override;
    void SetUserLaw() override;
    void AZagCopyExecute();

protected:
    // The header card; true for OK.
    bool ShowCard(TListController::CardMode mode) override;
    // The line card; true for OK.
    virtual bool ShowLineCard(TListController::CardMode mode);

private:
    // The lines of the current price list (none while no list is current or it is new).
    void reopenLines();
    int currentPriceId();

    const TUserSession& m_session;
    const Clock* m_clock = nullptr;
    std::unique_ptr<TListController> m_lines;
    std::unique_ptr<DatasetModel> m_linesModel;
    GridView* m_linesGrid = nullptr;
    QSplitter* m_splitter = nullptr;
    // Hall names of the lines' "Номер" column, read when the window is shown.
    std::shared_ptr<QHash<int, QString>> m_halls;
    FbDataset::Subscription m_headerWatch;
};

// "Прайс": a price list's period and name.
class TFrmESprPriceZag : public TCardForm {
    Q_OBJECT
public:
    explicit TFrmESprPriceZag(FbDataset& dataset, QWidget* parent = nullptr);
    QDateEdit* EDateBeg = nullptr; // "Начало периода"
    QDateEdit* EDateEnd = nullptr; // "Окончание периода"
    QLineEdit* EKomment = nullptr; // "Комментарий"
    QLineEdit* EIdPrice = nullptr; // "Код", read only
};

// "Строка прайса": how a line prices a stay and when it applies.
class TFrmESprPriceCnt : public TCardForm {
    Q_OBJECT
public:
    explicit TFrmESprPriceCnt(FbDataset& dataset, QWidget* parent = nullptr);
    // "Расчет стоимости"
    DecimalEdit* EZena = nullptr; // "Стоимость"
    QComboBox* CmbUnit = nullptr; // "Длительность, вид единиц тарификации"
    QSpinBox* ECntMin = nullptr; // "Минимальная длительность, часов"
    QSpinBox* ECntMax = nullptr; // "Максимальная длительность, часов"
    QComboBox* CmbStepRound = nullptr; // "Шаг округления"
    QComboBox* CmbTov = nullptr;       // "Услуга"
    QSpinBox* EIdx = nullptr;          // "Порядок расчета"
    QCheckBox* CbEditCnt = nullptr;    // "Редактировать количество"
    QCheckBox* CbOnPeople = nullptr;   // "По клиентам"
    QSpinBox* EMinPeople = nullptr; // "Минимальное количество клиентов"
    // "Применимость"
    QComboBox* CmbZal = nullptr;         // "Номер"
    QSpinBox* EHourBeg = nullptr;        // "Время начала"
    QSpinBox* EHourEnd = nullptr;        // "Окончание"
    QListWidget* ChkDays = nullptr;      // "По дням недели"
    QListWidget* ChkReservVid = nullptr; // "Вид размещения"
    QLineEdit* EKomment = nullptr;       // "Комментарий"

    // Fills "Услуга" and "Номер", then shows the line.
    void FormShow() override;
};
