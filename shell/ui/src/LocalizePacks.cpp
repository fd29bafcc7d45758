#include "shell/LocalizePacks.h"

#include "grid/GridTexts.h"
#include "shell/StringDictionary.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>

namespace {

// Qt 6 asks the kinds of the file dialog's entries ("Folder", "File", "%1 File", "Drive") under
// a context of their own; the Russian texts of this Qt version still keep them under the file
// dialog's, where they are looked up.
class MovedContextTranslator : public QTranslator {
public:
    MovedContextTranslator(const QTranslator& qtTexts, QObject* parent)
        : QTranslator(parent), m_qtTexts(qtTexts) {}
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        return m_qtTexts.translate("QFileDialog", sourceText, disambiguation, n);
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator& m_qtTexts;
};

// Qt's file dialog writes sizes and dates as the system's locale does; the program's own
// locale says them instead.
class LocaleFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files) {
            const QModelIndex source = mapToSource(index);
            if (source.column() == 3)
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            if (source.column() == 1 && !files->isDir(source))
                return QLocale().formattedDataSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Qt sizes the date column of its file dialog for a short American date. Where a date of this
// locale needs more, the column is widened and the name column gives way as far as the list's
// width needs it, down to a name of a dozen letters.
void FitDateColumn(QFileDialog* dialog) {
    auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list || list->header()->count() < 4)
        return;
    QHeaderView* header = list->header();
    const QFontMetrics fm(list->font());
    const QString widest =
        QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
    // The item's text margins on both sides, and room to spare.
    const int need = fm.horizontalAdvance(widest) + fm.horizontalAdvance(QStringLiteral("ww"));
    if (header->sectionSize(3) >= need)
        return;
    header->resizeSection(3, need);
    int used = 0;
    for (int i = 0; i < header->count(); ++i)
        if (!header->isSectionHidden(i))
            used += header->sectionSize(i);
    const int over = used - list->viewport()->width();
    if (over > 0)
        header->resizeSection(0, std::max(fm.horizontalAdvance(QLatin1Char('w')) * 12,
                                          header->sectionSize(0) - over));
}

// Gives every file dialog of Qt's own the model above, just before it first shows; a dialog
// that brings a model of its own keeps it.
class FileDialogLocale : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Polish) {
            if (auto* dialog = qobject_cast<QFileDialog*>(watched);
                dialog && !dialog->proxyModel()) {
                dialog->setProxyModel(new LocaleFileModel(dialog));
                // Once it is laid out.
                QTimer::singleShot(0, dialog, [dialog] { FitDateColumn(dialog); });
            }
        }
        return false;
    }
};

// Qt's Russian texts: those that travel with the program first, then Qt's own.
bool InstallQtTexts(QCoreApplication& app) {
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // Owned by the application, so they last as long as the texts are shown.
    auto* qtTexts = new QTranslator(&app);
    for (const QString& folder : folders) {
        if (qtTexts->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
            QCoreApplication::installTranslator(qtTexts);
            QCoreApplication::installTranslator(new MovedContextTranslator(*qtTexts, &app));
            return true;
        }
    }
    delete qtTexts;
    return false;
}

} // namespace

void LocalizePacks() {
    // Dates, numbers and Qt's own buttons ("Да", "Нет", "Отмена") follow the locale, also on a
    // machine whose locale was never set.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    static bool translated = false;
    static bool dialogsFollowLocale = false;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (!translated)
            translated = InstallQtTexts(*app);
        if (!dialogsFollowLocale && qobject_cast<QApplication*>(app) &&
            QLocale().name() != QLocale::system().name()) {
            app->installEventFilter(new FileDialogLocale(app));
            dialogsFollowLocale = true;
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
