#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>

// An exact decimal number: units * 10^-scale. Money (kopecks at scale 2) and quantities
// (thousandths at scale 3) live as this from the database to the screen and the register, so a
// debt compares exactly with zero and no binary fraction decides a rounding.
struct Decimal {
    int64_t units = 0;
    int scale = 0; // digits after the point, 0..18

    // Reads "-12.50" or "12,5"; ok is false (and the value 0) for anything else.
    static Decimal fromString(QStringView text, bool* ok = nullptr);
    // Reads a number as the locale writes it (group separators allowed); falls back to
    // fromString, so "12.50" also reads under a comma locale.
    static Decimal fromLocaleString(QStringView text, const QLocale& locale = QLocale(),
                                    bool* ok = nullptr);
    // Only for values that arrive as binary floating point from outside (a variant, a driver).
    static Decimal fromDouble(double value, int scale);
    static Decimal kopecks(int64_t k) { return {k, 2}; }

    // "1234.50": the database's and the files' form.
    QString toString() const;
    // "1 234,50" under a Russian locale: the form shown to the user, with `decimals` digits
    // after the point (-1: the value's own scale).
    QString toLocaleString(const QLocale& locale = QLocale(), int decimals = -1) const;
    // For drivers and report values that take binary floating point; never for sums.
    double toDouble() const;
    // The value at another scale, rounded half away from zero when digits are dropped.
    int64_t unitsAt(int newScale) const;
    Decimal rescaled(int newScale) const { return {unitsAt(newScale), newScale}; }
    bool isZero() const { return units == 0; }

    friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
    friend bool operator<(const Decimal& a, const Decimal& b) { return compare(a, b) < 0; }
    friend Decimal operator+(const Decimal& a, const Decimal& b) {
        int s = std::max(a.scale, b.scale);
        return {a.unitsAt(s) + b.unitsAt(s), s};
    }
    friend Decimal operator-(const Decimal& a, const Decimal& b) {
        int s = std::max(a.scale, b.scale);
        return {a.unitsAt(s) - b.unitsAt(s), s};
    }
    Decimal operator-() const { return {-units, scale}; }

private:
    static int compare(const Decimal& a, const Decimal& b);
};
