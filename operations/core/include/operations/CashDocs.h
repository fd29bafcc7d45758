#pragma once

#include "shell/TListController.h"
#include "shell/UTQUserLaw.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>

// Cash documents (DOC_KASSA) and the cash register (REG_KASSA_MOVE) without their windows.
// A cash document puts money into a desk or takes it out outside sales; it is never removed,
// only marked deleted. The database writes the register: one movement per document, rewritten
// with every change, and a cancelling one when the mark is set; payments add theirs.

// The documents of the period :beg_per..:end_per with the names of their employee, item,
// counterparty and desk; keys from GEN_ID_DOC, the number space of the sales.
TListController::Definition CashDocListDefinition();

// A new document: dated today, number 0, no counterparty, item or amount, income, live, by
// the user on the workstation's desk, in the current shift (the generator's current value,
// 0 in a database without shifts).
void SetNewCashDocFields(FbDataset& doc, const QDate& today, int idSotr, int idKassa);

bool CashDocDeleted(const FbDataset& doc);

// The kind (SPR_STAT.VID: 1 income, -1 expense) of every income and expense item by ID_STAT:
// what "Вид" of a document takes when its item is chosen.
QHash<int, int> CashItemKinds(FbConnection& conn);

// The save's own check of a document about to be posted (the journal's list runs it before
// every post); refuses with an FbError that says why: an amount the column cannot hold
// (NUMERIC(18,2): more than 9 999 999 999 999 999,99), an amount not above 0 ("Сумма должна быть
// больше нуля"), or an item of the other kind than the document (an expense item under
// "Приход"). Only what is new is judged: every value of a new document, on a change only the
// amount, kind or item the user changed, so that a document stored before keeps taking a comment;
// the deletion mark is never refused.
void CheckCashDoc(const FbDataset& doc);

// The cash in the desk: what its movements put in less what they took out, those of the
// document itself (when stored) left out, as its new values replace them.
Decimal CashDeskBalance(FbConnection& conn, int idKassa, const FbValue& idDoc);
// The sum above which a document is saved only once the user confirmed it: the shared setting
// CASH_SYMA_LIMIT in roubles, its default when not set.
Decimal CashSymaLimit(FbConnection& conn);
// What the user must confirm before the document about to be posted is saved: an amount above the
// limit, an expense above the desk's cash; each reason a line, then the question "Сохранить
// документ на <сумма>?". Empty when nothing needs it. Only what the post brings is asked about (a
// comment changed on a large document is not).
QString CashDocConfirmation(const FbDataset& doc, const Decimal& limit);

// Which editors of the document card are enabled. A new document has every editor but the
// shift; a changed one opens with its date, desk and amount disabled, which the rights then
// enable (they never disable). The shift is changed only with its right.
struct CashDocEditors {
    bool date = true;
    bool kassa = true;
    bool syma = true;
    bool smena = false;
    friend bool operator==(const CashDocEditors&, const CashDocEditors&) = default;
};
CashDocEditors CashDocCardEditors(const TUserLaw& law, TListController::CardMode mode);

// What the user's rights refuse of the document about to be stored, against the document as
// stored now (a new one against the values it was given): its date without right 32, its desk
// without right 31, its amount without right 29 and its shift without right 28 (a new one keeps
// the current shift). Empty when nothing is refused.
QString CashDocRightsRefusal(FbConnection& conn, const TUserLaw& law, const FbDataset& doc);

// "Изменить" and "Удалить" of the journal over its list. Both go through the list's change,
// which re-reads the row first: a document changed elsewhere is never written back stale, and
// one deleted (here or on another workstation meanwhile) neither opens nor is deleted again,
// without a question. The mark is posted as a change; the database refuses real deletions.
// Every post of the list is checked against the user's rights (CashDocRightsRefusal) and by
// CheckCashDoc: a refused card opens again with what was typed and the refusal shown. A document
// that needs confirming (CashDocConfirmation) is asked about once its card closes with OK; No opens
// the card again. The post itself refuses such a document unless that very question (the same
// sums, the same desk's cash) was answered Yes for it: no other way saves it unasked.
class CashDocJournal {
public:
    // The rights are read at every post: the user's own rights changed meanwhile count.
    CashDocJournal(TListController& list, const TUserLaw& law);

    bool change();
    bool markDeleted();
    // What the list shows as its card (its Ui's showCard calls this): the question and the
    // mark while marking, the card (showCard) for a live document otherwise.
    bool card(TListController::CardMode mode, const std::function<bool(const QString&)>& ask,
              const std::function<bool(TListController::CardMode)>& showCard);

private:
    TListController& m_list;
    bool m_marking = false;
    QString m_confirmed; // the question answered Yes for the document about to be posted
};

// The register's movements of the period :beg_per..:end_per by date and key, with the names of
// their desk, employee, counterparty (ID_CLIENT) and item. Read only.
TListController::Definition CashRegisterDefinition();

// Sources of a movement (VID): "Продажи" 1, "Касса" 2.
QString CashMoveSourceCaption(int vid);
// Operations of a movement (VID_OPER), from "Оплата продажи" 1 to "Отмена выдачи денег из
// кассы" 4. A value this version does not know shows its number.
QString CashMoveOperationCaption(int vidOper);

constexpr const char* kChooseKassa = "Выберите кассу";
constexpr const char* kCashSymaNotPositive = "Сумма должна быть больше нуля";
// The amount and the largest the database holds.
constexpr const char* kCashSymaTooLarge =
    "Сумма %1 больше, чем может храниться в базе данных (не более %2)";
// The limit of the settings; the desk's name and its cash; the amount.
constexpr const char* kCashSymaAboveLimit =
    "Сумма больше %1 (порог подтверждения в настройках программы).";
constexpr const char* kCashExpenseAboveBalance = "Расход больше остатка в кассе «%1» (%2).";
constexpr const char* kCashSaveQuestion = "Сохранить документ на %1?";
// Before the reasons of a document saved without its question answered.
constexpr const char* kCashSymaNotConfirmed = "Документ не сохранен: сумма не подтверждена.";
// The kind of the document, the item's name and the item's kind.
constexpr const char* kCashKindMismatch =
    "Вид документа \"%1\" не совпадает с видом статьи \"%2\" (%3)";
