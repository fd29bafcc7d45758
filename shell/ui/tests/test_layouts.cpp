/*
 * Checks that forms built on TMyForm bring back their position, size, state, splitter panes and
 * columns from an ini file. The fixture points SettingsStore at a temporary folder. A test then
 * either runs a probe window through show and close, or writes keys by hand and shows a window.
 * Stored values are applied by show and written back by close, accept or reject, so hand-written
 * keys must be in place before show. Inner blocks end the first window or the QSettings object,
 * which flushes its values, before the next window opens.
 */
#include "shell/UMyForm.h"

#include "registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>

namespace {

// The labels matter beyond display: column layouts are stored and matched by these names, as in
// the keys "Tview1/auto/c0/name" and "Lview2/c0/name". The parent owns the model.
QStandardItemModel* columnsModel(QObject* parent, const QStringList& names) {
    auto* m = new QStandardItemModel(2, int(names.size()), parent);
    m->setHorizontalHeaderLabels(names);
    return m;
}

// A window with two splitters, a grid, a tree list and a second grid in that component order.
class TFrmLayoutProbe : public TMyForm<QWidget> {
    Q_OBJECT
public:
    // The order in which the children are created fixes the numbers in the stored keys: grdSales
    // is Tview1, tlTree is Lview2, grdLines is Tview3. Adding or moving a widget here shifts the
    // keys that the tests write by hand.
    TFrmLayoutProbe() {
        splMain = new QSplitter(Qt::Horizontal, this);
        splMain->setObjectName(QStringLiteral("splMain"));
        grdSales = new QTableView(splMain);
        grdSales->setObjectName(QStringLiteral("grdSales"));
        grdSales->setModel(columnsModel(this, {"Зал", "Начало", "Конец", "Сумма"}));
        splRight = new QSplitter(Qt::Vertical, splMain);
        splRight->setObjectName(QStringLiteral("splRight"));
        tlTree = new QTreeView(splRight);
        tlTree->setObjectName(QStringLiteral("tlTree"));
        tlTree->setModel(columnsModel(this, {"A", "B", "C"}));
        // By default a tree's header stretches its last section over the free space, which would
        // override the widths that the tests set or store for column 2.
        tlTree->header()->setStretchLastSection(false);
        grdLines = new QTableView(splRight);
        grdLines->setObjectName(QStringLiteral("grdLines"));
        grdLines->setModel(columnsModel(this, {"Товар", "Цена"}));
        resize(500, 360);
        // A hidden widget gets its resize event only when it is shown, so the splitter is laid out
        // once by hand here.
        splMain->setGeometry(rect());
    }
    void resizeEvent(QResizeEvent*) override { splMain->setGeometry(rect()); }

    QSplitter* splMain;
    QSplitter* splRight;
    QTableView* grdSales;
    QTreeView* tlTree;
    QTableView* grdLines;
};

// The class name in lower case becomes the settings group, "Forms/tfrmdialogprobe", so renaming
// the class breaks the keys spelled out below.
class TFrmDialogProbe : public TMyForm<QDialog> {
    Q_OBJECT
public:
    TFrmDialogProbe() { resize(300, 200); }
};

class Layouts : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setFolder(dir.path()); }
    void TearDown() override { SettingsStore::setFolder(QString()); }
    // Opens the store's file anew at each call. Used as a temporary, the object is destroyed, and
    // its changes flushed, at the end of the statement.
    QSettings settings() const {
        return QSettings(SettingsStore::filePath(), QSettings::IniFormat);
    }
    // Uses the whole screen, not the part left free by panels. A width of 500 on a screen of 1920
    // gives 960 - 250 = 710. Halves round to the even neighbour in the default rounding mode:
    // 262.5 becomes 262.
    QPoint centredPos(const QWidget& w) const {
        const QRect g = QGuiApplication::primaryScreen()->geometry();
        return {int(std::nearbyint(g.width() / 2.0 - w.width() / 2.0)),
                int(std::nearbyint(g.height() / 2.0 - w.height() / 2.0))};
    }
    QTemporaryDir dir;
};

const QString kKey = QStringLiteral("Forms/tfrmlayoutprobe");

TEST_F(Layouts, FirstShowIsCentredAndCloseStoresEverything) {
    TFrmLayoutProbe w;
    w.show();
    EXPECT_EQ(w.pos(), centredPos(w));
    w.close();
    QSettings s = settings();
    s.beginGroup(kKey);
    for (const char* v : {"state", "left", "top", "width", "height"})
        EXPECT_TRUE(s.contains(QLatin1String(v))) << v;
    // Splitters count on their own; grids and tree lists share one counter.
    EXPECT_EQ(s.childGroups(), QStringList({"Lview2", "Tview1", "Tview3", "spl1", "spl2"}));
    EXPECT_EQ(s.value("spl1/name").toString(), "splMain");
    EXPECT_EQ(s.value("Tview1/name").toString(), "grdSales");
    EXPECT_EQ(s.value("Lview2/name").toString(), "tlTree");
    EXPECT_EQ(s.value("Tview3/name").toString(), "grdLines");
}

TEST_F(Layouts, RoundTrip) {
    int firstPane = 0;
    {
        TFrmLayoutProbe w;
        w.show();
        w.move(40, 50);
        w.resize(640, 420);
        // Lets the resize reach the splitter first, so that the pane sizes are set within the
        // final width of 640.
        QApplication::processEvents();
        w.splMain->setSizes({200, 400});
        // The splitter spreads the requested 200 and 400 over its real width, so the size it
        // settled on is read back and compared later instead of 200.
        firstPane = w.splMain->sizes().value(0);
        w.grdSales->horizontalHeader()->resizeSection(0, 123);
        w.grdSales->horizontalHeader()->hideSection(1);
        // moveSection takes visual positions. Nothing has been moved yet, so visual 3 is still
        // logical column 3, and the later check asks for visualIndex(3) to be 0.
        w.grdSales->horizontalHeader()->moveSection(3, 0);
        w.tlTree->header()->resizeSection(2, 91);
        w.tlTree->header()->hideSection(1);
        w.close();
    }
    TFrmLayoutProbe w;
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.pos(), QPoint(40, 50));
    EXPECT_EQ(w.size(), QSize(640, 420));
    // Guards the next comparison: two collapsed panes would be equal as well.
    EXPECT_GT(firstPane, 150);
    EXPECT_EQ(w.splMain->sizes().value(0), firstPane);
    auto* h = w.grdSales->horizontalHeader();
    EXPECT_EQ(h->sectionSize(0), 123);
    EXPECT_TRUE(h->isSectionHidden(1));
    EXPECT_EQ(h->visualIndex(3), 0);
    EXPECT_EQ(w.tlTree->header()->sectionSize(2), 91);
    EXPECT_TRUE(w.tlTree->header()->isSectionHidden(1));
    EXPECT_FALSE(w.tlTree->header()->isSectionHidden(0));
}

// A pane hidden when the window closes is stored at the size it comes back with, never as 0;
// a stored 0 (older layouts have it) is passed over.
TEST_F(Layouts, AHiddenPaneIsNeverStoredCollapsed) {
    {
        TFrmLayoutProbe w;
        w.show();
        w.resize(640, 420);
        QApplication::processEvents();
        w.splMain->setSizes({250, 390});
        QApplication::processEvents();
        w.grdSales->hide();
        w.resize(600, 420); // laid out again while hidden
        QApplication::processEvents();
        w.close();
    }
    // The pane was set to about 250 in a window of 640. Scaled to the window of 600 that would be
    // about 234, so the range accepts the size from before hiding as well as one adjusted to the
    // narrower window.
    const int stored = settings().value(kKey + "/spl1/width").toInt();
    EXPECT_GE(stored, 200);
    EXPECT_LE(stored, 250);
    {
        QSettings s = settings();
        // Only the width is overwritten. The name beside it still matches splMain, so the zero
        // itself is what the next window has to pass over.
        s.setValue(kKey + "/spl1/width", 0);
    }
    TFrmLayoutProbe w;
    w.show();
    QApplication::processEvents();
    EXPECT_GT(w.splMain->sizes().value(0), 0);
    EXPECT_GT(w.splMain->sizes().value(1), 0);
}

TEST_F(Layouts, MaximizedWindowComesBackMaximized) {
    {
        TFrmLayoutProbe w;
        w.showMaximized();
        QApplication::processEvents();
        w.close();
    }
    EXPECT_EQ(settings().value(kKey + "/state").toInt(), 1);
    TFrmLayoutProbe w;
    // A plain show, so the maximised state can come only from the store.
    w.show();
    EXPECT_TRUE(w.isMaximized());
}

TEST_F(Layouts, BrokenValuesAreSkipped) {
    {
        QSettings s = settings();
        s.beginGroup(kKey);
        s.setValue("state", "x");
        s.setValue("left", "abc");
        // Top, width and height are readable here, but left is not. The window is expected
        // centred, so a readable top is not used without its left.
        s.setValue("top", 10);
        s.setValue("width", 300);
        s.setValue("height", 200);
        s.setValue("spl1/name", "splMain");
        s.setValue("spl1/width", "wide");
        s.setValue("Tview1/name", "grdSales");
        s.setValue("Tview1/auto/c0/name", "Зал");
        s.setValue("Tview1/auto/c0/width", "-");
        s.setValue("Tview1/auto/c0/visible", "perhaps");
        // The grid has four columns, so index 99 is out of range and column 0 must stay at visual
        // position 0.
        s.setValue("Tview1/auto/c0/index", 99);
        s.setValue("Lview2/name", "tlTree");
        s.setValue("Lview2/c0/visible", "false"); // no name: not applied
        s.setValue("Tview9/name", "grdGone");
        s.setValue("Lview8/name", "grdSales"); // a grid is no tree list
    }
    TFrmLayoutProbe w;
    // Read before show, because show is what applies the stored layout.
    const int designed = w.grdSales->horizontalHeader()->sectionSize(0);
    ASSERT_NO_THROW(w.show());
    EXPECT_EQ(w.pos(), centredPos(w));
    EXPECT_EQ(w.grdSales->horizontalHeader()->sectionSize(0), designed);
    EXPECT_FALSE(w.grdSales->horizontalHeader()->isSectionHidden(0));
    EXPECT_EQ(w.grdSales->horizontalHeader()->visualIndex(0), 0);
    EXPECT_FALSE(w.tlTree->header()->isSectionHidden(0));

    // Layouts of components that no longer exist go at the next close.
    w.close();
    EXPECT_FALSE(settings().contains(kKey + "/Tview9/name"));
    EXPECT_FALSE(settings().contains(kKey + "/Lview8/name"));
}

TEST_F(Layouts, WindowStoredOffEveryScreenComesBack) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One point lies beyond the right and bottom edges, one beyond the left edge and one above the
    // top. Every pass rewrites all five keys, so no pass depends on the one before.
    for (const QPoint stored : {QPoint(5000, 5000), QPoint(-3000, 20), QPoint(20, -900)}) {
        {
            QSettings s = settings();
            s.beginGroup(kKey);
            s.setValue("state", 0);
            s.setValue("left", stored.x());
            s.setValue("top", stored.y());
            s.setValue("width", 300);
            s.setValue("height", 200);
        }
        TFrmLayoutProbe w;
        w.show();
        EXPECT_TRUE(screen.contains(w.geometry())) << stored.x() << "," << stored.y();
        EXPECT_EQ(w.size(), QSize(300, 200));
    }
}

TEST_F(Layouts, TenStartsInARowBringTheWindowBackWhereItWasLeft) {
    // The main window, a list and a dialog each closed where the user left them.
    auto run = [this](auto make, const QString& key, const QRect& left) {
        {
            auto w = make();
            w->show();
            w->setGeometry(left);
            QApplication::processEvents();
            w->close();
        }
        for (int start = 0; start < 10; ++start) {
            // Each start only shows and closes the window, without moving it. An error of a few
            // pixels between what is stored and what is restored, such as the height of the frame,
            // would add up from start to start and fail the comparison with the first rectangle.
            auto w = make();
            w->show();
            QApplication::processEvents();
            EXPECT_EQ(w->geometry(), left) << key.toStdString() << " start " << start;
            w->close();
        }
        QSettings s = settings();
        EXPECT_EQ(s.value(key + "/top").toInt(), left.top());
        EXPECT_EQ(s.value(key + "/left").toInt(), left.left());
    };
    run([] { return std::make_unique<TFrmLayoutProbe>(); }, kKey, QRect(60, 45, 520, 380));
    run([] { return std::make_unique<TFrmDialogProbe>(); }, QStringLiteral("Forms/tfrmdialogprobe"),
        QRect(130, 90, 300, 200));
}

TEST_F(Layouts, AWindowWhoseTitleBarWouldBeAboveTheScreenComesDownJustEnough) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int title = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // With a title height of 0 the stored top would already equal the expected one and the test
    // would prove nothing.
    ASSERT_GT(title, 0);
    {
        QSettings s = settings();
        s.beginGroup(kKey);
        s.setValue("state", 0);
        s.setValue("left", 70);
        // Half a title bar too high: with a height of 24 the stored top is 12 below the screen's
        // top and must become 24, while left and size stay as stored.
        s.setValue("top", screen.top() + title / 2);
        s.setValue("width", 300);
        s.setValue("height", 200);
    }
    TFrmLayoutProbe w;
    w.show();
    EXPECT_EQ(w.geometry(), QRect(70, screen.top() + title, 300, 200));
}

TEST_F(Layouts, ADialogIsWideEnoughForItsTitle) {
    TFrmDialogProbe d;
    d.setWindowTitle(QStringLiteral("Смена пароля для пользователя и его права доступа"));
    // Narrower than the long title, so the width checked below has to come from showing the
    // dialog.
    d.resize(150, 120);
    d.show();
    EXPECT_GT(d.width(), QFontMetrics(QApplication::font()).horizontalAdvance(d.windowTitle()));
    // A short title leaves the dialog's own width.
    TFrmDialogProbe small;
    small.setWindowTitle(QStringLiteral("Касса"));
    small.show();
    EXPECT_EQ(small.width(), 300);
}

TEST_F(Layouts, TreeColumnsMatchByNameAndReadNoMoreKeysThanColumns) {
    {
        QSettings s = settings();
        s.beginGroup(kKey + "/Lview2");
        s.setValue("name", "tlTree");
        const QList<std::tuple<QString, int, bool>> cols = {
            {"C", 77, true}, {"A", 66, false}, {"B", 55, true}, {"C", 11, false}};
        // k is the place in the store, not in the tree: c0 names "C", which is section 2. Were c3
        // read too, "C" would end up 11 wide and hidden instead of 77 and visible.
        for (int k = 0; k < cols.size(); ++k) {
            s.setValue(QStringLiteral("c%1/name").arg(k), std::get<0>(cols[k]));
            s.setValue(QStringLiteral("c%1/width").arg(k), std::get<1>(cols[k]));
            s.setValue(QStringLiteral("c%1/visible").arg(k), std::get<2>(cols[k]));
        }
    }
    TFrmLayoutProbe w;
    w.show();
    auto* h = w.tlTree->header();
    EXPECT_EQ(h->sectionSize(2), 77); // c3 lies beyond the three columns
    EXPECT_FALSE(h->isSectionHidden(2));
    // A hidden section reports size 0, so the stored 66 of "A" is not compared.
    EXPECT_TRUE(h->isSectionHidden(0));
    EXPECT_EQ(h->sectionSize(1), 55);
}

TEST_F(Layouts, DialogStoresOnOkAndCancel) {
    for (const bool ok : {true, false}) {
        // Clears what the first pass stored. The top also differs, 41 for accept and 40 for
        // reject, so neither pass can succeed on the other's value.
        settings().remove("Forms/tfrmdialogprobe");
        TFrmDialogProbe d;
        d.show();
        d.setGeometry(30, 40 + int(ok), 300, 200);
        ok ? d.accept() : d.reject();
        // The client area's position, as restoring sets it.
        EXPECT_EQ(settings().value("Forms/tfrmdialogprobe/top").toInt(), 40 + int(ok));
    }
}

} // namespace

#include "test_layouts.moc"

TEST_F(Layouts, AFormInsideAnotherAsATabKeepsItsGridsToItself) {
    TFrmLayoutProbe outer;
    auto* area = new QMdiArea(&outer);
    area->setObjectName(QStringLiteral("mdi"));
    auto* inner = new QTableView;
    inner->setObjectName(QStringLiteral("grdInner"));
    // The area wraps the grid in a subwindow and takes ownership of it. The grid is thus a
    // descendant of outer, yet must not be saved among outer's own.
    area->addSubWindow(inner);
    SaveFormLayout(&outer);
    QSettings s = settings();
    s.beginGroup(kKey);
    // Looks through every stored group, since a wrongly included grid could appear under any
    // number.
    for (const QString& g : s.childGroups())
        EXPECT_NE(s.value(g + QStringLiteral("/name")).toString(), QStringLiteral("grdInner"));
}
