/*
 * Holds the grid's user-visible texts in one table shared by the whole program, which callers read
 * by id and may overwrite, for instance to translate them.
 */
#include "grid/GridTexts.h"

#include <array>

namespace {

// Taken from the last id, so an id added after it must replace it here.
constexpr int kCount = int(GridText::BestFitAllColumns) + 1;

std::array<QString, kCount>& texts() {
    static std::array<QString, kCount> t{
        QStringLiteral("<No data to display>"),
        QStringLiteral("Sort Ascending"),
        QStringLiteral("Sort Descending"),
        QStringLiteral("Clear Sorting"),
        QStringLiteral("Best Fit"),
        QStringLiteral("Best Fit (all columns)"),
    };
    return t;
}

} // namespace

QString gridText(GridText id) {
    return texts()[size_t(id)];
}

void setGridText(GridText id, const QString& text) {
    texts()[size_t(id)] = text;
}
