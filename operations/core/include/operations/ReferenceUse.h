#pragma once

#include "shell/TListController.h"

#include <QString>
#include <functional>
#include <vector>

// What keeps a reference row (a hall, goods item, price list, cash desk, income or expense item,
// counterparty) from being deleted: the stored rows that still name it. A document naming a
// deleted row would show nothing where the row was; such a delete is refused, saying what still
// uses the row.

// One kind of row that names a reference row: the select that counts them, given the row's key
// as :ID, and the sentence that says so, with %1 for the count ("Кабинет используется в
// продажах: %1").
struct ReferenceUse {
    const char* countSql;
    const char* sentence;
};

// The sentence of every kind of row that names the key, one a line, in the order given; empty
// when nothing names it. Key 0 names nothing.
QString ReferenceUseText(FbConnection& conn, const std::vector<ReferenceUse>& uses, int key);

// What a delete refused by a document that another workstation is storing at that moment says.
inline constexpr const char* kReferenceBeingNamed =
    "Запись нельзя удалить: на другом рабочем месте сейчас сохраняется документ, в котором она "
    "выбрана.";

// Makes the list's "Удалить" refuse a row that something still names, and show why. The uses are
// counted before the question, so that nothing is asked about a row that stays, and again when
// the delete is refused or done: a row another workstation stored in the meantime makes the
// database refuse the delete (the rows name the reference book's table of keys by foreign keys,
// and the row's key goes with it) and is counted then; one it is storing at that moment, not
// committed yet, refuses it as well (kReferenceBeingNamed), so nothing is left naming a deleted
// row. Checks and hooks the list had already run as before, its own checks first.
void GuardReferenceDelete(TListController& list, std::vector<ReferenceUse> uses,
                          std::function<void(const QString& text)> show);
