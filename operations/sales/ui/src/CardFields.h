#pragma once

#include "fb/FbValue.h"

#include <QDialogButtonBox>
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

// OK and Cancel, in Russian.
inline QDialogButtonBox* CardButtons(QWidget* parent) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    return box;
}
