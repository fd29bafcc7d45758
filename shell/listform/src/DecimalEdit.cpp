/*
 * Implements an exact decimal editor on top of a line edit. A validator judges each keystroke
 * against the editor's scale and range, the text is the one place the value is kept, and value()
 * parses it on demand. Leaving the field rewrites the text in its full form.
 */
#include "shell/DecimalEdit.h"

#include <QFocusEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QValidator>

namespace {

// Digits before the point that NUMERIC(18,x) columns hold comfortably.
constexpr int kIntegerDigits = 12;

class DecimalValidator : public QValidator {
public:
    explicit DecimalValidator(DecimalEdit* edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString& input, int&) const override {
        const QString t = input.trimmed();
        const bool negativeAllowed = m_edit->minimum() < Decimal{0, 0};
        if (t.isEmpty() || (negativeAllowed && t == QLatin1String("-")))
            return Intermediate;
        static const QRegularExpression form(QStringLiteral("^-?\\d*([.,]\\d*)?$"));
        if (!form.match(t).hasMatch())
            return Invalid;
        if (t.startsWith(QLatin1Char('-')) && !negativeAllowed)
            return Invalid;
        // For "-12,5" the separator is at 3, giving two digits before it, as the sign is not
        // counted, and one after.
        const qsizetype point = t.indexOf(QRegularExpression(QStringLiteral("[.,]")));
        const qsizetype digitsBefore = (point < 0 ? t.size() : point) - (t.startsWith('-') ? 1 : 0);
        const qsizetype digitsAfter = point < 0 ? 0 : t.size() - point - 1;
        if (digitsBefore > kIntegerDigits || digitsAfter > m_edit->scale())
            return Invalid;
        bool ok = false;
        const Decimal v = Decimal::fromString(t, &ok);
        if (!ok)
            return Intermediate; // "5," or "-": still being typed
        if (m_edit->maximum() < v || v < m_edit->minimum())
            return Invalid;
        return Acceptable;
    }

private:
    DecimalEdit* m_edit;
};

} // namespace

// The range starts at 0, so a minus sign is refused until setRange allows negatives.
DecimalEdit::DecimalEdit(int scale, QWidget* parent)
    : QLineEdit(parent), m_scale(scale), m_min{0, 0}, m_max{999999999999, 0} {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new DecimalValidator(this));
    connect(this, &QLineEdit::textChanged, this, &DecimalEdit::valueChanged);
}

// The text already shown is not checked again.
void DecimalEdit::setRange(const Decimal& minimum, const Decimal& maximum) {
    m_min = minimum;
    m_max = maximum;
}

Decimal DecimalEdit::value() const {
    bool ok = false;
    const Decimal v = Decimal::fromString(text().trimmed(), &ok);
    return ok ? v.rescaled(m_scale) : Decimal{0, m_scale};
}

// Tells a typed 0 from unreadable text, which value() also returns as 0.
bool DecimalEdit::hasValue() const {
    bool ok = false;
    Decimal::fromString(text().trimmed(), &ok);
    return ok;
}

QString DecimalEdit::textOf(const Decimal& value) const {
    QString t = value.rescaled(m_scale).toString();
    t.replace(QLatin1Char('.'), locale().decimalPoint());
    return t;
}

void DecimalEdit::setValue(const Decimal& value) {
    setText(textOf(value));
}

// At scale 2 a typed "5" becomes 5.00 in the locale's form. A lone "-" becomes zero, or is cleared
// where empty is allowed.
void DecimalEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // "5," or an emptied field would otherwise keep showing what is not the value read; an
    // editor that may stay empty keeps showing that it is.
    if (m_emptyAllowed && !hasValue() && !text().isEmpty())
        clear();
    else if (!isReadOnly() && !(m_emptyAllowed && text().isEmpty()) && text() != textOf(value()))
        setValue(value());
}

DecimalEdit* NewMoneyEdit(QWidget* parent) {
    auto* e = new DecimalEdit(2, parent);
    // Counted in hundredths: twelve digits before the point, the most the validator accepts, and
    // two after.
    const Decimal largest{99999999999999, 2};
    e->setRange(-largest, largest);
    return e;
}
