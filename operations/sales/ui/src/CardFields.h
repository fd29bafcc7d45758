#pragma once

#include "fb/FbValue.h"
#include "shell/DecimalEdit.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <climits>

// Editors shared by the sale cards.

// A spin box for an integer column that may be empty (a shift, a number of clients): below its
// first number it shows nothing, which stands for the empty value.
inline void SetUpOptionalInt(QSpinBox* spin) {
    spin->setRange(-1, INT_MAX);
    spin->setSpecialValueText(QStringLiteral(" "));
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
inline void ShowOptionalInt(QSpinBox* spin, const FbValue& v) {
    spin->setValue(v.isNull() ? -1 : v.toInt());
}
inline FbValue OptionalInt(const QSpinBox* spin) {
    return spin->value() < 0 ? FbValue() : FbValue(spin->value());
}

// A named editor of the card.
template <class Editor, class... Args>
Editor* CardEditor(const char* name, QWidget* parent, Args... args) {
    auto* e = new Editor(args..., parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}
// The line's shift (empty allowed), changed only with right 28.
inline QSpinBox* SmenaEdit(bool mayChange, QWidget* parent) {
    auto* spin = CardEditor<QSpinBox>("EIdSmena", parent);
    SetUpOptionalInt(spin);
    spin->setEnabled(mayChange);
    return spin;
}
// A discount in percent: 0 to 100, two decimals.
inline DecimalEdit* DiscountEdit(const char* name, QWidget* parent) {
    auto* e = CardEditor<DecimalEdit>(name, parent, 2);
    e->setRange(Decimal{0, 0}, Decimal{100, 0});
    return e;
}
// The sum the card works out: shown only.
inline DecimalEdit* SumEdit(QWidget* parent) {
    auto* e = CardEditor<DecimalEdit>("ESyma", parent, 2);
    e->setEnabled(false);
    return e;
}
inline QLineEdit* CommentEdit(QWidget* parent) {
    auto* e = CardEditor<QLineEdit>("EKomment", parent);
    e->setMaxLength(1000);
    return e;
}

// OK and Cancel, in Russian.
inline QDialogButtonBox* CardButtons(QWidget* parent) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    return box;
}
