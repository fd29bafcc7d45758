/*
 * Checks how the main window prints and edits report templates, against a real test database.
 * Templates are stored as rows of SPR_REP_FORMS, picked through the print menu or by id, loaded
 * into the window's report engine, and filled with data read in a transaction separate from the
 * shared one. The fixture replaces the message box and the preview with recorders, so tests
 * compare plain text. The shared connection must be set before the window is built and cleared
 * after it is gone. A second attachment shows what has really been committed.
 */
#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "report/ui/ReportDesigner.h"
#include "shell/UMain.h"
#include "shell/UMainIcons.h"
#include "shell/UTQConvert.h"
#include "shell/UTQOperDB.h"

#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

using namespace brindova::report;

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The context variables a template of the kind sees, with their values.
QStringList contextOf(const ReportVariables& vars) {
    // Variables are chosen by the prefix «Код_», so those of the user, which begin with
    // «Пользователь_», and the categories drop out. The order of the entries is kept.
    QStringList out;
    for (const auto& e : vars.entries())
        if (e.name.startsWith(u8("Код_")))
            out << QStringLiteral("%1=%2").arg(e.name, e.value.toString());
    return out;
}

TEST(ReportVariablesOfKinds, EachKindSeesItsOwnContextOnly) {
    TUserSession user;
    user.id_user = 7;
    user.User_Name = u8("Кассир");
    user.User_Full_Name = u8("Иванова Мария Петровна");
    // Three different numbers, so a value put under the wrong name shows: 11 is expected for the
    // document, 22 for the shift and 33 for «Код_Кабинета».
    const TReportContext ctx{11, 22, 33};
    const struct {
        int kind;
        QStringList context;
    } kinds[] = {
        {0, {}},
        {1, {u8("Код_Документа=11")}},
        {2, {u8("Код_Документа=11")}},
        {3, {u8("Код_Кабинета=33")}},
        {4, {u8("Код_Смены=22")}},
    };
    // One engine's variables through every order of kinds: what a kind left behind never
    // reaches the next one (a shift print after a sales print has no document).
    ReportVariables vars;
    // Five kinds after five kinds make 25 pairs, including a kind after itself. For 4 after 1 the
    // list must be «Код_Смены=22» alone, with «Код_Документа» removed.
    for (const auto& first : kinds)
        for (const auto& k : kinds) {
            SetReportVariables(vars, first.kind, user, ctx);
            SetReportVariables(vars, k.kind, user, ctx);
            EXPECT_EQ(contextOf(vars), k.context) << first.kind << " then " << k.kind;
        }
    EXPECT_EQ(vars.value(u8("Пользователь_Код")).toInt(), 7);
    EXPECT_EQ(vars.value(u8("Пользователь_Наименование")).toString(), u8("Кассир"));
    EXPECT_EQ(vars.value(u8("Пользователь_ПолноеНаименование")).toString(),
              u8("Иванова Мария Петровна"));
    QStringList categories;
    for (const auto& e : vars.entries())
        if (e.isCategory())
            categories << e.name;
        else
            EXPECT_EQ(e.category, u8("Контекст")) << e.name.toStdString();
    // The category entries carry a leading space in their names, while the category field of a
    // variable is compared without it. The variables all sit under «Контекст», so « Общие» is
    // present but empty.
    EXPECT_EQ(categories, (QStringList{u8(" Общие"), u8(" Контекст")}));
}

// A template whose page shows what it printed for, and the rows of one dataset.
QString templateText(const QString& datasetSql = QStringLiteral(
                         "select FORM_NAME from SPR_REP_FORMS where ID_FORM = :Код_Документа")) {
    // The statement becomes text inside XML, so characters such as < and & have to be escaped or
    // the template could not be parsed.
    QString sql = datasetSql.toHtmlEscaped();
    return QStringLiteral(R"(<report>
      <dataset name="D"><sql>%1</sql></dataset>
      <page>
        <band type="reportTitle" height="20"><text width="600" height="20">Для [Пользователь_Наименование], документ [Код_Документа]</text></band>
        <band type="masterData" dataset="D" height="20"><text width="600" height="20">Строка [D.FORM_NAME]</text></band>
      </page></report>)")
        .arg(sql);
}

class MainPrint : public ::testing::Test {
protected:
    // The default transaction is committed before the window starts to use the connection, so a
    // test's own pending changes are the only ones it has to account for.
    void SetUp() override {
        db.loadStructure();
        db.conn().defaultTransaction().commitRetaining();
        SetMainBasa(&db.conn());
        w = std::make_unique<TFrmMain>();
        w->ShowMessage = [this](const QString& t) { messages << t; };
        // Takes the place of the preview: the report is prepared with its default parameters and
        // the texts of its pages are joined. Each report adds one entry to printed, so the size of
        // that list counts the reports that got this far.
        w->ShowReport = [this](ReportEngine& engine, const QString& title) {
            titles << title;
            const ReportDocument doc = engine.prepare(engine.defaultParameterValues());
            QStringList texts;
            for (const DocPage& p : doc.pages)
                texts << p.texts();
            printed << texts.join(u8("\n"));
        };
    }
    // The window is destroyed while the connection is still set, and the global pointer is cleared
    // afterwards.
    void TearDown() override {
        w.reset();
        SetMainBasa(nullptr);
    }
    // Ends with RefreshBasa(), which commits the shared transaction. Whatever else a test has
    // pending there becomes permanent too, so a change that must stay pending has to be made after
    // the last addForm().
    void addForm(int id, int kind, int idx, int fav, const QString& name,
                 const QString& body = {}) {
        FbQuery q(db.conn(), QStringLiteral("insert into SPR_REP_FORMS (ID_FORM, FORM_TIP, IDX, "
                                            "IS_FAV, FORM_NAME, FORM_BODY) values (:I, :T, :X, "
                                            ":F, :N, :B)"));
        q.setParam(QStringLiteral("I"), id);
        q.setParam(QStringLiteral("T"), kind);
        q.setParam(QStringLiteral("X"), idx);
        q.setParam(QStringLiteral("F"), fav);
        q.setParam(QStringLiteral("N"), name);
        q.setParam(QStringLiteral("B"), body);
        q.exec();
        RefreshBasa();
    }
    // The report manager's row of the template, as DataSetDesign holds it.
    std::unique_ptr<FbDataset> listRow(int id) {
        auto ds = std::make_unique<FbDataset>(db.conn());
        ds->setSelectSql(QStringLiteral("select * from SPR_REP_FORMS order by IDX, FORM_NAME"));
        // OLD_ID_FORM stands for the key the row had before the edit, so the update finds the
        // stored row by its original id.
        ds->setModifySql(QStringLiteral("update SPR_REP_FORMS set FORM_BODY = :FORM_BODY "
                                        "where ID_FORM = :OLD_ID_FORM"));
        ds->setRefreshSql(QStringLiteral("select * from SPR_REP_FORMS where ID_FORM = :ID_FORM"));
        ds->open();
        // Places the dataset on the wanted template; RunReport() and DesignReport() are given the
        // dataset and no id, so they depend on its current row.
        ds->locate(QStringLiteral("ID_FORM"), id);
        return ds;
    }
    QString storedBody(int id) {
        // Read over a second attachment, so a body that was saved but not committed would not be
        // found.
        auto other = db.attachAgain();
        FbQuery q(*other, QStringLiteral("select FORM_BODY from SPR_REP_FORMS where ID_FORM = :I"));
        q.setParam(QStringLiteral("I"), id);
        return q.scalar().toString();
    }

    FbTestDb db{QStringLiteral("print.fdb")};
    std::unique_ptr<TFrmMain> w;
    QStringList messages, titles, printed;
};

TEST_F(MainPrint, ThePrintMenuListsOneKindInOrderWithFavouritesMarked) {
    // The ids run against IDX: template 2 has 10 and template 1 has 20, so the menu must give 2,
    // 1. Forms 3 and 4 are of other kinds and have to be left out.
    addForm(1, 1, 20, 0, u8("Акт"));
    addForm(2, 1, 10, 1, u8("Товарный чек"));
    addForm(3, 4, 1, 1, u8("Отчет по смене"));
    addForm(4, 0, 1, 0, u8("Общий"));
    QMenu menu;
    // A leftover item that must disappear, since the menu is refilled before each use.
    menu.addAction(u8("старый пункт"));
    w->MPreparePrintList(1, &menu);
    QStringList names;
    QList<int> ids;
    QList<bool> starred;
    for (QAction* a : menu.actions()) {
        names << a->text();
        ids << a->data().toInt();
        // Icons are compared by cache key, which matches when both are copies of one icon. This
        // relies on MainIcon() returning the same icon for repeated calls with one name.
        starred << (a->icon().cacheKey() == MainIcon(QStringLiteral("favourite")).cacheKey());
    }
    EXPECT_EQ(names, (QStringList{u8("Товарный чек"), u8("Акт")}));
    EXPECT_EQ(ids, (QList<int>{2, 1}));
    EXPECT_EQ(starred, (QList<bool>{true, false}));
    // No template of kind 2 exists: the menu is emptied, and that is not reported as an error.
    w->MPreparePrintList(2, &menu);
    EXPECT_TRUE(menu.actions().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainPrint, PrintingGivesTheContextStampsEveryPageAndCommits) {
    addForm(5, 1, 1, 0, u8("Чек"), templateText());
    // The document id equals the template's own id. The default dataset selects the row where
    // ID_FORM is 5, so the band prints «Строка Чек».
    w->ReportContext.idDoc = 5;
    // A change waiting in the shared transaction is made permanent once the preview closed.
    FbQuery(db.conn(),
            QStringLiteral("update SPR_REP_FORMS set KOMMENT = 'правка' where ID_FORM = 5"))
        .exec();
    QMenu menu;
    w->MPreparePrintList(1, &menu);
    ASSERT_EQ(menu.actions().size(), 1);
    menu.actions()[0]->trigger();
    ASSERT_EQ(printed.size(), 1) << messages.join(u8("\n")).toStdString();
    EXPECT_EQ(titles, QStringList{u8("Чек")});
    EXPECT_TRUE(printed[0].contains(u8("документ 5"))) << printed[0].toStdString();
    EXPECT_TRUE(printed[0].contains(u8("Строка Чек")));
    // The stamp has to be the last text on the page, hence endsWith and not contains.
    EXPECT_TRUE(printed[0].endsWith(u8("Подготовлено в системе Селвант. Бриндова, версия ") +
                                    ProgramVersionText()))
        << printed[0].toStdString();
    // The change to KOMMENT was pending when printing began; another attachment can see it only if
    // printing committed it.
    auto other = db.attachAgain();
    EXPECT_EQ(FbQuery(*other, QStringLiteral("select KOMMENT from SPR_REP_FORMS where ID_FORM = 5"))
                  .scalar()
                  .toString(),
              u8("правка"));

    // Run from the report manager: the same template without the stamp.
    auto row = listRow(5);
    // This path takes the template from the dataset's current row and not from the menu, and adds
    // no stamp.
    w->RunReport(*row);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_FALSE(printed[1].contains(u8("Подготовлено")));
}

TEST_F(MainPrint, WhatCannotPrintPrintsNothingAndSaysWhy) {
    addForm(1, 1, 1, 0, u8("Хороший"), templateText());
    addForm(2, 1, 2, 0, u8("Старый"), u8("object frxReport1: TfrxReport\nend"));
    addForm(3, 1, 3, 0, u8("Опасный"), templateText(u8("delete from SPR_REP_FORMS")));
    // A good template is printed first on purpose, so the engine holds one. If a failed load were
    // ignored, the next call would print this one again.
    w->APrintExecute(1);
    ASSERT_EQ(printed.size(), 1);
    // Deleted since the menu was filled: nothing at all.
    w->APrintExecute(99);
    EXPECT_EQ(printed.size(), 1);
    EXPECT_TRUE(messages.isEmpty());
    // An old template: the engine's message, and not the template the engine still holds.
    w->APrintExecute(2);
    EXPECT_EQ(printed.size(), 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(u8("Отчет «Старый»: Ошибка в шаблоне отчета")))
        << messages[0].toStdString();
    // A dataset that is not one SELECT runs nothing.
    w->APrintExecute(3);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith(u8("Отчет «Опасный»: "))) << messages[1].toStdString();
    EXPECT_TRUE(messages[1].contains(u8("SELECT"))) << messages[1].toStdString();
    EXPECT_EQ(
        FbQuery(db.conn(), QStringLiteral("select count(*) from SPR_REP_FORMS")).scalar().toInt(),
        3);
}

TEST_F(MainPrint, DatasetsReadCommittedRowsInATransactionOfTheirOwn) {
    addForm(1, 0, 1, 0, u8("A"));
    const qsizetype attachments = db.conn().attachedUsers().size();
    // The source is given a function that returns the connection. It opens its own transaction on
    // that connection and no new attachment, which the count of attached users confirms at the
    // end.
    TReportDataSource source([this]() -> FbConnection& { return db.conn(); });
    const QString count = QStringLiteral("select count(*) as N from SPR_REP_FORMS");
    // Lives to the end of the test, so the queries below belong to one run.
    TReportDataSource::Run run(source);
    EXPECT_EQ(source.query(count, {}).rows[0][0].toInt(), 1);
    addForm(2, 0, 1, 0, u8("B")); // committed by the shared transaction
    // Stays pending in the shared transaction: the next count is 2, and it becomes 3 once
    // RefreshBasa() commits.
    FbQuery(db.conn(), QStringLiteral("insert into SPR_REP_FORMS (ID_FORM) values (3)")).exec();
    // Read committed: the committed row shows within the same run, the pending one does not.
    EXPECT_EQ(source.query(count, {}).rows[0][0].toInt(), 2);
    RefreshBasa();
    EXPECT_EQ(source.query(count, {}).rows[0][0].toInt(), 3);
    EXPECT_EQ(db.conn().attachedUsers().size(), attachments);
    // Parameters by name, whatever their case; a statement that writes never runs.
    const QueryResult r = source.query(
        QStringLiteral("select FORM_NAME from SPR_REP_FORMS where ID_FORM = :Ид"), {{u8("ид"), 2}});
    EXPECT_EQ(r.columns, QStringList{QStringLiteral("FORM_NAME")});
    EXPECT_EQ(r.rows[0][0].toString(), u8("B"));
    EXPECT_THROW(source.query(QStringLiteral("delete from SPR_REP_FORMS"), {}), ReportError);
    // Money comes as the exact decimal the database keeps and goes back into a parameter as one
    // (a detail dataset bound to its master's sum).
    const QVariant dime =
        source
            .query(QStringLiteral("select cast(0.10 as numeric(18,2)) as S from rdb$database"), {})
            .rows[0][0];
    // Decimal{10, 2} is the unscaled value 10 with two decimal places, that is 0.10. Passing it
    // back as a parameter must match the same numeric exactly, so the count below is 1.
    EXPECT_EQ(dime, QVariant::fromValue(Decimal{10, 2}));
    EXPECT_EQ(source
                  .query(QStringLiteral("select count(*) from rdb$database where "
                                        "cast(0.10 as numeric(18,2)) = :S"),
                         {{u8("S"), dime}})
                  .rows[0][0]
                  .toInt(),
              1);
}

TEST_F(MainPrint, TheDesignerSavesIntoTheRowAndAnUnreadableTemplateKeepsItShut) {
    addForm(1, 4, 1, 0, u8("Смена"), templateText());
    addForm(2, 4, 1, 0, u8("Старый"), u8("object frxReport1: TfrxReport\nend"));
    auto row = listRow(1);
    int opened = 0;
    // Runs in place of the designer window. The template is changed through the window's own
    // engine, and saveReport() must carry that change into the dataset row.
    w->ExecDesigner = [&](ReportDesigner& designer) {
        ++opened;
        EXPECT_TRUE(w->frxReport1().variables().contains(u8("Код_Смены")));
        w->frxReport1().reportTemplate().parameters.push_back(
            {u8("Дата"), u8("Дата"), u8("date"), {}});
        EXPECT_TRUE(designer.saveReport());
        EXPECT_FALSE(designer.isModified());
    };
    w->DesignReport(*row);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w->DataSetDesign, row.get());
    // Another workstation reads the saved template.
    EXPECT_TRUE(storedBody(1).contains(u8("<parameter name=\"Дата\"")))
        << storedBody(1).toStdString();
    // The dataset in hand and the database must agree after the save, so the row needs no separate
    // refresh.
    EXPECT_EQ(row->field(QStringLiteral("FORM_BODY")).toString(), storedBody(1));

    auto old = listRow(2);
    // The template cannot be loaded, so the designer hook is not called and opened stays at 1.
    w->DesignReport(*old);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u8("Ошибка в шаблоне отчета"))) << messages[0].toStdString();

    // A save the database refuses leaves the row as it was, nothing pending.
    w->DataSetDesign = row.get();
    auto other = db.attachAgain();
    // With the row deleted and the delete committed, the save has nothing to update and must
    // throw. The dataset has to leave its edit state, or the refused text would remain pending in
    // it.
    FbQuery(*other, QStringLiteral("delete from SPR_REP_FORMS where ID_FORM = 1")).exec();
    other->defaultTransaction().commit();
    EXPECT_ANY_THROW(w->frxDesigner1SaveReport(u8("<report/>")));
    EXPECT_EQ(row->state(), FbDataset::State::Browse);
    EXPECT_FALSE(row->hasPendingUpdates());
}

} // namespace
