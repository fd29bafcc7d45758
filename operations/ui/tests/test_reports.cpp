/*
 * Exercises the report manager window against a real test database: its commands, rights, card,
 * export, import, search and file dialogs. Most tests share a fixture that opens the window on an
 * empty structure and replaces its modal parts with callbacks, so no one has to answer a dialog.
 * Rows are put in by SQL, the list is refreshed, an action is triggered, and the result is read
 * from the widgets, from files or through a second attachment. The last test joins the manager to
 * the main window and follows a shift report from the list, through the choice of shift, to the
 * texts of the prepared pages.
 */
#include "FbTestDb.h"
#include "fb/FbKeys.h"
#include "fb/FbQuery.h"
#include "operations/ReportExchange.h"
#include "operations/ui/UReports.h"
#include "report/ReportEngine.h"
#include "shell/UMain.h"
#include "shell/UTQOperDB.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The manager with its card filled in by the test.
class ScriptedReports : public TFrmReports {
public:
    using TFrmReports::TFrmReports;
    // Plays the user while the card is open: true accepts the card, false cancels it. Left unset,
    // the card is cancelled.
    std::function<bool(TFrmEReports&)> fill;

protected:
    // Shows the card without a nested event loop, so fill runs synchronously and the triggered
    // action returns only once the card is closed. The card mode is ignored, so adding and editing
    // go the same way.
    bool ShowCard(TListController::CardMode) override {
        TFrmEReports card(dataset(), this);
        card.show();
        const bool ok = fill && fill(card);
        ok ? card.accept() : card.reject();
        return card.result() == QDialog::Accepted;
    }
};

class ReportManager : public ::testing::Test {
protected:
    void SetUp() override {
        db.loadStructure();
        session.User_Law = AllRights(true);
        open();
    }
    // Replaces the window with a new one built from the present session, so a test can change
    // rights and call this again. The new window is constructed before the old one is destroyed.
    void open() {
        list = std::make_unique<ScriptedReports>(db.conn(), session);
        list->show();
    }
    // Writes past the window's dataset, so the caller must refresh the controller before the row
    // can be used in the list.
    void addForm(int id, int idx, const QString& name, int kind = 0) {
        FbQuery q(db.conn(), QStringLiteral("insert into SPR_REP_FORMS (ID_FORM, IDX, FORM_NAME, "
                                            "FORM_TIP, FORM_BODY) values (:I, :X, :N, :T, :B)"));
        q.setParam(QStringLiteral("I"), id);
        q.setParam(QStringLiteral("X"), idx);
        q.setParam(QStringLiteral("N"), name);
        q.setParam(QStringLiteral("T"), kind);
        q.setParam(QStringLiteral("B"), QStringLiteral("<report/>"));
        q.exec();
        // The commit lets the separate attachment in stored see the row.
        db.conn().defaultTransaction().commitRetaining();
    }
    // Reads a row as others see it, joined as order|name|kind|favourite|level|comment. The
    // nullable columns go through coalesce because in SQL one null would turn the whole
    // concatenation into null; an empty place therefore means either null or an empty string.
    QString stored(int id) {
        auto other = db.attachAgain();
        FbQuery q(*other, QStringLiteral("select IDX || '|' || FORM_NAME || '|' || FORM_TIP || '|' "
                                         "|| coalesce(IS_FAV, '') || '|' || coalesce(USER_LEVEL, "
                                         "'') || '|' || coalesce(KOMMENT, '') from SPR_REP_FORMS "
                                         "where ID_FORM = :I"));
        q.setParam(QStringLiteral("I"), id);
        return q.scalar().toString();
    }

    // Members are destroyed in reverse order, so the window goes before the session and the
    // database it was opened on. Keep the list declared after both.
    FbTestDb db{QStringLiteral("reports.fdb")};
    TUserSession session;
    std::unique_ptr<ScriptedReports> list;
    QTemporaryDir dir;
};

TEST_F(ReportManager, CommandsInTheirOrderWithTheirKeys) {
    QStringList captions;
    // The shortcut is added only where there is one, giving "Импорт Ctrl+O" but plain "Удалить".
    // This checks order, captions and keys in a single comparison.
    for (QAction* a : list->toolBar()->actions())
        captions << a->text() +
                        (a->shortcut().isEmpty() ? QString() : u8(" ") + a->shortcut().toString());
    EXPECT_EQ(captions, (QStringList{u8("Добавить"), u8("Удалить"), u8("Изменить"), u8("Дизайн"),
                                     u8("Запустить"), u8("Импорт Ctrl+O"), u8("Экспорт Ctrl+S"),
                                     u8("Помощь F1"), u8("Закрыть Esc")}));
    QStringList columns;
    for (int c = 0; c < list->grid()->model()->columnCount(); ++c)
        columns << list->grid()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(columns, (QStringList{u8("Порядок"), u8("Наименование"), u8("Тип отчета"),
                                    u8("Избран"), u8("Уровень доступа"), u8("Комментарий")}));
}

TEST_F(ReportManager, RightTwelveWithoutThirteenRunsAndExportsOnly) {
    for (bool edit : {false, true}) {
        // All rights are cleared on each pass, so only the two set below can enable anything.
        session.User_Law = AllRights(false);
        session.User_Law[Law::ReportsView] = true;
        session.User_Law[Law::ReportsEdit] = edit;
        open(); // rights are applied when the window is shown
        // These change the stored templates and follow the edit right; running, exporting and
        // closing need only the view right.
        for (QAction* a : {list->AAdd, list->ADel, list->AMod, list->ADesign, list->ALoad})
            EXPECT_EQ(a->isEnabled(), edit) << a->text().toStdString();
        for (QAction* a : {list->ARun, list->ASave, list->AClose})
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        EXPECT_FALSE(list->AHelp->isEnabled()); // no help topic opens yet
    }
}

TEST_F(ReportManager, ANewTemplateStartsEmptyAndTheCardStoresEveryField) {
    // Runs inside ShowCard, while the new row is being edited: it first checks the defaults, then
    // fills in each field.
    list->fill = [](TFrmEReports& card) {
        EXPECT_EQ(card.EName->text(), u8("Новый отчет"));
        EXPECT_EQ(card.CmbTip->currentText(), u8("Общие"));
        EXPECT_FALSE(card.CbFav->isChecked());
        QStringList kinds;
        for (int i = 0; i < card.CmbTip->count(); ++i)
            kinds << card.CmbTip->itemText(i);
        EXPECT_EQ(kinds, (QStringList{u8("Общие"), u8("Продажи"), u8("Кассовые документы"),
                                      u8("Смены"), u8("Кабинеты")}));
        card.EIdx->setValue(5);
        card.EName->setText(u8("Отчет по смене"));
        // The kind is chosen by its stored code, not its position. "Смены" stands at index 3 but
        // carries code 4, so passing 4 as the index would pick "Кабинеты".
        card.CmbTip->setCurrentIndex(card.CmbTip->findData(4));
        card.ELevel->setValue(2);
        card.EKomment->setPlainText(u8("строка 1\nстрока 2"));
        card.CbFav->setChecked(true);
        return true;
    };
    list->AAdd->trigger();
    // The first row of an empty table gets key 1. The ticked box is stored as 1, between kind 4
    // and level 2, and the line break in the comment survives.
    EXPECT_EQ(stored(1), u8("5|Отчет по смене|4|1|2|строка 1\nстрока 2"));
    // The grid shows the caption of the kind, not the stored 4.
    EXPECT_EQ(list->grid()->model()->index(0, 2).data().toString(), u8("Смены"));
    EXPECT_EQ(list->controller().deleteQuestion(list->dataset()), u8("Удалить отчет?"));
}

TEST_F(ReportManager, DesignAndRunHandTheRowToTheMainWindowAndCloseReleasesIt) {
    QStringList calls;
    list->designReport = [&](FbDataset& row) {
        calls << u8("дизайн ") + row.field(QStringLiteral("FORM_NAME")).toString();
    };
    list->runReport = [&](FbDataset& row) {
        calls << u8("запуск ") + row.field(QStringLiteral("FORM_NAME")).toString();
    };
    // Called on closing; the expected list has it once and after both handovers.
    list->releaseReport = [&] { calls << u8("закрыт"); };
    list->ADesign->trigger(); // an empty list hands nothing over
    addForm(1, 1, u8("Чек"));
    // The row was added by SQL, so without the refresh the list would still be empty and the next
    // two commands would hand over nothing.
    list->controller().refresh();
    list->ADesign->trigger();
    list->ARun->trigger();
    list->close();
    EXPECT_EQ(calls, (QStringList{u8("дизайн Чек"), u8("запуск Чек"), u8("закрыт")}));
}

TEST_F(ReportManager, ExportsOneUnderTheTypedNameOrSeveralInSelectionOrder) {
    // Forms 1 and 2 share a name on purpose, so that exporting them into one folder makes their
    // file names collide.
    addForm(1, 1, u8("Отчет: кассы/за день?"));
    addForm(2, 2, u8("Отчет: кассы/за день?"));
    addForm(3, 3, u8("Третий"));
    list->controller().refresh();
    QString proposed;
    const QString typed = dir.filePath(u8("мой: файл"));
    list->askExportFile = [&](const QString& p) {
        proposed = p;
        return typed;
    };
    list->ASave->trigger();
    // With a single form the proposal only has its slash replaced, since a slash would be read as
    // a folder separator; the colon and question mark stay. The typed name is then used as it is,
    // with no extension added.
    EXPECT_EQ(proposed, u8("Отчет: кассы-за день?"));
    EXPECT_TRUE(QFile::exists(typed));

    auto* sel = list->grid()->selectionModel();
    auto* model = list->grid()->model();
    // Rows are selected as 2, 0, 1, so the ids must come back as 3, 1, 2 and not in the order of
    // the grid.
    sel->select(model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(list->SelectedIds(), (QList<int>{3, 1, 2}));
    int asked = 0;
    list->askExportFolder = [&](int count) {
        asked = count;
        return dir.path();
    };
    list->ASave->trigger();
    EXPECT_EQ(asked, 3);
    // Folder export is stricter than the single proposal: colon, slash and question mark each
    // become a hyphen. Both equal names turn into "Отчет- кассы-за день-", so the later one gets "
    // (2)" instead of overwriting the first.
    for (const char* name :
         {"Третий.mer", "Отчет- кассы-за день-.mer", "Отчет- кассы-за день- (2).mer"})
        EXPECT_TRUE(QFile::exists(dir.filePath(u8(name)))) << name;
}

TEST_F(ReportManager, ImportAddsRowsAndNamesAFileItCannotRead) {
    const QString good = dir.filePath(u8("хороший.mer"));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The valid file comes from the program's own writer, so this also checks that the writer and
    // the import agree on the format.
    f.write(WriteReportExchange({u8("Импортированный"), u8("1.0.0.1"), u8("<report/>"), 2}));
    // Closing flushes the data to disk before the import opens the file.
    f.close();
    const QString bad = dir.filePath(u8("чужой.xml"));
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // Well-formed XML, but not a report exchange file, so the failure comes from the content and
    // not from a missing file.
    b.write("<root/>");
    b.close();
    list->askImportFiles = [&] { return QStringList{good, bad}; };
    QString error;
    // The error box is modal: read it and close it.
    QTimer::singleShot(0, [&] {
        // Queued before the import starts, because the trigger does not return while the box is
        // open; the box's own event loop runs this.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                error = box->text();
                box->accept();
            }
    });
    list->ALoad->trigger();
    // The message must carry the full path, so the user can tell which of several files failed.
    EXPECT_TRUE(error.contains(bad)) << error.toStdString();
    // The good file is stored although another in the same batch fails. Name and kind 2 come from
    // the file, the order is 0, and favourite, level and comment stay empty.
    EXPECT_EQ(stored(1), u8("0|Импортированный|2|||"));
    EXPECT_EQ(list->dataset().rowCount(), 1);
}

TEST_F(ReportManager, TypingSearchesTheNames) {
    addForm(1, 1, u8("Акт"));
    addForm(2, 2, u8("Кассовый ордер"));
    addForm(3, 3, u8("Товарный чек"));
    list->controller().refresh();
    // Starting from another column shows that the search uses the name column wherever the cursor
    // stands.
    list->grid()->setCurrentIndex(list->grid()->model()->index(0, 2)); // the kind column
    list->grid()->setFocus();
    // Each letter is a separate event that carries only text and no real key code, so the search
    // has to gather "То" from the text. Only "Товарный чек" begins with it.
    for (const QChar c : u8("То")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(list->grid(), &press);
    }
    EXPECT_EQ(list->dataset().field(QStringLiteral("ID_FORM")).toInt(), 3);
}

} // namespace

TEST_F(ReportManager, ItsFileDialogsOpenInTheHomeFolder) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // On Unix, Qt takes the home folder from this variable, so an empty temporary folder stands in
    // for the real one. It must be set before any dialog is opened.
    qputenv("HOME", QFile::encodeName(home.path()));
    QStringList opened;
    // Must be called before each dialog: the timer fires in the dialog's own event loop, notes the
    // folder it opened in and cancels it. The cancel is also why each call below returns an empty
    // value.
    const auto answer = [&opened] {
        QTimer::singleShot(0, [&opened] {
            if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                opened << files->directory().absolutePath();
                files->reject();
            }
        });
    };
    answer();
    EXPECT_EQ(list->askExportFile(u8("Чек")), QString());
    answer();
    EXPECT_EQ(list->askExportFolder(2), QString());
    answer();
    EXPECT_EQ(list->askImportFiles(), QStringList());
    // Three entries show that all three dialogs really opened; an empty return value alone would
    // not prove that.
    EXPECT_EQ(opened, (QStringList{home.path(), home.path(), home.path()}));
    // The environment belongs to the whole process, so later tests would otherwise inherit a
    // folder that is about to be removed.
    qputenv("HOME", oldHome);
}

// As a cashier met it: "Отчет по смене" run from "Отчеты" - "Запустить" printed "ОТЧЕТ ПО СМЕНЕ
// № 0", empty, without asking which shift. Run from the list it asks, the current shift proposed,
// and prints the shift chosen; Cancel prints nothing.
TEST(ReportManagerRun, AShiftReportRunFromTheListAsksForItsShift) {
    FbTestDb db(QStringLiteral("shift_run.fdb"));
    db.loadStructure();
    FbConnection& conn = db.conn();
    TUserSession cashier;
    cashier.id_user = 2;
    cashier.User_Name = u8("Кассир");
    cashier.User_Law = AllRights(true);
    // Needed before the shifts are inserted: the inserts name no employee, yet the choice list
    // below must end with this user's name.
    SetSessionContext(conn, cashier, QStringLiteral("1.0.0.0"));
    auto exec = [&conn](const QString& sql) { FbQuery(conn, sql).exec(); };
    exec(QStringLiteral("insert into SPR_KASSA (ID_KASSA, NAME) values (1, 'Касса ресепшн')"));
    // Two shifts, 1 500,00 put into the desk in the first, 2 500,00 in the second.
    std::vector<int> shifts;
    for (int roubles : {1500, 2500}) {
        exec(QStringLiteral("insert into SPR_SMENA (ID_SMENA) values (null)"));
        // The shift was inserted with a null key, so the key the database gave it is read back
        // from the generator.
        shifts.push_back(fbGetGenValue(conn, QStringLiteral("GEN_ID_SMENA")));
        exec(QStringLiteral("insert into DOC_KASSA (ID_DOC, DOCDATE, VID, SYMA, ID_KASSA, IS_DEL, "
                            "ID_SMENA) values (gen_id(GEN_ID_DOC, 1), current_date, 1, %1, 1, 0, "
                            "%2)")
                 .arg(roubles)
                 .arg(shifts.back()));
    }
    ASSERT_EQ(InstallShippedReports(conn, QStringLiteral(BRINDOVA_SOURCE_DIR "/db/reports")), 7);
    conn.defaultTransaction().commitRetaining();
    // The main window works on this global connection, so it is set before the window is built and
    // cleared at the end of the test.
    SetMainBasa(&conn);

    // The program's main window prepares what is run; the manager is wired as the program has it.
    TFrmMain main;
    QStringList printed;
    int runs = 0;
    // Stands in for the preview: it prepares the report with its default parameters and keeps the
    // page texts. The list is cleared on each run, so checks see only the latest report, while
    // runs counts them all.
    main.ShowReport = [&](brindova::report::ReportEngine& engine, const QString&) {
        ++runs;
        printed.clear();
        for (const auto& page : engine.prepare(engine.defaultParameterValues()).pages)
            printed << page.texts();
    };
    // Any message from the main window here means the report could not be run normally, so it
    // fails the test.
    main.ShowMessage = [](const QString& t) { ADD_FAILURE() << t.toStdString(); };
    auto list = std::make_unique<TFrmReports>(conn, cashier);
    list->runReport = [&main](FbDataset& row) { main.RunReport(row); };
    // Passes the shift chosen in the manager on to the main window, which uses it when it prepares
    // the report.
    list->setPrintSmena = main.PrintContextSetter(TReportContextValue::Smena);
    list->show();
    ASSERT_TRUE(list->dataset().locate(QStringLiteral("FORM_NAME"), u8("Отчет по смене")));

    // The dialog as the cashier sees it: what it offers and proposes; then a shift is chosen.
    QStringList offered;
    QString proposed;
    // Queues the answer first and triggers the run second, since the trigger blocks while the
    // dialog is open. What the dialog offers and proposes is read before the choice changes it.
    auto choose = [&](int shift, bool ok) {
        QTimer::singleShot(0, [&, shift, ok] {
            auto* dlg = qobject_cast<TFrmSelectSmena*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), u8("Выбор смены"));
            offered.clear();
            for (int i = 0; i < dlg->CmbSmena->count(); ++i)
                offered << dlg->CmbSmena->itemText(i);
            proposed = dlg->CmbSmena->currentText();
            dlg->CmbSmena->setCurrentIndex(dlg->CmbSmena->findData(shift));
            ok ? dlg->accept() : dlg->reject();
        });
        list->ARun->trigger();
    };
    // Whether a text of the report holds the text (group separators aside).
    auto shown = [&](const QString& text) {
        static const QRegularExpression blanks(QStringLiteral("\\s"));
        // Each text is taken by value because remove changes it. With blanks dropped on both
        // sides, "2 500,00" on the page matches "2500,00" in the check.
        return std::any_of(printed.begin(), printed.end(), [&](QString t) {
            return t.remove(blanks).contains(QString(text).remove(blanks));
        });
    };
    choose(shifts[1], true);
    ASSERT_EQ(offered.size(), 2);
    // The later shift comes first in the list, and it is also the one proposed.
    EXPECT_TRUE(offered[0].startsWith(u8("Смена № %1 [").arg(shifts[1])))
        << offered[0].toStdString();
    EXPECT_TRUE(offered[0].endsWith(u8("] Кассир"))) << offered[0].toStdString();
    EXPECT_EQ(proposed, offered[0]); // the current shift
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(shown(u8("ОТЧЕТ ПО СМЕНЕ № %1").arg(shifts[1])))
        << printed.join(u'|').toStdString();
    EXPECT_TRUE(shown(u8("2500,00"))) << printed.join(u'|').toStdString();
    // The other shift's money must be absent, which shows that the report is limited to the chosen
    // shift.
    EXPECT_FALSE(shown(u8("1500,00")));

    choose(shifts[0], true);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(shown(u8("ОТЧЕТ ПО СМЕНЕ № %1").arg(shifts[0])));
    EXPECT_TRUE(shown(u8("1500,00")));

    // The shift is still picked in the dialog before it is rejected, so a selection alone must not
    // start a run.
    choose(shifts[1], false);
    EXPECT_EQ(runs, 2) << "Cancel prints nothing";
    list.reset();
    SetMainBasa(nullptr);
}
