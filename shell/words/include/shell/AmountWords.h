#pragma once

#include <QString>
#include <QtGlobal>

namespace brindova::words {

// The three grammatical forms of a unit word: for one ("рубль"), few ("рубля"), many ("рублей").
struct WordForms {
    QString one;
    QString few;
    QString many;
};

// Spells a number in Russian words; every word carries a trailing blank, zero gives "ноль".
// Negative numbers and numbers of 10^15 and above give the empty text: the word tables end at
// trillions, so a larger count of trillions has no words.
QString Propis(qint64 value);

// Splits "one;few;many"; a missing form is empty.
WordForms SplitWordForms(const QString& forms);

// The form that goes with the count; a negative count takes the many-form.
QString WordFormInt64(const QString& forms, qint64 count);
QString WordFormInt(qint32 count, const QString& forms);

} // namespace brindova::words
