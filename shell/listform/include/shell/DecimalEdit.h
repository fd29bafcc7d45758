#pragma once

#include "base/Decimal.h"

#include <QLineEdit>

// An editor of an exact number: money (2 decimals), quantities (3), percents. What the user
// types is read as a Decimal at the editor's scale, never through binary floating point; only
// digits, one decimal separator (point or comma) and, where the range allows, a minus sign can be
// typed, no more decimals than the scale and nothing beyond the range. A text that does not read
// as a number (empty, a lone sign) counts as 0, and once the editor loses the focus it shows the
// value it reads, at its scale: what it shows is what it stores.
//
// A card binds it like any other editor (TCardForm::bind): the column's exact value is shown and
// the value read is written.
class DecimalEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DecimalEdit(int scale, QWidget* parent = nullptr);

    int scale() const { return m_scale; }
    // The values that can be typed, both included.
    void setRange(const Decimal& minimum, const Decimal& maximum);
    Decimal minimum() const { return m_min; }
    Decimal maximum() const { return m_max; }

    // The value typed, at the editor's scale; 0 when the text does not read as a number.
    Decimal value() const;
    // An editor that may be left empty (a price that must be typed, 0 included): an empty text
    // stays empty and is no value, and a card shows an empty column value as an empty text.
    void setEmptyAllowed(bool allowed) { m_emptyAllowed = allowed; }
    bool emptyAllowed() const { return m_emptyAllowed; }
    // Whether the text reads as a number.
    bool hasValue() const;
    // Shows the value at the editor's scale with the locale's decimal separator.
    void setValue(const Decimal& value);
    // The text setValue shows for the value.
    QString textOf(const Decimal& value) const;

signals:
    // The value changed, by the user or by setValue.
    void valueChanged();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_scale;
    Decimal m_min;
    Decimal m_max;
    bool m_emptyAllowed = false;
};

// A money field of a card: kopecks, up to 999 999 999 999,99 either way. A minus sign can be
// typed, so that a negative amount reaches the save, which refuses it with its reason, rather
// than the field dropping the sign unseen.
DecimalEdit* NewMoneyEdit(QWidget* parent = nullptr);
