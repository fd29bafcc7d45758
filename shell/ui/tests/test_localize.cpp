/*
 * Checks that LocalizePacks gives Russian words to Qt's own buttons, menus and file dialogs and to
 * the grid's texts, and that the old version dialog takes its sentences and choices from Dict. The
 * first three tests call LocalizePacks before they build a widget, then read the texts the widgets
 * really show. The texts of the grid are shared by the whole process, so a test that changes one
 * has to set it back.
 */
#include "grid/GridTexts.h"
#include "grid/GridView.h"
#include "shell/LocalizePacks.h"
#include "shell/StringDictionary.h"
#include "shell/UOldVerDlg.h"
#include "shell/UTQConvert.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Drops the mnemonic marks, so "&Да" compares equal to "Да" wherever the translation puts its
// mark. The argument is a copy, so the caller's text stays as it is.
QString plain(QString text) {
    return text.remove(u'&');
}

} // namespace

TEST(LocalizePacks, QtsOwnButtonsAndMenusSpeakRussian) {
    LocalizePacks();
    QMessageBox question(QMessageBox::Question, QString(), QStringLiteral("Удалить?"),
                         QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(plain(question.button(QMessageBox::Yes)->text()), QStringLiteral("Да"));
    EXPECT_EQ(plain(question.button(QMessageBox::No)->text()), QStringLiteral("Нет"));
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(plain(box.button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Отмена"));
    QLineEdit edit;
    // The caller owns this menu. Declared after edit, it is destroyed before it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    // An action's text may carry its shortcut after a tab: "&Копировать\tCtrl+C" is cut down to
    // "Копировать".
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items << plain(a->text()).section(u'\t', 0, 0);
    EXPECT_TRUE(items.contains(QStringLiteral("Копировать"))) << items.join(u',').toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Вставить"))) << items.join(u',').toStdString();
}

TEST(LocalizePacks, FileDialogsSayKindsDatesAndSizesInRussian) {
    LocalizePacks();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Архивы")));
    QFile file(dir.filePath(QStringLiteral("b.zip")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3 * 1024, 'x'));
    // Written out before the time is set; otherwise the buffered bytes would reach the disk at
    // close and replace the stamp with the current time.
    file.flush();
    const QDateTime stamp(QDate(2026, 12, 16), QTime(13, 5));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();

    QFileDialog dialog(nullptr, QString(), dir.path());
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    // Returns the texts of all columns in the row with this name, or an empty list if there is
    // none. The later checks for a size of 4 therefore also prove that the row was found.
    const auto row = [view](const QString& name) {
        QStringList cells;
        const QAbstractItemModel* m = view->model();
        for (int r = 0; r < m->rowCount(view->rootIndex()); ++r)
            if (m->index(r, 0, view->rootIndex()).data().toString() == name)
                for (int c = 0; c < m->columnCount(view->rootIndex()); ++c)
                    cells << m->index(r, c, view->rootIndex()).data().toString();
        return cells;
    };
    // The file dialog's model reads the folder in the background, so the test waits for both
    // entries before it looks up rows.
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()), 2, 10000);
    const QStringList folder = row(QStringLiteral("Архивы"));
    ASSERT_EQ(folder.size(), 4);
    EXPECT_EQ(folder[2], QStringLiteral("Папка"));
    const QStringList archive = row(QStringLiteral("b.zip"));
    ASSERT_EQ(archive.size(), 4);
    // Sizes and dates are compared with what the current locale produces, so the test holds under
    // any locale. The literal date is checked only when that locale is Russian.
    EXPECT_EQ(archive[1], QLocale().formattedDataSize(3 * 1024));
    EXPECT_FALSE(archive[2].contains(QStringLiteral("File"))) << archive[2].toStdString();
    EXPECT_EQ(archive[3], QLocale().toString(stamp, QLocale::ShortFormat));
    if (QLocale().language() == QLocale::Russian) {
        EXPECT_EQ(archive[3], QStringLiteral("16.12.2026 13:05"));
    }
    // The dialog's own words.
    QStringList labels;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        labels << plain(l->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("Имя файла:"))) << labels.join(u',').toStdString();
    // The date is shown whole.
    QTRY_VERIFY_WITH_TIMEOUT(view->header()->sectionSize(3) >=
                                 view->fontMetrics().horizontalAdvance(archive[3] + "ww"),
                             5000);
}

TEST(LocalizePacks, GridsSayTheirOwnTextsInRussian) {
    LocalizePacks();
    EXPECT_EQ(gridText(GridText::NoData), QStringLiteral("<Данных для отображения нет>"));

    MemTableModel rooms({"NAME"}, {{.field = "NAME", .caption = "Кабинет"}});
    GridView view;
    view.setGridModel(&rooms);
    view.resize(400, 200);
    const QImage empty = view.viewport()->grab().toImage();
    // An empty grid is painted with and without the text, and the two pictures must differ. The
    // LocalizePacks call after the second picture restores the text for whatever runs next.
    setGridText(GridText::NoData, QString());
    const QImage blank = view.viewport()->grab().toImage();
    LocalizePacks();
    EXPECT_NE(empty, blank); // the text is painted

    rooms.setRows({{"Сауна"}, {"Лотос"}, {"Массаж"}});
    // Selects "Лотос", the second row. Ascending order is Лотос, Массаж, Сауна, so after the sort
    // the current cell must still be "Лотос", now at view row 0, while sourceRow still gives 1.
    view.selectRow(1);
    std::unique_ptr<QMenu> menu(view.createHeaderMenu(0));
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Сортировка по возрастанию"),
                                  QStringLiteral("Сортировка по убыванию"), Dict::Grid::SortNone,
                                  Dict::Grid::BestFit, Dict::Grid::BestFitAllColumns}));
    menu->actions()[0]->trigger();
    EXPECT_EQ(view.currentIndex().data().toString(), QStringLiteral("Лотос"));
    EXPECT_EQ(view.currentIndex().row(), 0);
    EXPECT_EQ(view.sourceRow(view.currentIndex().row()), 1);
}

TEST(LocalizePacks, TheOldVersionDialogReadsTheDictionary) {
    struct Case {
        qint64 base, exe;
        // A reference into Dict, not a copy; the dictionary's strings must outlive the table of
        // cases.
        const QString& sentence;
        QStringList choices;
    } cases[] = {
        {1000000,
         2000000,
         Dict::BaseVersionLower,
         {Dict::CloseProgram, Dict::ChooseOtherBase, Dict::UpgradeBaseToProgram}},
        {2000000, 1000000, Dict::BaseVersionHigher, {Dict::CloseProgram, Dict::ChooseOtherBase}},
    };
    // A base older than the program offers three choices, the upgrade among them; a newer base
    // offers only closing or choosing another base.
    for (const Case& c : cases) {
        TFrmOldVerDlg dlg(QStringLiteral("/data/club.fdb"), c.base, c.exe);
        // Only the end of the message is compared, so text may stand before the sentence.
        EXPECT_TRUE(dlg.lblMessage->text().endsWith(
            c.sentence.arg(VersionNumToStr(c.base), VersionNumToStr(c.exe))));
        QStringList shown;
        for (QRadioButton* b : dlg.rgSelAct->findChildren<QRadioButton*>())
            shown << b->text();
        // The lists are compared in order, so an extra, missing or moved button fails the test.
        EXPECT_EQ(shown, c.choices);
    }
}
