#include "grid/GridView.h"
#include "registry/SettingsStore.h"
#include "shell/StringDictionary.h"
#include "shell/UMyForm.h"
#include "shell/UProgramLook.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

class TFrmLookProbe : public TMyForm<QWidget> {
    Q_OBJECT
};

class TFrmLookDialog : public TMyForm<QDialog> {
    Q_OBJECT
public:
    explicit TFrmLookDialog(bool fixed = false) {
        setFixedContent(fixed);
        auto* lay = new QVBoxLayout(this);
        lay->addWidget(new QLineEdit(this));
        extra = new QLabel(QStringLiteral("Строка, которая появляется потом"), this);
        extra->hide();
        lay->addWidget(extra);
        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        lay->addWidget(box);
    }
    QLabel* extra;
};

class ProgramLook : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setFolder(dir.path()); }
    void TearDown() override { SettingsStore::setFolder(QString()); }
    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Lets the queued fitting of the look run.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    QTemporaryDir dir;
    TProgramLook look;
};

} // namespace

TEST_F(ProgramLook, AWindowStoredOrDesignedLargerThanTheScreenOpensWithinIt) {
    const QRect avail = available();
    const int title = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    {
        // Stored by a larger screen, its title bar within reach.
        QSettings s(SettingsStore::filePath(), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Forms/tfrmlookprobe"));
        s.setValue("state", 0);
        s.setValue("left", 10);
        s.setValue("top", title + 10);
        s.setValue("width", avail.width() + 600);
        s.setValue("height", avail.height() + 400);
    }
    TFrmLookProbe stored;
    stored.show();
    EXPECT_TRUE(avail.contains(stored.geometry().adjusted(0, -title, 0, 0)))
        << stored.geometry().width() << "x" << stored.geometry().height();

    // Designed larger, with nothing stored: a window of the program and a dialog of Qt's.
    TFrmLookDialog designed;
    designed.resize(avail.width() + 300, avail.height() + 300);
    designed.show();
    EXPECT_TRUE(avail.contains(designed.geometry().adjusted(0, -title, 0, 0)));
    QDialog plain;
    plain.resize(avail.width() + 300, avail.height() + 300);
    plain.show();
    settle();
    EXPECT_TRUE(avail.contains(plain.geometry().adjusted(0, -title, 0, 0)));
    // A window that fits stays where and as large as it is.
    QDialog small;
    small.setGeometry(avail.left() + 50, avail.top() + title + 50, 300, 200);
    small.show();
    settle();
    EXPECT_EQ(small.geometry(), QRect(avail.left() + 50, avail.top() + title + 50, 300, 200));
}

TEST_F(ProgramLook, DialogsOfferClosingOnlyUnlessTheyAskedToBeMaximised) {
    const auto closeOnly = [](const QWidget& w) {
        const Qt::WindowFlags f = w.windowFlags();
        return (f & Qt::CustomizeWindowHint) && (f & Qt::WindowCloseButtonHint) &&
               !(f & Qt::WindowMaximizeButtonHint) && !(f & Qt::WindowMinimizeButtonHint);
    };
    TFrmLookDialog ours;
    EXPECT_TRUE(closeOnly(ours)); // before it is ever shown
    QDialog qts;
    qts.show();
    EXPECT_TRUE(closeOnly(qts));
    QMessageBox box(QMessageBox::Information, QStringLiteral("Кассы"), QStringLiteral("Текст"));
    box.show();
    EXPECT_TRUE(closeOnly(box));
    // A preview asks for its maximise button and keeps it.
    QDialog preview;
    preview.setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    preview.show();
    EXPECT_TRUE(preview.windowFlags() & Qt::WindowMaximizeButtonHint);
    // A main window is no dialog.
    TFrmLookProbe window;
    window.show();
    EXPECT_FALSE(window.windowFlags() & Qt::CustomizeWindowHint);
}

TEST_F(ProgramLook, ADialogOfFixedContentIsAsLargeAsItsContentsAndTitleAndFollowsThem) {
    TFrmLookDialog card(true);
    card.setWindowTitle(QStringLiteral("Карточка с длинным заголовком для проверки ширины"));
    card.resize(700, 500); // a designed size larger than the fields: no empty strips
    card.show();
    settle();
    EXPECT_EQ(card.minimumSize(), card.maximumSize()); // nothing to resize: no grips
    EXPECT_LT(card.height(), 300);
    EXPECT_GE(card.width(), TitleBarWidth(card.windowTitle()));
    const int before = card.height();
    card.extra->show();
    settle();
    EXPECT_GT(card.height(), before);
    EXPECT_EQ(card.minimumSize(), card.maximumSize());

    // Another dialog keeps its designed size and can be resized.
    TFrmLookDialog memo(false);
    memo.resize(500, 400);
    memo.show();
    settle();
    EXPECT_EQ(memo.size(), QSize(500, 400));
    EXPECT_NE(memo.minimumSize(), memo.maximumSize());
}

TEST_F(ProgramLook, MessageBoxTitlesFitTheirTitleBarsOrBecomeShortWithTheDetailInTheText) {
    const struct {
        QString title;
        QString text;
        QString shownTitle;
        QString textStart;
    } cases[] = {
        // A short title over a short question: the box is widened for it.
        {QStringLiteral("Пользователи"), QStringLiteral("Удалить?"), QStringLiteral("Пользователи"),
         QStringLiteral("Удалить?")},
        // The caption ends with what the text says first: only its start stays.
        {QStringLiteral("Ошибка подключения к базе Нет связи с сервером базы данных"),
         QStringLiteral("Нет связи с сервером базы данных\nПроверьте, что сервер включен."),
         QStringLiteral("Ошибка подключения к базе"),
         QStringLiteral("Нет связи с сервером базы данных")},
        // Any other long caption moves to the head of the text; the program's name is the title.
        {QStringLiteral("Восстановление из резервной копии базы данных невозможно в этот раз"),
         QStringLiteral("Другие пользователи работают в базе"), Dict::ProgramName,
         QStringLiteral("Восстановление из резервной копии базы данных невозможно в этот раз\n"
                        "Другие пользователи работают в базе")},
    };
    for (const auto& c : cases) {
        QMessageBox box(QMessageBox::Warning, c.title, c.text, QMessageBox::Ok);
        box.show();
        settle();
        EXPECT_EQ(box.windowTitle(), c.shownTitle);
        EXPECT_TRUE(box.text().startsWith(c.textStart)) << box.text().toStdString();
        const int need = TitleBarWidth(box.windowTitle());
        EXPECT_LE(need, kMessageBoxTitleLimit);
        EXPECT_GE(box.width(), need) << c.title.toStdString();
        box.close();
    }
}

TEST_F(ProgramLook, MessageBoxesAndDialogButtonsTakeTheirIconsFromTheBreezeTheme) {
    bool installed = false;
    for (const QString& dir : QIcon::themeSearchPaths())
        installed = installed || QFile::exists(dir + QStringLiteral("/breeze/index.theme"));
    if (!installed)
        GTEST_SKIP() << "the Breeze icon theme is not installed";
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("breeze"));
    const struct {
        QStyle::StandardPixmap sp;
        const char* name;
    } icons[] = {{QStyle::SP_MessageBoxInformation, "dialog-information"},
                 {QStyle::SP_MessageBoxWarning, "dialog-warning"},
                 {QStyle::SP_MessageBoxCritical, "dialog-error"},
                 {QStyle::SP_MessageBoxQuestion, "dialog-question"},
                 {QStyle::SP_DialogOkButton, "dialog-ok"},
                 {QStyle::SP_DialogCancelButton, "dialog-cancel"}};
    for (const auto& i : icons)
        EXPECT_EQ(QApplication::style()->standardIcon(i.sp).name(), QLatin1String(i.name))
            << i.name;
    // A message box draws that very icon.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Кассы"), QStringLiteral("Текст"));
    const QImage shown = box.iconPixmap().toImage();
    const QImage theme = QIcon::fromTheme(QStringLiteral("dialog-warning"))
                             .pixmap(box.iconPixmap().deviceIndependentSize().toSize())
                             .toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
              theme.convertToFormat(QImage::Format_ARGB32));
}

namespace {

// A list of halls whose column of names fills the grid.
class TFrmNamesProbe : public TMyForm<QWidget> {
    Q_OBJECT
public:
    TFrmNamesProbe() {
        model = std::make_unique<MemTableModel>(
            QStringList{"NAME", "MIN"},
            std::vector<GridColumn>{
                {.field = "NAME", .caption = "Кабинет", .stretch = true},
                {.field = "MIN", .caption = "Время уборки", .alignment = Qt::AlignRight}});
        grid = new GridView(this);
        grid->setObjectName(QStringLiteral("grid"));
        grid->setGridModel(model.get());
        auto* lay = new QVBoxLayout(this);
        lay->addWidget(grid);
        model->setRows({{QStringLiteral("Сауна"), 45}, {QStringLiteral("Зал «Лотос»"), 30}});
    }
    std::unique_ptr<MemTableModel> model;
    GridView* grid;
};

} // namespace

TEST_F(ProgramLook, AColumnOfNamesStoredFillingAWideWindowFitsASmallerOne) {
    {
        TFrmNamesProbe wide;
        wide.resize(700, 300);
        wide.show();
        settle();
        ASSERT_GT(wide.grid->columnWidth(0), 450);
        wide.close();
    }
    {
        QSettings s(SettingsStore::filePath(), QSettings::IniFormat);
        s.setValue("Forms/tfrmnamesprobe/width", 300);
    }
    TFrmNamesProbe small;
    small.show();
    settle();
    ASSERT_EQ(small.width(), 300);
    // The names take what the other column leaves: no scroll bar across the grid.
    EXPECT_EQ(small.grid->columnWidth(0),
              small.grid->viewport()->width() - small.grid->columnWidth(1));
    EXPECT_EQ(small.grid->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ProgramLook, AStoredWidthIsALeastWidthUnlessTheUserChoseIt) {
    const auto fitted = [](const TFrmNamesProbe& w) {
        return w.grid->fontMetrics().horizontalAdvance(QStringLiteral("Время уборки"));
    };
    {
        // Stored narrower than the column's texts: the texts widen it again.
        TFrmNamesProbe first;
        first.show();
        settle();
        first.grid->horizontalHeader()->resizeSection(1, 20);
        first.close();
    }
    {
        TFrmNamesProbe again;
        again.show();
        settle();
        EXPECT_GE(again.grid->columnWidth(1), fitted(again));
        // The user drags the column narrower: that width is his.
        QHeaderView* h = again.grid->horizontalHeader();
        const int edge = h->sectionViewportPosition(1) + h->sectionSize(1) - 1;
        const int y = h->height() / 2;
        const QPoint to(edge - (h->sectionSize(1) - 30), y);
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        QTest::mouseMove(h->viewport(), to);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, to);
        ASSERT_TRUE(again.grid->userWidth(1));
        again.close();
    }
    TFrmNamesProbe third;
    third.show();
    settle();
    EXPECT_TRUE(third.grid->userWidth(1));
    EXPECT_LT(third.grid->columnWidth(1), fitted(third));
}

#include "test_program_look.moc"

// Qt's own file dialog, as the program opens it for a report or a backup: the sizes, kinds and
// dates of a folder's files show whole, the names taking the rest.
TEST_F(ProgramLook, FileDialogsShowSizesKindsAndDatesWhole) {
    QTemporaryDir folder;
    for (const char* name : {"Копия базы от понедельника.zip", "Продажи за период.mer"}) {
        QFile f(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(12345, 'x'));
    }
    QFileDialog dialog(nullptr, QStringLiteral("Импорт отчетов"), folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Qt's own column widths are fixed, whatever the texts: a larger font shows what a screen
    // of other metrics shows.
    QFont large = dialog.font();
    large.setPointSize(large.pointSize() * 3 / 2);
    dialog.setFont(large);
    dialog.show();
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    const QAbstractItemModel* model = details->model();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(details->rootIndex()), 2, 5000);
    settle();
    const QFontMetrics fm(details->font());
    for (int r = 0; r < 2; ++r)
        for (int c = 1; c < details->header()->count(); ++c) {
            const QString text = model->index(r, c, details->rootIndex()).data().toString();
            EXPECT_FALSE(text.isEmpty()) << r << " " << c;
            EXPECT_LE(fm.horizontalAdvance(text), details->columnWidth(c)) << text.toStdString();
        }
    // The names take what the other columns leave.
    const int total = [&] {
        int sum = 0;
        for (int c = 0; c < details->header()->count(); ++c)
            sum += details->columnWidth(c);
        return sum;
    }();
    EXPECT_LE(total, details->viewport()->width());
    EXPECT_GE(total, details->viewport()->width() - 2);
    dialog.reject();
}
