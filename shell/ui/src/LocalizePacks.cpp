#include "shell/LocalizePacks.h"

#include "grid/GridTexts.h"
#include "shell/StringDictionary.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void LocalizePacks() {
    // Dates, numbers and Qt's own buttons ("Да", "Нет", "Отмена") follow the locale, also on a
    // machine whose locale was never set.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    static bool translated = false;
    if (!translated && QCoreApplication::instance()) {
        // Owned by the application, so it lasts as long as the texts are shown.
        auto* qtTexts = new QTranslator(QCoreApplication::instance());
        if (qtTexts->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qtTexts);
            translated = true;
        } else {
            delete qtTexts;
        }
    }

    const struct {
        GridText id;
        const QString& text;
    } grid[] = {
        {GridText::NoData, Dict::Grid::NoDataInfo},
        {GridText::SortAscending, Dict::Grid::SortAscending},
        {GridText::SortDescending, Dict::Grid::SortDescending},
        {GridText::SortNone, Dict::Grid::SortNone},
        {GridText::BestFit, Dict::Grid::BestFit},
        {GridText::BestFitAllColumns, Dict::Grid::BestFitAllColumns},
    };
    for (const auto& g : grid)
        setGridText(g.id, g.text);
}
