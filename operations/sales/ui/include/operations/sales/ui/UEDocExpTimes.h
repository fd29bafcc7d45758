#pragma once

#include "operations/OperDB.h"
#include "operations/sales/SaleOperations.h"
#include "shell/TListForm.h"
#include "shell/ULogin.h"

#include <functional>

class DecimalEdit;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Период": a period of a sale (the journal's current QDocExpTimes row, being inserted or
// edited), where its tariff, unit count, price and sum are worked out.
//
// The caller sets the sale's hall (id_zal), may disable the start (CalBeg: an extension, a
// service period, a started sale) and gives the save that OK runs: once the card's own checks
// pass, the fields are written into the row and the save stores it; "Время занято" keeps the card
// open with its values. Without a save OK only writes the fields and the caller posts.
//
// Session control opens it as the sale creation does:
//   TFrmEDocExpTimes::Run(times, ctx, session, {hall, false, save}, parent);
class TFrmEDocExpTimes : public TCardForm {
    Q_OBJECT
public:
    TFrmEDocExpTimes(FbDataset& times, OperContext& ctx, const TUserSession& session,
                     QWidget* parent = nullptr);

    // Creates the card for the request (hall, start enabled, save), shows it modally; true
    // when it closed with OK (the period then saved).
    static bool Run(FbDataset& times, OperContext& ctx, const TUserSession& session,
                    const PeriodCardRequest& request, QWidget* parent = nullptr);

    QComboBox* CmbVid = nullptr; // 1 "Основное время", 2 "Продление", 3 "Сервис"; right 35
    QDateTimeEdit* CalBeg = nullptr;
    QPushButton* BBegNow = nullptr;
    QPushButton* BBegToday = nullptr;
    QDateTimeEdit* CalEnd = nullptr;
    QPushButton* BEndNow = nullptr;
    QPushButton* BEndToday = nullptr;
    QLineEdit* EKomment = nullptr;
    QComboBox* cmbPriceZag = nullptr; // the price lists valid on the start's date
    QComboBox* cmbPriceCnt = nullptr; // the fitting tariff lines of that price list
    DecimalEdit* EZena = nullptr;     // right 30
    DecimalEdit* ECnt = nullptr;      // as the tariff allows
    DecimalEdit* EDiscount = nullptr; // 0..100 %
    DecimalEdit* ESyma = nullptr;     // always disabled
    QSpinBox* EIdSmena = nullptr;     // right 28
    QSpinBox* ECntPeople = nullptr;   // when the tariff counts clients
    QPushButton* BOk = nullptr;

    // The sale's hall (set by the caller, read again from the sale by the tariff pass).
    int id_zal = 0;
    // The period's price list and tariff line as the card was shown.
    int id_price_zag_start = 0;
    int id_price_cnt_start = 0;
    // 1 while the tariff pass may run; 0 while it runs and before the card is shown.
    int is_rsh = 0;

    // Run by OK once the checks pass, after the fields were written into the row.
    std::function<PeriodSaveResult()> savePeriod;
    // How the card shows a refusal (a plain message, or an error box); message boxes unless set.
    std::function<void(const QString& text, bool error)> showMessage;

    // The tariff pass and the sum pass (run by the editors' changes while the card is shown).
    void RshTariff();
    void RshSum();

    void FormShow() override;
    void accept() override;

private:
    void writeFields();
    void tell(const QString& text, bool error);

    OperContext& m_ctx;
    const TUserSession& m_session;
    int m_priceZag = 0; // the chosen price list and tariff line
    int m_priceCnt = 0;
    bool m_shown = false;
};
